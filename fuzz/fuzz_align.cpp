// Fuzzes the aligner: two texts of a shape that the input chooses (words
// spelt by its bytes or repeated from them, prose, one word, words
// alternating, runs of decreasing length, a short text against one 8 to 10
// times as long, blocks of these one after another, a text's windows each
// set apart against the text repeated), up to some thousands of words,
// through every entry point, which must give the same links, and those of
// the rules as they read wherever the texts are small enough for them; and
// the suffix index's searches, with matrices of few levels, find what they
// find with matrices of every level.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "logic/aligner/Align.h"
#include "logic/aligner/AlignSupport.h"
#include "logic/aligner/AlignWindows.h"
#include "logic/aligner/ChainEngine.h"
#include "logic/aligner/FewWords.h"
#include "logic/aligner/MatchList.h"
#include "logic/aligner/SuffixIndex.h"
#include "utils/TextIds.h"

using namespace fendo;
using logic::testing::TextPair;

namespace {

using Words = std::vector<std::string>;
using Links = std::vector<logic::Link>;

// The most words of a text, and of a short text and of a long one against
// each other (the long one no longer than ten of the longest short): enough
// for the suffix index, the window levels, the short path's table of windows
// and its step budget (told every 4,096 positions of the long text), few
// enough that every entry point together takes about half a second at most
// an input under the sanitizers (scripts/fuzz.sh gives it three).
constexpr std::size_t kMostWords = 2400;
constexpr std::size_t kMostShortWords = 620;
constexpr std::size_t kMostLongWords = 10 * kMostShortWords;
// The short path, given steps enough, lists every run of two texts however
// repetitive: beside its own budget it is given this many times as many,
// which the texts the engine takes from it (one word, two at random) still
// spend before long.
constexpr std::size_t kMoreSteps = 4;
// The literal judge is cubic in the matches: it judges small texts. The
// rules over match lists pass over the matches left for every chain they
// take, at most half as many as the shorter text has words: they judge
// where that comes to no more than kListedSteps.
constexpr std::size_t kLiteralWords = 150;
constexpr std::size_t kLiteralMatches = 2000;
constexpr std::size_t kListedSteps = 3'000'000;

// The input: a byte for the shape, one for the size, one for the variant
// (its top bits: model and witness exchanged, and each text framed by a
// token of its own at each end, as the pipeline frames them), and the rest,
// which seeds the words.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : shape_(data[0]), size_(data[1]), variant_(data[2]), rest_(fuzz::asText(data + 3, size - 3)) {
    std::seed_seq seeds(data + 3, data + size);
    rng.seed(seeds);
  }

  [[nodiscard]] unsigned shape() const { return shape_; }
  [[nodiscard]] unsigned size() const { return size_; }
  [[nodiscard]] std::string_view rest() const { return rest_; }
  // The variant's low six bits, for the shape to read.
  [[nodiscard]] unsigned variant() const { return variant_ & 0x3FU; }
  [[nodiscard]] bool exchanged() const { return (variant_ & 0x80U) != 0; }
  [[nodiscard]] bool framed() const { return (variant_ & 0x40U) != 0; }

  // A length up to `most`, small ones more often.
  [[nodiscard]] std::size_t length(std::size_t most) const { return std::size_t{size_} * size_ * most / (255 * 255); }

  std::mt19937 rng;

 private:
  unsigned shape_, size_, variant_;
  std::string_view rest_;
};

// Words spelt by the bytes, a letter each of a vocabulary of 1 to 16.
Words spelt(std::string_view bytes, unsigned vocabulary) {
  Words words;
  words.reserve(bytes.size());
  for (const char c : bytes) words.emplace_back(1, char('a' + static_cast<unsigned char>(c) % vocabulary));
  return words;
}

// The texts spelt by the input: the model, then after kFieldSeparator the
// witness.
TextPair fromBytes(Input& in) {
  const auto fields = fuzz::splitFields(in.rest(), 2);
  const unsigned vocabulary = 1 + in.variant() % 16;
  return {"spelt by the input", spelt(fields[0], vocabulary), spelt(fields[1], vocabulary)};
}

// The texts spelt by the input, each repeated to a length: runs of many
// lengths on many diagonals.
TextPair tiled(Input& in) {
  TextPair texts = fromBytes(in);
  const std::size_t model = in.length(kMostWords), witness = model + in.variant() % 8;
  for (auto [text, length] : {std::pair{&texts.model, model}, std::pair{&texts.witness, witness}}) {
    if (text->empty()) continue;
    const std::size_t period = text->size();
    for (std::size_t k = period; k < length; ++k) text->push_back((*text)[k % period]);
  }
  texts.name = "spelt by the input and repeated";
  return texts;
}

