// File and environment services.
#include "utils/IO.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "utils/DescriptorWrite.h"
#include "utils/InternalError.h"
#include "utils/ProcessGuard.h"
#include "utils/Text.h"

extern char** environ;

namespace fendo::utils {

namespace {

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

std::string tooLargeReason() {
  return "larger than " + std::to_string(kMaxInputFileBytes >> 30) + " GiB";
}

}  // namespace

Result<std::string> readInputFile(const std::string& path) {
  using Out = Result<std::string>;
  // A NUL would make the C library open a different, shorter path.
  if (path.find('\0') != std::string::npos) return Out::failure(std::strerror(ENOENT));
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return Out::failure(std::strerror(errno));
  // Checked on the open descriptor, so the path cannot be swapped in between.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Out::failure(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Out::failure("not a regular file");
  const auto announced = static_cast<std::uint64_t>(info.st_size);
  if (announced > kMaxInputFileBytes) return Out::failure(tooLargeReason());

  // Read to the end whatever the size said: a file may grow while it is read,
  // and some regular files (under /proc) announce no size at all.
  std::string content(static_cast<std::size_t>(announced) + 1, '\0');
  std::size_t used = 0;
  while (true) {
    if (used == content.size()) {
      if (used > kMaxInputFileBytes) return Out::failure(tooLargeReason());
      const std::size_t grown = std::max<std::size_t>(2 * used, 65536);
      content.resize(std::min<std::size_t>(grown, kMaxInputFileBytes + 1));
    }
    const ssize_t n = ::read(fd.get(), content.data() + used, content.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Out::failure(std::strerror(errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > kMaxInputFileBytes) return Out::failure(tooLargeReason());
  content.resize(used);
  return Out::success(std::move(content));
}

bool isMissingFileReason(std::string_view reason) {
  return reason == std::strerror(ENOENT);
}

bool leadsToNoFile(std::string_view reason) {
  return isMissingFileReason(reason) || reason == std::strerror(ENOTDIR) ||
         reason == std::strerror(ELOOP) || reason == std::strerror(ENAMETOOLONG);
}

namespace {

[[noreturn]] void failWrite(const std::string& what, const std::string& path, int error) {
  throw InternalError(what + " " + path + ": " + std::strerror(error));
}

/// Fendo's own standard output, written out now: text that goes to the
/// same console or file by another way must not overtake it.
void flushStandardOutput() {
  std::cout.flush();
  std::fflush(stdout);
}

/// 1 or 2 when `info` is the file open as Fendo's standard output or error,
/// else -1. Such a file is written through the stream itself, which keeps
/// its place in the file and the order of what is written there.
int standardStreamOf(const struct stat& info) {
  for (const int stream : {1, 2}) {
    struct stat open {};
    if (::fstat(stream, &open) == 0 && open.st_dev == info.st_dev && open.st_ino == info.st_ino) {
      return stream;
    }
  }
  return -1;
}

/// Why opening `path` failed with `error`: a FIFO without a reader is named
/// as such, once the wait for one is over.
std::string openFailure(const std::string& path, int error) {
  struct stat info {};
  if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
    return "no process reads from the FIFO";
  }
  return std::strerror(error);
}

/// Opens the existing file at `path` for writing. A FIFO that no process
/// reads yet is tried again every few milliseconds for `readerWait` at most,
/// so a reader started just before Fendo gets there; the open itself never
/// blocks, so a reader that never comes cannot hang the run. Writes then
/// block as usual, so a slow reader loses nothing. -1 with errno set when it
/// cannot be opened.
int openForWriting(const std::string& path, int flags, std::chrono::milliseconds readerWait) {
  constexpr std::chrono::milliseconds kRetry{5};
  const auto until = std::chrono::steady_clock::now() + readerWait;
  while (true) {
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      const int status = ::fcntl(fd, F_GETFL);
      if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
      return fd;
    }
    // ENXIO: a FIFO without a reader, or a device or socket that cannot be opened.
    const int error = errno;
    struct stat info {};
    const bool awaitsReader = error == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    if (!awaitsReader || std::chrono::steady_clock::now() >= until) {
      errno = error;
      return -1;
    }
    std::this_thread::sleep_for(kRetry);
  }
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

/// Follows the chain of symbolic links that begins at `path`: `target` gets
/// its end (possibly a file that does not exist yet), or `path` itself. Gives
/// 0, or the errno that stopped it with `target` at the last link reached.
int followLinks(const std::string& path, std::string& target) {
  // As many links as the kernel follows before it gives up.
  constexpr int kMaxLinks = 40;
  target = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    if (hops == kMaxLinks) return ELOOP;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) == sizeof link) return ENAMETOOLONG;
    const std::string_view to(link, static_cast<std::size_t>(n));
    target = to.starts_with('/') ? std::string(to) : directoryOf(target) + "/" + std::string(to);
  }
}

/// The permission bits of the file a write replaces; a new file gets the
/// usual mode (read and write for all, less the umask).
mode_t outputMode(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 0777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int replaceRefusal(const std::string& target, int (*mayWrite)(const char*, int)) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) return 0;  // a new file: its directory decides
  return mayWrite(target.c_str(), W_OK) == 0 ? 0 : errno;
}

