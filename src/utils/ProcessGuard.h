// What keeps Fendo's files whole however its process is started or ended:
// standard streams that were closed at start, and the interrupting signals
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT), which remove the temporary file being
// written and end the child being waited for before the process dies.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace fendo::utils {

/// Opens /dev/null on every one of descriptors 0, 1 and 2 that is closed, so
/// that no file or pipe opened later can take a standard stream's number and
/// receive what is meant for the console. Run first thing in main. Gives 0,
/// or the errno of /dev/null that cannot be opened.
[[nodiscard]] int openClosedStandardStreams() noexcept;

/// Installs the handler of the four interrupting signals, once, at start-up.
/// A signal that is ignored at start (a shell's background job) stays
/// ignored. The handler removes the noted temporary file, ends the noted
/// child (SIGTERM, then waits for it) and then dies of the signal itself, so
/// that a shell sees the status 128 + its number.
void installInterruptHandlers();

/// Holds back the four interrupting signals while it lives: a step that must
/// not be cut in two (a file created and noted, a child started and noted)
/// runs inside one, and a signal that came meanwhile arrives at its end.
class InterruptBlock {
 public:
  InterruptBlock() noexcept;
  InterruptBlock(const InterruptBlock&) = delete;
  InterruptBlock& operator=(const InterruptBlock&) = delete;
  ~InterruptBlock();

  /// The signal mask from before the block, for a child to start with.
  [[nodiscard]] const sigset_t& previousMask() const { return previous_; }

 private:
  sigset_t previous_;
};

/// Notes the temporary file being written, for the handler to remove; a path
/// too long for any file is not noted. Call inside an InterruptBlock.
void noteTempFile(const char* path) noexcept;
/// Forgets the noted temporary file once it is renamed or removed. Call
/// inside an InterruptBlock.
void forgetTempFile() noexcept;

/// Notes the child process being run, for the handler to end; the latest
/// child wins. Call inside an InterruptBlock.
void noteChild(pid_t pid) noexcept;
/// Forgets `pid` once it is reaped (a child noted after it stays noted).
/// Call inside an InterruptBlock.
void forgetChild(pid_t pid) noexcept;

}  // namespace fendo::utils
