// Collation of one witness against a model with Fendo's own aligner: the
// witness's words aligned with the model's by comparison keys, one variant
// reading per finding, and the milestones of its listed elements.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logic/aligner/Align.h"
#include "logic/Milestones.h"
#include "logic/PreparedText.h"
#include "logic/Readings.h"
#include "logic/Types.h"
#include "utils/Outcome.h"
#include "utils/Result.h"

namespace fendo::logic {

/// What one witness reads otherwise than the model, and its milestones.
struct WitnessReadings {
  std::vector<Reading> readings;  // one per finding that is not a congruence, in finding order
  std::vector<MilestoneAt> milestones;  // in witness order

  friend bool operator==(const WitnessReadings&, const WitnessReadings&) = default;
};

/// The pair form "(readings,milestones)".
void showsPrec(std::string& out, int prec, const WitnessReadings& result);

/// The failure text of a witness whose findings cannot all become readings:
/// this prefix, then the look-up message.
inline constexpr std::string_view processWitnessPrefix = "processWitness:\n";

/// Aligns the witness with the model by comparison keys, turns every finding
/// into a reading and places the witness's listed elements as milestones.
/// Success, or a Failure whose one error is "processWitness:\n" and the
/// look-up message; never a Warning. The collation prepares every text once
/// and takes processPrepared or collateAligned; only the tests call this form.
[[nodiscard]] utils::Outcome<WitnessReadings> processWitness(
    std::span<const std::string> elementNames, const std::vector<IdTok>& modelTokens,
    const Witness& witness);

/// processWitness over texts prepared once. `modelIndex`, when given, indexes
/// `model`'s tokens and serves the milestones; else it is made when needed.
[[nodiscard]] utils::Outcome<WitnessReadings> processPrepared(
    std::span<const std::string> elementNames, const PreparedText& model,
    const ModelIndex* modelIndex, std::string_view siglum, const PreparedText& witness);

/// The number of readings processPrepared gives for two prepared texts, or
/// its failure, without building them: what the pairwise comparison counts.
[[nodiscard]] utils::Outcome<std::int64_t> countReadings(const PreparedText& model,
                                                         const PreparedText& witness);

/// What collating one witness gives before its readings' anchors are named:
/// a section merges the readings of all its witnesses by model positions.
struct PlacedWitness {
  std::vector<PlacedReading> readings;  // at model word positions, in finding order
  std::vector<MilestoneAt> milestones;
};

/// The readings and milestones of a witness given its alignment with the
/// model, the readings at model word positions; the failure text on failure.
/// `modelIndex` as for processPrepared.
[[nodiscard]] utils::Result<PlacedWitness> collateAligned(std::span<const std::string> elementNames,
                                                          const PreparedText& model, const ModelIndex* modelIndex,
                                                          std::string_view siglum, const PreparedText& witness,
                                                          const Alignment& alignment);

/// The outcome of collateAligned, its readings anchored at the identifiers of
/// the model's words.
[[nodiscard]] utils::Outcome<WitnessReadings> namedOutcome(const PreparedText& model,
                                                           utils::Result<PlacedWitness> placed);

}  // namespace fendo::logic
