// The loop over the divisions of a run: each division announced, skipped or
// run in a fresh logger, its outcome reported and folded into the run's.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "logic/RunCache.h"
#include "utils/Outcome.h"
#include "utils/Parameters.h"

namespace fendo::logic {

/// Why a division is not processed.
struct Refusal {
  std::string message;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

/// For every division in order, the refusal of a processed division whose
/// edition, log, statistics or tool directory path names a file that it must
/// not write; nothing for the others. Those are the configuration file, every
/// input file of every division as configured (also of divisions that are not
/// processed and of witnesses that the options leave out), its own other
/// outputs and the outputs of every other division, compared by fileKeys. A
/// division that this run does not process may run in a process of its own:
/// its edition, log and statistics count as configured (--out-path and
/// --log-path name this run's files), its tool directory when this run
/// collates with the outside tool. Outputs may share a file written in place
/// (a device, a FIFO, Fendo's own standard output or error), as none of them
/// replaces another. Worked out for all divisions before the
/// first runs, so that no division overwrites a file that another one reads
/// or writes.
[[nodiscard]] std::vector<std::optional<Refusal>> outputClashes(const utils::RunParams& run);

/// One division on `out`: passed over silently once `combined` has failed;
/// otherwise the rule, "id = name", then "SKIPPED", or the division's log (when
/// it has no file), its elapsed time and outcome line. A refused division
/// runs nothing and writes no file, not even its log file: a log on standard
/// output gets the line "Fail: " and the refusal, and the division fails with
/// the refusal. The outside tool of a division that runs writes no file
/// that `guard` names; a `witnessSelection` warning is the division's. In
/// production mode a division with warnings fails. What the run's divisions
/// share is kept in `cache`. Gives the combined outcome after it.
[[nodiscard]] utils::Outcome<utils::Unit> divisionStep(
    utils::Outcome<utils::Unit> combined, const utils::Params& params,
    const std::optional<Refusal>& refusal, const utils::FileGuard& guard,
    const std::optional<std::string>& witnessSelection, RunCache& cache, std::ostream& out);
/// divisionStep for a division on its own: refused only for its own files.
[[nodiscard]] utils::Outcome<utils::Unit> divisionStep(utils::Outcome<utils::Unit> combined,
                                                       const utils::Params& params, std::ostream& out);

/// divisionStep over every division in order, from a Success, with the
/// refusals of outputClashes, the warnings of witnessSelectionWarning and
/// one cache for the run; each division's tool guards the files that its
/// outputs are checked against. Each FIFO that the outputs write is closed
/// once the last division that writes it has run; a run that would hold
/// more FIFOs open at once than the limit of open files leaves room for
/// fails before its first division, its message printed on `out`.
[[nodiscard]] utils::Outcome<utils::Unit> runDivisions(const utils::RunParams& run,
                                                       std::ostream& out);

}  // namespace fendo::logic
