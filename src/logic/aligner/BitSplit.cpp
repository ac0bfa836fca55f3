// Splitting values by one bit: a branch-free loop for any processor, and on
// x86-64 one that packs sixteen values at a time with AVX-512's compress.
#include "logic/aligner/BitSplit.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FENDO_WIDE_SPLIT 1
#endif

namespace fendo::logic::aligner {
namespace detail {
namespace {

// Values [from, n) one at a time, from a word boundary on.
Pos splitTail(std::span<Pos> values, Pos* ones, unsigned shift, std::uint64_t* bits, Pos from,
              Pos zeros, Pos& onesSeen) {
  const auto n = static_cast<Pos>(values.size());
  for (; from < n; from += 64) {
    const Pos to = std::min<Pos>(n, from + 64);
    std::uint64_t word = 0;
    // Without branches: the bits are as good as random.
    for (Pos r = from; r < to; ++r) {
      const Pos value = values[r];
      const Pos bit = value >> shift & 1;
      word |= std::uint64_t{bit} << (r - from);
      values[zeros] = value;
      ones[onesSeen] = value;
      zeros += 1 - bit;
      onesSeen += bit;
    }
    bits[from / 64] = word;
  }
  return zeros;
}

}  // namespace

Pos splitByBitPortable(std::span<Pos> values, Pos* ones, unsigned shift, std::uint64_t* bits) {
  Pos onesSeen = 0;
  return splitTail(values, ones, shift, bits, 0, 0, onesSeen);
}

#if defined(FENDO_WIDE_SPLIT)
// Each store writes sixteen values from where the last ended: the zeros'
// never reach past the values loaded (there are no more zeros than values
// read), the ones' at most kSplitSlack past the end.
__attribute__((target("avx512f"))) Pos splitByBitWide(std::span<Pos> values, Pos* ones,
                                                       unsigned shift, std::uint64_t* bits) {
  const auto n = static_cast<Pos>(values.size());
  const Pos whole = n / 64 * 64;
  const __m512i bit = _mm512_set1_epi32(static_cast<int>(1U << shift));
  Pos zeros = 0, onesSeen = 0;
  for (Pos from = 0; from < whole; from += 64) {
    std::uint64_t word = 0;
    for (Pos part = 0; part < 64; part += 16) {
      const __m512i chunk = _mm512_loadu_si512(values.data() + from + part);
      const __mmask16 set = _mm512_test_epi32_mask(chunk, bit);
      const __mmask16 clear = static_cast<__mmask16>(~set);
      _mm512_storeu_si512(values.data() + zeros, _mm512_maskz_compress_epi32(clear, chunk));
      _mm512_storeu_si512(ones + onesSeen, _mm512_maskz_compress_epi32(set, chunk));
      const auto setCount = static_cast<Pos>(__builtin_popcount(set));
      onesSeen += setCount;
      zeros += 16 - setCount;
      word |= std::uint64_t{set} << part;
    }
    bits[from / 64] = word;
  }
  return splitTail(values, ones, shift, bits, whole, zeros, onesSeen);
}

bool wideSplitAvailable() { return __builtin_cpu_supports("avx512f") != 0; }
#else
Pos splitByBitWide(std::span<Pos> values, Pos* ones, unsigned shift, std::uint64_t* bits) {
  return splitByBitPortable(values, ones, shift, bits);
}

bool wideSplitAvailable() { return false; }
#endif

}  // namespace detail

Pos splitByBit(std::span<Pos> values, Pos* ones, unsigned shift, std::uint64_t* bits) {
  static const bool wide = detail::wideSplitAvailable();
  return wide ? detail::splitByBitWide(values, ones, shift, bits)
              : detail::splitByBitPortable(values, ones, shift, bits);
}

}  // namespace fendo::logic::aligner
