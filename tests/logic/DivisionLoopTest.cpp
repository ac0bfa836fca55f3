// Tests of the division loop: what each division prints, how its outcome
// joins the run's, and divisions whose outputs would overwrite a file.
#include "logic/DivisionLoop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

using fendo::logic::divisionStep;
using fendo::logic::outputClashes;
using fendo::logic::Refusal;
using fendo::logic::runDivisions;
using fendo::utils::Failure;
using fendo::utils::Outcome;
using fendo::utils::Params;
using fendo::utils::RunParams;
using fendo::utils::Success;
using fendo::utils::Unit;
using fendo::utils::unit;
using fendo::utils::Warning;

}  // namespace

namespace fendo::logic {
// Refusals in the messages of failed expectations.
void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.message;
}
}  // namespace fendo::logic

namespace {

// Builds divisions in a temporary directory: the input files are really written, the outputs are
// only named. Tests can thus compare paths that lead to existing files as well as paths where
// nothing exists yet, and can check afterwards that inputs kept their contents.
class DivisionLoop : public fendo::testing::TempDirTest {
 protected:
  // Suits tests with a single division. Two divisions built without different prefixes would name
  // the same files and clash from the start.
  Params division() const {
    return division("");
  }

  /// A division whose files have names that begin with `prefix`.
  Params division(const std::string& prefix) const {
    Params params;
    params.divisionName = "Prologue";
    // The identifier does not depend on the prefix. A test with two divisions sets the second one
    // to D2 itself, because refusals tell the owner of a file by its identifier.
    params.divisionIdentifier = "D1";
    params.processFlag = true;
    params.modelPath = writeFile(prefix + "model.xml", "<model/>");
    params.imagePaths = {writeFile(prefix + "A.yaml", "a"), writeFile(prefix + "B.yaml", "b")};
    params.normRulesPath = writeFile(prefix + "rules.yaml", "r");
    params.normTablePath = writeFile(prefix + "refs.yaml", "t");
    params.standoffPaths = {writeFile(prefix + "notes.xml", "n")};
    // Nothing is created at the three output paths, so a test can take the existence of the
    // edition as proof that the division was processed.
    params.outputPath = (dir_ / (prefix + "out.xml")).string();
    params.logFilePath = (dir_ / (prefix + "out.log")).string();
    params.normStatsPath = (dir_ / (prefix + "stats.md")).string();
    return params;
  }

  /// A run of `divisions` as configured, without a configuration file.
  static RunParams runOf(std::vector<Params> divisions) {
    // Both lists start equal, which stands for a run without options. They are separate copies:
    // changing one later leaves the other as it was.
    return {.configPath = std::nullopt, .configured = divisions, .divisions = divisions};
  }

  /// The refusal of the output `role` at `path`, which `other` of division
  /// `owner` (none: the division's own) names too.
  static Refusal refused(const std::string& role, const std::string& path, const std::string& other,
                         const std::string& owner = "") {
    // The same path is quoted on both sides, so this helper fits only clashes where both settings
    // spell the file alike. Cases with links or dots in a path write their message out. An empty
    // owner drops the words " of division D2".
    return Refusal{"The " + role + " path '" + path + "' names the same file as the " + other +
                   " '" + path + "'" + (owner.empty() ? "" : " of division " + owner) +
                   ". The division is not processed, so that no file is overwritten."};
  }

