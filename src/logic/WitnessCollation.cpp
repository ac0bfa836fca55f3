// Collation of witnesses with the own aligner: readings, milestones, merging
// and section collation.
#include "logic/WitnessCollation.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "types/TokenOps.h"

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

using WordList = std::span<const IdWord>;
using FindingResult = Result<std::optional<Reading>>;

FindingResult noReading() { return FindingResult::success(std::nullopt); }
FindingResult failed(const std::string& message) { return FindingResult::failure(message); }

FindingResult reading(const IdWord& from, const IdWord& to, std::string_view siglum,
                      VariantContent content) {
  return FindingResult::success(
      Reading{from.theId, to.theId, VariantReading{{std::string(siglum)}, std::move(content)}});
}

/// The model words at the first and the last of the positions, looked up in that order.
Result<std::pair<IdWord, IdWord>> modelEnds(const IndexList& positions, WordList modelWords) {
  if (positions.empty()) throw utils::InternalError("a finding without model positions");
  Result<IdWord> first = lookupIndex(positions.front(), modelWords);
  if (!first.ok()) return Result<std::pair<IdWord, IdWord>>::failure(first.error());
  Result<IdWord> last = lookupIndex(positions.back(), modelWords);
  if (!last.ok()) return Result<std::pair<IdWord, IdWord>>::failure(last.error());
  return Result<std::pair<IdWord, IdWord>>::success({std::move(first).value(), std::move(last).value()});
}

/// A variance or a transposition: the model ends, then the witness words.
FindingResult wordedReading(const IndexList& model, const IndexList& witness, WordList modelWords,
                            WordList witnessWords, std::string_view siglum,
                            VariantContent (*content)(std::vector<IdWord>)) {
  auto ends = modelEnds(model, modelWords);
  if (!ends.ok()) return failed(ends.error());
  auto words = lookupIndicesNE(witnessWords, std::span<const std::int64_t>(witness));
  if (!words.ok()) return failed(words.error());
  return reading(ends.value().first, ends.value().second, siglum,
                 content(std::move(words).value()));
}

}  // namespace

Result<std::optional<Reading>> findingToVariant(const Finding& finding, WordList modelWords,
                                                WordList witnessWords, std::string_view siglum) {
  if (std::holds_alternative<Congruence>(finding)) return noReading();
  if (const auto* omission = std::get_if<Omission>(&finding)) {
    auto ends = modelEnds(omission->model, modelWords);
    if (!ends.ok()) return failed(ends.error());
    return reading(ends.value().first, ends.value().second, siglum, varOmission());
  }
  if (const auto* addition = std::get_if<Addition>(&finding)) {
    // Words before every linked pair follow no model word: they stand after
    // the first one (the section's opening anchor, a fragment's predecessor).
    Result<IdWord> anchor = addition->model == -1 && !modelWords.empty()
                                ? Result<IdWord>::success(modelWords.front())
                                : lookupIndex(addition->model, modelWords);
    if (!anchor.ok()) return failed(anchor.error());
    auto words = lookupIndicesNE(witnessWords, std::span<const std::int64_t>(addition->witness));
    if (!words.ok()) return failed(words.error());
    return reading(anchor.value(), anchor.value(), siglum, varAddition(std::move(words).value()));
  }
  if (const auto* variance = std::get_if<Variance>(&finding)) {
    return wordedReading(variance->model, variance->witness, modelWords, witnessWords, siglum,
                         varVariance);
  }
  const auto& transposition = std::get<Transposition>(finding);
  return wordedReading(transposition.model, transposition.witness, modelWords, witnessWords,
                       siglum, varTransposition);
}

// ---------------------------------------------------------------------------
// Reading equality, merging and contraction

bool sameRdgWords(bool byReading, WordList added, WordList existing) {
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

void mergeOrAppendInto(bool byReading, VariantReading added, std::vector<VariantReading>& existing) {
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

MilestoneAt milestoneAt(std::string anchor, const types::Context& element) {
  return {anchor, std::move(anchor), Milestone{element.contextName, element.contextAtts}};
}

}  // namespace

ModelIndex::ModelIndex(std::span<const IdTok> tokens) : tokens_(tokens) {
  first_.reserve(tokens.size());
  last_.reserve(tokens.size());
  anchorBefore_.reserve(tokens.size() + 1);
  std::int64_t counted = -1;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const std::string_view id = types::getId(tokens[k]);
    first_.try_emplace(id, k);
    last_.insert_or_assign(id, k);
    anchorBefore_.push_back(counted);
    if (!isSkippedPunctuation(tokens[k])) counted = static_cast<std::int64_t>(k);
  }
  anchorBefore_.push_back(counted);
}

