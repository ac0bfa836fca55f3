// Case classes of word forms and the transfer of a word's case class onto
// the normal form that the rules found for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/Enumeration.h"

namespace fendo::norms {

/// How a word form is capitalised, decided by its leading run of upper-case
/// (Lu or Lt) code points and, for runs of one or two, its length.
enum class Case : std::uint8_t {
  AllLower,  // no leading upper-case character; the empty form too
  FstUpper,  // one leading upper-case character, and more characters follow
  TwoUpper,  // two leading upper-case characters, and more characters follow
  AllUpper,  // only upper-case characters, or three or more leading ones
};

std::string_view caseName(Case c);

/// The case class of a word form.
Case caseOf(std::string_view word);

/// The first code point by the simple upper-case mapping (ß and ǆ stay one
/// character: ß, Ǆ), the rest by the full lower-case mapping.
std::string capitalise(std::string_view word);

/// `target` in the case class of `original`; the target's own case is ignored.
std::string applyCase(std::string_view original, std::string_view target);

}  // namespace fendo::norms

template <>
struct fendo::utils::EnumTraits<fendo::norms::Case> {
  static constexpr std::string_view name = "Case";
  static constexpr std::int64_t last = 3;
};