namespace {

/// The temporary file beside an output, from its creation until it is
/// renamed over the output or removed. The interrupt handler knows of it all
/// that time, so an interrupted run leaves no temporary file behind.
class TempFile {
 public:
  explicit TempFile(const std::string& directory) : path_(directory + "/.fendo-XXXXXX"), fd_(create()) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!pending_) return;
    const InterruptBlock block;
    ::unlink(path_.c_str());
    forgetTempFile();
  }

  /// The open file; -1 when it could not be created (error() says why).
  Fd& fd() { return fd_; }
  int error() const { return error_; }
  /// Renames the file to `target`; 0, or the error that stopped it.
  int renameTo(const std::string& target) {
    const InterruptBlock block;
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    forgetTempFile();
    pending_ = false;
    return 0;
  }

 private:
  int create() {
    // Created and noted in one step: no signal comes in between.
    const InterruptBlock block;
    const int fd = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
    } else {
      noteTempFile(path_.c_str());
      pending_ = true;
    }
    return fd;
  }

  std::string path_;
  bool pending_ = false;
  int error_ = 0;
  Fd fd_;
};

}  // namespace

namespace {

void writeToStream(int fd, const std::string& path, std::span<const std::string_view> pieces) {
  flushStandardOutput();
  for (const std::string_view piece : pieces) {
    if (const int error = writeAllWithoutSigpipe(fd, piece)) failWrite("cannot write", path, error);
  }
}

/// Writes into the existing file at `path` that is no regular file (a
/// device, a FIFO): a rename would put a regular file in its place, and a
/// temporary file beside /dev/null is nothing a user wants. A FIFO is held
/// open in `fifos`, a device closed again. False when the file turns out to
/// be a regular file after all.
bool writeInPlace(const std::string& path, std::span<const std::string_view> pieces, HeldFifos& fifos) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
    if (const int held = fifos.find(info); held >= 0) {
      writeToStream(held, path, pieces);
      return true;
    }
  }
  Fd fd(openForWriting(path, 0, fifos.readerWait()));
  if (fd.get() < 0) throw InternalError("cannot write " + path + ": " + openFailure(path, errno));
  if (::fstat(fd.get(), &info) != 0) failWrite("cannot write", path, errno);
  if (S_ISREG(info.st_mode)) return false;
  if (S_ISFIFO(info.st_mode)) {
    writeToStream(fifos.hold(fd.release(), info), path, pieces);
    return true;
  }
  writeToStream(fd.get(), path, pieces);
  if (!fd.close()) failWrite("cannot write", path, errno);
  return true;
}

/// How what `path` names is written without replacing it: through Fendo's
/// standard output or error (1, 2) when it is the file open there, else in
/// place (0) when it is a device, a FIFO or a socket; nothing for a regular
/// file, a directory or no file. The kernel is asked, so the links of
/// /dev/stdout and /proc are followed to the files open there.
std::optional<int> inPlaceStream(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  if (const int stream = standardStreamOf(info); stream >= 0) return stream;
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return std::nullopt;
  return 0;
}

}  // namespace

bool writtenInPlace(const std::string& path) {
  return inPlaceStream(path).has_value();
}

