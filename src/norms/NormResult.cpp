// Result records, the reference check, and the text and JSON forms of results.
#include "norms/NormResult.h"

#include <array>

#include "utils/Text.h"

namespace fendo::norms {

namespace {

// normValidityName indexes this array with the enumerator's numeric value and no range check, so
// the entries must keep the order of NormValidity. Missed, for instance, has the value 3 and
// selects the fourth name. A new class needs a name here and a higher `last` in EnumTraits.
constexpr std::array<std::string_view, 5> kValidityNames = {"Uncovered", "Confirmed", "Violating",
                                                            "Missed", "Neglected"};

bool isAscii(std::string_view text) {
  for (const char c : text) {
    // Without the cast, a platform with signed char would see a byte such as 0xC3 as negative and
    // take it for ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

/// Whether the reference found for a result's original form agrees with it.
bool agreesWithReference(std::string_view original, const std::optional<std::string>& manual,
                         const std::optional<std::string>& ruleBased, const Reference& reference) {
  const std::optional<std::string>& primary = reference.primary;
  if (manual) {
    // A manual form decides alone: once it is present, the rule-based form is not consulted, even
    // if that one would match.
    if (primary && sameIgnoringCase(*manual, *primary)) return true;
    // The set is ordered by exact text while membership ignores case: scan it.
    for (const std::string& secondary : reference.secondary) {
      if (sameIgnoringCase(*manual, secondary)) return true;
    }
    return false;
  }
  // A rule-based form is held against the default alone; matching one of the secondary forms does
  // not confirm it.
  if (ruleBased) return primary && sameIgnoringCase(*ruleBased, *primary);
  // With neither form the word stays as written, which agrees with a reference that has no default
  // or whose default is the word itself.
  return !primary || sameIgnoringCase(original, *primary);
}

// An absent text becomes the default JsonValue, null, and so stays distinct from a present empty
// text.
utils::JsonValue optionalText(const std::optional<std::string>& text) {
  return text ? utils::JsonValue(*text) : utils::JsonValue();
}

}  // namespace

std::string_view normValidityName(NormValidity validity) {
  return kValidityNames[static_cast<std::size_t>(validity)];
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // ASCII texts lower-case byte for byte, without building either form.
  if (isAscii(a) && isAscii(b)) {
    // Lower-casing ASCII keeps the length, so unequal sizes settle the answer, and the loop can
    // index `b` with positions of `a`.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
  }
  // A pair with just one ASCII text has to come here too, since it can still be equal: the Kelvin
  // sign U+212A lower-cases to a plain "k".
  return utils::toLower(a) == utils::toLower(b);
}

bool isNormalised(std::string_view original, const std::optional<std::string>& manual,
                  const std::optional<std::string>& ruleBased) {
  // A manual form hides the rule-based one even when it changes nothing: original "vnd", manual
  // "vnd", rule-based "und" gives false.
  const std::optional<std::string>& effective = manual ? manual : ruleBased;
  return effective && !sameIgnoringCase(*effective, original);
}

NormValidity checkReference(const std::string& original, const std::optional<std::string>& manual,
                            const std::optional<std::string>& ruleBased,
                            const NormTable& references) {
  const auto found = references.find(original);
  const bool normalised = isNormalised(original, manual, ruleBased);
  if (found == references.end()) {
    return normalised ? NormValidity::Uncovered : NormValidity::Neglected;
  }
  if (agreesWithReference(original, manual, ruleBased, found->second)) {
    return NormValidity::Confirmed;
  }
  // Take a reference for "drey" with the default "drei" and no secondary forms. Rule-based "Drei"
  // is Confirmed, as case is ignored; manual "dry" is Violating; a result with neither form is
  // Missed, because the word should have changed and did not.
  return normalised ? NormValidity::Violating : NormValidity::Missed;
}

void showsPrec(std::string& out, int prec, const NormResultIsolated& result) {
  utils::RecordForm(out, prec, "NormResultIsolated")
      .field("nri_t0", result.nri_t0)
      .field("nri_tm", result.nri_tm)
      .field("nri_tr", result.nri_tr);
}

void showsPrec(std::string& out, int prec, const NormResultCounted& result) {
  utils::RecordForm(out, prec, "NormResultCounted")
      .field("nrc_t0", result.nrc_t0)
      .field("nrc_tm", result.nrc_tm)
      .field("nrc_tr", result.nrc_tr)
      .field("nrc_n", result.nrc_n);
}

void showsPrec(std::string& out, int /*prec*/, NormValidity validity) {
  out += normValidityName(validity);
}

utils::JsonValue toJson(const NormResultIsolated& result) {
  return utils::JsonValue(utils::JsonValue::Object{
      {"nri_t0", utils::JsonValue(result.nri_t0)},
      {"nri_tm", optionalText(result.nri_tm)},
      {"nri_tr", optionalText(result.nri_tr)},
  });
}

utils::JsonValue toJson(const NormResultCounted& result) {
  // The members are listed by hand in ascending order of their names, which puts the count first
  // here although it is the last field of the record.
  return utils::JsonValue(utils::JsonValue::Object{
      {"nrc_n", utils::JsonValue(utils::JsonNumber(result.nrc_n))},
      {"nrc_t0", utils::JsonValue(result.nrc_t0)},
      {"nrc_tm", optionalText(result.nrc_tm)},
      {"nrc_tr", optionalText(result.nrc_tr)},
  });
}

namespace {
// Serves both span overloads below; the element type selects the matching toJson, and the results
// keep their order.
template <typename R>
utils::JsonValue arrayOf(std::span<const R> results) {
  utils::JsonValue::Array array;
  array.reserve(results.size());
  for (const R& result : results) array.push_back(toJson(result));
  return utils::JsonValue(std::move(array));
}
}  // namespace

utils::JsonValue toJson(std::span<const NormResultIsolated> results) {
  return arrayOf(results);
}
utils::JsonValue toJson(std::span<const NormResultCounted> results) {
  return arrayOf(results);
}

}  // namespace fendo::norms