// Prose of 2 to 5000 words and a witness of it with 1 to 8% of its words
// edited, or other prose of the same words.
TextPair prose(Input& in) {
  constexpr std::size_t kVocabularies[] = {2, 3, 4, 6, 10, 50, 1000, 5000};
  const std::size_t vocabulary = kVocabularies[in.variant() % std::size(kVocabularies)];
  const Words model = logic::testing::prose(in.rng, in.length(kMostWords), vocabulary);
  if ((in.variant() & 8U) != 0) {
    return {"unrelated prose", model, logic::testing::prose(in.rng, model.size(), vocabulary)};
  }
  const int percent = 1 + int(in.variant() >> 4) * 2 + int(in.rng() % 2);
  return {"edited prose", model, logic::testing::witnessOf(in.rng, model, vocabulary, percent)};
}

// One of the texts worst for a run search: one word, words alternating,
// a text against its reverse, a refrain, runs of decreasing length.
TextPair hard(Input& in) {
  std::vector<TextPair> shapes = logic::testing::hardShapes(in.rng, in.length(kMostWords));
  return std::move(shapes[in.variant() % shapes.size()]);
}

// One word against runs of it of decreasing length, and in both texts one
// word in 10 to 320 another at random, or none.
TextPair noisyDecreasingRuns(Input& in) {
  const std::size_t length = in.length(kMostWords);
  TextPair texts{"one word against runs of it of decreasing length, with noise", Words(length, "a"),
                 logic::testing::decreasingRuns(length, logic::testing::longestDecreasingRun(length))};
  constexpr unsigned kEvery[] = {0, 50, 10, 20, 40, 80, 160, 320};
  const unsigned every = kEvery[in.variant() % std::size(kEvery)];
  for (Words* text : {&texts.model, &texts.witness}) {
    if (every == 0) break;
    for (std::string& word : *text) {
      if (in.rng() % every == 0) word = "y";
    }
  }
  return texts;
}

// A short text against a text 8 to 10 times as long: of a length at a bound
// of the short path (an anchor, one and two words of masks, the table of
// windows from eight) or of any length, taken from the long text or at
// random; its first or last anchor's length of words may be the long
// text's, after or before a word the long text lacks, which only the first
// or last window of each text starts. A short text of one word of masks,
// which the short path takes against a text of any length, may stand
// against one 80 times as long, past the 4,096 positions at which the steps
// of the masks are first told whether on course.
TextPair shortAgainstLong(Input& in) {
  constexpr std::size_t kBounds[] = {0, 1, 5, 6, 7, 63, 64, 65, 66, 127, 128, 129, 448, 449, 450, 512, 513};
  const std::size_t count = in.size() < 2 * std::size(kBounds)
                                ? kBounds[in.size() % std::size(kBounds)]
                                : (in.size() - 2 * std::size(kBounds)) * kMostShortWords / (256 - 2 * std::size(kBounds));
  constexpr std::size_t kVocabularies[] = {1, 2, 6, 40, 4000};
  const std::size_t vocabulary = kVocabularies[(in.variant() >> 2) % std::size(kVocabularies)];
  const std::size_t longer =
      count <= logic::aligner::kOneWordOfMasks && in.variant() % 4 == 3 ? 80 : 8 + in.variant() % 4 % 3;
  const Words text = logic::testing::prose(in.rng, std::max<std::size_t>(longer * count, 16), vocabulary);
  Words few = logic::testing::fewWordsOf(in.rng, text, count, int(vocabulary));
  const std::size_t anchor = logic::anchorChainLength;
  if (few.size() > anchor && (in.variant() & 16U) != 0) {
    std::copy(text.end() - anchor, text.end(), few.end() - anchor);
    few[few.size() - anchor - 1] = "absent";
  }
  if (few.size() > anchor && (in.variant() & 32U) != 0) {
    std::copy(text.begin(), text.begin() + anchor, few.begin());
    few[anchor] = "absent";
  }
  return {"a short text against a long one", text, few};
}

// Blocks of one word, words alternating, runs of decreasing length or prose
// one after another; the witness's blocks edited, reversed or of another
// shape, in another order.
TextPair mixture(Input& in) {
  const std::size_t blocks = 2 + in.variant() % 4, length = in.length(kMostWords) / blocks;
  const auto block = [&](unsigned shape) -> Words {
    switch (shape % 6) {
      case 0: return Words(length, "a");
      case 1: return logic::testing::alternatingWords(length, in.rng() % 2);
      case 2: return logic::testing::decreasingRuns(length, logic::testing::longestDecreasingRun(length));
      case 3: return logic::testing::alternatingRuns(in.rng, length);
      case 4: return logic::testing::prose(in.rng, length, 3);
      default: return logic::testing::prose(in.rng, length, 1000);
    }
  };
  TextPair texts{"blocks of several shapes", {}, {}};
  std::vector<Words> witness;
  for (std::size_t b = 0; b < blocks; ++b) {
    Words model = block(in.rng());
    texts.model.insert(texts.model.end(), model.begin(), model.end());
    switch (in.rng() % 4) {
      case 0: witness.push_back(std::move(model)); break;
      case 1: witness.push_back(logic::testing::witnessOf(in.rng, model, 3, 5)); break;
      case 2: witness.emplace_back(model.rbegin(), model.rend()); break;
      default: witness.push_back(block(in.rng()));
    }
  }
  std::shuffle(witness.begin(), witness.end(), in.rng);
  for (const Words& words : witness) texts.witness.insert(texts.witness.end(), words.begin(), words.end());
  return texts;
}

