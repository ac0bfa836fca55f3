// Tests of the division pipeline's list steps, pairwise totals and tool directory.
#include "logic/DivisionPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "utils/Show.h"
#include "utils/XmlRead.h"

namespace {

namespace fs = std::filesystem;

using fendo::logic::collateXDirectory;
using fendo::logic::collectOutcomes;
using fendo::logic::concatOutcome;
using fendo::logic::firstErrorOrAll;
using fendo::logic::Comparisons;
using fendo::logic::sumComparisonCounts;
using fendo::utils::Failure;
using fendo::utils::Logger;
using fendo::utils::LogLevel;
using fendo::utils::LogMode;
using fendo::utils::Outcome;
using fendo::utils::Result;
using fendo::utils::Success;
using fendo::utils::Warning;

using Ints = std::vector<int>;

// An element step that logs the element it runs and yields an outcome chosen
// by the element: 1x succeeds, 2x warns, 3x fails (with a warning).
Outcome<int> step(Logger& log, const int& item) {
  // The line is written before the outcome is chosen, so an element that fails leaves its trace in
  // the log just as one that succeeds.
  log.logInfo("ran " + std::to_string(item));
  const std::string tag = std::to_string(item);
  // Integer division takes the tens: 21 / 10 is 2, so 21 warns with "w21" and keeps its value,
  // while 31 falls to the default and gives error "e31" with warning "fw31". The default also
  // takes any number outside 10 to 29.
  switch (item / 10) {
    case 1:
      return Success{item};
    case 2:
      return Warning<int>{{"w" + tag}, item};
    default:
      return Failure{{"e" + tag}, {"fw" + tag}};
  }
}

// Collecting must not stop at the first failure: later elements still run, and their messages join
// the result. One failure turns the whole into a Failure, which carries no values but keeps the
// warnings of the elements around it.
TEST(CollectOutcomes, RunsEveryElementAndCombinesInOrder) {
  struct Case {
    Ints items;
    Outcome<Ints> expected;
  };
  // In the last row, 21 gives "w21", 31 gives "e31" and "fw31", 11 gives nothing and 32 gives
  // "e32" and "fw32". Errors and warnings are gathered in two separate lists, each in element
  // order, and the values 21 and 11 are lost. The first row fixes that no elements at all count as
  // a success with an empty list.
  const std::vector<Case> cases = {
      {{}, Success{Ints{}}},
      {{11, 12}, Success{Ints{11, 12}}},
      {{11, 21, 22}, Warning<Ints>{{"w21", "w22"}, {11, 21, 22}}},
      {{31, 21}, Failure{{"e31"}, {"fw31", "w21"}}},
      {{21, 31, 11, 32}, Failure{{"e31", "e32"}, {"w21", "fw31", "fw32"}}},
  };
  for (const Case& c : cases) {
    // A new stream for each case lets the whole log text be compared, without lines left over from
    // the case before.
    std::ostringstream out;
    Logger log(LogMode::stdOut(), LogLevel::Info, &out);
    const Outcome<Ints> outcome = collectOutcomes(log, c.items, step);
    EXPECT_EQ(outcome, c.expected);
    std::string ran;
    // The expected log is built from the input alone. For {31, 21} it asks for "ran 21" after "ran
    // 31", which would be missing if the failure of 31 ended the loop.
    for (int item : c.items) ran += "Info: ran " + std::to_string(item) + "\n";
    EXPECT_EQ(out.str(), ran);
  }
}

TEST(ConcatOutcome, JoinsTheListsAndKeepsKindAndMessages) {
  using Lists = std::vector<Ints>;
  // The empty list in the middle adds nothing and leaves no gap: {1}, {} and {2, 3} become {1, 2,
  // 3}.
  EXPECT_EQ(concatOutcome(Outcome<Lists>(Success{Lists{{1}, {}, {2, 3}}})), Outcome<Ints>(Success{Ints{1, 2, 3}}));
  // Two empty lists join to an empty one, yet the outcome stays a warning: the kind follows from
  // the messages' side and not from whether any value is left.
  EXPECT_EQ(concatOutcome(Outcome<Lists>(Warning<Lists>{{"w"}, {{}, {}}})),
            Outcome<Ints>(Warning<Ints>{{"w"}, {}}));
  // A failure has no lists to join, so its errors and warnings must come through unchanged under
  // the new value type.
  EXPECT_EQ(concatOutcome(Outcome<Lists>(Failure{{"e"}, {"w"}})), Outcome<Ints>(Failure{{"e"}, {"w"}}));
}

TEST(FirstErrorOrAll, GivesTheFirstErrorElseEveryValue) {
  using R = Result<int>;
  // With no results there is no error to find, so the answer is a success holding an empty list.
  EXPECT_EQ(firstErrorOrAll<int>({}), Result<Ints>::success({}));
  EXPECT_EQ(firstErrorOrAll<int>({R::success(1), R::success(2)}), Result<Ints>::success({1, 2}));
  // The error "third" is dropped and so is the value 1. This differs from collectOutcomes, which
  // goes on and reports the errors of all elements.
  EXPECT_EQ(firstErrorOrAll<int>({R::success(1), R::failure("second"), R::failure("third")}),
            Result<Ints>::failure("second"));
}

TEST(SumComparisonCounts, AddsTheCountsOfEqualPairs) {
  // Summing nothing gives an empty table, which is what a division without any compared units
  // would need.
  EXPECT_EQ(sumComparisonCounts({}), Comparisons{});
  // The key is the ordered pair of names. {"B", "A"} stands in both tables and gives 3 + 4 = 7;
  // the other two pairs stand in one table each and keep their counts of 1 and 2.
  const Comparisons first = {{{"B", "A"}, 3}, {{"C", "A"}, 1}};
  const Comparisons second = {{{"B", "A"}, 4}, {{"C", "B"}, 2}};
  EXPECT_EQ(sumComparisonCounts({first, second}),
            (Comparisons{{{"B", "A"}, 7}, {{"C", "A"}, 1}, {{"C", "B"}, 2}}));
}

TEST(CollateXDirectory, LiesBesideTheEditionFile) {
  struct Case {
    // Views suffice here because they point at string literals, which outlive the table.
    std::string_view output;
    std::string_view expected;
  };
  // The last component is replaced, with the edge cases settled by the rows: a doubled slash
  // before the file name shrinks to one, a file directly under the root gives "/collateX" and not
  // "//collateX", and a bare name or an empty path falls back to the current directory written as
  // "./".
  for (const Case& c : std::vector<Case>{{"/ed/div1.xml", "/ed/collateX"},
                                         {"out/div1.xml", "out/collateX"},
                                         {"out//div1.xml", "out/collateX"},
                                         {"div1.xml", "./collateX"},
                                         {"/div1.xml", "/collateX"},
                                         {"", "./collateX"}}) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(collateXDirectory(c.output), c.expected);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The pipeline of small divisions, run in-process with its log captured.

namespace {

using fendo::logic::processDivision;
using fendo::utils::Params;

// Each test starts from a small division that runs through: a model of one section and two
// witnesses. A test changes params_ or rewrites files first and then calls run(), which reads
// params_ at that moment, so the order of these two steps matters.
class Pipeline : public fendo::testing::TempDirTest {
 protected:
  void SetUp() override {
    // The base is set up first because the files below are written into its directory.
    TempDirTest::SetUp();
    params_.divisionName = "Prolog";
    params_.divisionIdentifier = "P";
    params_.processFlag = true;
    params_.logLevel = LogLevel::Info;
    // Normalisation and pairwise comparison start switched off, so a test about either has to turn
    // it on, and the other tests see none of their messages.
    params_.normaliseImages = false;
    params_.comparePairwise = false;
    // The section has four words, which the tests address as s1-1-1 to s1-1-4; changing this
    // sentence breaks the anchors and the expected texts of many of them.
    params_.modelPath = writeFile("model.yaml",
                                  "division: Prolog\ndivisionId: P\ntranscript:\n"
                                  "  - {section: One, sectionId: s1, content: Ein König war da.}\n");
    // Witness A leaves the model at the last word (dort for da) and B at the second (Koenig for
    // König), so both agree with each other on "Ein" and "war".
    params_.imagePaths = {writeFile("a.yaml", image("A", "Ein König war dort.")),
                          writeFile("b.yaml", image("B", "Ein Koenig war da."))};
    // The path is set but no file is made. That is why the tests of failing divisions can take the
    // absence of this file as proof that no edition was written.
    params_.outputPath = (dir_ / "out.xml").string();
  }

  // The environment belongs to the whole process and not to the fixture, so the variable is
  // removed after each test; otherwise a later test in the same process would still see the tool
  // chosen by an earlier one.
  void TearDown() override {
    ::unsetenv("COLLATEX_JAR");
    TempDirTest::TearDown();
  }

  // COLLATEX_JAR names the stand-in for the tool, which runs as it does
  // without a mode; "" when it can run, else what keeps it from running.
  static std::string useStandIn() {
    // The check comes before the environment is touched, so a returned problem means that nothing
    // was changed. Callers must look at the result before they run the division.
    const std::string problem = fendo::testing::standInProblem();
    if (!problem.empty()) return problem;
    ::setenv("COLLATEX_JAR", FENDO_COLLATEX_STANDIN, 1);
    ::unsetenv("COLLATEX_STANDIN_MODE");
    ::unsetenv("COLLATEX_STANDIN_RECORD");
    return "";
  }

  // The text goes between single quotes, so brackets and colons in it are plain characters to the
  // YAML reader and reach the parser of transcripts. A single quote inside the text would end the
  // YAML string early and must not be passed.
  static std::string image(const std::string& witness, const std::string& text) {
    return "divisionId: P\nwitnessId: " + witness + "\ntranscript:\n  - {sectionId: s1, content: '" + text + "'}\n";
  }

  // Runs the division; its outcome, with the log lines that are not part of
  // the banner and the parameter block.
  std::pair<Outcome<int>, std::vector<std::string>> run() {
    // The log goes to memory instead of the console, so that it can be cut into lines and compared
    // below.
    std::ostringstream out;
    Logger log(LogMode::stdOut(), params_.logLevel, &out);
    // Each call gets its own cache, so two runs within one test share nothing by this way, even
    // when the files between them were rewritten under the same names.
    fendo::logic::RunCache cache;
    // Replacing the value by 0 leaves the kind and the messages as the things to compare, and lets
    // tests write the expected outcome as a plain Outcome<int>.
    Outcome<int> outcome = processDivision(log, params_, fendo::utils::guardOwnFiles(params_), cache,
                                           witnessSelection_)
                               .replaceValue(0);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    // The flag holds from the line that opens the settings until the one starting with "normStats:
    // ", and both of these are dropped as well. The parameter block must therefore keep ending
    // with that entry: were it renamed or moved, lines after the block would vanish from the
    // result or lines of the block would stay in it.
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("Info: ===== Settings")) inBlock = true;
      if (inBlock && line.starts_with("normStats: ")) {
        inBlock = false;
        continue;
      }
      // A message of several lines carries its level on the first line alone, so its other lines
      // arrive here as entries of their own without a prefix. Tests rely on this when they look at
      // the entry after a "Warn: " or "Fail: " line. Lines of level Step are left out.
      if (!inBlock && !line.starts_with("Step: ")) lines.push_back(line);
    }
    return {std::move(outcome), std::move(lines)};
  }

  Params params_;
  // It stays empty unless a test sets it, and run() hands it to the division as it stands.
  std::optional<std::string> witnessSelection_;
};

TEST_F(Pipeline, AWitnessNamedAsModelMustMatchExactlyOneCompleteImage) {
  struct Case {
    std::string name;
    std::string witness;
    bool collate;
    std::string error;
    bool announced;
  };
  // Witness C has the section s1 but gives it as an empty list of fragments, so the name can be
  // found while the witness still cannot serve as a model.
  writeFile("c.yaml", "divisionId: P\nwitnessId: C\ntranscript:\n  - sectionId: s1\n    fragments: []\n");
  params_.imagePaths.push_back((dir_ / "c.yaml").string());
  // The file of A is listed a second time, which makes the name "A" match two images without a
  // second file.
  params_.imagePaths.push_back(params_.imagePaths[0]);
  // The rows fix the order of the checks. The lower-case "a" finds nothing although "A" is there,
  // so case counts. With collation off, even the existing "B" is not found. The announcement
  // appears just for "C", whose name matches one image and which fails in the later step of
  // conversion.
  for (const Case& c : std::vector<Case>{
           {"none", "a", true, "No image found with witnessId 'a' to use as model.", false},
           {"collation off", "B", false, "No image found with witnessId 'B' to use as model.", false},
           {"two", "A", true, "Non-unique witnessId 'A'. Found 2 matches.", false},
           {"fragmentary", "C", true,
            "Cannot use image with witnessId 'C'as model.\nImageSection 's1' cannot be converted to model, "
            "because it is fragmentary.",
            true}}) {
    SCOPED_TRACE(c.name);
    params_.useImageAsModel = c.witness;
    params_.runCollation = c.collate;
    const auto [outcome, log] = run();
    EXPECT_EQ(outcome, Outcome<int>(Failure{{c.error}, {}}));
    std::vector<std::string> expected;
    if (c.announced) expected.push_back("Info: Using image with witnessId '" + c.witness + "' as model.");
    expected.push_back("Fail: ERROR preparing collation input");
    // The message of the fragmentary witness holds a newline, and run() has cut the log at
    // newlines, so the expected message is cut the same way before the comparison.
    std::istringstream error(c.error);
    for (std::string line; std::getline(error, line);) expected.push_back(line);
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(fs::exists(params_.outputPath));
  }
}

TEST_F(Pipeline, UnreadableImagesWarnAndTheOthersAreCollated) {
  // Two files that cannot be used stand between two good ones. The missing one fails when it is
  // opened; the other is valid YAML whose text has a bracket that is never closed, so it fails
  // when the transcript is parsed. The order matters because the warnings are checked by position.
  params_.imagePaths = {params_.imagePaths[0], (dir_ / "lost.yaml").string(),
                        writeFile("bad.yaml", image("C", "Ein [König war da.")), params_.imagePaths[1]};
  params_.includeStandoff = false;
  const auto [outcome, log] = run();
  ASSERT_TRUE(outcome.isWarning());
  ASSERT_EQ(outcome.warnings().size(), 2u);
  const std::string lost = (dir_ / "lost.yaml").string();
  EXPECT_EQ(outcome.warnings()[0],
            "ERROR reading image file '" + lost +
                "':\nInvalidYaml (Just (YamlException \"Yaml file not found: " + lost + "\"))");
  // This warning is checked by its start: the place of the error, as division, witness and
  // section, comes first, and the parser's own text after it is left open.
  EXPECT_TRUE(outcome.warnings()[1].starts_with("DivisionId: P\nWitnessId: C\nSectionId: s1\n"))
      << outcome.warnings()[1];
  // The warning of the missing file has two lines, and the log has the first of them at its very
  // front, before any line about the file that does not parse.
  EXPECT_EQ(log.front(), "Warn: ERROR reading image file '" + lost + "':");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Warn: ERROR parsing image"), 1);
  EXPECT_EQ(log.back(), "Info: DONE");
  // A reading supported by both A and B shows that B, listed after the two bad files, still took
  // part in the collation.
  EXPECT_NE(fendo::testing::readFile(params_.outputPath).find("support=\"A B\""), std::string::npos);
}

// --wit left the division none of its witness files: the edition is the
// model's alone, and the division warns where its witnesses are read.
TEST_F(Pipeline, AWitnessSelectionThatLeftNoneWarns) {
  // No witness paths are left, which alone must not fail the division; the text in
  // witnessSelection_ tells it why the list is empty.
  params_.imagePaths.clear();
  params_.includeStandoff = false;
  witnessSelection_ = "--wit=C selects none of the witness files of division P";
  const auto [outcome, log] = run();
  // The text has to come back word for word as the one warning, with nothing added around it.
  EXPECT_EQ(outcome, Outcome<int>(Warning<int>{{*witnessSelection_}, 0}));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Warn: " + *witnessSelection_);
  EXPECT_EQ(log.back(), "Info: DONE");
  // A word of the model stands in the edition although no witness was read.
  EXPECT_NE(fendo::testing::readFile(params_.outputPath).find(">König<"), std::string::npos);
}

TEST_F(Pipeline, EveryUnreadableStandoffFileIsReportedBeforeTheDivisionFails) {
  const std::string good = writeFile("notes.yaml",
                                     "divisionId: P\nappType: comment\napps:\n"
                                     "  - {from: s1-1-2, fromW: König, to: s1-1-2, toW: König, app: A king.}\n");
  // One file is missing, one has an extension that is not supported and one is good. The good one
  // comes last so that reading has to go on past both errors to reach it.
  params_.standoffPaths = {(dir_ / "lost.yaml").string(), (dir_ / "notes.yml").string(), good};
  const auto [outcome, log] = run();
  ASSERT_TRUE(outcome.isFailure());
  ASSERT_EQ(outcome.errors().size(), 2u);
  // No notes.yml was ever written, and still the message speaks of the extension and not of a
  // missing file: the extension is judged before the file is opened.
  EXPECT_EQ(outcome.errors()[1],
            "ERROR reading standoff file '" + params_.standoffPaths[1] +
                "':\nCannot read standoff from path '" + params_.standoffPaths[1] +
                "'.\nFile extension '.yml' is not supported (use .xml or .yaml).");
  // Each of the two files must be named once in the log, which shows that the first error did not
  // keep the second from being reported and that neither is repeated when the division fails.
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string context =
        "Fail: ERROR reading standoff file '" + params_.standoffPaths[i] + "':";
    EXPECT_EQ(std::count(log.begin(), log.end(), context), 1) << context;
  }
  // The good file does not rescue the run: no successful validation is logged and no edition is
  // written.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Info: standoff validation done successfully"), 0);
  EXPECT_FALSE(fs::exists(params_.outputPath));
}

