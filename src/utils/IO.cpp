// File and environment services.
#include "utils/IO.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "utils/InternalError.h"
#include "utils/Text.h"

extern char** environ;

namespace fendo::utils {

namespace {

[[noreturn]] void failWrite(const std::string& what, const std::string& path, int error) {
  throw InternalError(what + " " + path + ": " + std::strerror(error));
}

void writeAll(int fd, std::string_view text, const std::string& path) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      failWrite("cannot write", path, error);
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void writeUtf8(const std::string& path, std::string_view text) {
  std::string tmpl = directoryOf(path) + "/.fendo-XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) failWrite("cannot create a temporary file for", path, errno);
  // mkstemp makes the file private; an output file gets the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  try {
    writeAll(fd, text, path);
  } catch (...) {
    ::unlink(tmpl.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(tmpl.c_str());
    failWrite("cannot write", path, error);
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(tmpl.c_str());
    failWrite("cannot write", path, error);
  }
}

void appendUtf8(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) failWrite("cannot open", path, errno);
  writeAll(fd, text, path);
  if (::close(fd) != 0) failWrite("cannot write", path, errno);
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

std::string fileExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(name.substr(dot));
}

// ---------------------------------------------------------------------------
// Repository revision

namespace {

class SpawnActions {
 public:
  SpawnActions() {
    if (posix_spawn_file_actions_init(&actions_) != 0) throw InternalError("cannot prepare git");
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  void check(int rc) {
    if (rc != 0) throw InternalError(std::string("cannot prepare git: ") + std::strerror(rc));
  }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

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

 private:
  int fd_;
};

}  // namespace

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

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    throw InternalError(std::string("cannot start git: ") + std::strerror(errno));
  }
  Fd readEnd(pipeFds[0]);
  Fd writeEnd(pipeFds[1]);
  SpawnActions actions;
  actions.check(posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0));
  actions.check(posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 1));
  actions.check(posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0));
  actions.check(posix_spawn_file_actions_addchdir_np(actions.get(), directory.c_str()));

  // The child's output must not overtake what Fendo has written so far.
  std::cout.flush();
  std::fflush(stdout);
  char git[] = "git";
  char revParse[] = "rev-parse";
  char head[] = "HEAD";
  char* argv[] = {git, revParse, head, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, git, actions.get(), nullptr, argv, environ);
  writeEnd.reset();
  if (spawned != 0) {
    // git missing from PATH (or not executable) is a failing git, as a shell
    // would report it with exit code 127: no revision.
    if (spawned == ENOENT || spawned == EACCES || spawned == ENOEXEC || spawned == ENOTDIR) {
      return std::nullopt;
    }
    throw InternalError(std::string("cannot start git: ") + std::strerror(spawned));
  }

  std::string output;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  readEnd.reset();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      throw InternalError(std::string("cannot wait for git: ") + std::strerror(errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return std::string(trim(output));
}

}  // namespace fendo::utils
