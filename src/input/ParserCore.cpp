// The transcription parser's combinator core: error arena, primitive readers
// and the rendering of parse errors.
#include "input/ParserCore.h"

#include <array>
#include <limits>

namespace fendo::input {

SourcePos sourcePosAt(std::string_view text, std::size_t offset) {
  SourcePos pos;
  const std::size_t end = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < end;) {
    const char32_t cp = utils::decodeUtf8(text, i);
    if (cp == U'\n') {
      ++pos.line;
      pos.column = 1;
    } else if (cp == U'\t') {
      pos.column += 8 - ((pos.column - 1) % 8);
    } else {
      ++pos.column;
    }
  }
  return pos;
}

// ---------------------------------------------------------------------------
// Error arena

std::int32_t ErrorArena::push(const Node& node) {
  if (nodes_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw utils::InternalError("parser: too many error messages in one section text");
  }
  nodes_.push_back(node);
  return static_cast<std::int32_t>(nodes_.size() - 1);
}

std::int32_t ErrorArena::sysUnExpect(char32_t cp, bool atEnd) {
  return push({atEnd ? Shape::SysEnd : Shape::SysChar, MessageKind::SysUnExpect, cp,
               ParseError::noMessages, ParseError::noMessages, {}});
}

std::int32_t ErrorArena::fixed(MessageKind kind, std::string_view text) {
  return push({Shape::Text, kind, 0, ParseError::noMessages, ParseError::noMessages, text});
}

std::int32_t ErrorArena::owned(MessageKind kind, std::string text) {
  owned_.push_back(std::move(text));
  return fixed(kind, owned_.back());
}

std::int32_t ErrorArena::unexpectedChar(char32_t cp) {
  return push({Shape::CharLit, MessageKind::UnExpect, cp, ParseError::noMessages,
               ParseError::noMessages, {}});
}

ParseError ErrorArena::merge(ParseError earlier, ParseError later) {
  if (later.isUnknown() && !earlier.isUnknown()) return earlier;
  if (earlier.isUnknown() && !later.isUnknown()) return later;
  if (earlier.offset == later.offset) {
    if (earlier.isUnknown()) return earlier;
    return {earlier.offset, push({Shape::Pool, MessageKind::Expect, 0, earlier.node, later.node, {}})};
  }
  return earlier.offset > later.offset ? earlier : later;
}

ParseError ErrorArena::label(ParseError error, std::string_view label) {
  std::int32_t inner = error.node;
  // A label over a label: the outer one drops the inner one's expectation anyway.
  if (inner >= 0 && nodes_[static_cast<std::size_t>(inner)].shape == Shape::Label) {
    inner = nodes_[static_cast<std::size_t>(inner)].left;
  }
  return {error.offset, push({Shape::Label, MessageKind::Expect, 0, inner, ParseError::noMessages, label})};
}

void ErrorArena::release(Mark mark) {
  if (mark.nodes < nodes_.size()) nodes_.resize(mark.nodes);
  if (mark.owned < owned_.size()) owned_.resize(mark.owned);
}

