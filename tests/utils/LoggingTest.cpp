// Tests of log levels, the logger and its frames.
#include "utils/Logging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"

#include "utils/InternalError.h"
#include "utils/Json.h"
#include "utils/Yaml.h"

namespace fendo::utils {
namespace {

using fendo::testing::readFile;
using LoggingFileTest = fendo::testing::TempDirTest;

TEST(Logging, ParsesLevelTextForm) {
  struct Case {
    std::string_view input;
    std::optional<LogLevel> expected;
  };
  // Blanks, no-break spaces included, are dropped around the name and inside parentheses, and
  // parentheses may nest if they are balanced. The line separator U+2028 is not dropped. The name
  // must match in case and end where the text ends, so "Infos", "Info_" and "Info," are refused.
  const Case cases[] = {
      {"Info", LogLevel::Info},   {" \tWarn \n", LogLevel::Warn}, {"\u00A0Full\u00A0", LogLevel::Full},
      {"(Step)", LogLevel::Step}, {"( ( None ) )", LogLevel::None}, {"((Fail))", LogLevel::Fail},
      {"(Info", std::nullopt},    {"Info)", std::nullopt},        {"()", std::nullopt},
      {"info", std::nullopt},     {"INFO", std::nullopt},         {"Inf", std::nullopt},
      {"Infos", std::nullopt},    {"Info1", std::nullopt},        {"Info_", std::nullopt},
      {"Info'", std::nullopt},    {"Info-", std::nullopt},        {"Info Warn", std::nullopt},
      {"Info,", std::nullopt},    {"[Info]", std::nullopt},       {"", std::nullopt},
      {"  ", std::nullopt},       {"4", std::nullopt},            {"\u2028Info", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parseLogLevel(c.input), c.expected);
  }
  // What logLevelName writes can be read back for each level in allLogLevels.
  for (LogLevel level : allLogLevels) EXPECT_EQ(parseLogLevel(logLevelName(level)), level);
}

TEST(Logging, FiltersByLevel) {
  std::ostringstream out;
  // The stream passed last stands in for the console, so what would go to standard output can be
  // compared.
  Logger logger(LogMode::stdOut(), LogLevel::Warn, &out);
  logger.logFail("f");
  logger.logStep("s");
  logger.logWarn("");
  logger.logInfo("i");
  logger.logFull("x");
  // None is a threshold to switch logging off, not a level for messages: a line logged with it is
  // dropped although None ranks below Warn. The empty warning above, in contrast, still writes its
  // prefix.
  logger.logWithLevel(LogLevel::None, "never");
  EXPECT_EQ(out.str(), "Fail: f\nStep: s\nWarn: \n");

  std::ostringstream quiet;
  Logger none(LogMode::stdOut(), LogLevel::None, &quiet);
  none.logFail("f");
  EXPECT_EQ(quiet.str(), "");
}

TEST(Logging, WritesFramesAndMultiLineMessages) {
  std::ostringstream out;
  Logger logger(LogMode::stdOut(), LogLevel::Step, &out);
  logger.logStart("compare witnesses pairwise");
  logger.logEnd("x");
  // Frames are Step lines, so a logger at Fail would not show them. With an empty title both
  // blanks around it remain.
  logger.logSkip("");
  // The prefix is written once for the whole message. The second line starts without one, so a log
  // cannot be split into messages by its lines alone.
  logger.logFail("one\ntwo");
  EXPECT_EQ(out.str(),
            "Step: ===== STARTING: compare witnesses pairwise =====\n"
            "Step: ===== FINISHED: x =====\n"
            "Step: ===== SKIPPING:  =====\n"
            "Fail: one\ntwo\n");
}

// A recording keeps every line whatever its level, and written again through
// a logger gives what the logger would have written itself, at every level.
TEST(Logging, RecordedLinesReplayAsTheyWouldHaveBeenLogged) {
  // The same calls go to the recorder and to a direct logger for each level. They include an empty
  // message, one that ends with a line feed, and one that is made by a function when it is needed.
  const auto steps = [](Logger& log) {
    log.logStart("read");
    log.logFull("every detail");
    log.logInfo("");
    log.logWarn("one\ntwo\n");
    log.logWithLevel(LogLevel::None, "never");
    log.logLazy(LogLevel::Info, [] { return std::string("made late"); });
    log.logFail("f");
    log.logEnd("read");
  };
  LogRecording recording;
  Logger recorder(recording);
  steps(recorder);
  // Eight calls leave seven lines, because the one with level None is not kept. The Full line is
  // kept, although most loggers below drop it.
  EXPECT_EQ(recording.lines.size(), 7u);
  for (const LogLevel level : allLogLevels) {
    SCOPED_TRACE(logLevelName(level));
    std::ostringstream direct;
    Logger log(LogMode::stdOut(), level, &direct);
    steps(log);
    std::ostringstream replayed;
    Logger later(LogMode::stdOut(), level, &replayed);
    // Filtering takes place here, by the level of the logger that receives the lines. A recording
    // can therefore be made before that level is known.
    recording.replay(later);
    EXPECT_EQ(replayed.str(), direct.str());
  }
}

TEST(Logging, SetLogLevelAnnouncesOnConsole) {
  std::ostringstream out;
  // The directory does not exist, which shows that neither making the logger nor changing its
  // level opens the log file. The announcement goes to the console stream even with a file as
  // destination and None as the level.
  Logger logger(LogMode::toFile("/nonexistent/dir/log"), LogLevel::None, &out);
  EXPECT_EQ(logger.setLogLevel(LogLevel::Full), LogLevel::Full);
  // Setting the level it already has is announced again. The call returns the new level, not the
  // previous one.
  EXPECT_EQ(logger.setLogLevel(LogLevel::Full), LogLevel::Full);
  EXPECT_EQ(out.str(), "Set log level from None to: Full\nSet log level from Full to: Full\n");
  EXPECT_EQ(logger.getLogLevel(), LogLevel::Full);
}

TEST_F(LoggingFileTest, FileDestinationIsDeletedThenAppended) {
  const auto& dir = dir_;
  const auto path = dir / "div.log";
  {
    std::ofstream(path) << "old content\n";
  }
  std::ostringstream out;
  // The old file is removed once at the start, and the lines then follow one another in a new one.
  // Removing it again before each line would leave just the warning.
  runWithLogger(LogMode::toFile(path.string()), LogLevel::Info, [](Logger& log) {
    log.logInfo("DONE");
    log.logFull("hidden");
    log.logWarn("a\nb");
    return 0;
  }, &out);
  EXPECT_EQ(readFile(path), "Info: DONE\nWarn: a\nb\n");
  // With a file as destination the log lines do not appear on the console as well.
  EXPECT_EQ(out.str(), "");

  // Nothing passes the filter: the old file is gone and none is created.
  runWithLogger(LogMode::toFile(path.string()), LogLevel::None,
                [](Logger& log) { log.logFail("x"); return 0; }, &out);
  EXPECT_FALSE(std::filesystem::exists(path));

  // A directory is never deleted as a log file.
  runWithLogger(LogMode::toFile(dir.string()), LogLevel::None, [](Logger&) { return 0; }, &out);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

/// Runs a division's logger at `level` on the file destination `path` and
/// writes two lines; console text goes to `out`.
void logTwoLines(const std::filesystem::path& path, LogLevel level, std::ostream& out) {
  runWithLogger(LogMode::toFile(path.string()), level, [](Logger& logger) {
    logger.logInfo("one");
    logger.logInfo("two");
    return 0;
  }, &out);
}

TEST_F(LoggingFileTest, LogPathThatIsALinkWritesItsTarget) {
  namespace fs = std::filesystem;
  const fs::path target = dir_ / "logs" / "div.log";
  const fs::path log = dir_ / "div.log";
  fs::create_directories(dir_ / "logs");
  // The link text counts from the directory of the link, so a logger that took it from the working
  // directory would miss the target.
  fs::create_symlink("logs/div.log", log);
  std::ostringstream out;
  struct Case {
    std::string name;
    bool targetExists;
    LogLevel level;
    std::string expected;
  };
  const Case cases[] = {
      {"a target with an earlier log", true, LogLevel::Info, "Info: one\nInfo: two\n"},
      {"a dangling link: the target is made", false, LogLevel::Info, "Info: one\nInfo: two\n"},
      {"no line passes: the target is emptied", true, LogLevel::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own state of the target, since the round before has written to it.
    // The link itself is left in place for all of them.
    fs::remove(target);
    // The earlier text has 24 bytes and the new log 20. Writing over it without emptying the file
    // first would leave the old end behind.
    if (c.targetExists) std::ofstream(target) << "an earlier, longer log\n";
    logTwoLines(log, c.level, out);
    // A regular log file is deleted at the start, but a link must survive that. Deleting it would
    // put a new file in its place and leave the target with its old text.
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_EQ(readFile(target), c.expected);
  }

  // A link that cannot be followed stays, and the first line says why.
  fs::remove(log);
  // The link now points to itself, so opening it ends in a loop.
  fs::create_symlink("div.log", log);
  try {
    logTwoLines(log, LogLevel::Info, out);
    // ADD_FAILURE does not leave the test, unlike FAIL further down, so the remaining checks still
    // run.
    ADD_FAILURE() << "no error";
  } catch (const InternalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open " + log.string() + ": Too many levels of symbolic links");
  }
  EXPECT_TRUE(fs::is_symlink(log));

  // A link that appears after the start is refused, not followed.
  const fs::path model = dir_ / "model.xml";
  std::ofstream(model) << "<model/>\n";
  fs::remove(log);
  Logger logger(LogMode::toFile(log.string()), LogLevel::Info, &out);
  // Called by itself so that the link can be put in place between the preparation and the first
  // line. At this moment nothing exists under the log path.
  logger.prepareDestination();
  fs::create_symlink(model, log);
  try {
    logger.logInfo("DONE");
    FAIL() << "no error";
  } catch (const InternalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open " + log.string() + ": it is a symbolic link");
  }
  // The refused line must not have been appended to the file behind the link either.
  EXPECT_EQ(readFile(model), "<model/>\n");
}

TEST_F(LoggingFileTest, LogOnADeviceOrFifoIsKeptOpenAndNeverDeleted) {
  namespace fs = std::filesystem;
  const fs::path fifo = dir_ / "div.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ostringstream out;
  // Nothing to write: the FIFO is not even opened, so it needs no reader.
  logTwoLines(fifo, LogLevel::None, out);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

  // A reader such as cat stops at the FIFO's end: the log must not end
  // between its lines, only with the division.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Without O_NONBLOCK this open would wait for a writer. With a reader present, the logger can
  // later open its end without waiting.
  ASSERT_GE(reader, 0);
  const auto readNow = [reader] {
    char buffer[256];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    // A non-blocking read fails while a writer holds the FIFO open but has sent nothing, and
    // returns 0 once no writer is left. The two results let the checks below tell a pause from the
    // end.
    return n < 0 ? std::string("(nothing yet)") : std::string(buffer, static_cast<std::size_t>(n));
  };
  runWithLogger(LogMode::toFile(fifo.string()), LogLevel::Info, [&readNow](Logger& logger) {
    logger.logInfo("one");
    // Reading inside the callback shows that a line reaches the reader as soon as it is logged,
    // not when the logger closes the file.
    EXPECT_EQ(readNow(), "Info: one\n");
    EXPECT_EQ(readNow(), "(nothing yet)");  // not the end
    logger.logInfo("two");
    return 0;
  }, &out);
  EXPECT_EQ(readNow(), "Info: two\n");
  // A result of "(nothing yet)" here would mean that the logger's end of the FIFO is still open
  // after runWithLogger has returned.
  EXPECT_EQ(readNow(), "");  // the end, once the division is over
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

  // Making a device node needs root rights, so for other users this part is passed over without a
  // skip notice.
  if (::geteuid() == 0) {
    // Root may make a device of its own: the null device under another name.
    const fs::path null = dir_ / "null";
    ASSERT_TRUE(fendo::testing::makeNullDevice(null));
    logTwoLines(null, LogLevel::Info, out);
    logTwoLines(null, LogLevel::None, out);
    // One run with lines and one without have gone before. Had either treated the device as an old
    // log, it would be missing or a regular file by now.
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(null)));
  }
  EXPECT_EQ(out.str(), "");
}

TEST(Logging, DecodesConfiguredLevelNamesOnly) {
  for (LogLevel level : allLogLevels) {
    const auto decoded = decodeJson(JsonValue(std::string(logLevelName(level))), parseLogLevelJson);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), level);
  }
  const std::string tags =
      "Error in $: parsing Fendo.Utils.Logging.LogLevel failed, expected one of the tags "
      "[\"None\",\"Fail\",\"Step\",\"Warn\",\"Info\",\"Full\"], but found tag ";
  const std::string kind =
      "Error in $: parsing Fendo.Utils.Logging.LogLevel failed, expected String, but encountered ";
  struct Case {
    JsonValue value;
    std::string error;
  };
  // Configured names must match exactly. " Info" and "(Info)", which parseLogLevel accepts, are
  // refused here. In the message, characters beyond ASCII appear as their decimal code point: the
  // bytes C3 8D are U+00CD, which is 205. The text "4" fails as an unknown tag, the number 4 as
  // the wrong kind.
  const Case cases[] = {
      {JsonValue("Debug"), tags + "\"Debug\""},
      {JsonValue("info"), tags + "\"info\""},
      {JsonValue("INFO"), tags + "\"INFO\""},
      {JsonValue("Info "), tags + "\"Info \""},
      {JsonValue(" Info"), tags + "\" Info\""},
      {JsonValue("(Info)"), tags + "\"(Info)\""},
      {JsonValue(""), tags + "\"\""},
      {JsonValue("\xC3\x8Dnfo"), tags + "\"\\205nfo\""},
      {JsonValue("In\"fo"), tags + "\"In\\\"fo\""},
      {JsonValue("4"), tags + "\"4\""},
      {JsonValue(JsonNumber(4)), kind + "Number"},
      {JsonValue(true), kind + "Boolean"},
      {JsonValue(JsonValue::Array{JsonValue("Info")}), kind + "Array"},
      {JsonValue(JsonValue::Object{}), kind + "Object"},
      {JsonValue(), kind + "Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const auto decoded = decodeJson(c.value, parseLogLevelJson);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST(Logging, RefusedConfiguredLevelIsLocatedUnderSettings) {
  // Nesting the decoders gives the error its path: each required or optional read adds its key, so
  // a refusal inside parseLogLevelJson is reported at $.settings.logLevel.
  const auto decodeSettingsLevel = [](const JsonCursor& root) {
    return root.asObject("RunConfigs")
        .required("settings", [](const JsonCursor& s) {
          return s.asObject("Settings").optionalOr("logLevel", parseLogLevelJson, LogLevel::Info);
        });
  };
  EXPECT_EQ(decodeYamlText("settings: {logLevel: None}", decodeSettingsLevel).value(), LogLevel::None);
  // Null takes the fallback Info, so it does not switch logging off. That needs the name None, as
  // in the line above.
  EXPECT_EQ(decodeYamlText("settings: {logLevel: ~}", decodeSettingsLevel).value(), LogLevel::Info);
  // decodeYamlText puts the decoder's message into quotes after "DecodingFailure", so the quotes
  // inside the message are escaped once more than in the plain decodeJson errors.
  EXPECT_EQ(decodeYamlText("settings:\n  logLevel: Debug\n", decodeSettingsLevel).error(),
            "DecodingFailure \"Error in $.settings.logLevel: parsing Fendo.Utils.Logging.LogLevel "
            "failed, expected one of the tags "
            "[\\\"None\\\",\\\"Fail\\\",\\\"Step\\\",\\\"Warn\\\",\\\"Info\\\",\\\"Full\\\"], "
            "but found tag \\\"Debug\\\"\"");
}

}  // namespace
}  // namespace fendo::utils
