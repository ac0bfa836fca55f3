// Tests of the suffix order and index: the suffix array against sorting, the
// runs of every length and the windows against counting and numbering them
// directly, the searches of a run from a row or a column of a gap against
// trying every position.
#include "logic/aligner/SuffixIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <map>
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
    // Values of one, two and four bytes.
    const Pos alphabet = 1 + round % 5;
    const Pos spread = std::array<Pos, 3>{1, 200, 30000}[static_cast<std::size_t>(round / 5 % 3)];
    for (Pos& value : text) value = static_cast<Pos>(rng() % alphabet) * spread;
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
// first column (row) where it starts when it is `most` long, by trying each.
Reach tried(const Windows& keys, const Gap& gap, Pos at, bool fromRow, Pos most, Pos least) {
  Reach best;
  const Pos from = fromRow ? gap.c0 : gap.r0, to = fromRow ? gap.c1 : gap.r1;
  for (Pos other = from; other < to; ++other) {
    const Pos len = std::min(most, fromRow ? runAt(keys, gap, at, other) : runAt(keys, gap, other, at));
    if (len > best.len) best = {len, other};
  }
  if (best.len < least) return {};
  if (best.len < most) best.at = kNone;
  return best;
}

Windows numbered(const std::vector<Pos>& model, const std::vector<Pos>& witness, Pos count) {
  Windows keys;
  keys.model = model;
  keys.witness = witness;
  keys.count = count;
  keys.shared = static_cast<std::size_t>(std::count_if(witness.begin(), witness.end(), [](Pos key) { return key != kNone; }));
  return keys;
}

// Random keys of a few values, the witness's with some of no model key
// (kNone); every third witness the model with one key changed. The values
// are spread over a vocabulary of one, two or four bytes in turn, for the
// order holds its text in the narrowest values that fit.
struct RandomTexts {
  std::mt19937 rng;

  Windows next(int round, std::size_t longest) {
    const Pos alphabet = 1 + round % 4;
    const Pos spread = std::array<Pos, 3>{1, 300, 70000}[static_cast<std::size_t>(round / 3 % 3)];
    const auto text = [&](std::size_t length, bool absent) {
      std::vector<Pos> keys(length);
      for (Pos& key : keys) {
        key = static_cast<Pos>(rng() % (alphabet + (absent ? 1 : 0)));
        key = key == alphabet ? kNone : key * spread + spread - 1;
      }
      return keys;
    };
    std::vector<Pos> model = text(rng() % longest, false);
    std::vector<Pos> witness = round % 3 == 0 ? model : text(rng() % longest, true);
    if (round % 3 == 0 && !witness.empty()) witness[rng() % witness.size()] = kNone;
    return numbered(model, witness, alphabet * spread);
  }

  // A few gaps that neither share rows nor columns, in order, some empty.
  std::vector<Gap> gaps(const Windows& keys) {
    const auto rows = static_cast<Pos>(keys.model.size()), cols = static_cast<Pos>(keys.witness.size());
    std::vector<Gap> gaps;
    for (Pos r = 0, c = 0; r < rows && c < cols;) {
      const Pos r1 = std::min<Pos>(rows, r + static_cast<Pos>(rng() % 30));
      const Pos c1 = std::min<Pos>(cols, c + static_cast<Pos>(rng() % 30));
      gaps.push_back({r, r1, c, c1});
      r = r1 + static_cast<Pos>(rng() % 4);
      c = c1 + static_cast<Pos>(rng() % 4);
    }
    return gaps;
  }
};

// Where the maximal runs of at least `length` matches start, by looking at
// every pair.
std::vector<RunStart> runsListed(const Windows& keys, Pos length) {
  std::vector<RunStart> starts;
  for (Pos i = 0; i < keys.model.size(); ++i) {
    for (Pos j = 0; j < keys.witness.size(); ++j) {
      const bool opens = i == 0 || j == 0 || keys.model[i - 1] != keys.witness[j - 1];
      const Gap whole{0, static_cast<Pos>(keys.model.size()), 0, static_cast<Pos>(keys.witness.size())};
      if (opens && runAt(keys, whole, i, j) >= length) {
        starts.push_back({i, j});
      }
    }
  }
  return starts;
}

