// End-to-end tests of the fendo program: help, version, refused command
// lines and the run-parameter step, checked on its output and exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

using fendo::testing::ProcessResult;
using fendo::testing::readFile;
using fendo::testing::runFendo;

using AppTest = fendo::testing::TempDirTest;

TEST_F(AppTest, HelpIsTheGoldenTextAndAnEmptyLine) {
  const std::string golden = readFile(fs::path(FENDO_TEST_DATA) / "cli" / "help.txt");
  // Help wins over whatever else is given: the version flag bundled with it, an unknown option, a
  // stray argument and an invalid log level. It can also be shortened to "--h".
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
  // "--vers" is enough to select the version, and the invalid log level does not matter because
  // the run ends before it would be refused.
  const ProcessResult run = runFendo({"--vers", "--log-level", "Loud"}, dir_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "fendo-1.10.2\n");
}

TEST_F(AppTest, RefusedCommandLineFailsTheRun) {
  // "--col" is the beginning of both collate options named below, so it cannot be resolved to one
  // of them.
  const ProcessResult run = runFendo({"--col"}, dir_);
  EXPECT_EQ(run.exitCode, 1);
  const std::string failure =
      "ERROR processing configs and runtime arguments\n"
      "Runtime args could not be processed completely:\n"
      "errors:\n"
      "option `--col' is ambiguous; could be one of:\n"
      "    --collatex=Algorithm  Use CollateX with specified algorithm\n"
      "    --collat              Do collate (default)\n\n";
  // The failure goes to standard output and is expected twice: first under the step in which it
  // happened, then again in the closing summary.
  EXPECT_NE(run.out.find("=================================\nProcess runtime args ...\n" +
                         failure + "\n=================================\nTime elapsed: "),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("FAILED with 1 errors and 0 warnings\n\nError 1:\n" + failure +
                                "\n"))
      << run.out;
}

TEST_F(AppTest, LogsEveryDivisionsParameterBlock) {
  // The model file is deliberately never created. The run therefore gets through the parameter
  // step, logs the settings, and then fails when it reads the model.
  std::ofstream(dir_ / "run.yaml") << "repoRoot: corpus\n"
                                      "relPaths:\n"
                                      "- {division: Prolog, divisionId: p1, process: true,\n"
                                      "   model: m/model.xml, images: [A.yaml], standoff: [],\n"
                                      "   output: out/p1.xml}\n";
  const ProcessResult run = runFendo({"--config-file", "run.yaml", "--no-pairwise"}, dir_);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.out.find("Validate configs ...\n---------------------------------\np1 = Prolog\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Info: ===== Settings =====\ndivisionId: \"p1\"\n"), std::string::npos);
  EXPECT_NE(run.out.find("comparePairwise: False\n"), std::string::npos);
  // The relative repoRoot is resolved against the directory of the run, and the expected path has
  // symbolic links resolved, hence fs::canonical.
  EXPECT_NE(run.out.find("model: \"" + fs::canonical(dir_).string() + "/corpus/m/model.xml\"\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Fail: ERROR reading model file '" + fs::canonical(dir_).string() +
                         "/corpus/m/model.xml':\n"),
            std::string::npos)
      << run.out;
  // The directory for the output is made although the division failed on its model.
  EXPECT_TRUE(fs::is_directory(dir_ / "corpus" / "out"));
}

// A configuration whose one division is skipped: the run writes only console text.
constexpr std::string_view kSkippedDivision =
    "repoRoot: corpus\n"
    "relPaths:\n"
    "- {division: Prolog, divisionId: p1, process: false,\n"
    "   model: m/model.xml, images: [], standoff: [], output: o.xml}\n";

TEST_F(AppTest, LostStandardOutputFailsTheRun) {
  std::ofstream(dir_ / "run.yaml") << kSkippedDivision;
  // Standard output is captured in a file that is the full device.
  const fs::path full = dir_ / "full";
  fs::create_directories(full);
  // Every write to /dev/full fails with "No space left on device". The link has to be called
  // stdout.txt, the name under which the output is captured in the directory passed as the last
  // argument.
  fs::create_symlink("/dev/full", full / "stdout.txt");
  // Covers the texts printed straight from the command line as well as a normal run, which must
  // also notice the loss and exit with 1.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"--config-file", "run.yaml"}}) {
    SCOPED_TRACE(args.front());
    const ProcessResult run = runFendo(args, dir_, full);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fendo: cannot write to standard output: No space left on device\n");
  }
}

// A parent that ignores SIGPIPE and whose pipe's reader has left: Fendo's
// standard output fails with the reason, at the first console text or at
// the end of the run.
TEST_F(AppTest, StandardOutputThatCannotBeWrittenGivesItsReason) {
  std::ofstream(dir_ / "run.yaml") << kSkippedDivision;
  for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {"--config-file", "run.yaml"}}) {
    SCOPED_TRACE(args.front());
    int pipe[2];
    // The read end is closed before the program starts, so its writes fail from the beginning and
    // not by chance of timing. O_CLOEXEC keeps the original descriptors from staying open in the
    // started program.
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ::close(pipe[0]);
    // By default SIGPIPE would end the process before it could say anything. Ignored, it lets the
    // write fail with "Broken pipe", which can then be reported.
    const pid_t fendo = fendo::testing::startFendo(args, dir_, dir_, {}, {.output = pipe[1], .ignoreSigpipe = true});
    ::close(pipe[1]);
    const ProcessResult run = fendo::testing::finishFendo(fendo, dir_);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "fendo: cannot write to standard output: Broken pipe\n");
  }
}

TEST_F(AppTest, InternalErrorGoesToStandardError) {
  std::ofstream(dir_ / "run.yaml") << "repoRoot: ''\n"
                                      "relPaths:\n"
                                      "- {division: P, divisionId: p1, process: true, model: m,\n"
                                      "   images: [], standoff: [], output: o.xml}\n";
  // The log level is compared with its blanks, so " info " is refused. The message goes to
  // standard error, and standard output stops right after the heading of the validation step.
  const ProcessResult run = runFendo({"--config-file=run.yaml", "--log-level", " info "}, dir_);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "fendo: Invalid log level: ' info '\nRun with `--help` for usage info.\n");
  EXPECT_TRUE(run.out.ends_with("Validate configs ...\n")) << run.out;
}

}  // namespace
