// The pipeline of one division, stage by stage.
#include "logic/DivisionPipeline.h"

#include "input/NestedImage.h"
#include "input/NestedModel.h"
#include "input/Parse.h"
#include "input/ParseOptions.h"
#include "utils/IO.h"
#include "utils/Utils.h"

namespace fendo::logic {

namespace {

using input::ParsedStructs;
using utils::Failure;
using utils::Logger;
using utils::LogLevel;
using utils::Outcome;
using utils::Params;
using utils::StepChain;
using utils::Success;

using Model = types::Model<ParsedStructs>;
using Image = types::Image<ParsedStructs>;

// The fixed texts of the pipeline: context lines in front of a reader's
// message, and step names of skip and outcome lines. Their wording is Fendo's
// own and exact.
constexpr std::string_view errParseOptions = "ERROR processing parse options";
constexpr std::string_view errReadModel = "ERROR reading model file";
constexpr std::string_view errParseModel = "ERROR parsing model";
constexpr std::string_view errReadImage = "ERROR reading image file";
constexpr std::string_view errParseImage = "ERROR parsing image";

// Stage 1: the banner and the parameter block head every division's log.
void logBannerAndParams(Logger& log, const Params& params) {
  for (const std::string& line : utils::fendoPreamble()) log.logStep(line);
  log.logLazy(LogLevel::Info, [&] { return utils::prettyParams(params); });
}

// Stage 4: every image file is read, then every image read is parsed; a file
// that fails either is left out with a warning.
Outcome<std::vector<Image>> readImages(Logger& log, const Params& params,
                                       const input::ParseOptions& options) {
  StepChain chain;
  auto nested = chain.take(concatOutcome(
      collectOutcomes(log, params.imagePaths, [](Logger& l, const std::string& path) {
        return utils::skipLeftAndLog(l, errReadImage, input::readNestedImage(path));
      })));
  auto images = chain.take(concatOutcome(
      collectOutcomes(log, *nested, [&options](Logger& l, const input::NestedImage<std::string>& image) {
        return utils::skipLeftAndLog(l, errParseImage, input::parseNestedImage(options, image, l));
      })));
  return std::move(chain).finish(std::move(*images));
}

}  // namespace

PairCounts sumComparisonCounts(const std::vector<PairCounts>& maps) {
  PairCounts total;
  for (const PairCounts& counts : maps) {
    for (const auto& [pair, count] : counts) total[pair] += count;
  }
  return total;
}

std::string collateXDirectory(std::string_view outputPath) {
  std::string directory = utils::directoryPart(outputPath);
  if (!directory.ends_with('/')) directory += '/';
  return directory + "collateX";
}

Outcome<utils::Unit> processDivision(Logger& log, const Params& params) {
  logBannerAndParams(log, params);
  StepChain chain;

  // Stages 2 and 3: the parse options, then the model; the options are made
  // before any file of the division is opened.
  const auto options = chain.take(utils::failLeftAndLog(
      log, errParseOptions,
      input::mkParseOptions(params.applyCorrection, params.normaliseImages,
                            params.customAlphabets.runningText, params.customAlphabets.punctuation)));
  if (!options) return std::move(chain).failure();
  const auto nestedModel =
      chain.take(utils::failLeftAndLog(log, errReadModel, input::readNestedModel(params.modelPath)));
  if (!nestedModel) return std::move(chain).failure();
  const auto model =
      chain.take(utils::failLeftAndLog(log, errParseModel, input::parseNestedModel(*options, *nestedModel)));
  if (!model) return std::move(chain).failure();

  // Stage 4.
  auto images = chain.take(readImages(log, params, *options));

  log.logInfo("DONE");
  return std::move(chain).finish(utils::unit);
}

}  // namespace fendo::logic
