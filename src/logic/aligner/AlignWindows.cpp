// Numbering for the aligner: keys, windows of keys and the levels of windows
// of every power of two, numbered without hashing a text twice.
#include "logic/aligner/AlignWindows.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <utility>

#include "utils/InternalError.h"
#include "utils/TextIds.h"

namespace fendo::logic::aligner {
namespace {

static_assert(kNone == utils::TextIds::none);

// Measuring a run token by token costs nothing up front; the window levels
// cost about one pass over both texts each, and then measure any run in one
// step per level. Up to this many comparisons per token (and at least
// kComparisonsAtLeast, for short texts) token by token is the cheaper: prose
// stays far below. Past it the texts repeat long runs, and every level is
// built.
constexpr std::size_t kComparisonsPerToken = 4;
constexpr std::size_t kComparisonsAtLeast = 1024;

void countShared(Windows& keys) {
  keys.shared = static_cast<std::size_t>(std::count_if(keys.witness.begin(), keys.witness.end(),
                                                       [](Pos key) { return key != kNone; }));
}

// Windows of `length` tokens made of K parts (windows of `parts`), the k-th
// starting k * step tokens after the first, numbered in one pass into an
// open-addressing table: a slot holds the model position where its window
// first occurs, and a window that hashes to it is compared part by part.
// Within gaps, equal windows of two gaps are numbered apart: a chain never
// leaves its gap, and a length no gap shares is then seen at once. The number
// of parts is a constant so that hashing and comparing unroll; so is a step
// of one (windows of keys).
template <Pos K, bool kUnitStep>
Windows numberWindowsOf(const Windows& keys, const Windows& parts, Pos partStep, Pos length,
                        const std::vector<Gap>* within) {
  // One multiplier per part of a window and one for the gap: the products are
  // independent, so the hashes of a stretch of windows vectorise.
  static constexpr std::uint64_t kFactors[] = {
      0x9e3779b97f4a7c15ULL, 0xbf58476d1ce4e5b9ULL, 0x94d049bb133111ebULL, 0xd6e8feb86659fd93ULL,
      0xa0761d6478bd642fULL, 0xe7037ed1a0b428dbULL, 0x8ebc6af09c88c6e3ULL};
  static_assert(K < std::size(kFactors));
  const Pos step = kUnitStep ? 1 : partStep;
  const std::vector<Pos>& model = parts.model;
  const std::vector<Pos>& witness = parts.witness;
  Windows out;
  out.model.assign(model.size(), kNone);
  out.witness.assign(witness.size(), kNone);
  // The table starts at room for the windows there can be, at most one a
  // start and at most every combination of parts (few where the text
  // repeats a few words), and grows if gaps number more apart.
  std::size_t starts = 0;
  forEachStretch(model.size(), length, within, true,
                 [&starts](Pos from, Pos to, Pos) { starts += to - from; });
  std::size_t combinations = 1;
  const std::size_t values = std::max<Pos>(parts.count, 1);
  for (Pos k = 0; k < K && combinations < starts; ++k) {
    combinations = combinations > starts / values ? starts : combinations * values;
  }
  std::size_t size = 16;
  while (size < 2 * std::min(starts, combinations)) size *= 2;
  unsigned shift = 64 - static_cast<unsigned>(std::countr_zero(size));
  struct Slot {
    Pos first = kNone;  // the model position of the window, kNone while empty
    Pos gap = 0;
    Pos id = 0;
    std::uint32_t check = 0;  // the low half of the window's hash
  };
  std::vector<Slot> table(size);
  const auto hashOf = [=](const Pos* at, Pos gap) {
    std::uint64_t h = gap * kFactors[K];
    for (Pos k = 0; k < K; ++k) h += at[k * step] * kFactors[k];
    return (h ^ (h >> 32)) * kFactors[0];
  };
  std::vector<std::uint64_t> hashes;  // of each window of a stretch
  const auto hashStretch = [&](const std::vector<Pos>& text, Pos from, Pos to, Pos gap) {
    hashes.resize(to - from);
    const Pos* at = text.data() + from;
    for (std::size_t q = 0; q < hashes.size(); ++q) hashes[q] = hashOf(at + q, gap);
  };
  // Twice the room, each window in the slot its hash gives.
  const auto grow = [&] {
    std::vector<Slot> old(2 * size);
    old.swap(table);
    size *= 2;
    --shift;
    for (const Slot& slot : old) {
      if (slot.first == kNone) continue;
      std::size_t k = hashOf(model.data() + slot.first, slot.gap) >> shift;
      while (table[k].first != kNone) k = (k + 1) & (size - 1);
      table[k] = slot;
    }
  };
  // The slot of the q-th window of the stretch, at `at`; empty when it is
  // new. Parts are compared only where the hashes agree. A long text's table
  // outgrows the caches: the slot of a window further on is fetched ahead, as
  // far ahead as a fetch from memory takes windows to hash.
  const auto find = [&](const Pos* at, std::size_t q, Pos gap) {
    constexpr std::size_t ahead = 64;
    if (q + ahead < hashes.size()) __builtin_prefetch(&table[hashes[q + ahead] >> shift]);
    const auto check = static_cast<std::uint32_t>(hashes[q]);
    std::size_t slot = hashes[q] >> shift;
    for (; table[slot].first != kNone; slot = (slot + 1) & (size - 1)) {
      if (table[slot].check != check || table[slot].gap != gap) continue;
      const Pos* known = model.data() + table[slot].first;
      bool same = true;
      for (Pos k = 0; k < K; ++k) same &= known[k * step] == at[k * step];
      if (same) break;
    }
    return slot;
  };
  forEachStretch(model.size(), length, within, true, [&](Pos from, Pos to, Pos gap) {
    hashStretch(model, from, to, gap);
    for (Pos p = from; p < to; ++p) {
      Slot& slot = table[find(model.data() + p, p - from, gap)];
      out.model[p] = slot.id;
      if (slot.first != kNone) continue;
      slot = {p, gap, out.count, static_cast<std::uint32_t>(hashes[p - from])};
      out.model[p] = out.count++;
      if (2 * std::size_t{out.count} > size) grow();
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
          keys.model[match + length] == keys.witness[p + length - 1]) {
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

// Ends the run when a text is too long for 32-bit positions.
void checkLengths(std::size_t model, std::size_t witness) {
  if (model >= kNone || witness >= kNone) throw utils::InternalError("Token list too long to align");
}

}  // namespace

Windows internKeys(std::span<const std::string_view> model,
                   std::span<const std::string_view> witness) {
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

// Model keys renumbered in the order of their first occurrence, so both ways
// of numbering give one result.
Windows denseKeyIds(std::span<const std::uint32_t> model, std::span<const std::uint32_t> witness,
                    std::uint32_t idCount) {
  checkLengths(model.size(), witness.size());
  Windows ids;
  std::vector<Pos> local(idCount, kNone);
  const auto inRange = [idCount](std::uint32_t id) {
    if (id >= idCount) throw utils::InternalError("Key id outside its numbering");
    return id;
  };
  ids.model.resize(model.size());
  for (std::size_t i = 0; i < model.size(); ++i) {
    Pos& dense = local[inRange(model[i])];
    if (dense == kNone) dense = ids.count++;
    ids.model[i] = dense;
  }
  ids.witness.resize(witness.size());
  for (std::size_t j = 0; j < witness.size(); ++j) ids.witness[j] = local[inRange(witness[j])];
  countShared(ids);
  return ids;
}

Windows swapSides(Windows windows) {
  std::swap(windows.model, windows.witness);
  countShared(windows);
  return windows;
}

Windows numberShortWindows(const Windows& keys, Pos length, const std::vector<Gap>* within) {
  switch (length) {
    case 2:
      return numberWindowsOf<2, true>(keys, keys, 1, 2, within);
    case 3:
      return numberWindowsOf<3, true>(keys, keys, 1, 3, within);
    case 4:
      return numberWindowsOf<4, true>(keys, keys, 1, 4, within);
    case 5:
      return numberWindowsOf<5, true>(keys, keys, 1, 5, within);
    case 6:
      return numberWindowsOf<6, true>(keys, keys, 1, 6, within);
    default:
      throw utils::InternalError("No short windows of that length");
  }
}

Windows numberPairedWindows(const Windows& keys, const Windows& parts, Pos partLength,
                            Pos length, const std::vector<Gap>* within) {
  return numberWindowsOf<2, false>(keys, parts, length - partLength, length, within);
}

Pos PositionIndex::firstFrom(Pos k, Pos from) const {
  const auto first = pos.begin() + start[k], last = pos.begin() + start[k + 1];
  return static_cast<Pos>(std::lower_bound(first, last, from) - pos.begin());
}

// A position of kNone goes to a last group of its own, dropped at the end:
// no position is passed over by a branch, which texts that match here and
// there would mispredict.
PositionIndex indexPositions(const std::vector<Pos>& ids, Pos count,
                             const std::vector<Gap>* within, bool slots) {
  PositionIndex index;
  index.start.assign(count + std::size_t{2}, 0);
  forEachStart(ids.size(), 1, within, false,
               [&](Pos j) { ++index.start[std::min(ids[j], count) + std::size_t{1}]; });
  for (Pos k = 0; k <= count; ++k) index.start[k + 1] += index.start[k];
  index.pos.resize(index.start[count + std::size_t{1}]);
  if (slots) index.slot.assign(ids.size(), kNone);
  std::vector<Pos> fill(index.start.begin(), index.start.end() - 1);
  forEachStart(ids.size(), 1, within, false, [&](Pos j) {
    const Pos group = std::min(ids[j], count);
    if (slots) index.slot[j] = group == count ? kNone : fill[group];
    index.pos[fill[group]++] = j;
  });
  index.pos.resize(index.start[count]);
  index.start.pop_back();
  return index;
}

OpenSlots::OpenSlots(std::size_t size) : next_(size + 1) {
  for (std::size_t s = 0; s < next_.size(); ++s) next_[s] = static_cast<Pos>(s);
}

Pos OpenSlots::find(Pos s) {
  Pos root = s;
  while (next_[root] != root) root = next_[root];
  while (next_[s] != root) s = std::exchange(next_[s], root);
  return root;
}

WindowLevels::WindowLevels(Windows keys)
    : rows_(static_cast<Pos>(keys.model.size())),
      cols_(static_cast<Pos>(keys.witness.size())),
      stepsLeft_(kComparisonsPerToken * (std::size_t{rows_} + cols_) + kComparisonsAtLeast) {
  // Room for every level of 32-bit positions: levels are used by reference
  // while new ones are added.
  levels_.reserve(33);
  levels_.push_back(std::move(keys));
}

// Levels stop below the first length that no model and witness window share.
const Windows* WindowLevels::level(std::size_t t) {
  while (levels_.size() <= t && addLevel()) {
  }
  return t < levels_.size() ? &levels_[t] : nullptr;
}

bool WindowLevels::addLevel() {
  if (allLevels_) return false;
  const Pos half = Pos{1} << (levels_.size() - 1);
  if (levels_.back().shared == 0 || 2 * std::size_t{half} > std::min(rows_, cols_)) {
    allLevels_ = true;
    return false;
  }
  Windows next = numberPairedWindows(keys(), levels_.back(), half, 2 * half, nullptr);
  if (next.shared == 0) {
    allLevels_ = true;
    return false;
  }
  levels_.push_back(std::move(next));
  return true;
}

Windows WindowLevels::windowsOf(Pos length, const std::vector<Gap>* within) {
  if (length <= kShortWindow) return numberShortWindows(keys(), length, within);
  const auto t = static_cast<std::size_t>(std::bit_width(length) - 1);
  const Windows* parts = level(t);
  if (parts == nullptr) return {};
  if (length == Pos{1} << t && within == nullptr) return *parts;
  return numberPairedWindows(keys(), *parts, Pos{1} << t, length, within);
}

// Token by token while that stays cheap (it does for text), by the window
// levels once the texts prove repetitive.
Pos WindowLevels::agreement(Pos i, Pos j) {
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

}  // namespace fendo::logic::aligner
