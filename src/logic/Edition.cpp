// Assembly of a division's edition from its collation output and notes.
#include "logic/Edition.h"

#include <iterator>

namespace fendo::logic {

// Turns a division's collated units and notes into one edition, moving the texts and lists so that
// the input is used up. Variants and milestones are first gathered from all units into
// division-wide lists, then sorted and given identifiers. What is left of each unit becomes a
// section, in unit order.
EdSection buildEditionSection(CollOutput unit) {
  return EdSection{std::move(unit.coId), std::move(unit.coSectionName),
                   std::move(unit.coEdition), std::move(unit.coSupport)};
}

namespace {

// Moves every unit's list of the given field into one list, unit after unit.
template <class V, class Field>
std::vector<types::Standoff<V>> joinUnits(std::vector<CollOutput>& units, Field field) {
  std::size_t size = 0;
  // Summing first lets one reservation hold everything: lists of 2, 0 and 3 entries reserve 5.
  for (const CollOutput& unit : units) size += (unit.*field).size();
  std::vector<types::Standoff<V>> joined;
  joined.reserve(size);
  for (CollOutput& unit : units) {
    auto& list = unit.*field;
    joined.insert(joined.end(), std::make_move_iterator(list.begin()),
                  std::make_move_iterator(list.end()));
    // Moving out of the entries leaves their hollow shells in the unit's list, so they are dropped
    // here.
    list.clear();
  }
  return joined;
}

template <class V>
std::vector<types::WithId<types::Standoff<V>>> orderAndNumber(
    std::vector<types::Standoff<V>> entries, const std::string& divisionId, std::string kind) {
  // Sorting must come first, since the identifiers are attached to the list in the order it has
  // then.
  sortEntries(entries);
  return countWithPrefixes({divisionId, std::move(kind)}, std::move(entries));
}

}  // namespace

TeiEdition buildEdition(std::optional<std::string> revision, DeepCollOutput output,
                        std::vector<types::Standoff<types::BasicNote>> notes) {
  TeiEdition edition;
  edition.teiEdGitRevision = std::move(revision);
  edition.teiEdDivision = std::move(output.dcoDivision);
  edition.teiEdDivisionId = std::move(output.dcoDivisionId);
  edition.teiEdDivisionNr = output.dcoDivisionNr;
  std::vector<CollOutput>& units = output.dcoCollOutputs;
  // The prefix is read from the edition, because the identifier in `output` has already been moved
  // away.
  edition.teiEdVariants = orderAndNumber(joinUnits<Variant>(units, &CollOutput::coVariants),
                                         edition.teiEdDivisionId, "var");
  edition.teiEdMilestones =
      orderAndNumber(joinUnits<Milestone>(units, &CollOutput::coMetadata),
                     edition.teiEdDivisionId, "milestones");
  edition.teiEdApps = orderAndNumber(std::move(notes), edition.teiEdDivisionId, "app");
  edition.teiEdText.reserve(units.size());
  for (CollOutput& unit : units) edition.teiEdText.push_back(buildEditionSection(std::move(unit)));
  return edition;
}

}  // namespace fendo::logic
