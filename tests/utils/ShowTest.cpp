// Tests of the text form of values.
#include "utils/Show.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace fendo::utils {
namespace {

TEST(Show, ValuesFollowPrecedenceRules) {
  // The text starts with "<" to show that showsPrec appends to what is there and does not replace
  // it.
  auto atPrec = [](int prec, const auto& value) {
    std::string out = "<";
    showsPrec(out, prec, value);
    return out;
  };
  struct Case {
    std::string shown;
    std::string expected;
  };
  // Negative numbers get parentheses at precedence 11 but not at 6, and Just gets them at 11 but
  // not at 10. Items within lists and pairs start afresh, so -1 stands bare there, while the
  // number inside Just is bracketed again. The sign of -0.0 counts as negative. The letter U+00E9
  // is escaped by its decimal number, 233.
  const Case cases[] = {
      {atPrec(11, -3), "<(-3)"},
      {atPrec(6, -3), "<-3"},
      {atPrec(11, std::int64_t{42}), "<42"},
      {atPrec(11, std::size_t{7}), "<7"},
      {atPrec(11, -0.5), "<(-0.5)"},
      {atPrec(11, -0.0), "<(-0.0)"},
      {atPrec(11, std::nan("")), "<NaN"},
      {atPrec(11, 1.0f), "<1.0"},
      {atPrec(11, true), "<True"},
      {atPrec(11, std::string("a\"\u00e9")), "<\"a\\\"\\233\""},
      {atPrec(11, std::vector<int>{-1, 2}), "<[-1,2]"},
      {atPrec(11, std::vector<std::string>{}), "<[]"},
      {atPrec(11, std::pair<int, bool>{-1, false}), "<(-1,False)"},
      {atPrec(11, std::optional<int>(-2)), "<(Just (-2))"},
      {atPrec(10, std::optional<int>(2)), "<Just 2"},
      {atPrec(11, std::optional<int>()), "<Nothing"},
      {show(std::vector<std::optional<int>>{3, std::nullopt}), "[Just 3,Nothing]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.shown, c.expected);
  }
}

}  // namespace
}  // namespace fendo::utils
