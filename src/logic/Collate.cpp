// The classifier: the stepwise walk over an alignment, transposition blocks
// and the classification of the gaps between links.
#include "logic/Collate.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "utils/InternalError.h"

namespace fendo::logic {
namespace {

using types::showLink;

// The positions from..to, empty when from > to.
IndexList indexRun(std::int64_t from, std::int64_t to) {
  IndexList out;
  if (from > to) return out;
  out.reserve(static_cast<std::size_t>(to - from) + 1);
  for (std::int64_t k = from; k <= to; ++k) out.push_back(k);
  return out;
}

bool isDiagonalStep(const Link& from, const Link& to) {
  return to.model > from.model && to.model - 1 == from.model && to.witness > from.witness &&
         to.witness - 1 == from.witness;
}

// The omission, addition or variance of the gap after a link, if any.
void gapFinding(std::int64_t i1, std::vector<Finding>& findings, const IndexList& modelGap,
                const IndexList& witnessGap);

[[noreturn]] void orderError(const Link& from, const Link& to) {
  throw utils::InternalError("Illegal alignment data: non-increasing left index from " +
                             showLink(from) + " to " + showLink(to));
}

// A gap runs from one position past `after` to one before `before`. One
// longer than any token list only comes from positions outside the lists.
void checkGap(std::int64_t after, std::int64_t before, std::int64_t maxGap, const Link& from,
              const Link& to) {
  if (before > after && before - after - 1 > maxGap) {
    throw utils::InternalError("Illegal alignment data: gap from " + showLink(from) + " to " +
                               showLink(to) + " exceeds the token lists");
  }
}

bool isGapFreeRun(std::vector<std::int64_t> values) {
  std::sort(values.begin(), values.end());
  for (std::size_t k = 1; k < values.size(); ++k) {
    if (values[k - 1] == std::numeric_limits<std::int64_t>::max() ||
        values[k] != values[k - 1] + 1) {
      return false;
    }
  }
  return true;
}

std::int64_t largestWitness(std::span<const Link> block) {
  std::int64_t largest = block.front().witness;
  for (const Link& link : block) largest = std::max(largest, link.witness);
  return largest;
}

void putList(std::ostream& out, const IndexList& list) {
  out << '[';
  for (std::size_t k = 0; k < list.size(); ++k) out << (k == 0 ? "" : ",") << list[k];
  out << ']';
}

// The walk over a well-formed alignment: model positions strictly ascending
// and witness positions distinct, the opening and closing links included,
// and lying within the token lists. Then a block is always the seed and every
// link after it up to the first point that no later link undercuts in the
// witness, so it is found by a few jumps over a segment tree instead of
// passes over all later links; links leave the walk through alive flags
// instead of copied lists. Witness positions enter the tree and the index of
// the links by witness position less the lowest of them, in 32 bits: a long
// section's tree and index then stay a fraction of its token lists.
class IndexedWalk {
  using Pos = std::uint32_t;
  static constexpr Pos none = std::numeric_limits<Pos>::max();

 public:
  /// A walk over links that wellFormed accepted, with the index it made.
  IndexedWalk(std::vector<Link> links, std::vector<Pos> linkAt, std::int64_t maxGap)
      : links_(std::move(links)),
        maxGap_(maxGap),
        size_(links_.size()),
        lowest_(std::ranges::min_element(links_, {}, &Link::witness)->witness),
        next_(size_ + 1),
        linkAt_(std::move(linkAt)) {
    for (std::size_t p = 0; p <= size_; ++p) next_[p] = static_cast<Pos>(p);
    leaves_ = 1;
    while (leaves_ < size_) leaves_ *= 2;
    tree_.assign(2 * leaves_, Node{});
    for (std::size_t p = 0; p < size_; ++p) {
      const Pos w = offset(links_[p].witness);
      tree_[leaves_ + p] = {w, w, 1};
    }
    for (std::size_t n = leaves_ - 1; n >= 1; --n) tree_[n] = merge(tree_[2 * n], tree_[2 * n + 1]);
  }

