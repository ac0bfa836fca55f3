// Fuzzes the command line: the argument vector (the input cut at NUL bytes,
// which no argument can hold) through the option parser, the help and version
// questions and the overriding of two divisions' parameters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "utils/InternalError.h"
#include "utils/Parameters.h"
#include "utils/RuntimeArgs.h"

using namespace fendo;

namespace {

std::vector<utils::Params> baseParams() {
  utils::Settings settings;
  settings.setEmbedMilestones = {"lb"};
  utils::Paths first{.division = "Der Froschkönig",
                     .divisionId = "KHM1",
                     .process = true,
                     .model = "khm1/model.xml",
                     .images = {"khm1/witness-1819.yaml", "khm1/witness-1843.json"},
                     .normRules = "rules.yaml",
                     .normTable = "references.yaml",
                     .standoff = {"khm1/notes.yaml"},
                     .output = "out/KHM1.xml",
                     .logFile = "out/KHM1.log",
                     .normStats = "out/KHM1.md"};
  utils::Paths second{.division = "Rapunzel", .divisionId = "KHM12", .model = "khm12/model.yaml",
                      .images = {"khm12/A.yaml"}, .output = "out/KHM12.xml"};
  return {utils::mkParams(settings, first, "/work/project"), utils::mkParams(settings, second, "/work/project")};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size > 0) args = fuzz::splitAll(fuzz::asText(data, size), '\0');
  (void)utils::showHelpText(args);
  (void)utils::showVersion(args);
  const auto options = utils::processRuntimeArgs(args);
  if (!options) return 0;
  (void)utils::findConfigFile(options.value());
  bool badLevel = false;
  for (const utils::FendoOption& option : options.value()) {
    (void)utils::showOption(option);
    if (const auto* level = std::get_if<utils::OptLogLevel>(&option)) {
      badLevel = badLevel || !utils::parseLogLevel(level->argument);
    }
  }
  // A --log-level that names no level ends the run, as it should; nothing else may.
  try {
    for (const utils::Params& p : utils::applyRuntimeArgs(options.value(), baseParams())) {
      (void)utils::prettyParams(p);
      (void)utils::paramsToText(p);
    }
  } catch (const utils::InternalError& error) {
    if (!badLevel) fuzz::broken("the options ended the run", error.what());
    return 0;
  }
  if (badLevel) fuzz::broken("a --log-level that names no level was taken");
  return 0;
}
