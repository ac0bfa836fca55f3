// Tests of the classifier: findings, blocks, gaps and the stepwise walk.
#include "logic/Collate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "utils/InternalError.h"

namespace fendo::logic {
namespace {

using Links = std::vector<Link>;
using Findings = std::vector<Finding>;

// The walk on plain lists, as collate runs it for alignments out of order.
Findings collateByLists(const Alignment& alignment) {
  // The two added links frame the alignment, so that tokens before the first link and after the
  // last one fall into ordinary gaps. Without links, 2 model and 3 witness tokens lie between
  // (-1,-1) and (2,3) and come out as one variance.
  Links padded{{-1, -1}};
  padded.insert(padded.end(), alignment.links.begin(), alignment.links.end());
  padded.push_back({alignment.modelCount, alignment.witnessCount});
  Findings out = evaluateStepwise(false, padded, {});
  // The framing links are walked like real ones and leave a congruence each. They stand for no
  // token, so both are taken out again; a link inside the token lists cannot equal either of them.
  const Finding opening = Congruence{-1, -1};
  const Finding closing = Congruence{alignment.modelCount, alignment.witnessCount};
  std::erase_if(out, [&](const Finding& f) { return f == opening || f == closing; });
  return out;
}

// The expected list is the full one, congruences included; the expectation for variations is
// derived from it.
struct CollateCase {
  Links links;
  std::int64_t modelCount, witnessCount;
  Findings expected;
};

// The list is taken by value, so the caller's findings stay whole for the other comparisons, and
// the remaining findings keep their order.
Findings withoutCongruences(Findings findings) {
  std::erase_if(findings, [](const Finding& f) { return std::holds_alternative<Congruence>(f); });
  return findings;
}

// Three results are checked per row: collate, the plain list walk, and variations, which must give
// the same findings without the congruences.
TEST(Collate, ClassifiesEveryStepOfTheWalk) {
  // An addition names the model index it follows, or -1 before the first model token. After a
  // transposition the walk goes on from a link made of the block's highest indexes: the swap
  // (1,2), (2,1) continues from (2,2), so before (4,4) model 3 and witness 3 are left and form a
  // variance, while before (3,3) nothing is left.
  const CollateCase cases[] = {
      {{}, 0, 0, {}},
      {{}, 2, 0, {Omission{{0, 1}}}},
      {{}, 0, 3, {Addition{-1, {0, 1, 2}}}},
      {{}, 2, 3, {Variance{{0, 1}, {0, 1, 2}}}},
      {{{0, 0}, {1, 1}, {2, 2}}, 3, 3, {Congruence{0, 0}, Congruence{1, 1}, Congruence{2, 2}}},
      {{{1, 0}}, 2, 1, {Omission{{0}}, Congruence{1, 0}}},
      {{{0, 1}}, 1, 2, {Addition{-1, {0}}, Congruence{0, 1}}},
      {{{0, 0}}, 1, 2, {Congruence{0, 0}, Addition{0, {1}}}},
      // a swap followed directly by the next link
      {{{0, 0}, {1, 2}, {2, 1}, {3, 3}}, 4, 4,
       {Congruence{0, 0}, Transposition{{1, 2}, {1, 2}}, Congruence{3, 3}}},
      // a swap followed by a missing model token
      {{{0, 0}, {1, 2}, {2, 1}, {4, 3}}, 5, 4,
       {Congruence{0, 0}, Transposition{{1, 2}, {1, 2}}, Omission{{3}}, Congruence{4, 3}}},
      // a swap followed by a replaced token: the variance comes from the synthetic link
      {{{0, 0}, {1, 2}, {2, 1}, {4, 4}}, 5, 5,
       {Congruence{0, 0}, Transposition{{1, 2}, {1, 2}}, Variance{{3}, {3}}, Congruence{4, 4}}},
      // a crossing link that forms no block is dropped and never walked
      {{{0, 0}, {1, 3}, {2, 1}, {3, 4}}, 4, 5,
       {Congruence{0, 0}, Addition{0, {1, 2}}, Congruence{1, 3}, Omission{{2}}, Congruence{3, 4}}},
      // the worked example: omission, swapped pair, addition and variance
      {{{0, 0}, {2, 1}, {3, 3}, {4, 2}, {5, 5}, {7, 7}}, 8, 8,
       {Congruence{0, 0}, Omission{{1}}, Congruence{2, 1}, Transposition{{3, 4}, {2, 3}},
        Addition{4, {4}}, Congruence{5, 5}, Variance{{6}, {6}}, Congruence{7, 7}}},
      // a witness gap in front of a block (A Y D E B C F against A B C D E F)
      {{{0, 0}, {1, 4}, {2, 5}, {3, 2}, {4, 3}, {5, 6}}, 6, 7,
       {Congruence{0, 0}, Addition{0, {1}}, Transposition{{1, 2, 3, 4}, {2, 3, 4, 5}},
        Congruence{5, 6}}},
      // a block that begins before the step's second link (links out of order)
      {{{0, 0}, {3, 3}, {2, 2}}, 4, 4,
       {Congruence{0, 0}, Variance{{1}, {1}}, Transposition{{2, 3}, {2, 3}}}},
  };
  for (const CollateCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.links));
    const Alignment alignment{c.links, c.modelCount, c.witnessCount};
    EXPECT_EQ(collate(alignment), c.expected);
    EXPECT_EQ(collateByLists(alignment), c.expected);
    EXPECT_EQ(variations(alignment), withoutCongruences(c.expected));
  }
}

