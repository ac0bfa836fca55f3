// Tests of the pattern index: it must find exactly the patterns that a plain
// search of each pattern finds.
#include "norms/PatternIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fendo::norms {
namespace {

// Slow reference for the index: it tries every pattern in turn, so the ids are positions in
// `patterns` and come out ascending. The tests compare whole vectors, so the index has to give
// that same order.
std::vector<std::uint32_t> plainMatches(MatchTest test,
                                        const std::vector<std::string_view>& patterns,
                                        std::string_view text) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id = 0; id < patterns.size(); ++id) {
    if (matchesAs(test, patterns[id], text)) ids.push_back(id);
  }
  return ids;
}

TEST(PatternIndexTest, FindsWhatAPlainSearchOfEveryPatternFinds) {
  // Few letters, one of two bytes, so patterns overlap, nest and share
  // prefixes and suffixes a lot.
  const std::vector<std::string> letters = {"a", "b", "\u00e4", "c"};
  std::mt19937 random(16);
  const auto word = [&](std::size_t maxLength) {
    std::string w;
    const std::size_t length = random() % (maxLength + 1);
    for (std::size_t i = 0; i < length; ++i) w += letters[random() % letters.size()];
    return w;
  };
  for (int round = 0; round < 200; ++round) {
    std::set<std::string> distinct;
    // At most 29 patterns. Words of up to five letters from four give far more distinct values
    // than that, so the loop that fills the set ends.
    const std::size_t count = random() % 30;
    while (distinct.size() < count) distinct.insert(word(5));
    // The views in `patterns` point into these strings, so `owned` must outlive both `patterns`
    // and the index.
    const std::vector<std::string> owned(distinct.begin(), distinct.end());
    const std::vector<std::string_view> patterns(owned.begin(), owned.end());
    for (const MatchTest test : {MatchTest::Prefix, MatchTest::Suffix, MatchTest::Infix}) {
      const PatternIndex index(patterns, test);
      std::vector<std::uint32_t> found;
      for (int t = 0; t < 20; ++t) {
        const std::string text = word(12);
        SCOPED_TRACE(text);
        // `found` is reused without clearing, so matches() must replace what the last text left
        // there.
        index.matches(text, found);
        EXPECT_EQ(found, plainMatches(test, patterns, text));
      }
    }
  }
}

TEST(PatternIndexTest, TheEmptyPatternMatchesEveryText) {
  const std::vector<std::string_view> patterns = {"", "ab", "b"};
  for (const MatchTest test : {MatchTest::Prefix, MatchTest::Suffix, MatchTest::Infix}) {
    const PatternIndex index(patterns, test);
    std::vector<std::uint32_t> found;
    index.matches("", found);
    // Only id 0 fits the empty text. For "ab" the reference gives 0 and 1 as prefixes, and 0, 1
    // and 2 as suffixes or infixes.
    EXPECT_EQ(found, std::vector<std::uint32_t>{0});
    index.matches("ab", found);
    EXPECT_EQ(found, plainMatches(test, patterns, "ab"));
  }
}

}  // namespace
}  // namespace fendo::norms
