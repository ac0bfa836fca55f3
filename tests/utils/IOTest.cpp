// Tests of reading input files, the console encoding notice, path resolution
// and the repository revision lookup.
#include "utils/IO.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"
#include "utils/InternalError.h"

namespace fendo::utils {
namespace {

namespace fs = std::filesystem;

using fendo::testing::TempDirTest;

using InputFileTest = TempDirTest;

TEST_F(InputFileTest, ReadsRegularFilesWhole) {
  std::string big(200'000, 'x');
  // These two bytes are one UTF-8 character, so the file holds 200,002 bytes. A read that stops
  // after its first chunk, or that alters bytes beyond ASCII, fails the comparison below.
  big += "\xC3\xBC";
  const fs::path link = dir_ / "link.yaml";
  const std::string target = writeFile("big.yaml", big);
  // Both names must give the same bytes. Whether a path counts as a regular file is decided by
  // what the link leads to, which is also why the link to /dev/zero in the next test is refused.
  fs::create_symlink(target, link);
  for (const std::string& path : {target, link.string()}) {
    SCOPED_TRACE(path);
    const Result<std::string> read = readInputFile(path);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), big);
  }
  // An empty file is a success with an empty text, not a failure.
  EXPECT_EQ(readInputFile(writeFile("empty.xml", "")).value(), "");
  // Regular files that announce no size are read to their end.
  const Result<std::string> proc = readInputFile("/proc/self/status");
  ASSERT_TRUE(proc.ok()) << proc.error();
  // The kernel reports size 0 for this file, so a reader that sized its buffer by that number
  // alone would return an empty text and miss this line.
  EXPECT_NE(proc.value().find("Pid:"), std::string::npos);
}

TEST_F(InputFileTest, RefusesWhatIsNoRegularFileWithoutBlocking) {
  const std::string fifo = (dir_ / "x.xml").string();
  // The FIFO has no writer, so a plain blocking open for reading would wait for one and hang the
  // test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /dev/zero never ends. The link has to be refused for the kind of file behind it, before its
  // content is read.
  fs::create_symlink("/dev/zero", dir_ / "zero.xml");
  // Sparse: one byte over the limit costs no disk space.
  const std::string huge = writeFile("huge.yaml", "");
  // truncate extends the empty file with a hole, so its size is kMaxInputFileBytes + 1 while
  // hardly any blocks are used. The cast is there because off_t is signed.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxInputFileBytes + 1)), 0);

  struct Case {
    std::string path;
    std::string reason;
  };
  // The reasons are compared whole and do not contain the path. In the second case the length 3
  // keeps the NUL inside the string; built from the literal alone it would end after "a".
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
  // The name is compared exactly: "utf-8" in lower case still brings the notice, though it means
  // the same encoding. An empty codeset is reported as "undefined", and "UTF-8" writes nothing at
  // all.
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
  // The rules work on the text alone. Empty and "." components go, so "./data//model.xml" becomes
  // "data/model.xml", but ".." stays, because removing "b/.." would be wrong if b were a link. One
  // trailing slash survives: "out//" and "out/." both give "out/". An empty path gives the base
  // without a slash, while "." gives it with one. With base and path both empty the result is ".",
  // never an empty string.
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
    // Base and path are both needed to tell cases apart, since many share the base "/work/repo".
    // The copies to std::string are needed because string views cannot be joined with +.
    SCOPED_TRACE(std::string(c.base) + " + " + std::string(c.path));
    EXPECT_EQ(absoluteFrom(c.base, c.path), c.expected);
  }
}

TEST(PathTest, DirectoryPartOfAFile) {
  struct Case {
    std::string_view path;
    std::string expected;
  };
  // The text is cut at the last slash, then slashes left at the end are dropped: "a//b.xml" is
  // first "a/", then "a". A root is kept as "/", and a name without a slash lies in ".". "data/"
  // counts as a file with an empty name inside "data".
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
  // A hard link has a path of its own that resolves to nothing else, so it can be matched to
  // model.xml by device and inode but not by name.
  fs::create_hard_link(model, dir_ / "hard.xml");
  fs::create_symlink("model.xml", dir_ / "link.xml");
  fs::create_directory_symlink("sub", dir_ / "dirlink");
  // The target does not exist, so there is no inode to compare. This link can be matched to
  // new.log only by following its text to a path.
  fs::create_symlink("new.log", dir_ / "dangling.log");
  FileIndex index;
  index.add(model);           // 0
  index.add(d + "/new.log");  // 1: not written yet
  struct Case {
    std::string path;
    // The numbers are positions in the order of the add calls. An empty list means that no added
    // file matches.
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
  // This is a second entry for a file already in the index. It gets a number of its own instead of
  // being merged with entry 0, and from then on sameFile reports both, the asked one included, in
  // ascending order.
  index.add(d + "/hard.xml");  // 2
  EXPECT_EQ(index.sameFile(0), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(index.sameFile(1), (std::vector<std::size_t>{1}));
}

/// The keys of a path worked out the long way, every path on its own: the
/// link at its end followed, then the absolute path resolved as far as it
/// exists (std::filesystem::weakly_canonical), and the inode of what it names.
std::vector<std::string> keysTheLongWay(const std::string& path) {
  fs::path target = path;
  // is_symlink looks at the link itself, not at its target, so a dangling link is followed too.
  // The bound on the hops ends the loop for links that lead back to themselves.
  for (int hops = 0; hops < 40 && fs::is_symlink(target); ++hops) {
    const fs::path to = fs::read_symlink(target);
    // A relative link counts from the directory that holds it, not from the working directory: for
    // dir/chain.xml the steps are dir/link.xml and then dir/model.xml.
    target = to.is_absolute() ? to : target.parent_path() / to;
  }
  // The loop above has to come first, because weakly_canonical takes a dangling link at the end
  // for a name that does not exist and keeps it. The letters "p" and "i" keep path keys and inode
  // keys from being mistaken for each other.
  std::vector<std::string> keys = {"p" + fs::weakly_canonical(fs::absolute(target)).string()};
  struct stat info {};
  // stat follows links, so a link and its target share this key. Inode numbers are unique only
  // within one device, hence the pair. A path that names nothing yet has just its path key.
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
  // The target "gone" is never made, so paths through this link run through a directory that is
  // named but does not exist.
  fs::create_directory_symlink("gone", dir_ / "gonelink");
  fs::create_symlink("model.xml", dir_ / "link.xml");
  fs::create_symlink("link.xml", dir_ / "chain.xml");
  fs::create_symlink("new.log", dir_ / "dangling.log");
  // This link leads through another link in the middle of its own text, so following the last
  // component alone does not give the final path.
  fs::create_symlink("dirlink/deep/notes.xml", dir_ / "through.xml");
  // Relative to the working directory, so the resolver has to make these paths absolute itself
  // before they can equal the others.
  const std::string relative = fs::relative(dir_).string();
  // The order of ".." and links matters here. deeplink leads to sub/deep, so
  // "deeplink/../../model.xml" goes up to sub and then to the temporary directory, and finds
  // model.xml. Cancelling the components as text would end one directory too high.
  // "model.xml/new.log" treats a file as a directory, and "missing/deeper/../new.log" goes up from
  // one that does not exist.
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
  // The first round fills the resolver path by path. The second asks again when all directories
  // are known, so an answer that depends on what was looked up earlier shows up as a difference.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      EXPECT_EQ(resolver.keys(path), keysTheLongWay(path));
      // The free function has no resolver passed to it and must agree as well, which ties both
      // ways of asking to the same reference.
      EXPECT_EQ(fileKeys(path), keysTheLongWay(path));
    }
  }
}

