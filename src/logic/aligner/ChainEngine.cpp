// The aligner's engine: anchors from a heap of long runs and a search over the
// lengths, shorter chains length by length, then the isolated matches.
#include "logic/aligner/ChainEngine.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <utility>

#include "logic/aligner/MatchList.h"
#include "logic/aligner/SuffixIndex.h"
#include "utils/InternalError.h"

namespace fendo::logic::aligner {
namespace {

// The heap takes the runs of a length when they number at most this many
// per token of the two texts (and at least kHeapRunsAtLeast, for short
// texts); else only those of twice the length, and the lengths between are
// searched. A run on the heap costs far more than a token costs in a pass
// over the gaps: a step of the heap, a search among the anchors, and pieces
// that go back each time an anchor cuts it, which in repetitive texts is
// often. The search tries only the lengths that some gap shares, each with
// a pass. A fixed share also keeps the heap's memory a small multiple of
// the texts': a share that grew with the length let texts with runs of every
// length up to hundreds of words fill memory with runs.
constexpr std::size_t kHeapRunsPerToken = 2;
constexpr std::size_t kHeapRunsAtLeast = 64;

// Where the runs of twice an anchor's length still number more than
// kSlowFall times what the heap takes, many lengths would be counted before
// one is few enough (the texts repeat long stretches): the suffix order
// counts them all at once. Where they fall faster (a text of a few words at
// random), the next length or two are counted by their windows as cheaply.
constexpr std::size_t kSlowFall = 8;
// Where the suffix order is made, its searches cost little more than a pass
// and start at once: the heap takes a length only where its runs number at
// most 1 / kOrderedHeapShare of what it takes otherwise (hundreds of
// thousands of runs listed, sorted and cut for a few dozen anchors cost
// more than searching for those).
constexpr std::size_t kOrderedHeapShare = 8;
// Past a run's least length, a few keys compared cost less than a look-up in
// the suffix order.
constexpr Pos kKeysCompared = 16;

// The search over the lengths passes over the gaps until that has cost this
// many passes over both texts and found this many lengths, each with no
// more than kAnchorsPerLength anchors on average; then the suffix index,
// which costs some passes to make, finds the rest. Texts with few lengths
// of anchors below the heap's (nearly all) never make it; runs of many
// lengths, each the longest of what is left once, made one pass each, a
// cost that grew with the square root of the texts' length. Where a pass
// takes many anchors at once (a text of two words at random), passes cost
// less than a search for each anchor.
// Nor while fewer than kLengthsLeft lengths are left to search: making the
// index costs about ten passes.
constexpr std::size_t kPassesBeforeIndex = 8;
constexpr std::size_t kLengthsBeforeIndex = 2;
constexpr std::size_t kAnchorsPerLength = 4;
constexpr Pos kLengthsLeft = 24;
// A search of the index costs about what a pass costs for this many tokens.
// The searches give up, and passes take over, once they have cost
// kSearchPasses passes and one more for each length of the anchors they
// took (passes take a length's anchors in one): where a text has many rows
// and columns that seem to reach far and do not (a small vocabulary), each
// takes a search, and passes cost less. (Handover gives up after
// kHandoverSearches.)
constexpr std::size_t kTokensPerSearch = 400;
constexpr std::size_t kSearchPasses = 2;
constexpr std::size_t kHandoverSearches = 3;
// A bound found spreads to at most this many neighbours each way (see
// takeAnchorsByIndex): it spares a search or two, and it must not cost a
// pass over a wide gap at every search.
constexpr Pos kSpreadSteps = 1024;
// A gap's searches take the narrow side's rows or columns seven turns in
// kWideTurn: its bounds most often meet the anchor in fewer searches, for it
// has fewer to lower (after an anchor the wide side's often all fall, where
// one text of the gap is a word or two throughout); every kWideTurn-th turn
// the wide side's, for where the narrow side's are those that fall.
constexpr std::size_t kWideTurn = 8;

// The leftmost position of a range whose key is the greatest, in a tree of
// the positions (ties go to the smaller position, so that any order of
// combining gives one answer).
class LeftmostMax {
 public:
  explicit LeftmostMax(std::vector<std::uint64_t> keys)
      : size_(static_cast<Pos>(keys.size())),
        keys_(std::move(keys)),
        best_(2 * std::size_t{size_}) {
    for (Pos k = 0; k < size_; ++k) best_[size_ + k] = k;
    for (Pos p = size_; p-- > 1;) best_[p] = better(best_[2 * p], best_[2 * p + 1]);
  }

  [[nodiscard]] std::uint64_t key(Pos k) const { return keys_[k]; }

