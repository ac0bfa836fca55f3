// The longest-chain aligner: match lists, chains and the fast alignment of
// two token lists by their comparison keys.
#include "logic/Align.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include "utils/InternalError.h"
#include "utils/TextIds.h"
#include "utils/Utils.h"

namespace fendo::logic {
namespace {

using Pos = std::uint32_t;
constexpr Pos kNone = std::numeric_limits<Pos>::max();
static_assert(kNone == utils::TextIds::none);

// Wrapping arithmetic: extreme indices in a hand-made link list must not
// overflow; within real token positions it is ordinary arithmetic.
std::uint64_t bits(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// Dense ids of the key windows of one length: the windows of the model
// numbered, equal windows by equal numbers, and each window of the witness by
// the model window it equals; kNone for a witness window that no model window
// equals and wherever no window was asked for. Windows of length one are the
// comparison keys.
struct Windows {
  std::vector<Pos> model;
  std::vector<Pos> witness;
  Pos count = 0;
  std::size_t shared = 0;  // witness windows that equal a model window
};

void checkLengths(std::size_t model, std::size_t witness) {
  if (model >= kNone || witness >= kNone) throw utils::InternalError("Token list too long to align");
}

void countShared(Windows& keys) {
  keys.shared = static_cast<std::size_t>(std::count_if(keys.witness.begin(), keys.witness.end(),
                                                       [](Pos key) { return key != kNone; }));
}

Windows internKeys(KeyList model, KeyList witness) {
  checkLengths(model.size(), witness.size());
  Windows ids;
  utils::TextIds byKey(model.size());
  ids.model.reserve(model.size());
  for (std::string_view key : model) ids.model.push_back(byKey.intern(key).first);
  ids.witness.reserve(witness.size());
  // TextIds::none is kNone: a key no model token has.
  for (std::string_view key : witness) ids.witness.push_back(byKey.find(key));
  ids.count = byKey.size();
  countShared(ids);
  return ids;
}

// The same ids from keys numbered beforehand: model keys renumbered in the
// order of their first occurrence, so both ways give one result.
Windows denseKeyIds(KeyIdList model, KeyIdList witness, std::uint32_t idCount) {
  checkLengths(model.size(), witness.size());
  Windows ids;
  std::vector<Pos> local(idCount, kNone);
  const auto inRange = [idCount](std::uint32_t id) {
    if (id >= idCount) throw utils::InternalError("Key id outside its numbering");
    return id;
  };
  ids.model.reserve(model.size());
  for (const std::uint32_t id : model) {
    Pos& dense = local[inRange(id)];
    if (dense == kNone) dense = ids.count++;
    ids.model.push_back(dense);
  }
  ids.witness.reserve(witness.size());
  for (const std::uint32_t id : witness) ids.witness.push_back(local[inRange(id)]);
  countShared(ids);
  return ids;
}

// A rectangle [r0, r1) x [c0, c1) of the match matrix.
struct Gap {
  Pos r0, r1, c0, c1;
};

// Dense ids of pairs of window ids (two ids in one word), open addressing: a
// section has thousands of distinct windows, and a node per window would cost
// more than the run search itself.
class PairIds {
 public:
  explicit PairIds(std::size_t expected) {
    std::size_t size = 16;
    while (size < 2 * expected) size *= 2;
    keys_.assign(size, kEmpty);
    ids_.resize(size);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
  }

  static std::uint64_t pair(Pos a, Pos b) { return (std::uint64_t{a} << 32) | b; }

  /// The id of the pair, `fresh` when it is new (the table never fills: it
  /// is sized for every pair that is interned).
  Pos intern(std::uint64_t pair, Pos fresh) {
    std::size_t k = slotOf(pair);
    while (keys_[k] != kEmpty) {
      if (keys_[k] == pair) return ids_[k];
      k = (k + 1) & (keys_.size() - 1);
    }
    keys_[k] = pair;
    ids_[k] = fresh;
    return fresh;
  }

  [[nodiscard]] Pos find(std::uint64_t pair) const {
    for (std::size_t k = slotOf(pair); keys_[k] != kEmpty; k = (k + 1) & (keys_.size() - 1)) {
      if (keys_[k] == pair) return ids_[k];
    }
    return kNone;
  }

 private:
  // No pair of two window ids is all ones: kNone is no id.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  [[nodiscard]] std::size_t slotOf(std::uint64_t pair) const {
    return static_cast<std::size_t>((pair * 0x9e3779b97f4a7c15ULL) >> shift_);
  }

  std::vector<std::uint64_t> keys_;
  std::vector<Pos> ids_;
  unsigned shift_ = 0;
};

// Calls f(from, to, g) for every stretch [from, to) of starts of windows of
// `length` tokens in a text of `size` tokens: one for all of them, or one for
// those within the rows (model) or columns (witness) of each gap g.
template <typename F>
void forEachStretch(std::size_t size, Pos length, const std::vector<Gap>* within, bool rows, F f) {
  if (within == nullptr) {
    if (size >= length) f(Pos{0}, static_cast<Pos>(size - length + 1), Pos{0});
    return;
  }
  for (Pos g = 0; g < within->size(); ++g) {
    const Gap& gap = (*within)[g];
    const Pos from = rows ? gap.r0 : gap.c0, to = rows ? gap.r1 : gap.c1;
    if (to - from >= length) f(from, static_cast<Pos>(to - length + 1), g);
  }
}

// Calls f(p) for every start p of such windows.
template <typename F>
void forEachStart(std::size_t size, Pos length, const std::vector<Gap>* within, bool rows, F f) {
  forEachStretch(size, length, within, rows, [&f](Pos from, Pos to, Pos) {
    for (Pos p = from; p < to; ++p) f(p);
  });
}

// Windows of `length` tokens made of two windows of `parts`, the second
// starting `shift` tokens after the first (they overlap when shift is shorter
// than the parts).
Windows joinWindows(const Windows& parts, Pos shift, Pos length, const std::vector<Gap>* within) {
  const std::size_t rows = parts.model.size(), cols = parts.witness.size();
  Windows out;
  out.model.assign(rows, kNone);
  out.witness.assign(cols, kNone);
  PairIds ids(rows);
  forEachStart(rows, length, within, true, [&](Pos p) {
    const Pos id = ids.intern(PairIds::pair(parts.model[p], parts.model[p + shift]), out.count);
    if (id == out.count) ++out.count;
    out.model[p] = id;
  });
  forEachStart(cols, length, within, false, [&](Pos p) {
    const Pos a = parts.witness[p], b = parts.witness[p + shift];
    if (a == kNone || b == kNone) return;
    out.witness[p] = ids.find(PairIds::pair(a, b));
    if (out.witness[p] != kNone) ++out.shared;
  });
  return out;
}

// Windows of a few tokens numbered straight from the keys: a slot of the
// table holds the model position where its window first occurs, and a window
// that hashes to it is compared key by key. Within gaps, equal windows of two
// gaps are numbered apart: a chain never leaves its gap, and a length no gap
// shares is then seen at once. The length is a constant so that hashing and
// comparing unroll.
template <Pos length>
Windows numberWindowsOf(const Windows& keys, const std::vector<Gap>* within) {
  // One multiplier per key of a window and one for the gap: the products are
  // independent, so the hashes of a stretch of windows vectorise.
  static constexpr std::uint64_t kFactors[] = {
      0x9e3779b97f4a7c15ULL, 0xbf58476d1ce4e5b9ULL, 0x94d049bb133111ebULL, 0xd6e8feb86659fd93ULL,
      0xa0761d6478bd642fULL, 0xe7037ed1a0b428dbULL, 0x8ebc6af09c88c6e3ULL};
  static_assert(length < std::size(kFactors));
  const std::vector<Pos>& model = keys.model;
  const std::vector<Pos>& witness = keys.witness;
  Windows out;
  out.model.assign(model.size(), kNone);
  out.witness.assign(witness.size(), kNone);
  std::size_t starts = 0;
  forEachStretch(model.size(), length, within, true,
                 [&starts](Pos from, Pos to, Pos) { starts += to - from; });
  std::size_t size = 16;
  while (size < 2 * starts) size *= 2;
  const unsigned shift = 64 - static_cast<unsigned>(std::countr_zero(size));
  struct Slot {
    Pos first = kNone;  // the model position of the window, kNone while empty
    Pos gap = 0;
    Pos id = 0;
    std::uint32_t check = 0;  // the low half of the window's hash
  };
  std::vector<Slot> table(size);
  std::vector<std::uint64_t> hashes;  // of each window of a stretch
  const auto hashStretch = [&](const std::vector<Pos>& text, Pos from, Pos to, Pos gap) {
    hashes.resize(to - from);
    const Pos* at = text.data() + from;
    for (std::size_t q = 0; q < hashes.size(); ++q) {
      std::uint64_t h = gap * kFactors[length];
      for (Pos k = 0; k < length; ++k) h += at[q + k] * kFactors[k];
      hashes[q] = (h ^ (h >> 32)) * kFactors[0];
    }
  };
  // The slot of the q-th window of the stretch, at `at`; empty when it is
  // new. Keys are compared only where the hashes agree. A long text's table
  // outgrows the caches: the slot of a window further on is fetched ahead.
  const auto find = [&](const Pos* at, std::size_t q, Pos gap) {
    constexpr std::size_t ahead = 64;
    if (q + ahead < hashes.size()) __builtin_prefetch(&table[hashes[q + ahead] >> shift]);
    const auto check = static_cast<std::uint32_t>(hashes[q]);
    std::size_t slot = hashes[q] >> shift;
    for (; table[slot].first != kNone; slot = (slot + 1) & (size - 1)) {
      if (table[slot].check != check || table[slot].gap != gap) continue;
      const Pos* known = model.data() + table[slot].first;
      bool same = true;
      for (Pos k = 0; k < length; ++k) same &= known[k] == at[k];
      if (same) break;
    }
    return slot;
  };
  forEachStretch(model.size(), length, within, true, [&](Pos from, Pos to, Pos gap) {
    hashStretch(model, from, to, gap);
    for (Pos p = from; p < to; ++p) {
      Slot& slot = table[find(model.data() + p, p - from, gap)];
      if (slot.first == kNone) {
        slot = {p, gap, out.count++, static_cast<std::uint32_t>(hashes[p - from])};
      }
      out.model[p] = slot.id;
    }
  });
  // A witness window after one that equals the model window at `match`
  // equals the model window after that when their last keys agree: most
  // windows of a related text are found without the table.
  forEachStretch(witness.size(), length, within, false, [&](Pos from, Pos to, Pos gap) {
    hashStretch(witness, from, to, gap);
    Pos match = kNone;
    for (Pos p = from; p < to; ++p) {
      if (match != kNone && match + 1 < out.model.size() && out.model[match + 1] != kNone &&
          model[match + length] == witness[p + length - 1]) {
        ++match;
      } else {
        match = table[find(witness.data() + p, p - from, gap)].first;
        if (match == kNone) continue;
      }
      out.witness[p] = out.model[match];
      ++out.shared;
    }
  });
  return out;
}

Windows numberWindows(const Windows& keys, Pos length, const std::vector<Gap>* within) {
  switch (length) {
    case 2:
      return numberWindowsOf<2>(keys, within);
    case 3:
      return numberWindowsOf<3>(keys, within);
    case 4:
      return numberWindowsOf<4>(keys, within);
    case 5:
      return numberWindowsOf<5>(keys, within);
    case 6:
      return numberWindowsOf<6>(keys, within);
    default:
      throw utils::InternalError("No short windows of that length");
  }
}

// The windows of `all` that lie within the gaps.
Windows windowsWithin(const Windows& all, Pos length, const std::vector<Gap>& within) {
  Windows out;
  out.model.assign(all.model.size(), kNone);
  out.witness.assign(all.witness.size(), kNone);
  out.count = all.count;
  forEachStart(all.model.size(), length, &within, true,
               [&](Pos p) { out.model[p] = all.model[p]; });
  forEachStart(all.witness.size(), length, &within, false, [&](Pos p) {
    out.witness[p] = all.witness[p];
    if (out.witness[p] != kNone) ++out.shared;
  });
  return out;
}

// Witness positions grouped by window id, ascending within an id.
struct PositionIndex {
  std::vector<Pos> start;  // positions of id k: pos[start[k] .. start[k+1])
  std::vector<Pos> pos;
  std::vector<Pos> slot;  // slot[j]: where witness position j sits in pos, or kNone

