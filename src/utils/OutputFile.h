// Writing Fendo's outputs: whole files through a temporary file that is
// synced and renamed over them, devices and FIFOs written in place, held
// FIFOs, and files that a log is appended to line by line.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace fendo::utils {

/// An open descriptor, closed when it goes; also what input files are read through.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  /// Gives the descriptor up to the caller.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes the descriptor; false when closing reports an error.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

/// Follows the chain of symbolic links that begins at `path`: `target` gets
/// its end (possibly a file that does not exist yet), or `path` itself. Gives
/// 0, or the errno that stopped it with `target` at the last link reached.
/// A write lands at that end, and path resolution follows a link the same way.
[[nodiscard]] int followLinks(const std::string& path, std::string& target);

/// The FIFOs that the outputs of a run write in place, each opened at its
/// first write and held open until no later output of the run writes it, so
/// that a reader such as `cat all.fifo > all.xml` sees one stream from the
/// run's first write to its last, and the run holds no more FIFOs than it
/// must. A FIFO reached by several outputs or paths is opened once. The run
/// plans beforehand which of its steps (its divisions) writes each FIFO
/// last; a FIFO it did not plan for is held until the holder ends.
class HeldFifos {
 public:
  /// How long the open of a FIFO waits for its reader: one started just
  /// before Fendo may not have opened it yet.
  static constexpr std::chrono::milliseconds kReaderWait{5000};

  explicit HeldFifos(std::chrono::milliseconds readerWait = kReaderWait) : readerWait_(readerWait) {}
  HeldFifos(const HeldFifos&) = delete;
  HeldFifos& operator=(const HeldFifos&) = delete;
  ~HeldFifos();

  [[nodiscard]] bool empty() const { return fds_.empty(); }
  [[nodiscard]] std::chrono::milliseconds readerWait() const { return readerWait_; }
  /// The descriptor held open on the FIFO that `info` describes, or -1.
  [[nodiscard]] int find(const struct stat& info) const;
  /// Holds `fd`, open for writing on the FIFO that `info` describes, and
  /// gives the descriptor to write to: `fd`, or the one held already, in
  /// which case `fd` is closed.
  int hold(int fd, const struct stat& info);
  /// Plans that an output of step `step` writes the FIFO that `info`
  /// describes; the latest step planned for it is its last writer.
  void plan(const struct stat& info, std::size_t step);
  /// Closes every held FIFO that, as planned, no step after `step` writes;
  /// its reader then sees its end.
  void endStep(std::size_t step);

 private:
  using Key = std::pair<dev_t, ino_t>;
  std::chrono::milliseconds readerWait_;
  std::map<Key, int> fds_;
  std::map<Key, std::size_t> lastSteps_;
};

/// What a FIFO that an output writes at `path` is held under: its stat, when
/// the path leads to a FIFO that is not open as Fendo's own standard output
/// or error (those are written through the stream); nothing otherwise.
[[nodiscard]] std::optional<struct stat> heldFifoAt(const std::string& path);

/// How many more descriptors the process may open: its limit of open files
/// less those open now; nothing when there is no limit to speak of.
[[nodiscard]] std::optional<std::size_t> descriptorRoom();
/// The limit of open files (the soft RLIMIT_NOFILE); nothing when unlimited.
[[nodiscard]] std::optional<std::size_t> descriptorLimit();

/// Makes the file at `path` hold exactly `text`. A regular file (or a new
/// one) is written to a temporary file beside it, brought to the disk and
/// renamed over it, and the rename brought to the disk too, so neither an
/// interrupted run nor a power loss leaves half a file; a file that is
/// replaced keeps its permission bits, and a symbolic link stays a link and
/// its target is written instead. A path whose last component is empty, "."
/// or ".." names a folder and is refused. Any other file that exists (a
/// device, a FIFO) is written in place and never replaced; a FIFO without a
/// reader is waited on for `fifos.readerWait()` at most and is left open in
/// `fifos`. A path that names the file open as Fendo's own standard output
/// or error is written through that stream, after what Fendo has written
/// there. Throws InternalError naming the path when it cannot be written,
/// also when the file exists and the user may not write it. `sync` is
/// fsync(2) but for tests: it is given the temporary file before the
/// rename, then its folder.
void writeUtf8(const std::string& path, std::string_view text, HeldFifos& fifos,
               int (*sync)(int) = &::fsync);
/// The same for a text given in pieces, written one after another.
void writeUtf8(const std::string& path, std::span<const std::string> pieces, HeldFifos& fifos,
               int (*sync)(int) = &::fsync);
/// writeUtf8 with a FIFO closed again once the text is written.
void writeUtf8(const std::string& path, std::string_view text);
void writeUtf8(const std::string& path, std::span<const std::string> pieces);
/// Whether writeUtf8 and a log write into the existing file that `path`
/// names as it stands, replacing and deleting nothing: a device, a FIFO, a
/// socket, or the file open as Fendo's own standard output or error.
[[nodiscard]] bool writtenInPlace(const std::string& path);

/// Why a write may not replace the existing file `target`: 0 when it may (or
/// when there is no such file), else the errno of `mayWrite(target, W_OK)`.
/// A rename replaces a file whatever its mode, so the user's right to write
/// the file itself is asked for; `mayWrite` is access(2) but for tests.
[[nodiscard]] int replaceRefusal(const std::string& target,
                                 int (*mayWrite)(const char*, int) = &::access);

/// A file that texts are appended to one call at a time, as a division's
/// log is written line by line. Each text goes out with one write, so it is
/// in the file when the call returns. A regular file is opened and closed
/// for every text, never through a symbolic link that was not there at
/// restart; a device or FIFO is opened at the first text and kept open to
/// the end (a FIFO in `fifos` when given, which must outlive the file, as
/// long as that holder keeps it), and a FIFO without a reader by then is
/// waited on as writeUtf8 waits. Errors throw InternalError naming the path.
class AppendedFile {
 public:
  explicit AppendedFile(std::string path, HeldFifos* fifos = nullptr);
  AppendedFile(const AppendedFile&) = delete;
  AppendedFile& operator=(const AppendedFile&) = delete;
  ~AppendedFile();

  /// Readies the path for texts that replace what it held: a regular file is
  /// deleted, the target of a symbolic link emptied (a dangling link's target
  /// is created by the first text), and a device, a FIFO, a directory or the
  /// file open as Fendo's own standard output or error is left as it is.
  void restart();
  /// Appends `text`, creating a regular file that does not exist.
  void append(std::string_view text);

 private:
  std::string path_;            // as given: messages name it
  std::string target_;          // what is opened: the path, or the end of its links
  bool throughLinks_ = false;   // target_ is a link to a device or FIFO, followed
  int linkError_ = 0;           // the path's links cannot be followed: why
  int fd_ = -1;                 // the open device, FIFO or standard stream
  bool ownsFd_ = false;         // a device's: a FIFO's belongs to its holder
  HeldFifos ownFifos_;          // a FIFO's holder when none is given
  HeldFifos* fifos_;
};

/// Appends `text` to the file at `path` as one AppendedFile that was not
/// restarted does.
void appendUtf8(const std::string& path, std::string_view text);

}  // namespace fendo::utils
