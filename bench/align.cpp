// Aligning and classifying a witness section against its model: text-like
// sections of 1k to 100k words, unrelated texts, the shapes that are worst
// for a run search (one word throughout, two words alternating, with and
// without edits or cut into runs, runs of decreasing length with and without
// noise, a text against its reverse, a vocabulary of a few words, and all of
// them one after another) and short texts against a long one, of prose and of
// a word or two repeated.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "logic/aligner/Align.h"
#include "logic/Collate.h"
#include "utils/Memory.h"
#include "utils/TextIds.h"

#include "runs.h"

namespace {

using fendo::bench::alternatingRuns;
using Words = std::vector<std::string>;

// Words drawn from a Zipf-distributed vocabulary, as in running text.
Words zipfText(std::mt19937& rng, std::size_t length, std::size_t vocabulary) {
  std::vector<double> weights(vocabulary);
  for (std::size_t k = 0; k < vocabulary; ++k) weights[k] = 1.0 / double(k + 1);
  std::discrete_distribution<std::size_t> word(weights.begin(), weights.end());
  Words text(length);
  for (std::string& w : text) w = "w" + std::to_string(word(rng));
  return text;
}

// About 5% of the words edited: substituted, omitted or added, and a few
// short phrases moved.
Words witnessOf(std::mt19937& rng, const Words& model, std::size_t vocabulary) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<std::size_t> anyWord(0, vocabulary - 1);
  Words out;
  out.reserve(model.size() + model.size() / 20);
  for (const std::string& w : model) {
    switch (percent(rng)) {
      case 0: case 1: out.push_back("v" + std::to_string(anyWord(rng))); break;
      case 2: break;
      case 3: out.push_back(w); out.push_back("v" + std::to_string(anyWord(rng))); break;
      default: out.push_back(w);
    }
  }
  for (std::size_t moved = 0; out.size() > 20 && moved < out.size() / 500 + 1; ++moved) {
    std::uniform_int_distribution<std::size_t> at(0, out.size() - 8);
    const std::size_t from = at(rng);
    std::rotate(out.begin() + long(from), out.begin() + long(from) + 2, out.begin() + long(from) + 5);
  }
  return out;
}

// `length` words alternating between two, the first one `first`.
Words alternating(std::size_t length, int first) {
  Words text(length);
  for (std::size_t k = 0; k < length; ++k) text[k] = (k + std::size_t(first)) % 2 == 0 ? "a" : "b";
  return text;
}

const std::string& self(const std::string& w) { return w; }