  // The first slot of id k at or after witness position `from`.
  [[nodiscard]] Pos firstFrom(Pos k, Pos from) const {
    const auto first = pos.begin() + start[k], last = pos.begin() + start[k + 1];
    return static_cast<Pos>(std::lower_bound(first, last, from) - pos.begin());
  }
};

// The index of the witness windows, of those within the gaps if given (the
// others must be kNone); slots only if asked for.
PositionIndex indexPositions(const Windows& windows, const std::vector<Gap>* within = nullptr,
                             bool slots = true) {
  PositionIndex index;
  index.start.assign(windows.count + 1, 0);
  forEachStart(windows.witness.size(), 1, within, false, [&](Pos j) {
    if (windows.witness[j] != kNone) ++index.start[windows.witness[j] + 1];
  });
  for (Pos k = 0; k < windows.count; ++k) index.start[k + 1] += index.start[k];
  index.pos.resize(index.start[windows.count]);
  if (slots) index.slot.assign(windows.witness.size(), kNone);
  std::vector<Pos> fill(index.start.begin(), index.start.end() - 1);
  forEachStart(windows.witness.size(), 1, within, false, [&](Pos j) {
    const Pos id = windows.witness[j];
    if (id == kNone) return;
    if (slots) index.slot[j] = fill[id];
    index.pos[fill[id]++] = j;
  });
  return index;
}

// The slots of a position index still open, the first at or after a slot
// found by skipping closed ones (with path compression).
class OpenSlots {
 public:
  explicit OpenSlots(std::size_t size) : next_(size + 1) {
    for (std::size_t s = 0; s < next_.size(); ++s) next_[s] = static_cast<Pos>(s);
  }

