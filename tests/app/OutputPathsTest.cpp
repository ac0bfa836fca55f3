// Runs of the whole program whose output paths are no plain files: devices,
// FIFOs, symbolic links and links to Fendo's own standard streams. The golden
// runner copies plain files only, so these runs build their folders here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

using fendo::testing::FifoCat;
using fendo::testing::FifoReader;
using fendo::testing::makeNullDevice;
using fendo::testing::ProcessResult;
using fendo::testing::readFile;
using fendo::testing::readSlowly;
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

/// Whether `got` is `expected`, told briefly: these texts are long.
::testing::AssertionResult sameText(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  const auto [at, ignored] = std::ranges::mismatch(got, expected);
  const auto from = static_cast<std::size_t>(at - got.begin());
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes where " << expected.size()
                                       << " were expected, first different at byte " << from << ": \""
                                       << got.substr(from, 80) << "\" for \"" << expected.substr(from, 80) << "\"";
}

/// Every "Time elapsed" of a console text as "#.###s".
std::string withoutTimes(const std::string& console) {
  return std::regex_replace(console, std::regex("Time elapsed: [0-9]+\\.[0-9]+s"), "Time elapsed: #.###s");
}

/// The outputs of division k (from 1) of a run: its edition, statistics and log.
struct DivisionFiles {
  std::string edition, statistics, log;
};

/// A log of a run in `workPath` as it reads when the division's outputs
/// have the paths `to` in place of `from` (paths relative to the folder).
std::string withOutputsAt(std::string log, const std::string& workPath, const DivisionFiles& from,
                          const DivisionFiles& to) {
  for (const auto& [old, now] : {std::pair{&from.edition, &to.edition}, std::pair{&from.statistics, &to.statistics},
                                 std::pair{&from.log, &to.log}}) {
    const std::string path = workPath + "/" + *old;
    const std::string replacement = workPath + "/" + *now;
    for (std::size_t at = log.find(path); at != std::string::npos; at = log.find(path, at + replacement.size())) {
      log.replace(at, path.size(), replacement);
    }
  }
  return log;
}

/// A configuration of `divisions` copies of the corpus's division V1, each
/// with the outputs `files` gives it, relative to the working directory.
/// With `numbered`, division k has the identifier Vk instead, which differs
/// from its model's: for runs that stop before their first division.
std::string sharedCorpusConfig(int divisions, const std::function<DivisionFiles(int)>& files, bool numbered = false) {
  std::string config =
      "settings:\n  developmentMode: false\n  logLevel: Info\n  normaliseImages: true\n"
      "repoRoot: .\nrelPaths:\n";
  for (int k = 1; k <= divisions; ++k) {
    const DivisionFiles out = files(k);
    // The model's own identifier: another would warn, and fail the run.
    config += "  - division: Vorrede\n    divisionId: V" + std::to_string(numbered ? k : 1) +
              "\n    process: true\n    model: corpus/model.xml\n"
              "    images: [corpus/witness-a.yaml, corpus/witness-b.json]\n"
              "    normRules: corpus/rules.yaml\n    normTable: corpus/references.yaml\n"
              "    standoff: [corpus/notes.yaml, corpus/notes.xml]\n"
              "    output: " + out.edition + "\n    logFile: " + out.log + "\n    normStats: " + out.statistics + "\n";
  }
  return config;
}

/// The outputs of division k in files of their own in out/.
DivisionFiles plainFiles(int k) {
  const std::string v = "out/V" + std::to_string(k);
  return {v + ".xml", v + "-norms.md", v + ".log"};
}

/// Runs sharedCorpusConfig in `work`, the console captured in `capture`.
ProcessResult runCorpus(const fs::path& work, const fs::path& capture, int divisions,
                        const std::function<DivisionFiles(int)>& files,
                        const fendo::testing::FendoStreams& streams = {}, bool numbered = false) {
  std::ofstream(work / "Configs.yaml") << sharedCorpusConfig(divisions, files, numbered);
  return runFendo({"--config-file", "Configs.yaml"}, work, capture, {}, streams);
}

