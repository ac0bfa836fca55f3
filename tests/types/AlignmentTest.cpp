// Tests of the alignment records and their range check.
#include "types/Alignment.h"

#include <gtest/gtest.h>

#include "utils/InternalError.h"

namespace fendo::types {
namespace {

// Compared with error.what() as a whole, so any rewording of the message in mkAlignment has to be
// repeated here.
constexpr std::string_view kRangeMessage = "At least one index exceeds the length of its token list";

// A valid index runs from 0 to count - 1: {4, 6} is the highest link that fits counts 5 and 7.
// Without links there is nothing to check, so even negative counts pass and are stored unchanged.
TEST(Alignment, MkAlignmentKeepsLinksWithinBothCounts) {
  struct Case {
    std::vector<Link> links;
    std::int64_t modelCount, witnessCount;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{}, -3, -1},
      {{{0, 0}}, 1, 1},
      {{{4, 6}}, 5, 7},
      // neither order nor repetition is the range check's business
      {{{3, 1}, {1, 2}, {1, 0}}, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.links));
    const Alignment alignment = mkAlignment(c.links, c.modelCount, c.witnessCount);
    EXPECT_EQ(alignment, (Alignment{c.links, c.modelCount, c.witnessCount}));
  }
}

// Rows cover a zero count, an index equal to its count and a negative index, on either side. In
// the last row three good links precede {9, 0}, so a check of the first link alone would not pass.
TEST(Alignment, MkAlignmentEndsTheRunOnALinkOutsideACount) {
  struct Case {
    std::vector<Link> links;
    std::int64_t modelCount, witnessCount;
  };
  const Case cases[] = {
      {{{0, 0}}, 1, 0}, {{{0, 0}}, 0, 1}, {{{5, 0}}, 5, 7},
      {{{0, 7}}, 5, 7}, {{{-1, 0}}, 5, 7}, {{{0, -1}}, 5, 7},
      {{{0, 0}, {1, 1}, {2, 2}, {9, 0}}, 5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.links));
    try {
      (void)mkAlignment(c.links, c.modelCount, c.witnessCount);
      ADD_FAILURE() << "no error";
    } catch (const utils::InternalError& error) {
      EXPECT_EQ(error.what(), kRangeMessage);
    }
  }
}

TEST(Alignment, SimplifyKeepsOrderAndCountsAndDropsIdentifiers) {
  const AlignmentWithId withIds{{{2, "m-2", 0, "w-0"}, {0, "m-0", 9, "w-9"}}, 3, 2};
  // The witness index 9 lies beyond the count 2 and still comes through: simplifying does not
  // repeat the range check.
  EXPECT_EQ(simplifyAlignment(withIds), (Alignment{{{2, 0}, {0, 9}}, 3, 2}));
  EXPECT_EQ(discardIds(withIds.links[1]), (Link{0, 9}));
}

TEST(Alignment, ComparesFieldByField) {
  EXPECT_NE((Alignment{{{0, 0}, {1, 1}}, 2, 2}), (Alignment{{{1, 1}, {0, 0}}, 2, 2}));
  EXPECT_NE((LinkWithId{0, "a", 0, "x"}), (LinkWithId{0, "b", 0, "x"}));
  // The first argument is subtracted from the second: 4 - 2 = 2 and 6 - 5 = 1. Swapping the
  // arguments flips both signs.
  EXPECT_EQ(distance({2, 5}, {4, 6}), (Link{2, 1}));
  EXPECT_EQ(distance({4, 6}, {2, 5}), (Link{-2, -1}));
  EXPECT_EQ(showLink({-1, 12}), "(-1,12)");
}

}  // namespace
}  // namespace fendo::types