TEST_F(Pipeline, NotesThatDoNotFitTheTextWarnAndTheRestReachTheEdition) {
  // Both notes point at the second word, which is König in the model. The first quotes it rightly
  // and passes; the second quotes Kaiser and fails, giving the counts of one and one in the
  // warning below.
  params_.standoffPaths = {writeFile("notes.yaml",
                                     "divisionId: P\nappType: comment\napps:\n"
                                     "  - {from: s1-1-2, fromW: König, to: s1-1-2, toW: König, app: A king.}\n"
                                     "  - {from: s1-1-2, fromW: Kaiser, to: s1-1-2, toW: Kaiser, app: None.}\n")};
  const auto [outcome, log] = run();
  ASSERT_TRUE(outcome.isWarning());
  ASSERT_EQ(outcome.warnings().size(), 1u);
  EXPECT_TRUE(outcome.warnings()[0].starts_with("Could not (fully) validate standoff list '" +
                                                params_.standoffPaths[0] + "'.\nValidations passed: 1\n"
                                                "Validations failed: 1\n"));
  // The list goes on with the notes that passed, so the log closes the validation with a count of
  // warnings and not with a failure.
  EXPECT_NE(std::find(log.begin(), log.end(), "Warn: standoff validation done with 1 warnings:"), log.end());
  const std::string edition = fendo::testing::readFile(params_.outputPath);
  EXPECT_NE(edition.find("A king."), std::string::npos);
  EXPECT_EQ(edition.find("None."), std::string::npos);
}

