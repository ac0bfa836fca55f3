// Tests of milestones: the anchor in front of a partner and the placing of
// a witness's listed elements.
#include "logic/Milestones.h"

#include <gtest/gtest.h>

#include "logic/CollationTestSupport.h"
#include "utils/Show.h"

namespace fendo::logic {
namespace {

using namespace testing;

// The expected value is the identifier of the model token after which something placed before the
// partner has to stand, or none when only skipped punctuation, or nothing at all, precedes the
// partner.
TEST(Milestones, FindsTheMilestoneAnchorInFrontOfThePartner) {
  struct Case {
    std::vector<IdTok> model;
    std::string partner;
    std::optional<std::string> expected;
  };
  // Passing over needs a punctuation token whose whole text is one skipped mark. In "w „ ( P" with
  // partner m-4, both m-3 and m-2 are passed and m-1 is the anchor. A comma, an element, "((", a
  // word token "(" or a mark with a trailing blank is itself the anchor. An absent partner lets
  // the walk run to the end of the list, so trailing marks are passed: "w v ( „" gives m-2.
  const Case cases[] = {
      {{}, "x", std::nullopt},
      {tokens("m", "P"), "m-1", std::nullopt},
      {tokens("m", "w \xE2\x80\x9E ( P"), "m-4", "m-1"},
      {tokens("m", "\xE2\x80\x9E ( P"), "m-3", std::nullopt},
      {tokens("m", "w , \xE2\x80\x9E P"), "m-4", "m-2"},
      {tokens("m", "w \xC2\xAB P"), "m-3", "m-2"},
      {tokens("m", "w \xE2\x80\x9A P"), "m-3", "m-1"},
      {tokens("m", "w \xC2\xBB \xE2\x80\xBA \xC2\xB6 \xC2\xA2 P"), "m-6", "m-1"},
      {tokens("m", "w ( v P"), "m-4", "m-3"},
      {tokens("m", "w <x> P"), "m-3", "m-2"},
      {tokens("m", "w [#] P"), "m-3", "m-2"},
      {tokens("m", "w # P"), "m-3", "m-2"},
      {tokens("m", "w (( P"), "m-3", "m-2"},
      {{wordTok("m-1", "w"), wordTok("m-2", "("), wordTok("m-3", "P")}, "m-3", "m-2"},
      {{wordTok("m-1", "w"), pcTok("m-2", "( "), wordTok("m-3", "P")}, "m-3", "m-2"},
      {tokens("m", "w v ( \xE2\x80\x9E"), "absent", "m-2"},
      {tokens("m", "( \xE2\x80\x9E"), "absent", std::nullopt},
      // The first token with the partner's identifier ends the walk.
      {{wordTok("m-1", "w"), wordTok("p", "P"), wordTok("m-3", "v"), wordTok("p", "P")},
       "p",
       "m-1"},
      {{wordTok("m-1", "w"), pcTok("p", "(")}, "p", "m-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utils::show(c.model));
    EXPECT_EQ(anchorBeforePartner(c.partner, c.model), c.expected);
  }
}

TEST(Milestones, PlacesListedElementsAfterModelTokens) {
  struct Case {
    std::string name;
    std::vector<std::string> elements;
    std::string model, witness;
    std::vector<std::pair<std::string, std::string>> links;  // witness id, model id
    // One line per placed element: the model token it follows, a blank, and the element's name.
    std::vector<std::string> expected;
  };
  const std::vector<std::string> pb{"pb"};
  // An element goes in front of the counterpart of the next aligned witness token. In the first
  // case a-4 is linked to m-4, the quote m-3 is passed, and pb lands after m-2. Where that gives
  // no anchor, the counterpart of the aligned token before the element serves: in "fallback in the
  // middle" only a quote precedes m-2, so a-1 gives m-3. If neither side yields a model token, the
  // element is not placed.
  const Case cases[] = {
      {"before skipped punctuation",
       pb,
       "# a \xE2\x80\x9E b c",
       "# a <pb> b c",
       {{"a-1", "m-1"}, {"a-2", "m-2"}, {"a-4", "m-4"}, {"a-5", "m-5"}},
       {"m-2 pb"}},
      {"after a comma",
       pb,
       "# a , b c",
       "# a <pb> b c",
       {{"a-1", "m-1"}, {"a-2", "m-2"}, {"a-4", "m-4"}, {"a-5", "m-5"}},
       {"m-3 pb"}},
      {"names are case-sensitive",
       {"PB"},
       "# a b",
       "# a <pb> b",
       {{"a-2", "m-2"}, {"a-4", "m-3"}},
       {}},
      {"no names", {}, "# a b", "# a <pb> b", {{"a-2", "m-2"}, {"a-4", "m-3"}}, {}},
      {"after the last aligned word",
       pb,
       "# a b",
       "# a b <pb>",
       {{"a-1", "m-1"}, {"a-2", "m-2"}, {"a-3", "m-3"}},
       {"m-3 pb"}},
      {"before the first word", pb, "# a", "<pb> # a", {{"a-2", "m-1"}, {"a-3", "m-2"}}, {}},
      {"before the first word after markup",
       pb,
       "<x> # a",
       "<pb> # a",
       {{"a-2", "m-2"}, {"a-3", "m-3"}},
       {"m-1 pb"}},
      {"before the first word after a comma",
       pb,
       ", # a",
       "<pb> # a",
       {{"a-2", "m-2"}, {"a-3", "m-3"}},
       {"m-1 pb"}},
      {"fallback in the middle",
       pb,
       "\xE2\x80\x9E b a",
       "a <pb> b",
       {{"a-3", "m-2"}, {"a-1", "m-3"}},
       {"m-3 pb"}},
      {"several elements in witness order",
       {"lb", "pb"},
       "# a b",
       "# a <pb> <lb> <hi> b",
       {{"a-1", "m-1"}, {"a-2", "m-2"}, {"a-6", "m-3"}},
       {"m-2 pb", "m-2 lb"}},
      {"nothing aligned", pb, "# a", "# <pb> a", {}, {}},
      {"a counterpart the model lacks", pb, "a b", "a <pb>", {{"a-1", "zz"}}, {}},
      {"a partner the model lacks", pb, "x y \xE2\x80\x9E", "<pb> a", {{"a-2", "zz"}}, {"m-2 pb"}},
      {"the first link names the partner",
       pb,
       "p q r",
       "<pb> a",
       {{"a-2", "m-3"}, {"a-2", "m-1"}},
       {"m-2 pb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LinkWithId> links;
    // The table writes witness before model, but the link takes the model identifier first, so the
    // pair is swapped here. Both numeric fields stay zero.
    for (const auto& [witness, model] : c.links) links.push_back({0, model, 0, witness});
    EXPECT_EQ(
        milestoneLines(witnessMilestones(c.elements, tokens("m", c.model), links, tokens("a", c.witness))),
        c.expected);
  }
}

}  // namespace
}  // namespace fendo::logic
