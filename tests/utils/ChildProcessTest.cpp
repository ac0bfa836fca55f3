// Tests of child processes: arguments passed without a shell, the child's
// output captured alone, and how it ended.
#include "utils/ChildProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

#include "utils/InternalError.h"

namespace fendo::utils {
namespace {

TEST(ChildProcessTest, PassesArgumentsUnchangedWithoutAShell) {
  ChildProcess child(ChildSpec{{"printf", "[%s]", "a b", "'q\"", "$HOME;x", "*"}, "", true, false});
  ASSERT_EQ(child.startError(), 0);
  EXPECT_EQ(child.readOutput(), "[a b]['q\"][$HOME;x][*]");
  EXPECT_EQ(describeWaitStatus(child.wait()), "exit status 0");
}

// With Fendo's standard input and output closed, the pipe of the child
// would take their numbers: what Fendo printed would be read back as the
// child's output.
TEST(ChildProcessTest, CapturesOnlyTheChildsOutputWhenStandardStreamsAreClosed) {
  EXPECT_EXIT(
      {
        ::close(0);
        ::close(1);
        std::cout << "Fendo's own text\n";
        ChildProcess child(ChildSpec{{"printf", "abc"}, "", true, true});
        const bool own = child.readOutput() == "abc" && child.wait() == 0;
        std::_Exit(own ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ChildProcessTest, ReportsExitStatusSignalAndMissingProgram) {
  ChildProcess failing(ChildSpec{{"sh", "-c", "exit 3"}, "", false, false});
  EXPECT_EQ(describeWaitStatus(failing.wait()), "exit status 3");
  ChildProcess killed(ChildSpec{{"sh", "-c", "kill -KILL $$"}, "", false, false});
  EXPECT_EQ(describeWaitStatus(killed.wait()), "signal 9 (SIGKILL)");
  ChildProcess missing(ChildSpec{{"fendo-no-such-program"}, "", false, false});
  EXPECT_EQ(missing.startError(), ENOENT);
  EXPECT_THROW((void)ChildProcess(ChildSpec{{"printf", std::string("a\0b", 3)}, "", false, false}),
               InternalError);
}

}  // namespace
}  // namespace fendo::utils
