// Tests of what a run's divisions share: the revision of each repository
// that holds a model file, asked of git once.
#include "logic/RunCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "TestSupport.h"
#include "utils/InternalError.h"

namespace fendo::logic {
namespace {

namespace fs = std::filesystem;

// Each test runs a stand-in git that prints the directory it runs in, with
// none of the user's GIT_* variables.
class RevisionCacheTest : public fendo::testing::GitTest {
 protected:
  void SetUp() override {
    GitTest::SetUp();
    ::unsetenv("GIT_CEILING_DIRECTORIES");
    fakeGit("pwd -P\n");
  }

  /// A model file's path in the scratch directory, its directory made.
  std::string model(const std::string& directory) const {
    fs::create_directories(dir_ / directory);
    return (dir_ / directory / "model.xml").string();
  }
  /// The directory as git sees it.
  std::string seen(const std::string& directory) const {
    return fs::canonical(dir_ / directory).string();
  }
};

TEST_F(RevisionCacheTest, GitIsAskedOncePerRepository) {
  fs::create_directories(dir_ / "work" / ".git");
  fs::create_directories(dir_ / "linked");
  std::ofstream(dir_ / "linked" / ".git") << "gitdir: ../work/.git\n";
  fs::create_directories(dir_ / "bare" / "objects");
  fs::create_directories(dir_ / "bare" / "refs");
  std::ofstream(dir_ / "bare" / "HEAD") << "ref: refs/heads/main\n";
  // A bare repository inside the work tree is a repository of its own; below
  // a directory that has only part of one, git goes on upwards.
  for (const char* inner : {"work/inner", "work/half"}) {
    fs::create_directories(dir_ / inner / "refs");
    std::ofstream(dir_ / inner / "HEAD") << "ref: refs/heads/main\n";
  }
  fs::create_directories(dir_ / "work" / "inner" / "objects");
  fs::create_symlink(dir_ / "work" / "b", dir_ / "shortcut");
  struct Case {
    std::string modelDirectory;
    std::string ranIn;  // where git ran for the answer
  };
  const Case cases[] = {
      {"work/a", "work/a"},      {"work/b/c", "work/a"}, {"work", "work/a"},
      {"work/half/d", "work/a"}, {"shortcut", "work/a"}, {"linked/e", "linked/e"},
      {"bare/f", "bare/f"},      {"bare", "bare/f"},     {"work/inner/g", "work/inner/g"},
  };
  RevisionCache cache;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modelDirectory);
    const std::string path = model(c.modelDirectory);
    EXPECT_EQ(cache.revision(path), seen(c.ranIn));
  }
  // A new run asks again.
  EXPECT_EQ(RevisionCache().revision(model("work/b/c")), seen("work/b/c"));
}

TEST_F(RevisionCacheTest, WhereGitIsToldWhereToLookEachDirectoryIsAskedAlone) {
  fs::create_directories(dir_ / "work" / ".git");
  const std::string a = model("work/a");
  const std::string b = model("work/b");
  const std::string work = seen("work");
  ASSERT_EQ(repositoryKey(work), "repository " + work);
  for (const char* variable : {"GIT_CEILING_DIRECTORIES", "GIT_DISCOVERY_ACROSS_FILESYSTEM",
                               "GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM", "GIT_NAMESPACE"}) {
    SCOPED_TRACE(variable);
    ::setenv(variable, dir_.c_str(), 1);
    EXPECT_EQ(repositoryKey(work), std::nullopt);
    ::unsetenv(variable);
  }
  ::setenv("GIT_CEILING_DIRECTORIES", dir_.c_str(), 1);
  RevisionCache cache;
  EXPECT_EQ(cache.revision(a), seen("work/a"));
  EXPECT_EQ(cache.revision(b), seen("work/b"));
  EXPECT_EQ(cache.revision(a), seen("work/a"));
}

// The directory that statAcrossMount puts on a file system of its own, as a
// mount point would, with everything below it.
std::string mountPoint;

int statAcrossMount(const char* path, struct stat* info) {
  if (::stat(path, info) != 0) return -1;
  const std::string_view seenPath(path);
  if (seenPath == mountPoint || seenPath.starts_with(mountPoint + "/")) ++info->st_dev;
  return 0;
}

// Git stops looking for its repository at the edge of its file system: for
// a model below a mount point in a work tree it finds none there, so the
// answer for the work tree's models is not its answer.
TEST_F(RevisionCacheTest, TheSearchForARepositoryStopsAtTheEdgeOfAFileSystem) {
  fs::create_directories(dir_ / "work" / ".git");
  fs::create_directories(dir_ / "work" / "mounted" / "own" / ".git");
  (void)model("work/a");
  (void)model("work/mounted/b/c");
  (void)model("work/mounted/own/d");
  mountPoint = seen("work/mounted");
  struct Case {
    std::string directory;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"work/a", "repository " + seen("work")},
      {"work/mounted/b/c", std::nullopt},
      {"work/mounted", std::nullopt},
      {"work/mounted/own/d", "repository " + seen("work/mounted/own")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(repositoryKey(seen(c.directory), statAcrossMount), c.key);
  }
}

TEST_F(RevisionCacheTest, ADirectoryThatCannotBeEnteredEndsTheRunAsBefore) {
  RevisionCache cache;
  EXPECT_THROW((void)cache.revision((dir_ / "missing" / "model.xml").string()),
               utils::InternalError);
  EXPECT_EQ(repositoryKey((dir_ / "missing").string()), std::nullopt);
}

}  // namespace
}  // namespace fendo::logic
