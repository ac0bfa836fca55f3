// Runs the built fendo program as a process for the tests of the whole program.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace fendo::testing {

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

/// Runs fendo with `args` in the working directory `dir`, standard input from
/// /dev/null, a UTF-8 locale and the variables of `environment` ("NAME=value")
/// added; its standard output and error are captured in files of
/// `captureDir` (the working directory when not given).
inline ProcessResult runFendo(const std::vector<std::string>& args, const std::filesystem::path& dir,
                              std::filesystem::path captureDir = {},
                              const std::vector<std::string>& environment = {}) {
  if (captureDir.empty()) captureDir = dir;
  const std::filesystem::path outFile = captureDir / "stdout.txt";
  const std::filesystem::path errFile = captureDir / "stderr.txt";
  std::vector<std::string> words = {FENDO_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (!variable.starts_with("LANG=") && !variable.starts_with("LC_")) variables.emplace_back(variable);
  }
  variables.emplace_back("LANG=C.UTF-8");
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult run;
  if (spawned != 0) return run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A capture file that is a device (a test may point it at /dev/full) is not read.
  if (std::filesystem::is_regular_file(outFile)) run.out = readFile(outFile);
  run.err = readFile(errFile);
  return run;
}

}  // namespace fendo::testing
