// Collation of witnesses with the own aligner: readings, milestones, merging
// and section collation.
#include "logic/WitnessCollation.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "types/TokenOps.h"
#include "utils/InternalError.h"
#include "utils/Text.h"
#include "utils/Utils.h"

namespace fendo::logic {

using utils::Failure;
using utils::Outcome;
using utils::Result;
using utils::Success;

// ---------------------------------------------------------------------------
// Findings to readings

std::string invalidIndexMessage(std::int64_t index, std::size_t length) {
  std::string message = "Invalid index ";
  message += std::to_string(index);
  message += " for list of length ";
  message += std::to_string(length);
  return message;
}

namespace {

const IndexList& nonEmpty(const IndexList& positions) {
  if (positions.empty()) throw utils::InternalError("a finding without positions");
  return positions;
}

/// The model position an addition is anchored at. Words before every linked
/// pair (-1) follow no model word: they stand after the first one (the
/// section's opening anchor, a fragment's predecessor).
std::int64_t additionAnchor(const Addition& addition, std::size_t modelLength) {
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
  if (auto outside = checkIndex(nonEmpty(model).front(), modelLength)) return outside;
  return checkIndex(model.back(), modelLength);
}

}  // namespace

std::optional<std::string> findingMisfit(const Finding& finding, std::size_t modelLength,
                                         std::size_t witnessLength) {
  if (std::holds_alternative<Congruence>(finding)) return std::nullopt;
  if (const auto* omission = std::get_if<Omission>(&finding)) {
    return endsMisfit(omission->model, modelLength);
  }
  std::optional<std::string> outside;
  const IndexList* witness = nullptr;
  if (const auto* addition = std::get_if<Addition>(&finding)) {
    outside = checkIndex(additionAnchor(*addition, modelLength), modelLength);
    witness = &addition->witness;
  } else if (const auto* variance = std::get_if<Variance>(&finding)) {
    outside = endsMisfit(variance->model, modelLength);
    witness = &variance->witness;
  } else {
    const auto& transposition = std::get<Transposition>(finding);
    outside = endsMisfit(transposition.model, modelLength);
    witness = &transposition.witness;
  }
  if (outside) return outside;
  return firstOutside(*witness, witnessLength);
}

namespace {

/// A reading before its anchors are named: the positions of the model words
/// it is anchored at.
struct PlacedReading {
  std::size_t from;
  std::size_t to;
  VariantReading reading;
};

/// The reading of a finding other than a congruence whose positions are all
/// known to fit, at model word positions.
template <typename Word>
PlacedReading placeFinding(const Finding& finding, std::size_t modelLength,
                           std::span<const Word> witnessWords, std::string_view siglum) {
  const auto reading = [siglum](std::int64_t from, std::int64_t to, VariantContent content) {
    return PlacedReading{static_cast<std::size_t>(from), static_cast<std::size_t>(to),
                         VariantReading{{std::string(siglum)}, std::move(content)}};
  };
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
Reading namedReading(std::span<const Word> modelWords, PlacedReading placed) {
  return Reading{getId(modelWords[placed.from]), getId(modelWords[placed.to]),
                 std::move(placed.reading)};
}

template <typename Word>
Result<std::optional<Reading>> findingToVariantOf(const Finding& finding,
                                                  std::span<const Word> modelWords,
                                                  std::span<const Word> witnessWords,
                                                  std::string_view siglum) {
  using R = Result<std::optional<Reading>>;
  if (auto outside = findingMisfit(finding, modelWords.size(), witnessWords.size())) {
    return R::failure(std::move(*outside));
  }
  if (std::holds_alternative<Congruence>(finding)) return R::success(std::nullopt);
  return R::success(
      namedReading(modelWords, placeFinding(finding, modelWords.size(), witnessWords, siglum)));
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

// ---------------------------------------------------------------------------
// Reading equality, merging and contraction

bool sameRdgWords(bool byReading, std::span<const IdWord> added, std::span<const IdWord> existing) {
  if (added.size() != existing.size()) return false;
  for (std::size_t k = 0; k < added.size(); ++k) {
    const bool same = byReading ? types::getOrig(added[k]) == types::getOrig(existing[k])
                                : types::match(added[k], existing[k]);
    if (!same) return false;
  }
  return true;
}

namespace {

bool sameReading(bool byReading, const VariantContent& added, const VariantContent& existing) {
  if (added.kind != existing.kind) return false;
  // Any two omissions of one anchor pair say the same.
  return added.kind == VariantContent::Kind::VarOmission ||
         sameRdgWords(byReading, added.items, existing.items);
}

void mergeOrAppendInto(bool byReading, VariantReading added,
                       std::vector<VariantReading>& existing) {
  for (VariantReading& earlier : existing) {
    if (sameReading(byReading, added.rdgText, earlier.rdgText)) {
      earlier.rdgWits.merge(added.rdgWits);
      return;
    }
  }
  existing.push_back(std::move(added));
}

}  // namespace

std::vector<VariantReading> mergeOrAppendRdg(bool byReading, VariantReading added,
                                             std::vector<VariantReading> existing) {
  mergeOrAppendInto(byReading, std::move(added), existing);
  return existing;
}

std::vector<ReadingGroup> contractReadings(bool byReading, std::vector<Reading> readings) {
  // Byte order of the identifiers is code point order.
  std::map<std::pair<std::string, std::string>, std::vector<VariantReading>> groups;
  for (Reading& r : readings) {
    mergeOrAppendInto(byReading, std::move(r.stValue),
                      groups[{std::move(r.stFrom), std::move(r.stTo)}]);
  }
  std::vector<ReadingGroup> out;
  out.reserve(groups.size());
  while (!groups.empty()) {
    auto group = groups.extract(groups.begin());
    out.push_back(ReadingGroup{std::move(group.key().first), std::move(group.key().second),
                               std::move(group.mapped())});
  }
  return out;
}

// ---------------------------------------------------------------------------
// Milestones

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

/// Whether no identifier repeats among the tokens, told by comparing only
/// those that share a hash with a token at one of `hashRepeats`: among tens
/// of thousands of identifiers, a few hashes meet by chance.
bool noIdRepeats(TokenView tokens, std::span<const std::uint32_t> hashRepeats) {
  std::unordered_set<std::uint64_t> hashes;
  for (const std::uint32_t k : hashRepeats) hashes.insert(utils::hashText(types::getId(tokens[k])));
  std::unordered_set<std::string_view> seen;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const std::string& id = types::getId(tokens[k]);
    if (hashes.contains(utils::hashText(id)) && !seen.insert(id).second) return false;
  }
  return true;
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
                                           const ModelIndex& model,
                                           std::span<const LinkWithId> links,
                                           std::span<const IdTok> witnessTokens) {
  return milestonesByIds(elementNames, model, links, witnessTokens);
}

std::vector<MilestoneAt> witnessMilestones(std::span<const std::string> elementNames,
                                           std::span<const IdTok> modelTokens,
                                           std::span<const LinkWithId> links,
                                           std::span<const IdTok> witnessTokens) {
  if (!hasListedElement(elementNames, witnessTokens)) return {};
  return witnessMilestones(elementNames, ModelIndex(modelTokens), links, witnessTokens);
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

// ---------------------------------------------------------------------------
// Collation of one witness

std::string comparisonKey(const IdWord& word) {
  // norm lower-cases already, and lower-casing is idempotent code point by code point.
  return types::norm(word);
}

CollW toCollW(const IdWord& word) {
  return {word.theId, comparisonKey(word)};
}

void showsPrec(std::string& out, int prec, const CollW& w) {
  if (prec >= types::appPrec) out += '(';
  out += "CollW ";
  utils::showsPrec(out, types::appPrec, std::pair(w.tokenId, w.key));
  if (prec >= types::appPrec) out += ')';
}

void showsPrec(std::string& out, int, const WitnessReadings& result) {
  out += '(';
  utils::showsPrec(out, 0, result.readings);
  out += ',';
  utils::showsPrec(out, 0, result.milestones);
  out += ')';
}

namespace {

/// Whether lower-casing leaves a text as it is: ASCII without capitals.
bool isLowerAscii(std::string_view text) {
  return std::ranges::none_of(
      text, [](char c) { return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::pair<std::uint32_t, std::string_view> KeyNumbering::addKey(std::string_view source) {
  // The tables compare with copies of their own, kept close together, and
  // not with texts spread over the token lists.
  const std::string& copy = texts_.emplace_back(source);
  sources_.intern(copy);
  const bool lowered = !isLowerAscii(source);
  const std::string_view text = lowered ? texts_.emplace_back(utils::toLower(source)) : copy;
  const auto [key, newKey] = keys_.intern(text);
  if (newKey) {
    keyText_.push_back(text);
  } else if (lowered) {
    texts_.pop_back();  // the key is held already
  }
  return keyOfSource_.emplace_back(key, keyText_[key]);
}

namespace {

/// The key source of a word: its normal form when there is one (even empty), else its reading.
const std::string& keySource(const types::W& word) {
  return word.wnorm ? *word.wnorm : word.wreading;
}

}  // namespace

template <class OnWord>
void PreparedText::collectWords(std::optional<bool> distinctIds, OnWord&& onWord) {
  // One pass: a witness's tokens are read from memory once.
  const TokenView tokens = tokens_;
  if (tokens.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw utils::InternalError("A text of too many tokens to align");
  }
  words_.reserve(tokens.size());
  wordTokens_.reserve(tokens.size());
  utils::TextHashes ids(distinctIds ? 0 : tokens.size());
  std::vector<std::uint32_t> hashRepeats;
  for (std::uint32_t k = 0; k < tokens.size(); ++k) {
    const IdTok& tok = tokens[k];
    if (!distinctIds && !ids.insert(tok.ann.first)) hashRepeats.push_back(k);
    const types::W* word = tok.word();
    if (word == nullptr) {
      if (tok.isXml()) elements_.push_back(k);
      if (!tok.isAnchor()) continue;
      word = &types::emptyWord();
    }
    words_.push_back({&tok.ann.first, word});
    wordTokens_.push_back(k);
    onWord(keySource(*word));
  }
  size_ = words_.size();
  // A repeated hash is most likely a repeated identifier, but may be two.
  distinctIds_ = distinctIds ? *distinctIds : hashRepeats.empty() || noIdRepeats(tokens, hashRepeats);
}

PreparedText::PreparedText(TokenView tokens) : tokens_(tokens) {
  lowered_.reserve(tokens.size());
  keys_.reserve(tokens.size());
  collectWords(std::nullopt, [this](const std::string& source) {
    if (isLowerAscii(source)) {
      keys_.emplace_back(source);
    } else {
      keys_.emplace_back(lowered_.emplace_back(utils::toLower(source)));
    }
  });
}

PreparedText::PreparedText(TokenView tokens, KeyNumbering& numbering, std::optional<bool> distinctIds)
    : tokens_(tokens), numbering_(&numbering) {
  keyIds_.reserve(tokens.size());
  collectWords(distinctIds, [this, &numbering](const std::string& source) {
    keyIds_.push_back(numbering.key(source).first);
  });
}

KeyList PreparedText::keys() const {
  if (numbering_ != nullptr && keys_.size() != keyIds_.size()) {
    keys_.reserve(keyIds_.size());
    for (const std::uint32_t key : keyIds_) keys_.push_back(numbering_->keyText(key));
  }
  return keys_;
}

void PreparedText::dropWords() {
  if (numbering_ == nullptr) throw utils::InternalError("The words of a text without key numbers dropped");
  tokens_ = {};
  std::vector<WordRef>().swap(words_);
  std::vector<std::uint32_t>().swap(wordTokens_);
  std::vector<std::size_t>().swap(elements_);
  std::vector<std::string>().swap(lowered_);
  std::vector<std::string_view>().swap(keys_);
}

Alignment alignTexts(const PreparedText& model, const PreparedText& witness) {
  if (model.numbering() != nullptr && model.numbering() == witness.numbering()) {
    return alignKeyIds(model.keyIds(), witness.keyIds(), model.numbering()->size());
  }
  return alignKeys(model.keys(), witness.keys());
}

namespace {

Failure witnessFailure(const std::string& message) {
  return Failure{{std::string(processWitnessPrefix) + message}, {}};
}

}  // namespace

Outcome<std::int64_t> countReadings(const PreparedText& model, const PreparedText& witness) {
  std::int64_t count = 0;
  // Congruences give no reading and always fit.
  for (const Finding& finding : variations(alignTexts(model, witness))) {
    if (auto outside = findingMisfit(finding, model.size(), witness.size())) {
      return witnessFailure(*outside);
    }
    if (!std::holds_alternative<Congruence>(finding)) ++count;
  }
  return Success{count};
}

namespace {

/// What collating one witness gives before its readings' anchors are named.
struct PlacedWitness {
  std::vector<PlacedReading> readings;  // at model word positions, in finding order
  std::vector<MilestoneAt> milestones;
};

/// The readings and milestones of a witness aligned with the model, the
/// readings at model word positions; the failure text on failure.
Result<PlacedWitness> collateAligned(std::span<const std::string> elementNames,
                                     const PreparedText& model, const ModelIndex* modelIndex,
                                     std::string_view siglum, const PreparedText& witness,
                                     const Alignment& alignment) {
  const std::vector<Finding> findings = variations(alignment);
  PlacedWitness out;
  out.readings.reserve(findings.size());
  for (const Finding& finding : findings) {
    if (auto outside = findingMisfit(finding, model.words().size(), witness.words().size())) {
      return Result<PlacedWitness>::failure(std::string(processWitnessPrefix) + *outside);
    }
    if (std::holds_alternative<Congruence>(finding)) continue;
    out.readings.push_back(placeFinding(finding, model.words().size(), witness.words(), siglum));
  }
  if (hasListedElement(elementNames, witness.tokens(), witness.elements())) {
    std::optional<ModelIndex> ownIndex;
    if (modelIndex == nullptr) modelIndex = &ownIndex.emplace(model.tokens());
    out.milestones = milestonesOf(elementNames, *modelIndex, model, alignment, witness);
  }
  return Result<PlacedWitness>::success(std::move(out));
}

/// processPrepared with the readings at model word positions; the failure
/// text on failure.
Result<PlacedWitness> collatePrepared(std::span<const std::string> elementNames,
                                      const PreparedText& model, const ModelIndex* modelIndex,
                                      std::string_view siglum, const PreparedText& witness) {
  return collateAligned(elementNames, model, modelIndex, siglum, witness,
                        alignTexts(model, witness));
}

/// The outcome of collateAligned, its readings anchored at identifiers.
Outcome<WitnessReadings> namedOutcome(const PreparedText& model, Result<PlacedWitness> placed) {
  if (!placed.ok()) return Failure{{placed.error()}, {}};
  WitnessReadings out{{}, std::move(placed.value().milestones)};
  out.readings.reserve(placed.value().readings.size());
  for (PlacedReading& reading : placed.value().readings) {
    out.readings.push_back(namedReading(model.words(), std::move(reading)));
  }
  return Success{std::move(out)};
}

}  // namespace

Outcome<WitnessReadings> processPrepared(std::span<const std::string> elementNames,
                                         const PreparedText& model, const ModelIndex* modelIndex,
                                         std::string_view siglum, const PreparedText& witness) {
  return namedOutcome(model, collatePrepared(elementNames, model, modelIndex, siglum, witness));
}

Outcome<WitnessReadings> processWitness(std::span<const std::string> elementNames,
                                        const std::vector<IdTok>& modelTokens,
                                        const Witness& witness) {
  return processPrepared(elementNames, PreparedText(modelTokens), nullptr, witness.witnessId,
                         PreparedText(witness.witnessText));
}

// ---------------------------------------------------------------------------
// Section collation

namespace {

/// The alignment of a fragment's words with its model segment's, both headed
/// by the predecessor: the predecessor linked to its copy, the rest aligned
/// after it. Aligned whole, a fragment word that repeats the predecessor and
/// opens a longer common run would take the predecessor's place, and the copy
/// would read as an added word.
Alignment fragmentAlignment(KeyList segment, KeyList text) {
  if (segment.empty() || text.empty()) {
    throw utils::InternalError("A fragment collated without its predecessor");
  }
  const Alignment rest = alignKeys(segment.subspan(1), text.subspan(1));
  Alignment out{{}, rest.modelCount + 1, rest.witnessCount + 1};
  out.links.reserve(rest.links.size() + 1);
  out.links.push_back({0, 0});
  for (const Link& link : rest.links) out.links.push_back({link.model + 1, link.witness + 1});
  return out;
}

}  // namespace

Outcome<WitnessReadings> processWitnessForFragment(std::span<const std::string> elementNames,
                                                   const ModelIndex& model,
                                                   const Fragment& fragment) {
  const types::StandoffRd<std::vector<IdTok>>& anchors = fragment.val;
  const TokenView tokens = model.tokens();
  const std::optional<std::size_t> from = model.first(anchors.stRdFrom);
  const std::optional<std::size_t> to = model.last(anchors.stRdTo);
  // The predecessor must take part in the alignment, so that words the
  // fragment opens with follow it: punctuation, to-do marks and elements do not.
  std::optional<std::size_t> predecessor;
  for (std::size_t k = from.value_or(0); k-- > 0;) {
    if (tokens[k].isWord() || tokens[k].isAnchor()) {
      predecessor = k;
      break;
    }
  }
  if (!predecessor || !to || *to < *from) return Failure{{std::string(fragmentAnchorsMessage)}, {}};

  // The model from the predecessor on, with the tokens between it and the
  // fragment's start: milestones find their anchors as in a complete witness.
  std::vector<IdTok> segment;
  segment.reserve(*to + 1 - *predecessor);
  for (std::size_t k = *predecessor; k <= *to; ++k) segment.push_back(tokens[k]);
  std::vector<IdTok> witnessText;
  witnessText.reserve(anchors.stRdValue.size() + 1);
  witnessText.push_back(tokens[*predecessor]);
  witnessText.insert(witnessText.end(), anchors.stRdValue.begin(), anchors.stRdValue.end());
  const PreparedText segmentText(segment), witness(witnessText);
  return namedOutcome(segmentText,
                      collateAligned(elementNames, segmentText, nullptr, fragment.theId, witness,
                                     fragmentAlignment(segmentText.keys(), witness.keys())));
}

Outcome<WitnessReadings> processWitnessForFragment(std::span<const std::string> elementNames,
                                                   const std::vector<IdTok>& modelTokens,
                                                   const Fragment& fragment) {
  return processWitnessForFragment(elementNames, ModelIndex(modelTokens), fragment);
}

namespace {

/// The readings and milestones of a section's witnesses in their order, the
/// readings at model token positions, and the messages of all of them: every
/// witness is collated even after a failure.
struct Gathered {
  std::vector<std::vector<PlacedReading>> readings;  // one list per witness, kept where it was made
  std::vector<MilestoneAt> milestones;
  utils::Messages errors;
  utils::Messages warnings;
  bool warned = false;
  bool failed = false;

  void fail(std::string error) {
    failed = true;
    errors.push_back(std::move(error));
  }

  /// A complete witness's readings, from model word to model token positions.
  void add(std::span<const std::uint32_t> wordTokens, PlacedWitness witness) {
    if (failed) return;
    for (PlacedReading& reading : witness.readings) {
      reading.from = wordTokens[reading.from];
      reading.to = wordTokens[reading.to];
    }
    readings.push_back(std::move(witness.readings));
    std::ranges::move(witness.milestones, std::back_inserter(milestones));
  }

  /// A fragment's readings, placed at the first model tokens with their identifiers.
  void add(const EditionTokens& edition, Outcome<WitnessReadings> outcome) {
    const utils::OutcomeKind kind = outcome.kind();
    warned = warned || kind == utils::OutcomeKind::Warning;
    if (kind == utils::OutcomeKind::Failure) {
      for (std::string& e : std::move(outcome).errors()) fail(std::move(e));
    } else if (!failed) {
      WitnessReadings& value = outcome.value();
      const auto at = [&edition](const std::string& id) {
        const std::optional<std::size_t> position = edition.first(id);
        if (!position) throw utils::InternalError("A reading anchored outside its model: " + id);
        return *position;
      };
      std::vector<PlacedReading>& placed = readings.emplace_back();
      placed.reserve(value.readings.size());
      for (Reading& reading : value.readings) {
        placed.push_back({at(reading.stFrom), at(reading.stTo), std::move(reading.stValue)});
      }
      std::ranges::move(value.milestones, std::back_inserter(milestones));
    }
    for (std::string& w : std::move(outcome).warnings()) warnings.push_back(std::move(w));
  }
};

/// contractReadings and withLemma over readings at model token positions.
/// Positions stand for the identifiers at them: when no model identifier
/// repeats, readings group by positions and lemmas span them with no look-up.
std::vector<types::Standoff<Variant>> placedVariants(bool byReading, const EditionTokens& edition,
                                                     bool distinctIds,
                                                     std::vector<std::vector<PlacedReading>> readings) {
  const TokenView tokens = edition.tokens();
  const auto idAt = [tokens](std::size_t k) -> const std::string& { return types::getId(tokens[k]); };
  std::size_t count = 0;
  for (std::vector<PlacedReading>& list : readings) {
    count += list.size();
    if (distinctIds) continue;
    // The first token with an identifier stands for all tokens with it.
    for (PlacedReading& r : list) {
      r.from = *edition.first(idAt(r.from));
      r.to = *edition.first(idAt(r.to));
    }
  }
  // The readings of one anchor pair in their order: by list, then within it.
  struct Place {
    std::size_t from, to, list, reading;
    auto operator<=>(const Place&) const = default;
  };
  std::vector<Place> places;
  places.reserve(count);
  for (std::size_t l = 0; l < readings.size(); ++l) {
    for (std::size_t k = 0; k < readings[l].size(); ++k) {
      places.push_back({readings[l][k].from, readings[l][k].to, l, k});
    }
  }
  std::ranges::sort(places);
  // One entry per anchor pair, made in the order of the model positions: the
  // identifiers are copied and the lemmas read while walking the model
  // forwards, and sorting compares the copies close together.
  std::vector<types::Standoff<Variant>> entries;
  entries.reserve(places.size());
  for (std::size_t k = 0; k < places.size(); ++k) {
    const Place& place = places[k];
    if (k == 0 || places[k - 1].from != place.from || places[k - 1].to != place.to) {
      const std::string& to = idAt(place.to);
      const std::size_t end = distinctIds ? place.to : *edition.last(to);
      entries.push_back({idAt(place.from), to, Variant{edition.lemmaAt(place.from, end), {}}});
    }
    mergeOrAppendInto(byReading, std::move(readings[place.list][place.reading].reading),
                      entries.back().stValue.varRdgs);
  }
  // Entries in the code point order of their identifiers.
  std::vector<std::size_t> order(entries.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::ranges::sort(order, [&entries](std::size_t a, std::size_t b) {
    return std::tie(entries[a].stFrom, entries[a].stTo) < std::tie(entries[b].stFrom, entries[b].stTo);
  });
  std::vector<types::Standoff<Variant>> variants;
  variants.reserve(entries.size());
  for (const std::size_t k : order) variants.push_back(std::move(entries[k]));
  return variants;
}

}  // namespace

namespace {

/// How many distinct key sources to make room for in a unit whose model has
/// `tokens` tokens: words recur, so prose of n words has far fewer than n
/// forms, and a table sized for n would be mostly empty (12 MB for a section
/// of 80,000 words). The tables grow when a text has more.
std::size_t expectedKeySources(std::size_t tokens) { return tokens / 8 + 64; }

}  // namespace

PreparedUnit::PreparedUnit(const std::vector<IdStruct>& model)
    : edition_(model),
      numbering_(expectedKeySources(edition_.tokens().size())),
      // The edition's identifier index tells whether the model's repeat.
      model_(edition_.tokens(), numbering_, edition_.distinctIds()) {}

PreparedUnit::PreparedUnit(const CollInput& input) : PreparedUnit(input.ciModel) {
  witnesses_.reserve(input.ciImages.size());
  for (const Witness& witness : input.ciImages) {
    if (!witness.packedText.empty()) throw utils::InternalError("A packed witness text prepared with its unit");
    witnesses_.emplace_back(witness.witnessText, numbering_);
  }
}

Outcome<CollOutput> createEdition(bool developmentMode, std::span<const std::string> elementNames,
                                  const CollInput& input) {
  return createEdition(developmentMode, elementNames, input, PreparedUnit(input));
}

namespace {

/// createEdition; `withWitness(k, collate)` hands the prepared text of the
/// k-th witness to `collate`. `ownModel`, when given, is the input's model,
/// which the output takes instead of a copy.
template <class WithWitness>
Outcome<CollOutput> editionOf(bool developmentMode, std::span<const std::string> elementNames,
                              const CollInput& input, const PreparedUnit& unit, WithWitness&& withWitness,
                              std::vector<IdStruct>* ownModel) {
  const EditionTokens& edition = unit.edition();
  std::optional<ModelIndex> index;
  if (!elementNames.empty() || !input.ciFragments.empty()) index.emplace(edition);
  const ModelIndex* modelIndex = index ? &*index : nullptr;

  Gathered gathered;
  for (std::size_t k = 0; k < input.ciImages.size(); ++k) {
    withWitness(k, [&](const PreparedText& witness) {
      Result<PlacedWitness> placed =
          collatePrepared(elementNames, unit.model(), modelIndex, input.ciImages[k].witnessId, witness);
      if (placed.ok()) {
        gathered.add(unit.model().wordTokens(), std::move(placed).value());
      } else {
        gathered.fail(placed.error());
      }
    });
  }
  // Fragments are collated only when every complete witness was.
  if (!gathered.failed) {
    for (const Fragment& fragment : input.ciFragments) {
      gathered.add(edition, processWitnessForFragment(elementNames, *index, fragment));
    }
  }
  if (gathered.failed) return Failure{std::move(gathered.errors), std::move(gathered.warnings)};

  // The variants read the model's tokens where they stand, before the model moves.
  std::vector<types::Standoff<Variant>> variants =
      placedVariants(developmentMode, edition, unit.model().distinctIds(), std::move(gathered.readings));
  std::vector<IdStruct> model = ownModel != nullptr ? std::move(*ownModel) : std::vector<IdStruct>(input.ciModel);
  CollOutput output{input.ciId, input.ciSectionName, std::move(model), {}, std::move(variants),
                    std::move(gathered.milestones)};
  output.coSupport.reserve(input.ciImages.size());
  for (const Witness& witness : input.ciImages) output.coSupport.push_back(witness.witnessId);
  if (gathered.warned)
    return utils::Warning<CollOutput>{std::move(gathered.warnings), std::move(output)};
  return Success{std::move(output)};
}

/// The prepared witnesses of a unit, handed on in their order.
auto preparedWitnesses(const PreparedUnit& unit) {
  return [&unit](std::size_t k, auto&& collate) { collate(unit.witnesses()[k]); };
}

}  // namespace

Outcome<CollOutput> createEdition(bool developmentMode, std::span<const std::string> elementNames,
                                  const CollInput& input, const PreparedUnit& unit) {
  return editionOf(developmentMode, elementNames, input, unit, preparedWitnesses(unit), nullptr);
}

Outcome<CollOutput> createEdition(bool developmentMode, std::span<const std::string> elementNames,
                                  CollInput&& input, const PreparedUnit& unit) {
  return editionOf(developmentMode, elementNames, input, unit, preparedWitnesses(unit), &input.ciModel);
}

Outcome<CollOutput> collateUnit(bool developmentMode, std::span<const std::string> elementNames, CollInput&& input,
                                const WitnessKeysVisitor* afterWitnesses) {
  PreparedUnit unit(input.ciModel);
  std::vector<PreparedText> kept;
  if (afterWitnesses != nullptr) kept.reserve(input.ciImages.size());
  // Packed witnesses are unpacked in turn into one list, made once at the
  // size of the longest: a long section's lists, each made and freed in
  // turn, would scatter the memory that the process keeps.
  std::size_t longest = 0;
  for (const Witness& witness : input.ciImages) longest = std::max(longest, witness.packedText.size());
  std::vector<IdTok> unpacked;
  unpacked.reserve(longest);
  const auto oneByOne = [&](std::size_t k, auto&& collate) {
    Witness& witness = input.ciImages[k];
    // The witness's tokens live through its own turn only.
    std::vector<IdTok>* tokens = &witness.witnessText;
    if (!witness.packedText.empty()) {
      std::exchange(witness.packedText, {}).unpackInto(unpacked);
      tokens = &unpacked;
    }
    {
      PreparedText text = unit.prepare(*tokens);
      collate(text);
      if (afterWitnesses != nullptr) {
        text.dropWords();
        kept.push_back(std::move(text));
      }
    }
    if (tokens == &witness.witnessText) std::vector<IdTok>().swap(witness.witnessText);
    // Freed before the readings are merged, which is where the apparatus grows.
    if (k + 1 == input.ciImages.size()) std::vector<IdTok>().swap(unpacked);
  };
  Outcome<CollOutput> output = editionOf(developmentMode, elementNames, input, unit, oneByOne, &input.ciModel);
  if (afterWitnesses != nullptr) (*afterWitnesses)(kept);
  return output;
}

}  // namespace fendo::logic
