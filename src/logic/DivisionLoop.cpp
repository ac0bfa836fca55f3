// The loop over the divisions of a run.
#include "logic/DivisionLoop.h"

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string_view>
#include <utility>

#include "logic/DivisionPipeline.h"
#include "utils/InternalError.h"
#include "utils/Logging.h"
#include "utils/Utils.h"

namespace fendo::logic {

namespace {

using utils::Outcome;
using utils::Params;
using utils::Unit;

struct NamedPath {
  std::string_view role;
  const std::string* path;
};

std::vector<NamedPath> inputPaths(const Params& params) {
  std::vector<NamedPath> inputs = {{"model", &params.modelPath}};
  for (const std::string& path : params.imagePaths) inputs.push_back({"image", &path});
  if (params.normRulesPath) inputs.push_back({"normRules", &*params.normRulesPath});
  if (params.normTablePath) inputs.push_back({"normTable", &*params.normTablePath});
  for (const std::string& path : params.standoffPaths) inputs.push_back({"standoff", &path});
  return inputs;
}

std::vector<NamedPath> outputPaths(const Params& params) {
  std::vector<NamedPath> outputs = {{"output", &params.outputPath}};
  if (params.logFilePath) outputs.push_back({"logFile", &*params.logFilePath});
  if (params.normStatsPath) outputs.push_back({"normStats", &*params.normStatsPath});
  return outputs;
}

// Two paths name one file when they lead to the same inode (links and hard
// links), or, for files that do not exist yet, to the same place once their
// links are resolved.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat infoA {};
  struct stat infoB {};
  if (::stat(a.c_str(), &infoA) == 0 && ::stat(b.c_str(), &infoB) == 0) {
    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
  }
  std::error_code errorA;
  std::error_code errorB;
  const auto canonicalA = std::filesystem::weakly_canonical(a, errorA);
  const auto canonicalB = std::filesystem::weakly_canonical(b, errorB);
  if (errorA || errorB) return a == b;
  return canonicalA == canonicalB;
}

std::string clashMessage(const NamedPath& output, const NamedPath& other, bool otherIsInput) {
  return "The " + std::string(output.role) + " path '" + *output.path + "' names the same file as the " +
         std::string(other.role) + (otherIsInput ? " input '" : " path '") + *other.path +
         "'. The division is not processed, so that no file is overwritten.";
}

Outcome<Unit> runPipeline(const Params& params, std::ostream& out) {
  if (auto clash = outputClash(params)) return utils::Failure{{std::move(*clash)}, {}};
  const utils::LogMode mode =
      params.logFilePath ? utils::LogMode::toFile(*params.logFilePath) : utils::LogMode::stdOut();
  return utils::runWithLogger(
      mode, params.logLevel, [&params](utils::Logger& log) {
        // Nothing reads a division's edition once its file is written.
        return processDivision(log, params).replaceValue(utils::unit);
      },
      &out);
}

}  // namespace

std::optional<std::string> outputClash(const Params& params) {
  const std::vector<NamedPath> outputs = outputPaths(params);
  const std::vector<NamedPath> inputs = inputPaths(params);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (const NamedPath& input : inputs) {
      if (sameFile(*outputs[i].path, *input.path)) return clashMessage(outputs[i], input, true);
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (sameFile(*outputs[i].path, *outputs[j].path)) return clashMessage(outputs[i], outputs[j], false);
    }
  }
  return std::nullopt;
}

Outcome<Unit> divisionStep(Outcome<Unit> combined, const Params& params, std::ostream& out) {
  if (combined.isFailure()) return combined;
  out << std::string(33, '-') << '\n' << params.divisionIdentifier << " = " << params.divisionName << '\n';
  if (!params.processFlag) {
    out << "SKIPPED\n";
    return combined;
  }
  const utils::Clock::time_point start = utils::Clock::now();
  Outcome<Unit> outcome = runPipeline(params, out);
  out << utils::inSeconds(start, utils::Clock::now()) << '\n';
  utils::printOutcome(outcome, out);
  if (outcome.isWarning() && !params.developmentMode) {
    out << "FAIL on warning (production mode)\n";
    return utils::failWarning(std::move(outcome));
  }
  return utils::combine(std::move(combined), std::move(outcome));
}

Outcome<Unit> runDivisions(const std::vector<Params>& divisions, std::ostream& out) {
  Outcome<Unit> combined = utils::Success{utils::unit};
  for (const Params& params : divisions) combined = divisionStep(std::move(combined), params, out);
  return combined;
}

}  // namespace fendo::logic
