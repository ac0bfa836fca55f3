// Folds over the annotations of tokens, structures and ranges, taken in
// document order (a range's own annotation before those of its children).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "types/Struct.h"

namespace fendo::types {

/// Visits every annotation in document order until `visit` returns false;
/// gives whether the walk reached the end.
template <class A, class F>
bool forEachAnnotation(const Tok<A>& tok, F&& visit) {
  return static_cast<bool>(visit(tok.ann));
}

template <class A, class F>
bool forEachAnnotation(const Range<A>& range, F&& visit) {
  if (!visit(range.ann)) return false;
  return walkStructs(range.children, [&](const Struct<A>& s) {
    if (const Tok<A>* tok = s.tok()) return visit(tok->ann) ? Walk::Next : Walk::Stop;
    return visit(s.range()->ann) ? Walk::Descend : Walk::Stop;
  });
}

template <class A, class F>
bool forEachAnnotation(const Struct<A>& s, F&& visit) {
  if (const Tok<A>* tok = s.tok()) return forEachAnnotation(*tok, visit);
  return forEachAnnotation(*s.range(), visit);
}

/// The annotation type held by a token, structure or range.
template <class X>
struct AnnotationTrait {};
template <class A>
struct AnnotationTrait<Tok<A>> {
  using type = A;
};
template <class A>
struct AnnotationTrait<Struct<A>> {
  using type = A;
};
template <class A>
struct AnnotationTrait<Range<A>> {
  using type = A;
};
template <class X>
using AnnotationType = typename AnnotationTrait<std::remove_cvref_t<X>>::type;

/// Every token, structure and range holds at least one annotation.
template <class X>
[[nodiscard]] constexpr bool annotationsEmpty(const X& /*x*/) noexcept {
  return false;
}

/// The number of annotations: tokens plus ranges, at every depth.
template <class X>
[[nodiscard]] std::int64_t annotationCount(const X& x) {
  std::int64_t count = 0;
  forEachAnnotation(x, [&count](const auto&) {
    ++count;
    return true;
  });
  return count;
}

/// The annotations in document order.
template <class X>
[[nodiscard]] std::vector<AnnotationType<X>> annotationList(const X& x) {
  std::vector<AnnotationType<X>> out;
  forEachAnnotation(x, [&out](const auto& a) {
    out.push_back(a);
    return true;
  });
  return out;
}

/// Whether `value == a` for some annotation; stops at the first that holds.
template <class V, class X>
[[nodiscard]] bool containsAnnotation(const V& value, const X& x) {
  return !forEachAnnotation(x, [&value](const auto& a) { return !(value == a); });
}

/// f(...f(f(z, a1), a2)..., an).
template <class F, class Z, class X>
[[nodiscard]] Z foldAnnotationsLeft(F&& f, Z z, const X& x) {
  forEachAnnotation(x, [&](const auto& a) {
    z = f(std::move(z), a);
    return true;
  });
  return z;
}

/// f(a1, f(a2, ... f(an, z)...)), computed from the last annotation back.
template <class F, class Z, class X>
[[nodiscard]] Z foldAnnotationsRight(F&& f, Z z, const X& x) {
  std::vector<const AnnotationType<X>*> seq;
  forEachAnnotation(x, [&seq](const auto& a) {
    seq.push_back(&a);
    return true;
  });
  for (auto it = seq.rbegin(); it != seq.rend(); ++it) z = f(**it, std::move(z));
  return z;
}

// Every fold here computes its accumulator at each step, so the strict
// variants are the same operations.
template <class F, class Z, class X>
[[nodiscard]] Z foldAnnotationsLeftStrict(F&& f, Z z, const X& x) {
  return foldAnnotationsLeft(std::forward<F>(f), std::move(z), x);
}
template <class F, class Z, class X>
[[nodiscard]] Z foldAnnotationsRightStrict(F&& f, Z z, const X& x) {
  return foldAnnotationsRight(std::forward<F>(f), std::move(z), x);
}

/// The left fold from the first annotation; f is called n - 1 times.
template <class F, class X>
[[nodiscard]] AnnotationType<X> foldAnnotationsLeft1(F&& f, const X& x) {
  std::optional<AnnotationType<X>> acc;
  forEachAnnotation(x, [&](const auto& a) {
    acc = acc ? f(std::move(*acc), a) : a;
    return true;
  });
  if (!acc) throw utils::InternalError("foldl1: empty structure");
  return std::move(*acc);
}

/// The right fold from the last annotation; f is called n - 1 times.
template <class F, class X>
[[nodiscard]] AnnotationType<X> foldAnnotationsRight1(F&& f, const X& x) {
  std::vector<const AnnotationType<X>*> seq;
  forEachAnnotation(x, [&seq](const auto& a) {
    seq.push_back(&a);
    return true;
  });
  if (seq.empty()) throw utils::InternalError("foldr1: empty structure");
  AnnotationType<X> acc = *seq.back();
  for (auto it = seq.rbegin() + 1; it != seq.rend(); ++it) acc = f(**it, std::move(acc));
  return acc;
}

/// The greatest annotation by `less`; of equal greatest, the first.
template <class X, class Less = std::less<>>
[[nodiscard]] AnnotationType<X> greatestAnnotation(const X& x, Less less = {}) {
  const AnnotationType<X>* held = nullptr;
  forEachAnnotation(x, [&](const auto& a) {
    if (held == nullptr || less(*held, a)) held = &a;
    return true;
  });
  if (held == nullptr) throw utils::InternalError("maximum: empty structure");
  return *held;
}

/// The least annotation by `less`; of equal least, the first.
template <class X, class Less = std::less<>>
[[nodiscard]] AnnotationType<X> leastAnnotation(const X& x, Less less = {}) {
  const AnnotationType<X>* held = nullptr;
  forEachAnnotation(x, [&](const auto& a) {
    if (held == nullptr || less(a, *held)) held = &a;
    return true;
  });
  if (held == nullptr) throw utils::InternalError("minimum: empty structure");
  return *held;
}

/// ((0 + a1) + a2) + ... + an.
template <class X>
[[nodiscard]] AnnotationType<X> annotationSum(const X& x) {
  using A = AnnotationType<X>;
  return foldAnnotationsLeft([](A acc, const A& a) { return acc + a; }, A(0), x);
}

/// ((1 * a1) * a2) * ... * an.
template <class X>
[[nodiscard]] AnnotationType<X> annotationProduct(const X& x) {
  using A = AnnotationType<X>;
  return foldAnnotationsLeft([](A acc, const A& a) { return acc * a; }, A(1), x);
}

/// The annotations mapped by f and combined in document order. The monoid
/// is given by its empty value and its associative combination.
template <class F, class M, class C, class X>
[[nodiscard]] M combineMappedAnnotations(F&& f, M empty, C&& combine, const X& x) {
  std::optional<M> acc;
  forEachAnnotation(x, [&](const auto& a) {
    acc = acc ? combine(std::move(*acc), f(a)) : f(a);
    return true;
  });
  // Never empty: the empty value is neutral, so it need not be combined in.
  return acc ? std::move(*acc) : std::move(empty);
}

/// The same from the empty value: empty <> f(a1) <> ... <> f(an).
template <class F, class M, class C, class X>
[[nodiscard]] M combineMappedAnnotationsStrict(F&& f, M empty, C&& combine, const X& x) {
  forEachAnnotation(x, [&](const auto& a) {
    empty = combine(std::move(empty), f(a));
    return true;
  });
  return empty;
}

/// The annotations themselves combined in document order.
template <class M, class C, class X>
[[nodiscard]] M combineAnnotations(M empty, C&& combine, const X& x) {
  return combineMappedAnnotations([](const M& a) { return a; }, std::move(empty),
                                  std::forward<C>(combine), x);
}

}  // namespace fendo::types
