// The aligner for a short text against a text of any length: the runs are
// found from the short text with a pass or two over the long one, the long
// runs from a table of the short text's windows of an anchor's length, the
// short ones by masks of the short text's positions within the gaps between
// the anchors.
#include "logic/aligner/FewWords.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "logic/aligner/ChainEngine.h"
#include "logic/aligner/MatchList.h"
#include "utils/InternalError.h"
#include "utils/TextIds.h"

namespace fendo::logic::aligner {
namespace {

// The work of listing runs, in steps: a link compared (or a window of the
// short text equal to one of the long text, looked at) is a step, a run
// listed kRunSteps, for it costs a place in a list and its turn later. The
// engine costs some hundred steps a token; past kStepsPerToken a token of
// the two texts (and kStepsAtLeast, for short texts) the texts repeat a few
// words all over, the engine is the cheaper, and the runs (at most
// kStepsPerToken / kRunSteps a token) would be a large multiple of the texts
// in memory.
constexpr std::size_t kStepsPerToken = 64;
constexpr std::size_t kRunSteps = 16;
constexpr std::size_t kStepsAtLeast = 1024;

// A look-up in the table of windows costs about as much as this many words
// of masks, and finding the anchors first spares listing the short runs that
// lie outside their gaps: the table serves from masks of this many words.
constexpr std::size_t kWindowsFromWords = 8;

// Chains of one length in the order in which their gaps take them: by model,
// then witness position (the chains of two gaps never meet).
constexpr auto byRowThenColumn = [](const Run& a, const Run& b) {
  return a.i != b.i ? a.i < b.i : a.j < b.j;
};

// The links as the chain extraction takes them. An anchor chain (six links
// or more) is the first chain taken in its rectangle of the match matrix, so
// the anchors come from the runs of six or more, longest first, each cut to
// the gaps between the anchors taken before it (a run that lies whole in one
// gap is that gap's anchor; the pieces of the others go back). A gap then
// holds runs of two to five links only: they are taken longest first, then
// by row and column (a run cut by chains taken before goes back in its free
// pieces); then the isolated matches by model, then witness position. The
// long runs come from a table of the short text's windows, and the short
// ones are listed within the gaps, unless masks of a few words find them all
// at less cost. kNone, a key of one text only, matches nothing.
class FewWordLinks {
 public:
  explicit FewWordLinks(const Windows& keys)
      : keys_(keys),
        rows_(static_cast<Pos>(keys.model.size())),
        cols_(static_cast<Pos>(keys.witness.size())),
        fewModel_(rows_ <= cols_),
        few_(fewModel_ ? keys.model : keys.witness),
        many_(fewModel_ ? keys.witness : keys.model),
        witnessAt_(indexPositions(keys.witness, keys.count)),
        open_(witnessAt_.pos.size()),
        freeOfKey_(keys.count + std::size_t{1}, 0),
        usedRow_(rows_, false),
        usedCol_(cols_, false) {
    for (Pos k = 0; k < keys.count; ++k) freeOfKey_[k] = witnessAt_.start[k + 1] - witnessAt_.start[k];
  }

  std::optional<std::vector<Link>> run(std::size_t budget) {
    makeMasks();
    std::vector<Run> longer;
    Buckets shorter(kAnchor);
    budget_ = stepsLeft_ = budget;
    const bool byWindows = longRunsByWindows(longer);
    if (!byWindows) {
      // The masks cost less, or the short text's windows recur all over the
      // long one: every run comes from the masks.
      longer.clear();
      stepsLeft_ = budget;
      if (!listRuns({0, rows_, 0, cols_}, longer, &shorter)) return std::nullopt;
    }
    takeAnchors(longer, byWindows ? nullptr : &shorter);
    if (byWindows) {
      bool listed = true;
      forEachGap([&](const Gap& gap) { listed = listed && listRuns(gap, longer, &shorter); });
      if (!listed) return std::nullopt;
      if (!longer.empty()) throw utils::InternalError("A run of an anchor's length left between anchors");
    }
    if (!byWindows && !anchors_.empty()) {
      cutToGaps(shorter);
    } else if (fewModel_) {
      for (std::vector<Run>& runs : shorter) byRow(runs);
    }
    takeChains(shorter);
    forEachGap([this](const Gap& gap) { takeIsolated(gap); });
    std::sort(links_.begin(), links_.end());
    return std::move(links_);
  }