namespace {

/// Whether the path's last component names a folder whatever is there: it
/// is empty ("out/"), "." or "..". A rename onto it fails with a reason that
/// says nothing of the cause ("Not a directory", "Device or resource busy").
bool namesFolder(std::string_view path) {
  const std::string_view last = path.substr(path.rfind('/') + 1);
  return last.empty() || last == "." || last == "..";
}

/// Brings what is written to `fd` to the disk with `sync`: 0, or the errno
/// that stopped it. A file system that cannot sync such a file says EINVAL:
/// it keeps nothing back that a sync would bring out.
int syncToDisk(int (*sync)(int), int fd) {
  while (sync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL ? 0 : errno;
  }
  return 0;
}

/// Brings the folder `directory`, into which a file was just renamed, to the
/// disk, so that the new name survives a power loss as the content does: 0,
/// or the errno that stopped it. A folder that may be written but not opened
/// (no read right) cannot be synced by its user, and is left to the system.
int syncFolder(int (*sync)(int), const std::string& directory) {
  const Fd folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return 0;
  return syncToDisk(sync, folder.get());
}

void writePieces(const std::string& path, std::span<const std::string_view> pieces, HeldFifos& fifos,
                 int (*sync)(int)) {
  if (const std::optional<int> stream = inPlaceStream(path)) {
    if (*stream > 0) {
      writeToStream(*stream, path, pieces);
      return;
    }
    if (writeInPlace(path, pieces, fifos)) return;
  }
  std::string target;
  if (const int error = followLinks(path, target)) failWrite("cannot write", path, error);
  if (namesFolder(target)) throw InternalError("cannot write " + path + ": the path names a folder");
  if (const int refusal = replaceRefusal(target)) failWrite("cannot write", path, refusal);
  const std::string directory = directoryOf(target);
  TempFile temp(directory);
  Fd& fd = temp.fd();
  if (fd.get() < 0) failWrite("cannot create a temporary file for", path, temp.error());
  // mkstemp makes the file private; the output gets the mode it is meant to have.
  ::fchmod(fd.get(), outputMode(target));
  for (const std::string_view piece : pieces) {
    if (const int error = writeAll(fd.get(), piece)) failWrite("cannot write", path, error);
  }
  // On the disk before it takes the output's name: after a power loss the
  // name holds the new text or the last good one, never an empty file.
  if (const int error = syncToDisk(sync, fd.get())) failWrite("cannot write", path, error);
  if (!fd.close()) failWrite("cannot write", path, errno);
  if (const int error = temp.renameTo(target)) failWrite("cannot write", path, error);
  if (const int error = syncFolder(sync, directory)) failWrite("cannot write", path, error);
}

}  // namespace

HeldFifos::~HeldFifos() {
  // Whatever was written is in the FIFO already: closing loses nothing.
  for (const auto& [key, fd] : fds_) ::close(fd);
}

int HeldFifos::find(const struct stat& info) const {
  const auto held = fds_.find({info.st_dev, info.st_ino});
  return held == fds_.end() ? -1 : held->second;
}

int HeldFifos::hold(int fd, const struct stat& info) {
  const auto [held, added] = fds_.try_emplace({info.st_dev, info.st_ino}, fd);
  if (!added) ::close(fd);
  return held->second;
}

void HeldFifos::plan(const struct stat& info, std::size_t step) {
  const auto [planned, added] = lastSteps_.try_emplace({info.st_dev, info.st_ino}, step);
  if (!added) planned->second = std::max(planned->second, step);
}

void HeldFifos::endStep(std::size_t step) {
  for (auto held = fds_.begin(); held != fds_.end();) {
    const auto planned = lastSteps_.find(held->first);
    if (planned == lastSteps_.end() || planned->second > step) {
      ++held;
      continue;
    }
    // Whatever was written is in the FIFO already: closing loses nothing.
    ::close(held->second);
    held = fds_.erase(held);
  }
}

std::optional<struct stat> heldFifoAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode) || standardStreamOf(info) >= 0) {
    return std::nullopt;
  }
  return info;
}

std::optional<std::size_t> descriptorLimit() {
  rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

std::optional<std::size_t> descriptorRoom() {
  const std::optional<std::size_t> limit = descriptorLimit();
  if (!limit) return std::nullopt;
  // Only descriptors below the limit take a place of it.
  std::size_t open = 0;
  if (DIR* const listing = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd == own) continue;
      if (static_cast<std::size_t>(fd) < *limit) ++open;
    }
    ::closedir(listing);
  } else {
    // Without /proc each place is asked; a limit that high leaves room enough.
    constexpr std::size_t kProbed = std::size_t{1} << 16;
    if (*limit > kProbed) return std::nullopt;
    for (std::size_t fd = 0; fd < *limit; ++fd) {
      if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) ++open;
    }
  }
  return *limit > open ? *limit - open : 0;
}

