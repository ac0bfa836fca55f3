// Golden runs of the whole program: fendo runs as a process in a scratch copy
// of a small corpus, and its standard output, exit code and every file it
// writes are compared byte for byte with the case's expected files.
//
// A case is a directory of tests/data/e2e/cases: `run/` is copied into the
// working directory beside a copy of tests/data/e2e/corpus, `args` holds the
// command line (one argument a line), and `expected/` holds `stdout`,
// `exit-code` and every file the run must write, at its path below the
// working directory; an `env` file adds variables ("NAME=value", where
// @STANDIN@ names the jar of the CollateX stand-in; without one the case
// skips). In the expected texts "@DIR@" stands for the working directory and
// elapsed times read "Time elapsed: #.###s". Setting FENDO_UPDATE_GOLDEN=1
// rewrites `expected/` from the actual run instead.
#include <libxml/parser.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

using fendo::testing::ProcessResult;
using fendo::testing::readFile;

const fs::path dataDir = fs::path(FENDO_TEST_DATA) / "e2e";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string maskTimes(const std::string& text) {
  static const std::regex elapsed("Time elapsed: -?[0-9]+\\.[0-9]{3}s");
  return std::regex_replace(text, elapsed, "Time elapsed: #.###s");
}

std::vector<std::string> readArgs(const fs::path& file) {
  std::vector<std::string> args;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) args.push_back(line);
  return args;
}

/// Every regular file below `root`, as paths relative to it.
std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

bool parsesAsXml(const std::string& text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "edition.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return false;
  xmlFreeDoc(doc);
  return true;
}

class EndToEnd : public fendo::testing::TempDirTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EndToEnd, MatchesItsGoldenFiles) {
  const fs::path caseDir = dataDir / "cases" / GetParam();
  ASSERT_TRUE(fs::is_directory(caseDir)) << caseDir;
  const fs::path work = dir_ / "work";
  fs::create_directories(work);
  fs::copy(dataDir / "corpus", work / "corpus", fs::copy_options::recursive);
  if (fs::exists(caseDir / "run")) fs::copy(caseDir / "run", work, fs::copy_options::recursive);
  const std::set<std::string> inputs = filesBelow(work);
  const std::string workPath = fs::canonical(work).string();

  std::vector<std::string> environment;
  if (fs::exists(caseDir / "env")) {
    const std::string standIn = FENDO_COLLATEX_STANDIN;
    if (standIn.empty()) GTEST_SKIP() << "no JDK: the CollateX stand-in was not built";
    for (const std::string& line : readArgs(caseDir / "env")) {
      environment.push_back(replaceAll(line, "@STANDIN@", standIn));
    }
  }
  const ProcessResult run = fendo::testing::runFendo(readArgs(caseDir / "args"), work, dir_, environment);
  EXPECT_EQ(run.err, "");

  std::set<std::string> written;
  for (const std::string& file : filesBelow(work)) {
    if (!inputs.contains(file)) written.insert(file);
  }
  const auto actualText = [&](const std::string& file) {
    return replaceAll(maskTimes(readFile(work / file)), workPath, "@DIR@");
  };
  const fs::path expected = caseDir / "expected";
  if (std::getenv("FENDO_UPDATE_GOLDEN") != nullptr) {
    fs::remove_all(expected);
    writeText(expected / "stdout", replaceAll(maskTimes(run.out), workPath, "@DIR@"));
    writeText(expected / "exit-code", std::to_string(run.exitCode) + "\n");
    for (const std::string& file : written) writeText(expected / "files" / file, actualText(file));
    GTEST_SKIP() << "golden files rewritten";
  }

  EXPECT_EQ(std::to_string(run.exitCode) + "\n", readFile(expected / "exit-code"));
  EXPECT_EQ(replaceAll(maskTimes(run.out), workPath, "@DIR@"), readFile(expected / "stdout"));
  EXPECT_EQ(written, filesBelow(expected / "files"));
  for (const std::string& file : written) {
    SCOPED_TRACE(file);
    EXPECT_EQ(actualText(file), readFile(expected / "files" / file));
    if (file.ends_with(".xml")) {
      EXPECT_TRUE(parsesAsXml(readFile(work / file)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, EndToEnd,
                         ::testing::Values("success", "help", "version", "bad-config", "missing-model",
                                           "skipped-division", "failed-then-later", "warning-production",
                                           "warning-development", "witness-as-model", "collatex", "lost-fragments", "expanding-rules",
                                           "collatex-dash-path", "collatex-log-clash", "normalisation-report"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

using ExampleRun = fendo::testing::TempDirTest;

// The example edition of examples/ runs as its README says, every division
// ending without a warning, and writes well-formed TEI documents.
TEST_F(ExampleRun, WritesWellFormedTeiForEveryDivision) {
  const fs::path examples = fs::path(FENDO_TEST_DATA) / ".." / ".." / "examples";
  fs::copy(examples, dir_ / "examples", fs::copy_options::recursive);
  fs::remove_all(dir_ / "examples" / "output");
  const ProcessResult run =
      fendo::testing::runFendo({"--config-file", "Configs.yaml"}, dir_ / "examples", dir_);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(run.out.ends_with("\nDONE\n")) << run.out;
  for (const char* division : {"KHM1", "KHM2"}) {
    SCOPED_TRACE(division);
    const std::string edition = readFile(dir_ / "examples" / "output" / (std::string(division) + ".xml"));
    EXPECT_TRUE(parsesAsXml(edition));
    EXPECT_NE(edition.find("<tei:TEI xmlns:tei=\"http://www.tei-c.org/ns/1.0\">"), std::string::npos);
    EXPECT_NE(edition.find("<tei:rdg "), std::string::npos);
    EXPECT_TRUE(fs::exists(dir_ / "examples" / "output" / (std::string(division) + ".log")));
  }
  EXPECT_TRUE(fs::exists(dir_ / "examples" / "output" / "KHM2-normalisations.md"));
}

}  // namespace
