// Hints to the operating system about how Fendo's large buffers are used.
#include "utils/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace fendo::utils {

void adviseHugePages(const void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
  if (data == nullptr || bytes < 2 * hugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(hugePage - 1);
  // A refusal (no transparent huge pages here) changes nothing: ignored.
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace fendo::utils
