// The generated works that bench_whole_run runs Fendo on and bench_read_parse
// reads and parses: one generator, so that both measure the same files.
//
// Three kinds of work:
// - divisions of 5 sections of 2,000 model words each, 4 witnesses, a rule
//   set of 1,000 rules with references, a standoff list per division and
//   pairwise comparison on (generateWork);
// - one text of 75,000 model words with 3 witnesses, as one section, cut into
//   33 divisions of one section each (chapters of a novel), or three times
//   over as one section; normalisation on, with or without the rule set
//   (generateLongWork);
// - many small divisions of one section of 300 words and 2 witnesses each
//   (generateManyDivisions).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fendo::bench {

namespace fs = std::filesystem;

constexpr int kSections = 5;
constexpr int kModelWords = 2000;
constexpr int kWitnesses = 4;
constexpr int kWholeWordRules = 600;
constexpr int kOtherRules = 400;  // anywhere, prefix and suffix rules, 1,000 rules in all
constexpr int kNotes = 20;

constexpr int kLongWords = 75'000;
constexpr int kLongWitnesses = 3;
constexpr int kChapters = 33;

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

inline void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<Word> modelWords(std::mt19937& rng, Vocabulary& vocabulary, int count) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<Word> words(static_cast<std::size_t>(count));
  for (Word& w : words) {
    w.type = vocabulary.draw(rng);
    const int p = percent(rng);
    w.sentenceEnd = p < 6;
    w.comma = p >= 6 && p < 12;
  }
  words.back().sentenceEnd = true;
  return words;
}

// The pieces of a text, one per model word, joined by blanks; a piece that
// is only punctuation (the word omitted) joins the word before it.
inline std::string joined(const std::vector<std::string>& pieces, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    const std::string& piece = pieces[i];
    if (piece.empty()) continue;
    if (!text.empty() && piece[0] != '.' && piece[0] != ',') text += ' ';
    text += piece;
  }
  return text;
}

