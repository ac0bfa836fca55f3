// Alignment records: the checked constructor and diagnostic forms.
#include "types/Alignment.h"

#include <ostream>
#include <utility>

#include "utils/InternalError.h"
#include "utils/Text.h"

namespace fendo::types {

// Checks bounds only: order and duplicates pass unexamined, and an empty list is accepted with
// whatever counts are given.
Alignment mkAlignment(std::vector<Link> links, std::int64_t modelCount,
                      std::int64_t witnessCount) {
  for (const Link& link : links) {
    // Positions are 0-based, so a count itself is already out of range: with modelCount 3, model 2
    // passes and model 3 throws. With a count of 0, the first link throws.
    if (link.model < 0 || link.model >= modelCount || link.witness < 0 ||
        link.witness >= witnessCount) {
      throw utils::InternalError("At least one index exceeds the length of its token list");
    }
  }
  return {std::move(links), modelCount, witnessCount};
}

// Keeps the links in their order, duplicates included, and copies both counts as they are.
Alignment simplifyAlignment(const AlignmentWithId& alignment) {
  Alignment result{{}, alignment.modelCount, alignment.witnessCount};
  result.links.reserve(alignment.links.size());
  for (const LinkWithId& link : alignment.links) result.links.push_back(discardIds(link));
  return result;
}

std::string showLink(const Link& link) {
  return "(" + std::to_string(link.model) + "," + std::to_string(link.witness) + ")";
}

namespace {

// Each item is written by its own operator<<, so one template serves both link types; an empty
// list gives "[]".
template <typename T>
void putList(std::ostream& out, const std::vector<T>& items) {
  out << '[';
  for (std::size_t k = 0; k < items.size(); ++k) out << (k == 0 ? "" : ",") << items[k];
  out << ']';
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Link& link) { return out << showLink(link); }

// Links (0,0) and (1,2) with counts 2 and 3 give "Alignment [(0,0),(1,2)] 2 3".
std::ostream& operator<<(std::ostream& out, const Alignment& alignment) {
  out << "Alignment ";
  putList(out, alignment.links);
  return out << ' ' << alignment.modelCount << ' ' << alignment.witnessCount;
}

std::ostream& operator<<(std::ostream& out, const LinkWithId& link) {
  return out << "LinkWithId {mIndex = " << link.mIndex << ", mId = " << utils::showText(link.mId)
             << ", iIndex = " << link.iIndex << ", iId = " << utils::showText(link.iId) << '}';
}

// Same layout as for Alignment, but each link appears in its record form with both identifiers.
std::ostream& operator<<(std::ostream& out, const AlignmentWithId& alignment) {
  out << "AlignmentWithId ";
  putList(out, alignment.links);
  return out << ' ' << alignment.modelCount << ' ' << alignment.witnessCount;
}

}  // namespace fendo::types