  /// The link at every witness position from the lowest linked one on (none
  /// where no link is) when the links are well-formed, with witness positions
  /// no further apart than the longest token list (`maxGap`) allows; else none.
  static std::optional<std::vector<Pos>> wellFormed(std::span<const Link> links, std::int64_t maxGap) {
    if (links.empty() || links.size() >= none) return std::nullopt;
    std::int64_t lowest = links.front().witness, highest = lowest;
    for (std::size_t p = 0; p < links.size(); ++p) {
      if (p > 0 && links[p].model <= links[p - 1].model) return std::nullopt;
      lowest = std::min(lowest, links[p].witness);
      highest = std::max(highest, links[p].witness);
    }
    if (highest - lowest > maxGap + 1 || highest - lowest >= std::int64_t{none}) return std::nullopt;
    std::vector<Pos> linkAt(static_cast<std::size_t>(highest - lowest) + 1, none);
    for (std::size_t p = 0; p < links.size(); ++p) {
      Pos& at = linkAt[static_cast<std::size_t>(links[p].witness - lowest)];
      if (at != none) return std::nullopt;
      at = static_cast<Pos>(p);
    }
    return linkAt;
  }

  /// The findings of the walk; without congruences when `congruences` is false.
  std::vector<Finding> run(bool congruences) {
    std::vector<Finding> findings;
    findings.reserve(congruences ? size_ : size_ / 8);
    const auto congruence = [&](const Link& link, bool done) {
      if (congruences) congruencePrefix(link.model, link.witness, done, findings);
    };
    Link current = links_[0];
    std::size_t at = 0;
    pass(0);
    bool congruenceDone = false;
    while (true) {
      const std::size_t k2 = nextAlive(at + 1);
      if (k2 == size_) {
        congruence(current, congruenceDone);
        return findings;
      }
      const Link second = links_[k2];
      if (second.model <= current.model) orderError(current, second);
      if (isDiagonalStep(current, second)) {
        congruence(current, congruenceDone);
        pass(k2);
        current = second;
        at = k2;
        congruenceDone = false;
        continue;
      }
      // The block closes at the first q after which no alive link has a
      // witness position below the block's largest.
      std::size_t q = k2;
      Pos maxW = offset(second.witness);
      for (std::size_t p = rightmostBelow(q + 1, maxW); p != npos; p = rightmostBelow(q + 1, maxW)) {
        maxW = std::max(maxW, query(q + 1, p).maxW);
        q = p;
      }
      const Node span = query(k2, q);
      const bool block = q > k2 && links_[q].model - second.model == std::int64_t{span.count} - 1 &&
                         maxW - span.minW == span.count - 1;
      const std::int64_t witnessEnd = block ? position(span.minW) : second.witness;
      checkGap(current.model, second.model, maxGap_, current, second);
      checkGap(current.witness, witnessEnd, maxGap_, current, second);
      const IndexList modelGap = indexRun(current.model + 1, second.model - 1);
      const IndexList witnessGap = indexRun(current.witness + 1, witnessEnd - 1);
      if (block) {
        for (std::size_t p = k2; p <= q; p = nextAlive(p + 1)) kill(p);
      }
      // The gap lies between two linked witness positions, so within the index.
      for (const std::int64_t w : witnessGap) {
        const Pos p = linkAt_[offset(w)];
        if (p != none && isAlive(p)) kill(p);
      }
      const std::size_t r = block ? nextAlive(q + 1) : k2;
      const bool hasRest = r < size_;
      congruence(current, congruenceDone);
      gapFinding(current.model, findings, modelGap, witnessGap);
      if (block) {
        findings.push_back(Transposition{indexRun(second.model, links_[q].model),
                                         indexRun(position(span.minW), position(maxW))});
        if (hasRest && links_[r].witness >= position(maxW) + 2) {
          current = {links_[q].model, position(maxW)};
          at = q;
          congruenceDone = true;
          continue;
        }
        if (hasRest) {
          checkGap(links_[q].model, links_[r].model, maxGap_, links_[q], links_[r]);
          if (links_[q].model + 1 <= links_[r].model - 1) {
            findings.push_back(Omission{indexRun(links_[q].model + 1, links_[r].model - 1)});
          }
        }
      }
      if (!hasRest) return findings;
      pass(r);
      current = links_[r];
      at = r;
      congruenceDone = false;
    }
  }

