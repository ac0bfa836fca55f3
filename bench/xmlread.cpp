// Reading XML whose text is broken up by many comments: the text runs are
// joined once, so the time grows with the document, not with its square.
#include <benchmark/benchmark.h>

#include <string>

#include "utils/XmlRead.h"

namespace {

using namespace fendo::utils;

std::string commentHeavy(int comments) {
  std::string xml = "<a>";
  for (int i = 0; i < comments; ++i) xml += "text <!-- c -->";
  return xml + "</a>";
}

void BM_CommentsInOneElement(benchmark::State& state) {
  const std::string xml = commentHeavy(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    XmlParsed parsed = parseXml(xml, {});
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_CommentsInOneElement)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
