// File and environment services: reading input files whole, the console
// encoding check, path resolution and the repository revision.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