 private:
  static constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

  // Witness positions (less the lowest) of the alive links under a node.
  struct Node {
    Pos minW = none;
    Pos maxW = 0;
    Pos count = 0;
  };

  static Node merge(const Node& a, const Node& b) {
    return {std::min(a.minW, b.minW), std::max(a.maxW, b.maxW), a.count + b.count};
  }

  // A witness position of a link or a gap less the lowest, and back.
  Pos offset(std::int64_t witness) const { return static_cast<Pos>(witness - lowest_); }
  std::int64_t position(Pos w) const { return lowest_ + std::int64_t{w}; }

  bool isAlive(std::size_t p) const { return next_[p] == p; }

  // The walk reaches position p and goes on from it. Every later query starts
  // after the walk's position, so the tree need not forget p.
  void pass(std::size_t p) { next_[p] = static_cast<Pos>(p + 1); }

  // A link at or after the walk's position leaves the walk.
  void kill(std::size_t p) {
    next_[p] = static_cast<Pos>(p + 1);
    std::size_t n = leaves_ + p;
    tree_[n] = Node{};
    for (n /= 2; n >= 1; n /= 2) tree_[n] = merge(tree_[2 * n], tree_[2 * n + 1]);
  }

  // The first alive position at or after p (size_ when none).
  std::size_t nextAlive(std::size_t p) {
    std::size_t root = p;
    while (next_[root] != root) root = next_[root];
    while (next_[p] != root) p = std::exchange(next_[p], static_cast<Pos>(root));
    return root;
  }

  Node query(std::size_t from, std::size_t to) const {
    Node left, right;
    for (std::size_t l = from + leaves_, r = to + leaves_ + 1; l < r; l /= 2, r /= 2) {
      if (l & 1) left = merge(left, tree_[l++]);
      if (r & 1) right = merge(tree_[--r], right);
    }
    return merge(left, right);
  }

  // The last alive position at or after `from` whose witness position is below `bound`.
  std::size_t rightmostBelow(std::size_t from, Pos bound) const {
    return from >= size_ ? npos : descend(1, 0, leaves_ - 1, from, bound);
  }

  std::size_t descend(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from, Pos bound) const {
    if (hi < from || tree_[node].minW >= bound) return npos;
    if (lo == hi) return lo;
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::size_t right = descend(2 * node + 1, mid + 1, hi, from, bound);
    return right != npos ? right : descend(2 * node, lo, mid, from, bound);
  }

