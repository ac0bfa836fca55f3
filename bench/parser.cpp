// Throughput of the transcription parser core: runs of running text with
// separators (the inner loop of plain prose) and whole section texts.
#include <benchmark/benchmark.h>

#include <string>

#include "input/Lexer.h"
#include "input/TranscriptionParser.h"

namespace {

using namespace fendo::input;

// Whole copies of the unit are appended until the text holds at least the asked size, so a word,
// markup or UTF-8 letter is never cut: a unit of 4 bytes asked for 10 gives 12. The reserve covers
// this overshoot. The unit must not be empty, or the loop would not end.
std::string repeated(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  return text;
}

// Word segments separated by blanks, as plain prose reads at the word level.
Reply<std::size_t> segmentsToEnd(ParserState& s) {
  std::size_t count = 0;
  Seq seq(s);
  auto segments = many(
      s,
      [](ParserState& st) -> Reply<PieceTexts> {
        Seq pass(st);
        auto segment = wordSegmentParser(st);
        if (!pass.step(segment)) return pass.fail<PieceTexts>();
        if (!pass.step(optionalSeparatorParser(st))) return pass.fail<PieceTexts>();
        return pass.ok(std::move(segment.value()));
      },
      [&count](PieceTexts) { ++count; });
  if (!seq.step(segments)) return seq.fail<std::size_t>();
  return seq.ok(count);
}

void BM_ProseWordSegments(benchmark::State& state) {
  const std::string text = repeated("Die Katze läuft über den Hof und der Hund schläft im Haus ", 1 << 20);
  const ParseOptions options;
  for (auto _ : state) {
    auto parsed = runWholeInput(options, text, segmentsToEnd);
    if (!parsed.ok()) state.SkipWithError("parse failed");
    // The result is destroyed at the end of each pass with the timer running, so freeing it is
    // part of the measured time.
    benchmark::DoNotOptimize(parsed);
  }
  // The real size is taken, as the text may run past 1 << 20 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProseWordSegments)->Unit(benchmark::kMillisecond);

void BM_PunctuationAndToDoTokens(benchmark::State& state) {
  // The doubled backslash puts one backslash before the bracket in the parsed text.
  const std::string text = repeated(". , ; [#prüfen] ! ? \\[ ", 1 << 20);
  const ParseOptions options;
  for (auto _ : state) {
    auto parsed = parseTranscription(options, text);
    if (!parsed.ok()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PunctuationAndToDoTokens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