 private:
  // Runs by their length.
  using Buckets = std::vector<std::vector<Run>>;

  // The run from short position u and long position t of `len` links.
  [[nodiscard]] Run runAt(Pos u, Pos t, Pos len) const {
    return fewModel_ ? Run{u, t, len} : Run{t, u, len};
  }

  // How far the texts agree from short position u and long position t on,
  // up to `most` keys.
  [[nodiscard]] Pos agreement(Pos u, Pos t, Pos most) const {
    Pos len = 0;
    while (len < most && few_[u + len] == many_[t + len] && few_[u + len] != kNone) ++len;
    return len;
  }

  // Calls f(gap) for every gap between the anchors, in order.
  template <typename F>
  void forEachGap(F f) const {
    Pos row = 0, col = 0;
    for (const Run& anchor : anchors_) {
      f(Gap{row, anchor.i, col, anchor.j});
      row = anchor.i + anchor.len;
      col = anchor.j + anchor.len;
    }
    f(Gap{row, rows_, col, cols_});
  }

  // Every maximal run of an anchor's length or more into `longer`, from a
  // table of the short text's windows of that length (equal ones chained)
  // and one pass over the long text with a rolling hash of its windows. A
  // window of the long text costs a look-up and a step for every equal one
  // of the short text, a pass of the masks a word of masks: false where the
  // masks have fewer than kWindowsFromWords words, where the short text
  // repeats a window more often than there are two words of masks, or once
  // the pass takes more than the steps left.
  bool longRunsByWindows(std::vector<Run>& longer) {
    const auto fewSize = static_cast<Pos>(few_.size()), manySize = static_cast<Pos>(many_.size());
    if (words_ < kWindowsFromWords) return false;
    if (fewSize < kAnchor || manySize < kAnchor) return true;
    constexpr std::uint64_t kBase = 0x9e3779b97f4a7c15ULL;
    std::uint64_t power = 1;  // of the window's first key
    for (Pos k = 1; k < kAnchor; ++k) power *= kBase;
    const auto hashAt = [](const std::vector<Pos>& text, Pos p) {
      std::uint64_t h = 0;
      for (Pos k = 0; k < kAnchor; ++k) h = h * kBase + text[p + k];
      return h;
    };
    const auto mixed = [](std::uint64_t h) { return (h ^ (h >> 31)) * 0xbf58476d1ce4e5b9ULL; };
    const auto sameShort = [this](Pos a, Pos b) {
      return std::equal(few_.begin() + a, few_.begin() + a + kAnchor, few_.begin() + b);
    };
    utils::TagIndex index(fewSize);
    std::vector<Pos> first;                    // the first position of each distinct window
    std::vector<Pos> sameNext(fewSize, kNone);  // the next position of an equal window
    std::vector<std::size_t> equal;             // how many of each window
    for (Pos u = fewSize - kAnchor + 1; u-- > 0;) {
      if (std::find(few_.begin() + u, few_.begin() + u + kAnchor, kNone) != few_.begin() + u + kAnchor) {
        continue;
      }
      const std::uint64_t h = mixed(hashAt(few_, u));
      const Pos found = index.find(h, [&](Pos id) { return sameShort(first[id], u); });
      if (found == utils::TagIndex::none) {
        index.add(h, static_cast<Pos>(first.size()));
        first.push_back(u);
        equal.push_back(1);
      } else {
        sameNext[u] = first[found];
        first[found] = u;
        if (2 * ++equal[found] > words_) return false;
      }
    }
    std::uint64_t h = hashAt(many_, 0);
    for (Pos t = 0; t + kAnchor <= manySize; ++t) {
      if (!onCourse(t)) return false;
      if (t > 0) h = (h - many_[t - 1] * power) * kBase + many_[t + kAnchor - 1];
      const Pos found = index.find(mixed(h), [&](Pos id) {
        return agreement(first[id], t, kAnchor) == kAnchor;
      });
      if (found == utils::TagIndex::none) continue;
      for (Pos u = first[found]; u != kNone; u = sameNext[u]) {
        if (!step(1)) return false;
        if (t > 0 && u > 0 && few_[u - 1] == many_[t - 1] && few_[u - 1] != kNone) continue;
        const Pos len = kAnchor + agreement(u + kAnchor, t + kAnchor,
                                            std::min(fewSize - u, manySize - t) - kAnchor);
        if (!step(len + kRunSteps)) return false;
        longer.push_back(runAt(u, t, len));
      }
    }
    return true;
  }