  /// The refusal of a division on its own.
  static std::optional<std::string> ownClash(const Params& params) {
    // One division gives one entry, so front() is its verdict. It is copied because the returned
    // list is gone at the end of the statement.
    const std::optional<Refusal> refusal = outputClashes(runOf({params})).front();
    if (!refusal) return std::nullopt;
    return refusal->message;
  }
};

TEST_F(DivisionLoop, AFailedRunPassesOverEveryLaterDivisionSilently) {
  std::ostringstream out;
  Params skipped = division();
  skipped.processFlag = false;
  // The failure carries an error and a warning, so that the comparisons below would notice if
  // either were lost or added to.
  const Outcome<Unit> failed = Failure{{"e"}, {"w"}};
  // A division that would otherwise be processed and one marked to be skipped behave alike after a
  // failure: no header, no SKIPPED line, and the outcome is handed on unchanged.
  EXPECT_EQ(divisionStep(failed, division(), out), failed);
  EXPECT_EQ(divisionStep(failed, skipped, out), failed);
  EXPECT_EQ(out.str(), "");
}

TEST_F(DivisionLoop, ASkippedDivisionIsAnnouncedAndChangesNothing) {
  std::ostringstream out;
  Params skipped = division();
  skipped.processFlag = false;
  // The old log exists beforehand, to show that skipping leaves it in place instead of clearing it
  // for a new run.
  skipped.logFilePath = writeFile("old.log", "kept");
  // Starting from a warning rather than a plain success shows that earlier warnings pass through a
  // skipped division.
  const Outcome<Unit> warned = Warning<Unit>{{"w"}, unit};
  EXPECT_EQ(divisionStep(warned, skipped, out), warned);
  EXPECT_EQ(out.str(), "---------------------------------\nD1 = Prologue\nSKIPPED\n");
  EXPECT_EQ(fendo::testing::readFile(*skipped.logFilePath), "kept");
}

TEST_F(DivisionLoop, OutputsNamingAnotherFileOfTheDivisionAreRefused) {
  // The unchanged division has no clash, so each refusal below comes from the one change that its
  // case makes.
  const Params clean = division();
  EXPECT_EQ(ownClash(clean), std::nullopt);

  // The symbolic link can be resolved to the path of the model. The hard link is a second, equal
  // name of B.yaml, which no resolving of paths reveals; it takes a comparison of the files
  // themselves.
  fs::create_symlink(clean.modelPath, dir_ / "link.xml");
  fs::create_hard_link(clean.imagePaths[1], dir_ / "hard.yaml");
  struct Case {
    std::string name;
    Params params;
    std::string expected;
  };
  std::vector<Case> cases;
  // Each case changes a fresh copy of the clean division, so changes do not add up. The expected
  // text stops after the first sentence; the loop appends the closing one, which all cases share.
  const auto with = [&](std::string name, auto change, std::string expected) {
    Params params = clean;
    change(params);
    cases.push_back({std::move(name), std::move(params), std::move(expected)});
  };
  const std::string d = dir_.string();
  with("log is the model", [&](Params& p) { p.logFilePath = p.modelPath; },
       "The logFile path '" + d + "/model.xml' names the same file as the model input '" + d + "/model.xml'.");
  with("output links to the model", [&](Params& p) { p.outputPath = d + "/link.xml"; },
       "The output path '" + d + "/link.xml' names the same file as the model input '" + d + "/model.xml'.");
  with("statistics hard-linked to an image", [&](Params& p) { p.normStatsPath = d + "/hard.yaml"; },
       "The normStats path '" + d + "/hard.yaml' names the same file as the image input '" + d + "/B.yaml'.");
  // The message quotes both paths as they were configured: the output keeps its "/./", although
  // the comparison sees through it.
  with("output through a dot to the rules", [&](Params& p) { p.outputPath = d + "/./rules.yaml"; },
       "The output path '" + d + "/./rules.yaml' names the same file as the normRules input '" + d +
           "/rules.yaml'.");
  with("log is a standoff file", [&](Params& p) { p.logFilePath = p.standoffPaths[0]; },
       "The logFile path '" + d + "/notes.xml' names the same file as the standoff input '" + d + "/notes.xml'.");
  with("log is the references", [&](Params& p) { p.logFilePath = *p.normTablePath; },
       "The logFile path '" + d + "/refs.yaml' names the same file as the normTable input '" + d + "/refs.yaml'.");
  // Neither file exists, nor does the directory sub, so the file system cannot settle this case.
  // The paths have to be compared after "sub/.." has been cancelled out.
  with("log is the edition, neither written yet", [&](Params& p) { p.logFilePath = d + "/sub/../out.xml"; },
       "The logFile path '" + d + "/sub/../out.xml' names the same file as the output path '" + d +
           "/out.xml'.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ownClash(c.params),
              c.expected + " The division is not processed, so that no file is overwritten.");
  }
}

