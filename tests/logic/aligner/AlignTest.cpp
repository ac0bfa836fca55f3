// Tests of the longest-chain aligner, against a literal reference version.
#include "logic/aligner/Align.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "logic/aligner/AlignSupport.h"
#include "logic/aligner/AlignWindows.h"
#include "logic/aligner/ChainEngine.h"
#include "logic/aligner/FewWords.h"
#include "logic/aligner/SuffixIndex.h"
#include "types/Token.h"
#include "utils/InternalError.h"
#include "utils/TextIds.h"

namespace fendo::logic {
namespace {

using namespace testing;

// The aligner Fendo had before its run search was made linear: every maximal
// run of two or more matches listed through witness bigrams, and the runs of
// a rectangle walked again at each anchor. Quadratic in the frequent bigrams
// but fast enough to judge texts of tens of thousands of words, which the
// literal aligner cannot; it was proven against the literal one for as long
// as it was Fendo's aligner.
namespace previous {

using Pos = std::uint32_t;
constexpr Pos kNone = std::numeric_limits<Pos>::max();

struct Run {
  Pos i, j, len;
};

bool runBelow(const Run& a, const Run& b) {
  if (a.len != b.len) return a.len < b.len;
  if (a.i != b.i) return a.i > b.i;
  return a.j > b.j;
}

class Engine {
 public:
  Engine(const std::vector<std::string>& model, const std::vector<std::string>& witness)
      : rows_(Pos(model.size())),
        cols_(Pos(witness.size())),
        usedRow_(rows_),
        usedCol_(cols_),
        witnessOf_(rows_, -1) {
    std::unordered_map<std::string, Pos> ids;
    for (const std::string& w : model)
      mk_.push_back(ids.try_emplace(w, Pos(ids.size())).first->second);
    for (const std::string& w : witness) {
      const auto found = ids.find(w);
      wk_.push_back(found == ids.end() ? kNone : found->second);
    }
    positions_.resize(ids.size());
    for (Pos j = 0; j < cols_; ++j) {
      if (wk_[j] != kNone) positions_[wk_[j]].push_back(j);
    }
  }

  Alignment run() {
    std::vector<Task> stack;
    stack.push_back({0, rows_, 0, cols_, findRuns()});
    while (!stack.empty()) {
      Task task = std::move(stack.back());
      stack.pop_back();
      process(task, stack);
    }
    Links links;
    for (std::size_t i = 0; i < witnessOf_.size(); ++i) {
      if (witnessOf_[i] >= 0) links.push_back({std::int64_t(i), witnessOf_[i]});
    }
    return types::mkAlignment(links, rows_, cols_);
  }

 private:
  struct Task {
    Pos r0, r1, c0, c1;
    std::vector<Run> runs;
  };

  std::vector<Run> findRuns() const {
    const auto bigram = [](Pos a, Pos b) { return (std::uint64_t{a} << 32) | b; };
    std::unordered_map<std::uint64_t, std::vector<Pos>> at;
    for (Pos j = 0; j + 1 < cols_; ++j) {
      if (wk_[j] != kNone && wk_[j + 1] != kNone) at[bigram(wk_[j], wk_[j + 1])].push_back(j);
    }
    std::vector<Run> runs;
    for (Pos i = 0; i + 1 < rows_; ++i) {
      const auto found = at.find(bigram(mk_[i], mk_[i + 1]));
      if (found == at.end()) continue;
      for (const Pos j : found->second) {
        if (i > 0 && j > 0 && mk_[i - 1] == wk_[j - 1]) continue;
        Pos len = 2;
        while (i + len < rows_ && j + len < cols_ && mk_[i + len] == wk_[j + len]) ++len;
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

  void appendPieces(const Run& run, std::vector<Run>& runs) const {
    Pos begin = 0;
    for (Pos k = 0; k <= run.len; ++k) {
      if (k < run.len && !usedRow_[run.i + k] && !usedCol_[run.j + k]) continue;
      if (k - begin >= 2) runs.push_back({run.i + begin, run.j + begin, k - begin});
      begin = k + 1;
    }
  }

  Run popBest(std::vector<Run>& heap) const {
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), runBelow);
      const Run run = heap.back();
      heap.pop_back();
      if (intact(run)) return run;
      const std::size_t kept = heap.size();
      appendPieces(run, heap);
      for (std::size_t k = kept + 1; k <= heap.size(); ++k) {
        std::push_heap(heap.begin(), heap.begin() + std::ptrdiff_t(k), runBelow);
      }
    }
    return {0, 0, 0};
  }

