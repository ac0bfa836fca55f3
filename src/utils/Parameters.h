// Run parameters: one record per division, built from the configuration file
// and the command line, and their text forms.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "types/CustomAlphabet.h"
#include "utils/Configs.h"
#include "utils/Logging.h"
#include "utils/Result.h"
#include "utils/RuntimeArgs.h"

namespace fendo::utils {

/// Everything one division needs to be processed.
struct Params {
  std::string divisionName;
  std::string divisionIdentifier;
  bool processFlag = false;
  bool developmentMode = false;
  LogLevel logLevel = LogLevel::Info;
  std::optional<std::string> collateX;
  std::vector<std::string> embedMilestones;
  types::CustomAlphabet customAlphabets;
  bool comparePairwise = true;
  bool normaliseImages = true;
  bool applyCorrection = true;
  bool runCollation = true;
  bool includeStandoff = true;
  std::string modelPath;
  std::vector<std::string> imagePaths;
  std::optional<std::string> useImageAsModel;
  std::optional<std::string> normRulesPath;
  std::optional<std::string> normTablePath;
  std::vector<std::string> standoffPaths;
  std::string outputPath;
  std::optional<std::string> logFilePath;
  std::optional<std::string> normStatsPath;

  bool operator==(const Params&) const = default;
};

/// A file that a division reads or writes: the name of its setting
/// ("model", "image", "normRules", "normTable", "standoff"; "output",
/// "logFile", "normStats") and its path, which lives in the Params. The
/// configuration file of a run is one too, with the role configurationRole.
struct ParamsFile {
  std::string_view role;
  const std::string* path;
  bool isInput;
};

inline constexpr std::string_view configurationRole = "configuration";

/// The files of the division: the ones it reads, in the order above, then
/// the ones it writes.
[[nodiscard]] std::vector<ParamsFile> paramsFiles(const Params& params);
/// "<role> input '<path>'" for a file the division reads, "<role> path
/// '<path>'" for one it writes, "configuration file '<path>'".
[[nodiscard]] std::string describeParamsFile(const ParamsFile& file);

/// A file that a division must not write: one of its own, the configuration
/// file, or a file of another division, whose identifier `division` names.
struct GuardedFile {
  ParamsFile file;
  const std::string* division = nullptr;
};

/// describeParamsFile, followed by " of division <id>" for a file of another division.
[[nodiscard]] std::string describeGuardedFile(const GuardedFile& guarded);

/// The guarded file that a path names, if any: what the outside tool of a
/// division asks before it writes or removes a file.
using FileGuard = std::function<std::optional<GuardedFile>(const std::string& path)>;

/// A guard over `files`: the first of them in list order that a path names.
/// Every file is looked up on the file system now, once.
[[nodiscard]] FileGuard guardFiles(std::vector<GuardedFile> files);
/// guardFiles over the division's own files.
[[nodiscard]] FileGuard guardOwnFiles(const Params& params);

/// A run: the configuration file as written (none for runs made without
/// one), every division as configured, every division with the options
/// applied, and the texts of each --wit option in command-line order.
/// Options select divisions and witnesses; the files that the configuration
/// names are the run's whatever they select.
struct RunParams {
  std::optional<std::string> configPath;
  std::vector<Params> configured;
  std::vector<Params> divisions;
  std::vector<std::vector<std::string>> witnessTexts = {};
};

/// The warning of division `d`, when it is processed and the --wit options
/// leave it none of the witness files that it is configured with; nothing
/// otherwise.
[[nodiscard]] std::optional<std::string> witnessSelectionWarning(const RunParams& run,
                                                                 std::size_t d);

/// The repository root: `repoRoot` joined to the working directory unless absolute.
[[nodiscard]] std::string repositoryRoot(const std::string& workingDir,
                                         const std::string& repoRoot);

/// The record of one division before any option: settings copied, every
/// path resolved against `root`.
[[nodiscard]] Params mkParams(const Settings& settings, const Paths& paths,
                              const std::string& root);

/// Applies the options to every record in command-line order, so a later
/// option overrides an earlier one; --wit options narrow one after another.
/// Throws InternalError for a --log-level argument that names no level.
[[nodiscard]] std::vector<Params> applyRuntimeArgs(const std::vector<FendoOption>& options,
                                                   std::vector<Params> params);

/// Parses `args`, reads the configuration file, builds and overrides one
/// record per division and creates every output directory, printing its
/// progress lines on `out`; or the failure text, which begins with "ERROR
/// processing configs and runtime arguments", also for a --div identifier
/// that names no configured division. Throws InternalError when the
/// working directory is unknown, a --log-level is invalid or a directory
/// cannot be created.
[[nodiscard]] Result<RunParams> processParamsAndRuntimeArgs(std::span<const std::string> args,
                                                            std::ostream& out);

/// The labelled block of settings and paths that every division logs.
[[nodiscard]] std::string prettyParams(const Params& params);

/// One-line record form; enclosed in parentheses at precedence 11 and above.
void showsPrec(std::string& out, int prec, const Params& params);
[[nodiscard]] std::string paramsToTextPrec(int precedence, const Params& params,
                                           std::string_view following);
[[nodiscard]] std::string paramsToText(const Params& params);
[[nodiscard]] std::string paramsListToText(const std::vector<Params>& params,
                                           std::string_view following);

}  // namespace fendo::utils
