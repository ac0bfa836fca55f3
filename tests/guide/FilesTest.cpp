// The file examples of docs/files.md: every complete example is read by its
// reader, the examples together make a project that Fendo runs without a
// warning, and the normalisations the page lists are those of its rules.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "GuideSupport.h"
#include "ProcessSupport.h"
#include "input/NestedImage.h"
#include "input/NestedModel.h"
#include "input/Parse.h"
#include "norms/NormTable.h"
#include "norms/Normalise.h"
#include "norms/RuleValidation.h"
#include "types/StandoffFile.h"
#include "utils/Configs.h"
#include "utils/Logging.h"
#include "utils/Yaml.h"

namespace fendo::guide {
namespace {

// Each test takes its expected results from the fenced blocks of the page itself, so an edit of
// the page changes what is tested. Blocks are chosen by the marks of their info strings. Those
// that name a file are written to the scratch directory dir_, where they are read in-process or by
// a whole Fendo run. Tests that change an example keep its original text in memory and start from
// that for each change. The path here only labels traces and messages; readPage is given the bare
// file name.
constexpr std::string_view kPage = "docs/files.md";

/// Reads a file with the reader of its kind: the error text, or "" when the
/// file is read (and its transcriptions parse) without a word of complaint.
std::string readAs(const std::string& kind, const std::string& path) {
  // The model and witness branches share these default options, so an example has to parse without
  // settings of its own.
  const input::ParseOptions options;
  if (kind == "config") {
    // Configurations and standoff lists hold no transcription to parse here, so the reader's own
    // result decides.
    const auto read = utils::readRunConfigs(path);
    return read.ok() ? "" : read.error();
  }
  if (kind == "model") {
    const auto read = input::readNestedModel(path);
    if (!read.ok()) return read.error();
    // Reading gives only the transcription as text. Markup errors appear in this second step, so a
    // model has to pass both before it counts as read.
    const auto parsed = input::parseNestedModel(options, read.value());
    return parsed.ok() ? "" : parsed.error();
  }
  if (kind == "witness") {
    const auto read = input::readNestedImage(path);
    if (!read.ok()) return read.error();
    const auto parsed = input::parseNestedImage(options, read.value());
    if (!parsed.ok()) return parsed.error();
    // A witness can parse and still leave notices. The first one is returned as if it were an
    // error, so an example that causes a notice fails the test.
    return parsed.value().notices.empty() ? "" : parsed.value().notices.front();
  }
  if (kind == "standoff") {
    const auto read = types::readStandoff(path);
    return read.ok() ? "" : read.error();
  }
  // The last two readers take a logger. It writes warnings and errors into this stream, so that
  // their text can be returned rather than lost in the test output.
  std::ostringstream logged;
  utils::Logger log(utils::LogMode::stdOut(), utils::LogLevel::Warn, &logged);
  if (kind == "rules") {
    const auto read = norms::readNormRulesFromJson(log, path, norms::WordAlphabet{});
    // The error text of the rules comes from the log stream, not from the result as in the other
    // branches.
    return read.isSuccess() ? "" : logged.str();
  }
  // There is no test for "references": whatever kind was not matched above ends here. A kind added
  // to kKinds therefore needs its own branch before this line, or its examples are read as norm
  // references.
  const auto read = norms::readNormReferencesFromJson(log, path);
  return read.ok() ? "" : read.error();
}

// These words are both the marks looked for in the info strings and the kinds that readAs takes,
// so the spelling must agree in the page, here and in readAs.
const std::vector<std::string> kKinds = {"config",   "model", "witness",
                                         "standoff", "rules", "references"};

TEST_F(Guide, FileExamplesAreReadByTheirReaders) {
  const std::string page = readPage("files.md");
  // Only blocks with a file=NAME setting come back from writeExamples. A marked block without a
  // name is not read by this test.
  const std::map<std::string, Block> files = writeExamples(fencedBlocks(page));
  std::map<std::string, int> read;
  for (const auto& [name, block] : files) {
    SCOPED_TRACE(block.where(kPage) + " " + name);
    for (const std::string& kind : kKinds) {
      // The marks are tried one by one, so a block with two of them is read by both readers and
      // counted under both, while a named block with none is passed over.
      if (!block.marked(kind)) continue;
      // Comparing with "" instead of testing a flag makes a failure print the reader's own error
      // text.
      EXPECT_EQ(readAs(kind, (dir_ / name).string()), "");
      ++read[kind];
    }
  }
  // Without this count the test would pass on a page whose marks were lost or misspelt, since
  // nothing would be read. A kind that was never met gets the value 0 from the map's operator[],
  // and so fails here.
  for (const std::string& kind : kKinds)
    EXPECT_GT(read[kind], 0) << "no " << kind << " example is read";
}

TEST_F(Guide, FileExamplesMakeAProjectThatRunsWithoutWarnings) {
  const std::string page = readPage("files.md");
  // All examples are written before the run, because the configuration names the others by their
  // relative paths.
  writeExamples(fencedBlocks(page));
  const auto run = testing::runFendo({"--config-file", "Configs.yaml"}, dir_, dir_);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // The exit code alone is not enough here: the printed output is searched as well, so a warning
  // fails the test even if the run ends with 0.
  EXPECT_EQ(run.out.find("Warning"), std::string::npos) << run.out;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "output" / "KHM153.xml"));
  // A word of the rules' unchanged list gets no row in the statistics.
  const std::string statistics = testing::readFile(dir_ / "output" / "KHM153-norms.md");
  // This row must be present for the next check to mean anything. It shows that the statistics
  // were written and that their rows have the form "| word |"; otherwise "gott" could be missing
  // merely because the table is empty or laid out differently.
  EXPECT_NE(statistics.find("| gestorben |"), std::string::npos);
  EXPECT_EQ(statistics.find("| gott |"), std::string::npos);
}

