// Tests of file output, the console encoding notice, path resolution and the
// repository revision lookup.
#include "utils/IO.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "utils/InternalError.h"

namespace fendo::utils {
namespace {

namespace fs = std::filesystem;

using fendo::testing::FifoReader;
using fendo::testing::makeNullDevice;
using fendo::testing::readFile;
using fendo::testing::TempDirTest;

using FileOutputTest = TempDirTest;

TEST_F(FileOutputTest, WritesWholeFilesAndAppendsInOrder) {
  const std::string path = (dir_ / "out.txt").string();
  writeUtf8(path, "a much longer former content\n");
  writeUtf8(path, "a\n\xC3\xBC");
  EXPECT_EQ(readFile(path), "a\n\xC3\xBC");  // bytes 61 0A C3 BC, former tail gone
  writeUtf8(path, "");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);

  const std::string log = (dir_ / "log.txt").string();
  appendUtf8(log, "");
  EXPECT_TRUE(fs::exists(log));
  appendUtf8(log, "one\n");
  appendUtf8(log, "two\n");
  EXPECT_EQ(readFile(log), "one\ntwo\n");
}

TEST_F(FileOutputTest, WritesATextGivenInPiecesWhole) {
  const std::string path = (dir_ / "out.txt").string();
  writeUtf8(path, "a much longer former content\n");
  const std::vector<std::string> pieces = {"<a>", "", "\xC3\xBC", std::string(70000, 'x'), "</a>"};
  writeUtf8(path, pieces);
  EXPECT_EQ(readFile(path), "<a>\xC3\xBC" + std::string(70000, 'x') + "</a>");
  writeUtf8(path, std::vector<std::string>{});
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(FileOutputTest, WriteIntoMissingDirectoryNamesThePath) {
  const std::string path = (dir_ / "missing" / "out.xml").string();
  try {
    writeUtf8(path, "x");
    FAIL() << "no error";
  } catch (const InternalError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(FileOutputTest, ReplacedFileKeepsItsModeAndLinksStayLinks) {
  const fs::path secret = dir_ / "private.xml";
  writeUtf8(secret.string(), "old");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  writeUtf8(secret.string(), "new");
  EXPECT_EQ(readFile(secret), "new");
  EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // A link to an existing file, a relative chain of links and a link whose
  // target does not exist yet: each write lands in the target.
  fs::create_directories(dir_ / "out");
  fs::create_symlink(secret, dir_ / "abs.xml");
  fs::create_symlink("out/mid.xml", dir_ / "chain.xml");
  fs::create_symlink("../private.xml", dir_ / "out" / "mid.xml");
  fs::create_symlink("out/fresh.xml", dir_ / "dangling.xml");
  struct Case {
    std::string link;
    fs::path target;
  };
  const Case cases[] = {{"abs.xml", secret}, {"chain.xml", secret}, {"dangling.xml", dir_ / "out" / "fresh.xml"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    writeUtf8((dir_ / c.link).string(), "via " + c.link);
    EXPECT_TRUE(fs::is_symlink(dir_ / c.link));
    EXPECT_EQ(readFile(c.target), "via " + c.link);
  }
  EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Nothing but the outputs is left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "out")) ++entries;
  EXPECT_EQ(entries, 2u);
}

/// A stand-in for fsync(2) that notes what each call is given, as the write
/// stands at that moment, and fails as asked.
struct SyncProbe {
  struct Call {
    bool folder;              // a folder, else a regular file
    ino_t inode;              // the file or folder given
    std::string content;      // a file's content
    std::string targetHolds;  // what the output's path holds then
  };
  static inline std::vector<Call> calls;
  static inline fs::path target;
  static inline int fileError = 0;    // the errno a file's sync fails with, or 0
  static inline int folderError = 0;  // the same for a folder

  static int sync(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    Call call{S_ISDIR(info.st_mode), info.st_ino, {}, readFile(target)};
    if (!call.folder) {
      call.content.resize(static_cast<std::size_t>(info.st_size));
      if (::pread(fd, call.content.data(), call.content.size(), 0) != info.st_size) call.content = "<unread>";
    }
    calls.push_back(std::move(call));
    const int error = S_ISDIR(info.st_mode) ? folderError : fileError;
    if (error != 0) {
      errno = error;
      return -1;
    }
    return ::fsync(fd);
  }
};

// A file written through a temporary file is brought to the disk before it
// takes the output's name, and the folder that holds it after, so a power
// loss leaves the new text or the old one. A sync that fails fails the
// write: before the rename the old file stays; a file system that cannot
// sync so (EINVAL) is no error. Nothing written in place is synced.
TEST_F(FileOutputTest, AReplacedFileReachesTheDiskBeforeItsRenameAndItsFolderAfter) {
  fs::create_directories(dir_ / "out");
  fs::create_symlink("out/real.xml", dir_ / "link.xml");
  struct Case {
    std::string name;
    std::string path;      // what is written
    fs::path target;       // the file that takes the text
    int fileError, folderError;
    std::string message;   // the write's error, or ""
    std::string after;     // what the target holds then
    std::size_t calls;     // syncs made
  };
  const fs::path plain = dir_ / "plain.xml";
  const fs::path real = dir_ / "out" / "real.xml";
  const Case cases[] = {
      {"a file", plain.string(), plain, 0, 0, "", "new", 2},
      {"through a link", (dir_ / "link.xml").string(), real, 0, 0, "", "new", 2},
      {"the file's sync fails", plain.string(), plain, EIO, 0,
       "cannot write " + plain.string() + ": Input/output error", "old", 1},
      {"the folder's sync fails", plain.string(), plain, 0, EIO,
       "cannot write " + plain.string() + ": Input/output error", "new", 2},
      {"a file system that cannot sync so", plain.string(), plain, EINVAL, EINVAL, "", "new", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeUtf8(c.target.string(), "old");
    SyncProbe::calls.clear();
    SyncProbe::target = c.target;
    SyncProbe::fileError = c.fileError;
    SyncProbe::folderError = c.folderError;
    HeldFifos fifos;
    std::string message;
    try {
      writeUtf8(c.path, std::vector<std::string>{"n", "ew"}, fifos, &SyncProbe::sync);
    } catch (const InternalError& error) {
      message = error.what();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(readFile(c.target), c.after);
    ASSERT_EQ(SyncProbe::calls.size(), c.calls);
    // First the temporary file, whole, while the output still holds the old text.
    EXPECT_FALSE(SyncProbe::calls[0].folder);
    EXPECT_EQ(SyncProbe::calls[0].content, "new");
    EXPECT_EQ(SyncProbe::calls[0].targetHolds, "old");
    if (c.calls == 2) {
      // Then the folder that holds the output, once it has the new text.
      EXPECT_TRUE(SyncProbe::calls[1].folder);
      struct stat folder {};
      ASSERT_EQ(::stat(c.target.parent_path().c_str(), &folder), 0);
      EXPECT_EQ(SyncProbe::calls[1].inode, folder.st_ino);
      EXPECT_EQ(SyncProbe::calls[1].targetHolds, "new");
    }
    // No temporary file is left behind.
    for (const fs::path& folder : {dir_, dir_ / "out"}) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".fendo-")) << entry.path();
      }
    }
  }

  const fs::path fifo = dir_ / "in-place.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FifoReader reader(fifo);
  ASSERT_TRUE(reader.ok());
  SyncProbe::calls.clear();
  SyncProbe::target = fifo;
  HeldFifos fifos;
  writeUtf8(fifo.string(), "x", fifos, &SyncProbe::sync);
  EXPECT_TRUE(SyncProbe::calls.empty());
}

int grant(const char*, int) { return 0; }
int refuse(const char*, int) {
  errno = EACCES;
  return -1;
}
int readOnlyFileSystem(const char*, int) {
  errno = EROFS;
  return -1;
}

TEST_F(FileOutputTest, AFileTheUserMayNotWriteIsNotReplaced) {
  // The decision, with stand-ins for access(2), which lets root write anything.
  const std::string existing = writeFile("existing.xml", "old");
  const std::string missing = (dir_ / "missing.xml").string();
  struct Case {
    std::string name;
    const std::string& target;
    int (*mayWrite)(const char*, int);
    int expected;
  };
  const Case cases[] = {{"writable", existing, grant, 0},
                        {"refused", existing, refuse, EACCES},
                        {"on a read-only file system", existing, readOnlyFileSystem, EROFS},
                        {"not there yet: the directory decides", missing, refuse, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replaceRefusal(c.target, c.mayWrite), c.expected);
  }

  // The write itself, by a user who may not write the file but may write its
  // directory: root becomes nobody in a child process to be such a user.
  fs::permissions(dir_, fs::perms::all);
  const std::string locked = writeFile("locked.xml", "old");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    try {
      writeUtf8(locked, "new");
      ::_exit(3);
    } catch (const InternalError& error) {
      ::_exit(std::string(error.what()) == "cannot write " + locked + ": Permission denied" ? 0 : 4);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no other user to write as";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: replaced, 4: another message";
  EXPECT_EQ(readFile(locked), "old");
}

/// The names in `dir`, sorted.
std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

TEST_F(FileOutputTest, WritesDevicesAndFifosInPlace) {
  const std::string fifo = (dir_ / "edition.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("edition.fifo", dir_ / "link.xml");
  std::vector<std::string> paths = {fifo, (dir_ / "link.xml").string()};
  // Root may make a device of its own: the null device under another name.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_TRUE(makeNullDevice(dir_ / "null"));
    paths.push_back((dir_ / "null").string());
  }
  FifoReader reader(fifo);
  ASSERT_TRUE(reader.ok());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    writeUtf8(path, "<a/>");
    writeUtf8(path, std::vector<std::string>{"<b>", "</b>"});
  }
  bool atEnd = false;
  EXPECT_EQ(reader.read(atEnd), "<a/><b></b><a/><b></b>");
  EXPECT_TRUE(atEnd);
  // Every node is what it was, and no temporary file was made beside it.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.xml"));
  if (root) {
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(dir_ / "null")));
  }
  EXPECT_EQ(entriesOf(dir_), (root ? std::vector<std::string>{"edition.fifo", "link.xml", "null"}
                                   : std::vector<std::string>{"edition.fifo", "link.xml"}));
}

