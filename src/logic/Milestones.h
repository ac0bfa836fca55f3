// Witness elements placed as milestones on model tokens: the index of a
// model's tokens that finds a milestone's anchor in front of a partner, and
// the milestones of the elements of one witness aligned with the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logic/aligner/Align.h"
#include "logic/PreparedText.h"
#include "logic/Types.h"
#include "utils/TextIds.h"

namespace fendo::logic {

/// A witness element placed after a model token (from and to are that token).
using MilestoneAt = types::Standoff<Milestone>;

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

// The plain forms of the anchor search and of a witness's milestones: the
// collation indexes a model once (ModelIndex) and reads the links of an
// alignment by position (alignedMilestones); only the tests call these, and
// hold the collation to them.

/// ModelIndex::anchorBeforePartner over a plain token list.
[[nodiscard]] std::optional<std::string> anchorBeforePartner(std::string_view partnerId,
                                                             std::span<const IdTok> modelTokens);

/// The milestone of every witness element named in `elementNames`, in witness
/// order: after the model token in front of the counterpart of the next
/// aligned witness token, else after the counterpart of the previous one, else
/// none. Only the identifiers of the links are read.
[[nodiscard]] std::vector<MilestoneAt> witnessMilestones(std::span<const std::string> elementNames,
                                                         std::span<const IdTok> modelTokens,
                                                         std::span<const LinkWithId> links,
                                                         std::span<const IdTok> witnessTokens);

/// witnessMilestones for the alignment of two prepared texts, read from the
/// positions of its links. `modelIndex`, when given, indexes `model`'s
/// tokens; else one is made when the witness has a listed element.
[[nodiscard]] std::vector<MilestoneAt> alignedMilestones(std::span<const std::string> elementNames,
                                                         const ModelIndex* modelIndex, const PreparedText& model,
                                                         const Alignment& alignment, const PreparedText& witness);

}  // namespace fendo::logic
