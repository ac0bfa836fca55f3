// Fuzzes the normalisation rules and references files: reading, the checks of
// the rule set, and normalising words with the rules that pass them.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "norms/NormRules.h"
#include "norms/NormTable.h"
#include "norms/RuleValidation.h"
#include "utils/Logging.h"
#include "utils/Show.h"

using namespace fendo;

namespace {

// The five stages, each class greatest pattern first.
std::string normaliseStepwise(const norms::NormRules& rules, std::string word) {
  for (auto it = rules.alphabet.rbegin(); it != rules.alphabet.rend(); ++it) {
    word = norms::replaceInfix(it->first, norms::Rule{it->second, {}}, std::move(word));
  }
  for (auto it = rules.assimilation.rbegin(); it != rules.assimilation.rend(); ++it) {
    word = norms::replaceInfix(it->first, norms::Rule{it->second, {}}, std::move(word));
  }
  for (auto it = rules.anywhere.rbegin(); it != rules.anywhere.rend(); ++it) {
    word = norms::replaceInfix(it->first, it->second, std::move(word));
  }
  for (auto it = rules.prefix.rbegin(); it != rules.prefix.rend(); ++it) {
    word = norms::replacePrefix(it->first, it->second, std::move(word));
  }
  for (auto it = rules.suffix.rbegin(); it != rules.suffix.rend(); ++it) {
    word = norms::replaceSuffix(it->first, it->second, std::move(word));
  }
  return word;
}

}  // namespace

// Input: the rules file, the references file and the words (one per line),
// as three fields.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = fuzz::splitFields(fuzz::asText(data, size), 3);
  const std::string rulesPath = fuzz::scratch().write("rules.yaml", fields[0]);
  const std::string tablePath = fuzz::scratch().write("references.json", fields[1]);
  std::ostringstream log;
  utils::Logger logger(utils::LogMode::stdOut(), utils::LogLevel::Full, &log);

  const auto table = norms::readNormReferencesFromJson(logger, tablePath);
  if (table) (void)utils::show(table.value());
  const auto rules = norms::readNormRulesFromJson(logger, rulesPath);
  if (rules.isFailure()) fuzz::broken("reading the rules failed instead of giving the empty rule set");
  (void)utils::show(rules.value());
  for (const std::string& word : fuzz::splitAll(fields[2], '\n')) {
    (void)normaliseStepwise(rules.value(), word);
  }
  return 0;
}
