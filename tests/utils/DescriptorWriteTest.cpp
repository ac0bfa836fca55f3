// Tests of whole writes to descriptors: signals, full and non-blocking pipes,
// the signal state around a write without SIGPIPE, and the console buffer.
#include "utils/DescriptorWrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace fendo::utils {
namespace {

using namespace std::chrono_literals;
using fendo::testing::readSlowly;

/// A pipe, both ends closed at the end; the write end non-blocking when asked.
class Pipe {
 public:
  explicit Pipe(bool nonBlocking = false) {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    if (nonBlocking && fds_[1] >= 0) ::fcntl(fds_[1], F_SETFL, ::fcntl(fds_[1], F_GETFL) | O_NONBLOCK);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    closeReadEnd();
    closeWriteEnd();
  }
  bool ok() const { return fds_[0] >= 0; }
  int readEnd() const { return fds_[0]; }
  int writeEnd() const { return fds_[1]; }
  void closeReadEnd() { closeEnd(0); }
  void closeWriteEnd() { closeEnd(1); }

 private:
  void closeEnd(int end) {
    if (fds_[end] >= 0) ::close(fds_[end]);
    fds_[end] = -1;
  }
  int fds_[2];
};

/// Many times what a pipe holds, no line like the next.
std::string longText() {
  std::string text;
  for (int line = 0; text.size() < (std::size_t{1} << 20); ++line) text += "line " + std::to_string(line) + "\n";
  return text;
}

/// Reads the pipe slowly on a thread of its own until the writer closes it.
class SlowReader {
 public:
  /// The thread starts with `blocked` held back, so such signals reach the writer.
  explicit SlowReader(int fd, int blocked = 0) {
    sigset_t signals, former;
    sigemptyset(&signals);
    if (blocked != 0) sigaddset(&signals, blocked);
    ::pthread_sigmask(SIG_BLOCK, &signals, &former);
    thread_ = std::thread([this, fd] { text_ = readSlowly(fd, 50ms); });
    ::pthread_sigmask(SIG_SETMASK, &former, nullptr);
  }
  std::string text() {
    thread_.join();
    return text_;
  }

 private:
  std::string text_;
  std::thread thread_;
};

/// Counts `Signal` while it lives, with a handler installed without
/// SA_RESTART, so that a blocked write or poll it meets ends early (EINTR).
/// At its end a signal still pending is taken back and the former handler
/// returns, so none reaches the default action.
template <int Signal>
class CountedSignal {
 public:
  CountedSignal() {
    struct sigaction counting {};
    counting.sa_handler = [](int) { count_ = count_ + 1; };
    sigemptyset(&counting.sa_mask);
    installed_ = ::sigaction(Signal, &counting, &former_) == 0;
  }
  CountedSignal(const CountedSignal&) = delete;
  CountedSignal& operator=(const CountedSignal&) = delete;
  ~CountedSignal() {
    sigset_t signal, mask;
    sigemptyset(&signal);
    sigaddset(&signal, Signal);
    ::pthread_sigmask(SIG_BLOCK, &signal, &mask);
    const timespec noWait{};
    while (::sigtimedwait(&signal, nullptr, &noWait) >= 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    if (installed_) ::sigaction(Signal, &former_, nullptr);
  }
  bool installed() const { return installed_; }
  static int count() { return count_; }
  static void reset() { count_ = 0; }

 private:
  static inline volatile sig_atomic_t count_ = 0;
  struct sigaction former_ {};
  bool installed_ = false;
};

// A signal whose handler was installed without SA_RESTART ends a blocked
// write or poll early (EINTR); the writer goes on, whether its pipe blocks
// or was made non-blocking by its owner and must be waited on.
TEST(DescriptorWrite, EveryByteArrivesThroughSignalsAndFullPipes) {
  const CountedSignal<SIGALRM> interruptions;
  ASSERT_TRUE(interruptions.installed());
  const std::string text = longText();
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    Pipe pipe(nonBlocking);
    ASSERT_TRUE(pipe.ok());
    SlowReader reader(pipe.readEnd(), SIGALRM);
    interruptions.reset();
    const itimerval everyMillisecond{{0, 1000}, {0, 1000}};
    ::setitimer(ITIMER_REAL, &everyMillisecond, nullptr);
    const int error = writeAll(pipe.writeEnd(), text);
    const itimerval stop{};
    ::setitimer(ITIMER_REAL, &stop, nullptr);
    pipe.closeWriteEnd();
    EXPECT_EQ(error, 0) << std::strerror(error);
    EXPECT_TRUE(reader.text() == text);
    EXPECT_GT(interruptions.count(), 0);
  }
}

// The write that turns SIGPIPE into EPIPE blocks it only while it writes:
// the mask, and a SIGPIPE that was pending, are as they were afterwards,
// and the signal the write itself raised never reaches the process.
TEST(DescriptorWrite, TheWriteWithoutSigpipeLeavesTheSignalStateAsItFoundIt) {
  // A SIGPIPE that reached the process would be counted, not end it.
  const CountedSignal<SIGPIPE> pipeSignals;
  ASSERT_TRUE(pipeSignals.installed());
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t original;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &original);