// A device, FIFO or console stream is written where it stands: outputs of
// one division or of several may share it, as "/dev/null" for everything but
// the log; an input there is still protected.
TEST_F(DivisionLoop, OutputsMayShareAFileWrittenInPlace) {
  const fs::path fifo = dir_ / "sink";
  // The FIFO is only named and never opened here; opening one for writing would normally block
  // until a reader came. The assertion ends the test if it could not be made, as the rest depends
  // on it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, dir_ / "sink-link");
  Params a = division("a-");
  a.outputPath = fifo.string();
  // The statistics reach the FIFO through a link, so the exemption must follow links just as the
  // search for clashes does.
  a.normStatsPath = (dir_ / "sink-link").string();
  a.logFilePath = fifo.string();
  Params b = division("b-");
  b.divisionIdentifier = "D2";
  b.outputPath = fifo.string();
  // Four outputs lead to the same FIFO, three of the first division and one of the second, and
  // neither division is refused.
  EXPECT_EQ(outputClashes(runOf({a, b})),
            (std::vector<std::optional<Refusal>>{std::nullopt, std::nullopt}));

  // Once the second division reads from the FIFO, writing there is refused. All three outputs of
  // the first division hit this input, and the one reported is the edition.
  b.imagePaths = {fifo.string()};
  const std::string d = dir_.string();
  EXPECT_EQ(outputClashes(runOf({a, b})).front(),
            refused("output", d + "/sink", "image input", "D2"));
}

TEST_F(DivisionLoop, ARefusedDivisionFailsBeforeTouchingAnyFile) {
  Params params = division();
  params.logFilePath = params.modelPath;
  std::ostringstream out;
  // The step gets a single division and no run around it, so it must find this clash within the
  // division by itself.
  const Outcome<Unit> outcome = divisionStep(Success{unit}, params, out);
  ASSERT_TRUE(outcome.isFailure());
  EXPECT_EQ(outcome.errors().size(), 1u);
  // The whole text has to match, so this also shows that no further line is printed: the log goes
  // to a file, and the refusal does not appear here. The elapsed time varies and is matched by its
  // form only.
  EXPECT_TRUE(std::regex_match(out.str(), std::regex("---------------------------------\nD1 = Prologue\n"
                                                     "Time elapsed: [0-9]+\\.[0-9]{3}s\n"
                                                     "FAILED with 1 errors and 0 warnings\n")))
      << out.str();
  // The model doubles as the log path, so preparing the log would have emptied or removed it.
  EXPECT_EQ(fendo::testing::readFile(params.modelPath), "<model/>");
  EXPECT_FALSE(fs::exists(params.outputPath));
}

