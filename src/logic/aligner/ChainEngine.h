// The aligner's engine for texts of any length: the links that the chain
// extraction yields, found from the numbered keys without listing matches.
#pragma once

#include <cstddef>
#include <set>
#include <vector>

#include "logic/aligner/AlignWindows.h"
#include "logic/aligner/MatchList.h"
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

/// Takes `run` as an anchor (`take`, then into `anchors`) where the anchors
/// before it leave it whole in its gap; else hands its part in that gap and
/// the part after it to `cut`, to come again in their turn.
template <typename Take, typename Cut>
void takeOrCut(const Run& run, Anchors& anchors, Pos rows, Pos cols, Take&& take, Cut&& cut) {
  Run rest;
  const Run part = clipToGap(run, anchors, rows, cols, rest);
  if (part.len == run.len) {
    take(run);
    anchors.insert(run);
    return;
  }
  cut(part);
  cut(rest);
}

/// The order in which runs become chains, as a heap's: the longest on top,
/// of equal ones the one starting first by model, then witness position.
[[nodiscard]] bool runBelow(const Run& a, const Run& b);

/// Runs listed by model position put in that order, the top first.
void sortLongestFirst(std::vector<Run>& runs);

/// How the anchors below the heap's length are found: by passes over the
/// gaps, one for each length some gap shares, which is cheap while few
/// lengths are; by searches of a suffix index from the rows and columns of
/// each gap (SuffixIndex.h), which cost little for each anchor once the index
/// is made; or by passes until they cost a few passes over the texts, then
/// by searches, which hand back to passes if they grow costly (Adaptive, the
/// pipeline's). The others are for the tests, which judge each way on every
/// shape: with Passes no suffix order is made at all, nor for the heap; with
/// Searches the heap takes nothing either; with Handover the searches start
/// at once and hand back to passes after a few.
enum class AnchorSearch { Adaptive, Passes, Searches, Handover };

/// What the search of the anchors did, for the tests to see which way it
/// went: how often the suffix index took over from the passes, and how often
/// it gave up and handed back to them.
struct AnchorSearchReport {
  std::size_t indexed = 0;
  std::size_t handedBack = 0;
};

/// The links of extractChains(allMatches(...)) in model order, from keys
/// numbered by internKeys or denseKeyIds (every model key numbered); what
/// the search did goes to `report` if given.
[[nodiscard]] std::vector<types::Link> chainLinks(Windows keys,
                                                  AnchorSearch search = AnchorSearch::Adaptive,
                                                  AnchorSearchReport* report = nullptr);

}  // namespace fendo::logic::aligner
