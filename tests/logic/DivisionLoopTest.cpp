// Tests of the division loop: what each division prints, how its outcome
// joins the run's, and divisions whose outputs would overwrite a file.
#include "logic/DivisionLoop.h"

#include <gtest/gtest.h>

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
using fendo::utils::Success;
using fendo::utils::Unit;
using fendo::utils::unit;
using fendo::utils::Warning;

}  // namespace

namespace fendo::logic {
// Refusals in the messages of failed expectations.
void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.message << (refusal.logClashes ? " (log clashes)" : "");
}
}  // namespace fendo::logic

namespace {

class DivisionLoop : public fendo::testing::TempDirTest {
 protected:
  Params division() const {
    return division("");
  }

  /// A division whose files have names that begin with `prefix`.
  Params division(const std::string& prefix) const {
    Params params;
    params.divisionName = "Prologue";
    params.divisionIdentifier = "D1";
    params.processFlag = true;
    params.modelPath = writeFile(prefix + "model.xml", "<model/>");
    params.imagePaths = {writeFile(prefix + "A.yaml", "a"), writeFile(prefix + "B.yaml", "b")};
    params.normRulesPath = writeFile(prefix + "rules.yaml", "r");
    params.normTablePath = writeFile(prefix + "refs.yaml", "t");
    params.standoffPaths = {writeFile(prefix + "notes.xml", "n")};
    params.outputPath = (dir_ / (prefix + "out.xml")).string();
    params.logFilePath = (dir_ / (prefix + "out.log")).string();
    params.normStatsPath = (dir_ / (prefix + "stats.md")).string();
    return params;
  }

  /// The refusal of a division on its own.
  static std::optional<std::string> ownClash(const Params& params) {
    const std::optional<Refusal> refusal = outputClashes({params}).front();
    if (!refusal) return std::nullopt;
    return refusal->message;
  }
};

TEST_F(DivisionLoop, AFailedRunPassesOverEveryLaterDivisionSilently) {
  std::ostringstream out;
  Params skipped = division();
  skipped.processFlag = false;
  const Outcome<Unit> failed = Failure{{"e"}, {"w"}};
  EXPECT_EQ(divisionStep(failed, division(), out), failed);
  EXPECT_EQ(divisionStep(failed, skipped, out), failed);
  EXPECT_EQ(out.str(), "");
}

TEST_F(DivisionLoop, ASkippedDivisionIsAnnouncedAndChangesNothing) {
  std::ostringstream out;
  Params skipped = division();
  skipped.processFlag = false;
  skipped.logFilePath = writeFile("old.log", "kept");
  const Outcome<Unit> warned = Warning<Unit>{{"w"}, unit};
  EXPECT_EQ(divisionStep(warned, skipped, out), warned);
  EXPECT_EQ(out.str(), "---------------------------------\nD1 = Prologue\nSKIPPED\n");
  EXPECT_EQ(fendo::testing::readFile(*skipped.logFilePath), "kept");
}

TEST_F(DivisionLoop, OutputsNamingAnotherFileOfTheDivisionAreRefused) {
  const Params clean = division();
  EXPECT_EQ(ownClash(clean), std::nullopt);

  fs::create_symlink(clean.modelPath, dir_ / "link.xml");
  fs::create_hard_link(clean.imagePaths[1], dir_ / "hard.yaml");
  struct Case {
    std::string name;
    Params params;
    std::string expected;
  };
  std::vector<Case> cases;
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
  with("output through a dot to the rules", [&](Params& p) { p.outputPath = d + "/./rules.yaml"; },
       "The output path '" + d + "/./rules.yaml' names the same file as the normRules input '" + d +
           "/rules.yaml'.");
  with("log is a standoff file", [&](Params& p) { p.logFilePath = p.standoffPaths[0]; },
       "The logFile path '" + d + "/notes.xml' names the same file as the standoff input '" + d + "/notes.xml'.");
  with("log is the references", [&](Params& p) { p.logFilePath = *p.normTablePath; },
       "The logFile path '" + d + "/refs.yaml' names the same file as the normTable input '" + d + "/refs.yaml'.");
  with("log is the edition, neither written yet", [&](Params& p) { p.logFilePath = d + "/sub/../out.xml"; },
       "The logFile path '" + d + "/sub/../out.xml' names the same file as the output path '" + d +
           "/out.xml'.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ownClash(c.params),
              c.expected + " The division is not processed, so that no file is overwritten.");
  }
}

