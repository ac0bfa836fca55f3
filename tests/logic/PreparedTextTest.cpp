// Tests of prepared texts: the aligner's token and the identifiers a text
// tells apart.
#include "logic/PreparedText.h"

#include <gtest/gtest.h>

#include <unordered_map>

#include "logic/CollationTestSupport.h"
#include "utils/InternalError.h"
#include "utils/Show.h"
#include "utils/TextIds.h"

namespace fendo::logic {
namespace {

using namespace testing;

TEST(PreparedText, ShowsCollationKeysAsRecords) {
  const CollW key = toCollW(idWord("m-1", "Vnd", "VND"));
  EXPECT_EQ(key, (CollW{"m-1", "vnd"}));
  EXPECT_NE(key, (CollW{"m-2", "vnd"}));
  EXPECT_TRUE(match(key, CollW{"m-2", "vnd"}));
  EXPECT_EQ(getId(key), "m-1");
  EXPECT_EQ(norm(toCollW(idWord("m-2", "x", ""))), "");
  EXPECT_EQ(utils::show(key), R"(CollW ("m-1","vnd"))");
  EXPECT_EQ(utils::show(std::vector{key}), R"([CollW ("m-1","vnd")])");
  std::string nested;
  showsPrec(nested, 11, CollW{"a\"b", "\xC3\xBC"});
  EXPECT_EQ(nested, R"((CollW ("a\"b","\252")))");
}

TEST(PreparedText, TellsIdentifiersApartWhoseHashesMeet) {
  // Identifiers are first told apart by half hashes; two identifiers that
  // share one are compared by their texts.
  std::unordered_map<std::uint32_t, std::string> byHash;
  std::pair<std::string, std::string> meeting;
  for (int k = 0; meeting.first.empty(); ++k) {
    std::string id = "i" + std::to_string(k);
    const auto [at, fresh] = byHash.try_emplace(std::uint32_t(utils::hashText(id) >> 32), id);
    if (!fresh) meeting = {at->second, id};
  }
  const auto text = [](std::vector<std::string> ids) {
    std::vector<IdTok> out;
    for (std::string& id : ids) out.push_back(wordTok(std::move(id), "w"));
    return out;
  };
  const std::vector<IdTok> apart = text({"a", meeting.first, "b", meeting.second, "c"});
  const std::vector<IdTok> repeated = text({"a", meeting.first, "b", meeting.second, meeting.first});
  EXPECT_TRUE(PreparedText(apart).distinctIds());
  EXPECT_FALSE(PreparedText(repeated).distinctIds());
  KeyNumbering numbering;
  EXPECT_TRUE(PreparedText(apart, numbering).distinctIds());
  EXPECT_FALSE(PreparedText(repeated, numbering).distinctIds());
}

TEST(PreparedText, TellsRepeatedIdentifiersOnlyWhileItHoldsItsTokens) {
  // The identifiers are compared when first asked for; a text whose words
  // were dropped can only tell what it was told or asked before.
  std::vector<IdTok> repeated;
  for (const char* id : {"a", "b", "a"}) repeated.push_back(wordTok(id, "w"));
  KeyNumbering numbering;
  PreparedText told(repeated, numbering, false), asked(repeated, numbering), unasked(repeated, numbering);
  EXPECT_FALSE(asked.distinctIds());
  for (PreparedText* text : {&told, &asked, &unasked}) text->dropWords();
  EXPECT_FALSE(told.distinctIds());
  EXPECT_FALSE(asked.distinctIds());
  EXPECT_THROW((void)unasked.distinctIds(), utils::InternalError);
}

TEST(PreparedText, KeepsItsLoweredKeysWhenItMoves) {
  // Short lowered keys live inside their strings, which the keys view: a list
  // of texts that grows moves them, and the keys must still read the same.
  const std::vector<IdTok> toks = tokens("a", "Und DER , Mann vnd=UND \xC3\x84pfel # x");
  const std::vector<std::string> expected{"und", "der", "mann", "und", "\xC3\xA4pfel", "", "x"};
  std::vector<PreparedText> texts;
  for (int k = 0; k < 9; ++k) texts.emplace_back(toks);
  for (const PreparedText& text : texts) {
    EXPECT_EQ(std::vector<std::string>(text.keys().begin(), text.keys().end()), expected);
  }
}

}  // namespace
}  // namespace fendo::logic
