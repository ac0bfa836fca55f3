// Validation of anchored readings against the anchors of a text: the report
// on a reading that does not fit, and the validation of whole standoff lists
// against the anchors that the edition writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "logic/Types.h"
#include "types/Class.h"
#include "types/Standoff.h"
#include "types/Struct.h"
#include "types/TokenOps.h"
#include "utils/Outcome.h"
#include "utils/Result.h"

namespace fendo::logic {

// ---------------------------------------------------------------------------
// Failure report

/// The five lines (each ending in "\n") on an anchored reading that the
/// anchors do not confirm: both identifiers and both expected readings, the
/// first marked " <-- not found" when no anchor bears it, the second marked
/// " <-- found: " and the anchor's reading when that differs. Values are
/// inserted as they are, without quotes or escapes.
[[nodiscard]] std::string anchoredRdReport(std::string_view fromId, std::string_view fromRd, std::string_view toId,
                                           std::string_view toRd, const std::optional<std::string>& foundFrom,
                                           const std::optional<std::string>& foundTo);

template <types::AnchoredRd R>
[[nodiscard]] std::string anchoredRdReport(const R& rd, const std::optional<std::string>& foundFrom,
                                           const std::optional<std::string>& foundTo) {
  return anchoredRdReport(fromId(rd), fromRd(rd), toId(rd), toRd(rd), foundFrom, foundTo);
}

/// Whether the readings found at the two identifiers of `rd` (none: no
/// anchor bears it) are exactly the expected ones.
template <types::AnchoredRd R>
[[nodiscard]] bool anchorsConfirm(const R& rd, const std::optional<std::string>& foundFrom,
                                  const std::optional<std::string>& foundTo) {
  return foundFrom && foundTo && *foundFrom == fromRd(rd) && *foundTo == toRd(rd);
}

/// The report on `rd` when the anchors do not confirm it; nothing when they do.
template <types::AnchoredRd R>
[[nodiscard]] std::optional<std::string> anchoredRdFailure(const R& rd, const std::optional<std::string>& foundFrom,
                                                           const std::optional<std::string>& foundTo) {
  if (anchorsConfirm(rd, foundFrom, foundTo)) return std::nullopt;
  return anchoredRdReport(rd, foundFrom, foundTo);
}

// ---------------------------------------------------------------------------
// Anchors by identifier

/// Hashes texts of every kind alike, so that maps keyed by std::string are
/// probed with views and no copy is made per look-up.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

/// The anchors of a text by identifier, with their order in the text. An
/// identifier borne by several anchors keeps the reading and the place of
/// the first, as a walk from the start would find it; every look-up is one
/// hash probe.
class AnchorIndex {
 public:
  AnchorIndex() = default;

  /// Indexes anchors with `getId` and `txt`, in their order.
  template <class Anchors>
  explicit AnchorIndex(const Anchors& anchors) {
    for (const auto& anchor : anchors) add(getId(anchor), txt(anchor));
  }

  /// Adds the anchor that follows every one added before it, unless its
  /// identifier is already borne by an earlier one.
  void add(std::string_view id, std::string reading);

  /// Records an identifier that the text has but the edition does not
  /// write, so that a report can say why no anchor bears it.
  void addUnwritten(std::string_view id);

  /// The reading of the first anchor with this identifier; none when no anchor bears it.
  [[nodiscard]] std::optional<std::string> find(std::string_view id) const;

  /// Whether no anchor bears the identifier although the text has it.
  [[nodiscard]] bool unwritten(std::string_view id) const;

  /// Whether anchors bear both identifiers and the one of `toId` stands
  /// before the one of `fromId`: a range that runs backwards.
  [[nodiscard]] bool backwards(std::string_view fromId, std::string_view toId) const;

  [[nodiscard]] std::size_t size() const noexcept { return anchors_.size(); }

