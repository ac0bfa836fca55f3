// The witness of runs of two words alternating, which bench_align aligns and
// bench_whole_run runs Fendo on: one generator, so that both measure the
// same text.
#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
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

}  // namespace fendo::bench
