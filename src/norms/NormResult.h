// Results of normalising word forms: the isolated and counted result records
// with their order, the validity classes of the reference check, the summary
// of results by class, and the text and JSON forms of these records.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norms/NormTable.h"
#include "utils/Enumeration.h"
#include "utils/InternalError.h"
#include "utils/Json.h"
#include "utils/Show.h"

namespace fendo::norms {

// ---------------------------------------------------------------------------
// Result records. Both order lexicographically over their fields: texts by
// their UTF-8 bytes (code-point order), an absent text before every present
// one (a present empty text included), the count last.

/// The result for one occurrence of a word form.
struct NormResultIsolated {
  std::string nri_t0;                 // original word form
  std::optional<std::string> nri_tm;  // manual normalisation
  std::optional<std::string> nri_tr;  // rule-based normalisation

  friend auto operator<=>(const NormResultIsolated&, const NormResultIsolated&) = default;
  friend bool operator==(const NormResultIsolated&, const NormResultIsolated&) = default;
};

/// A distinct result with the number of its occurrences.
struct NormResultCounted {
  std::string nrc_t0;
  std::optional<std::string> nrc_tm;
  std::optional<std::string> nrc_tr;
  std::int64_t nrc_n = 0;

  friend auto operator<=>(const NormResultCounted&, const NormResultCounted&) = default;
  friend bool operator==(const NormResultCounted&, const NormResultCounted&) = default;
};

// The result interface: original form, manual and rule-based normalisation.
inline const std::string& t0(const NormResultIsolated& r) {
  return r.nri_t0;
}
inline const std::optional<std::string>& tm(const NormResultIsolated& r) {
  return r.nri_tm;
}
inline const std::optional<std::string>& tr(const NormResultIsolated& r) {
  return r.nri_tr;
}
inline const std::string& t0(const NormResultCounted& r) {
  return r.nrc_t0;
}
inline const std::optional<std::string>& tm(const NormResultCounted& r) {
  return r.nrc_tm;
}
inline const std::optional<std::string>& tr(const NormResultCounted& r) {
  return r.nrc_tr;
}

template <typename R>
concept NormResult = requires(const R& r) {
  { t0(r) } -> std::convertible_to<std::string_view>;
  { tm(r) } -> std::same_as<const std::optional<std::string>&>;
  { tr(r) } -> std::same_as<const std::optional<std::string>&>;
};

/// Results (their texts lower-cased) with the number of words that recorded
/// each, in the results' order.
using NormCounts = std::map<NormResultIsolated, std::int64_t>;

/// A count map read as counted results, in ascending order, and, when they
/// were asked for, at the same positions the witnesses whose words recorded
/// each result: each witness once, in the order in which they were normalised.
struct NormResults {
  std::vector<NormResultCounted> counted;
  std::vector<std::vector<std::string>> witnesses;  // empty, or one list per result

  friend bool operator==(const NormResults&, const NormResults&) = default;
};

// ---------------------------------------------------------------------------
// Validity classes and the reference check

/// The verdict of the reference check, in this order.
enum class NormValidity : std::uint8_t { Uncovered, Confirmed, Violating, Missed, Neglected };

/// "Uncovered", "Confirmed", "Violating", "Missed" or "Neglected".
std::string_view normValidityName(NormValidity validity);

/// Equal after the full lower-case mapping of each code point.
bool sameIgnoringCase(std::string_view a, std::string_view b);

/// Whether the effective normalisation (the manual one, else the rule-based
/// one) is present and differs from the original form ignoring case.
bool isNormalised(std::string_view original, const std::optional<std::string>& manual,
                  const std::optional<std::string>& ruleBased);

template <NormResult R>
bool isNormalised(const R& result) {
  return isNormalised(t0(result), tm(result), tr(result));
}

/// Classifies a result against the reference that `references` holds for its
/// original form, looked up exactly as written.
NormValidity checkReference(const std::string& original, const std::optional<std::string>& manual,
                            const std::optional<std::string>& ruleBased,
                            const NormTable& references);

template <NormResult R>
NormValidity checkReference(const R& result, const NormTable& references) {
  return checkReference(t0(result), tm(result), tr(result), references);
}

// ---------------------------------------------------------------------------
// Summary of results by validity class

/// Results grouped by validity class, one sequence per class in the order
/// of the classes. Nothing ties an element to its field: whoever fills a
/// summary puts each result where it belongs.
template <typename T>
struct NormSummary {
  std::vector<T> uncovered;
  std::vector<T> confirmed;
  std::vector<T> violating;
  std::vector<T> missed;
  std::vector<T> neglected;

