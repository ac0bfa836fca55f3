// Collation of a section: its complete witnesses and fragments collated
// against the model, their readings merged by model positions and given
// lemmas, and a unit used up witness by witness.
#include "logic/SectionCollation.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "logic/ReadingMerge.h"
#include "types/TokenOps.h"
#include "utils/InternalError.h"
#include "utils/Utils.h"

namespace fendo::logic {

using utils::Failure;
using utils::Outcome;
using utils::Result;
using utils::Success;

namespace {

/// The alignment of a fragment's words with its model segment's, both headed
/// by the predecessor: the predecessor linked to its copy, the rest aligned
/// after it. Aligned whole, a fragment word that repeats the predecessor and
/// opens a longer common run would take the predecessor's place, and the copy
/// would read as an added word.
Alignment fragmentAlignment(KeyList segment, KeyList text) {
  if (segment.empty() || text.empty()) {
    throw utils::InternalError("A fragment collated without its predecessor");
  }
  const Alignment rest = alignKeys(segment.subspan(1), text.subspan(1));
  Alignment out{{}, rest.modelCount + 1, rest.witnessCount + 1};
  out.links.reserve(rest.links.size() + 1);
  out.links.push_back({0, 0});
  for (const Link& link : rest.links) out.links.push_back({link.model + 1, link.witness + 1});
  return out;
}

}  // namespace

Outcome<WitnessReadings> processWitnessForFragment(std::span<const std::string> elementNames,
                                                   const ModelIndex& model,
                                                   const Fragment& fragment) {
  const types::StandoffRd<std::vector<IdTok>>& anchors = fragment.val;
  const TokenView tokens = model.tokens();
  const std::optional<std::size_t> from = model.first(anchors.stRdFrom);
  const std::optional<std::size_t> to = model.last(anchors.stRdTo);
  // The predecessor must take part in the alignment, so that words the
  // fragment opens with follow it: punctuation, to-do marks and elements do not.
  std::optional<std::size_t> predecessor;
  for (std::size_t k = from.value_or(0); k-- > 0;) {
    if (tokens[k].isWord() || tokens[k].isAnchor()) {
      predecessor = k;
      break;
    }
  }
  if (!predecessor || !to || *to < *from) return Failure{{std::string(fragmentAnchorsMessage)}, {}};

  // The model from the predecessor on, with the tokens between it and the
  // fragment's start: milestones find their anchors as in a complete witness.
  std::vector<IdTok> segment;
  segment.reserve(*to + 1 - *predecessor);
  for (std::size_t k = *predecessor; k <= *to; ++k) segment.push_back(tokens[k]);
  std::vector<IdTok> witnessText;
  witnessText.reserve(anchors.stRdValue.size() + 1);
  witnessText.push_back(tokens[*predecessor]);
  witnessText.insert(witnessText.end(), anchors.stRdValue.begin(), anchors.stRdValue.end());
  const PreparedText segmentText(segment), witness(witnessText);
  return namedOutcome(segmentText,
                      collateAligned(elementNames, segmentText, nullptr, fragment.theId, witness,
                                     fragmentAlignment(segmentText.keys(), witness.keys())));
}

Outcome<WitnessReadings> processWitnessForFragment(std::span<const std::string> elementNames,
                                                   const std::vector<IdTok>& modelTokens,
                                                   const Fragment& fragment) {
  return processWitnessForFragment(elementNames, ModelIndex(modelTokens), fragment);
}

namespace {

/// The readings and milestones of a section's witnesses in their order, the
/// readings at model token positions, and the messages of all of them: every
/// witness is collated even after a failure.
struct Gathered {
  std::vector<std::vector<PlacedReading>> readings;  // one list per witness, kept where it was made
  std::vector<MilestoneAt> milestones;
  utils::Messages errors;
  utils::Messages warnings;
  bool warned = false;
  bool failed = false;

  void fail(std::string error) {
    failed = true;
    errors.push_back(std::move(error));
  }

  /// A complete witness's readings, from model word to model token positions.
  void add(std::span<const std::uint32_t> wordTokens, PlacedWitness witness) {
    if (failed) return;
    for (PlacedReading& reading : witness.readings) {
      reading.from = wordTokens[reading.from];
      reading.to = wordTokens[reading.to];
    }
    readings.push_back(std::move(witness.readings));
    std::ranges::move(witness.milestones, std::back_inserter(milestones));
  }