TEST_F(Pipeline, NotesKeepTheirMarkupInBothFormsAndBackwardsNotesStayOut) {
  // Ein s1-1-1, König s1-1-2, war s1-1-3, da s1-1-4.
  params_.standoffPaths = {
      writeFile("notes.yaml",
                "divisionId: P\nappType: comment\napps:\n"
                "  - {from: s1-1-1, fromW: Ein, to: s1-1-2, toW: König, app: 'A <hi rend=\"italic\">king</hi>.'}\n"
                "  - {from: s1-1-4, fromW: da, to: s1-1-1, toW: Ein, app: Backwards.}\n"
                "  - {from: s1-1-3, fromW: war, to: s1-1-3, toW: war, app: 'a < b'}\n"),
      writeFile("notes.xml",
                "<fdx:standoff-list xmlns:fdx=\"urn:fendo:fdx\"><fdx:divisionId>P</fdx:divisionId>"
                "<fdx:appType>source</fdx:appType><fdx:standoff from=\"s1-1-4\" fromW=\"da\" to=\"s1-1-4\" "
                "toW=\"da\">Compare <hi rend=\"italic\">Es war einmal</hi> &amp; more.</fdx:standoff>"
                "</fdx:standoff-list>")};
  const auto [outcome, log] = run();
  ASSERT_TRUE(outcome.isWarning());
  // Comparing the whole list also proves that the XML file adds no warning. Of the three YAML
  // notes the one from s1-1-4 to s1-1-1 fails, because its start stands after its end, although
  // the quoted words da and Ein are right for their anchors.
  EXPECT_EQ(outcome.warnings(),
            std::vector<std::string>{"Could not (fully) validate standoff list '" + params_.standoffPaths[0] +
                                     "'.\nValidations passed: 2\nValidations failed: 1\n"
                                     "Could not validate anchored value with:\n"
                                     "  from (id)    s1-1-4 <-- stands after the end s1-1-1 in the text\n"
                                     "  from (value) da\n  to (id)      s1-1-1\n  to (value)   Ein\n"});
  const std::string edition = fendo::testing::readFile(params_.outputPath);
  EXPECT_NE(edition.find("<tei:note>A <hi rend=\"italic\">king</hi>.</tei:note>"), std::string::npos) << edition;
  // "a < b" opens no tag, so it is taken as text and its sign is escaped, while the hi elements of
  // the other two notes stay elements in the edition.
  EXPECT_NE(edition.find("<tei:note>a &lt; b</tei:note>"), std::string::npos) << edition;
  EXPECT_NE(edition.find("<tei:note>Compare <hi rend=\"italic\">Es war einmal</hi> &amp; more.</tei:note>"),
            std::string::npos)
      << edition;
  EXPECT_EQ(edition.find("Backwards."), std::string::npos);
  // The edition is parsed again because the substring checks above would also pass on a document
  // that is no longer well-formed after notes were put into it.
  const auto reread = fendo::utils::parseXml(edition, {});
  EXPECT_TRUE(reread.document) << reread.diagnosticsText();
}

