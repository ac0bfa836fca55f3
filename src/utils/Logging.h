// Log levels, log destinations and the per-division logger through which
// every step writes its log lines and step frames.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/OutputFile.h"

namespace fendo::utils {

/// Verbosity of a log and level of a message, ordered None < Fail < ... < Full.
enum class LogLevel : std::uint8_t { None, Fail, Step, Warn, Info, Full };

inline constexpr std::array<LogLevel, 6> allLogLevels = {
    LogLevel::None, LogLevel::Fail, LogLevel::Step, LogLevel::Warn, LogLevel::Info, LogLevel::Full};

/// The printed name of a level: "None", "Fail", "Step", "Warn", "Info", "Full".
std::string_view logLevelName(LogLevel level);
/// A level inside a printed record: its name, never quoted or parenthesised.
void showsPrec(std::string& out, int prec, LogLevel level);

/// Reads a level name, allowing white space and balanced parentheses around
/// it ("( Info )"); case-sensitive, no abbreviations.
std::optional<LogLevel> parseLogLevel(std::string_view text);

class JsonCursor;

/// The type name that the configuration decoder's messages give a level.
inline constexpr std::string_view logLevelTypeName = "Fendo.Utils.Logging.LogLevel";

/// Decodes a configuration value that must be exactly one level name
/// ("Info"): no trimming, case counts. Refuses other texts with "parsing
/// Fendo.Utils.Logging.LogLevel failed, expected one of the tags [...], but
/// found tag \"...\"" and other kinds with "..., expected String, but encountered <kind>".
LogLevel parseLogLevelJson(const JsonCursor& cursor);

/// Where a division's log goes: standard output, or appended to a file.
struct LogMode {
  std::optional<std::string> file;  // empty: standard output

  static LogMode stdOut() { return {}; }
  static LogMode toFile(std::string path) { return {std::move(path)}; }
  bool isStdOut() const { return !file.has_value(); }
  bool operator==(const LogMode&) const = default;
};

class Logger;

/// Log lines held back with their levels, to be written later through a
/// logger: a step whose result is reused logs what it logged the first time.
struct LogRecording {
  std::vector<std::pair<LogLevel, std::string>> lines;

  /// Writes every line through `log`, which leaves out those its level hides.
  void replay(Logger& log) const;
};

/// The logging context of one division: its destination and current level.
/// Steps receive it by reference; only setLogLevel changes it.
class Logger {
 public:
  /// A logger over `out` (standard output by default) that touches no file
  /// yet; a log file that is a FIFO is held open in `fifos` when given
  /// (which then outlives the logger), else while the logger lives.
  Logger(LogMode mode, LogLevel level, std::ostream* out = nullptr, HeldFifos* fifos = nullptr);
  /// A logger at level Full that writes nothing but keeps every line in
  /// `recording`, which must outlive it.
  explicit Logger(LogRecording& recording);

  /// Readies a file destination for the division's lines (AppendedFile::restart):
  /// a regular log file is deleted, a symbolic link's target emptied, and a
  /// device, a FIFO or Fendo's own standard output or error is never deleted.
  /// Throws InternalError when an existing file cannot be deleted or emptied.
  void prepareDestination();

  const LogMode& mode() const { return mode_; }
  LogLevel getLogLevel() const { return level_; }
  /// Writes "Set log level from X to: Y" on standard output (not a log line)
  /// and makes `level` current.
  LogLevel setLogLevel(LogLevel level);

  /// Whether a message at `level` would be written.
  bool enabled(LogLevel level) const {
    return level != LogLevel::None && level_ >= level;
  }

  void logWithLevel(LogLevel level, std::string_view message);
  /// Builds the message only when it will be written.
  template <typename MakeMessage>
  void logLazy(LogLevel level, MakeMessage&& makeMessage) {
    if (enabled(level)) logWithLevel(level, std::forward<MakeMessage>(makeMessage)());
  }

  void logFail(std::string_view message) { logWithLevel(LogLevel::Fail, message); }
  void logStep(std::string_view message) { logWithLevel(LogLevel::Step, message); }
  void logWarn(std::string_view message) { logWithLevel(LogLevel::Warn, message); }
  void logInfo(std::string_view message) { logWithLevel(LogLevel::Info, message); }
  void logFull(std::string_view message) { logWithLevel(LogLevel::Full, message); }

  // Step frames, all at level Step.
  void logStart(std::string_view name);
  void logEnd(std::string_view name);
  void logSkip(std::string_view name);

  std::ostream& console() const { return *out_; }

 private:
  LogMode mode_;
  LogLevel level_;
  std::ostream* out_;
  // The file destination; a device stays open while the logger lives.
  std::optional<AppendedFile> file_;
  LogRecording* recording_ = nullptr;
};

/// Prepares the destination, then runs `computation(logger)` in a fresh
/// logger and returns its result; the logger ends with the call, a FIFO held
/// in `fifos` stays open.
template <typename Computation>
auto runWithLogger(const LogMode& mode, LogLevel level, Computation&& computation,
                   std::ostream* out = nullptr, HeldFifos* fifos = nullptr) {
  Logger logger(mode, level, out, fifos);
  logger.prepareDestination();
  return std::forward<Computation>(computation)(logger);
}

}  // namespace fendo::utils
