// The edition of a division: its text sections and its apparatus entries of
// variants, milestones and standoff notes, ordered and numbered, assembled
// from the division's collation output and standoff notes.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logic/Types.h"
#include "types/Class.h"
#include "types/Standoff.h"
#include "utils/Utils.h"

namespace fendo::logic {

/// The text of one collation unit: its model text with an identifier on
/// every token and range, and the sigla of the witnesses collated with it.
struct EdSection {
  std::string esSectionId;
  std::string esSectionName;
  std::vector<IdStruct> edText;
  std::vector<std::string> esSupport;
};

/// Numbered apparatus entries: the entry identifier with the annotation as it came in.
using IdVariant = types::WithId<types::Standoff<Variant>>;
using IdMilestone = types::WithId<types::Standoff<Milestone>>;
using IdNote = types::WithId<types::Standoff<types::BasicNote>>;

/// Everything the TEI document of one division holds.
struct TeiEdition {
  std::optional<std::string> teiEdGitRevision;
  std::string teiEdDivision;
  std::string teiEdDivisionId;
  std::optional<float> teiEdDivisionNr;
  std::vector<EdSection> teiEdText;
  std::vector<IdVariant> teiEdVariants;
  std::vector<IdMilestone> teiEdMilestones;
  std::vector<IdNote> teiEdApps;
};

/// The section of one collation unit; its variants and milestones stay out.
[[nodiscard]] EdSection buildEditionSection(CollOutput unit);

/// The edition of a division: sections in unit order; the variants and the
/// milestones of all units and the notes each joined, put in entry order and
/// numbered "<division id>-var-N", "-milestones-N" and "-app-N". The
/// collation output is taken by value so that a caller done with it moves
/// its texts in instead of copying them.
[[nodiscard]] TeiEdition buildEdition(std::optional<std::string> revision, DeepCollOutput output,
                                      std::vector<types::Standoff<types::BasicNote>> notes);

/// Entry order: by the to identifier, then the from identifier, both
/// compared as texts (code point by code point, no numeric reading); stable,
/// so entries over the same span keep their order.
template <class V>
void sortEntries(std::vector<types::Standoff<V>>& entries);

/// The values in order, each under the identifier made of the prefixes and
/// its position from 1, joined by "-": {"d1", "var"} gives "d1-var-1", ...
template <class V>
[[nodiscard]] std::vector<types::WithId<V>> countWithPrefixes(
    const std::vector<std::string>& prefixes, std::vector<V> values);

// ---------------------------------------------------------------------------

template <class V>
void sortEntries(std::vector<types::Standoff<V>>& entries) {
  // A long section has tens of thousands of entries.
  using Entry = types::Standoff<V>;
  entries = utils::sortedByPositions(std::move(entries), [](const Entry& a, const Entry& b) {
    if (const int to = a.stTo.compare(b.stTo); to != 0) return to < 0;
    return a.stFrom < b.stFrom;
  });
}

template <class V>
std::vector<types::WithId<V>> countWithPrefixes(const std::vector<std::string>& prefixes,
                                                std::vector<V> values) {
  std::string stem;
  for (const std::string& prefix : prefixes) {
    stem += prefix;
    stem += '-';
  }
  std::vector<types::WithId<V>> out;
  out.reserve(values.size());
  for (std::size_t n = 0; n < values.size(); ++n) {
    out.push_back(types::WithId<V>{stem + std::to_string(n + 1), std::move(values[n])});
  }
  return out;
}

}  // namespace fendo::logic
