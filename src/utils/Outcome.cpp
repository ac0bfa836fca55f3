// Printing and logging of outcomes.
#include "utils/Outcome.h"

#include <ostream>

#include "utils/DescriptorWrite.h"

namespace fendo::utils {

namespace {

// Builds the texts that tell how a step ended or why a read failed, and sends them to a stream or
// to the log. Everything works from the outcome's kind and its two message lists, so the templates
// in the header can hand over outcomes of any value type. Console reports are assembled as one
// string, then written and checked here, where a failed stream becomes an InternalError. Log texts
// go through the Logger, whose level decides whether they appear.
void writeOrThrow(std::ostream& out, std::string_view text) {
  out << text;
  if (!out) throw InternalError(standardOutputFailure(out));
}

// Each message followed by one line feed, the last one included.
void appendLines(std::string& out, const Messages& messages) {
  for (const std::string& message : messages) {
    out += message;
    out += '\n';
  }
}

// Numbers from 1 on each call, so errors and warnings count separately. The callers' headers start
// with a line feed, which puts an empty line before each entry; an empty list adds nothing.
void appendNumbered(std::string& out, std::string_view header, const Messages& messages) {
  std::size_t number = 0;
  for (const std::string& message : messages) {
    out += header;
    out += std::to_string(++number);
    out += ":\n";
    out += message;
    out += '\n';
  }
}

}  // namespace

void logReadError(Logger& log, LogLevel level, std::string_view context, std::string_view error) {
  // The captured views are used only during this call, as logLazy builds the message at once or
  // not at all.
  log.logLazy(level, [&] {
    std::string message;
    message.reserve(context.size() + 1 + error.size());
    message += context;
    message += '\n';
    message += error;
    return message;
  });
}

std::string fileContextText(const FileContext& file, std::string_view message) {
  std::string text;
  // The 5 covers the fixed characters: two before the path and three after it.
  text.reserve(file.context.size() + file.path.size() + 5 + message.size());
  text += file.context;
  text += " '";
  text += file.path;
  text += "':\n";
  text += message;
  return text;
}

std::string logFileReadError(Logger& log, LogLevel level, const FileContext& file,
                             std::string_view error) {
  // Built even when the level hides it, because the caller puts the same text into the outcome.
  std::string message = fileContextText(file, error);
  log.logWithLevel(level, message);
  return message;
}

// The wording has no singular: "1 warnings" and "0 errors" are Fendo's own.
std::string prettyOutcome(OutcomeKind kind, const Messages& errors, const Messages& warnings) {
  switch (kind) {
    case OutcomeKind::Success:
      return "DONE";
    case OutcomeKind::Warning:
      return "DONE with " + std::to_string(warnings.size()) + " warnings";
    case OutcomeKind::Failure:
      break;
  }
  return "FAILED with " + std::to_string(errors.size()) + " errors and " +
         std::to_string(warnings.size()) + " warnings";
}

void printOutcome(OutcomeKind kind, const Messages& errors, const Messages& warnings,
                  std::ostream& out) {
  writeOrThrow(out, prettyOutcome(kind, errors, warnings) + '\n');
}

void printOutcomeAndErrors(OutcomeKind kind, const Messages& errors, const Messages& warnings,
                           std::ostream& out) {
  std::string report = prettyOutcome(kind, errors, warnings);
  report += '\n';
  // A failure lists errors and then warnings, a warning only its warnings, and a success stays at
  // the single line "DONE".
  if (kind == OutcomeKind::Failure) appendNumbered(report, "\nError ", errors);
  if (kind != OutcomeKind::Success) appendNumbered(report, "\nWarning ", warnings);
  writeOrThrow(out, report);
}

void logOutcomeSummary(Logger& log, std::string_view name, OutcomeKind kind, const Messages& errors,
                       const Messages& warnings) {
  // The level follows the kind, so a log at Step shows failures but neither warnings nor
  // successes.
  switch (kind) {
    case OutcomeKind::Success:
      log.logLazy(LogLevel::Info, [&] { return std::string(name) + " done successfully"; });
      return;
    case OutcomeKind::Warning:
      log.logLazy(LogLevel::Warn, [&] {
        std::string message(name);
        message += " done with " + std::to_string(warnings.size()) + " warnings:\n";
        // The text already ends in a line feed and the logger adds its own, so an empty line
        // follows the summary in the log.
        appendLines(message, warnings);
        return message;
      });
      return;
    case OutcomeKind::Failure:
      log.logLazy(LogLevel::Fail, [&] {
        std::string message(name);
        message += " failed with " + std::to_string(errors.size()) + " errors and " +
                   std::to_string(warnings.size()) + " warnings:\n";
        // Errors and warnings follow without headers of their own; only the counts tell them
        // apart: with "2 errors and 1 warnings" the third message is the warning.
        appendLines(message, errors);
        appendLines(message, warnings);
        return message;
      });
      return;
  }
}

// The precedence is ignored because "()" needs no further parentheses: a successful Unit outcome
// shows as "Success ()".
void showsPrec(std::string& out, int, Unit) {
  out += "()";
}

}  // namespace fendo::utils
