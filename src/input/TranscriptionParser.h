// The entry of the transcription parser: one section text in, its token
// structures or a located error text out; and the top of the markup grammar
// (section text, token list, token alternatives).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/Lexer.h"
#include "input/ParseOptions.h"
#include "input/ParserCore.h"
#include "types/Struct.h"
#include "types/Token.h"
#include "utils/Result.h"

namespace fendo::input {

/// A labelled group after a word: every label written maps to the same words.
using LabelledGroup = std::map<std::string, std::vector<types::W>>;

/// What the parser records of every token and range: the explicit
/// identifier, the enclosing markup elements (innermost first) and the
/// labelled groups written after a word. Nearly every token has none of them
/// and the tokens inside one element share theirs, so an annotation is one
/// shared, never changed record, absent when all three are empty.
class ParseAnnotation {
 public:
  ParseAnnotation() noexcept = default;
  ParseAnnotation(std::optional<std::string> explicitId, types::Contexts openElements,
                  std::vector<LabelledGroup> groups = {});
  // The record is counted by hand: a token holds one pointer, not two.
  ParseAnnotation(const ParseAnnotation& other) noexcept : fields_(other.fields_) {
    if (fields_ != nullptr) retain(fields_);
  }
  ParseAnnotation(ParseAnnotation&& other) noexcept : fields_(std::exchange(other.fields_, nullptr)) {}
  ParseAnnotation& operator=(ParseAnnotation other) noexcept {
    std::swap(fields_, other.fields_);
    return *this;
  }
  ~ParseAnnotation() {
    if (fields_ != nullptr) release(fields_);
  }

  [[nodiscard]] const std::optional<std::string>& explicitId() const noexcept;
  [[nodiscard]] const types::Contexts& openElements() const noexcept;
  [[nodiscard]] const std::vector<LabelledGroup>& groups() const noexcept;

  /// The identifier, then the open elements, then the groups.
  friend bool operator==(const ParseAnnotation& a, const ParseAnnotation& b);

 private:
  struct Fields;
  static void retain(const Fields* fields) noexcept;
  static void release(const Fields* fields) noexcept;

  const Fields* fields_ = nullptr;
};

/// Text form as a pair of the identifier and the pair of elements and groups.
void showsPrec(std::string& out, int prec, const ParseAnnotation& annotation);

using ParsedTok = types::Tok<ParseAnnotation>;
using ParsedRange = types::Range<ParseAnnotation>;
using ParsedStruct = types::Struct<ParseAnnotation>;
using ParsedStructs = std::vector<ParsedStruct>;

/// The annotation of a construct at the position: no identifier, the open
/// elements, no groups.
[[nodiscard]] ParseAnnotation annotationHere(const ParserState& s);

// ---------------------------------------------------------------------------
// Grammar, top down

// The token level is carried out by TokenParser (input/TokenParser.h); these
// entries read one construct at the position with a parser of their own.

/// One punctuation character of the options' reader; backtracks.
[[nodiscard]] Reply<ParsedStruct> punctuationTokenParser(ParserState& s);
/// A to-do mark as a token; backtracks.
[[nodiscard]] Reply<ParsedStruct> todoTokenParser(ParserState& s);
/// One token: the first alternative that succeeds, each backtracking.
[[nodiscard]] Reply<ParsedStruct> tokenParser(ParserState& s);
/// Zero or more tokens, each followed by an optional separator.
[[nodiscard]] Reply<ParsedStructs> tokenListParser(ParserState& s);
/// A section text without its end: an optional separator and the token list.
[[nodiscard]] Reply<ParsedStructs> sectionTextParser(ParserState& s);

// ---------------------------------------------------------------------------
// Runner

/// Runs `production` from the start of `text` and checks that it read the
/// whole text; a failure becomes the located error text.
template <class P>
[[nodiscard]] utils::Result<ReplyValue<P>> runWholeInput(const ParseOptions& options, std::string_view text,
                                                         P&& production) {
  using T = ReplyValue<P>;
  ParserState s(text, options);
  auto reply = wholeInputParser(s, production);
  if (s.tooDeep) return utils::Result<T>::failure(tooDeepErrorText(text, *s.tooDeep));
  if (reply.ok()) return utils::Result<T>::success(std::move(reply).value());
  return utils::Result<T>::failure(parseErrorText(text, s.errors, reply.error));
}

/// Parses one section text into its token structures, or gives the error
/// text: the rendered error and its "following: " and "failed at: " lines.
[[nodiscard]] utils::Result<ParsedStructs> parseTranscription(const ParseOptions& options, std::string_view text);

}  // namespace fendo::input
