// Validation of anchored readings and of standoff lists.
#include "logic/StandoffValidation.h"

#include <utility>

#include "utils/TextIds.h"

namespace fendo::logic {

namespace {

// Indexes the anchors of collation outputs by identifier, checks the annotations of standoff lists
// against that index, and words a report for each one that fails. The index is filled in two
// passes, first the anchors that the edition writes, then the remaining identifiers of the texts.
// Validation only reads it: a missing anchor, a differing reading or a backwards range sends the
// annotation to the report, and the others become notes. Both public report forms end in the same
// private formatter and differ only in the marks they hand it.
constexpr std::string_view notFound = " <-- not found";
constexpr std::string_view notWritten = " <-- not written in the edition";
constexpr std::string_view standsAfterEnd = " <-- stands after the end ";
constexpr std::string_view inTheText = " in the text";

// `fromMark` and `toMark` follow the identifiers: why no anchor bears one,
// or why the range does not fit although both are borne.
std::string report(std::string_view fromId, std::string_view fromRd, std::string_view toId,
                   std::string_view toRd, const std::optional<std::string>& foundFrom,
                   const std::optional<std::string>& foundTo, std::string_view fromMark,
                   std::string_view toMark) {
  // The labels are 15 characters wide, so that every value starts in column 16.
  std::string out = "Could not validate anchored value with:\n";
  // The mark follows the identifier, whereas a differing reading follows the expected one:
  // expected "a" and found "b" give "a <-- found: b" on the value line. With no anchor found, the
  // value line shows the expected reading alone.
  const auto side = [&out](std::string_view idLabel, std::string_view id,
                           std::string_view valueLabel, std::string_view expected,
                           const std::optional<std::string>& found, std::string_view mark) {
    out.append(idLabel).append(id).append(mark);
    out += '\n';
    out.append(valueLabel).append(expected);
    if (found && *found != expected) out.append(" <-- found: ").append(*found);
    out += '\n';
  };
  side("  from (id)    ", fromId, "  from (value) ", fromRd, foundFrom, fromMark);
  side("  to (id)      ", toId, "  to (value)   ", toRd, foundTo, toMark);
  return out;
}

}  // namespace

std::string anchoredRdReport(std::string_view fromId, std::string_view fromRd, std::string_view toId,
                             std::string_view toRd, const std::optional<std::string>& foundFrom,
                             const std::optional<std::string>& foundTo) {
  const auto mark = [](const std::optional<std::string>& found) {
    return found ? std::string_view() : notFound;
  };
  return report(fromId, fromRd, toId, toRd, foundFrom, foundTo, mark(foundFrom), mark(foundTo));
}

std::string anchoredRdReport(const AnchorIndex& anchors, std::string_view fromId, std::string_view fromRd,
                             std::string_view toId, std::string_view toRd) {
  const std::optional<std::string> foundFrom = anchors.find(fromId);
  const std::optional<std::string> foundTo = anchors.find(toId);
  const auto missing = [&anchors](std::string_view id) { return anchors.unwritten(id) ? notWritten : notFound; };
  // An owned string, because this mark can contain `toId`. It stays empty when the start is found
  // and the order is right, so that only the value lines show what differs.
  std::string fromMark;
  if (!foundFrom) {
    fromMark = missing(fromId);
  } else if (anchors.backwards(fromId, toId)) {
    fromMark.append(standsAfterEnd).append(toId).append(inTheText);
  }
  return report(fromId, fromRd, toId, toRd, foundFrom, foundTo, fromMark,
                foundTo ? std::string_view() : missing(toId));
}

// The counter advances for a repeated identifier too: adding a, b, a, c gives a place 0, b place 1
// and c place 3. The gap does no harm, since places are only compared with each other.
void AnchorIndex::add(std::string_view id, std::string reading) {
  const std::size_t place = added_++;
  if (anchors_.find(id) != anchors_.end()) return;
  anchors_.emplace(std::string(id), Anchor{std::move(reading), place});
}

void AnchorIndex::addUnwritten(std::string_view id) {
  if (anchors_.find(id) == anchors_.end() && unwritten_.find(id) == unwritten_.end()) {
    unwritten_.emplace(id);
  }
}

// The anchors are asked again here, so an identifier recorded as unwritten and added as an anchor
// later counts as written.
bool AnchorIndex::unwritten(std::string_view id) const {
  return anchors_.find(id) == anchors_.end() && unwritten_.find(id) != unwritten_.end();
}

// The comparison is strict: a range that starts and ends at the same identifier has equal places
// and is not backwards. When either anchor is missing the answer is false, and the failed look-up
// has to reveal that.
bool AnchorIndex::backwards(std::string_view fromId, std::string_view toId) const {
  const auto from = anchors_.find(fromId);
  const auto to = anchors_.find(toId);
  return from != anchors_.end() && to != anchors_.end() && to->second.place < from->second.place;
}

std::optional<std::string> AnchorIndex::find(std::string_view id) const {
  const auto found = anchors_.find(id);
  if (found == anchors_.end()) return std::nullopt;
  return found->second.reading;
}

namespace {

/// editionAnchors for the identifiers that pass `asked`.
template <class Asked>
AnchorIndex editionAnchorsAsked(const std::vector<CollOutput>& outputs, Asked asked) {
  AnchorIndex anchors;
  for (const CollOutput& output : outputs) {
    forEachEditionAnchor(output.coEdition, [&anchors, &asked](const std::string& id, const IdStruct& node) {
      if (asked(id)) anchors.add(id, anchorReading(node));
    });
  }
  // Only now is it known which identifiers no written anchor bears.
  const auto addUnwritten = [&anchors, &asked](const std::string& id) {
    if (asked(id)) anchors.addUnwritten(id);
  };
  for (const CollOutput& output : outputs) {
    // Unlike the first pass, this walk descends into every kind of range, which is how identifiers
    // inside deletions and paragraph ranges are reached. Written ones come by again and are
    // dropped by `addUnwritten`.
    types::walkStructs(output.coEdition, [&addUnwritten](const IdStruct& s) {
      if (const IdTok* tok = s.tok()) {
        addUnwritten(tok->ann.first);
        return types::Walk::Next;
      }
      addUnwritten(s.range()->ann.first);
      return types::Walk::Descend;
    });
  }
  return anchors;
}

}  // namespace

AnchorIndex editionAnchors(const std::vector<CollOutput>& outputs) {
  return editionAnchorsAsked(outputs, [](const std::string&) { return true; });
}

// An index built this way answers only for identifiers named in `lists`. Another list's
// identifiers could look as if no anchor bore them, so validate only the lists given here against
// it.
AnchorIndex editionAnchors(const std::vector<CollOutput>& outputs, std::span<const NoteList> lists) {
  utils::TextIds named;
  for (const NoteList& list : lists) {
    for (const auto& app : list.val.apps) {
      named.intern(app.stRdFrom);
      named.intern(app.stRdTo);
    }
  }
  return editionAnchorsAsked(outputs,
                             [&named](const std::string& id) { return named.find(id) != utils::TextIds::none; });
}

// Each annotation ends up either in `confirmed` or in `failed`, so the two counts add up to the
// length of the list: five annotations with two failures report 3 passed and 2 failed. An empty
// list is a success without notes.
utils::Outcome<Notes> validateStandoffRdList(const AnchorIndex& anchors, const NoteList& list) {
  const std::string& appType = list.val.appType;
  Notes confirmed;
  std::string reports;
  std::size_t failed = 0;
  for (const auto& app : list.val.apps) {
    // The order of the two anchors in the text counts, not that of their identifiers.
    if (!anchorsConfirm(app, anchors.find(app.stRdFrom), anchors.find(app.stRdTo)) ||
        anchors.backwards(app.stRdFrom, app.stRdTo)) {
      ++failed;
      reports += anchoredRdReport(anchors, app.stRdFrom, app.stRdFromW, app.stRdTo, app.stRdToW);
      continue;
    }
    // Only the exact type "undefined" stands for a note without a type.
    types::BasicNote note = app.stRdValue;
    if (note.noteType == types::undefinedNoteType) note.noteType = appType;
    confirmed.push_back({app.stRdFrom, app.stRdTo, std::move(note)});
  }
  if (failed == 0) return utils::Success<Notes>{std::move(confirmed)};
  std::string message = "Could not (fully) validate standoff list '" + list.theId + "'.\n";
  // The size has to be read before `confirmed` is moved into the warning below.
  message += "Validations passed: " + std::to_string(confirmed.size()) + "\n";
  message += "Validations failed: " + std::to_string(failed) + "\n";
  message += reports;
  return utils::Warning<Notes>{{std::move(message)}, std::move(confirmed)};
}

// Indexes the whole edition on every call; to validate several lists, build the index once and use
// the overload above.
utils::Outcome<Notes> validateStandoffRdList(const std::vector<CollOutput>& outputs, const NoteList& list) {
  return validateStandoffRdList(editionAnchors(outputs), list);
}

}  // namespace fendo::logic