  /// Lowers the key at k: only the nodes that k wins change, so a key
  /// raised would leave them wrong.
  void lower(Pos k, std::uint64_t key) {
    if (key > keys_[k]) throw utils::InternalError("A bound raised where bounds only fall");
    keys_[k] = key;
    for (Pos p = (size_ + k) / 2; p >= 1 && best_[p] == k; p /= 2) {
      best_[p] = better(best_[2 * p], best_[2 * p + 1]);
    }
  }

  /// The leftmost position of [lo, hi) with the greatest key; lo < hi.
  [[nodiscard]] Pos argmax(Pos lo, Pos hi) const {
    Pos best = kNone;
    for (lo += size_, hi += size_; lo < hi; lo /= 2, hi /= 2) {
      if ((lo & 1) != 0) best = better(best, best_[lo++]);
      if ((hi & 1) != 0) best = better(best, best_[--hi]);
    }
    return best;
  }

  /// The leftmost position of [lo, hi) whose key is at least `least`, or
  /// kNone: the range's nodes from the left, then down the first that holds
  /// one.
  [[nodiscard]] Pos firstAtLeast(Pos lo, Pos hi, std::uint64_t least) const {
    std::array<Pos, 2 * 32> nodes{};
    std::size_t left = 0, right = nodes.size();
    for (lo += size_, hi += size_; lo < hi; lo /= 2, hi /= 2) {
      if ((lo & 1) != 0) nodes[left++] = lo++;
      if ((hi & 1) != 0) nodes[--right] = --hi;
    }
    // Nodes [0, left) from the left, then [right, end) on to the right.
    for (std::size_t k = left == 0 ? right : 0; k < nodes.size();
         k = k + 1 == left ? right : k + 1) {
      Pos p = nodes[k];
      if (keys_[best_[p]] < least) continue;
      while (p < size_) p = keys_[best_[2 * p]] >= least ? 2 * p : 2 * p + 1;
      return p - size_;
    }
    return kNone;
  }

 private:
  [[nodiscard]] Pos better(Pos a, Pos b) const {
    if (a == kNone) return b;
    if (b == kNone) return a;
    return keys_[a] > keys_[b] || (keys_[a] == keys_[b] && a < b) ? a : b;
  }

  Pos size_;
  std::vector<std::uint64_t> keys_;
  std::vector<Pos> best_;  // best_[p]: the leaf of node p's range that wins
};

// Where the maximal runs of at least a window's length start: at a model and
// a witness window that are equal and follow tokens that differ (or open
// their text). Grouped by the token before them, the witness windows that
// start runs beside a model window are all of its id but one stretch, so the
// starts are listed without looking at any pair inside a run.
class RunStarts {
 public:
  /// Over windows and keys that outlive it.
  RunStarts(const Windows& windows, const Windows& keys)
      : windows_(windows), keys_(keys), index_(byKeyBefore(windows_, keys)) {}

  /// Calls f(i, j) for every start (i, j), by model position.
  template <typename F>
  void forEach(F f) const {
    forEachStretch([&](Pos i, Pos from, Pos to) {
      for (Pos s = from; s < to; ++s) f(i, index_.pos[s]);
      return true;
    });
  }

  /// How many starts there are, counted no further than past `limit`: where
  /// one phrase recurs all over both texts that is soon.
  [[nodiscard]] std::size_t count(std::size_t limit) const {
    std::size_t count = 0;
    forEachStretch([&](Pos, Pos from, Pos to) {
      count += to - from;
      return count <= limit;
    });
    return count;
  }

 private:
  // The key before a position, kNone at a text's start (kNone equals nothing).
  static Pos before(const std::vector<Pos>& keys, Pos p) { return p == 0 ? kNone : keys[p - 1]; }

  // The witness windows' positions grouped by id, each id's by the key before
  // them (kNone last), then by position: counted out by that key first, then
  // by id, each time keeping the order, which is linear where one window
  // recurs all over the text.
  static PositionIndex byKeyBefore(const Windows& windows, const Windows& keys) {
    const std::vector<Pos>& ids = windows.witness;
    const Pos last = keys.count;  // the group of kNone
    const auto groupOf = [&](Pos j) { return std::min(before(keys.witness, j), last); };
    std::vector<Pos> start(last + std::size_t{2}, 0);
    for (Pos j = 0; j < ids.size(); ++j) {
      if (ids[j] != kNone) ++start[groupOf(j) + std::size_t{1}];
    }
    for (Pos g = 0; g <= last; ++g) start[g + 1] += start[g];
    std::vector<Pos> byKey(start.back());
    for (Pos j = 0; j < ids.size(); ++j) {
      if (ids[j] != kNone) byKey[start[groupOf(j)]++] = j;
    }
    PositionIndex index;
    index.start.assign(windows.count + std::size_t{1}, 0);
    for (const Pos j : byKey) ++index.start[ids[j] + 1];
    for (Pos k = 0; k < windows.count; ++k) index.start[k + 1] += index.start[k];
    index.pos.resize(byKey.size());
    std::vector<Pos> fill(index.start.begin(), index.start.end() - 1);
    for (const Pos j : byKey) index.pos[fill[ids[j]]++] = j;
    return index;
  }

