// The aligner for a few words against a long text: every run of two or more
// matches listed from the few words, then chains taken rectangle by
// rectangle from a heap of them.
#include "logic/FewWords.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "logic/ChainEngine.h"
#include "logic/MatchList.h"
#include "utils/InternalError.h"

namespace fendo::logic::aligner {
namespace {


// The links as the chain extraction takes them, a rectangle of the match
// matrix at a time: the leftmost longest run of free rows and columns is the
// next chain (a run cut by chains taken before goes back in its free
// pieces); an anchor splits the rectangle into the one before it and the one
// after it, and where no run of two is left, the isolated matches are taken
// by model, then witness position. kNone, a key of one text only, matches
// nothing.
class FewWordLinks {
 public:
  explicit FewWordLinks(const Windows& keys)
      : keys_(keys),
        rows_(static_cast<Pos>(keys.model.size())),
        cols_(static_cast<Pos>(keys.witness.size())),
        witnessAt_(indexPositions(keys.witness, keys.count)),
        open_(witnessAt_.pos.size()),
        freeOfKey_(keys.count + std::size_t{1}, 0),
        usedRow_(rows_, false),
        usedCol_(cols_, false) {
    for (Pos k = 0; k < keys.count; ++k) freeOfKey_[k] = witnessAt_.start[k + 1] - witnessAt_.start[k];
  }

  std::vector<Link> run() {
    std::vector<Rectangle> pending;
    pending.push_back({{0, rows_, 0, cols_}, allRuns()});
    while (!pending.empty()) {
      Rectangle rectangle = std::move(pending.back());
      pending.pop_back();
      work(rectangle, pending);
    }
    std::sort(links_.begin(), links_.end());
    return std::move(links_);
  }

 private:
  // A rectangle and the runs within it, on a heap once it is worked.
  struct Rectangle {
    Gap gap;
    std::vector<Run> runs;
  };

  // Every maximal run of two or more matches, in one pass over the longer
  // text: a position's matches are a mask over the shorter text's positions
  // (at most kFewWords, which a mask holds), and a run of two starts where a
  // position and the next match two neighbours that the one before does not.
  std::vector<Run> allRuns() const {
    static_assert(kFewWords <= 64, "a mask holds the short text's positions");
    const bool fewModel = rows_ <= cols_;
    const std::vector<Pos>& few = fewModel ? keys_.model : keys_.witness;
    const std::vector<Pos>& many = fewModel ? keys_.witness : keys_.model;
    // kNone's mask, the last, stays empty (the few words may hold kNone when
    // they were numbered from the other text).
    const Pos none = keys_.count;
    std::vector<std::uint64_t> maskOf(none + std::size_t{1}, 0);
    for (Pos u = 0; u < few.size(); ++u) maskOf[std::min(few[u], none)] |= std::uint64_t{1} << u;
    maskOf.back() = 0;
    const std::uint64_t* masks = maskOf.data();
    const Pos* text = many.data();
    const auto size = static_cast<Pos>(many.size());
    const auto matchesAt = [=](Pos t) { return t < size ? masks[std::min(text[t], none)] : 0; };
    // Each run from its start, as far as the masks go on along its diagonal.
    std::vector<Run> runs;
    const auto addRuns = [&](Pos t, std::uint64_t starts) {
      for (; starts != 0; starts &= starts - 1) {
        const auto u = static_cast<Pos>(std::countr_zero(starts));
        Pos len = 2;
        while (u + len < few.size() && (matchesAt(t + len) >> (u + len) & 1) != 0) ++len;
        runs.push_back(fewModel ? Run{u, t, len} : Run{t, u, len});
      }
    };
    std::uint64_t before = 0, at = matchesAt(0);
    for (Pos t = 0; t < size; ++t) {
      const std::uint64_t next = matchesAt(t + 1);
      const std::uint64_t starts = at & (next >> 1) & ~(before << 1);
      if (starts != 0) addRuns(t, starts);
      before = at;
      at = next;
    }
    return runs;
  }

  [[nodiscard]] bool isFree(Pos i, Pos j) const { return !usedRow_[i] && !usedCol_[j]; }

