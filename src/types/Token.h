// Tokens of a transcription: words, punctuation, anchors, to-do marks and
// empty markup elements, each with an annotation, and their shared interfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "types/Class.h"
#include "utils/Show.h"

namespace fendo::types {

// ---------------------------------------------------------------------------
// Marks and join directions

/// The editorial mark of a word; the order is the enumeration order.
enum class Remark : std::uint8_t { Sic, Unclear, Corrupt };

/// How a punctuation token attaches to its neighbours. No token stores one:
/// it is worked out from the punctuation text when needed.
enum class JoinDirective : std::uint8_t { JoinLeft, JoinRight, JoinBoth };

[[nodiscard]] std::string_view remarkName(Remark remark) noexcept;
[[nodiscard]] std::string_view joinDirectiveName(JoinDirective join) noexcept;

// Enumeration of marks by position (Sic 0, Unclear 1, Corrupt 2). Out of
// range requests throw InternalError with Fendo's fixed messages.
[[nodiscard]] int fromEnum(Remark remark) noexcept;
[[nodiscard]] Remark toEnumRemark(std::int64_t position);
[[nodiscard]] Remark succ(Remark remark);
[[nodiscard]] Remark pred(Remark remark);
[[nodiscard]] std::vector<Remark> enumFromTo(Remark from, Remark to);
/// Marks stepping from `from` by (then - from) towards `to`; `from` and
/// `then` must differ, a step of 0 is an InternalError.
[[nodiscard]] std::vector<Remark> enumFromThenTo(Remark from, Remark then, Remark to);

// ---------------------------------------------------------------------------
// Token payloads

/// A word: as transcribed (with its in-word markup), as read, its optional
/// normal form and its optional editorial mark.
struct W {
  std::string wtranscript;
  std::string wreading;
  std::optional<std::string> wnorm;
  std::optional<Remark> wmark;

  friend bool operator==(const W&, const W&) = default;
};

/// The text of a punctuation token.
struct Pc {
  std::string text;

  friend bool operator==(const Pc&, const Pc&) = default;
};

/// A to-do mark with its optional comment.
struct Todo {
  std::optional<std::string> comment;

  friend bool operator==(const Todo&, const Todo&) = default;
};

/// The word that stands for an anchor in word lists: both texts empty,
/// no normal form, no mark.
[[nodiscard]] const W& emptyWord() noexcept;

// ---------------------------------------------------------------------------
// Tokens

/// The kind of a token; the order is that of the payload alternatives.
enum class TokKind : std::uint8_t { AnchorTok, WordTok, PcTok, TodoTok, XmlTok };

/// A token with an annotation of type A. The payload's alternative is the
/// token's kind: nothing for an anchor, else its word, punctuation, to-do
/// mark or element context.
template <class A>
struct Tok {
  using Annotation = A;
  using Payload = std::variant<std::monostate, W, Pc, Todo, Context>;

  A ann;
  Payload body;

  [[nodiscard]] TokKind kind() const noexcept { return static_cast<TokKind>(body.index()); }
  [[nodiscard]] bool isAnchor() const noexcept { return body.index() == 0; }
  [[nodiscard]] bool isWord() const noexcept { return body.index() == 1; }
  [[nodiscard]] bool isPc() const noexcept { return body.index() == 2; }
  [[nodiscard]] bool isTodo() const noexcept { return body.index() == 3; }
  [[nodiscard]] bool isXml() const noexcept { return body.index() == 4; }
  /// The payload of the kind, or null for a token of another kind.
  [[nodiscard]] const W* word() const noexcept { return std::get_if<W>(&body); }
  [[nodiscard]] W* word() noexcept { return std::get_if<W>(&body); }
  [[nodiscard]] const Pc* pc() const noexcept { return std::get_if<Pc>(&body); }
  [[nodiscard]] const Todo* todo() const noexcept { return std::get_if<Todo>(&body); }
  [[nodiscard]] const Context* context() const noexcept { return std::get_if<Context>(&body); }