// Window numbers renumbered in the order in which the model first has them,
// so that two numberings of the same windows compare equal.
Windows renumbered(Windows windows) {
  std::map<Pos, Pos> order;
  for (Pos& id : windows.model) {
    if (id != kNone) id = order.try_emplace(id, static_cast<Pos>(order.size())).first->second;
  }
  for (Pos& id : windows.witness) {
    if (id == kNone) continue;
    const auto known = order.find(id);
    id = known == order.end() ? kNone - 1 : known->second;  // a number of no model window
  }
  return windows;
}

TEST(SuffixOrder, CountsAndListsTheRunsOfEveryLengthAndNumbersTheWindowsAsTheTablesDo) {
  RandomTexts random{std::mt19937(13)};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const Windows keys = random.next(round, round % 30 == 0 ? 300 : 40);
    const SuffixOrder order(keys);
    const std::vector<std::uint64_t> runs = order.runsByLength();
    const auto shortest = static_cast<Pos>(std::min(keys.model.size(), keys.witness.size()));
    for (Pos length = 1; length <= shortest + 1; ++length) {
      const std::vector<RunStart> listed = runsListed(keys, length);
      ASSERT_EQ(length < runs.size() ? runs[length] : 0, listed.size()) << "length " << length;
      ASSERT_EQ(order.runStarts(length, keys), listed) << "length " << length;
    }
    ASSERT_EQ(runs.back(), 0U);  // one past the longest run
    if (runs.size() > 2) {
      ASSERT_GT(runs[runs.size() - 2], 0U);
    }
    const Gap whole{0, static_cast<Pos>(keys.model.size()), 0, static_cast<Pos>(keys.witness.size())};
    for (Pos i = 0; i < whole.r1; ++i) {
      for (Pos j = 0; j < whole.c1; j += 3) ASSERT_EQ(order.agreement(i, j), runAt(keys, whole, i, j));
    }
    WindowLevels levels(keys);
    const std::vector<Gap> gaps = random.gaps(keys);
    for (const Pos length : {Pos{2}, Pos{5}, Pos{6}, Pos{7}, Pos{8}, Pos{12}, Pos{33}}) {
      SCOPED_TRACE("length " + std::to_string(length));
      for (const std::vector<Gap>* within : {static_cast<const std::vector<Gap>*>(nullptr), &gaps}) {
        const Windows expected = renumbered(levels.windowsOf(length, within));
        const Windows found = renumbered(order.windowsOf(length, within));
        if (expected.shared == 0) {
          ASSERT_EQ(found.shared, 0U);  // the levels stop where nothing is shared
          continue;
        }
        ASSERT_EQ(found.model, expected.model);
        ASSERT_EQ(found.witness, expected.witness);
        ASSERT_EQ(found.count, expected.count);
        ASSERT_EQ(found.shared, expected.shared);
      }
    }
  }
}

TEST(SuffixOrder, RefusesAKeyAtOrPastTheCount) {
  // Held in one byte, key 256 would pass for key 0; witness key 2 of two
  // keys for one of no model key.
  EXPECT_NO_THROW(SuffixOrder(numbered({0, 1}, {1, kNone}, 2)));
  EXPECT_THROW(SuffixOrder(numbered({0, 256}, {0}, 2)), utils::InternalError);
  EXPECT_THROW(SuffixOrder(numbered({0}, {0, 2}, 2)), utils::InternalError);
}

TEST(SuffixOrder, ListsRunStartsOfSomeLengthOverItsOwnKeysOnly) {
  const Windows keys = numbered({0, 1, 0, 1}, {0, 1, kNone}, 2);
  const SuffixOrder order(keys);
  EXPECT_EQ(order.runStarts(2, keys), (std::vector<RunStart>{{0, 0}, {2, 0}}));
  EXPECT_THROW(static_cast<void>(order.runStarts(0, keys)), utils::InternalError);
  EXPECT_THROW(static_cast<void>(order.runStarts(2, numbered({0, 1, 0}, {0, 1, kNone}, 2))),
               utils::InternalError);
}

