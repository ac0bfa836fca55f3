// Tests of what a run's divisions share: the revision of each repository
// that holds a model file, asked of git once.
#include "logic/RunCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
  ::setenv("GIT_CEILING_DIRECTORIES", dir_.c_str(), 1);
  RevisionCache cache;
  EXPECT_EQ(cache.revision(a), seen("work/a"));
  EXPECT_EQ(cache.revision(b), seen("work/b"));
  EXPECT_EQ(cache.revision(a), seen("work/a"));
  EXPECT_EQ(repositoryKey((dir_ / "work").string()), std::nullopt);
}

TEST_F(RevisionCacheTest, ADirectoryThatCannotBeEnteredEndsTheRunAsBefore) {
  RevisionCache cache;
  EXPECT_THROW((void)cache.revision((dir_ / "missing" / "model.xml").string()),
               utils::InternalError);
  EXPECT_EQ(repositoryKey((dir_ / "missing").string()), std::nullopt);
}

}  // namespace
}  // namespace fendo::logic