  /// Kind first, then annotation, then payload; equal annotations make equal anchors.
  friend bool operator==(const Tok&, const Tok&) = default;
};

template <class A>
[[nodiscard]] Tok<A> anchorTok(A ann) {
  return Tok<A>{std::move(ann), std::monostate{}};
}
template <class A>
[[nodiscard]] Tok<A> wordTok(A ann, W word) {
  return Tok<A>{std::move(ann), std::move(word)};
}
template <class A>
[[nodiscard]] Tok<A> pcTok(A ann, Pc pc) {
  return Tok<A>{std::move(ann), std::move(pc)};
}
template <class A>
[[nodiscard]] Tok<A> todoTok(A ann, Todo todo) {
  return Tok<A>{std::move(ann), std::move(todo)};
}
template <class A>
[[nodiscard]] Tok<A> xmlTok(A ann, Context context) {
  return Tok<A>{std::move(ann), std::move(context)};
}

// Annotations along the pipeline: as parsed (the parser's own type), as
// prepared (optional explicit identifier, enclosing contexts) and as numbered
// (token identifier, enclosing contexts). Contexts: innermost element first.
using Contexts = std::vector<Context>;
using PreparedAnnotation = std::pair<std::optional<std::string>, Contexts>;
using IdAnnotation = std::pair<std::string, Contexts>;
using IdTok = Tok<IdAnnotation>;

// ---------------------------------------------------------------------------
// Interfaces of words and identified words

// Normal: the text as written is the reading; the normal form is stored apart.
[[nodiscard]] inline const std::string& getOrig(const W& word) noexcept { return word.wreading; }
[[nodiscard]] inline std::optional<std::string> getNorm(const W& word) { return word.wnorm; }
/// The word with `norm` as its (present) normal form; the other fields stay.
[[nodiscard]] W setNorm(std::string norm, W word);

[[nodiscard]] inline const std::string& getOrig(const WithId<W>& word) noexcept {
  return word.val.wreading;
}
[[nodiscard]] inline std::optional<std::string> getNorm(const WithId<W>& word) {
  return word.val.wnorm;
}
/// Sets the normal form of the wrapped word; the identifier stays.
[[nodiscard]] WithId<W> setNorm(std::string norm, WithId<W> word);

// Collat: the comparison key is the normal form when present (even empty),
// else the reading, lower-cased code point by code point.
[[nodiscard]] std::string norm(const W& word);
[[nodiscard]] bool match(const W& left, const W& right);
[[nodiscard]] inline std::string norm(const WithId<W>& word) { return norm(word.val); }
[[nodiscard]] inline bool match(const WithId<W>& left, const WithId<W>& right) {
  return match(left.val, right.val);
}

// Transcript: the diplomatic text, unchanged.
[[nodiscard]] inline const std::string& transcript(const W& word) noexcept {
  return word.wtranscript;
}
[[nodiscard]] inline const std::string& transcript(const WithId<W>& word) noexcept {
  return word.val.wtranscript;
}

// ---------------------------------------------------------------------------
// Interfaces of tokens

/// HasId: the first component of the annotation (the token identifier once numbered).
template <class I, class C>
[[nodiscard]] const I& getId(const Tok<std::pair<I, C>>& tok) noexcept {
  return tok.ann.first;
}

/// The reading text of a token: "<anchor>", a word's normal form when
/// present else its reading, the punctuation text, "[#]", or "<name>".
template <class A>
[[nodiscard]] std::string rdgValue(const Tok<A>& tok);

/// HasTxt of tokens is their reading text.
template <class A>
[[nodiscard]] std::string txt(const Tok<A>& tok) {
  return rdgValue(tok);
}

/// Anchorage: a token is its own single anchor.
template <class A>
[[nodiscard]] std::vector<Tok<A>> anchorage(const Tok<A>& tok) {
  return {tok};
}

// ---------------------------------------------------------------------------
// Reading texts, punctuation texts and clause ends

inline constexpr std::string_view anchorText = "<anchor>";
inline constexpr std::string_view todoText = "[#]";
inline constexpr std::string_view addedText = "[Added]";
inline constexpr std::string_view deletedText = "[Deleted]";
inline constexpr std::string_view paraText = "[Para]";

/// "<", the element name unchanged, ">"; the attributes play no part.
[[nodiscard]] std::string elementText(const Context& context);

// The one-character punctuation texts that clause ends and joins are decided by.
inline constexpr std::string_view pcFullStop = ".";
inline constexpr std::string_view pcExclamation = "!";
inline constexpr std::string_view pcQuestion = "?";
inline constexpr std::string_view pcComma = ",";
inline constexpr std::string_view pcColon = ":";
inline constexpr std::string_view pcSemicolon = ";";
inline constexpr std::string_view pcLeftParen = "(";
inline constexpr std::string_view pcRightParen = ")";
inline constexpr std::string_view pcLeftGuillemet = "\u00AB";
inline constexpr std::string_view pcRightGuillemet = "\u00BB";
inline constexpr std::string_view pcLeftAngleQuote = "\u2039";
inline constexpr std::string_view pcRightAngleQuote = "\u203A";

/// Whether a punctuation text is exactly ".", "!" or "?".
[[nodiscard]] bool isClauseEndText(std::string_view text) noexcept;

/// A token is a clause end when it is punctuation whose whole text is ".", "!" or "?".
template <class A>
[[nodiscard]] bool isClauseEnd(const Tok<A>& tok) noexcept {
  const Pc* pc = tok.pc();
  return pc != nullptr && isClauseEndText(pc->text);
}

template <class A>
std::string rdgValue(const Tok<A>& tok) {
  switch (tok.kind()) {
    case TokKind::AnchorTok:
      return std::string(anchorText);
    case TokKind::WordTok: {
      const W& word = std::get<W>(tok.body);
      return word.wnorm ? *word.wnorm : word.wreading;
    }
    case TokKind::PcTok:
      return std::get<Pc>(tok.body).text;
    case TokKind::TodoTok:
      return std::string(todoText);
    case TokKind::XmlTok:
      return elementText(std::get<Context>(tok.body));
  }
  return {};
}

// ---------------------------------------------------------------------------
// Mapping over the annotation

/// A token of the same kind and payload whose annotation is f(annotation).
template <class A, class F>
[[nodiscard]] auto mapAnnotations(F&& f, const Tok<A>& tok) {
  using B = std::decay_t<decltype(f(tok.ann))>;
  return Tok<B>{f(tok.ann), tok.body};
}

/// The same, moving the payload (and handing f the annotation as an rvalue).
template <class A, class F>
  requires(!std::is_lvalue_reference_v<A>)
[[nodiscard]] auto mapAnnotations(F&& f, Tok<A>&& tok) {
  using B = std::decay_t<decltype(f(std::move(tok.ann)))>;
  return Tok<B>{f(std::move(tok.ann)), std::move(tok.body)};
}

/// A token of the same kind and payload with `ann` as its annotation.
template <class B, class A>
[[nodiscard]] Tok<B> setAnnotations(B ann, const Tok<A>& tok) {
  return Tok<B>{std::move(ann), tok.body};
}

// ---------------------------------------------------------------------------
// Text forms (diagnostic only). The generic forms of texts, numbers, pairs,
// lists and optionals come from utils::showsPrec, brought in where used.

/// Precedence of a constructor's argument: a form with fields written at this
/// precedence or above is enclosed in parentheses.
inline constexpr int appPrec = 11;

void showsPrec(std::string& out, int prec, Remark remark);
void showsPrec(std::string& out, int prec, JoinDirective join);
void showsPrec(std::string& out, int prec, const W& word);
void showsPrec(std::string& out, int prec, const Pc& pc);
void showsPrec(std::string& out, int prec, const Todo& todo);

/// "AnchorTok ", "WordTok ", ... then the annotation and the payload, each at
/// precedence 11; enclosed in parentheses at precedence 11 or more.
template <class A>
void showsPrec(std::string& out, int prec, const Tok<A>& tok) {
  static constexpr std::string_view names[] = {"AnchorTok ", "WordTok ", "PcTok ", "TodoTok ",
                                               "XmlTok "};
  using utils::showsPrec;
  const bool paren = prec >= appPrec;
  if (paren) out += '(';
  out += names[tok.body.index()];
  showsPrec(out, appPrec, tok.ann);
  std::visit(
      [&out]<class P>(const P& payload) {
        if constexpr (!std::is_same_v<P, std::monostate>) {
          using utils::showsPrec;
          out += ' ';
          showsPrec(out, appPrec, payload);
        }
      },
      tok.body);
  if (paren) out += ')';
}

}  // namespace fendo::types