TEST(SuffixIndex, SearchesFindARunAnywhereInAGapTooWideToReadRankByRank) {
  // Four keys against a long text of no key but theirs at one place, and
  // the same with the texts exchanged; the run is cut where the gap ends.
  const Pos wide = 3 * SuffixIndex::kScanned;
  struct Case {
    Pos at;    // where the four keys stand in the long text
    Pos most;  // the bound of the search
    Reach expected;
    Pos end = wide;  // the gap's end in the long text
  };
  // The last two runs end their gaps where the search's last place is text
  // position 2048, the first of a bucket of the matrices below: the first
  // case's with the long text as the witness (its positions follow the
  // model's four and the separator), the second's with it as the model.
  const Case cases[] = {{0, 4, {4, 0}},
                        {wide / 2, 4, {4, wide / 2}},
                        {wide - 4, 4, {4, wide - 4}},
                        {wide - 3, 4, {3, kNone}},
                        {wide - 1, 4, {1, kNone}},
                        {wide - 3, 3, {3, wide - 3}},
                        {wide / 2, 9, {4, kNone}},
                        {2043, 4, {4, 2043}, 2047},
                        {2048, 4, {4, 2048}, 2052}};
  for (const Case& c : cases) {
    SCOPED_TRACE("at " + std::to_string(c.at) + ", most " + std::to_string(c.most));
    const std::vector<Pos> few = {0, 1, 2, 3};
    std::vector<Pos> many(wide, kNone);
    for (Pos k = 0; k < 4 && c.at + k < wide; ++k) many[c.at + k] = k;
    // The model holds every key; the witness's lack no model key there.
    std::vector<Pos> manyModel(wide, 4);
    for (Pos k = 0; k < 4 && c.at + k < wide; ++k) manyModel[c.at + k] = k;
    const SuffixOrder asWitness(numbered(few, many, 4)), asModel(numbered(manyModel, few, 5));
    // Matrices of every height, down to one level over buckets of half the
    // values.
    for (const unsigned levels : {SuffixIndex::kLevels, 7U, 3U, 1U}) {
      SCOPED_TRACE("levels " + std::to_string(levels));
      EXPECT_EQ(SuffixIndex(asWitness, levels).fromRow(0, {0, 4, 0, c.end}, c.most, 1), c.expected);
      EXPECT_EQ(SuffixIndex(asModel, levels).fromColumn(0, {0, c.end, 0, 4}, c.most, 1),
                c.expected);
    }
  }
  EXPECT_THROW(SuffixIndex(SuffixOrder(numbered({0}, {0}, 1)), 0), utils::InternalError);
}

TEST(SuffixIndex, AskedForMoreLevelsThanAValueHoldsBuildsTheMostItHolds) {
  // Past 65,536 positions a matrix of every bit would need values wider
  // than a level holds: asked for more, the index still finds the run.
  const Pos wide = 70000, at = 69000;
  std::vector<Pos> many(wide, kNone);
  for (Pos k = 0; k < 4; ++k) many[at + k] = k;
  const SuffixOrder order(numbered({0, 1, 2, 3}, many, 4));
  for (const unsigned levels : {SuffixIndex::kLevels, SuffixIndex::kLevels + 1, 64U}) {
    SCOPED_TRACE("levels " + std::to_string(levels));
    EXPECT_EQ(SuffixIndex(order, levels).fromRow(0, {0, 4, 0, wide}, 4, 1), (Reach{4, at}));
  }
}

