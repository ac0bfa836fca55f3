// The aligner's entry points: the keys numbered, and the links found by the
// engine, or from the few words where one text has only a few.
#include "logic/Align.h"

#include <algorithm>
#include <utility>

#include "logic/AlignWindows.h"
#include "logic/ChainEngine.h"
#include "logic/FewWords.h"

namespace fendo::logic {
namespace {

using aligner::kFewWords;

// The links, checked against both texts' lengths.
Alignment checked(std::vector<Link> links, std::size_t model, std::size_t witness) {
  return types::mkAlignment(std::move(links), static_cast<std::int64_t>(model),
                            static_cast<std::int64_t>(witness));
}

// Aligns two texts of these lengths, their keys numbered by `number(first,
// second)`: from the few words where a text has only a few, numbered first so
// that the long text is only looked up; else by the engine.
template <typename Number>
Alignment alignBy(std::size_t model, std::size_t witness, Number number) {
  if (witness < model && witness <= kFewWords) {
    return checked(aligner::fewWordLinks(aligner::swapSides(number(false))), model, witness);
  }
  if (model <= kFewWords) return checked(aligner::fewWordLinks(number(true)), model, witness);
  return checked(aligner::chainLinks(number(true)), model, witness);
}

}  // namespace

Alignment alignKeys(KeyList model, KeyList witness) {
  return alignBy(model.size(), witness.size(), [&](bool modelFirst) {
    return modelFirst ? aligner::internKeys(model, witness) : aligner::internKeys(witness, model);
  });
}

Alignment alignKeyIds(KeyIdList model, KeyIdList witness, std::uint32_t idCount) {
  return alignBy(model.size(), witness.size(), [&](bool modelFirst) {
    return modelFirst ? aligner::denseKeyIds(model, witness, idCount)
                      : aligner::denseKeyIds(witness, model, idCount);
  });
}

}  // namespace fendo::logic