// A path whose last component is empty, "." or ".." names a folder,
// whatever is there: the write says so and makes nothing. An existing
// folder named without a slash is one the file system names.
TEST_F(FileOutputTest, APathThatNamesAFolderIsRefusedAsSuch) {
  fs::create_directories(dir_ / "out");
  fs::create_symlink("out", dir_ / "to-out");
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::string folder = "the path names a folder";
  const Case cases[] = {
      {(dir_ / "out").string() + "/", folder},        {(dir_ / "out").string() + "/.", folder},
      {(dir_ / "out").string() + "/..", folder},      {(dir_ / "missing").string() + "/", folder},
      {(dir_ / "to-out").string() + "/", folder},     {(dir_ / "out").string(), "Is a directory"},
  };
  const std::vector<std::string> before = entriesOf(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      writeUtf8(c.path, "x");
      ADD_FAILURE() << "no error";
    } catch (const InternalError& error) {
      EXPECT_EQ(std::string(error.what()), "cannot write " + c.path + ": " + c.reason);
    }
    EXPECT_EQ(entriesOf(dir_), before);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
  }
}

// A FIFO without a reader is waited on for a while, then the write fails
// and names the cause; the FIFO stays as it was.
TEST_F(FileOutputTest, AFifoWithoutReaderFailsOnceTheWaitIsOver) {
  const std::string fifo = (dir_ / "out.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  constexpr std::chrono::milliseconds kWait{100};
  struct Case {
    std::string name;
    void (*write)(const std::string&, std::string_view, HeldFifos&);
    std::string message;
  };
  const Case cases[] = {
      {"whole",
       [](const std::string& path, std::string_view text, HeldFifos& fifos) { writeUtf8(path, text, fifos); },
       "cannot write " + fifo + ": no process reads from the FIFO"},
      {"appended",
       [](const std::string& path, std::string_view text, HeldFifos& fifos) {
         AppendedFile(path, &fifos).append(text);
       },
       "cannot open " + fifo + ": no process reads from the FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldFifos fifos(kWait);
    const auto start = std::chrono::steady_clock::now();
    try {
      c.write(fifo, "line\n", fifos);
      ADD_FAILURE() << "no error";
    } catch (const InternalError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, kWait);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  }
}

/// A reader of a FIFO that opens it only after `delay`, as a reader started
/// just before Fendo may, and reads it to its end on a thread of its own.
class LateReader {
 public:
  LateReader(fs::path fifo, std::chrono::milliseconds delay)
      : fifo_(std::move(fifo)), thread_([this, delay] {
          std::this_thread::sleep_for(delay);
          // Blocks until a writer comes, as cat's open does.
          const int fd = ::open(fifo_.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd >= 0) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
              text_.append(buffer, static_cast<std::size_t>(n));
            }
            ::close(fd);
          }
          done_ = true;
        }) {}
  LateReader(const LateReader&) = delete;
  LateReader& operator=(const LateReader&) = delete;
  ~LateReader() { (void)text(); }
  /// Everything it read, once every writer has closed the FIFO. A reader
  /// that no write reached is let go by a writer that writes nothing.
  std::string text() {
    if (!thread_.joinable()) return text_;
    while (!done_) {
      const int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) {
        ::close(writer);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    thread_.join();
    return text_;
  }

 private:
  fs::path fifo_;
  std::string text_;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

// A reader that opens the FIFO a moment after the first write began gets
// every text, whole or appended line by line.
TEST_F(FileOutputTest, AReaderThatOpensTheFifoLateGetsEveryText) {
  const fs::path fifo = dir_ / "late.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  constexpr std::chrono::milliseconds kLate{300};
  static_assert(kLate * 10 <= HeldFifos::kReaderWait, "the reader comes well within the wait");
  {
    LateReader reader(fifo, kLate);
    writeUtf8(fifo.string(), std::vector<std::string>{"<a>", "</a>"});
    EXPECT_EQ(reader.text(), "<a></a>");
  }
  {
    LateReader reader(fifo, kLate);
    {
      AppendedFile log(fifo.string());
      log.restart();
      log.append("Info: one\n");
      log.append("Info: two\n");
    }
    EXPECT_EQ(reader.text(), "Info: one\nInfo: two\n");
  }
}

// Only a FIFO is waited on: a socket, which cannot be opened either, fails
// the write at once.
TEST_F(FileOutputTest, OnlyAFifoIsWaitedOn) {
  const fs::path socketPath = dir_ / "out.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // A wait far longer than a failed open takes.
  constexpr std::chrono::seconds kWait{2};
  HeldFifos fifos(kWait);
  const auto start = std::chrono::steady_clock::now();
  try {
    writeUtf8(socketPath.string(), "x", fifos);
    ADD_FAILURE() << "no error";
  } catch (const InternalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write " + socketPath.string() + ": No such device or address");
  }
  try {
    AppendedFile(socketPath.string(), &fifos).append("x");
    ADD_FAILURE() << "no error";
  } catch (const InternalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open " + socketPath.string() + ": No such device or address");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWait);
  ::close(listener);
}

TEST_F(FileOutputTest, AReaderThatLeavesIsAnErrorNotTheEndOfFendo) {
  const std::string fifo = (dir_ / "log.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FifoReader reader(fifo);
  AppendedFile log(fifo);
  log.append("one\n");
  bool atEnd = true;
  EXPECT_EQ(reader.read(atEnd), "one\n");
  EXPECT_FALSE(atEnd);  // the log holds the FIFO open between its lines
  reader.close();
  // Without care the write would raise SIGPIPE, which ends the process.
  try {
    log.append("two\n");
    FAIL() << "no error";
  } catch (const InternalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write " + fifo + ": Broken pipe");
  }
}

/// How many descriptors this process holds open on the file at `path`.
int openDescriptorsOn(const fs::path& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return -1;
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    struct stat open {};
    if (::stat(entry.path().c_str(), &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino) {
      ++count;
    }
  }
  return count;
}

// The outputs of a run that share a FIFO, by any path, write through one
// descriptor that stays open until the run's holder ends: a reader sees one
// stream, in the order of the writes, and its end only then.
TEST_F(FileOutputTest, AFifoIsOpenedOnceAndHeldUntilTheRunsHolderEnds) {
  const fs::path fifo = dir_ / "all.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("all.fifo", dir_ / "link.md");
  FifoReader reader(fifo);
  ASSERT_TRUE(reader.ok());
  std::optional<HeldFifos> fifos(std::in_place);
  {
    AppendedFile log(fifo.string(), &*fifos);
    log.restart();
    log.append("Info: first\n");
    writeUtf8((dir_ / "link.md").string(), "| stats |\n", *fifos);
    log.append("Info: second\n");
    writeUtf8(fifo.string(), std::vector<std::string>{"<a>", "</a>"}, *fifos);
    EXPECT_EQ(openDescriptorsOn(fifo), 2);  // the reader's and the writers' one
  }
  bool atEnd = true;
  EXPECT_EQ(reader.read(atEnd), "Info: first\n| stats |\nInfo: second\n<a></a>");
  EXPECT_FALSE(atEnd);  // the log has ended, the run has not
  writeUtf8(fifo.string(), "<b/>", *fifos);
  fifos.reset();
  EXPECT_EQ(reader.readToEnd(), "<b/>");
  reader.close();

  // A reader that leaves while the FIFO is held makes the next write fail.
  FifoReader leaving(fifo);
  fifos.emplace();
  writeUtf8(fifo.string(), "<c/>", *fifos);
  leaving.close();
  try {
    writeUtf8(fifo.string(), "<d/>", *fifos);
    FAIL() << "no error";
  } catch (const InternalError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write " + fifo.string() + ": Broken pipe");
  }
}

// A run plans the last step that writes each FIFO: a FIFO is closed, and
// its reader sees its end, once the step after which nothing writes it is
// over, though the holder lives on; a FIFO that was not planned for stays
// open until the holder ends.
TEST_F(FileOutputTest, AHeldFifoIsClosedAfterTheLastStepThatWritesIt) {
  const std::vector<std::string> names = {"first", "second", "unplanned"};
  std::vector<std::unique_ptr<FifoReader>> readers;
  for (const std::string& name : names) {
    ASSERT_EQ(::mkfifo((dir_ / name).c_str(), 0600), 0);
    readers.push_back(std::make_unique<FifoReader>(dir_ / name));
    ASSERT_TRUE(readers.back()->ok());
  }
  std::optional<HeldFifos> fifos(std::in_place);
  const auto plan = [&](const std::string& name, std::size_t step) {
    const std::optional<struct stat> fifo = heldFifoAt((dir_ / name).string());
    ASSERT_TRUE(fifo.has_value()) << name;
    fifos->plan(*fifo, step);
  };
  plan("first", 0);
  plan("second", 0);
  plan("second", 2);  // the latest step counts, in whatever order it is planned
  plan("second", 1);
  for (const std::string& name : names) writeUtf8((dir_ / name).string(), name, *fifos);
  // At the end of each step: which FIFOs a reader sees at their end.
  const std::vector<std::vector<bool>> endsAfterStep = {
      {true, false, false}, {true, false, false}, {true, true, false}};
  for (std::size_t step = 0; step < endsAfterStep.size(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    fifos->endStep(step);
    for (std::size_t k = 0; k < names.size(); ++k) {
      bool atEnd = false;
      (void)readers[k]->read(atEnd);
      EXPECT_EQ(atEnd, endsAfterStep[step][k]) << names[k];
      EXPECT_EQ(openDescriptorsOn(dir_ / names[k]), endsAfterStep[step][k] ? 1 : 2) << names[k];
    }
  }
  fifos.reset();
  EXPECT_EQ(openDescriptorsOn(dir_ / "unplanned"), 1);
  // What a FIFO is held under: not a regular file, nor what is not there.
  EXPECT_FALSE(heldFifoAt(writeFile("plain.md", "")).has_value());
  EXPECT_FALSE(heldFifoAt((dir_ / "missing").string()).has_value());
  fs::create_symlink("first", dir_ / "link");
  const std::optional<struct stat> throughLink = heldFifoAt((dir_ / "link").string());
  const std::optional<struct stat> direct = heldFifoAt((dir_ / "first").string());
  ASSERT_TRUE(throughLink.has_value() && direct.has_value());
  EXPECT_EQ(throughLink->st_ino, direct->st_ino);
}

// The room left for descriptors shrinks by one with every descriptor opened.
TEST_F(FileOutputTest, TheRoomForDescriptorsCountsTheOpenOnes) {
  const std::optional<std::size_t> before = descriptorRoom();
  if (!before) GTEST_SKIP() << "no limit of open files";
  ASSERT_TRUE(descriptorLimit().has_value());
  EXPECT_LT(*before, *descriptorLimit());
  const int fd = ::open(dir_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(descriptorRoom(), *before - 1);
  ::close(fd);
  EXPECT_EQ(descriptorRoom(), before);
}

using InputFileTest = TempDirTest;

TEST_F(InputFileTest, ReadsRegularFilesWhole) {
  std::string big(200'000, 'x');
  big += "\xC3\xBC";
  const fs::path link = dir_ / "link.yaml";
  const std::string target = writeFile("big.yaml", big);
  fs::create_symlink(target, link);
  for (const std::string& path : {target, link.string()}) {
    SCOPED_TRACE(path);
    const Result<std::string> read = readInputFile(path);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), big);
  }
  EXPECT_EQ(readInputFile(writeFile("empty.xml", "")).value(), "");
  // Regular files that announce no size are read to their end.
  const Result<std::string> proc = readInputFile("/proc/self/status");
  ASSERT_TRUE(proc.ok()) << proc.error();
  EXPECT_NE(proc.value().find("Pid:"), std::string::npos);
}

TEST_F(InputFileTest, RefusesWhatIsNoRegularFileWithoutBlocking) {
  const std::string fifo = (dir_ / "x.xml").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero.xml");
  // Sparse: one byte over the limit costs no disk space.
  const std::string huge = writeFile("huge.yaml", "");
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxInputFileBytes + 1)), 0);

  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {(dir_ / "missing.yaml").string(), "No such file or directory"},
      {std::string("a\0b", 3), "No such file or directory"},
      {dir_.string(), "not a regular file"},
      {fifo, "not a regular file"},
      {(dir_ / "zero.xml").string(), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {huge, "larger than 1 GiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result<std::string> read = readInputFile(c.path);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.reason);
  }
}

TEST(EncodingTest, NoticeOnlyWhenTheCodesetIsNotUtf8) {
  struct Case {
    std::string_view codeset;
    std::string expected;
  };
  const Case cases[] = {
      {"UTF-8", ""},
      {"ANSI_X3.4-1968",
       "Beware: stdout encoding is not UTF-8, but: ANSI_X3.4-1968\n"
       "Trying to set encoding to UTF-8 ...\nDone\n"},
      {"utf-8",
       "Beware: stdout encoding is not UTF-8, but: utf-8\nTrying to set encoding to UTF-8 "
       "...\nDone\n"},
      {"",
       "Beware: stdout encoding is not UTF-8, but: undefined\nTrying to set encoding to UTF-8 "
       "...\nDone\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    std::ostringstream out;
    verifyEncoding(out, c.codeset);
    EXPECT_EQ(out.str(), c.expected);
  }
  // The tests run with LANG=C.UTF-8.
  EXPECT_EQ(localeCodeset(), "UTF-8");
}

TEST(PathTest, ResolvesConfiguredPathsAgainstTheBase) {
  struct Case {
    std::string_view base;
    std::string_view path;
    std::string expected;
  };
  const Case cases[] = {
      {"/work/repo", "data/model.xml", "/work/repo/data/model.xml"},
      {"/work/repo", "./data//model.xml", "/work/repo/data/model.xml"},
      {"/work/repo", "../other/x.yaml", "/work/repo/../other/x.yaml"},
      {"/work/repo", "a/./b/../c", "/work/repo/a/b/../c"},
      {"/work/repo", "out/", "/work/repo/out/"},
      {"/work/repo", "out/.", "/work/repo/out/"},
      {"/work/repo", "out//", "/work/repo/out/"},
      {"/work/repo", "", "/work/repo"},
      {"/work/repo", ".", "/work/repo/"},
      // absolute paths are taken as written
      {"/work/repo", "/abs//./x.xml", "/abs//./x.xml"},
      {"/work/repo", "//server/x", "//server/x"},
      {"/work/repo", "/", "/"},
      // no device names, drive letters or reserved characters on POSIX
      {"/work/repo", "nul.txt", "/work/repo/nul.txt"},
      {"/work/repo", "c:rel", "/work/repo/c:rel"},
      {"/work/repo", "d*?.xml", "/work/repo/d*?.xml"},
      {"/work/repo", "a\\b", "/work/repo/a\\b"},
      // a NUL cannot reach the file system
      {"/work/repo", std::string_view("a\0b", 3), "/work/repo/a_b"},
      {"/work/repo", std::string_view("/a\0b", 4), "/a_b"},
      // the base takes part in the normalisation
      {"/work//repo/", "x/y", "/work/repo/x/y"},
      {"//work/./repo", "x", "/work/repo/x"},
      {"/work/../repo", "x/y", "/work/../repo/x/y"},
      {"/", "x", "/x"},
      {"/", "", "/"},
      {"rel/base", "./x", "rel/base/x"},
      {"", "x//y/", "x/y/"},
      {"", "", "."},
      {"", "./", "./"},
      {".", ".", "./"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + std::string(c.path));
    EXPECT_EQ(absoluteFrom(c.base, c.path), c.expected);
  }
}

TEST(PathTest, DirectoryPartOfAFile) {
  struct Case {
    std::string_view path;
    std::string expected;
  };
  const Case cases[] = {{"/repo/data/model.xml", "/repo/data"},
                        {"model.xml", "."},
                        {"/model.xml", "/"},
                        {"a//b.xml", "a"},
                        {"//x", "/"},
                        {"data/", "data"},
                        {"", "."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(directoryPart(c.path), c.expected);
  }
}

using FileIndexTest = TempDirTest;

// Every spelling of one file finds it, whether the file exists yet or not;
// a file with the same name elsewhere does not.
TEST_F(FileIndexTest, FindsEverySpellingOfAFile) {
  const std::string d = dir_.string();
  const std::string model = writeFile("model.xml", "m");
  fs::create_directories(dir_ / "sub");
  writeFile("sub/model.xml", "another");
  fs::create_hard_link(model, dir_ / "hard.xml");
  fs::create_symlink("model.xml", dir_ / "link.xml");
  fs::create_directory_symlink("sub", dir_ / "dirlink");
  fs::create_symlink("new.log", dir_ / "dangling.log");
  FileIndex index;
  index.add(model);           // 0
  index.add(d + "/new.log");  // 1: not written yet
  struct Case {
    std::string path;
    std::vector<std::size_t> found;
  };
  const Case cases[] = {
      {model, {0}},
      {d + "/hard.xml", {0}},
      {d + "/link.xml", {0}},
      {d + "/sub/../model.xml", {0}},
      {d + "/dirlink/../model.xml", {0}},  // ".." after a link leaves the link's target
      {d + "/./model.xml", {0}},
      {d + "/sub/model.xml", {}},
      {d + "/dirlink/model.xml", {}},
      {d + "/new.log", {1}},
      {d + "/sub/../new.log", {1}},
      {d + "/dangling.log", {1}},
      {d + "/other.log", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(index.find(c.path), c.found);
  }
  index.add(d + "/hard.xml");  // 2
  EXPECT_EQ(index.sameFile(0), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(index.sameFile(1), (std::vector<std::size_t>{1}));
}

/// The keys of a path worked out the long way, every path on its own: the
/// link at its end followed, then the absolute path resolved as far as it
/// exists (std::filesystem::weakly_canonical), and the inode of what it names.
std::vector<std::string> keysTheLongWay(const std::string& path) {
  fs::path target = path;
  for (int hops = 0; hops < 40 && fs::is_symlink(target); ++hops) {
    const fs::path to = fs::read_symlink(target);
    target = to.is_absolute() ? to : target.parent_path() / to;
  }
  std::vector<std::string> keys = {"p" + fs::weakly_canonical(fs::absolute(target)).string()};
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    keys.push_back("i" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino));
  }
  return keys;
}

// One resolver looks each directory up once for all its paths, and gives
// every path the keys it has on its own, through links, "..", directories
// that do not exist and files in the place of directories.
TEST_F(FileIndexTest, AResolverGivesEveryPathTheKeysItHasOnItsOwn) {
  const std::string d = dir_.string();
  writeFile("model.xml", "m");
  writeFile("sub/deep/notes.xml", "n");
  fs::create_directory_symlink("sub", dir_ / "dirlink");
  fs::create_directory_symlink("sub/deep", dir_ / "deeplink");
  fs::create_directory_symlink("gone", dir_ / "gonelink");
  fs::create_symlink("model.xml", dir_ / "link.xml");
  fs::create_symlink("link.xml", dir_ / "chain.xml");
  fs::create_symlink("new.log", dir_ / "dangling.log");
  fs::create_symlink("dirlink/deep/notes.xml", dir_ / "through.xml");
  const std::string relative = fs::relative(dir_).string();
  const std::vector<std::string> paths = {
      d + "/model.xml",
      d + "/new.log",
      d + "/sub/new.log",
      d + "/missing/new.log",
      d + "/missing/deeper/../new.log",
      d + "/missing/../model.xml",
      d + "/sub/../model.xml",
      d + "/sub/./deep/notes.xml",
      d + "//sub//deep/notes.xml",
      d + "/model.xml/new.log",
      d + "/model.xml/../new.log",
      d + "/dirlink/deep/notes.xml",
      d + "/dirlink/deep/new.log",
      d + "/dirlink/../model.xml",
      d + "/deeplink/../../model.xml",
      d + "/deeplink/notes.xml",
      d + "/gonelink/new.log",
      d + "/gonelink/../model.xml",
      d + "/link.xml",
      d + "/chain.xml",
      d + "/dangling.log",
      d + "/through.xml",
      d + "/sub/deep",
      d + "/sub",
      relative + "/model.xml",
      relative + "/sub/../new.log",
      "/",
  };
  PathResolver resolver;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      EXPECT_EQ(resolver.keys(path), keysTheLongWay(path));
      EXPECT_EQ(fileKeys(path), keysTheLongWay(path));
    }
  }
}

TEST(PathTest, FileExtensionIsTheLastDotOfTheFileName) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {{"a/b.c/model.xml", ".xml"}, {"a.b.xml", ".xml"},   {"a/b.xml.bak", ".bak"},
                        {"dir.x/model", ""},         {"name.", "."},         {".xml", ".xml"},
                        {"d/.yaml", ".yaml"},        {"", ""},               {"M.XML", ".XML"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileExtension(c.path), c.expected);
  }
}

using fendo::testing::GitTest;

TEST_F(GitTest, ReadsTheRevisionOfTheModelFilesRepository) {
  if (!fendo::testing::onPath("git")) GTEST_SKIP() << "git is not installed";
  const fs::path repo = dir_ / "repo";
  fs::create_directories(repo / ".git" / "objects");
  fs::create_directories(repo / ".git" / "refs");
  fs::create_directories(repo / "data");
  std::ofstream(repo / ".git" / "HEAD") << "0123456789abcdef0123456789abcdef01234567\n";
  EXPECT_EQ(tryGitRevParseHEAD((repo / "data" / "model.xml").string()),
            "0123456789abcdef0123456789abcdef01234567");
  // Outside any repository git fails: no revision.
  fs::create_directories(dir_ / "plain");
  EXPECT_EQ(tryGitRevParseHEAD((dir_ / "plain" / "model.xml").string()), std::nullopt);
}

TEST_F(GitTest, TheModelsOwnRepositoryCountsWhateverTheEnvironmentNames) {
  if (!fendo::testing::onPath("git")) GTEST_SKIP() << "git is not installed";
  // As in a git hook, the environment names another repository.
  const auto makeRepository = [&](const fs::path& repo, const std::string& head) {
    fs::create_directories(repo / ".git" / "objects");
    fs::create_directories(repo / ".git" / "refs");
    std::ofstream(repo / ".git" / "HEAD") << head << "\n";
  };
  makeRepository(dir_ / "model", "0123456789abcdef0123456789abcdef01234567");
  makeRepository(dir_ / "other", "fedcba9876543210fedcba9876543210fedcba98");
  const std::string other = (dir_ / "other").string();
  ::setenv("GIT_DIR", (other + "/.git").c_str(), 1);
  ::setenv("GIT_WORK_TREE", other.c_str(), 1);
  ::setenv("GIT_COMMON_DIR", (other + "/.git").c_str(), 1);
  ::setenv("GIT_INDEX_FILE", (other + "/.git/index").c_str(), 1);
  EXPECT_EQ(tryGitRevParseHEAD((dir_ / "model" / "model.xml").string()),
            "0123456789abcdef0123456789abcdef01234567");

  // Every variable that points git elsewhere stays behind; the others reach it.
  for (const std::string_view name : kGitRepositoryVariables) ::setenv(std::string(name).c_str(), "x", 1);
  ::setenv("GIT_AUTHOR_NAME", "x", 1);
  fakeGit("env | cut -d= -f1 | grep '^GIT_' | sort | tr '\\n' ' '\n");
  EXPECT_EQ(tryGitRevParseHEAD((dir_ / "model.xml").string()), "GIT_AUTHOR_NAME GIT_CEILING_DIRECTORIES");
}

TEST_F(GitTest, TrimsOutputAndRunsInTheFilesDirectory) {
  // Prints its working directory between blanks and no-break spaces.
  fakeGit("printf ' \\302\\240%s in\\tside\\302\\240\\r\\n' \"$(pwd)\"\n");
  fs::create_directories(dir_ / "data");
  EXPECT_EQ(tryGitRevParseHEAD((dir_ / "data" / "model.xml").string()),
            fs::canonical(dir_ / "data").string() + " in\tside");
}

TEST_F(GitTest, BlankOutputIsAnEmptyRevisionAndFailureNone) {
  struct Case {
    std::string script;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"printf ' \\n\\t'\n", std::string()},
      {"echo abc; echo oops >&2; exit 3\n", std::nullopt},
      {"kill -9 $$\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    fakeGit(c.script);
    EXPECT_EQ(tryGitRevParseHEAD((dir_ / "model.xml").string()), c.expected);
  }
}

TEST_F(GitTest, MissingGitGivesNoRevision) {
  ::setenv("PATH", (dir_ / "empty-bin").c_str(), 1);
  EXPECT_EQ(tryGitRevParseHEAD((dir_ / "model.xml").string()), std::nullopt);
}

TEST_F(GitTest, DirectoryThatCannotBeEnteredEndsTheRun) {
  EXPECT_THROW((void)tryGitRevParseHEAD((dir_ / "missing" / "model.xml").string()), InternalError);
  std::ofstream(dir_ / "file") << "x";
  EXPECT_THROW((void)tryGitRevParseHEAD((dir_ / "file" / "model.xml").string()), InternalError);
}

TEST(ChildProcessTest, PassesArgumentsUnchangedWithoutAShell) {
  ChildProcess child(ChildSpec{{"printf", "[%s]", "a b", "'q\"", "$HOME;x", "*"}, "", true, false});
  ASSERT_EQ(child.startError(), 0);
  EXPECT_EQ(child.readOutput(), "[a b]['q\"][$HOME;x][*]");
  EXPECT_EQ(describeWaitStatus(child.wait()), "exit status 0");
}

// With Fendo's standard input and output closed, the pipe of the child
// would take their numbers: what Fendo printed would be read back as the
// child's output.
TEST(ChildProcessTest, CapturesOnlyTheChildsOutputWhenStandardStreamsAreClosed) {
  EXPECT_EXIT(
      {
        ::close(0);
        ::close(1);
        std::cout << "Fendo's own text\n";
        ChildProcess child(ChildSpec{{"printf", "abc"}, "", true, true});
        const bool own = child.readOutput() == "abc" && child.wait() == 0;
        std::_Exit(own ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ChildProcessTest, ReportsExitStatusSignalAndMissingProgram) {
  ChildProcess failing(ChildSpec{{"sh", "-c", "exit 3"}, "", false, false});
  EXPECT_EQ(describeWaitStatus(failing.wait()), "exit status 3");
  ChildProcess killed(ChildSpec{{"sh", "-c", "kill -KILL $$"}, "", false, false});
  EXPECT_EQ(describeWaitStatus(killed.wait()), "signal 9 (SIGKILL)");
  ChildProcess missing(ChildSpec{{"fendo-no-such-program"}, "", false, false});
  EXPECT_EQ(missing.startError(), ENOENT);
  EXPECT_THROW((void)ChildProcess(ChildSpec{{"printf", std::string("a\0b", 3)}, "", false, false}),
               InternalError);
}

}  // namespace
}  // namespace fendo::utils
