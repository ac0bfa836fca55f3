// Pairwise comparison of the witnesses of a division: how many variant
// readings every two witnesses give when one stands in for the model.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "logic/Types.h"
#include "logic/PreparedText.h"
#include "utils/Logging.h"
#include "utils/Table.h"

namespace fendo::logic {

/// Readings per (model witness, compared witness); in every key the first
/// siglum sorts after the second.
using Comparisons = utils::Table2D;

/// Collates every two witnesses of a unit with distinct sigla once, the one
/// whose siglum sorts later as the model, and counts the readings (0 kept).
/// None when any pair fails to collate; later pairs are then not collated.
[[nodiscard]] std::optional<Comparisons> compareWitnesses(const std::vector<Witness>& witnesses);
/// compareWitnesses over the witnesses' texts prepared beforehand, one per
/// witness and in their order.
[[nodiscard]] std::optional<Comparisons> compareWitnesses(const std::vector<Witness>& witnesses,
                                                          std::span<const PreparedText> texts);

/// Adds the counts of one unit to the division's sum, key by key.
void addComparisons(Comparisons& sum, const Comparisons& unit);

/// The step "compare witnesses pairwise": its start line, the counts as a
/// table at Info under "Variants resulting from pairwise comparison", its end line.
void logComparisons(utils::Logger& log, const Comparisons& counts);

}  // namespace fendo::logic
