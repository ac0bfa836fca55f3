// The suffixes of a model and a witness text sorted together, for the
// aligner's search of anchors where runs of many lengths make passes over
// the texts, one a length, too costly: the longest run from one position
// within a rectangle of the match matrix is a few searches of any length.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "logic/AlignWindows.h"

namespace fendo::logic::aligner {

/// The suffix array of a text of values in [0, upper]: its suffixes' starts
/// in the order of the suffixes (a suffix before the longer ones it opens).
[[nodiscard]] std::vector<Pos> suffixArray(std::span<const Pos> text, Pos upper);

/// A run from one position: its length and the other text's position where it
/// starts (the first such position); length 0 for none.
struct Reach {
  Pos len = 0;
  Pos at = kNone;

  friend bool operator==(const Reach&, const Reach&) = default;
};

/// The numbered keys of both texts in one suffix array, with the common
/// prefix of neighbouring suffixes, the minima of its stretches and the
/// positions of the suffixes in a wavelet matrix, for the first position of
/// one text in a range at which a suffix shares a prefix of a given length.
class SuffixIndex {
 public:
  /// Over the keys of internKeys or denseKeyIds: every model key numbered,
  /// witness keys kNone where no model key equals them.
  explicit SuffixIndex(const Windows& keys);

  /// For each model position, the longest run from it against the whole
  /// witness; for each witness position the same against the whole model.
  [[nodiscard]] std::vector<Pos> modelReach() const;
  [[nodiscard]] std::vector<Pos> witnessReach() const;

  /// The longest run from model row i inside the gap, at most `most` long,
  /// with its first witness column; none when it is shorter than `least`.
  [[nodiscard]] Reach fromRow(Pos i, const Gap& gap, Pos most, Pos least) const;

  /// The longest run from witness column j inside the gap, at most `most`
  /// long, with its first model row; none when it is shorter than `least`.
  [[nodiscard]] Reach fromColumn(Pos j, const Gap& gap, Pos most, Pos least) const;

 private:
  // The first position in [from, to] of the other text whose suffix shares
  // `len` keys with the suffix at rank `rank`, or kNone.
  [[nodiscard]] Pos firstSharing(Pos rank, Pos len, Pos from, Pos to) const;
  // The ranks around `rank` whose suffixes share `len` keys with it.
  void sharingRanks(Pos rank, Pos len, Pos& lo, Pos& hi) const;
  // The longest length in [least, most] that `fits` takes, with where it
  // fits; `fits(len)` gives kNone where the length does not fit.
  template <typename Fits>
  [[nodiscard]] static Reach longestFitting(Pos most, Pos least, Fits fits);
  // The smallest suffix position at least `low` among the ranks [lo, hi), or kNone.
  [[nodiscard]] Pos nextPosition(Pos lo, Pos hi, Pos low) const;
  [[nodiscard]] Pos nextIn(Pos lo, Pos hi, Pos low, unsigned level, Pos prefix, bool tight) const;
  [[nodiscard]] Pos zerosBefore(unsigned level, Pos at) const;
  [[nodiscard]] std::vector<Pos> reachOf(bool model) const;

  Pos rows_;  // model positions are text positions [0, rows_)
  Pos witnessStart_;  // witness position j is text position witnessStart_ + j
  std::vector<Pos> order_;  // the suffix array
  std::vector<Pos> rank_;   // rank_[order_[r]] == r
  // The common prefix of the suffixes at ranks r-1 and r (0 at rank 0).
  std::vector<Pos> common_;
  // Ranks in blocks of kBlock; level t: the least common prefix over 2^t
  // blocks from block b, of the pairs b·kBlock, b·kBlock + 1 up to the pair
  // that ends the last of them.
  static constexpr Pos kBlock = 32;
  std::vector<std::vector<Pos>> blockMinima_;
  // The wavelet matrix of order_: per level one bit a rank, with the ones
  // counted before each 64-bit word, and the zeros of the level.
  struct Bits {
    std::vector<std::uint64_t> words;
    std::vector<Pos> onesBefore;
  };
  std::vector<Bits> levels_;
  std::vector<Pos> zeros_;
};

}  // namespace fendo::logic::aligner