TEST(PathTest, FileExtensionIsTheLastDotOfTheFileName) {
  struct Case {
    std::string path;
    std::string expected;
  };
  // Dots in directory names do not count, so "dir.x/model" has no extension. A leading dot does
  // count: ".xml" gives ".xml", where std::filesystem's extension() would give an empty one. A dot
  // at the end gives ".", and the case of letters is kept.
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
  // objects, refs and HEAD are enough for git to accept a directory as a repository, so no git
  // command has to build one.
  fs::create_directories(repo / ".git" / "objects");
  fs::create_directories(repo / ".git" / "refs");
  fs::create_directories(repo / "data");
  // HEAD holds a bare hash instead of a branch name. rev-parse prints it as it stands, without a
  // commit object behind it.
  std::ofstream(repo / ".git" / "HEAD") << "0123456789abcdef0123456789abcdef01234567\n";
  // model.xml is never written. Just the directory part of the path has to exist, since that is
  // where git is run.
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
  // The two hashes differ so that the answer shows which repository was read. Git gives GIT_DIR
  // precedence over a search from the working directory, so the "fedc" hash would come back if
  // these variables reached it.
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
  // The script answers with the names of the GIT_ variables it received, sorted and on one line.
  // The blank that tr leaves at the end is removed by the trimming of the output.
  fakeGit("env | cut -d= -f1 | grep '^GIT_' | sort | tr '\\n' ' '\n");
  EXPECT_EQ(tryGitRevParseHEAD((dir_ / "model.xml").string()), "GIT_AUTHOR_NAME GIT_CEILING_DIRECTORIES");
}

TEST_F(GitTest, TrimsOutputAndRunsInTheFilesDirectory) {
  // Prints its working directory between blanks and no-break spaces.
  fakeGit("printf ' \\302\\240%s in\\tside\\302\\240\\r\\n' \"$(pwd)\"\n");
  fs::create_directories(dir_ / "data");
  // The octal bytes 302 240 are a no-break space in UTF-8. It goes from both ends together with
  // blanks, carriage return and line feed, while the tab inside the text stays. canonical is
  // needed because the temporary directory may itself be reached through a link.
  EXPECT_EQ(tryGitRevParseHEAD((dir_ / "data" / "model.xml").string()),
            fs::canonical(dir_ / "data").string() + " in\tside");
}

TEST_F(GitTest, BlankOutputIsAnEmptyRevisionAndFailureNone) {
  struct Case {
    std::string script;
    std::optional<std::string> expected;
  };
  // An exit status of 0 with nothing but blanks is a revision that is empty, which differs from
  // having none. A failing status discards what was printed: "abc" is lost when the script exits
  // with 3. Death by a signal counts as failure too.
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
  // The search path names a directory this test never creates, so no git can be started. That is
  // treated like a git that fails, not as an error.
  EXPECT_EQ(tryGitRevParseHEAD((dir_ / "model.xml").string()), std::nullopt);
}

TEST_F(GitTest, DirectoryThatCannotBeEnteredEndsTheRun) {
  // A missing directory is not taken for "no revision", unlike a missing git: the run cannot start
  // where it was told to, and that is thrown.
  EXPECT_THROW((void)tryGitRevParseHEAD((dir_ / "missing" / "model.xml").string()), InternalError);
  std::ofstream(dir_ / "file") << "x";
  // Here the directory part exists but is a regular file, so entering it fails for another reason
  // with the same outcome.
  EXPECT_THROW((void)tryGitRevParseHEAD((dir_ / "file" / "model.xml").string()), InternalError);
}

}  // namespace
}  // namespace fendo::utils
