// Small list, text and time helpers shared across Fendo, and its version and start banner.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <ranges>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/Text.h"

namespace fendo::utils {

// ---------------------------------------------------------------------------
// Building in place

/// Appends an aggregate made from its fields where it stands in the list.
/// Compilers without parenthesised aggregate initialisation (clang 14, which
/// builds the fuzz targets) make it first and move it in.
template <class T, class... Args>
T& emplaceAggregate(std::vector<T>& list, Args&&... args) {
#ifdef __cpp_aggregate_paren_init
  return list.emplace_back(std::forward<Args>(args)...);
#else
  return list.emplace_back(T{std::forward<Args>(args)...});
#endif
}

// ---------------------------------------------------------------------------
// Mapping through containers

/// Maps `f` over every element of a list.
template <typename F, typename T>
[[nodiscard]] auto fmap(F&& f, const std::vector<T>& xs) {
  using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
  std::vector<R> out;
  out.reserve(xs.size());
  for (const T& x : xs) out.push_back(f(x));
  return out;
}

/// Maps `f` over an optional value: absent stays absent.
template <typename F, typename T>
[[nodiscard]] auto fmap(F&& f, const std::optional<T>& x) {
  using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
  return x ? std::optional<R>(f(*x)) : std::optional<R>();
}

/// Maps `f` through two nested containers; each layer keeps its shape. Other
/// containers join in by offering an `fmap(f, container)` overload of their own.
template <typename F, typename C>
[[nodiscard]] auto fmap2(F&& f, const C& xs) {
  return fmap([&f](const auto& inner) { return fmap(f, inner); }, xs);
}

/// Maps `f` through three nested containers.
template <typename F, typename C>
[[nodiscard]] auto fmap3(F&& f, const C& xs) {
  return fmap([&f](const auto& inner) { return fmap2(f, inner); }, xs);
}

// ---------------------------------------------------------------------------
// Repetitions in a list

/// The list sorted stably by `less`, each element moved once: their
/// positions are sorted instead of the elements, which a sort would move
/// many times over, and a list of large elements far apart in memory.
template <typename T, typename Less>
[[nodiscard]] std::vector<T> sortedByPositions(std::vector<T> xs, Less&& less) {
  std::vector<std::size_t> order(xs.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&xs, &less](std::size_t a, std::size_t b) { return less(xs[a], xs[b]); });
  std::vector<T> sorted;
  sorted.reserve(xs.size());
  for (const std::size_t k : order) sorted.push_back(std::move(xs[k]));
  return sorted;
}

/// Whether no two elements are equal under `<`; stops at the first repeat.
template <typename T>
[[nodiscard]] bool allDistinct(const std::vector<T>& xs) {
  std::set<T> seen;
  for (const T& x : xs) {
    if (!seen.insert(x).second) return false;
  }
  return true;
}

/// The elements that occur more than once, each once, in the order of their
/// second occurrences. Needs only `==`; quadratic, meant for short lists.
template <typename T>
[[nodiscard]] std::vector<T> nonUnique(const std::vector<T>& xs) {
  std::vector<T> out;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    std::size_t earlier = 0;
    for (std::size_t j = 0; j < i && earlier < 2; ++j) {
      if (xs[j] == xs[i]) ++earlier;
    }
    if (earlier == 1) out.push_back(xs[i]);  // xs[i] is a second occurrence
  }
  return out;
}

// ---------------------------------------------------------------------------
// Picking elements

template <typename T>
[[nodiscard]] std::optional<T> safeHead(const std::vector<T>& xs) {
  return xs.empty() ? std::nullopt : std::optional<T>(xs.front());
}

template <typename T>
[[nodiscard]] std::optional<T> safeLast(const std::vector<T>& xs) {
  return xs.empty() ? std::nullopt : std::optional<T>(xs.back());
}

/// The element directly before the first one that passes `test`; absent when
/// none passes or the first element does.
template <typename Pred, typename T>
[[nodiscard]] std::optional<T> preceding(Pred&& test, const std::vector<T>& xs) {
  if (xs.size() < 2) return std::nullopt;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (test(xs[i])) return i == 0 ? std::nullopt : std::optional<T>(xs[i - 1]);
  }
  return std::nullopt;
}