  // Calls f(i, from, to) for the stretches of index_.pos that start runs
  // with model position i, until it returns false.
  template <typename F>
  void forEachStretch(F f) const {
    for (Pos i = 0; i < windows_.model.size(); ++i) {
      const Pos id = windows_.model[i];
      if (id == kNone || index_.start[id] == index_.start[id + 1]) continue;
      const Pos first = index_.start[id], last = index_.start[id + 1];
      const Pos key = before(keys_.model, i);
      if (key == kNone) {
        if (!f(i, first, last)) return;
      } else if (last - first == 1) {
        if (before(keys_.witness, index_.pos[first]) != key && !f(i, first, last)) return;
      } else {
        const auto begin = index_.pos.begin();
        const auto lo = std::lower_bound(begin + first, begin + last, key, [this](Pos j, Pos k) {
          return before(keys_.witness, j) < k;
        });
        const auto hi = std::upper_bound(
            lo, begin + last, key, [this](Pos k, Pos j) { return k < before(keys_.witness, j); });
        if (!f(i, first, static_cast<Pos>(lo - begin)) || !f(i, static_cast<Pos>(hi - begin), last)) {
          return;
        }
      }
    }
  }

  const Windows& windows_;
  const Windows& keys_;
  PositionIndex index_;  // each id's positions ordered by the key before them
};

// The set of links that extractChains(allMatches(...)) yields, computed on
// the token keys without listing the matches.
//
// What the extraction does, seen on the match matrix: an anchor chain (six
// links or more) is always the first chain taken in its rectangle, so every
// rectangle that an anchor opens is untouched, and the rectangles left are
// the gaps between consecutive anchors; they hold disjoint rows and columns
// and can be worked in any order. In a gap the next anchor is its leftmost
// longest run. Once a gap holds no run of six, the chains taken there (two
// to five links) use rows and columns without splitting it: the longest
// chains first, each length from the first row on, then the isolated matches
// greedily by model, then witness position.
//
// Long runs come from one heap over the whole matrix: a run taken from the
// top is cut by search at the anchors taken so far; if it lies whole in one
// gap it is that gap's anchor, else its pieces go back. Texts in which one
// phrase recurs all over both texts have too many runs to list; there the
// heap holds only the runs of a greater length, or none (where they recur
// with long stretches, the suffix order of both texts counts them by length
// and lists their starts). Shorter anchors are then found length by length,
// each length with one scan of the gaps' rows, and only the lengths that some
// gap shares are scanned: a search over the lengths skips the others; or by
// searches of a suffix index, where they come in many lengths. Chains of two
// to five links are found length by length likewise.
class ChainEngine {
 public:
  ChainEngine(Windows keys, AnchorSearch search, AnchorSearchReport& report)
      : search_(search),
        report_(report),
        rows_(static_cast<Pos>(keys.model.size())),
        cols_(static_cast<Pos>(keys.witness.size())),
        keyIndex_(indexPositions(keys.witness, keys.count, nullptr, true)),
        openKeys_(keyIndex_.pos.size()),
        usedRow_(rows_, false),
        usedCol_(cols_, false),
        witnessOf_(rows_, kNone),
        levels_(std::move(keys)) {}

  /// The links in model order.
  std::vector<Link> run() {
    takeAnchors();
    // Windows of every length that some gap shares, shortest first (a gap
    // that shares none of some length shares no longer one).
    std::vector<Windows> shared;
    for (Pos length = 2; length < kAnchor; ++length) {
      Windows windows = levels_.windowsOf(length, &gaps_);
      if (windows.shared == 0) break;
      shared.push_back(std::move(windows));
    }
    for (std::size_t k = shared.size(); k-- > 0;) takeChains(static_cast<Pos>(k + 2), shared[k]);
    takeIsolated();
    std::vector<Link> links;
    links.reserve(std::min(rows_, cols_));
    for (Pos i = 0; i < rows_; ++i) {
      if (witnessOf_[i] != kNone) links.push_back({i, witnessOf_[i]});
    }
    return links;
  }

 private:
  const Windows& keys() const { return levels_.keys(); }

  void take(Pos i, Pos j) {
    usedRow_[i] = true;
    usedCol_[j] = true;
    witnessOf_[i] = j;
    openKeys_.close(keyIndex_.slot[j]);
  }

  void takeRun(const Run& run) {
    for (Pos k = 0; k < run.len; ++k) take(run.i + k, run.j + k);
  }

  void addGap(std::vector<Gap>& gaps, const Gap& gap) const {
    if (gap.r0 < gap.r1 && gap.c0 < gap.c1) gaps.push_back(gap);
  }

