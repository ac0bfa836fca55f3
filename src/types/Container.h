// Generic operations of Fendo's documents over their content values: folds
// in content order, the effects a traversal can run in, and field lenses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/InternalError.h"
#include "utils/Result.h"

namespace fendo::types {

// ---------------------------------------------------------------------------
// Folds

/// Specialised by every document type: `Value`, and `each(c, visit)`, which
/// hands the values to `visit` in content order until it returns false and
/// gives whether it reached the end.
template <class C>
struct ContainerTraits;

template <class C>
concept ValueContainer = requires { typename ContainerTraits<C>::Value; };

template <ValueContainer C>
using ContainerValue = typename ContainerTraits<C>::Value;

template <ValueContainer C, class Visit>
bool eachValue(const C& c, Visit&& visit) {
  return ContainerTraits<C>::each(c, visit);
}

/// The values in content order.
template <ValueContainer C>
[[nodiscard]] std::vector<ContainerValue<C>> toList(const C& c) {
  std::vector<ContainerValue<C>> out;
  eachValue(c, [&](const auto& x) {
    out.push_back(x);
    return true;
  });
  return out;
}

template <ValueContainer C>
[[nodiscard]] bool null(const C& c) {
  return eachValue(c, [](const auto&) { return false; });
}

template <ValueContainer C>
[[nodiscard]] std::int64_t length(const C& c) {
  std::int64_t n = 0;
  eachValue(c, [&](const auto&) {
    ++n;
    return true;
  });
  return n;
}

/// f(...f(f(z, x1), x2)..., xn).
template <class F, class Z, ValueContainer C>
[[nodiscard]] Z foldl(F&& f, Z z, const C& c) {
  eachValue(c, [&](const auto& x) {
    z = std::invoke(f, std::move(z), x);
    return true;
  });
  return z;
}

/// f(x1, f(x2, ... f(xn, z)...)), computed from the back.
template <class F, class Z, ValueContainer C>
[[nodiscard]] Z foldr(F&& f, Z z, const C& c) {
  std::vector<const ContainerValue<C>*> values;
  eachValue(c, [&](const auto& x) {
    values.push_back(&x);
    return true;
  });
  for (auto it = values.rbegin(); it != values.rend(); ++it) z = std::invoke(f, **it, std::move(z));
  return z;
}

/// foldl from the first value; one value is returned without calling f.
template <class F, ValueContainer C>
[[nodiscard]] ContainerValue<C> foldl1(F&& f, const C& c) {
  std::optional<ContainerValue<C>> acc;
  eachValue(c, [&](const auto& x) {
    acc = acc ? std::invoke(f, std::move(*acc), x) : x;
    return true;
  });
  if (!acc) throw utils::InternalError("foldl1: empty structure");
  return std::move(*acc);
}

/// foldr from the last value; one value is returned without calling f.
template <class F, ValueContainer C>
[[nodiscard]] ContainerValue<C> foldr1(F&& f, const C& c) {
  std::vector<const ContainerValue<C>*> values;
  eachValue(c, [&](const auto& x) {
    values.push_back(&x);
    return true;
  });
  if (values.empty()) throw utils::InternalError("foldr1: empty structure");
  ContainerValue<C> acc = *values.back();
  for (auto it = values.rbegin() + 1; it != values.rend(); ++it) acc = std::invoke(f, **it, std::move(acc));
  return acc;
}

/// Whether x == some value, tested in content order until one matches.
template <class X, ValueContainer C>
[[nodiscard]] bool elem(const X& x, const C& c) {
  return !eachValue(c, [&](const auto& v) { return !(x == v); });
}

/// The greatest value; of equal greatest values the first in content order.
template <ValueContainer C>
[[nodiscard]] ContainerValue<C> maximum(const C& c) {
  std::optional<ContainerValue<C>> best;
  eachValue(c, [&](const auto& x) {
    if (!best || !(*best >= x)) best = x;
    return true;
  });
  if (!best) throw utils::InternalError("maximum: empty structure");
  return std::move(*best);
}

/// The least value; of equal least values the first in content order.
template <ValueContainer C>
[[nodiscard]] ContainerValue<C> minimum(const C& c) {
  std::optional<ContainerValue<C>> best;
  eachValue(c, [&](const auto& x) {
    if (!best || !(*best <= x)) best = x;
    return true;
  });
  if (!best) throw utils::InternalError("minimum: empty structure");
  return std::move(*best);
}

template <ValueContainer C>
[[nodiscard]] ContainerValue<C> sum(const C& c) {
  return foldl([](auto acc, const auto& x) { return acc + x; }, ContainerValue<C>(0), c);
}

template <ValueContainer C>
[[nodiscard]] ContainerValue<C> product(const C& c) {
  return foldl([](auto acc, const auto& x) { return acc * x; }, ContainerValue<C>(1), c);
}

/// Appends b to a: the combination of texts and lists.
template <class T>
void mappend(std::vector<T>& a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
}
inline void mappend(std::string& a, const std::string& b) { a += b; }

/// g of every value combined in content order (texts and lists concatenate).
template <class G, ValueContainer C>
[[nodiscard]] auto foldMap(G&& g, const C& c) {
  std::decay_t<std::invoke_result_t<G&, const ContainerValue<C>&>> out{};
  eachValue(c, [&](const auto& x) {
    mappend(out, std::invoke(g, x));
    return true;
  });
  return out;
}

/// The values combined in content order.
template <ValueContainer C>
[[nodiscard]] ContainerValue<C> fold(const C& c) {
  return foldMap([](const auto& x) -> const ContainerValue<C>& { return x; }, c);
}

// ---------------------------------------------------------------------------
// Mapping and traversal helpers over any document (each document defines
// its own fmap and traverse)

/// Every content value replaced by x (the old values are never used).
template <class B, class C>
  requires ValueContainer<C>
[[nodiscard]] auto replaceAll(const B& x, const C& c) {
  return fmap([&x](const auto&) { return x; }, c);
}

/// Runs the effects that the container holds as values, in content order.
template <class C>
[[nodiscard]] auto sequenceA(const C& c) {
  return traverse([](const auto& effect) { return effect; }, c);
}

// ---------------------------------------------------------------------------
// Effects of traversals and lens updates

/// What a traversal needs of an effect: success test, the value, a failure
/// carried over to another value type, and an effect-free value.
template <class W>
struct EffectTraits {
  static constexpr bool known = false;
};

template <class T>
struct EffectTraits<utils::Result<T>> {
  static constexpr bool known = true;
  using Value = T;
  template <class U>
  using With = utils::Result<U>;
  static bool ok(const utils::Result<T>& w) { return w.ok(); }
  static T take(utils::Result<T>&& w) { return std::move(w).value(); }
  template <class U>
  static With<U> failed(const utils::Result<T>& w) {
    return With<U>::failure(w.error());
  }
  template <class U>
  static With<U> pure(U u) {
    return With<U>::success(std::move(u));
  }
};

template <class T>
struct EffectTraits<std::optional<T>> {
  static constexpr bool known = true;
  using Value = T;
  template <class U>
  using With = std::optional<U>;
  static bool ok(const std::optional<T>& w) { return w.has_value(); }
  static T take(std::optional<T>&& w) { return std::move(*w); }
  template <class U>
  static With<U> failed(const std::optional<T>&) {
    return std::nullopt;
  }
  template <class U>
  static With<U> pure(U u) {
    return std::optional<U>(std::move(u));
  }
};

/// A step whose result is a known effect (a value-or-error or an optional).
template <class F, class A>
concept EffectfulStep = EffectTraits<std::decay_t<std::invoke_result_t<F&, const A&>>>::known;

template <class F, class A>
using StepEffect = EffectTraits<std::decay_t<std::invoke_result_t<F&, const A&>>>;

/// Runs `step` on the values in list order, stopping at the first failure.
template <class A, class F>
  requires EffectfulStep<F, A>
[[nodiscard]] auto traverseList(F&& step, const std::vector<A>& values) {
  using E = StepEffect<F, A>;
  using B = typename E::Value;
  std::vector<B> out;
  out.reserve(values.size());
  for (const A& value : values) {
    auto result = std::invoke(step, value);
    if (!E::ok(result)) return E::template failed<std::vector<B>>(result);
    out.push_back(E::take(std::move(result)));
  }
  return E::template pure<std::vector<B>>(std::move(out));
}

// ---------------------------------------------------------------------------
// Field lenses

/// A lens on one field of a record: `access` gives a reference to the field.
/// Read, replace, modify and modify in an effect; every other field stays.
template <class Access>
struct FieldLens {
  Access access;

  template <class R>
  [[nodiscard]] const auto& view(const R& r) const {
    return access(r);
  }
  template <class R, class V>
  [[nodiscard]] R set(R r, V&& value) const {
    access(r) = std::forward<V>(value);
    return r;
  }
  template <class R, class G>
  [[nodiscard]] R over(R r, G&& g) const {
    auto& field = access(r);
    field = std::invoke(std::forward<G>(g), std::move(field));
    return r;
  }
  /// Applies g once to the field; on failure there is no new record.
  template <class R, class G>
  [[nodiscard]] auto traverse(const R& r, G&& g) const {
    using Field = std::decay_t<decltype(access(r))>;
    auto result = std::invoke(std::forward<G>(g), access(r));
    using E = EffectTraits<std::decay_t<decltype(result)>>;
    static_assert(E::known, "a lens update runs in a value-or-error or an optional");
    if (!E::ok(result)) return E::template failed<R>(result);
    R copy = r;
    access(copy) = Field(E::take(std::move(result)));
    return E::template pure<R>(std::move(copy));
  }
};

template <class Access>
FieldLens(Access) -> FieldLens<Access>;

}  // namespace fendo::types
