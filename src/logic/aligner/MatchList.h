// The aligner's rules as they read, over match lists: every match of two
// token lists, the leftmost longest chain, and the chain extraction. Fendo
// aligns by a faster engine that yields the same links (ChainEngine,
// FewWords); these are the judge its tests compare it with.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "types/Alignment.h"

namespace fendo::logic {

using types::Link;

/// Two tokens match when their comparison keys are equal; the aligner works
/// on the keys alone.
using KeyList = std::span<const std::string_view>;

/// Every (model, witness) pair of matching tokens, by model position and
/// within one model position by witness position.
[[nodiscard]] std::vector<Link> allMatches(KeyList model, KeyList witness);

/// The longest run (i, j), (i+1, j+1), ... of the links; of runs of equal
/// length the one starting first in the list. Empty for no links.
[[nodiscard]] std::vector<Link> leftmostLongestChain(std::span<const Link> links);

/// The leftmost longest chain of a match list and what is left beside it.
struct ChainSplit {
  std::vector<Link> chain;
  /// Matches before the chain (every remaining match unless the chain is an anchor).
  std::vector<Link> before;
  /// Matches after an anchor chain.
  std::vector<Link> after;
};

/// Chains of at least this many links split the remaining matches in two
/// and drop the matches that cross them.
inline constexpr std::size_t anchorChainLength = 6;

/// Takes the leftmost longest chain out of a match list, with every match
/// that shares a model or witness token with it.
[[nodiscard]] ChainSplit extractLongestChainAndCleanup(std::span<const Link> matches);

struct Chains {
  std::vector<std::vector<Link>> chains;  // may hold empty chains
  std::vector<Link> loose;
};

/// Decomposes a match list into chains and loose links that use no model or
/// witness token twice.
[[nodiscard]] Chains extractChains(std::span<const Link> matches);

}  // namespace fendo::logic
