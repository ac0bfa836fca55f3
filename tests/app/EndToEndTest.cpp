// Golden runs of the whole program: fendo runs as a process in a scratch copy
// of a small corpus, and its standard output and error, exit code and every
// file it writes are compared byte for byte with the case's expected files.
//
// A case is a directory of tests/data/e2e/cases, found there by the runner:
// - `run/` is copied into the working directory beside a copy of
//   tests/data/e2e/corpus;
// - `args` holds the command line, one argument a line;
// - `env` (optional) changes the environment, one line each: "NAME=value"
//   sets a variable (@STANDIN@ names the jar of the CollateX stand-in, and a
//   case that names it fails, saying what to install, where the stand-in
//   cannot run), "NAME" alone removes it. Every run starts from the test's
//   environment without the variables that change what fendo or its children
//   do, and with COLLATEX_JAR naming the stand-in (tests/ProcessSupport.h);
// - `streams` (optional) names the standard streams fendo starts with closed,
//   "stdin" or "stdout", one a line;
// - `git` (optional, empty) makes the working directory a git repository of
//   one commit; "@REVISION@" stands for that commit in the expected texts;
// - `expected/` holds `stdout`, `exit-code`, `stderr` where fendo writes to
//   standard error, and in `files/` every file the run must write, at its
//   path below the working directory.
// Every other file of the working directory is an input of the run, and the
// run must leave it as it was. In the expected texts "@DIR@" stands for the
// working directory and elapsed times read "Time elapsed: #.###s". Setting
// FENDO_UPDATE_GOLDEN=1 rewrites `expected/` from the actual run instead.
#include <libxml/parser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "TestSupport.h"
#include "utils/Text.h"

