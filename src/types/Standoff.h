// Standoff annotations: records anchored at token identifiers (with or without
// the readings expected there), notes, anchors, and the anchoring interfaces.
#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "types/Class.h"
#include "types/Container.h"
#include "utils/Show.h"

namespace fendo::types {

// ---------------------------------------------------------------------------
// Records. Constructors store their fields unchanged: checking anchors against
// a text is the standoff validator's business.

/// An annotation over the token range from..to.
template <class V>
struct Standoff {
  std::string stFrom;
  std::string stTo;
  V stValue;

  friend bool operator==(const Standoff&, const Standoff&) = default;
};

/// An annotation as written in an input file: besides both identifiers it
/// carries the reading expected at each, so it can be validated before use.
template <class V>
struct StandoffRd {
  std::string stRdFrom;
  std::string stRdFromW;
  std::string stRdTo;
  std::string stRdToW;
  V stRdValue;

  friend bool operator==(const StandoffRd&, const StandoffRd&) = default;
};

/// The contents of one standoff file.
template <class V>
struct StandoffRdList {
  std::string divisionId;
  /// Given to every note of the XML form; the validator gives it to the
  /// "undefined" notes of the YAML form.
  std::string appType;
  std::vector<StandoffRd<V>> apps;

  friend bool operator==(const StandoffRdList&, const StandoffRdList&) = default;
};

/// The value of a standoff file's entries.
struct BasicNote {
  std::string noteType;
  std::string noteText;
  std::optional<std::string> noteUrl;

  friend bool operator==(const BasicNote&, const BasicNote&) = default;
};

/// The note type of entries that name none.
inline constexpr std::string_view undefinedNoteType = "undefined";

/// An anchor of a text: a token or range identifier with its reading text.
struct AnchorRd {
  std::string anchorId;
  std::string anchorRd;

