// One level of a wavelet matrix: values split stably by one bit, with the
// bits recorded. Built for the processor's vector instructions where it has
// them (chosen once, by its features), and for any processor.
#pragma once

#include <cstdint>
#include <span>

#include "logic/aligner/AlignWindows.h"

namespace fendo::logic::aligner {

/// A value on a level: a matrix has at most sixteen levels, and half the
/// width of a position halves what each level reads and writes.
using LevelValue = std::uint16_t;

/// Values past the end of `ones` that splitByBit may overwrite.
inline constexpr std::size_t kSplitSlack = 16;

/// Splits `values` stably by the bit at `shift`: those with it clear stay at
/// the front of `values` in their order, those with it set go to `ones` in
/// theirs; bits[k] gets the bits of values[64k .. 64k + 63] as they stood.
/// Returns how many have it clear. `ones` holds values.size() + kSplitSlack,
/// `bits` (values.size() + 63) / 64.
Pos splitByBit(std::span<LevelValue> values, LevelValue* ones, unsigned shift,
               std::uint64_t* bits);

namespace detail {
/// The split for any processor, with 128-bit shuffles where
/// shuffledSplitAvailable(), and with 512-bit compresses where
/// compressedSplitAvailable(); splitByBit picks the widest it can.
Pos splitByBitPortable(std::span<LevelValue> values, LevelValue* ones, unsigned shift,
                       std::uint64_t* bits);
Pos splitByBitShuffled(std::span<LevelValue> values, LevelValue* ones, unsigned shift,
                       std::uint64_t* bits);
Pos splitByBitCompressed(std::span<LevelValue> values, LevelValue* ones, unsigned shift,
                         std::uint64_t* bits);
bool shuffledSplitAvailable();
bool compressedSplitAvailable();
}  // namespace detail

}  // namespace fendo::logic::aligner
