// How Fendo's process uses the memory it frees.
#include "utils/Memory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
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

}  // namespace fendo::utils
