// Reading equality, the merging of one reading into an entry's readings,
// and the contraction of a section's readings into entries.
#include "logic/ReadingMerge.h"

#include <map>
#include <string>
#include <utility>

namespace fendo::logic {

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

}  // namespace

void mergeOrAppendInto(bool byReading, VariantReading added, std::vector<VariantReading>& existing) {
  for (VariantReading& earlier : existing) {
    if (sameReading(byReading, added.rdgText, earlier.rdgText)) {
      earlier.rdgWits.merge(added.rdgWits);
      return;
    }
  }
  existing.push_back(std::move(added));
}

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

}  // namespace fendo::logic
