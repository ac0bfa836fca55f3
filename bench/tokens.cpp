// Throughput of the token operations that every section passes through:
// relabelling, resolution of changes, numbering, flattening and word keys.
#include <benchmark/benchmark.h>

#include "types/TokenOps.h"

namespace {

using namespace fendo::types;
using P = PreparedAnnotation;

/// A section of about `words` words: prose with commas and full stops, an
/// addition every 50 words and a highlighted phrase every 100.
std::vector<Struct<P>> makeSection(int words) {
  const Contexts none;
  std::vector<Struct<P>> out;
  for (int i = 0; i < words; ++i) {
    // The prefix depends on i % 7 and the number on i % 13, so a long section repeats just 26
    // spellings: word 14 is "Vnd1", word 15 is "wort2".
    const std::string text = (i % 7 == 0 ? "Vnd" : "wort") + std::to_string(i % 13);
    Struct<P> word = wordTok(P{std::nullopt, none}, W{text, text, {}, {}});
    // Multiples of 100 are multiples of 50 too; tested first, they become highlights, which leaves
    // additions to words 50, 150, 250 and so on.
    if (i % 100 == 0) {
      std::vector<Struct<P>> children;
      children.push_back(std::move(word));
      out.push_back(xmlRange<P>(P{}, Context{"hi", {{"rend", "i"}}}, std::move(children)));
    } else if (i % 50 == 0) {
      std::vector<Struct<P>> children;
      children.push_back(std::move(word));
      out.push_back(added<P>(std::nullopt, P{}, std::move(children)));
    } else {
      out.push_back(std::move(word));
    }
    // Punctuation comes on top of the word count: a comma after word 9, a full stop after word 19.
    if (i % 10 == 9) out.push_back(pcTok(P{}, Pc{i % 20 == 19 ? "." : ","}));
  }
  return out;
}

void BM_Relabel(benchmark::State& state) {
  // Built once before the timed loop, and const, so each iteration works on the same input.
  const auto section = makeSection(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto out = mapAnnotations([](const P& a) { return a.first; }, section);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RemoveAuthoredChanges(benchmark::State& state) {
  const auto section = makeSection(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The result is destroyed at the end of the loop body, so freeing it counts towards the time.
    auto out = removeAuthoredChanges(section);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Number(benchmark::State& state) {
  const auto section = makeSection(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto out = countedWithIdPrefix("D1-S1", section);
    benchmark::DoNotOptimize(out);
  }
  // Items are words; punctuation tokens are processed but not counted.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FlattenAndKey(benchmark::State& state) {
  // Numbering happens outside the loop, so its cost stays out of this figure.
  const auto numbered = countedWithIdPrefix("D1-S1", makeSection(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    const auto words = extractWs(getIdToks(numbered));
    std::size_t bytes = 0;
    // Summing the key lengths uses every key, so the compiler cannot drop the work as unused.
    for (const auto& word : words) bytes += norm(word).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 100,000 words give 1,000 highlights, 1,000 additions and 10,000 punctuation tokens.
BENCHMARK(BM_Relabel)->Arg(100000);
BENCHMARK(BM_RemoveAuthoredChanges)->Arg(100000);
BENCHMARK(BM_Number)->Arg(100000);
BENCHMARK(BM_FlattenAndKey)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
