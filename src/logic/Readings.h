// Findings of the collation engine turned into variant readings of one
// witness, anchored at model token identifiers, with the look-up of the
// positions that a finding names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logic/Collate.h"
#include "logic/Types.h"
#include "utils/Result.h"

namespace fendo::logic {

/// A reading of one witness, anchored at model token identifiers.
using Reading = types::Standoff<VariantReading>;

// ---------------------------------------------------------------------------
// Token look-up by index

/// "Invalid index <index> for list of length <length>": the only failure of
/// turning a finding into a reading; callers pass it on unchanged.
[[nodiscard]] std::string invalidIndexMessage(std::int64_t index, std::size_t length);

/// The message for a position outside a list of `length` elements; none inside it.
[[nodiscard]] inline std::optional<std::string> checkIndex(std::int64_t index, std::size_t length) {
  if (index >= 0 && static_cast<std::uint64_t>(index) < length) return std::nullopt;
  return invalidIndexMessage(index, length);
}

// The look-ups of positions one by one. The collation checks all positions
// of a finding at once (findingMisfit) and copies only the words a reading
// keeps; only the tests call these, which state the look-up plainly.

/// The element at a 0-based position, or the message for a position outside the list.
template <typename T>
[[nodiscard]] utils::Result<T> lookupIndex(std::int64_t index, std::span<const T> list) {
  if (auto outside = checkIndex(index, list.size())) return utils::Result<T>::failure(*outside);
  return utils::Result<T>::success(list[static_cast<std::size_t>(index)]);
}

/// The elements at the positions, in their order (repeats repeat); the
/// message of the first position outside the list, later ones unexamined.
template <typename T>
[[nodiscard]] utils::Result<std::vector<T>> lookupIndices(std::span<const T> list,
                                                          std::span<const std::int64_t> indices) {
  std::vector<T> found;
  found.reserve(indices.size());
  for (const std::int64_t index : indices) {
    utils::Result<T> element = lookupIndex(index, list);
    if (!element.ok()) return utils::Result<std::vector<T>>::failure(element.error());
    found.push_back(std::move(element).value());
  }
  return utils::Result<std::vector<T>>::success(std::move(found));
}

// ---------------------------------------------------------------------------
// Findings to readings

/// A word of a token list borrowed from its token: the token's identifier and
/// its word (the empty word for an anchor). The token list must outlive it.
struct WordRef {
  const std::string* id;
  const types::W* word;
};

[[nodiscard]] inline const std::string& getId(const WordRef& w) noexcept {
  return *w.id;
}

/// The look-up message of the first position of a finding outside its word
/// list, in the order in which findingToVariant looks them up: the first and
/// the last model position (of an addition, the word it follows), then every
/// witness position. None when all fit. A finding without positions where it
/// must have some is inconsistent data and ends the run.
[[nodiscard]] std::optional<std::string> findingMisfit(const Finding& finding,
                                                       std::size_t modelLength,
                                                       std::size_t witnessLength);

/// The reading of one finding of the witness `siglum`: nothing for a
/// congruence, else a reading anchored at the identifiers of the model words
/// at its first and last model position (an addition: at the word it
/// follows), or the look-up message of the first position outside its list.
/// An addition before every linked pair (model position -1) is anchored at
/// the first model word, so words a witness has in front of the model's first
/// match never fail a section.
[[nodiscard]] utils::Result<std::optional<Reading>> findingToVariant(
    const Finding& finding, std::span<const IdWord> modelWords,
    std::span<const IdWord> witnessWords, std::string_view siglum);
/// The same over borrowed words, as the outside tool's road has them; the
/// reading holds copies of the words. The own aligner's road places its
/// findings by position (placeFinding); only the tests call the form over
/// identified words.
[[nodiscard]] utils::Result<std::optional<Reading>> findingToVariant(
    const Finding& finding, std::span<const WordRef> modelWords,
    std::span<const WordRef> witnessWords, std::string_view siglum);

/// A reading before its anchors are named: the positions of the model words
/// it is anchored at. A section places its readings by position, and names
/// them only once they are merged.
struct PlacedReading {
  std::size_t from;
  std::size_t to;
  VariantReading reading;
};

/// findingToVariant of a finding other than a congruence whose positions
/// findingMisfit found to fit, at model word positions.
[[nodiscard]] PlacedReading placeFinding(const Finding& finding, std::size_t modelLength,
                                         std::span<const WordRef> witnessWords, std::string_view siglum);

/// A placed reading anchored at the identifiers of its model words.
[[nodiscard]] Reading namedReading(std::span<const WordRef> modelWords, PlacedReading placed);

}  // namespace fendo::logic