TEST_F(DivisionLoop, ARefusedDivisionFailsBeforeTouchingAnyFile) {
  Params params = division();
  params.logFilePath = params.modelPath;
  std::ostringstream out;
  const Outcome<Unit> outcome = divisionStep(Success{unit}, params, out);
  ASSERT_TRUE(outcome.isFailure());
  EXPECT_EQ(outcome.errors().size(), 1u);
  EXPECT_TRUE(std::regex_match(out.str(), std::regex("---------------------------------\nD1 = Prologue\n"
                                                     "Time elapsed: [0-9]+\\.[0-9]{3}s\n"
                                                     "FAILED with 1 errors and 0 warnings\n")))
      << out.str();
  EXPECT_EQ(fendo::testing::readFile(params.modelPath), "<model/>");
  EXPECT_FALSE(fs::exists(params.outputPath));
}

TEST_F(DivisionLoop, OutputsNamingAFileOfAnotherDivisionAreRefused) {
  const std::string d = dir_.string();
  const std::string tail = ". The division is not processed, so that no file is overwritten.";
  struct Case {
    std::string name;
    std::function<void(Params&, Params&)> change;
    std::optional<Refusal> first, second;
  };
  const std::vector<Case> cases = {
      {"apart", [](Params&, Params&) {}, std::nullopt, std::nullopt},
      {"an edition over the other's model", [](Params& a, Params& b) { a.outputPath = b.modelPath; },
       Refusal{"The output path '" + d + "/b-model.xml' names the same file as the model input '" + d +
                   "/b-model.xml' of division D2" + tail,
               false},
       std::nullopt},
      {"a later log over an earlier image", [](Params& a, Params& b) { b.logFilePath = a.imagePaths[1]; },
       std::nullopt,
       Refusal{"The logFile path '" + d + "/a-B.yaml' names the same file as the image input '" + d +
                   "/a-B.yaml' of division D1" + tail,
               true}},
      {"statistics and edition in one file", [](Params& a, Params& b) { a.normStatsPath = b.outputPath; },
       Refusal{"The normStats path '" + d + "/b-out.xml' names the same file as the output path '" + d +
                   "/b-out.xml' of division D2" + tail,
               false},
       Refusal{"The output path '" + d + "/b-out.xml' names the same file as the normStats path '" + d +
                   "/b-out.xml' of division D1" + tail,
               false}},
      {"one log for both", [](Params& a, Params& b) { b.logFilePath = a.logFilePath; },
       Refusal{"The logFile path '" + d + "/a-out.log' names the same file as the logFile path '" + d +
                   "/a-out.log' of division D2" + tail,
               true},
       Refusal{"The logFile path '" + d + "/a-out.log' names the same file as the logFile path '" + d +
                   "/a-out.log' of division D1" + tail,
               true}},
      {"an own clash comes first",
       [](Params& a, Params& b) {
         a.outputPath = b.modelPath;
         a.logFilePath = a.modelPath;
       },
       Refusal{"The logFile path '" + d + "/a-model.xml' names the same file as the model input '" + d +
                   "/a-model.xml'" + tail,
               true},
       std::nullopt},
      {"a skipped division's files are free",
       [](Params& a, Params& b) {
         a.outputPath = b.modelPath;
         b.processFlag = false;
       },
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Params a = division("a-");
    Params b = division("b-");
    b.divisionIdentifier = "D2";
    c.change(a, b);
    EXPECT_EQ(outputClashes({a, b}), (std::vector<std::optional<Refusal>>{c.first, c.second}));
  }
}

TEST_F(DivisionLoop, ARefusalIsLoggedUnlessTheLogIsAClashingFile) {
  // The first division would delete the second one's model as its old log.
  Params a = division("a-");
  Params b = division("b-");
  b.divisionIdentifier = "D2";
  a.logFilePath = b.modelPath;
  std::ostringstream out;
  EXPECT_TRUE(runDivisions({a, b}, out).isFailure());
  EXPECT_EQ(fendo::testing::readFile(b.modelPath), "<model/>");
  EXPECT_EQ(out.str().find("D2 = "), std::string::npos) << out.str();

  // A log of its own is begun anew with the refusal; a log on standard
  // output shows it between the header and the elapsed time.
  a = division("a-");
  a.outputPath = b.modelPath;
  writeFile("a-out.log", "an old log\n");
  out.str("");
  EXPECT_TRUE(runDivisions({a, b}, out).isFailure());
  const std::string message = outputClashes({a, b}).front()->message;
  EXPECT_EQ(fendo::testing::readFile(*a.logFilePath), "Fail: " + message + "\n");
  a.logFilePath.reset();
  a.logLevel = fendo::utils::LogLevel::Fail;
  out.str("");
  EXPECT_TRUE(runDivisions({a, b}, out).isFailure());
  EXPECT_TRUE(std::regex_match(out.str(), std::regex("---------------------------------\nD1 = Prologue\n"
                                                     "Fail: [^\n]*\n"
                                                     "Time elapsed: [0-9]+\\.[0-9]{3}s\n"
                                                     "FAILED with 1 errors and 0 warnings\n")))
      << out.str();
  EXPECT_EQ(fendo::testing::readFile(b.modelPath), "<model/>");
}

}  // namespace
