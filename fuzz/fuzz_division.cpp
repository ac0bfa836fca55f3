// Fuzzes a whole division: model, two witness images, normalisation rules and
// references and a standoff file through the pipeline to the edition file,
// which must be well-formed XML whenever the division does not fail.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "logic/DivisionPipeline.h"
#include "utils/IO.h"
#include "utils/Logging.h"
#include "utils/Parameters.h"
#include "utils/XmlRead.h"

using namespace fendo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The revision lookup finds no git: one child process per input would
  // cost more than the division itself.
  setenv("PATH", "/nonexistent", 1);
  return 0;
}

// Input: one flag byte, then six fields: the model, witness images A and B,
// the rules, the references and the standoff file; an empty optional file is
// not configured. Flags: 1 the model in XML, 2 normalisation, 4 correction,
// 8 pairwise comparison, 16 development mode, 32 standoff, 64 witness "A" as
// the model, 128 no collation.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const auto fields = fuzz::splitFields(fuzz::asText(data + 1, size - 1), 6);
  const fuzz::ScratchFiles& files = fuzz::scratch();

  utils::Params params;
  params.divisionName = "Division";
  params.divisionIdentifier = "d1";
  params.processFlag = true;
  params.logLevel = utils::LogLevel::Full;
  params.embedMilestones = {"lb", "pb"};
  params.modelPath = files.write((flags & 1U) != 0 ? "model.xml" : "model.yaml", fields[0]);
  params.normaliseImages = (flags & 2U) != 0;
  params.applyCorrection = (flags & 4U) != 0;
  params.comparePairwise = (flags & 8U) != 0;
  params.developmentMode = (flags & 16U) != 0;
  params.includeStandoff = (flags & 32U) != 0;
  if ((flags & 64U) != 0) params.useImageAsModel = "A";
  params.runCollation = (flags & 128U) == 0;
  params.imagePaths = {files.write("A.yaml", fields[1]), files.write("B.json", fields[2])};
  if (!fields[3].empty()) params.normRulesPath = files.write("rules.yaml", fields[3]);
  if (!fields[4].empty()) params.normTablePath = files.write("references.yaml", fields[4]);
  if (!fields[5].empty()) params.standoffPaths = {files.write("notes.yaml", fields[5])};
  params.outputPath = files.write("edition.xml", "");
  params.normStatsPath = files.write("stats.md", "");
  std::remove(params.outputPath.c_str());

  std::ostringstream log;
  utils::Logger logger(utils::LogMode::stdOut(), params.logLevel, &log);
  const auto outcome = logic::processDivision(logger, params);
  files.checkSecretUntouched();
  if (outcome.isFailure()) return 0;
  const auto edition = utils::readInputFile(params.outputPath);
  if (!edition) fuzz::broken("the division succeeded without an edition", edition.error());
  const utils::XmlParsed reread = utils::parseXml(edition.value(), {.checkNamespaces = false}, "edition");
  if (!reread.document) fuzz::broken("the edition is not well-formed XML", reread.diagnosticsText() + edition.value());
  return 0;
}
