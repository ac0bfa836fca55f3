// Tests of the process's memory setting: large blocks come from the heap,
// and allocation works as before.
#include "utils/Memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace fendo::utils {
namespace {

TEST(Memory, KeptMemoryServesLargeBlocksFromTheHeap) {
  keepFreedMemory();
  keepFreedMemory();
  // Large enough that glibc would otherwise map it apart.
  constexpr std::size_t large = std::size_t{40} << 20;
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
  const std::size_t mappedBefore = mallinfo2().hblkhd;
  void* block = std::malloc(large);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(mallinfo2().hblkhd, mappedBefore);
  std::free(block);
#endif
  for (int round = 0; round < 2; ++round) {
    std::vector<std::uint32_t> buffer(large / sizeof(std::uint32_t));
    std::iota(buffer.begin(), buffer.end(), 0U);
    for (std::size_t i = 0; i < buffer.size(); i += 997) ASSERT_EQ(buffer[i], i);
  }
}

}  // namespace
}  // namespace fendo::utils
