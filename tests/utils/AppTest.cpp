// End-to-end tests of the fendo program: help, version, refused command
// lines and the run-parameter step, checked on its output and exit code.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

using fendo::testing::readFile;

/// Runs the built program in `dir` with `args`, its output captured in files;
/// standard output goes to `stdOut` instead when one is given (and is not read).
ProcessResult runFendo(const std::vector<std::string>& args, const fs::path& dir,
                       const fs::path& stdOut = {}) {
  const fs::path outFile = stdOut.empty() ? dir / "stdout.txt" : stdOut;
  const fs::path errFile = dir / "stderr.txt";
  std::vector<std::string> words = {FENDO_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult run;
  if (spawned != 0) return run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (stdOut.empty()) run.out = readFile(outFile);
  run.err = readFile(errFile);
  return run;
}

using AppTest = fendo::testing::TempDirTest;

TEST_F(AppTest, HelpIsTheGoldenTextAndAnEmptyLine) {
  const std::string golden = readFile(fs::path(FENDO_TEST_DATA) / "cli" / "help.txt");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-vh"}, {"--bogus", "stray", "--h", "--log-level", "Loud"}}) {
    SCOPED_TRACE(args.front());
    const ProcessResult run = runFendo(args, dir_);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, golden + "\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(AppTest, VersionIsOneLine) {
  const ProcessResult run = runFendo({"--vers", "--log-level", "Loud"}, dir_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "fendo-1.10.2\n");
}

TEST_F(AppTest, RefusedCommandLineFailsTheRun) {
  const ProcessResult run = runFendo({"--col"}, dir_);
  EXPECT_EQ(run.exitCode, 1);
  const std::string failure =
      "ERROR processing configs and runtime arguments\n"
      "Runtime args could not be processed completely:\n"
      "errors:\n"
      "option `--col' is ambiguous; could be one of:\n"
      "    --collatex=Algorithm  Use CollateX with specified algorithm\n"
      "    --collat              Do collate (default)\n\n";
  EXPECT_NE(run.out.find("=================================\nProcess runtime args ...\n" +
                         failure + "\n=================================\nTime elapsed: "),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("FAILED with 1 errors and 0 warnings\n\nError 1:\n" + failure +
                                "\n"))
      << run.out;
}

TEST_F(AppTest, PrintsEveryDivisionsParameterBlock) {
  std::ofstream(dir_ / "run.yaml") << "repoRoot: corpus\n"
                                      "relPaths:\n"
                                      "- {division: Prolog, divisionId: p1, process: true,\n"
                                      "   model: m/model.xml, images: [A.yaml], standoff: [],\n"
                                      "   output: out/p1.xml}\n";
  const ProcessResult run = runFendo({"--config-file", "run.yaml", "--no-pairwise"}, dir_);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Validate configs ...\n===== Settings =====\ndivisionId: \"p1\"\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("comparePairwise: False\n"), std::string::npos);
  EXPECT_NE(run.out.find("model: \"" + fs::canonical(dir_).string() + "/corpus/m/model.xml\"\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("\nDONE\n"));
  EXPECT_TRUE(fs::is_directory(dir_ / "corpus" / "out"));
}

TEST_F(AppTest, LostStandardOutputFailsTheRun) {
  std::ofstream(dir_ / "run.yaml") << "repoRoot: corpus\n"
                                      "relPaths:\n"
                                      "- {division: Prolog, divisionId: p1, process: false,\n"
                                      "   model: m/model.xml, images: [], standoff: [], output: o.xml}\n";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"--config-file", "run.yaml"}}) {
    SCOPED_TRACE(args.front());
    const ProcessResult run = runFendo(args, dir_, "/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fendo: cannot write to standard output\n");
  }
}

TEST_F(AppTest, InternalErrorGoesToStandardError) {
  std::ofstream(dir_ / "run.yaml") << "repoRoot: ''\n"
                                      "relPaths:\n"
                                      "- {division: P, divisionId: p1, process: true, model: m,\n"
                                      "   images: [], standoff: [], output: o.xml}\n";
  const ProcessResult run = runFendo({"--config-file=run.yaml", "--log-level", " info "}, dir_);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "fendo: Invalid log level: ' info '\nRun with `--help` for usage info.\n");
  EXPECT_TRUE(run.out.ends_with("Validate configs ...\n")) << run.out;
}

}  // namespace
