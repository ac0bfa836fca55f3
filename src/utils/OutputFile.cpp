// Writing Fendo's outputs.
#include "utils/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "utils/DescriptorWrite.h"
#include "utils/InternalError.h"
#include "utils/ProcessGuard.h"

namespace fendo::utils {

namespace {

[[noreturn]] void failWrite(const std::string& what, const std::string& path, int error) {
  throw InternalError(what + " " + path + ": " + std::strerror(error));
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

}  // namespace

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

namespace {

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

}  // namespace fendo::utils