std::optional<std::size_t> ModelIndex::first(std::string_view id) const {
  const auto found = first_.find(id);
  return found == first_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::size_t> ModelIndex::last(std::string_view id) const {
  const auto found = last_.find(id);
  return found == last_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> ModelIndex::anchorBeforePartner(std::string_view partnerId) const {
  const std::int64_t anchor = anchorBefore_[first(partnerId).value_or(tokens_.size())];
  if (anchor < 0) return std::nullopt;
  return types::getId(tokens_[static_cast<std::size_t>(anchor)]);
}

std::optional<std::string> anchorBeforePartner(std::string_view partnerId,
                                               std::span<const IdTok> modelTokens) {
  return ModelIndex(modelTokens).anchorBeforePartner(partnerId);
}

std::vector<MilestoneAt> witnessMilestones(std::span<const std::string> elementNames,
                                           const ModelIndex& model,
                                           std::span<const LinkWithId> links,
                                           std::span<const IdTok> witnessTokens) {
  std::vector<std::size_t> elements;
  for (std::size_t k = 0; k < witnessTokens.size(); ++k) {
    if (listedElement(elementNames, witnessTokens[k]) != nullptr) elements.push_back(k);
  }
  if (elements.empty()) return {};

  // A witness token is aligned when a link names it; its partner is the
  // model token of the first such link.
  std::unordered_map<std::string_view, std::string_view> partner;
  partner.reserve(links.size());
  for (const LinkWithId& link : links) partner.try_emplace(link.iId, link.mId);
  // An element's place is the first witness token with its identifier.
  std::unordered_map<std::string_view, std::size_t> place;
  place.reserve(witnessTokens.size());
  const std::size_t n = witnessTokens.size();
  std::vector<std::int64_t> previousAligned(n + 1, -1);  // last aligned position before k
  for (std::size_t k = 0; k < n; ++k) {
    const std::string_view id = types::getId(witnessTokens[k]);
    place.try_emplace(id, k);
    previousAligned[k + 1] = partner.contains(id) ? static_cast<std::int64_t>(k) : previousAligned[k];
  }
  std::vector<std::size_t> nextAligned(n + 1, n);  // first aligned position at or after k
  for (std::size_t k = n; k-- > 0;) {
    nextAligned[k] = partner.contains(types::getId(witnessTokens[k])) ? k : nextAligned[k + 1];
  }

  std::vector<MilestoneAt> milestones;
  for (const std::size_t k : elements) {
    const types::Context& element = *witnessTokens[k].context();
    const std::size_t split = place.at(types::getId(witnessTokens[k]));
    // Main rule: in front of the counterpart of the next aligned token.
    if (const std::size_t next = nextAligned[split]; next < n) {
      const std::string_view counterpart = partner.at(types::getId(witnessTokens[next]));
      if (std::optional<std::string> anchor = model.anchorBeforePartner(counterpart)) {
        milestones.push_back(milestoneAt(std::move(*anchor), element));
        continue;
      }
    }
    // Fallback: after the counterpart of the previous aligned token.
    if (const std::int64_t previous = previousAligned[split]; previous >= 0) {
      const std::string_view counterpart =
          partner.at(types::getId(witnessTokens[static_cast<std::size_t>(previous)]));
      if (model.first(counterpart)) milestones.push_back(milestoneAt(std::string(counterpart), element));
    }
  }
  return milestones;
}

std::vector<MilestoneAt> witnessMilestones(std::span<const std::string> elementNames,
                                           std::span<const IdTok> modelTokens,
                                           std::span<const LinkWithId> links,
                                           std::span<const IdTok> witnessTokens) {
  if (!hasListedElement(elementNames, witnessTokens)) return {};
  return witnessMilestones(elementNames, ModelIndex(modelTokens), links, witnessTokens);
}

// ---------------------------------------------------------------------------
// Collation of one witness

std::string comparisonKey(const IdWord& word) {
  // norm lower-cases already, and lower-casing is idempotent code point by code point.
  return types::norm(word);
}

CollW toCollW(const IdWord& word) { return {word.theId, comparisonKey(word)}; }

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

PreparedText::PreparedText(const std::vector<IdTok>& tokens)
    : tokens_(&tokens), words_(types::extractWs(tokens)) {
  keys_.reserve(words_.size());
  for (const IdWord& word : words_) keys_.push_back(comparisonKey(word));
  keyViews_.assign(keys_.begin(), keys_.end());
}

Outcome<WitnessReadings> processPrepared(std::span<const std::string> elementNames,
                                         const PreparedText& model, const ModelIndex* modelIndex,
                                         std::string_view siglum, const PreparedText& witness) {
  const Alignment alignment = alignKeys(model.keys(), witness.keys());
  WitnessReadings out;
  for (const Finding& finding : collate(alignment)) {
    auto converted = findingToVariant(finding, model.words(), witness.words(), siglum);
    if (!converted.ok()) {
      return Failure{{std::string(processWitnessPrefix) + converted.error()}, {}};
    }
    if (converted.value()) out.readings.push_back(std::move(*converted.value()));
  }
  if (hasListedElement(elementNames, witness.tokens())) {
    std::vector<LinkWithId> links;
    links.reserve(alignment.links.size());
    for (const Link& link : alignment.links) {
      links.push_back({link.model, model.words()[static_cast<std::size_t>(link.model)].theId,
                       link.witness, witness.words()[static_cast<std::size_t>(link.witness)].theId});
    }
    std::optional<ModelIndex> ownIndex;
    if (modelIndex == nullptr) modelIndex = &ownIndex.emplace(model.tokens());
    out.milestones = witnessMilestones(elementNames, *modelIndex, links, witness.tokens());
  }
  return Success{std::move(out)};
}

Outcome<WitnessReadings> processWitness(std::span<const std::string> elementNames,
                                        const std::vector<IdTok>& modelTokens,
                                        const Witness& witness) {
  return processPrepared(elementNames, PreparedText(modelTokens), nullptr, witness.witnessId,
                         PreparedText(witness.witnessText));
}

// ---------------------------------------------------------------------------
// Section collation

Outcome<WitnessReadings> processWitnessForFragment(std::span<const std::string> elementNames,
                                                   const ModelIndex& model,
                                                   const Fragment& fragment) {
  const types::StandoffRd<std::vector<IdTok>>& anchors = fragment.val;
  const std::span<const IdTok> tokens = model.tokens();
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

  std::vector<IdTok> segment;
  segment.reserve(*to - *from + 2);
  segment.push_back(tokens[*predecessor]);
  segment.insert(segment.end(), tokens.begin() + static_cast<std::ptrdiff_t>(*from),
                 tokens.begin() + static_cast<std::ptrdiff_t>(*to + 1));
  Witness witness{fragment.theId, {}};
  witness.witnessText.reserve(anchors.stRdValue.size() + 1);
  witness.witnessText.push_back(tokens[*predecessor]);
  witness.witnessText.insert(witness.witnessText.end(), anchors.stRdValue.begin(),
                             anchors.stRdValue.end());
  return processWitness(elementNames, segment, witness);
}

Outcome<WitnessReadings> processWitnessForFragment(std::span<const std::string> elementNames,
                                                   const std::vector<IdTok>& modelTokens,
                                                   const Fragment& fragment) {
  return processWitnessForFragment(elementNames, ModelIndex(modelTokens), fragment);
}

namespace {

/// The readings and milestones of a section's witnesses in their order, and
/// the messages of all of them: every witness is collated even after a failure.
struct Gathered {
  std::vector<Reading> readings;
  std::vector<MilestoneAt> milestones;
  utils::Messages errors;
  utils::Messages warnings;
  bool warned = false;
  bool failed = false;

  void add(Outcome<WitnessReadings> outcome) {
    const utils::OutcomeKind kind = outcome.kind();
    warned = warned || kind == utils::OutcomeKind::Warning;
    if (kind == utils::OutcomeKind::Failure) {
      failed = true;
      for (std::string& e : std::move(outcome).errors()) errors.push_back(std::move(e));
    } else if (!failed) {
      WitnessReadings& value = outcome.value();
      std::ranges::move(value.readings, std::back_inserter(readings));
      std::ranges::move(value.milestones, std::back_inserter(milestones));
    }
    for (std::string& w : std::move(outcome).warnings()) warnings.push_back(std::move(w));
  }
};

}  // namespace

Outcome<CollOutput> createEdition(bool developmentMode, std::span<const std::string> elementNames,
                                  const CollInput& input) {
  const EditionTokens edition(input.ciModel);
  const std::vector<IdTok>& modelTokens = edition.tokens();
  std::optional<ModelIndex> index;
  if (!elementNames.empty() || !input.ciFragments.empty()) index.emplace(modelTokens);
  const ModelIndex* modelIndex = index ? &*index : nullptr;

  Gathered gathered;
  if (!input.ciImages.empty()) {
    const PreparedText model(modelTokens);
    for (const Witness& witness : input.ciImages) {
      gathered.add(processPrepared(elementNames, model, modelIndex, witness.witnessId,
                                   PreparedText(witness.witnessText)));
    }
  }
  // Fragments are collated only when every complete witness was.
  if (!gathered.failed) {
    for (const Fragment& fragment : input.ciFragments) {
      gathered.add(processWitnessForFragment(elementNames, *index, fragment));
    }
  }
  if (gathered.failed) return Failure{std::move(gathered.errors), std::move(gathered.warnings)};

  CollOutput output{input.ciId, input.ciSectionName, input.ciModel, {}, {},
                    std::move(gathered.milestones)};
  output.coSupport.reserve(input.ciImages.size());
  for (const Witness& witness : input.ciImages) output.coSupport.push_back(witness.witnessId);
  std::vector<ReadingGroup> groups = contractReadings(developmentMode, std::move(gathered.readings));
  output.coVariants.reserve(groups.size());
  for (ReadingGroup& group : groups) output.coVariants.push_back(withLemma(edition, std::move(group)));
  if (gathered.warned) return utils::Warning<CollOutput>{std::move(gathered.warnings), std::move(output)};
  return Success{std::move(output)};
}

}  // namespace fendo::logic
