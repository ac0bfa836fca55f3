// The suffixes of a model and a witness text sorted together, for the
// aligner's texts that repeat long stretches: the runs of every length are
// counted in one pass, and where runs of many lengths make passes over the
// texts, one a length, too costly, the longest run from one position within
// a rectangle of the match matrix is a few searches of any length.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "logic/aligner/AlignWindows.h"
#include "logic/aligner/BitSplit.h"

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

/// Where a maximal run of matches starts: model position i, witness j.
struct RunStart {
  Pos i = 0;
  Pos j = 0;

  friend auto operator<=>(const RunStart&, const RunStart&) = default;
};

/// The numbered keys of both texts in one suffix array (the model, a
/// separator, then the witness), with the common prefix of neighbouring
/// suffixes and the minima of its stretches: the runs of matches of every
/// length from one pass over the order, the windows of any length from
/// another, and how far any two positions agree. Where runs of six recur
/// all over both texts it costs less than the passes of window tables that
/// it spares.
class SuffixOrder {
 public:
  /// Over the keys of internKeys or denseKeyIds: every model key numbered,
  /// witness keys kNone where no model key equals them.
  explicit SuffixOrder(const Windows& keys);

  /// runs[L]: how many maximal runs of matches of at least L links the texts
  /// have, for L up to one past the longest (none is longer).
  [[nodiscard]] std::vector<std::uint64_t> runsByLength() const;

  /// Where the maximal runs of at least `length` (> 0) links start, by model,
  /// then witness position; over the keys that the order was made from.
  /// Costs a pass over the common prefixes and what the stretches sharing
  /// `length` hold: for a length of few runs, far less than its windows.
  [[nodiscard]] std::vector<RunStart> runStarts(Pos length, const Windows& keys) const;

  /// The windows of `length` keys, within the gaps if given, as
  /// WindowLevels::windowsOf gives them, but for their numbers.
  [[nodiscard]] Windows windowsOf(Pos length, const std::vector<Gap>* within) const;

  /// How far model position i and witness position j agree.
  [[nodiscard]] Pos agreement(Pos i, Pos j) const;

 private:
  friend class SuffixIndex;

  // Whether `keys` are as long as the texts the order was made from: what
  // reads them beside the order asks first.
  [[nodiscard]] bool madeFrom(const Windows& keys) const;
  // The prefix that the suffixes at ranks a < b share.
  [[nodiscard]] Pos sharedBetween(Pos a, Pos b) const;
  // The ranks around `rank` whose suffixes share `len` keys with it.
  void sharingRanks(Pos rank, Pos len, Pos& lo, Pos& hi) const;
  // The suffix array, ranks and common prefixes, the text held as Value.
  template <typename Value>
  void build(const Windows& keys);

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
};

/// The suffix order of both texts with two wavelet matrices: of the
/// suffixes' positions in the order of the suffixes, for the first position
/// of one text in a range at which a suffix shares a prefix of a given
/// length; and of the suffixes' ranks in the order of the text, for the
/// suffixes of a range of positions nearest a suffix in the order, which
/// share the longest prefix with it.
class SuffixIndex {
 public:
  /// Over the keys of internKeys or denseKeyIds, with an order of its own.
  explicit SuffixIndex(const Windows& keys);
  /// The matrices' levels at most. Past them a value's low bits are
  /// dropped: the matrices then find a bucket of 2^k ranks or positions,
  /// read one by one, which costs a line or two of the cache where the
  /// levels spared cost a fetch or two each, to build and to descend.
  static constexpr unsigned kLevels = 16;

  /// Over an order made before, which must outlive the index; with at most
  /// `levels` levels (> 0) to its matrices, and never more than kLevels.
  explicit SuffixIndex(const SuffixOrder& order, unsigned levels = kLevels);
  SuffixIndex(const SuffixIndex&) = delete;
  SuffixIndex& operator=(const SuffixIndex&) = delete;

  /// For each model position, the longest run from it against the whole
  /// witness; for each witness position the same against the whole model.
  /// The opening ones count only the runs that open there: where the keys
  /// before differ, or one text starts. A run that does not open there goes
  /// on from the run one position before, one longer.
  struct Reaches {
    struct From {
      Pos any = 0, opening = 0;
    };
    std::vector<From> model, witness;
  };
  /// Over the keys that the order was made from.
  [[nodiscard]] Reaches reaches(const Windows& keys) const;

  /// Searches over fewer positions of the other text than this read their
  /// ranks one by one: it costs less than the fetches of the descents of the
  /// wavelet matrices.
  static constexpr Pos kScanned = 1024;

