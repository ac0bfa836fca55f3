// The whole program on a generated work: N divisions of 5 sections of 2,000
// model words, 4 witnesses with about 5% of their words edited, 1,000
// normalisation rules with references, a standoff list per division and
// pairwise comparison on. Each iteration runs the real fendo process, which
// writes every edition, log and statistics file; the figures are its wall
// time and its peak resident memory.
//
//   bench_whole_run [--keep=DIR]   (the work is generated into a scratch
//                                   directory, or into DIR and kept there)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSections = 5;
constexpr int kModelWords = 2000;
constexpr int kWitnesses = 4;
constexpr int kWholeWordRules = 600;
constexpr int kOtherRules = 400;  // anywhere, prefix and suffix rules, 1,000 rules in all
constexpr int kNotes = 20;

std::string keepDir;

// German-like words from syllables; the vocabulary is Zipf-distributed in the text.
class Vocabulary {
 public:
  explicit Vocabulary(std::mt19937& rng, std::size_t size) {
    static const char* const syllables[] = {"ge", "ver", "ein", "sch", "lie", "ben", "an", "ter", "mal",
                                            "ko", "nig", "tag", "wal", "de", "hau", "sen", "bru", "nen",
                                            "kin", "der", "gol", "ku", "gel", "ro", "sa", "fel", "mut",
                                            "hin", "her", "zu", "lan", "ge", "wei", "le", "bo", "dan"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(syllables) - 1);
    std::uniform_int_distribution<int> length(1, 4);
    words_.reserve(size);
    std::vector<std::string> seen;
    while (words_.size() < size) {
      std::string word;
      for (int n = length(rng); n > 0; --n) word += syllables[pick(rng)];
      if (std::find(seen.begin(), seen.end(), word) != seen.end()) continue;
      seen.push_back(word);
      if (words_.size() % 5 == 0) word[0] = char(word[0] - 'a' + 'A');
      words_.push_back(word);
    }
    std::vector<double> weights(size);
    for (std::size_t k = 0; k < size; ++k) weights[k] = 1.0 / double(k + 1);
    zipf_ = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
  }

  std::size_t draw(std::mt19937& rng) { return zipf_(rng); }
  const std::string& operator[](std::size_t k) const { return words_[k]; }
  // The spelling of the early witnesses that a whole-word rule brings back.
  static std::string oldForm(const std::string& word) { return word + "h"; }

 private:
  std::vector<std::string> words_;
  std::discrete_distribution<std::size_t> zipf_;
};

struct Word {
  std::size_t type;
  bool sentenceEnd;
  bool comma;
};

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<Word> modelSection(std::mt19937& rng, Vocabulary& vocabulary) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<Word> words(kModelWords);
  for (Word& w : words) {
    w.type = vocabulary.draw(rng);
    const int p = percent(rng);
    w.sentenceEnd = p < 6;
    w.comma = p >= 6 && p < 12;
  }
  words.back().sentenceEnd = true;
  return words;
}

std::string render(const Vocabulary& vocabulary, const std::vector<Word>& words) {
  std::string text;
  for (const Word& w : words) {
    if (!text.empty()) text += ' ';
    text += vocabulary[w.type];
    if (w.sentenceEnd) text += '.';
    if (w.comma) text += ',';
  }
  return text;
}

