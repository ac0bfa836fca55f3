// Tests of the engine's parts that the alignments do not show by themselves:
// the order in which the heap's runs are taken.
#include "logic/aligner/ChainEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace fendo::logic::aligner {
namespace {

// The runs as a heap by runBelow gives them, the top first.
std::vector<Run> poppedFromAHeap(std::vector<Run> runs) {
  std::make_heap(runs.begin(), runs.end(), runBelow);
  std::vector<Run> popped;
  while (!runs.empty()) {
    std::pop_heap(runs.begin(), runs.end(), runBelow);
    popped.push_back(runs.back());
    runs.pop_back();
  }
  return popped;
}

using Runs = std::vector<Run>;

bool sameRuns(const std::vector<Run>& a, const std::vector<Run>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Run& x, const Run& y) {
    return x.i == y.i && x.j == y.j && x.len == y.len;
  });
}

TEST(ChainEngine, RunsListedByModelPositionAreSortedAsTheHeapTakesThem) {
  std::mt19937 rng(41);
  for (int round = 0; round < 400; ++round) {
    // Distinct starts, each model position's together and its witness
    // positions in any order, lengths often equal.
    Runs runs;
    const Pos rows = 1 + rng() % 12, lengths = 1 + rng() % 6;
    for (Pos i = 0; i < rows; ++i) {
      std::vector<Pos> columns(rng() % 6);
      for (Pos& j : columns) j = static_cast<Pos>(rng() % 40);
      std::sort(columns.begin(), columns.end());
      columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
      std::shuffle(columns.begin(), columns.end(), rng);
      for (const Pos j : columns) runs.push_back({i, j, 2 + static_cast<Pos>(rng() % lengths)});
    }
    Runs sorted = runs;
    sortLongestFirst(sorted);
    ASSERT_TRUE(sameRuns(sorted, poppedFromAHeap(runs))) << "round " << round;
  }
  Runs none;
  sortLongestFirst(none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace fendo::logic::aligner