 private:
  struct Anchor {
    std::string reading;
    std::size_t place;  // in the order of `add`
  };
  std::unordered_map<std::string, Anchor, TextHash, std::equal_to<>> anchors_;
  std::size_t added_ = 0;
  std::unordered_set<std::string, TextHash, std::equal_to<>> unwritten_;
};

/// The report as `anchoredRdReport` makes it, except that an identifier
/// which the text has but the edition does not write is marked
/// " <-- not written in the edition" instead of " <-- not found", and a
/// start that stands after the end is marked " <-- stands after the end ",
/// the end's identifier and " in the text".
[[nodiscard]] std::string anchoredRdReport(const AnchorIndex& anchors, std::string_view fromId,
                                           std::string_view fromRd, std::string_view toId, std::string_view toRd);

/// Either the report on `rd` or `rd` itself, unchanged.
template <types::AnchoredRd R>
[[nodiscard]] utils::Result<R> validateAnchoredRd(const AnchorIndex& anchors, R rd) {
  // Both ends are looked up even when the start already fails, so that the
  // report shows the state of both.
  auto failure = anchoredRdFailure(rd, anchors.find(fromId(rd)), anchors.find(toId(rd)));
  if (failure) return utils::Result<R>::failure(std::move(*failure));
  return utils::Result<R>::success(std::move(rd));
}

/// The same against any source of anchors.
template <types::Anchorage Source, types::AnchoredRd R>
[[nodiscard]] utils::Result<R> validateAnchoredRd(const Source& source, R rd) {
  using types::anchorage;  // the anchors of lists
  return validateAnchoredRd(AnchorIndex(anchorage(source)), std::move(rd));
}

// ---------------------------------------------------------------------------
// Anchors of the edition

/// Calls `visit(id, node)` for every token and range of a numbered text that
/// the TEI edition writes with an identifier, in text order: tokens outside
/// deletions and paragraph ranges, and XML ranges. Additions, deletions and
/// paragraph ranges write no element of their own, so nothing may refer to
/// them or to what a deletion or a paragraph range holds.
template <class C, class Visit>
void forEachEditionAnchor(const std::vector<types::Struct<std::pair<std::string, C>>>& text, Visit&& visit) {
  using S = types::Struct<std::pair<std::string, C>>;
  types::walkStructs(text, [&visit](const S& s) {
    if (const auto* tok = s.tok()) {
      visit(tok->ann.first, s);
      return types::Walk::Next;
    }
    const auto& range = *s.range();
    switch (range.kind) {
      case types::RangeKind::XmlRange:
        visit(range.ann.first, s);
        return types::Walk::Descend;
      case types::RangeKind::Added:
        return types::Walk::Descend;
      case types::RangeKind::Deleted:
      case types::RangeKind::Para:
        break;
    }
    return types::Walk::Next;
  });
}

/// The reading of a token or range as an anchor.
template <class A>
[[nodiscard]] std::string anchorReading(const types::Struct<A>& s) {
  if (const auto* tok = s.tok()) return rdgValue(*tok);
  return types::rangeRdgValue(*s.range());
}

using NoteList = types::WithId<types::StandoffRdList<types::BasicNote>>;
using Notes = std::vector<types::Standoff<types::BasicNote>>;

/// The anchors that the edition of the division writes, unit after unit,
/// and the identifiers of its texts that the edition does not write.
[[nodiscard]] AnchorIndex editionAnchors(const std::vector<CollOutput>& outputs);
/// The same for the identifiers that the lists' annotations name, all that
/// their validation looks up: an edition has thousands of anchors, a list a
/// few dozen annotations.
[[nodiscard]] AnchorIndex editionAnchors(const std::vector<CollOutput>& outputs, std::span<const NoteList> lists);

// ---------------------------------------------------------------------------
// Standoff lists

/// Validates every annotation of a standoff list, its "undefined" note types
/// first replaced by the list's type: the confirmed ones, without their
/// expected readings and in file order, are the value; when any fails, one
/// warning counts both kinds and holds the report on each failed one. A
/// range whose end stands before its start in the text fails like one whose
/// readings do not match. Never a failure.
[[nodiscard]] utils::Outcome<Notes> validateStandoffRdList(const AnchorIndex& anchors, const NoteList& list);

/// The same against the anchors that the edition of `outputs` writes.
[[nodiscard]] utils::Outcome<Notes> validateStandoffRdList(const std::vector<CollOutput>& outputs,
                                                           const NoteList& list);

}  // namespace fendo::logic