// About 5% of the words edited: substituted, omitted, added, or marked up as
// a correction or a deletion; some words in the old spelling that the rules
// bring back.
std::string witnessText(std::mt19937& rng, Vocabulary& vocabulary, const std::vector<Word>& model) {
  std::uniform_int_distribution<int> percent(0, 199);
  std::string text;
  const auto put = [&text](const std::string& piece) {
    if (!text.empty()) text += ' ';
    text += piece;
  };
  for (const Word& w : model) {
    const std::string& word = vocabulary[w.type];
    const bool ruled = w.type < kWholeWordRules;
    switch (percent(rng)) {
      case 0: case 1: case 2: put(vocabulary[vocabulary.draw(rng)]); break;
      case 3: case 4: break;
      case 5: case 6: put(word); put(vocabulary[vocabulary.draw(rng)]); break;
      case 7: put(vocabulary[vocabulary.draw(rng)] + "[>" + word + "]"); break;
      case 8: put(word); put("[- " + vocabulary[vocabulary.draw(rng)] + "]"); break;
      case 9: put("[+ " + word + "]"); break;
      default:
        put(ruled && percent(rng) < 30 ? Vocabulary::oldForm(word) : word);
    }
    if (w.sentenceEnd) text += '.';
    if (w.comma) text += ',';
  }
  return text;
}

std::string yamlQuoted(const std::string& text) { return "'" + text + "'"; }

void generateDivision(const fs::path& root, int division, Vocabulary& vocabulary, std::mt19937& rng) {
  const std::string id = "D" + std::to_string(division);
  const fs::path dir = root / id;
  std::vector<std::vector<Word>> sections;
  std::string model = "division: Division " + std::to_string(division) + "\ndivisionId: " + id +
                      "\ndivisionNr: " + std::to_string(division) + "\ntranscript:\n";
  for (int s = 1; s <= kSections; ++s) {
    sections.push_back(modelSection(rng, vocabulary));
    model += "  - section: Section " + std::to_string(s) + "\n    sectionId: s" + std::to_string(s) +
             "\n    content: " + yamlQuoted(render(vocabulary, sections.back())) + "\n";
  }
  writeText(dir / "model.yaml", model);

  for (int w = 1; w <= kWitnesses; ++w) {
    std::string image = "divisionId: " + id + "\nwitnessId: W" + std::to_string(w) + "\ntranscript:\n";
    for (int s = 1; s <= kSections; ++s) {
      image += "  - sectionId: s" + std::to_string(s) + "\n    content: " +
               yamlQuoted(witnessText(rng, vocabulary, sections[std::size_t(s - 1)])) + "\n";
    }
    writeText(dir / ("witness-" + std::to_string(w) + ".yaml"), image);
  }

  // Notes anchored at model words by their identifiers: section, clause and
  // word within the clause; the anchors at the section's ends count as
  // clause 0 and close it.
  std::string notes = "divisionId: " + id + "\nappType: commentary\napps:\n";
  std::uniform_int_distribution<int> anySection(0, kSections - 1);
  std::uniform_int_distribution<int> anyWord(0, kModelWords - 30);
  for (int n = 0; n < kNotes; ++n) {
    const int s = anySection(rng);
    const int from = anyWord(rng);
    const int to = from + 10;
    std::string fromId;
    std::string toId;
    int clause = 1;
    int number = 0;
    for (int i = 0; i <= to; ++i) {
      const Word& w = sections[std::size_t(s)][std::size_t(i)];
      ++number;
      const std::string wordId = "s" + std::to_string(s + 1) + "-" + std::to_string(clause) + "-" +
                                 std::to_string(number);
      if (i == from) fromId = wordId;
      if (i == to) toId = wordId;
      if (w.sentenceEnd) {
        ++clause;
        number = 0;
      }
    }
    notes += "  - from: " + fromId + "\n    fromW: " + yamlQuoted(vocabulary[sections[std::size_t(s)][std::size_t(from)].type]) +
             "\n    to: " + toId + "\n    toW: " + yamlQuoted(vocabulary[sections[std::size_t(s)][std::size_t(to)].type]) +
             "\n    app: Note " + std::to_string(n) + " on this passage.\n";
  }
  writeText(dir / "notes.yaml", notes);
}

