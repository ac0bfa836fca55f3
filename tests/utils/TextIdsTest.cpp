// Tests of the dense numbering of texts.
#include "utils/TextIds.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace fendo::utils {
namespace {

/// Short texts of four letters, most of them met many times.
std::vector<std::string> randomTexts(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> length(0, 12), letter('a', 'd');
  std::vector<std::string> texts(20000);
  for (std::string& text : texts) {
    for (int n = length(rng); n > 0; --n) text += char(letter(rng));
  }
  return texts;
}

TEST(TextIds, NumbersTextsInTheOrderFirstMet) {
  // Texts differing only past the first eight bytes, in length or by a NUL
  // byte must stay apart; the empty text is a text like any other.
  const std::vector<std::string> texts = {"abcdefgh1", "abcdefgh2", "", "abcdefgh",
                                          std::string("ab\0", 3), "ab", "abcdefgh1", ""};
  TextIds ids;
  const std::vector<std::pair<std::uint32_t, bool>> expected = {
      {0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {0, false}, {2, false}};
  for (std::size_t k = 0; k < texts.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ids.intern(texts[k]), expected[k]);
  }
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_EQ(ids.find("abcdefgh2"), 1u);
  EXPECT_EQ(ids.find("abcdefgh3"), TextIds::none);
  EXPECT_EQ(ids.find("a"), TextIds::none);
}

TEST(TextIds, AgreesWithAMapWhileGrowing) {
  const std::vector<std::string> texts = randomTexts(31);
  TextIds ids(3);  // far too small: the table must grow many times
  std::unordered_map<std::string, std::uint32_t> reference;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::string& text = texts[k];
    if (k % 3 == 0) {
      const auto found = reference.find(text);
      ASSERT_EQ(ids.find(text), found == reference.end() ? TextIds::none : found->second) << text;
      continue;
    }
    const auto [it, fresh] = reference.try_emplace(text, std::uint32_t(reference.size()));
    ASSERT_EQ(ids.intern(text), std::make_pair(it->second, fresh)) << text;
  }
  EXPECT_EQ(ids.size(), reference.size());
}

TEST(TextIds, LeanTableNumbersAsTheFullOneWhileGrowing) {
  // The lean table keeps no texts: it asks for the text of a number, here
  // from the list of texts in the order first met.
  std::vector<std::string> texts = randomTexts(47);
  texts.push_back(std::string("ab\0", 3));
  texts.push_back("ab");
  TextIds full;
  LeanTextIds lean(3);  // far too small: the table must grow many times
  std::vector<const std::string*> byNumber;
  const auto textOf = [&byNumber](std::uint32_t number) -> std::string_view { return *byNumber[number]; };
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::string& text = texts[k];
    if (k % 3 == 0) {
      ASSERT_EQ(lean.find(text, textOf), full.find(text)) << text;
      continue;
    }
    const auto numbered = lean.intern(text, textOf);
    if (numbered.second) byNumber.push_back(&text);
    ASSERT_EQ(numbered, full.intern(text)) << text;
  }
  EXPECT_EQ(lean.size(), full.size());
  EXPECT_EQ(lean.find("abcdabcdabcdabcd", textOf), LeanTextIds::none);
}

// Items whose hashes share their upper half share a tag: only `same` tells
// them apart, wherever growing has placed them.
TEST(TextIds, TagIndexTellsItemsOfOneTagApartWhileGrowing) {
  TagIndex index;
  std::vector<std::uint64_t> hashes;
  for (std::uint64_t k = 0; k < 200; ++k) hashes.push_back((k % 4) << 32 | k);  // four tags
  for (std::uint32_t n = 0; n < hashes.size(); ++n) {
    ASSERT_EQ(index.find(hashes[n], [](std::uint32_t) { return false; }), TagIndex::none);
    index.add(hashes[n], n);
  }
  EXPECT_EQ(index.size(), hashes.size());
  for (std::uint32_t n = 0; n < hashes.size(); ++n) {
    ASSERT_EQ(index.find(hashes[n], [n](std::uint32_t item) { return item == n; }), n);
    const std::uint32_t first = index.first(hashes[n]);
    ASSERT_TRUE(first != TagIndex::none && hashes[first] >> 32 == hashes[n] >> 32);
  }
  EXPECT_EQ(index.first(std::uint64_t{9} << 32), TagIndex::none);
}

}  // namespace
}  // namespace fendo::utils
