// The examples of docs/edition.md: every block marked "excerpt" is a part of
// what a run of the example in examples/ writes, line for line, and the
// small one-section examples give what the page shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "ExampleRun.h"
#include "GuideSupport.h"
#include "ProcessSupport.h"

namespace fendo::guide {
namespace {

TEST_F(Guide, EditionExcerptsAreWhatTheExampleWrites) {
  const std::vector<Block> excerpts = blocksMarked(readPage("edition.md"), "excerpt");
  ASSERT_FALSE(excerpts.empty()) << "no excerpts in docs/edition.md";
  const std::map<std::string, ExampleCase> runs = {
      {"dev", {{"--config-file", "Configs.yaml"}, ""}},
      {"prod", {{"--config-file", "Configs.yaml", "--prod"}, ""}},
      {"model-b", {{"--config-file", "Configs.yaml", "--model", "B", "--div", "KHM1"}, ""}},
      {"misspelt-key",
       {{"--config-file", "Configs.yaml", "--prod", "--div", "KHM2"},
        "",
        "normTable: references.yaml",
        "normTabel: references.yaml"}},
  };
  std::map<std::string, int> quoted = checkExcerpts("docs/edition.md", excerpts, runs, "dev", dir_);
  // The page quotes the edition, the log, the statistics and the console.
  for (const char* file :
       {"console", "output/KHM1.xml", "output/KHM1.log", "output/KHM2-normalisations.md"}) {
    EXPECT_GT(quoted[file], 0) << "no excerpt of " << file;
  }
}

/// The rules file whose classes are empty but the one that `rule` gives as
/// "class: value" (none when `rule` is empty).
std::string rulesFile(const std::string& rule) {
  std::string out;
  const std::string named = rule.substr(0, rule.find(':'));
  for (const char* name :
       {"alphabet", "assimilation", "anywhere", "prefix", "suffix", "wholeWord", "unchanged"}) {
    if (!rule.empty() && named == name) {
      out += rule + "\n";
    } else {
      out += std::string(name) + (std::string_view(name) == "unchanged" ? ": []\n" : ": {}\n");
    }
  }
  return out;
}

/// The edition, as `xmllint --format` shows it, of a division D in `dir`
/// whose one section s reads `model` and whose witness A reads `witness`,
/// run in development mode with the given settings ("{}" for none) and,
/// when `rule` is not empty, a rules file of that one class.
std::string oneSectionEdition(const std::filesystem::path& dir, const std::string& model,
                              const std::string& witness, const std::string& settings,
                              const std::string& rule = "") {
  const auto quoted = [](const std::string& text) {
    return "\"" + std::regex_replace(text, std::regex("\""), "\\\"") + "\"";
  };
  std::ofstream(dir / "model.yaml", std::ios::binary)
      << "division: D\ndivisionId: D\ntranscript:\n  - {section: S, sectionId: s, content: "
      << quoted(model) << "}\n";
  std::ofstream(dir / "witness.yaml", std::ios::binary)
      << "divisionId: D\nwitnessId: A\ntranscript:\n  - {sectionId: s, content: "
      << quoted(witness) << "}\n";
  if (!rule.empty()) std::ofstream(dir / "rules.yaml", std::ios::binary) << rulesFile(rule);
  std::ofstream(dir / "Configs.yaml", std::ios::binary)
      << "settings: " << settings << "\nrepoRoot: .\nrelPaths:\n"
      << "  - {division: D, divisionId: D, process: true, model: model.yaml, "
         "images: [witness.yaml],\n     standoff: [], output: D.xml"
      << (rule.empty() ? "" : ", normRules: rules.yaml") << "}\n";
  const auto run = testing::runFendo({"--config-file", "Configs.yaml", "--dev"}, dir, dir);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  return indented(testing::readFile(dir / "D.xml"));
}

/// The two texts of a block that gives a model and a witness, each on a
/// line of its own after "model" or "witness", and the one class of rules
/// after "rules" when it has one; the block's other lines.
struct TwoTexts {
  std::string model;
  std::string witness;
  std::string rule;
  std::vector<std::string> rest;
};

TwoTexts twoTexts(const Block& block) {
  TwoTexts texts;
  for (const std::string& line : linesOf(block.text)) {
    const std::size_t gap = line.find("  ");
    const std::string first = line.substr(0, gap);
    const std::string rest = line.substr(line.find_first_not_of(' ', gap));
    if (first == "model") {
      texts.model = rest;
    } else if (first == "witness") {
      texts.witness = rest;
    } else if (first == "rules") {
      texts.rule = rest;
    } else {
      texts.rest.push_back(line);
    }
  }
  return texts;
}

// The block marked "milestones" gives a model and a witness text of one
// section, then each milestone of the witness with the identifier it is
// anchored at.
TEST_F(Guide, MilestonesAreAnchoredWhereThePageSays) {
  const std::vector<Block> blocks = blocksMarked(readPage("edition.md"), "milestones");
  ASSERT_EQ(blocks.size(), 1U);
  SCOPED_TRACE(blocks.front().where("docs/edition.md"));
  const TwoTexts texts = twoTexts(blocks.front());
  std::vector<std::string> listed;
  for (const std::string& line : texts.rest) {
    const std::size_t gap = line.find("  ");
    const std::string rest = line.substr(line.find_first_not_of(' ', gap));
    listed.push_back(line.substr(0, gap) + " " + rest.substr(0, rest.find("/>") + 2));
  }
  const std::string edition =
      oneSectionEdition(dir_, texts.model, texts.witness, "{embedMilestones: [pb]}");
  static const std::regex entry(R"re(type="pb" from="#([^"]+)"[^>]*>\s*(<pb[^>]*>))re");
  std::vector<std::string> written;
  for (auto it = std::sregex_iterator(edition.begin(), edition.end(), entry);
       it != std::sregex_iterator(); ++it)
    written.push_back((*it)[1].str() + " " + (*it)[2].str());
  EXPECT_EQ(written, listed);
}

// A block marked "alignment" gives a model and a witness text of one
// section (and a class of rules); the block after it, marked "apparatus",
// the list of variants that Fendo's own aligner makes of them, as
// `xmllint --format` shows it. The edition page and the markup page (its
// labelled groups) have such examples.
TEST_F(Guide, AlignmentExamplesGiveTheApparatusThePageShows) {
  for (const std::string page : {"edition.md", "transcription.md"}) {
    const std::vector<Block> blocks = fencedBlocks(readPage(page));
    int examples = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (!blocks[i].marked("alignment")) continue;
      SCOPED_TRACE(blocks[i].where("docs/" + page));
      ASSERT_LT(i + 1, blocks.size());
      ASSERT_TRUE(blocks[i + 1].marked("apparatus")) << "no apparatus after the alignment";
      const TwoTexts texts = twoTexts(blocks[i]);
      const std::string edition =
          oneSectionEdition(dir_, texts.model, texts.witness, "{}", texts.rule);
      const std::vector<std::string> shown = linesOf(blocks[i + 1].text);
      EXPECT_EQ(missingChunk({shown}, linesOf(edition)), "") << "the edition reads\n" << edition;
      ++examples;
    }
    EXPECT_GT(examples, 0) << "no alignment examples in docs/" << page;
  }
}

// At level None, and at Fail when nothing fails, no log is written and the
// log of an earlier run is removed; at Fail a failure is all the log holds.
TEST_F(Guide, LogFilesAreWrittenAsTheLevelsSay) {
  writeExamples(fencedBlocks(readPage("files.md")));
  const std::filesystem::path log = dir_ / "output" / "KHM153.log";
  const std::string model = testing::readFile(dir_ / "model.yaml");
  const std::string witness = testing::readFile(dir_ / "witness-a.yaml");
  struct Case {
    std::string_view what;
    std::vector<std::string> options;
    std::string modelText;
    std::string witnessText;
    std::string logged;  // the levels of the log's lines; "" when there is no log
  };
  const std::string noSiglum =
      std::regex_replace(witness, std::regex("witnessId: A"), "witnessId: N");
  const std::vector<Case> cases = {
      {"None", {"--dev", "--log-level", "None"}, model, witness, ""},
      {"Fail, nothing fails", {"--dev", "--log-level", "Fail"}, model, witness, ""},
      {"Fail, production mode fails for a warning",
       {"--prod", "--log-level", "Fail"},
       model,
       noSiglum,
       ""},
      {"Fail, the model cannot be read",
       {"--dev", "--log-level", "Fail"},
       "division: [",
       witness,
       "Fail:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("model.yaml", c.modelText);
    writeFile("witness-a.yaml", c.witnessText);
    // A log of an earlier run, at the default level.
    testing::runFendo({"--config-file", "Configs.yaml", "--dev"}, dir_, dir_);
    ASSERT_TRUE(std::filesystem::exists(log));
    std::vector<std::string> options = {"--config-file", "Configs.yaml"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    testing::runFendo(options, dir_, dir_);
    std::string logged;
    for (const std::string& line : linesOf(testing::readFile(log))) {
      for (const std::string_view level : {"Fail:", "Step:", "Warn:", "Info:", "Full:"}) {
        if (line.starts_with(level)) logged += std::string(level) + "\n";
      }
    }
    EXPECT_EQ(std::filesystem::exists(log), !c.logged.empty());
    EXPECT_EQ(logged, c.logged);
  }
}

}  // namespace
}  // namespace fendo::guide