TEST(SuffixIndex, SearchesFindTheLongestRunOfAGapAndWhereItStartsFirst) {
  RandomTexts random{std::mt19937(9)};
  std::mt19937& rng = random.rng;
  for (int round = 0; round < 300; ++round) {
    // Some texts long enough that stretches of ranks span many blocks, and
    // some with gaps too wide for the searches to read every rank of them,
    // which are tried at some rows and columns only.
    const bool wide = round % 25 == 12;
    const std::size_t longest = wide ? 4 * SuffixIndex::kScanned : round % 25 == 0 ? 400 : 40;
    const Windows keys = random.next(round, longest);
    const std::vector<Pos>& model = keys.model;
    const std::vector<Pos>& witness = keys.witness;
    const SuffixIndex index(keys);
    // Wide gaps search the matrices; here also matrices short enough that
    // their values are buckets of many ranks or positions.
    const SuffixOrder order(keys);
    const SuffixIndex bucketed(order, 1 + static_cast<unsigned>(round / 25 % 6));
    const auto rows = static_cast<Pos>(model.size()), cols = static_cast<Pos>(witness.size());
    const Gap whole{0, rows, 0, cols};
    const SuffixIndex::Reaches reaches = index.reaches(keys);
    const Pos step = wide ? 97 : 1;
    for (Pos i = 0; i < rows; i += step) {
      ASSERT_EQ(reaches.model[i].any, tried(keys, whole, i, true, kNone, 1).len) << "row " << i;
    }
    for (Pos j = 0; j < cols; j += step) {
      ASSERT_EQ(reaches.witness[j].any, tried(keys, whole, j, false, kNone, 1).len)
          << "column " << j;
    }
    // The opening runs: from (i, j) where (i-1, j-1) is no match.
    const auto opens = [&](Pos i, Pos j) {
      return i == 0 || j == 0 || keys.witness[j - 1] == kNone ||
             keys.model[i - 1] != keys.witness[j - 1];
    };
    for (Pos i = 0; i < rows; i += step) {
      Pos longest = 0;
      for (Pos j = 0; j < cols; ++j) {
        if (opens(i, j)) longest = std::max(longest, runAt(keys, whole, i, j));
      }
      ASSERT_EQ(reaches.model[i].opening, longest) << "row " << i;
    }
    for (Pos j = 0; j < cols; j += step) {
      Pos longest = 0;
      for (Pos i = 0; i < rows; ++i) {
        if (opens(i, j)) longest = std::max(longest, runAt(keys, whole, i, j));
      }
      ASSERT_EQ(reaches.witness[j].opening, longest) << "column " << j;
    }
    if (round == 0) {
      Windows other = keys;
      other.witness.push_back(0);
      EXPECT_THROW((void)index.reaches(other), utils::InternalError);
    }
    for (int g = 0; g < 8 && rows > 0 && cols > 0; ++g) {
      Pos r0 = static_cast<Pos>(rng() % rows), r1 = static_cast<Pos>(rng() % (rows + 1));
      Pos c0 = static_cast<Pos>(rng() % cols), c1 = static_cast<Pos>(rng() % (cols + 1));
      if (r0 > r1) std::swap(r0, r1);
      if (c0 > c1) std::swap(c0, c1);
      const Gap gap{r0, r1, c0, c1};
      // Bounds near the runs, and far above them.
      const Pos least = 1 + static_cast<Pos>(rng() % 3);
      const Pos most = least + static_cast<Pos>(rng() % (g % 2 == 0 ? 8 : 400));
      for (Pos i = r0; i < r1; i += step) {
        SCOPED_TRACE("row " + std::to_string(i));
        const Reach expected = tried(keys, gap, i, true, most, least);
        ASSERT_EQ(index.fromRow(i, gap, most, least), expected);
        if (wide) {
          ASSERT_EQ(bucketed.fromRow(i, gap, most, least), expected);
        }
      }
      for (Pos j = c0; j < c1; j += step) {
        SCOPED_TRACE("column " + std::to_string(j));
        const Reach expected = tried(keys, gap, j, false, most, least);
        ASSERT_EQ(index.fromColumn(j, gap, most, least), expected);
        if (wide) {
          ASSERT_EQ(bucketed.fromColumn(j, gap, most, least), expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace fendo::logic::aligner
