// How child processes are started, read and waited for.
#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fendo::utils {

/// How a child process is started. It never goes through a shell: the
/// program (argv[0], looked up on PATH) gets exactly these arguments, and
/// Fendo's environment but the variables named in `withoutVariables`.
struct ChildSpec {
  std::vector<std::string> argv;
  std::string directory;       // where it runs; empty: Fendo's own directory
  bool captureOutput = false;  // standard output read by Fendo, else shared with it
  bool discardErrors = false;  // standard error to /dev/null, else shared with it
  std::span<const std::string_view> withoutVariables = {};
};

/// A child process, started with standard input from /dev/null once Fendo's
/// own standard output is flushed; waited for at the latest when destroyed.
/// An interrupt of Fendo ends the child that it is running (ProcessGuard.h).
class ChildProcess {
 public:
  /// Starts the child. A program that is missing or cannot be executed gives
  /// a child that never ran (startError); an argument holding NUL, or any
  /// other failure to start, throws InternalError.
  explicit ChildProcess(const ChildSpec& spec);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  /// The errno of a start that failed; 0 for a running child.
  [[nodiscard]] int startError() const { return startError_; }
  /// All that the child writes to its captured standard output.
  [[nodiscard]] std::string readOutput();
  /// Waits until the child has ended and gives its wait status (as waitpid).
  int wait();

 private:
  /// The wait status of the ended child, which is then reaped; nothing
  /// (errno set) when it cannot be waited for.
  std::optional<int> reap();

  pid_t pid_ = -1;
  int output_ = -1;
  int startError_ = 0;
  std::optional<int> status_;
};

/// "exit status N" or "signal N" (with the signal's name) of a wait status.
[[nodiscard]] std::string describeWaitStatus(int status);

}  // namespace fendo::utils