// A block marked "normalised" lists words and what the rules of the rules
// example before it make of them: "word → normal form" a line.
TEST_F(Guide, NormalisationsOfTheRulesExamplesAreFendos) {
  const std::vector<Block> blocks = fencedBlocks(readPage("files.md"));
  // Holds the latest rules example seen so far. With the blocks rules A, list 1, rules B, list 2,
  // the first list is checked against A and the second against B; two lists in a row share the
  // same rules.
  std::optional<Block> rulesBlock;
  int lists = 0;
  for (const Block& block : blocks) {
    // The rules are taken over before the block is tested for being a list, so the order of these
    // two lines decides that a block with both marks would be checked against itself.
    if (block.marked("rules")) rulesBlock = block;
    if (!block.marked("normalised")) continue;
    SCOPED_TRACE(block.where(kPage));
    // The optional is dereferenced just below, which is undefined when it is empty, so the test
    // has to stop here and not merely record a failure.
    ASSERT_TRUE(rulesBlock) << "a list of normalisations without rules before it";
    // Every list writes the same file name again. That does no harm, as the rules are read back
    // before the loop goes on.
    const std::string path = writeFile("rules.yaml", rulesBlock->text);
    std::ostringstream logged;
    // The level None keeps the log silent. The stream is not looked at in this test; only the
    // normal forms count.
    utils::Logger log(utils::LogMode::stdOut(), utils::LogLevel::None, &logged);
    const auto rules = norms::readNormRulesFromJson(log, path, norms::WordAlphabet{});
    ASSERT_TRUE(rules.isSuccess());
    // These three build on one another in this order, from the rules to the normaliser. They are
    // made anew for each list, so nothing counted for one list carries over to the next.
    norms::PreparedRules prepared(rules.value());
    norms::NormTally tally(prepared);
    norms::WordNormaliser normaliser(log, tally);
    for (const std::string& line : linesOf(block.text)) {
      // The separator includes its blanks, so the position found is that of the blank before the
      // arrow and the word is cut without it. An empty line in the block has no arrow and fails
      // the test.
      const std::size_t arrow = line.find(" → ");
      ASSERT_NE(arrow, std::string::npos) << line;
      const std::string word = line.substr(0, arrow);
      const types::W normalised =
          normaliser.normaliseWord(types::W{word, word, std::nullopt, std::nullopt});
      // A word that the rules leave alone has no normal form, and value_or then puts the word
      // itself on the right: such a word is listed as "word → word". The whole line is rebuilt and
      // compared, so stray text after the normal form fails too.
      EXPECT_EQ(word + " → " + normalised.wnorm.value_or(word), line);
    }
    ++lists;
  }
  // A page without any marked list would otherwise pass without a single comparison.
  EXPECT_GT(lists, 0) << "no list of normalisations in " << kPage;
}