  void take(Pos i, Pos j) {
    usedRow_[i] = usedCol_[j] = true;
    witnessOf_[i] = j;
  }

  void process(Task& task, std::vector<Task>& stack) {
    std::make_heap(task.runs.begin(), task.runs.end(), runBelow);
    for (Run best = popBest(task.runs); best.len > 0; best = popBest(task.runs)) {
      for (Pos k = 0; k < best.len; ++k) take(best.i + k, best.j + k);
      if (best.len >= anchorChainLength) {
        splitAtAnchor(task, best, stack);
        return;
      }
    }
    for (Pos i = task.r0; i < task.r1; ++i) {
      if (usedRow_[i]) continue;
      const std::vector<Pos>& at = positions_[mk_[i]];
      for (auto j = std::lower_bound(at.begin(), at.end(), task.c0); j != at.end() && *j < task.c1;
           ++j) {
        if (!usedCol_[*j]) {
          take(i, *j);
          break;
        }
      }
    }
  }

  static void splitAtAnchor(Task& task, const Run& anchor, std::vector<Task>& stack) {
    const std::int64_t m1 = anchor.i, w1 = anchor.j;
    const std::int64_t mL = anchor.i + anchor.len - 1, wL = anchor.j + anchor.len - 1;
    std::vector<Run> before, after;
    for (const Run& run : task.runs) {
      const std::int64_t i = run.i, len = run.len, d = std::int64_t{run.j} - i;
      const std::int64_t end = std::min({i + len, m1, w1 - d});
      const std::int64_t begin = std::max({i, mL + 1, wL + 1 - d});
      if (i + len - begin >= 2) after.push_back({Pos(begin), Pos(begin + d), Pos(i + len - begin)});
      if (end - i >= 2) before.push_back({run.i, run.j, Pos(end - i)});
    }
    stack.push_back({Pos(mL + 1), task.r1, Pos(wL + 1), task.c1, std::move(after)});
    stack.push_back({task.r0, Pos(m1), task.c0, Pos(w1), std::move(before)});
  }

