// Splitting values by one bit: a branch-free loop for any processor, and on
// x86-64 one that packs sixteen values at a time with AVX-512's compress, or
// eight with AVX2's permutes where it has no AVX-512.
#include "logic/aligner/BitSplit.h"

#include <algorithm>
#include <array>

#include "logic/aligner/Popcount.h"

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

// Past one step of `lanes` values, `set` those with the bit: each side's
// end moves on by its count, and the word takes their bits at `part`.
FENDO_INLINE void countStep(unsigned set, Pos lanes, Pos part, Pos& zeros, Pos& onesSeen,
                            std::uint64_t& word) {
  const auto setCount = static_cast<Pos>(__builtin_popcount(set));
  onesSeen += setCount;
  zeros += lanes - setCount;
  word |= std::uint64_t{set} << part;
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
      countStep(set, 16, part, zeros, onesSeen, word);
    }
    bits[from / 64] = word;
  }
  return splitTail(values, ones, shift, bits, whole, zeros, onesSeen);
}

bool wideSplitAvailable() { return __builtin_cpu_supports("avx512f") != 0; }

namespace {

// For each set of eight lanes, the lanes in it in their order, a byte each:
// the permute that packs them to the front.
constexpr std::array<std::uint64_t, 256> kPackedLanes = [] {
  std::array<std::uint64_t, 256> lanes{};
  for (unsigned set = 0; set < 256; ++set) {
    unsigned at = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if ((set >> lane & 1) != 0) lanes[set] |= std::uint64_t{lane} << (8 * at++);
    }
  }
  return lanes;
}();

__attribute__((target("avx2"))) inline __m256i packLanes(__m256i chunk, unsigned set) {
  const auto lanes = static_cast<long long>(kPackedLanes[set]);
  return _mm256_permutevar8x32_epi32(chunk, _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(lanes)));
}

}  // namespace

// As the AVX-512 split, eight values a store: the bit moved to each lane's
// sign gives the lanes set.
__attribute__((target("avx2,popcnt"))) Pos splitByBitEight(std::span<Pos> values, Pos* ones,
                                                            unsigned shift, std::uint64_t* bits) {
  const auto n = static_cast<Pos>(values.size());
  const Pos whole = n / 64 * 64;
  const __m128i toSign = _mm_cvtsi32_si128(static_cast<int>(31 - shift));
  Pos zeros = 0, onesSeen = 0;
  for (Pos from = 0; from < whole; from += 64) {
    std::uint64_t word = 0;
    for (Pos part = 0; part < 64; part += 8) {
      const __m256i chunk =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values.data() + from + part));
      const auto set = static_cast<unsigned>(
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_sll_epi32(chunk, toSign))));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(values.data() + zeros),
                          packLanes(chunk, ~set & 0xFFU));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(ones + onesSeen), packLanes(chunk, set));
      countStep(set, 8, part, zeros, onesSeen, word);
    }
    bits[from / 64] = word;
  }
  return splitTail(values, ones, shift, bits, whole, zeros, onesSeen);
}

bool eightSplitAvailable() {
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
}
#else
Pos splitByBitWide(std::span<Pos> values, Pos* ones, unsigned shift, std::uint64_t* bits) {
  return splitByBitPortable(values, ones, shift, bits);
}

Pos splitByBitEight(std::span<Pos> values, Pos* ones, unsigned shift, std::uint64_t* bits) {
  return splitByBitPortable(values, ones, shift, bits);
}

bool wideSplitAvailable() { return false; }
bool eightSplitAvailable() { return false; }
#endif

}  // namespace detail

Pos splitByBit(std::span<Pos> values, Pos* ones, unsigned shift, std::uint64_t* bits) {
  using Split = Pos (*)(std::span<Pos>, Pos*, unsigned, std::uint64_t*);
  static const Split split = detail::wideSplitAvailable()    ? &detail::splitByBitWide
                             : detail::eightSplitAvailable() ? &detail::splitByBitEight
                                                             : &detail::splitByBitPortable;
  return split(values, ones, shift, bits);
}

}  // namespace fendo::logic::aligner
