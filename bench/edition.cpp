// Building and rendering the TEI edition of a generated division: sections
// of 2 000 tokens each with the variants of 10 witnesses, some milestones and
// standoff notes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "logic/Edition.h"
#include "logic/EditionXml.h"
#include "utils/Memory.h"

namespace {

using namespace fendo;
using types::IdAnnotation;
using types::IdStruct;

constexpr std::size_t tokensPerSection = 2000;
constexpr int witnesses = 10;

std::string wordText(std::mt19937& rng) {
  static const char* const words[] = {"und", "der", "Gott", "vnnd", "Welt", "daß", "Himmel",
                                      "Erden", "geschaffen", "im", "Anfang", "schuf", "Licht"};
  return words[std::uniform_int_distribution<std::size_t>(0, std::size(words) - 1)(rng)];
}

// One section's text: words (some with normal forms and marks), punctuation,
// an anchor per clause, and now and then a highlighted phrase, an addition,
// a deletion or an element token.
std::vector<IdStruct> sectionText(std::mt19937& rng, const std::string& prefix) {
  std::vector<IdStruct> text;
  text.reserve(tokensPerSection);
  std::uniform_int_distribution<int> percent(0, 99);
  int clause = 0;
  int word = 0;
  int other = 0;
  const auto nextWord = [&] {
    std::string reading = wordText(rng);
    std::optional<std::string> norm;
    if (percent(rng) < 10) norm = "n" + reading;
    std::optional<types::Remark> mark;
    if (percent(rng) < 2) mark = types::Remark::Unclear;
    return types::wordTok(
        IdAnnotation{prefix + "-" + std::to_string(clause) + "-" + std::to_string(++word), {}},
        types::W{reading, reading, std::move(norm), mark});
  };
  const auto otherId = [&] { return IdAnnotation{prefix + "-o" + std::to_string(++other), {}}; };
  while (text.size() < tokensPerSection) {
    const int p = percent(rng);
    if (p < 8) {
      text.push_back(types::pcTok(
          IdAnnotation{prefix + "-" + std::to_string(clause) + "-" + std::to_string(word) + "p1", {}},
          types::Pc{p < 3 ? "." : ","}));
      if (p < 3) {
        text.push_back(types::anchorTok(IdAnnotation{prefix + "-" + std::to_string(++clause) + "-0", {}}));
        word = 0;
      }
    } else if (p < 10) {
      text.push_back(types::xmlRange(otherId(), types::Context{"tei:hi", {{"rend", "italic"}}},
                                     {nextWord(), nextWord()}));
    } else if (p < 11) {
      text.push_back(types::added<IdAnnotation>(std::nullopt, otherId(), {nextWord()}));
    } else if (p < 12) {
      text.push_back(types::deleted<IdAnnotation>(std::nullopt, otherId(), {nextWord()}));
    } else if (p < 13) {
      text.push_back(types::xmlTok(otherId(), types::Context{"lb", {{"n", std::to_string(p)}}}));
    } else {
      text.push_back(nextWord());
    }
  }
  return text;
}

logic::IdWord witnessWord(std::mt19937& rng) {
  std::string reading = wordText(rng);
  return {"w", types::W{"[" + reading + "]", reading, std::nullopt, std::nullopt}};
}

// About one variant per 20 tokens, each with readings of a few of the 10
// witnesses; a milestone per 200 tokens.
logic::CollOutput collationUnit(std::mt19937& rng, std::size_t n) {
  const std::string prefix = "s" + std::to_string(n);
  logic::CollOutput unit{prefix, "Section " + std::to_string(n), sectionText(rng, prefix), {}, {}, {}};
  for (int w = 0; w < witnesses; ++w) unit.coSupport.push_back("W" + std::to_string(w));
  std::uniform_int_distribution<int> clause(0, 60), word(1, 20), kind(0, 3), wit(0, witnesses - 1);
  for (std::size_t v = 0; v < tokensPerSection / 20; ++v) {
    const std::string at = prefix + "-" + std::to_string(clause(rng)) + "-" + std::to_string(word(rng));
    logic::Variant variant{wordText(rng), {}};
    for (int r = 0; r < 3; ++r) {
      std::vector<logic::IdWord> items{witnessWord(rng), witnessWord(rng)};
      logic::VariantContent content;
      switch (kind(rng)) {
        case 0: content = logic::varOmission(); break;
        case 1: content = logic::varAddition(std::move(items)); break;
        case 2: content = logic::varVariance(std::move(items)); break;
        default: content = logic::varTransposition(std::move(items));
      }
      variant.varRdgs.push_back({{"W" + std::to_string(wit(rng)), "W" + std::to_string(wit(rng))},
                                 std::move(content)});
    }
    unit.coVariants.push_back({at, at, std::move(variant)});
  }
  for (std::size_t m = 0; m < tokensPerSection / 200; ++m) {
    const std::string at = prefix + "-" + std::to_string(clause(rng)) + "-1";
    unit.coMetadata.push_back({at, at, logic::Milestone{"pb", {{"ed", "W1"}, {"n", std::to_string(m)}}}});
  }
  return unit;
}

struct Division {
  logic::DeepCollOutput output;
  std::vector<types::Standoff<types::BasicNote>> notes;
};

Division division(std::size_t sections) {
  std::mt19937 rng(13);
  Division d{{"Genesis", "d1", 1.0f, {}}, {}};
  for (std::size_t n = 1; n <= sections; ++n) {
    d.output.dcoCollOutputs.push_back(collationUnit(rng, n));
    d.notes.push_back({"s" + std::to_string(n) + "-1-1", "s" + std::to_string(n) + "-2-3",
                       types::BasicNote{"comment", "A note & a link.", "img/f" + std::to_string(n)}});
  }
  return d;
}

void perSection(benchmark::State& state, std::size_t sections) {
  state.counters["per_section"] = benchmark::Counter(
      double(sections) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A run renders each division once, from memory that other work has just
// used: the caches are emptied before every rendering, or a small division
// would be rendered from cache and a large one from memory.
void evictCaches() {
  static std::vector<char> scratch(std::size_t(256) << 20);
  for (std::size_t i = 0; i < scratch.size(); i += 64) scratch[i] = char(scratch[i] + 1);
  benchmark::ClobberMemory();
}

void render(benchmark::State& state, bool cold) {
  utils::keepFreedMemory();  // as a run of Fendo does
  const auto sections = std::size_t(state.range(0));
  Division d = division(sections);
  const logic::TeiEdition edition = logic::buildEdition("a1b", std::move(d.output), std::move(d.notes));
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      evictCaches();
      state.ResumeTiming();
    }
    const auto document = logic::teiEditionToXml(true, edition);
    bytes = document.value().size();
    benchmark::DoNotOptimize(document.value().data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
  state.counters["MB"] = double(bytes) / 1e6;
  perSection(state, sections);
}

void BM_RenderEdition(benchmark::State& state) { render(state, true); }
BENCHMARK(BM_RenderEdition)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// The same rendered again and again: a small division then stays in the
// caches, a large one does not.
void BM_RenderEditionFromCache(benchmark::State& state) { render(state, false); }
BENCHMARK(BM_RenderEditionFromCache)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// Assembly alone: joining, ordering and numbering the entries. The
// collation output it consumes is copied outside the timing.
void BM_BuildEdition(benchmark::State& state) {
  utils::keepFreedMemory();
  const auto sections = std::size_t(state.range(0));
  const Division d = division(sections);
  for (auto _ : state) {
    state.PauseTiming();
    Division copy = d;
    state.ResumeTiming();
    logic::TeiEdition edition =
        logic::buildEdition("a1b", std::move(copy.output), std::move(copy.notes));
    benchmark::DoNotOptimize(edition.teiEdVariants.data());
    state.PauseTiming();
    edition = {};  // freed outside the timing
    state.ResumeTiming();
  }
  perSection(state, sections);
}
BENCHMARK(BM_BuildEdition)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
