// Tests of what a run's divisions share of their normalisation: the rules and
// references files read once while they stay the same, and the prepared
// rules with their memo.
#include "norms/NormCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "NormsTestSupport.h"
#include "TestSupport.h"
#include "norms/RuleValidation.h"
#include "utils/IO.h"
#include "utils/OutputFile.h"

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

class NormCacheFiles : public fendo::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    rulesPath_ = (dir_ / "rules.yaml").string();
    referencesPath_ = (dir_ / "references.yaml").string();
  }

  /// Reads both files through the cache and, once `beforeAnew` has run,
  /// anew: the results and the log lines must be the same.
  void expectReadAsAnew(NormCache& cache, LogLevel level, const WordAlphabet& alphabet,
                        const std::function<void()>& beforeAnew = [] {}) const {
    CapturedLog cached(level);
    const utils::Result<NormCache::SharedTable> references =
        cache.readReferences(cached.logger, referencesPath_);
    const utils::Outcome<NormCache::SharedRules> rules =
        cache.readRules(cached.logger, rulesPath_, alphabet);
    beforeAnew();
    CapturedLog anew(level);
    const utils::Result<NormTable> referencesAnew =
        readNormReferencesFromJson(anew.logger, referencesPath_);
    const utils::Outcome<NormRules> rulesAnew =
        readNormRulesFromJson(anew.logger, rulesPath_, alphabet);
    ASSERT_EQ(references.ok(), referencesAnew.ok());
    if (references.ok()) {
      EXPECT_EQ(*references.value(), referencesAnew.value());
    } else {
      EXPECT_EQ(references.error(), referencesAnew.error());
    }
    EXPECT_EQ(rules.map([](const NormCache::SharedRules& read) { return *read; }), rulesAnew);
    EXPECT_EQ(cached.text(), anew.text());
  }

  std::string rulesPath_;
  std::string referencesPath_;
};

// One warns of shadowing and of a word that never matches, the other not.
const std::string kShadowing =
    "alphabet: {v: u}\nassimilation: {}\nanywhere: {}\nprefix: {}\nsuffix: {}\n"
    "wholeWord: {vnd: und}\nunchanged: [Gott]\n";
const std::string kPlain =
    "alphabet: {}\nassimilation: {}\nanywhere: {}\nprefix: {}\nsuffix: {nn: \"n\"}\n"
    "wholeWord: {vnd: und}\nunchanged: []\n";
const std::string kReferences = "vnd: und\n";
const std::string kMoreReferences = "vnd: und\nthal: {default: null, manual: [tal]}\n";

// Whatever the file holds, and however it changes between divisions, a read
// through the cache gives and logs exactly what reading the file anew gives
// and logs, at the level of each division's log.
TEST_F(NormCacheFiles, ReadsGiveAndLogWhatReadingAnewGives) {
  struct Division {
    std::string name;
    std::optional<std::string> rules;  // none: no such file
    std::optional<std::string> references;
    LogLevel level;
    WordAlphabet alphabet = {};  // a division's words decide which rules can match
  };
  const Division divisions[] = {
      {"first", kShadowing, kReferences, LogLevel::Full},
      {"same files, lower level", kShadowing, kReferences, LogLevel::Step},
      {"same files again", kShadowing, kReferences, LogLevel::Info},
      {"same files, words without v", kShadowing, kReferences, LogLevel::Full, {U"undgot"}},
      {"same files, default words again", kShadowing, kReferences, LogLevel::Full},
      {"both changed", kPlain, kMoreReferences, LogLevel::Full},
      {"both gone", std::nullopt, std::nullopt, LogLevel::Full},
      {"back again", kPlain, kMoreReferences, LogLevel::Warn},
      {"not decodable", "alphabet: [", "vnd: [", LogLevel::Full},
      {"not decodable again", "alphabet: [", "vnd: [", LogLevel::Info},
  };
  NormCache cache;
  for (const Division& d : divisions) {
    SCOPED_TRACE(d.name);
    for (const auto& [path, text] :
         {std::pair{rulesPath_, d.rules}, std::pair{referencesPath_, d.references}}) {
      if (text) {
        writeFile(fs::path(path).filename(), *text);
      } else {
        fs::remove(path);
      }
    }
    expectReadAsAnew(cache, d.level, d.alphabet);
  }
}

// A file replaced and put back around its read (an editor saving twice, a
// sync tool) is seen whole: the cache keeps with a content what it parsed of
// exactly that content, so each read gives what reading the text seen gives.
TEST_F(NormCacheFiles, KeepsWhatItParsedOfAFileReplacedAroundItsRead) {
  struct Texts {
    std::string seen;     // while the cache reads the file
    std::string between;  // before and after
  };
  std::map<std::string, Texts> held;
  NormCache cache([this, &held](const std::string& path) {
    const Texts& texts = held.at(path);
    const std::string name = fs::path(path).filename();
    writeFile(name, texts.seen);
    utils::Result<std::string> read = utils::readInputFile(path);
    writeFile(name, texts.between);
    return read;
  });
  struct Division {
    std::string name;
    Texts rules;
    Texts references;
  };
  const Division divisions[] = {
      {"first", {kShadowing, kPlain}, {kReferences, kMoreReferences}},
      {"the same seen", {kShadowing, kPlain}, {kReferences, kMoreReferences}},
      {"the other way round", {kPlain, kShadowing}, {kMoreReferences, kReferences}},
      {"broken between", {kShadowing, "alphabet: ["}, {kReferences, "vnd: ["}},
      {"broken seen", {"alphabet: [", kShadowing}, {"vnd: [", kReferences}},
      {"the first again", {kShadowing, kPlain}, {kReferences, kMoreReferences}},
  };
  for (const Division& d : divisions) {
    SCOPED_TRACE(d.name);
    held[rulesPath_] = d.rules;
    held[referencesPath_] = d.references;
    expectReadAsAnew(cache, LogLevel::Full, {}, [&] {
      writeFile("rules.yaml", d.rules.seen);
      writeFile("references.yaml", d.references.seen);
    });
  }
}

}  // namespace
}  // namespace fendo::norms