// The edition writes plain ids on its anchors and unprefixed elements; a
// note whose markup carries one, in either form and at any depth, goes out as
// text, so that each identifier names one element of the edition.
TEST_F(Pipeline, NotesRepeatNoIdentifierOfTheEdition) {
  params_.modelPath =
      writeFile("model.yaml",
                "division: Prolog\ndivisionId: P\ntranscript:\n"
                "  - {section: One, sectionId: s1, content: 'Ein <hi>König</hi> war da.'}\n");
  // The note stands between single quotes in the YAML, so the double quotes of its attributes need
  // no escaping.
  const auto yamlNote = [&](std::string_view app) {
    return writeFile("notes.yaml",
                     "divisionId: P\nappType: comment\napps:\n"
                     "  - {from: s1-1-1, fromW: Ein, to: s1-1-1, toW: Ein, app: '" +
                         std::string(app) + "'}\n");
  };
  const auto xmlNote = [&](std::string_view note) {
    return writeFile(
        "notes.xml",
        "<fdx:standoff-list xmlns:fdx=\"urn:fendo:fdx\"><fdx:divisionId>P</fdx:divisionId>"
        "<fdx:appType>source</fdx:appType><fdx:standoff from=\"s1-1-1\" fromW=\"Ein\" "
        "to=\"s1-1-1\" toW=\"Ein\">" +
            std::string(note) + "</fdx:standoff></fdx:standoff-list>");
  };
  struct Case {
    // The cases hold functions and not paths because notes of one form share a file name. Were the
    // files written while the table is built, the later case would overwrite the earlier; so each
    // is written when its turn comes.
    std::function<std::string()> notes;
    std::string id;
  };
  // Each form has one note with the identifier on its outermost element and one with it deeper
  // down, so a check that looks at the top element alone would fail two of the four rows.
  const Case cases[] = {
      {[&] { return yamlNote(R"(<hi id="P-s1-top">x</hi>)"); }, "P-s1-top"},
      {[&] { return yamlNote(R"(a <hi><lb/><b id="s1-o1">x</b></hi>)"); }, "s1-o1"},
      {[&] { return xmlNote(R"(<hi id="s1-o1" rend="italic">Es</hi>)"); }, "s1-o1"},
      {[&] { return xmlNote(R"(<hi><seg><b id="P-s1-top"/></seg></hi> b)"); }, "P-s1-top"},
  };
  for (const Case& c : cases) {
    // The assignment replaces the list, so the note of the case before is not read again.
    params_.standoffPaths = {c.notes()};
    SCOPED_TRACE(fendo::testing::readFile(params_.standoffPaths[0]));
    const auto [outcome, log] = run();
    // A note that goes out as text is no loss to be reported: the division still succeeds without
    // a warning.
    ASSERT_TRUE(outcome.isSuccess()) << fendo::utils::show(outcome);
    const std::string edition = fendo::testing::readFile(params_.outputPath);
    const auto parsed = fendo::utils::parseXml(edition, {});
    ASSERT_TRUE(parsed.document) << parsed.diagnosticsText();
    int holders = 0;
    (void)fendo::utils::outermostNodes(parsed.document->root(), [&](const xmlNode* node) {
      // The function is used as a walk over the whole tree. It answers false for every node, so no
      // node is ever taken as a match that would end the descent, and the counting happens on the
      // side.
      if (node->type != XML_ELEMENT_NODE) return false;
      for (const xmlAttr* att = node->properties; att != nullptr; att = att->next) {
        // libxml2 keeps the name of an attribute without its prefix, so both id and xml:id are
        // counted here; the two would otherwise hide a clash between them.
        if (xmlStrEqual(att->name, BAD_CAST "id") != 0 && fendo::utils::attributeValue(att) == c.id)
          ++holders;
      }
      return false;
    });
    EXPECT_EQ(holders, 1) << edition;
  }
}

