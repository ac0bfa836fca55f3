// File and environment services.
#include "utils/IO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "utils/InternalError.h"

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

}  // namespace fendo::utils