/// The entries of `m` whose key passes `test`; values are never looked at.
template <typename Pred, typename K, typename V, typename Cmp, typename Alloc>
[[nodiscard]] std::map<K, V, Cmp, Alloc> filterOnKey(Pred&& test,
                                                     const std::map<K, V, Cmp, Alloc>& m) {
  std::map<K, V, Cmp, Alloc> out(m.key_comp(), m.get_allocator());
  for (const auto& entry : m) {
    if (test(entry.first)) out.emplace_hint(out.end(), entry);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Non-empty lists

/// A list that cannot be empty: a first element and the further ones.
template <typename T>
struct NonEmpty {
  T head;
  std::vector<T> tail;

  [[nodiscard]] std::size_t size() const { return tail.size() + 1; }
  [[nodiscard]] std::vector<T> toVector() const {
    std::vector<T> out;
    out.reserve(size());
    out.push_back(head);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  }
  bool operator==(const NonEmpty&) const = default;
};

template <typename T>
[[nodiscard]] NonEmpty<T> one(T x) {
  return NonEmpty<T>{std::move(x), {}};
}

/// The non-empty list with `x` added after its last element.
template <typename T>
[[nodiscard]] NonEmpty<T> snoc(NonEmpty<T> xs, T x) {
  xs.tail.push_back(std::move(x));
  return xs;
}

// ---------------------------------------------------------------------------
// Length tests whose cost depends on the bound, not on the length: a range
// that does not know its size is walked no further than the bound.

namespace detail {
/// Whether `r` holds at least `n` elements, for n >= 1.
template <std::ranges::input_range R>
[[nodiscard]] bool hasAtLeast(std::int64_t n, R&& r) {
  if constexpr (std::ranges::sized_range<R>) {
    return static_cast<std::uint64_t>(std::ranges::size(r)) >= static_cast<std::uint64_t>(n);
  } else {
    std::int64_t seen = 0;
    for (auto it = std::ranges::begin(r); it != std::ranges::end(r); ++it) {
      if (++seen == n) return true;
    }
    return false;
  }
}
}  // namespace detail

/// Fewer than `n` elements.
template <std::ranges::input_range R>
[[nodiscard]] bool lengthLT(std::int64_t n, R&& r) {
  return n > 0 && !detail::hasAtLeast(n, std::forward<R>(r));
}

/// At least `n` elements.
template <std::ranges::input_range R>
[[nodiscard]] bool lengthGTE(std::int64_t n, R&& r) {
  return n <= 0 || detail::hasAtLeast(n, std::forward<R>(r));
}

/// More than `n` elements; every list has more than a negative count.
template <std::ranges::input_range R>
[[nodiscard]] bool lengthGT(std::int64_t n, R&& r) {
  if (n < 0) return true;
  if (n == std::numeric_limits<std::int64_t>::max()) return false;  // n + 1 would overflow
  return detail::hasAtLeast(n + 1, std::forward<R>(r));
}

/// At most `n` elements.
template <std::ranges::input_range R>
[[nodiscard]] bool lengthLTE(std::int64_t n, R&& r) {
  return !lengthGT(n, std::forward<R>(r));
}

// ---------------------------------------------------------------------------
// Text forms of values

/// Decimal text of a whole number: no grouping, "-" for negatives.
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
         !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
    [[nodiscard]] std::string showt(T value) {
  return std::to_string(value);
}
/// The quoted literal form of a text (see showText).
[[nodiscard]] inline std::string showt(std::string_view text) {
  return showText(text);
}
[[nodiscard]] inline std::string showt(const std::string& text) {
  return showText(text);
}
[[nodiscard]] inline std::string showt(const char* text) {
  return showText(text);
}
[[nodiscard]] inline std::string showt(float value) {
  return showFloat(value);
}
[[nodiscard]] inline std::string showt(double value) {
  return showDouble(value);
}

/// The number of elements of a container (0 or 1 for an optional) as text.
template <typename C>
requires requires(const C& c) {
  std::size(c);
}
[[nodiscard]] std::string lengtht(const C& container) {
  return std::to_string(std::size(container));
}
template <typename T>
[[nodiscard]] std::string lengtht(const std::optional<T>& value) {
  return value ? "1" : "0";
}

// ---------------------------------------------------------------------------
// Elapsed time

/// Fendo times its runs with a monotonic clock, so setting the wall clock
/// back cannot distort the figures.
using Clock = std::chrono::steady_clock;

/// "Time elapsed: " + the seconds from `earlier` to `later` with exactly three
/// decimals (cut, not rounded; "-" when `later` lies before `earlier`) + "s".
[[nodiscard]] std::string inSeconds(Clock::time_point earlier, Clock::time_point later);

// ---------------------------------------------------------------------------
// Joining and right-alignment (widths count code points)

/// The items joined with ", ".
[[nodiscard]] std::string commaSeparated(const std::vector<std::string>& items);
/// The items joined with "\n": nothing before the first, nothing after the last.
[[nodiscard]] std::string byLine(const std::vector<std::string>& items);
/// Blanks in front of `text` up to `width` code points; never cuts.
[[nodiscard]] std::string padLeft(std::int64_t width, std::string_view text);

// ---------------------------------------------------------------------------
// Version and start banner

inline constexpr std::string_view fendoVersion = "1.10.2";

/// "Fendo" with `version` right-aligned so that it ends at column 33.
[[nodiscard]] std::string fendoNameLine(std::string_view version);

/// The five banner lines, without line breaks.
[[nodiscard]] const std::vector<std::string>& fendoPreamble();

/// Writes the banner lines to standard output, each followed by a line break.
void printFendoPreamble();
void printFendoPreamble(std::ostream& out);

}  // namespace fendo::utils