inline std::vector<std::string> renderModel(const Vocabulary& vocabulary, const std::vector<Word>& words) {
  std::vector<std::string> pieces;
  pieces.reserve(words.size());
  for (const Word& w : words) {
    std::string piece = vocabulary[w.type];
    if (w.sentenceEnd) piece += '.';
    if (w.comma) piece += ',';
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// What a witness makes of each model word: about 5% of the words edited
// (substituted, omitted, added, or marked up as a correction or a deletion),
// some in the old spelling that the rules bring back. An omitted word leaves
// its punctuation alone.
inline std::vector<std::string> witnessPieces(std::mt19937& rng, Vocabulary& vocabulary,
                                              const std::vector<Word>& model) {
  std::uniform_int_distribution<int> percent(0, 199);
  std::vector<std::string> pieces;
  pieces.reserve(model.size());
  for (const Word& w : model) {
    std::string text;
    const auto put = [&text](const std::string& piece) {
      if (!text.empty()) text += ' ';
      text += piece;
    };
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
    pieces.push_back(std::move(text));
  }
  return pieces;
}

inline std::string yamlQuoted(const std::string& text) { return "'" + text + "'"; }

inline void generateRules(const fs::path& root, const Vocabulary& vocabulary) {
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

// A division's files, its sections given as the model's and each witness's
// section texts; notes are written by the caller.
struct DivisionTexts {
  std::vector<std::string> model;                  // per section
  std::vector<std::vector<std::string>> witnesses;  // per witness, per section
};

inline void writeDivision(const fs::path& root, int division, const DivisionTexts& texts) {
  const std::string id = "D" + std::to_string(division);
  const fs::path dir = root / id;
  std::string model = "division: Division " + std::to_string(division) + "\ndivisionId: " + id +
                      "\ndivisionNr: " + std::to_string(division) + "\ntranscript:\n";
  for (std::size_t s = 0; s < texts.model.size(); ++s) {
    model += "  - section: Section " + std::to_string(s + 1) + "\n    sectionId: s" + std::to_string(s + 1) +
             "\n    content: " + yamlQuoted(texts.model[s]) + "\n";
  }
  writeText(dir / "model.yaml", model);
  for (std::size_t w = 0; w < texts.witnesses.size(); ++w) {
    std::string image = "divisionId: " + id + "\nwitnessId: W" + std::to_string(w + 1) + "\ntranscript:\n";
    for (std::size_t s = 0; s < texts.witnesses[w].size(); ++s) {
      image += "  - sectionId: s" + std::to_string(s + 1) + "\n    content: " + yamlQuoted(texts.witnesses[w][s]) +
               "\n";
    }
    writeText(dir / ("witness-" + std::to_string(w + 1) + ".yaml"), image);
  }
}

// Notes anchored at model words by their identifiers: section, clause and
// word within the clause; the anchors at the section's ends count as
// clause 0 and close it.
inline void writeNotes(const fs::path& root, int division, const Vocabulary& vocabulary,
                       const std::vector<std::vector<Word>>& sections, std::mt19937& rng) {
  const std::string id = "D" + std::to_string(division);
  std::string notes = "divisionId: " + id + "\nappType: commentary\napps:\n";
  std::uniform_int_distribution<int> anySection(0, int(sections.size()) - 1);
  for (int n = 0; n < kNotes; ++n) {
    const int s = anySection(rng);
    const std::vector<Word>& words = sections[std::size_t(s)];
    std::uniform_int_distribution<int> anyWord(0, int(words.size()) - 30);
    const int from = anyWord(rng);
    const int to = from + 10;
    std::string fromId;
    std::string toId;
    int clause = 1;
    int number = 0;
    for (int i = 0; i <= to; ++i) {
      const Word& w = words[std::size_t(i)];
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
    notes += "  - from: " + fromId + "\n    fromW: " + yamlQuoted(vocabulary[words[std::size_t(from)].type]) +
             "\n    to: " + toId + "\n    toW: " + yamlQuoted(vocabulary[words[std::size_t(to)].type]) +
             "\n    app: Note " + std::to_string(n) + " on this passage.\n";
  }
  writeText(root / id / "notes.yaml", notes);
}

struct ConfigOptions {
  int witnesses;
  bool rules;     // a rules file and references; without them normalisation still runs
  bool standoff;  // a notes file per division
  bool pairwise;
};

inline std::string configsHead(const ConfigOptions& options) {
  return std::string("settings:\n  developmentMode: true\n  logLevel: Info\n  comparePairwise: ") +
         (options.pairwise ? "true" : "false") + "\n  normaliseImages: true\n  includeStandoff: " +
         (options.standoff ? "true" : "false") + "\nrepoRoot: .\nrelPaths:\n";
}

inline std::string configsEntry(const ConfigOptions& options, int division) {
  const std::string id = "D" + std::to_string(division);
  std::string entry = "  - division: Division " + std::to_string(division) + "\n    divisionId: " + id +
                      "\n    process: true\n    model: " + id + "/model.yaml\n    images: [";
  for (int w = 1; w <= options.witnesses; ++w) {
    entry += (w > 1 ? ", " : "") + id + "/witness-" + std::to_string(w) + ".yaml";
  }
  entry += "]\n";
  if (options.rules) entry += "    normRules: rules.yaml\n    normTable: references.yaml\n";
  entry += options.standoff ? "    standoff: [" + id + "/notes.yaml]\n" : "    standoff: []\n";
  entry += "    output: out/" + id + ".xml\n    logFile: out/" + id + ".log\n    normStats: out/" + id +
           "-norms.md\n";
  return entry;
}

/// Divisions of 5 sections of 2,000 model words, 4 witnesses, rules with
/// references, notes and pairwise comparison, into `root` with its
/// Configs.yaml.
inline void generateWork(const fs::path& root, int divisions) {
  std::mt19937 rng(20240611);
  Vocabulary vocabulary(rng, 4000);
  generateRules(root, vocabulary);
  const ConfigOptions options{kWitnesses, true, true, true};
  std::string configs = configsHead(options);
  for (int d = 1; d <= divisions; ++d) {
    std::vector<std::vector<Word>> sections;
    DivisionTexts texts;
    for (int s = 0; s < kSections; ++s) {
      sections.push_back(modelWords(rng, vocabulary, kModelWords));
      const std::vector<std::string> pieces = renderModel(vocabulary, sections.back());
      texts.model.push_back(joined(pieces, 0, pieces.size()));
    }
    texts.witnesses.resize(kWitnesses);
    for (auto& witness : texts.witnesses) {
      for (const std::vector<Word>& section : sections) {
        const std::vector<std::string> pieces = witnessPieces(rng, vocabulary, section);
        witness.push_back(joined(pieces, 0, pieces.size()));
      }
    }
    writeDivision(root, d, texts);
    writeNotes(root, d, vocabulary, sections, rng);
    configs += configsEntry(options, d);
  }
  writeText(root / "Configs.yaml", configs);
}

/// Many small divisions: each one section of kSmallWords model words and
/// kSmallWitnesses witnesses in a directory of its own, no rules and no
/// notes, its edition, log and statistics in out/. A run over all of them
/// and a run of one of them by --div cost their configuration alike.
constexpr int kSmallWords = 300;
constexpr int kSmallWitnesses = 2;

inline void generateManyDivisions(const fs::path& root, int divisions) {
  std::mt19937 rng(20240611);
  Vocabulary vocabulary(rng, 4000);
  const ConfigOptions options{kSmallWitnesses, false, false, true};
  std::string configs = configsHead(options);
  for (int d = 1; d <= divisions; ++d) {
    const std::vector<Word> words = modelWords(rng, vocabulary, kSmallWords);
    const std::vector<std::string> model = renderModel(vocabulary, words);
    DivisionTexts texts{{joined(model, 0, model.size())}, {}};
    for (int w = 0; w < kSmallWitnesses; ++w) {
      const std::vector<std::string> pieces = witnessPieces(rng, vocabulary, words);
      texts.witnesses.push_back({joined(pieces, 0, pieces.size())});
    }
    writeDivision(root, d, texts);
    configs += configsEntry(options, d);
  }
  writeText(root / "Configs.yaml", configs);
}

/// How the long text is laid out.
enum class LongShape : int {
  Chapters = 0,  // 33 divisions of one section each
  Section = 1,   // one division of one section
  Tripled = 2,   // one section of the text three times over
};

inline const char* shapeName(LongShape shape) {
  switch (shape) {
    case LongShape::Chapters: return "33 divisions";
    case LongShape::Section: return "one section";
    case LongShape::Tripled: return "one section tripled";
  }
  return "";
}

inline int longModelWords(LongShape shape) { return shape == LongShape::Tripled ? 3 * kLongWords : kLongWords; }

/// One text of 75,000 model words with 3 witnesses, laid out as `shape`;
/// with `rules`, the rule set and references of generateWork, else neither.
/// The chapters end at sentence ends in every shape, so the words are the same.
inline void generateLongWork(const fs::path& root, LongShape shape, bool rules) {
  std::mt19937 rng(20240611);
  Vocabulary vocabulary(rng, 4000);
  if (rules) generateRules(root, vocabulary);
  std::vector<Word> words = modelWords(rng, vocabulary, kLongWords);
  std::vector<std::size_t> cuts;
  for (int c = 0; c <= kChapters; ++c) cuts.push_back(std::size_t(c) * words.size() / kChapters);
  for (int c = 1; c <= kChapters; ++c) words[cuts[std::size_t(c)] - 1].sentenceEnd = true;
  const std::vector<std::string> model = renderModel(vocabulary, words);
  std::vector<std::vector<std::string>> witnesses;
  for (int w = 0; w < kLongWitnesses; ++w) witnesses.push_back(witnessPieces(rng, vocabulary, words));

  const ConfigOptions options{kLongWitnesses, rules, false, false};
  std::string configs = configsHead(options);
  if (shape == LongShape::Chapters) {
    for (int c = 0; c < kChapters; ++c) {
      const std::size_t from = cuts[std::size_t(c)];
      const std::size_t to = cuts[std::size_t(c) + 1];
      DivisionTexts texts{{joined(model, from, to)}, {}};
      for (const auto& witness : witnesses) texts.witnesses.push_back({joined(witness, from, to)});
      writeDivision(root, c + 1, texts);
      configs += configsEntry(options, c + 1);
    }
  } else {
    const int times = shape == LongShape::Tripled ? 3 : 1;
    const auto repeated = [times](const std::vector<std::string>& pieces) {
      const std::string once = joined(pieces, 0, pieces.size());
      std::string text = once;
      for (int t = 1; t < times; ++t) text += ' ' + once;
      return text;
    };
    DivisionTexts texts{{repeated(model)}, {}};
    for (const auto& witness : witnesses) texts.witnesses.push_back({repeated(witness)});
    writeDivision(root, 1, texts);
    configs += configsEntry(options, 1);
  }
  writeText(root / "Configs.yaml", configs);
}

/// One case of BM_LongWork: its arguments are the shape and whether the
/// work has rules.
struct LongCase {
  LongShape shape;
  bool rules;

  LongCase(LongShape shape, bool rules) : shape(shape), rules(rules) {}
  explicit LongCase(const benchmark::State& state) : LongCase(LongShape(state.range(0)), state.range(1) != 0) {}
  std::string label() const { return std::string(shapeName(shape)) + (rules ? ", rules" : ", no rules"); }
  std::string directory() const { return "long-" + std::to_string(int(shape)) + "-" + std::to_string(int(rules)); }
  int divisions() const { return shape == LongShape::Chapters ? kChapters : 1; }
  void generate(const fs::path& root) const { generateLongWork(root, shape, rules); }
};

/// The cases of BM_LongWork: every shape without rules, then 33 divisions
/// and one section with them.
inline void longWorkCases(benchmark::internal::Benchmark* b) {
  b->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({0, 1})->Args({1, 1});
}

/// Where a program puts the works it generates: `keepDir` when given, else a
/// scratch directory of this process.
inline fs::path workRoot(const std::string& keepDir, std::string_view program) {
  if (!keepDir.empty()) return keepDir;
  return fs::temp_directory_path() / (std::string(program) + "-" + std::to_string(::getpid()));
}

/// Runs the program's benchmarks; the options "--NAME=VALUE" of `options`
/// are taken out of the command line first, each into its text.
inline int runBenchmarks(int argc, char** argv,
                         std::initializer_list<std::pair<std::string_view, std::string*>> options) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto option = std::find_if(options.begin(), options.end(), [arg](const auto& o) {
      return arg.starts_with("--") && arg.substr(2).starts_with(o.first) && arg.substr(2 + o.first.size()).starts_with('=');
    });
    if (option == options.end()) {
      rest.push_back(argv[i]);
    } else {
      *option->second = std::string(arg.substr(3 + option->first.size()));
    }
  }
  int count = int(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

/// The model and witness files of a work that generateWork or
/// generateLongWork wrote, per division.
struct DivisionFiles {
  fs::path model;
  std::vector<fs::path> witnesses;
};

inline std::vector<DivisionFiles> divisionFiles(const fs::path& root, int divisions, int witnesses) {
  std::vector<DivisionFiles> files;
  for (int d = 1; d <= divisions; ++d) {
    const fs::path dir = root / ("D" + std::to_string(d));
    DivisionFiles division{dir / "model.yaml", {}};
    for (int w = 1; w <= witnesses; ++w) division.witnesses.push_back(dir / ("witness-" + std::to_string(w) + ".yaml"));
    files.push_back(std::move(division));
  }
  return files;
}

}  // namespace fendo::bench