// The options that do not simply override what comes before them, as the
// README lists them, run on the example project.
TEST_F(Guide, OptionsActAsTheReadmeSays) {
  writeExamples(fencedBlocks(readPage("files.md")));
  // Kept unchanged for the whole test. Each call of configured starts from this text, so an edit
  // made for one case is gone when the next case makes its own.
  const std::string configs = testing::readFile(dir_ / "Configs.yaml");
  // The first argument is a regular expression, and every match is replaced: "process: true"
  // changes in all divisions that have it. Where nothing matches, the file is written back as it
  // was, without an error.
  const auto configured = [&](std::string_view from, std::string_view to) {
    writeFile("Configs.yaml",
              std::regex_replace(configs, std::regex(std::string(from)), std::string(to)));
  };
  const auto run = [this](std::vector<std::string> options) {
    // The checks below ask whether a file exists. Removing the folder first makes sure that a file
    // found was written by this run and not by the one before.
    std::filesystem::remove_all(dir_ / "output");
    // The options are taken by value because of this insertion. The option goes in front, so the
    // order of the caller's own options, which is what these cases test, stays as given.
    options.insert(options.begin(), "--dev");
    return testing::runFendo(options, dir_, dir_);
  };
  const std::filesystem::path output = dir_ / "output";
  {
    SCOPED_TRACE("of several --config-file options the first counts");
    // The same two files are given in both orders. If the last option counted, the two exit codes
    // would be swapped; if a missing file always stopped the run, both would be 1.
    EXPECT_EQ(run({"--config-file", "Configs.yaml", "--config-file", "missing.yaml"}).exitCode, 0);
    EXPECT_EQ(run({"--config-file", "missing.yaml", "--config-file", "Configs.yaml"}).exitCode, 1);
  }
  {
    SCOPED_TRACE("a second --wit selects among the files the first kept");
    // The text "b." occurs in "witness-b.json" but not in "witness-a.yaml". If the two options
    // were added together, the first would still keep witness-a and the check of the log would
    // fail.
    run({"--config-file", "Configs.yaml", "--wit", "witness-a,witness-b", "--wit", "b."});
    const std::string log = testing::readFile(output / "KHM153.log");
    EXPECT_EQ(log.find("witness-a.yaml"), std::string::npos);
    EXPECT_NE(log.find("witness-b.json"), std::string::npos);
  }
  {
    SCOPED_TRACE("--no-stats wins wherever it stands");
    run({"--config-file", "Configs.yaml", "--no-stats", "--stats"});
    // The edition must exist, so that the missing statistics file below cannot be explained by a
    // run that failed early.
    EXPECT_TRUE(std::filesystem::exists(output / "KHM153.xml"));
    EXPECT_FALSE(std::filesystem::exists(output / "KHM153-norms.md"));
    // The line feeds on both sides make this match a whole line of the log, not the beginning of a
    // longer value.
    EXPECT_NE(testing::readFile(output / "KHM153.log").find("\nnormStats: Nothing\n"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("--stats names no statistics file");
    // The pattern takes in the indentation and the line feed, so the whole line goes and the YAML
    // around it keeps its shape.
    configured("    normStats: output/KHM153-norms.md\n", "");
    run({"--config-file", "Configs.yaml", "--stats"});
    EXPECT_TRUE(std::filesystem::exists(output / "KHM153.xml"));
    EXPECT_FALSE(std::filesystem::exists(output / "KHM153-norms.md"));
  }
  {
    SCOPED_TRACE("--div runs a division whose process is false");
    // This starts from the original configuration again, so the normStats line removed in the case
    // before is back.
    configured("process: true", "process: false");
    run({"--config-file", "Configs.yaml"});
    // The run without --div shows that the changed configuration really leaves the division out.
    // Only then does the edition found after the second run prove that --div brought it back.
    EXPECT_FALSE(std::filesystem::exists(output / "KHM153.xml"));
    run({"--config-file", "Configs.yaml", "--div", "KHM153"});
    EXPECT_TRUE(std::filesystem::exists(output / "KHM153.xml"));
  }
}

// A block marked "note-texts" gives a note's text in a standoff file and
// what the edition's tei:note holds: "text → written" a line.
TEST_F(Guide, NoteTextsAreWrittenAsThePageSays) {
  const std::string page = readPage("files.md");
  const std::vector<Block> lists = blocksMarked(page, "note-texts");
  // Exactly one list is expected: front() needs at least one, and a second would go unchecked.
  ASSERT_EQ(lists.size(), 1U);
  SCOPED_TRACE(lists.front().where(kPage));
  writeExamples(fencedBlocks(page));
  const std::string notes = testing::readFile(dir_ / "notes.yaml");
  const std::string appOfFirstNote = "app: The opening formula of the tales.";
  // The replacement in the loop relies on this text being found. If the note in the page's example
  // is reworded, the test stops here with a clear failure instead of an out-of-range exception
  // from replace.
  ASSERT_NE(notes.find(appOfFirstNote), std::string::npos);
  for (const std::string& line : linesOf(lists.front().text)) {
    SCOPED_TRACE(line);
    const std::size_t arrow = line.find(" → ");
    ASSERT_NE(arrow, std::string::npos);
    const std::string text = line.substr(0, arrow);
    // Each line starts from the original notes, because the text to be replaced is no longer there
    // once a note has been changed.
    std::string changed = notes;
    // In a single-quoted YAML scalar the quote is the one character that needs escaping, by
    // doubling it: it's becomes 'it''s'. Backslashes, colons and number signs thus reach Fendo
    // just as the page shows them.
    changed.replace(changed.find(appOfFirstNote), appOfFirstNote.size(),
                    "app: '" + std::regex_replace(text, std::regex("'"), "''") + "'");
    writeFile("notes.yaml", changed);
    const auto run = testing::runFendo({"--config-file", "Configs.yaml", "--dev"}, dir_, dir_);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string edition = testing::readFile(dir_ / "output" / "KHM153.xml");
    // The edition may hold several notes. The pair of identifiers finds the entry of the changed
    // one, and the search for its tei:note starts from there. The identifiers are those of the
    // page's example, so both have to change together.
    const std::size_t entry = edition.find("from=\"#p1-1-1\" to=\"#p1-1-3\"");
    ASSERT_NE(entry, std::string::npos);
    const std::string_view noteTag = "<tei:note>";
    const std::size_t open = edition.find(noteTag, entry) + noteTag.size();
    // The second argument of substr is a length, hence the subtraction. With the ten-byte tag
    // found at 500, the text begins at 510; a closing tag at 530 gives 20 bytes.
    const std::string written = edition.substr(open, edition.find("</tei:note>", open) - open);
    // The XML is compared as it is written, without resolving entities, so the page has to show
    // escaped characters in their escaped form.
    EXPECT_EQ(text + " → " + written, line);
  }
}

// A block marked "scalars" lists values written without quotes, each with
// the kind that Fendo's YAML reader gives it.
TEST_F(Guide, YamlValuesHaveTheKindsThePageGives) {
  const std::vector<Block> lists = blocksMarked(readPage("files.md"), "scalars");
  ASSERT_EQ(lists.size(), 1U);
  SCOPED_TRACE(lists.front().where(kPage));
  for (const std::string& line : linesOf(lists.front().text)) {
    // Two blanks end the value. For a line "12  KIND  remark", the stream starts at the blanks,
    // reads KIND and ignores the rest. A line without two blanks makes substr throw, which fails
    // the test.
    std::istringstream words(line.substr(line.find("  ")));
    std::string kind;
    words >> kind;
    // Cut at the first pair of blanks, so a value may itself contain single blanks. A line that
    // begins with two blanks gives an empty value, and the key is then parsed with nothing after
    // it.
    const std::string value = line.substr(0, line.find("  "));
    // The value is put behind a key without quotes, since it is the plain spelling whose kind is
    // in question; quotes would make it a string.
    const auto parsed = utils::parseYamlText("value: " + value + "\n");
    ASSERT_TRUE(parsed.ok()) << value;
    EXPECT_EQ(utils::jsonKindName(parsed.value().asObject().at("value").kind()), kind) << value;
  }
}

}  // namespace
}  // namespace fendo::guide
