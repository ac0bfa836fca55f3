// Runs the built fendo program, and a reader of its FIFOs, as processes for
// the tests of the whole program.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace fendo::testing {

struct ProcessResult {
  int exitCode = -1;  // -1 when a signal ended the process
  int signal = 0;     // the signal that ended it, else 0
  std::string out;
  std::string err;
};

/// How fendo's standard streams are set up beyond the usual.
struct FendoStreams {
  bool closeInput = false;   // descriptor 0 closed
  bool closeOutput = false;  // descriptor 1 closed
  int output = -1;           // descriptor 1 onto this one (a pipe the test reads), not the capture file
  rlim_t openFiles = 0;      // the limit of open files fendo starts with (ulimit -n); 0: the test's own
  bool ignoreSigpipe = false;  // fendo starts with SIGPIPE ignored, as some parents start it
};

/// The environment of a fendo run in `dir`: the test's own without the
/// variables that change what fendo or its children do (the locale,
/// COLLATEX_*, GIT_*), then a UTF-8 locale, COLLATEX_JAR naming the CollateX
/// stand-in (when it is built), git kept from finding a repository above
/// `dir`, and last `overrides`: "NAME=value" sets a variable, "NAME" alone
/// removes it.
inline std::vector<std::string> fendoEnvironment(const std::filesystem::path& dir,
                                                 const std::vector<std::string>& overrides) {
  const auto named = [](std::string_view variable, std::string_view name) {
    return variable.starts_with(name) && variable.size() > name.size() && variable[name.size()] == '=';
  };
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (named(variable, "LANG") || variable.starts_with("LC_") || variable.starts_with("COLLATEX_") ||
        variable.starts_with("GIT_")) {
      continue;
    }
    variables.emplace_back(variable);
  }
  variables.emplace_back("LANG=C.UTF-8");
  if (!std::string_view(FENDO_COLLATEX_STANDIN).empty()) {
    variables.emplace_back(std::string("COLLATEX_JAR=") + FENDO_COLLATEX_STANDIN);
  }
  variables.push_back("GIT_CEILING_DIRECTORIES=" +
                      std::filesystem::weakly_canonical(dir).parent_path().string());
  for (const std::string& override : overrides) {
    const std::string name = override.substr(0, override.find('='));
    std::erase_if(variables, [&](const std::string& variable) { return named(variable, name); });
    if (override.find('=') != std::string::npos) variables.push_back(override);
  }
  return variables;
}

/// Starts fendo with `args` in the working directory `dir`, standard input
/// from /dev/null and standard output and error into "stdout.txt" and
/// "stderr.txt" of `captureDir`, in fendoEnvironment(dir, environment).
/// Gives its process id, or -1 when it cannot be started.
inline pid_t startFendo(const std::vector<std::string>& args, const std::filesystem::path& dir,
                        const std::filesystem::path& captureDir, const std::vector<std::string>& environment,
                        const FendoStreams& streams = {}) {
  const std::filesystem::path outFile = captureDir / "stdout.txt";
  const std::filesystem::path errFile = captureDir / "stderr.txt";
  std::vector<std::string> words = {FENDO_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = fendoEnvironment(dir, environment);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (streams.closeInput) {
    posix_spawn_file_actions_addclose(&actions, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (streams.closeOutput || streams.output >= 0) {
    std::filesystem::remove(outFile);  // none is written, so none is read
  }
  if (streams.closeOutput) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else if (streams.output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.output, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // A child takes the limits and the ignored signals of its parent: the
  // test's are changed for the moment of the start.
  rlimit limit {};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit own = limit;
  if (streams.openFiles > 0) {
    limit.rlim_cur = streams.openFiles;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
  }
  struct sigaction former {};
  if (streams.ignoreSigpipe) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &former);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (streams.ignoreSigpipe) ::sigaction(SIGPIPE, &former, nullptr);
  if (streams.openFiles > 0) ::setrlimit(RLIMIT_NOFILE, &own);
  return spawned == 0 ? pid : -1;
}

/// Waits for the fendo that startFendo started and gives how it ended.
inline ProcessResult finishFendo(pid_t pid, const std::filesystem::path& captureDir) {
  ProcessResult run;
  if (pid < 0) return run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  // A capture file that is a device (a test may point it at /dev/full) is not read.
  const std::filesystem::path outFile = captureDir / "stdout.txt";
  if (std::filesystem::is_regular_file(outFile)) run.out = readFile(outFile);
  run.err = readFile(captureDir / "stderr.txt");
  return run;
}

/// Runs fendo as startFendo starts it (`captureDir` is the working
/// directory when not given) and waits for it.
inline ProcessResult runFendo(const std::vector<std::string>& args, const std::filesystem::path& dir,
                              std::filesystem::path captureDir = {},
                              const std::vector<std::string>& environment = {}, const FendoStreams& streams = {}) {
  if (captureDir.empty()) captureDir = dir;
  return finishFendo(startFendo(args, dir, captureDir, environment, streams), captureDir);
}

/// A `cat` that copies a FIFO into a file, as a user's reader of a FIFO
/// does: it opens the FIFO, copies what comes until every writer has closed
/// it, and ends.
class FifoCat {
 public:
  /// Starts it and waits until it waits in opening the FIFO, so that the
  /// first writer finds its reader; ready() tells whether it got there.
  FifoCat(std::filesystem::path fifo, std::filesystem::path copy)
      : fifo_(std::move(fifo)), copy_(std::move(copy)) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, copy_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = "cat";
    std::string path = fifo_.string();
    char* argv[] = {program.data(), path.data(), nullptr};
    if (posix_spawnp(&pid_, "cat", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // It waits in openat, asleep; /proc tells it apart from a cat still starting.
    const std::string proc = "/proc/" + std::to_string(pid_);
    const std::string openat = std::to_string(SYS_openat) + " ";
    for (int tries = 0; pid_ > 0 && tries < 10000 && !ready_; ++tries) {
      const std::string stat = readFile(proc + "/stat");
      const std::size_t state = stat.rfind(") ");
      ready_ = readFile(proc + "/syscall").starts_with(openat) && state != std::string::npos &&
               stat.compare(state + 2, 1, "S") == 0;
      if (!ready_) ::usleep(1000);
    }
  }
  FifoCat(const FifoCat&) = delete;
  FifoCat& operator=(const FifoCat&) = delete;
  ~FifoCat() { (void)finish(); }

  bool ready() const { return ready_; }

  /// Waits for it to end and gives what it copied. A cat that no writer
  /// ever reached is let go by a writer that writes nothing.
  std::string finish() {
    if (pid_ <= 0) return "<cat did not start>";
    const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return readFile(copy_);
  }

 private:
  std::filesystem::path fifo_;
  std::filesystem::path copy_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace fendo::testing
