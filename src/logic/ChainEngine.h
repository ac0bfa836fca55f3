// The aligner's engine for texts of any length: the links that the chain
// extraction yields, found from the numbered keys without listing matches.
#pragma once

#include <set>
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

/// Anchors by their first row (anchors never share rows and never cross).
struct ByRow {
  bool operator()(const Run& a, const Run& b) const { return a.i < b.i; }
};
using Anchors = std::set<Run, ByRow>;

/// The part of a run (len 0 if none) that lies in the first gap between the
/// anchors of a match matrix of `rows` x `cols` that it reaches; `rest` is the
/// part after that gap.
[[nodiscard]] Run clipToGap(const Run& run, const Anchors& anchors, Pos rows, Pos cols, Run& rest);

/// The order in which runs become chains, as a heap's: the longest on top,
/// of equal ones the one starting first by model, then witness position.
[[nodiscard]] bool runBelow(const Run& a, const Run& b);

/// The links of extractChains(allMatches(...)) in model order, from keys
/// numbered by internKeys or denseKeyIds (every model key numbered).
[[nodiscard]] std::vector<types::Link> chainLinks(Windows keys);

}  // namespace fendo::logic::aligner
