// The classifier: walks an alignment in model order and tells every step as
// a congruence, an omission, an addition, a variance or a transposition.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <variant>
#include <vector>

#include "types/Alignment.h"

namespace fendo::logic {

using types::Alignment;
using types::Link;

/// Ascending token positions; in every finding a gap-free run.
using IndexList = std::vector<std::int64_t>;

// The alternatives of a finding (the reading kinds of the collation records
// share some names, so these stay plain structs, those an enum).

/// A model token and the witness token linked to it.
struct Congruence {
  std::int64_t model = 0;
  std::int64_t witness = 0;
  friend bool operator==(const Congruence&, const Congruence&) = default;
};

/// Model tokens the witness lacks.
struct Omission {
  IndexList model;
  friend bool operator==(const Omission&, const Omission&) = default;
};

/// Witness tokens standing after the model token `model` (-1: before all).
struct Addition {
  std::int64_t model = 0;
  IndexList witness;
  friend bool operator==(const Addition&, const Addition&) = default;
};

/// Model tokens the witness replaces by other tokens.
struct Variance {
  IndexList model;
  IndexList witness;
  friend bool operator==(const Variance&, const Variance&) = default;
};

/// A block of linked tokens that the witness has in another order.
struct Transposition {
  IndexList model;
  IndexList witness;
  friend bool operator==(const Transposition&, const Transposition&) = default;
};

using Finding = std::variant<Congruence, Omission, Addition, Variance, Transposition>;

/// Findings in constructor notation, for diagnostics only.
std::ostream& operator<<(std::ostream& out, const Finding& finding);

/// The findings of an alignment in the order of the walk. Ends the run
/// (InternalError) when a visited link does not advance in the model.
[[nodiscard]] std::vector<Finding> collate(const Alignment& alignment);

/// The findings of collate other than congruences, in the same order: what
/// becomes a reading. Most steps of a walk are congruences.
[[nodiscard]] std::vector<Finding> variations(const Alignment& alignment);

// The pieces of the walk, on plain link lists. `collate` walks well-formed
// alignments (model positions ascending, witness positions distinct) with
// indexes over the links instead, with the same findings.

/// The block of crossing links that starts at `seed` and covers gap-free runs
/// of model and witness positions, sorted by model position; empty for none.
[[nodiscard]] std::vector<Link> findTranspositionBlock(std::span<const Link> seed,
                                                       std::span<const Link> candidates);

/// Model positions strictly between `i1` and the block (or `i2` without one).
[[nodiscard]] IndexList modelGap(std::int64_t i1, std::int64_t i2, std::span<const Link> block);

/// Witness positions strictly between `j1` and the block's smallest witness
/// position (or `j2` without a block).
[[nodiscard]] IndexList witnessGap(std::int64_t j1, std::int64_t j2, std::span<const Link> block);

/// Whether the walk keeps `link`: not in the block and not reported in the
/// (ascending) witness gap.
[[nodiscard]] bool isRemainingLink(std::span<const Link> block, const IndexList& witnessGap,
                                   const Link& link);

/// Appends the congruence of the current link unless it is already accounted for.
void congruencePrefix(std::int64_t i1, std::int64_t j1, bool congruenceDone,
                      std::vector<Finding>& findings);

/// congruencePrefix, then the gap's omission, addition or variance, if any.
void classifyGap(std::int64_t i1, std::int64_t j1, bool congruenceDone,
                 std::vector<Finding>& findings, const IndexList& modelGap,
                 const IndexList& witnessGap);

/// The transposition of a non-empty block: its model positions in block
/// order, its witness positions sorted.
[[nodiscard]] Transposition transpositionFinding(std::span<const Link> block);

/// The link the walk resumes from after a block that a witness gap follows.
[[nodiscard]] Link syntheticLink(std::span<const Link> block, const IndexList& modelGap,
                                 const IndexList& witnessGap);

/// The walk over `links`, appending to `findings` (kept in output order).
/// A gap longer than `maxGap` can only come from positions outside the token
/// lists and ends the run instead of exhausting memory.
[[nodiscard]] std::vector<Finding> evaluateStepwise(bool congruenceDone, std::vector<Link> links,
                                                    std::vector<Finding> findings,
                                                    std::int64_t maxGap = INT64_MAX);

}  // namespace fendo::logic
