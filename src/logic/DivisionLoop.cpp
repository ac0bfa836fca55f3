// The loop over the divisions of a run.
#include "logic/DivisionLoop.h"

#include <sys/stat.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "logic/DivisionPipeline.h"
#include "utils/IO.h"
#include "utils/InternalError.h"
#include "utils/Logging.h"
#include "utils/OutputFile.h"
#include "utils/Utils.h"

namespace fendo::logic {

namespace {

using utils::GuardedFile;
using utils::Outcome;
using utils::Params;
using utils::ParamsFile;
using utils::RunParams;
using utils::Unit;

/// The configuration file belongs to no division.
constexpr std::size_t kNoDivision = static_cast<std::size_t>(-1);

struct RunFile {
  std::size_t division;  // kNoDivision for the configuration file
  ParamsFile file;
  bool toolDirectory = false;
  // An output written where it stands (a device, a FIFO, a console stream):
  // outputs that share it all reach it, and none replaces another.
  bool inPlace = false;
};

std::string clashMessage(const ParamsFile& output, const GuardedFile& other) {
  return "The " + utils::describeParamsFile(output) + " names the same file as the " +
         utils::describeGuardedFile(other) +
         ". The division is not processed, so that no file is overwritten.";
}

/// Every file of a run, looked up on the file system once, before any division runs: the
/// configuration file, then for each division its inputs as configured, its outputs and its tool
/// directory.
class RunFiles {
 public:
  explicit RunFiles(const RunParams& run)
      : run_(run), toolDirectories_(run.divisions.size()), outputs_(run.divisions.size()) {
    if (run.configured.size() != run.divisions.size()) {
      throw utils::InternalError("a run has " + std::to_string(run.configured.size()) +
                                 " configured divisions but " +
                                 std::to_string(run.divisions.size()) + " divisions");
    }
    if (run.configPath) add(kNoDivision, {utils::configurationRole, &*run.configPath, true});
    for (std::size_t d = 0; d < run.divisions.size(); ++d) {
      // Inputs as configured: a witness that --wit leaves out keeps its file.
      for (const ParamsFile& file : utils::paramsFiles(run.configured[d])) {
        if (file.isInput) add(d, file);
      }
      // A division that this run does not process may run in a process of its own and write
      // its outputs as configured: --out-path and --log-path name the files of this run.
      const Params& params = run.divisions[d];
      const Params& writer = params.processFlag ? params : run.configured[d];
      outputs_[d].first = files_.size();
      for (const ParamsFile& file : utils::paramsFiles(writer)) {
        if (!file.isInput) add(d, file);
      }
      if (params.collateX) {
        toolDirectories_[d] = collateXDirectory(writer.outputPath);
        add(d, {"collateX", &toolDirectories_[d], false}, true);
      }
      outputs_[d].second = files_.size();
    }
  }

  /// The outputs against the division's own inputs and earlier outputs
  /// first, then against the configuration file, then against the files of
  /// the other divisions in their order. Divisions share tool directories.
  [[nodiscard]] std::optional<Refusal> refusal(std::size_t d) const {
    if (!run_.divisions[d].processFlag) return std::nullopt;
    const auto firstClash = [&](const auto& clashes) -> std::optional<Refusal> {
      for (std::size_t k = outputs_[d].first; k < outputs_[d].second; ++k) {
        for (const std::size_t other : index_.sameFile(k)) {
          // Only inputs are protected where outputs are written in place.
          if (files_[k].inPlace && !files_[other].file.isInput) continue;
          if (clashes(files_[k], files_[other], other < k)) {
            return Refusal{clashMessage(files_[k].file, guarded(files_[other], d))};
          }
        }
      }
      return std::nullopt;
    };
    std::optional<Refusal> found =
        firstClash([d](const RunFile&, const RunFile& other, bool before) {
          return other.division == d && before;
        });
    if (!found) {
      found = firstClash(
          [](const RunFile&, const RunFile& other, bool) { return other.division == kNoDivision; });
    }
    if (!found) {
      found = firstClash([d](const RunFile& output, const RunFile& other, bool) {
        return other.division != d && other.division != kNoDivision &&
               !(output.toolDirectory && other.toolDirectory);
      });
    }
    return found;
  }

