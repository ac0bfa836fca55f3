// Parse options of the transcription parser: the correction and normalisation
// flags and the readers of running-text and punctuation characters, built
// from the division's custom alphabets.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/ParserCore.h"
#include "utils/Result.h"

namespace fendo::input {

/// The reserved markup characters, in their fixed order: backslash and "[]{}|_<>".
inline constexpr std::u32string_view reservedMarkupChars = U"\\[]{}|_<>";

[[nodiscard]] constexpr bool isReservedMarkupChar(char32_t c) noexcept {
  return reservedMarkupChars.find(c) != std::u32string_view::npos;
}

/// A backslash followed by what `second` reads, yielding that character;
/// backtracks as a whole, keeping the error of `second` after the backslash.
template <class P>
[[nodiscard]] Reply<char32_t> backslashEscape(ParserState& s, P&& second) {
  const std::size_t start = s.pos;
  auto backslash = literalChar(s, '\\');
  if (!backslash.ok()) return backslash;
  auto escaped = second(s);
  if (escaped.ok()) return escaped;
  s.pos = start;
  return failure<char32_t>(false, escaped.error);
}

/// Letters and digits among ASCII, so that plain prose never asks ICU.
inline constexpr std::array<bool, 128> kAsciiAlphaNum = [] {
  std::array<bool, 128> table{};
  for (char c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (char c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = true;
  return table;
}();

/// Running text of the default alphabet: the Unicode letters and numbers.
[[nodiscard]] inline bool isDefaultAlphaNum(char32_t c) {
  return c < 128 ? kAsciiAlphaNum[c] : utils::isAlphaNum(c);
}

/// Punctuation of the default alphabet: Unicode punctuation that is not reserved.
[[nodiscard]] bool defaultPunctuationChar(char32_t c);

/// A fixed set of characters with a fast test for ASCII.
class CharSet {
 public:
  CharSet() = default;
  explicit CharSet(std::u32string_view chars);
  [[nodiscard]] bool contains(char32_t c) const noexcept;
  [[nodiscard]] bool empty() const noexcept { return ascii_.none() && others_.empty(); }

 private:
  std::bitset<128> ascii_;
  std::vector<char32_t> others_;  // sorted
};

/// A reader of one running-text or punctuation character: it reads one
/// character, or a backslash and one reserved character where its alphabet
/// allows the escape, yielding the character without the backslash; it never
/// fails after consuming input.
class CharReader {
 public:
  enum class Kind : std::uint8_t { DefaultAlphaNum, CustomAlphaNum, DefaultPunctuation, CustomPunctuation };

  [[nodiscard]] static CharReader defaultAlphaNum();
  [[nodiscard]] static CharReader defaultPunctuation();
  /// Over a cleaned running-text list: its characters, reserved ones included,
  /// and a backslash before one of its reserved characters.
  [[nodiscard]] static CharReader customAlphaNum(std::u32string_view chars);
  /// Over a cleaned punctuation list: its unreserved characters, and a
  /// backslash before one of its reserved characters.
  [[nodiscard]] static CharReader customPunctuation(std::u32string_view chars);

  [[nodiscard]] Kind kind() const noexcept { return kind_; }

  /// Reads one character at the position.
  [[nodiscard]] Reply<char32_t> operator()(ParserState& s) const;

 private:
  explicit CharReader(Kind kind) : kind_(kind) {}

  [[nodiscard]] bool plain(char32_t c) const;
  [[nodiscard]] bool escapable(char32_t c) const;

  Kind kind_;
  CharSet members_;
  bool hasEscape_ = false;
};

/// The options of one parse, fixed for a division.
struct ParseOptions {
  bool poCorrFlag = false;
  bool poNormFlag = false;
  CharReader poAlphaNumParser = CharReader::defaultAlphaNum();
  CharReader poPcParser = CharReader::defaultPunctuation();
};

/// Letters and numbers: the running text of the default alphabet, labelled
/// "letter or digit". Also reads the labels of labelled groups.
[[nodiscard]] Reply<char32_t> defaultAlphaNumParser(ParserState& s);
/// The expected label of the default running text.
[[nodiscard]] Label letterOrDigit();
/// One or more default running-text characters appended to `out`, exactly as
/// repeating defaultAlphaNumParser gives them, in one pass over the bytes.
[[nodiscard]] Reply<Nothing> defaultAlphaNumRun(ParserState& s, std::string& out);

/// Builds the options from the two flags and the optional custom running-text
/// and punctuation characters (white space removed, repeats dropped). A
/// character that would be both gives the error text instead.
[[nodiscard]] utils::Result<ParseOptions> mkParseOptions(bool corrFlag, bool normFlag,
                                                        const std::optional<std::string>& runningText,
                                                        const std::optional<std::string>& punctuation);

/// The list cleaning of custom alphabets: white space removed, every
/// character kept once at its first occurrence.
[[nodiscard]] std::u32string cleanAlphabet(std::string_view chars);

}  // namespace fendo::input