  // Takes `count` of the steps left; false when they are spent.
  bool step(std::size_t count) {
    if (count > stepsLeft_) return false;
    stepsLeft_ -= count;
    return true;
  }

  // Whether a pass over the whole long text that has read `done` of its
  // positions would, going on as it went, keep within its steps: where the
  // texts repeat a few words all over, that is soon seen, and the engine
  // takes over before most of them are spent. Told every 4,096 positions.
  [[nodiscard]] bool onCourse(Pos done) const {
    if (done == 0 || done % 4096 != 0) return true;
    return double(budget_ - stepsLeft_) * double(many_.size()) <= double(budget_) * double(done);
  }

  // The masks of the short text's keys over its positions, 64 to a word:
  // each behind a word of zeros that the shifts across words read (the last
  // has one after it too). Keys it lacks and kNone (which the short text
  // holds when it was numbered from the other) take the empty mask, the
  // first. A mask's span is its words from the first to the last that is not
  // empty: a key that the short text holds a few times has a few.
  void makeMasks() {
    words_ = (few_.size() + 63) / 64;
    const Pos none = keys_.count;
    maskOf_.assign(none + std::size_t{1}, 0);
    Pos count = 1;
    for (const Pos key : few_) {
      if (key < none && maskOf_[key] == 0) maskOf_[key] = count++;
    }
    masks_.assign(count * (words_ + 1) + 1, 0);
    starts_.assign(words_, 0);
    span_.assign(count, {0, 0});
    for (Pos u = 0; u < few_.size(); ++u) {
      if (few_[u] >= none) continue;
      const Pos mask = maskOf_[few_[u]];
      masks_[mask * (words_ + 1) + 1 + u / 64] |= std::uint64_t{1} << (u % 64);
      if (span_[mask].second == 0) span_[mask].first = static_cast<Pos>(u / 64);
      span_[mask].second = static_cast<Pos>(u / 64 + 1);
    }
  }

