// The lexical layer of the transcription markup.
#include "input/Lexer.h"

#include <array>

namespace fendo::input {

namespace {

// Appends one code point as UTF-8.
void append(std::string& out, char32_t c) {
  // A code point below 0x80 is its own single UTF-8 byte, so only the others need the encoder.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    utils::encodeUtf8(out, c);
  }
}

// One or more characters that `test` accepts, as a text; the pending error is
// the rejection of the first character after them (nothing expected).
template <class Test>
Reply<std::string> runOf(ParserState& s, Test&& test) {
  // `peek` reports where the following character starts, so `pos` moves by whole characters and
  // the result is cut from the input unchanged. An empty run fails without consuming, which leaves
  // other alternatives free to try the same place.
  const std::size_t start = s.pos;
  while (!s.atEnd()) {
    std::size_t next = 0;
    if (!test(s.peek(next))) break;
    s.pos = next;
  }
  // Kept on success too, so that an error met right after the run can be combined with it.
  const ParseError stop{s.pos, ParseError::charHere};
  if (s.pos == start) return failure<std::string>(false, stop);
  return success(std::string(s.input.substr(start, s.pos - start)), true, stop);
}

}  // namespace

// A missing mark is no failure: the reply is a success that only passes on whether something was
// read and the pending error.
Reply<Nothing> optionalQuestionMarkParser(ParserState& s) {
  auto mark = optional(s, [](ParserState& st) { return literalChar(st, '?'); });
  return success(Nothing{}, mark.consumed, mark.error);
}

const MarkupKeywords& markupKeywords() {
  // Built on the first call and shared by all later ones, so the returned reference stays valid
  // while the program runs.
  static const MarkupKeywords keywords;
  return keywords;
}

Reply<Nothing> normalFormOpenParser(ParserState& s) {
  Seq seq(s);
  if (!seq.step(keyword(s, markupKeywords().normalForm))) return seq.fail<Nothing>();
  if (!seq.step(optionalQuestionMarkParser(s))) return seq.fail<Nothing>();
  return seq.ok(Nothing{});
}

// ---------------------------------------------------------------------------
// Braced pieces and word segments

PieceTexts bracedPiece(std::string text) {
  // The transcript keeps the braces and the reading drops them: "en" gives "{en}" and "en". The
  // text is copied into the transcript before it is moved into the reading.
  std::string transcript;
  transcript.reserve(text.size() + 2);
  transcript.push_back('{');
  transcript += text;
  transcript.push_back('}');
  return {std::move(transcript), std::move(text)};
}

// Appends the run to `out` instead of returning it. The default alphabet has its own run reader;
// any other is read character by character. Both stand for the same step, so a change to one path
// may be needed in the other.
Reply<Nothing> charRunParser(ParserState& s, const CharReader& reader, std::string& out) {
  if (reader.kind() == CharReader::Kind::DefaultAlphaNum) return defaultAlphaNumRun(s, out);
  return many1(s, reader, [&out](char32_t c) { append(out, c); });
}

// Does not backtrack by itself: once the opening brace is read, a missing run or closing brace
// fails with input consumed. A caller that wants the brace back must wrap the call in `attempt`.
Reply<PieceTexts> bracedPieceParser(ParserState& s, const CharReader& reader) {
  Seq seq(s);
  if (!seq.step(openingBraceParser(s))) return seq.fail<PieceTexts>();
  std::string text;
  if (!seq.step(charRunParser(s, reader, text))) return seq.fail<PieceTexts>();
  if (!seq.step(closingBraceParser(s))) return seq.fail<PieceTexts>();
  return seq.ok(bracedPiece(std::move(text)));
}

Reply<PieceTexts> wordSegmentParser(ParserState& s) {
  const CharReader& reader = s.options->poAlphaNumParser;
  Seq seq(s);
  std::string run;
  if (!seq.step(charRunParser(s, reader, run))) return seq.fail<PieceTexts>();
  // With `attempt`, an opening brace that starts no complete piece is given back, and the segment
  // ends before it instead of failing.
  auto braced = optional(s, [&reader](ParserState& st) {
    return attempt(st, [&reader](ParserState& inner) { return bracedPieceParser(inner, reader); });
  });
  // The result needs no check because the braced piece is optional, but the step must still be
  // recorded for its consumption and pending error.
  seq.step(braced);
  // A braced list is evaluated left to right, so `run` is copied for the transcript before it is
  // moved into the reading. With "Frosch{en}" the two become "Frosch{en}" and "Froschen".
  PieceTexts texts{run, std::move(run)};
  if (braced.value()) {
    texts.transcript += braced.value()->transcript;
    texts.reading += braced.value()->reading;
  }
  return seq.ok(std::move(texts));
}

