// Splitting values by one bit: a branch-free loop for any processor, and on
// x86-64 one that packs sixteen values a step with AVX2 and byte shuffles,
// and one that packs thirty-two with AVX-512's compress of 16-bit lanes.
#include "logic/aligner/BitSplit.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FENDO_SHUFFLED_SPLIT 1
#endif

namespace fendo::logic::aligner {
namespace detail {
namespace {

// Values [from, n) one at a time, from a word boundary on.
Pos splitTail(std::span<LevelValue> values, LevelValue* ones, unsigned shift,
              std::uint64_t* bits, Pos from, Pos zeros, Pos& onesSeen) {
  const auto n = static_cast<Pos>(values.size());
  for (; from < n; from += 64) {
    const Pos to = std::min<Pos>(n, from + 64);
    std::uint64_t word = 0;
    // Without branches: the bits are as good as random.
    for (Pos r = from; r < to; ++r) {
      const LevelValue value = values[r];
      const Pos bit = Pos{value} >> shift & 1;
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

Pos splitByBitPortable(std::span<LevelValue> values, LevelValue* ones, unsigned shift,
                       std::uint64_t* bits) {
  Pos onesSeen = 0;
  return splitTail(values, ones, shift, bits, 0, 0, onesSeen);
}

#if defined(FENDO_SHUFFLED_SPLIT)
namespace {

// For each set of eight lanes of 16 bits, the byte shuffle that packs them
// to the front in their order (the bytes after them cleared).
struct alignas(16) LaneShuffle {
  std::array<std::uint8_t, 16> bytes;
};

constexpr std::array<LaneShuffle, 256> kPackedLanes = [] {
  std::array<LaneShuffle, 256> shuffles{};
  for (unsigned set = 0; set < 256; ++set) {
    std::array<std::uint8_t, 16>& bytes = shuffles[set].bytes;
    bytes.fill(0x80);
    unsigned at = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      if ((set >> lane & 1) == 0) continue;
      bytes[2 * at] = static_cast<std::uint8_t>(2 * lane);
      bytes[2 * at + 1] = static_cast<std::uint8_t>(2 * lane + 1);
      ++at;
    }
  }
  return shuffles;
}();

// Stores the lanes of `half` in `set` at `to`, and moves `at` past them.
__attribute__((target("avx2,popcnt"))) inline void storePacked(LevelValue* to, Pos& at,
                                                               __m128i half, unsigned set) {
  const auto* shuffle = reinterpret_cast<const __m128i*>(kPackedLanes[set].bytes.data());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                   _mm_shuffle_epi8(half, _mm_load_si128(shuffle)));
  at += static_cast<Pos>(__builtin_popcount(set));
}

}  // namespace

// Sixteen values a step, eight a store: the bit, moved to each lane's sign
// and packed to bytes, gives the lanes set. Each store writes eight values
// from where the last ended: the zeros' never reach past the values loaded
// (there are no more zeros than values read), the ones' at most kSplitSlack
// past the end.
__attribute__((target("avx2,popcnt"))) Pos splitByBitShuffled(std::span<LevelValue> values,
                                                               LevelValue* ones, unsigned shift,
                                                               std::uint64_t* bits) {
  const auto n = static_cast<Pos>(values.size());
  const Pos whole = n / 64 * 64;
  const __m128i toSign = _mm_cvtsi32_si128(static_cast<int>(15 - shift));
  Pos zeros = 0, onesSeen = 0;
  for (Pos from = 0; from < whole; from += 64) {
    std::uint64_t word = 0;
    for (Pos part = 0; part < 64; part += 16) {
      const __m256i chunk =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values.data() + from + part));
      const __m256i lanesSet = _mm256_srai_epi16(_mm256_sll_epi16(chunk, toSign), 15);
      // Packed within each 128-bit half: bytes 0-7 the low half's lanes,
      // 16-23 the high half's.
      const auto packed = static_cast<unsigned>(
          _mm256_movemask_epi8(_mm256_packs_epi16(lanesSet, lanesSet)));
      const unsigned setLow = packed & 0xFFU, setHigh = packed >> 16 & 0xFFU;
      const __m128i low = _mm256_castsi256_si128(chunk);
      const __m128i high = _mm256_extracti128_si256(chunk, 1);
      storePacked(values.data(), zeros, low, ~setLow & 0xFFU);
      storePacked(values.data(), zeros, high, ~setHigh & 0xFFU);
      storePacked(ones, onesSeen, low, setLow);
      storePacked(ones, onesSeen, high, setHigh);
      word |= std::uint64_t{setLow | setHigh << 8} << part;
    }
    bits[from / 64] = word;
  }
  return splitTail(values, ones, shift, bits, whole, zeros, onesSeen);
}

bool shuffledSplitAvailable() {
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
}

// Thirty-two values a step: the bit's test gives the lanes set as a mask,
// and each side's lanes are compressed to the front of one whole store from
// where the side's last ended. Neither store reaches past the values loaded
// so far (neither side holds more values than were read).
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) Pos splitByBitCompressed(
    std::span<LevelValue> values, LevelValue* ones, unsigned shift, std::uint64_t* bits) {
  const auto n = static_cast<Pos>(values.size());
  const Pos whole = n / 64 * 64;
  const __m512i bit = _mm512_set1_epi16(static_cast<short>(1U << shift));
  Pos zeros = 0, onesSeen = 0;
  for (Pos from = 0; from < whole; from += 64) {
    std::uint64_t word = 0;
    for (Pos part = 0; part < 64; part += 32) {
      const __m512i chunk = _mm512_loadu_si512(values.data() + from + part);
      const __mmask32 set = _mm512_test_epi16_mask(chunk, bit);
      _mm512_storeu_si512(values.data() + zeros, _mm512_maskz_compress_epi16(~set, chunk));
      _mm512_storeu_si512(ones + onesSeen, _mm512_maskz_compress_epi16(set, chunk));
      const auto setCount = static_cast<Pos>(__builtin_popcount(set));
      zeros += 32 - setCount;
      onesSeen += setCount;
      word |= std::uint64_t{set} << part;
    }
    bits[from / 64] = word;
  }
  return splitTail(values, ones, shift, bits, whole, zeros, onesSeen);
}

bool compressedSplitAvailable() {
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
         __builtin_cpu_supports("avx512vbmi2") != 0 && __builtin_cpu_supports("popcnt") != 0;
}
#else
Pos splitByBitShuffled(std::span<LevelValue> values, LevelValue* ones, unsigned shift,
                       std::uint64_t* bits) {
  return splitByBitPortable(values, ones, shift, bits);
}

Pos splitByBitCompressed(std::span<LevelValue> values, LevelValue* ones, unsigned shift,
                         std::uint64_t* bits) {
  return splitByBitPortable(values, ones, shift, bits);
}

bool shuffledSplitAvailable() { return false; }
bool compressedSplitAvailable() { return false; }
#endif

}  // namespace detail

Pos splitByBit(std::span<LevelValue> values, LevelValue* ones, unsigned shift,
               std::uint64_t* bits) {
  using Split = Pos (*)(std::span<LevelValue>, LevelValue*, unsigned, std::uint64_t*);
  static const Split split = detail::compressedSplitAvailable() ? &detail::splitByBitCompressed
                             : detail::shuffledSplitAvailable() ? &detail::splitByBitShuffled
                                                                : &detail::splitByBitPortable;
  return split(values, ones, shift, bits);
}

}  // namespace fendo::logic::aligner