void writeUtf8(const std::string& path, std::string_view text, HeldFifos& fifos, int (*sync)(int)) {
  writePieces(path, std::span<const std::string_view>(&text, 1), fifos, sync);
}

void writeUtf8(const std::string& path, std::span<const std::string> pieces, HeldFifos& fifos,
               int (*sync)(int)) {
  const std::vector<std::string_view> views(pieces.begin(), pieces.end());
  writePieces(path, views, fifos, sync);
}

void writeUtf8(const std::string& path, std::string_view text) {
  HeldFifos fifos;
  writeUtf8(path, text, fifos);
}

void writeUtf8(const std::string& path, std::span<const std::string> pieces) {
  HeldFifos fifos;
  writeUtf8(path, pieces, fifos);
}

AppendedFile::AppendedFile(std::string path, HeldFifos* fifos)
    : path_(std::move(path)), target_(path_), fifos_(fifos != nullptr ? fifos : &ownFifos_) {}

AppendedFile::~AppendedFile() {
  if (ownsFd_) ::close(fd_);
}

void AppendedFile::restart() {
  struct stat entry {};
  if (::lstat(path_.c_str(), &entry) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    failWrite("cannot delete log file", path_, errno);
  }
  struct stat info {};
  const bool exists = ::stat(path_.c_str(), &info) == 0;
  const int statError = errno;
  if (exists) {
    fd_ = standardStreamOf(info);
    if (fd_ >= 0) return;
  }
  if (S_ISREG(entry.st_mode)) {
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
      failWrite("cannot delete log file", path_, errno);
    }
    return;
  }
  // A directory is left alone, and its first text then fails loudly; a
  // device or FIFO is opened by the first text.
  if (!S_ISLNK(entry.st_mode)) return;
  if (exists && !S_ISREG(info.st_mode)) {
    throughLinks_ = true;
    return;
  }
  if (!exists && statError != ENOENT && statError != ENOTDIR) {
    linkError_ = statError;
    return;
  }
  // The link stays; its target, found once here, takes the texts, and a
  // link that appears at the target later is refused as at any path.
  if (const int error = followLinks(path_, target_)) {
    linkError_ = error;
    return;
  }
  if (!exists) return;
  const Fd fd(openForWriting(target_, O_NOFOLLOW, fifos_->readerWait()));
  if (fd.get() < 0) failWrite("cannot clear log file", path_, errno);
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd.get(), 0) != 0) {
    failWrite("cannot clear log file", path_, errno);
  }
}

