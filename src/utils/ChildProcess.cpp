// Child processes: started without a shell, read and waited for.
#include "utils/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "utils/DescriptorWrite.h"
#include "utils/InternalError.h"
#include "utils/ProcessGuard.h"
#include "utils/Text.h"

extern char** environ;

namespace fendo::utils {

namespace {

void checkSpawnSetup(int rc) {
  if (rc != 0) throw InternalError(std::string("cannot prepare a child process: ") + std::strerror(rc));
}

/// A setting of posix_spawn, made and freed with its pair of functions.
template <typename T, int (*init)(T*), int (*destroy)(T*)>
class SpawnSetting {
 public:
  SpawnSetting() {
    if (init(&value_) != 0) throw InternalError("cannot prepare a child process");
  }
  SpawnSetting(const SpawnSetting&) = delete;
  SpawnSetting& operator=(const SpawnSetting&) = delete;
  ~SpawnSetting() { destroy(&value_); }
  T* get() { return &value_; }

 private:
  T value_;
};

using SpawnActions =
    SpawnSetting<posix_spawn_file_actions_t, &posix_spawn_file_actions_init, &posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnSetting<posix_spawnattr_t, &posix_spawnattr_init, &posix_spawnattr_destroy>;

/// `fd` moved above the standard streams: a pipe end that took the number of
/// a closed standard stream would mix the child's output with Fendo's own.
int aboveStandardStreams(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

}  // namespace

ChildProcess::ChildProcess(const ChildSpec& spec) {
  if (spec.argv.empty()) throw InternalError("cannot start a child process without a program");
  for (const std::string& arg : spec.argv) {
    if (arg.find('\0') != std::string::npos) {
      throw InternalError("cannot start " + spec.argv[0] + ": an argument holds NUL: " + showText(arg));
    }
  }
  if (spec.directory.find('\0') != std::string::npos) {
    throw InternalError("cannot start " + spec.argv[0] + " in " + showText(spec.directory) +
                        ": invalid path");
  }
  int pipeFds[2] = {-1, -1};
  if (spec.captureOutput) {
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
      throw InternalError("cannot start " + spec.argv[0] + ": " + std::strerror(errno));
    }
    pipeFds[0] = aboveStandardStreams(pipeFds[0]);
    pipeFds[1] = aboveStandardStreams(pipeFds[1]);
    if (pipeFds[0] < 0 || pipeFds[1] < 0) {
      const int error = errno;
      for (const int fd : pipeFds) {
        if (fd >= 0) ::close(fd);
      }
      throw InternalError("cannot start " + spec.argv[0] + ": " + std::strerror(error));
    }
  }
  output_ = pipeFds[0];
  const int writeEnd = pipeFds[1];
  try {
    SpawnActions actions;
    checkSpawnSetup(posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0));
    if (spec.captureOutput) checkSpawnSetup(posix_spawn_file_actions_adddup2(actions.get(), writeEnd, 1));
    if (spec.discardErrors) {
      checkSpawnSetup(posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0));
    }
    if (!spec.directory.empty()) {
      checkSpawnSetup(posix_spawn_file_actions_addchdir_np(actions.get(), spec.directory.c_str()));
    }
    std::vector<char*> argv;
    argv.reserve(spec.argv.size() + 1);
    for (const std::string& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string_view entry(*variable);
      const std::string_view name = entry.substr(0, entry.find('='));
      if (std::ranges::find(spec.withoutVariables, name) == spec.withoutVariables.end()) {
        environment.push_back(*variable);
      }
    }
    environment.push_back(nullptr);
    // The child's output must not overtake what Fendo has written so far.
    flushStandardOutput();
    // Started and noted in one step, so an interrupt always finds the child;
    // the child itself starts with the signals as they were.
    const InterruptBlock block;
    SpawnAttributes attributes;
    checkSpawnSetup(posix_spawnattr_setsigmask(attributes.get(), &block.previousMask()));
    checkSpawnSetup(posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK));
    const int spawned =
        posix_spawnp(&pid_, argv[0], actions.get(), attributes.get(), argv.data(), environment.data());
    if (spawned == 0) {
      noteChild(pid_);
    } else {
      pid_ = -1;
      // A missing program (or one that cannot run) is a failing child, as a
      // shell would report it with exit code 127.
      if (spawned != ENOENT && spawned != EACCES && spawned != ENOEXEC && spawned != ENOTDIR) {
        throw InternalError("cannot start " + spec.argv[0] + ": " + std::strerror(spawned));
      }
      startError_ = spawned;
    }
  } catch (...) {
    if (writeEnd >= 0) ::close(writeEnd);
    if (output_ >= 0) ::close(output_);
    output_ = -1;
    throw;
  }
  if (writeEnd >= 0) ::close(writeEnd);
}

ChildProcess::~ChildProcess() {
  if (output_ >= 0) ::close(output_);
  if (pid_ > 0 && !status_) (void)reap();
}

std::string ChildProcess::readOutput() {
  std::string output;
  if (output_ < 0) return output;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(output_);
  output_ = -1;
  return output;
}

int ChildProcess::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) throw InternalError("waiting for a child process that never ran");
  const std::optional<int> status = reap();
  if (!status) throw InternalError(std::string("cannot wait for a child process: ") + std::strerror(errno));
  status_ = status;
  return *status;
}

std::optional<int> ChildProcess::reap() {
  // Waited for without reaping first: until it is reaped (and forgotten in
  // one step) its number cannot pass to another process that an interrupt
  // would then end.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return std::nullopt;
  }
  const InterruptBlock block;
  int status = 0;
  const pid_t reaped = ::waitpid(pid_, &status, 0);
  const int error = errno;
  forgetChild(pid_);
  if (reaped < 0) {
    errno = error;
    return std::nullopt;
  }
  return status;
}

std::string describeWaitStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = sigabbrev_np(signal);
    return "signal " + std::to_string(signal) + (name != nullptr ? std::string(" (SIG") + name + ")" : "");
  }
  return "wait status " + std::to_string(status);
}

}  // namespace fendo::utils
