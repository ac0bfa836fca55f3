// What the divisions of one run share, owned by the loop over them: the
// normalisation files and memo, the revisions of the repositories that hold
// their model files, and the FIFOs their outputs write. Nothing of it
// outlives the run.
#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>

#include "norms/NormCache.h"
#include "utils/OutputFile.h"

namespace fendo::logic {

/// The revision of the repository that holds each model file, asked of git
/// once per run and repository: the divisions of a work mostly keep their
/// models in one repository, each in its own directory.
class RevisionCache {
 public:
  /// utils::tryGitRevParseHEAD for the model file, or its answer for an
  /// earlier model whose directory git would have found in the same place.
  [[nodiscard]] std::optional<std::string> revision(const std::string& modelPath);

 private:
  std::map<std::string, std::optional<std::string>> answers_;
};

/// Where git, run in `directory`, finds its repository, as far as the file
/// system alone tells: "repository " and the first directory at or above it
/// that holds ".git" or may itself be a repository, or "nowhere" when none
/// does up to the root. Git answers alike in all directories of one key.
/// Nothing when that is not sure: the directory cannot be resolved, a
/// parent lies on another file system, or an environment variable tells git
/// where to look. `statOf` is stat(2) but for tests, which have no mount
/// point of their own to walk across.
[[nodiscard]] std::optional<std::string> repositoryKey(
    const std::string& directory, int (*statOf)(const char*, struct stat*) = &::stat);

/// What the divisions of one run share.
struct RunCache {
  norms::NormCache norms;
  RevisionCache revisions;
  // Each held open until the last division that writes it ends, so that a
  // FIFO's reader sees one stream. Braced, so that a designated initialiser
  // that leaves it out need not copy-initialise it past its explicit constructor.
  utils::HeldFifos fifos{};
};

}  // namespace fendo::logic
