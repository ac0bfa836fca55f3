// The token level of the transcription markup.
#include "input/TokenParser.h"

#include <array>

#include "utils/InternalError.h"

namespace fendo::input {

namespace {

using types::RangeKind;

// Character classes of the shortcuts, ASCII answered from a table.
constexpr std::uint8_t kOther = 0;
constexpr std::uint8_t kAlphaNum = 1;
constexpr std::uint8_t kPunctuation = 2;
constexpr std::uint8_t kWhiteSpace = 4;

constexpr std::array<std::uint8_t, 128> kAsciiClass = [] {
  std::array<std::uint8_t, 128> table{};
  for (char c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = kAlphaNum;
  for (char c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = kAlphaNum;
  for (char c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = kAlphaNum;
  // Unicode punctuation among ASCII, the reserved markup characters left out.
  for (const char c : std::string_view("!\"#%&'()*,-./:;?@")) table[static_cast<std::size_t>(c)] = kPunctuation;
  for (const char c : std::string_view("\t\n\v\f\r ")) table[static_cast<std::size_t>(c)] = kWhiteSpace;
  return table;
}();

// The code point at `pos`, advancing `pos` past it.
inline char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    ++pos;
    return byte;
  }
  return utils::decodeUtf8(text, pos);
}

inline std::uint8_t classOf(char32_t c) {
  if (c < 0x80) return kAsciiClass[c];
  if (utils::isAlphaNum(c)) return kAlphaNum;
  if (defaultPunctuationChar(c)) return kPunctuation;
  return utils::isWhiteSpace(c) ? kWhiteSpace : kOther;
}

// How a byte counts towards the estimate below, in arithmetic the compiler
// can run on many bytes at once: a run byte (an ASCII letter or digit, any
// byte of a multi-byte character) or a byte that is a token of its own (any
// other ASCII but white space and "|").
constexpr std::uint8_t runByte(unsigned char b) noexcept {
  return static_cast<std::uint8_t>((b >= 0x80) | (static_cast<unsigned char>((b | 0x20U) - 'a') < 26) |
                                   (static_cast<unsigned char>(b - '0') < 10));
}
constexpr std::uint8_t singleByte(unsigned char b) noexcept {
  const bool separator = b == ' ' || static_cast<unsigned char>(b - '\t') < 5 || b == '|';
  return static_cast<std::uint8_t>(!(runByte(b) | separator));
}
static_assert([] {
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const std::uint8_t cls = byte < 0x80 ? kAsciiClass[byte] : kAlphaNum;
    const auto b = static_cast<unsigned char>(byte);
    if (runByte(b) != (cls == kAlphaNum)) return false;
    if (singleByte(b) != !(cls == kAlphaNum || cls == kWhiteSpace || byte == '|')) return false;
  }
  return true;
}());

// About the number of top-level tokens: the places where a run of
// characters other than white space, "|" and ASCII punctuation begins, and
// every ASCII punctuation character; generous for markup. Each byte counts
// by itself and the byte before it, so the loop has no carried state.
std::size_t estimatedTokenCount(std::string_view text) {
  if (text.empty()) return 16;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t count = singleByte(bytes[0]) + runByte(bytes[0]);
  for (std::size_t i = 1; i < text.size(); ++i) {
    count += singleByte(bytes[i]) + (runByte(bytes[i]) & (runByte(bytes[i - 1]) ^ 1U));
  }
  return count + count / 16 + 16;
}

// A text that becomes a string where it is needed.
struct AsString {
  std::string_view text;
  operator std::string() const { return std::string(text); }  // NOLINT: converts where a field is made
};

// The payload of a plain word. Converted where a token is made in its list,
// so that the word and its texts are built in place, never moved.
struct PlainWord {
  std::string_view text;
  operator ParsedTok::Payload() const {  // NOLINT: converts where a token is made
#ifdef __cpp_aggregate_paren_init
    return ParsedTok::Payload(std::in_place_type<types::W>, AsString{text}, AsString{text});
#else  // clang 14, for the fuzz targets
    return ParsedTok::Payload(std::in_place_type<types::W>, types::W{AsString{text}, AsString{text}, {}, {}});
#endif
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The stack of open elements

std::uint32_t TokenParser::stackId() {
  // Backtracking only ever takes off the innermost elements, so the
  // identifiers of those still open stay where they are.
  stackIds_.resize(s_.openElements.size());
  return stackIds_.empty() ? 0 : stackIds_.back();
}

void TokenParser::pushElement(types::Context context) {
  stackIds_.resize(s_.openElements.size());
  stackIds_.push_back(++nextStackId_);
  pushOpenElement(s_, std::move(context));
}

ParseAnnotation TokenParser::hereInElements() {
  const std::uint32_t stack = stackId();
  // Elements opened before this parser have no identifier.
  if (stack == 0) return annotationHere(s_);
  // The tokens inside one element share the record of its open elements.
  if (stack != hereStack_) {
    hereStack_ = stack;
    here_ = annotationHere(s_);
  }
  return here_;
}

ParseAnnotation TokenParser::hereWith(std::optional<std::string> id, std::vector<LabelledGroup> groups) {
  if (!id && groups.empty()) return here();
  return {std::move(id), s_.openElements, std::move(groups)};
}

void TokenParser::popElement() {
  if (s_.openElements.empty()) throw utils::InternalError("parser: closing an element that is not open");
  dropOpenElementsTo(s_, s_.openElements.size() - 1);
  stackIds_.resize(s_.openElements.size());
}

// ---------------------------------------------------------------------------
// Token lists

Reply<ParsedStructs> TokenParser::tokenList() { return tokens(false); }

Reply<ParsedStructs> TokenParser::tokens(bool atLeastOne) {
  ParsedStructs list;
  const bool topLevel = s_.depth == 0;
  // Growing a long section's list step by step would touch its memory
  // several times over; memory reserved beyond the estimate is never touched.
  if (topLevel) list.reserve(estimatedTokenCount(s_.input.substr(s_.pos)));
  ParseError firstPassError = s_.noError();
  for (;;) {
    if (shortcuts_ && simpleToken(list)) continue;
    const ErrorArena::Mark arenaMark = s_.errors.mark();
    const std::size_t memoMark = memoLog_.size();
    auto tok = token();
    if (tok.consumed != tok.ok()) {
      throw utils::InternalError("parser: a token alternative did not backtrack or read nothing");
    }
    if (!tok.ok()) {
      if (list.empty()) {
        return atLeastOne ? failure<ParsedStructs>(false, tok.error) : success(ParsedStructs{}, false, tok.error);
      }
      // Markup around most of a section leaves the estimate far too high.
      if (topLevel && list.capacity() > 2 * list.size() + 64) list.shrink_to_fit();
      // One or more passes: after exactly one, its pending error joins the stop.
      if (atLeastOne && list.size() == 1) return success(std::move(list), true, s_.merge(firstPassError, tok.error));
      return success(std::move(list), true, tok.error);
    }
    Seq pass(s_);
    pass.step(tok);
    pass.step(optionalSeparatorParser(s_));
    list.push_back(std::move(tok).value());
    if (atLeastOne && list.size() == 1) {
      firstPassError = pass.error();
      continue;
    }
    if (topLevel) {
      // A token at the top level is never read again: nothing kept refers back.
      s_.errors.release(arenaMark);
      memo_.clear();
      memoLog_.clear();
    } else {
      forgetPass(arenaMark, memoMark);
    }
  }
}

bool TokenParser::simpleToken(ParsedStructs& list) {
  if (s_.atEnd()) return false;
  const std::string_view input = s_.input;
  const std::size_t start = s_.pos;
  std::size_t end = start;
  const std::uint8_t first = classOf(nextCodePoint(input, end));
  // Tokens are made where they stand in the list: a token record is large,
  // and a shortcut token is cheap.
  if (first == kPunctuation) {
    // The first alternative takes it.
    list.emplace_back(std::in_place, here(), types::Pc{std::string(input.substr(start, end - start))});
    s_.pos = end;
    skipSeparator();
    return true;
  }
  if (first != kAlphaNum) return false;
  while (end < input.size()) {
    std::size_t after = end;
    if (classOf(nextCodePoint(input, after)) != kAlphaNum) break;
    end = after;
  }
  // What could continue the word: a braced piece, a line-break join, a "_"
  // join, or "[" (directly or after white space) opening a correction, a
  // normal form, an identifier or a labelled group.
  std::size_t look = end;
  while (look < input.size()) {
    const char c = input[look];
    if (look == end && (c == '{' || c == '=' || c == '_')) return false;
    if (c == '[') return false;
    std::size_t after = look;
    if (classOf(nextCodePoint(input, after)) != kWhiteSpace) break;
    look = after;
  }
  list.emplace_back(std::in_place, here(), PlainWord{input.substr(start, end - start)});
  // The white space looked at is the separator; without any, a "|" is.
  s_.pos = look > end || look == input.size() || input[look] != '|' ? look : look + 1;
  return true;
}

void TokenParser::skipSeparator() {
  const std::string_view input = s_.input;
  if (s_.pos < input.size() && input[s_.pos] == '|') {
    ++s_.pos;
    return;
  }
  while (s_.pos < input.size()) {
    std::size_t after = s_.pos;
    if (classOf(nextCodePoint(input, after)) != kWhiteSpace) return;
    s_.pos = after;
  }
}

void TokenParser::forgetPass(ErrorArena::Mark arena, std::size_t memoMark) {
  s_.errors.release(arena);
  std::size_t kept = memoMark;
  for (std::size_t i = memoMark; i < memoLog_.size(); ++i) {
    const auto found = memo_.find(memoLog_[i]);
    if (found == memo_.end()) continue;
    const std::int32_t node = found->second.node;
    if (node >= 0 && static_cast<std::size_t>(node) >= arena.nodes) {
      // Its error is gone. A failure inside a pass that succeeded stands where
      // the content of a range or element ends ("]", "</"): cheap to read again.
      memo_.erase(found);
    } else {
      memoLog_[kept++] = memoLog_[i];
    }
  }
  memoLog_.resize(kept);
}

Reply<ParsedStructs> TokenParser::rangeBody() {
  Seq seq(s_);
  seq.step(optionalSeparatorParser(s_));
  auto children = tokens(true);
  if (!seq.step(children)) return seq.fail<ParsedStructs>();
  return seq.ok(std::move(children).value());
}

// ---------------------------------------------------------------------------
// The token choice

Reply<ParsedStruct> TokenParser::token() {
  // Past too deep a nesting the text is refused anyway: read nothing more.
  if (s_.tooDeep) return failure<ParsedStruct>(false, s_.noError());
  // A range that fails after reading its content is read again by the next
  // range alternative ("[A|-" is also a paragraph starting with "-"), and
  // so is every range inside it: kept failures stop the doubling per level.
  // Successes need no keeping: a range or element that succeeded had no
  // sibling alternative read its content, so it is read at most twice.
  // Only ranges and elements hold tokens, hence only "[" and "<" are kept.
  const bool memoize = s_.depth > 0 && !s_.atEnd() && (s_.input[s_.pos] == '[' || s_.input[s_.pos] == '<');
  if (!memoize) return tokenChoice();
  const MemoKey key{s_.pos, stackId()};
  if (const auto found = memo_.find(key); found != memo_.end()) return failure<ParsedStruct>(false, found->second);
  auto reply = tokenChoice();
  if (!reply.ok()) {
    memo_.emplace(key, reply.error);
    memoLog_.push_back(key);
  }
  return reply;
}

Reply<ParsedStruct> TokenParser::tokenChoice() {
  return choice(
      s_, [this](ParserState&) { return punctuationToken(); }, [this](ParserState&) { return wordToken(); },
      [this](ParserState&) { return addedRange(); }, [this](ParserState&) { return deletedRange(); },
      [this](ParserState&) { return paraRange(); }, [this](ParserState&) { return todoToken(); },
      [this](ParserState&) { return emptyXmlElementToken(); },
      [this](ParserState&) { return xmlElementRangeToken(); });
}

Reply<ParsedStruct> TokenParser::punctuationToken() {
  return attempt(s_, [this](ParserState& st) {
    Seq seq(st);
    auto pc = st.options->poPcParser(st);
    if (!seq.step(pc)) return seq.fail<ParsedStruct>();
    return seq.ok<ParsedStruct>(types::pcTok(here(), types::Pc{utils::fromCodePoint(pc.value())}));
  });
}

Reply<ParsedStruct> TokenParser::wordToken() {
  return attempt(s_, [this](ParserState& st) {
    Seq seq(st);
    auto word = wordOrRemarkWordParser(st);
    if (!seq.step(word)) return seq.fail<ParsedStruct>();
    auto tail = wordTailParser(st);
    seq.step(tail);
    WordTail& parts = tail.value();
    return seq.ok<ParsedStruct>(types::wordTok(
        hereWith(std::move(parts.explicitId), std::move(parts.groups)), std::move(word).value()));
  });
}

Reply<ParsedStruct> TokenParser::addedRange() { return rangeAlternative(RangeKind::Added); }
Reply<ParsedStruct> TokenParser::deletedRange() { return rangeAlternative(RangeKind::Deleted); }
Reply<ParsedStruct> TokenParser::paraRange() { return rangeAlternative(RangeKind::Para); }

Reply<ParsedStruct> TokenParser::rangeAlternative(RangeKind kind) {
  return attempt(s_, [this, kind](ParserState& st) {
    Seq seq(st);
    // A range records the open elements where it begins; an element closes
    // only inside its own content, so they are also those after its "]".
    ParseAnnotation ann = here();
    if (!seq.step(literalChar(st, '['))) return seq.fail<ParsedStruct>();
    std::optional<std::string> hand;
    if (kind == RangeKind::Para) {
      auto name = optional(st, xmlNameParser);
      seq.step(name);
      hand = std::move(name).value();
      if (!seq.step(literalChar(st, '|'))) return seq.fail<ParsedStruct>();
    } else {
      auto name = optional(st, handNameParser);
      if (!seq.step(name)) return seq.fail<ParsedStruct>();
      hand = std::move(name).value();
      if (!seq.step(literalChar(st, kind == RangeKind::Added ? '+' : '-'))) return seq.fail<ParsedStruct>();
    }
    const NestingGuard guard(st, types::maxRangeDepth);
    if (guard.tooDeep()) {
      seq.step(tooDeepFailure<ParsedStruct>(st, types::maxRangeDepth));
      return seq.fail<ParsedStruct>();
    }
    auto children = rangeBody();
    if (!seq.step(children)) return seq.fail<ParsedStruct>();
    if (!seq.step(closingBracketParser(st))) return seq.fail<ParsedStruct>();
    ParsedStructs nodes = std::move(children).value();
    switch (kind) {
      case RangeKind::Added:
        return seq.ok<ParsedStruct>(types::added(std::move(hand), std::move(ann), std::move(nodes)));
      case RangeKind::Deleted:
        return seq.ok<ParsedStruct>(types::deleted(std::move(hand), std::move(ann), std::move(nodes)));
      default:
        return seq.ok<ParsedStruct>(types::para(std::move(hand), std::move(ann), std::move(nodes)));
    }
  });
}

Reply<ParsedStruct> TokenParser::todoToken() {
  return attempt(s_, [this](ParserState& st) {
    Seq seq(st);
    auto mark = todoMarkParser(st);
    if (!seq.step(mark)) return seq.fail<ParsedStruct>();
    return seq.ok<ParsedStruct>(types::todoTok(here(), std::move(mark).value()));
  });
}

Reply<ParsedStruct> TokenParser::emptyXmlElementToken() {
  return attempt(s_, [this](ParserState& st) {
    Seq seq(st);
    if (!seq.step(literalChar(st, '<'))) return seq.fail<ParsedStruct>();
    auto element = emptyXmlElementTail(st);
    if (!seq.step(element)) return seq.fail<ParsedStruct>();
    MarkupElement& read = element.value();
    return seq.ok<ParsedStruct>(types::xmlTok(hereWith(std::move(read.id)), std::move(read.context)));
  });
}

Reply<ParsedStruct> TokenParser::xmlElementRangeToken() {
  return attempt(s_, [this](ParserState& st) {
    Seq seq(st);
    if (!seq.step(literalChar(st, '<'))) return seq.fail<ParsedStruct>();
    auto name = xmlNameParser(st);
    if (!seq.step(name)) return seq.fail<ParsedStruct>();
    auto range = xmlElementRangeParser(std::move(name).value());
    if (!seq.step(range)) return seq.fail<ParsedStruct>();
    return seq.ok(std::move(range).value());
  });
}

Reply<ParsedStruct> TokenParser::xmlElementRangeParser(std::string name) {
  Seq seq(s_);
  auto start = xmlStartTagRest(s_, name);
  if (!seq.step(start)) return seq.fail<ParsedStruct>();
  const NestingGuard guard(s_, types::maxRangeDepth);
  if (guard.tooDeep()) {
    seq.step(tooDeepFailure<ParsedStruct>(s_, types::maxRangeDepth));
    return seq.fail<ParsedStruct>();
  }
  MarkupElement& element = start.value();
  ParseAnnotation ann = hereWith(std::move(element.id));
  const std::size_t open = s_.openElements.size();
  pushElement(element.context);
  const auto failClosed = [&] {
    dropOpenElementsTo(s_, open);
    return seq.fail<ParsedStruct>();
  };
  seq.step(optionalSeparatorParser(s_));
  auto content = tokens(false);
  seq.step(content);
  auto end = xmlEndTagParser(s_);
  if (!seq.step(end)) return failClosed();
  if (end.value() != name) {
    seq.step(unexpected<ParsedStruct>(s_, endTagMismatchText(end.value(), name)));
    return failClosed();
  }
  // The element's context leaves the stack at its end tag: what follows is
  // no longer inside it.
  popElement();
  return seq.ok<ParsedStruct>(
      types::xmlRange(std::move(ann), std::move(element.context), std::move(content).value()));
}

// ---------------------------------------------------------------------------
// Entries for one construct

Reply<ParsedStruct> punctuationTokenParser(ParserState& s) { return TokenParser(s).punctuationToken(); }
Reply<ParsedStruct> todoTokenParser(ParserState& s) { return TokenParser(s).todoToken(); }
Reply<ParsedStruct> tokenParser(ParserState& s) { return TokenParser(s).token(); }
Reply<ParsedStructs> tokenListParser(ParserState& s) { return TokenParser(s).tokenList(); }

}  // namespace fendo::input
