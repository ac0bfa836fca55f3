// Reading XML whose text is broken up by many comments, or made of many
// references to a declared entity: the text runs are joined once, so the time
// grows with the document, not with its square.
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

void parseEachIteration(benchmark::State& state, const std::string& xml) {
  for (auto _ : state) {
    XmlParsed parsed = parseXml(xml, {});
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

void BM_CommentsInOneElement(benchmark::State& state) {
  parseEachIteration(state, commentHeavy(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CommentsInOneElement)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

std::string entityHeavy(int references) {
  std::string xml = "<!DOCTYPE a [<!ENTITY e \"ein Wort \">]><a>";
  for (int i = 0; i < references; ++i) xml += "&e;";
  return xml + "</a>";
}

void BM_EntityReferencesInOneElement(benchmark::State& state) {
  parseEachIteration(state, entityHeavy(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_EntityReferencesInOneElement)->Arg(40000)->Arg(160000)->Arg(640000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
