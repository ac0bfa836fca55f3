// Fuzzes what the divisions of one run share: several divisions go one after
// another through one run cache, their rules and references files shared,
// rewritten between them and replaced around the cache's reads, their words
// of alphabets of their own and their logs written to a file. Each
// division's console lines, log file, edition and statistics must be what
// it gives on its own, with a fresh cache.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "logic/DivisionLoop.h"
#include "logic/RunCache.h"
#include "norms/NormCache.h"
#include "utils/IO.h"
#include "utils/Logging.h"
#include "utils/Outcome.h"
#include "utils/Parameters.h"
#include "utils/Show.h"

using namespace fendo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The revision lookup finds no git: one child process per division would
  // cost more than the division itself.
  setenv("PATH", "/nonexistent", 1);
  return 0;
}

namespace {

// More divisions only repeat what the first ones meet.
constexpr std::size_t kMaxDivisions = 6;

/// What a rules or references file holds while the cache reads it, and at
/// all other times of a division that replaces it around the read.
struct Texts {
  std::string seen;
  std::optional<std::string> between;
};

/// Makes the scratch file at `path` hold `text`.
void rewrite(const std::string& path, std::string_view text) {
  (void)fuzz::scratch().write(path.substr(path.rfind('/') + 1), text);
}

/// A file's content, or that there is none.
std::string contentOf(const std::string& path) {
  const utils::Result<std::string> read = utils::readInputFile(path);
  return read ? "<file>\n" + read.value() : "<no file: " + read.error() + ">\n";
}

/// Everything a division gave: its outcome, its console lines but the
/// elapsed time, and the files it wrote.
std::string runOutputs(const utils::Params& params, const utils::Outcome<utils::Unit>& outcome,
                       const std::string& console) {
  // The console holds the rule, "id = name", the elapsed time, the outcome.
  std::vector<std::string> lines = fuzz::splitAll(console, '\n');
  if (lines.size() > 2) lines.erase(lines.begin() + 2);
  std::string out = utils::show(outcome) + "\n";
  for (const std::string& line : lines) out += line + "\n";
  for (const std::string* path :
       {&params.outputPath, &*params.logFilePath, &*params.normStatsPath}) {
    out += contentOf(*path);
  }
  return out;
}

void removeOutputs(const utils::Params& params) {
  for (const std::string* path :
       {&params.outputPath, &*params.logFilePath, &*params.normStatsPath}) {
    std::remove(path->c_str());
  }
}

}  // namespace

// Input: ten fields: the schedule (two bytes a division), the model, witness
// images A and B, two rules texts, two references texts and two running-text
// alphabets. First byte of a division: bits 0-1 its rules file (none, the
// first, the second, the first), bit 2 the second rules text, bits 3-4 its
// references file (likewise), bit 5 the second references text, bits 6-7
// its alphabet (default, the first, the second, default). Second byte: bits
// 0-2 the log level, bit 3 no normalisation, bit 4 the files hold the other
// text but while the cache reads them, bit 5 production mode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = fuzz::splitFields(fuzz::asText(data, size), 10);
  const std::string_view schedule = fields[0];
  const fuzz::ScratchFiles& files = fuzz::scratch();
  const std::string model = files.write("model.yaml", fields[1]);
  const std::vector<std::string> images = {files.write("A.yaml", fields[2]),
                                           files.write("B.json", fields[3])};
  const std::string rulesPaths[] = {files.write("rules-1.yaml", ""),
                                    files.write("rules-2.yaml", "")};
  const std::string referencesPaths[] = {files.write("references-1.yaml", ""),
                                         files.write("references-2.yaml", "")};
  const std::string_view rulesTexts[] = {fields[4], fields[5]};
  const std::string_view referencesTexts[] = {fields[6], fields[7]};
  const std::string_view alphabets[] = {fields[8], fields[9]};

  std::map<std::string, Texts> held;
  // The cache reads through this: a file replaced around the read holds
  // its text only then.
  const auto readReplaced = [&held](const std::string& path) {
    const Texts& texts = held.at(path);
    if (texts.between) rewrite(path, texts.seen);
    utils::Result<std::string> read = utils::readInputFile(path);
    if (texts.between) rewrite(path, *texts.between);
    return read;
  };
  logic::RunCache cache{.norms = norms::NormCache(readReplaced)};

  const std::size_t divisions = std::min(schedule.size() / 2, kMaxDivisions);
  for (std::size_t d = 0; d < divisions; ++d) {
    const auto first = static_cast<unsigned char>(schedule[2 * d]);
    const auto second = static_cast<unsigned char>(schedule[2 * d + 1]);
    utils::Params params;
    params.divisionName = "Division " + std::to_string(d + 1);
    params.divisionIdentifier = "d1";
    params.processFlag = true;
    params.developmentMode = (second & 32U) == 0;
    params.logLevel = utils::allLogLevels[(second & 7U) % utils::allLogLevels.size()];
    params.embedMilestones = {"lb", "pb"};
    params.normaliseImages = (second & 8U) == 0;
    params.modelPath = model;
    params.imagePaths = images;
    if (const unsigned alphabet = first >> 6U; alphabet == 1 || alphabet == 2) {
      params.customAlphabets.runningText = std::string(alphabets[alphabet - 1]);
    }
    params.outputPath = files.write("edition.xml", "");
    params.logFilePath = files.write("division.log", "");
    params.normStatsPath = files.write("stats.md", "");

    // The files the division names, each holding its text of this division,
    // or the other one but while the cache reads it.
    held.clear();
    const auto use = [&](unsigned choice, bool secondText, const std::string(&paths)[2],
                         const std::string_view(&texts)[2], std::optional<std::string>& param) {
      if (choice == 0) return;
      param = paths[choice == 2 ? 1 : 0];
      Texts& text = held[*param];
      text.seen = texts[secondText ? 1 : 0];
      if ((second & 16U) != 0) text.between = std::string(texts[secondText ? 0 : 1]);
      rewrite(*param, text.between.value_or(text.seen));
    };
    use(first & 3U, (first & 4U) != 0, rulesPaths, rulesTexts, params.normRulesPath);
    use((first >> 3U) & 3U, (first & 32U) != 0, referencesPaths, referencesTexts,
        params.normTablePath);

    const std::vector<std::optional<logic::Refusal>> refusals =
        logic::outputClashes(utils::RunParams{
            .configPath = std::nullopt, .configured = {params}, .divisions = {params}});
    removeOutputs(params);
    std::ostringstream sharedConsole;
    const utils::Outcome<utils::Unit> shared =
        logic::divisionStep(utils::Success{utils::unit}, params, refusals[0],
                            utils::guardOwnFiles(params), std::nullopt, cache, sharedConsole);
    const std::string withCache = runOutputs(params, shared, sharedConsole.str());

    // On its own the division reads the texts that the cache saw.
    for (const auto& [path, texts] : held) rewrite(path, texts.seen);
    removeOutputs(params);
    std::ostringstream freshConsole;
    const utils::Outcome<utils::Unit> fresh =
        logic::divisionStep(utils::Success{utils::unit}, params, freshConsole);
    const std::string alone = runOutputs(params, fresh, freshConsole.str());
    files.checkSecretUntouched();
    if (withCache != alone) {
      fuzz::broken("a division of a run gave otherwise than on its own",
                   "division " + std::to_string(d + 1) + " with the run's cache:\n" + withCache +
                       "\non its own:\n" + alone);
    }
  }
  return 0;
}