namespace {

namespace fs = std::filesystem;

using fendo::testing::ProcessResult;
using fendo::testing::readFile;

const fs::path dataDir = fs::path(FENDO_TEST_DATA) / "e2e";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string maskTimes(const std::string& text) {
  static const std::regex elapsed("Time elapsed: -?[0-9]+\\.[0-9]{3}s");
  return std::regex_replace(text, elapsed, "Time elapsed: #.###s");
}

std::vector<std::string> readLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// Every regular file below `root` (a git repository's own files apart), as
/// paths relative to it, with its content.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
    if (entry->path().filename() == ".git") {
      entry.disable_recursion_pending();
    } else if (entry->is_regular_file()) {
      files.emplace(fs::relative(entry->path(), root).string(), readFile(entry->path()));
    }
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

/// Runs git with `args` in `dir`, in an environment that no configuration
/// of the user's reaches; its standard output, or nothing when it fails.
std::optional<std::string> git(const std::vector<std::string>& args, const fs::path& dir,
                               const fs::path& scratch) {
  std::vector<std::string> words = {"git"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = fendo::testing::fendoEnvironment(
      dir, {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null", "GIT_AUTHOR_NAME=Fendo",
            "GIT_AUTHOR_EMAIL=fendo@example.org", "GIT_COMMITTER_NAME=Fendo",
            "GIT_COMMITTER_EMAIL=fendo@example.org"});
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const fs::path output = scratch / "git-output.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::string text = readFile(output);
  fs::remove(output);
  return text;
}

/// The names of the case directories.
std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dataDir / "cases")) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class EndToEnd : public fendo::testing::TempDirTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EndToEnd, MatchesItsGoldenFiles) {
  const fs::path caseDir = dataDir / "cases" / GetParam();
  ASSERT_TRUE(fs::is_directory(caseDir)) << caseDir;
  const fs::path work = dir_ / "work";
  fs::create_directories(work);
  fs::copy(dataDir / "corpus", work / "corpus", fs::copy_options::recursive);
  if (fs::exists(caseDir / "run")) fs::copy(caseDir / "run", work, fs::copy_options::recursive);
  const std::string workPath = fs::canonical(work).string();

  std::string revision;
  if (fs::exists(caseDir / "git")) {
    ASSERT_TRUE(git({"init", "-q"}, work, dir_) && git({"add", "-A"}, work, dir_) &&
                git({"commit", "-q", "-m", "Golden run"}, work, dir_))
        << "git cannot make the working directory a repository: install git";
    revision = std::string(fendo::utils::trim(git({"rev-parse", "HEAD"}, work, dir_).value_or("")));
    ASSERT_FALSE(revision.empty());
  }
  std::vector<std::string> environment;
  for (const std::string& line : readLines(caseDir / "env")) {
    if (line.find("@STANDIN@") != std::string::npos) {
      if (const std::string problem = fendo::testing::standInProblem(); !problem.empty()) FAIL() << problem;
    }
    environment.push_back(replaceAll(line, "@STANDIN@", FENDO_COLLATEX_STANDIN));
  }
  fendo::testing::FendoStreams streams;
  for (const std::string& line : readLines(caseDir / "streams")) {
    ASSERT_TRUE(line == "stdin" || line == "stdout") << "unknown stream in " << caseDir / "streams";
    (line == "stdin" ? streams.closeInput : streams.closeOutput) = true;
  }

  const std::map<std::string, std::string> inputs = filesBelow(work);
  const ProcessResult run =
      fendo::testing::runFendo(readLines(caseDir / "args"), work, dir_, environment, streams);
  const std::map<std::string, std::string> outputs = filesBelow(work);

  const fs::path expected = caseDir / "expected";
  const std::map<std::string, std::string> expectedFiles = filesBelow(expected / "files");
  // Written: each file that is new or changed, and each input that the case
  // expects the run to write even where it stays the same.
  std::set<std::string> written;
  for (const auto& [file, text] : outputs) {
    const auto input = inputs.find(file);
    if (input == inputs.end() || input->second != text || expectedFiles.contains(file)) written.insert(file);
  }
  for (const auto& [file, text] : inputs) {
    if (expectedFiles.contains(file)) continue;
    const auto output = outputs.find(file);
    EXPECT_TRUE(output != outputs.end()) << "the run removed its input file " << file;
    EXPECT_TRUE(output == outputs.end() || output->second == text) << "the run changed its input file " << file;
  }

  const auto masked = [&](const std::string& text) {
    return replaceAll(replaceAll(maskTimes(text), workPath, "@DIR@"), revision, "@REVISION@");
  };
  if (std::getenv("FENDO_UPDATE_GOLDEN") != nullptr) {
    fs::remove_all(expected);
    writeText(expected / "stdout", masked(run.out));
    if (!run.err.empty()) writeText(expected / "stderr", masked(run.err));
    writeText(expected / "exit-code", std::to_string(run.exitCode) + "\n");
    for (const std::string& file : written) writeText(expected / "files" / file, masked(outputs.at(file)));
    GTEST_SKIP() << "golden files rewritten";
  }

  EXPECT_EQ(std::to_string(run.exitCode) + "\n", readFile(expected / "exit-code"));
  EXPECT_EQ(masked(run.out), readFile(expected / "stdout"));
  EXPECT_EQ(masked(run.err), readFile(expected / "stderr"));
  std::set<std::string> expectedNames;
  for (const auto& entry : expectedFiles) expectedNames.insert(entry.first);
  EXPECT_EQ(written, expectedNames);
  for (const std::string& file : written) {
    SCOPED_TRACE(file);
    const auto expectedText = expectedFiles.find(file);
    if (expectedText == expectedFiles.end()) continue;
    EXPECT_EQ(masked(outputs.at(file)), expectedText->second);
    if (file.ends_with(".xml")) {
      EXPECT_TRUE(parsesAsXml(outputs.at(file)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, EndToEnd, ::testing::ValuesIn(caseNames()), [](const auto& info) {
  std::string name = info.param;
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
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

using InterruptedRun = fendo::testing::TempDirTest;

// A run interrupted while the outside tool runs ends the tool, leaves no
// temporary file and dies of the signal. The "java" here interrupts fendo
// itself once it has started, so nothing depends on timing.
TEST_F(InterruptedRun, EndsTheOutsideToolAndDiesOfTheSignal) {
  const fs::path work = dir_ / "work";
  fs::create_directories(work);
  fs::copy(dataDir / "corpus", work / "corpus", fs::copy_options::recursive);
  fs::copy(dataDir / "cases" / "collatex" / "run", work, fs::copy_options::recursive);
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  writeText(bin / "java", "#!/bin/sh\necho $$ > \"$FENDO_TEST_PID_FILE\"\nkill -TERM $PPID\nexec sleep 1000\n");
  fs::permissions(bin / "java", fs::perms::owner_all);
  const fs::path pidFile = dir_ / "java.pid";
  const char* path = std::getenv("PATH");
  const ProcessResult run = fendo::testing::runFendo(
      {"--config-file", "Configs.yaml", "--collatex", "dekker"}, work, dir_,
      {"PATH=" + bin.string() + ":" + (path != nullptr ? path : ""), "COLLATEX_JAR=collatex.jar",
       "FENDO_TEST_PID_FILE=" + pidFile.string()});
  EXPECT_EQ(run.signal, SIGTERM) << run.out << run.err;

  const pid_t java = std::stoi(readFile(pidFile));
  const bool gone = ::kill(java, 0) != 0 && errno == ESRCH;
  EXPECT_TRUE(gone) << "the outside tool outlived fendo";
  if (!gone) ::kill(java, SIGKILL);
  for (const auto& [file, text] : filesBelow(work)) {
    EXPECT_EQ(fs::path(file).filename().string().find(".fendo-"), std::string::npos) << file;
  }
}

}  // namespace
