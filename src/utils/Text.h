// Unicode text core: UTF-8 code points, character classes, case mapping and
// the quoted and numeric text forms that Fendo's messages use.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace fendo::utils {

/// Decodes the code point at `pos` and advances `pos` past it. Malformed
/// bytes decode to U+FFFD one byte at a time, so every input makes progress.
char32_t decodeUtf8(std::string_view text, std::size_t& pos);

/// Appends the UTF-8 encoding of `cp` (surrogates and out-of-range values as U+FFFD).
void encodeUtf8(std::string& out, char32_t cp);

std::string fromCodePoint(char32_t cp);
std::u32string toCodePoints(std::string_view text);
std::string fromCodePoints(std::u32string_view cps);

/// Number of code points: the width of a text wherever Fendo pads or aligns.
std::size_t codePointCount(std::string_view text);

// General-category tests (Unicode data from ICU).
bool isLetter(char32_t cp);       // L*
bool isNumber(char32_t cp);       // N*
bool isAlphaNum(char32_t cp);     // L* or N*
bool isPunctuation(char32_t cp);  // P*
bool isSymbol(char32_t cp);       // S*
bool isMark(char32_t cp);         // M*
bool isSpaceSeparator(char32_t cp);  // Zs
bool isUpper(char32_t cp);        // Lu or Lt
bool isLower(char32_t cp);        // Ll
/// White space: U+0009..U+000D and Zs; U+0085, U+2028 and U+2029 are not.
bool isWhiteSpace(char32_t cp);
/// Whether a character shows nothing of its own when quoted alone: a mark
/// that joins the character before it (M*), a separator (Z*), a control or
/// a format character (Cc, Cf).
bool showsNoGlyphAlone(char32_t cp);
/// Whether a character written raw would hide itself or move the text
/// around it: a control (a line feed and NUL among them), a format
/// character (the bidirectional controls such as U+202E, the zero-width
/// characters) or a line or paragraph separator (Cc, Cf, Zl, Zp).
bool hidesOrMovesText(char32_t cp);
/// The code point as "U+0301": at least four upper-case hexadecimal digits.
std::string codePointLabel(char32_t cp);
/// A text as a message quotes it: every character that hidesOrMovesText
/// written as its code point in angle brackets ("a<U+000A>b"), the rest
/// byte for byte.
std::string visibleText(std::string_view text);
/// The text in Unicode normalisation form C: "e" and U+0301 become "é".
std::string composedNfc(std::string_view text);

/// Full Unicode lower-case mapping, one code point at a time, root locale and
/// no context: Σ always becomes σ, U+0130 becomes "i̇".
std::string toLower(std::string_view text);
/// Full Unicode upper-case mapping, one code point at a time, root locale.
std::string toUpper(std::string_view text);
std::string toLower(char32_t cp);
std::string toUpper(char32_t cp);

/// Moves `pos` past the white space (see isWhiteSpace) that stands there.
void skipWhiteSpace(std::string_view text, std::size_t& pos);

/// Reads the whole of `text` as a number is read in Fendo's data files:
/// white space, any number of "(" (each followed by white space), an optional
/// "-" and white space, the literal that `literal()` reads from `pos` on
/// (advancing it), a ")" with white space before it for each "(", and white
/// space to the end. Gives the literal's value and whether "-" stood before
/// it, or none when the text has another form.
template <class Literal>
auto readNumberFrame(std::string_view text, std::size_t& pos, Literal literal)
    -> std::optional<std::pair<typename decltype(literal())::value_type, bool>> {
  const auto at = [&text, &pos] { return pos < text.size() ? text[pos] : '\0'; };
  skipWhiteSpace(text, pos);
  int open = 0;
  while (at() == '(') {
    ++pos;
    ++open;
    skipWhiteSpace(text, pos);
  }
  const bool negative = at() == '-';
  if (negative) {
    ++pos;
    skipWhiteSpace(text, pos);
  }
  auto value = literal();
  if (!value) return std::nullopt;
  for (; open > 0; --open) {
    skipWhiteSpace(text, pos);
    if (at() != ')') return std::nullopt;
    ++pos;
  }
  skipWhiteSpace(text, pos);
  if (pos != text.size()) return std::nullopt;
  return std::pair{std::move(*value), negative};
}

/// Removes white space (see isWhiteSpace) at both ends.
std::string_view trim(std::string_view text);

/// The quoted literal form of a text: double quotes around it, backslash
/// escapes for '"' and '\\', named control characters (\n, \SOH, \DEL, ...)
/// and decimal code points above DEL, with "\&" where a digit (or an 'H'
/// after \SO) would otherwise run into the escape.
std::string showText(std::string_view text);
/// Appends the body of showText (without the quotes) for one code point;
/// `next` is the following code point or 0 at the end.
void showLitChar(std::string& out, char32_t cp, char32_t next);
/// The quoted form of one character: 'a', '\'', '\n', '\252'.
std::string showChar(char32_t cp);

/// The shortest text that reads back as the same float: 1.0, 0.1, 5.0e-2,
/// 1.0e7, -2.5, NaN, Infinity.
std::string showFloat(float value);
/// The same form for a double.
std::string showDouble(double value);

}  // namespace fendo::utils
