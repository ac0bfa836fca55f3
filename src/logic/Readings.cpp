// Findings of the collation engine turned into variant readings: positions
// checked against their word lists, words copied, anchors named.
#include "logic/Readings.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "utils/InternalError.h"
#include "utils/Utils.h"

namespace fendo::logic {

using utils::Result;

// Only formats the text and does no range check itself; checkIndex calls it once a position has
// failed. The index stays signed, so position -1 against three words reads "Invalid index -1 for
// list of length 3".
std::string invalidIndexMessage(std::int64_t index, std::size_t length) {
  std::string message = "Invalid index ";
  message += std::to_string(index);
  message += " for list of length ";
  message += std::to_string(length);
  return message;
}

namespace {

// Hands back the same list so that a caller can chain front() or a loop onto the check. Taking
// front() or back() of an empty list would be undefined behaviour, so the throw has to come first.
const IndexList& nonEmpty(const IndexList& positions) {
  if (positions.empty()) throw utils::InternalError("a finding without positions");
  return positions;
}

/// The model position an addition is anchored at. Words before every linked
/// pair (-1) follow no model word: they stand after the first one (the
/// section's opening anchor, a fragment's predecessor).
std::int64_t additionAnchor(const Addition& addition, std::size_t modelLength) {
  // Only -1 is remapped, and only when there is a first word to stand on. With an empty model, -1
  // stays -1 and checkIndex reports it against length 0; any other negative position is passed
  // through and reported too.
  return addition.model == -1 && modelLength > 0 ? 0 : addition.model;
}

std::optional<std::string> firstOutside(const IndexList& positions, std::size_t length) {
  for (const std::int64_t position : nonEmpty(positions)) {
    if (auto outside = checkIndex(position, length)) return outside;
  }
  return std::nullopt;
}

/// The first and the last model position, in that order.
std::optional<std::string> endsMisfit(const IndexList& model, std::size_t modelLength) {
  // The nonEmpty call here also covers back() on the next line. Positions between the two ends are
  // not checked, and placeFindingOf does not read them either.
  if (auto outside = checkIndex(nonEmpty(model).front(), modelLength)) return outside;
  return checkIndex(model.back(), modelLength);
}

}  // namespace

std::optional<std::string> findingMisfit(const Finding& finding, std::size_t modelLength,
                                         std::size_t witnessLength) {
  // A congruence gives no reading, so its positions are never looked at.
  if (std::holds_alternative<Congruence>(finding)) return std::nullopt;
  if (const auto* omission = std::get_if<Omission>(&finding)) {
    return endsMisfit(omission->model, modelLength);
  }
  std::optional<std::string> outside;
  // Each of the three branches below sets this pointer, so it is not null when it is dereferenced
  // at the end. Omissions, which have no witness words, have already returned.
  const IndexList* witness = nullptr;
  if (const auto* addition = std::get_if<Addition>(&finding)) {
    outside = checkIndex(additionAnchor(*addition, modelLength), modelLength);
    witness = &addition->witness;
  } else if (const auto* variance = std::get_if<Variance>(&finding)) {
    outside = endsMisfit(variance->model, modelLength);
    witness = &variance->witness;
  } else {
    // std::get throws when the finding holds another alternative, so a new kind of finding needs a
    // branch of its own before this one.
    const auto& transposition = std::get<Transposition>(finding);
    outside = endsMisfit(transposition.model, modelLength);
    witness = &transposition.witness;
  }
  // A model misfit wins over a witness misfit: if both lists have a bad position, only the model's
  // message is returned and the witness list is not examined, not even for being empty.
  if (outside) return outside;
  return firstOutside(*witness, witnessLength);
}


namespace {

/// The reading of a finding other than a congruence whose positions are all
/// known to fit, at model word positions.
template <typename Word>
PlacedReading placeFindingOf(const Finding& finding, std::size_t modelLength,
                             std::span<const Word> witnessWords, std::string_view siglum) {
  // The casts rely on findingMisfit having ruled out negative positions; a -1 would turn into a
  // huge unsigned index.
  const auto reading = [siglum](std::int64_t from, std::int64_t to, VariantContent content) {
    return PlacedReading{static_cast<std::size_t>(from), static_cast<std::size_t>(to),
                         VariantReading{{std::string(siglum)}, std::move(content)}};
  };
  // Copies the words in the order of the positions, without a bounds check: positions 4, 2, 4 give
  // three words, the first and last alike.
  const auto words = [witnessWords](const IndexList& positions) {
    std::vector<IdWord> own;
    own.reserve(positions.size());
    for (const std::int64_t position : positions) {
      const Word& word = witnessWords[static_cast<std::size_t>(position)];
      // Borrowed words are copied in place, not through a temporary.
      if constexpr (std::is_same_v<Word, WordRef>) {
        utils::emplaceAggregate(own, *word.id, *word.word);
      } else {
        own.push_back(word);
      }
    }
    return own;
  };
  if (const auto* omission = std::get_if<Omission>(&finding)) {
    return reading(omission->model.front(), omission->model.back(), varOmission());
  }
  if (const auto* addition = std::get_if<Addition>(&finding)) {
    // The same mapping that findingMisfit checked, so the position tested is the position used. An
    // addition at -1 in a ten-word model gets 0 as both its from and its to.
    const std::int64_t anchor = additionAnchor(*addition, modelLength);
    return reading(anchor, anchor, varAddition(words(addition->witness)));
  }
  if (const auto* variance = std::get_if<Variance>(&finding)) {
    return reading(variance->model.front(), variance->model.back(),
                   varVariance(words(variance->witness)));
  }
  const auto& transposition = std::get<Transposition>(finding);
  return reading(transposition.model.front(), transposition.model.back(),
                 varTransposition(words(transposition.witness)));
}

/// A placed reading anchored at the identifiers of its model words.
template <typename Word>
Reading namedReadingOf(std::span<const Word> modelWords, PlacedReading placed) {
  return Reading{getId(modelWords[placed.from]), getId(modelWords[placed.to]),
                 std::move(placed.reading)};
}

template <typename Word>
Result<std::optional<Reading>> findingToVariantOf(const Finding& finding,
                                                  std::span<const Word> modelWords,
                                                  std::span<const Word> witnessWords,
                                                  std::string_view siglum) {
  using R = Result<std::optional<Reading>>;
  // Must run before placeFindingOf, which indexes both word lists unchecked.
  if (auto outside = findingMisfit(finding, modelWords.size(), witnessWords.size())) {
    return R::failure(std::move(*outside));
  }
  // An empty success tells the caller that there is nothing to record, as distinct from a failure.
  if (std::holds_alternative<Congruence>(finding)) return R::success(std::nullopt);
  return R::success(
      namedReadingOf(modelWords, placeFindingOf(finding, modelWords.size(), witnessWords, siglum)));
}

}  // namespace

Result<std::optional<Reading>> findingToVariant(const Finding& finding,
                                                std::span<const IdWord> modelWords,
                                                std::span<const IdWord> witnessWords,
                                                std::string_view siglum) {
  return findingToVariantOf(finding, modelWords, witnessWords, siglum);
}

Result<std::optional<Reading>> findingToVariant(const Finding& finding,
                                                std::span<const WordRef> modelWords,
                                                std::span<const WordRef> witnessWords,
                                                std::string_view siglum) {
  return findingToVariantOf(finding, modelWords, witnessWords, siglum);
}

// Does no checking of its own: a congruence passed here would reach the final std::get and throw.
PlacedReading placeFinding(const Finding& finding, std::size_t modelLength,
                           std::span<const WordRef> witnessWords, std::string_view siglum) {
  return placeFindingOf(finding, modelLength, witnessWords, siglum);
}

// The positions must still index the word list given here. Once a section has rewritten a
// reading's positions to model token positions, they no longer do.
Reading namedReading(std::span<const WordRef> modelWords, PlacedReading placed) {
  return namedReadingOf(modelWords, std::move(placed));
}

}  // namespace fendo::logic
