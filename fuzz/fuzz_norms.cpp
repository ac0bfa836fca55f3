// Fuzzes the normalisation rules and references files: reading, the checks of
// the rule set, normalising words with the rules that pass them (the prepared
// rule set held to the plain rule application), the reference check and the
// Markdown statistics.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "norms/NormReport.h"
#include "norms/NormRules.h"
#include "norms/NormTable.h"
#include "norms/Normalise.h"
#include "norms/RuleValidation.h"
#include "utils/Logging.h"
#include "utils/Show.h"

using namespace fendo;

namespace {

// More words only repeat the work of the first ones.
constexpr std::size_t kMaxWords = 64;

/// "orig" or "orig=manual": a word as the transcription gives it.
types::W wordOf(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {std::string(line), std::string(line), std::nullopt, std::nullopt};
  const std::string orig(line.substr(0, eq));
  return {orig, orig, std::string(line.substr(eq + 1)), std::nullopt};
}

}  // namespace

// Input: the rules file, the references file and the words (one per line,
// "orig=manual" for a manual normalisation), as three fields.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = fuzz::splitFields(fuzz::asText(data, size), 3);
  const std::string rulesPath = fuzz::scratch().write("rules.yaml", fields[0]);
  const std::string tablePath = fuzz::scratch().write("references.json", fields[1]);
  std::ostringstream log;
  utils::Logger logger(utils::LogMode::stdOut(), utils::LogLevel::Full, &log);

  const auto table = norms::readNormReferencesFromJson(logger, tablePath);
  const norms::NormTable references = table ? table.value() : norms::NormTable{};
  const auto read = norms::readNormRulesFromJson(logger, rulesPath);
  if (read.isFailure()) fuzz::broken("reading the rules failed instead of giving the empty rule set");
  const norms::NormRules& rules = read.value();
  (void)utils::show(rules);

  const norms::PreparedRules prepared(rules);
  norms::NormCounts counts;
  norms::NormCounts countsUnmemoised;
  norms::WordNormaliser memoised(logger, prepared, counts, norms::Memo::On);
  norms::WordNormaliser unmemoised(logger, prepared, countsUnmemoised, norms::Memo::Off);
  std::size_t words = 0;
  for (const std::string& line : fuzz::splitAll(fields[2], '\n')) {
    if (++words > kMaxWords) break;
    const std::optional<std::string> plain =
        norms::tryNormaliseWholeWord(rules, line).has_value() ? norms::tryNormaliseWholeWord(rules, line)
                                                              : norms::tryNormaliseStepwise(rules, line);
    if (prepared.ruleBased(line) != plain) {
      fuzz::broken("the prepared rules normalise a word otherwise than the rules",
                   line + "\n" + utils::show(prepared.ruleBased(line)) + "\n" + utils::show(plain));
    }
    const types::W word = wordOf(line);
    if (!(memoised.normaliseWord(word) == unmemoised.normaliseWord(word))) {
      fuzz::broken("remembering a word's normal form changed it", line);
    }
  }
  if (counts != countsUnmemoised) fuzz::broken("remembering the words' normal forms changed their counts");
  (void)norms::validateNormalisation(logger, "d1", "Division", references, counts);
  (void)norms::normStatsMd(references, counts);
  return 0;
}
