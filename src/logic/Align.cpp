// The longest-chain aligner: match lists, chains and the fast alignment of
// two token lists by their comparison keys.
#include "logic/Align.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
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

// Dense ids of comparison keys; a witness key that no model token has gets
// kNone and never matches.
struct KeyIds {
  std::vector<Pos> model;
  std::vector<Pos> witness;
  Pos count = 0;
};

void checkLengths(std::size_t model, std::size_t witness) {
  if (model >= kNone || witness >= kNone) throw utils::InternalError("Token list too long to align");
}

KeyIds internKeys(KeyList model, KeyList witness) {
  checkLengths(model.size(), witness.size());
  KeyIds ids;
  utils::TextIds byKey(model.size());
  ids.model.reserve(model.size());
  for (std::string_view key : model) ids.model.push_back(byKey.intern(key).first);
  ids.witness.reserve(witness.size());
  // TextIds::none is kNone: a key no model token has.
  for (std::string_view key : witness) ids.witness.push_back(byKey.find(key));
  ids.count = byKey.size();
  return ids;
}

// The same ids from keys numbered beforehand: model keys renumbered in the
// order of their first occurrence, so both ways give one result.
KeyIds denseKeyIds(KeyIdList model, KeyIdList witness, std::uint32_t idCount) {
  checkLengths(model.size(), witness.size());
  KeyIds ids;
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
  return ids;
}

// Witness positions grouped by key id, ascending within a key.
struct PositionIndex {
  std::vector<Pos> start;  // positions of key k: pos[start[k] .. start[k+1])
  std::vector<Pos> pos;
  std::vector<Pos> slot;  // slot[j]: where witness position j sits in pos, or kNone
};

PositionIndex indexPositions(const KeyIds& ids) {
  PositionIndex index;
  index.start.assign(ids.count + 1, 0);
  for (Pos key : ids.witness) {
    if (key != kNone) ++index.start[key + 1];
  }
  for (Pos k = 0; k < ids.count; ++k) index.start[k + 1] += index.start[k];
  index.pos.resize(index.start[ids.count]);
  index.slot.assign(ids.witness.size(), kNone);
  std::vector<Pos> fill(index.start.begin(), index.start.end() - 1);
  for (Pos j = 0; j < ids.witness.size(); ++j) {
    const Pos key = ids.witness[j];
    if (key == kNone) continue;
    index.slot[j] = fill[key];
    index.pos[fill[key]++] = j;
  }
  return index;
}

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

// Dense ids of witness bigrams (two key ids in one word), open addressing:
// a section has thousands of distinct bigrams, and a node per bigram would
// cost more than the run search itself.
class BigramIds {
 public:
  explicit BigramIds(std::size_t expected) {
    std::size_t size = 16;
    while (size < 2 * expected) size *= 2;
    keys_.assign(size, kEmpty);
    ids_.resize(size);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
  }

  /// The id of the bigram, `fresh` when it is new (the table never fills:
  /// it is sized for every bigram of the witness).
  Pos intern(std::uint64_t bigram, Pos fresh) {
    std::size_t k = slotOf(bigram);
    while (keys_[k] != kEmpty) {
      if (keys_[k] == bigram) return ids_[k];
      k = (k + 1) & (keys_.size() - 1);
    }
    keys_[k] = bigram;
    ids_[k] = fresh;
    return fresh;
  }

  [[nodiscard]] Pos find(std::uint64_t bigram) const {
    for (std::size_t k = slotOf(bigram); keys_[k] != kEmpty; k = (k + 1) & (keys_.size() - 1)) {
      if (keys_[k] == bigram) return ids_[k];
    }
    return kNone;
  }

 private:
  // No bigram of two key ids is all ones: kNone is no key id.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  [[nodiscard]] std::size_t slotOf(std::uint64_t bigram) const {
    return static_cast<std::size_t>((bigram * 0x9e3779b97f4a7c15ULL) >> shift_);
  }

  std::vector<std::uint64_t> keys_;
  std::vector<Pos> ids_;
  unsigned shift_ = 0;
};

// The set of links that extractChains(allMatches(...)) yields, computed on
// the token keys. Every maximal diagonal run of two or more matches is found
// once through witness bigrams; the recursion of the chain extraction then
// works on rectangles of the match matrix (an anchor chain splits one into
// the part before and the part after it), each holding the runs clipped to
// it. Runs broken by rows and columns that shorter chains used are split
// lazily when they come to the top of the rectangle's heap. Once no run of
// two remains, the matches left are isolated and the extraction takes them
// greedily by model position, then witness position.
class ChainEngine {
 public:
  ChainEngine(const KeyIds& ids, const PositionIndex& index)
      : ids_(ids),
        index_(index),
        rows_(static_cast<Pos>(ids.model.size())),
        cols_(static_cast<Pos>(ids.witness.size())),
        usedRow_(rows_, false),
        usedCol_(cols_, false),
        nextFree_(index.pos.size() + 1),
        witnessOf_(rows_, -1) {
    for (std::size_t s = 0; s < nextFree_.size(); ++s) nextFree_[s] = static_cast<Pos>(s);
  }

