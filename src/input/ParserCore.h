// The transcription parser's combinator core: parser state, the four outcomes
// (consumed or not, success or failure), pending errors, backtracking, labels,
// ordered choice, repetition, the merge of error reports and their rendering.
//
// A production is a function (or lambda) `Reply<T> f(ParserState&)`. It reads
// at `s.pos`; on success it leaves `s.pos` after what it read, on a failure
// without consuming input it leaves `s.pos` unchanged. A failure after
// consuming input may leave `s.pos` anywhere: `attempt` (backtracking) or the
// enclosing failure discards it. Error reports are handles into an arena of
// message nodes; no message text is built before an error is rendered.
//
// A sequence is written with Seq, which merges pending errors as one
// production followed by another must:
//   Reply<std::string> hand(ParserState& s) {
//     Seq seq(s);
//     auto name = xmlNameParser(s);
//     if (!seq.step(name)) return seq.fail<std::string>();
//     if (!seq.step(literalChar(s, '|'))) return seq.fail<std::string>();
//     return seq.ok(std::move(name.value()));
//   }
// Alternatives: choice(s, p1, p2, ...); backtracking: attempt(s, p);
// repetition: many(s, p, sink), many1, sepBy1; zero or one: optional(s, p).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "types/Class.h"
#include "utils/InternalError.h"
#include "utils/Text.h"

namespace fendo::input {

struct ParseOptions;

/// Line and column, both counted from 1; a tab moves to the next stop of 8.
struct SourcePos {
  std::size_t line = 1;
  std::size_t column = 1;
  friend bool operator==(const SourcePos&, const SourcePos&) = default;
};

/// The position after reading `text` up to byte `offset`.
[[nodiscard]] SourcePos sourcePosAt(std::string_view text, std::size_t offset);

/// The kinds of parse messages, in the order in which they are rendered.
enum class MessageKind : std::uint8_t { SysUnExpect, UnExpect, Expect, Message };

/// One rendered message.
struct ParseMessage {
  MessageKind kind;
  std::string text;
  friend bool operator==(const ParseMessage&, const ParseMessage&) = default;
};

/// An expected label. Labels are few and fixed, so each is registered once
/// for the program and error reports refer to it by number.
class Label {
 public:
  explicit Label(std::string_view text);
  /// The label of an ASCII character: the character as a string literal.
  [[nodiscard]] static Label ofChar(char c) noexcept { return Label(static_cast<std::uint32_t>(c) & 0x7F); }
  [[nodiscard]] std::uint32_t id() const noexcept { return id_; }
  [[nodiscard]] std::string_view text() const;

 private:
  explicit Label(std::uint32_t id) noexcept : id_(id) {}
  std::uint32_t id_;
};

/// The text of a registered label.
[[nodiscard]] std::string_view labelText(std::uint32_t id);

/// A parse error as the combinators hand it on: a position (a byte offset
/// into the section text; byte order equals line-and-column order) and a
/// handle on its messages. Failed character tests, the commonest errors, are
/// encoded in the handle itself and cost no node.
struct ParseError {
  static constexpr std::int32_t noMessages = -1;
  /// One system-unexpected message: the character at `offset`, or the end of input.
  static constexpr std::int32_t charHere = -2;
  /// Handles from -3 down: the expected label number (-3 - node) and charHere.
  [[nodiscard]] static constexpr std::int32_t labelledCharHere(std::uint32_t labelId) noexcept {
    return -3 - static_cast<std::int32_t>(labelId);
  }

  std::size_t offset = 0;
  std::int32_t node = noMessages;

  [[nodiscard]] bool isUnknown() const noexcept { return node == noMessages; }
};

/// The message nodes of the error reports of one parse. A report's messages
/// form a small tree (pools of two reports at one position, labels over a
/// report); it is flattened only when an error is rendered.
class ErrorArena {
 public:
  struct Mark {
    std::size_t nodes = 0;
    std::size_t owned = 0;
  };

