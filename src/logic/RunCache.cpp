// The revisions of the repositories that hold a run's model files.
#include "logic/RunCache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "utils/IO.h"

namespace fendo::logic {

namespace {

/// Variables with which git finds its repository elsewhere than above its
/// working directory, or reads a configuration that a relative path names;
/// those that name another repository (utils::kGitRepositoryVariables)
/// never reach the git that Fendo starts.
constexpr std::string_view locatingVariables[] = {
    "GIT_CEILING_DIRECTORIES", "GIT_DISCOVERY_ACROSS_FILESYSTEM", "GIT_CONFIG_GLOBAL",
    "GIT_CONFIG_SYSTEM", "GIT_NAMESPACE"};

enum class Found : std::uint8_t { Yes, No, Unknown };

Found entryIn(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.ends_with('/')) path += '/';
  path += name;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return Found::Yes;
  return errno == ENOENT || errno == ENOTDIR ? Found::No : Found::Unknown;
}

/// Whether git may stop at `directory`: it holds ".git", or it has what a
/// bare repository has. Git looks closer at both and may go on upwards, but
/// then it goes on alike from every directory below.
Found mayHoldRepository(const std::string& directory) {
  const Found git = entryIn(directory, ".git");
  if (git != Found::No) return git;
  bool unknown = false;
  for (const std::string_view name : {"HEAD", "objects", "refs"}) {
    const Found found = entryIn(directory, name);
    if (found == Found::No) return Found::No;
    unknown = unknown || found == Found::Unknown;
  }
  return unknown ? Found::Unknown : Found::Yes;
}

}  // namespace

std::optional<std::string> repositoryKey(const std::string& directory,
                                         int (*statOf)(const char*, struct stat*)) {
  for (const std::string_view name : locatingVariables) {
    if (std::getenv(std::string(name).c_str()) != nullptr) return std::nullopt;
  }
  // Git works in the directory as the system resolves it, links followed.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(directory.c_str(), nullptr),
                                                             &std::free);
  if (resolved == nullptr) return std::nullopt;
  std::string level = resolved.get();
  struct stat start {};
  if (statOf(level.c_str(), &start) != 0) return std::nullopt;
  while (true) {
    switch (mayHoldRepository(level)) {
      case Found::Yes:
        return "repository " + level;
      case Found::Unknown:
        return std::nullopt;
      case Found::No:
        break;
    }
    if (level == "/") return "nowhere";
    const std::size_t slash = level.rfind('/');
    level = slash == 0 ? "/" : level.substr(0, slash);
    // Git stops at the border of its file system.
    struct stat parent {};
    if (statOf(level.c_str(), &parent) != 0 || parent.st_dev != start.st_dev) return std::nullopt;
  }
}

std::optional<std::string> RevisionCache::revision(const std::string& modelPath) {
  const std::string directory = utils::directoryPart(modelPath);
  // Where the repository is not sure, the answer is kept for the directory alone.
  const std::string key = repositoryKey(directory).value_or("directory " + directory);
  if (const auto known = answers_.find(key); known != answers_.end()) return known->second;
  std::optional<std::string> answer = utils::tryGitRevParseHEAD(modelPath);
  answers_.emplace(key, answer);
  return answer;
}

}  // namespace fendo::logic
