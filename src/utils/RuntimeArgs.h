// Fendo's command line: option values, the option table, the option parser
// with its error texts, and the help and version questions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "utils/Logging.h"
#include "utils/Result.h"

namespace fendo::utils {

// One alternative per kind of option; a Boolean alternative is built by a
// switch and its "no-" (or --dev/--prod) partner.
struct OptVersion {
  bool operator==(const OptVersion&) const = default;
};
struct OptHelp {
  bool operator==(const OptHelp&) const = default;
};
struct OptConfigFile {
  std::string path;
  bool operator==(const OptConfigFile&) const = default;
};
struct OptDevMode {
  bool on;
  bool operator==(const OptDevMode&) const = default;
};
struct OptCollateX {
  std::string algorithm;
  bool operator==(const OptCollateX&) const = default;
};
struct OptDivIds {
  std::vector<std::string> ids;
  bool operator==(const OptDivIds&) const = default;
};
struct OptWitIds {
  std::vector<std::string> ids;
  bool operator==(const OptWitIds&) const = default;
};
struct OptModel {
  std::string witId;
  bool operator==(const OptModel&) const = default;
};
struct OptMilestones {
  std::vector<std::string> tags;
  bool operator==(const OptMilestones&) const = default;
};
struct OptNormalise {
  bool on;
  bool operator==(const OptNormalise&) const = default;
};
struct OptNormStats {
  bool on;
  bool operator==(const OptNormStats&) const = default;
};
struct OptCorrect {
  bool on;
  bool operator==(const OptCorrect&) const = default;
};
struct OptCollate {
  bool on;
  bool operator==(const OptCollate&) const = default;
};
struct OptStandoff {
  bool on;
  bool operator==(const OptStandoff&) const = default;
};
struct OptPairings {
  bool on;
  bool operator==(const OptPairings&) const = default;
};
struct OptOutPath {
  std::string path;
  bool operator==(const OptOutPath&) const = default;
};
struct OptLogPath {
  std::string path;
  bool operator==(const OptLogPath&) const = default;
};

/// --log-level keeps its argument unread: parsing, --help and --version never
/// fail on it; `level()` reads it when the run parameters take it over.
struct OptLogLevel {
  std::string argument;

  explicit OptLogLevel(std::string arg) : argument(std::move(arg)) {}
  explicit OptLogLevel(LogLevel level) : argument(logLevelName(level)) {}

  /// The named level; throws InternalError "Invalid log level: '...'" otherwise.
  [[nodiscard]] LogLevel level() const;
  /// Equal levels are equal options, however they were spelled.
  bool operator==(const OptLogLevel& other) const;
};

/// One option as given on the command line; alternatives in declaration order,
/// so equality compares the alternative first, then its field.
using FendoOption =
    std::variant<OptVersion, OptHelp, OptConfigFile, OptDevMode, OptCollateX, OptDivIds,
                 OptWitIds, OptModel, OptMilestones, OptNormalise, OptNormStats, OptCorrect,
                 OptCollate, OptStandoff, OptPairings, OptOutPath, OptLogPath, OptLogLevel>;

/// Diagnostic form, e.g. `OptDivIds ["a","b"]`.
std::string showOption(const FendoOption& option);

/// The path of the first --config-file option; later ones are ignored.
[[nodiscard]] std::optional<std::string> findConfigFile(const std::vector<FendoOption>& options);

/// Splits a list argument at every comma, keeping blanks and empty items;
/// the empty argument gives one empty item.
[[nodiscard]] std::vector<std::string> fromCsl(std::string_view argument);

/// Reads a --log-level argument; throws InternalError when it names no level.
[[nodiscard]] LogLevel readLogLevelArg(std::string_view argument);

/// One row of the option table.
struct OptionDescriptor {
  std::string shortNames;               // letters written after "-"
  std::vector<std::string> longNames;   // names written after "--"
  std::optional<std::string> argName;   // absent: a switch
  FendoOption (*yield)(std::string_view argument);  // a switch ignores the argument
  std::string help;
  bool refusesEmpty = false;  // an empty argument is an error: it names no file
};

/// The 25 options in the order of the usage listing.
[[nodiscard]] const std::vector<OptionDescriptor>& fendoOptions();

/// The heading and one row per help line of each option, columns padded to
/// the widest entry of these rows.
[[nodiscard]] std::string usageInfo(std::string_view heading,
                                    std::span<const OptionDescriptor* const> rows);

/// Everything one pass over the arguments finds, unjudged.
struct ParsedArgs {
  std::vector<FendoOption> options;
  std::vector<std::string> nonOptions;
  std::vector<std::string> errors;  // each ends with its own line feed
};

/// Parses the arguments (program name excluded) against the option table.
[[nodiscard]] ParsedArgs getRuntimeOptions(std::span<const std::string> args);

/// The options in command-line order, or the text listing every stray
/// argument and option error.
[[nodiscard]] Result<std::vector<FendoOption>> processRuntimeArgs(
    std::span<const std::string> args);

/// Whether the recognised options ask for help (resp. the version); parse
/// errors count as not asked.
[[nodiscard]] bool showHelpText(std::span<const std::string> args);
[[nodiscard]] bool showVersion(std::span<const std::string> args);

/// The banner, an empty line and the usage listing of every option.
[[nodiscard]] const std::string& helpText();

}  // namespace fendo::utils
