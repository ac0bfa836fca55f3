// Collating a division with the own aligner: 50 sections of 2 000 model
// tokens and 6 witnesses with about 5% of their words edited, every section
// through createEdition and the pairwise comparison (15 pairs a section), and
// the aligner alone on the same pairs for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "logic/aligner/Align.h"
#include "logic/Collate.h"
#include "logic/Compare.h"
#include "logic/SectionCollation.h"
#include "types/TokenOps.h"

namespace {

using fendo::logic::CollInput;
using fendo::logic::IdStruct;
using fendo::logic::IdTok;
using fendo::logic::Witness;
using fendo::types::IdAnnotation;

// Every text of the division is sized by these constants. modelTokens counts the two anchors and
// the punctuation as well as the words. Sigla are single letters counted up from 'A', so
// witnessCount has to stay within the alphabet.
constexpr std::size_t sections = 50;
constexpr std::size_t modelTokens = 2000;
constexpr std::size_t witnessCount = 6;
constexpr std::size_t vocabulary = 4000;

// The same string fills both text members and the two optional ones stay empty, so words differ
// only in their id and this one reading.
IdTok word(std::string id, const std::string& text) {
  return fendo::types::wordTok(IdAnnotation{std::move(id), {}},
                               fendo::types::W{text, text, std::nullopt, std::nullopt});
}
IdTok punctuation(std::string id, const char* text) {
  return fendo::types::pcTok(IdAnnotation{std::move(id), {}}, fendo::types::Pc{text});
}
IdTok element(std::string id, const char* name) {
  return fendo::types::xmlTok(IdAnnotation{std::move(id), {}}, fendo::types::Context{name, {}});
}

/// A section's model: an opening anchor, Zipf-distributed words with a comma
/// or full stop after every few, a closing anchor.
std::vector<IdTok> modelSection(std::mt19937& rng, std::size_t section) {
  std::vector<double> weights(vocabulary);
  // discrete_distribution normalises the weights, so only their ratios matter: w0 is drawn twice
  // as often as w1 and 4,000 times as often as w3999.
  for (std::size_t k = 0; k < vocabulary; ++k) weights[k] = 1.0 / double(k + 1);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  std::uniform_int_distribution<int> percent(0, 99);
  const std::string prefix = "d1-s" + std::to_string(section) + "-";
  std::vector<IdTok> tokens;
  tokens.reserve(modelTokens);
  tokens.push_back(fendo::types::anchorTok(IdAnnotation{prefix + "top", {}}));
  // The + 1 keeps a place for the closing anchor: the loop stops at 1,999 tokens and the anchor
  // makes it exactly 2,000.
  while (tokens.size() + 1 < modelTokens) {
    // The id is the token's own index in the section, so it is unique there; the opening anchor
    // takes index 0 and the first drawn token gets 1.
    const std::string id = prefix + std::to_string(tokens.size());
    const int p = percent(rng);
    // Of the values 0 to 99, 0 to 5 give a comma, 6 and 7 a full stop and the other 92 a word.
    if (p < 8) {
      tokens.push_back(punctuation(id, p < 6 ? "," : "."));
    } else {
      tokens.push_back(word(id, "w" + std::to_string(pick(rng))));
    }
  }
  tokens.push_back(fendo::types::anchorTok(IdAnnotation{prefix + "bottom", {}}));
  return tokens;
}

/// A witness of the model: about 5% of the words substituted, omitted or
/// added, a few short phrases moved, line and page breaks as elements.
std::vector<IdTok> witnessOf(std::mt19937& rng, const std::vector<IdTok>& model,
                             const std::string& siglum) {
  std::uniform_int_distribution<int> percent(0, 999);
  std::uniform_int_distribution<std::size_t> anyWord(0, vocabulary - 1);
  std::vector<IdTok> out;
  out.reserve(model.size() + model.size() / 10);
  // The id comes from the current length of the output, so it must be made before the token is
  // pushed. As the output only grows, no two tokens of a witness share an id.
  const auto id = [&] { return siglum + "-" + std::to_string(out.size()); };
  for (const IdTok& tok : model) {
    // A break goes in when the next index is 39, 79 and so on, and every tenth one, at 399, 799
    // and so on, is a page break. The length is tested once per model token, so an added word that
    // takes it from 38 to 40 passes over that break.
    if (out.size() % 40 == 39) out.push_back(element(id(), out.size() % 400 == 399 ? "pb" : "lb"));
    // Anchors and punctuation get 999, which lies beyond every edit range, so they are always
    // copied. For words, 0 to 19 substitutes (2%), 20 to 34 omits (1.5%) and 35 to 49 keeps the
    // word and adds one after it (1.5%).
    const int p = tok.isWord() ? percent(rng) : 999;
    if (p < 20) {
      // The prefix "v" keeps the new word from ever equalling a model word, which starts with "w".
      // Two witnesses can still draw the same "v" word.
      out.push_back(word(id(), "v" + std::to_string(anyWord(rng))));
    } else if (p < 35) {
      continue;
    } else {
      IdTok copy = tok;
      // The copy needs an id of the witness's own; its content stays equal to the model's token,
      // which is what lets the two match.
      copy.ann.first = id();
      out.push_back(std::move(copy));
      if (p < 50) out.push_back(word(id(), "v" + std::to_string(anyWord(rng))));
    }
  }
  for (std::size_t moved = 0; moved < 3; ++moved) {
    // Starting at 1 leaves the opening anchor in place, and the upper bound keeps from + 5 short
    // of the closing one. The subtraction is unsigned, so the output must hold at least nine
    // tokens.
    std::uniform_int_distribution<std::size_t> at(1, out.size() - 8);
    const auto from = out.begin() + static_cast<std::ptrdiff_t>(at(rng));
    // Five tokens a b c d e become c d e a b: the first two move behind the next three. They take
    // their ids along, so ids no longer rise with position here.
    std::rotate(from, from + 2, from + 5);
  }
  return out;
}

// The milestone names must be those witnessOf gives its break elements, since createEdition is
// told through this list which names to treat as milestones.
struct Division {
  std::vector<CollInput> units;
  std::vector<std::string> milestones{"lb", "pb"};
};

// Built on the first call and shared by all the benchmarks, which call it before their timed loops
// so that generation is not measured. One generator with a fixed seed serves all sections in turn,
// so an extra draw anywhere changes every text after it.
const Division& division() {
  static const Division built = [] {
    std::mt19937 rng(2025);
    Division d;
    for (std::size_t s = 0; s < sections; ++s) {
      const std::vector<IdTok> model = modelSection(rng, s);
      std::vector<Witness> witnesses;
      for (std::size_t w = 0; w < witnessCount; ++w) {
        const std::string siglum(1, char('A' + w));
        witnesses.push_back({siglum, witnessOf(rng, model, siglum)});
      }
      d.units.push_back({"d1-s" + std::to_string(s),
                         "Section",
                         {model.begin(), model.end()},
                         std::move(witnesses),
                         {}});
    }
    return d;
  }();
  return built;
}

// What the division pipeline does for a division with pairwise comparison
// on: every section's output and counts are kept until the division is done.
void BM_CollateDivision(benchmark::State& state) {
  const Division& d = division();
  std::size_t variants = 0;
  for (auto _ : state) {
    // Reset for each pass, so the counter reports the variants of one division and not a sum over
    // the iterations.
    variants = 0;
    std::vector<fendo::logic::CollOutput> outputs;
    std::vector<fendo::logic::Comparisons> counts;
    outputs.reserve(d.units.size());
    counts.reserve(d.units.size());
    for (const CollInput& unit : d.units) {
      // One preparation of the unit's texts serves both.
      const fendo::logic::PreparedUnit prepared(unit);
      auto unitCounts = fendo::logic::compareWitnesses(unit.ciImages, prepared.witnesses());
      if (!unitCounts) {
        state.SkipWithError("a comparison failed");
        return;
      }
      // The counts are moved out before the edition is made, and both vectors live until the end
      // of the iteration, so releasing them is part of the measured time.
      counts.push_back(std::move(*unitCounts));
      auto edition = fendo::logic::createEdition(false, d.milestones, unit, prepared);
      if (!edition.isSuccess()) {
        state.SkipWithError("a section failed");
        return;
      }
      variants += edition.value().coVariants.size();
      outputs.push_back(std::move(edition.value()));
    }
    fendo::logic::Comparisons sum;
    for (const fendo::logic::Comparisons& unitCounts : counts) fendo::logic::addComparisons(sum, unitCounts);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(outputs.data());
  }
  state.counters["variants"] = double(variants);
}
BENCHMARK(BM_CollateDivision)->Unit(benchmark::kMillisecond);

// Preparing every section's texts (words, keys, key numbers) and nothing else.
void BM_PrepareUnits(benchmark::State& state) {
  const Division& d = division();
  for (auto _ : state) {
    for (const CollInput& unit : d.units) {
      const fendo::logic::PreparedUnit prepared(unit);
      benchmark::DoNotOptimize(prepared.witnesses().data());
    }
  }
}
BENCHMARK(BM_PrepareUnits)->Unit(benchmark::kMillisecond);

void BM_CreateEditions(benchmark::State& state) {
  const Division& d = division();
  for (auto _ : state) {
    for (const CollInput& unit : d.units) {
      auto edition = fendo::logic::createEdition(false, d.milestones, unit);
      benchmark::DoNotOptimize(edition);
    }
  }
}
BENCHMARK(BM_CreateEditions)->Unit(benchmark::kMillisecond);

// Only the witnesses' own pairs are counted here, without a PreparedUnit passed in;
// BM_CollateDivision hands the same one to both calls instead.
void BM_CompareWitnesses(benchmark::State& state) {
  const Division& d = division();
  for (auto _ : state) {
    for (const CollInput& unit : d.units) {
      auto counts = fendo::logic::compareWitnesses(unit.ciImages);
      benchmark::DoNotOptimize(counts);
    }
  }
}
BENCHMARK(BM_CompareWitnesses)->Unit(benchmark::kMillisecond);

// The floor: aligning and classifying the same 21 pairs a section over keys
// made beforehand, with nothing around it.
void BM_AlignerOnly(benchmark::State& state) {
  const Division& d = division();
  struct Unit {
    std::vector<IdTok> model;
    std::vector<fendo::logic::PreparedText> texts;  // the model, then the witnesses
  };
  // Created at full size, so no Unit moves once its model and texts are filled in; the reserve
  // below does the same for the seven texts.
  std::vector<Unit> units(d.units.size());
  for (std::size_t s = 0; s < d.units.size(); ++s) {
    units[s].model = fendo::types::getIdToks(d.units[s].ciModel);
    units[s].texts.reserve(witnessCount + 1);
    units[s].texts.emplace_back(units[s].model);
    for (const Witness& w : d.units[s].ciImages) units[s].texts.emplace_back(w.witnessText);
  }
  for (auto _ : state) {
    for (const Unit& unit : units) {
      // Index 0 is the model, so witnesses run from 1 to witnessCount inclusive.
      for (std::size_t w = 1; w <= witnessCount; ++w) {
        auto findings = fendo::logic::collate(
            fendo::logic::alignKeys(unit.texts[0].keys(), unit.texts[w].keys()));
        benchmark::DoNotOptimize(findings);
      }
      for (std::size_t p = 1; p <= witnessCount; ++p) {
        // q stays below p, so each unordered pair comes up once: 0 + 1 + 2 + 3 + 4 + 5 = 15. With
        // the six model pairs that is 21 a section and 1,050 a pass.
        for (std::size_t q = 1; q < p; ++q) {
          auto findings = fendo::logic::collate(
              fendo::logic::alignKeys(unit.texts[p].keys(), unit.texts[q].keys()));
          benchmark::DoNotOptimize(findings);
        }
      }
    }
  }
}
BENCHMARK(BM_AlignerOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
