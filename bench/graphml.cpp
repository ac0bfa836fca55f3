// Reading a CollateX variance graph and taking every witness's alignment
// from it: sections of 3k and 20k model words with six witnesses, about 5%
// of their words edited.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "input/GraphMl.h"
#include "types/VarianceGraph.h"

namespace {

constexpr int witnessCount = 6;

std::string sigle(int w) { return "W" + std::to_string(w); }

/// The graph as the tool writes it: one node per model word, shared by the
/// witnesses that read it; edited words get nodes of their own.
std::string graphText(std::size_t words) {
  // The fixed seed gives the same graph for the same word count, so both benchmarks read identical
  // text at each size.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> percent(0, 99);
  std::map<std::pair<int, int>, std::vector<std::string>> edges;
  // The first number free for an edited word. With three words the model's path is 0, 2, 3, 4, 1
  // and new nodes start at 5.
  int next = 2 + static_cast<int>(words);  // 0 start, 1 end, 2.. the model's words
  // Adds the siglum to the edge between each two neighbouring nodes of a path. Witnesses that take
  // the same step share one map entry, so the edge is written once with all their sigla.
  const auto route = [&edges](const std::vector<int>& nodes, const std::string& siglum) {
    for (std::size_t k = 0; k + 1 < nodes.size(); ++k) edges[{nodes[k], nodes[k + 1]}].push_back(siglum);
  };
  std::vector<int> model{0};
  for (std::size_t k = 0; k < words; ++k) model.push_back(2 + static_cast<int>(k));
  model.push_back(1);
  route(model, "edition");
  for (int w = 0; w < witnessCount; ++w) {
    std::vector<int> nodes{0};
    for (std::size_t k = 0; k < words; ++k) {
      // Two values in a hundred replace the word by a new node, one skips it and one adds a new
      // node after it. A skipped word leaves a direct edge between its neighbours: without node 3
      // the path runs 2 to 4.
      switch (percent(rng)) {
        case 0: case 1: nodes.push_back(next++); break;
        case 2: break;
        case 3: nodes.push_back(2 + static_cast<int>(k)); nodes.push_back(next++); break;
        default: nodes.push_back(2 + static_cast<int>(k));
      }
    }
    nodes.push_back(1);
    route(nodes, sigle(w));
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><graphml><graph id=\"g0\">";
  for (int n = 0; n < next; ++n) {
    const std::string id = std::to_string(n);
    out += "<node id=\"n" + id + "\"><data key=\"d0\">" + id + "</data><data key=\"d2\">" + id +
           "</data><data key=\"d1\">w" + id + "</data></node>";
  }
  int e = 0;
  for (auto& [ends, sigla] : edges) {
    // The model's path was routed first, but capitals sort before small letters, so a fully shared
    // edge lists W0 to W5 and then edition.
    std::sort(sigla.begin(), sigla.end());
    std::string joined;
    for (const std::string& s : sigla) joined += (joined.empty() ? "" : ", ") + s;
    out += "<edge id=\"e" + std::to_string(e) + "\" source=\"n" + std::to_string(ends.first) +
           "\" target=\"n" + std::to_string(ends.second) + "\"><data key=\"d3\">" +
           std::to_string(e) + "</data><data key=\"d4\">path</data><data key=\"d5\">" + joined +
           "</data></edge>";
    ++e;
  }
  return out + "</graph></graphml>";
}

void BM_ReadGraph(benchmark::State& state) {
  const std::string text = graphText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto graph = fendo::input::readVarianceGraphText(text, "s1");
    benchmark::DoNotOptimize(graph);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The graph is read once, outside the timing, and value() relies on that reading having succeeded.
// One iteration covers all six witnesses; "edition" must be the siglum graphText gave the model's
// path.
void BM_ExtractAlignments(benchmark::State& state) {
  const auto graph = fendo::input::readVarianceGraphText(
      graphText(static_cast<std::size_t>(state.range(0))), "s1");
  for (auto _ : state) {
    for (int w = 0; w < witnessCount; ++w) {
      auto alignment = fendo::types::extractAlignment("edition", sigle(w), graph.value(), {}, {});
      benchmark::DoNotOptimize(alignment);
    }
  }
}

}  // namespace

BENCHMARK(BM_ReadGraph)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractAlignments)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