  // The anchor chains, longest first; leaves the gaps between them.
  void takeAnchors() {
    if (search_ == AnchorSearch::Searches) {
      addGap(gaps_, {0, rows_, 0, cols_});
      takeAnchorsByIndex(std::min(rows_, cols_) + 1, false);
      suffixes_.reset();
      return;
    }
    Pos length = kAnchor;
    std::vector<Run> runs = heapRuns(length);
    // In the heap's order, longest first: the runs sorted, and the pieces cut
    // back on a heap of their own (sorting costs less than a heap's steps).
    sortLongestFirst(runs);
    std::vector<Run> pieces;
    Anchors anchors;
    for (std::size_t next = 0; next < runs.size() || !pieces.empty();) {
      Run run;
      if (pieces.empty() || (next < runs.size() && runBelow(pieces.front(), runs[next]))) {
        run = runs[next++];
      } else {
        std::pop_heap(pieces.begin(), pieces.end(), runBelow);
        run = pieces.back();
        pieces.pop_back();
      }
      takeOrCut(
          run, anchors, rows_, cols_, [this](const Run& whole) { takeRun(whole); },
          [&pieces, length](const Run& piece) {
            if (piece.len < length) return;
            pieces.push_back(piece);
            std::push_heap(pieces.begin(), pieces.end(), runBelow);
          });
    }
    std::vector<Run>().swap(runs);
    Pos row = 0, col = 0;
    for (const Run& anchor : anchors) {
      addGap(gaps_, {row, anchor.i, col, anchor.j});
      row = anchor.i + anchor.len;
      col = anchor.j + anchor.len;
    }
    addGap(gaps_, {row, rows_, col, cols_});
    takeAnchorsBelow(length, !anchors.empty());
    suffixes_.reset();
  }

  // The maximal runs of the heap's length or more, where it is the first
  // length, from an anchor's up by doubling, whose runs number at most
  // kHeapRunsPerToken a token; none where no window of the length is shared.
  // `length` is left at that length. The runs of a length are counted from
  // its windows, each length's numbered as pairs of the windows of the length
  // before, unless they fall slowly with the length (see kSlowFall): the
  // suffix order then counts the runs of every length at once, and lists the
  // starts of those of the first length of few runs.
  std::vector<Run> heapRuns(Pos& length) {
    const std::size_t budget =
        kHeapRunsPerToken * (std::size_t{rows_} + cols_) + kHeapRunsAtLeast;
    std::vector<std::uint64_t> runsFrom;  // of every length, by the suffix order
    Windows windows;
    for (;; length *= 2) {
      if (suffixes_ && (length >= runsFrom.size() || runsFrom[length] == 0)) {
        // None is as long: the anchors below start at the longest run.
        length = std::min<Pos>(length, static_cast<Pos>(runsFrom.size() - 1));
        return {};
      }
      if (suffixes_ && runsFrom[length] > budget / kOrderedHeapShare) continue;
      if (suffixes_) {
        // So few are left that their starts come from the order's stretches
        // that share the length, not from windows over both texts.
        std::vector<Run> runs;
        runs.reserve(runsFrom[length]);
        for (const RunStart& start : suffixes_->runStarts(length, keys())) {
          runs.push_back({start.i, start.j, runLength(start.i, start.j, length)});
        }
        return runs;
      }
      if (length == kAnchor) {
        windows = levels_.windowsOf(length, nullptr);
      } else {
        windows = numberPairedWindows(keys(), windows, length / 2, length, nullptr);
      }
      if (windows.shared == 0) return {};
      const RunStarts starts(windows, keys());
      const bool first = length == kAnchor;
      const std::size_t count = starts.count(first ? budget : kSlowFall * budget);
      if (count <= budget) {
        std::vector<Run> runs;
        runs.reserve(count);
        starts.forEach([&](Pos i, Pos j) { runs.push_back({i, j, runLength(i, j, length)}); });
        return runs;
      }
      if (!first && count > kSlowFall * budget && search_ != AnchorSearch::Passes) {
        suffixes_.emplace(keys());
        runsFrom = suffixes_->runsByLength();
      }
    }
  }

  // The length of the maximal run from (i, j), at least `least`: the keys
  // after that are compared one by one for a few, then by the suffix order
  // where it is made, else by the window levels.
  Pos runLength(Pos i, Pos j, Pos least) {
    if (!suffixes_) return least + levels_.agreement(i + least, j + least);
    const std::vector<Pos>& model = keys().model;
    const std::vector<Pos>& witness = keys().witness;
    const Pos most = std::min(rows_ - i, cols_ - j);
    for (Pos len = least, last = std::min(most, least + kKeysCompared); len < last; ++len) {
      if (model[i + len] != witness[j + len]) return len;
    }
    return least + kKeysCompared < most ? suffixes_->agreement(i, j) : most;
  }