void generateRules(const fs::path& root, const Vocabulary& vocabulary) {
  std::string rules = "alphabet: {}\nassimilation: {}\n";
  std::string references;
  std::string wholeWord = "wholeWord:\n";
  // Rules and references are written in lower case: the normaliser carries
  // a word's case over to its normal form.
  for (int k = 0; k < kWholeWordRules; ++k) {
    std::string word = vocabulary[std::size_t(k)];
    word[0] = char(std::tolower(static_cast<unsigned char>(word[0])));
    const std::string old = Vocabulary::oldForm(word);
    wholeWord += "  " + old + ": " + word + "\n";
    references += old + ": {default: " + word + "}\n";
  }
  // Patterns in letters that the text never uses, so that they cost their
  // look-ups without changing the words: one lead letter per class and four
  // more letters, so that no pattern lies inside another or in a normal form.
  const auto pattern = [](int k, char lead) {
    std::string p(1, lead);
    for (int n = 0, rest = k; n < 4; ++n, rest /= 5) p += char('v' + rest % 5);
    return p;
  };
  std::string anywhere = "anywhere:\n";
  std::string prefix = "prefix:\n";
  std::string suffix = "suffix:\n";
  for (int k = 0; k < kOtherRules; ++k) {
    const int cls = k % 3;
    std::string& list = cls == 0 ? anywhere : cls == 1 ? prefix : suffix;
    list += "  " + pattern(k, "qjk"[cls]) + ": " + pattern(k, 'x') + "\n";
  }
  rules += anywhere + prefix + suffix + wholeWord + "unchanged: []\n";
  writeText(root / "rules.yaml", rules);
  writeText(root / "references.yaml", references);
}

void generateWork(const fs::path& root, int divisions) {
  std::mt19937 rng(20240611);
  Vocabulary vocabulary(rng, 4000);
  generateRules(root, vocabulary);
  std::string configs =
      "settings:\n  developmentMode: true\n  logLevel: Info\n  comparePairwise: true\n"
      "  normaliseImages: true\n  includeStandoff: true\nrepoRoot: .\nrelPaths:\n";
  for (int d = 1; d <= divisions; ++d) {
    generateDivision(root, d, vocabulary, rng);
    const std::string id = "D" + std::to_string(d);
    configs += "  - division: Division " + std::to_string(d) + "\n    divisionId: " + id +
               "\n    process: true\n    model: " + id + "/model.yaml\n    images: [";
    for (int w = 1; w <= kWitnesses; ++w) {
      configs += (w > 1 ? ", " : "") + id + "/witness-" + std::to_string(w) + ".yaml";
    }
    configs += "]\n    normRules: rules.yaml\n    normTable: references.yaml\n    standoff: [" + id +
               "/notes.yaml]\n    output: out/" + id + ".xml\n    logFile: out/" + id +
               ".log\n    normStats: out/" + id + "-norms.md\n";
  }
  writeText(root / "Configs.yaml", configs);
}

struct Run {
  double seconds = 0;
  double peakMiB = 0;
  int exitCode = -1;
};

Run runFendo(const fs::path& dir) {
  std::string program = FENDO_BINARY;
  std::string configFlag = "--config-file";
  std::string configFile = "Configs.yaml";
  char* argv[] = {program.data(), configFlag.data(), configFile.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Run run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

void BM_WholeRun(benchmark::State& state) {
  const int divisions = int(state.range(0));
  const fs::path root = keepDir.empty()
                            ? fs::temp_directory_path() / ("fendo-whole-run-" + std::to_string(::getpid()))
                            : fs::path(keepDir);
  const fs::path work = root / ("work-" + std::to_string(divisions));
  fs::remove_all(work);
  generateWork(work, divisions);
  double peak = 0;
  for (auto _ : state) {
    const Run run = runFendo(work);
    if (run.exitCode != 0) {
      state.SkipWithError(("fendo ended with exit code " + std::to_string(run.exitCode)).c_str());
      break;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakMiB);
  }
  state.counters["peak_MiB"] = peak;
  state.counters["model_words"] = double(divisions) * kSections * kModelWords;
  if (keepDir.empty()) fs::remove_all(root);
}
BENCHMARK(BM_WholeRun)->Arg(20)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--keep=")) {
      keepDir = arg.substr(7);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = int(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
