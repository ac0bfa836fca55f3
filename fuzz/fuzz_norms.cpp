// Fuzzes the normalisation rules and references files: reading, the checks of
// the rule set, normalising words with the rules that pass them (the prepared
// rule set held to the plain rule application, a batch with remembered forms
// to the words one by one, and the counts of both to a count map made word by
// word), the reference check and the Markdown statistics.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "norms/NormReport.h"
#include "norms/NormRules.h"
#include "norms/NormTable.h"
#include "norms/Normalise.h"
#include "norms/RuleValidation.h"
#include "utils/Logging.h"
#include "utils/Show.h"
#include "utils/Text.h"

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
  const auto read = norms::readNormRulesFromJson(logger, rulesPath, norms::WordAlphabet{});
  if (read.isFailure()) fuzz::broken("reading the rules failed instead of giving the empty rule set");
  const norms::NormRules& rules = read.value();
  (void)utils::show(rules);

  norms::PreparedRules prepared(rules);
  std::vector<types::W> words;
  for (const std::string& line : fuzz::splitAll(fields[2], '\n')) {
    if (words.size() == kMaxWords) break;
    // Rules that lengthen a form without end fail the division, by either way.
    std::optional<std::string> ruleBased;
    std::optional<std::string> plain;
    bool preparedTooLarge = false;
    bool plainTooLarge = false;
    try {
      ruleBased = prepared.ruleBased(line);
    } catch (const norms::detail::FormTooLarge&) {
      preparedTooLarge = true;
    }
    try {
      plain = norms::tryNormaliseWholeWord(rules, line);
      if (!plain) plain = norms::tryNormaliseStepwise(rules, line);
    } catch (const norms::detail::FormTooLarge&) {
      plainTooLarge = true;
    }
    if (preparedTooLarge != plainTooLarge) {
      fuzz::broken("only one way of normalising found the form too large", line);
    }
    if (preparedTooLarge) return 0;
    if (ruleBased != plain) {
      fuzz::broken("the prepared rules normalise a word otherwise than the rules",
                   line + "\n" + utils::show(ruleBased) + "\n" + utils::show(plain));
    }
    words.push_back(wordOf(line));
  }

  // A batch with remembered forms, the same words one by one afresh, and the
  // count map of their keys made here word by word.
  norms::NormTally batchTally(prepared);
  norms::NormTally oneByOneTally(prepared);
  norms::WordNormaliser batch(logger, batchTally, norms::Memo::On);
  norms::WordNormaliser oneByOne(logger, oneByOneTally, norms::Memo::Off);
  norms::NormCounts counts;
  std::vector<types::W> normalised = words;
  std::vector<types::W*> pointers;
  for (types::W& word : normalised) pointers.push_back(&word);
  batch.normaliseWords(pointers);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!(oneByOne.normaliseWord(words[i]) == normalised[i])) {
      fuzz::broken("a word of a batch was normalised otherwise than alone", words[i].wtranscript);
    }
    const std::string lower = utils::toLower(words[i].wreading);
    if (prepared.exempt(lower)) continue;
    const std::optional<std::string> ruleBased = prepared.ruleBased(words[i].wreading);
    const auto lowerOf = [](const std::optional<std::string>& text) {
      return text ? std::optional(utils::toLower(*text)) : std::nullopt;
    };
    ++counts[{lower, lowerOf(words[i].wnorm), lowerOf(ruleBased)}];
  }
  const auto normalisedKeys = std::count_if(counts.begin(), counts.end(),
                                            [](const auto& entry) { return norms::isNormalised(entry.first); });
  if (batch.finish("A") != normalisedKeys || oneByOne.finish("A") != normalisedKeys) {
    fuzz::broken("a run gave another number of normalised results than its keys");
  }
  const norms::NormResults results = batchTally.resultsWithWitnesses();
  if (results.counted != norms::countedResults(counts) || oneByOneTally.results().counted != results.counted) {
    fuzz::broken("a batch of words was counted otherwise than its words one by one");
  }
  if (results.witnesses != std::vector<std::vector<std::string>>(counts.size(), {"A"})) {
    fuzz::broken("a batch of words did not note its witness under every result");
  }
  (void)norms::validateNormalisation(logger, "d1", "Division", references, results);
  (void)norms::normStatsMd(references, results.counted);
  return 0;
}