  /// The witness position linked to each model position, or -1.
  std::vector<std::int64_t> run() {
    std::vector<Task> stack;
    stack.push_back({0, rows_, 0, cols_, findRuns()});
    while (!stack.empty()) {
      Task task = std::move(stack.back());
      stack.pop_back();
      process(task, stack);
    }
    return std::move(witnessOf_);
  }

 private:
  // A rectangle [r0, r1) x [c0, c1) of the match matrix with its runs.
  struct Task {
    Pos r0, r1, c0, c1;
    std::vector<Run> runs;
  };

  // Maximal runs of two or more matches: each starts at a bigram match whose
  // diagonal predecessor is no match.
  std::vector<Run> findRuns() const {
    std::vector<Run> runs;
    if (rows_ < 2 || cols_ < 2) return runs;
    const auto bigram = [](Pos a, Pos b) { return (std::uint64_t{a} << 32) | b; };
    BigramIds bigramIds(cols_);
    std::vector<Pos> idOf(cols_ - 1, kNone);
    std::vector<Pos> start(1, 0);
    for (Pos j = 0; j + 1 < cols_; ++j) {
      const Pos a = ids_.witness[j], b = ids_.witness[j + 1];
      if (a == kNone || b == kNone) continue;
      const Pos fresh = static_cast<Pos>(start.size() - 1);
      const Pos id = bigramIds.intern(bigram(a, b), fresh);
      if (id == fresh) start.push_back(0);
      idOf[j] = id;
      ++start[id + 1];
    }
    for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<Pos> at(start.back());
    std::vector<Pos> fill(start.begin(), start.end() - 1);
    for (Pos j = 0; j + 1 < cols_; ++j) {
      if (idOf[j] != kNone) at[fill[idOf[j]]++] = j;
    }
    const auto& mk = ids_.model;
    const auto& wk = ids_.witness;
    for (Pos i = 0; i + 1 < rows_; ++i) {
      const Pos found = bigramIds.find(bigram(mk[i], mk[i + 1]));
      if (found == kNone) continue;
      for (Pos s = start[found]; s < start[found + 1]; ++s) {
        const Pos j = at[s];
        if (i > 0 && j > 0 && mk[i - 1] == wk[j - 1]) continue;  // inside a run
        Pos len = 2;
        while (i + len < rows_ && j + len < cols_ && mk[i + len] == wk[j + len]) ++len;
        runs.push_back({i, j, len});
      }
    }
    return runs;
  }

  bool intact(const Run& run) const {
    for (Pos k = 0; k < run.len; ++k) {
      if (usedRow_[run.i + k] || usedCol_[run.j + k]) return false;
    }
    return true;
  }

  // Appends the pieces of two or more links that a run keeps between used
  // rows and columns.
  void appendPieces(const Run& run, std::vector<Run>& runs) const {
    Pos begin = 0;
    for (Pos k = 0; k <= run.len; ++k) {
      if (k < run.len && !usedRow_[run.i + k] && !usedCol_[run.j + k]) continue;
      if (k - begin >= 2) runs.push_back({run.i + begin, run.j + begin, k - begin});
      begin = k + 1;
    }
  }

  // Takes the best intact run out of unordered runs; len 0 when none is left.
  Run popBestByScan(std::vector<Run>& runs) const {
    while (!runs.empty()) {
      const auto top = std::max_element(runs.begin(), runs.end(), runBelow);
      const Run run = *top;
      *top = runs.back();
      runs.pop_back();
      if (intact(run)) return run;
      appendPieces(run, runs);
    }
    return {0, 0, 0};
  }

