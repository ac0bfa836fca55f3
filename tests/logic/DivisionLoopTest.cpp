// Tests of the division loop: what each division prints, how its outcome
// joins the run's, and divisions whose outputs would overwrite a file.
#include "logic/DivisionLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

using fendo::logic::divisionStep;
using fendo::logic::outputClash;
using fendo::utils::Failure;
using fendo::utils::Outcome;
using fendo::utils::Params;
using fendo::utils::Success;
using fendo::utils::Unit;
using fendo::utils::unit;
using fendo::utils::Warning;

class DivisionLoop : public fendo::testing::TempDirTest {
 protected:
  Params division() const {
    Params params;
    params.divisionName = "Prologue";
    params.divisionIdentifier = "D1";
    params.processFlag = true;
    params.modelPath = writeFile("model.xml", "<model/>");
    params.imagePaths = {writeFile("A.yaml", "a"), writeFile("B.yaml", "b")};
    params.normRulesPath = writeFile("rules.yaml", "r");
    params.normTablePath = writeFile("refs.yaml", "t");
    params.standoffPaths = {writeFile("notes.xml", "n")};
    params.outputPath = (dir_ / "out.xml").string();
    params.logFilePath = (dir_ / "out.log").string();
    params.normStatsPath = (dir_ / "stats.md").string();
    return params;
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
  EXPECT_EQ(outputClash(clean), std::nullopt);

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
    EXPECT_EQ(outputClash(c.params),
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

}  // namespace