  // Every maximal run of two or more matches within the gap, in one pass
  // over its stretch of the long text: those of an anchor's length into
  // `longer`, the others into `shorter` if given; false once they take more
  // than the steps left. A run of two starts where a position and the next
  // match two neighbours that the one before does not: a word of masks at a
  // time.
  bool listRuns(const Gap& gap, std::vector<Run>& longer, Buckets* shorter) {
    const Pos s0 = fewModel_ ? gap.r0 : gap.c0, s1 = fewModel_ ? gap.r1 : gap.c1;
    const Pos l0 = fewModel_ ? gap.c0 : gap.r0, l1 = fewModel_ ? gap.c1 : gap.r1;
    if (s1 - s0 < 2 || l1 - l0 < 2) return true;
    const Pos none = keys_.count;
    const std::size_t stride = words_ + 1;
    const std::uint64_t* empty = masks_.data() + 1;
    const auto maskAt = [&](Pos t) { return maskOf_[std::min(many_[t], none)]; };
    // Starts lie in [s0, s1 - 1); one at s0 is one whatever comes before it.
    const bool whole = l0 == 0 && l1 == many_.size();  // told whether on course
    const Pos w0 = s0 / 64, w1 = (s1 - 2) / 64 + 1;
    const std::uint64_t atS0 = std::uint64_t{1} << (s0 % 64);
    const std::uint64_t fromS0 = ~std::uint64_t{0} << (s0 % 64);
    const std::uint64_t belowLast = ~std::uint64_t{0} >> (63 - (s1 - 2) % 64);
    std::vector<std::uint64_t>& starts = starts_;
    const auto addRuns = [&](Pos t, Pos w) {
      for (std::uint64_t bits = starts[w]; bits != 0; bits &= bits - 1) {
        const auto u = static_cast<Pos>(64 * w + std::countr_zero(bits));
        const Pos len = 2 + agreement(u + 2, t + 2, std::min(s1 - u, l1 - t) - 2);
        const bool kept = len >= kAnchor || shorter != nullptr;
        if (!step(kept ? len + kRunSteps : len)) return false;
        if (len >= kAnchor) {
          longer.push_back(runAt(u, t, len));
        } else if (shorter != nullptr) {
          (*shorter)[len].push_back(runAt(u, t, len));
        }
      }
      return true;
    };
    // With masks of one word every position is worked out, the masks kept
    // from one position to the next: a test for the positions whose keys
    // the short text lacks would cost more where they come and go at random.
    if (words_ == 1) {
      std::uint64_t before = 0, at = empty[maskAt(l0) * stride];
      for (Pos t = l0; t + 1 < l1; ++t) {
        const std::uint64_t next = empty[maskAt(t + 1) * stride];
        const std::uint64_t pairs = at & (next >> 1);
        starts[0] = ((pairs & ~(before << 1)) | (pairs & atS0)) & fromS0 & belowLast;
        if ((starts[0] != 0 && !addRuns(t, 0)) || (whole && !onCourse(t))) return false;
        before = at;
        at = next;
      }
      return true;
    }
    Pos maskBefore = 0, mask = maskAt(l0);
    for (Pos t = l0; t + 1 < l1; ++t) {
      const Pos maskNext = maskAt(t + 1);
      if (mask != 0 && maskNext != 0) {
        const std::uint64_t* at = empty + mask * stride;
        const std::uint64_t* next = empty + maskNext * stride;
        const std::uint64_t* before = empty + maskBefore * stride;
        const std::uint64_t* beforeLower = before - 1;  // the word below each, a guard below the first
        const Pos from = std::max(w0, span_[mask].first), to = std::min(w1, span_[mask].second);
        std::uint64_t any = 0;
        for (Pos w = from; w < to; ++w) {
          const std::uint64_t pairs = at[w] & ((next[w] >> 1) | (next[w + 1] << 63));
          starts[w] = pairs & ~((before[w] << 1) | (beforeLower[w] >> 63));
          if (w == w0) starts[w] = (starts[w] | (pairs & atS0)) & fromS0;
          if (w + 1 == w1) starts[w] &= belowLast;
          any |= starts[w];
        }
        for (Pos w = from; any != 0 && w < to; ++w) {
          if (!addRuns(t, w)) return false;
        }
      }
      if (whole && !onCourse(t)) return false;
      maskBefore = mask;
      mask = maskNext;
    }
    return true;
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

  // Calls take(run, cut) for every run, longest first, each length by row
  // and column, as a heap of them would give them; cut(piece) puts back a
  // piece of it, which is shorter, to come in its turn if it has at least
  // `shortest` links. A length's own runs come listed in order, and its
  // pieces are all there when its turn comes.
  template <typename Take>
  static void inTurn(Buckets& byLength, Pos shortest, Take take) {
    Buckets cut(byLength.size());
    const auto putBack = [&cut, shortest](const Run& piece) {
      if (piece.len >= shortest) cut[piece.len].push_back(piece);
    };
    for (std::size_t len = byLength.size(); len-- > shortest;) {
      const std::vector<Run>& runs = byLength[len];
      std::vector<Run>& pieces = cut[len];
      std::sort(pieces.begin(), pieces.end(), byRowThenColumn);
      std::size_t r = 0, p = 0;
      while (r < runs.size() || p < pieces.size()) {
        const bool fromPieces =
            r == runs.size() || (p < pieces.size() && byRowThenColumn(pieces[p], runs[r]));
        take(fromPieces ? pieces[p++] : runs[r++], putBack);
      }
      std::vector<Run>().swap(byLength[len]);
      std::vector<Run>().swap(pieces);
    }
  }

  // The runs by length, each length by row and column: listed by position
  // of the long text, which is by row unless the model is the short text.
  Buckets inOrder(std::vector<Run>& runs) const {
    if (fewModel_) byRow(runs);
    Pos longest = 0;
    for (const Run& run : runs) longest = std::max(longest, run.len);
    Buckets byLength(longest + std::size_t{1});
    for (const Run& run : runs) byLength[run.len].push_back(run);
    std::vector<Run>().swap(runs);
    return byLength;
  }

  // The anchors, each cut to the gaps between those taken before it; the
  // pieces shorter than an anchor go to `shorter` if given (else they are
  // listed again in their gaps).
  void takeAnchors(std::vector<Run>& runs, Buckets* shorter) {
    Buckets byLength = inOrder(runs);
    inTurn(byLength, kAnchor, [this, shorter](const Run& run, const auto& cut) {
      takeOrCut(
          run, anchors_, rows_, cols_, [this](const Run& whole) { takeRun(whole); },
          [&cut, shorter](const Run& piece) {
            if (piece.len >= kAnchor) {
              cut(piece);
            } else if (shorter != nullptr && piece.len >= 2) {
              (*shorter)[piece.len].push_back(piece);
            }
          });
    });
  }

  // The runs cut to the gaps between the anchors, each length by row and
  // column.
  void cutToGaps(Buckets& byLength) const {
    Buckets inGaps(kAnchor);
    for (const std::vector<Run>& runs : byLength) {
      for (Run run : runs) {
        while (run.len >= 2) {
          Run rest;
          const Run part = clipToGap(run, anchors_, rows_, cols_, rest);
          if (part.len >= 2) inGaps[part.len].push_back(part);
          run = rest;
        }
      }
    }
    for (std::vector<Run>& runs : inGaps) std::sort(runs.begin(), runs.end(), byRowThenColumn);
    byLength = std::move(inGaps);
  }

  // The chains of two to five links, each length listed by row and column; a
  // run that chains taken before cut goes back in its free pieces.
  void takeChains(Buckets& byLength) {
    inTurn(byLength, 2, [this](const Run& run, const auto& cut) {
      Pos from = 0;
      for (Pos k = 0; k <= run.len; ++k) {
        if (k < run.len && isFree(run.i + k, run.j + k)) continue;
        if (from == 0 && k == run.len) {
          takeRun(run);
        } else {
          cut(Run{run.i + from, run.j + from, k - from});
        }
        from = k + 1;
      }
    });
  }

  // Runs listed by witness position, as the passes list them where the
  // model is the short text, put in order by model position (counted out by
  // it), keeping their order within one.
  void byRow(std::vector<Run>& runs) const {
    std::vector<Pos> start(rows_ + std::size_t{1}, 0);
    for (const Run& run : runs) ++start[run.i + 1];
    for (Pos i = 0; i < rows_; ++i) start[i + 1] += start[i];
    std::vector<Run> sorted(runs.size());
    for (const Run& run : runs) sorted[start[run.i]++] = run;
    runs = std::move(sorted);
  }

  // Each free model position of the gap takes the first free witness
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
  bool fewModel_;  // whether the model is the short text
  const std::vector<Pos>& few_;
  const std::vector<Pos>& many_;
  std::size_t words_ = 0;  // of a mask
  std::vector<Pos> maskOf_;  // each key's mask
  std::vector<std::uint64_t> masks_;
  std::vector<std::pair<Pos, Pos>> span_;  // of each mask
  std::vector<std::uint64_t> starts_;       // of the runs at one position, a word of masks each
  std::size_t budget_ = 0;  // steps for a pass
  std::size_t stepsLeft_ = 0;
  PositionIndex witnessAt_;  // the witness's positions of each key
  OpenSlots open_;           // skips the slots of used witness positions
  std::vector<Pos> freeOfKey_;  // the witness positions of each key not taken
  std::vector<bool> usedRow_;
  std::vector<bool> usedCol_;
  Anchors anchors_;
  std::vector<Link> links_;
};

}  // namespace

std::size_t fewWordSteps(std::size_t model, std::size_t witness) {
  return kStepsPerToken * (model + witness) + kStepsAtLeast;
}

std::optional<std::vector<Link>> fewWordLinks(const Windows& keys, std::size_t steps) {
  if (std::min(keys.model.size(), keys.witness.size()) > kFewTokens) {
    throw utils::InternalError("Two long texts aligned as a few words");
  }
  return FewWordLinks(keys).run(steps);
}

}  // namespace fendo::logic::aligner
