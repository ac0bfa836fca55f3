// Tests of a text made in pieces.
#include "utils/PiecedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fendo::utils {
namespace {

// With a limit of 4, the first break is declined at three characters and the second taken at six,
// so "abcdef" passes the limit uncut.
TEST(PiecedText, BeginsAPieceOnlyWhereItsWriterAllowsOne) {
  PiecedText text(4);
  text.out() += "abc";
  text.mayBreak();
  text.out() += "def";
  text.mayBreak();
  text.out() += "gh";
  text.mayBreak();
  EXPECT_EQ(std::move(text).take(), (std::vector<std::string>{"abcdef", "gh"}));

  // Text never written to gives one empty piece.
  PiecedText empty;
  EXPECT_EQ(std::move(empty).take(), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace fendo::utils