  /// A system-unexpected message naming `cp` (as a one-character string
  /// literal) or, with `atEnd`, the end of input.
  [[nodiscard]] std::int32_t sysUnExpect(char32_t cp, bool atEnd) {
    return push({atEnd ? Shape::SysEnd : Shape::SysChar, MessageKind::SysUnExpect, cp, 0, 0});
  }
  /// A message of `kind` with a label's text.
  [[nodiscard]] std::int32_t fixed(MessageKind kind, Label text) {
    return push({Shape::Fixed, kind, 0, static_cast<std::int32_t>(text.id()), 0});
  }
  /// A message of `kind` whose text the arena keeps.
  [[nodiscard]] std::int32_t owned(MessageKind kind, std::string text);
  /// An unexpected message naming `cp` as a character literal ('x').
  [[nodiscard]] std::int32_t unexpectedChar(char32_t cp) {
    return push({Shape::CharLit, MessageKind::UnExpect, cp, 0, 0});
  }

  /// Merges two reports, the earlier first: one without messages gives way,
  /// else the later position wins, and at one position the messages pool.
  [[nodiscard]] ParseError merge(ParseError earlier, ParseError later) {
    if (later.isUnknown()) return earlier.isUnknown() && later.offset > earlier.offset ? later : earlier;
    if (earlier.isUnknown()) return later;
    if (earlier.offset != later.offset) return earlier.offset > later.offset ? earlier : later;
    return {earlier.offset, push({Shape::Pool, MessageKind::Expect, 0, earlier.node, later.node})};
  }

  /// Replaces every expected message of `error` by `label` (an empty label removes them).
  [[nodiscard]] ParseError label(ParseError error, Label with) {
    std::int32_t inner = error.node;
    if (inner == ParseError::charHere || inner < ParseError::charHere) {
      return {error.offset, ParseError::labelledCharHere(with.id())};
    }
    // A label over a label: the outer one drops the inner one's expectation anyway.
    if (inner >= 0 && nodes_[static_cast<std::size_t>(inner)].shape == Shape::Label) {
      inner = nodes_[static_cast<std::size_t>(inner)].left;
    }
    return {error.offset, push({Shape::Label, MessageKind::Expect, 0, inner, static_cast<std::int32_t>(with.id())})};
  }

  /// Whether reports keep their messages. A run that only needs to know
  /// whether and how a text parses keeps none: every report is then one
  /// without messages, and nothing is stored.
  void setTracking(bool on) noexcept { tracking_ = on; }
  [[nodiscard]] bool tracking() const noexcept { return tracking_; }

  /// Nodes made after a mark can be dropped once no report refers to them.
  [[nodiscard]] Mark mark() const noexcept { return {nodes_.size(), owned_.size()}; }
  void release(Mark mark) {
    if (mark.nodes < nodes_.size()) nodes_.resize(mark.nodes);
    if (mark.owned < owned_.size()) owned_.resize(mark.owned);
  }

  /// The messages of `error` in pooled order, a subtree shared by several
  /// pools listed once; `text` is the parsed text.
  [[nodiscard]] std::vector<ParseMessage> messages(ParseError error, std::string_view text) const;

 private:
  enum class Shape : std::uint8_t { SysChar, SysEnd, Fixed, Owned, CharLit, Pool, Label };
  struct Node {
    Shape shape;
    MessageKind kind;
    char32_t cp;
    std::int32_t left;   // Pool: earlier report; Label: the labelled report; Fixed: label; Owned: text
    std::int32_t right;  // Pool: later report; Label: label
  };

  std::int32_t push(const Node& node) {
    if (!tracking_) return ParseError::noMessages;
    if (nodes_.size() >= kMaxNodes) tooManyNodes();
    nodes_.push_back(node);
    return static_cast<std::int32_t>(nodes_.size() - 1);
  }
  [[noreturn]] static void tooManyNodes();

