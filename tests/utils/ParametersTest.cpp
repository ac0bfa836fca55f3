// Tests of the run parameters: building, overrides, output directories and text forms.
#include "utils/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

#include "TestSupport.h"
#include "utils/InternalError.h"

namespace fendo::utils {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Builds one sample division whose paths all carry its identifier, so a change made for one
// division cannot pass for that of another. It sets a statistics path and a milestone so that
// --no-stats and --milestones have something to replace.
Params division(std::string id, bool process) {
  Params p;
  p.divisionName = "Division " + id;
  p.divisionIdentifier = id;
  p.processFlag = process;
  p.modelPath = "/ed/" + id + "/model.xml";
  // The four names tell the --wit matches apart: "W1" is found in W1.yaml and W12.yaml but not in
  // w1.yaml, and "2" is found in W12.yaml and W2.yaml.
  p.imagePaths = {"/ed/W1/" + id + "/W1.yaml", "/ed/W1/" + id + "/W12.yaml",
                  "/ed/W1/" + id + "/w1.yaml", "/ed/W1/" + id + "/W2.yaml"};
  p.outputPath = "/ed/out/" + id + ".xml";
  p.normStatsPath = "/ed/out/" + id + ".md";
  p.embedMilestones = {"pb"};
  return p;
}

// Parses the arguments and applies the resulting options to three fresh divisions. d2 starts with
// processing switched off, so a test can see --div switch a division on as well as off.
std::vector<Params> options(const Args& args) {
  const Result<std::vector<FendoOption>> parsed = processRuntimeArgs(args);
  EXPECT_TRUE(parsed.ok());
  return applyRuntimeArgs(parsed.value(), {division("d1", true), division("d2", false),
                                           division("d3", true)});
}

TEST(ParametersTest, OptionsOverrideInCommandLineOrder) {
  using Change = std::function<void(Params&)>;
  // Makes a change that leaves a division exactly the named files, in the given order, each under
  // that division's own directory.
  const auto images = [](std::vector<std::string> names) {
    // The names are captured by value because the returned function runs after the outer call, and
    // with it its parameter, has ended.
    return [names](Params& p) {
      const std::string dir = "/ed/W1/" + p.divisionIdentifier + "/";
      p.imagePaths.clear();
      for (const std::string& name : names) p.imagePaths.push_back(dir + name);
    };
  };
  // Makes a change that sets the process flag from membership in the list alone. With "d2", d1 and
  // d3 go off and d2 goes on, whatever they were before; an empty list switches all three off.
  const auto selected = [](std::vector<std::string> ids) {
    return [ids](Params& p) {
      p.processFlag = std::ranges::find(ids, p.divisionIdentifier) != ids.end();
    };
  };
  // Pairs a command line with the change it should make to each untouched division. An empty
  // change states that the options leave the records as they were.
  struct Case {
    Args args;
    Change change;
  };
  // Repeated options combine in different ways. For --div the last one replaces the earlier ones,
  // while each --wit narrows the files further: "W1" leaves W1.yaml and W12.yaml, then "2" leaves
  // W12.yaml, in either order. Commas inside one value mean alternatives, and the empty text after
  // the comma in "W1," matches every name. --stats does not bring back a path that --no-stats
  // removed, in either order.
  const Case cases[] = {
      {{}, [](Params&) {}},
      {{"--help", "--version", "--config-file", "x.yaml", "--stats"}, [](Params&) {}},
      {{"--dev", "--prod"}, [](Params& p) { p.developmentMode = false; }},
      {{"--prod", "--dev"}, [](Params& p) { p.developmentMode = true; }},
      {{"--norm", "--no-norm"}, [](Params& p) { p.normaliseImages = false; }},
      {{"--collat", "--no-collat"}, [](Params& p) { p.runCollation = false; }},
      {{"--no-collat", "--collat"}, [](Params&) {}},
      {{"--no-corr", "--no-standoff", "--no-pairwise"},
       [](Params& p) { p.applyCorrection = p.includeStandoff = p.comparePairwise = false; }},
      {{"--log-level", "Full", "--log-level", "None"},
       [](Params& p) { p.logLevel = LogLevel::None; }},
      {{"--collatex", "A", "--collatex", "B"}, [](Params& p) { p.collateX = "B"; }},
      {{"--model", "W1", "--model", "W2"}, [](Params& p) { p.useImageAsModel = "W2"; }},
      {{"--div", "d2"}, selected({"d2"})},
      {{"--div", "d2,d3"}, selected({"d2", "d3"})},
      {{"--div", "D2"}, selected({})},
      {{"--div", "nope"}, selected({})},
      {{"--div", ""}, selected({})},
      {{"--div", "d1", "--div", "d2"}, selected({"d2"})},
      // Matched in the file name only, although W1 names a directory of every path.
      {{"--wit", "W1"}, images({"W1.yaml", "W12.yaml"})},
      {{"--wit", "W1,"}, [](Params&) {}},
      {{"--wit", "X"}, images({})},
      {{"--wit", "W1", "--wit", "2"}, images({"W12.yaml"})},
      {{"--wit", "2", "--wit", "W1"}, images({"W12.yaml"})},
      {{"--model", "W2", "--wit", "W1"},
       [&](Params& p) {
         // Calls the helper at once on this division, because the case needs two changes together:
         // --model does not affect which files --wit keeps.
         images({"W1.yaml", "W12.yaml"})(p);
         p.useImageAsModel = "W2";
       }},
      {{"--no-stats"}, [](Params& p) { p.normStatsPath.reset(); }},
      {{"--stats", "--no-stats"}, [](Params& p) { p.normStatsPath.reset(); }},
      {{"--no-stats", "--stats"}, [](Params& p) { p.normStatsPath.reset(); }},
      {{"--milestones", "pb,lb"}, [](Params& p) { p.embedMilestones = {"pb", "lb"}; }},
      {{"--milestones", ""}, [](Params& p) { p.embedMilestones = {""}; }},
      {{"--out-path", "out.xml", "--log-path", "x.log", "--div", "zz"},
       [](Params& p) {
         // The path options reach every division, even though "zz" selects none. Applying options
         // does not check identifiers; that refusal comes from processParamsAndRuntimeArgs.
         p.outputPath = "out.xml";
         p.logFilePath = "x.log";
         p.processFlag = false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<Params> expected = {division("d1", true), division("d2", false),
                                    division("d3", true)};
    // The change is applied per record because the file paths and the selection depend on the
    // division's own identifier.
    for (Params& p : expected) c.change(p);
    const std::vector<Params> actual = options(c.args);
    // The loop below indexes both lists by the size of the actual one, so a difference in length
    // has to end the test here.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i], expected[i]) << paramsToText(actual[i]);
    }
  }
}

TEST(ParametersTest, ReadsEveryLogLevelArgument) {
  // The level is still plain text in the option, so an unknown word such as "Loud" gets through to
  // the step that applies it. A valid level before it does not prevent the exception.
  const std::vector<FendoOption> opts = {OptLogLevel{"Full"}, OptLogLevel{"Loud"}};
  EXPECT_THROW((void)applyRuntimeArgs(opts, {division("d1", true)}), InternalError);
  // With no division to apply them to, the same options raise nothing and the result is an empty
  // list.
  EXPECT_TRUE(applyRuntimeArgs(opts, {}).empty());
}

TEST(ParametersTest, ResolvesConfiguredPathsAgainstTheRepositoryRoot) {
  // A relative root is joined to the base directory, an absolute one replaces it, and an empty one
  // leaves the base without a trailing slash. The base "/" must not lead to a doubled slash.
  EXPECT_EQ(repositoryRoot("/home/u", "corpus"), "/home/u/corpus");
  EXPECT_EQ(repositoryRoot("/", "corpus"), "/corpus");
  EXPECT_EQ(repositoryRoot("/home/u", "/data/corpus"), "/data/corpus");
  EXPECT_EQ(repositoryRoot("/home/u", ""), "/home/u");

  Settings settings;
  settings.setCollateX = "dekker";
  settings.setLogLevel = LogLevel::Warn;
  // The values are given by position, so this line depends on the order of the fields in Paths.
  // They cover a "." step, a doubled slash, an absolute path, a leading ".." and absent optional
  // paths.
  const Paths paths{"Prolog", "p1", false, "m/./model.xml", {"w//A.yaml", "/abs/B.yaml"},
                    std::nullopt, "../norm.yaml", {}, "out/p1.xml", std::nullopt, "s.md"};
  const Params p = mkParams(settings, paths, "/home/u/corpus");
  // One comparison covers both the paths and the defaults of the settings left alone.
  // "m/./model.xml" loses its dot and "w//A.yaml" its second slash, "/abs/B.yaml" stays outside
  // the root, and the ".." of "../norm.yaml" is kept, not resolved against "corpus".
  EXPECT_EQ(paramsToText(p),
            "Params {divisionName = \"Prolog\", divisionIdentifier = \"p1\", processFlag = False, "
            "developmentMode = False, logLevel = Warn, collateX = Just \"dekker\", "
            "embedMilestones = [], customAlphabets = CustomAlphabet {runningText = Nothing, "
            "punctuation = Nothing}, comparePairwise = True, normaliseImages = True, "
            "applyCorrection = True, runCollation = True, includeStandoff = True, "
            "modelPath = \"/home/u/corpus/m/model.xml\", imagePaths = "
            "[\"/home/u/corpus/w/A.yaml\",\"/abs/B.yaml\"], useImageAsModel = Nothing, "
            "normRulesPath = Nothing, normTablePath = Just \"/home/u/corpus/../norm.yaml\", "
            "standoffPaths = [], outputPath = \"/home/u/corpus/out/p1.xml\", "
            "logFilePath = Nothing, normStatsPath = Just \"/home/u/corpus/s.md\"}");
}

// A record with a mix of set and unset optional fields, so that its text shows both the Just and
// the Nothing form. The golden file depends on these exact values, so a change here needs the same
// change there.
Params blockExample() {
  Params p;
  p.divisionName = "Chapter 2";
  p.divisionIdentifier = "ch2";
  p.processFlag = true;
  p.useImageAsModel = "A";
  p.embedMilestones = {"pb", "lb"};
  p.customAlphabets.punctuation = ".,;:";
  p.applyCorrection = false;
  p.modelPath = "/ed/ch2/model.xml";
  p.imagePaths = {"/ed/ch2/A.json", "/ed/ch2/B.json"};
  p.normRulesPath = "/ed/rules.yaml";
  p.outputPath = "/ed/out/ch2.xml";
  p.normStatsPath = "/ed/out/ch2-norms.md";
  return p;
}

using fendo::testing::readFile;

TEST(ParametersTest, ParameterBlockMatchesGolden) {
  const std::string golden = readFile(std::string(FENDO_TEST_DATA) + "/cli/params-block.txt");
  // Ends the test on an empty golden text, so that the comparison below has something to compare
  // with.
  ASSERT_FALSE(golden.empty());
  // The golden file ends with a line feed; the block itself does not.
  EXPECT_EQ(prettyParams(blockExample()) + "\n", golden);
}

TEST(ParametersTest, ParameterBlockKeepsItsLinesForEmptyListsAndOddTexts) {
  Params p;
  // The name holds a quote, a backslash, a line feed and a letter beyond ASCII. In the block they
  // come out as \", \\, \n and \233, the last being the decimal code point of U+00E9, so the name
  // still takes a single line.
  p.divisionName = "a\"b\\c\nd\u00E9";
  p.logLevel = LogLevel::Full;
  p.logFilePath = "/l.log";
  // The two blank lines after the model are the empty image and standoff lists: each keeps a line,
  // so the lines after them do not move up. The milestone list is written as [] instead. Neither
  // the process flag nor the collation switch appears in the block.
  EXPECT_EQ(prettyParams(p),
            "===== Settings =====\n"
            "divisionId: \"\"\n"
            "division: \"a\\\"b\\\\c\\nd\\233\"\n"
            "logLevel: Full\n"
            "collateX: Nothing\n"
            "useImageASModel: Nothing\n"
            "embedMilestones: []\n"
            "customAlphabets: CustomAlphabet {runningText = Nothing, punctuation = Nothing}\n"
            "normaliseImages: True\n"
            "applyCorrection: True\n"
            "includeStandoff: True\n"
            "comparePairwise: True\n"
            "developmentMode: False\n"
            "===== Paths =====\n"
            "----- Input -----\n"
            "model: \"\"\n"
            "\n"
            "\n"
            "normRules: Nothing\n"
            "normTable: Nothing\n"
            "----- Output -----\n"
            "output: \"\"\n"
            "logFile: Just \"/l.log\"\n"
            "normStats: Nothing");
}

TEST(ParametersTest, RecordTextFormTakesPrecedence) {
  const Params p = blockExample();
  const std::string plain = paramsToText(p);
  EXPECT_TRUE(plain.starts_with("Params {divisionName = \"Chapter 2\""));
  EXPECT_TRUE(plain.ends_with("normStatsPath = Just \"/ed/out/ch2-norms.md\"}"));
  // The third argument is text put after the record. Parentheses appear from precedence 11 on, so
  // 10 and -1 give the bare form, and at 11 the "x" follows the closing parenthesis.
  EXPECT_EQ(paramsToTextPrec(10, p, "!"), plain + "!");
  EXPECT_EQ(paramsToTextPrec(-1, p, ""), plain);
  EXPECT_EQ(paramsToTextPrec(11, p, "x"), "(" + plain + ")x");
  EXPECT_EQ(paramsListToText({}, "."), "[].");
  // List elements are joined by a comma without a space and are not put in parentheses.
  EXPECT_EQ(paramsListToText({p, p}, ""), "[" + plain + "," + plain + "]");
}

/// A scratch directory holding a configuration file.
class BuildParamsTest : public fendo::testing::TempDirTest {
 protected:
  // Writes the configuration with the scratch directory as repository root, so relative paths
  // resolve inside it. The argument is the YAML that follows the relPaths key: list items such as
  // those of entry(), or a bare value such as " []". Each call overwrites the same file, so a path
  // returned earlier then leads to the new content.
  std::string config(const std::string& relPaths) {
    const std::string path = (dir_ / "Configs.yaml").string();
    std::ofstream(path) << "repoRoot: " << dir_.string() << "\nrelPaths:\n" << relPaths;
    return path;
  }
  // Gives one list item whose name and identifier are the same. The output lies in a directory of
  // its own, out/d1 for "d1", so a test can tell for which divisions directories were made.
  static std::string entry(const std::string& id, bool process) {
    return "- {division: " + id + ", divisionId: " + id + ", process: " +
           (process ? "true" : "false") + ", model: m.xml, images: [], standoff: [], " +
           "output: out/" + id + "/" + id + ".xml}\n";
  }

  Result<RunParams> build(Args args) {
    // Empties the stream first, so that checks on out_ see the messages of the latest run only.
    out_.str("");
    return processParamsAndRuntimeArgs(args, out_);
  }

  // Receives the progress messages of build(). They show how far a run came, even when it ends
  // with an exception.
  std::ostringstream out_;
};

/// The failure text, or a mark that there was none.
std::string failureOf(const Result<RunParams>& result) {
  // Asks for the error only when there is one, so an unexpected success shows up as a readable
  // mismatch in the comparison.
  return result.ok() ? "(no failure)" : result.error();
}

// The messages of a run that got as far as validation. Later failures leave the same text, so it
// does not by itself mean success.
const char* const progress = "Process runtime args ...\nRead configs ...\nValidate configs ...\n";
const char* const heading = "ERROR processing configs and runtime arguments\n";

TEST_F(BuildParamsTest, BuildsRecordsAndCreatesEveryOutputDirectory) {
  const std::string path = config(entry("d1", true) + entry("d2", false));
  const Result<RunParams> result = build({"--config-file", path, "--no-norm"});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(out_.str(), progress);
  const std::vector<Params>& divisions = result.value().divisions;
  ASSERT_EQ(divisions.size(), 2u);
  EXPECT_EQ(divisions[0].modelPath, (dir_ / "m.xml").string());
  // Options are applied to d2 as well, although it is not to be processed.
  EXPECT_FALSE(divisions[1].normaliseImages);
  EXPECT_TRUE(fs::is_directory(dir_ / "out/d1"));
  EXPECT_TRUE(fs::is_directory(dir_ / "out/d2"));  // also for a skipped division
}

TEST_F(BuildParamsTest, KeepsTheConfigurationAsWrittenBesideTheSelection) {
  const std::string path = config(
      "- {division: d1, divisionId: d1, process: true, model: m.xml, images: [A.yaml, B.yaml], "
      "standoff: [], output: d1.xml}\n" +
      entry("d2", true));
  // --div switches d2 off and --wit drops B.yaml from d1. Both effects may show in the divisions
  // but not in the configured records.
  const Result<RunParams> result = build({"--config-file", path, "--div", "d1", "--wit", "A"});
  ASSERT_TRUE(result.ok()) << result.error();
  const RunParams& run = result.value();
  EXPECT_EQ(run.configPath, path);
  ASSERT_EQ(run.configured.size(), 2u);
  // The deselected division stays in the list with its flag off, so both lists have the same
  // length and order.
  ASSERT_EQ(run.divisions.size(), 2u);
  EXPECT_EQ(run.configured[0].imagePaths,
            (std::vector<std::string>{(dir_ / "A.yaml").string(), (dir_ / "B.yaml").string()}));
  EXPECT_EQ(run.divisions[0].imagePaths, (std::vector<std::string>{(dir_ / "A.yaml").string()}));
  EXPECT_TRUE(run.configured[1].processFlag);
  EXPECT_FALSE(run.divisions[1].processFlag);
}

TEST_F(BuildParamsTest, NoDivisionsIsNoFailure) {
  // "Loud" is no valid level, but with no division the level is not read, so the run still
  // succeeds.
  const Result<RunParams> result = build({"--config-file", config(" []\n"), "--log-level", "Loud"});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result.value().divisions.empty());
  EXPECT_EQ(out_.str(), progress);
}

TEST_F(BuildParamsTest, ReportsUnusableCommandLinesAndConfigurations) {
  EXPECT_EQ(failureOf(build({"--bogus"})), std::string(heading) +
                                "Runtime args could not be processed completely:\n"
                                "errors:\nunrecognized option `--bogus'\n\n");
  // A command line that cannot be parsed ends the run before any configuration is read.
  EXPECT_EQ(out_.str(), "Process runtime args ...\n");

  // The file name holds one real backslash, to show how the message escapes it.
  const std::string missing = (dir_ / "none\\.yaml").string();
  // The second file is valid, yet the run fails on the first: of several --config-file options the
  // first one counts.
  std::string failure =
      failureOf(build({"--config-file", missing, "--config-file", config(entry("d1", true))}));
  EXPECT_EQ(out_.str(), "Process runtime args ...\nRead configs ...\n");
  // In the message the path is quoted and its backslash doubled, hence two real backslashes here.
  const std::string quoted = "\"" + (dir_ / "none\\\\.yaml").string() + "\"";
  EXPECT_TRUE(failure.starts_with(std::string(heading) + "Could not read configs from " + quoted +
                                  "\n"))
      << failure;
  EXPECT_NE(failure.find("Yaml file not found"), std::string::npos);

  // Here relPaths is a number instead of a list, so the file is found but its content is refused.
  failure = failureOf(build({"--config-file", config(" 3\n")}));
  EXPECT_NE(failure.find("Error in $.relPaths: parsing [] failed, expected Array, but "
                         "encountered Number"),
            std::string::npos)
      << failure;
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(BuildParamsTest, InvalidLogLevelEndsTheRunBeforeAnyDirectory) {
  const std::string path = config(entry("d1", true));
  // A wrong level raises an exception instead of returning a failure, so build() gives no result
  // to examine.
  EXPECT_THROW((void)build({"--config-file", path, "--log-level", "Loud"}), InternalError);
  // All three messages are there, so the level is only read after validation, yet still before the
  // output directories are made.
  EXPECT_EQ(out_.str(), progress);
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(BuildParamsTest, RefusesOneOutputOrLogFileForSeveralDivisions) {
  // d3 is not to be processed and is not counted, so the message speaks of 2 divisions, not 3.
  const std::string path = config(entry("d1", true) + entry("d2", true) + entry("d3", false));
  EXPECT_EQ(failureOf(build({"--config-file", path, "--out-path", "o.xml"})),
            std::string(heading) +
                                "Option --out-path names one file for every division, but 2 "
                                "divisions are to be processed; select one of them with --div");
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  // Both options are reported in one message, and --log-path is named once although it is given
  // twice.
  EXPECT_EQ(failureOf(build(
                {"--config-file", path, "--log-path", "l", "--out-path", "o", "--log-path", "m"})),
            std::string(heading) +
                                "Options --log-path and --out-path name one file for every "
                                "division, but 2 divisions are to be processed; select one of "
                                "them with --div");
  const std::string out = (dir_ / "single" / "o.xml").string();
  // With --div only d2 is processed, so a single output file is accepted and its missing directory
  // is created.
  const Result<RunParams> single = build({"--config-file", path, "--out-path", out, "--div", "d2"});
  ASSERT_TRUE(single.ok()) << single.error();
  EXPECT_EQ(single.value().divisions[1].outputPath, out);
  EXPECT_TRUE(fs::is_directory(dir_ / "single"));
}

// A --div identifier that names no division would skip every division and
// end as a success; the run ends before any division instead.
TEST_F(BuildParamsTest, RefusesADivisionIdentifierThatNamesNoDivision) {
  // d1 is configured twice but appears once in the list that the message gives.
  const std::string path = config(entry("d1", true) + entry("d2", false) + entry("d1", true));
  const std::string configured = " in the configuration file. The configured divisions are: d1, d2.";
  struct Case {
    Args options;
    std::string expected;  // the failure after the heading, or none
  };
  // Identifiers are compared exactly, so "D1" is unknown, and "d1," holds a second, empty
  // identifier. Each unknown one is named once, and earlier --div options are checked too: 'y' is
  // reported although the later "--div x" would replace that selection. The successful case has to
  // stay last, because it creates the directory whose absence the others check.
  const std::vector<Case> cases = {
      {{"--div", "d9"}, "No division with identifier 'd9'" + configured},
      {{"--div", "D1"}, "No division with identifier 'D1'" + configured},
      {{"--div="}, "No division with identifier ''" + configured},
      {{"--div", "d1,"}, "No division with identifier ''" + configured},
      {{"--div", "d2,x,y", "--div", "x"}, "No divisions with identifiers 'x', 'y'" + configured},
      {{"--div", "d2", "--div", "d1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options.back());
    Args args = {"--config-file", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result<RunParams> result = build(args);
    // An empty expectation stands for success, where the checks on the failure text and the absent
    // directory do not apply.
    if (c.expected.empty()) {
      EXPECT_TRUE(result.ok()) << result.error();
      continue;
    }
    EXPECT_EQ(failureOf(result), heading + c.expected);
    EXPECT_EQ(out_.str(), progress);
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
  // Without configured divisions the message has no identifiers to list and ends with a different
  // sentence.
  EXPECT_EQ(failureOf(build({"--config-file", config(" []\n"), "--div", "d1"})),
            std::string(heading) +
                "No division with identifier 'd1' in the configuration file. The configuration "
                "file configures no division.");
}

TEST_F(BuildParamsTest, WarnsWhereTheWitnessSelectionLeavesADivisionNoWitness) {
  // Three situations by index: d1 has two witness files, d2 has none from the start, and d3 has
  // one but is not to be processed.
  const std::string path = config(
      "- {division: d1, divisionId: d1, process: true, model: m.xml, images: [w-1.yaml, w-2.yaml], "
      "standoff: [], output: d1.xml}\n"
      "- {division: d2, divisionId: d2, process: true, model: m.xml, images: [], standoff: [], "
      "output: d2.xml}\n"
      "- {division: d3, divisionId: d3, process: false, model: m.xml, images: [w-c.yaml], "
      "standoff: [], output: d3.xml}\n");
  // The warning lists the files d1 had before the selection, since none are left after it.
  const std::string files =
      "'" + (dir_ / "w-1.yaml").string() + "', '" + (dir_ / "w-2.yaml").string() + "'";
  const std::string why = ". The texts of --wit are looked for in the file names, and letter case counts.";
  struct Case {
    Args options;
    std::optional<std::string> first;  // d2 has no witness files and d3 is skipped: never a warning
  };
  // "W" fails on letter case alone. "3,4" finds nothing, and the warning repeats every --wit in
  // the --wit=value form, however it was typed. "1" and "2" each match one file, but no file has
  // both, so together they leave none. The empty text in "3," matches everything, so no warning
  // follows.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{"--wit", "2"}, std::nullopt},
      {{"--wit", "W"}, "--wit=W selects none of the witness files of division d1: " + files + why},
      {{"--wit", "3,4", "--wit=1"},
       "--wit=3,4 --wit=1 selects none of the witness files of division d1: " + files + why},
      {{"--wit", "1", "--wit", "2"},
       "--wit=1 --wit=2 selects none of the witness files of division d1: " + files + why},
      {{"--wit", "3,"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "no --wit" : c.options.back());
    Args args = {"--config-file", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result<RunParams> result = build(args);
    // A selection that leaves a division without witnesses does not fail the run; it is only
    // reported by the separate call below.
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(witnessSelectionWarning(result.value(), 0), c.first);
    EXPECT_EQ(witnessSelectionWarning(result.value(), 1), std::nullopt);
    EXPECT_EQ(witnessSelectionWarning(result.value(), 2), std::nullopt);
  }
}

TEST_F(BuildParamsTest, FileInTheWayOfAnOutputDirectoryEndsTheRun) {
  // A plain file takes the name "out", so the directory out/d1 cannot be created beneath it. This
  // ends in an exception, not in a returned failure.
  std::ofstream(dir_ / "out") << "x";
  EXPECT_THROW((void)build({"--config-file", config(entry("d1", true))}), InternalError);
}

}  // namespace
}  // namespace fendo::utils
