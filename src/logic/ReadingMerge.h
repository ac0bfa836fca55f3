// The readings of several witnesses merged into one apparatus entry per
// anchor pair: when two readings say the same, and how they merge.
#pragma once

#include <span>
#include <vector>

#include "logic/Readings.h"
#include "logic/Types.h"

namespace fendo::logic {

/// The distinct readings of one anchor pair, in the order of their merging.
using ReadingGroup = types::Standoff<std::vector<VariantReading>>;

// `byReading` is the division's development mode: words compare by their
// reading texts when it is set, by their comparison keys (lower-cased normal
// forms) when it is not.

/// Whether two readings have the same words, position by position.
[[nodiscard]] bool sameRdgWords(bool byReading, std::span<const IdWord> added,
                                std::span<const IdWord> existing);

/// `added` merged into the first reading of `existing` that says the same
/// (same kind and, for worded kinds, the same words): that reading keeps its
/// place and words and gains the sigla. Else `added` is appended.
void mergeOrAppendInto(bool byReading, VariantReading added, std::vector<VariantReading>& existing);

/// mergeOrAppendInto as a value: the merged list. The collation merges in
/// place; only the tests call this form.
[[nodiscard]] std::vector<VariantReading> mergeOrAppendRdg(bool byReading, VariantReading added,
                                                           std::vector<VariantReading> existing);

/// One entry per anchor pair, pairs in ascending (from, to) text order; each
/// entry's readings are merged in input order. The outside tool's road
/// merges with it; a section collated by the own aligner merges its readings
/// by model positions instead, and the tests hold it to this.
[[nodiscard]] std::vector<ReadingGroup> contractReadings(bool byReading,
                                                         std::vector<Reading> readings);

}  // namespace fendo::logic