// The framing links are subject to the same rule as real ones. With 2 model tokens the link (2,0)
// clashes with the closing link (2,1), and (-1,0) clashes with the opening link (-1,-1).
TEST(Collate, EndsTheRunWhenTheModelIndexDoesNotGrow) {
  struct Case {
    Links links;
    std::int64_t modelCount, witnessCount;
    std::string_view message;
  };
  // The last two rows hold indexes far beyond the lists. They must end in an error, because
  // listing the gap up to witness 1000000000000 would mean building almost that many entries.
  const Case cases[] = {
      {{{3, 4}, {3, 5}}, 5, 6, "Illegal alignment data: non-increasing left index from (3,4) to (3,5)"},
      {{{2, 0}}, 2, 1, "Illegal alignment data: non-increasing left index from (2,0) to (2,1)"},
      {{{-1, 0}}, 1, 1, "Illegal alignment data: non-increasing left index from (-1,-1) to (-1,0)"},
      {{{0, 0}, {1, 1'000'000'000'000}}, 2, 3,
       "Illegal alignment data: gap from (0,0) to (1,1000000000000) exceeds the token lists"},
      {{{0, std::int64_t{1} << 62}}, 2, 3, "Illegal alignment data: index out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.links));
    // The exception is caught by hand because its text is compared too; the failure after the call
    // records the case where nothing was thrown.
    try {
      (void)collate({c.links, c.modelCount, c.witnessCount});
      ADD_FAILURE() << "no error";
    } catch (const utils::InternalError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// The seed is the block so far and the candidates are the links after it. The result is the seed
// with the links that complete the block, or an empty list if no block comes about, so a seed
// never comes back alone.
TEST(Collate, FindsTranspositionBlocks) {
  struct Case {
    Links seed;
    Links candidates;
    Links expected;
  };
  // A block is complete when its witness indexes leave no hole. From (1,3) the links (2,4), (3,1)
  // and (4,2) are needed to fill witnesses 1 to 4, and (5,5) stays outside. In the row with (2,1),
  // (3,4) and (4,5) witness 2 never turns up, so the result is empty.
  const Case cases[] = {
      {{}, {{0, 0}, {1, 1}}, {}},
      {{{3, 3}}, {}, {}},
      {{{2, 1}}, {{3, 2}}, {}},
      {{{1, 2}}, {{2, 1}, {3, 3}, {4, 4}}, {{1, 2}, {2, 1}}},
      // two passes
      {{{1, 3}}, {{2, 4}, {3, 1}, {4, 2}, {5, 5}, {6, 6}}, {{1, 3}, {2, 4}, {3, 1}, {4, 2}}},
      // two runs exchanged as wholes
      {{{1, 4}}, {{2, 5}, {3, 1}, {4, 2}, {5, 3}, {6, 6}, {7, 7}},
       {{1, 4}, {2, 5}, {3, 1}, {4, 2}, {5, 3}}},
      // a hole that never closes
      {{{1, 3}}, {{2, 1}, {3, 4}, {4, 5}}, {}},
      // a link far ahead with a small witness index
      {{{1, 5}}, {{2, 6}, {3, 7}, {4, 1}, {5, 8}, {6, 9}}, {}},
      // a repeated witness index
      {{{1, 2}}, {{2, 1}, {3, 1}, {4, 3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.seed) + " " + ::testing::PrintToString(c.candidates));
    EXPECT_EQ(findTranspositionBlock(c.seed, c.candidates), c.expected);
  }
}

// The helpers of the walk are checked one by one, so that a failure in the full walk can be traced
// to a single step.
TEST(Collate, ClassifiesGapsAndBlocks) {
  // A gap holds the indexes strictly between its two bounds, so neighbours such as 4 and 5 give an
  // empty list.
  EXPECT_EQ(modelGap(-1, 0, {}), IndexList{});
  EXPECT_EQ(modelGap(4, 5, {}), IndexList{});
  EXPECT_EQ(modelGap(-1, 2, {}), (IndexList{0, 1}));
  EXPECT_EQ(modelGap(0, 3, {}), (IndexList{1, 2}));
  const Links block{{1, 4}, {2, 5}, {3, 2}, {4, 3}};
  EXPECT_EQ(witnessGap(-1, 0, {}), IndexList{});
  EXPECT_EQ(witnessGap(0, 3, {}), (IndexList{1, 2}));
  // Between witnesses 0 and 4 lie 1, 2 and 3, but 2 and 3 belong to the block and are reported by
  // its transposition. Only 1 is left; otherwise a token would appear in two findings.
  EXPECT_EQ(witnessGap(0, 4, block), (IndexList{1}));
  // After a crossing the second bound can be smaller than the first; the gap is then empty.
  EXPECT_EQ(witnessGap(3, 2, {}), IndexList{});
  EXPECT_EQ(witnessGap(3, 4, {}), IndexList{});

  // A link remains for the walk if its witness index lies beyond that of the current link and it
  // is not part of the block. So (2,1) drops out after (1,2), and (3,2) drops out as a member of
  // the block.
  EXPECT_TRUE(isRemainingLink({}, {1, 2}, {1, 3}));
  EXPECT_TRUE(isRemainingLink({}, {1, 2}, {3, 4}));
  EXPECT_FALSE(isRemainingLink({}, {1, 2}, {2, 1}));
  EXPECT_FALSE(isRemainingLink(block, {}, {3, 2}));

  // The flag done says that the link (i1, j1) has been reported already, so only the gap after it
  // is classified. The two lists then choose the finding: model alone is an omission, witness
  // alone an addition, both a variance, neither nothing.
  struct Case {
    std::int64_t i1, j1;
    bool done;
    IndexList m, w;
    Findings expected;
  };
  const Case cases[] = {
      {0, 0, false, {}, {}, {Congruence{0, 0}}},
      {0, 0, true, {}, {}, {}},
      {-1, -1, false, {}, {0}, {Congruence{-1, -1}, Addition{-1, {0}}}},
      {-1, -1, false, {0}, {}, {Congruence{-1, -1}, Omission{{0}}}},
      {1, 1, false, {2}, {}, {Congruence{1, 1}, Omission{{2}}}},
      {1, 1, false, {}, {2}, {Congruence{1, 1}, Addition{1, {2}}}},
      {0, 0, false, {1, 2}, {1}, {Congruence{0, 0}, Variance{{1, 2}, {1}}}},
      {0, 0, false, {1}, {1}, {Congruence{0, 0}, Variance{{1}, {1}}}},
      {2, 2, true, {}, {3}, {Addition{2, {3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.expected));
    Findings findings;
    classifyGap(c.i1, c.j1, c.done, findings, c.m, c.w);
    EXPECT_EQ(findings, c.expected);
  }

  // The witness indexes are sorted for the finding: the block runs through witnesses 4, 5, 2, 3
  // and reports 2, 3, 4, 5.
  EXPECT_EQ(transpositionFinding(block), (Transposition{{1, 2, 3, 4}, {2, 3, 4, 5}}));
  EXPECT_EQ(transpositionFinding(Links{{3, 3}, {4, 2}}), (Transposition{{3, 4}, {2, 3}}));
  // The link pairs the highest model index with the highest witness index of the block, and need
  // not be one of its links: (3,3) and (4,2) give (4,3).
  EXPECT_EQ(syntheticLink(Links{{1, 2}, {2, 1}}, {}, {}), (Link{2, 2}));
  EXPECT_EQ(syntheticLink(Links{{3, 3}, {4, 2}}, {}, {}), (Link{4, 3}));
}

TEST(Collate, FindingsCompareByAlternativeAndFields) {
  const Finding c34 = Congruence{3, 4}, c43 = Congruence{4, 3};
  EXPECT_EQ(c34, Finding(Congruence{3, 4}));
  EXPECT_NE(c34, c43);
  const Finding o23 = Omission{{2, 3}}, o2 = Omission{{2}}, o234 = Omission{{2, 3, 4}};
  EXPECT_NE(o23, o2);
  EXPECT_NE(o23, o234);
  // Both hold the same two lists, so only the kind of finding can tell them apart.
  const Finding variance = Variance{{1}, {1}}, transposition = Transposition{{1}, {1}};
  EXPECT_NE(variance, transposition);
}

// Random one-to-one alignments in model order: mostly diagonal, with
// omissions, additions and crossings of several kinds.
Alignment randomAlignment(std::mt19937& rng) {
  // Sizes start at 0, so empty token lists occur as well. The coin runs from 0 to 9, and "below 8"
  // keeps about four tokens in five; the others stay unlinked and become omissions, additions or
  // variances.
  std::uniform_int_distribution<int> size(0, 40), coin(0, 9);
  const int m = size(rng), w = size(rng);
  std::vector<std::int64_t> models, witnesses;
  for (int i = 0; i < m; ++i) {
    if (coin(rng) < 8) models.push_back(i);
  }
  for (int j = 0; j < w; ++j) {
    if (coin(rng) < 8) witnesses.push_back(j);
  }
  // Shuffling, cutting to k and sorting again picks a random choice of k indexes in rising order.
  // Paired by position, these give links without crossings, and no index occurs twice.
  const std::size_t k = std::min(models.size(), witnesses.size());
  std::shuffle(models.begin(), models.end(), rng);
  models.resize(k);
  std::sort(models.begin(), models.end());
  std::shuffle(witnesses.begin(), witnesses.end(), rng);
  witnesses.resize(k);
  std::sort(witnesses.begin(), witnesses.end());
  // local disorder: swap neighbours, reverse short stretches, move one far
  for (std::size_t n = 0; k > 1 && n < k / 4; ++n) {
    // The upper bound k - 2 keeps p + 1 inside the list, and the loop's test for k > 1 keeps that
    // bound from wrapping around. Only witnesses change places, so the model indexes go on rising,
    // as the walk demands.
    std::uniform_int_distribution<std::size_t> at(0, k - 2);
    const std::size_t p = at(rng);
    switch (coin(rng) % 3) {
      case 0: std::swap(witnesses[p], witnesses[p + 1]); break;
      case 1: std::reverse(witnesses.begin() + long(p), witnesses.begin() + long(std::min(k, p + 4))); break;
      default: std::swap(witnesses[p], witnesses[at(rng)]);
    }
  }
  Alignment alignment{{}, m, w};
  for (std::size_t n = 0; n < k; ++n) alignment.links.push_back({models[n], witnesses[n]});
  return alignment;
}

TEST(Collate, IndexedWalkEqualsTheListWalk) {
  // A fixed seed makes the sequence repeatable, and the trace prints the alignment, so a failing
  // round can be turned into a table row.
  std::mt19937 rng(424242);
  for (int round = 0; round < 5000; ++round) {
    const Alignment alignment = randomAlignment(rng);
    SCOPED_TRACE(::testing::PrintToString(alignment));
    const Findings findings = collateByLists(alignment);
    ASSERT_EQ(collate(alignment), findings);
    ASSERT_EQ(variations(alignment), withoutCongruences(findings));
  }
}

// This checks the findings without a second implementation: they must split up both token lists
// with nothing missing and nothing named twice.
TEST(Collate, EveryTokenLiesInExactlyOneFinding) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 3000; ++round) {
    const Alignment alignment = randomAlignment(rng);
    SCOPED_TRACE(::testing::PrintToString(alignment));
    std::map<std::int64_t, int> models, witnesses;
    const auto count = [](std::map<std::int64_t, int>& seen, const IndexList& list) {
      for (std::int64_t k : list) ++seen[k];
    };
    for (const Finding& finding : collate(alignment)) {
      std::visit(
          [&](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, Congruence>) {
              ++models[f.model];
              ++witnesses[f.witness];
            } else if constexpr (std::is_same_v<F, Omission>) {
              count(models, f.model);
            } else if constexpr (std::is_same_v<F, Addition>) {
              // The model index of an addition only says where the words stand; it covers no model
              // token and is not counted.
              count(witnesses, f.witness);
            } else {
              // Only variance and transposition reach this branch, and both cover tokens on either
              // side.
              count(models, f.model);
              count(witnesses, f.witness);
            }
          },
          finding);
    }
    // The sizes alone would let a wrong index make up for a missing one. Together with the loops
    // below, which demand valid indexes seen once, they prove that the whole list is covered.
    ASSERT_EQ(models.size(), std::size_t(alignment.modelCount));
    ASSERT_EQ(witnesses.size(), std::size_t(alignment.witnessCount));
    for (const auto& [index, times] : models) {
      ASSERT_TRUE(index >= 0 && index < alignment.modelCount && times == 1) << "model " << index;
    }
    for (const auto& [index, times] : witnesses) {
      ASSERT_TRUE(index >= 0 && index < alignment.witnessCount && times == 1) << "witness " << index;
    }
  }
}

}  // namespace
}  // namespace fendo::logic
