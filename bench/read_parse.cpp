// The lower bound of a whole run: reading and parsing the input files of a
// generated work (bench/work.h), the model and every witness of each
// division, and nothing else. The works and the case names are those of
// bench_whole_run, so that the whole run can be given as a ratio to this:
//
//   bench_read_parse --benchmark_filter=BM_LongWork/1/0
//   bench_whole_run  --benchmark_filter=BM_LongWork/1/0
//
// Each division's texts are freed before the next is read, as in a run, and
// freed memory is kept as Fendo keeps it. peak_MiB is the maximum resident
// set of this process so far: run one case alone to read it as that case's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "input/NestedImage.h"
#include "input/NestedModel.h"
#include "input/Parse.h"
#include "input/ParseOptions.h"
#include "utils/Memory.h"
#include "work.h"

namespace {

namespace fs = std::filesystem;
using namespace fendo;
using namespace fendo::bench;

std::string keepDir;

// The tokens of every section, read and parsed; false when a file fails.
bool readAndParse(const input::ParseOptions& options, const DivisionFiles& files, std::size_t& sections) {
  auto nestedModel = input::readNestedModel(files.model.string());
  if (!nestedModel) return false;
  auto model = input::parseNestedModel(options, nestedModel.value());
  if (!model) return false;
  sections += model.value().edTranscript.size();
  for (const fs::path& path : files.witnesses) {
    auto nested = input::readNestedImage(path.string());
    if (!nested) return false;
    auto image = input::parseNestedImage(options, nested.value());
    if (!image) return false;
    sections += image.value().image.trTranscript.size();
  }
  return true;
}

template <class Generate>
void readWork(benchmark::State& state, const std::string& name, int divisions, int witnesses, double modelWords,
              Generate&& generate) {
  const fs::path root = workRoot(keepDir, "fendo-read-parse");
  const fs::path work = root / name;
  fs::remove_all(work);
  generate(work);
  const std::vector<DivisionFiles> files = divisionFiles(work, divisions, witnesses);
  const auto options = input::mkParseOptions(true, true, std::nullopt, std::nullopt);
  if (!options) {
    state.SkipWithError(options.error().c_str());
    return;
  }
  for (auto _ : state) {
    std::size_t sections = 0;
    for (const DivisionFiles& division : files) {
      if (!readAndParse(options.value(), division, sections)) {
        state.SkipWithError(("a file of " + division.model.parent_path().string() + " failed").c_str());
        return;
      }
    }
    benchmark::DoNotOptimize(sections);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
  state.counters["model_words"] = modelWords;
  if (keepDir.empty()) fs::remove_all(root);
}

void BM_WholeRun(benchmark::State& state) {
  const int divisions = int(state.range(0));
  readWork(state, "work-" + std::to_string(divisions), divisions, kWitnesses,
           double(divisions) * kSections * kModelWords,
           [divisions](const fs::path& work) { generateWork(work, divisions); });
}
BENCHMARK(BM_WholeRun)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LongWork(benchmark::State& state) {
  const LongCase work(state);
  state.SetLabel(work.label());
  readWork(state, work.directory(), work.divisions(), kLongWitnesses, double(longModelWords(work.shape)),
           [&work](const fs::path& root) { work.generate(root); });
}
BENCHMARK(BM_LongWork)->Apply(longWorkCases)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  utils::keepFreedMemory();
  return runBenchmarks(argc, argv, {{"keep", &keepDir}});
}
