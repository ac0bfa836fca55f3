// The wavelet matrices' words in huge pages, where the system grants them on
// asking: past a few hundred thousand words every search descends through
// levels scattered over megabytes, and its fetches miss the cache of address
// translations as well as the data caches. The order's other arrays and the
// engine's bounds are not asked for: the loops that make them fetch ahead,
// a search reads them at a few places only, and a fresh huge page can cost
// more at its first touch than it spares (on a virtual machine, most often
// one whose memory the host has taken back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace fendo::logic::aligner {

/// `count` copies of `value`, their memory asked to be in huge pages before
/// it is first touched (only a hint: where it is not taken, nothing else
/// changes).
template <typename T>
[[nodiscard]] std::vector<T> hugeVector(std::size_t count, const T& value = T{}) {
  std::vector<T> values;
  values.reserve(count);
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kPage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(values.data());
  const std::uintptr_t from = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t to = (start + count * sizeof(T)) & ~(kPage - 1);
  if (count > 0 && from < to) {
    static_cast<void>(madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE));
  }
#endif
  values.resize(count, value);
  return values;
}

}  // namespace fendo::logic::aligner