void AppendedFile::append(std::string_view text) {
  if (linkError_ != 0) failWrite("cannot open", path_, linkError_);
  if (fd_ < 0 && !fifos_->empty()) {
    // A FIFO that another output holds open already is written through it.
    struct stat info {};
    const int found = throughLinks_ ? ::stat(target_.c_str(), &info) : ::lstat(target_.c_str(), &info);
    if (found == 0 && S_ISFIFO(info.st_mode)) fd_ = fifos_->find(info);
  }
  if (fd_ < 0) {
    // A FIFO's reader is waited on for a while only, so such a path fails here
    // instead of hanging the run; no link that was not there at restart is followed.
    Fd fd(openForWriting(target_, O_CREAT | O_APPEND | (throughLinks_ ? 0 : O_NOFOLLOW),
                         fifos_->readerWait()));
    if (fd.get() < 0) {
      if (errno == ELOOP && !throughLinks_) throw InternalError("cannot open " + path_ + ": it is a symbolic link");
      throw InternalError("cannot open " + path_ + ": " + openFailure(target_, errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) failWrite("cannot write", path_, errno);
    if (S_ISREG(info.st_mode)) {
      if (const int error = writeAll(fd.get(), text)) failWrite("cannot write", path_, error);
      if (!fd.close()) failWrite("cannot write", path_, errno);
      return;
    }
    // A device or FIFO stays open: a FIFO's reader gets every text in one stream.
    if (S_ISFIFO(info.st_mode)) {
      fd_ = fifos_->hold(fd.release(), info);
    } else {
      fd_ = fd.release();
      ownsFd_ = true;
    }
  }
  writeToStream(fd_, path_, std::span<const std::string_view>(&text, 1));
}

void appendUtf8(const std::string& path, std::string_view text) {
  AppendedFile(path).append(text);
}

// ---------------------------------------------------------------------------
// Console encoding

std::string localeCodeset() {
  // A private locale object reads the same environment as setlocale(LC_ALL, "")
  // would, without changing number formatting for the rest of the program.
  locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (locale == locale_t{}) locale = newlocale(LC_CTYPE_MASK, "C", locale_t{});
  if (locale == locale_t{}) return {};
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset;
}

void verifyEncoding(std::ostream& out, std::string_view codeset) {
  if (codeset == "UTF-8") return;
  out << "Beware: stdout encoding is not UTF-8, but: "
      << (codeset.empty() ? std::string_view("undefined") : codeset) << '\n'
      << "Trying to set encoding to UTF-8 ...\n"
      // Fendo writes UTF-8 bytes whatever the locale says, so the switch always takes.
      << "Done\n";
}

void verifyEncoding() {
  verifyEncoding(std::cout, localeCodeset());
}

// ---------------------------------------------------------------------------
// Paths

namespace {

std::string joinPath(std::string_view base, std::string_view path) {
  if (path.starts_with('/') || base.empty()) return std::string(path);
  if (path.empty()) return std::string(base);
  if (base.ends_with('/')) return std::string(base) + std::string(path);
  return std::string(base) + "/" + std::string(path);
}

std::string normalisePath(std::string_view path) {
  const std::size_t driveEnd = path.find_first_not_of('/');
  const std::string_view drive = path.substr(0, std::min(driveEnd, path.size()));
  const std::string_view rest = path.substr(drive.size());
  std::string result = drive.empty() ? "" : "/";
  bool first = true;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    const std::size_t end = std::min(rest.find('/', pos), rest.size());
    const std::string_view component = rest.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty() || component == ".") continue;
    if (!first) result += '/';
    result += component;
    first = false;
  }
  if (result.empty()) result.push_back('.');
  // "out/" and "out/." name a directory and keep their trailing "/".
  const bool isDirectory = rest.ends_with('/') || rest.ends_with("/.");
  if (isDirectory && !result.ends_with('/')) result += '/';
  return result;
}

std::string makeValidPath(std::string path) {
  if (path.empty()) return "_";
  // A NUL would silently cut the path short when it reaches the C library.
  for (char& c : path) {
    if (c == '\0') c = '_';
  }
  return path;
}

}  // namespace

std::string absoluteFrom(std::string_view base, std::string_view path) {
  if (path.starts_with('/')) return makeValidPath(std::string(path));
  return makeValidPath(normalisePath(joinPath(base, path)));
}

std::string directoryPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  const std::size_t end = path.find_last_not_of('/', slash);
  if (end == std::string_view::npos) return "/";
  return std::string(path.substr(0, end + 1));
}

std::vector<std::string> fileKeys(const std::string& path) { return PathResolver().keys(path); }

namespace {

std::string inodeKey(const struct stat& info) {
  return "i" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

std::string joinName(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.ends_with('/')) path += '/';
  return path.append(name);
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> PathResolver::keys(const std::string& path) {
  std::optional<struct stat> info;
  if (std::optional<std::string> resolved = resolve(path, info)) {
    std::vector<std::string> keys = {"p" + *resolved};
    if (info) keys.push_back(inodeKey(*info));
    return keys;
  }
  // A link at the end is followed link by link, as the kernel follows it; a
  // chain that cannot be followed to its end is compared as far as it goes.
  std::string target;
  const int error = followLinks(path, target);
  std::optional<struct stat> ignored;
  std::optional<std::string> resolved = error == 0 ? resolve(target, ignored) : std::nullopt;
  if (!resolved) {
    std::error_code failed;
    std::filesystem::path canonical = std::filesystem::absolute(target, failed);
    if (!failed) canonical = std::filesystem::weakly_canonical(canonical, failed);
    resolved = failed ? target : canonical.string();
  }
  std::vector<std::string> keys = {"p" + *resolved};
  struct stat linked {};
  if (::stat(path.c_str(), &linked) == 0) keys.push_back(inodeKey(linked));
  return keys;
}

std::optional<std::string> PathResolver::resolve(const std::string& path,
                                                 std::optional<struct stat>& info) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::size_t end = slash == std::string::npos ? 0 : std::max<std::size_t>(slash, 1);
  const Place& place = directory(std::string_view(path).substr(0, end));
  switch (place.kind) {
    case Place::Kind::Unknown:
      return std::nullopt;
    case Place::Kind::Missing:
      // Past the first missing directory only the spelling is left, ".." taken lexically.
      return (std::filesystem::path(place.path) / path.substr(place.missingFrom)).lexically_normal().string();
    case Place::Kind::Found:
      break;
  }
  std::string file = joinName(place.path, name);
  // Nothing lies below a file.
  if (!place.directory) return file;
  struct stat found {};
  if (::lstat(file.c_str(), &found) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return file;
    return std::nullopt;
  }
  if (S_ISLNK(found.st_mode)) return std::nullopt;
  info = found;
  return file;
}

const PathResolver::Place& PathResolver::directory(std::string_view text) {
  if (const auto known = directories_.find(std::string(text)); known != directories_.end()) {
    return known->second;
  }
  Place place;
  if (text.starts_with('/')) {
    place = {Place::Kind::Found, "/", 0, true};
  } else {
    // A relative path lies below the working directory, which the kernel gives resolved.
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (!error) place = {Place::Kind::Found, cwd.string(), 0, true};
  }
  // Every directory on the way is looked up once, whichever path meets it first.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = std::min(text.find('/', pos), text.size());
    if (end > pos) {
      const auto [known, added] = directories_.try_emplace(std::string(text.substr(0, end)));
      if (added) known->second = step(place, text.substr(pos, end - pos), pos);
      place = known->second;
    }
    pos = end + 1;
  }
  return directories_.insert_or_assign(std::string(text), std::move(place)).first->second;
}

