// The suffix order and index of two texts: the suffix array by induced
// sorting, the common prefixes of neighbouring suffixes with the minima of
// their stretches, and wavelet matrices of the suffixes' positions and ranks.
#include "logic/aligner/SuffixIndex.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "utils/InternalError.h"
#include "logic/aligner/BitSplit.h"
#include "logic/aligner/HugePages.h"
#include "logic/aligner/Popcount.h"

namespace fendo::logic::aligner {
namespace {

// How many steps ahead the loops that read at random fetch what they will
// read: far enough to hide a fetch, near enough to stay in the cache.
constexpr Pos kFetchAhead = 16;

// Calls `visit` with a value of the narrowest type that holds `upper`: the
// sort and the common prefixes read the text at random, and a text of few
// keys held so stays in the caches. Up to `Widest`.
template <typename Widest = Pos, typename Visit>
decltype(auto) byNarrowest(std::uint64_t upper, Visit&& visit) {
  if (upper <= std::numeric_limits<std::uint8_t>::max()) return visit(std::uint8_t{});
  if (upper <= std::numeric_limits<std::uint16_t>::max()) return visit(std::uint16_t{});
  if constexpr (!std::is_same_v<Widest, Pos>) {
    if (upper > std::numeric_limits<Pos>::max()) return visit(Widest{});
  }
  return visit(Pos{});
}

template <typename Value>
std::vector<Pos> sortSuffixes(std::span<const Value> text, Pos upper);

// Sorts the suffixes by induced sorting: the suffixes that open a run of
// rising values after falling ones (LMS) are sorted first, from the order of
// the text made of their names, and place every other suffix in turn. The
// text comes packed: each value doubled, plus one where its suffix rises (is
// smaller than the one after it), so that the passes that read at random
// fetch one array, not the values and their bits apart.
template <typename Packed>
std::vector<Pos> sortPacked(const std::vector<Packed>& text, Pos upper) {
  const auto n = static_cast<Pos>(text.size());
  const auto valueOf = [](Packed c) { return static_cast<std::size_t>(c >> 1); };
  const auto rises = [&text](Pos i) { return (text[i] & 1) != 0; };
  // Where each value's bucket starts (falling suffixes come first in it) and
  // where its rising suffixes start.
  std::vector<Pos> bucket(std::size_t{upper} + 2, 0), risingFrom(std::size_t{upper} + 2, 0);
  for (const Packed c : text) {
    if ((c & 1) != 0) {
      ++bucket[valueOf(c) + 1];
    } else {
      ++risingFrom[valueOf(c)];
    }
  }
  for (std::size_t c = 0; c <= upper; ++c) {
    risingFrom[c] += bucket[c];
    bucket[c + 1] += risingFrom[c];
  }
  std::vector<Pos> order(n);
  std::vector<Pos> next(bucket.size());
  const auto induce = [&](const std::vector<Pos>& lms) {
    std::fill(order.begin(), order.end(), kNone);
    std::copy(risingFrom.begin(), risingFrom.end(), next.begin());
    for (const Pos d : lms) order[next[valueOf(text[d])]++] = d;
    std::copy(bucket.begin(), bucket.end(), next.begin());
    order[next[valueOf(text[n - 1])]++] = n - 1;
    // The suffix a few ranks on is most often placed already: its value is
    // fetched ahead.
    const auto fetchAhead = [&](Pos r) {
      const Pos v = order[r];
      if (v != kNone && v >= 1) __builtin_prefetch(text.data() + (v - 1));
    };
    for (Pos r = 0; r < n; ++r) {
      if (r + kFetchAhead < n) fetchAhead(r + kFetchAhead);
      const Pos v = order[r];
      if (v == kNone || v == 0) continue;
      const Packed c = text[v - 1];
      if ((c & 1) == 0) order[next[valueOf(c)]++] = v - 1;
    }
    std::copy(bucket.begin(), bucket.end(), next.begin());
    for (Pos r = n; r-- > 0;) {
      if (r >= kFetchAhead) fetchAhead(r - kFetchAhead);
      const Pos v = order[r];
      if (v == kNone || v == 0) continue;
      const Packed c = text[v - 1];
      if ((c & 1) != 0) order[--next[valueOf(c) + 1]] = v - 1;
    }
  };
  const auto isLms = [&](Pos i) { return i > 0 && rises(i) && !rises(i - 1); };
  std::vector<Pos> lms;
  for (Pos i = 1; i < n; ++i) {
    if (isLms(i)) lms.push_back(i);
  }
  induce(lms);
  if (lms.empty()) return order;
  const auto m = static_cast<Pos>(lms.size());
  // By the types, read with the values, not from an index of the LMS
  // positions.
  std::vector<Pos> sorted;
  sorted.reserve(m);
  for (const Pos v : order) {
    if (isLms(v)) sorted.push_back(v);
  }
  // Equal LMS substrings (from one LMS position to the next, both included)
  // get one name, kept by half the position (LMS positions lie two apart at
  // least) until the names are read in the text's order; the same place
  // holds the substring's end before, so that no scan looks for it.
  std::vector<Pos> nameAt(n / 2 + 1);
  for (Pos k = 0; k + 1 < m; ++k) nameAt[lms[k] / 2] = lms[k + 1];
  nameAt[lms[m - 1] / 2] = n;
  Pos name = 0;
  Pos endL = std::exchange(nameAt[sorted[0] / 2], 0);
  for (Pos k = 1; k < m; ++k) {
    if (k + kFetchAhead < m) __builtin_prefetch(nameAt.data() + sorted[k + kFetchAhead] / 2);
    Pos l = sorted[k - 1], r = sorted[k];
    const Pos endR = nameAt[r / 2];
    // Equal values over equal lengths, ends included, have equal types too.
    bool same = endL - l == endR - r;
    if (same) {
      while (l < endL && text[l] == text[r]) {
        ++l;
        ++r;
      }
      same = l < n && r < n && text[l] == text[r];
    }
    if (!same) ++name;
    nameAt[sorted[k] / 2] = name;
    endL = endR;
  }
  std::vector<Pos> names(m);
  for (Pos k = 0; k < m; ++k) names[k] = nameAt[lms[k] / 2];
  std::vector<Pos>().swap(nameAt);
  std::vector<Pos> namesOrder;
  if (name + 1 == m) {
    namesOrder.resize(m);
    for (Pos k = 0; k < m; ++k) namesOrder[names[k]] = k;
  } else {
    namesOrder = sortSuffixes(std::span<const Pos>(names), name);
  }
  for (Pos k = 0; k < m; ++k) sorted[k] = lms[namesOrder[k]];
  induce(sorted);
  return order;
}

// The suffix array of a text of values in [0, upper], its text packed in the
// narrowest values that hold twice the bound and one.
template <typename Value>
std::vector<Pos> sortSuffixes(std::span<const Value> text, Pos upper) {
  const auto n = static_cast<Pos>(text.size());
  if (n == 0) return {};
  if (n == 1) return {0};
  if (n == 2) return text[0] < text[1] ? std::vector<Pos>{0, 1} : std::vector<Pos>{1, 0};
  return byNarrowest<std::uint64_t>(2 * std::uint64_t{upper} + 1, [&](auto value) {
    using Packed = decltype(value);
    std::vector<Packed> packed(n);
    packed[n - 1] = static_cast<Packed>(static_cast<Packed>(text[n - 1]) * 2);
    for (Pos i = n - 1; i-- > 0;) {
      const bool rising = text[i] == text[i + 1] ? (packed[i + 1] & 1) != 0 : text[i] < text[i + 1];
      packed[i] = static_cast<Packed>(static_cast<Packed>(text[i]) * 2 + (rising ? 1 : 0));
    }
    return sortPacked(packed, upper);
  });
}

// The first of `count` values in [lo, lo + width], or count: sixteen at a
// time, so that the loop is vectorised.
FENDO_VECTOR_CLONES Pos firstInRange(const Pos* values, Pos count, Pos lo, Pos width) {
  Pos k = 0;
  for (; k + 16 <= count; k += 16) {
    bool hit = false;
    for (Pos t = 0; t < 16; ++t) hit |= values[k + t] - lo <= width;
    if (hit) break;
  }
  for (; k < count; ++k) {
    if (values[k] - lo <= width) return k;
  }
  return count;
}

// How far the suffixes at a and b agree, knowing they agree over h values:
// a word of eight bytes compared at a time where the first value that
// differs is the word's lowest.
template <typename Value>
Pos agreeingFrom(std::span<const Value> text, Pos a, Pos b, Pos h) {
  const auto limit = static_cast<Pos>(text.size()) - std::max(a, b);
  if constexpr (std::endian::native == std::endian::little && sizeof(Value) <= 4) {
    constexpr Pos kPerWord = 8 / sizeof(Value);
    for (; h + kPerWord <= limit; h += kPerWord) {
      std::uint64_t x = 0, y = 0;
      std::memcpy(&x, text.data() + a + h, 8);
      std::memcpy(&y, text.data() + b + h, 8);
      if (x != y) return h + static_cast<Pos>(std::countr_zero(x ^ y) / (8 * sizeof(Value)));
    }
  }
  while (h < limit && text[a + h] == text[b + h]) ++h;
  return h;
}

// Every kSampled-th position's prefix bounds the next positions' from below
// (from a suffix to the next shorter one it shrinks by at most one).
constexpr Pos kSampled = 8;

// The common prefix of each rank's suffix and the one before it (0 at rank
// 0), from the samples' prefixes: those first, in the text's order, each
// from the last one's less kSampled, then every rank's in the order, from
// its position's sample less the steps between them. Past the caches only
// the text and the samples (an eighth of the positions) are read at random;
// the order is read and the prefixes written one after another.
template <typename Value>
std::vector<Pos> commonPrefixes(std::span<const Value> text, const std::vector<Pos>& order) {
  const auto n = static_cast<Pos>(order.size());
  std::vector<Pos> common(n, 0);
  if (n < 2) return common;
  // First each sample's neighbour before it in the order, then its prefix.
  std::vector<Pos> sampled((n - 1) / kSampled + 1, kNone);
  for (Pos r = 1; r < n; ++r) {
    if (order[r] % kSampled == 0) sampled[order[r] / kSampled] = order[r - 1];
  }
  const auto count = static_cast<Pos>(sampled.size());
  for (Pos k = 0, h = 0; k < count; ++k) {
    if (k + kFetchAhead < count && sampled[k + kFetchAhead] != kNone) {
      __builtin_prefetch(text.data() + sampled[k + kFetchAhead]);
    }
    const Pos before = sampled[k];
    h = before == kNone ? 0 : agreeingFrom(text, k * kSampled, before, h);
    sampled[k] = h;
    h = h > kSampled ? h - kSampled : 0;
  }
  for (Pos r = 1; r < n; ++r) {
    if (r + kFetchAhead < n) {
      const Pos ahead = order[r + kFetchAhead];
      __builtin_prefetch(sampled.data() + ahead / kSampled);
      __builtin_prefetch(text.data() + ahead);
    }
    const Pos p = order[r];
    const Pos steps = p % kSampled, known = sampled[p / kSampled];
    common[r] = agreeingFrom(text, p, order[r - 1], known > steps ? known - steps : 0);
  }
  return common;
}

// Both ways into the sort refuse what it cannot order: a text whose
// positions do not fit Pos, or a value past its bound.
void requireSortable(std::size_t length, bool valuesFit) {
  if (length >= kNone) throw utils::InternalError("Text too long for a suffix array");
  if (!valuesFit) throw utils::InternalError("Suffix array value above its bound");
}

}  // namespace

std::vector<Pos> suffixArray(std::span<const Pos> text, Pos upper) {
  requireSortable(text.size(), std::all_of(text.begin(), text.end(),
                                           [upper](Pos value) { return value <= upper; }));
  return sortSuffixes(text, upper);
}

// The model, a separator found nowhere else, then the witness, its keys of
// no model key as one more value: a model suffix shares no prefix past the
// model's end with a witness suffix, nor one that holds such a key.
template <typename Value>
void SuffixOrder::build(const Windows& keys) {
  const Pos absent = keys.count, separator = keys.count + 1;
  std::vector<Value> text(std::size_t{witnessStart_} + keys.witness.size());
  std::transform(keys.model.begin(), keys.model.end(), text.begin(),
                 [](Pos key) { return static_cast<Value>(key); });
  text[rows_] = static_cast<Value>(separator);
  std::transform(keys.witness.begin(), keys.witness.end(), text.begin() + witnessStart_,
                 [absent](Pos key) { return static_cast<Value>(key == kNone ? absent : key); });
  const auto n = static_cast<Pos>(text.size());
  order_ = sortSuffixes(std::span<const Value>(text), separator);
  // The ranks go to positions at random: past the caches each write misses,
  // so the places a few steps on are fetched ahead.
  rank_.resize(n);
  for (Pos r = 0; r < n; ++r) {
    if (r + kFetchAhead < n) __builtin_prefetch(rank_.data() + order_[r + kFetchAhead], 1);
    rank_[order_[r]] = r;
  }
  common_ = commonPrefixes(std::span<const Value>(text), order_);
}

SuffixOrder::SuffixOrder(const Windows& keys)
    : rows_(static_cast<Pos>(keys.model.size())), witnessStart_(rows_ + 1) {
  const Pos separator = keys.count + 1;
  // The text's values are narrowed to what holds the separator: a key at or
  // past the count would wrap onto another key.
  const auto fits = [&keys](Pos key) { return key < keys.count; };
  requireSortable(std::size_t{witnessStart_} + keys.witness.size(),
                  std::all_of(keys.model.begin(), keys.model.end(), fits) &&
                      std::all_of(keys.witness.begin(), keys.witness.end(),
                                  [&fits](Pos key) { return key == kNone || fits(key); }));
  byNarrowest(separator, [&](auto value) { build<decltype(value)>(keys); });
  const auto n = static_cast<Pos>(common_.size());
  // Block b's minimum lets a stretch of ranks grow over the whole block:
  // from rank (b+1)·kBlock down to b·kBlock, or up the other way.
  const Pos blocks = (n - 1) / kBlock;
  std::vector<Pos> whole(blocks);
  for (Pos b = 0; b < blocks; ++b) {
    const auto from = common_.begin() + std::ptrdiff_t{b} * kBlock + 1;
    whole[b] = *std::min_element(from, from + kBlock);
  }
  blockMinima_.push_back(std::move(whole));
  for (Pos width = 1; 2 * std::size_t{width} <= blocks; width *= 2) {
    const std::vector<Pos>& below = blockMinima_.back();
    std::vector<Pos> level(blocks - 2 * width + 1);
    for (Pos k = 0; k < level.size(); ++k) level[k] = std::min(below[k], below[k + width]);
    blockMinima_.push_back(std::move(level));
  }
}

// A maximal run of L links or more starts at a model and a witness suffix
// that share L keys and whose keys before differ (or open a text); where
// those agree, the suffixes one before share L + 1. So the runs of L or more
// are the pairs sharing L less those sharing L + 1, and the pairs sharing L
// are those of the stretches of ranks sharing L: each stretch of the common
// prefixes (lcp interval) counts its model times its witness suffixes for
// the lengths above its enclosing one's, up to its own.
std::vector<std::uint64_t> SuffixOrder::runsByLength() const {
  const auto n = static_cast<Pos>(order_.size());
  const Pos longest = n == 0 ? 0 : *std::max_element(common_.begin(), common_.end());
  // Pairs sharing L keys, by differences: pairs[L] - pairs[L - 1], modulo
  // 2^64 (the pairs themselves are fewer).
  std::vector<std::uint64_t> change(std::size_t{longest} + 3, 0);
  struct Stretch {
    Pos shared;
    std::uint64_t model, witness;
  };
  // The stretches open at rank r, each with the suffixes counted in it so
  // far; the suffix before r and the stretches that close at r go into the
  // innermost one left open, or one that opens at r.
  std::vector<Stretch> open{{0, 0, 0}};
  for (Pos r = 0; r <= n; ++r) {
    const Pos shared = r == 0 || r == n ? 0 : common_[r];
    Stretch closed{0, 0, 0};
    if (r > 0) {
      const Pos p = order_[r - 1];
      closed.model = p < rows_ ? 1 : 0;
      closed.witness = p >= witnessStart_ ? 1 : 0;
    }
    while (open.back().shared > shared) {
      Stretch top = open.back();
      open.pop_back();
      top.model += closed.model;
      top.witness += closed.witness;
      const Pos enclosing = std::max(shared, open.back().shared);
      const std::uint64_t pairs = top.model * top.witness;
      change[enclosing + std::size_t{1}] += pairs;
      change[top.shared + std::size_t{1}] -= pairs;
      closed = top;
    }
    if (open.back().shared < shared) {
      open.push_back({shared, closed.model, closed.witness});
    } else {
      open.back().model += closed.model;
      open.back().witness += closed.witness;
    }
  }
  std::vector<std::uint64_t> pairs(change.size(), 0);
  std::uint64_t sum = 0;
  for (std::size_t len = 0; len < change.size(); ++len) pairs[len] = sum += change[len];
  std::vector<std::uint64_t> runs(std::size_t{longest} + 2, 0);
  for (std::size_t len = 1; len < runs.size(); ++len) runs[len] = pairs[len] - pairs[len + 1];
  // Suffixes of one text may share more than any two of both do.
  while (runs.size() > 2 && runs[runs.size() - 2] == 0) runs.pop_back();
  return runs;
}

// A maximal run of `length` or more starts at a model and a witness suffix
// that share `length` keys and whose keys before differ (or open a text).
// In each stretch of ranks sharing `length` the witness suffixes are put in
// order of their keys before, and each model suffix pairs with all of them
// but those of its own key before.
std::vector<RunStart> SuffixOrder::runStarts(Pos length, const Windows& keys) const {
  const auto n = static_cast<Pos>(order_.size());
  if (length == 0) throw utils::InternalError("Run starts asked for runs of no length");
  if (!madeFrom(keys)) {
    throw utils::InternalError("Run starts asked over keys the suffix order was not made from");
  }
  std::vector<RunStart> starts;
  std::vector<Pos> models;
  std::vector<std::pair<Pos, Pos>> witnesses;  // (key before, kNone for none; position)
  // A stretch opens one rank before the first from `from` on that shares
  // `length` with the rank before it: where few runs are that long, a scan
  // passes over most ranks.
  for (Pos from = 1; from < n;) {
    const Pos lo = from + firstInRange(common_.data() + from, n - from, length, kNone - length) - 1;
    if (lo + 1 >= n) break;
    Pos hi = lo + 2;
    while (hi < n && common_[hi] >= length) ++hi;
    from = hi + 1;
    models.clear();
    witnesses.clear();
    for (Pos r = lo; r < hi; ++r) {
      const Pos p = order_[r];
      if (p < rows_) {
        models.push_back(p);
      } else if (p >= witnessStart_) {
        const Pos j = p - witnessStart_;
        witnesses.emplace_back(j == 0 ? kNone : keys.witness[j - 1], j);
      }
    }
    if (!models.empty() && !witnesses.empty()) {
      std::sort(witnesses.begin(), witnesses.end());
      // A model key is never kNone: only a text's start is unlike all keys.
      for (const Pos i : models) {
        auto sameFrom = witnesses.end(), sameTo = witnesses.end();
        if (i > 0) {
          const Pos key = keys.model[i - 1];
          sameFrom = std::lower_bound(witnesses.begin(), witnesses.end(), std::pair{key, Pos{0}});
          sameTo = std::upper_bound(sameFrom, witnesses.end(), std::pair{key, kNone});
        }
        for (auto w = witnesses.begin(); w != sameFrom; ++w) starts.push_back({i, w->second});
        for (auto w = sameTo; w != witnesses.end(); ++w) starts.push_back({i, w->second});
      }
    }
  }
  std::sort(starts.begin(), starts.end());
  return starts;
}

bool SuffixOrder::madeFrom(const Windows& keys) const {
  return keys.model.size() == rows_ && keys.witness.size() == order_.size() - witnessStart_;
}

// Each stretch of ranks sharing `length` keys is one window; the model's
// windows in it are numbered first, one number a gap, then its witness
// windows take the number of their gap.
Windows SuffixOrder::windowsOf(Pos length, const std::vector<Gap>* within) const {
  const auto n = static_cast<Pos>(order_.size());
  const Pos cols = n - witnessStart_;
  Windows out;
  out.model.assign(rows_, kNone);
  out.witness.assign(cols, kNone);
  // The gap of each text position that starts a window, kNone elsewhere;
  // over the whole texts, only their ends start none.
  std::vector<Pos> gapAt;
  if (within != nullptr) {
    gapAt.assign(n, kNone);
    forEachStretch(rows_, length, within, true, [&](Pos from, Pos to, Pos g) {
      std::fill(gapAt.begin() + from, gapAt.begin() + to, g);
    });
    forEachStretch(cols, length, within, false, [&](Pos from, Pos to, Pos g) {
      std::fill(gapAt.begin() + witnessStart_ + from, gapAt.begin() + witnessStart_ + to, g);
    });
  }
  const auto gapOf = [&](Pos p) {
    if (within != nullptr) return gapAt[p];
    const std::size_t end = std::size_t{p} + length;
    return (p < rows_ ? end <= rows_ : p >= witnessStart_ && end <= n) ? Pos{0} : kNone;
  };
  const std::size_t gaps = within == nullptr ? 1 : within->size();
  std::vector<Pos> stretchOf(gaps, kNone), idOf(gaps, kNone);
  for (Pos lo = 0; lo < n;) {
    Pos hi = lo + 1;
    while (hi < n && common_[hi] >= length) ++hi;
    for (Pos r = lo; r < hi; ++r) {
      const Pos p = order_[r], g = gapOf(p);
      if (p >= rows_ || g == kNone) continue;
      if (stretchOf[g] != lo) {
        stretchOf[g] = lo;
        idOf[g] = out.count++;
      }
      out.model[p] = idOf[g];
    }
    for (Pos r = lo; r < hi && hi - lo > 1; ++r) {
      const Pos p = order_[r], g = gapOf(p);
      if (p < witnessStart_ || g == kNone || stretchOf[g] != lo) continue;
      out.witness[p - witnessStart_] = idOf[g];
      ++out.shared;
    }
    lo = hi;
  }
  return out;
}

Pos SuffixOrder::agreement(Pos i, Pos j) const {
  const Pos a = rank_[i], b = rank_[witnessStart_ + j];
  return a < b ? sharedBetween(a, b) : sharedBetween(b, a);
}

// Rank by rank to a block's edge, over whole blocks by two minima of a
// power of two of them, then rank by rank again.
Pos SuffixOrder::sharedBetween(Pos a, Pos b) const {
  Pos shared = kNone, r = a + 1;  // the pair of ranks r-1 and r
  for (; r <= b && (r - 1) % kBlock != 0; ++r) shared = std::min(shared, common_[r]);
  const Pos whole = r <= b ? (b - r + 1) / kBlock : 0;
  if (whole > 0) {
    const Pos first = (r - 1) / kBlock;
    const auto t = static_cast<std::size_t>(std::bit_width(whole) - 1);
    shared = std::min({shared, blockMinima_[t][first], blockMinima_[t][first + whole - (Pos{1} << t)]});
    r += whole * kBlock;
  }
  for (; r <= b; ++r) shared = std::min(shared, common_[r]);
  return shared;
}

// Rank by rank to a block's edge, over whole blocks by their minima, then
// rank by rank again inside the block where the stretch ends.
void SuffixOrder::sharingRanks(Pos rank, Pos len, Pos& lo, Pos& hi) const {
  const auto n = static_cast<Pos>(common_.size());
  lo = hi = rank;
  while (lo % kBlock != 0 && common_[lo] >= len) --lo;
  if (lo % kBlock == 0) {
    Pos block = lo / kBlock;
    for (std::size_t t = blockMinima_.size(); t-- > 0;) {
      const Pos width = Pos{1} << t;
      if (block >= width && blockMinima_[t][block - width] >= len) block -= width;
    }
    lo = block * kBlock;
    while (lo > 0 && common_[lo] >= len) --lo;
  }
  while (hi % kBlock != 0 && hi + 1 < n && common_[hi + 1] >= len) ++hi;
  if (hi % kBlock == 0) {
    const auto blocks = static_cast<Pos>(blockMinima_.empty() ? 0 : blockMinima_.front().size());
    Pos block = hi / kBlock;
    for (std::size_t t = blockMinima_.size(); t-- > 0;) {
      const Pos width = Pos{1} << t;
      if (std::size_t{block} + width <= blocks && blockMinima_[t][block] >= len) block += width;
    }
    hi = block * kBlock;
    while (hi + 1 < n && common_[hi + 1] >= len) ++hi;
  }
}

SuffixIndex::SuffixIndex(const Windows& keys)
    : SuffixIndex(std::make_unique<const SuffixOrder>(keys)) {}

SuffixIndex::SuffixIndex(std::unique_ptr<const SuffixOrder> own)
    : own_(std::move(own)), suffixes_(*own_) {
  buildMatrices(kLevels);
}

// A level's values are those of a matrix without their dropped bits.
static_assert(SuffixIndex::kLevels <= std::numeric_limits<LevelValue>::digits);

SuffixIndex::SuffixIndex(const SuffixOrder& order, unsigned levels) : suffixes_(order) {
  if (levels == 0) throw utils::InternalError("A suffix index asked for matrices of no level");
  buildMatrices(std::min(levels, kLevels));
}

// The second matrix builds in the first's room: fresh memory costs its
// first touch.
void SuffixIndex::buildMatrices(unsigned levels) {
  const unsigned height = heightOf(suffixes_);
  dropped_ = height > levels ? height - levels : 0;
  WaveletMatrix::Scratch scratch;
  positions_ = WaveletMatrix(suffixes_.order_, dropped_, height - dropped_, scratch);
  ranks_ = WaveletMatrix(suffixes_.rank_, dropped_, height - dropped_, scratch);
}

unsigned SuffixIndex::heightOf(const SuffixOrder& order) {
  const auto n = static_cast<Pos>(order.order_.size());
  return std::max(1U, static_cast<unsigned>(std::bit_width(n - 1)));
}

FENDO_POPCOUNT_CLONES void SuffixIndex::WaveletMatrix::countOnesBefore(std::span<Word> words) {
  for (std::size_t w = 1; w < words.size(); ++w) {
    words[w].onesBefore = words[w - 1].onesBefore + static_cast<Pos>(std::popcount(words[w - 1].bits));
  }
}

SuffixIndex::WaveletMatrix::WaveletMatrix(std::span<const Pos> source, unsigned dropped,
                                          unsigned height, Scratch& scratch)
    : stride_(static_cast<Pos>(source.size() / 64 + 1)),
      words_(hugeVector<Word>(std::size_t{stride_} * height, Word{0, 0})) {
  const auto n = static_cast<Pos>(source.size());
  std::vector<LevelValue>& values = scratch.values;
  std::vector<LevelValue>& ones = scratch.ones;
  if (values.size() < n) values.resize(n);
  if (ones.size() < n + kSplitSlack) ones.resize(n + kSplitSlack);
  const std::span<LevelValue> live(values.data(), n);
  std::vector<std::uint64_t> bits(stride_, 0);
  std::transform(source.begin(), source.end(), values.begin(),
                 [dropped](Pos value) { return static_cast<LevelValue>(value >> dropped); });
  for (unsigned level = 0; level < height; ++level) {
    const Pos zeros = splitByBit(live, ones.data(), height - 1 - level, bits.data());
    std::copy(ones.begin(), ones.begin() + (n - zeros), values.begin() + zeros);
    const std::span<Word> words(words_.data() + std::size_t{stride_} * level, stride_);
    for (Pos w = 0; w < stride_; ++w) words[w].bits = bits[w];
    countOnesBefore(words);
    zeros_.push_back(zeros);
  }
}

FENDO_INLINE void SuffixIndex::WaveletMatrix::split(unsigned level, Pos& lo, Pos& hi,
                                                     Pos& oneLo, Pos& oneHi) const {
  const Word* words = words_.data() + std::size_t{stride_} * level;
  const Word& wordLo = words[lo / 64];
  const Word& wordHi = words[hi / 64];
  const std::uint64_t belowLo = wordLo.bits & ((std::uint64_t{1} << (lo % 64)) - 1);
  const std::uint64_t belowHi = wordHi.bits & ((std::uint64_t{1} << (hi % 64)) - 1);
  const Pos zeroLo = lo - wordLo.onesBefore - static_cast<Pos>(std::popcount(belowLo));
  const Pos zeroHi = hi - wordHi.onesBefore - static_cast<Pos>(std::popcount(belowHi));
  oneLo = zeros_[level] + lo - zeroLo;
  oneHi = zeros_[level] + hi - zeroHi;
  lo = zeroLo;
  hi = zeroHi;
}

// One level down by the nearest branch that holds a value: the zeros for
// the least, the ones for the greatest.
template <bool kLeast>
FENDO_INLINE void SuffixIndex::WaveletMatrix::freeStep(unsigned level, Pos& lo, Pos& hi,
                                                       Pos& prefix) const {
  Pos oneLo = 0, oneHi = 0;
  split(level, lo, hi, oneLo, oneHi);
  if (kLeast ? lo == hi : oneLo < oneHi) {
    lo = oneLo;
    hi = oneHi;
    prefix |= Pos{1} << (zeros_.size() - 1 - level);
  }
}

// Descends the matrix: while the value's top bits equal those of `bound`
// (tight), by bound's bit, keeping the deepest branch beyond it (greater for
// the least, smaller for the greatest) that holds a value; where the tight
// path runs dry, from that branch down by the nearest branch that holds one.
// The least and the greatest beyond share the tight path.
template <bool kLeast, bool kGreatest>
FENDO_INLINE void SuffixIndex::WaveletMatrix::nearest(Pos lo, Pos hi, Pos bound, bool withBound,
                                                      Pos& least, Pos& greatest) const {
  const auto height = static_cast<unsigned>(zeros_.size());
  struct Branch {
    Pos lo = 0, hi = 0, prefix = 0;
    unsigned level = 0;  // 0: none
  } above, below;
  Pos prefix = 0;
  for (unsigned level = 0; level < height && lo < hi; ++level) {
    const Pos one = Pos{1} << (height - 1 - level);
    Pos oneLo = 0, oneHi = 0;
    split(level, lo, hi, oneLo, oneHi);
    if ((bound & one) == 0) {
      if (kLeast && oneLo < oneHi) above = {oneLo, oneHi, prefix | one, level + 1};
    } else {
      if (kGreatest && lo < hi) below = {lo, hi, prefix, level + 1};
      lo = oneLo;
      hi = oneHi;
      prefix |= one;
    }
  }
  if (withBound && lo < hi) {
    least = greatest = bound;
    return;
  }
  // Both free descents a level at a time, so that their fetches overlap.
  const bool up = kLeast && above.level != 0, down = kGreatest && below.level != 0;
  for (unsigned level = std::min(up ? above.level : height, down ? below.level : height);
       level < height; ++level) {
    if (up && level >= above.level) freeStep<true>(level, above.lo, above.hi, above.prefix);
    if (down && level >= below.level) freeStep<false>(level, below.lo, below.hi, below.prefix);
  }
  if (kLeast) least = up ? above.prefix : kNone;
  if (kGreatest) greatest = down ? below.prefix : kNone;
}

// The searches count ones at every level of their descents.
FENDO_POPCOUNT_CLONES Pos SuffixIndex::WaveletMatrix::leastFrom(Pos lo, Pos hi, Pos low) const {
  Pos least = kNone, unused = kNone;
  nearest<true, false>(lo, hi, low, true, least, unused);
  return least;
}

FENDO_POPCOUNT_CLONES void SuffixIndex::WaveletMatrix::around(Pos lo, Pos hi, Pos bound,
                                                              Pos& above, Pos& below) const {
  nearest<true, true>(lo, hi, bound, false, above, below);
}

namespace {

// The nearest suffixes of one text met in the order so far: the last, and
// the last whose key before differs from the last one's, each with the
// prefix it shares with the suffix at hand. The nearest whose key before
// differs from any given key is one of the two.
class NearestTwo {
 public:
  // Past the common prefix of the next pair of neighbours.
  void pass(Pos common) {
    lastShares_ = std::min(lastShares_, common);
    otherShares_ = std::min(otherShares_, common);
  }
  void meet(Pos keyBefore) {
    if (keyBefore != lastKey_) otherShares_ = lastShares_;
    lastKey_ = keyBefore;
    lastShares_ = kNone;
  }
  [[nodiscard]] Pos shares() const { return lastShares_; }
  // What the nearest whose key before is not `keyBefore` shares.
  [[nodiscard]] Pos sharesOpening(Pos keyBefore) const {
    return lastKey_ != keyBefore ? lastShares_ : otherShares_;
  }

