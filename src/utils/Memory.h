// How Fendo's process uses the memory it frees.
#pragma once

#include <array>
#include <cstddef>

namespace fendo::utils {

/// Makes the allocator keep the memory Fendo frees for its next allocations
/// instead of handing it back to the system. A run parses many sections and
/// witnesses, and the token list of a long section takes tens of megabytes;
/// memory fresh from the system costs a page fault for every 4 kB, which
/// takes longer than parsing the text. The memory stays with the process
/// until it ends. Call once, at the start of a run; elsewhere than with
/// glibc it does nothing.
void keepFreedMemory() noexcept;

/// Room for small blocks that live through a whole run, mapped apart from
/// the heap. Made in the heap while a section's large lists come and go, a
/// lasting block lands in the hole between two of them and keeps them from
/// joining into one free block once both are freed: the next list as large
/// must then grow the heap, and every page of it is fresh. Blocks are
/// aligned to 64 bytes and go back all together with the room; a page is
/// taken from the system only when first written.
class ApartRoom {
 public:
  ApartRoom() = default;
  ~ApartRoom();
  ApartRoom(const ApartRoom&) = delete;
  ApartRoom& operator=(const ApartRoom&) = delete;

  /// Uninitialised room for `bytes`. Throws std::bad_alloc when there is none.
  [[nodiscard]] void* take(std::size_t bytes);

 private:
  struct Mapping {
    std::byte* start = nullptr;
    std::size_t size = 0;
  };
  // Each mapping twice the one before, up to a gigabyte: a fixed list, so
  // that the room itself takes nothing from the heap.
  std::array<Mapping, 48> mappings_{};
  std::size_t count_ = 0;
  std::size_t used_ = 0;  // of the last mapping
};

}  // namespace fendo::utils
