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

/// Why a division is not processed, and whether its log file is one of the
/// files that the refusal protects (it is then left alone).
struct Refusal {
  std::string message;
  bool logClashes = false;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

/// For every division in order, the refusal of a processed division whose
/// edition, log or statistics path names one of its input files or another
/// of its outputs, or an input or output of another processed division
/// (links and hard links resolved); nothing for the others. Worked out for
/// all divisions before the first runs, so that no division overwrites a
/// file that a later one reads or writes.
[[nodiscard]] std::vector<std::optional<Refusal>> outputClashes(const std::vector<utils::Params>& divisions);

/// One division on `out`: passed over silently once `combined` has failed;
/// otherwise the rule, "id = name", then "SKIPPED", or the division's log (when
/// it has no file), its elapsed time and outcome line. A refused division
/// runs nothing: its log gets the line "Fail: " and the refusal (unless the
/// log file is one of the clashing files) and it fails with the refusal. In
/// production mode a division with warnings fails. Gives the combined outcome after it.
[[nodiscard]] utils::Outcome<utils::Unit> divisionStep(utils::Outcome<utils::Unit> combined,
                                                       const utils::Params& params,
                                                       const std::optional<Refusal>& refusal,
                                                       std::ostream& out);
/// divisionStep for a division on its own: refused only for its own files.
[[nodiscard]] utils::Outcome<utils::Unit> divisionStep(utils::Outcome<utils::Unit> combined,
                                                       const utils::Params& params, std::ostream& out);

/// divisionStep over every division in order, from a Success, with the
/// refusals of outputClashes.
[[nodiscard]] utils::Outcome<utils::Unit> runDivisions(const std::vector<utils::Params>& divisions,
                                                       std::ostream& out);

}  // namespace fendo::logic