  void close(Pos s) { next_[s] = s + 1; }

  Pos find(Pos s) {
    Pos root = s;
    while (next_[root] != root) root = next_[root];
    while (next_[s] != root) s = std::exchange(next_[s], root);
    return root;
  }

 private:
  std::vector<Pos> next_;
};

// A diagonal run of matches (i, j) .. (i+len-1, j+len-1).
struct Run {
  Pos i;
  Pos j;
  Pos len;
};

// Heap order: the longest run on top, of equal runs the one starting first.
bool runBelow(const Run& a, const Run& b) {
  if (a.len != b.len) return a.len < b.len;
  if (a.i != b.i) return a.i > b.i;
  return a.j > b.j;
}

// Where the maximal runs of at least a window's length start: at a model and
// a witness window that are equal and follow tokens that differ (or open
// their text). Grouped by the token before them, the witness windows that
// start runs beside a model window are all of its id but one stretch, so the
// starts are listed without looking at any pair inside a run.
class RunStarts {
 public:
  RunStarts(Windows windows, const Windows& keys)
      : windows_(std::move(windows)),
        keys_(keys),
        index_(indexPositions(windows_, nullptr, false)) {
    for (Pos k = 0; k < windows_.count; ++k) {
      const auto first = index_.pos.begin() + index_.start[k];
      const auto last = index_.pos.begin() + index_.start[k + 1];
      if (last - first > 1) {
        std::sort(first, last, [this](Pos a, Pos b) {
          return std::pair{before(keys_.witness, a), a} < std::pair{before(keys_.witness, b), b};
        });
      }
    }
  }

