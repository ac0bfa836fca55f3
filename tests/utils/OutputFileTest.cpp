// Tests of file output: whole files through a temporary file, devices and
// FIFOs written in place, held FIFOs and appended logs.
#include "utils/OutputFile.h"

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
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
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

}  // namespace
}  // namespace fendo::utils
