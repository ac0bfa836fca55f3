// The links of the README, of the pages of docs/ and of the notes beside the
// benchmarks: every link within the project leads to a file, and every link
// to a heading to a heading there.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "GuideSupport.h"

namespace fendo::guide {
namespace {

namespace fs = std::filesystem;

/// The anchor that GitHub gives a heading: lower case, blanks as hyphens,
/// other punctuation dropped.
std::string headingAnchor(std::string_view heading) {
  std::string out;
  for (const char c : heading) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || std::isalnum(byte) || c == '-' || c == '_') {
      out += static_cast<char>(std::tolower(byte));
    } else if (c == ' ') {
      out += '-';
    }
  }
  return out;
}

std::set<std::string> anchorsOf(const std::string& page) {
  std::set<std::string> anchors;
  bool inBlock = false;
  for (const std::string& line : linesOf(page)) {
    if (line.starts_with("```")) inBlock = !inBlock;
    if (inBlock || !line.starts_with("#")) continue;
    const std::size_t text = line.find_first_not_of('#');
    if (text != std::string::npos && line[text] == ' ')
      anchors.insert(headingAnchor(line.substr(text + 1)));
  }
  return anchors;
}

TEST_F(Guide, LinksLeadToPagesAndHeadings) {
  const fs::path docs = FENDO_DOCS;
  // The notes beside the benchmarks link into the guide, and the guide to them.
  std::vector<fs::path> pages = {docs.parent_path() / "README.md",
                                 docs.parent_path() / "bench" / "README.md"};
  for (const auto& entry : fs::directory_iterator(docs)) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  const std::regex link(R"(\]\(([^)\s]+)\))");
  for (const fs::path& page : pages) {
    const std::string text = testing::readFile(page);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link);
         it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1];
      if (target.find("://") != std::string::npos) continue;
      SCOPED_TRACE(page.lexically_relative(docs.parent_path()).string() + ": " + target);
      const std::size_t hash = target.find('#');
      const fs::path file = hash == 0 ? page : page.parent_path() / target.substr(0, hash);
      ASSERT_TRUE(fs::exists(file));
      if (hash != std::string::npos) {
        EXPECT_EQ(anchorsOf(testing::readFile(file)).count(target.substr(hash + 1)), 1U);
      }
    }
  }
}

}  // namespace
}  // namespace fendo::guide