  /// Calls f(i, j) for every start (i, j), by model position.
  template <typename F>
  void forEach(F f) const {
    forEachStretch([&](Pos i, Pos from, Pos to) {
      for (Pos s = from; s < to; ++s) f(i, index_.pos[s]);
    });
  }

  [[nodiscard]] std::size_t count() const {
    std::size_t count = 0;
    forEachStretch([&count](Pos, Pos from, Pos to) { count += to - from; });
    return count;
  }

 private:
  // The key before a position, kNone at a text's start (kNone equals nothing).
  static Pos before(const std::vector<Pos>& keys, Pos p) { return p == 0 ? kNone : keys[p - 1]; }

  // Calls f(i, from, to) for the stretches of index_.pos that start runs
  // with model position i.
  template <typename F>
  void forEachStretch(F f) const {
    for (Pos i = 0; i < windows_.model.size(); ++i) {
      const Pos id = windows_.model[i];
      if (id == kNone || index_.start[id] == index_.start[id + 1]) continue;
      const Pos first = index_.start[id], last = index_.start[id + 1];
      const Pos key = before(keys_.model, i);
      if (key == kNone) {
        f(i, first, last);
      } else if (last - first == 1) {
        if (before(keys_.witness, index_.pos[first]) != key) f(i, first, last);
      } else {
        const auto begin = index_.pos.begin();
        const auto lo = std::lower_bound(begin + first, begin + last, key, [this](Pos j, Pos k) {
          return before(keys_.witness, j) < k;
        });
        const auto hi = std::upper_bound(
            lo, begin + last, key, [this](Pos k, Pos j) { return k < before(keys_.witness, j); });
        f(i, first, static_cast<Pos>(lo - begin));
        f(i, static_cast<Pos>(hi - begin), last);
      }
    }
  }