// The divisions of a run share the normalisation files and memo they read
// and make, and the revision: each division's outcome, log, edition and
// statistics are what it gives on its own, also once a shared file changed.
TEST_F(Pipeline, ADivisionOfARunGivesWhatItGivesAlone) {
  params_.normaliseImages = true;
  params_.normTablePath = (dir_ / "refs.yaml").string();
  params_.normRulesPath = (dir_ / "rules.yaml").string();
  params_.normStatsPath = (dir_ / "stats.md").string();
  // With a cache the division runs as one of several, with nullptr it runs on its own. Outcome,
  // log, edition and statistics are joined into one string, so a difference in any of them fails
  // the comparison. Both ways write to the same paths, which is why the files are read back before
  // the function returns.
  const auto everything = [this](fendo::logic::RunCache* run) {
    std::ostringstream out;
    Logger log(LogMode::stdOut(), params_.logLevel, &out);
    const Outcome<int> outcome =
        (run != nullptr ? processDivision(log, params_, fendo::utils::guardOwnFiles(params_), *run)
                        : processDivision(log, params_))
            .replaceValue(0);
    return fendo::utils::show(outcome) + "\n" + out.str() + fendo::testing::readFile(params_.outputPath) +
           fendo::testing::readFile(*params_.normStatsPath);
  };
  // The three arguments fill the classes the test varies; the other classes are written out empty
  // so that the file is a complete rule set.
  const auto ruleSet = [](const std::string& suffix, const std::string& wholeWord, const std::string& unchanged) {
    return "{alphabet: {}, assimilation: {}, anywhere: {}, prefix: {}, suffix: {" + suffix +
           "}, wholeWord: {" + wholeWord + "}, unchanged: [" + unchanged + "]}";
  };
  // The one warns of a word that never matches; the other normalises otherwise.
  const std::string rules = ruleSet("", "koenig: könig", "Da");
  const std::string otherRules = ruleSet("rt: r", "koenig: kaiser", "");
  const std::string references = "koenig: könig\nda: da\n";
  const std::string otherReferences = "koenig: kaiser\n";
  struct Division {
    std::string rules;
    std::string references;
    LogLevel level;
  };
  // This cache lives through all five divisions, unlike the one that run() makes anew for each
  // call.
  fendo::logic::RunCache run;
  // The second division repeats the first at a lower log level, so results that were kept must not
  // bring back log lines of the wrong level. The third changes the rules and the fourth the
  // references, each under an unchanged path. The fifth returns to the first contents, so what the
  // changed files left behind must not be used.
  for (const Division& d : {Division{rules, references, LogLevel::Full},
                            Division{rules, references, LogLevel::Info},
                            Division{otherRules, references, LogLevel::Full},
                            Division{rules, otherReferences, LogLevel::Full},
                            Division{rules, references, LogLevel::Info}}) {
    SCOPED_TRACE(d.rules + d.references);
    // The files keep their names while their contents change, so a cache that knew them by path
    // alone would hand out the old contents here.
    writeFile("rules.yaml", d.rules);
    writeFile("refs.yaml", d.references);
    params_.logLevel = d.level;
    // The language does not fix which of the two calls runs first. Either order serves, since each
    // call reads back what it wrote before it returns.
    EXPECT_EQ(everything(&run), everything(nullptr));
  }
}

// The references' failure is logged once, naming the file.
TEST_F(Pipeline, AMissingReferencesFileFailsBeforeTheRulesAreRead) {
  params_.normaliseImages = true;
  params_.normTablePath = (dir_ / "refs.yaml").string();
  // This file is no rule set either. If the rules were read too, a second error could appear, so
  // the single error checked below shows that the references end the reading.
  params_.normRulesPath = writeFile("rules.yaml", "not: a rule set\n");
  params_.normStatsPath = (dir_ / "stats.md").string();
  const auto [outcome, log] = run();
  ASSERT_TRUE(outcome.isFailure());
  EXPECT_EQ(outcome.errors().size(), 1u);
  const std::string context = "ERROR reading norm references '" + *params_.normTablePath + "':";
  EXPECT_TRUE(
      outcome.errors()[0].starts_with(context + "\nReading of normalisation references failed.\n"))
      << outcome.errors()[0];
  // Logged once, under the line that names the file.
  const auto contextAt = std::find(log.begin(), log.end(), "Fail: " + context);
  ASSERT_NE(contextAt, log.end());
  EXPECT_EQ(std::count(log.begin(), log.end(), "Fail: " + context), 1);
  // The text is searched anywhere in a line, so a second report under another prefix or inside a
  // longer message would be counted as well.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) {
                            return line.find("Reading of normalisation references failed.") !=
                                   std::string::npos;
                          }),
            1)
      << fendo::utils::show(log);
  // The next entry is looked at only after this check, since the context line could be the last
  // one of the log.
  ASSERT_NE(contextAt + 1, log.end());
  EXPECT_EQ(*(contextAt + 1), "Reading of normalisation references failed.");
  // The path for the statistics was given, but the division fails before it has any to write.
  EXPECT_FALSE(fs::exists(*params_.normStatsPath));
}

