// The excerpts of docs/edition.md: every block marked "excerpt" is a part of
// what a run of the example in examples/ writes, line for line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ExampleRun.h"
#include "GuideSupport.h"

namespace fendo::guide {
namespace {

TEST_F(Guide, EditionExcerptsAreWhatTheExampleWrites) {
  const std::vector<Block> excerpts = blocksMarked(readPage("edition.md"), "excerpt");
  ASSERT_FALSE(excerpts.empty()) << "no excerpts in docs/edition.md";
  const std::map<std::string, ExampleCase> runs = {
      {"dev", {{"--config-file", "Configs.yaml"}, ""}},
      {"prod", {{"--config-file", "Configs.yaml", "--prod"}, ""}},
  };
  std::map<std::string, int> quoted = checkExcerpts("docs/edition.md", excerpts, runs, "dev", dir_);
  // The page quotes the edition, the log, the statistics and the console.
  for (const char* file :
       {"console", "output/KHM1.xml", "output/KHM1.log", "output/KHM2-normalisations.md"}) {
    EXPECT_GT(quoted[file], 0) << "no excerpt of " << file;
  }
}

}  // namespace
}  // namespace fendo::guide
