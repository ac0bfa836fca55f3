// Tests of the exact shortest digits of floats and doubles.
#include "utils/FloatDigits.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>

namespace fendo::utils {
namespace {

TEST(FloatDigits, ShortestDigitsStrictlyInsideTheInterval) {
  struct Case {
    float x;
    DecimalDigits expected;
  };
  const Case cases[] = {
      {0.0f, {"0", 0}},
      {1.0f, {"1", 1}},
      {0.1f, {"1", 0}},
      {0.05f, {"5", -1}},
      {1.0e7f, {"1", 8}},
      {-2.5f, {"25", 1}},
      // A tie between the two nearest candidates goes up; the nearest
      // printing of the standard library rounds it to even.
      {5.73828125f, {"57382813", 1}},
      {51.1640625f, {"51164063", 2}},
      // 9.0e9 lies on the edge between two floats and identifies neither.
      {9.0e9f, {"8999999", 10}},
      // At a power of two the lower neighbour is nearer.
      {16777216.0f, {"16777216", 8}},
      {std::numeric_limits<float>::denorm_min(), {"1", -44}},
      {std::numeric_limits<float>::min(), {"11754944", -37}},
      {std::numeric_limits<float>::max(), {"34028235", 39}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(floatToDigits(c.x), c.expected);
  }
  EXPECT_EQ(floatToDigits(0.1), (DecimalDigits{"1", 0}));
  EXPECT_EQ(floatToDigits(std::numeric_limits<double>::denorm_min()), (DecimalDigits{"5", -323}));
  EXPECT_EQ(floatToDigits(std::numeric_limits<double>::max()),
            (DecimalDigits{"17976931348623157", 309}));
}

// The digits read back as the same value, and they are never fewer than the
// standard library's shortest round trip, which may also stand on an edge.
TEST(FloatDigits, RandomValuesReadBack) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> bits(1, 0x7F7FFFFFu);
  for (int i = 0; i < 10000; ++i) {
    const float x = std::bit_cast<float>(bits(random));
    const DecimalDigits d = floatToDigits(x);
    SCOPED_TRACE(d.digits + "e" + std::to_string(d.exponent));
    const std::string text = "0." + d.digits + "e" + std::to_string(d.exponent);
    float back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, x);
    char shortest[64];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, x, std::chars_format::scientific);
    std::size_t digits = 0;
    for (const char* p = shortest; p != end.ptr && *p != 'e'; ++p) digits += *p != '.' ? 1 : 0;
    EXPECT_GE(d.digits.size(), digits);
    EXPECT_NE(d.digits.back(), '0');
  }
}

}  // namespace
}  // namespace fendo::utils