  void take(Pos i, Pos j) {
    usedRow_[i] = true;
    usedCol_[j] = true;
    links_.push_back({i, j});
    open_.close(witnessAt_.firstFrom(keys_.witness[j], j));
    --freeOfKey_[keys_.witness[j]];
  }

  void takeRun(const Run& run) {
    for (Pos k = 0; k < run.len; ++k) take(run.i + k, run.j + k);
  }

  // The free stretches of two or more links of a run cut by chains taken.
  void pushPieces(const Run& run, std::vector<Run>& heap) const {
    Pos from = 0;
    for (Pos k = 0; k <= run.len; ++k) {
      if (k < run.len && isFree(run.i + k, run.j + k)) continue;
      if (k - from >= 2) {
        heap.push_back({run.i + from, run.j + from, k - from});
        std::push_heap(heap.begin(), heap.end(), runBelow);
      }
      from = k + 1;
    }
  }

  void work(Rectangle& rectangle, std::vector<Rectangle>& pending) {
    std::vector<Run>& heap = rectangle.runs;
    std::make_heap(heap.begin(), heap.end(), runBelow);
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), runBelow);
      const Run run = heap.back();
      heap.pop_back();
      bool intact = true;
      for (Pos k = 0; k < run.len && intact; ++k) intact = isFree(run.i + k, run.j + k);
      if (!intact) {
        pushPieces(run, heap);
        continue;
      }
      takeRun(run);
      if (run.len >= kAnchor) {
        split(rectangle, run, pending);
        return;
      }
    }
    takeIsolated(rectangle.gap);
  }

  // The rectangles before and after an anchor, each with the parts of the
  // remaining runs that lie in it; what crosses the anchor is dropped.
  static void split(const Rectangle& rectangle, const Run& anchor,
                    std::vector<Rectangle>& pending) {
    const Gap& gap = rectangle.gap;
    Rectangle before{{gap.r0, anchor.i, gap.c0, anchor.j}, {}};
    Rectangle after{{anchor.i + anchor.len, gap.r1, anchor.j + anchor.len, gap.c1}, {}};
    for (const Run& run : rectangle.runs) {
      const std::int64_t i = run.i, end = i + run.len, d = std::int64_t{run.j} - i;
      const std::int64_t beforeEnd = std::min({end, std::int64_t{anchor.i}, anchor.j - d});
      if (beforeEnd - i >= 2) before.runs.push_back({run.i, run.j, static_cast<Pos>(beforeEnd - i)});
      const std::int64_t afterFrom =
          std::max({i, std::int64_t{anchor.i} + anchor.len, anchor.j + std::int64_t{anchor.len} - d});
      if (end - afterFrom >= 2) {
        after.runs.push_back({static_cast<Pos>(afterFrom), static_cast<Pos>(afterFrom + d),
                              static_cast<Pos>(end - afterFrom)});
      }
    }
    pending.push_back(std::move(after));
    pending.push_back(std::move(before));
  }

  // Each free model position of the rectangle takes the first free witness
  // position of its key.
  void takeIsolated(const Gap& gap) {
    for (Pos i = gap.r0; i < gap.r1; ++i) {
      // A key whose witness positions are all taken, as most are soon where
      // the witness is the short text, is passed over without a search; so is
      // kNone, whose count stays 0.
      const Pos key = keys_.model[i];
      if (freeOfKey_[std::min(key, keys_.count)] == 0 || usedRow_[i]) continue;
      const Pos s = open_.find(witnessAt_.firstFrom(key, gap.c0));
      if (s < witnessAt_.start[key + 1] && witnessAt_.pos[s] < gap.c1) take(i, witnessAt_.pos[s]);
    }
  }

  const Windows& keys_;
  Pos rows_;
  Pos cols_;
  PositionIndex witnessAt_;  // the witness's positions of each key
  OpenSlots open_;           // skips the slots of used witness positions
  std::vector<Pos> freeOfKey_;  // the witness positions of each key not taken
  std::vector<bool> usedRow_;
  std::vector<bool> usedCol_;
  std::vector<Link> links_;
};

}  // namespace

std::vector<Link> fewWordLinks(const Windows& keys) {
  if (std::min(keys.model.size(), keys.witness.size()) > kFewWords) {
    throw utils::InternalError("Two long texts aligned as a few words");
  }
  return FewWordLinks(keys).run();
}

}  // namespace fendo::logic::aligner