  static constexpr std::size_t kMaxNodes = 0x7FFFFFFF;
  std::vector<Node> nodes_;
  std::deque<std::string> owned_;
  bool tracking_ = true;
};

/// The value of a production that yields nothing a caller keeps.
struct Nothing {
  friend bool operator==(Nothing, Nothing) = default;
};

/// The outcome of a production: success or failure, after consuming input or
/// not. A success carries its value and its pending error (what could have
/// been read next); a failure carries its error.
template <class T>
struct [[nodiscard]] Reply {
  using Value = T;
  std::optional<T> result;  // present exactly on success
  ParseError error;
  bool consumed = false;

  [[nodiscard]] bool ok() const noexcept { return result.has_value(); }
  /// The value of a success; asking a failure for it is a fault of the grammar.
  [[nodiscard]] T& value() & { return checked(); }
  [[nodiscard]] const T& value() const& { return const_cast<Reply*>(this)->checked(); }
  [[nodiscard]] T&& value() && { return std::move(checked()); }
  [[nodiscard]] T* operator->() { return &checked(); }

 private:
  T& checked() {
    if (!result) throw utils::InternalError("parser: the value of a failed production was used");
    return *result;
  }
};

template <class T>
[[nodiscard]] Reply<T> success(T value, bool consumed, ParseError error) {
  return Reply<T>{std::optional<T>(std::move(value)), error, consumed};
}
template <class T>
[[nodiscard]] Reply<T> failure(bool consumed, ParseError error) {
  return Reply<T>{std::nullopt, error, consumed};
}

/// Everything a production reads or changes: the section text and position,
/// the parse options, the stack of open markup elements and the error arena.
struct ParserState {
  ParserState(std::string_view text, const ParseOptions& opts) : input(text), options(&opts) {}
  // The state keeps a pointer to the options: they must outlive it.
  ParserState(std::string_view text, const ParseOptions&& opts) = delete;

  std::string_view input;
  std::size_t pos = 0;
  const ParseOptions* options;
  /// Open markup elements, innermost first, as annotations list them.
  std::vector<types::Context> openElements;
  ErrorArena errors;
  /// How many nesting constructs are open; see NestingGuard.
  std::size_t depth = 0;
  /// Where markup first nested deeper than allowed, and the limit. Such a
  /// text is refused with this error whatever else failed, since reports
  /// from the levels around it would hide the reason.
  struct TooDeep {
    std::size_t offset;
    std::size_t limit;
  };
  std::optional<TooDeep> tooDeep;

  [[nodiscard]] bool atEnd() const noexcept { return pos >= input.size(); }
  [[nodiscard]] ParseError noError() const noexcept { return {pos, ParseError::noMessages}; }
  /// The code point at the position; `next` receives the offset after it.
  [[nodiscard]] char32_t peek(std::size_t& next) const {
    next = pos;
    const auto byte = static_cast<unsigned char>(input[pos]);
    if (byte < 0x80) {
      ++next;
      return byte;
    }
    return utils::decodeUtf8(input, next);
  }
  [[nodiscard]] ParseError merge(ParseError earlier, ParseError later) {
    return errors.merge(earlier, later);
  }
};

/// Puts an element on top of the stack of open markup elements.
inline void pushOpenElement(ParserState& s, types::Context context) {
  s.openElements.insert(s.openElements.begin(), std::move(context));
}

/// Takes elements off the stack until `count` are left.
inline void dropOpenElementsTo(ParserState& s, std::size_t count) {
  if (s.openElements.size() > count) {
    s.openElements.erase(s.openElements.begin(),
                         s.openElements.begin() + static_cast<std::ptrdiff_t>(s.openElements.size() - count));
  }
}

// ---------------------------------------------------------------------------
// Character readers

/// One character that `test` accepts. A rejection (or the end of input)
/// fails without consuming input and names what was found; nothing is expected.
template <class Test>
[[nodiscard]] inline Reply<char32_t> satisfy(ParserState& s, Test&& test) {
  if (s.atEnd()) return failure<char32_t>(false, {s.pos, ParseError::charHere});
  std::size_t next = 0;
  const char32_t cp = s.peek(next);
  if (!test(cp)) return failure<char32_t>(false, {s.pos, ParseError::charHere});
  s.pos = next;
  return success(cp, true, s.noError());
}

/// Exactly the character `c` (ASCII), labelled with its string literal.
[[nodiscard]] inline Reply<char32_t> literalChar(ParserState& s, char c) {
  if (!s.atEnd() && s.input[s.pos] == c) {
    ++s.pos;
    return success(static_cast<char32_t>(c), true, s.noError());
  }
  return failure<char32_t>(false, {s.pos, ParseError::labelledCharHere(Label::ofChar(c).id())});
}

/// A fixed string of the markup with its expected label (the string in
/// double quotes). Keywords are built once and live as long as the program.
class Keyword {
 public:
  explicit Keyword(std::string_view text) : text_(text), label_(utils::showText(text)) {}
  [[nodiscard]] std::string_view text() const noexcept { return text_; }
  [[nodiscard]] Label label() const noexcept { return label_; }

