// Collation of witnesses with Fendo's own aligner: one witness against the
// model, findings to variant readings, milestones, the merging of readings,
// and the collation output of a section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logic/Align.h"
#include "logic/Collate.h"
#include "logic/Types.h"
#include "utils/Outcome.h"
#include "utils/Result.h"
#include "utils/TextIds.h"

namespace fendo::logic {

/// A reading of one witness, anchored at model token identifiers.
using Reading = types::Standoff<VariantReading>;
/// The distinct readings of one anchor pair, in the order of their merging.
using ReadingGroup = types::Standoff<std::vector<VariantReading>>;
/// A witness element placed after a model token (from and to are that token).
using MilestoneAt = types::Standoff<Milestone>;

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
[[nodiscard]] inline IdWord toIdWord(const WordRef& w) {
  return {*w.id, *w.word};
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
/// The same over borrowed words; the reading holds copies of the words.
[[nodiscard]] utils::Result<std::optional<Reading>> findingToVariant(
    const Finding& finding, std::span<const WordRef> modelWords,
    std::span<const WordRef> witnessWords, std::string_view siglum);

// ---------------------------------------------------------------------------
// Reading equality, merging and contraction. `byReading` is the division's
// development mode: words compare by their reading texts when it is set, by
// their comparison keys (lower-cased normal forms) when it is not.

/// Whether two readings have the same words, position by position.
[[nodiscard]] bool sameRdgWords(bool byReading, std::span<const IdWord> added,
                                std::span<const IdWord> existing);

/// `added` merged into the first reading of `existing` that says the same
/// (same kind and, for worded kinds, the same words): that reading keeps its
/// place and words and gains the sigla. Else `added` is appended.
[[nodiscard]] std::vector<VariantReading> mergeOrAppendRdg(bool byReading, VariantReading added,
                                                           std::vector<VariantReading> existing);

/// One entry per anchor pair, pairs in ascending (from, to) text order; each
/// entry's readings are merged in input order.
[[nodiscard]] std::vector<ReadingGroup> contractReadings(bool byReading,
                                                         std::vector<Reading> readings);

// ---------------------------------------------------------------------------
// Milestones

/// The one-character punctuation texts a milestone never follows: "(", "»",
/// "›", "„", "‚" (U+201A, not the comma), "¶", "¢". They open what comes
/// after them, so an element before such a run is placed before it.
inline constexpr std::string_view anchorSkippedPunctuation[] = {
    "(", "\u00BB", "\u203A", "\u201E", "\u201A", "\u00B6", "\u00A2"};

/// The first position of every identifier of a token list: an open-addressing
/// table over the list's own texts, which must outlive it.
class IdPositions {
 public:
  explicit IdPositions(std::size_t expected = 0) : ids_(expected) { positions_.reserve(expected); }

  /// Records `position` for `id` unless the table has it; whether it was new.
  bool insert(std::string_view id, std::size_t position) {
    const bool fresh = ids_.intern(id).second;
    if (fresh) positions_.push_back(position);
    return fresh;
  }
  [[nodiscard]] std::optional<std::size_t> find(std::string_view id) const {
    const std::uint32_t number = ids_.find(id);
    if (number == utils::TextIds::none) return std::nullopt;
    return positions_[number];
  }

 private:
  utils::TextIds ids_;
  std::vector<std::size_t> positions_;  // by identifier number
};

/// The positions of a model token list by identifier, and the milestone
/// anchor in front of every position, so that look-ups never scan the list.
class ModelIndex {
 public:
  explicit ModelIndex(TokenView tokens);
  /// The index of an edition's tokens, borrowing its identifier index; the
  /// edition must outlive it.
  explicit ModelIndex(const EditionTokens& edition);

  [[nodiscard]] TokenView tokens() const noexcept { return tokens_; }
  /// The position of the first token with this identifier.
  [[nodiscard]] std::optional<std::size_t> first(std::string_view id) const {
    return edition_ != nullptr ? edition_->first(id) : first_.find(id);
  }
  /// The position of the last token with this identifier.
  [[nodiscard]] std::optional<std::size_t> last(std::string_view id) const;
  /// The last token in front of the first one identified `partnerId` (of all
  /// tokens when none is) that is not skipped punctuation; none when there is none.
  [[nodiscard]] std::optional<std::string> anchorBeforePartner(std::string_view partnerId) const {
    return anchorBefore(first(partnerId).value_or(tokens_.size()));
  }
  /// The last token in front of `position` (of all tokens for the list's
  /// length) that is not skipped punctuation; none when there is none.
  [[nodiscard]] std::optional<std::string> anchorBefore(std::size_t position) const;

 private:
  /// Indexes the milestone anchors, and the identifiers when `ids`.
  void index(bool ids);

  TokenView tokens_;
  const EditionTokens* edition_ = nullptr;
  IdPositions first_;  // without an edition
  // anchorBefore_[k]: the last position before k that is not skipped punctuation, or -1.
  std::vector<std::int64_t> anchorBefore_;
};

/// ModelIndex::anchorBeforePartner over a plain token list.
[[nodiscard]] std::optional<std::string> anchorBeforePartner(std::string_view partnerId,
                                                             std::span<const IdTok> modelTokens);

/// The milestone of every witness element named in `elementNames`, in witness
/// order: after the model token in front of the counterpart of the next
/// aligned witness token, else after the counterpart of the previous one, else
/// none. Only the identifiers of the links are read.
[[nodiscard]] std::vector<MilestoneAt> witnessMilestones(std::span<const std::string> elementNames,
                                                         const ModelIndex& model,
                                                         std::span<const LinkWithId> links,
                                                         std::span<const IdTok> witnessTokens);
[[nodiscard]] std::vector<MilestoneAt> witnessMilestones(std::span<const std::string> elementNames,
                                                         std::span<const IdTok> modelTokens,
                                                         std::span<const LinkWithId> links,
                                                         std::span<const IdTok> witnessTokens);

// ---------------------------------------------------------------------------
// Collation of one witness

/// The aligner's token: a word's token identifier and its comparison key.
struct CollW {
  std::string tokenId;
  std::string key;

  /// Identifiers first, then keys.
  friend bool operator==(const CollW&, const CollW&) = default;
};

/// The comparison key of a word: its normal form when present (even empty),
/// else its reading, lower-cased; anchors have the empty key.
[[nodiscard]] std::string comparisonKey(const IdWord& word);
[[nodiscard]] CollW toCollW(const IdWord& word);

[[nodiscard]] inline const std::string& norm(const CollW& w) noexcept {
  return w.key;
}
[[nodiscard]] inline bool match(const CollW& a, const CollW& b) noexcept {
  return a.key == b.key;
}
[[nodiscard]] inline const std::string& getId(const CollW& w) noexcept {
  return w.tokenId;
}
/// "CollW (\"id\",\"key\")", in parentheses from precedence 11 on.
void showsPrec(std::string& out, int prec, const CollW& w);

/// The comparison keys of the texts of one unit, numbered once: each distinct
/// key source (a normal form or reading) is lowered and looked up once, and
/// texts numbered together align by their key numbers alone.
class KeyNumbering {
 public:
  /// A numbering sized for about `expected` distinct key sources.
  explicit KeyNumbering(std::size_t expected = 0) : sources_(expected), keys_(expected) {}

  /// The number and the text of the comparison key of a key source; the text
  /// lives as long as the numbering.
  [[nodiscard]] std::pair<std::uint32_t, std::string_view> key(std::string_view source) {
    // Most sources are met before: that path stays inline in the loops over words.
    if (const std::uint32_t number = sources_.find(source); number != utils::TextIds::none) {
      return keyOfSource_[number];
    }
    return addKey(source);
  }
  /// How many distinct keys are numbered; every number is below it.
  [[nodiscard]] std::uint32_t size() const noexcept { return keys_.size(); }
  /// The text of a key by its number.
  [[nodiscard]] std::string_view keyText(std::uint32_t key) const { return keyText_.at(key); }

 private:
  /// Numbers a source met for the first time.
  std::pair<std::uint32_t, std::string_view> addKey(std::string_view source);

  utils::TextIds sources_;
  // By source number: its key's number and text, side by side for one load.
  std::vector<std::pair<std::uint32_t, std::string_view>> keyOfSource_;
  utils::TextIds keys_;
  std::vector<std::string_view> keyText_;  // by key number
  std::deque<std::string> texts_;          // sources and keys the tables view; never moved
};

/// The words of a token list (anchors as empty words; punctuation, to-do and
/// markup tokens left out) with their comparison keys, and where its words
/// and elements stand, all read in one pass and made once however often the
/// list is aligned. It borrows from the token list, which must outlive it
/// (or its words are dropped first).
class PreparedText {
 public:
  explicit PreparedText(TokenView tokens);
  /// The keys numbered in `numbering`, which must outlive the text: two
  /// texts of one numbering align without hashing a key. `distinctIds`, when
  /// given, tells whether no identifier repeats, so they are not hashed again.
  PreparedText(TokenView tokens, KeyNumbering& numbering, std::optional<bool> distinctIds = std::nullopt);
  PreparedText(PreparedText&&) noexcept = default;
  PreparedText(const PreparedText&) = delete;
  PreparedText& operator=(const PreparedText&) = delete;
  PreparedText& operator=(PreparedText&&) = delete;

  [[nodiscard]] TokenView tokens() const noexcept { return tokens_; }
  [[nodiscard]] std::span<const WordRef> words() const noexcept { return words_; }
  /// How many words the text has.
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  /// The position in tokens() of every word.
  [[nodiscard]] std::span<const std::uint32_t> wordTokens() const noexcept { return wordTokens_; }
  /// The positions of the element tokens, ascending.
  [[nodiscard]] std::span<const std::size_t> elements() const noexcept { return elements_; }
  /// Whether no identifier repeats among the tokens.
  [[nodiscard]] bool distinctIds() const noexcept { return distinctIds_; }
  /// The comparison keys; those of a numbered text are looked up in its
  /// numbering on the first request (aligning reads the key numbers).
  [[nodiscard]] KeyList keys() const;
  /// The numbers of the keys and their numbering; empty and null for a text
  /// prepared without one.
  [[nodiscard]] KeyIdList keyIds() const noexcept { return keyIds_; }
  [[nodiscard]] const KeyNumbering* numbering() const noexcept { return numbering_; }

  /// Drops what borrows from the tokens (words, positions, keys) and keeps
  /// the key numbers: the text then serves only to be aligned with the texts
  /// of its numbering, and its tokens may go.
  void dropWords();

 private:
  /// Collects the words, handing `onWord` the key source of each; tells
  /// whether identifiers repeat unless `distinctIds` tells already.
  template <class OnWord>
  void collectWords(std::optional<bool> distinctIds, OnWord&& onWord);

  TokenView tokens_;
  std::vector<WordRef> words_;
  std::vector<std::uint32_t> wordTokens_;
  std::vector<std::size_t> elements_;
  std::size_t size_ = 0;
  bool distinctIds_ = true;
  // Keys that differ from the word's own text; reserved once, so never moved.
  std::vector<std::string> lowered_;
  // The keys; of a numbered text, made when first asked for.
  mutable std::vector<std::string_view> keys_;
  const KeyNumbering* numbering_ = nullptr;
  std::vector<std::uint32_t> keyIds_;  // with a numbering only
};

/// The alignment of two texts by their keys (alignKeys), by key numbers when
/// both were numbered together.
[[nodiscard]] Alignment alignTexts(const PreparedText& model, const PreparedText& witness);

/// What one witness reads otherwise than the model, and its milestones.
struct WitnessReadings {
  std::vector<Reading> readings;  // one per finding that is not a congruence, in finding order
  std::vector<MilestoneAt> milestones;  // in witness order

  friend bool operator==(const WitnessReadings&, const WitnessReadings&) = default;
};

/// The pair form "(readings,milestones)".
void showsPrec(std::string& out, int prec, const WitnessReadings& result);

/// The failure text of a witness whose findings cannot all become readings:
/// this prefix, then the look-up message.
inline constexpr std::string_view processWitnessPrefix = "processWitness:\n";

/// Aligns the witness with the model by comparison keys, turns every finding
/// into a reading and places the witness's listed elements as milestones.
/// Success, or a Failure whose one error is "processWitness:\n" and the
/// look-up message; never a Warning.
[[nodiscard]] utils::Outcome<WitnessReadings> processWitness(
    std::span<const std::string> elementNames, const std::vector<IdTok>& modelTokens,
    const Witness& witness);

/// The number of readings processPrepared gives for two prepared texts, or
/// its failure, without building them: what the pairwise comparison counts.
[[nodiscard]] utils::Outcome<std::int64_t> countReadings(const PreparedText& model,
                                                         const PreparedText& witness);

/// processWitness over texts prepared once. `modelIndex`, when given, indexes
/// `model`'s tokens and serves the milestones; else it is made when needed.
[[nodiscard]] utils::Outcome<WitnessReadings> processPrepared(
    std::span<const std::string> elementNames, const PreparedText& model,
    const ModelIndex* modelIndex, std::string_view siglum, const PreparedText& witness);

// ---------------------------------------------------------------------------
// Section collation

/// The failure text of a fragment whose anchors delimit no stretch of the
/// model or have no model word in front of them.
inline constexpr std::string_view fragmentAnchorsMessage =
    "processWitnessForFragment: empty model segment or missing predecessor";

/// Collates a fragment under its siglum: the model tokens from the nearest
/// model word or anchor in front of the fragment's first anchor (its
/// predecessor) through its last anchor, against the predecessor followed by
/// the fragment. The predecessor is always linked to its copy, and the rest
/// of the fragment aligned after it.
[[nodiscard]] utils::Outcome<WitnessReadings> processWitnessForFragment(
    std::span<const std::string> elementNames, const ModelIndex& model, const Fragment& fragment);
[[nodiscard]] utils::Outcome<WitnessReadings> processWitnessForFragment(
    std::span<const std::string> elementNames, const std::vector<IdTok>& modelTokens,
    const Fragment& fragment);

/// The texts of a unit prepared once for all its alignments, the collation's
/// and the pairwise comparison's: the model's tokens (read where its
/// structures hold them) and words, and the witnesses' texts, their keys
/// numbered together. It borrows the model's structures and the witnesses'
/// tokens, which must outlive it.
class PreparedUnit {
 public:
  /// The model and every complete witness of the input, in order; none of
  /// them packed.
  explicit PreparedUnit(const CollInput& input);
  /// The model alone: the witnesses are prepared one at a time, by prepare.
  explicit PreparedUnit(const std::vector<IdStruct>& model);
  // The texts point into the unit's own tokens and numbering.
  PreparedUnit(const PreparedUnit&) = delete;
  PreparedUnit& operator=(const PreparedUnit&) = delete;

  [[nodiscard]] const EditionTokens& edition() const noexcept { return edition_; }
  [[nodiscard]] const PreparedText& model() const noexcept { return model_; }
  /// The texts of the input's complete witnesses, in their order.
  [[nodiscard]] std::span<const PreparedText> witnesses() const noexcept { return witnesses_; }
  /// A witness's text, its keys numbered with the unit's.
  [[nodiscard]] PreparedText prepare(TokenView witness) { return PreparedText(witness, numbering_); }

 private:
  EditionTokens edition_;
  KeyNumbering numbering_;
  PreparedText model_;
  std::vector<PreparedText> witnesses_;
};

/// Collates a section: every complete witness, then (when none failed) every
/// fragment; merges all readings into one entry per anchor pair with its
/// lemma, and gathers the milestones. A Failure carries one error per failing
/// witness (or per failing fragment), in their order.
[[nodiscard]] utils::Outcome<CollOutput> createEdition(bool developmentMode,
                                                       std::span<const std::string> elementNames,
                                                       const CollInput& input);
/// createEdition over the input's texts prepared beforehand.
[[nodiscard]] utils::Outcome<CollOutput> createEdition(bool developmentMode,
                                                       std::span<const std::string> elementNames,
                                                       const CollInput& input, const PreparedUnit& unit);
/// The same, the input's model moved into the output instead of copied; the
/// input is read no more (its witnesses stay, for `unit`, which reads them).
[[nodiscard]] utils::Outcome<CollOutput> createEdition(bool developmentMode,
                                                       std::span<const std::string> elementNames,
                                                       CollInput&& input, const PreparedUnit& unit);

/// What a unit's collation hands the witnesses' texts to once all are
/// collated: their words dropped, each still aligns by its key numbers (the
/// pairwise comparison). In the witnesses' order.
using WitnessKeysVisitor = std::function<void(std::span<const PreparedText>)>;

/// createEdition of a unit used up witness by witness: each witness's text
/// is made (unpacked, when it is packed) and prepared when its turn comes and
/// freed after it, so that a long section holds the tokens of one witness at
/// a time; the input's model moves into the output. The input's witnesses
/// stay, their texts used up. `afterWitnesses`, when given, receives the
/// witnesses' texts once all are collated.
[[nodiscard]] utils::Outcome<CollOutput> collateUnit(bool developmentMode,
                                                     std::span<const std::string> elementNames,
                                                     CollInput&& input,
                                                     const WitnessKeysVisitor* afterWitnesses = nullptr);

}  // namespace fendo::logic
