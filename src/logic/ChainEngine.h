// The aligner's engine for texts of any length: the links that the chain
// extraction yields, found from the numbered keys without listing matches.
#pragma once

#include <vector>

#include "logic/AlignWindows.h"
#include "logic/MatchList.h"
#include "types/Alignment.h"

namespace fendo::logic::aligner {

/// The length from which a run is an anchor chain, as a position.
inline constexpr Pos kAnchor = static_cast<Pos>(anchorChainLength);
static_assert(kAnchor == kShortWindow, "anchors are found from the short windows up");

/// A diagonal run of matches (i, j) .. (i+len-1, j+len-1).
struct Run {
  Pos i;
  Pos j;
  Pos len;
};

/// The order in which runs become chains, as a heap's: the longest on top,
/// of equal ones the one starting first by model, then witness position.
[[nodiscard]] bool runBelow(const Run& a, const Run& b);

/// The links of extractChains(allMatches(...)) in model order, from keys
/// numbered by internKeys or denseKeyIds (every model key numbered).
[[nodiscard]] std::vector<types::Link> chainLinks(Windows keys);

}  // namespace fendo::logic::aligner
