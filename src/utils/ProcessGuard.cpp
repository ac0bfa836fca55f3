// Closed standard streams and interrupting signals.
#include "utils/ProcessGuard.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace fendo::utils {

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t interruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kInterrupts) sigaddset(&set, signal);
  return set;
}

// What the handler cleans up. Written only while the signals are held back,
// so the handler never sees half a path.
char tempFile[PATH_MAX];
volatile sig_atomic_t haveTempFile = 0;
volatile sig_atomic_t child = 0;
static_assert(sizeof(pid_t) <= sizeof(sig_atomic_t), "a process id must fit where the handler reads it");

extern "C" void onInterrupt(int signal) {
  // Only async-signal-safe calls from here on.
  if (haveTempFile != 0) ::unlink(tempFile);
  const pid_t running = child;
  if (running > 0 && ::kill(running, SIGTERM) == 0) {
    while (::waitpid(running, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, signal);
  ::sigprocmask(SIG_UNBLOCK, &self, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the signal's default action ends the process
}

}  // namespace

int openClosedStandardStreams() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, as the ones below it are open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return errno;
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return 0;
}

void installInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = &onInterrupt;
  // One cleanup at a time: the other signals wait until the process is gone.
  action.sa_mask = interruptSet();
  for (const int signal : kInterrupts) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

InterruptBlock::InterruptBlock() noexcept {
  const sigset_t set = interruptSet();
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

InterruptBlock::~InterruptBlock() {
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void noteTempFile(const char* path) noexcept {
  const std::size_t length = std::strlen(path);
  if (length >= sizeof tempFile) return;
  std::memcpy(tempFile, path, length + 1);
  std::atomic_signal_fence(std::memory_order_release);
  haveTempFile = 1;
}

void forgetTempFile() noexcept {
  haveTempFile = 0;
}

void noteChild(pid_t pid) noexcept {
  child = pid;
}

void forgetChild(pid_t pid) noexcept {
  if (child == pid) child = 0;
}

}  // namespace fendo::utils