// With several files of a kind, only the path tells which one to mend: a
// read that fails names its file in the run's message and in the log, in
// front of the reader's own text.
TEST_F(Pipeline, AFailedReadNamesItsFileInTheMessageAndTheLog) {
  struct Case {
    std::string name;
    std::function<std::string()> breakFile;  // breaks one file and gives its path
    std::string context;                     // the context line, the path after it
    std::string message;                     // how the reader's text starts
  };
  // The list is complete and its note fits the text; the attribute "bogus" is the one thing wrong
  // with it.
  const std::string standoff =
      "<fdx:standoff-list xmlns:fdx=\"urn:fendo:fdx\"><fdx:divisionId>P</fdx:divisionId>"
      "<fdx:appType>source</fdx:appType><fdx:standoff from=\"s1-1-4\" fromW=\"da\" to=\"s1-1-4\" "
      "toW=\"da\" bogus=\"1\">Note.</fdx:standoff></fdx:standoff-list>";
  const std::vector<Case> cases = {
      {"a model that is a folder",
       [&] {
         // The path exists and has the right extension, so the error comes from reading it and not
         // from looking it up.
         params_.modelPath = (dir_ / "model-folder.yaml").string();
         fs::create_directory(params_.modelPath);
         return params_.modelPath;
       },
       "ERROR reading model file", "InvalidYaml (Just (YamlException \"Yaml file cannot be read: "},
      {"a witness in YAML that is not",
       [&] {
         // The assignment stores the path in the parameters and yields it at once, so that the
         // path the test expects and the one the division reads cannot differ.
         return params_.imagePaths[1] = writeFile("b.yaml", "witnessId: B\ntranscript: a: b\n");
       },
       "ERROR reading image file",
       "InvalidYaml (Just (YamlParseException {yamlProblem = \"mapping values"},
      {"a witness whose identifier is no text",
       [&] {
         // YAML 1.1 counts a bare N among its spellings of false, so the identifier arrives as a
         // truth value instead of a text. In quotes it would be accepted.
         return params_.imagePaths[0] =
                    writeFile("a.yaml", "divisionId: P\nwitnessId: N\ntranscript: []\n");
       },
       "ERROR reading image file", "DecodingFailure \"Error in $.witnessId: parsing Text failed"},
      {"a standoff file with an attribute it has no use for",
       [&] { return params_.standoffPaths.emplace_back(writeFile("notes.xml", standoff)); },
       "ERROR reading standoff file",
       "Parsed no standoff list\nelement {urn:fendo:fdx}standoff: attribute"},
      {"a rules file with a repeated key",
       [&] {
         // The rules are read when normalisation is on, so the case has to switch it on along with
         // giving the file. The key "th" stands twice in one class.
         params_.normaliseImages = true;
         return *(params_.normRulesPath = writeFile("rules.yaml", "anywhere: {th: t, th: d}\n"));
       },
       "Reading of normalisation rules failed.", "DuplicateKey {_duplicateKey = \"th\""},
      {"a broken references file",
       [&] {
         params_.normaliseImages = true;
         return *(params_.normTablePath = writeFile("refs.yaml", "[a\n"));
       },
       "ERROR reading norm references", "Reading of normalisation references failed.\nInvalidYaml"},
  };
  // The copy restores the parameters before each case but not the files. The broken b.yaml and
  // a.yaml stay on disk and keep warning in later cases, which is why the message is searched for
  // below and not expected to stand alone.
  const Params intact = params_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params_ = intact;
    // The call breaks the file and gives its path, so it has to come after the parameters are
    // restored and before the division runs.
    const std::string first = c.context + " '" + c.breakFile() + "':";
    const auto [outcome, log] = run();
    // A witness that cannot be read costs a warning and the division goes on, while the other
    // kinds of file make it fail; the message is looked for on the side that applies.
    const std::vector<std::string>& messages =
        outcome.isFailure() ? outcome.errors() : outcome.warnings();
    const auto named = std::find_if(messages.begin(), messages.end(), [&](const std::string& m) {
      return m.starts_with(first + "\n");
    });
    ASSERT_NE(named, messages.end()) << fendo::utils::show(messages);
    // The 1 skips the newline between the context line and the reader's own text.
    EXPECT_TRUE(named->substr(first.size() + 1).starts_with(c.message)) << *named;
    // The level depends on the kind of file, so either prefix is accepted while the rest of the
    // line must be equal.
    const auto logged = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
      return line == "Warn: " + first || line == "Fail: " + first;
    });
    ASSERT_NE(logged, log.end());
    ASSERT_NE(logged + 1, log.end());
    // The log holds the message line by line, so the entry after the context line must be the
    // beginning of the text that the outcome carries there.
    EXPECT_TRUE(named->substr(first.size() + 1).starts_with(*(logged + 1))) << *(logged + 1);
  }
}

// The rules are checked against the division's own running-text alphabet.
TEST_F(Pipeline, RuleEntriesWithCharactersNoWordHoldsWarnByTheDivisionsAlphabet) {
  params_.normaliseImages = true;
  params_.includeStandoff = false;
  // The word form has a hyphen, which the running-text alphabet in use by default does not hold,
  // so no word of a text could ever equal it.
  params_.normRulesPath =
      writeFile("rules.yaml",
                "alphabet: {}\nassimilation: {}\nanywhere: {}\nprefix: {}\nsuffix: {}\n"
                "wholeWord: {sea-faring: seafaring}\nunchanged: []\n");
  const std::string warning = "In normalisation rules '" + *params_.normRulesPath +
                              "':\nword form \"sea-faring\" in class \"wholeWord\" can never "
                              "match: words hold no \"-\"; add it to the running-text alphabet";
  const auto [outcome, log] = run();
  ASSERT_TRUE(outcome.isWarning());
  // The warning is searched for among the others, so the test does not depend on what else the
  // division may warn of.
  EXPECT_NE(std::find(outcome.warnings().begin(), outcome.warnings().end(), warning),
            outcome.warnings().end())
      << fendo::utils::show(outcome.warnings());

  // The alphabet now has the hyphen, and with the capitals E and K and the umlauts it still covers
  // the words of the model and of both witnesses. A letter missing here would make the second run
  // warn or fail for another reason.
  params_.customAlphabets.runningText = "abcdefghijklmnopqrstuvwxyzäöüß EK-";
  params_.customAlphabets.punctuation = ".,";
  const auto [withHyphen, logWithHyphen] = run();
  EXPECT_TRUE(withHyphen.isSuccess()) << fendo::utils::show(withHyphen.warnings());
}

TEST_F(Pipeline, SwitchedOffStagesLogTheirSkipLinesInStageOrder) {
  params_.includeStandoff = false;
  params_.runCollation = false;
  // The test has its own logger because run() throws away the Step lines, which are the very lines
  // wanted here.
  std::ostringstream out;
  Logger log(LogMode::stdOut(), LogLevel::Step, &out);
  const Outcome<int> outcome = processDivision(log, params_).replaceValue(0);
  EXPECT_EQ(outcome, Outcome<int>(Success{0}));
  // At level Step the closing "Info: DONE" is not written, so the skip lines end the log. Two of
  // the stages are off from the fixture and the standoff by this test. No skip line for the
  // collation is among them.
  EXPECT_TRUE(out.str().ends_with("Step: =================================\n"
                                  "Step: ===== SKIPPING: normalisation =====\n"
                                  "Step: ===== SKIPPING: pairwise comparison =====\n"
                                  "Step: ===== SKIPPING: standoff =====\n"))
      << out.str();
  // Without collation the edition holds the model's text and no variants.
  EXPECT_EQ(fendo::testing::readFile(params_.outputPath).find("tei:rdg"), std::string::npos);
}

