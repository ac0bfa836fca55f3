// The transcription parser's combinator core: error arena, primitive readers
// and the rendering of parse errors.
#include "input/ParserCore.h"

#include <array>

namespace fendo::input {

// Reads fixed strings, white space and the end of input from a section text, and turns a failed
// parse into a readable report. Readers return small handles instead of message strings; a handle
// names either a node in the parse's arena or an entry in a label table shared by the whole
// program. Rendering walks the handle's tree into a flat message list, groups it by kind and adds
// the line, column and surrounding characters. Errors hold byte offsets only, so rendering needs
// the same text and arena that the parse used.
SourcePos sourcePosAt(std::string_view text, std::size_t offset) {
  SourcePos pos;
  // An offset past the end is cut to the text size, so it yields the position after the last
  // character.
  const std::size_t end = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < end;) {
    const char32_t cp = utils::decodeUtf8(text, i);
    if (cp == U'\n') {
      ++pos.line;
      pos.column = 1;
    } else if (cp == U'\t') {
      // Moves to the next tab stop: column 1 or 8 goes to 9, and column 9 goes to 17.
      pos.column += 8 - ((pos.column - 1) % 8);
    } else {
      ++pos.column;
    }
  }
  return pos;
}

// ---------------------------------------------------------------------------
// Labels

namespace {

// The registered label texts; the first 128 are the ASCII character literals.
std::deque<std::string>& labelTable() {
  // Being a function-local static, the table exists as soon as the first label needs it, even
  // during static initialisation. A deque keeps its strings in place when it grows at the end, so
  // views handed out by labelText stay valid.
  static std::deque<std::string> table = [] {
    std::deque<std::string> ascii;
    // The index must equal the character code, because Label::ofChar uses the code as the id
    // without a lookup.
    for (int c = 0; c < 128; ++c) ascii.push_back(utils::showText(std::string(1, static_cast<char>(c))));
    return ascii;
  }();
  return table;
}

}  // namespace

Label::Label(std::string_view text) {
  std::deque<std::string>& table = labelTable();
  // Labels are made once each (as constants), so a linear search is cheap.
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Equal texts share one id. A keyword "|" therefore gets id 124, the entry already made for
    // that character.
    if (table[i] == text) {
      id_ = static_cast<std::uint32_t>(i);
      return;
    }
  }
  table.emplace_back(text);
  id_ = static_cast<std::uint32_t>(table.size() - 1);
}

std::string_view Label::text() const { return labelText(id_); }

// An id that was never registered makes at() throw std::out_of_range.
std::string_view labelText(std::uint32_t id) { return labelTable().at(id); }

// ---------------------------------------------------------------------------
// Error arena

std::int32_t ErrorArena::owned(MessageKind kind, std::string text) {
  // Returns before the text is stored, so a run without tracking leaves owned_ as empty as nodes_.
  if (!tracking_) return ParseError::noMessages;
  owned_.push_back(std::move(text));
  return push({Shape::Owned, kind, 0, static_cast<std::int32_t>(owned_.size() - 1), 0});
}

void ErrorArena::tooManyNodes() {
  throw utils::InternalError("parser: too many error messages in one section text");
}