  /// Every refusal, worked out before the first division writes anything.
  [[nodiscard]] std::vector<std::optional<Refusal>> refusals() const {
    std::vector<std::optional<Refusal>> all;
    all.reserve(run_.divisions.size());
    for (std::size_t d = 0; d < run_.divisions.size(); ++d) all.push_back(refusal(d));
    return all;
  }

  /// What the outside tool of division `d` must not write: the files that
  /// refusal checks its outputs against, its own first, then the
  /// configuration file, then those of the other divisions in their order.
  /// The guard must not outlive this table.
  [[nodiscard]] utils::FileGuard guard(std::size_t d) const {
    return [this, d](const std::string& path) -> std::optional<GuardedFile> {
      const auto rank = [d](std::size_t division) {
        return division == d ? 0 : division == kNoDivision ? 1 : 2;
      };
      const RunFile* best = nullptr;
      for (const std::size_t position : index_.find(path)) {
        const RunFile& file = files_[position];
        if (file.toolDirectory) continue;
        if (best == nullptr || rank(file.division) < rank(best->division)) best = &file;
      }
      if (best == nullptr) return std::nullopt;
      return guarded(*best, d);
    };
  }

 private:
  void add(std::size_t division, ParamsFile file, bool toolDirectory = false) {
    index_.add(*file.path);
    const bool inPlace = !file.isInput && !toolDirectory && utils::writtenInPlace(*file.path);
    files_.push_back({division, file, toolDirectory, inPlace});
  }

  /// The file as division `d` sees it: its own, the configuration, or another division's.
  [[nodiscard]] GuardedFile guarded(const RunFile& file, std::size_t d) const {
    const bool foreign = file.division != d && file.division != kNoDivision;
    return {file.file, foreign ? &run_.divisions[file.division].divisionIdentifier : nullptr};
  }

  const RunParams& run_;
  // The tool directories live here while the files point at them.
  std::vector<std::string> toolDirectories_;
  // The positions of each division's outputs in `files_`, from first to past the last.
  std::vector<std::pair<std::size_t, std::size_t>> outputs_;
  std::vector<RunFile> files_;
  utils::FileIndex index_;
};

Outcome<Unit> runPipeline(const Params& params, const std::optional<Refusal>& refusal,
                          const utils::FileGuard& guard,
                          const std::optional<std::string>& witnessSelection, RunCache& cache,
                          std::ostream& out) {
  if (refusal) {
    // The refusal protects every file, the division's own log file included;
    // a log on standard output tells it.
    if (!params.logFilePath) {
      utils::runWithLogger(
          utils::LogMode::stdOut(), params.logLevel,
          [&refusal](utils::Logger& log) { log.logFail(refusal->message); }, &out);
    }
    return utils::Failure{{refusal->message}, {}};
  }
  const utils::LogMode mode =
      params.logFilePath ? utils::LogMode::toFile(*params.logFilePath) : utils::LogMode::stdOut();
  return utils::runWithLogger(
      mode, params.logLevel,
      [&params, &guard, &witnessSelection, &cache](utils::Logger& log) {
        // Nothing reads a division's edition once its file is written.
        return processDivision(log, params, guard, cache, witnessSelection)
            .replaceValue(utils::unit);
      },
      &out, &cache.fifos);
}

/// What a division opens at once besides the FIFOs that the run holds: an
/// input file, a temporary file beside an output, a device, the pipes of a
/// child (git, the outside tool), with room to spare.
constexpr std::size_t kDivisionDescriptors = 10;

/// Plans in `fifos` the last division that writes each FIFO, of the
/// divisions that run, so that each is closed once that division ends. Gives
/// the failure of a run that would hold more FIFOs open at once than the
/// limit of open files leaves room for: found now, it fails no division
/// halfway, and no other file's open is blamed.
std::optional<std::string> planFifos(const RunParams& run,
                                     const std::vector<std::optional<Refusal>>& refusals,
                                     utils::HeldFifos& fifos) {
  // Each FIFO's first and last writer; divisions come in order.
  std::map<std::pair<dev_t, ino_t>, std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t d = 0; d < run.divisions.size(); ++d) {
    const Params& params = run.divisions[d];
    if (!params.processFlag || refusals[d]) continue;
    for (const ParamsFile& file : utils::paramsFiles(params)) {
      if (file.isInput) continue;
      const std::optional<struct stat> fifo = utils::heldFifoAt(*file.path);
      if (!fifo) continue;
      fifos.plan(*fifo, d);
      spans.try_emplace({fifo->st_dev, fifo->st_ino}, d, d).first->second.second = d;
    }
  }
  if (spans.empty()) return std::nullopt;
  // The FIFOs held while a division runs: those it or an earlier one opened
  // and it or a later one writes.
  std::vector<std::size_t> opened(run.divisions.size() + 1);
  std::vector<std::size_t> closed(run.divisions.size() + 1);
  for (const auto& [fifo, span] : spans) {
    ++opened[span.first];
    ++closed[span.second + 1];
  }
  std::size_t held = 0;
  std::size_t peak = 0;
  std::size_t peakDivision = 0;
  for (std::size_t d = 0; d < run.divisions.size(); ++d) {
    held = held + opened[d] - closed[d];
    if (held > peak) {
      peak = held;
      peakDivision = d;
    }
  }
  const std::optional<std::size_t> room = utils::descriptorRoom();
  const std::optional<std::size_t> limit = utils::descriptorLimit();
  if (!room || !limit) return std::nullopt;
  const std::size_t forFifos = *room > kDivisionDescriptors ? *room - kDivisionDescriptors : 0;
  if (peak <= forFifos) return std::nullopt;
  return "The run must hold " + std::to_string(peak) + " FIFOs open at once, in division " +
         run.divisions[peakDivision].divisionIdentifier + ", but the limit of open files (" +
         std::to_string(*limit) + ") leaves room for " + std::to_string(forFifos) +
         ". A FIFO stays open from the first division that writes it to the last one: raise the "
         "limit (ulimit -n), or let each FIFO be written by divisions that follow one another. "
         "No division is processed.";
}

}  // namespace