  friend bool operator==(const NormSummary&, const NormSummary&) = default;

  /// The sequence of a class.
  std::vector<T>& of(NormValidity validity) {
    switch (validity) {
      case NormValidity::Uncovered:
        return uncovered;
      case NormValidity::Confirmed:
        return confirmed;
      case NormValidity::Violating:
        return violating;
      case NormValidity::Missed:
        return missed;
      case NormValidity::Neglected:
        break;
    }
    return neglected;
  }
};

namespace detail {
template <typename T>
void appendAll(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}
template <typename T>
void appendSummary(NormSummary<T>& to, const NormSummary<T>& from) {
  appendAll(to.uncovered, from.uncovered);
  appendAll(to.confirmed, from.confirmed);
  appendAll(to.violating, from.violating);
  appendAll(to.missed, from.missed);
  appendAll(to.neglected, from.neglected);
}
}  // namespace detail

/// Each sequence of `left` followed by that of `right`: associative, with
/// the empty summary as neutral element, and not commutative.
template <NormResult T>
NormSummary<T> operator+(NormSummary<T> left, const NormSummary<T>& right) {
  detail::appendSummary(left, right);
  return left;
}

/// The summaries combined front to back; none give the empty summary.
template <NormResult T>
NormSummary<T> combineSummaries(std::span<const NormSummary<T>> summaries) {
  NormSummary<T> out;
  for (const NormSummary<T>& summary : summaries) detail::appendSummary(out, summary);
  return out;
}

/// `first` combined with each of `rest` in turn.
template <NormResult T>
NormSummary<T> combineSummaries(NormSummary<T> first, std::span<const NormSummary<T>> rest) {
  for (const NormSummary<T>& summary : rest) detail::appendSummary(first, summary);
  return first;
}

/// `summary` combined with itself `count` times; a count below 1 is an
/// internal error.
template <NormResult T>
NormSummary<T> repeatSummary(std::int64_t count, const NormSummary<T>& summary) {
  if (count < 1) {
    throw utils::InternalError("repeating a summary needs a positive count, not " +
                               std::to_string(count));
  }
  NormSummary<T> out;
  for (std::int64_t i = 0; i < count; ++i) detail::appendSummary(out, summary);
  return out;
}

// ---------------------------------------------------------------------------
// Text forms: "NormResultIsolated {nri_t0 = \"vnd\", nri_tm = Nothing, ...}",
// parenthesised from precedence 11 on; a class is its bare name.

void showsPrec(std::string& out, int prec, const NormResultIsolated& result);
void showsPrec(std::string& out, int prec, const NormResultCounted& result);
void showsPrec(std::string& out, int prec, NormValidity validity);

template <typename T>
void showsPrec(std::string& out, int prec, const NormSummary<T>& summary) {
  utils::RecordForm(out, prec, "NormSummary")
      .field("_uncovered", summary.uncovered)
      .field("_confirmed", summary.confirmed)
      .field("_violating", summary.violating)
      .field("_missed", summary.missed)
      .field("_neglected", summary.neglected);
}

// ---------------------------------------------------------------------------
// JSON forms: one member per field, named like it, in ascending order of
// the names; an absent text is null.

utils::JsonValue toJson(const NormResultIsolated& result);
utils::JsonValue toJson(const NormResultCounted& result);
utils::JsonValue toJson(std::span<const NormResultIsolated> results);
utils::JsonValue toJson(std::span<const NormResultCounted> results);
/// A result is never taken for an absent member of an enclosing object.
constexpr bool omitField(const NormResultIsolated&) {
  return false;
}
constexpr bool omitField(const NormResultCounted&) {
  return false;
}

}  // namespace fendo::norms

template <>
struct fendo::utils::EnumTraits<fendo::norms::NormValidity> {
  static constexpr std::string_view name = "NormValidity";
  static constexpr std::int64_t last = 4;
};