 private:
  std::string text_;
  Label label_;
};

/// A keyword: a mismatch at its first character fails without consuming
/// input, a later one after consuming it; both errors lie at its start.
[[nodiscard]] Reply<Nothing> keyword(ParserState& s, const Keyword& kw);

/// The label of white space, "space".
[[nodiscard]] Label spaceLabel();

/// One white-space character, labelled "space".
[[nodiscard]] Reply<char32_t> space(ParserState& s);

/// Zero or more white-space characters.
[[nodiscard]] Reply<Nothing> spaces(ParserState& s);

/// The end of the input, labelled "end of input"; elsewhere it fails with the
/// character found as an unexpected character literal.
[[nodiscard]] Reply<Nothing> endOfInput(ParserState& s);

/// Fails without consuming input with an unexpected message of the given text.
template <class T>
[[nodiscard]] Reply<T> unexpected(ParserState& s, std::string text) {
  return failure<T>(false, {s.pos, s.errors.owned(MessageKind::UnExpect, std::move(text))});
}

/// Fails without consuming input with a plain message.
template <class T>
[[nodiscard]] Reply<T> failWith(ParserState& s, std::string text) {
  return failure<T>(false, {s.pos, s.errors.owned(MessageKind::Message, std::move(text))});
}

/// Succeeds without consuming input.
template <class T>
[[nodiscard]] Reply<T> pure(ParserState& s, T value) {
  return success(std::move(value), false, s.noError());
}

// ---------------------------------------------------------------------------
// Combinators

/// The value type of the reply of production P.
template <class P>
using ReplyValue = typename std::invoke_result_t<P&, ParserState&>::Value;

/// A sequence of productions: run each with `step`; stop at the first failure
/// and return `fail()`, else return `ok(value)`. Keeps track of consumption
/// and merges pending errors as one production followed by the next does.
class Seq {
 public:
  explicit Seq(ParserState& s) : s_(s), error_(s.noError()) {}

  /// Takes the outcome of the next production; true when it succeeded.
  template <class T>
  bool step(const Reply<T>& reply) {
    if (reply.consumed) {
      error_ = reply.error;
      consumed_ = true;
    } else {
      error_ = s_.merge(error_, reply.error);
    }
    return reply.ok();
  }
  template <class T>
  [[nodiscard]] Reply<T> fail() const {
    return failure<T>(consumed_, error_);
  }
  template <class T>
  [[nodiscard]] Reply<T> ok(T value) const {
    return success(std::move(value), consumed_, error_);
  }
  [[nodiscard]] bool consumed() const noexcept { return consumed_; }
  [[nodiscard]] ParseError error() const noexcept { return error_; }

