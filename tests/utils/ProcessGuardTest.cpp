// Closed standard streams and interrupting signals, each tried in a process
// of its own (a death test) so that the test runner keeps its own streams and
// signal dispositions.
#include "utils/ProcessGuard.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "utils/ChildProcess.h"
#include "utils/OutputFile.h"

namespace fendo::utils {
namespace {

namespace fs = std::filesystem;

using ProcessGuardTest = fendo::testing::TempDirTest;

TEST_F(ProcessGuardTest, ClosedStandardStreamsAreOpenedOnDevNull) {
  EXPECT_EXIT(
      {
        ::close(0);
        ::close(2);
        if (openClosedStandardStreams() != 0) std::_Exit(2);
        // Both are open again, and a file opened now takes a higher number.
        if (::fcntl(0, F_GETFD) < 0 || ::fcntl(2, F_GETFD) < 0 || ::write(2, "x", 1) != 1) std::_Exit(3);
        const int fd = ::open("/dev/null", O_RDONLY);
        std::_Exit(fd > 2 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

// The signal that a file grown past its limit raises stands in for the user's
// interrupt: it comes while the temporary file is being written, every time.
volatile sig_atomic_t interrupt = 0;
extern "C" void raiseInterrupt(int) {
  ::raise(interrupt);
}

TEST_F(ProcessGuardTest, AnInterruptedWriteLeavesNoTemporaryFile) {
  const std::string edition = writeFile("edition.xml", "the edition as it was\n");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          installInterruptHandlers();
          interrupt = signal;
          std::signal(SIGXFSZ, &raiseInterrupt);
          rlimit limit{};
          ::getrlimit(RLIMIT_FSIZE, &limit);
          limit.rlim_cur = 4096;
          ::setrlimit(RLIMIT_FSIZE, &limit);
          writeUtf8(edition, std::string(1 << 20, 'x'));
          std::_Exit(0);
        },
        ::testing::KilledBySignal(signal), "");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"edition.xml"});
    EXPECT_EQ(fendo::testing::readFile(edition), "the edition as it was\n");
  }
}

TEST_F(ProcessGuardTest, AnInterruptEndsTheRunningChildFirst) {
  const std::string pidFile = (dir_ / "child.pid").string();
  EXPECT_EXIT(
      {
        installInterruptHandlers();
        // The child interrupts its parent and then would run on for long,
        // away from the streams that the death test reads to their end.
        ChildProcess child(ChildSpec{
            {"sh", "-c", "echo $$ > \"$0\"; kill -TERM $PPID; exec sleep 1000 >/dev/null 2>&1", pidFile},
            "", false, false});
        (void)child.wait();
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  const pid_t child = std::stoi(fendo::testing::readFile(pidFile));
  // Ended and reaped before the parent died: no such process is left.
  const bool gone = ::kill(child, 0) != 0 && errno == ESRCH;
  EXPECT_TRUE(gone);
  if (!gone) ::kill(child, SIGKILL);
}

TEST_F(ProcessGuardTest, ASignalIgnoredAtStartStaysIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        installInterruptHandlers();
        ::raise(SIGHUP);
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace fendo::utils
