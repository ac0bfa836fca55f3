// Helpers shared by the unit tests: a scratch directory per test, whole-file
// reads, FIFOs, pipes and devices to write into, and a stand-in git.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace fendo::testing {

/// The whole content of a file, or "" when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// Whether `program` is an executable file in a directory of PATH.
inline bool onPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = std::min(rest.find(':'), rest.size());
    const std::string entry = std::string(rest.substr(0, colon)) + "/" + std::string(program);
    if (::access(entry.c_str(), X_OK) == 0) return true;
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  return false;
}

/// What keeps the CollateX stand-in (a Java program the tests run as the
/// outside tool) from running here, worded as what to do; empty when it can
/// run. The tests of the outside tool fail with it: they never skip.
inline std::string standInProblem() {
  const std::string jar = FENDO_COLLATEX_STANDIN;
  const std::string install =
      "install a JDK (Debian: openjdk-17-jdk-headless, as scripts/install-deps.sh does)";
  if (jar.empty()) {
    return "the CollateX stand-in was not built, as no JDK was found when the build was configured: " +
           install + " and configure the build again";
  }
  if (!std::filesystem::is_regular_file(jar)) return "the CollateX stand-in " + jar + " is missing: build the tests";
  if (!onPath("java")) return "java is not on PATH: " + install;
  return {};
}

/// Makes `path` a character device that is the null device under another
/// name; only root may.
inline bool makeNullDevice(const std::filesystem::path& path) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
}

/// The read end of a FIFO, opened without waiting for a writer, so that what
/// the writers wrote (less than a pipe's buffer) can be read after they ended.
class FifoReader {
 public:
  explicit FifoReader(const std::filesystem::path& fifo)
      : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  ~FifoReader() { close(); }
  bool ok() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  /// What the writers have written so far, and whether every writer has
  /// closed the FIFO (its end) rather than only paused.
  std::string read(bool& atEnd) {
    std::string text;
    char buffer[4096];
    while (true) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) {
        atEnd = n == 0;
        return text;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  /// Everything written, when every writer has closed the FIFO; else "still open".
  std::string readToEnd() {
    bool atEnd = false;
    std::string text = read(atEnd);
    return atEnd ? text : "still open";
  }

 private:
  int fd_;
};

/// Everything written to the read end `fd` of a pipe until all its writers
/// have closed it, read as a slow reader would: nothing for `pause` at
/// first, then a page at a time with a short rest after each, so that a
/// writer meets a full pipe again and again. `fd` may be non-blocking.
inline std::string readSlowly(int fd, std::chrono::milliseconds pause) {
  std::this_thread::sleep_for(pause);
  std::string text;
  char page[4096];
  while (true) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, -1) < 0 && errno != EINTR) return text + "<poll failed>";
    const ssize_t n = ::read(fd, page, sizeof page);
    if (n == 0) return text;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return text + "<read failed>";
    if (n > 0) text.append(page, static_cast<std::size_t>(n));
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

/// A fixture with a fresh scratch directory, removed after the test. The name
/// holds the process and the test, so parallel test processes never share one.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's names hold slashes ("Runs/EndToEnd"); kept, they
    // would nest the directory and leave its parents behind after the test.
    std::string name = "fendo-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_suite()->name() + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  /// Writes `text` to `name` in the scratch directory and gives its path.
  std::string writeFile(const std::string& name, std::string_view text) const {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  std::filesystem::path dir_;
};

// Runs each test with a PATH of our choosing and none of the user's GIT_*
// variables (GIT_DIR would name another repository), restored afterwards.
class GitTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::string_view(*entry).starts_with("GIT_")) oldGit_.emplace_back(*entry);
    }
    for (const std::string& variable : oldGit_) ::unsetenv(variable.substr(0, variable.find('=')).c_str());
    // Keeps git from finding a repository above the test's directory.
    ::setenv("GIT_CEILING_DIRECTORIES", dir_.parent_path().c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    // Whatever GIT_* a test set goes, then the user's come back.
    std::vector<std::string> set;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view variable(*entry);
      if (variable.starts_with("GIT_")) set.emplace_back(variable.substr(0, variable.find('=')));
    }
    for (const std::string& name : set) ::unsetenv(name.c_str());
    for (const std::string& variable : oldGit_) {
      const std::size_t equals = variable.find('=');
      ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    TempDirTest::TearDown();
  }
  /// Puts a stand-in "git", running `script` in sh, first on PATH.
  void fakeGit(const std::string& script) {
    const std::filesystem::path bin = dir_ / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "git") << "#!/bin/sh\n" << script;
    std::filesystem::permissions(bin / "git", std::filesystem::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":" + oldPath_).c_str(), 1);
  }
  std::string oldPath_;
  std::vector<std::string> oldGit_;
};

}  // namespace fendo::testing