  // The anchors shorter than `above` (no gap holds a run that long), longest
  // first. The next length tried is the one below; where it is not shared,
  // lengths ever further down (1, 2, 4, ... below it) until one is, and then
  // the halves of the lengths between: lengths that no gap shares cost a
  // few passes together, not one each. Once the passes have cost
  // kPassesBeforeIndex passes over the texts and found kLengthsBeforeIndex
  // lengths of few anchors each, the suffix index takes over (sooner where
  // the suffix order is made: see below). `heapTook`: the heap took anchors.
  void takeAnchorsBelow(Pos above, bool heapTook) {
    const bool handover = search_ == AnchorSearch::Handover;
    // Where the suffix order is made already, the index costs little more
    // than a pass: the searches start once a length of few anchors is found,
    // at once where the heap took anchors (the next length would cost many
    // passes to find; else it is the longest run, found by one).
    const bool early = handover || (suffixes_ && heapTook);
    const std::size_t passBudget =
        early || suffixes_ ? 0 : kPassesBeforeIndex * (std::size_t{rows_} + cols_);
    const std::size_t lengthsBefore = early ? 0 : suffixes_ ? 1 : kLengthsBeforeIndex;
    std::size_t spent = 0, lengths = 0, anchors = 0;
    bool indexed = search_ == AnchorSearch::Passes;
    for (;;) {
      Pos notShared = std::min(above, longestGapSide() + 1);
      Pos length = 0;  // the longest length found shared, with its windows
      Windows found;
      const auto tryLength = [&](Pos probe) {
        spent += gapsSize();
        Windows windows =
            suffixes_ ? suffixes_->windowsOf(probe, &gaps_) : levels_.windowsOf(probe, &gaps_);
        if (windows.shared == 0) {
          notShared = probe;
        } else {
          length = probe;
          found = std::move(windows);
        }
      };
      const auto overBudget = [&] {
        return !indexed && (early || spent > passBudget) && lengths >= lengthsBefore &&
               anchors <= kAnchorsPerLength * lengths &&
               notShared >= kAnchor + (handover ? 1 : kLengthsLeft);
      };
      for (std::size_t step = 1; length == 0 && !overBudget(); step *= 2) {
        if (notShared <= kAnchor) return;
        tryLength(notShared - static_cast<Pos>(std::min<std::size_t>(step, notShared - kAnchor)));
      }
      while (notShared - length > 1 && !overBudget()) tryLength(length + (notShared - length) / 2);
      if (overBudget()) {
        // No gap holds a run of notShared: the index searches below it, and
        // where it gives up, the passes go on from the anchors it took.
        indexed = true;
        ++report_.indexed;
        if (takeAnchorsByIndex(notShared, true)) return;
        ++report_.handedBack;
        above = notShared;
        continue;
      }
      anchors += takeAnchorsOf(length, found);
      above = length;
      ++lengths;
    }
  }

  // Rows and columns of all gaps together: what a pass over them costs.
  std::size_t gapsSize() const {
    std::size_t size = 0;
    for (const Gap& gap : gaps_) size += std::size_t{gap.r1 - gap.r0} + (gap.c1 - gap.c0);
    return size;
  }

