// The whole program on a generated work (bench/work.h). Each iteration runs
// the real fendo process, which writes every edition, log and statistics
// file; the figures are its wall time, its processor time (cpu_ms) and its
// peak resident memory, its own alone.
//
// BM_WholeRun/N: N divisions of 5 sections of 2,000 model words, 4 witnesses
// with about 5% of their words edited, 1,000 normalisation rules with
// references, a standoff list per division and pairwise comparison on.
// BM_LongWork/shape/rules: one text of 75,000 model words with 3 witnesses,
// cut into 33 divisions (shape 0), as one section (1) or as one section of
// the text three times over (2); with the rule set and references (rules 1)
// or with neither (0). bench_read_parse reads and parses the same works.
// BM_LongSectionVsDivisions/rules: the text of BM_LongWork as one section and
// as 33 divisions, run in turn, one pair an iteration; cpu_ratio is the median
// over the pairs of one section's processor time ÷ the 33 divisions', its
// range cpu_ratio_min..cpu_ratio_max: the figure a long section's cost per
// word is held to.
// BM_ManyDivisions/one: a configuration of 1,000 divisions of one section of
// 300 model words and 2 witnesses, all run in one process (one 0) or one of
// them by --div (one 1), with the time per division processed.
// BM_AlternatingRuns/N/0: one section of N model words, two alternating,
// and one witness of √N runs of them, each opening on either word and closed
// by a third: the aligner's worst shape found. BM_AlternatingRuns/N/1: one
// section of N words of prose and one witness, the figure to compare it with.
// BM_FewWordWitnesses/M: one section of 300,000 model words of prose and 20
// witnesses of M words each, taken spread over it: witnesses that keep only a
// few words of a long section, whose cost should grow smoothly with M (divide
// by /8 for the figure), across the length (4,094 words) past which the
// engine aligns them.
// BM_DecreasingRuns/N/0: one section of N model words, one word throughout,
// and a witness of runs of it of strictly decreasing length (decreasingRuns);
// /N/1 the same with model and witness exchanged.
// BM_HardShapes/N/shape: one section of N model words and one witness:
// one word throughout against runs of it of decreasing length, both with one
// word in 50 changed (noisyDecreasingRuns; shape 0 the runs in the witness,
// 1 in the model), the hard shapes one after another (hardMixture, 2), and
// prose of a vocabulary of 5,000 with 5% of its words replaced (3), the
// figure to divide the others by; prose whose vocabulary is a twentieth of
// its length (4) costs about as much a word at every length, where the
// cost of a fixed vocabulary's words spreads over more words as prose grows.
//
//   bench_whole_run [--keep=DIR] [--fendo=PATH]
//     --keep=DIR    the work is generated into DIR and kept there (by
//                   default into a scratch directory, removed afterwards)
//     --fendo=PATH  runs that fendo binary instead of the one built beside
//                   this benchmark, e.g. a build of another revision
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runs.h"
#include "work.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace fendo::bench;

std::string keepDir;
std::string fendoBinary = FENDO_BINARY;

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time of the process and its children
  double peakMiB = 0;
  int exitCode = -1;
};

// A child started by posix_spawn shares this process's memory until it
// execs, and the kernel counts the high-water mark of that memory in the
// child's peak: wait4 here would report this benchmark's own peak (the
// works it generated) for any fendo that stays below it. So fendo is
// started by a fresh copy of this program (kMeasureFlag), whose memory is
// only its own start, and that copy reports fendo's usage; its few MiB are
// the floor below which no peak can be seen.
constexpr std::string_view kMeasureFlag = "--measure-child";

/// Starts `argv` with the descriptors it inherits and waits for it.
Run spawnAndWait(char* const argv[], const posix_spawn_file_actions_t* actions) {
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv, environ) != 0) return run;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peakMiB = double(usage.ru_maxrss) / 1024.0;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

/// The copy of this program that measures: runs argv[1...] and writes its
/// figures to the file argv[0].
int measureChild(char** argv) {
  const Run run = spawnAndWait(argv + 1, nullptr);
  std::ofstream(argv[0]) << run.seconds << ' ' << run.cpuSeconds << ' ' << run.peakMiB << ' '
                         << run.exitCode;
  return 0;
}

