// Log levels, destinations and the logger.
#include "utils/Logging.h"

#include <iostream>

#include "utils/DescriptorWrite.h"
#include "utils/InternalError.h"
#include "utils/Json.h"
#include "utils/OutputFile.h"
#include "utils/Text.h"

namespace fendo::utils {

// Turns log levels into names and back, and filters and routes log lines. The level names serve
// both directions: parseLogLevel finds a level by comparing with logLevelName, and each written
// line starts with that name. The step frames and replayed lines all end in logWithLevel, which
// applies the current level and then picks one destination: a recording, the output stream or the
// file. A logger with a file should have prepareDestination called before its first line, as
// runWithLogger does.
std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::None: return "None";
    case LogLevel::Fail: return "Fail";
    case LogLevel::Step: return "Step";
    case LogLevel::Warn: return "Warn";
    case LogLevel::Info: return "Info";
    case LogLevel::Full: return "Full";
  }
  return "None";
}

void showsPrec(std::string& out, int /*prec*/, LogLevel level) { out += logLevelName(level); }

std::optional<LogLevel> parseLogLevel(std::string_view text) {
  std::size_t pos = 0;
  // Decodes at pos without moving it; a caller accepts the character by setting pos to next.
  const auto peek = [&](std::size_t& next) { next = pos; return decodeUtf8(text, next); };
  const auto skipSpace = [&] {
    while (pos < text.size()) {
      std::size_t next;
      if (!isWhiteSpace(peek(next))) break;
      pos = next;
    }
  };
  // Parentheses are counted, then matched, so nesting needs no recursion.
  std::size_t open = 0;
  skipSpace();
  while (pos < text.size() && text[pos] == '(') {
    ++pos, ++open;
    skipSpace();
  }
  if (pos >= text.size()) return std::nullopt;
  std::size_t next;
  const char32_t first = peek(next);
  if (!(isLetter(first) || first == '_')) return std::nullopt;
  const std::size_t start = pos;
  pos = next;
  // The whole identifier is read before comparing, so "Info2" is refused instead of being taken as
  // "Info" with a rest.
  while (pos < text.size()) {
    const char32_t cp = peek(next);
    if (!(isAlphaNum(cp) || cp == '_' || cp == '\'')) break;
    pos = next;
  }
  const std::string_view name = text.substr(start, pos - start);
  std::optional<LogLevel> level;
  for (LogLevel candidate : allLogLevels) {
    if (logLevelName(candidate) == name) level = candidate;
  }
  if (!level) return std::nullopt;
  // Each opening parenthesis needs its own closing one: "((Info)" fails here with open at 1, while
  // "(Info))" gets through and fails at the final end-of-text check.
  for (; open > 0; --open) {
    skipSpace();
    if (pos >= text.size() || text[pos] != ')') return std::nullopt;
    ++pos;
  }
  skipSpace();
  if (pos != text.size()) return std::nullopt;
  return level;
}

LogLevel parseLogLevelJson(const JsonCursor& cursor) {
  // Must keep the order of allLogLevels, because the position of the matched tag indexes that
  // array.
  static constexpr std::array<std::string_view, allLogLevels.size()> names = {
      "None", "Fail", "Step", "Warn", "Info", "Full"};
  return allLogLevels[cursor.asTag(logLevelTypeName, names)];
}

Logger::Logger(LogMode mode, LogLevel level, std::ostream* out, HeldFifos* fifos)
    : mode_(std::move(mode)), level_(level), out_(out ? out : &std::cout) {
  // file_ is set exactly when the mode names a file; logWithLevel relies on this when it uses
  // file_ unchecked.
  if (mode_.file) file_.emplace(*mode_.file, fifos);
}

void Logger::prepareDestination() {
  if (file_) file_->restart();
}

Logger::Logger(LogRecording& recording)
    : mode_(LogMode::stdOut()), level_(LogLevel::Full), out_(&std::cout), recording_(&recording) {}

// Writes to out_ directly, past the level filter, even when the log goes to a file or a recording.
LogLevel Logger::setLogLevel(LogLevel level) {
  *out_ << "Set log level from " << logLevelName(level_) << " to: " << logLevelName(level) << '\n';
  level_ = level;
  return level;
}

void Logger::logWithLevel(LogLevel level, std::string_view message) {
  if (!enabled(level)) return;
  // Tested before the mode, since a recording logger also has the standard output mode and would
  // otherwise print.
  if (recording_ != nullptr) {
    recording_->lines.emplace_back(level, message);
    return;
  }
  if (mode_.isStdOut()) {
    std::string line;
    line.reserve(message.size() + 6);
    line += logLevelName(level);
    line += ": ";
    line += message;
    *out_ << line << '\n';
    // A stream's error state lasts, so this also reports an earlier write that failed unchecked,
    // such as the one in setLogLevel.
    if (!*out_) throw InternalError(standardOutputFailure(*out_));
    return;
  }
  std::string line;
  // Four letters of level name, two for ": " and one for the line feed.
  line.reserve(message.size() + 7);
  line += logLevelName(level);
  line += ": ";
  line += message;
  line += '\n';
  file_->append(line);
}

void Logger::logStart(std::string_view name) {
  logLazy(LogLevel::Step, [&] { return "===== STARTING: " + std::string(name) + " ====="; });
}

void Logger::logEnd(std::string_view name) {
  logLazy(LogLevel::Step, [&] { return "===== FINISHED: " + std::string(name) + " ====="; });
}

void Logger::logSkip(std::string_view name) {
  logLazy(LogLevel::Step, [&] { return "===== SKIPPING: " + std::string(name) + " ====="; });
}

void LogRecording::replay(Logger& log) const {
  // The target's level filters here: one at Warn drops recorded Info and Full lines.
  for (const auto& [level, message] : lines) log.logWithLevel(level, message);
}

}  // namespace fendo::utils
