// Runs of the whole program whose output paths are no plain files: devices,
// FIFOs, symbolic links and links to Fendo's own standard streams. The golden
// runner copies plain files only, so these runs build their folders here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

using fendo::testing::FifoReader;
using fendo::testing::makeNullDevice;
using fendo::testing::ProcessResult;
using fendo::testing::readFile;
using fendo::testing::runFendo;

const fs::path successCase = fs::path(FENDO_TEST_DATA) / "e2e" / "cases" / "success";

/// Every entry below `root` but those in `skipped`, with its kind and, for a
/// link, where it points: what a run must leave as it was.
std::map<std::string, std::string> entriesBelow(const fs::path& root, const fs::path& skipped) {
  std::map<std::string, std::string> entries;
  for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
    if (entry->path() == skipped) {
      entry.disable_recursion_pending();
      continue;
    }
    const fs::file_status status = entry->symlink_status();
    std::string kind = fs::is_symlink(status)          ? "link to " + fs::read_symlink(entry->path()).string()
                       : fs::is_directory(status)      ? "directory"
                       : fs::is_fifo(status)           ? "FIFO"
                       : fs::is_character_file(status) ? "character device"
                       : fs::is_regular_file(status)   ? "file"
                                                       : "other";
    entries.emplace(entry->path().lexically_relative(root).string(), kind);
  }
  return entries;
}

class OutputPaths : public fendo::testing::TempDirTest {
 protected:
  /// The golden success case's run in dir_/work.
  void SetUp() override {
    TempDirTest::SetUp();
    work_ = dir_ / "work";
    fs::create_directories(work_ / "out");
    fs::copy(fs::path(FENDO_TEST_DATA) / "e2e" / "corpus", work_ / "corpus", fs::copy_options::recursive);
    fs::copy(successCase / "run", work_, fs::copy_options::recursive);
    workPath_ = fs::canonical(work_).string();
  }
  /// A golden output of the success case, its paths those of this run.
  std::string expected(const std::string& file) const {
    std::string text = readFile(successCase / "expected" / "files" / "out" / file);
    return std::regex_replace(text, std::regex("@DIR@"), workPath_);
  }
  fs::path work_;
  std::string workPath_;
};

TEST_F(OutputPaths, DevicesFifosAndLinksAreWrittenWhereTheyLead) {
  // The edition is a device where the test may make one, else a FIFO that is read.
  const bool root = ::geteuid() == 0;
  const fs::path edition = work_ / "out" / "V1.xml";
  if (root) {
    ASSERT_TRUE(makeNullDevice(edition));
  } else {
    ASSERT_EQ(::mkfifo(edition.c_str(), 0600), 0);
  }
  FifoReader reader(edition);
  ASSERT_TRUE(root || reader.ok());
  // The log and the statistics are links into folders of their own, their
  // targets holding an earlier run's longer files.
  fs::create_directories(dir_ / "logs");
  fs::create_directories(dir_ / "stats");
  const std::string earlier(10000, 'x');
  std::ofstream(dir_ / "logs" / "V1.log") << earlier;
  std::ofstream(dir_ / "stats" / "norms.md") << earlier;
  fs::create_symlink("../../logs/V1.log", work_ / "out" / "V1.log");
  fs::create_symlink(dir_ / "stats" / "norms.md", work_ / "out" / "V1-norms.md");

  const fs::path capture = dir_ / "capture";
  fs::create_directories(capture);
  const std::map<std::string, std::string> before = entriesBelow(dir_, capture);
  const ProcessResult run = runFendo({"--config-file", "Configs.yaml"}, work_, capture);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  // Nothing is created, removed or replaced: no temporary file, no file in a node's place.
  EXPECT_EQ(entriesBelow(dir_, capture), before);
  EXPECT_EQ(readFile(dir_ / "logs" / "V1.log"), expected("V1.log"));
  EXPECT_EQ(readFile(dir_ / "stats" / "norms.md"), expected("V1-norms.md"));
  if (!root) {
    EXPECT_EQ(reader.readToEnd(), expected("V1.xml"));
  }
}

TEST_F(OutputPaths, StandardStreamsAndFifosShowTheWholeLog) {
  // Links of the test's own to the links that /dev/stdout and /dev/stderr are.
  fs::create_symlink("/proc/self/fd/1", dir_ / "console-out");
  fs::create_symlink("/proc/self/fd/2", dir_ / "console-err");
  ASSERT_EQ(::mkfifo((dir_ / "log.fifo").c_str(), 0600), 0);
  const std::string consoleOut = (dir_ / "console-out").string();
  const std::string consoleErr = (dir_ / "console-err").string();
  const std::string fifo = (dir_ / "log.fifo").string();
  const std::string division = "V1 = Vorrede\n";
  const std::string summary = "Time elapsed: ";

  // The log of another path is the golden log with that path in its settings.
  const auto logAt = [&](const std::string& path) {
    return std::regex_replace(expected("V1.log"), std::regex("logFile: Just \"[^\"]*\""),
                              "logFile: Just \"" + path + "\"");
  };
  struct Case {
    std::string name;
    std::string option;
    std::string out;  // what stands in standard output between the division's name and its time
    std::string err;
    std::string fifo;
  };
  const Case cases[] = {
      {"log on standard output", "--log-path=" + consoleOut, logAt(consoleOut), "", ""},
      {"log on standard error", "--log-path=" + consoleErr, "", logAt(consoleErr), ""},
      {"log into a FIFO", "--log-path=" + fifo, "", "", logAt(fifo)},
      {"edition on standard output", "--out-path=" + consoleOut, expected("V1.xml"), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(work_ / "out" / "V1.log");
    FifoReader reader(dir_ / "log.fifo");
    ASSERT_TRUE(reader.ok());
    const ProcessResult run = runFendo({"--config-file", "Configs.yaml", c.option}, work_, dir_);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The console text and what joins it keep their order, and nothing is lost.
    EXPECT_EQ(run.out.substr(0, run.out.find(division) + division.size() + c.out.size() + summary.size()),
              run.out.substr(0, run.out.find(division)) + division + c.out + summary)
        << run.out;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(reader.readToEnd(), c.fifo);
    EXPECT_TRUE(fs::is_symlink(dir_ / "console-out"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "console-err"));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir_ / "log.fifo")));
  }
}

}  // namespace
