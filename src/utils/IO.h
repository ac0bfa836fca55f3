// File and environment services: reading input files whole, whole-file and
// appending UTF-8 writes, the console encoding check, path resolution and the
// repository revision.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "utils/Result.h"

namespace fendo::utils {

/// Largest input file Fendo reads (1 GiB): far above any real transcription,
/// low enough that a runaway file cannot exhaust memory.
inline constexpr std::uint64_t kMaxInputFileBytes = std::uint64_t{1} << 30;

/// The whole content of the file at `path`, for every reader of input files.
/// The path is opened without blocking, so a FIFO cannot stall the open; the
/// open descriptor must be a regular file of at most kMaxInputFileBytes.
/// Anything else fails with the reason alone ("No such file or directory",
/// "not a regular file", ...), which each reader words into its own message.
[[nodiscard]] Result<std::string> readInputFile(const std::string& path);

/// Whether a failure reason of readInputFile says that no file is there.
[[nodiscard]] bool isMissingFileReason(std::string_view reason);
/// Whether a failure reason of readInputFile says that the path leads to no
/// file: none is there, or the path cannot lead to one (a part of it is no
/// folder, its links loop, it is too long). Any other reason is about a file
/// that is there but cannot be read.
[[nodiscard]] bool leadsToNoFile(std::string_view reason);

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

/// The character set of the environment's locale (LANG, LC_ALL, LC_CTYPE),
/// as nl_langinfo names it: "UTF-8", "ANSI_X3.4-1968", ...
std::string localeCodeset();

/// Fendo always writes UTF-8; when the locale's codeset is not "UTF-8" the
/// user is told so in three lines on `out` ("Beware: ...", "Trying ...",
/// "Done"); an empty codeset is named "undefined".
void verifyEncoding(std::ostream& out, std::string_view codeset);
/// verifyEncoding on standard output with the locale's codeset.
void verifyEncoding();

/// Resolves a configured path against `base`: an absolute path (leading "/")
/// is only made valid; a relative one is joined to the base, normalised
/// (repeated "/" collapsed, "." components dropped, ".." kept, a trailing "/"
/// kept) and made valid. Valid: an empty path becomes "_", a NUL becomes "_".
std::string absoluteFrom(std::string_view base, std::string_view path);

/// The directory in which a file lies: "." for a bare name, "/" for a file
/// at the root; separators at the end are dropped.
std::string directoryPart(std::string_view path);

/// The keys under which a path is compared with others: its absolute
/// spelling with symbolic links and ".." resolved (as far as the path exists,
/// and a link at its end followed also when its target does not exist yet),
/// and, for a file that exists, its device and inode. Two paths that share a
/// key name one file, so links, hard links and second spellings are caught.
[[nodiscard]] std::vector<std::string> fileKeys(const std::string& path);

/// fileKeys for many paths, each directory looked up on the file system
/// once: a path in a directory met before costs one lookup of its own, none
/// where the directory does not exist. What it found of a directory stays,
/// so one resolver serves the paths of one moment.
class PathResolver {
 public:
  [[nodiscard]] std::vector<std::string> keys(const std::string& path);

 private:
  /// A directory as the file system shows it.
  struct Place {
    enum class Kind { Found, Missing, Unknown };
    Kind kind = Kind::Unknown;
    // Found: its resolved spelling. Missing: that of the last directory
    // found, the rest of the text from `missingFrom` on kept as written.
    std::string path;
    std::size_t missingFrom = 0;
    bool directory = false;  // Found: a directory rather than a file
  };

  /// The resolved spelling of `path`, with the lstat of its last component
  /// where that exists; nothing where the walk cannot tell (a link at the
  /// end, a name "." or "..", a directory that cannot be searched).
  [[nodiscard]] std::optional<std::string> resolve(const std::string& path,
                                                   std::optional<struct stat>& info);
  [[nodiscard]] const Place& directory(std::string_view text);
  [[nodiscard]] static Place step(const Place& from, std::string_view component, std::size_t at);

  std::unordered_map<std::string, Place> directories_;
};

/// Paths by the files they name, each at the position in which it was added.
/// Every path is looked up on the file system when it is added, each
/// directory once (PathResolver), so paths are added at one moment.
class FileIndex {
 public:
  void add(const std::string& path);
  /// The positions of the added paths that name the file `path` names, ascending.
  [[nodiscard]] std::vector<std::size_t> find(const std::string& path) const;
  /// find for the path added at `position`: itself and every other spelling of its file.
  [[nodiscard]] std::vector<std::size_t> sameFile(std::size_t position) const;

 private:
  [[nodiscard]] std::vector<std::size_t> positionsOf(const std::vector<std::string>& keys) const;

  PathResolver resolver_;
  std::vector<std::vector<std::string>> keys_;
  std::unordered_multimap<std::string, std::size_t> byKey_;
};

/// The extension of the file name (the last component after "/"): from its
/// last "." to the end, the dot included; empty when the name has no dot.
std::string fileExtension(std::string_view path);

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

/// The variables that point git at a repository other than the one its
/// working directory lies in, as git itself lists them (rev-parse
/// --local-env-vars) and clears them for a command in another repository.
inline constexpr std::string_view kGitRepositoryVariables[] = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_CONFIG", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT",
    "GIT_OBJECT_DIRECTORY", "GIT_DIR", "GIT_WORK_TREE", "GIT_IMPLICIT_WORK_TREE", "GIT_GRAFT_FILE",
    "GIT_INDEX_FILE", "GIT_NO_REPLACE_OBJECTS", "GIT_REPLACE_REF_BASE", "GIT_PREFIX",
    "GIT_INTERNAL_SUPER_PREFIX", "GIT_SHALLOW_FILE", "GIT_COMMON_DIR"};

/// The revision that HEAD names in the git repository holding `path`: the
/// trimmed standard output of "git rev-parse HEAD" run in the file's
/// directory without kGitRepositoryVariables, so a hook's GIT_DIR cannot
/// name another repository; nothing when git fails or is not installed. Throws
/// InternalError when the directory cannot be entered or no process can be started.
std::optional<std::string> tryGitRevParseHEAD(const std::string& path);

}  // namespace fendo::utils