  /// A fragment's readings, placed at the first model tokens with their identifiers.
  void add(const EditionTokens& edition, Outcome<WitnessReadings> outcome) {
    const utils::OutcomeKind kind = outcome.kind();
    warned = warned || kind == utils::OutcomeKind::Warning;
    if (kind == utils::OutcomeKind::Failure) {
      for (std::string& e : std::move(outcome).errors()) fail(std::move(e));
    } else if (!failed) {
      WitnessReadings& value = outcome.value();
      const auto at = [&edition](const std::string& id) {
        const std::optional<std::size_t> position = edition.first(id);
        if (!position) throw utils::InternalError("A reading anchored outside its model: " + id);
        return *position;
      };
      std::vector<PlacedReading>& placed = readings.emplace_back();
      placed.reserve(value.readings.size());
      for (Reading& reading : value.readings) {
        placed.push_back({at(reading.stFrom), at(reading.stTo), std::move(reading.stValue)});
      }
      std::ranges::move(value.milestones, std::back_inserter(milestones));
    }
    for (std::string& w : std::move(outcome).warnings()) warnings.push_back(std::move(w));
  }
};

/// contractReadings and withLemma over readings at model token positions.
/// Positions stand for the identifiers at them: when no model identifier
/// repeats, readings group by positions and lemmas span them with no look-up.
std::vector<types::Standoff<Variant>> placedVariants(bool byReading, const EditionTokens& edition,
                                                     bool distinctIds,
                                                     std::vector<std::vector<PlacedReading>> readings) {
  const TokenView tokens = edition.tokens();
  const auto idAt = [tokens](std::size_t k) -> const std::string& { return types::getId(tokens[k]); };
  std::size_t count = 0;
  for (std::vector<PlacedReading>& list : readings) {
    count += list.size();
    if (distinctIds) continue;
    // The first token with an identifier stands for all tokens with it.
    for (PlacedReading& r : list) {
      r.from = *edition.first(idAt(r.from));
      r.to = *edition.first(idAt(r.to));
    }
  }
  // The readings of one anchor pair in their order: by list, then within it.
  struct Place {
    std::size_t from, to, list, reading;
    auto operator<=>(const Place&) const = default;
  };
  std::vector<Place> places;
  places.reserve(count);
  for (std::size_t l = 0; l < readings.size(); ++l) {
    for (std::size_t k = 0; k < readings[l].size(); ++k) {
      places.push_back({readings[l][k].from, readings[l][k].to, l, k});
    }
  }
  std::ranges::sort(places);
  // One entry per anchor pair, made in the order of the model positions: the
  // identifiers are copied and the lemmas read while walking the model
  // forwards, and sorting compares the copies close together.
  std::vector<types::Standoff<Variant>> entries;
  entries.reserve(places.size());
  for (std::size_t k = 0; k < places.size(); ++k) {
    const Place& place = places[k];
    if (k == 0 || places[k - 1].from != place.from || places[k - 1].to != place.to) {
      const std::string& to = idAt(place.to);
      const std::size_t end = distinctIds ? place.to : *edition.last(to);
      entries.push_back({idAt(place.from), to, Variant{edition.lemmaAt(place.from, end), {}}});
    }
    mergeOrAppendInto(byReading, std::move(readings[place.list][place.reading].reading),
                      entries.back().stValue.varRdgs);
  }
  // Entries in the code point order of their identifiers; no two have the same pair.
  return utils::sortedByPositions(std::move(entries), [](const types::Standoff<Variant>& a,
                                                         const types::Standoff<Variant>& b) {
    if (const int from = a.stFrom.compare(b.stFrom); from != 0) return from < 0;
    return a.stTo < b.stTo;
  });
}

/// How many distinct key sources to make room for in a unit whose model has
/// `tokens` tokens: words recur, so prose of n words has far fewer than n
/// forms, and a table sized for n would be mostly empty (12 MB for a section
/// of 80,000 words). The tables grow when a text has more.
std::size_t expectedKeySources(std::size_t tokens) { return tokens / 8 + 64; }

}  // namespace

PreparedUnit::PreparedUnit(const std::vector<IdStruct>& model, bool distinctIds)
    : edition_(model, distinctIds),
      numbering_(expectedKeySources(edition_.tokens().size())),
      // The edition's identifier index tells whether the model's repeat.
      model_(edition_.tokens(), numbering_, edition_.distinctIds()) {}

PreparedUnit::PreparedUnit(const CollInput& input) : PreparedUnit(input.ciModel, input.ciModelIdsDistinct) {
  witnesses_.reserve(input.ciImages.size());
  for (const Witness& witness : input.ciImages) {
    if (!witness.packedText.empty()) throw utils::InternalError("A packed witness text prepared with its unit");
    witnesses_.emplace_back(witness.witnessText, numbering_);
  }
}

Outcome<CollOutput> createEdition(bool developmentMode, std::span<const std::string> elementNames,
                                  const CollInput& input) {
  return createEdition(developmentMode, elementNames, input, PreparedUnit(input));
}

namespace {

/// createEdition; `withWitness(k, collate)` hands the prepared text of the
/// k-th witness to `collate`. `ownModel`, when given, is the input's model,
/// which the output takes instead of a copy.
template <class WithWitness>
Outcome<CollOutput> editionOf(bool developmentMode, std::span<const std::string> elementNames,
                              const CollInput& input, const PreparedUnit& unit, WithWitness&& withWitness,
                              std::vector<IdStruct>* ownModel) {
  const EditionTokens& edition = unit.edition();
  std::optional<ModelIndex> index;
  if (!elementNames.empty() || !input.ciFragments.empty()) index.emplace(edition);
  const ModelIndex* modelIndex = index ? &*index : nullptr;

  Gathered gathered;
  for (std::size_t k = 0; k < input.ciImages.size(); ++k) {
    withWitness(k, [&](const PreparedText& witness) {
      Result<PlacedWitness> placed = collateAligned(elementNames, unit.model(), modelIndex,
                                                    input.ciImages[k].witnessId, witness,
                                                    alignTexts(unit.model(), witness));
      if (placed.ok()) {
        gathered.add(unit.model().wordTokens(), std::move(placed).value());
      } else {
        gathered.fail(placed.error());
      }
    });
  }
  // Fragments are collated only when every complete witness was.
  if (!gathered.failed) {
    for (const Fragment& fragment : input.ciFragments) {
      gathered.add(edition, processWitnessForFragment(elementNames, *index, fragment));
    }
  }
  if (gathered.failed) return Failure{std::move(gathered.errors), std::move(gathered.warnings)};

  // The variants read the model's tokens where they stand, before the model moves.
  std::vector<types::Standoff<Variant>> variants =
      placedVariants(developmentMode, edition, unit.model().distinctIds(), std::move(gathered.readings));
  std::vector<IdStruct> model = ownModel != nullptr ? std::move(*ownModel) : std::vector<IdStruct>(input.ciModel);
  CollOutput output{input.ciId, input.ciSectionName, std::move(model), {}, std::move(variants),
                    std::move(gathered.milestones)};
  output.coSupport.reserve(input.ciImages.size());
  for (const Witness& witness : input.ciImages) output.coSupport.push_back(witness.witnessId);
  if (gathered.warned)
    return utils::Warning<CollOutput>{std::move(gathered.warnings), std::move(output)};
  return Success{std::move(output)};
}

/// The prepared witnesses of a unit, handed on in their order.
auto preparedWitnesses(const PreparedUnit& unit) {
  return [&unit](std::size_t k, auto&& collate) { collate(unit.witnesses()[k]); };
}

}  // namespace

Outcome<CollOutput> createEdition(bool developmentMode, std::span<const std::string> elementNames,
                                  const CollInput& input, const PreparedUnit& unit) {
  return editionOf(developmentMode, elementNames, input, unit, preparedWitnesses(unit), nullptr);
}

Outcome<CollOutput> collateUnit(bool developmentMode, std::span<const std::string> elementNames, CollInput&& input,
                                const WitnessKeysVisitor* afterWitnesses) {
  PreparedUnit unit(input.ciModel, input.ciModelIdsDistinct);
  std::vector<PreparedText> kept;
  if (afterWitnesses != nullptr) kept.reserve(input.ciImages.size());
  // Packed witnesses are unpacked in turn into one list, made once at the
  // size of the longest: a long section's lists, each made and freed in
  // turn, would scatter the memory that the process keeps.
  std::size_t longest = 0;
  for (const Witness& witness : input.ciImages) longest = std::max(longest, witness.packedText.size());
  std::vector<IdTok> unpacked;
  unpacked.reserve(longest);
  const auto oneByOne = [&](std::size_t k, auto&& collate) {
    Witness& witness = input.ciImages[k];
    // The witness's tokens live through its own turn only.
    std::vector<IdTok>* tokens = &witness.witnessText;
    if (!witness.packedText.empty()) {
      std::exchange(witness.packedText, {}).unpackInto(unpacked);
      tokens = &unpacked;
    }
    {
      PreparedText text = unit.prepare(*tokens);
      collate(text);
      if (afterWitnesses != nullptr) {
        text.dropWords();
        kept.push_back(std::move(text));
      }
    }
    if (tokens == &witness.witnessText) std::vector<IdTok>().swap(witness.witnessText);
    // Freed before the readings are merged, which is where the apparatus grows.
    if (k + 1 == input.ciImages.size()) std::vector<IdTok>().swap(unpacked);
  };
  Outcome<CollOutput> output = editionOf(developmentMode, elementNames, input, unit, oneByOne, &input.ciModel);
  if (afterWitnesses != nullptr) (*afterWitnesses)(kept);
  return output;
}

}  // namespace fendo::logic