std::vector<ParseMessage> ErrorArena::messages(ParseError error, std::string_view text) const {
  std::vector<ParseMessage> out;
  // The messages of a label are its expectation followed by the labelled
  // report's other messages; walk the tree in order with an explicit stack.
  struct Item {
    std::int32_t node;
    bool dropExpect;
  };
  std::vector<Item> stack{{error.node, false}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (item.node == ParseError::noMessages) continue;
    if (item.node == ParseError::charHere) {
      if (error.offset >= text.size()) {
        out.push_back({MessageKind::SysUnExpect, ""});
      } else {
        std::size_t at = error.offset;
        out.push_back({MessageKind::SysUnExpect, utils::showText(utils::fromCodePoint(utils::decodeUtf8(text, at)))});
      }
      continue;
    }
    const Node& node = nodes_.at(static_cast<std::size_t>(item.node));
    switch (node.shape) {
      case Shape::SysChar:
        out.push_back({MessageKind::SysUnExpect, utils::showText(utils::fromCodePoint(node.cp))});
        break;
      case Shape::SysEnd:
        out.push_back({MessageKind::SysUnExpect, ""});
        break;
      case Shape::CharLit:
        out.push_back({node.kind, utils::showChar(node.cp)});
        break;
      case Shape::Text:
        if (!(item.dropExpect && node.kind == MessageKind::Expect)) {
          out.push_back({node.kind, std::string(node.text)});
        }
        break;
      case Shape::Pool:
        stack.push_back({node.right, item.dropExpect});
        stack.push_back({node.left, item.dropExpect});
        break;
      case Shape::Label:
        if (!item.dropExpect) out.push_back({MessageKind::Expect, std::string(node.text)});
        stack.push_back({node.left, true});
        break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Primitive readers

std::string_view charLabel(char c) {
  static const std::array<std::string, 128> labels = [] {
    std::array<std::string, 128> all;
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = utils::showText(std::string(1, static_cast<char>(i)));
    return all;
  }();
  return labels[static_cast<unsigned char>(c) & 0x7F];
}

Reply<char32_t> literalChar(ParserState& s, char c) {
  if (!s.atEnd() && s.input[s.pos] == c) {
    ++s.pos;
    return success(static_cast<char32_t>(c), true, s.noError());
  }
  return failure<char32_t>(false, s.errors.label({s.pos, ParseError::charHere}, charLabel(c)));
}

Reply<Nothing> keyword(ParserState& s, const Keyword& kw) {
  const std::string_view text = kw.text();
  if (s.atEnd() || s.input[s.pos] != text.front()) {
    return failure<Nothing>(false, s.errors.label({s.pos, ParseError::charHere}, kw.label()));
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    const std::size_t at = s.pos + i;
    if (at >= s.input.size() || s.input[at] != text[i]) {
      std::int32_t found = 0;
      if (at >= s.input.size()) {
        found = s.errors.sysUnExpect(0, true);
      } else {
        std::size_t next = at;
        found = s.errors.sysUnExpect(utils::decodeUtf8(s.input, next), false);
      }
      return failure<Nothing>(true, s.errors.label({s.pos, found}, kw.label()));
    }
  }
  s.pos += text.size();
  return success(Nothing{}, true, s.noError());
}

Reply<char32_t> space(ParserState& s) {
  return label(s, "space", [](ParserState& st) { return satisfy(st, utils::isWhiteSpace); });
}

Reply<Nothing> spaces(ParserState& s) { return skipMany(s, space); }

Reply<Nothing> endOfInput(ParserState& s) {
  static constexpr std::string_view kEndOfInput = "end of input";
  if (s.atEnd()) {
    return success(Nothing{}, false, s.errors.label({s.pos, ParseError::charHere}, kEndOfInput));
  }
  std::size_t next = 0;
  const char32_t cp = s.peek(next);
  return failure<Nothing>(false, s.errors.label({s.pos, s.errors.unexpectedChar(cp)}, kEndOfInput));
}

// ---------------------------------------------------------------------------
// Rendering

namespace {

// Drops empty texts and repeated ones, the first occurrence kept.
std::vector<std::string> clean(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& text : texts) {
    if (text.empty()) continue;
    bool seen = false;
    for (const auto& kept : out) seen = seen || kept == text;
    if (!seen) out.push_back(text);
  }
  return out;
}

std::string commasOr(const std::vector<std::string>& texts) {
  if (texts.empty()) return {};
  if (texts.size() == 1) return texts.front();
  std::string out;
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += texts[i];
  }
  return out + " or " + texts.back();
}

std::string showMany(std::string_view prefix, const std::vector<std::string>& texts) {
  const std::vector<std::string> kept = clean(texts);
  if (kept.empty()) return {};
  if (prefix.empty()) return commasOr(kept);
  return std::string(prefix) + " " + commasOr(kept);
}

}  // namespace

std::string renderParseError(SourcePos pos, const std::vector<ParseMessage>& messages) {
  std::string out = "(line " + std::to_string(pos.line) + ", column " + std::to_string(pos.column) + "):";
  if (messages.empty()) return out + "unknown parse error";
  std::array<std::vector<std::string>, 4> byKind;
  for (const auto& message : messages) byKind[static_cast<std::size_t>(message.kind)].push_back(message.text);
  const auto& sysUnExpect = byKind[0];
  const auto& unExpect = byKind[1];
  std::string sysLine;
  if (unExpect.empty() && !sysUnExpect.empty()) {
    sysLine = "unexpected " + (sysUnExpect.front().empty() ? std::string("end of input") : sysUnExpect.front());
  }
  const std::vector<std::string> lines = clean({sysLine, showMany("unexpected", unExpect),
                                                showMany("expecting", byKind[2]), showMany("", byKind[3])});
  for (const auto& line : lines) out += "\n" + line;
  return out;
}

std::string renderParseError(std::string_view text, const ErrorArena& arena, ParseError error) {
  return renderParseError(sourcePosAt(text, error.offset), arena.messages(error, text));
}

std::pair<std::string, std::string> errorContext(std::string_view text, SourcePos pos) {
  // Find the failing line; a line feed at the very end opens no further line.
  std::size_t begin = 0;
  for (std::size_t line = 1; line < pos.line; ++line) {
    const std::size_t feed = text.find('\n', begin);
    if (feed == std::string_view::npos) return {};
    begin = feed + 1;
  }
  if (begin >= text.size()) return {};
  std::size_t end = text.find('\n', begin);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view line = text.substr(begin, end - begin);

  // The column counts tab stops, the cut counts characters.
  const std::size_t k = pos.column - 1;
  const std::size_t from = k > 25 ? k - 25 : 0;
  std::string before;
  std::string after;
  std::size_t index = 0;
  for (std::size_t at = 0; at < line.size() && index < k + 25; ++index) {
    const std::size_t start = at;
    utils::decodeUtf8(line, at);
    const std::string_view raw = line.substr(start, at - start);
    if (index >= from && index < k) before += raw;
    if (index >= k) after += raw;
  }
  return {before, after};
}

std::string parseErrorText(std::string_view text, const ErrorArena& arena, ParseError error) {
  const SourcePos pos = sourcePosAt(text, error.offset);
  const auto [before, after] = errorContext(text, pos);
  return renderParseError(pos, arena.messages(error, text)) + "\nfollowing: " + before +
         "\nfailed at: " + after;
}

}  // namespace fendo::input