  Windows windows_;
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
// gap it is that gap's anchor, else its pieces go back. Shorter runs are found
// length by length, with one scan of the rows per length. Texts in which one
// phrase recurs all over both texts have too many runs of six to list; there
// the heap holds only the runs of a greater length, and the lengths between
// are scanned like the short ones.
class ChainEngine {
 public:
  explicit ChainEngine(Windows keys)
      : rows_(static_cast<Pos>(keys.model.size())),
        cols_(static_cast<Pos>(keys.witness.size())),
        keyIndex_(indexPositions(keys)),
        openKeys_(keyIndex_.pos.size()),
        usedRow_(rows_, false),
        usedCol_(cols_, false),
        witnessOf_(rows_, -1),
        stepsLeft_(4 * (std::size_t{rows_} + cols_) + 1024) {
    // Room for every level of 32-bit positions: levels are used by reference
    // while new ones are added.
    levels_.reserve(33);
    levels_.push_back(std::move(keys));
  }

  /// The witness position linked to each model position, or -1.
  std::vector<std::int64_t> run() {
    takeAnchors();
    // Windows of every length that some gap shares, shortest first (a gap
    // that shares none of some length shares no longer one).
    std::vector<Windows> shared;
    for (Pos length = 2; length < anchorChainLength; ++length) {
      Windows windows = windowsOf(length, &gaps_);
      if (windows.shared == 0) break;
      shared.push_back(std::move(windows));
    }
    for (std::size_t k = shared.size(); k-- > 0;) takeChains(static_cast<Pos>(k + 2), shared[k]);
    takeIsolated();
    return std::move(witnessOf_);
  }

 private:
  // Anchors by their first row (anchors never share rows and never cross).
  struct ByRow {
    bool operator()(const Run& a, const Run& b) const { return a.i < b.i; }
  };
  using Anchors = std::set<Run, ByRow>;

  const Windows& keys() const { return levels_.front(); }

  // Level t numbers the windows of 2^t tokens; levels stop below the first
  // length that no model and witness window share.
  const Windows* level(std::size_t t) {
    while (levels_.size() <= t && addLevel()) {
    }
    return t < levels_.size() ? &levels_[t] : nullptr;
  }

