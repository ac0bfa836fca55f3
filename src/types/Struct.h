// Token structures: tokens nested in additions, deletions, paragraph ranges
// and XML element ranges, with their mapping, equality and text form.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "types/Box.h"
#include "types/Token.h"
#include "utils/InternalError.h"

namespace fendo::types {

/// How deep ranges may nest. Every walk over structures recurses once per
/// level, so the transcription parser refuses deeper nesting with a clear
/// message before a structure this deep is ever built.
inline constexpr std::size_t maxRangeDepth = 256;

/// The kind of a range, in constructor order.
enum class RangeKind : std::uint8_t { Added, Deleted, Para, XmlRange };

template <class A>
struct Struct;

/// A range of structure nodes. `Added`, `Deleted` and `Para` carry an
/// optional attribution (the name of a `Para`) and at least one child; an
/// `XmlRange` carries its element's context and any number of children.
/// Build ranges with added/deleted/para/xmlRange, which keep these rules.
template <class A>
struct Range {
  RangeKind kind = RangeKind::XmlRange;
  std::optional<std::string> attribution;  // Added, Deleted, Para only
  A ann;
  Context context;  // XmlRange only
  std::vector<Struct<A>> children;

  [[nodiscard]] bool isXml() const noexcept { return kind == RangeKind::XmlRange; }

  /// Same kind, then the fields in order: attribution, annotation, context, children.
  friend bool operator==(const Range&, const Range&) = default;
};

/// A structure node: one token or one range. Sections hold hundreds of
/// thousands of tokens and few ranges, so a range is boxed and a node is
/// about the size of a token.
template <class A>
struct Struct {
  using Annotation = A;

  std::variant<Tok<A>, Box<Range<A>>> node;

  Struct(Tok<A> tok) : node(std::move(tok)) {}                          // NOLINT: a token is a structure
  Struct(Range<A> range) : node(Box<Range<A>>(std::move(range))) {}  // NOLINT: so is a range
  /// A token made in place from the token's fields (none: an anchor with the
  /// default annotation), for lists that fill their tokens where they stand.
#ifdef __cpp_aggregate_paren_init
  template <class... Args>
  explicit Struct(std::in_place_t, Args&&... args) : node(std::in_place_index<0>, std::forward<Args>(args)...) {}
#else
  // Compilers without parenthesised aggregate initialisation (clang 14, which
  // builds the fuzz targets) make the token first and move it in.
  template <class... Args>
  explicit Struct(std::in_place_t, Args&&... args) : node(std::in_place_index<0>, Tok<A>{std::forward<Args>(args)...}) {}
#endif

  [[nodiscard]] bool isTok() const noexcept { return node.index() == 0; }
  /// The token or range held, or null when the node holds the other.
  [[nodiscard]] const Tok<A>* tok() const noexcept { return std::get_if<0>(&node); }
  [[nodiscard]] const Range<A>* range() const noexcept {
    const Box<Range<A>>* box = std::get_if<1>(&node);
    return box != nullptr ? box->get() : nullptr;
  }
  [[nodiscard]] Tok<A>* tok() noexcept { return std::get_if<0>(&node); }
  [[nodiscard]] Range<A>* range() noexcept {
    Box<Range<A>>* box = std::get_if<1>(&node);
    return box != nullptr ? box->get() : nullptr;
  }