// Each window of a stretch of words, a few times over and each after a word
// that the other text lacks, against the stretch repeated: every window of
// the long text stands in the short one up to as often as the short path's
// table of windows lets a window stand (more often after a short stretch,
// which the masks then take), each time a run of an anchor's length exactly,
// the dearest for the pass over the windows. It runs out of steps, or past
// 4,096 positions of the long text is seen to be off course.
TextPair framedWindows(Input& in) {
  constexpr std::size_t kPeriods[] = {8, 16, 19, 20, 24, 32, 48, 64};
  const std::size_t copies = 1 + in.variant() % 8, period = kPeriods[in.variant() / 8];
  const Words stretch = logic::testing::prose(in.rng, period, 1000);
  std::vector<std::size_t> starts;
  for (std::size_t k = 0; k < period; ++k) starts.insert(starts.end(), copies, k);
  std::shuffle(starts.begin(), starts.end(), in.rng);
  Words few;
  for (const std::size_t k : starts) {
    few.emplace_back("absent");
    for (std::size_t w = 0; w < logic::anchorChainLength; ++w) few.push_back(stretch[(k + w) % period]);
  }
  Words many(in.length(kMostLongWords));
  for (std::size_t k = 0; k < many.size(); ++k) many[k] = stretch[k % period];
  return {"windows of a text, each after a word it lacks, against the text repeated", many, few};
}

constexpr TextPair (*kShapes[])(Input&) = {fromBytes, tiled, prose, hard, noisyDecreasingRuns,
                                            shortAgainstLong, mixture, framedWindows};

std::vector<std::string_view> views(const Words& words) { return {words.begin(), words.end()}; }

// What a failed check reports: the shape and the lengths, and the links
// that differ.
[[noreturn]] void differ(const TextPair& texts, std::string_view what, const Links& got, const Links& expected) {
  std::string detail = texts.name + ": " + std::to_string(texts.model.size()) + " / " +
                       std::to_string(texts.witness.size()) + " words; ";
  std::size_t k = 0;
  while (k < got.size() && k < expected.size() && got[k] == expected[k]) ++k;
  detail += std::to_string(got.size()) + " links against " + std::to_string(expected.size()) +
            ", the first that differs at " + std::to_string(k);
  fuzz::broken(what, detail);
}

void expectSame(const TextPair& texts, std::string_view what, const Links& got, const Links& expected) {
  if (got != expected) differ(texts, what, got, expected);
}

// The matches of the two texts, counted without listing them.
std::size_t matchCount(const logic::aligner::Windows& keys) {
  std::vector<std::size_t> inWitness(keys.count, 0);
  for (const logic::aligner::Pos key : keys.witness) {
    if (key != logic::aligner::kNone) ++inWitness[key];
  }
  std::size_t count = 0;
  for (const logic::aligner::Pos key : keys.model) count += inWitness[key];
  return count;
}

// Every link joins equal words, by model position, no witness word twice.
void expectSound(const TextPair& texts, const logic::Alignment& alignment) {
  std::vector<bool> taken(texts.witness.size(), false);
  for (std::size_t k = 0; k < alignment.links.size(); ++k) {
    const auto [i, j] = alignment.links[k];
    if (k > 0 && alignment.links[k - 1].model >= i) fuzz::broken("links out of model order", texts.name);
    if (taken[std::size_t(j)]) fuzz::broken("a witness word linked twice", texts.name);
    taken[std::size_t(j)] = true;
    if (texts.model[std::size_t(i)] != texts.witness[std::size_t(j)]) {
      fuzz::broken("a link between different words", texts.name);
    }
  }
}