  bool addLevel() {
    if (allLevels_) return false;
    const Pos half = Pos{1} << (levels_.size() - 1);
    if (levels_.back().shared == 0 || 2 * std::size_t{half} > std::min(rows_, cols_)) {
      allLevels_ = true;
      return false;
    }
    Windows next = joinWindows(levels_.back(), half, 2 * half, nullptr);
    if (next.shared == 0) {
      allLevels_ = true;
      return false;
    }
    levels_.push_back(std::move(next));
    return true;
  }

  // The windows of `length` tokens, within the gaps if given (empty when no
  // window of that length is shared).
  Windows windowsOf(Pos length, const std::vector<Gap>* within) {
    if (length <= anchorChainLength) return numberWindows(keys(), length, within);
    const auto t = static_cast<std::size_t>(std::bit_width(length) - 1);
    const Windows* parts = level(t);
    if (parts == nullptr) return {};
    if (length == Pos{1} << t)
      return within == nullptr ? *parts : windowsWithin(*parts, length, *within);
    return joinWindows(*parts, length - (Pos{1} << t), length, within);
  }

  // How far model position i and witness position j agree: token by token
  // while that stays cheap (it does for text), by the window levels once the
  // texts prove repetitive.
  Pos agreement(Pos i, Pos j) {
    const std::vector<Pos>& model = keys().model;
    const std::vector<Pos>& witness = keys().witness;
    Pos a = i, b = j;
    while (!allLevels_ && a < rows_ && b < cols_ && model[a] == witness[b]) {
      ++a;
      ++b;
      if (--stepsLeft_ == 0) {
        while (addLevel()) {
        }
      }
    }
    if (!allLevels_) return a - i;
    for (std::size_t t = levels_.size(); t-- > 0;) {
      const std::size_t width = std::size_t{1} << t;
      if (a + width > rows_ || b + width > cols_) continue;
      const Pos id = levels_[t].witness[b];
      if (id != kNone && levels_[t].model[a] == id) {
        a += static_cast<Pos>(width);
        b += static_cast<Pos>(width);
      }
    }
    return a - i;
  }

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

  // The part of a run (len 0 if none) that lies in the first gap between the
  // anchors that it reaches; `rest` is the part after that gap.
  Run clip(const Run& run, const Anchors& anchors, Run& rest) const {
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
      const std::int64_t rowTo = last ? rows_ : next->i, colTo = last ? cols_ : next->j;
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

  // The anchor chains, longest first; leaves the gaps between them.
  void takeAnchors() {
    Pos length = anchorChainLength;
    std::vector<Run> heap;
    for (;; length *= 2) {
      Windows windows = windowsOf(length, nullptr);
      if (windows.shared == 0) break;
      const RunStarts starts(std::move(windows), keys());
      // A run on the heap costs about what a token costs in three scans of
      // the rows, one per length below this one.
      const std::size_t count = starts.count();
      if (count > std::size_t{length} * (std::size_t{rows_} + cols_) / 3 + 64) continue;
      heap.reserve(count);
      starts.forEach([&](Pos i, Pos j) {
        heap.push_back({i, j, length + agreement(i + length, j + length)});
      });
      break;
    }
    std::make_heap(heap.begin(), heap.end(), runBelow);
    Anchors anchors;
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), runBelow);
      const Run run = heap.back();
      heap.pop_back();
      Run rest;
      const Run part = clip(run, anchors, rest);
      if (part.len == run.len) {
        takeRun(run);
        anchors.insert(run);
        continue;
      }
      for (const Run& piece : {part, rest}) {
        if (piece.len < length) continue;
        heap.push_back(piece);
        std::push_heap(heap.begin(), heap.end(), runBelow);
      }
    }
    Pos row = 0, col = 0;
    for (const Run& anchor : anchors) {
      addGap(gaps_, {row, anchor.i, col, anchor.j});
      row = anchor.i + anchor.len;
      col = anchor.j + anchor.len;
    }
    addGap(gaps_, {row, rows_, col, cols_});
    for (Pos shorter = length - 1; shorter >= anchorChainLength; --shorter) takeAnchorsOf(shorter);
  }

