// Tests of memory hints: they never change what a buffer holds.
#include "utils/Memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <numeric>
#include <vector>

namespace fendo::utils {
namespace {

TEST(Memory, HugePageAdviceKeepsContentsAndToleratesAnyBuffer) {
  std::vector<std::uint32_t> buffer((std::size_t{9} << 20) / sizeof(std::uint32_t));
  std::iota(buffer.begin(), buffer.end(), 0U);
  adviseHugePages(buffer.data(), buffer.size() * sizeof(std::uint32_t));
  // An unaligned start and a buffer too small to hold a whole huge page.
  adviseHugePages(reinterpret_cast<const char*>(buffer.data()) + 3, 5 << 20);
  adviseHugePages(buffer.data(), 4096);
  adviseHugePages(nullptr, std::size_t{64} << 20);
  for (std::size_t i = 0; i < buffer.size(); i += 997) ASSERT_EQ(buffer[i], i);
  buffer.resize(buffer.size() + 1024, 7U);
  EXPECT_EQ(buffer.back(), 7U);
}

}  // namespace
}  // namespace fendo::utils
