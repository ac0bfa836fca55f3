// The token level of the transcription markup: the token list, the eight
// token alternatives in their fixed order, the additions, deletions and
// paragraphs that span tokens, and markup elements with content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "input/MarkupParser.h"
#include "input/TranscriptionParser.h"
#include "input/WordTokenParser.h"

namespace fendo::input {

/// The token-level productions of one section text. They share a memo of
/// the tokens that failed, so that backtracking over nested ranges and
/// elements stays linear in the text's length; one object serves one parse.
class TokenParser {
 public:
  explicit TokenParser(ParserState& s) : s_(s) {}

  /// Zero or more tokens, each followed by an optional separator. Never fails.
  [[nodiscard]] Reply<ParsedStructs> tokenList();

  /// One token: the first of the eight alternatives that succeeds, each
  /// backtracking. Fails only without consuming input.
  [[nodiscard]] Reply<ParsedStruct> token();

  [[nodiscard]] Reply<ParsedStruct> punctuationToken();
  /// A word, then its explicit identifier and labelled groups.
  [[nodiscard]] Reply<ParsedStruct> wordToken();
  [[nodiscard]] Reply<ParsedStruct> addedRange();
  [[nodiscard]] Reply<ParsedStruct> deletedRange();
  [[nodiscard]] Reply<ParsedStruct> paraRange();
  [[nodiscard]] Reply<ParsedStruct> todoToken();
  [[nodiscard]] Reply<ParsedStruct> emptyXmlElementToken();
  [[nodiscard]] Reply<ParsedStruct> xmlElementRangeToken();

  /// After "<" and the element name: the rest of the start tag, the content
  /// with the element's context pushed, and the matching end tag.
  [[nodiscard]] Reply<ParsedStruct> xmlElementRangeParser(std::string name);

  /// An optional separator and one or more tokens, each followed by an
  /// optional separator: the children of a range.
  [[nodiscard]] Reply<ParsedStructs> rangeBody();

 private:
  struct MemoKey {
    std::size_t offset;
    std::uint32_t stack;
    friend bool operator==(const MemoKey&, const MemoKey&) = default;
  };
  struct MemoKeyHash {
    std::size_t operator()(const MemoKey& key) const noexcept {
      return std::hash<std::size_t>{}((key.offset * 0x9E3779B97F4A7C15ULL) ^ key.stack);
    }
  };

  [[nodiscard]] Reply<ParsedStruct> tokenChoice();
  /// A plain word or a punctuation character and the optional separator
  /// after it, read directly where the general grammar could read nothing
  /// else there; false leaves the position unchanged. Only for runs that
  /// keep no error reports.
  [[nodiscard]] bool simpleToken(ParsedStructs& list);
  /// The optional separator, read directly.
  void skipSeparator();
  /// Tokens each followed by an optional separator; `atLeastOne` as a range's body.
  [[nodiscard]] Reply<ParsedStructs> tokens(bool atLeastOne);
  /// Drops the error nodes of a finished pass and the memo entries that refer to them.
  void forgetPass(ErrorArena::Mark arena, std::size_t memoMark);
  [[nodiscard]] Reply<ParsedStruct> rangeAlternative(types::RangeKind kind);
  void pushElement(types::Context context);
  void popElement();
  [[nodiscard]] std::uint32_t stackId();
  /// The annotation of a construct at the position without identifier or groups.
  [[nodiscard]] ParseAnnotation here() { return s_.openElements.empty() ? ParseAnnotation{} : hereInElements(); }
  [[nodiscard]] ParseAnnotation hereInElements();
  [[nodiscard]] ParseAnnotation hereWith(std::optional<std::string> id, std::vector<LabelledGroup> groups = {});

  ParserState& s_;
  // The shortcuts give the general grammar's results but not its reports.
  bool shortcuts_ = !s_.errors.tracking() && s_.options->poAlphaNumParser.kind() == CharReader::Kind::DefaultAlphaNum &&
                    s_.options->poPcParser.kind() == CharReader::Kind::DefaultPunctuation;
  // The errors of the tokens that failed, by position and stack.
  std::unordered_map<MemoKey, ParseError, MemoKeyHash> memo_;
  std::vector<MemoKey> memoLog_;
  // One identifier per push, innermost last, kept level with the open
  // elements: equal top identifiers mean equal stacks.
  std::vector<std::uint32_t> stackIds_;
  std::uint32_t nextStackId_ = 0;
  // The last annotation made by here() and the stack it was made for.
  std::uint32_t hereStack_ = 0;
  ParseAnnotation here_;
};

}  // namespace fendo::input