  struct Case {
    std::string name;
    bool blocked;     // SIGPIPE blocked before the write
    bool pending;     // and one pending
    bool readerGone;  // the pipe has no reader
    int error;
  };
  const Case cases[] = {
      {"a reader", false, false, false, 0},
      {"no reader", false, false, true, EPIPE},
      {"no reader, SIGPIPE blocked", true, false, true, EPIPE},
      {"no reader, a SIGPIPE pending", true, true, true, EPIPE},
      {"a reader, a SIGPIPE pending", true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    ASSERT_TRUE(pipe.ok());
    if (c.readerGone) pipe.closeReadEnd();
    ::pthread_sigmask(c.blocked ? SIG_BLOCK : SIG_UNBLOCK, &pipeSignal, nullptr);
    if (c.pending) ::raise(SIGPIPE);
    pipeSignals.reset();

    EXPECT_EQ(writeAllWithoutSigpipe(pipe.writeEnd(), "text"), c.error);
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGPIPE) == 1, c.blocked);
    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE) == 1, c.pending);
    EXPECT_EQ(pipeSignals.count(), 0);

    // Whatever is pending is taken back before the next case.
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const timespec noWait{};
    while (::sigtimedwait(&pipeSignal, nullptr, &noWait) >= 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &original, nullptr);
  }
}

// The console's buffer: what it holds goes out when full, at a line's end
// when it writes to a terminal, and on a flush; unbuffered, at once. Through
// a non-blocking pipe that is read slowly nothing is lost.
TEST(DescriptorWrite, AConsoleBufferWritesWhenDueAndLosesNothing) {
  struct Case {
    std::string name;
    std::size_t capacity;
    bool lineWise;
    std::string beforeFlush;  // what the pipe holds before the flush
  };
  const Case cases[] = {
      {"gathered", BUFSIZ, false, ""},
      {"line by line", BUFSIZ, true, "one\ntwo\n"},
      {"unbuffered", 0, false, "one\ntwo\nthr"},
      {"full", 6, false, "one\ntwo"},
  };
  // What the pipe holds, read without waiting.
  const auto held = [](int fd) {
    char page[64];
    const ssize_t n = ::read(fd, page, sizeof page);
    return std::string(page, n > 0 ? static_cast<std::size_t>(n) : 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe(true);
    ASSERT_TRUE(pipe.ok());
    ::fcntl(pipe.readEnd(), F_SETFL, O_NONBLOCK);
    DescriptorBuffer buffer(pipe.writeEnd(), c.capacity, c.lineWise);
    std::ostream out(&buffer);
    out << "one\ntwo" << '\n' << "thr";
    const std::string before = held(pipe.readEnd());
    EXPECT_EQ(before, c.beforeFlush);
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(before + held(pipe.readEnd()), "one\ntwo\nthr");
  }

  const std::string text = longText();
  Pipe pipe(true);
  ASSERT_TRUE(pipe.ok());
  SlowReader reader(pipe.readEnd());
  {
    DescriptorBuffer buffer(pipe.writeEnd(), BUFSIZ, false);
    std::ostream out(&buffer);
    for (std::size_t at = 0; at < text.size(); at += 1000) out << text.substr(at, 1000);
    EXPECT_TRUE(out.flush());
  }
  pipe.closeWriteEnd();
  EXPECT_TRUE(reader.text() == text);
}

// A write that fails fails the stream and keeps its reason, which the
// message of lost console text gives; a stream of another kind, or one that
// has not failed, gives none.
TEST(DescriptorWrite, AFailedConsoleWriteKeepsItsReason) {
  struct Case {
    std::string name;
    bool readerGone;  // the pipe's reader has left: EPIPE, as SIGPIPE is ignored
    std::string message;
  };
  const Case cases[] = {
      {"a reader", false, "cannot write to standard output"},
      {"the reader gone", true, "cannot write to standard output: Broken pipe"},
  };
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction former {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &former), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    ASSERT_TRUE(pipe.ok());
    if (c.readerGone) pipe.closeReadEnd();
    DescriptorBuffer buffer(pipe.writeEnd(), 0, false);
    std::ostream out(&buffer);
    out << "text";
    EXPECT_EQ(!out, c.readerGone);
    EXPECT_EQ(buffer.error(), c.readerGone ? EPIPE : 0);
    EXPECT_EQ(standardOutputFailure(out), c.message);
  }
  ::sigaction(SIGPIPE, &former, nullptr);
  std::ostringstream other;
  other.setstate(std::ios::badbit);
  EXPECT_EQ(standardOutputFailure(other), "cannot write to standard output");
}

}  // namespace
}  // namespace fendo::utils
