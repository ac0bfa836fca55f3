// Tests of boxed values: deep copies and equality of the values held.
#include "types/Box.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "types/Struct.h"

namespace fendo::types {
namespace {

TEST(Box, CopiesAreDeepAndCompareByValue) {
  Box<std::string> a(std::string("Wort"));
  Box<std::string> b = a;
  // Different addresses but equal contents: equality must look through the pointer, not at it.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a, b);
  *b += "e";
  EXPECT_EQ(*a, "Wort");
  EXPECT_NE(a, b);
  // Copy assignment has to be deep as well; a already holds a value here, which is replaced by
  // "Worte".
  a = b;
  EXPECT_EQ(*a, "Worte");
  EXPECT_NE(a.get(), b.get());
}

TEST(Box, MovedFromBoxesHoldNothingAndCanBeAssigned) {
  Box<std::string> a(std::string("x"));
  Box<std::string> b = std::move(a);
  Box<std::string> c = std::move(b);
  // The text travelled from a through b into c, so a and b are both empty, and two empty boxes
  // count as equal.
  EXPECT_EQ(a, b);  // NOLINT: both moved from on purpose
  EXPECT_NE(a, c);
  a = c;
  EXPECT_EQ(*a, "x");
}

TEST(Box, RangesInStructuresAreCopiedWithTheirChildren) {
  using S = Struct<int>;
  const S original = added<int>(std::nullopt, 1, {pcTok(2, Pc{","})});
  S copy = original;
  ASSERT_NE(copy.range(), nullptr);
  EXPECT_NE(copy.range(), original.range());
  EXPECT_EQ(copy, original);
  // Grows the copy's children to two; a shared range would show the same growth in the original.
  copy.range()->children.push_back(pcTok(3, Pc{"."}));
  EXPECT_EQ(original.range()->children.size(), 1u);
  EXPECT_NE(copy, original);
}

}  // namespace
}  // namespace fendo::types