// The editions and statistics of every division go into one FIFO (the
// statistics through a link to it), the logs into another, each read by a
// cat that stops at the end of its FIFO: each cat gets, in every run, what
// the divisions write into plain files, one after another.
TEST_F(OutputPaths, ACatReadingASharedFifoGetsEveryOutputOfTheRun) {
  ASSERT_TRUE(fendo::testing::onPath("cat"));
  ASSERT_EQ(::mkfifo((work_ / "out" / "all.fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((work_ / "out" / "logs.fifo").c_str(), 0600), 0);
  fs::create_symlink("all.fifo", work_ / "out" / "norms.md");
  const auto shared = [](int) { return DivisionFiles{"out/all.fifo", "out/norms.md", "out/logs.fifo"}; };
  for (const int divisions : {2, 3}) {
    SCOPED_TRACE(std::to_string(divisions) + " divisions");
    const ProcessResult plainRun = runCorpus(work_, dir_, divisions, plainFiles);
    ASSERT_EQ(plainRun.exitCode, 0) << plainRun.out << plainRun.err;
    std::string editions;
    std::string logs;
    for (int k = 1; k <= divisions; ++k) {
      const DivisionFiles files = plainFiles(k);
      // The statistics are written before the edition.
      editions += readFile(work_ / files.statistics) + readFile(work_ / files.edition);
      // The log names its outputs.
      logs += withOutputsAt(readFile(work_ / files.log), workPath_, files, shared(k));
    }
    ASSERT_GT(editions.size(), 0u);

    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      FifoCat editionCat(work_ / "out" / "all.fifo", dir_ / "editions.txt");
      FifoCat logCat(work_ / "out" / "logs.fifo", dir_ / "logs.txt");
      ASSERT_TRUE(editionCat.ready() && logCat.ready());
      const ProcessResult fifoRun = runCorpus(work_, dir_, divisions, shared);
      EXPECT_EQ(fifoRun.exitCode, 0) << fifoRun.out << fifoRun.err;
      EXPECT_EQ(withoutTimes(fifoRun.out), withoutTimes(plainRun.out));
      EXPECT_TRUE(sameText(editionCat.finish(), editions));
      EXPECT_TRUE(sameText(logCat.finish(), logs));
    }
  }
}

// The editions alone share one FIFO, read by a cat: nothing else of the run
// holds it open between two editions, so the run must, and the cat gets
// every edition in every run.
TEST_F(OutputPaths, ACatReadingAFifoOfEditionsAloneGetsEveryEdition) {
  ASSERT_TRUE(fendo::testing::onPath("cat"));
  ASSERT_EQ(::mkfifo((work_ / "out" / "editions.fifo").c_str(), 0600), 0);
  const auto shared = [](int k) {
    DivisionFiles files = plainFiles(k);
    files.edition = "out/editions.fifo";
    return files;
  };
  for (const int divisions : {2, 3}) {
    SCOPED_TRACE(std::to_string(divisions) + " divisions");
    const ProcessResult plainRun = runCorpus(work_, dir_, divisions, plainFiles);
    ASSERT_EQ(plainRun.exitCode, 0) << plainRun.out << plainRun.err;
    std::string editions;
    for (int k = 1; k <= divisions; ++k) editions += readFile(work_ / plainFiles(k).edition);
    ASSERT_GT(editions.size(), 0u);

    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      FifoCat cat(work_ / "out" / "editions.fifo", dir_ / "editions.txt");
      ASSERT_TRUE(cat.ready());
      const ProcessResult fifoRun = runCorpus(work_, dir_, divisions, shared);
      EXPECT_EQ(fifoRun.exitCode, 0) << fifoRun.out << fifoRun.err;
      EXPECT_EQ(withoutTimes(fifoRun.out), withoutTimes(plainRun.out));
      EXPECT_TRUE(sameText(cat.finish(), editions));
      for (int k = 1; k <= divisions; ++k) {
        EXPECT_EQ(readFile(work_ / shared(k).log),
                  withOutputsAt(readFile(work_ / plainFiles(k).log), workPath_, plainFiles(k), shared(k)));
      }
    }
  }
}

// A run of many divisions, each with its log on a FIFO of its own and a cat
// reading each, holds a FIFO only while a division writes it: under a low
// limit of open files every division runs and every cat gets its log whole.
TEST_F(OutputPaths, ManyDivisionsWithAFifoLogEachRunUnderALowLimitOfOpenFiles) {
  ASSERT_TRUE(fendo::testing::onPath("cat"));
  constexpr int kDivisions = 200;
  constexpr rlim_t kOpenFiles = 64;
  const auto fifos = [](int k) {
    DivisionFiles files = plainFiles(k);
    files.log = "out/L" + std::to_string(k) + ".fifo";
    return files;
  };
  const ProcessResult plainRun = runCorpus(work_, dir_, kDivisions, plainFiles);
  ASSERT_EQ(plainRun.exitCode, 0) << plainRun.out << plainRun.err;

  std::vector<std::unique_ptr<FifoCat>> cats;
  for (int k = 1; k <= kDivisions; ++k) {
    ASSERT_EQ(::mkfifo((work_ / fifos(k).log).c_str(), 0600), 0);
    cats.push_back(std::make_unique<FifoCat>(work_ / fifos(k).log, dir_ / ("L" + std::to_string(k) + ".txt")));
    ASSERT_TRUE(cats.back()->ready());
  }
  const ProcessResult fifoRun = runCorpus(work_, dir_, kDivisions, fifos, {.openFiles = kOpenFiles});
  EXPECT_EQ(fifoRun.exitCode, 0) << fifoRun.out << fifoRun.err;
  EXPECT_EQ(fifoRun.err, "");
  EXPECT_TRUE(sameText(withoutTimes(fifoRun.out), withoutTimes(plainRun.out)));
  for (int k = 1; k <= kDivisions; ++k) {
    SCOPED_TRACE("division " + std::to_string(k));
    EXPECT_TRUE(sameText(cats[static_cast<std::size_t>(k - 1)]->finish(),
                         withOutputsAt(readFile(work_ / plainFiles(k).log), workPath_, plainFiles(k), fifos(k))));
  }
}

// Divisions far apart that share a FIFO keep it open between them: a run
// that would hold more FIFOs at once than the limit of open files leaves
// room for says so before any division runs, and writes nothing.
TEST_F(OutputPaths, ARunThatWouldHoldMoreFifosThanTheLimitAllowsSaysSo) {
  constexpr int kFifos = 30;
  constexpr rlim_t kOpenFiles = 32;
  // Division k and division 2·kFifos + 1 − k write their logs to FIFO k.
  const auto files = [](int k) {
    DivisionFiles out = plainFiles(k);
    out.log = "out/L" + std::to_string(std::min(k, 2 * kFifos + 1 - k)) + ".fifo";
    return out;
  };
  std::vector<std::unique_ptr<FifoCat>> cats;
  for (int k = 1; k <= kFifos; ++k) {
    ASSERT_EQ(::mkfifo((work_ / files(k).log).c_str(), 0600), 0);
    cats.push_back(std::make_unique<FifoCat>(work_ / files(k).log, dir_ / ("L" + std::to_string(k) + ".txt")));
    ASSERT_TRUE(cats.back()->ready());
  }
  std::map<std::string, std::string> before = entriesBelow(work_, work_ / "corpus");
  before.emplace("Configs.yaml", "file");
  const ProcessResult run = runCorpus(work_, dir_, 2 * kFifos, files, {.openFiles = kOpenFiles}, true);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const std::regex message(
      "Validate configs \\.\\.\\.\n"
      "The run must hold 30 FIFOs open at once, in division V30, but the limit of open files "
      "\\(32\\) leaves room for [0-9]+\\. A FIFO stays open from the first division that writes it "
      "to the last one: raise the limit \\(ulimit -n\\), or let each FIFO be written by divisions "
      "that follow one another\\. No division is processed\\.\n"
      "=================================\n");
  EXPECT_TRUE(std::regex_search(run.out, message)) << run.out;
  EXPECT_NE(run.out.find("FAILED with 1 errors and 0 warnings"), std::string::npos) << run.out;
  EXPECT_EQ(entriesBelow(work_, work_ / "corpus"), before);
  for (const auto& cat : cats) EXPECT_EQ(cat->finish(), "");
}

// A parent that makes its pipe non-blocking (as an event loop does) and
// reads slowly gets all that Fendo writes to standard output, its console
// text as well as an edition written there through a link: far more than
// the pipe holds.
TEST_F(OutputPaths, ANonBlockingStandardOutputGetsEveryByte) {
  // One long section: its edition and its log each fill the pipe several times.
  std::string text;
  for (int k = 0; k < 400; ++k) text += "es war einmal ein König der hatte drei Töchter die jüngste war die schönste ";
  std::ofstream(work_ / "long.xml")
      << "<fdx:model xmlns:fdx=\"urn:fendo:fdx\"><fdx:division>Lang</fdx:division>"
         "<fdx:divisionId>L1</fdx:divisionId><fdx:divisionNr>1</fdx:divisionNr><fdx:transcript>"
         "<fdx:section><fdx:sectionName>Alles</fdx:sectionName><fdx:sectionId>s1</fdx:sectionId><fdx:content>"
      << text << "</fdx:content></fdx:section></fdx:transcript></fdx:model>";
  std::ofstream(work_ / "witness.yaml")
      << "divisionId: L1\nwitnessId: A\ntranscript:\n  - sectionId: s1\n    content: "
      << std::regex_replace(text, std::regex("drei"), "drey") << "\n";
  std::ofstream(work_ / "Configs.yaml")
      << "settings:\n  developmentMode: true\n  logLevel: Full\nrepoRoot: .\nrelPaths:\n"
         "  - division: Lang\n    divisionId: L1\n    process: true\n    model: long.xml\n"
         "    images: [witness.yaml]\n    standoff: []\n    output: out/L1.xml\n";
  fs::create_symlink("/proc/self/fd/1", dir_ / "console-out");

  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"log on the console", {"--config-file", "Configs.yaml"}},
      {"edition through a link to standard output",
       {"--config-file", "Configs.yaml", "--out-path=" + (dir_ / "console-out").string(),
        "--log-path=" + (dir_ / "L1.log").string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same run with standard output into a file.
    const ProcessResult expected = runFendo(c.args, work_, dir_);
    ASSERT_EQ(expected.exitCode, 0) << expected.out << expected.err;
    ASSERT_GT(expected.out.size(), std::size_t{4} << 16);

    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(pipe[1], F_SETFL, ::fcntl(pipe[1], F_GETFL) | O_NONBLOCK), 0);
    const pid_t fendo = fendo::testing::startFendo(c.args, work_, dir_, {}, {.output = pipe[1]});
    ::close(pipe[1]);
    const std::string got = readSlowly(pipe[0], std::chrono::milliseconds(300));
    ::close(pipe[0]);
    const ProcessResult run = fendo::testing::finishFendo(fendo, dir_);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(sameText(withoutTimes(got), withoutTimes(expected.out)));
  }
}

}  // namespace