  // Every gap's anchors of `length` links, when none is longer: the first
  // window of that length in a gap splits it; the rows after it go on in the
  // gap after it.
  void takeAnchorsOf(Pos length) {
    const Windows windows = windowsOf(length, &gaps_);
    if (windows.shared == 0) return;
    const PositionIndex index = indexPositions(windows, &gaps_);
    std::vector<Gap> gaps;
    for (Gap gap : gaps_) {
      for (Pos i = gap.r0; std::size_t{i} + length <= gap.r1; ++i) {
        const Pos id = windows.model[i];
        if (id == kNone) continue;
        const Pos s = index.firstFrom(id, gap.c0);
        if (s == index.start[id + 1] || std::size_t{index.pos[s]} + length > gap.c1) continue;
        const Pos j = index.pos[s];
        takeRun({i, j, length});
        addGap(gaps, {gap.r0, i, gap.c0, j});
        gap.r0 = i + length;
        gap.c0 = j + length;
        i += length - 1;
      }
      addGap(gaps, gap);
    }
    gaps_ = std::move(gaps);
  }

  // Every gap's chains of `length` links, when none is longer: windows of
  // free rows and free columns, the first by row, then column.
  void takeChains(Pos length, const Windows& windows) {
    const PositionIndex index = indexPositions(windows, &gaps_);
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

  Pos rows_;
  Pos cols_;
  std::vector<Windows> levels_;  // levels_[0]: the keys
  bool allLevels_ = false;
  PositionIndex keyIndex_;
  OpenSlots openKeys_;  // skips the slots of used witness positions
  std::vector<bool> usedRow_;
  std::vector<bool> usedCol_;
  std::vector<std::int64_t> witnessOf_;
  std::vector<Gap> gaps_;
  std::size_t stepsLeft_;  // token comparisons before the window levels take over
};

bool inMatchListOrder(std::span<const Link> links) {
  return std::is_sorted(links.begin(), links.end());
}

// The chain from `first` over the links after it, by the scanning rule that
// also serves lists out of order.
std::size_t chainLengthFrom(std::span<const Link> links, std::size_t first) {
  std::uint64_t a = bits(links[first].model), b = bits(links[first].witness);
  std::size_t len = 1;
  for (std::size_t k = first + 1; k < links.size(); ++k) {
    const std::uint64_t c = bits(links[k].model), d = bits(links[k].witness);
    if (c == a + 1 && d == b + 1) {
      ++len;
      a = c;
      b = d;
    } else if (c != a && c != a + 1) {
      break;
    }
  }
  return len;
}

// No model position twice, then no witness position twice.
bool oneToOne(std::span<const Link> links) {
  std::vector<std::int64_t> indices;
  indices.reserve(links.size());
  for (const Link& link : links) indices.push_back(link.model);
  if (!utils::allDistinct(indices)) return false;
  indices.clear();
  for (const Link& link : links) indices.push_back(link.witness);
  return utils::allDistinct(indices);
}

}  // namespace

std::vector<Link> allMatches(KeyList model, KeyList witness) {
  const Windows ids = internKeys(model, witness);
  const PositionIndex index = indexPositions(ids);
  std::vector<Link> matches;
  for (Pos i = 0; i < ids.model.size(); ++i) {
    const Pos key = ids.model[i];
    for (Pos s = index.start[key]; s < index.start[key + 1]; ++s) {
      matches.push_back({i, index.pos[s]});
    }
  }
  return matches;
}

std::vector<Link> leftmostLongestChain(std::span<const Link> links) {
  if (links.empty()) return {};
  std::size_t bestStart = 0, bestLen = 0;
  if (inMatchListOrder(links)) {
    // One pass: the run on each diagonal grows link by link, and in match-list
    // order runs reach any length in the order in which they start.
    struct Diagonal {
      std::uint64_t lastModel;
      std::size_t start;
      std::size_t len;
    };
    std::unordered_map<std::uint64_t, Diagonal> diagonals;
    for (std::size_t k = 0; k < links.size(); ++k) {
      const std::uint64_t i = bits(links[k].model);
      const auto [it, fresh] = diagonals.try_emplace(bits(links[k].witness) - i, Diagonal{i, k, 1});
      Diagonal& run = it->second;
      if (!fresh) {
        if (run.lastModel == i) continue;  // the same link again
        if (run.lastModel + 1 == i) {
          ++run.len;
        } else {
          run.start = k;
          run.len = 1;
        }
        run.lastModel = i;
      }
      if (run.len > bestLen) {
        bestLen = run.len;
        bestStart = run.start;
      }
    }
  } else {
    for (std::size_t k = 0; k < links.size(); ++k) {
      const std::size_t len = chainLengthFrom(links, k);
      if (len > bestLen) {
        bestLen = len;
        bestStart = k;
      }
    }
  }
  std::vector<Link> chain;
  chain.reserve(bestLen);
  const Link first = links[bestStart];
  for (std::size_t k = 0; k < bestLen; ++k) {
    chain.push_back({static_cast<std::int64_t>(bits(first.model) + k),
                     static_cast<std::int64_t>(bits(first.witness) + k)});
  }
  return chain;
}

ChainSplit extractLongestChainAndCleanup(std::span<const Link> matches) {
  ChainSplit split;
  split.chain = leftmostLongestChain(matches);
  if (split.chain.empty()) {
    split.before.assign(matches.begin(), matches.end());
    return split;
  }
  // A chain covers a gap-free range of model and of witness positions.
  const Link first = split.chain.front(), last = split.chain.back();
  const bool anchor = split.chain.size() >= anchorChainLength;
  for (const Link& link : matches) {
    const bool sharesModel = link.model >= first.model && link.model <= last.model;
    const bool sharesWitness = link.witness >= first.witness && link.witness <= last.witness;
    if (sharesModel || sharesWitness) continue;
    if (!anchor || (link.model < first.model && link.witness < first.witness)) {
      split.before.push_back(link);
    } else if (link.model > last.model && link.witness > last.witness) {
      split.after.push_back(link);
    }
  }
  return split;
}

Chains extractChains(std::span<const Link> matches) {
  Chains result;
  // Pending match lists, the next one on top; a chain's before group is
  // finished before its after group, as the recursion would.
  std::vector<std::vector<Link>> pending;
  pending.emplace_back(matches.begin(), matches.end());
  while (!pending.empty()) {
    const std::vector<Link> list = std::move(pending.back());
    pending.pop_back();
    ChainSplit split = extractLongestChainAndCleanup(list);
    const bool isChain = split.chain.size() >= 2;
    result.chains.push_back(std::move(split.chain));
    if (isChain) {
      pending.push_back(std::move(split.after));
      pending.push_back(std::move(split.before));
    } else if (oneToOne(split.before)) {
      result.loose.insert(result.loose.end(), split.before.begin(), split.before.end());
    } else {
      pending.push_back(std::move(split.before));
    }
  }
  return result;
}

namespace {

Alignment alignIds(Windows ids) {
  const auto rows = static_cast<std::int64_t>(ids.model.size());
  const auto cols = static_cast<std::int64_t>(ids.witness.size());
  const std::vector<std::int64_t> witnessOf = ChainEngine(std::move(ids)).run();
  std::vector<Link> links;
  links.reserve(static_cast<std::size_t>(std::min(rows, cols)));
  for (std::size_t i = 0; i < witnessOf.size(); ++i) {
    if (witnessOf[i] >= 0) links.push_back({static_cast<std::int64_t>(i), witnessOf[i]});
  }
  return types::mkAlignment(std::move(links), rows, cols);
}

}  // namespace

Alignment alignKeys(KeyList model, KeyList witness) {
  return alignIds(internKeys(model, witness));
}

Alignment alignKeyIds(KeyIdList model, KeyIdList witness, std::uint32_t idCount) {
  return alignIds(denseKeyIds(model, witness, idCount));
}

}  // namespace fendo::logic
