// The aligner's entry points: the keys numbered, and the links found by the
// engine, or from the short text where one text is short.
#include "logic/aligner/Align.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "logic/aligner/AlignWindows.h"
#include "logic/aligner/ChainEngine.h"
#include "logic/aligner/FewWords.h"

namespace fendo::logic {
namespace {

using aligner::fewWordsAlign;

// The links, checked against both texts' lengths.
Alignment checked(std::vector<Link> links, std::size_t model, std::size_t witness) {
  return types::mkAlignment(std::move(links), static_cast<std::int64_t>(model),
                            static_cast<std::int64_t>(witness));
}

// Aligns two texts of these lengths, their keys numbered by `number(first,
// second)`: from the short text where one is short against the other,
// numbered first so that the long text is only looked up; else, or where the
// short text's runs would cost more to list than the engine takes, by the
// engine.
template <typename Number>
Alignment alignBy(std::size_t model, std::size_t witness, Number number) {
  std::optional<std::vector<Link>> links;
  const std::size_t steps = aligner::fewWordSteps(model, witness);
  if (witness < model && fewWordsAlign(witness, model)) {
    links = aligner::fewWordLinks(aligner::swapSides(number(false)), steps);
  } else if (model <= witness && fewWordsAlign(model, witness)) {
    links = aligner::fewWordLinks(number(true), steps);
  }
  if (!links) links = aligner::chainLinks(number(true));
  return checked(std::move(*links), model, witness);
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
