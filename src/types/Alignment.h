// Alignments between a model token list and a witness token list: the links
// the aligner produces and the collation consumes.
#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace fendo::types {

/// A model token position paired with the witness token standing in its
/// place; both are 0-based positions in their lists.
struct Link {
  std::int64_t model = 0;
  std::int64_t witness = 0;

  friend auto operator<=>(const Link&, const Link&) = default;
};

/// The links of one section in the producer's order, with both token counts.
/// Nothing is guaranteed about the links unless mkAlignment built it.
struct Alignment {
  std::vector<Link> links;
  std::int64_t modelCount = 0;
  std::int64_t witnessCount = 0;

  friend bool operator==(const Alignment&, const Alignment&) = default;
};

/// A link with the identifiers of the two tokens it joins.
struct LinkWithId {
  std::int64_t mIndex = 0;
  std::string mId;
  std::int64_t iIndex = 0;
  std::string iId;

  friend bool operator==(const LinkWithId&, const LinkWithId&) = default;
};

struct AlignmentWithId {
  std::vector<LinkWithId> links;
  std::int64_t modelCount = 0;
  std::int64_t witnessCount = 0;

  friend bool operator==(const AlignmentWithId&, const AlignmentWithId&) = default;
};

/// An alignment whose every link lies within both counts; a link outside
/// them is inconsistent data and ends the run (InternalError).
[[nodiscard]] Alignment mkAlignment(std::vector<Link> links, std::int64_t modelCount,
                                    std::int64_t witnessCount);

[[nodiscard]] inline Link discardIds(const LinkWithId& link) {
  return {link.mIndex, link.iIndex};
}

/// The same alignment without identifiers; unchecked.
[[nodiscard]] Alignment simplifyAlignment(const AlignmentWithId& alignment);

/// `to` minus `from`, component by component.
[[nodiscard]] inline Link distance(const Link& from, const Link& to) {
  return {to.model - from.model, to.witness - from.witness};
}

/// "(m,w)", the form in which messages name a link.
[[nodiscard]] std::string showLink(const Link& link);

// Diagnostic forms in constructor notation (also used by test failure output).
std::ostream& operator<<(std::ostream& out, const Link& link);
std::ostream& operator<<(std::ostream& out, const Alignment& alignment);
std::ostream& operator<<(std::ostream& out, const LinkWithId& link);
std::ostream& operator<<(std::ostream& out, const AlignmentWithId& alignment);

}  // namespace fendo::types