 private:
  ParserState& s_;
  ParseError error_;
  bool consumed_ = false;
};

/// Backtracking: a failure after consuming input becomes one without, with
/// its error unchanged; position and open elements go back to the start.
template <class P>
[[nodiscard]] auto attempt(ParserState& s, P&& p) -> Reply<ReplyValue<P>> {
  const std::size_t start = s.pos;
  const std::size_t open = s.openElements.size();
  auto reply = p(s);
  if (!reply.ok() && reply.consumed) {
    s.pos = start;
    dropOpenElementsTo(s, open);
    reply.consumed = false;
  }
  return reply;
}

/// A label: replaces the expected messages when `p` consumed nothing (on a
/// success only when its pending error has messages).
template <class P>
[[nodiscard]] auto label(ParserState& s, Label text, P&& p) -> Reply<ReplyValue<P>> {
  auto reply = p(s);
  if (!reply.consumed && (!reply.ok() || !reply.error.isUnknown())) {
    reply.error = s.errors.label(reply.error, text);
  }
  return reply;
}

namespace detail {

template <class T>
Reply<T> choiceFrom(ParserState& s, ParseError gathered) {
  return failure<T>(false, s.merge(gathered, s.noError()));
}

template <class T, class P, class... Rest>
Reply<T> choiceFrom(ParserState& s, ParseError gathered, P& first, Rest&... rest) {
  Reply<T> reply = first(s);
  if (reply.consumed) return reply;
  if (reply.ok()) {
    reply.error = s.merge(gathered, reply.error);
    return reply;
  }
  return choiceFrom<T>(s, s.merge(gathered, reply.error), rest...);
}

}  // namespace detail

/// Ordered choice: the next alternative runs only after one that failed
/// without consuming input; the errors of rejected alternatives pool.
template <class P, class... Rest>
[[nodiscard]] auto choice(ParserState& s, P&& first, Rest&&... rest) -> Reply<ReplyValue<P>> {
  return detail::choiceFrom<ReplyValue<P>>(s, s.noError(), first, rest...);
}

/// The ordered choice over character readers, as the escapes use it.
template <class P, class... Rest>
[[nodiscard]] Reply<char32_t> charChoice(ParserState& s, P&& first, Rest&&... rest) {
  return choice(s, first, rest...);
}

/// Zero or more passes of `p`, each value handed to `sink`. Ends at the first
/// pass that fails without consuming input, whose error is the pending one.
template <class P, class Sink>
[[nodiscard]] Reply<Nothing> many(ParserState& s, P&& p, Sink&& sink) {
  bool consumedAny = false;
  for (;;) {
    const ErrorArena::Mark mark = s.errors.mark();
    auto reply = p(s);
    if (reply.consumed) {
      if (!reply.ok()) return failure<Nothing>(true, reply.error);
      sink(std::move(reply.value()));
      consumedAny = true;
      // The pass's pending error is dropped, so its nodes are garbage.
      s.errors.release(mark);
      continue;
    }
    if (reply.ok()) {
      throw utils::InternalError("parser: a repeated production succeeded without reading input");
    }
    return success(Nothing{}, consumedAny, reply.error);
  }
}

/// Zero or more passes of `p`, values dropped.
template <class P>
[[nodiscard]] Reply<Nothing> skipMany(ParserState& s, P&& p) {
  return many(s, p, [](auto&&) {});
}

/// One or more passes of `p`: the first must succeed; then as `many`.
template <class P, class Sink>
[[nodiscard]] Reply<Nothing> many1(ParserState& s, P&& p, Sink&& sink) {
  auto first = p(s);
  if (!first.ok()) return failure<Nothing>(first.consumed, first.error);
  if (!first.consumed) {
    throw utils::InternalError("parser: a repeated production succeeded without reading input");
  }
  sink(std::move(first.value()));
  Seq seq(s);
  seq.step(first);
  seq.step(many(s, p, sink));
  return seq.ok(Nothing{});
}

/// Zero or one `p`: a failure without consuming input becomes a success
/// without consuming input that keeps the failure's error as its pending one.
template <class P>
[[nodiscard]] auto optional(ParserState& s, P&& p) -> Reply<std::optional<ReplyValue<P>>> {
  auto reply = p(s);
  if (reply.ok()) return success(std::optional(std::move(reply.value())), reply.consumed, reply.error);
  if (reply.consumed) return failure<std::optional<ReplyValue<P>>>(true, reply.error);
  return success(std::optional<ReplyValue<P>>(), false, reply.error);
}

/// One or more `p` separated by `sep`; a separator must be followed by `p`.
template <class P, class Sep, class Sink>
[[nodiscard]] Reply<Nothing> sepBy1(ParserState& s, P&& p, Sep&& sep, Sink&& sink) {
  Seq seq(s);
  auto first = p(s);
  if (!seq.step(first)) return seq.fail<Nothing>();
  sink(std::move(first.value()));
  auto rest = many(
      s,
      [&](ParserState& st) {
        Seq pass(st);
        if (!pass.step(sep(st))) return pass.fail<ReplyValue<P>>();
        auto next = p(st);
        if (!pass.step(next)) return pass.fail<ReplyValue<P>>();
        return pass.ok(std::move(next.value()));
      },
      sink);
  if (!seq.step(rest)) return seq.fail<Nothing>();
  return seq.ok(Nothing{});
}

/// `p` followed by the end of the input; yields the value of `p`.
template <class P>
[[nodiscard]] auto wholeInputParser(ParserState& s, P&& p) -> Reply<ReplyValue<P>> {
  Seq seq(s);
  auto reply = p(s);
  if (!seq.step(reply) || !seq.step(endOfInput(s))) return seq.fail<ReplyValue<P>>();
  return seq.ok(std::move(reply).value());
}

/// Bounds how deep markup may nest, so that no input can exhaust the stack.
/// Construct one after reading the opening of a construct that may contain
/// itself; when `tooDeep()` the construct fails with `tooDeepFailure`.
class NestingGuard {
 public:
  NestingGuard(ParserState& s, std::size_t limit) : s_(s), tooDeep_(++s.depth > limit) {}
  ~NestingGuard() { --s_.depth; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

  [[nodiscard]] bool tooDeep() const noexcept { return tooDeep_; }

 private:
  ParserState& s_;
  bool tooDeep_;
};

/// The text of the failure below.
[[nodiscard]] std::string tooDeepMessage(std::size_t limit);

/// The failure of a construct nested deeper than `limit`, after consuming
/// input so that no alternative parses the same depth again; the state
/// records the first one for the runner to report.
template <class T>
[[nodiscard]] Reply<T> tooDeepFailure(ParserState& s, std::size_t limit) {
  if (!s.tooDeep) s.tooDeep = ParserState::TooDeep{s.pos, limit};
  return failure<T>(true, {s.pos, s.errors.owned(MessageKind::Message, tooDeepMessage(limit))});
}

// ---------------------------------------------------------------------------
// Rendering

/// The error as Fendo prints it: "(line L, column C):" and the message lines.
[[nodiscard]] std::string renderParseError(std::string_view text, const ErrorArena& arena,
                                           ParseError error);

/// The rendered messages of an error, given position and messages.
[[nodiscard]] std::string renderParseError(SourcePos pos, const std::vector<ParseMessage>& messages);

/// The error text of a section that does not parse: the rendered error, then
/// the "following: " and "failed at: " lines cut from the failing line.
[[nodiscard]] std::string parseErrorText(std::string_view text, const ErrorArena& arena,
                                         ParseError error);

/// The error text of a parse that nested too deep (see ParserState::tooDeep).
[[nodiscard]] std::string tooDeepErrorText(std::string_view text, const ParserState::TooDeep& tooDeep);

/// The two context lines for an error at `pos` of `text` (25 characters
/// before and from the failing column); empty where the line does not exist.
[[nodiscard]] std::pair<std::string, std::string> errorContext(std::string_view text, SourcePos pos);

}  // namespace fendo::input
