// Fuzzes the configuration file reader and what the run makes of a file it
// accepts: one parameter record per division, its printed block, the check
// that its outputs overwrite no input, and the parse options of its custom
// alphabets.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "input/ParseOptions.h"
#include "logic/DivisionLoop.h"
#include "utils/Configs.h"
#include "utils/Parameters.h"

using namespace fendo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::scratch().write("Configs.yaml", fuzz::asText(data, size));
  const auto configs = utils::readRunConfigs(path);
  if (!configs) return 0;
  (void)utils::showRunConfigs(configs.value());
  const std::string root = utils::repositoryRoot("/work/project", configs.value().repoRoot);
  std::vector<utils::Params> params;
  for (const utils::Paths& paths : configs.value().relPaths) {
    params.push_back(utils::mkParams(configs.value().settings, paths, root));
  }
  for (const utils::Params& p : params) {
    (void)utils::prettyParams(p);
    (void)input::mkParseOptions(p.applyCorrection, p.normaliseImages, p.customAlphabets.runningText,
                                p.customAlphabets.punctuation);
  }
  (void)logic::outputClashes(
      utils::RunParams{.configPath = path, .configured = params, .divisions = params});
  (void)utils::paramsListToText(params, "");
  return 0;
}