 private:
  Pos lastKey_ = kNone;
  Pos lastShares_ = 0, otherShares_ = 0;
};

}  // namespace

// The longest prefix that a suffix of one text shares with one of the other
// is shared with the nearest such suffix in the order, before or after it:
// one pass each way over the ranks, the second giving each position its own.
// The opening ones likewise, with the nearest whose key before differs.
SuffixIndex::Reaches SuffixIndex::reaches(const Windows& keys) const {
  const std::vector<Pos>& order = suffixes_.order_;
  const std::vector<Pos>& common = suffixes_.common_;
  const Pos rows = suffixes_.rows_, witnessStart = suffixes_.witnessStart_;
  const auto n = static_cast<Pos>(order.size());
  if (!suffixes_.madeFrom(keys)) {
    throw utils::InternalError("Reaches asked over keys the suffix order was not made from");
  }
  // The key before each suffix, by rank: a text's start and a witness key of
  // no model key are unlike any key and each other (the separator's is
  // never read), numbered after the keys in the narrowest values that hold
  // them. Laid out by position first, so that the one read at random is of
  // one small array, fetched ahead.
  const std::vector<Pos> keyBefore = byNarrowest(keys.count + 2, [&](auto value) {
    using Value = decltype(value);
    const auto absent = static_cast<Value>(keys.count);
    const auto witnessOpens = static_cast<Value>(keys.count + 1);
    const auto start = static_cast<Value>(keys.count + 2);
    std::vector<Value> byPosition(n);
    byPosition[0] = start;
    std::transform(keys.model.begin(), keys.model.end(), byPosition.begin() + 1,
                   [](Pos key) { return static_cast<Value>(key); });
    if (witnessStart < n) {
      byPosition[witnessStart] = witnessOpens;
      std::transform(keys.witness.begin(), keys.witness.end() - 1,
                     byPosition.begin() + witnessStart + 1,
                     [absent](Pos key) { return key == kNone ? absent : static_cast<Value>(key); });
    }
    std::vector<Pos> byRank(n);
    for (Pos r = 0; r < n; ++r) {
      if (r + kFetchAhead < n) __builtin_prefetch(byPosition.data() + order[r + kFetchAhead]);
      byRank[r] = byPosition[order[r]];
    }
    return byRank;
  });
  // Before: what each rank shares with the nearest suffixes of the other
  // text before it (0 before one).
  std::vector<Pos> before(n), openingBefore(n);
  NearestTwo model, witness;
  for (Pos r = 0; r < n; ++r) {
    model.pass(common[r]);
    witness.pass(common[r]);
    const Pos p = order[r];
    if (p < rows) {
      before[r] = witness.shares();
      openingBefore[r] = witness.sharesOpening(keyBefore[r]);
      model.meet(keyBefore[r]);
    } else if (p >= witnessStart) {
      before[r] = model.shares();
      openingBefore[r] = model.sharesOpening(keyBefore[r]);
      witness.meet(keyBefore[r]);
    }
  }
  const Pos cols = n - witnessStart;
  Reaches out{std::vector<Reaches::From>(rows), std::vector<Reaches::From>(cols)};
  model = witness = NearestTwo{};
  for (Pos r = n; r-- > 0;) {
    if (r >= kFetchAhead) {
      const Pos ahead = order[r - kFetchAhead];
      if (ahead < rows) {
        __builtin_prefetch(out.model.data() + ahead, 1);
      } else if (ahead >= witnessStart) {
        __builtin_prefetch(out.witness.data() + (ahead - witnessStart), 1);
      }
    }
    if (r + 1 < n) {
      model.pass(common[r + 1]);
      witness.pass(common[r + 1]);
    }
    const Pos p = order[r];
    if (p < rows) {
      const Pos opening = std::max(openingBefore[r], witness.sharesOpening(keyBefore[r]));
      out.model[p] = {std::max(before[r], witness.shares()), opening};
      model.meet(keyBefore[r]);
    } else if (p >= witnessStart) {
      const Pos opening = std::max(openingBefore[r], model.sharesOpening(keyBefore[r]));
      out.witness[p - witnessStart] = {std::max(before[r], model.shares()), opening};
      witness.meet(keyBefore[r]);
    }
  }
  return out;
}

namespace {

// The least of `count` ranks above `rank` (kNone for none) and the greatest
// below it; `any` tells whether one is below.
FENDO_VECTOR_CLONES void ranksAround(const Pos* ranks, Pos count, Pos rank, Pos& above, Pos& below,
                                     bool& any) {
  Pos least = kNone, greatest = 0;
  Pos seen = 0;
  for (Pos k = 0; k < count; ++k) {
    const Pos r = ranks[k];
    least = std::min(least, r > rank ? r : kNone);
    greatest = std::max(greatest, r < rank ? r : 0);
    seen |= r < rank ? 1 : 0;
  }
  above = least;
  below = greatest;
  any = seen != 0;
}

// The first of values [begin, end) in [lo, lo + width], or kNone.
Pos firstWithin(const Pos* values, Pos begin, Pos end, Pos lo, Pos width) {
  if (begin >= end) return kNone;
  const Pos k = firstInRange(values + begin, end - begin, lo, width);
  return k == end - begin ? kNone : begin + k;
}

// The last of them, or kNone.
Pos lastWithin(const Pos* values, Pos begin, Pos end, Pos lo, Pos width) {
  for (Pos k = end; k-- > begin;) {
    if (values[k] - lo <= width) return k;
  }
  return kNone;
}

}  // namespace

Pos SuffixIndex::firstSharing(Pos rank, Pos len, Pos from, Pos to) const {
  Pos lo = 0, hi = 0;
  suffixes_.sharingRanks(rank, len, lo, hi);
  if (from <= to && to - from < kScanned) {
    return firstWithin(suffixes_.rank_.data(), from, to + 1, lo, hi - lo);
  }
  return firstRankedFrom(lo, hi, from, to);
}

Pos SuffixIndex::bucketEnd(Pos bucket) const {
  const std::uint64_t end = (std::uint64_t{bucket} + 1) << dropped_;
  return static_cast<Pos>(std::min<std::uint64_t>(suffixes_.order_.size(), end));
}

// What is left of from's bucket is read first, then the first bucket after
// it that holds such a position, which the matrix finds.
Pos SuffixIndex::firstRankedFrom(Pos lo, Pos hi, Pos from, Pos to) const {
  const Pos* ranks = suffixes_.rank_.data();
  const Pos bucket = from >> dropped_, end = bucketEnd(bucket);
  const Pos p = firstWithin(ranks, from, std::min(end, to + 1), lo, hi - lo);
  if (p != kNone || end > to) return p;
  const Pos next = positions_.leastFrom(lo, hi + 1, bucket + 1);
  if (next == kNone) return kNone;
  return firstWithin(ranks, next << dropped_, std::min(bucketEnd(next), to + 1), lo, hi - lo);
}

// The nearest ranks above and below `rank` among the positions [from, to]:
// read one by one where they are few; else those of the rank's own bucket
// first, and the matrix finds the nearest buckets beyond it that hold such
// positions.
void SuffixIndex::nearestRanks(Pos rank, Pos from, Pos to, Pos& after, Pos& before) const {
  if (to - from < kScanned) {
    Pos below = 0;
    bool any = false;
    ranksAround(suffixes_.rank_.data() + from, to - from + 1, rank, after, below, any);
    before = any ? below : kNone;
    return;
  }
  const Pos* order = suffixes_.order_.data();
  const Pos bucket = rank >> dropped_, width = to - from;
  after = firstWithin(order, rank + 1, bucketEnd(bucket), from, width);
  before = lastWithin(order, bucket << dropped_, rank, from, width);
  if (after != kNone && before != kNone) return;
  Pos above = kNone, below = kNone;
  ranks_.around(from, to + 1, bucket, above, below);
  if (after == kNone && above != kNone) {
    after = firstWithin(order, above << dropped_, bucketEnd(above), from, width);
  }
  if (before == kNone && below != kNone) {
    before = lastWithin(order, below << dropped_, bucketEnd(below), from, width);
  }
}

// Halving between a length that fits (or one below the least) and one
// above the longest that can.
template <typename Fits>
Pos SuffixIndex::longestFitting(Pos fitting, Pos most, Fits fits) {
  if (fits(most) != kNone) return most;
  Pos fails = most;
  while (fails - fitting > 1) {
    const Pos len = fitting + (fails - fitting) / 2;
    (fits(len) != kNone ? fitting : fails) = len;
  }
  return fitting;
}

// The suffixes of the range nearest the suffix in the order share the
// longest prefix with it; most often the one that does has room for a run of
// that length before the range ends, else the lengths below are searched.
// Where the run falls short of `most`, the searches that miss a bound need
// not know where it starts.
Reach SuffixIndex::longestFrom(Pos rank, Pos room, Pos lo, Pos end, Pos most, Pos least) const {
  if (least == 0) throw utils::InternalError("A run searched for without a least length");
  if (end < lo + least) return {};
  const Pos wanted = most;
  most = std::min({most, room, end - lo});
  if (most < least) return {};
  Pos after = kNone, before = kNone;
  nearestRanks(rank, lo, end - least, after, before);
  const Pos afterShares = after == kNone ? 0 : suffixes_.sharedBetween(rank, after);
  const Pos beforeShares = before == kNone ? 0 : suffixes_.sharedBetween(before, rank);
  Pos len = std::min(most, std::max(afterShares, beforeShares));
  if (len < least) return {};
  const auto fits = [&](Pos length) { return firstSharing(rank, length, lo, end - length); };
  const auto roomAt = [&](Pos r, Pos shares) {
    return shares >= len && suffixes_.order_[r] + len <= end;
  };
  if (!roomAt(after, afterShares) && !roomAt(before, beforeShares)) {
    // The nearest suffixes' runs cut at the range's end fit, often the
    // longest that does.
    Pos fitting = least - 1;
    for (const auto& [r, shares] : {std::pair{after, afterShares}, std::pair{before, beforeShares}}) {
      if (r != kNone) fitting = std::max(fitting, std::min({len, shares, end - suffixes_.order_[r]}));
    }
    len = longestFitting(fitting, len, fits);
    if (len < least) return {};
  }
  return {len, len == wanted ? fits(len) : kNone};
}

Reach SuffixIndex::fromRow(Pos i, const Gap& gap, Pos most, Pos least) const {
  const Pos witnessStart = suffixes_.witnessStart_;
  const Reach reach = longestFrom(suffixes_.rank_[i], gap.r1 - i, witnessStart + gap.c0,
                                  witnessStart + gap.c1, most, least);
  return reach.at == kNone ? reach : Reach{reach.len, reach.at - witnessStart};
}

Reach SuffixIndex::fromColumn(Pos j, const Gap& gap, Pos most, Pos least) const {
  return longestFrom(suffixes_.rank_[suffixes_.witnessStart_ + j], gap.c1 - j, gap.r0, gap.r1, most,
                     least);
}

}  // namespace fendo::logic::aligner
