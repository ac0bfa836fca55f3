// The aligner as its rules read, and texts of the shapes that are hardest
// for it: the judge and the texts that the aligner's tests and its fuzz
// target share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "logic/aligner/MatchList.h"
#include "types/Alignment.h"

namespace fendo::logic::testing {

using types::Alignment;
using Links = std::vector<Link>;

/// The links of chains and loose links in model order, as the aligner gives
/// them.
inline Links inModelOrder(const Chains& chains) {
  Links links;
  for (const Links& chain : chains.chains) links.insert(links.end(), chain.begin(), chain.end());
  links.insert(links.end(), chains.loose.begin(), chains.loose.end());
  std::stable_sort(links.begin(), links.end(),
                   [](const Link& a, const Link& b) { return a.model < b.model; });
  return links;
}

// The aligner exactly as the rules read: every pair compared, one candidate
// chain per link, recursion on the groups. Quadratic and deep, so test-only.
namespace literal {

inline Links allMatches(const std::vector<std::string>& model, const std::vector<std::string>& witness) {
  Links out;
  for (std::size_t i = 0; i < model.size(); ++i) {
    for (std::size_t j = 0; j < witness.size(); ++j) {
      if (witness[j] == model[i]) out.push_back({std::int64_t(i), std::int64_t(j)});
    }
  }
  return out;
}

inline Links chainFrom(Link first, std::span<const Link> rest) {
  Links chain{first};
  Link last = first;
  for (const Link& next : rest) {
    if (next.model == last.model + 1 && next.witness == last.witness + 1) {
      chain.push_back(next);
      last = next;
    } else if (next.model != last.model && next.model != last.model + 1) {
      break;
    }
  }
  return chain;
}

inline Links leftmostLongestChain(std::span<const Link> links) {
  Links best;
  for (std::size_t k = 0; k < links.size(); ++k) {
    Links candidate = chainFrom(links[k], links.subspan(k + 1));
    if (k == 0 || candidate.size() > best.size()) best = std::move(candidate);
  }
  return best;
}

inline ChainSplit extractLongestChainAndCleanup(std::span<const Link> matches) {
  ChainSplit out;
  out.chain = leftmostLongestChain(matches);
  Links rest;
  for (const Link& link : matches) {
    const bool shares = std::any_of(out.chain.begin(), out.chain.end(), [&](const Link& c) {
      return c.model == link.model || c.witness == link.witness;
    });
    if (!shares) rest.push_back(link);
  }
  if (out.chain.size() >= 6) {
    const Link first = out.chain.front(), last = out.chain.back();
    for (const Link& link : rest) {
      if (link.model < first.model && link.witness < first.witness) out.before.push_back(link);
      if (link.model > last.model && link.witness > last.witness) out.after.push_back(link);
    }
  } else {
    out.before = rest;
  }
  return out;
}

inline bool allDistinct(const std::vector<std::int64_t>& values) {
  std::set<std::int64_t> seen;
  for (std::int64_t v : values) {
    if (!seen.insert(v).second) return false;
  }
  return true;
}

inline bool oneToOne(const Links& links) {
  std::vector<std::int64_t> models, witnesses;
  for (const Link& link : links) {
    models.push_back(link.model);
    witnesses.push_back(link.witness);
  }
  return allDistinct(models) && allDistinct(witnesses);
}

inline Chains extractChains(std::span<const Link> matches) {
  ChainSplit split = extractLongestChainAndCleanup(matches);
  Chains out;
  out.chains.push_back(split.chain);
  if (split.chain.size() >= 2) {
    for (const Links& group : {split.before, split.after}) {
      Chains sub = extractChains(group);
      out.chains.insert(out.chains.end(), sub.chains.begin(), sub.chains.end());
      out.loose.insert(out.loose.end(), sub.loose.begin(), sub.loose.end());
    }
  } else if (oneToOne(split.before)) {
    out.loose = split.before;
  } else {
    Chains sub = extractChains(split.before);
    out.chains.insert(out.chains.end(), sub.chains.begin(), sub.chains.end());
    out.loose = sub.loose;
  }
  return out;
}

inline Alignment align(const std::vector<std::string>& model, const std::vector<std::string>& witness) {
  return types::mkAlignment(inModelOrder(extractChains(allMatches(model, witness))),
                            std::int64_t(model.size()), std::int64_t(witness.size()));
}

}  // namespace literal

struct TextPair {
  std::string name;
  std::vector<std::string> model, witness;
};

// Words drawn from a Zipf-distributed vocabulary, as in running text.
inline std::vector<std::string> prose(std::mt19937& rng, std::size_t length, std::size_t vocabulary) {
  std::vector<double> weights(vocabulary);
  for (std::size_t k = 0; k < vocabulary; ++k) weights[k] = 1.0 / double(k + 1);
  std::discrete_distribution<std::size_t> word(weights.begin(), weights.end());
  std::vector<std::string> text(length);
  for (std::string& w : text) w = std::to_string(word(rng));
  return text;
}

// A witness of a text: `percent` of its words substituted (from the same
// vocabulary), omitted or added, and a few short phrases moved.
inline std::vector<std::string> witnessOf(std::mt19937& rng, const std::vector<std::string>& model,
                                   std::size_t vocabulary, int percent) {
  std::uniform_int_distribution<int> die(0, 4 * 100 - 1);
  std::uniform_int_distribution<std::size_t> anyWord(0, vocabulary - 1);
  std::vector<std::string> out;
  for (const std::string& w : model) {
    const int roll = die(rng);
    if (roll < 2 * percent) {
      out.push_back(std::to_string(anyWord(rng)));
    } else if (roll < 3 * percent) {
      continue;
    } else {
      out.push_back(w);
      if (roll < 4 * percent) out.push_back(std::to_string(anyWord(rng)));
    }
  }
  for (std::size_t moved = 0; out.size() > 20 && moved < out.size() / 500 + 1; ++moved) {
    std::uniform_int_distribution<std::size_t> at(0, out.size() - 8);
    const auto from = out.begin() + std::ptrdiff_t(at(rng));
    std::rotate(from, from + 2, from + 5);
  }
  return out;
}

inline std::vector<std::string> alternatingWords(std::size_t length, std::size_t first) {
  std::vector<std::string> text(length);
  for (std::size_t k = 0; k < length; ++k) text[k] = (k + first) % 2 == 0 ? "a" : "b";
  return text;
}

// About `length` words in runs of √length alternating words, each opening on
// either word at random and closed by a third: against alternating words,
// every run matches whole on every other diagonal.
inline std::vector<std::string> alternatingRuns(std::mt19937& rng, std::size_t length) {
  const auto runs = static_cast<std::size_t>(std::lround(std::sqrt(double(length))));
  std::vector<std::string> text;
  for (std::size_t r = 0; r < runs; ++r) {
    const std::vector<std::string> run = alternatingWords(runs - 1, rng() % 2);
    text.insert(text.end(), run.begin(), run.end());
    text.emplace_back("c");
  }
  return text;
}

// About `length` words of one word in runs of strictly decreasing length,
// each closed by another word, the first `first` long: against the one word
// throughout, every length from `first` down is the longest run of what is
// left, once.
inline std::vector<std::string> decreasingRuns(std::size_t length, std::size_t first) {
  std::vector<std::string> text;
  for (std::size_t run = first; text.size() < length; run = run > 1 ? run - 1 : first) {
    text.insert(text.end(), run, "a");
    text.emplace_back("x");
  }
  text.resize(length);
  return text;
}

// `text` with one word in `every`, at random, changed to another word.
inline std::vector<std::string> noisy(std::mt19937& rng, std::vector<std::string> text, unsigned every) {
  for (std::string& word : text) {
    if (rng() % every == 0) word = "y";
  }
  return text;
}

/// The longest run L of runs L, L - 1, ... 1 that fill `length` words.
inline std::size_t longestDecreasingRun(std::size_t length) {
  std::size_t longest = 1;
  while ((longest + 1) * (longest + 2) / 2 <= length) ++longest;
  return longest;
}

// The texts that are worst for a run search, about `length` words each: runs
// on every diagonal, runs chopped short all over, few runs at all.
inline std::vector<TextPair> hardShapes(std::mt19937& rng, std::size_t length) {
  const std::vector<std::string> same(length, "a"), text = prose(rng, length, 3);
  const std::size_t longest = longestDecreasingRun(length);
  std::vector<std::string> sameBroken = same;
  for (std::size_t k = 9; k < length; k += 10) sameBroken[k] = "x";
  const std::vector<std::string> alternating = alternatingWords(length, 0);
  std::vector<std::string> refrain;  // a phrase of seven words between other words
  for (std::size_t k = 0; refrain.size() < length; ++k) {
    for (const char* w : {"r", "e", "f", "r", "a", "i", "n"}) refrain.emplace_back(w);
    refrain.push_back(std::to_string(k % 5));
  }
  return {
      {"one word, the witness one longer", same, std::vector<std::string>(length + 1, "a")},
      {"one word, the witness half as long", same, std::vector<std::string>(length / 2, "a")},
      {"one word, every tenth word in the witness another", same, sameBroken},
      {"two words alternating, the witness from the other", alternating,
       alternatingWords(length + 1, 1)},
      {"two words alternating with a few changed", alternating, witnessOf(rng, alternating, 2, 5)},
      {"alternating against its reverse", alternating, {alternating.rbegin(), alternating.rend()}},
      {"a text against its reverse", text, {text.rbegin(), text.rend()}},
      {"a refrain", refrain, witnessOf(rng, refrain, 5, 5)},
      {"two words alternating against runs of them", alternating, alternatingRuns(rng, length)},
      {"runs of two words alternating against them", alternatingRuns(rng, length), alternating},
      {"one word against runs of it of decreasing length", same, decreasingRuns(length, longest)},
      {"runs of one word of decreasing length against it", decreasingRuns(length, longest), same},
      {"runs of decreasing length against a shorter text of them", decreasingRuns(length, longest),
       decreasingRuns(length / 2, longest > 2 ? longest - 2 : 1)},
      // The noise cuts the runs into runs of many more lengths.
      {"one word against runs of it of decreasing length, one word in fifty changed",
       noisy(rng, same, 50), noisy(rng, decreasingRuns(length, longest), 50)},
      {"runs of one word of decreasing length against it, one word in twenty changed",
       noisy(rng, decreasingRuns(length, longest), 20), noisy(rng, same, 20)},
  };
}

// A few words of a long text (kept in order, or a passage of it as it is or
// edited) or words of its vocabulary at random, with one that the long text
// lacks.
inline std::vector<std::string> fewWordsOf(std::mt19937& rng, const std::vector<std::string>& text,
                                    std::size_t count, int alphabet) {
  std::vector<std::string> out;
  const auto passage = [&] {
    const std::size_t from = rng() % (text.size() - count);
    return std::vector<std::string>(text.begin() + std::ptrdiff_t(from),
                                    text.begin() + std::ptrdiff_t(from + count));
  };
  switch (rng() % 4) {
    case 0: {
      std::vector<std::size_t> at(count);
      for (std::size_t& k : at) k = rng() % text.size();
      std::sort(at.begin(), at.end());
      for (const std::size_t k : at) out.push_back(text[k]);
      break;
    }
    case 1:
      out = passage();
      break;
    case 2:
      out = witnessOf(rng, passage(), std::size_t(alphabet), 5);
      break;
    default:
      for (std::size_t k = 0; k < count; ++k) out.push_back(std::to_string(rng() % unsigned(alphabet + 1)));
  }
  return out;
}

}  // namespace fendo::logic::testing
