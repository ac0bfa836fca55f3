// Collation of one witness against a model: findings to readings at model
// word positions, milestones from the alignment, and the count of readings
// that the pairwise comparison needs.
#include "logic/WitnessCollation.h"

#include <utility>
#include <variant>

#include "logic/Collate.h"

namespace fendo::logic {

using utils::Failure;
using utils::Outcome;
using utils::Result;
using utils::Success;

namespace {

/// The failure text of a witness with a finding outside its word lists.
std::string witnessMessage(const std::string& lookup) {
  return std::string(processWitnessPrefix) + lookup;
}

}  // namespace

// The precedence argument is ignored because the pair always brings its own parentheses; both
// parts are shown at precedence 0, since the comma and parentheses already delimit them.
void showsPrec(std::string& out, int, const WitnessReadings& result) {
  out += '(';
  utils::showsPrec(out, 0, result.readings);
  out += ',';
  utils::showsPrec(out, 0, result.milestones);
  out += ')';
}

// Walks the findings with the same check and the same skip as collateAligned, so both stop at the
// same first misfit with the same text. A change to either loop must be made in the other, or the
// counts drift from the readings.
Outcome<std::int64_t> countReadings(const PreparedText& model, const PreparedText& witness) {
  std::int64_t count = 0;
  // Congruences give no reading and always fit.
  for (const Finding& finding : variations(alignTexts(model, witness))) {
    if (auto outside = findingMisfit(finding, model.size(), witness.size())) {
      return Failure{{witnessMessage(*outside)}, {}};
    }
    if (!std::holds_alternative<Congruence>(finding)) ++count;
  }
  return Success{count};
}

// The alignment must be of this model and this witness, in that order, since its findings are
// checked against their word counts. The first misfit discards the readings placed so far, so a
// caller gets a whole result or only the failure text.
Result<PlacedWitness> collateAligned(std::span<const std::string> elementNames, const PreparedText& model,
                                     const ModelIndex* modelIndex, std::string_view siglum,
                                     const PreparedText& witness, const Alignment& alignment) {
  const std::vector<Finding> findings = variations(alignment);
  PlacedWitness out;
  // An upper bound: congruences are counted here but skipped below.
  out.readings.reserve(findings.size());
  for (const Finding& finding : findings) {
    // Checked before placing, so placeFinding only gets findings that fit both word lists.
    if (auto outside = findingMisfit(finding, model.words().size(), witness.words().size())) {
      return Result<PlacedWitness>::failure(witnessMessage(*outside));
    }
    // For example, a congruence, one other finding and a congruence leave one reading here, and
    // countReadings gives 1.
    if (std::holds_alternative<Congruence>(finding)) continue;
    out.readings.push_back(placeFinding(finding, model.words().size(), witness.words(), siglum));
  }
  out.milestones = alignedMilestones(elementNames, modelIndex, model, alignment, witness);
  return Result<PlacedWitness>::success(std::move(out));
}

// The model must be the one collateAligned was given, because the readings still hold positions in
// its words.
Outcome<WitnessReadings> namedOutcome(const PreparedText& model, Result<PlacedWitness> placed) {
  if (!placed.ok()) return Failure{{placed.error()}, {}};
  WitnessReadings out{{}, std::move(placed.value().milestones)};
  out.readings.reserve(placed.value().readings.size());
  for (PlacedReading& reading : placed.value().readings) {
    out.readings.push_back(namedReading(model.words(), std::move(reading)));
  }
  return Success{std::move(out)};
}

Outcome<WitnessReadings> processPrepared(std::span<const std::string> elementNames,
                                         const PreparedText& model, const ModelIndex* modelIndex,
                                         std::string_view siglum, const PreparedText& witness) {
  // The temporary alignment lives until the whole expression ends, so collateAligned can take it
  // by reference.
  return namedOutcome(model, collateAligned(elementNames, model, modelIndex, siglum, witness,
                                            alignTexts(model, witness)));
}

Outcome<WitnessReadings> processWitness(std::span<const std::string> elementNames,
                                        const std::vector<IdTok>& modelTokens,
                                        const Witness& witness) {
  return processPrepared(elementNames, PreparedText(modelTokens), nullptr, witness.witnessId,
                         PreparedText(witness.witnessText));
}

}  // namespace fendo::logic