  // The anchors shorter than `above`, gap by gap: a gap's next anchor is its
  // leftmost longest run, found from a row or from a column. Each row keeps
  // a bound of the longest run from it in its gap, each column one of the
  // longest run from it and of the first row of that run: the gap's greatest
  // bound is checked by a search of the index, and once a search finds the
  // bound itself, no other row (or column) can do better, so that is the
  // anchor. Bounds only fall as gaps shrink, so a bound found too high is
  // lowered to what the search found and the next greatest tried; the gap's
  // narrow side takes most turns (see kWideTurn), since where one side's
  // bounds all fall at every anchor (one text one word throughout), the
  // other's hold. A search short of its bound does not look for where the
  // run starts. With `limited`,
  // gives up (false) past the searches that passes would cost; the gaps are
  // then those left.
  bool takeAnchorsByIndex(Pos above, bool limited) {
    if (!suffixes_) suffixes_.emplace(keys());
    const SuffixIndex index(*suffixes_);
    const SuffixIndex::Reaches reaches = index.reaches(keys());
    // A column's key: the bound, then the first row (the smaller the
    // greater), so that the tree's greatest is the leftmost longest run.
    const auto columnKey = [](Pos len, Pos row) {
      return len < kAnchor ? 0 : std::uint64_t{len} << 32 | ~row;
    };
    std::vector<std::uint64_t> rowBounds(rows_, 0);
    std::vector<std::uint64_t> columnBounds(cols_, 0);
    for (const Gap& gap : gaps_) {
      for (Pos i = gap.r0; i < gap.r1; ++i) {
        const Pos bound = std::min({above - 1, gap.r1 - i, reaches.model[i].any});
        if (bound >= kAnchor) rowBounds[i] = bound;
      }
      for (Pos j = gap.c0; j < gap.c1; ++j) {
        const Pos bound = std::min({above - 1, gap.c1 - j, reaches.witness[j].any});
        columnBounds[j] = columnKey(bound, gap.r0);
      }
    }
    LeftmostMax rows(std::move(rowBounds)), columns(std::move(columnBounds));
    // A bound found bounds its neighbours' on its side of the gap. The run
    // from the position before holds the run from this one, if any, one
    // longer, so it is at most one longer. A run from the position after
    // goes on from one of this position's, one shorter, or opens there (no
    // longer than its opening reach), or starts at the gap's first row or
    // column after a match outside the gap (no longer than `edge`). The
    // bound spreads each way while it lowers the next one's, up to
    // kSpreadSteps: a stretch of rows whose runs lie on one diagonal then
    // costs a search or two, not one each. A bound below kAnchor allows
    // kAnchor - 1.
    const auto spread = [](LeftmostMax& bounds, auto lengthOf, auto keyOf,
                           const std::vector<SuffixIndex::Reaches::From>& reach, Pos at, Pos lo,
                           Pos hi, auto edge) {
      const auto allowed = [&](Pos k) { return std::max(lengthOf(bounds.key(k)), kAnchor - 1); };
      const Pos from = at - std::min(at - lo, kSpreadSteps);
      const Pos to = at + std::min(hi - at - 1, kSpreadSteps);
      for (Pos k = at, len = allowed(at); k-- > from;) {
        const std::uint64_t key = keyOf(++len);
        if (key >= bounds.key(k)) break;
        bounds.lower(k, key);
      }
      for (Pos k = at + 1; k <= to; ++k) {
        Pos len = std::max(allowed(k - 1) - 1, reach[k].opening);
        if (keyOf(len) < bounds.key(k)) len = std::max(len, edge(k));
        const std::uint64_t key = keyOf(len);
        if (key >= bounds.key(k)) break;
        bounds.lower(k, key);
      }
    };
    const auto rowLength = [](std::uint64_t key) { return static_cast<Pos>(key); };
    const auto rowKey = [](Pos len) { return len < kAnchor ? std::uint64_t{0} : len; };
    const auto columnLength = [](std::uint64_t key) { return static_cast<Pos>(key >> 32); };
    const bool handover = search_ == AnchorSearch::Handover;
    const std::size_t perPass = (std::size_t{rows_} + cols_) / kTokensPerSearch + 1;
    const std::size_t budget = handover ? kHandoverSearches : kSearchPasses * perPass;
    const std::size_t perLength = handover ? 0 : perPass;
    std::vector<bool> lengthTaken(above, false);
    std::size_t searches = 0, lengths = 0;
    bool gaveUp = false;
    std::vector<Gap> pending = std::move(gaps_), done;
    gaps_.clear();
    // The gap's next anchor, or len 0 for none (or on giving up).
    const auto overBudget = [&] {
      gaveUp = limited && ++searches > budget + perLength * lengths;
      return gaveUp;
    };
    const auto anchorOf = [&](const Gap& gap) -> Run {
      const bool rowsNarrow = gap.r1 - gap.r0 <= gap.c1 - gap.c0;
      for (std::size_t turn = 1;;) {
        const bool fromRow = turn % kWideTurn == 0 ? !rowsNarrow : rowsNarrow;
        const Pos i = rows.argmax(gap.r0, gap.r1), j = columns.argmax(gap.c0, gap.c1);
        const auto rowBound = static_cast<Pos>(rows.key(i));
        const auto columnBound = static_cast<Pos>(columns.key(j) >> 32);
        if (rowBound < kAnchor || columnBound < kAnchor) return {0, 0, 0};
        // A bound past the end of its gap (the gap was cut since it was
        // set) falls to the room left without a search; a column's first
        // row is then bounded by the gap's only.
        if (rowBound > gap.r1 - i) {
          rows.lower(i, gap.r1 - i < kAnchor ? 0 : gap.r1 - i);
          continue;
        }
        if (columnBound > gap.c1 - j) {
          columns.lower(j, columnKey(gap.c1 - j, gap.r0));
          continue;
        }
        // A run from a row starts at a column of the gap, so the columns'
        // greatest bound bounds the rows' runs too, and the other way about:
        // above it, the bounds count as that bound, and the leftmost of them
        // is searched. It stands at or before the greatest, whose bound fits
        // the gap, so its room holds that bound too.
        if (fromRow) {
          const Pos most = std::min(rowBound, columnBound);
          const Pos row = most < rowBound ? rows.firstAtLeast(gap.r0, gap.r1, most) : i;
          ++turn;
          if (overBudget()) return {0, 0, 0};
          const Reach reach = index.fromRow(row, gap, most, kAnchor);
          if (reach.len == most) return {row, reach.at, reach.len};
          rows.lower(row, reach.len);
          spread(rows, rowLength, rowKey, reaches.model, row, gap.r0, gap.r1, [&](Pos k) {
            const bool after = gap.c0 > 0 && keys().model[k - 1] == keys().witness[gap.c0 - 1];
            return after ? std::max(columnLength(columns.key(gap.c0)), kAnchor - 1) : 0;
          });
        } else {
          const std::uint64_t most = std::min(columns.key(j), columnKey(rowBound, gap.r0));
          const Pos column = most < columns.key(j) ? columns.firstAtLeast(gap.c0, gap.c1, most) : j;
          const auto mostLength = static_cast<Pos>(most >> 32);
          ++turn;
          if (overBudget()) return {0, 0, 0};
          const Reach reach = index.fromColumn(column, gap, mostLength, kAnchor);
          // Short of the bound, the run's first row is not looked for: the
          // gap's first is a bound for it.
          const std::uint64_t key = columnKey(reach.len, reach.at == kNone ? gap.r0 : reach.at);
          if (key == most) return {reach.at, column, reach.len};
          columns.lower(column, key);
          const auto columnKeyInGap = [&](Pos len) { return columnKey(len, gap.r0); };
          spread(columns, columnLength, columnKeyInGap, reaches.witness, column, gap.c0, gap.c1,
                 [&](Pos k) {
                   const bool after =
                       gap.r0 > 0 && keys().model[gap.r0 - 1] == keys().witness[k - 1];
                   return after ? std::max(rowLength(rows.key(gap.r0)), kAnchor - 1) : 0;
                 });
        }
      }
    };
    while (!pending.empty() && !gaveUp) {
      const Gap gap = pending.back();
      pending.pop_back();
      const Run anchor = anchorOf(gap);
      if (anchor.len == 0) {
        done.push_back(gap);
        continue;
      }
      // The anchor's rows and columns lie in no gap now, so no search
      // meets their bounds again.
      if (!lengthTaken[anchor.len]) {
        lengthTaken[anchor.len] = true;
        ++lengths;
      }
      takeRun(anchor);
      addGap(pending, {anchor.i + anchor.len, gap.r1, anchor.j + anchor.len, gap.c1});
      addGap(pending, {gap.r0, anchor.i, gap.c0, anchor.j});
    }
    done.insert(done.end(), pending.begin(), pending.end());
    std::sort(done.begin(), done.end(), [](const Gap& a, const Gap& b) { return a.r0 < b.r0; });
    gaps_ = std::move(done);
    return !gaveUp;
  }