// An output over an input is charged to the division that writes, wherever it stands in the order.
// Two outputs in one file are charged to both, each refusal naming the other division as the
// owner.
TEST_F(DivisionLoop, OutputsNamingAFileOfAnotherDivisionAreRefused) {
  const std::string d = dir_.string();
  struct Case {
    std::string name;
    std::function<void(Params&, Params&)> change;
    // The expected verdicts in the order of the divisions; no value means that the division may
    // run.
    std::optional<Refusal> first, second;
  };
  const std::vector<Case> cases = {
      {"apart", [](Params&, Params&) {}, std::nullopt, std::nullopt},
      {"an edition over the other's model",
       [](Params& a, Params& b) { a.outputPath = b.modelPath; },
       refused("output", d + "/b-model.xml", "model input", "D2"), std::nullopt},
      {"a later log over an earlier image",
       [](Params& a, Params& b) { b.logFilePath = a.imagePaths[1]; }, std::nullopt,
       refused("logFile", d + "/a-B.yaml", "image input", "D1")},
      {"statistics and edition in one file",
       [](Params& a, Params& b) { a.normStatsPath = b.outputPath; },
       refused("normStats", d + "/b-out.xml", "output path", "D2"),
       refused("output", d + "/b-out.xml", "normStats path", "D1")},
      {"one log for both", [](Params& a, Params& b) { b.logFilePath = a.logFilePath; },
       refused("logFile", d + "/a-out.log", "logFile path", "D2"),
       refused("logFile", d + "/a-out.log", "logFile path", "D1")},
      {"an own clash comes first",
       [](Params& a, Params& b) {
         // Both settings clash, but a division gets one refusal. The clash among its own files
         // wins over the one with D2, and its message names no owner.
         a.outputPath = b.modelPath;
         a.logFilePath = a.modelPath;
       },
       refused("logFile", d + "/a-model.xml", "model input"), std::nullopt},
      // It may run in a process of its own.
      {"a skipped division's outputs count",
       [](Params& a, Params& b) {
         // Statistics and log both clash with D2, and the log is the one reported. The skipped
         // division itself gets no refusal, as it writes nothing in this run.
         a.normStatsPath = b.outputPath;
         a.logFilePath = b.logFilePath;
         b.processFlag = false;
       },
       refused("logFile", d + "/b-out.log", "logFile path", "D2"), std::nullopt},
      {"the edition over the other's tool directory",
       [&](Params& a, Params& b) {
         // With a collateX setting, a directory collateX beside the edition counts as an output.
         // The edition of D2 lies in the temporary directory, so its tool directory is exactly the
         // path that the first division now claims for its edition.
         b.collateX = "dekker";
         a.outputPath = (dir_ / "collateX").string();
       },
       refused("output", d + "/collateX", "collateX path", "D2"),
       refused("collateX", d + "/collateX", "output path", "D1")},
      {"one tool directory for both",
       [](Params& a, Params& b) {
         // Both editions lie in the same directory, so both divisions use the same tool directory.
         // Unlike a shared log or edition, this is allowed.
         a.collateX = "dekker";
         b.collateX = "dekker";
       },
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, because the change works on the divisions in place. D2 is set
    // before the change, so that refusals can tell the two apart.
    Params a = division("a-");
    Params b = division("b-");
    b.divisionIdentifier = "D2";
    c.change(a, b);
    EXPECT_EQ(outputClashes(runOf({a, b})),
              (std::vector<std::optional<Refusal>>{c.first, c.second}));
  }
}

// Whatever the options select, the configuration file and every file that
// the configuration names as an input stay guarded, under every spelling.
TEST_F(DivisionLoop, OutputsNamingTheConfigurationOrAnInputLeftOutByTheOptionsAreRefused) {
  const std::string d = dir_.string();
  const std::string config = writeFile("Configs.yaml", "relPaths: []\n");
  // The directory has to exist for "sub/.." to lead anywhere on a POSIX system; a path through a
  // missing directory cannot be opened.
  fs::create_directories(dir_ / "sub");
  fs::create_hard_link(config, dir_ / "hard.yaml");
  // The target is relative and is resolved from the directory of the link, not from the working
  // directory of the test.
  fs::create_symlink("Configs.yaml", dir_ / "link.yaml");
  const Params a = division("a-");
  Params b = division("b-");
  b.divisionIdentifier = "D2";
  struct Case {
    std::string name;
    std::function<void(RunParams&)> change;
    std::string expected;
  };
  // The configuration is quoted by its own path however the output spells it, so the first four
  // cases share this part of the message.
  const std::string inConfig = "names the same file as the configuration file '" + config + "'";
  const std::vector<Case> cases = {
      {"the edition is the configuration",
       [&](RunParams& r) { r.divisions[0].outputPath = config; },
       "The output path '" + config + "' " + inConfig},
      {"the log through a second spelling",
       [&](RunParams& r) { r.divisions[0].logFilePath = d + "/sub/../Configs.yaml"; },
       "The logFile path '" + d + "/sub/../Configs.yaml' " + inConfig},
      {"the statistics through a hard link",
       [&](RunParams& r) { r.divisions[0].normStatsPath = d + "/hard.yaml"; },
       "The normStats path '" + d + "/hard.yaml' " + inConfig},
      {"the edition through a symbolic link",
       [&](RunParams& r) { r.divisions[0].outputPath = d + "/link.yaml"; },
       "The output path '" + d + "/link.yaml' " + inConfig},
      {"a witness that --wit leaves out",
       [&](RunParams& r) {
         // Leaves only A.yaml to the run, as an option selecting that witness would. B.yaml is
         // then known from the configured list alone and must still be guarded.
         r.divisions[0].imagePaths = {a.imagePaths[0]};
         r.divisions[0].logFilePath = a.imagePaths[1];
       },
       "The logFile path '" + d + "/a-B.yaml' names the same file as the image input '" + d +
           "/a-B.yaml'"},
      {"the model of a division that --div leaves out",
       [&](RunParams& r) {
         // The second division does not run, and the output reaches its model by a roundabout
         // path. The refusal quotes that path as given and names D2 as the owner.
         r.divisions[1].processFlag = false;
         r.divisions[0].outputPath = d + "/sub/../b-model.xml";
       },
       "The output path '" + d + "/sub/../b-model.xml' names the same file as the model input '" +
           d + "/b-model.xml' of division D2"},
      {"a witness of another division that --wit leaves out",
       [&](RunParams& r) {
         // The run knows no image of D2 any more, so only the configured list can reveal that the
         // statistics would replace one.
         r.divisions[1].imagePaths.clear();
         r.divisions[0].normStatsPath = b.imagePaths[0];
       },
       "The normStats path '" + d + "/b-A.yaml' names the same file as the image input '" + d +
           "/b-A.yaml' of division D2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The change of each case touches the list to be run and never the configured one, which keeps
    // every input.
    RunParams run{.configPath = config, .configured = {a, b}, .divisions = {a, b}};
    c.change(run);
    const std::vector<std::optional<Refusal>> refusals = outputClashes(run);
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(
        refusals[0],
        Refusal{c.expected + ". The division is not processed, so that no file is overwritten."});
    // The second division is not to blame: none of its own outputs names a guarded file.
    EXPECT_EQ(refusals[1], std::nullopt);

    std::ostringstream out;
    // Finding the clash is not enough; the run itself must stop at it. The four files read below
    // are those that some case would have overwritten, and each must still hold what the test
    // wrote into it.
    EXPECT_TRUE(runDivisions(run, out).isFailure());
    EXPECT_EQ(fendo::testing::readFile(config), "relPaths: []\n");
    EXPECT_EQ(fendo::testing::readFile(a.imagePaths[1]), "b");
    EXPECT_EQ(fendo::testing::readFile(b.modelPath), "<model/>");
    EXPECT_EQ(fendo::testing::readFile(b.imagePaths[0]), "a");
  }
}

// The divisions of one configuration run as separate processes, one --div
// each: the outputs of every division count as configured, whichever runs.
TEST_F(DivisionLoop, OutputsOfDivisionsThatTheRunLeavesOutCountAsConfigured) {
  const std::string d = dir_.string();
  const Params a = division("a-");
  Params b = division("b-");
  b.divisionIdentifier = "D2";
  struct Case {
    std::string name;
    // Only the divisions to be run are handed to the change. The configured ones stay as built,
    // which is what the expected refusals rest on.
    std::function<void(Params&, Params&)> change;  // the divisions with the options applied
    std::optional<Refusal> expected;
  };
  const std::vector<Case> cases = {
      {"--out-path names the other's edition",
       [&](Params& run, Params& other) { run.outputPath = other.outputPath = b.outputPath; },
       refused("output", b.outputPath, "output path", "D2")},
      {"--log-path names the other's log",
       [&](Params& run, Params& other) { run.logFilePath = other.logFilePath = b.logFilePath; },
       refused("logFile", *b.logFilePath, "logFile path", "D2")},
      {"--out-path and --log-path name files of their own",
       [&](Params& run, Params& other) {
         // Both divisions now name x.xml and x.log, yet this is no clash: the one left out counts
         // with its configured paths, b-out.xml and b-out.log.
         run.outputPath = other.outputPath = d + "/x.xml";
         run.logFilePath = other.logFilePath = d + "/x.log";
       },
       std::nullopt},
      {"--no-stats leaves the other's statistics configured",
       [&](Params& run, Params& other) {
         // The option removes the statistics from both divisions of the run, but a separate run of
         // D2 may still write them, so their configured path stays taken.
         run.normStatsPath.reset();
         other.normStatsPath.reset();
         run.outputPath = *b.normStatsPath;
       },
       refused("output", *b.normStatsPath, "normStats path", "D2")},
      {"the other's tool directory lies beside its configured edition",
       [&](Params& run, Params& other) {
         // The tool is chosen by the option, but the directory of D2 is sought beside its
         // configured edition, directly in the temporary directory. Beside the edition given by
         // the option it would be sub/collateX, and the log would not clash.
         run.collateX = other.collateX = "dekker";
         run.outputPath = other.outputPath = d + "/sub/x.xml";
         run.logFilePath = d + "/collateX";
       },
       refused("logFile", d + "/collateX", "collateX path", "D2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunParams run{.configPath = std::nullopt, .configured = {a, b}, .divisions = {a, b}};
    // The second division is left out of the run, so it gets no verdict of its own, whatever its
    // paths are.
    run.divisions[1].processFlag = false;
    c.change(run.divisions[0], run.divisions[1]);
    EXPECT_EQ(outputClashes(run), (std::vector<std::optional<Refusal>>{c.expected, std::nullopt}));
  }
}

TEST_F(DivisionLoop, ARefusedDivisionWritesNoFileNotEvenItsLog) {
  // The first division would delete the second one's model as its old log.
  Params a = division("a-");
  Params b = division("b-");
  b.divisionIdentifier = "D2";
  a.logFilePath = b.modelPath;
  std::ostringstream out;
  EXPECT_TRUE(runDivisions(runOf({a, b}), out).isFailure());
  EXPECT_EQ(fendo::testing::readFile(b.modelPath), "<model/>");
  // After the first division has failed, the second is passed over without even its header.
  EXPECT_EQ(out.str().find("D2 = "), std::string::npos) << out.str();

  // A log file of its own stays as the last run left it; a log on standard
  // output shows the refusal between the header and the elapsed time.
  a = division("a-");
  // This time the edition clashes and the log path is free, so an old log can stand there. It has
  // to survive, because a refused division does not start a new log.
  a.outputPath = b.modelPath;
  writeFile("a-out.log", "an old log\n");
  // Empties the stream, so that the checks that follow see only the output of the next run.
  out.str("");
  EXPECT_TRUE(runDivisions(runOf({a, b}), out).isFailure());
  EXPECT_EQ(fendo::testing::readFile(*a.logFilePath), "an old log\n");
  // Without a log path the log goes to the given stream. The level Fail lets the refusal through
  // and holds back less serious messages.
  a.logFilePath.reset();
  a.logLevel = fendo::utils::LogLevel::Fail;
  out.str("");
  EXPECT_TRUE(runDivisions(runOf({a, b}), out).isFailure());
  // The refusal is taken from the same search for clashes that the run relies on, so the text is
  // not spelled out a second time.
  const std::string message = outputClashes(runOf({a, b})).front()->message;
  // The message contains paths, whose characters may have a meaning in a regular expression. The
  // pattern therefore fixes only the place and form of the line, and the search below checks its
  // exact wording.
  EXPECT_TRUE(std::regex_match(out.str(), std::regex("---------------------------------\nD1 = Prologue\n"
                                                     "Fail: [^\n]*\n"
                                                     "Time elapsed: [0-9]+\\.[0-9]{3}s\n"
                                                     "FAILED with 1 errors and 0 warnings\n")))
      << out.str();
  EXPECT_NE(out.str().find("Fail: " + message + "\n"), std::string::npos);
  // The edition was aimed at this model in both of the last runs, so its contents show that
  // neither wrote it.
  EXPECT_EQ(fendo::testing::readFile(b.modelPath), "<model/>");
}

}  // namespace
