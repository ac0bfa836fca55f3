// Parsing generated transcriptions: plain prose, prose rich in markup, and
// nested unclosed ranges that a naive backtracking parser takes 2^n tries on;
// with memory fresh from the system and as a run of Fendo keeps it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "input/TranscriptionParser.h"
#include "utils/Memory.h"

namespace {

using namespace fendo::input;

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words{
      "und",   "der",     "die",   "das",     "nicht", "sich",   "mit",    "auch",   "Hund",  "Katze",
      "König", "gehen",   "schön", "Straße",  "über",  "Mädchen", "Zeit",   "wieder", "Jahr",  "Welt",
      "et",    "in",      "est",   "non",     "ad",    "cum",     "quod",   "sed",    "Roma",  "terra",
      "2",     "1848",    "ſein",  "Liebe",   "Herz",  "Wort",    "Gott",   "Nacht",  "Tag",   "Brief"};
  return words;
}

// Prose: words, punctuation and separators (mostly blanks, some line breaks).
std::string plainProse(std::size_t bytes, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const auto& words = vocabulary();
  static const char* const punctuation[] = {",", ".", ";", ":", "!", "?"};
  std::string text;
  text.reserve(bytes + 64);
  while (text.size() < bytes) {
    text += words[rng() % words.size()];
    if (rng() % 8 == 0) text += punctuation[rng() % 6];
    text += rng() % 12 == 0 ? '\n' : ' ';
  }
  return text;
}

// Prose with the markup a transcriber writes: corrections, normal forms,
// remarks, braces, in-word changes, line-break joins, to-do marks, elements,
// additions and deletions over several words.
std::string richProse(std::size_t bytes, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const auto& words = vocabulary();
  const auto word = [&]() -> const std::string& { return words[rng() % words.size()]; };
  std::string text;
  text.reserve(bytes + 256);
  while (text.size() < bytes) {
    switch (rng() % 16) {
      case 0:
        text += word() + "[>" + word() + "]";
        break;
      case 1:
        text += word() + " [=" + word() + "]";
        break;
      case 2:
        text += "[!" + word() + "]";
        break;
      case 3:
        text += "Wo{r}t";
        break;
      case 4:
        text += word() + "_[+" + word() + "]";
        break;
      case 5:
        text += "Stra=\nße";
        break;
      case 6:
        text += "[+ " + word() + " " + word() + "]";
        break;
      case 7:
        text += "[H|- " + word() + " " + word() + ",]";
        break;
      case 8:
        text += "<hi rend=\"it\">" + word() + " " + word() + "</hi>";
        break;
      case 9:
        text += "<pb n=\"12\"/>";
        break;
      case 10:
        text += "[#prüfen]";
        break;
      default:
        text += word();
        if (rng() % 6 == 0) text += ',';
        break;
    }
    text += rng() % 12 == 0 ? '\n' : ' ';
  }
  return text;
}

const ParseOptions& options() {
  static const ParseOptions opts{true, true};
  return opts;
}

void runParse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto parsed = parseTranscription(options(), text);
    if (!parsed.ok()) {
      state.SkipWithError(parsed.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(parsed);
    // Freeing the structures is not parsing.
    state.PauseTiming();
    parsed = decltype(parsed)::failure("");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// First with glibc's defaults, so every parse fills memory fresh from the
// system; these must run before the others, which change the allocator.
void BM_ParsePlainProseFreshMemory(benchmark::State& state) {
  runParse(state, plainProse(static_cast<std::size_t>(state.range(0)) << 20, 7));
}
BENCHMARK(BM_ParsePlainProseFreshMemory)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ParseRichProseFreshMemory(benchmark::State& state) {
  runParse(state, richProse(static_cast<std::size_t>(state.range(0)) << 20, 11));
}
BENCHMARK(BM_ParseRichProseFreshMemory)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// Then as a run of Fendo parses: freed memory is kept for the next section.
void BM_ParsePlainProse(benchmark::State& state) {
  fendo::utils::keepFreedMemory();
  runParse(state, plainProse(static_cast<std::size_t>(state.range(0)) << 20, 7));
}
BENCHMARK(BM_ParsePlainProse)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ParseRichProse(benchmark::State& state) {
  fendo::utils::keepFreedMemory();
  runParse(state, richProse(static_cast<std::size_t>(state.range(0)) << 20, 11));
}
BENCHMARK(BM_ParseRichProse)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The floor under the plain-prose figures: building as many word tokens as
// the parser yields for that prose, without reading any text.
void BM_BuildPlainProseTokens(benchmark::State& state) {
  fendo::utils::keepFreedMemory();
  const std::string text = plainProse(static_cast<std::size_t>(state.range(0)) << 20, 7);
  const std::size_t count = parseTranscription(options(), text).value().size();
  for (auto _ : state) {
    ParsedStructs list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      list.emplace_back(std::in_place, ParseAnnotation{},
                        fendo::types::W{std::string("Wort"), std::string("Wort"), std::nullopt, std::nullopt});
    }
    benchmark::DoNotOptimize(list);
    state.PauseTiming();
    list = ParsedStructs();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BuildPlainProseTokens)->Arg(1)->Unit(benchmark::kMillisecond);

// 40 nested "[A|-x " without a closing bracket: every level is tried as an
// addition, a deletion and a paragraph before the section fails.
void BM_ParseNestedUnclosed(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "[A|-x ";
  for (auto _ : state) {
    auto parsed = parseTranscription(options(), text);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseNestedUnclosed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
