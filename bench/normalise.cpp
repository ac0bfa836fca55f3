// Normalising a transcription of one million words drawn from a
// Zipf-distributed German-like vocabulary (10,000 or 30,000 forms) against
// 1,000 rules across the classes, with the rule-based forms memoised per
// original form or worked out anew for every word; and the normalisation
// step of a division without rules, three witnesses of one chapter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/TranscriptionParser.h"
#include "norms/Case.h"
#include "norms/NormCache.h"
#include "norms/NormReport.h"
#include "norms/Normalise.h"
#include "utils/Memory.h"
#include "utils/Text.h"

namespace {

using namespace fendo;
using Content = input::ParsedStructs;

constexpr std::size_t kWords = 1'000'000;

const std::vector<std::string> kOnsets = {"",   "b", "d",  "f",  "g",  "h",  "k",  "l",   "m",
                                          "n",  "r", "s",  "t",  "v",  "w",  "z",  "sch", "st",
                                          "th", "ſ", "ch", "pf", "gr", "tr", "br", "kl"};
const std::vector<std::string> kNuclei = {"a",  "e",  "i",  "o",  "u",  "ä",  "ö", "ü",
                                          "ei", "ey", "au", "ie", "ae", "oe", "y"};
const std::vector<std::string> kCodas = {"",   "",   "n",  "nd", "nn", "r",   "s",  "ß", "t",
                                         "th", "ck", "ff", "ll", "ng", "cht", "rt", "ſt"};

std::string syllable(std::mt19937& rng) {
  return kOnsets[rng() % kOnsets.size()] + kNuclei[rng() % kNuclei.size()] +
         kCodas[rng() % kCodas.size()];
}

std::string germanLikeWord(std::mt19937& rng) {
  static const std::vector<std::string> prefixes = {"",   "",   "",   "ge",  "ver",
                                                    "be", "vn", "zu", "ent", "er"};
  static const std::vector<std::string> suffixes = {"",     "",    "",     "en",  "et", "lich",
                                                    "heyt", "ung", "keit", "nuß", "ern"};
  std::string word = prefixes[rng() % prefixes.size()];
  const std::size_t syllables = 1 + rng() % 3;
  for (std::size_t i = 0; i < syllables; ++i) word += syllable(rng);
  return word + suffixes[rng() % suffixes.size()];
}

std::string pattern(std::mt19937& rng, std::size_t pieces) {
  std::string out;
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (rng() % 3) {
      case 0:
        out += kOnsets[1 + rng() % (kOnsets.size() - 1)];
        break;
      case 1:
        out += kNuclei[rng() % kNuclei.size()];
        break;
      default:
        out += kCodas[2 + rng() % (kCodas.size() - 2)];
        break;
    }
  }
  return out;
}

/// 1,000 rules: 30 alphabet, 60 assimilation, 500 anywhere (some with
/// exception words), 150 prefix, 200 suffix and 60 whole-word entries. Like
/// real spelling rules, each pattern is a letter group of two or three
/// syllable pieces, replaced by another of the same size.
norms::NormRules ruleSet(std::mt19937& rng, const std::vector<std::string>& vocabulary) {
  norms::NormRules rules;
  rules.alphabet = {{"ſ", "s"}, {"ů", "u"}, {"æ", "ae"}, {"œ", "oe"}, {"ÿ", "y"}};
  while (rules.alphabet.size() < 30) rules.alphabet.emplace(pattern(rng, 1) + "ˀ", "");
  while (rules.assimilation.size() < 60)
    rules.assimilation.emplace(pattern(rng, 2), pattern(rng, 2));
  while (rules.anywhere.size() < 500) {
    norms::TextSet except;
    const std::size_t pieces = 2 + rng() % 2;
    const std::string p = pattern(rng, pieces);
    if (rng() % 5 == 0) except.insert(p + pattern(rng, 1));
    rules.anywhere.emplace(p, norms::Rule{pattern(rng, pieces), except});
  }
  while (rules.prefix.size() < 150)
    rules.prefix.emplace(pattern(rng, 2), norms::Rule{pattern(rng, 2), {}});
  while (rules.suffix.size() < 200)
    rules.suffix.emplace(pattern(rng, 2), norms::Rule{pattern(rng, 2), {}});
  while (rules.wholeWord.size() < 60) {
    rules.wholeWord.emplace(vocabulary[rng() % std::min<std::size_t>(500, vocabulary.size())],
                            germanLikeWord(rng));
  }
  for (std::size_t i = 0; i < 20; ++i)
    rules.unchanged.insert(vocabulary[rng() % std::min<std::size_t>(200, vocabulary.size())]);
  return rules;
}

struct Fixture {
  norms::NormRules rules;
  std::vector<std::string> vocabulary;
  Content words;
};

Fixture makeFixture(std::size_t vocabularySize) {
  std::mt19937 rng(2024);
  std::vector<std::string> vocabulary;
  vocabulary.reserve(vocabularySize);
  while (vocabulary.size() < vocabularySize) vocabulary.push_back(germanLikeWord(rng));
  Fixture f{ruleSet(rng, vocabulary), vocabulary, {}};
  std::vector<double> weights(vocabularySize);
  for (std::size_t k = 0; k < vocabularySize; ++k) weights[k] = 1.0 / double(k + 1);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  // Parsed from a transcription, as Fendo reads witnesses.
  std::string text;
  for (std::size_t i = 0; i < kWords; ++i) {
    std::string form = vocabulary[pick(rng)];
    // Sentence starts and nouns are capitalised; a few words carry a manual form.
    if (rng() % 5 == 0) form = norms::applyCase("Xx", form);
    text += form;
    if (rng() % 50 == 0) text += " [=" + utils::toLower(form) + "]";
    text += ' ';
  }
  input::ParseOptions options;
  options.poNormFlag = true;
  f.words = input::parseTranscription(options, text).value();
  return f;
}