  // The longest run that any gap could hold.
  Pos longestGapSide() const {
    Pos longest = 0;
    for (const Gap& gap : gaps_) longest = std::max(longest, std::min(gap.r1 - gap.r0, gap.c1 - gap.c0));
    return longest;
  }

  // Every gap's anchors of `length` links, when none is longer: the first
  // window of that length in a gap splits it; the rows after it go on in the
  // gap after it. Returns how many it took.
  std::size_t takeAnchorsOf(Pos length, const Windows& windows) {
    const PositionIndex index = indexPositions(windows.witness, windows.count, &gaps_);
    std::vector<Gap> gaps;
    std::size_t taken = 0;
    for (Gap gap : gaps_) {
      for (Pos i = gap.r0; std::size_t{i} + length <= gap.r1; ++i) {
        const Pos id = windows.model[i];
        if (id == kNone) continue;
        const Pos s = index.firstFrom(id, gap.c0);
        if (s == index.start[id + 1] || std::size_t{index.pos[s]} + length > gap.c1) continue;
        const Pos j = index.pos[s];
        takeRun({i, j, length});
        ++taken;
        addGap(gaps, {gap.r0, i, gap.c0, j});
        gap.r0 = i + length;
        gap.c0 = j + length;
        i += length - 1;
      }
      addGap(gaps, gap);
    }
    gaps_ = std::move(gaps);
    return taken;
  }