  /// The longest run from model row i inside the gap, at most `most` long,
  /// with its first witness column where it is `most` long (else kNone);
  /// none when it is shorter than `least`.
  [[nodiscard]] Reach fromRow(Pos i, const Gap& gap, Pos most, Pos least) const;

  /// The longest run from witness column j inside the gap, at most `most`
  /// long, with its first model row where it is `most` long (else kNone);
  /// none when it is shorter than `least`.
  [[nodiscard]] Reach fromColumn(Pos j, const Gap& gap, Pos most, Pos least) const;

 private:
  // Values in a wavelet matrix: level by level the top bit first, each
  // level's values stably split by its bit, zeros first; per level one bit
  // a value, each 64-bit word with the ones counted before it (one fetch
  // counts the ones before any place).
  class WaveletMatrix {
   public:
    /// Room to build in: values and ones of one matrix, kept for the next.
    struct Scratch {
      std::vector<LevelValue> values, ones;
    };

    WaveletMatrix() = default;
    /// Of the values without their `dropped` low bits, `height` levels.
    WaveletMatrix(std::span<const Pos> values, unsigned dropped, unsigned height, Scratch& scratch);

    /// The least value at least `low` among the places [lo, hi), or kNone.
    [[nodiscard]] Pos leastFrom(Pos lo, Pos hi, Pos low) const;
    /// The least value above `bound` and the greatest below it among the
    /// places [lo, hi), kNone for none.
    void around(Pos lo, Pos hi, Pos bound, Pos& above, Pos& below) const;

   private:
    struct Word {
      std::uint64_t bits;
      Pos onesBefore;
    };
    // Each word's count of the ones of the words before it.
    static void countOnesBefore(std::span<Word> words);
    // The places of the zeros ([lo, hi)) and of the ones of [lo, hi) on
    // the level below.
    void split(unsigned level, Pos& lo, Pos& hi, Pos& oneLo, Pos& oneHi) const;
    template <bool kLeast>
    void freeStep(unsigned level, Pos& lo, Pos& hi, Pos& prefix) const;
    // The least value at least `bound` (above it, without `withBound`) and
    // the greatest at most it (below it), those asked for.
    template <bool kLeast, bool kGreatest>
    void nearest(Pos lo, Pos hi, Pos bound, bool withBound, Pos& least, Pos& greatest) const;

    Pos stride_ = 0;          // words a level
    std::vector<Word> words_;  // the levels one after another
    std::vector<Pos> zeros_;
  };

  explicit SuffixIndex(std::unique_ptr<const SuffixOrder> own);
  // Both matrices, in one room, with at most `levels` levels.
  void buildMatrices(unsigned levels);
  // The levels of a wavelet matrix of the order's ranks or positions.
  [[nodiscard]] static unsigned heightOf(const SuffixOrder& order);

  // The longest run, at most `most` and at least `least` long, from the
  // suffix at `rank` (with room for `room` keys on its side) against the
  // other text's positions [lo, end), with the first of them where it starts
  // if it is `most` long.
  [[nodiscard]] Reach longestFrom(Pos rank, Pos room, Pos lo, Pos end, Pos most, Pos least) const;
  // The first position in [from, to] of the other text whose suffix shares
  // `len` keys with the suffix at rank `rank`, or kNone.
  [[nodiscard]] Pos firstSharing(Pos rank, Pos len, Pos from, Pos to) const;
  // The first position in [from, to] whose rank is in [lo, hi], or kNone,
  // by the positions' matrix, whose values are buckets.
  [[nodiscard]] Pos firstRankedFrom(Pos lo, Pos hi, Pos from, Pos to) const;
  // Where the bucket after `bucket` starts (the order's size past the last).
  [[nodiscard]] Pos bucketEnd(Pos bucket) const;
  // The ranks nearest `rank` above and below (kNone for none) of the
  // suffixes at positions [from, to], from <= to.
  void nearestRanks(Pos rank, Pos from, Pos to, Pos& after, Pos& before) const;

  // The longest length up to `most` that `fits` takes, where `fitting`
  // fits (or is one below the least that may); `fits(len)` gives kNone
  // where the length does not fit.
  template <typename Fits>
  [[nodiscard]] static Pos longestFitting(Pos fitting, Pos most, Fits fits);

  std::unique_ptr<const SuffixOrder> own_;  // where the index made its order
  const SuffixOrder& suffixes_;
  unsigned dropped_ = 0;     // the low bits that the matrices' values lack
  WaveletMatrix positions_;  // suffixes_.order_
  WaveletMatrix ranks_;      // suffixes_.rank_
};

}  // namespace fendo::logic::aligner