void run(benchmark::State& state, const Words& model, const Words& witness) {
  fendo::utils::keepFreedMemory();  // as a run of Fendo does
  std::size_t findings = 0;
  for (auto _ : state) {
    const fendo::logic::Alignment alignment = fendo::logic::align(model, witness, self);
    const auto result = fendo::logic::collate(alignment);
    findings = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(model.size()));
  state.counters["findings"] = double(findings);
  state.counters["per_token"] = benchmark::Counter(
      double(model.size()) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Real-like prose and one witness of 5% edits.
void BM_AlignSection(benchmark::State& state) {
  constexpr std::size_t vocabulary = 4000;
  std::mt19937 rng(2024);
  const Words model = zipfText(rng, std::size_t(state.range(0)), vocabulary);
  const Words witness = witnessOf(rng, model, vocabulary);
  run(state, model, witness);
}
BENCHMARK(BM_AlignSection)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(250000)
    ->Unit(benchmark::kMillisecond);

// Two unrelated texts: no anchors, short chains and isolated matches
// everywhere, and crossing links for the classifier.
void BM_AlignUnrelated(benchmark::State& state) {
  constexpr std::size_t vocabulary = 4000;
  std::mt19937 rng(7);
  const Words model = zipfText(rng, std::size_t(state.range(0)), vocabulary);
  const Words witness = zipfText(rng, std::size_t(state.range(0)), vocabulary);
  run(state, model, witness);
}
BENCHMARK(BM_AlignUnrelated)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// One word throughout, against itself.
void BM_AlignRepetitive(benchmark::State& state) {
  const Words model(std::size_t(state.range(0)), "und");
  const Words witness(std::size_t(state.range(0)), "und");
  run(state, model, witness);
}
BENCHMARK(BM_AlignRepetitive)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Two words alternating, the witness starting with the other one.
void BM_AlignAlternating(benchmark::State& state) {
  run(state, alternating(std::size_t(state.range(0)), 0),
      alternating(std::size_t(state.range(0)), 1));
}
BENCHMARK(BM_AlignAlternating)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Two words alternating and a witness of 5% edits: runs of some twenty words
// on every other diagonal, too many to list, so the lengths below the heap's
// are searched. The sizes between give the curve, which is not monotone.
void BM_AlignAlternatingEdited(benchmark::State& state) {
  std::mt19937 rng(3);
  const Words model = alternating(std::size_t(state.range(0)), 0);
  run(state, model, witnessOf(rng, model, 2));
}
BENCHMARK(BM_AlignAlternatingEdited)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Prose against the same prose backwards.
void BM_AlignReversed(benchmark::State& state) {
  std::mt19937 rng(11);
  const Words model = zipfText(rng, std::size_t(state.range(0)), 4000);
  run(state, model, Words(model.rbegin(), model.rend()));
}
BENCHMARK(BM_AlignReversed)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A vocabulary of four words and a witness of 5% edits: every short phrase
// recurs all over both texts.
void BM_AlignFourWords(benchmark::State& state) {
  std::mt19937 rng(5);
  const Words model = zipfText(rng, std::size_t(state.range(0)), 4);
  run(state, model, witnessOf(rng, model, 4));
}
BENCHMARK(BM_AlignFourWords)->Arg(2000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Two words alternating against runs of them (alternatingRuns): runs of every
// length up to √length, far too many to list.
void BM_AlignAlternatingRuns(benchmark::State& state) {
  const auto length = std::size_t(state.range(0));
  run(state, alternating(length, 0), alternatingRuns(length));
}
BENCHMARK(BM_AlignAlternatingRuns)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Arg(250000)
    ->Unit(benchmark::kMillisecond);

// One word throughout against runs of it of strictly decreasing length
// (decreasingRuns), the runs in the witness (second argument 0) or in the
// model (1): every length from the longest down is an anchor of its own.
void BM_AlignDecreasingRuns(benchmark::State& state) {
  const auto length = std::size_t(state.range(0));
  const Words same(length, "a"), runs = fendo::bench::decreasingRuns(length);
  if (state.range(1) == 0) {
    run(state, same, runs);
  } else {
    run(state, runs, same);
  }
}
BENCHMARK(BM_AlignDecreasingRuns)
    ->ArgsProduct({{10000, 40000, 100000, 250000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// decreasingRuns against one word throughout as above, both with one word in
// 50 changed (noisyDecreasingRuns): the noise cuts the runs into many more
// lengths.
void BM_AlignNoisyDecreasingRuns(benchmark::State& state) {
  const fendo::bench::TextPair texts =
      fendo::bench::noisyDecreasingRuns(std::size_t(state.range(0)), state.range(1) != 0);
  run(state, texts.model, texts.witness);
}
BENCHMARK(BM_AlignNoisyDecreasingRuns)
    ->ArgsProduct({{10000, 100000, 250000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The hard shapes one after another (hardMixture), and prose of the same
// length (second argument 1) to compare them with.
void BM_AlignHardMixture(benchmark::State& state) {
  const auto length = std::size_t(state.range(0));
  const fendo::bench::TextPair texts =
      state.range(1) == 0 ? fendo::bench::hardMixture(length) : fendo::bench::prose(length, 53);
  run(state, texts.model, texts.witness);
}
BENCHMARK(BM_AlignHardMixture)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// `count` words of a text, one from the middle of each of `count` equal stretches.
Words spreadOver(const Words& text, std::size_t count) {
  Words few;
  for (std::size_t k = 0; k < count; ++k) few.push_back(text[(2 * k + 1) * text.size() / (2 * count)]);
  return few;
}

// Aligns and classifies with the keys numbered beforehand, as the pipeline
// numbers them once per text.
void runNumbered(benchmark::State& state, const Words& model, const Words& witness) {
  fendo::utils::keepFreedMemory();
  fendo::utils::TextIds numbering;
  const auto numbered = [&numbering](const Words& words) {
    std::vector<std::uint32_t> ids;
    for (const std::string& w : words) ids.push_back(numbering.intern(w).first);
    return ids;
  };
  const std::vector<std::uint32_t> modelIds = numbered(model), witnessIds = numbered(witness);
  for (auto _ : state) {
    const auto alignment = fendo::logic::alignKeyIds(modelIds, witnessIds, numbering.size());
    const auto result = fendo::logic::collate(alignment);
    benchmark::DoNotOptimize(result.data());
  }
}

// Eight words of a long prose section against the section, as the witness
// (second argument 0) or as the model (1): a witness that keeps only a few
// words of a long section. With the third argument 1 the keys are numbered
// beforehand, as the pipeline numbers them once per text.
void BM_AlignFewWords(benchmark::State& state) {
  constexpr std::size_t vocabulary = 4000;
  std::mt19937 rng(13);
  const Words text = zipfText(rng, std::size_t(state.range(0)), vocabulary);
  const Words few = spreadOver(text, 8);
  const Words& model = state.range(1) == 0 ? text : few;
  const Words& witness = state.range(1) == 0 ? few : text;
  if (state.range(2) == 0) {
    run(state, model, witness);
  } else {
    runNumbered(state, model, witness);
  }
}
BENCHMARK(BM_AlignFewWords)
    ->ArgsProduct({{100000, 300000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// M words (the first argument) of a prose section of 300,000 words against
// the section, as the witness (second argument 0) or as the model (1), keys
// numbered beforehand: the cost should grow smoothly with M, with no step
// where the short text stops being aligned from its own words (past 4,096
// tokens). The words are taken all over the section (third argument 0), the
// engine's dearest case, or as a passage of it with every twentieth word
// changed (1).
void BM_AlignShortAgainstLong(benchmark::State& state) {
  std::mt19937 rng(13);
  const Words text = zipfText(rng, 300000, 4000);
  const auto count = std::size_t(state.range(0));
  Words few = spreadOver(text, count);
  if (state.range(2) == 1) {
    few.assign(text.begin() + long(text.size() / 3), text.begin() + long(text.size() / 3 + count));
    for (std::size_t k = 7; k < count; k += 20) few[k] = "changed";
  }
  runNumbered(state, state.range(1) == 0 ? text : few, state.range(1) == 0 ? few : text);
}
BENCHMARK(BM_AlignShortAgainstLong)
    ->ArgsProduct({{8, 16, 30, 31, 32, 33, 34, 40, 64, 100, 200, 1000, 2000, 4096, 4097, 5000},
                   {0, 1},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond);

// M words (the first argument) of one word (third argument 0), of it with
// every tenth word another (1) or of two words alternating (2) against
// 300,000 of the same, as the witness (second argument 0) or as the model
// (1): where the short text's runs would cost more than the engine, which
// then aligns them, after the steps spent finding that out.
void BM_AlignShortRepetitive(benchmark::State& state) {
  const auto count = std::size_t(state.range(0));
  const int shape = int(state.range(2));
  Words text = shape == 2 ? alternating(300000, 0) : Words(300000, "a");
  if (shape == 1) {
    for (std::size_t k = 9; k < text.size(); k += 10) text[k] = "x";
  }
  const Words few = shape == 2 ? alternating(count, 1) : Words(count, "a");
  run(state, state.range(1) == 0 ? text : few, state.range(1) == 0 ? few : text);
}
BENCHMARK(BM_AlignShortRepetitive)
    ->ArgsProduct({{32, 200, 4000}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
