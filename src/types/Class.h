// Shared interfaces of Fendo's values (identifiers, texts, normal forms,
// collation keys, XML), the records Context and WithId, and generic helpers.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/Show.h"

namespace fendo::types {

// ---------------------------------------------------------------------------
// Records

/// Name and attributes of the XML element that encloses a token or a range.
/// Compared for equality only; it has no order.
struct Context {
  std::string contextName;
  std::map<std::string, std::string> contextAtts;

  bool operator==(const Context&) const = default;
};

/// A value paired with the identifier under which Fendo refers to it.
/// Equality compares the identifiers first and the values only when they agree.
template <typename V>
struct WithId {
  std::string theId;
  V val;

  bool operator==(const WithId&) const = default;
};

template <typename V>
WithId(std::string, V) -> WithId<V>;

/// The step that `onNormalsM` runs on every normalisable element. It may have
/// effects (log lines, counts kept by the caller); they happen in element order.
template <typename E>
using NormalStep = std::function<E(const E&)>;

// ---------------------------------------------------------------------------
// Implementations for plain texts and characters

/// Normal for text: the text itself is what was written.
inline const std::string& getOrig(const std::string& text) { return text; }
/// Normal for text: the full Unicode lower-casing, always present.
std::optional<std::string> getNorm(const std::string& text);
/// Normal for text: the new normal form replaces the text.
inline std::string setNorm(std::string newNorm, const std::string& /*text*/) { return newNorm; }

/// Collat for text: the text compares as it is, letter case included.
inline std::string norm(const std::string& text) { return text; }
inline bool match(const std::string& a, const std::string& b) { return a == b; }

/// Collat for characters: the lower-cased character (U+0130 gives two
/// characters; a surrogate code point becomes U+FFFD).
std::string norm(char32_t c);

/// The default `match` of Collat: equal comparison texts, nothing folded.
template <typename A>
  requires requires(const A& a) {
    { norm(a) } -> std::convertible_to<std::string>;
  }
bool match(const A& a, const A& b) {
  return norm(a) == norm(b);
}

// ---------------------------------------------------------------------------
// FNormal for lists: a list of containers is a container of their elements.

/// The elements of every member, member after member, duplicates kept.
template <typename C>
auto getNormals(const std::vector<C>& members) {
  using E = typename decltype(getNormals(std::declval<const C&>()))::value_type;
  std::vector<E> out;
  for (const C& member : members) {
    auto normals = getNormals(member);
    out.insert(out.end(), std::make_move_iterator(normals.begin()),
               std::make_move_iterator(normals.end()));
  }
  return out;
}

/// The element type of an FNormal container.
template <typename C>
using NormalElementOf = typename decltype(getNormals(std::declval<const C&>()))::value_type;

/// Runs the step over each member in list order, each member completely
/// before the next; an empty list never runs the step. The step is taken
/// as a NormalStep so that a lambda converts once, not once per member.
template <typename C>
std::vector<C> onNormalsM(const NormalStep<NormalElementOf<C>>& step,
                          const std::vector<C>& members) {
  std::vector<C> out;
  out.reserve(members.size());
  for (const C& member : members) out.push_back(onNormalsM(step, member));
  return out;
}

// ---------------------------------------------------------------------------
// Interfaces
//
// An implementation is a set of free functions found by argument-dependent
// lookup (or declared here for plain texts and characters), so plain types
// take part without deriving from an interface base:
//   toXml(a) -> text                     ToXml
//   getContext(a) -> Context             InContext
//   transcript(a) -> text                Transcript
//   getOrig(a) -> text, getNorm(a) -> optional text,
//   setNorm(text, a) -> A                Normal
//   getNormals(c) -> vector<E>, onNormalsM(step, c) -> C
//                                        FNormal (over a Normal element E)
//   getName(a) -> text                   HasName
//   norm(a) -> text, match(a, b) -> bool Collat (match has a default)
//   txt(a) -> text                       HasTxt
//   getId(a) -> text                     HasId
// Generic code outside fendo::types that may meet plain texts or characters
// brings the implementations here in with `using fendo::types::norm;` etc.,
// since argument-dependent lookup of std::string does not reach them.

template <typename A>
concept ToXml = requires(const A& a) {
  { toXml(a) } -> std::convertible_to<std::string>;
};

template <typename A>
concept InContext = requires(const A& a) {
  { getContext(a) } -> std::convertible_to<Context>;
};

template <typename A>
concept Transcript = requires(const A& a) {
  { transcript(a) } -> std::convertible_to<std::string>;
};

template <typename A>
concept Normal = requires(const A& a, std::string n) {
  { getOrig(a) } -> std::convertible_to<std::string>;
  { getNorm(a) } -> std::same_as<std::optional<std::string>>;
  { setNorm(std::move(n), a) } -> std::same_as<A>;
};

template <typename A>
concept HasName = requires(const A& a) {
  { getName(a) } -> std::convertible_to<std::string>;
};

template <typename A>
concept HasTxt = requires(const A& a) {
  { txt(a) } -> std::convertible_to<std::string>;
};

template <typename A>
concept HasId = requires(const A& a) {
  { getId(a) } -> std::convertible_to<std::string_view>;
};

template <typename A>
concept Collat = requires(const A& a) {
  { norm(a) } -> std::convertible_to<std::string>;
  { match(a, a) } -> std::same_as<bool>;
};

template <typename C, typename E>
concept FNormal = Normal<E> && requires(const C& c, const NormalStep<E>& step) {
  { getNormals(c) } -> std::same_as<std::vector<E>>;
  { onNormalsM(step, c) } -> std::same_as<C>;
};

// ---------------------------------------------------------------------------
// Context: text form (used inside the text forms of tokens and annotations);
// lists of contexts and utils::show take it through utils/Show.h.

/// Appends the text form of `context` at precedence `prec` (parentheses from 11 on).
void showsPrec(std::string& out, int prec, const Context& context);

// ---------------------------------------------------------------------------
// WithId: identifier, mapping, folding and traversal over the one value

template <typename V>
const std::string& getId(const WithId<V>& w) {
  return w.theId;
}

/// Applies `f` to the value; the identifier is kept.
template <typename V, typename F>
auto fmap(F&& f, const WithId<V>& w) -> WithId<std::invoke_result_t<F, const V&>> {
  return {w.theId, std::invoke(std::forward<F>(f), w.val)};
}
template <typename V, typename F>
auto fmap(F&& f, WithId<V>&& w) -> WithId<std::invoke_result_t<F, V&&>> {
  return {std::move(w.theId), std::invoke(std::forward<F>(f), std::move(w.val))};
}

/// Replaces the value, keeping the identifier (the value is not read).
template <typename X, typename V>
WithId<std::decay_t<X>> replaceVal(X&& x, const WithId<V>& w) {
  return {w.theId, std::forward<X>(x)};
}

/// Updates the identifier through `f`, keeping the value.
template <typename V, typename F>
WithId<V> overId(F&& f, const WithId<V>& w) {
  return {std::string(std::invoke(std::forward<F>(f), w.theId)), w.val};
}

/// Right fold over the one value: f(v, z).
template <typename V, typename Z, typename F>
auto foldr(F&& f, Z&& z, const WithId<V>& w) {
  return std::invoke(std::forward<F>(f), w.val, std::forward<Z>(z));
}

/// Left fold over the one value: f(z, v).
template <typename V, typename Z, typename F>
auto foldl(F&& f, Z&& z, const WithId<V>& w) {
  return std::invoke(std::forward<F>(f), std::forward<Z>(z), w.val);
}

/// The one value as a list (a list value is not flattened).
template <typename V>
std::vector<V> toList(const WithId<V>& w) {
  return {w.val};
}

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

/// Traversal with an optional effect: absent when the step gives nothing.
template <typename V, typename F>
  requires detail::IsOptional<std::invoke_result_t<F&, const V&>>::value
auto traverse(F&& f, const WithId<V>& w) {
  auto r = std::invoke(f, w.val);
  using R = typename decltype(r)::value_type;
  std::optional<WithId<R>> out;
  if (r) out = WithId<R>{w.theId, std::move(*r)};
  return out;
}

/// Traversal with a list of alternatives: one record per alternative, in order.
template <typename V, typename F>
  requires requires(F f, const V& v) {
    { std::invoke(f, v) } -> std::ranges::input_range;
  }
auto traverseAll(F&& f, const WithId<V>& w) {
  auto rs = std::invoke(std::forward<F>(f), w.val);
  using R = std::ranges::range_value_t<decltype(rs)>;
  std::vector<WithId<R>> out;
  for (auto& r : rs) out.push_back(WithId<R>{w.theId, std::move(r)});
  return out;
}

/// Diagnostic text form: WithId {_theId = "...", _val = ...}.
template <typename V>
void showsPrec(std::string& out, int prec, const WithId<V>& w) {
  utils::RecordForm(out, prec, "WithId").field("_theId", w.theId).field("_val", w.val);
}

// ---------------------------------------------------------------------------
// Plain texts of word lists

namespace detail {
template <typename R, typename F>
std::string joinWithBlank(const R& xs, F textOf) {
  std::string out;
  bool first = true;
  for (const auto& x : xs) {
    if (!first) out.push_back(' ');
    first = false;
    out += textOf(x);
  }
  return out;
}
}  // namespace detail

/// The transcribed forms of the elements, separated by single blanks.
template <std::ranges::input_range R>
  requires Transcript<std::ranges::range_value_t<R>>
std::string textAsTranscribed(const R& xs) {
  return detail::joinWithBlank(xs, [](const auto& x) -> decltype(auto) { return transcript(x); });
}

/// The comparison texts (`norm`) of the elements, separated by single blanks.
template <std::ranges::input_range R>
  requires Collat<std::ranges::range_value_t<R>>
std::string textNormalised(const R& xs) {
  return detail::joinWithBlank(xs, [](const auto& x) -> decltype(auto) { return norm(x); });
}

// ---------------------------------------------------------------------------
// Bounded sub-list selection

/// The run of `xs` from the first element keyed `startId` through the last
/// element at or after it keyed `endId`; absent when either is missing. The
/// run refers into `xs`.
template <typename T, typename Key>
  requires std::convertible_to<std::invoke_result_t<Key&, const T&>, std::string_view>
std::optional<std::span<const T>> range(Key key, std::string_view startId, std::string_view endId,
                                        std::span<const T> xs) {
  std::size_t start = 0;
  while (start < xs.size() && std::string_view(std::invoke(key, xs[start])) != startId) ++start;
  if (start == xs.size()) return std::nullopt;
  // The last match counts, so searching from the far end finds it first.
  for (std::size_t end = xs.size(); end > start; --end) {
    if (std::string_view(std::invoke(key, xs[end - 1])) == endId) {
      return xs.subspan(start, end - start);
    }
  }
  return std::nullopt;
}

template <typename T, typename Key>
  requires std::convertible_to<std::invoke_result_t<Key&, const T&>, std::string_view>
std::optional<std::span<const T>> range(Key key, std::string_view startId, std::string_view endId,
                                        const std::vector<T>& xs) {
  return range(std::move(key), startId, endId, std::span<const T>(xs));
}

/// `range` keyed by `getId`, as every caller keys tokens.
template <HasId T>
std::optional<std::span<const T>> rangeById(std::string_view startId, std::string_view endId,
                                            const std::vector<T>& xs) {
  return range([](const T& x) -> decltype(auto) { return getId(x); }, startId, endId,
               std::span<const T>(xs));
}

}  // namespace fendo::types