// The pairwise counts are made while a road of collation still has the
// witnesses' texts: the own aligner's from the texts it uses up, the outside
// tool's from the units it leaves whole. Both log the sum over the units.
TEST_F(Pipeline, BothRoadsOfCollationLogTheSamePairwiseCounts) {
  if (const std::string problem = useStandIn(); !problem.empty()) FAIL() << problem;
  params_.comparePairwise = true;
  params_.includeStandoff = false;
  // Two sections are needed to tell a sum from the count of one unit.
  params_.modelPath = writeFile("model.yaml",
                                "division: Prolog\ndivisionId: P\ntranscript:\n"
                                "  - {section: One, sectionId: s1, content: Ein König war da.}\n"
                                "  - {section: Two, sectionId: s2, content: Er ging fort.}\n");
  const auto witness = [](const std::string& siglum, const std::string& one, const std::string& two) {
    return "divisionId: P\nwitnessId: " + siglum + "\ntranscript:\n  - {sectionId: s1, content: '" + one +
           "'}\n  - {sectionId: s2, content: '" + two + "'}\n";
  };
  // The witnesses differ in two words in each section: König/Koenig and dort/da in the first,
  // ging/lief and weg/fort in the second. The 3 expected below is more than the words that differ
  // in either section, so it can come about only by adding both.
  params_.imagePaths = {writeFile("a.yaml", witness("A", "Ein König war dort.", "Er ging weg.")),
                        writeFile("b.yaml", witness("B", "Ein Koenig war da.", "Er lief fort."))};
  // The log's table of the counts, from its title on.
  const auto pairwiseTable = [this] {
    const auto [outcome, log] = run();
    // The lambda returns a value, and the ASSERT macros leave their function with a plain return,
    // so only an EXPECT can stand here.
    EXPECT_TRUE(outcome.isSuccess()) << fendo::utils::show(outcome);
    auto line = std::find(log.begin(), log.end(), "Info: Variants resulting from pairwise comparison");
    std::vector<std::string> table;
    // The title is taken and the iterator moves on to the first line of the table. If the title is
    // missing, the table stays empty and the comparison with the expected lines fails.
    if (line != log.end()) table.push_back(*line++);
    for (; line != log.end() && line->starts_with("|"); ++line) table.push_back(*line);
    return table;
  };
  // The dash takes more than one byte in UTF-8, so the rule is put together string by string, 12
  // for the first column and 6 for the second, instead of repeating a single char.
  std::string rule = "|";
  for (int k = 0; k < 12; ++k) rule += "\u2013";
  rule += "|";
  for (int k = 0; k < 6; ++k) rule += "\u2013";
  rule += "|";
  // B heads the row and A the column, the same order as in the keys of the counts: {"B", "A"}.
  const std::vector<std::string> expected{"Info: Variants resulting from pairwise comparison", rule,
                                          "|            |    A |", rule, "|          B |    3 |", rule};
  // The first run uses the aligner of the program itself, as collateX is not set; the next line
  // changes this one parameter and leaves the files alone, so both runs compare the same texts.
  EXPECT_EQ(pairwiseTable(), expected);
  params_.collateX = "dekker";
  EXPECT_EQ(pairwiseTable(), expected);
}

// What the preparation and the edition writer hand back (a fragment that fits
// no unit, an identifier given twice, an attribute that repeats an element's
// identifier) is logged and counts as a warning of the division.
TEST_F(Pipeline, LostTextAndRepeatedIdentifiersWarn) {
  // The model brings two of the faults: the identifier k stands in both sections, and both hi and
  // seg carry their identifier as id and as xml:id, in either order.
  params_.modelPath = writeFile("model.yaml",
                                "division: Prolog\ndivisionId: P\ntranscript:\n"
                                "  - {section: One, sectionId: s1, content: 'Ein König[:k] war da.'}\n"
                                "  - {section: Two, sectionId: s2, content: 'Der König[:k] <hi id=\"h\" xml:id=\"h\">"
                                "ging</hi> <seg xml:id=\"g\" id=\"g\">fort</seg>.'}\n");
  // Witness A is whole and without fault. The fragment of B runs from the third word of s1 to the
  // first of s2 and so crosses the border between the sections, and no single unit can hold it.
  params_.imagePaths = {writeFile("a.yaml", "divisionId: P\nwitnessId: A\ntranscript:\n"
                                            "  - {sectionId: s1, content: 'Ein König war da.'}\n"
                                            "  - {sectionId: s2, content: 'Der König ging fort.'}\n"),
                        writeFile("b.yaml", "divisionId: P\nwitnessId: B\ntranscript:\n"
                                            "  - sectionId: s1\n    fragments:\n"
                                            "      - {from: s1-1-3, fromW: war, to: s2-1-1, toW: Der, app: war dort. Der}\n"
                                            "  - {sectionId: s2, content: 'Der König ging fort.'}\n")};
  const auto [outcome, log] = run();
  ASSERT_TRUE(outcome.isWarning()) << fendo::utils::show(outcome);
  const auto& warnings = outcome.warnings();
  // The three warnings are checked in the order of the work: first what the preparation finds in
  // the model and the witnesses, then what the writer finds. Two elements repeat their identifier,
  // yet there is one warning about attributes.
  ASSERT_EQ(warnings.size(), 3u) << fendo::utils::show(outcome);
  EXPECT_TRUE(warnings[0].starts_with("Identifier 'k' is given more than once")) << warnings[0];
  EXPECT_TRUE(warnings[1].starts_with("Fragment of 'B' from 's1-1-3' to 's2-1-1'")) << warnings[1];
  EXPECT_TRUE(warnings[2].starts_with("Duplicate attribute ")) << warnings[2];
  for (const std::string& warning : warnings) {
    SCOPED_TRACE(warning);
    // A warning may have several lines, and only its first stands behind "Warn: " in the log.
    // Without a newline find gives npos and the whole text is taken.
    const std::string firstLine = warning.substr(0, warning.find('\n'));
    EXPECT_NE(std::find(log.begin(), log.end(), "Warn: " + firstLine), log.end());
  }
  EXPECT_EQ(log.back(), "Info: DONE");
}