  std::vector<Link> links_;
  std::int64_t maxGap_;
  std::size_t size_;
  std::int64_t lowest_;  // the lowest witness position of a link
  std::vector<Pos> next_;  // skips the positions that left the walk
  std::size_t leaves_ = 1;
  std::vector<Node> tree_;
  std::vector<Pos> linkAt_;  // by witness position less the lowest: the link there, or none
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const Finding& finding) {
  std::visit(
      [&out](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, Congruence>) {
          out << "Congruence " << f.model << ' ' << f.witness;
        } else if constexpr (std::is_same_v<F, Omission>) {
          out << "Omission ";
          putList(out, f.model);
        } else if constexpr (std::is_same_v<F, Addition>) {
          out << "Addition " << f.model << ' ';
          putList(out, f.witness);
        } else {
          out << (std::is_same_v<F, Variance> ? "Variance " : "Transposition ");
          putList(out, f.model);
          out << ' ';
          putList(out, f.witness);
        }
      },
      finding);
  return out;
}

std::vector<Link> findTranspositionBlock(std::span<const Link> seed,
                                         std::span<const Link> candidates) {
  if (seed.empty()) return {};
  std::vector<Link> block(seed.begin(), seed.end());
  std::vector<Link> rest(candidates.begin(), candidates.end());
  while (true) {
    std::int64_t maxM = block.front().model, maxW = block.front().witness;
    for (const Link& link : block) {
      maxM = std::max(maxM, link.model);
      maxW = std::max(maxW, link.witness);
    }
    std::vector<Link> grown = block;
    for (const Link& link : rest) {
      if (link.model < maxM || link.witness < maxW) grown.push_back(link);
    }
    const bool added = grown.size() > block.size();
    if (grown.size() >= 2) {
      std::vector<std::int64_t> models, witnesses;
      for (const Link& link : grown) {
        models.push_back(link.model);
        witnesses.push_back(link.witness);
      }
      if (isGapFreeRun(std::move(models)) && isGapFreeRun(std::move(witnesses))) {
        std::stable_sort(grown.begin(), grown.end(),
                         [](const Link& a, const Link& b) { return a.model < b.model; });
        return grown;
      }
    }
    if (!added) return {};
    const std::set<Link> members(grown.begin(), grown.end());
    std::erase_if(rest, [&members](const Link& link) { return members.contains(link); });
    block = std::move(grown);
  }
}

IndexList modelGap(std::int64_t i1, std::int64_t i2, std::span<const Link> block) {
  return indexRun(i1 + 1, (block.empty() ? i2 : block.front().model) - 1);
}

IndexList witnessGap(std::int64_t j1, std::int64_t j2, std::span<const Link> block) {
  std::int64_t end = j2;
  if (!block.empty()) {
    end = block.front().witness;
    for (const Link& link : block) end = std::min(end, link.witness);
  }
  return indexRun(j1 + 1, end - 1);
}

bool isRemainingLink(std::span<const Link> block, const IndexList& witnessGap, const Link& link) {
  return std::find(block.begin(), block.end(), link) == block.end() &&
         !std::binary_search(witnessGap.begin(), witnessGap.end(), link.witness);
}

void congruencePrefix(std::int64_t i1, std::int64_t j1, bool congruenceDone,
                      std::vector<Finding>& findings) {
  if (!congruenceDone) findings.push_back(Congruence{i1, j1});
}

void classifyGap(std::int64_t i1, std::int64_t j1, bool congruenceDone,
                 std::vector<Finding>& findings, const IndexList& modelGap,
                 const IndexList& witnessGap) {
  congruencePrefix(i1, j1, congruenceDone, findings);
  gapFinding(i1, findings, modelGap, witnessGap);
}

namespace {

void gapFinding(std::int64_t i1, std::vector<Finding>& findings, const IndexList& modelGap,
                const IndexList& witnessGap) {
  if (modelGap.empty() && witnessGap.empty()) return;
  if (modelGap.empty()) {
    findings.push_back(Addition{i1, witnessGap});
  } else if (witnessGap.empty()) {
    findings.push_back(Omission{modelGap});
  } else {
    findings.push_back(Variance{modelGap, witnessGap});
  }
}

}  // namespace

Transposition transpositionFinding(std::span<const Link> block) {
  Transposition finding;
  for (const Link& link : block) {
    finding.model.push_back(link.model);
    finding.witness.push_back(link.witness);
  }
  std::sort(finding.witness.begin(), finding.witness.end());
  return finding;
}

Link syntheticLink(std::span<const Link> block, const IndexList& modelGap,
                   const IndexList& witnessGap) {
  Link corner = block.front();
  for (const Link& link : block) {
    corner.model = std::max(corner.model, link.model);
    corner.witness = std::max(corner.witness, link.witness);
  }
  if (!modelGap.empty()) corner.model = std::max(corner.model, modelGap.back());
  if (!witnessGap.empty()) corner.witness = std::max(corner.witness, witnessGap.back());
  return corner;
}

std::vector<Finding> evaluateStepwise(bool congruenceDone, std::vector<Link> links,
                                      std::vector<Finding> findings, std::int64_t maxGap) {
  std::size_t head = 0;  // links before it are walked
  while (true) {
    const std::size_t left = links.size() - head;
    if (left == 0) return findings;
    const Link current = links[head];
    if (left == 1) {
      congruencePrefix(current.model, current.witness, congruenceDone, findings);
      return findings;
    }
    const Link second = links[head + 1];
    if (second.model <= current.model) orderError(current, second);
    if (isDiagonalStep(current, second)) {
      congruencePrefix(current.model, current.witness, congruenceDone, findings);
      ++head;
      congruenceDone = false;
      continue;
    }
    const std::span<const Link> after = std::span<const Link>(links).subspan(head + 2);
    const std::vector<Link> block = findTranspositionBlock({&second, 1}, after);
    checkGap(current.model, block.empty() ? second.model : block.front().model, maxGap, current,
             second);
    checkGap(current.witness,
             block.empty() ? second.witness
                           : std::min_element(block.begin(), block.end(),
                                              [](const Link& a, const Link& b) {
                                                return a.witness < b.witness;
                                              })->witness,
             maxGap, current, second);
    const IndexList wGap = witnessGap(current.witness, second.witness, block);
    const IndexList mGap = modelGap(current.model, second.model, block);
    std::vector<Link> rest;
    if (isRemainingLink(block, wGap, second)) rest.push_back(second);
    for (const Link& link : after) {
      if (isRemainingLink(block, wGap, link)) rest.push_back(link);
    }
    classifyGap(current.model, current.witness, congruenceDone, findings, mGap, wGap);
    if (!block.empty()) findings.push_back(transpositionFinding(block));
    if (!block.empty() && !rest.empty() && rest.front().witness >= largestWitness(block) + 2) {
      rest.insert(rest.begin(), syntheticLink(block, mGap, wGap));
      congruenceDone = true;
    } else {
      if (!block.empty() && !rest.empty()) {
        const std::int64_t v = block.back().model, r = rest.front().model;
        checkGap(v, r, maxGap, block.back(), rest.front());
        if (v + 1 <= r - 1) findings.push_back(Omission{indexRun(v + 1, r - 1)});
      }
      congruenceDone = false;
    }
    links = std::move(rest);
    head = 0;
  }
}

namespace {

/// The walk over an alignment, the opening and closing links added; without
/// congruences when `congruences` is false.
std::vector<Finding> walk(const Alignment& alignment, bool congruences) {
  const std::int64_t m = alignment.modelCount, w = alignment.witnessCount;
  // Bounded positions keep every step's arithmetic exact.
  constexpr std::int64_t kLimit = std::int64_t{1} << 61;
  const auto inLimit = [](std::int64_t v) { return v > -kLimit && v < kLimit; };
  bool bounded = inLimit(m) && inLimit(w);
  for (const Link& link : alignment.links) {
    bounded = bounded && inLimit(link.model) && inLimit(link.witness);
  }
  if (!bounded) throw utils::InternalError("Illegal alignment data: index out of range");

  std::vector<Link> padded;
  padded.reserve(alignment.links.size() + 2);
  padded.push_back({-1, -1});
  padded.insert(padded.end(), alignment.links.begin(), alignment.links.end());
  padded.push_back({m, w});
  const std::int64_t maxGap = std::max({m, w, std::int64_t{0}});
  if (auto linkAt = IndexedWalk::wellFormed(padded, maxGap)) {
    return IndexedWalk(std::move(padded), std::move(*linkAt), maxGap).run(congruences);
  }
  std::vector<Finding> findings = evaluateStepwise(false, std::move(padded), {}, maxGap);
  if (!congruences) std::erase_if(findings, [](const Finding& f) { return std::holds_alternative<Congruence>(f); });
  return findings;
}

}  // namespace

std::vector<Finding> collate(const Alignment& alignment) {
  std::vector<Finding> findings = walk(alignment, true);
  const Congruence opening{-1, -1}, closing{alignment.modelCount, alignment.witnessCount};
  std::erase_if(findings, [&](const Finding& f) {
    const Congruence* congruence = std::get_if<Congruence>(&f);
    return congruence != nullptr && (*congruence == opening || *congruence == closing);
  });
  return findings;
}

std::vector<Finding> variations(const Alignment& alignment) {
  return walk(alignment, false);
}

}  // namespace fendo::logic
