// How Fendo's process uses the memory it frees.
#include "utils/Memory.h"

#include <algorithm>
#include <new>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace fendo::utils {

void keepFreedMemory() noexcept {
#if defined(__GLIBC__)
  // Large blocks come from the heap rather than from mappings of their own,
  // which go back to the system when freed; and the heap gives back nothing
  // of its free top below 1 GB. A refusal only leaves glibc's defaults.
  (void)mallopt(M_MMAP_MAX, 0);
  (void)mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

namespace {

constexpr std::size_t kAlign = 64;
constexpr std::size_t kFirstMapping = std::size_t{256} << 10;
constexpr std::size_t kLargestMapping = std::size_t{1} << 30;

std::byte* mapRoom(std::size_t size) {
#if defined(MAP_ANONYMOUS)
  void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  return static_cast<std::byte*>(start);
#else
  return static_cast<std::byte*>(::operator new(size, std::align_val_t{kAlign}));
#endif
}

void unmapRoom(std::byte* start, std::size_t size) noexcept {
#if defined(MAP_ANONYMOUS)
  (void)munmap(start, size);
#else
  (void)size;
  ::operator delete(start, std::align_val_t{kAlign});
#endif
}

}  // namespace

ApartRoom::~ApartRoom() {
  for (std::size_t k = 0; k < count_; ++k) unmapRoom(mappings_[k].start, mappings_[k].size);
}

void* ApartRoom::take(std::size_t bytes) {
  if (bytes > kLargestMapping) throw std::bad_alloc();
  bytes = std::max<std::size_t>(kAlign, (bytes + kAlign - 1) / kAlign * kAlign);
  if (count_ == 0 || mappings_[count_ - 1].size - used_ < bytes) {
    if (count_ == mappings_.size()) throw std::bad_alloc();
    const std::size_t size =
        std::max(bytes, count_ == 0 ? kFirstMapping
                                    : std::min(kLargestMapping, mappings_[count_ - 1].size * 2));
    mappings_[count_] = {mapRoom(size), size};
    ++count_;
    used_ = 0;
  }
  std::byte* block = mappings_[count_ - 1].start + used_;
  used_ += bytes;
  return block;
}

}  // namespace fendo::utils
