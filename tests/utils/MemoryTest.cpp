// Tests of the process's memory setting: large blocks come from the heap,
// and allocation works as before; lasting blocks come from room apart.
#include "utils/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FENDO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FENDO_TEST_ASAN 1
#endif
#endif
#if defined(FENDO_TEST_ASAN)
// The sanitiser's own interface, which GCC installs no header for.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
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

// Blocks of every size, over several mappings, each aligned, none sharing a
// byte with another, and none taken from the heap.
TEST(Memory, ApartRoomGivesSeparateAlignedBlocksOutsideTheHeap) {
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
  const std::size_t heapBefore = mallinfo2().uordblks;
#endif
  struct Block {
    unsigned char* start;
    std::size_t size;
  };
  std::array<Block, 400> blocks{};
  {
    ApartRoom room;
    // One block larger than the mapping that would come next.
    const std::array<std::size_t, 5> sizes{1, 63, 64, 8200, 16448};
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      const std::size_t size = k == 200 ? std::size_t{3} << 20 : sizes[k % sizes.size()];
      blocks[k] = {static_cast<unsigned char*>(room.take(size)), size};
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(blocks[k].start) % 64, 0U);
#if defined(FENDO_TEST_ASAN)
      // The sanitiser's allocator serves the heap: it owns none of these.
      ASSERT_EQ(__sanitizer_get_ownership(blocks[k].start), 0) << k;
#endif
      std::memset(blocks[k].start, static_cast<int>(k % 251), size);
    }
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33)
    EXPECT_EQ(mallinfo2().uordblks, heapBefore);
#endif
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      const auto expected = static_cast<unsigned char>(k % 251);
      ASSERT_TRUE(std::all_of(blocks[k].start, blocks[k].start + blocks[k].size,
                              [expected](unsigned char c) { return c == expected; }))
          << k;
    }
    EXPECT_THROW((void)room.take((std::size_t{1} << 30) + 1), std::bad_alloc);
  }
}

}  // namespace
}  // namespace fendo::utils
