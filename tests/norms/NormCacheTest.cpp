// Tests of what a run's divisions share of their normalisation: the rules and
// references files read once while they stay the same, and the prepared
// rules with their memo.
#include "norms/NormCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "NormsTestSupport.h"
#include "TestSupport.h"
#include "norms/RuleValidation.h"

namespace fendo::norms {
namespace {

namespace fs = std::filesystem;

using norms::testing::CapturedLog;
using norms::testing::rule;
using utils::LogLevel;

NormCache::SharedRules shared(NormRules rules) {
  return std::make_shared<const NormRules>(std::move(rules));
}

/// Normalises one word with the prepared rules, so that their memo meets it.
void meet(PreparedRules& prepared, const std::string& form) {
  CapturedLog log(LogLevel::None);
  NormTally tally(prepared);
  WordNormaliser words(log.logger, tally);
  (void)words.normaliseWord(types::W{form, form, std::nullopt, std::nullopt});
  (void)words.finish();
}

// A run's divisions share the rules prepared while their rule sets are equal,
// and with them the forms met; other rules are prepared anew, the memo of the
// rules before freed. Another run starts with nothing met.
TEST(NormCache, EqualRulesShareTheirPreparationWithinOneRun) {
  NormRules rules;
  rules.wholeWord = {{"vnd", "und"}};
  rules.suffix = {{"nn", rule("n")}};
  NormRules other = rules;
  other.unchanged.insert("haus");

  NormCache run;
  EXPECT_EQ(run.prepared(shared(other)).rules(), other);
  PreparedRules* first = &run.prepared(shared(rules));
  EXPECT_EQ(first->rules(), rules);
  EXPECT_EQ(first->forms().size(), 0u);
  meet(*first, "Vnd");
  PreparedRules& again = run.prepared(shared(rules));
  EXPECT_EQ(&again, first);
  EXPECT_EQ(again.forms().size(), 1u);

  NormCache nextRun;
  EXPECT_EQ(nextRun.prepared(shared(rules)).forms().size(), 0u);

  EXPECT_EQ(run.prepared(shared(other)).forms().size(), 0u);
  EXPECT_EQ(run.prepared(shared(rules)).forms().size(), 0u);
  EXPECT_EQ(run.prepared(shared({})).rules(), NormRules{});
}

class NormCacheFiles : public fendo::testing::TempDirTest {};

// Whatever the file holds, and however it changes between divisions, a read
// through the cache gives and logs exactly what reading the file anew gives
// and logs, at the level of each division's log.
TEST_F(NormCacheFiles, ReadsGiveAndLogWhatReadingAnewGives) {
  const std::string rulesPath = (dir_ / "rules.yaml").string();
  const std::string referencesPath = (dir_ / "references.yaml").string();
  const std::string shadowing =
      "alphabet: {v: u}\nassimilation: {}\nanywhere: {}\nprefix: {}\nsuffix: {}\n"
      "wholeWord: {vnd: und}\nunchanged: [Gott]\n";
  const std::string plain =
      "alphabet: {}\nassimilation: {}\nanywhere: {}\nprefix: {}\nsuffix: {nn: n}\n"
      "wholeWord: {vnd: und}\nunchanged: []\n";
  struct Division {
    std::string name;
    std::optional<std::string> rules;  // none: no such file
    std::optional<std::string> references;
    LogLevel level;
    WordAlphabet alphabet = {};  // a division's words decide which rules can match
  };
  const Division divisions[] = {
      {"first", shadowing, "vnd: und\n", LogLevel::Full},
      {"same files, lower level", shadowing, "vnd: und\n", LogLevel::Step},
      {"same files again", shadowing, "vnd: und\n", LogLevel::Info},
      {"same files, words without v", shadowing, "vnd: und\n", LogLevel::Full, {U"undgot"}},
      {"same files, default words again", shadowing, "vnd: und\n", LogLevel::Full},
      {"both changed", plain, "vnd: und\nthal: {default: null, manual: [tal]}\n", LogLevel::Full},
      {"both gone", std::nullopt, std::nullopt, LogLevel::Full},
      {"back again", plain, "vnd: und\nthal: {default: null, manual: [tal]}\n", LogLevel::Warn},
      {"not decodable", "alphabet: [", "vnd: [", LogLevel::Full},
      {"not decodable again", "alphabet: [", "vnd: [", LogLevel::Info},
  };
  NormCache cache;
  for (const Division& d : divisions) {
    SCOPED_TRACE(d.name);
    for (const auto& [path, text] :
         {std::pair{rulesPath, d.rules}, std::pair{referencesPath, d.references}}) {
      if (text) {
        writeFile(fs::path(path).filename(), *text);
      } else {
        fs::remove(path);
      }
    }
    CapturedLog cached(d.level);
    CapturedLog anew(d.level);
    const utils::Result<NormCache::SharedTable> references =
        cache.readReferences(cached.logger, referencesPath);
    const utils::Result<NormTable> referencesAnew =
        readNormReferencesFromJson(anew.logger, referencesPath);
    ASSERT_EQ(references.ok(), referencesAnew.ok());
    if (references.ok()) {
      EXPECT_EQ(*references.value(), referencesAnew.value());
    } else {
      EXPECT_EQ(references.error(), referencesAnew.error());
    }
    const utils::Outcome<NormCache::SharedRules> rules = cache.readRules(cached.logger, rulesPath, d.alphabet);
    const utils::Outcome<NormRules> rulesAnew =
        readNormRulesFromJson(anew.logger, rulesPath, d.alphabet);
    EXPECT_EQ(rules.map([](const NormCache::SharedRules& read) { return *read; }), rulesAnew);
    EXPECT_EQ(cached.text(), anew.text());
  }
}

}  // namespace
}  // namespace fendo::norms
