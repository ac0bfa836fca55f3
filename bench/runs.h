// The repetitive texts that bench_align aligns and bench_whole_run runs
// Fendo on (runs of two words alternating, runs of one word of decreasing
// length, with and without noise, and a mixture of the hard shapes, with
// prose to compare them with): one generator, so that both measure the same
// texts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fendo::bench {

/// `length` words in √length runs of two words alternating, each run opening
/// on either word at random and closed by a third word: against the two words
/// alternating, each run matches whole on every other diagonal, so the runs
/// of the two texts outnumber the words by √length / 2.
inline std::vector<std::string> alternatingRuns(std::size_t length) {
  std::mt19937 rng(17);
  const auto runs = std::size_t(std::lround(std::sqrt(double(length))));
  std::vector<std::string> text;
  text.reserve(length);
  for (std::size_t r = 0; r < runs; ++r) {
    const std::size_t first = rng() % 2;
    for (std::size_t k = 0; k + 1 < runs; ++k) text.push_back((k + first) % 2 == 0 ? "a" : "b");
    text.push_back("c");
  }
  return text;
}

/// About `length` words of one word in runs of strictly decreasing length,
/// L, L-1, ..., 1 with L about √(2·length), each closed by another word:
/// against the one word throughout, every length from L down is the longest
/// run of what is left, once.
inline std::vector<std::string> decreasingRuns(std::size_t length) {
  std::size_t longest = 1;
  while ((longest + 1) * (longest + 2) / 2 <= length) ++longest;
  std::vector<std::string> text;
  text.reserve(longest * (longest + 3) / 2);
  for (std::size_t run = longest; run > 0; --run) {
    text.insert(text.end(), run, "a");
    text.push_back("x");
  }
  return text;
}

/// A model and a witness.
struct TextPair {
  std::vector<std::string> model;
  std::vector<std::string> witness;
};

/// `text` with one word in `every`, at random, changed to "y".
inline std::vector<std::string> withNoise(std::vector<std::string> text, unsigned seed,
                                          unsigned every = 50) {
  std::mt19937 rng(seed);
  for (std::string& word : text) {
    if (rng() % every == 0) word = "y";
  }
  return text;
}

/// One word throughout against decreasingRuns, the runs in the witness or in
/// the model, both texts with noise (withNoise): runs of every length from
/// the longest down, each the longest of what is left a few times, cut by
/// the noise into runs of many lengths more.
inline TextPair noisyDecreasingRuns(std::size_t length, bool runsInModel) {
  std::vector<std::string> same = withNoise(std::vector<std::string>(length, "a"), 29);
  std::vector<std::string> runs = withNoise(decreasingRuns(length), 31);
  if (runsInModel) return {std::move(runs), std::move(same)};
  return {std::move(same), std::move(runs)};
}

/// Prose: `length` words of a Zipf-distributed vocabulary (of 5,000 unless
/// given), and a witness with 5% of its words replaced by words of it
/// (`tag` sets them apart from other prose of the same texts).
inline TextPair prose(std::size_t length, unsigned seed, const std::string& tag = "w",
                      std::size_t vocabulary = 5000) {
  std::mt19937 rng(seed);
  std::vector<double> weights(std::max<std::size_t>(vocabulary, 1));
  for (std::size_t k = 0; k < weights.size(); ++k) weights[k] = 1.0 / double(k + 1);
  std::discrete_distribution<std::size_t> word(weights.begin(), weights.end());
  TextPair pair;
  pair.model.reserve(length);
  for (std::size_t k = 0; k < length; ++k) pair.model.push_back(tag + std::to_string(word(rng)));
  pair.witness = pair.model;
  for (std::string& w : pair.witness) {
    if (rng() % 20 == 0) w = tag + std::to_string(word(rng));
  }
  return pair;
}

/// The hard shapes one after another, eight stretches of length / 8 model
/// words: decreasing runs with noise in the witness and in the model, two
/// words alternating against a witness of 5% edits, one word throughout,
/// two words at random against 5% edits, prose against itself backwards,
/// prose against itself in shuffled blocks of 100 words, and prose against
/// 5% edits. The repetitive stretches share their words.
inline TextPair hardMixture(std::size_t length) {
  std::mt19937 rng(37);
  const std::size_t part = length / 8;
  TextPair mixture;
  const auto append = [&mixture](const TextPair& pair) {
    mixture.model.insert(mixture.model.end(), pair.model.begin(), pair.model.end());
    mixture.witness.insert(mixture.witness.end(), pair.witness.begin(), pair.witness.end());
  };
  // 5% of the words replaced by one of the two.
  const auto edited = [&rng](std::vector<std::string> text) {
    for (std::string& w : text) {
      if (rng() % 20 == 0) w = rng() % 2 == 0 ? "a" : "b";
    }
    return text;
  };
  append(noisyDecreasingRuns(part, false));
  append(noisyDecreasingRuns(part, true));
  std::vector<std::string> alternate(part), random(part);
  for (std::size_t k = 0; k < part; ++k) alternate[k] = k % 2 == 0 ? "a" : "b";
  for (std::string& w : random) w = rng() % 2 == 0 ? "a" : "b";
  append({alternate, edited(alternate)});
  append({std::vector<std::string>(part, "a"), std::vector<std::string>(part, "a")});
  append({random, edited(random)});
  TextPair reversed = prose(part, 41, "r");
  reversed.witness.assign(reversed.model.rbegin(), reversed.model.rend());
  append(reversed);
  TextPair shuffled = prose(part, 43, "s");
  std::vector<std::size_t> blocks((part + 99) / 100);
  for (std::size_t b = 0; b < blocks.size(); ++b) blocks[b] = b;
  std::shuffle(blocks.begin(), blocks.end(), rng);
  shuffled.witness.clear();
  for (const std::size_t b : blocks) {
    const auto from = shuffled.model.begin() + long(b * 100);
    shuffled.witness.insert(shuffled.witness.end(), from,
                            from + long(std::min<std::size_t>(100, part - b * 100)));
  }
  append(shuffled);
  append(prose(part, 47, "p"));
  return mixture;
}

}  // namespace fendo::bench
