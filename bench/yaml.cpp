// Reading and decoding a large witness-like YAML document held in memory.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "utils/Json.h"
#include "utils/Yaml.h"

namespace {

using namespace fendo::utils;

// Each section takes three lines and carries its number in both id and content, so no two sections
// are equal: for i = 7 the id is s7 and the content ends in "7 sed do eiusmod".
std::string witnessYaml(int sections) {
  std::string text = "divisionId: d1\nwitnessId: w1\ntranscript:\n";
  for (int i = 0; i < sections; ++i) {
    text += "  - sectionId: s" + std::to_string(i) +
            "\n    content: \"Lorem ipsum dolor sit amet, consectetur adipiscing elit " +
            std::to_string(i) + " sed do eiusmod\"\n    subsecs: []\n";
  }
  return text;
}

struct Section {
  std::string id;
  std::string content;
};

// Asks only for transcript and, in each entry, sectionId and content; divisionId, witnessId and
// subsecs are in the text but are not requested here.
std::vector<Section> decodeWitness(const JsonCursor& cursor) {
  return cursor.asObject("NestedImage").required("transcript", [](const JsonCursor& list) {
    return list.arrayOf([](const JsonCursor& c) {
      const JsonObjectCursor o = c.asObject("NestedImageSection");
      return Section{o.required("sectionId", decodeText), o.required("content", decodeText)};
    });
  });
}

void BM_ParseYaml(benchmark::State& state) {
  const std::string text = witnessYaml(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Declared inside the loop, so destroying the parsed tree is timed along with building it.
    Result<JsonValue> value = parseYamlText(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseYaml)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DecodeWitness(benchmark::State& state) {
  // Parsed once, before the timed loop, so the result covers decoding alone.
  const Result<JsonValue> value = parseYamlText(witnessYaml(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto decoded = decodeYamlValue(value.value(), decodeWitness);
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeWitness)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