const Fixture& fixture(std::size_t vocabularySize) {
  static std::map<std::size_t, Fixture> made;
  auto found = made.find(vocabularySize);
  if (found == made.end()) found = made.emplace(vocabularySize, makeFixture(vocabularySize)).first;
  return found->second;
}

void normalise(benchmark::State& state, norms::Memo memo) {
  utils::keepFreedMemory();  // as a run of Fendo does
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  std::ostringstream sink;
  utils::Logger log(utils::LogMode::stdOut(), utils::LogLevel::Step, &sink);
  std::size_t keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto image =
        types::mkImage<Content>("d1", "A", {types::mkImageSection("s1", types::complete(f.words))});
    state.ResumeTiming();
    norms::PreparedRules prepared(f.rules);
    norms::NormTally tally(prepared);
    auto normalised = norms::normaliseTranscription(log, tally, std::move(image), memo);
    benchmark::DoNotOptimize(normalised);
    // Read with their witnesses, as the division pipeline does with references.
    const norms::NormResults results = tally.resultsWithWitnesses();
    keys = results.counted.size();
    state.PauseTiming();
    { auto drop = std::move(normalised); }
    state.ResumeTiming();
  }
  state.counters["distinct results"] = double(keys);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kWords));
}

/// Three witnesses of one chapter of 2,300 words drawn from the vocabulary
/// of `fixture`, each with every twentieth word drawn anew.
std::vector<Content> chapterWitnesses(const Fixture& f) {
  std::mt19937 rng(7);
  std::vector<double> weights(f.vocabulary.size());
  for (std::size_t k = 0; k < weights.size(); ++k) weights[k] = 1.0 / double(k + 1);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  const auto draw = [&] {
    std::string form = f.vocabulary[pick(rng)];
    return rng() % 5 == 0 ? norms::applyCase("Xx", form) : form;
  };
  std::vector<std::string> chapter(2'300);
  for (std::string& word : chapter) word = draw();
  input::ParseOptions options;
  options.poNormFlag = true;
  std::vector<Content> witnesses;
  for (int w = 0; w < 3; ++w) {
    std::string text;
    for (std::size_t i = 0; i < chapter.size(); ++i) text += (i % 20 == 0 ? draw() : chapter[i]) + ' ';
    witnesses.push_back(input::parseTranscription(options, text).value());
  }
  return witnesses;
}

// The normalisation step of a division without rules file or references:
// three witnesses of a chapter normalised with one count map, its results
// read and their statistics table made, as the division pipeline does; the
// forms are known from the divisions before.
void BM_ChapterWithoutRules(benchmark::State& state) {
  utils::keepFreedMemory();
  static const std::vector<Content> witnesses = chapterWitnesses(fixture(10'000));
  const norms::NormRules noRules;
  // The run's cache, as the loop over divisions keeps it.
  norms::NormCache cache;
  std::ostringstream sink;
  utils::Logger log(utils::LogMode::stdOut(), utils::LogLevel::Info, &sink);
  std::size_t keys = 0;
  for (auto _ : state) {
    std::vector<types::Image<Content>> images;
    for (std::size_t w = 0; w < witnesses.size(); ++w) {
      images.push_back(types::mkImage<Content>(
          "d1", "W" + std::to_string(w + 1), {types::mkImageSection("s1", types::complete(witnesses[w]))}));
    }
    std::vector<utils::Outcome<types::Image<Content>>> normalised;
    normalised.reserve(images.size());
    sink.str({});
    const auto start = std::chrono::steady_clock::now();
    {
      norms::PreparedRules& prepared = cache.prepared(std::make_shared<const norms::NormRules>(noRules));
      norms::NormTally tally(prepared);
      for (auto& image : images) normalised.push_back(norms::normaliseTranscription(log, tally, std::move(image)));
      const norms::NormResults results = tally.results();
      benchmark::DoNotOptimize(norms::normStatsMd({}, results.counted));
      keys = results.counted.size();
      state.counters["forms"] = double(prepared.forms().size());
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["distinct results"] = double(keys);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 3 * 2'300);
}

// The cost of one distinct form: its whole-word, else stepwise normalisation.
void BM_RuleBasedForm(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<std::size_t>(state.range(0)));
  norms::PreparedRules prepared(f.rules);
  for (auto _ : state) {
    for (const std::string& word : f.vocabulary) benchmark::DoNotOptimize(prepared.ruleBased(word));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(f.vocabulary.size()));
}

void BM_NormaliseMemoised(benchmark::State& state) {
  normalise(state, norms::Memo::On);
}
void BM_NormaliseUnmemoised(benchmark::State& state) {
  normalise(state, norms::Memo::Off);
}

BENCHMARK(BM_ChapterWithoutRules)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_RuleBasedForm)->Arg(30'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NormaliseMemoised)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_NormaliseUnmemoised)
    ->Arg(30'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
