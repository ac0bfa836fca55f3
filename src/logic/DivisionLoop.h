// The loop over the divisions of a run: each division announced, skipped or
// run in a fresh logger, its outcome reported and folded into the run's.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "utils/Outcome.h"
#include "utils/Parameters.h"

namespace fendo::logic {

/// The refusal of a division whose edition, log or statistics path names one
/// of its input files or another of its outputs (links and hard links
/// resolved); nothing when every output has a file of its own.
[[nodiscard]] std::optional<std::string> outputClash(const utils::Params& params);

/// One division on `out`: passed over silently once `combined` has failed;
/// otherwise the rule, "id = name", then "SKIPPED", or the division's log (when
/// it has no file), its elapsed time and outcome line. In production mode a
/// division with warnings fails. Gives the combined outcome after it.
[[nodiscard]] utils::Outcome<utils::Unit> divisionStep(utils::Outcome<utils::Unit> combined,
                                                       const utils::Params& params, std::ostream& out);

/// divisionStep over every division in order, from a Success.
[[nodiscard]] utils::Outcome<utils::Unit> runDivisions(const std::vector<utils::Params>& divisions,
                                                       std::ostream& out);

}  // namespace fendo::logic