// Runs fendo in `dir` on its Configs.yaml, with `options` after the file,
// through the measuring copy, which passes them on. The figures' path is
// absolute since the copy starts in `dir` (which --keep may give relative).
Run runFendo(const fs::path& dir, const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {
      "/proc/self/exe", std::string(kMeasureFlag), fs::absolute(dir / "fendo-usage.txt").string(),
      fendoBinary,      "--config-file",           "Configs.yaml"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string& figures = args[2];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  Run run;
  if (spawnAndWait(argv.data(), &actions).exitCode == 0) {
    std::ifstream(figures) >> run.seconds >> run.cpuSeconds >> run.peakMiB >> run.exitCode;
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// What one case runs: fendo's options after the configuration file, and
// the number of divisions that one run processes.
struct RunShape {
  std::vector<std::string> options;
  double divisions = 0;  // 0: no figures per division
};

// Generates the work into a directory of its name, runs fendo on it and
// reports the peak memory, also per model word, and with `shape.divisions`
// the wall and processor time per division processed.
template <class Generate>
void timeWork(benchmark::State& state, const std::string& name, double modelWords,
              Generate&& generate, const RunShape& shape = {}) {
  const fs::path root = workRoot(keepDir, "fendo-whole-run");
  const fs::path work = root / name;
  fs::remove_all(work);
  generate(work);
  double peak = 0;
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const Run run = runFendo(work, shape.options);
    if (run.exitCode != 0) {
      state.SkipWithError(("fendo ended with exit code " + std::to_string(run.exitCode)).c_str());
      break;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakMiB);
    cpu += run.cpuSeconds;
    wall += run.seconds;
  }
  // Processor time varies less than wall time on a machine shared with other work.
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
  state.counters["peak_MiB"] = peak;
  state.counters["bytes_per_word"] = peak * 1024 * 1024 / modelWords;
  state.counters["model_words"] = modelWords;
  if (shape.divisions > 0) {
    const auto perDivision = [&](double seconds) {
      return benchmark::Counter(seconds * 1000 / shape.divisions,
                                benchmark::Counter::kAvgIterations);
    };
    state.counters["ms_per_division"] = perDivision(wall);
    state.counters["cpu_ms_per_division"] = perDivision(cpu);
  }
  if (keepDir.empty()) fs::remove_all(root);
}

void BM_WholeRun(benchmark::State& state) {
  const int divisions = int(state.range(0));
  timeWork(state, "work-" + std::to_string(divisions), double(divisions) * kSections * kModelWords,
           [divisions](const fs::path& work) { generateWork(work, divisions); });
}
BENCHMARK(BM_WholeRun)
    ->Arg(20)
    ->Arg(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_LongWork(benchmark::State& state) {
  const LongCase work(state);
  state.SetLabel(work.label());
  timeWork(state, work.directory(), double(longModelWords(work.shape)),
           [&work](const fs::path& root) { work.generate(root); });
}
BENCHMARK(BM_LongWork)
    ->Apply(longWorkCases)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_LongSectionVsDivisions(benchmark::State& state) {
  const bool rules = state.range(0) != 0;
  const LongCase section(LongShape::Section, rules);
  const LongCase divisions(LongShape::Chapters, rules);
  state.SetLabel(std::string("one section ÷ 33 divisions") + (rules ? ", rules" : ", no rules"));
  const fs::path root = workRoot(keepDir, "fendo-whole-run");
  for (const LongCase* work : {&section, &divisions}) {
    fs::remove_all(root / work->directory());
    work->generate(root / work->directory());
  }
  std::vector<double> ratios;
  double sectionCpu = 0;
  double divisionsCpu = 0;
  double peak = 0;
  for (auto _ : state) {
    // Each goes first every other time: neither gains from the order.
    const bool sectionFirst = ratios.size() % 2 == 0;
    const Run first = runFendo(root / (sectionFirst ? section : divisions).directory());
    const Run second = runFendo(root / (sectionFirst ? divisions : section).directory());
    const Run& one = sectionFirst ? first : second;
    const Run& many = sectionFirst ? second : first;
    if (one.exitCode != 0 || many.exitCode != 0) {
      state.SkipWithError("fendo ended with an exit code other than 0");
      break;
    }
    state.SetIterationTime(one.seconds);
    ratios.push_back(one.cpuSeconds / many.cpuSeconds);
    sectionCpu += one.cpuSeconds;
    divisionsCpu += many.cpuSeconds;
    peak = std::max(peak, one.peakMiB);
  }
  if (!ratios.empty()) {
    std::ranges::sort(ratios);
    const std::size_t n = ratios.size();
    state.counters["cpu_ratio"] = (ratios[(n - 1) / 2] + ratios[n / 2]) / 2;
    state.counters["cpu_ratio_min"] = ratios.front();
    state.counters["cpu_ratio_max"] = ratios.back();
    state.counters["section_cpu_ms"] = sectionCpu * 1000 / double(n);
    state.counters["divisions_cpu_ms"] = divisionsCpu * 1000 / double(n);
    state.counters["section_bytes_per_word"] = peak * 1024 * 1024 / kLongWords;
  }
  if (keepDir.empty()) fs::remove_all(root);
}
BENCHMARK(BM_LongSectionVsDivisions)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);

// The unit of work of a parallel run that gives each division a process
// costs about what a serial run spends on one division.
constexpr int kManyDivisions = 1000;

void BM_ManyDivisions(benchmark::State& state) {
  const bool one = state.range(0) != 0;
  state.SetLabel(one ? "one division by --div" : "all divisions");
  const double divisions = one ? 1 : kManyDivisions;
  RunShape shape{{}, divisions};
  if (one) shape.options = {"--div", "D" + std::to_string(kManyDivisions / 2)};
  timeWork(
      state, "many", divisions * kSmallWords,
      [](const fs::path& work) { generateManyDivisions(work, kManyDivisions); }, shape);
}
BENCHMARK(BM_ManyDivisions)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Words joined by blanks, as a section's text.
std::string spaced(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    text += word;
    text += ' ';
  }
  return text;
}

// A work of one division of one section: the model and one witness.
void writeOneSection(const fs::path& root, const std::string& model, const std::string& witness) {
  const ConfigOptions options{1, false, false, false};
  writeDivision(root, 1, DivisionTexts{{model}, {{witness}}});
  writeText(root / "Configs.yaml", configsHead(options) + configsEntry(options, 1));
}

void writeOneSection(const fs::path& root, const TextPair& texts) {
  writeOneSection(root, spaced(texts.model), spaced(texts.witness));
}

// The model and the witness of BM_AlternatingRuns, as one division.
void generateAlternatingRuns(const fs::path& root, std::size_t words, bool prose) {
  std::string model, witness;
  if (prose) {
    std::mt19937 rng(17);
    Vocabulary vocabulary(rng, 4000);
    const std::vector<Word> text = modelWords(rng, vocabulary, int(words));
    const std::vector<std::string> pieces = renderModel(vocabulary, text);
    model = joined(pieces, 0, pieces.size());
    const std::vector<std::string> edited = witnessPieces(rng, vocabulary, text);
    witness = joined(edited, 0, edited.size());
  } else {
    for (std::size_t k = 0; k < words; ++k) model += k % 2 == 0 ? "a " : "b ";
    witness = spaced(alternatingRuns(words));
  }
  writeOneSection(root, model, witness);
}

// The texts of BM_DecreasingRuns as one division: the runs in the witness,
// or in the model.
void generateDecreasingRuns(const fs::path& root, std::size_t words, bool runsInModel) {
  const std::vector<std::string> same(words, "a"), runs = decreasingRuns(words);
  writeOneSection(root, runsInModel ? TextPair{runs, same} : TextPair{same, runs});
}

void BM_DecreasingRuns(benchmark::State& state) {
  const auto words = std::size_t(state.range(0));
  const bool runsInModel = state.range(1) != 0;
  state.SetLabel(runsInModel ? "runs in the model" : "runs in the witness");
  timeWork(state, "decreasing-" + std::to_string(words) + "-" + std::to_string(int(runsInModel)),
           double(words), [words, runsInModel](const fs::path& work) {
             generateDecreasingRuns(work, words, runsInModel);
           });
}
BENCHMARK(BM_DecreasingRuns)
    ->ArgsProduct({{10000, 100000, 250000, 500000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The sizes of the shapes compared with prose.
const std::vector<std::int64_t> kHardSizes = {10000, 100000, 250000, 500000, 1000000};

// The texts of one of the shapes compared with prose (BM_HardShapes), by
// its number: noisyDecreasingRuns in the witness (0) or in the model (1),
// hardMixture (2), prose (3) and prose of a vocabulary a twentieth of its
// length (4).
TextPair hardShape(std::size_t words, int shape) {
  switch (shape) {
    case 0: return noisyDecreasingRuns(words, false);
    case 1: return noisyDecreasingRuns(words, true);
    case 2: return hardMixture(words);
    case 4: return prose(words, 53, "w", words / 20);
    default: return prose(words, 53);
  }
}

void BM_HardShapes(benchmark::State& state) {
  const auto words = std::size_t(state.range(0));
  const int shape = int(state.range(1));
  static const char* const labels[] = {"noisy decreasing runs in the witness",
                                       "noisy decreasing runs in the model", "mixture of hard shapes",
                                       "prose", "prose of a vocabulary growing with it"};
  state.SetLabel(labels[shape]);
  timeWork(state, "hard-" + std::to_string(words) + "-" + std::to_string(shape), double(words),
           [words, shape](const fs::path& work) { writeOneSection(work, hardShape(words, shape)); });
}
BENCHMARK(BM_HardShapes)
    ->ArgsProduct({kHardSizes, {0, 1, 2, 3, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_AlternatingRuns(benchmark::State& state) {
  const auto words = std::size_t(state.range(0));
  const bool prose = state.range(1) != 0;
  state.SetLabel(prose ? "prose" : "alternating runs");
  timeWork(state, "runs-" + std::to_string(words) + "-" + std::to_string(int(prose)), double(words),
           [words, prose](const fs::path& work) { generateAlternatingRuns(work, words, prose); });
}
BENCHMARK(BM_AlternatingRuns)
    ->ArgsProduct({{10000, 40000, 160000, 250000}, {0}})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({250000, 1})
    ->Args({500000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One section of kFewWordSection model words and kFewWordWitnesses witnesses of
// `words` words each, the k-th word of every witness taken from the k-th of
// `words` equal stretches of the model, each witness at another offset.
constexpr int kFewWordSection = 300'000;
constexpr int kFewWordWitnesses = 20;

void generateFewWordWitnesses(const fs::path& root, int words) {
  std::mt19937 rng(23);
  Vocabulary vocabulary(rng, 4000);
  const std::vector<Word> text = modelWords(rng, vocabulary, kFewWordSection);
  const std::vector<std::string> pieces = renderModel(vocabulary, text);
  DivisionTexts texts{{joined(pieces, 0, pieces.size())}, {}};
  const auto stretch = double(text.size()) / words;
  for (int w = 0; w < kFewWordWitnesses; ++w) {
    std::string witness;
    for (int k = 0; k < words; ++k) {
      const auto at = std::size_t((k + (w + 1.0) / (kFewWordWitnesses + 1)) * stretch);
      if (k > 0) witness += ' ';
      witness += vocabulary[text[at].type];
    }
    texts.witnesses.push_back({witness});
  }
  const ConfigOptions options{kFewWordWitnesses, false, false, false};
  writeDivision(root, 1, texts);
  writeText(root / "Configs.yaml", configsHead(options) + configsEntry(options, 1));
}

void BM_FewWordWitnesses(benchmark::State& state) {
  const int words = int(state.range(0));
  timeWork(state, "few-" + std::to_string(words), kFewWordSection,
           [words](const fs::path& work) { generateFewWordWitnesses(work, words); });
}
BENCHMARK(BM_FewWordWitnesses)
    ->Arg(8)
    ->Arg(30)
    ->Arg(31)
    ->Arg(33)
    ->Arg(64)
    ->Arg(100)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4094)
    ->Arg(4095)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && argv[1] == kMeasureFlag) return measureChild(argv + 2);
  return runBenchmarks(argc, argv, {{"keep", &keepDir}, {"fendo", &fendoBinary}});
}
