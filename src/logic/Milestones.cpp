// Milestones of witness elements: the index of a model's milestone anchors,
// and the placing of a witness's listed elements by the identifiers or by the
// positions of its alignment's links.
#include "logic/Milestones.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "types/TokenOps.h"
#include "utils/InternalError.h"

namespace fendo::logic {

namespace {

bool isSkippedPunctuation(const IdTok& tok) {
  const types::Pc* pc = tok.pc();
  return pc != nullptr && std::ranges::find(anchorSkippedPunctuation, std::string_view(pc->text)) !=
                              std::end(anchorSkippedPunctuation);
}

/// The element context of a token whose element is listed, else null.
const types::Context* listedElement(std::span<const std::string> elementNames, const IdTok& tok) {
  const types::Context* context = tok.context();
  if (context == nullptr) return nullptr;
  return std::ranges::find(elementNames, context->contextName) != elementNames.end() ? context
                                                                                     : nullptr;
}

bool hasListedElement(std::span<const std::string> elementNames, std::span<const IdTok> tokens) {
  if (elementNames.empty()) return false;
  return std::ranges::any_of(
      tokens, [&](const IdTok& tok) { return listedElement(elementNames, tok) != nullptr; });
}

/// hasListedElement over the tokens at the given positions.
bool hasListedElement(std::span<const std::string> elementNames, TokenView tokens,
                      std::span<const std::size_t> positions) {
  if (elementNames.empty()) return false;
  return std::ranges::any_of(
      positions, [&](std::size_t k) { return listedElement(elementNames, tokens[k]) != nullptr; });
}

MilestoneAt milestoneAt(std::string anchor, const types::Context& element) {
  return {anchor, std::move(anchor), Milestone{element.contextName, element.contextAtts}};
}

}  // namespace

ModelIndex::ModelIndex(TokenView tokens) : tokens_(tokens), first_(tokens.size()) {
  index(true);
}

ModelIndex::ModelIndex(const EditionTokens& edition)
    : tokens_(edition.tokens()), edition_(&edition) {
  index(false);
}

void ModelIndex::index(bool ids) {
  // One pass over the tokens for both.
  anchorBefore_.reserve(tokens_.size() + 1);
  std::int64_t counted = -1;
  for (std::size_t k = 0; k < tokens_.size(); ++k) {
    if (ids) first_.insert(types::getId(tokens_[k]), k);
    anchorBefore_.push_back(counted);
    if (!isSkippedPunctuation(tokens_[k])) counted = static_cast<std::int64_t>(k);
  }
  anchorBefore_.push_back(counted);
}

std::optional<std::size_t> ModelIndex::last(std::string_view id) const {
  if (edition_ != nullptr) return edition_->last(id);
  for (std::size_t k = tokens_.size(); k-- > 0;) {
    if (types::getId(tokens_[k]) == id) return k;
  }
  return std::nullopt;
}

std::optional<std::string> ModelIndex::anchorBefore(std::size_t position) const {
  if (position >= anchorBefore_.size()) throw utils::InternalError("A model position past the end");
  const std::int64_t anchor = anchorBefore_[position];
  if (anchor < 0) return std::nullopt;
  return types::getId(tokens_[static_cast<std::size_t>(anchor)]);
}

std::optional<std::string> anchorBeforePartner(std::string_view partnerId,
                                               std::span<const IdTok> modelTokens) {
  return ModelIndex(modelTokens).anchorBeforePartner(partnerId);
}

namespace {

/// An aligned witness token: its position, and the position of the first
/// model token with its partner's identifier (the model's length when no
/// model token has it).
struct Aligned {
  std::size_t token;
  std::size_t partner;
};

/// The milestones of the listed elements among the witness tokens at
/// `elements` (ascending), given the aligned witness tokens in witness order
/// and the place of every element: the first position of its identifier.
template <class PlaceOf>
std::vector<MilestoneAt> placeMilestones(std::span<const std::string> elementNames,
                                         const ModelIndex& model, TokenView witnessTokens,
                                         std::span<const std::size_t> elements,
                                         std::span<const Aligned> aligned, PlaceOf&& placeOf) {
  std::vector<MilestoneAt> milestones;
  for (const std::size_t k : elements) {
    const types::Context* element = listedElement(elementNames, witnessTokens[k]);
    if (element == nullptr) continue;
    const std::size_t split = placeOf(k);
    const auto next = std::ranges::lower_bound(aligned, split, {}, &Aligned::token);
    // Main rule: in front of the counterpart of the next aligned token.
    if (next != aligned.end()) {
      if (std::optional<std::string> anchor = model.anchorBefore(next->partner)) {
        milestones.push_back(milestoneAt(std::move(*anchor), *element));
        continue;
      }
    }
    // Fallback: after the counterpart of the previous aligned token.
    if (next != aligned.begin()) {
      const std::size_t counterpart = std::prev(next)->partner;
      if (counterpart < model.tokens().size()) {
        milestones.push_back(milestoneAt(types::getId(model.tokens()[counterpart]), *element));
      }
    }
  }
  return milestones;
}

/// The first position of every witness identifier.
IdPositions placesOf(TokenView witnessTokens) {
  IdPositions places(witnessTokens.size());
  for (std::size_t k = 0; k < witnessTokens.size(); ++k) places.insert(types::getId(witnessTokens[k]), k);
  return places;
}

/// witnessMilestones over a view of the witness's tokens.
std::vector<MilestoneAt> milestonesByIds(std::span<const std::string> elementNames, const ModelIndex& model,
                                         std::span<const LinkWithId> links, TokenView witnessTokens) {
  std::vector<std::size_t> elements;
  for (std::size_t k = 0; k < witnessTokens.size(); ++k) {
    if (witnessTokens[k].isXml()) elements.push_back(k);
  }
  if (!hasListedElement(elementNames, witnessTokens, elements)) return {};
  // A witness token is aligned when a link names it; its partner is the
  // model token of the first such link.
  IdPositions linkOf(links.size());
  for (std::size_t k = 0; k < links.size(); ++k) linkOf.insert(links[k].iId, k);
  std::vector<Aligned> aligned;
  for (std::size_t k = 0; k < witnessTokens.size(); ++k) {
    if (const auto link = linkOf.find(types::getId(witnessTokens[k]))) {
      aligned.push_back({k, model.first(links[*link].mId).value_or(model.tokens().size())});
    }
  }
  const IdPositions place = placesOf(witnessTokens);
  return placeMilestones(elementNames, model, witnessTokens, elements, aligned,
                         [&](std::size_t k) { return *place.find(types::getId(witnessTokens[k])); });
}

}  // namespace

std::vector<MilestoneAt> witnessMilestones(std::span<const std::string> elementNames,
                                           std::span<const IdTok> modelTokens,
                                           std::span<const LinkWithId> links,
                                           std::span<const IdTok> witnessTokens) {
  if (!hasListedElement(elementNames, witnessTokens)) return {};
  return milestonesByIds(elementNames, ModelIndex(modelTokens), links, witnessTokens);
}

namespace {

/// witnessMilestones for the alignment of two prepared texts. When no witness
/// identifier repeats, a token is aligned exactly when its word is linked and
/// an element's place is its own position, so nothing is looked up by
/// identifier; when no model identifier repeats either, a partner's first
/// model token is the linked word's own.
std::vector<MilestoneAt> milestonesOf(std::span<const std::string> elementNames,
                                      const ModelIndex& modelIndex, const PreparedText& model,
                                      const Alignment& alignment, const PreparedText& witness) {
  const TokenView tokens = witness.tokens();
  if (!witness.distinctIds()) {
    std::vector<LinkWithId> links;
    links.reserve(alignment.links.size());
    for (const Link& link : alignment.links) {
      links.push_back({link.model, getId(model.words()[static_cast<std::size_t>(link.model)]),
                       link.witness,
                       getId(witness.words()[static_cast<std::size_t>(link.witness)])});
    }
    return milestonesByIds(elementNames, modelIndex, links, tokens);
  }
  constexpr std::size_t unlinked = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> partnerOfWord(witness.words().size(), unlinked);
  for (const Link& link : alignment.links) {
    const auto m = static_cast<std::size_t>(link.model);
    partnerOfWord[static_cast<std::size_t>(link.witness)] =
        model.distinctIds() ? model.wordTokens()[m]
                            : modelIndex.first(getId(model.words()[m])).value_or(modelIndex.tokens().size());
  }
  std::vector<Aligned> aligned;
  aligned.reserve(alignment.links.size());
  for (std::size_t w = 0; w < partnerOfWord.size(); ++w) {
    if (partnerOfWord[w] != unlinked) aligned.push_back({witness.wordTokens()[w], partnerOfWord[w]});
  }
  return placeMilestones(elementNames, modelIndex, tokens, witness.elements(), aligned,
                         [](std::size_t k) { return k; });
}

}  // namespace

std::vector<MilestoneAt> alignedMilestones(std::span<const std::string> elementNames, const ModelIndex* modelIndex,
                                           const PreparedText& model, const Alignment& alignment,
                                           const PreparedText& witness) {
  if (!hasListedElement(elementNames, witness.tokens(), witness.elements())) return {};
  std::optional<ModelIndex> ownIndex;
  if (modelIndex == nullptr) modelIndex = &ownIndex.emplace(model.tokens());
  return milestonesOf(elementNames, *modelIndex, model, alignment, witness);
}

}  // namespace fendo::logic
