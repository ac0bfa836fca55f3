// Validation of anchored readings and of standoff lists.
#include "logic/StandoffValidation.h"

#include <utility>

#include "utils/TextIds.h"

namespace fendo::logic {

namespace {

constexpr std::string_view notFound = " <-- not found";
constexpr std::string_view notWritten = " <-- not written in the edition";

std::string report(std::string_view fromId, std::string_view fromRd, std::string_view toId, std::string_view toRd,
                   const std::optional<std::string>& foundFrom, const std::optional<std::string>& foundTo,
                   std::string_view fromMissing, std::string_view toMissing) {
  // The labels are 15 characters wide, so that every value starts in column 16.
  std::string out = "Could not validate anchored value with:\n";
  const auto side = [&out](std::string_view idLabel, std::string_view id, std::string_view valueLabel,
                           std::string_view expected, const std::optional<std::string>& found,
                           std::string_view missing) {
    out.append(idLabel).append(id);
    if (!found) out += missing;
    out += '\n';
    out.append(valueLabel).append(expected);
    if (found && *found != expected) out.append(" <-- found: ").append(*found);
    out += '\n';
  };
  side("  from (id)    ", fromId, "  from (value) ", fromRd, foundFrom, fromMissing);
  side("  to (id)      ", toId, "  to (value)   ", toRd, foundTo, toMissing);
  return out;
}

}  // namespace

std::string anchoredRdReport(std::string_view fromId, std::string_view fromRd, std::string_view toId,
                             std::string_view toRd, const std::optional<std::string>& foundFrom,
                             const std::optional<std::string>& foundTo) {
  return report(fromId, fromRd, toId, toRd, foundFrom, foundTo, notFound, notFound);
}

std::string anchoredRdReport(const AnchorIndex& anchors, std::string_view fromId, std::string_view fromRd,
                             std::string_view toId, std::string_view toRd) {
  const auto missing = [&anchors](std::string_view id) { return anchors.unwritten(id) ? notWritten : notFound; };
  return report(fromId, fromRd, toId, toRd, anchors.find(fromId), anchors.find(toId), missing(fromId),
                missing(toId));
}

void AnchorIndex::add(std::string_view id, std::string reading) {
  if (readings_.find(id) != readings_.end()) return;
  readings_.emplace(std::string(id), std::move(reading));
}

void AnchorIndex::addUnwritten(std::string_view id) {
  if (readings_.find(id) == readings_.end() && unwritten_.find(id) == unwritten_.end()) {
    unwritten_.emplace(id);
  }
}

bool AnchorIndex::unwritten(std::string_view id) const {
  return readings_.find(id) == readings_.end() && unwritten_.find(id) != unwritten_.end();
}

std::optional<std::string> AnchorIndex::find(std::string_view id) const {
  const auto found = readings_.find(id);
  if (found == readings_.end()) return std::nullopt;
  return found->second;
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

utils::Outcome<Notes> validateStandoffRdList(const AnchorIndex& anchors, const NoteList& list) {
  const std::string& appType = list.val.appType;
  Notes confirmed;
  std::string reports;
  std::size_t failed = 0;
  for (const auto& app : list.val.apps) {
    if (!anchorsConfirm(app, anchors.find(app.stRdFrom), anchors.find(app.stRdTo))) {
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
  message += "Validations passed: " + std::to_string(confirmed.size()) + "\n";
  message += "Validations failed: " + std::to_string(failed) + "\n";
  message += reports;
  return utils::Warning<Notes>{{std::move(message)}, std::move(confirmed)};
}

utils::Outcome<Notes> validateStandoffRdList(const std::vector<CollOutput>& outputs, const NoteList& list) {
  return validateStandoffRdList(editionAnchors(outputs), list);
}

}  // namespace fendo::logic