  friend bool operator==(const Struct&, const Struct&) = default;
};

using IdRange = Range<IdAnnotation>;
using IdStruct = Struct<IdAnnotation>;

namespace detail {
template <class A>
void requireChildren(const std::vector<Struct<A>>& children, const char* what) {
  if (children.empty()) {
    throw utils::InternalError(std::string(what) + ": a range needs at least one child");
  }
}
}  // namespace detail

/// An addition; its children must not be empty (InternalError otherwise).
template <class A>
[[nodiscard]] Range<A> added(std::optional<std::string> attribution, A ann,
                             std::vector<Struct<A>> children) {
  detail::requireChildren(children, "Added");
  return Range<A>{RangeKind::Added, std::move(attribution), std::move(ann), Context{},
                  std::move(children)};
}

/// A deletion; its children must not be empty (InternalError otherwise).
template <class A>
[[nodiscard]] Range<A> deleted(std::optional<std::string> attribution, A ann,
                               std::vector<Struct<A>> children) {
  detail::requireChildren(children, "Deleted");
  return Range<A>{RangeKind::Deleted, std::move(attribution), std::move(ann), Context{},
                  std::move(children)};
}

/// A paragraph range with its optional name; children must not be empty.
template <class A>
[[nodiscard]] Range<A> para(std::optional<std::string> name, A ann,
                            std::vector<Struct<A>> children) {
  detail::requireChildren(children, "Para");
  return Range<A>{RangeKind::Para, std::move(name), std::move(ann), Context{},
                  std::move(children)};
}

/// An XML element with content; it may have no children.
template <class A>
[[nodiscard]] Range<A> xmlRange(A ann, Context context, std::vector<Struct<A>> children) {
  return Range<A>{RangeKind::XmlRange, std::nullopt, std::move(ann), std::move(context),
                  std::move(children)};
}

// ---------------------------------------------------------------------------
// Walking in document order

/// What a walk does after visiting a node: go on with the next sibling, go
/// into the children of the range just visited, or stop the whole walk.
enum class Walk : std::uint8_t { Next, Descend, Stop };

namespace detail {

/// walkStructs over a list whose nodes are as const as `List`.
template <class List, class Visit>
bool walkStructList(List& list, Visit&& visit) {
  struct Frame {
    List* list;
    std::size_t next;
  };
  std::vector<Frame> stack{{&list, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.list->size()) {
      stack.pop_back();
      continue;
    }
    auto& s = (*top.list)[top.next++];
    switch (visit(s)) {
      case Walk::Stop:
        return false;
      case Walk::Descend:
        if (auto* range = s.range()) stack.push_back({&range->children, 0});
        break;
      case Walk::Next:
        break;
    }
  }
  return true;
}

}  // namespace detail

/// Visits every node of `list` in document order (a range before its
/// children), entering a range's children only when `visit` answers Descend.
/// An explicit stack keeps deep nesting off the call stack. Gives false when
/// `visit` stopped the walk.
template <class A, class Visit>
bool walkStructs(const std::vector<Struct<A>>& list, Visit&& visit) {
  return detail::walkStructList(list, std::forward<Visit>(visit));
}
/// walkStructs that hands `visit` nodes it may change.
template <class A, class Visit>
bool walkStructs(std::vector<Struct<A>>& list, Visit&& visit) {
  return detail::walkStructList(list, std::forward<Visit>(visit));
}

// ---------------------------------------------------------------------------
// Mapping over annotations: same shape, every annotation replaced.

/// The annotation type that f makes of an annotation of type A.
template <class A, class F>
using MappedAnnotation = std::decay_t<std::invoke_result_t<F&, const A&>>;

template <class A, class F>
[[nodiscard]] Range<MappedAnnotation<A, F>> mapAnnotations(F&& f, const Range<A>& range);

/// The structure with f applied to every annotation, at every depth.
template <class A, class F>
[[nodiscard]] Struct<MappedAnnotation<A, F>> mapAnnotations(F&& f, const Struct<A>& s) {
  if (const Tok<A>* tok = s.tok()) return mapAnnotations(f, *tok);
  return mapAnnotations(f, *s.range());
}

template <class A, class F>
Range<MappedAnnotation<A, F>> mapAnnotations(F&& f, const Range<A>& range) {
  using B = MappedAnnotation<A, F>;
  std::vector<Struct<B>> children;
  children.reserve(range.children.size());
  for (const Struct<A>& child : range.children) children.push_back(mapAnnotations(f, child));
  return Range<B>{range.kind, range.attribution, f(range.ann), range.context,
                  std::move(children)};
}

/// Maps every structure of a list.
template <class A, class F>
[[nodiscard]] std::vector<Struct<MappedAnnotation<A, F>>> mapAnnotations(
    F&& f, const std::vector<Struct<A>>& list) {
  std::vector<Struct<MappedAnnotation<A, F>>> out;
  out.reserve(list.size());
  for (const Struct<A>& s : list) out.push_back(mapAnnotations(f, s));
  return out;
}

// The same for structures given as rvalues: payloads, attributions and
// contexts are moved into the result, and f receives each annotation as an
// rvalue (the preparation relabels whole sections this way).
template <class A, class F>
using MovedAnnotation = std::decay_t<std::invoke_result_t<F&, A&&>>;

template <class A, class F>
[[nodiscard]] Range<MovedAnnotation<A, F>> mapAnnotations(F&& f, Range<A>&& range);

template <class A, class F>
[[nodiscard]] Struct<MovedAnnotation<A, F>> mapAnnotations(F&& f, Struct<A>&& s) {
  if (Tok<A>* tok = s.tok()) {
    return Tok<MovedAnnotation<A, F>>{f(std::move(tok->ann)), std::move(tok->body)};
  }
  return mapAnnotations(f, std::move(*s.range()));
}

template <class A, class F>
Range<MovedAnnotation<A, F>> mapAnnotations(F&& f, Range<A>&& range) {
  using B = MovedAnnotation<A, F>;
  std::vector<Struct<B>> children;
  children.reserve(range.children.size());
  for (Struct<A>& child : range.children) children.push_back(mapAnnotations(f, std::move(child)));
  return Range<B>{range.kind, std::move(range.attribution), f(std::move(range.ann)),
                  std::move(range.context), std::move(children)};
}

template <class A, class F>
[[nodiscard]] std::vector<Struct<MovedAnnotation<A, F>>> mapAnnotations(
    F&& f, std::vector<Struct<A>>&& list) {
  std::vector<Struct<MovedAnnotation<A, F>>> out;
  out.reserve(list.size());
  for (Struct<A>& s : list) out.push_back(mapAnnotations(f, std::move(s)));
  return out;
}

/// Every annotation replaced by `ann`.
template <class B, class A>
[[nodiscard]] Struct<B> setAnnotations(const B& ann, const Struct<A>& s) {
  return mapAnnotations([&ann](const A&) { return ann; }, s);
}
template <class B, class A>
[[nodiscard]] Range<B> setAnnotations(const B& ann, const Range<A>& range) {
  return mapAnnotations([&ann](const A&) { return ann; }, range);
}

// ---------------------------------------------------------------------------
// Text forms (diagnostic only)

template <class A>
void showsPrec(std::string& out, int prec, const Range<A>& range);

/// "S " and the token, or "R " and the range, each at precedence 11.
template <class A>
void showsPrec(std::string& out, int prec, const Struct<A>& s) {
  const bool paren = prec >= appPrec;
  if (paren) out += '(';
  if (const Tok<A>* tok = s.tok()) {
    out += "S ";
    showsPrec(out, appPrec, *tok);
  } else {
    out += "R ";
    showsPrec(out, appPrec, *s.range());
  }
  if (paren) out += ')';
}

/// Added/Deleted/Para: the optional text, the annotation and the children as
/// "(first :| [rest])"; XmlRange: annotation, context and the children list.
template <class A>
void showsPrec(std::string& out, int prec, const Range<A>& range) {
  static constexpr std::string_view names[] = {"Added ", "Deleted ", "Para ", "XmlRange "};
  using utils::showsPrec;
  const bool paren = prec >= appPrec;
  if (paren) out += '(';
  out += names[static_cast<std::size_t>(range.kind)];
  if (range.isXml()) {
    showsPrec(out, appPrec, range.ann);
    out += ' ';
    showsPrec(out, appPrec, range.context);
    out += ' ';
    showsPrec(out, 0, range.children);
  } else {
    showsPrec(out, appPrec, range.attribution);
    out += ' ';
    showsPrec(out, appPrec, range.ann);
    out += " (";
    detail::requireChildren(range.children, "showsPrec");
    // The first child stands at the precedence of ":|" (6), so it is bare.
    showsPrec(out, 6, range.children.front());
    out += " :| [";
    for (std::size_t i = 1; i < range.children.size(); ++i) {
      if (i > 1) out += ',';
      showsPrec(out, 0, range.children[i]);
    }
    out += "])";
  }
  if (paren) out += ')';
}

}  // namespace fendo::types