PathResolver::Place PathResolver::step(const Place& from, std::string_view component,
                                       std::size_t at) {
  using Kind = Place::Kind;
  if (from.kind != Kind::Found) return from;
  const Place missing{Kind::Missing, from.path, at, false};
  if (!from.directory) return missing;
  if (component == ".") return from;
  if (component == "..") return {Kind::Found, parentOf(from.path), 0, true};
  const std::string path = joinName(from.path, component);
  const auto lost = [&missing](int error) {
    return error == ENOENT || error == ENOTDIR ? missing : Place{};
  };
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return lost(errno);
  if (!S_ISLNK(info.st_mode)) return {Kind::Found, path, 0, S_ISDIR(info.st_mode)};
  // A link is resolved whole, as the kernel resolves it on the way to the files below it.
  if (::stat(path.c_str(), &info) != 0) return lost(errno);
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  Place linked{Kind::Found, real, 0, S_ISDIR(info.st_mode)};
  std::free(real);
  return linked;
}

void FileIndex::add(const std::string& path) {
  std::vector<std::string> keys = resolver_.keys(path);
  for (const std::string& key : keys) byKey_.emplace(key, keys_.size());
  keys_.push_back(std::move(keys));
}

std::vector<std::size_t> FileIndex::find(const std::string& path) const {
  return positionsOf(fileKeys(path));
}

std::vector<std::size_t> FileIndex::sameFile(std::size_t position) const {
  return positionsOf(keys_.at(position));
}

std::vector<std::size_t> FileIndex::positionsOf(const std::vector<std::string>& keys) const {
  std::vector<std::size_t> positions;
  for (const std::string& key : keys) {
    const auto [first, last] = byKey_.equal_range(key);
    for (auto it = first; it != last; ++it) positions.push_back(it->second);
  }
  // A path found under both its keys is one position.
  std::ranges::sort(positions);
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

std::string fileExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(name.substr(dot));
}

// ---------------------------------------------------------------------------
// Child processes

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

// ---------------------------------------------------------------------------
// Repository revision

std::optional<std::string> tryGitRevParseHEAD(const std::string& path) {
  const std::string directory = directoryPart(path);
  struct stat info {};
  if (directory.find('\0') != std::string::npos) {
    throw InternalError("cannot run git in " + showText(directory) + ": invalid path");
  }
  if (::stat(directory.c_str(), &info) != 0) {
    throw InternalError("cannot run git in " + directory + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    throw InternalError("cannot run git in " + directory + ": " + std::strerror(ENOTDIR));
  }
  ChildProcess git(ChildSpec{{"git", "rev-parse", "HEAD"}, directory, true, true, kGitRepositoryVariables});
  if (git.startError() != 0) return std::nullopt;
  const std::string output = git.readOutput();
  const int status = git.wait();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::string(trim(output));
}

}  // namespace fendo::utils