  Pos rows_, cols_;
  std::vector<Pos> mk_, wk_;
  std::vector<std::vector<Pos>> positions_;  // witness positions of each key
  std::vector<bool> usedRow_, usedCol_;
  std::vector<std::int64_t> witnessOf_;
};

Alignment align(const std::vector<std::string>& model, const std::vector<std::string>& witness) {
  return Engine(model, witness).run();
}

}  // namespace previous

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  for (char c : text) out.emplace_back(1, c);
  return out;
}

std::vector<std::string_view> views(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// The links of both of Fendo's ways of finding them, whatever the texts'
// lengths: the engine (with its anchors searched as asked) and the one for a
// few words.
Links engineLinks(const std::vector<std::string>& model, const std::vector<std::string>& witness,
                  aligner::AnchorSearch search = aligner::AnchorSearch::Adaptive) {
  return aligner::chainLinks(aligner::internKeys(views(model), views(witness)), search);
}

// The one for a short text, whatever its steps cost.
constexpr std::size_t kAnySteps = std::numeric_limits<std::size_t>::max();

Links fewWordLinks(const std::vector<std::string>& model, const std::vector<std::string>& witness) {
  return aligner::fewWordLinks(aligner::internKeys(views(model), views(witness)), kAnySteps).value();
}

// The same with the witness numbered first, as for a short witness.
Links fewWordLinksFromWitness(const std::vector<std::string>& model,
                              const std::vector<std::string>& witness) {
  return aligner::fewWordLinks(aligner::swapSides(aligner::internKeys(views(witness), views(model))),
                               kAnySteps)
      .value();
}

Alignment alignText(std::string_view model, std::string_view witness) {
  return align(words(model), words(witness), [](const std::string& s) -> const std::string& { return s; });
}

TEST(Align, ListsMatchesByModelThenWitnessPosition) {
  const auto model = words("abc"), witness = words("xabc");
  EXPECT_EQ(allMatches(views(model), views(witness)), (Links{{0, 1}, {1, 2}, {2, 3}}));
  const auto twice = words("aa");
  EXPECT_EQ(allMatches(views(twice), views(twice)), (Links{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  EXPECT_TRUE(allMatches(views(model), {}).empty());
  EXPECT_TRUE(allMatches({}, views(model)).empty());
}

TEST(Align, LeftmostLongestChainBreaksTiesByListPosition) {
  struct Case {
    Links links;
    Links expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{{4, 7}}, {{4, 7}}},
      {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
      {{{3, 7}, {3, 9}, {4, 2}, {4, 8}}, {{3, 7}, {4, 8}}},
      {{{0, 0}, {1, 1}, {1, 5}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}}},
      {{{0, 5}, {1, 6}, {3, 0}, {4, 1}}, {{0, 5}, {1, 6}}},
      {{{0, 0}, {0, 3}, {1, 1}, {1, 4}}, {{0, 0}, {1, 1}}},
      {{{0, 0}, {1, 1}, {5, 2}, {6, 3}, {7, 4}}, {{5, 2}, {6, 3}, {7, 4}}},
      // out of order: the scan from (0,0) ends at (2,5)
      {{{0, 0}, {2, 5}, {1, 1}}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.links));
    EXPECT_EQ(leftmostLongestChain(c.links), c.expected);
  }
}

TEST(Align, ExtractsChainsAndLooseLinksInRecursionOrder) {
  struct Case {
    Links matches;
    ChainSplit split;
    Chains chains;
  };
  const Links five{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  const Links six{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
  const Links sixFrom0{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
  const Case cases[] = {
      {{}, {{}, {}, {}}, {{{}}, {}}},
      {{{0, 0}}, {{{0, 0}}, {}, {}}, {{{{0, 0}}}, {}}},
      {{{0, 2}, {1, 0}, {3, 1}}, {{{0, 2}}, {{1, 0}, {3, 1}}, {}}, {{{{0, 2}}}, {{1, 0}, {3, 1}}}},
      {{{0, 0}, {1, 2}, {2, 2}}, {{{0, 0}}, {{1, 2}, {2, 2}}, {}}, {{{{0, 0}}, {{1, 2}}}, {}}},
      {{{0, 0}, {0, 2}, {1, 1}, {2, 0}, {2, 2}},
       {{{0, 0}, {1, 1}, {2, 2}}, {}, {}},
       {{{{0, 0}, {1, 1}, {2, 2}}, {}, {}}, {}}},
      {{{0, 7}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {8, 0}},
       {five, {{0, 7}, {8, 0}}, {}},
       {{five, {{0, 7}}, {}}, {{8, 0}}}},
      {{{0, 7}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {8, 0}},
       {six, {}, {}},
       {{six, {}, {}}, {}}},
      {{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 0}, {7, 8}, {8, 9}},
       {sixFrom0, {}, {{7, 8}, {8, 9}}},
       {{sixFrom0, {}, {{7, 8}, {8, 9}}, {}, {}}, {}}},
      {{{0, 3}, {1, 4}, {3, 0}, {4, 1}},
       {{{0, 3}, {1, 4}}, {{3, 0}, {4, 1}}, {}},
       {{{{0, 3}, {1, 4}}, {{3, 0}, {4, 1}}, {}, {}, {}}, {}}},
      {{{0, 0}, {2, 0}}, {{{0, 0}}, {}, {}}, {{{{0, 0}}}, {}}},
      {{{0, 0}, {0, 1}}, {{{0, 0}}, {}, {}}, {{{{0, 0}}}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.matches));
    const ChainSplit split = extractLongestChainAndCleanup(c.matches);
    EXPECT_EQ(split.chain, c.split.chain);
    EXPECT_EQ(split.before, c.split.before);
    EXPECT_EQ(split.after, c.split.after);
    const Chains chains = extractChains(c.matches);
    EXPECT_EQ(chains.chains, c.chains.chains);
    EXPECT_EQ(chains.loose, c.chains.loose);
  }
}

TEST(Align, AlignsInModelOrderWithBothCounts) {
  struct Case {
    std::string_view model;
    std::string_view witness;
    Links links;
  };
  const Case cases[] = {
      {"", "", {}},
      {"abc", "", {}},
      {"", "abc", {}},
      {"abc", "xyz", {}},
      {"abc", "xabc", {{0, 1}, {1, 2}, {2, 3}}},
      // a word moved far: the six-word anchor drops the crossing match
      {"xabcdefy", "yabcdefx", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
      // a five-word chain keeps it
      {"xabcdey", "yabcdex", {{0, 6}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 0}}},
      {"aaaa", "aa", {{0, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " / " + std::string(c.witness));
    const Alignment alignment = alignText(c.model, c.witness);
    EXPECT_EQ(alignment.links, c.links);
    EXPECT_EQ(alignment.modelCount, std::int64_t(c.model.size()));
    EXPECT_EQ(alignment.witnessCount, std::int64_t(c.witness.size()));
  }
}

TEST(Align, AlignWithIdNamesBothTokensOfEveryLink) {
  struct Tok {
    std::string key;
    std::string id;
  };
  const std::vector<Tok> model{{"a", "m-0"}, {"b", "m-1"}, {"c", "m-2"}};
  const std::vector<Tok> witness{{"c", "w-0"}, {"a", "w-1"}};
  const AlignmentWithId result = alignWithId(
      model, witness, [](const Tok& t) { return t.key; }, [](const Tok& t) { return t.id; });
  const AlignmentWithId expected{{{0, "m-0", 1, "w-1"}, {2, "m-2", 0, "w-0"}}, 3, 2};
  EXPECT_EQ(result, expected);
  EXPECT_EQ(types::simplifyAlignment(result), (Alignment{{{0, 1}, {2, 0}}, 3, 2}));
}

TEST(Align, AlignsFendoWordsByTheirComparisonKeys) {
  using types::W;
  const auto word = [](std::string id, std::string reading) {
    return types::WithId<W>{std::move(id), W{reading, reading, std::nullopt, std::nullopt}};
  };
  const std::vector<types::WithId<W>> model{word("m-1", "Der"), word("m-2", "Hund")};
  const std::vector<types::WithId<W>> witness{word("w-1", "der"), word("w-2", "Katze")};
  EXPECT_EQ(alignWithId(model, witness), (AlignmentWithId{{{0, "m-1", 0, "w-1"}}, 2, 2}));
  EXPECT_EQ(align(model, witness), (Alignment{{{0, 0}}, 2, 2}));
}

TEST(Align, RepetitiveTextAlignsOnTheMainDiagonal) {
  const std::vector<std::string> model(2000, "und"), witness(2001, "und");
  const Alignment alignment =
      align(model, witness, [](const std::string& s) -> const std::string& { return s; });
  ASSERT_EQ(alignment.links.size(), 2000u);
  for (std::size_t k = 0; k < alignment.links.size(); ++k) {
    EXPECT_EQ(alignment.links[k], (Link{std::int64_t(k), std::int64_t(k)}));
  }
}

std::vector<std::string> randomWords(std::mt19937& rng, int alphabet, int maxLength) {
  std::uniform_int_distribution<int> length(0, maxLength), letter(0, alphabet - 1);
  std::vector<std::string> out(std::size_t(length(rng)));
  for (std::string& w : out) w = std::string(1, char('a' + letter(rng)));
  return out;
}

// Like a witness: the model with a few words replaced, dropped, added or moved.
std::vector<std::string> edited(std::mt19937& rng, std::vector<std::string> text, int alphabet) {
  std::uniform_int_distribution<int> coin(0, 9), letter(0, alphabet - 1);
  std::vector<std::string> out;
  for (std::string& w : text) {
    switch (coin(rng)) {
      case 0: break;
      case 1: out.emplace_back(1, char('a' + letter(rng))); break;
      case 2: out.push_back(w); out.emplace_back(1, char('a' + letter(rng))); break;
      default: out.push_back(w);
    }
  }
  if (out.size() > 4 && coin(rng) < 5) {
    std::uniform_int_distribution<std::size_t> at(0, out.size() - 1);
    std::swap(out[at(rng)], out[at(rng)]);
  }
  return out;
}

// Every way Fendo aligns two texts gives the judge's alignment: the entry
// point, the engine with each way of searching for anchors and, where one
// text is short, the path for a short text with its keys numbered from
// either side, whatever its steps cost.
void expectAlignsAs(const TextPair& c, const Alignment& judged) {
  SCOPED_TRACE(c.name + ": " + std::to_string(c.model.size()) + " / " + std::to_string(c.witness.size()));
  EXPECT_EQ(alignKeys(views(c.model), views(c.witness)), judged);
  for (const auto search : {aligner::AnchorSearch::Adaptive, aligner::AnchorSearch::Passes,
                            aligner::AnchorSearch::Searches, aligner::AnchorSearch::Handover}) {
    EXPECT_EQ(engineLinks(c.model, c.witness, search), judged.links);
  }
  if (std::min(c.model.size(), c.witness.size()) <= aligner::kFewTokens) {
    EXPECT_EQ(fewWordLinks(c.model, c.witness), judged.links);
    EXPECT_EQ(fewWordLinksFromWitness(c.model, c.witness), judged.links);
  }
}

TEST(Align, FastAlignerEqualsTheLiteralOneOnRandomTexts) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 4000; ++round) {
    // Small alphabets give many equal chains (tie-breaks); the reference is
    // cubic in the matches, so their texts stay short.
    const int alphabet = 1 + round % 5;
    const int maxLength = alphabet == 1 ? 14 : alphabet == 2 ? 24 : round % 3 == 0 ? 45 : 30;
    const std::vector<std::string> model = randomWords(rng, alphabet, maxLength);
    const std::vector<std::string> witness =
        round % 2 == 0 ? edited(rng, model, alphabet) : randomWords(rng, alphabet, maxLength);
    std::string trace;
    for (const auto& w : model) trace += w;
    trace += " / ";
    for (const auto& w : witness) trace += w;
    SCOPED_TRACE(trace);

    const Links matches = literal::allMatches(model, witness);
    ASSERT_EQ(allMatches(views(model), views(witness)), matches);
    ASSERT_EQ(leftmostLongestChain(matches), literal::leftmostLongestChain(matches));
    const Chains fast = extractChains(matches), slow = literal::extractChains(matches);
    ASSERT_EQ(fast.chains, slow.chains);
    ASSERT_EQ(fast.loose, slow.loose);
    const Alignment aligned = literal::align(model, witness);
    expectAlignsAs({"random", model, witness}, aligned);
    if (HasFailure()) return;
    ASSERT_EQ(previous::align(model, witness), aligned);
    // Keys numbered beforehand, however they are numbered, align alike.
    utils::TextIds numbering;
    const auto numbered = [&numbering](const std::vector<std::string>& texts) {
      std::vector<std::uint32_t> ids;
      for (const std::string& text : texts) ids.push_back(numbering.intern(text).first);
      return ids;
    };
    const std::vector<std::uint32_t> witnessIds = numbered(witness), modelIds = numbered(model);
    ASSERT_EQ(alignKeyIds(modelIds, witnessIds, numbering.size()), aligned);
  }
}

TEST(Align, FastAlignerEqualsTheLiteralOneOnLongRepetitiveTexts) {
  // The literal aligner is cubic in the matches: a few hundred words of a
  // small vocabulary is as long as it can judge.
  std::mt19937 rng(26);
  std::vector<TextPair> cases = hardShapes(rng, 72);
  // The worst shape found, where the run length is a whole even number.
  for (const std::size_t length : {64, 100}) {
    cases.push_back({"two words alternating against runs of them, " + std::to_string(length),
                     alternatingWords(length, 0), alternatingRuns(rng, length)});
  }
  for (int round = 0; round < 8; ++round) {
    const std::size_t vocabulary = 2 + round % 4;
    const std::vector<std::string> model = prose(rng, 150, vocabulary);
    cases.push_back({"edited", model, witnessOf(rng, model, vocabulary, 2 + round % 8)});
    cases.push_back({"unrelated", model, prose(rng, 150, vocabulary)});
  }
  for (const TextPair& c : cases) expectAlignsAs(c, literal::align(c.model, c.witness));
}

TEST(Align, ShortTextsAgainstALongOneAlignAsTheJudgesDo) {
  std::mt19937 rng(31);
  // Short texts on both sides of the bounds of the way they are aligned: an
  // anchor's length, a word of masks (64 positions) and two, the table of
  // windows (from eight words of masks) and the short text's limit; small
  // vocabularies repeat words and windows all over.
  std::vector<TextPair> judgedLiterally, judgedByThePrevious;
  const std::size_t literalSizes[] = {0, 1, 2, 5, 6, 7, 33, 34, 63, 64, 65, 66, 127, 128, 129};
  for (std::size_t round = 0; round < 3 * std::size(literalSizes); ++round) {
    const std::size_t size = literalSizes[round % std::size(literalSizes)];
    const int alphabet = 2 + int(round / std::size(literalSizes)) * 3;
    const std::vector<std::string> text =
        prose(rng, std::max<std::size_t>(size + 40, 100 + 20 * std::size_t(alphabet)), std::size_t(alphabet));
    const std::vector<std::string> few = fewWordsOf(rng, text, size, alphabet);
    judgedLiterally.push_back({"short text as the witness", text, few});
    judgedLiterally.push_back({"short text as the model", few, text});
  }
  const std::size_t longSizes[] = {8, 33, 448, 449, 512, 513, aligner::kFewWords, aligner::kFewTokens,
                                   aligner::kFewTokens + 1};
  // Of six words most windows recur, of forty words few do but the words
  // around them often.
  for (const std::size_t vocabulary : {6, 40, 4000}) {
    for (const std::size_t size : longSizes) {
      if (vocabulary < 4000 && size > 1000) continue;
      const std::vector<std::string> text = prose(rng, vocabulary < 4000 ? 5000 : 12000, vocabulary);
      const std::vector<std::string> few = fewWordsOf(rng, text, size, int(vocabulary));
      judgedByThePrevious.push_back({"short text as the witness", text, few});
      judgedByThePrevious.push_back({"short text as the model", few, text});
    }
  }
  judgedByThePrevious.push_back({"one word throughout", std::vector<std::string>(20000, "a"),
                                 std::vector<std::string>(32, "a")});
  for (const TextPair& c : judgedLiterally) expectAlignsAs(c, literal::align(c.model, c.witness));
  for (const TextPair& c : judgedByThePrevious) expectAlignsAs(c, previous::align(c.model, c.witness));
}

TEST(Align, ShortTextsAtTheBoundsOfTheirPathAlignAsTheJudgeDoes) {
  std::mt19937 rng(41);
  // Against a text kLongerBy times as long, which the entry point aligns
  // from the short text up to its bound and by the engine past it; the
  // short text ends as the long one does, in a run of an anchor's length
  // after a word the long text lacks, which only the last window of each
  // text starts (the table of windows serves from 449 tokens).
  for (const std::size_t size : {std::size_t{449}, aligner::kFewTokens, aligner::kFewTokens + 1}) {
    const std::vector<std::string> text = prose(rng, aligner::kLongerBy * size, 4000);
    std::vector<std::string> few = fewWordsOf(rng, text, size, 4000);
    few.resize(size, "absent");  // an edited passage may have come out longer or shorter
    std::copy(text.end() - aligner::kAnchor, text.end(), few.end() - aligner::kAnchor);
    few[size - aligner::kAnchor - 1] = "absent";
    for (const TextPair& c : {TextPair{"short text as the witness", text, few},
                              TextPair{"short text as the model", few, text}}) {
      expectAlignsAs(c, previous::align(c.model, c.witness));
    }
  }
}

TEST(Align, ShortTextWhoseRunsCostTheEngineLessGoesToTheEngine) {
  // One word throughout: a run on every diagonal, as long as the short text.
  struct Case {
    std::size_t few, many;
    bool byTheShortText;
  };
  const Case cases[] = {{32, 3000, true}, {100, 3000, false}, {3000, 3001, false}};
  for (const Case& c : cases) {
    const std::vector<std::string> few(c.few, "a"), many(c.many, "a");
    for (const bool fewModel : {false, true}) {
      SCOPED_TRACE(std::to_string(c.few) + " / " + std::to_string(c.many) + (fewModel ? ", model" : ", witness"));
      const std::vector<std::string>& model = fewModel ? few : many;
      const std::vector<std::string>& witness = fewModel ? many : few;
      const std::size_t steps = aligner::fewWordSteps(model.size(), witness.size());
      const auto links = aligner::fewWordLinks(aligner::internKeys(views(model), views(witness)), steps);
      EXPECT_EQ(links.has_value(), c.byTheShortText);
      Links diagonal;
      for (std::size_t k = 0; k < c.few; ++k) diagonal.push_back({std::int64_t(k), std::int64_t(k)});
      EXPECT_EQ(alignKeys(views(model), views(witness)).links, diagonal);
      EXPECT_EQ(fewWordLinks(model, witness), diagonal);
    }
  }
}

TEST(Align, FastAlignerEqualsThePreviousOneOnLongTexts) {
  std::mt19937 rng(2026);
  // The previous aligner is quadratic on some of these: they stay short
  // enough for it to judge in seconds.
  std::vector<TextPair> cases = hardShapes(rng, 600);
  for (const std::size_t vocabulary : {2, 3, 4, 8}) {
    const std::vector<std::string> model = prose(rng, 1500, vocabulary);
    cases.push_back({"edited, vocabulary " + std::to_string(vocabulary), model,
                     witnessOf(rng, model, vocabulary, 5)});
    cases.push_back({"unrelated, vocabulary " + std::to_string(vocabulary), model,
                     prose(rng, 1500, vocabulary)});
  }
  const std::vector<std::string> model = prose(rng, 50000, 4000);
  cases.push_back({"prose of 50k words", model, witnessOf(rng, model, 4000, 5)});
  for (const TextPair& c : cases) expectAlignsAs(c, previous::align(c.model, c.witness));
}

TEST(Align, AnchorSearchesAgreeOnLongHardShapes) {
  // The passes are the judge here: they are proven above, and at this length
  // the adaptive search leaves them for the index on the shapes of runs of
  // many lengths, and the index gives up on none of these.
  std::mt19937 rng(77);
  for (const TextPair& c : hardShapes(rng, 6000)) {
    SCOPED_TRACE(c.name);
    const Links passes = engineLinks(c.model, c.witness, aligner::AnchorSearch::Passes);
    for (const auto search : {aligner::AnchorSearch::Adaptive, aligner::AnchorSearch::Searches,
                              aligner::AnchorSearch::Handover}) {
      ASSERT_EQ(engineLinks(c.model, c.witness, search), passes);
    }
  }
}

TEST(Align, AnchorSearchesAgreeWhereTheIndexMatricesHoldBuckets) {
  // Past 65,536 positions of both texts the index's matrices drop a value's
  // low bit, and a search reads buckets of two: one word against noisy runs
  // of it of decreasing length, either way round, as the pipeline meets them.
  const std::size_t length = 33'000;
  std::mt19937 noise(5);
  const std::vector<std::string> one = noisy(noise, std::vector<std::string>(length, "a"), 50);
  const std::vector<std::string> runs =
      noisy(noise, decreasingRuns(length, longestDecreasingRun(length)), 50);
  for (const bool exchanged : {false, true}) {
    SCOPED_TRACE(exchanged ? "runs in the model" : "runs in the witness");
    const std::vector<std::string>& model = exchanged ? runs : one;
    const std::vector<std::string>& witness = exchanged ? one : runs;
    ASSERT_GT(model.size() + 1 + witness.size(), std::size_t{1} << aligner::SuffixIndex::kLevels);
    const Links passes = engineLinks(model, witness, aligner::AnchorSearch::Passes);
    for (const auto search : {aligner::AnchorSearch::Adaptive, aligner::AnchorSearch::Searches}) {
      ASSERT_EQ(engineLinks(model, witness, search), passes);
    }
  }
}

TEST(Align, AdaptiveSearchThatGivesUpHandsBackToThePassesWithTheSameLinks) {
  // Runs of one word of decreasing length: the passes find a few lengths of
  // an anchor or two each, the index takes over, and its searches, each
  // finding that a row or column reaches less far in its gap than against
  // the whole other text, cost more than passes would; edits leave gaps
  // that the index has not reached when it gives up. The literal judge
  // cannot judge so many matches; the rules over match lists, held to it
  // above, do.
  // Which texts hand back depends on the search's budgets and on how fast
  // the bounds fall: retuned, they ask for other texts here.
  const std::vector<std::string> longer = decreasingRuns(1150, longestDecreasingRun(1150));
  std::mt19937 noise(3), edits(2);
  const TextPair cases[] = {
      {"one word against runs of it of decreasing length, one word in fifty changed in each",
       noisy(noise, std::vector<std::string>(1150, "a"), 50), noisy(noise, longer, 50)},
      {"runs of decreasing length against them with 8% edited", longer,
       witnessOf(edits, longer, 3, 8)},
  };
  for (const TextPair& c : cases) {
    SCOPED_TRACE(c.name);
    aligner::AnchorSearchReport report;
    const Links links = aligner::chainLinks(aligner::internKeys(views(c.model), views(c.witness)),
                                            aligner::AnchorSearch::Adaptive, &report);
    EXPECT_EQ(report.indexed, 1U);
    EXPECT_EQ(report.handedBack, 1U);
    const Links judged = inModelOrder(extractChains(allMatches(views(c.model), views(c.witness))));
    EXPECT_EQ(links, judged);
    expectAlignsAs(c, types::mkAlignment(judged, std::int64_t(c.model.size()),
                                         std::int64_t(c.witness.size())));
  }
}

TEST(Align, KeyNumberOutsideItsNumberingEndsTheRun) {
  const std::vector<std::uint32_t> model = {0, 1}, witness = {1, 2};
  EXPECT_THROW((void)alignKeyIds(model, witness, 2), utils::InternalError);
  EXPECT_EQ(alignKeyIds(model, witness, 3).links, (Links{{1, 0}}));
}

TEST(Align, LongestChainEqualsTheLiteralOneOnListsInAnyOrder) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> size(0, 12), index(0, 5);
  for (int round = 0; round < 3000; ++round) {
    Links links(std::size_t(size(rng)));
    for (Link& link : links) link = {index(rng), index(rng)};
    if (round % 2 == 0) std::sort(links.begin(), links.end());
    SCOPED_TRACE(::testing::PrintToString(links));
    ASSERT_EQ(leftmostLongestChain(links), literal::leftmostLongestChain(links));
  }
}

TEST(Align, ReturnedLinksUseNoTokenTwice) {
  std::mt19937 rng(99);
  for (int round = 0; round < 500; ++round) {
    const auto model = randomWords(rng, 3, 80), witness = randomWords(rng, 3, 80);
    const Alignment alignment = alignKeys(views(model), views(witness));
    std::set<std::int64_t> witnesses;
    for (std::size_t k = 0; k < alignment.links.size(); ++k) {
      if (k > 0) {
        ASSERT_LT(alignment.links[k - 1].model, alignment.links[k].model);
      }
      ASSERT_TRUE(witnesses.insert(alignment.links[k].witness).second);
      ASSERT_EQ(model[std::size_t(alignment.links[k].model)],
                witness[std::size_t(alignment.links[k].witness)]);
    }
  }
}

}  // namespace
}  // namespace fendo::logic
