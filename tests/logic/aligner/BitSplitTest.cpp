// Tests of splitting values by one bit: every way of splitting against a
// stable partition, at every length around the vectors' and words' widths.
#include "logic/aligner/BitSplit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace fendo::logic::aligner {
namespace {

struct Split {
  std::vector<LevelValue> values;  // zeros then ones
  std::vector<std::uint64_t> bits;
  Pos zeros = 0;

  friend bool operator==(const Split&, const Split&) = default;
};

using SplitFn = Pos (*)(std::span<LevelValue>, LevelValue*, unsigned, std::uint64_t*);

Split splitWith(SplitFn split, std::vector<LevelValue> values, unsigned shift) {
  const std::size_t n = values.size();
  // A write past the slack is the sanitizers' to catch.
  std::vector<LevelValue> ones(n + kSplitSlack, 0xDEAD);
  Split out;
  out.bits.assign((n + 63) / 64, ~std::uint64_t{0});
  out.zeros = split(values, ones.data(), shift, out.bits.data());
  std::copy(ones.begin(), ones.begin() + static_cast<std::ptrdiff_t>(n - out.zeros),
            values.begin() + out.zeros);
  out.values = std::move(values);
  return out;
}

Split expectedSplit(const std::vector<LevelValue>& values, unsigned shift) {
  Split out;
  out.values = values;
  const auto set = [shift](LevelValue v) { return (v >> shift & 1) != 0; };
  std::stable_partition(out.values.begin(), out.values.end(), [&](LevelValue v) { return !set(v); });
  out.zeros = static_cast<Pos>(
      std::count_if(values.begin(), values.end(), [&](LevelValue v) { return !set(v); }));
  out.bits.assign((values.size() + 63) / 64, 0);
  for (std::size_t r = 0; r < values.size(); ++r) {
    if (set(values[r])) out.bits[r / 64] |= std::uint64_t{1} << (r % 64);
  }
  return out;
}

TEST(BitSplit, EveryWayOfSplittingIsAStablePartition) {
  std::mt19937 rng(11);
  std::vector<SplitFn> ways = {&splitByBit, &detail::splitByBitPortable};
  if (detail::shuffledSplitAvailable()) ways.push_back(&detail::splitByBitShuffled);
  if (detail::compressedSplitAvailable()) ways.push_back(&detail::splitByBitCompressed);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {1023, 1024, 1025, 100000});
  for (const std::size_t n : lengths) {
    for (const unsigned shift : {0U, 5U, 8U, 15U}) {
      // All clear, all set, and at random (values that are their own index,
      // modulo 2^16, show a value moved out of order).
      for (int fill = 0; fill < 3; ++fill) {
        std::vector<LevelValue> values(n);
        for (std::size_t r = 0; r < n; ++r) {
          const unsigned bit = fill == 0 ? 0 : fill == 1 ? 1 : static_cast<unsigned>(rng() & 1);
          values[r] = static_cast<LevelValue>((r & ~(1U << shift)) | bit << shift);
        }
        const Split expected = expectedSplit(values, shift);
        for (std::size_t way = 0; way < ways.size(); ++way) {
          SCOPED_TRACE(testing::Message() << "n " << n << ", shift " << shift << ", fill " << fill
                                          << ", way " << way);
          EXPECT_EQ(splitWith(ways[way], values, shift), expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace fendo::logic::aligner
