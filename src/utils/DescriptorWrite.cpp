// Whole writes to open descriptors and the console streams.
#include "utils/DescriptorWrite.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

namespace fendo::utils {

namespace {

/// Waits until `fd` takes more; 0, or the errno of poll. A descriptor that
/// can never take more (its reader gone) is reported ready, and the write
/// that follows names the error.
int awaitRoom(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  // The timeout of -1 waits without limit. Only a signal repeats the wait; a hang-up or error
  // event makes poll return 1 and so ends the loop.
  while (::poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    // write may take only part of the text: of 10 bytes with 4 taken, the next round offers the
    // other 6.
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n >= 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    // Any other error ends the writing, and bytes taken in earlier rounds stay written.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (const int error = awaitRoom(fd)) return error;
  }
  return 0;
}

// With SIGPIPE blocked, a write to a pipe without a reader returns EPIPE and leaves the signal
// pending, where it can be removed before the old mask returns.
int writeAllWithoutSigpipe(int fd, std::string_view text) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &pipeSignal, &before);
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  // Pending standard signals do not queue, so an earlier SIGPIPE would merge with the new one.
  // Taking it back would then lose a signal that was not ours.
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  const int error = writeAll(fd, text);
  if (error == EPIPE && !pendingBefore) {
    // The signal this write raised is taken back before the mask is restored.
    const timespec noWait{};
    // The zero timeout takes the signal if it is there and never waits for it.
    while (::sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return error;
}

DescriptorBuffer::DescriptorBuffer(int fd, std::size_t capacity, bool lineWise)
    : fd_(fd), capacity_(capacity), lineWise_(lineWise) {
  pending_.reserve(capacity);
}

// A destructor cannot report a failure; a caller who needs the result must flush first and look at
// error().
DescriptorBuffer::~DescriptorBuffer() { (void)drain(); }

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  // An end-of-file argument asks for a flush without a character; not_eof turns it into a value
  // that means success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return drain() ? traits_type::not_eof(c) : c;
  const char ch = traits_type::to_char_type(c);
  pending_.push_back(ch);
  // The comparison is strict, so a capacity of 0 writes after a single byte, and a capacity of 4
  // at the fifth.
  const bool due = pending_.size() > capacity_ || (ch == '\n' && lineWise_);
  return !due || drain() ? c : traits_type::eof();
}

std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize size) {
  const std::string_view piece(text, static_cast<std::size_t>(size));
  pending_.append(piece);
  // A newline anywhere in the piece writes everything held, including text after the last line
  // end.
  const bool due = pending_.size() > capacity_ || (lineWise_ && piece.find('\n') != std::string_view::npos);
  return !due || drain() ? size : 0;
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

bool DescriptorBuffer::drain() {
  if (pending_.empty()) return true;
  const int error = writeAll(fd_, pending_);
  // The text is dropped even after a failure, so no later flush repeats a part that was already
  // written. error_ outlives later successful writes.
  pending_.clear();
  if (error != 0) error_ = error;
  return error == 0;
}

std::string standardOutputFailure(const std::ostream& out) {
  std::string message = "cannot write to standard output";
  const auto* buffer = dynamic_cast<const DescriptorBuffer*>(out.rdbuf());
  if (buffer != nullptr && buffer->error() != 0) {
    message += ": ";
    message += std::strerror(buffer->error());
  }
  return message;
}

void flushStandardOutput() {
  // std::cout and stdout can hold separate buffers while ConsoleStreams lives, so both are
  // flushed.
  std::cout.flush();
  std::fflush(stdout);
}

// The buffers are declared before the former pointers and are therefore complete when std::cout
// and std::cerr are switched to them.
ConsoleStreams::ConsoleStreams()
    : out_(1, BUFSIZ, ::isatty(1) == 1),
      err_(2, 0, false),
      formerOut_(std::cout.rdbuf(&out_)),
      formerErr_(std::cerr.rdbuf(&err_)) {}

ConsoleStreams::~ConsoleStreams() {
  // Flushing comes first, while the streams still point at these buffers. The members are
  // destroyed after this body, so the streams must have let go of them by then.
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(formerOut_);
  std::cerr.rdbuf(formerErr_);
}

}  // namespace fendo::utils