// ---------------------------------------------------------------------------
// To-do comments and marks

Reply<char32_t> todoCommentPlainChar(ParserState& s) { return satisfy(s, isTodoCommentPlainChar); }
Reply<char32_t> escapedBackslash(ParserState& s) { return backslashEscape(s, backslashParser); }
Reply<char32_t> escapedCloseBracket(ParserState& s) { return backslashEscape(s, closingBracketParser); }

Reply<char32_t> todoCommentCharParser(ParserState& s) {
  return choice(s, todoCommentPlainChar, escapedBackslash, escapedCloseBracket);
}

// Collects the characters that the alternatives return, not the slice of input they cover, since
// the two can differ for an escape.
Reply<std::string> todoCommentTextParser(ParserState& s) {
  std::string text;
  auto chars = many1(s, todoCommentCharParser, [&text](char32_t c) { append(text, c); });
  if (!chars.ok()) return failure<std::string>(chars.consumed, chars.error);
  return success(std::move(text), chars.consumed, chars.error);
}

// The text parser needs at least one character, so a mark without a comment gives no value rather
// than an empty string.
Reply<std::optional<std::string>> todoCommentParser(ParserState& s) { return optional(s, todoCommentTextParser); }

Reply<types::Todo> todoMarkParser(ParserState& s) {
  Seq seq(s);
  if (!seq.step(keyword(s, markupKeywords().todo))) return seq.fail<types::Todo>();
  auto comment = todoCommentParser(s);
  if (!seq.step(comment)) return seq.fail<types::Todo>();
  if (!seq.step(closingBracketParser(s))) return seq.fail<types::Todo>();
  return seq.ok(types::Todo{std::move(comment.value())});
}

// ---------------------------------------------------------------------------
// Markup names, digits and attribute values

Reply<std::string> xmlNameParser(ParserState& s) {
  Seq seq(s);
  auto first = satisfy(s, isXmlNameStartChar);
  if (!seq.step(first)) return seq.fail<std::string>();
  const std::size_t start = s.pos - 1;
  auto rest = runOf(s, isXmlNameChar);
  // A name may be one character long, so an empty rest is turned into a success. Its error is
  // carried over, so a later failure can still report it.
  seq.step(rest.ok() ? rest : success(std::string(), false, rest.error));
  return seq.ok(std::string(s.input.substr(start, s.pos - start)));
}

Reply<char32_t> xmlNameCharParser(ParserState& s) { return satisfy(s, isXmlNameChar); }

// The bar is required and consumed but is not part of the returned name.
Reply<std::string> xmlNameThenBarParser(ParserState& s) {
  Seq seq(s);
  auto name = xmlNameParser(s);
  if (!seq.step(name)) return seq.fail<std::string>();
  if (!seq.step(verticalBarParser(s))) return seq.fail<std::string>();
  return seq.ok(std::move(name.value()));
}

Reply<char32_t> attValueCharParser(ParserState& s) { return satisfy(s, isAttValueChar); }
Reply<char32_t> hexDigitParser(ParserState& s) { return satisfy(s, isHexDigitChar); }
Reply<std::string> hexDigitsParser(ParserState& s) { return runOf(s, isHexDigitChar); }
Reply<char32_t> decimalDigitParser(ParserState& s) { return satisfy(s, isDecimalDigitChar); }
Reply<std::string> decimalDigitsParser(ParserState& s) { return runOf(s, isDecimalDigitChar); }
Reply<char32_t> reservedCharParser(ParserState& s) { return satisfy(s, isReservedMarkupChar); }

// Names are compared exactly, case included. An unknown one is returned as it was written, so
// "amp" gives "&" while "auml" gives "&auml;" and no text is lost.
std::string resolveEntity(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> predefined{
      {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}}};
  for (const auto& [entity, text] : predefined) {
    if (name == entity) return std::string(text);
  }
  return "&" + std::string(name) + ";";
}