std::vector<std::optional<Refusal>> outputClashes(const RunParams& run) {
  return RunFiles(run).refusals();
}

Outcome<Unit> divisionStep(Outcome<Unit> combined, const Params& params,
                           const std::optional<Refusal>& refusal, const utils::FileGuard& guard,
                           const std::optional<std::string>& witnessSelection, RunCache& cache,
                           std::ostream& out) {
  if (combined.isFailure()) return combined;
  out << std::string(33, '-') << '\n' << params.divisionIdentifier << " = " << params.divisionName << '\n';
  if (!params.processFlag) {
    out << "SKIPPED\n";
    return combined;
  }
  const utils::Clock::time_point start = utils::Clock::now();
  Outcome<Unit> outcome = runPipeline(params, refusal, guard, witnessSelection, cache, out);
  out << utils::inSeconds(start, utils::Clock::now()) << '\n';
  utils::printOutcome(outcome, out);
  if (outcome.isWarning() && !params.developmentMode) {
    out << "FAIL on warning (production mode)\n";
    return utils::failWarning(std::move(outcome));
  }
  return utils::combine(std::move(combined), std::move(outcome));
}

Outcome<Unit> divisionStep(Outcome<Unit> combined, const Params& params, std::ostream& out) {
  const RunParams run{.configPath = std::nullopt, .configured = {params}, .divisions = {params}};
  const RunFiles files(run);
  RunCache cache;
  return divisionStep(std::move(combined), params, files.refusal(0), files.guard(0), std::nullopt,
                      cache, out);
}

Outcome<Unit> runDivisions(const RunParams& run, std::ostream& out) {
  const RunFiles files(run);
  const std::vector<std::optional<Refusal>> refusals = files.refusals();
  // Freed, with the memo of the forms met, when the run ends.
  RunCache cache;
  if (const std::optional<std::string> problem = planFifos(run, refusals, cache.fifos)) {
    out << *problem << '\n';
    return utils::Failure{{*problem}, {}};
  }
  Outcome<Unit> combined = utils::Success{utils::unit};
  for (std::size_t d = 0; d < run.divisions.size(); ++d) {
    combined = divisionStep(std::move(combined), run.divisions[d], refusals[d], files.guard(d),
                            utils::witnessSelectionWarning(run, d), cache, out);
    // A FIFO that no later division writes is let go: its reader sees its
    // end, and the run never holds more FIFOs than it needs.
    cache.fifos.endStep(d);
  }
  return combined;
}

}  // namespace fendo::logic