  // Every gap's chains of `length` links, when none is longer: windows of
  // free rows and free columns, the first by row, then column.
  void takeChains(Pos length, const Windows& windows) {
    const PositionIndex index = indexPositions(windows.witness, windows.count, &gaps_, true);
    OpenSlots open(index.pos.size());
    const auto closeAround = [&](Pos j) {  // every window over column j
      for (Pos p = j >= length - 1 ? j - (length - 1) : 0; p <= j; ++p) {
        if (index.slot[p] != kNone) open.close(index.slot[p]);
      }
    };
    for (const Gap& gap : gaps_) {
      for (Pos j = gap.c0; j < gap.c1; ++j) {
        if (usedCol_[j]) closeAround(j);
      }
    }
    for (const Gap& gap : gaps_) {
      for (Pos i = gap.r0; std::size_t{i} + length <= gap.r1; ++i) {
        const Pos id = windows.model[i];
        if (id == kNone) continue;
        Pos usedRow = kNone;
        for (Pos k = 0; k < length; ++k) {
          if (usedRow_[i + k]) usedRow = i + k;
        }
        if (usedRow != kNone) {
          i = usedRow;
          continue;
        }
        const Pos s = open.find(index.firstFrom(id, gap.c0));
        if (s >= index.start[id + 1] || std::size_t{index.pos[s]} + length > gap.c1) continue;
        const Pos j = index.pos[s];
        takeRun({i, j, length});
        for (Pos k = 0; k < length; ++k) closeAround(j + k);
        i += length - 1;
      }
    }
  }

  // Only isolated matches are left: take them by model, then witness position.
  void takeIsolated() {
    for (const Gap& gap : gaps_) {
      for (Pos i = gap.r0; i < gap.r1; ++i) {
        if (usedRow_[i]) continue;
        const Pos key = keys().model[i];
        const Pos s = openKeys_.find(keyIndex_.firstFrom(key, gap.c0));
        if (s < keyIndex_.start[key + 1] && keyIndex_.pos[s] < gap.c1) take(i, keyIndex_.pos[s]);
      }
    }
  }

  AnchorSearch search_;
  AnchorSearchReport& report_;
  Pos rows_;
  Pos cols_;
  PositionIndex keyIndex_;
  OpenSlots openKeys_;  // skips the slots of used witness positions
  std::vector<bool> usedRow_;
  std::vector<bool> usedCol_;
  std::vector<Pos> witnessOf_;
  std::vector<Gap> gaps_;
  WindowLevels levels_;
  // Made where runs of an anchor's length are too many for the heap, or for
  // the searches; kept while anchors are taken.
  std::optional<SuffixOrder> suffixes_;
};

}  // namespace

Run clipToGap(const Run& run, const Anchors& anchors, Pos rows, Pos cols, Run& rest) {
  const std::int64_t d = std::int64_t{run.j} - run.i;
  const std::int64_t end = std::int64_t{run.i} + run.len;
  rest = {0, 0, 0};
  for (std::int64_t r = run.i; r < end;) {
    const auto next = anchors.upper_bound({static_cast<Pos>(r), 0, 0});
    std::int64_t rowFrom = 0, colFrom = 0;
    if (next != anchors.begin()) {
      const Run& before = *std::prev(next);
      rowFrom = std::int64_t{before.i} + before.len;
      colFrom = std::int64_t{before.j} + before.len;
    }
    const bool last = next == anchors.end();
    const std::int64_t rowTo = last ? rows : next->i, colTo = last ? cols : next->j;
    const std::int64_t from = std::max({r, rowFrom, colFrom - d});
    const std::int64_t to = std::min({end, rowTo, colTo - d});
    // Past the next anchor in both rows and columns.
    const std::int64_t after =
        last ? end
             : std::max(std::int64_t{next->i} + next->len, std::int64_t{next->j} + next->len - d);
    if (from < to) {
      if (after < end) {
        rest = {static_cast<Pos>(after), static_cast<Pos>(after + d),
                static_cast<Pos>(end - after)};
      }
      return {static_cast<Pos>(from), static_cast<Pos>(from + d), static_cast<Pos>(to - from)};
    }
    r = after;
  }
  return {0, 0, 0};
}

// Listed by model position, the runs of each position are put in order of
// witness position (they are few), then all counted out by length.
void sortLongestFirst(std::vector<Run>& runs) {
  Pos longest = 0;
  for (auto from = runs.begin(); from != runs.end();) {
    const auto to =
        std::find_if(from, runs.end(), [i = from->i](const Run& run) { return run.i != i; });
    std::sort(from, to, [](const Run& a, const Run& b) { return a.j < b.j; });
    for (auto run = from; run != to; ++run) longest = std::max(longest, run->len);
    from = to;
  }
  std::vector<std::size_t> start(std::size_t{longest} + 2, 0);
  for (const Run& run : runs) ++start[longest - run.len + std::size_t{1}];
  for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  std::vector<Run> sorted(runs.size());
  for (const Run& run : runs) sorted[start[longest - run.len]++] = run;
  runs = std::move(sorted);
}

bool runBelow(const Run& a, const Run& b) {
  if (a.len != b.len) return a.len < b.len;
  if (a.i != b.i) return a.i > b.i;
  return a.j > b.j;
}

std::vector<Link> chainLinks(Windows keys, AnchorSearch search, AnchorSearchReport* report) {
  AnchorSearchReport unread;
  return ChainEngine(std::move(keys), search, report != nullptr ? *report : unread).run();
}

}  // namespace fendo::logic::aligner
