// The loop over the divisions of a run.
#include "logic/DivisionLoop.h"

#include <ostream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "logic/DivisionPipeline.h"
#include "utils/IO.h"
#include "utils/InternalError.h"
#include "utils/Logging.h"
#include "utils/Utils.h"

namespace fendo::logic {

namespace {

using utils::Outcome;
using utils::Params;
using utils::Unit;

using NamedPath = utils::ParamsFile;

struct KeyedPath {
  std::size_t division;
  NamedPath path;
  std::string key;
};

std::string clashMessage(const NamedPath& output, const KeyedPath& other, const Params* otherDivision) {
  std::string message = "The " + utils::describeParamsFile(output) + " names the same file as the " +
                        utils::describeParamsFile(other.path);
  if (otherDivision != nullptr) message += " of division " + otherDivision->divisionIdentifier;
  return message + ". The division is not processed, so that no file is overwritten.";
}

Outcome<Unit> runPipeline(const Params& params, const std::optional<Refusal>& refusal, std::ostream& out) {
  const utils::LogMode mode =
      params.logFilePath ? utils::LogMode::toFile(*params.logFilePath) : utils::LogMode::stdOut();
  if (refusal) {
    // The refusal is told in the log too, unless the log is a file it protects.
    if (!refusal->logClashes) {
      utils::runWithLogger(
          mode, params.logLevel, [&refusal](utils::Logger& log) { log.logFail(refusal->message); }, &out);
    }
    return utils::Failure{{refusal->message}, {}};
  }
  return utils::runWithLogger(
      mode, params.logLevel, [&params](utils::Logger& log) {
        // Nothing reads a division's edition once its file is written.
        return processDivision(log, params).replaceValue(utils::unit);
      },
      &out);
}

}  // namespace

std::vector<std::optional<Refusal>> outputClashes(const std::vector<Params>& divisions) {
  std::vector<KeyedPath> paths;
  std::unordered_map<std::string, std::vector<std::size_t>> byKey;  // positions in `paths`, in order
  std::vector<std::size_t> firstOutput(divisions.size(), 0);
  for (std::size_t d = 0; d < divisions.size(); ++d) {
    if (!divisions[d].processFlag) continue;
    bool outputs = false;  // the inputs come first
    for (const NamedPath& path : utils::paramsFiles(divisions[d])) {
      if (!path.isInput && !outputs) {
        outputs = true;
        firstOutput[d] = paths.size();
      }
      std::string key = utils::fileIdentity(*path.path);
      byKey[key].push_back(paths.size());
      paths.push_back({d, path, std::move(key)});
    }
  }

  std::vector<std::optional<Refusal>> refusals(divisions.size());
  for (std::size_t d = 0; d < divisions.size(); ++d) {
    if (!divisions[d].processFlag) continue;
    // The outputs against the division's own inputs and earlier outputs
    // first, then against the files of the other divisions in their order.
    const auto firstClash = [&](bool own) -> std::optional<std::string> {
      for (std::size_t k = firstOutput[d]; k < paths.size() && paths[k].division == d; ++k) {
        for (const std::size_t other : byKey[paths[k].key]) {
          if (own && paths[other].division == d && other < k) {
            return clashMessage(paths[k].path, paths[other], nullptr);
          }
          if (!own && paths[other].division != d) {
            return clashMessage(paths[k].path, paths[other], &divisions[paths[other].division]);
          }
        }
      }
      return std::nullopt;
    };
    std::optional<std::string> message = firstClash(true);
    if (!message) message = firstClash(false);
    if (!message) continue;
    // The log file itself clashes when another path of the run names it.
    const std::optional<std::string>& log = divisions[d].logFilePath;
    const bool logClashes = log && byKey[utils::fileIdentity(*log)].size() > 1;
    refusals[d] = Refusal{std::move(*message), logClashes};
  }
  return refusals;
}

Outcome<Unit> divisionStep(Outcome<Unit> combined, const Params& params, const std::optional<Refusal>& refusal,
                           std::ostream& out) {
  if (combined.isFailure()) return combined;
  out << std::string(33, '-') << '\n' << params.divisionIdentifier << " = " << params.divisionName << '\n';
  if (!params.processFlag) {
    out << "SKIPPED\n";
    return combined;
  }
  const utils::Clock::time_point start = utils::Clock::now();
  Outcome<Unit> outcome = runPipeline(params, refusal, out);
  out << utils::inSeconds(start, utils::Clock::now()) << '\n';
  utils::printOutcome(outcome, out);
  if (outcome.isWarning() && !params.developmentMode) {
    out << "FAIL on warning (production mode)\n";
    return utils::failWarning(std::move(outcome));
  }
  return utils::combine(std::move(combined), std::move(outcome));
}

Outcome<Unit> divisionStep(Outcome<Unit> combined, const Params& params, std::ostream& out) {
  const std::optional<Refusal> refusal = params.processFlag ? outputClashes({params}).front() : std::nullopt;
  return divisionStep(std::move(combined), params, refusal, out);
}

Outcome<Unit> runDivisions(const std::vector<Params>& divisions, std::ostream& out) {
  const std::vector<std::optional<Refusal>> refusals = outputClashes(divisions);
  Outcome<Unit> combined = utils::Success{utils::unit};
  for (std::size_t d = 0; d < divisions.size(); ++d) {
    combined = divisionStep(std::move(combined), divisions[d], refusals[d], out);
  }
  return combined;
}

}  // namespace fendo::logic