// Text that the user gave and the edition would leave out, or identifiers it
// would mix, warn (and fail in production mode); where nothing is left out
// the division runs as before.
TEST_F(Pipeline, TextLeftOutAndIdentifiersMixedWarn) {
  if (const std::string problem = useStandIn(); !problem.empty()) FAIL() << problem;
  params_.includeStandoff = false;
  // The file is rewritten under the same name, so the path stays what it was and a message built
  // earlier from params_.modelPath remains right.
  const auto withModel = [this](const std::string& content) {
    params_.modelPath = writeFile("model.yaml", "division: Prolog\ndivisionId: P\ntranscript:\n"
                                                "  - {section: One, sectionId: s1, content: '" + content + "'}\n");
  };
  // B now gives just the third word, lag for war, and says nothing about the rest of the section,
  // which makes it a fragmentary witness.
  const auto fragmentaryB = [this] {
    params_.imagePaths[1] = writeFile("b.yaml", "divisionId: P\nwitnessId: B\ntranscript:\n  - sectionId: s1\n"
                                                "    fragments:\n"
                                                "      - {from: s1-1-3, fromW: war, to: s1-1-3, toW: war, app: lag}\n");
  };
  const std::string groupOfA =
      "Ignoring 1 labelled group(s) of the model for a witness that transcribes the section whole. "
      "DivisionId: P, Label: A, SectionId: s1";
  struct Case {
    std::string name;
    // The changes are kept as functions so that they act on the freshly restored parameters and
    // files of their own case.
    std::function<void()> setUp;
    std::vector<std::string> warnings;
    std::vector<std::string> inEdition;
    std::vector<std::string> notInEdition;
  };
  // The search for "aiser" finds the word with a large or a small first letter, because the
  // edition writes the group's word in small letters. In the case of the outside tool the two
  // fragments counted are the one of B and the labelled group of C, which has no file of its own.
  const std::vector<Case> cases = {
      {"a group labelled with a witness that reads the section whole",
       [&] { withModel("Ein König[~A: Kaiser] war da."); }, {groupOfA}, {"wit=\"A\""}, {"aiser"}},
      {"a group labelled with no witness", [&] { withModel("Ein König[~C: Kaiser] war da."); }, {},
       {"wit=\"C\">kaiser<"}, {}},
      {"fragments by the own aligner",
       [&] {
         withModel("Ein König[~C: Kaiser] war da.");
         fragmentaryB();
       },
       {}, {"wit=\"B\">lag<", "wit=\"C\">kaiser<"}, {}},
      {"fragments by the outside tool",
       [&] {
         withModel("Ein König[~C: Kaiser] war da.");
         fragmentaryB();
         params_.collateX = "dekker";
       },
       {"Ignoring 2 fragment(s) of a section that CollateX collates: it collates only the witnesses that transcribe "
        "a section whole. DivisionId: P, SectionId: s1, WitnessIds: B, C"},
       {"wit=\"A\""}, {"wit=\"B\"", "wit=\"C\""}},
      {"whole witnesses by the outside tool", [&] { params_.collateX = "dekker"; }, {}, {"wit=\"A\""}, {}},
      {"a configured identifier that is not the model's", [&] { params_.divisionIdentifier = "Px"; },
       {"The configuration's divisionId \"Px\" does not match the model's divisionId \"P\" in '" +
        params_.modelPath + "': the edition mixes the two"},
       {"xml:id=\"Px\"", "xml:id=\"P-s1\""}, {}},
  };
  const Params intact = params_;
  // The cases overwrite these two files in place, so restoring the parameters is not enough; their
  // contents are kept here and written back before each case.
  const std::string model = fendo::testing::readFile(params_.modelPath);
  const std::string witnessB = fendo::testing::readFile(params_.imagePaths[1]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params_ = intact;
    writeFile("model.yaml", model);
    writeFile("b.yaml", witnessB);
    c.setUp();
    const auto [outcome, log] = run();
    if (c.warnings.empty()) {
      EXPECT_TRUE(outcome.isSuccess()) << fendo::utils::show(outcome);
    } else {
      // The comparison is with the full list, so a warning too many fails the case as well as one
      // that is missing.
      EXPECT_EQ(outcome, Outcome<int>(Warning<int>{c.warnings, 0}));
    }
    for (const std::string& warning : c.warnings) {
      EXPECT_EQ(std::count(log.begin(), log.end(), "Warn: " + warning), 1) << fendo::utils::show(log);
    }
    const std::string edition = fendo::testing::readFile(params_.outputPath);
    for (const std::string& text : c.inEdition) EXPECT_NE(edition.find(text), std::string::npos) << text;
    for (const std::string& text : c.notInEdition) EXPECT_EQ(edition.find(text), std::string::npos) << text;
  }
}

// An image of another division fails the preparation; the message names
// its file, read or left out by the choice of a witness as the model.
TEST_F(Pipeline, ImagesOfAnotherDivisionAreNamedByTheirFiles) {
  // The missing file is put in second place, so the images that can be read no longer have the
  // same positions as their paths. The file of division Q is fourth in the list but third among
  // those read; a message that mixed up the two counts would name the wrong file.
  params_.imagePaths.insert(params_.imagePaths.begin() + 1, (dir_ / "lost.yaml").string());
  params_.imagePaths.push_back(writeFile("c.yaml", "divisionId: Q\nwitnessId: C\ntranscript:\n"
                                                   "  - {sectionId: s1, content: Ein König.}\n"));
  const std::string head = "One or more given divisionIds do not match the model - expected: \"P\", but found: ";
  struct Case {
    std::optional<std::string> model;
    std::string error;
  };
  // With A as the model the message still names the file of C. With C as the model its own
  // division Q is no longer a mismatch, so the division must not fail, though the missing file may
  // still make it warn.
  const Case cases[] = {
      {std::nullopt, head + "\"Q\"\nWitness files: '" + params_.imagePaths[3] + "'"},
      {"A", head + "\"Q\"\nWitness files: '" + params_.imagePaths[3] + "'"},
      {"C", ""},  // its own division no longer counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model.value_or("the model"));
    params_.useImageAsModel = c.model;
    const auto [outcome, log] = run();
    if (c.error.empty()) {
      EXPECT_FALSE(outcome.isFailure()) << fendo::utils::show(outcome);
      continue;
    }
    ASSERT_TRUE(outcome.isFailure());
    // The missing file does not appear among the errors; the list holds the mismatch alone.
    EXPECT_EQ(outcome.errors(), std::vector<std::string>{c.error});
  }
}

TEST_F(Pipeline, ANameNoNamespaceAwareReaderCanReadFailsTheDivisionBeforeTheEditionIsWritten) {
  params_.developmentMode = true;
  // The attribute name xml:idpe:2d has two colons, while a name in XML namespaces may have one,
  // between a prefix and a local part.
  params_.modelPath =
      writeFile("model.yaml",
                "division: Prolog\ndivisionId: P\ntranscript:\n"
                "  - {section: One, sectionId: s1, content: 'Ein <seg pe=\"a\" xml:idpe:2d=\"s1\">"
                "König</seg> war da.'}\n");
  const auto [outcome, log] = run();
  ASSERT_TRUE(outcome.isFailure()) << fendo::utils::show(outcome);
  const std::string error =
      "Attribute xml:idpe:2d in element seg is not a name of XML namespaces (one colon at most, a "
      "name on either "
      "side): no namespace-aware reader could read the edition, so it is not written";
  EXPECT_EQ(outcome.errors(), fendo::utils::Messages{error});
  // The failure is the last line of the log, where a finished division would have "Info: DONE".
  EXPECT_EQ(log.back(), "Fail: " + error);
  EXPECT_FALSE(std::filesystem::exists(params_.outputPath));
}

}  // namespace
