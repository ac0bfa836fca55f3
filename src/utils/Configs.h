// The configuration file: run-wide settings, the paths of each division and
// the root record, with their readers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "types/CustomAlphabet.h"
#include "utils/Json.h"
#include "utils/Logging.h"
#include "utils/Result.h"

namespace fendo::utils {

/// Settings that hold for every division of a run.
struct Settings {
  bool setDevMode = false;
  LogLevel setLogLevel = LogLevel::Info;
  std::optional<std::string> setCollateX;
  std::vector<std::string> setEmbedMilestones;
  types::CustomAlphabet setCustomAlphabets;
  bool setComparePairwise = true;
  bool setApplyCorrection = true;
  bool setNormaliseImages = true;
  bool setIncludeStandoff = true;

  bool operator==(const Settings&) const = default;
};

/// The settings of a configuration file that gives none.
inline const Settings defaultSettings{};

/// One division as the configuration file names it; paths exactly as written.
struct Paths {
  std::string division;
  std::string divisionId;
  bool process = false;
  std::string model;
  std::vector<std::string> images;
  std::optional<std::string> normRules;
  std::optional<std::string> normTable;
  std::vector<std::string> standoff;
  std::string output;
  std::optional<std::string> logFile;
  std::optional<std::string> normStats;

  bool operator==(const Paths&) const = default;
};

/// The root of the configuration file.
struct RunConfigs {
  Settings settings;
  std::string repoRoot;
  std::vector<Paths> relPaths;

  bool operator==(const RunConfigs&) const = default;
};

// Readers of the configuration records. Absent or null optional keys take
// their defaults; the first refused value ends the reading with its path.
[[nodiscard]] Settings decodeSettings(const JsonCursor& cursor);
[[nodiscard]] Paths decodePaths(const JsonCursor& cursor);
[[nodiscard]] RunConfigs decodeRunConfigs(const JsonCursor& cursor);

/// Reads the configuration file, or gives the YAML reader's error text.
[[nodiscard]] Result<RunConfigs> readRunConfigs(const std::string& path);

/// Diagnostic one-line text forms in record notation.
void showsPrec(std::string& out, int prec, const Settings& settings);
void showsPrec(std::string& out, int prec, const Paths& paths);
void showsPrec(std::string& out, int prec, const RunConfigs& configs);
[[nodiscard]] std::string showSettings(const Settings& settings);
[[nodiscard]] std::string showPaths(const Paths& paths);
[[nodiscard]] std::string showRunConfigs(const RunConfigs& configs);

}  // namespace fendo::utils
