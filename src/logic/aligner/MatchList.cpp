// The aligner's rules over match lists: every match listed and chains taken
// from the list one by one, which is quadratic on repetitive texts.
#include "logic/aligner/MatchList.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "logic/aligner/AlignWindows.h"
#include "utils/Utils.h"

namespace fendo::logic {
namespace {

// Wrapping arithmetic: extreme indices in a hand-made link list must not
// overflow; within real token positions it is ordinary arithmetic.
std::uint64_t bits(std::int64_t value) { return static_cast<std::uint64_t>(value); }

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
  const aligner::Windows ids = aligner::internKeys(model, witness);
  const aligner::PositionIndex index =
      aligner::indexPositions(ids.witness, ids.count);
  std::vector<Link> matches;
  for (aligner::Pos i = 0; i < ids.model.size(); ++i) {
    const aligner::Pos key = ids.model[i];
    for (aligner::Pos s = index.start[key]; s < index.start[key + 1]; ++s) {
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

}  // namespace fendo::logic