  friend bool operator==(const AnchorRd&, const AnchorRd&) = default;
};

// ---------------------------------------------------------------------------
// Anchoring interfaces
//
//   fromId(a), toId(a), value(a)   Anchored   (Standoff, StandoffRd)
//   fromRd(a), toRd(a)             AnchoredRd (StandoffRd)
//   anchorage(x) -> vector<Anchor> Anchorage  (anchors with getId and txt)

template <class V>
[[nodiscard]] const std::string& fromId(const Standoff<V>& s) noexcept {
  return s.stFrom;
}
template <class V>
[[nodiscard]] const std::string& toId(const Standoff<V>& s) noexcept {
  return s.stTo;
}
template <class V>
[[nodiscard]] const V& value(const Standoff<V>& s) noexcept {
  return s.stValue;
}

template <class V>
[[nodiscard]] const std::string& fromId(const StandoffRd<V>& s) noexcept {
  return s.stRdFrom;
}
template <class V>
[[nodiscard]] const std::string& toId(const StandoffRd<V>& s) noexcept {
  return s.stRdTo;
}
template <class V>
[[nodiscard]] const V& value(const StandoffRd<V>& s) noexcept {
  return s.stRdValue;
}
template <class V>
[[nodiscard]] const std::string& fromRd(const StandoffRd<V>& s) noexcept {
  return s.stRdFromW;
}
template <class V>
[[nodiscard]] const std::string& toRd(const StandoffRd<V>& s) noexcept {
  return s.stRdToW;
}

template <class A>
concept Anchored = requires(const A& a) {
  { fromId(a) } -> std::convertible_to<std::string>;
  { toId(a) } -> std::convertible_to<std::string>;
  value(a);
};

template <class A>
concept AnchoredRd = Anchored<A> && requires(const A& a) {
  { fromRd(a) } -> std::convertible_to<std::string>;
  { toRd(a) } -> std::convertible_to<std::string>;
};

[[nodiscard]] inline const std::string& getId(const AnchorRd& anchor) noexcept {
  return anchor.anchorId;
}
[[nodiscard]] inline const std::string& txt(const AnchorRd& anchor) noexcept {
  return anchor.anchorRd;
}

/// Anchorage of a list: the anchors of its elements, element after element.
/// Nothing is merged or dropped, and lists of lists flatten to any depth.
template <class T>
[[nodiscard]] auto anchorage(const std::vector<T>& list) {
  using Anchor = typename decltype(anchorage(std::declval<const T&>()))::value_type;
  std::vector<Anchor> out;
  for (const T& element : list) {
    auto anchors = anchorage(element);
    out.insert(out.end(), std::make_move_iterator(anchors.begin()),
               std::make_move_iterator(anchors.end()));
  }
  return out;
}

template <class X>
concept Anchorage = requires(const X& x) {
  { anchorage(x) } -> std::ranges::input_range;
  requires HasId<typename decltype(anchorage(x))::value_type>;
  requires HasTxt<typename decltype(anchorage(x))::value_type>;
};

/// The annotation without its expected readings.
template <class V>
[[nodiscard]] Standoff<V> unRd(const StandoffRd<V>& rd) {
  return {rd.stRdFrom, rd.stRdTo, rd.stRdValue};
}
template <class V>
[[nodiscard]] Standoff<V> unRd(StandoffRd<V>&& rd) {
  return {std::move(rd.stRdFrom), std::move(rd.stRdTo), std::move(rd.stRdValue)};
}

// ---------------------------------------------------------------------------
// Each annotation is a container of exactly one value; these operations reach
// it and carry the anchor texts over unchanged.

/// The annotation with `f` applied to its value.
template <class V, class F>
[[nodiscard]] auto fmap(F&& f, const Standoff<V>& s) -> Standoff<std::invoke_result_t<F, const V&>> {
  return {s.stFrom, s.stTo, std::invoke(std::forward<F>(f), s.stValue)};
}
template <class V, class F>
[[nodiscard]] auto fmap(F&& f, const StandoffRd<V>& rd)
    -> StandoffRd<std::invoke_result_t<F, const V&>> {
  return {rd.stRdFrom, rd.stRdFromW, rd.stRdTo, rd.stRdToW,
          std::invoke(std::forward<F>(f), rd.stRdValue)};
}
template <class V, class F>
[[nodiscard]] auto fmap(F&& f, StandoffRd<V>&& rd) -> StandoffRd<std::invoke_result_t<F, V&&>> {
  return {std::move(rd.stRdFrom), std::move(rd.stRdFromW), std::move(rd.stRdTo),
          std::move(rd.stRdToW), std::invoke(std::forward<F>(f), std::move(rd.stRdValue))};
}

/// The annotation with `x` as its value; the old value is not read.
template <class X, class V>
[[nodiscard]] Standoff<std::decay_t<X>> replaceVal(X&& x, const Standoff<V>& s) {
  return {s.stFrom, s.stTo, std::forward<X>(x)};
}
template <class X, class V>
[[nodiscard]] StandoffRd<std::decay_t<X>> replaceVal(X&& x, const StandoffRd<V>& rd) {
  return {rd.stRdFrom, rd.stRdFromW, rd.stRdTo, rd.stRdToW, std::forward<X>(x)};
}

// Folds (toList, foldr, length, maximum, sum, ...) see the one value; the
// anchor texts are no values.
template <class V>
struct ContainerTraits<Standoff<V>> {
  using Value = V;
  template <class Visit>
  static bool each(const Standoff<V>& s, Visit& visit) {
    return static_cast<bool>(visit(s.stValue));
  }
};

template <class V>
struct ContainerTraits<StandoffRd<V>> {
  using Value = V;
  template <class Visit>
  static bool each(const StandoffRd<V>& rd, Visit& visit) {
    return static_cast<bool>(visit(rd.stRdValue));
  }
};

/// Traversal with an effectful step (a value-or-error or an optional): the
/// step's failure as it is, or the annotation rebuilt around the new value.
template <class V, class F>
  requires EffectfulStep<F, V>
[[nodiscard]] auto traverse(F&& step, const StandoffRd<V>& rd) {
  using E = StepEffect<F, V>;
  using B = typename E::Value;
  auto r = std::invoke(step, rd.stRdValue);
  if (!E::ok(r)) return E::template failed<StandoffRd<B>>(r);
  return E::template pure<StandoffRd<B>>({rd.stRdFrom, rd.stRdFromW, rd.stRdTo, rd.stRdToW, E::take(std::move(r))});
}
template <class V, class F>
  requires EffectfulStep<F, V>
[[nodiscard]] auto traverse(F&& step, const Standoff<V>& s) {
  using E = StepEffect<F, V>;
  using B = typename E::Value;
  auto r = std::invoke(step, s.stValue);
  if (!E::ok(r)) return E::template failed<Standoff<B>>(r);
  return E::template pure<Standoff<B>>({s.stFrom, s.stTo, E::take(std::move(r))});
}

/// Traversal with a list of alternatives: one annotation per alternative.
template <class V, class F>
  requires requires(F f, const V& v) {
    { std::invoke(f, v) } -> std::ranges::input_range;
  }
[[nodiscard]] auto traverseAll(F&& f, const StandoffRd<V>& rd) {
  auto rs = std::invoke(std::forward<F>(f), rd.stRdValue);
  using R = std::ranges::range_value_t<decltype(rs)>;
  std::vector<StandoffRd<R>> out;
  for (auto& r : rs) out.push_back({rd.stRdFrom, rd.stRdFromW, rd.stRdTo, rd.stRdToW, std::move(r)});
  return out;
}

// ---------------------------------------------------------------------------
// Text forms (diagnostics only): record notation, values at precedence 0.

template <class V>
void showsPrec(std::string& out, int prec, const Standoff<V>& s) {
  utils::RecordForm(out, prec, "Standoff")
      .field("_stFrom", s.stFrom)
      .field("_stTo", s.stTo)
      .field("_stValue", s.stValue);
}

template <class V>
void showsPrec(std::string& out, int prec, const StandoffRd<V>& rd) {
  utils::RecordForm(out, prec, "StandoffRd")
      .field("_stRdFrom", rd.stRdFrom)
      .field("_stRdFromW", rd.stRdFromW)
      .field("_stRdTo", rd.stRdTo)
      .field("_stRdToW", rd.stRdToW)
      .field("_stRdValue", rd.stRdValue);
}

void showsPrec(std::string& out, int prec, const BasicNote& note);

}  // namespace fendo::types
