// Numbering for the aligner: the keys of two texts and their windows (runs of
// keys) by dense numbers, equal windows by equal numbers, so that runs of
// matches are found by comparing numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace fendo::logic::aligner {

/// A token position; texts are shorter than kNone tokens.
using Pos = std::uint32_t;
inline constexpr Pos kNone = std::numeric_limits<Pos>::max();

/// Windows of this many tokens or fewer are numbered straight from the keys;
/// longer ones from two windows of a power of two.
inline constexpr Pos kShortWindow = 6;

/// Dense ids of the key windows of one length: the windows of the model
/// numbered, equal windows by equal numbers, and each window of the witness by
/// the model window it equals; kNone for a witness window that no model window
/// equals and wherever no window was asked for. Windows of length one are the
/// comparison keys.
struct Windows {
  std::vector<Pos> model;
  std::vector<Pos> witness;
  Pos count = 0;
  std::size_t shared = 0;  // witness windows that equal a model window
};

/// A rectangle [r0, r1) x [c0, c1) of the match matrix.
struct Gap {
  Pos r0, r1, c0, c1;
};

/// The keys of two texts numbered: the model's in the order of their first
/// occurrence, the witness's by the equal model key (kNone for none).
[[nodiscard]] Windows internKeys(std::span<const std::string_view> model,
                                 std::span<const std::string_view> witness);

/// The same from keys numbered beforehand, every number below `idCount`; a
/// number outside ends the run.
[[nodiscard]] Windows denseKeyIds(std::span<const std::uint32_t> model,
                                  std::span<const std::uint32_t> witness, std::uint32_t idCount);

/// The model and the witness exchanged: keys numbered from the witness.
[[nodiscard]] Windows swapSides(Windows windows);

/// Calls f(from, to, g) for every stretch [from, to) of starts of windows of
/// `length` tokens in a text of `size` tokens: one for all of them, or one for
/// those within the rows (model) or columns (witness) of each gap g.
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

/// Calls f(p) for every start p of such windows.
template <typename F>
void forEachStart(std::size_t size, Pos length, const std::vector<Gap>* within, bool rows, F f) {
  forEachStretch(size, length, within, rows, [&f](Pos from, Pos to, Pos) {
    for (Pos p = from; p < to; ++p) f(p);
  });
}

/// The windows of a few keys (2 to kShortWindow), within the gaps if given:
/// there equal windows of two gaps are numbered apart, since a chain never
/// leaves its gap.
[[nodiscard]] Windows numberShortWindows(const Windows& keys, Pos length,
                                         const std::vector<Gap>* within);

/// The windows of `length` keys as pairs of windows of `parts` (of a power of
/// two no longer than `length`): the first at each start, the second ending
/// where the window ends. Within gaps as numberShortWindows.
[[nodiscard]] Windows numberPairedWindows(const Windows& keys, const Windows& parts,
                                          Pos partLength, Pos length,
                                          const std::vector<Gap>* within);

/// Positions of one text grouped by window id, ascending within an id.
struct PositionIndex {
  std::vector<Pos> start;  // positions of id k: pos[start[k] .. start[k+1])
  std::vector<Pos> pos;
  std::vector<Pos> slot;  // slot[j]: where position j sits in pos, or kNone

  /// The first slot of id k at or after position `from`.
  [[nodiscard]] Pos firstFrom(Pos k, Pos from) const;
};

/// The index of the witness positions of `ids` (all below `count`; kNone is
/// left out), of those within the gaps' columns if given; slots only if asked
/// for.
[[nodiscard]] PositionIndex indexPositions(const std::vector<Pos>& ids, Pos count,
                                           const std::vector<Gap>* within = nullptr,
                                           bool slots = false);

/// The slots of a position index still open, the first at or after a slot
/// found by skipping closed ones (with path compression).
class OpenSlots {
 public:
  explicit OpenSlots(std::size_t size);

  void close(Pos s) { next_[s] = s + 1; }

  [[nodiscard]] Pos find(Pos s);

 private:
  std::vector<Pos> next_;
};

/// Windows of every length over two texts, from their numbered keys: level t
/// numbers the windows of 2^t keys, made when first asked for.
class WindowLevels {
 public:
  explicit WindowLevels(Windows keys);

  [[nodiscard]] const Windows& keys() const { return levels_.front(); }

  /// The windows of `length` tokens, within the gaps if given; empty when no
  /// window of that length is shared.
  [[nodiscard]] Windows windowsOf(Pos length, const std::vector<Gap>* within);

  /// How far model position i and witness position j agree.
  [[nodiscard]] Pos agreement(Pos i, Pos j);

 private:
  const Windows* level(std::size_t t);
  bool addLevel();

  Pos rows_;
  Pos cols_;
  std::vector<Windows> levels_;  // levels_[0]: the keys
  bool allLevels_ = false;
  std::size_t stepsLeft_;  // token comparisons before the levels take over
};

}  // namespace fendo::logic::aligner