std::string resolveCharReference(std::string_view digits, int base) {
  // A reference to no character that XML allows (zero, a surrogate, beyond
  // U+10FFFF) stands for U+FFFD: the edition must stay well-formed XML.
  static constexpr char32_t replacement = 0xFFFD;
  char32_t value = 0;
  for (char d : digits) {
    // Requires digits that are valid in `base`. Setting bit 0x20 folds capitals to small letters,
    // so 'F' and 'f' both give 5 + 10 = 15; "E4" in base 16 becomes 14 * 16 + 4 = 228.
    const int digit = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
    value = value * static_cast<char32_t>(base) + static_cast<char32_t>(digit);
    // Checked after every digit: the value before the next multiplication is at most 0x10FFFF, so
    // 32 bits cannot overflow however many digits follow.
    if (value > 0x10FFFF) return utils::fromCodePoint(replacement);
  }
  // Control characters other than tab, line feed and carriage return are replaced as well, and so
  // are U+FFFE and U+FFFF. The last range needs no upper bound because the loop has already
  // returned for larger values.
  const bool xmlChar = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                       (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
  return utils::fromCodePoint(xmlChar ? value : replacement);
}

// The whole reference is one attempt: if the name or the semicolon is missing, the position
// returns to the ampersand, where a character reference can still be tried.
Reply<std::string> entityReferenceParser(ParserState& s) {
  return attempt(s, [](ParserState& st) {
    Seq seq(st);
    if (!seq.step(literalChar(st, '&'))) return seq.fail<std::string>();
    auto name = xmlNameParser(st);
    if (!seq.step(name)) return seq.fail<std::string>();
    if (!seq.step(semicolonParser(st))) return seq.fail<std::string>();
    return seq.ok(resolveEntity(name.value()));
  });
}

namespace {

// `open` and `base` must belong together, since the base selects both the digits accepted and how
// they are computed. A reference without digits or semicolon gives back everything read.
Reply<std::string> numericReference(ParserState& s, const Keyword& open, int base) {
  return attempt(s, [&open, base](ParserState& st) {
    Seq seq(st);
    if (!seq.step(keyword(st, open))) return seq.fail<std::string>();
    auto digits = base == 16 ? hexDigitsParser(st) : decimalDigitsParser(st);
    if (!seq.step(digits)) return seq.fail<std::string>();
    if (!seq.step(semicolonParser(st))) return seq.fail<std::string>();
    return seq.ok(resolveCharReference(digits.value(), base));
  });
}

Reply<std::string> hexReference(ParserState& s) { return numericReference(s, markupKeywords().hexReference, 16); }
Reply<std::string> decimalReference(ParserState& s) {
  return numericReference(s, markupKeywords().decimalReference, 10);
}

Reply<std::string> plainValueRun(ParserState& s) { return runOf(s, isAttValueChar); }

// Each successful piece consumes input, so the repetition over pieces always advances. A broken
// reference is given back whole and ends the value in front of it.
Reply<std::string> attributeValuePiece(ParserState& s) {
  return choice(s, plainValueRun, [](ParserState& st) { return attempt(st, referenceParser); });
}

}  // namespace

Reply<std::string> charReferenceParser(ParserState& s) {
  return attempt(s, [](ParserState& st) { return choice(st, hexReference, decimalReference); });
}

Reply<std::string> referenceParser(ParserState& s) { return choice(s, entityReferenceParser, charReferenceParser); }

// Always succeeds, with an empty string when there is no piece; the caller must check what follows
// the value. References are resolved while joining, so "A&amp;B" yields "A&B".
Reply<std::string> attributeValueParser(ParserState& s) {
  std::string value;
  auto pieces = many(s, attributeValuePiece, [&value](std::string piece) { value += piece; });
  return success(std::move(value), pieces.consumed, pieces.error);
}

// ---------------------------------------------------------------------------
// Separators

// Read after every token, so written out: the same outcomes as the choice of
// the bar and of one or more `space`, each backtracking.
Reply<Nothing> separatorParser(ParserState& s) {
  // Takes exactly one bar and leaves any white space after it unread. Comparing a single byte is
  // enough, as no byte of a longer UTF-8 sequence equals an ASCII character.
  if (!s.atEnd() && s.input[s.pos] == '|') {
    ++s.pos;
    return success(Nothing{}, true, s.noError());
  }
  const std::size_t start = s.pos;
  while (!s.atEnd()) {
    std::size_t next = 0;
    if (!utils::isWhiteSpace(s.peek(next))) break;
    s.pos = next;
  }
  // Also returned with a successful run, because one more space would have been accepted here.
  const ParseError stop{s.pos, ParseError::labelledCharHere(spaceLabel().id())};
  if (s.pos > start) return success(Nothing{}, true, stop);
  // Nothing was read, so both errors lie at the same position and are merged to name the bar and
  // the space as expected.
  return failure<Nothing>(false, s.merge({start, ParseError::labelledCharHere(markupKeywords().bar.label().id())}, stop));
}

// Succeeds without consuming when there is no separator, and keeps the error so that a later
// failure here can still mention one.
Reply<Nothing> optionalSeparatorParser(ParserState& s) {
  auto separator = optional(s, separatorParser);
  return success(Nothing{}, separator.consumed, separator.error);
}

}  // namespace fendo::input
