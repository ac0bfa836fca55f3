// The suffix index of two texts: the suffix array by induced sorting, the
// common prefixes of neighbouring suffixes with the minima of their
// stretches, and a wavelet matrix of the suffixes' positions.
#include "logic/SuffixIndex.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "utils/InternalError.h"

namespace fendo::logic::aligner {
namespace {

// Sorts the suffixes by induced sorting: the suffixes that open a run of
// rising values after falling ones (LMS) are sorted first, from the order of
// the text made of their names, and place every other suffix in turn.
std::vector<Pos> sortSuffixes(std::span<const Pos> text, Pos upper) {
  const auto n = static_cast<Pos>(text.size());
  if (n == 0) return {};
  if (n == 1) return {0};
  if (n == 2) return text[0] < text[1] ? std::vector<Pos>{0, 1} : std::vector<Pos>{1, 0};
  // rising[i]: the suffix at i is smaller than the one after it.
  std::vector<bool> rising(n, false);
  for (Pos i = n - 1; i-- > 0;) {
    rising[i] = text[i] == text[i + 1] ? rising[i + 1] : text[i] < text[i + 1];
  }
  // Where each value's bucket starts (falling suffixes come first in it) and
  // where its rising suffixes start.
  std::vector<Pos> bucket(std::size_t{upper} + 2, 0), risingFrom(std::size_t{upper} + 2, 0);
  for (Pos i = 0; i < n; ++i) {
    if (rising[i]) {
      ++bucket[text[i] + std::size_t{1}];
    } else {
      ++risingFrom[text[i]];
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
    for (const Pos d : lms) order[next[text[d]]++] = d;
    std::copy(bucket.begin(), bucket.end(), next.begin());
    order[next[text[n - 1]]++] = n - 1;
    for (Pos r = 0; r < n; ++r) {
      const Pos v = order[r];
      if (v != kNone && v >= 1 && !rising[v - 1]) order[next[text[v - 1]]++] = v - 1;
    }
    std::copy(bucket.begin(), bucket.end(), next.begin());
    for (Pos r = n; r-- > 0;) {
      const Pos v = order[r];
      if (v != kNone && v >= 1 && rising[v - 1]) order[--next[text[v - 1] + std::size_t{1}]] = v - 1;
    }
  };
  std::vector<Pos> lmsIndex(n, kNone);
  std::vector<Pos> lms;
  for (Pos i = 1; i < n; ++i) {
    if (!rising[i - 1] && rising[i]) {
      lmsIndex[i] = static_cast<Pos>(lms.size());
      lms.push_back(i);
    }
  }
  induce(lms);
  if (lms.empty()) return order;
  const auto m = static_cast<Pos>(lms.size());
  std::vector<Pos> sorted;
  sorted.reserve(m);
  for (const Pos v : order) {
    if (lmsIndex[v] != kNone) sorted.push_back(v);
  }
  // Equal LMS substrings (from one LMS position to the next, both included)
  // get one name.
  std::vector<Pos> names(m);
  Pos name = 0;
  names[lmsIndex[sorted[0]]] = 0;
  for (Pos k = 1; k < m; ++k) {
    Pos l = sorted[k - 1], r = sorted[k];
    const Pos endL = lmsIndex[l] + 1 < m ? lms[lmsIndex[l] + 1] : n;
    const Pos endR = lmsIndex[r] + 1 < m ? lms[lmsIndex[r] + 1] : n;
    bool same = endL - l == endR - r;
    if (same) {
      while (l < endL && text[l] == text[r]) {
        ++l;
        ++r;
      }
      same = l < n && r < n && text[l] == text[r];
    }
    if (!same) ++name;
    names[lmsIndex[sorted[k]]] = name;
  }
  std::vector<Pos> namesOrder;
  if (name + 1 == m) {
    namesOrder.resize(m);
    for (Pos k = 0; k < m; ++k) namesOrder[names[k]] = k;
  } else {
    namesOrder = sortSuffixes(names, name);
  }
  for (Pos k = 0; k < m; ++k) sorted[k] = lms[namesOrder[k]];
  induce(sorted);
  return order;
}

}  // namespace

std::vector<Pos> suffixArray(std::span<const Pos> text, Pos upper) {
  if (text.size() >= kNone) throw utils::InternalError("Text too long for a suffix array");
  for (const Pos value : text) {
    if (value > upper) throw utils::InternalError("Suffix array value above its bound");
  }
  return sortSuffixes(text, upper);
}

SuffixIndex::SuffixIndex(const Windows& keys)
    : rows_(static_cast<Pos>(keys.model.size())), witnessStart_(rows_ + 1) {
  // The model, a separator found nowhere else, then the witness, its keys of
  // no model key as one more value: a model suffix shares no prefix past the
  // model's end with a witness suffix, nor one that holds such a key.
  const Pos absent = keys.count, separator = keys.count + 1;
  std::vector<Pos> text;
  text.reserve(std::size_t{witnessStart_} + keys.witness.size());
  text.insert(text.end(), keys.model.begin(), keys.model.end());
  text.push_back(separator);
  for (const Pos key : keys.witness) text.push_back(key == kNone ? absent : key);
  const auto n = static_cast<Pos>(text.size());
  order_ = suffixArray(text, separator);
  rank_.resize(n);
  for (Pos r = 0; r < n; ++r) rank_[order_[r]] = r;
  // Common prefixes of neighbours (Kasai): from each suffix to the next
  // shorter one the prefix shrinks by at most one.
  std::vector<Pos> common(n, 0);
  for (Pos i = 0, h = 0; i < n; ++i) {
    if (rank_[i] == 0) {
      h = 0;
      continue;
    }
    const Pos j = order_[rank_[i] - 1];
    while (i + h < n && j + h < n && text[i + h] == text[j + h]) ++h;
    common[rank_[i]] = h;
    if (h > 0) --h;
  }
  common_ = std::move(common);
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
  // The wavelet matrix: level by level the top bit first, each level's
  // values stably split by its bit, zeros first.
  const unsigned height = std::max(1U, static_cast<unsigned>(std::bit_width(n - 1)));
  std::vector<Pos> values = order_, ones;
  ones.reserve(n);
  for (unsigned level = 0; level < height; ++level) {
    const unsigned shift = height - 1 - level;
    Bits bits;
    bits.words.assign(n / 64 + std::size_t{1}, 0);
    bits.onesBefore.assign(bits.words.size(), 0);
    Pos zeros = 0;
    ones.clear();
    for (Pos r = 0; r < n; ++r) {
      if ((values[r] >> shift & 1) != 0) {
        bits.words[r / 64] |= std::uint64_t{1} << (r % 64);
        ones.push_back(values[r]);
      } else {
        values[zeros++] = values[r];
      }
    }
    std::copy(ones.begin(), ones.end(), values.begin() + zeros);
    for (std::size_t w = 1; w < bits.words.size(); ++w) {
      bits.onesBefore[w] =
          bits.onesBefore[w - 1] + static_cast<Pos>(std::popcount(bits.words[w - 1]));
    }
    levels_.push_back(std::move(bits));
    zeros_.push_back(zeros);
  }
}

std::vector<Pos> SuffixIndex::modelReach() const { return reachOf(true); }

std::vector<Pos> SuffixIndex::witnessReach() const { return reachOf(false); }

// The longest prefix that a suffix of one text shares with one of the other
// is shared with the nearest such suffix in the order, before or after it.
std::vector<Pos> SuffixIndex::reachOf(bool model) const {
  const auto n = static_cast<Pos>(order_.size());
  const std::vector<Pos>& common = common_;
  std::vector<Pos> reach(model ? rows_ : n - witnessStart_, 0);
  // Shared with the nearest suffix of the other text passed; 0 before one.
  Pos shared = 0;
  const auto visit = [&](Pos r) {
    const Pos p = order_[r];
    const bool inModel = p < rows_, inWitness = p >= witnessStart_;
    if (model ? inWitness : inModel) {
      shared = kNone;
    } else if (model ? inModel : inWitness) {
      Pos& mine = reach[model ? p : p - witnessStart_];
      mine = std::max(mine, shared);
    }
  };
  for (Pos r = 0; r < n; ++r) {
    shared = std::min(shared, common[r]);
    visit(r);
  }
  shared = 0;
  for (Pos r = n; r-- > 0;) {
    if (r + 1 < n) shared = std::min(shared, common[r + 1]);
    visit(r);
  }
  return reach;
}

// Rank by rank to a block's edge, over whole blocks by their minima, then
// rank by rank again inside the block where the stretch ends.
void SuffixIndex::sharingRanks(Pos rank, Pos len, Pos& lo, Pos& hi) const {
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

Pos SuffixIndex::zerosBefore(unsigned level, Pos at) const {
  const Bits& bits = levels_[level];
  const std::uint64_t word = bits.words[at / 64] & ((std::uint64_t{1} << (at % 64)) - 1);
  return at - bits.onesBefore[at / 64] - static_cast<Pos>(std::popcount(word));
}

// Descends the wavelet matrix: while the value's top bits equal those of
// `low` (tight), the branch of low's bit first and a greater one after;
// once greater, the smallest branch that holds a value.
Pos SuffixIndex::nextIn(Pos lo, Pos hi, Pos low, unsigned level, Pos prefix, bool tight) const {
  if (lo >= hi) return kNone;
  if (level == levels_.size()) return prefix;
  const unsigned shift = static_cast<unsigned>(levels_.size()) - 1 - level;
  const Pos zeroLo = zerosBefore(level, lo), zeroHi = zerosBefore(level, hi);
  const Pos oneLo = zeros_[level] + lo - zeroLo, oneHi = zeros_[level] + hi - zeroHi;
  const Pos withOne = prefix | Pos{1} << shift;
  if (!tight) {
    if (zeroLo < zeroHi) return nextIn(zeroLo, zeroHi, low, level + 1, prefix, false);
    return nextIn(oneLo, oneHi, low, level + 1, withOne, false);
  }
  if ((low >> shift & 1) != 0) return nextIn(oneLo, oneHi, low, level + 1, withOne, true);
  const Pos found = nextIn(zeroLo, zeroHi, low, level + 1, prefix, true);
  return found != kNone ? found : nextIn(oneLo, oneHi, low, level + 1, withOne, false);
}

Pos SuffixIndex::nextPosition(Pos lo, Pos hi, Pos low) const {
  return nextIn(lo, hi, low, 0, 0, true);
}

Pos SuffixIndex::firstSharing(Pos rank, Pos len, Pos from, Pos to) const {
  Pos lo = 0, hi = 0;
  sharingRanks(rank, len, lo, hi);
  const Pos p = nextPosition(lo, hi + 1, from);
  return p != kNone && p <= to ? p : kNone;
}

// The length that fits is found from the top: most often the bound itself
// (a run is found again where it was), else by steps doubling downwards and
// halving between the last two.
template <typename Fits>
Reach SuffixIndex::longestFitting(Pos most, Pos least, Fits fits) {
  if (least == 0) throw utils::InternalError("A run searched for without a least length");
  if (most < least) return {};
  Pos at = fits(most);
  if (at != kNone) return {most, at};
  if (most == least) return {};
  Pos fails = most, found = 0;
  for (Pos step = 1; found == 0; step *= 2) {
    const Pos len = fails - least > step ? fails - step : least;
    at = fits(len);
    if (at != kNone) {
      found = len;
    } else if (len == least) {
      return {};
    } else {
      fails = len;
    }
  }
  while (fails - found > 1) {
    const Pos len = found + (fails - found) / 2;
    const Pos there = fits(len);
    if (there != kNone) {
      found = len;
      at = there;
    } else {
      fails = len;
    }
  }
  return {found, at};
}

Reach SuffixIndex::fromRow(Pos i, const Gap& gap, Pos most, Pos least) const {
  most = std::min(most, gap.r1 - i);
  const Reach reach = longestFitting(most, least, [&](Pos len) {
    if (gap.c1 - gap.c0 < len) return kNone;
    return firstSharing(rank_[i], len, witnessStart_ + gap.c0, witnessStart_ + gap.c1 - len);
  });
  return reach.len == 0 ? reach : Reach{reach.len, reach.at - witnessStart_};
}

Reach SuffixIndex::fromColumn(Pos j, const Gap& gap, Pos most, Pos least) const {
  most = std::min(most, gap.c1 - j);
  return longestFitting(most, least, [&](Pos len) {
    if (gap.r1 - gap.r0 < len) return kNone;
    return firstSharing(rank_[witnessStart_ + j], len, gap.r0, gap.r1 - len);
  });
}

}  // namespace fendo::logic::aligner