  Run popBestFromHeap(std::vector<Run>& heap) const {
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), runBelow);
      const Run run = heap.back();
      heap.pop_back();
      if (intact(run)) return run;
      const std::size_t kept = heap.size();
      appendPieces(run, heap);
      for (std::size_t k = kept + 1; k <= heap.size(); ++k) {
        std::push_heap(heap.begin(), heap.begin() + static_cast<std::ptrdiff_t>(k), runBelow);
      }
    }
    return {0, 0, 0};
  }

  void take(Pos i, Pos j) {
    usedRow_[i] = true;
    usedCol_[j] = true;
    witnessOf_[i] = j;
    const Pos s = index_.slot[j];
    nextFree_[s] = s + 1;
  }

  // First slot at or after `s` whose witness position is still free.
  Pos findFree(Pos s) {
    Pos root = s;
    while (nextFree_[root] != root) root = nextFree_[root];
    while (nextFree_[s] != root) s = std::exchange(nextFree_[s], root);
    return root;
  }

  void process(Task& task, std::vector<Task>& stack) {
    // Chains only get shorter within a rectangle, so one that does not open
    // with an anchor never splits; most open with one, found by one scan.
    Run best = popBestByScan(task.runs);
    if (best.len < anchorChainLength) {
      std::make_heap(task.runs.begin(), task.runs.end(), runBelow);
    }
    for (; best.len > 0; best = popBestFromHeap(task.runs)) {
      for (Pos k = 0; k < best.len; ++k) take(best.i + k, best.j + k);
      if (best.len >= anchorChainLength) {
        splitAtAnchor(task, best, stack);
        return;
      }
    }
    takeIsolated(task);
  }

  // Only isolated matches are left: take them by model, then witness position.
  void takeIsolated(const Task& task) {
    for (Pos i = task.r0; i < task.r1; ++i) {
      if (usedRow_[i]) continue;
      const Pos key = ids_.model[i];
      const auto first = index_.pos.begin() + index_.start[key];
      const auto last = index_.pos.begin() + index_.start[key + 1];
      const auto from = std::lower_bound(first, last, task.c0);
      const Pos s = findFree(static_cast<Pos>(from - index_.pos.begin()));
      if (s < index_.start[key + 1] && index_.pos[s] < task.c1) take(i, index_.pos[s]);
    }
  }

  // The rectangles before and after an anchor chain; runs crossing it are
  // dropped. The before part reuses the rectangle's run list.
  static void splitAtAnchor(Task& task, const Run& anchor, std::vector<Task>& stack) {
    const Pos m1 = anchor.i, w1 = anchor.j;
    const Pos mL = anchor.i + anchor.len - 1, wL = anchor.j + anchor.len - 1;
    std::vector<Run> after;
    std::size_t kept = 0;
    for (const Run& run : task.runs) {
      const std::int64_t i = run.i, len = run.len;
      const std::int64_t d = std::int64_t{run.j} - i;
      const std::int64_t end = std::min({i + len, std::int64_t{m1}, std::int64_t{w1} - d});
      const std::int64_t begin = std::max({i, std::int64_t{mL} + 1, std::int64_t{wL} + 1 - d});
      if (i + len - begin >= 2) {
        after.push_back(
            {static_cast<Pos>(begin), static_cast<Pos>(begin + d), static_cast<Pos>(i + len - begin)});
      }
      if (end - i >= 2) task.runs[kept++] = {run.i, run.j, static_cast<Pos>(end - i)};
    }
    task.runs.resize(kept);
    stack.push_back({mL + 1, task.r1, wL + 1, task.c1, std::move(after)});
    stack.push_back({task.r0, m1, task.c0, w1, std::move(task.runs)});
  }

  const KeyIds& ids_;
  const PositionIndex& index_;
  Pos rows_;
  Pos cols_;
  std::vector<bool> usedRow_;
  std::vector<bool> usedCol_;
  std::vector<Pos> nextFree_;  // skips the slots of used witness positions
  std::vector<std::int64_t> witnessOf_;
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
  const KeyIds ids = internKeys(model, witness);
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

Alignment alignIds(const KeyIds& ids) {
  const PositionIndex index = indexPositions(ids);
  const std::vector<std::int64_t> witnessOf = ChainEngine(ids, index).run();
  std::vector<Link> links;
  links.reserve(std::min(ids.model.size(), ids.witness.size()));
  for (std::size_t i = 0; i < witnessOf.size(); ++i) {
    if (witnessOf[i] >= 0) links.push_back({static_cast<std::int64_t>(i), witnessOf[i]});
  }
  return types::mkAlignment(std::move(links), static_cast<std::int64_t>(ids.model.size()),
                            static_cast<std::int64_t>(ids.witness.size()));
}

}  // namespace

Alignment alignKeys(KeyList model, KeyList witness) {
  return alignIds(internKeys(model, witness));
}

Alignment alignKeyIds(KeyIdList model, KeyIdList witness, std::uint32_t idCount) {
  return alignIds(denseKeyIds(model, witness, idCount));
}

}  // namespace fendo::logic