std::vector<ParseMessage> ErrorArena::messages(ParseError error, std::string_view text) const {
  std::vector<ParseMessage> out;
  // Decodes the character only now, at the error's own offset. This fits every charHere in the
  // tree, since merge pools reports only at equal offsets and label keeps the offset.
  const auto foundHere = [&] {
    if (error.offset >= text.size()) return std::string();
    std::size_t at = error.offset;
    return utils::showText(utils::fromCodePoint(utils::decodeUtf8(text, at)));
  };
  // The messages of a label are its expectation followed by the labelled
  // report's other messages; walk the tree in order with an explicit stack.
  struct Item {
    std::int32_t node;
    bool dropExpect;
  };
  std::vector<Item> stack{{error.node, false}};
  // Reports share subtrees (a kept outcome pooled on several paths). A
  // subtree met again adds only messages already listed, which rendering
  // drops, so it is walked once: the walk stays linear, not exponential.
  std::vector<bool> seen(2 * nodes_.size(), false);
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (item.node == ParseError::noMessages) continue;
    if (item.node >= 0) {
      // A node has two keys, because it lists different messages with and without its
      // expectations: node 5 uses 10 and 11.
      const std::size_t key = 2 * static_cast<std::size_t>(item.node) + (item.dropExpect ? 1 : 0);
      if (seen.at(key)) continue;
      seen[key] = true;
    }
    // Handles below -1 carry their message themselves and have no node. For example, -127 is label
    // 124 (-3 + 127) plus the character found.
    if (item.node < ParseError::noMessages) {
      if (item.node != ParseError::charHere && !item.dropExpect) {
        out.push_back({MessageKind::Expect, std::string(labelText(static_cast<std::uint32_t>(-3 - item.node)))});
      }
      out.push_back({MessageKind::SysUnExpect, foundHere()});
      continue;
    }
    const Node& node = nodes_.at(static_cast<std::size_t>(item.node));
    switch (node.shape) {
      case Shape::SysChar:
        out.push_back({MessageKind::SysUnExpect, utils::showText(utils::fromCodePoint(node.cp))});
        break;
      case Shape::SysEnd:
        // The empty text stands for the end of input; renderParseError puts the words in.
        out.push_back({MessageKind::SysUnExpect, ""});
        break;
      case Shape::CharLit:
        out.push_back({node.kind, utils::showChar(node.cp)});
        break;
      case Shape::Fixed:
      case Shape::Owned:
        // Under a label only expectations are suppressed; unexpected and plain messages still come
        // through.
        if (!(item.dropExpect && node.kind == MessageKind::Expect)) {
          const std::size_t index = static_cast<std::size_t>(node.left);
          out.push_back({node.kind, node.shape == Shape::Fixed ? std::string(labelText(static_cast<std::uint32_t>(index)))
                                                               : owned_.at(index)});
        }
        break;
      case Shape::Pool:
        // The stack is last in, first out, so the right side is pushed first and the earlier
        // report is listed first.
        stack.push_back({node.right, item.dropExpect});
        stack.push_back({node.left, item.dropExpect});
        break;
      case Shape::Label:
        if (!item.dropExpect) {
          out.push_back({MessageKind::Expect, std::string(labelText(static_cast<std::uint32_t>(node.right)))});
        }
        stack.push_back({node.left, true});
        break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Primitive readers

Reply<Nothing> keyword(ParserState& s, const Keyword& kw) {
  const std::string_view text = kw.text();
  // The keyword must not be empty, as front() needs a character.
  if (s.atEnd() || s.input[s.pos] != text.front()) {
    return failure<Nothing>(false, s.errors.label({s.pos, ParseError::charHere}, kw.label()));
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    const std::size_t at = s.pos + i;
    if (at >= s.input.size() || s.input[at] != text[i]) {
      // The mismatch lies beyond the error's offset, so charHere would name the wrong character
      // and a node has to record the right one. Reading "abx" for keyword "abc" reports an
      // unexpected "x" at the position of the "a".
      std::int32_t found = 0;
      if (at >= s.input.size()) {
        found = s.errors.sysUnExpect(0, true);
      } else {
        std::size_t next = at;
        found = s.errors.sysUnExpect(utils::decodeUtf8(s.input, next), false);
      }
      // Counts as consumed although s.pos has not moved, so a choice tries no further alternative
      // unless the keyword is wrapped in attempt.
      return failure<Nothing>(true, s.errors.label({s.pos, found}, kw.label()));
    }
  }
  // Must come before noError(), which takes its offset from s.pos.
  s.pos += text.size();
  return success(Nothing{}, true, s.noError());
}

Label spaceLabel() {
  static const Label label("space");
  return label;
}

Reply<char32_t> space(ParserState& s) {
  return label(s, spaceLabel(), [](ParserState& st) { return satisfy(st, utils::isWhiteSpace); });
}

// The failed last pass stays as the pending error, so a failure at the same position can still
// list "space" as expected.
Reply<Nothing> spaces(ParserState& s) { return skipMany(s, space); }

Reply<Nothing> endOfInput(ParserState& s) {
  static const Label kEndOfInput("end of input");
  if (s.atEnd()) {
    // Succeeds with a pending error, which can pool with a later failure at this position.
    return success(Nothing{}, false, s.errors.label({s.pos, ParseError::charHere}, kEndOfInput));
  }
  std::size_t next = 0;
  const char32_t cp = s.peek(next);
  // Uses an explicit unexpected message, which takes the place of the system one when rendered.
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

// Joins three texts as "a, b or c" and two as "a or b".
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
  // An empty result makes the caller's clean() drop the whole line, prefix included.
  if (kept.empty()) return {};
  if (prefix.empty()) return commasOr(kept);
  return std::string(prefix) + " " + commasOr(kept);
}

}  // namespace

std::string renderParseError(SourcePos pos, const std::vector<ParseMessage>& messages) {
  std::string out = "(line " + std::to_string(pos.line) + ", column " + std::to_string(pos.column) + "):";
  if (messages.empty()) return out + "unknown parse error";
  std::array<std::vector<std::string>, 4> byKind;
  // Indexes by the enum's numeric value, so the array size and the indices below must follow the
  // order of MessageKind.
  for (const auto& message : messages) byKind[static_cast<std::size_t>(message.kind)].push_back(message.text);
  const auto& sysUnExpect = byKind[0];
  const auto& unExpect = byKind[1];
  std::string sysLine;
  // The system message appears only if no production gave its own, and only the first one is
  // shown.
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
  // With k = 30, before takes characters 5 to 29 and after takes 30 to 54.
  const std::size_t from = k > 25 ? k - 25 : 0;
  std::string before;
  std::string after;
  std::size_t index = 0;
  // Characters are copied re-encoded: a malformed byte shows as U+FFFD, so
  // the message itself is always valid UTF-8.
  for (std::size_t at = 0; at < line.size() && index < k + 25; ++index) {
    const char32_t c = utils::decodeUtf8(line, at);
    if (index >= from && index < k) utils::encodeUtf8(before, c);
    if (index >= k) utils::encodeUtf8(after, c);
  }
  return {before, after};
}

std::string tooDeepMessage(std::size_t limit) {
  return "markup nested deeper than " + std::to_string(limit) + " levels";
}

std::string tooDeepErrorText(std::string_view text, const ParserState::TooDeep& tooDeep) {
  const SourcePos pos = sourcePosAt(text, tooDeep.offset);
  const auto [before, after] = errorContext(text, pos);
  // Builds the message list directly instead of reading the arena, so only the depth limit is
  // reported.
  return renderParseError(pos, {{MessageKind::Message, tooDeepMessage(tooDeep.limit)}}) + "\nfollowing: " + before +
         "\nfailed at: " + after;
}

std::string parseErrorText(std::string_view text, const ErrorArena& arena, ParseError error) {
  const SourcePos pos = sourcePosAt(text, error.offset);
  const auto [before, after] = errorContext(text, pos);
  return renderParseError(pos, arena.messages(error, text)) + "\nfollowing: " + before +
         "\nfailed at: " + after;
}

}  // namespace fendo::input
