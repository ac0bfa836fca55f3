// Tests of the suffix index: the suffix array against sorting, the searches
// of a run from a row or a column of a gap against trying every position.
#include "logic/SuffixIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "utils/InternalError.h"

namespace fendo::logic::aligner {
namespace {

std::vector<Pos> sortedSuffixes(const std::vector<Pos>& text) {
  std::vector<Pos> order(text.size());
  std::iota(order.begin(), order.end(), Pos{0});
  std::sort(order.begin(), order.end(), [&](Pos a, Pos b) {
    return std::lexicographical_compare(text.begin() + a, text.end(), text.begin() + b, text.end());
  });
  return order;
}

TEST(SuffixIndex, SuffixArrayOrdersTheSuffixes) {
  std::mt19937 rng(5);
  std::vector<std::vector<Pos>> texts = {{}, {3}, {1, 0}, {0, 1}, {2, 2}, std::vector<Pos>(1000, 7)};
  std::vector<Pos> periodic;  // periods within periods: names recurse deep
  for (Pos k = 0; k < 3000; ++k) periodic.push_back(std::popcount(k) % 3);
  texts.push_back(periodic);
  for (int round = 0; round < 600; ++round) {
    std::vector<Pos> text(rng() % 80);
    const Pos alphabet = 1 + round % 5;
    for (Pos& value : text) value = static_cast<Pos>(rng() % alphabet);
    texts.push_back(text);
  }
  for (const std::vector<Pos>& text : texts) {
    SCOPED_TRACE(text.size());
    const Pos upper = text.empty() ? 0 : *std::max_element(text.begin(), text.end());
    ASSERT_EQ(suffixArray(text, upper + static_cast<Pos>(text.size() % 3)), sortedSuffixes(text));
  }
  EXPECT_THROW((void)suffixArray(std::vector<Pos>{0, 4}, 3), utils::InternalError);
}

// The run from (i, j) as far as both texts agree inside the gap.
Pos runAt(const Windows& keys, const Gap& gap, Pos i, Pos j) {
  Pos len = 0;
  while (i + len < gap.r1 && j + len < gap.c1 && keys.witness[j + len] != kNone &&
         keys.model[i + len] == keys.witness[j + len]) {
    ++len;
  }
  return len;
}

// The longest run from a row (or a column) at most `most` long, and the
// first column (row) where it starts, by trying each.
Reach tried(const Windows& keys, const Gap& gap, Pos at, bool fromRow, Pos most, Pos least) {
  Reach best;
  const Pos from = fromRow ? gap.c0 : gap.r0, to = fromRow ? gap.c1 : gap.r1;
  for (Pos other = from; other < to; ++other) {
    const Pos len = std::min(most, fromRow ? runAt(keys, gap, at, other) : runAt(keys, gap, other, at));
    if (len > best.len) best = {len, other};
  }
  return best.len >= least ? best : Reach{};
}

Windows numbered(const std::vector<Pos>& model, const std::vector<Pos>& witness, Pos count) {
  Windows keys;
  keys.model = model;
  keys.witness = witness;
  keys.count = count;
  return keys;
}

TEST(SuffixIndex, SearchesFindTheLongestRunOfAGapAndWhereItStartsFirst) {
  std::mt19937 rng(9);
  for (int round = 0; round < 300; ++round) {
    const Pos alphabet = 1 + round % 4;
    const auto randomText = [&](std::size_t length, bool absent) {
      std::vector<Pos> text(length);
      for (Pos& key : text) {
        key = static_cast<Pos>(rng() % (alphabet + (absent ? 1 : 0)));
        if (key == alphabet) key = kNone;  // a witness word no model word equals
      }
      return text;
    };
    // Some texts long enough that stretches of ranks span many blocks.
    const std::size_t longest = round % 25 == 0 ? 400 : 40;
    std::vector<Pos> model = randomText(rng() % longest, false);
    std::vector<Pos> witness = round % 3 == 0 ? model : randomText(rng() % longest, true);
    if (round % 3 == 0 && !witness.empty()) witness[rng() % witness.size()] = kNone;
    const Windows keys = numbered(model, witness, alphabet);
    const SuffixIndex index(keys);
    const auto rows = static_cast<Pos>(model.size()), cols = static_cast<Pos>(witness.size());
    const Gap whole{0, rows, 0, cols};
    const std::vector<Pos> modelReach = index.modelReach(), witnessReach = index.witnessReach();
    for (Pos i = 0; i < rows; ++i) {
      ASSERT_EQ(modelReach[i], tried(keys, whole, i, true, kNone, 1).len) << "row " << i;
    }
    for (Pos j = 0; j < cols; ++j) {
      ASSERT_EQ(witnessReach[j], tried(keys, whole, j, false, kNone, 1).len) << "column " << j;
    }
    for (int g = 0; g < 8 && rows > 0 && cols > 0; ++g) {
      Pos r0 = static_cast<Pos>(rng() % rows), r1 = static_cast<Pos>(rng() % (rows + 1));
      Pos c0 = static_cast<Pos>(rng() % cols), c1 = static_cast<Pos>(rng() % (cols + 1));
      if (r0 > r1) std::swap(r0, r1);
      if (c0 > c1) std::swap(c0, c1);
      const Gap gap{r0, r1, c0, c1};
      const Pos least = 1 + static_cast<Pos>(rng() % 3), most = least + static_cast<Pos>(rng() % 8);
      for (Pos i = r0; i < r1; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        ASSERT_EQ(index.fromRow(i, gap, most, least), tried(keys, gap, i, true, most, least));
      }
      for (Pos j = c0; j < c1; ++j) {
        SCOPED_TRACE("column " + std::to_string(j));
        ASSERT_EQ(index.fromColumn(j, gap, most, least), tried(keys, gap, j, false, most, least));
      }
    }
  }
}

}  // namespace
}  // namespace fendo::logic::aligner
