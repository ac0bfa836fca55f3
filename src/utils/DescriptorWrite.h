// Whole writes to open descriptors, and Fendo's console text written the
// same way: a signal or a full non-blocking pipe never cuts a text short.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <streambuf>
#include <string>
#include <string_view>

namespace fendo::utils {

/// Writes all of `text` to `fd`; 0, or the errno that stopped it. A write
/// that a signal interrupts is made again, and a descriptor that takes
/// nothing more for now (a full pipe its owner made non-blocking) is waited
/// on until it does.
[[nodiscard]] int writeAll(int fd, std::string_view text);

/// writeAll for a pipe or a device: a reader that has gone away is the
/// error EPIPE, not a SIGPIPE that would end Fendo without a word. The
/// signal mask is as it was found afterwards, and a SIGPIPE that was pending
/// before stays pending.
[[nodiscard]] int writeAllWithoutSigpipe(int fd, std::string_view text);

/// A stream buffer that writes to a descriptor with writeAll. Texts are
/// gathered and written once `capacity` bytes are held, at the end of each
/// line when `lineWise` (as a terminal is written), and on every flush; a
/// capacity of 0 writes each text at once. A failed write fails the stream,
/// and its reason is kept.
class DescriptorBuffer final : public std::streambuf {
 public:
  DescriptorBuffer(int fd, std::size_t capacity, bool lineWise);
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
  ~DescriptorBuffer() override;

  /// The errno of the last write that failed; 0 while none has.
  [[nodiscard]] int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize size) override;
  int sync() override;

 private:
  /// Writes what is held; false when the write failed.
  bool drain();

  int fd_;
  std::size_t capacity_;
  bool lineWise_;
  // Held here rather than in a put area, so that every character passes
  // overflow and a line's end is seen.
  std::string pending_;
  int error_ = 0;
};

/// The message of console text that could not be written to `out`:
/// "cannot write to standard output", and ": " with the reason when `out`
/// writes through a DescriptorBuffer that met one.
[[nodiscard]] std::string standardOutputFailure(const std::ostream& out);

/// Fendo's own standard output, written out now: text that goes to the
/// same console or file by another way must not overtake it.
void flushStandardOutput();

/// Fendo's console text: while it lives, std::cout writes to descriptor 1
/// and std::cerr to descriptor 2 through DescriptorBuffers, standard output
/// gathered as the C library would (line by line to a terminal), standard
/// error unbuffered. A parent that hands Fendo a non-blocking pipe then gets
/// every byte however slowly it reads.
class ConsoleStreams {
 public:
  ConsoleStreams();
  ConsoleStreams(const ConsoleStreams&) = delete;
  ConsoleStreams& operator=(const ConsoleStreams&) = delete;
  /// Flushes both streams and gives them their former buffers back.
  ~ConsoleStreams();

 private:
  DescriptorBuffer out_;
  DescriptorBuffer err_;
  std::streambuf* formerOut_;
  std::streambuf* formerErr_;
};

}  // namespace fendo::utils