// Searches of the suffix index from rows and columns at random, half of them
// over the whole texts and half over gaps at random: matrices of one to
// eight levels, whose values are then buckets of ranks or positions (as in
// texts past 65,536 positions with the full count), find what matrices of
// every level find.
void expectSameSearches(const TextPair& texts, Input& in, const logic::aligner::Windows& keys) {
  namespace aligner = logic::aligner;
  const auto rows = static_cast<aligner::Pos>(keys.model.size());
  const auto cols = static_cast<aligner::Pos>(keys.witness.size());
  if (rows == 0 || cols == 0) return;
  const aligner::SuffixOrder order(keys);
  const aligner::SuffixIndex full(order, aligner::SuffixIndex::kLevels);
  const aligner::SuffixIndex bucketed(order, 1 + static_cast<unsigned>(in.rng() % 8));
  const auto below = [&in](aligner::Pos bound) { return static_cast<aligner::Pos>(in.rng() % bound); };
  for (int k = 0; k < 64; ++k) {
    const aligner::Pos r0 = below(rows), c0 = below(cols);
    const aligner::Gap gap = k % 2 == 0 ? aligner::Gap{0, rows, 0, cols}
                                        : aligner::Gap{r0, r0 + 1 + below(rows - r0), c0,
                                                       c0 + 1 + below(cols - c0)};
    const aligner::Pos least = 1 + below(6), most = least + below(k % 4 < 2 ? 8 : 600);
    const aligner::Pos i = gap.r0 + below(gap.r1 - gap.r0), j = gap.c0 + below(gap.c1 - gap.c0);
    if (bucketed.fromRow(i, gap, most, least) != full.fromRow(i, gap, most, least) ||
        bucketed.fromColumn(j, gap, most, least) != full.fromColumn(j, gap, most, least)) {
      fuzz::broken("the suffix index's searches differ with matrices of few levels", texts.name);
    }
  }
}

}  // namespace

// Input: the shape, the size, the variant, then the bytes that seed the words.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  Input in(data, size);
  TextPair texts = kShapes[in.shape() % std::size(kShapes)](in);
  if (in.exchanged()) std::swap(texts.model, texts.witness);
  if (in.framed()) {
    for (Words* text : {&texts.model, &texts.witness}) {
      text->insert(text->begin(), "^");
      text->push_back("$");
    }
  }
  const auto model = views(texts.model), witness = views(texts.witness);

  const logic::Alignment aligned = logic::alignKeys(model, witness);
  expectSound(texts, aligned);
  const Links& links = aligned.links;

  // Numbered beforehand, from either text first.
  utils::TextIds numbering;
  const auto numberOf = [&numbering](const std::vector<std::string_view>& words) {
    std::vector<std::uint32_t> ids;
    ids.reserve(words.size());
    for (const std::string_view word : words) ids.push_back(numbering.intern(word).first);
    return ids;
  };
  const bool witnessFirst = (in.size() & 1U) != 0;
  std::vector<std::uint32_t> witnessIds = witnessFirst ? numberOf(witness) : std::vector<std::uint32_t>();
  const std::vector<std::uint32_t> modelIds = numberOf(model);
  if (!witnessFirst) witnessIds = numberOf(witness);
  expectSame(texts, "alignKeyIds differs from alignKeys",
             logic::alignKeyIds(modelIds, witnessIds, numbering.size()).links, links);

  namespace aligner = logic::aligner;
  const aligner::Windows keys = aligner::internKeys(model, witness);
  for (const auto& [search, name] : {std::pair{aligner::AnchorSearch::Adaptive, "the adaptive search"},
                                    std::pair{aligner::AnchorSearch::Passes, "the passes"},
                                    std::pair{aligner::AnchorSearch::Searches, "the suffix index"},
                                    std::pair{aligner::AnchorSearch::Handover, "the hand-over"}}) {
    expectSame(texts, std::string("the engine by ") + name + " differs from alignKeys",
               aligner::chainLinks(keys, search), links);
  }
  expectSameSearches(texts, in, keys);
  const std::size_t few = std::min(model.size(), witness.size());
  if (few <= aligner::kFewTokens) {
    const aligner::Windows fromWitness = aligner::swapSides(aligner::internKeys(witness, model));
    const std::size_t budget = aligner::fewWordSteps(model.size(), witness.size());
    for (const auto& [numbered, name] : {std::pair{&keys, "the short path"},
                                         std::pair{&fromWitness, "the short path, numbered from the witness,"}}) {
      for (const std::size_t steps : {budget, kMoreSteps * budget}) {
        const std::optional<Links> listed = aligner::fewWordLinks(*numbered, steps);
        if (listed) expectSame(texts, std::string(name) + " differs from alignKeys", *listed, links);
      }
    }
  }

  const std::size_t matches = matchCount(keys);
  if (matches * (few / 2 + 1) <= kListedSteps) {
    expectSame(texts, "alignKeys differs from the rules over match lists", links,
               logic::testing::inModelOrder(logic::extractChains(logic::allMatches(model, witness))));
  }
  if (matches <= kLiteralMatches && std::max(model.size(), witness.size()) <= kLiteralWords) {
    expectSame(texts, "alignKeys differs from the literal rules", links,
               logic::testing::literal::align(texts.model, texts.witness).links);
  }
  return 0;
}
