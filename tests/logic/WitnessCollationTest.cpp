// Tests of witness collation: look-ups, findings to readings, reading
// equality and merging, one witness against the model, milestones and
// section collation.
#include "logic/WitnessCollation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <unordered_map>

#include "logic/CollationTestSupport.h"
#include "utils/Show.h"
#include "utils/TextIds.h"
#include "utils/Utils.h"

namespace fendo::logic {
namespace {

using namespace testing;
using Kind = VariantContent::Kind;

// ---------------------------------------------------------------------------
// Look-ups

TEST(WitnessCollation, LooksUpPositionsOrNamesTheFirstOneOutside) {
  const std::vector<std::string> five{"a", "b", "c", "d", "e"};
  struct Case {
    std::vector<std::int64_t> positions;
    std::size_t length;
    std::string expected;  // the elements joined, or the message
  };
  const Case cases[] = {
      {{0}, 1, "a"},
      {{3}, 3, "Invalid index 3 for list of length 3"},
      {{-1}, 4, "Invalid index -1 for list of length 4"},
      {{0}, 0, "Invalid index 0 for list of length 0"},
      {{}, 0, ""},
      {{2, 9, -4}, 5, "Invalid index 9 for list of length 5"},
      {{3, 1, 3}, 5, "dbd"},
  };
  for (const Case& c : cases) {
    const std::span<const std::string> list(five.data(), c.length);
    SCOPED_TRACE(c.expected);
    const auto found = lookupIndices(list, c.positions);
    std::string text;
    if (found.ok()) {
      for (const std::string& s : found.value()) text += s;
    } else {
      text = found.error();
    }
    EXPECT_EQ(text, c.expected);
    if (c.positions.size() == 1) {
      const auto one = lookupIndex(c.positions[0], list);
      EXPECT_EQ(one.ok() ? one.value() : one.error(), c.expected);
    }
  }
}

// ---------------------------------------------------------------------------
// Findings to readings

/// "none", the message, or "from..to Kind w-1 w-2 {sigla}".
std::string render(const utils::Result<std::optional<Reading>>& result) {
  if (!result.ok()) return result.error();
  if (!result.value()) return "none";
  const Reading& r = *result.value();
  static constexpr std::string_view kinds[] = {"VarOmission", "VarAddition", "VarVariance",
                                               "VarTransposition"};
  std::string out =
      r.stFrom + ".." + r.stTo + " " + std::string(kinds[static_cast<int>(r.stValue.rdgText.kind)]);
  for (const IdWord& w : r.stValue.rdgText.items) out += " " + w.theId + "/" + w.val.wreading;
  out += " " + utils::show(r.stValue.rdgWits);
  return out;
}

std::vector<IdWord> words(std::string_view prefix, std::size_t count) {
  std::vector<IdWord> out;
  for (std::size_t k = 0; k < count; ++k) {
    out.push_back(idWord(std::string(prefix) + std::to_string(k),
                         std::string(prefix) + "w" + std::to_string(k)));
  }
  return out;
}

TEST(WitnessCollation, TurnsFindingsIntoReadingsOrLookUpMessages) {
  struct Case {
    Finding finding;
    std::size_t modelLength;
    std::string expected;
  };
  const Case cases[] = {
      {Congruence{99, -5}, 5, "none"},
      {Omission{{4}}, 5, R"(m4..m4 VarOmission fromList ["A"])"},
      {Omission{{3, 1}}, 5, R"(m3..m1 VarOmission fromList ["A"])"},
      {Omission{{2, 3, 4}}, 3, "Invalid index 4 for list of length 3"},
      {Addition{0, {1, 2}}, 5, R"(m0..m0 VarAddition w1/ww1 w2/ww2 fromList ["A"])"},
      // Words before every linked pair follow the first model word.
      {Addition{-1, {0, 1}}, 5, R"(m0..m0 VarAddition w0/ww0 w1/ww1 fromList ["A"])"},
      {Addition{-1, {0}}, 0, "Invalid index -1 for list of length 0"},
      {Addition{-2, {0}}, 5, "Invalid index -2 for list of length 5"},
      {Addition{4, {5}}, 5, "Invalid index 5 for list of length 5"},
      {Variance{{1, 2}, {3, 3}}, 5, R"(m1..m2 VarVariance w3/ww3 w3/ww3 fromList ["A"])"},
      {Variance{{1, 2}, {3, 7}}, 5, "Invalid index 7 for list of length 5"},
      {Variance{{9}, {9}}, 5, "Invalid index 9 for list of length 5"},
      {Transposition{{1, 2}, {4, 0}}, 5, R"(m1..m2 VarTransposition w4/ww4 w0/ww0 fromList ["A"])"},
  };
  const std::vector<IdWord> witness = words("w", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::vector<IdWord> model = words("m", c.modelLength);
    EXPECT_EQ(render(findingToVariant(c.finding, model, witness, "A")), c.expected);
  }
  // Findings always name positions where they have lists: an empty list is
  // inconsistent data.
  EXPECT_THROW((void)findingToVariant(Variance{{1}, {}}, witness, witness, "A"),
               utils::InternalError);
  EXPECT_THROW((void)findingToVariant(Omission{}, witness, witness, "A"), utils::InternalError);
}

// ---------------------------------------------------------------------------
// Reading equality and merging

TEST(WitnessCollation, ComparesReadingWordsByReadingOrByComparisonKey) {
  struct Case {
    std::string name;
    std::vector<IdWord> added, existing;
    bool byReading, byKey;
  };
  const IdWord a = idWord("a-1", "a"), b = idWord("a-2", "b");
  IdWord otherForm = idWord("b-7", "a");
  otherForm.val.wtranscript = "a(?)";
  const Case cases[] = {
      {"both empty", {}, {}, true, true},
      {"a prefix is not the same", {a}, {a, b}, false, false},
      {"case", {idWord("x", "Und")}, {idWord("y", "und")}, false, true},
      {"normal form", {idWord("x", "vnd", "und")}, {idWord("y", "und")}, false, true},
      {"empty normal form and empty reading",
       {idWord("x", "q", "")},
       {idWord("y", "")},
       false,
       true},
      {"identifiers and transcripts", {a}, {otherForm}, true, true},
      {"order", {a, b}, {b, a}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sameRdgWords(true, c.added, c.existing), c.byReading);
    EXPECT_EQ(sameRdgWords(false, c.added, c.existing), c.byKey);
    EXPECT_EQ(sameRdgWords(false, c.existing, c.added), c.byKey);
  }
}

Reading rdg(std::string from, std::string to, std::string siglum, VariantContent content) {
  return {std::move(from), std::move(to), VariantReading{{std::move(siglum)}, std::move(content)}};
}

TEST(WitnessCollation, ContractsTheWorkedExample) {
  const IdWord xA = idWord("A-1", "x"), xB = idWord("B-1", "x"), yB = idWord("B-2", "y");
  for (const bool byReading : {false, true}) {
    SCOPED_TRACE(byReading);
    const std::vector<ReadingGroup> expected{
        {"a", "c", {{{"A"}, varOmission()}, {{"B"}, varAddition({yB})}}},
        {"b", "b", {{{"A", "B"}, varVariance({xA})}}},
    };
    EXPECT_EQ(contractReadings(
                  byReading,
                  {rdg("b", "b", "A", varVariance({xA})), rdg("a", "c", "A", varOmission()),
                   rdg("b", "b", "B", varVariance({xB})), rdg("a", "c", "B", varAddition({yB}))}),
              expected);
  }
}

TEST(WitnessCollation, MergesOnlyReadingsThatSayTheSame) {
  const IdWord x = idWord("A-1", "x"), y = idWord("B-1", "y"), x2 = idWord("C-1", "x");
  struct Case {
    std::string name;
    bool byReading;
    std::vector<Reading> input;
    std::vector<ReadingGroup> expected;
  };
  const Case cases[] = {
      {"empty", false, {}, {}},
      {"one reading",
       false,
       {rdg("s", "s", "A", varAddition({x}))},
       {{"s", "s", {{{"A"}, varAddition({x})}}}}},
      {"identifiers order as text, then by the second",
       false,
       {rdg("s-9", "s-9", "A", varOmission()), rdg("s-10", "s-9", "A", varOmission()),
        rdg("s-10", "s-10", "A", varOmission())},
       {{"s-10", "s-10", {{{"A"}, varOmission()}}},
        {"s-10", "s-9", {{{"A"}, varOmission()}}},
        {"s-9", "s-9", {{{"A"}, varOmission()}}}}},
      {"omissions merge",
       true,
       {rdg("s", "t", "B", varOmission()), rdg("s", "t", "A", varOmission())},
       {{"s", "t", {{{"A", "B"}, varOmission()}}}}},
      {"the merged reading keeps its place",
       false,
       {rdg("s", "s", "A", varVariance({x})), rdg("s", "s", "B", varVariance({y})),
        rdg("s", "s", "C", varVariance({x2}))},
       {{"s", "s", {{{"A", "C"}, varVariance({x})}, {{"B"}, varVariance({y})}}}}},
      {"kinds never merge",
       false,
       {rdg("s", "s", "A", varAddition({x})), rdg("s", "s", "B", varVariance({x2}))},
       {{"s", "s", {{{"A"}, varAddition({x})}, {{"B"}, varVariance({x2})}}}}},
      {"a prefix never merges",
       false,
       {rdg("s", "s", "A", varTransposition({x})), rdg("s", "s", "B", varTransposition({x2, y}))},
       {{"s", "s", {{{"A"}, varTransposition({x})}, {{"B"}, varTransposition({x2, y})}}}}},
      {"a shared siglum stays once",
       false,
       {rdg("s", "s", "A", varOmission()), {"s", "s", VariantReading{{"A", "B"}, varOmission()}}},
       {{"s", "s", {{{"A", "B"}, varOmission()}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(contractReadings(c.byReading, c.input), c.expected);
  }
}

TEST(WitnessCollation, MergesSpellingsByNormalFormOnlyOutsideDevelopmentMode) {
  const IdWord a = idWord("A-1", "vnd", "und"), b = idWord("B-1", "und");
  const std::vector<Reading> input{rdg("s", "s", "A", varVariance({a})),
                                   rdg("s", "s", "B", varVariance({b}))};
  EXPECT_EQ(contractReadings(false, input),
            (std::vector<ReadingGroup>{{"s", "s", {{{"A", "B"}, varVariance({a})}}}}));
  EXPECT_EQ(contractReadings(true, input),
            (std::vector<ReadingGroup>{
                {"s", "s", {{{"A"}, varVariance({a})}, {{"B"}, varVariance({b})}}}}));
  EXPECT_EQ(mergeOrAppendRdg(true, {{"C"}, varVariance({b})}, {{{"A"}, varVariance({a})}}),
            (std::vector<VariantReading>{{{"A"}, varVariance({a})}, {{"C"}, varVariance({b})}}));
}

// ---------------------------------------------------------------------------
// One witness against the model

/// The readings of a witness, rendered one per line, or the failure.
std::string collated(const std::vector<IdTok>& model, std::string_view witnessText,
                     std::vector<std::string> elements = {}) {
  const auto outcome = processWitness(elements, model, Witness{"A", tokens("a", witnessText)});
  return utils::show(outcome);
}

TEST(WitnessCollation, ComparesWordsByTheirLowerCasedNormalForms) {
  const std::vector<IdTok> model = tokens("m", "# Und der Mann kam");
  EXPECT_EQ(collated(model, "# und DER Mann=mann kam"), "Success ([],[])");
  EXPECT_EQ(collated(model, "# vnd=und der man=MANN kam"), "Success ([],[])");
  // An empty normal form matches every anchor and every other such word.
  EXPECT_EQ(collated(tokens("m", "# x= Und"), "y= # Und"), "Success ([],[])");
}

TEST(WitnessCollation, LeavesPunctuationToDoMarksAndElementsOutOfTheAlignment) {
  const std::vector<IdTok> model = tokens("m", "# Und der Mann kam .");
  const auto plain = processWitness({}, model, Witness{"A", tokens("a", "# Und die Mann kam")});
  // Identifiers differ where tokens are inserted, so compare what the readings say.
  const auto marked = processWitness({}, tokens("m", "( # Und der , Mann [#] kam <pb> ."),
                                     Witness{"A", tokens("a", "# „ Und die <lb> Mann [#] , kam")});
  ASSERT_TRUE(plain.isSuccess());
  ASSERT_TRUE(marked.isSuccess());
  ASSERT_EQ(plain.value().readings.size(), 1u);
  ASSERT_EQ(marked.value().readings.size(), 1u);
  EXPECT_EQ(plain.value().readings[0].stValue.rdgText.kind, Kind::VarVariance);
  EXPECT_EQ(marked.value().readings[0].stValue.rdgText.items[0].val.wreading, "die");
  EXPECT_EQ(marked.value().readings[0].stFrom, "m-4");
}

TEST(WitnessCollation, GivesOneReadingPerFindingInFindingOrder) {
  const std::vector<IdTok> model = tokens("m", "# a b c d e f #");
  const auto outcome = processWitness({}, model, Witness{"A", tokens("a", "# a x c d y e f # z")});
  ASSERT_TRUE(outcome.isSuccess());
  std::vector<std::string> seen;
  for (const Reading& r : outcome.value().readings) {
    std::string words;
    for (const IdWord& w : r.stValue.rdgText.items) words += w.theId;
    seen.push_back(r.stFrom + ".." + r.stTo + ":" + words);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"m-3..m-3:a-3", "m-5..m-5:a-6", "m-8..m-8:a-10"}));
  EXPECT_TRUE(outcome.value().milestones.empty());
}

TEST(WitnessCollation, AnchorsWordsBeforeTheFirstMatchOnTheFirstModelWord) {
  const auto outcome = processWitness({}, tokens("m", ". # Und der Mann"),
                                      Witness{"A", tokens("a", "Da kam # Und der Mann")});
  ASSERT_TRUE(outcome.isSuccess());
  ASSERT_EQ(outcome.value().readings.size(), 1u);
  const Reading& r = outcome.value().readings[0];
  EXPECT_EQ(r.stFrom, "m-2");
  EXPECT_EQ(r.stTo, "m-2");
  EXPECT_EQ(r.stValue.rdgText, varAddition({idWord("a-1", "Da"), idWord("a-2", "kam")}));
}

TEST(WitnessCollation, FailsAWitnessWithWordsWhereTheModelHasNone) {
  const auto outcome = processWitness({}, tokens("m", ". ,"), Witness{"A", tokens("a", "Da")});
  EXPECT_EQ(outcome, utils::Outcome<WitnessReadings>(utils::Failure{
                         {"processWitness:\nInvalid index -1 for list of length 0"}, {}}));
}

TEST(WitnessCollation, ShowsCollationKeysAsRecords) {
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

// ---------------------------------------------------------------------------
// Milestones

TEST(WitnessCollation, FindsTheMilestoneAnchorInFrontOfThePartner) {
  struct Case {
    std::vector<IdTok> model;
    std::string partner;
    std::optional<std::string> expected;
  };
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

/// Milestones as "anchor name", with the attributes when there are any.
std::vector<std::string> render(const std::vector<MilestoneAt>& milestones) {
  std::vector<std::string> out;
  for (const MilestoneAt& m : milestones) {
    EXPECT_EQ(m.stFrom, m.stTo);
    out.push_back(
        m.stFrom + " " + m.stValue.milestoneName +
        (m.stValue.milestoneAtts.empty() ? "" : " " + utils::show(m.stValue.milestoneAtts)));
  }
  return out;
}

TEST(WitnessCollation, PlacesListedElementsAfterModelTokens) {
  struct Case {
    std::string name;
    std::vector<std::string> elements;
    std::string model, witness;
    std::vector<std::pair<std::string, std::string>> links;  // witness id, model id
    std::vector<std::string> expected;
  };
  const std::vector<std::string> pb{"pb"};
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
    for (const auto& [witness, model] : c.links) links.push_back({0, model, 0, witness});
    EXPECT_EQ(
        render(witnessMilestones(c.elements, tokens("m", c.model), links, tokens("a", c.witness))),
        c.expected);
  }
}

TEST(WitnessCollation, CarriesElementAttributesIntoMilestones) {
  std::vector<IdTok> witness = tokens("a", "# a b");
  witness.insert(witness.begin() + 2, xmlTok("a-pb", "pb", {{"n", "3"}, {"ed", "B"}}));
  const auto outcome = processWitness(std::vector<std::string>{"pb"}, tokens("m", "# a \xC2\xB6 b"),
                                      Witness{"A", witness});
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_TRUE(outcome.value().readings.empty());
  EXPECT_EQ(render(outcome.value().milestones),
            (std::vector<std::string>{R"(m-2 pb fromList [("ed","B"),("n","3")])"}));
}

TEST(WitnessCollation, ReadsRepeatedWitnessIdentifiersAsIdentifiers) {
  // The comma after the element carries the identifier of the linked "#", so
  // it counts as aligned, with the partner "#": no anchor in front of that,
  // and the fallback places the element after "a".
  std::vector<IdTok> witness = tokens("a", "# a <pb> x");
  witness.push_back(pcTok("a-1", ","));
  witness.push_back(wordTok("a-6", "b"));
  const auto outcome =
      processWitness(std::vector<std::string>{"pb"}, tokens("m", "# a , b"), Witness{"A", witness});
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_EQ(render(outcome.value().milestones), (std::vector<std::string>{"m-2 pb"}));
  // An element's place is the first token with its identifier: the word "a",
  // which is aligned itself, so the element goes in front of its partner.
  witness[3] = xmlTok("a-2", "pb");
  witness[2] = wordTok("a-3", "x");
  const auto placed =
      processWitness(std::vector<std::string>{"pb"}, tokens("m", "# a , b"), Witness{"A", witness});
  ASSERT_TRUE(placed.isSuccess());
  EXPECT_EQ(render(placed.value().milestones), (std::vector<std::string>{"m-1 pb"}));
}

// ---------------------------------------------------------------------------
// Section collation

std::vector<IdStruct> structs(const std::vector<IdTok>& toks) {
  return {toks.begin(), toks.end()};
}

Fragment fragment(std::string siglum, std::string from, std::string to, std::string_view text) {
  return {std::move(siglum), {std::move(from), "", std::move(to), "", tokens("f", text)}};
}

/// Variants as "from..to lemma: reading {sigla}; ...".
std::vector<std::string> render(const std::vector<types::Standoff<Variant>>& variants) {
  std::vector<std::string> out;
  for (const auto& v : variants) {
    std::string line = v.stFrom + ".." + v.stTo + " " + v.stValue.varLem.value_or("-") + ":";
    for (const VariantReading& r : v.stValue.varRdgs) {
      line += r.rdgText.kind == Kind::VarOmission ? " om " : " ";
      for (const IdWord& w : r.rdgText.items) line += w.val.wreading + "/" + w.theId + " ";
      line += utils::show(r.rdgWits);
    }
    out.push_back(line);
  }
  return out;
}

CollInput unit(std::string_view model, std::vector<Witness> witnesses,
               std::vector<Fragment> fragments = {}) {
  return {"s-1", "Section", structs(tokens("m", model)), std::move(witnesses),
          std::move(fragments)};
}

TEST(WitnessCollation, CollatesAnEmptySection) {
  const CollInput input = unit("# a b #", {});
  const auto outcome = createEdition(false, {}, input);
  ASSERT_TRUE(outcome.isSuccess());
  const CollOutput& out = outcome.value();
  EXPECT_EQ(out.coId, "s-1");
  EXPECT_EQ(out.coSectionName, "Section");
  EXPECT_EQ(out.coEdition, input.ciModel);
  EXPECT_TRUE(out.coSupport.empty());
  EXPECT_TRUE(out.coVariants.empty());
  EXPECT_TRUE(out.coMetadata.empty());
}

TEST(WitnessCollation, MergesTheReadingsOfASectionAndGivesThemLemmas) {
  const std::vector<std::string> pb{"pb"};
  const CollInput input =
      unit("# Und der Mann kam #",
           {Witness{"B", tokens("b", "# Und die <pb> Mann kam #")},
            Witness{"A", tokens("a", "# Und Die <pb> Mann #")},
            Witness{"B", tokens("c", "# Und der Mann kam #")}},
           {fragment("F", "m-3", "m-5", "die Mann kam"), fragment("G", "m-4", "m-4", "Frau")});
  const auto merged = createEdition(false, pb, input);
  ASSERT_TRUE(merged.isSuccess()) << utils::show(merged);
  EXPECT_EQ(merged.value().coSupport, (std::vector<std::string>{"B", "A", "B"}));
  EXPECT_EQ(render(merged.value().coVariants),
            (std::vector<std::string>{
                R"(m-3..m-3 der: die/b-3 fromList ["A","B","F"])",
                R"(m-4..m-4 Mann: Frau/f-1 fromList ["G"])",
                R"(m-5..m-5 kam: om fromList ["A"])",
            }));
  EXPECT_EQ(render(merged.value().coMetadata), (std::vector<std::string>{"m-3 pb", "m-3 pb"}));
  // A unit used up gives the same output, its model moved into it.
  CollInput used = input;
  const PreparedUnit prepared(used);
  const auto moved = createEdition(false, pb, std::move(used), prepared);
  EXPECT_EQ(utils::show(moved), utils::show(merged));
  EXPECT_EQ(moved.value().coEdition, input.ciModel);

  const auto apart = createEdition(true, pb, input);
  ASSERT_TRUE(apart.isSuccess());
  EXPECT_EQ(render(apart.value().coVariants)[0],
            R"(m-3..m-3 der: die/b-3 fromList ["B","F"] Die/a-3 fromList ["A"])");
}

TEST(WitnessCollation, CollatesFragmentsAgainstTheirStretchOfTheModel) {
  struct Case {
    std::string name;
    Fragment fragment;
    std::vector<std::string> expected;  // the variants, or the failure
  };
  const std::string bad = "Failure [" + utils::show(std::string(fragmentAnchorsMessage)) + "] []";
  const Case cases[] = {
      {"a variance", fragment("F", "m-5", "m-7", "b x d"), {R"(m-6..m-6 c: x/f-2 fromList ["F"])"}},
      {"one model token", fragment("F", "m-6", "m-6", "c"), {}},
      // The predecessor is the nearest word or anchor: the comma is not collated.
      {"opening with an added word",
       fragment("F", "m-5", "m-6", "y b c"),
       {R"(m-3..m-3 a: y/f-1 fromList ["F"])"}},
      {"opening with an added word after the section anchor",
       fragment("F", "m-3", "m-3", "z a"),
       {R"(m-2..m-2 : z/f-1 fromList ["F"])"}},
      // The fragment's own "a" opens the longest common run, but the
      // predecessor stays linked to its copy: "x a" is added after "a".
      {"repeating the predecessor after an added word",
       fragment("F", "m-5", "m-6", "x a b c"),
       {R"(m-3..m-3 a: x/f-1 a/f-2 fromList ["F"])"}},
      {"starting at the first model token", fragment("F", "m-1", "m-3", "( # a"), {bad}},
      {"starting after nothing but punctuation", fragment("F", "m-2", "m-3", "# a"), {bad}},
      {"an unknown start", fragment("F", "nowhere", "m-3", "a"), {bad}},
      {"an end before the start", fragment("F", "m-6", "m-5", "c b"), {bad}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = createEdition(false, {}, unit("( # a , b c d #", {}, {c.fragment}));
    EXPECT_EQ(outcome.isSuccess() ? render(outcome.value().coVariants)
                                  : std::vector<std::string>{utils::show(outcome)},
              c.expected);
  }
}

TEST(WitnessCollation, AnchorsMilestonesInFragmentsAsInCompleteWitnesses) {
  // The comma between the predecessor "a" and the fragment's start is an
  // anchor of its own, and the opening bracket is passed over.
  const std::vector<std::string> pb{"pb"};
  struct Case {
    std::string name;
    std::string from, to, fragment, complete;
  };
  const Case cases[] = {
      {"at the start, after punctuation", "m-4", "m-5", "<pb> b c", "# a , <pb> b c d ( e #"},
      {"at the start, after a skipped bracket", "m-8", "m-8", "<pb> e", "# a , b c d ( <pb> e #"},
      {"inside", "m-4", "m-6", "b <pb> c d", "# a , b <pb> c d ( e #"},
      {"before an added word", "m-4", "m-4", "<pb> x b", "# a , <pb> x b c d ( e #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto complete = createEdition(false, pb, unit("# a , b c d ( e #", {Witness{"W", tokens("w", c.complete)}}));
    const auto fragmentary =
        createEdition(false, pb, unit("# a , b c d ( e #", {}, {fragment("F", c.from, c.to, c.fragment)}));
    ASSERT_TRUE(complete.isSuccess() && fragmentary.isSuccess()) << utils::show(fragmentary);
    EXPECT_EQ(render(fragmentary.value().coMetadata), render(complete.value().coMetadata));
    EXPECT_EQ(render(fragmentary.value().coMetadata).size(), 1U);
  }
}

TEST(WitnessCollation, FailsASectionWithTheMessagesOfEveryFailingWitnessAsErrors) {
  const Fragment nowhere = fragment("F", "nowhere", "m-1", "a");
  const std::string fragmentMessage(fragmentAnchorsMessage);
  const std::string witnessMessage = "processWitness:\nInvalid index -1 for list of length 0";
  const auto failures = [](const utils::Outcome<CollOutput>& outcome) {
    EXPECT_TRUE(outcome.isFailure());
    EXPECT_TRUE(outcome.warnings().empty());
    return outcome.errors();
  };
  EXPECT_EQ(failures(createEdition(false, {},
                                   unit(". a", {}, {nowhere, fragment("G", "m-2", "m-9", "a")}))),
            (utils::Messages{fragmentMessage, fragmentMessage}));
  // No fragment is examined once a complete witness failed.
  EXPECT_EQ(
      failures(createEdition(false, {},
                             unit(". ,",
                                  {Witness{"A", tokens("a", "x")}, Witness{"B", tokens("b", ",")},
                                   Witness{"C", tokens("c", "y")}},
                                  {nowhere}))),
      (utils::Messages{witnessMessage, witnessMessage}));
}

// ---------------------------------------------------------------------------
// Properties over random sections

std::string randomWord(std::mt19937& rng) {
  static const std::vector<std::string> vocabulary{"und",  "Und",  "der", "die", "vnd=und",
                                                   "Mann", "#",    "kam", "x=",  ",",
                                                   "(",    "<pb>", "sie", "er",
                                                   "Äpfel", "äpfel"};
  return vocabulary[std::uniform_int_distribution<std::size_t>(0, vocabulary.size() - 1)(rng)];
}

/// The words, each followed by a blank.
std::string spaced(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += w + " ";
  return text;
}

std::string randomWitness(std::mt19937& rng, const std::vector<std::string>& model) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<std::string> out;
  for (const std::string& w : model) {
    const int p = percent(rng);
    if (p < 10) continue;
    if (p < 20) out.push_back(randomWord(rng));
    if (p >= 20 || percent(rng) < 50) out.push_back(w);
  }
  if (out.size() > 3 && percent(rng) < 30) std::swap(out[1], out[out.size() - 2]);
  if (percent(rng) < 30) out.insert(out.begin(), randomWord(rng));
  return spaced(out);
}

TEST(WitnessCollation, EveryUnalignedWitnessWordLiesInExactlyOneReading) {
  std::mt19937 rng(1414);
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> modelWords(std::uniform_int_distribution<std::size_t>(0, 20)(rng));
    for (std::string& w : modelWords) w = randomWord(rng);
    std::string modelText = "# ";
    for (const std::string& w : modelWords) modelText += w + " ";
    const std::vector<IdTok> model = tokens("m", modelText);
    const std::vector<std::string> elements{"pb"};

    std::vector<Witness> witnesses;
    witnesses.reserve(3);
    std::vector<Reading> all;
    // The unit's keys numbered once for the model and every witness.
    KeyNumbering numbering;
    const PreparedText numberedModel(model, numbering);
    for (const std::string siglum : {"A", "B", "C"}) {
      witnesses.push_back({siglum, tokens(siglum, randomWitness(rng, modelWords))});
      const Witness& witness = witnesses.back();
      SCOPED_TRACE(utils::show(model) + "\n" + utils::show(witness));
      const auto outcome = processWitness(elements, model, witness);
      ASSERT_TRUE(outcome.isSuccess()) << utils::show(outcome);

      const PreparedText m(model), w(witness.witnessText);
      const PreparedText numbered(witness.witnessText, numbering);
      ASSERT_TRUE(std::ranges::equal(numberedModel.keys(), m.keys()));
      ASSERT_TRUE(std::ranges::equal(numbered.keys(), w.keys()));
      ASSERT_EQ(alignTexts(numberedModel, numbered), alignKeys(m.keys(), w.keys()));
      std::vector<CollW> modelKeys, witnessKeys;
      for (const WordRef& word : m.words()) modelKeys.push_back(toCollW(toIdWord(word)));
      for (const WordRef& word : w.words()) witnessKeys.push_back(toCollW(toIdWord(word)));
      for (std::size_t k = 0; k < witnessKeys.size(); ++k)
        ASSERT_EQ(w.keys()[k], witnessKeys[k].key);
      EXPECT_EQ(countReadings(m, w), utils::Outcome<std::int64_t>(utils::Success<std::int64_t>{
                                         std::int64_t(outcome.value().readings.size())}));
      const AlignmentWithId alignment = alignWithId(modelKeys, witnessKeys);
      // Milestones read from link positions agree with those found by identifiers.
      EXPECT_EQ(outcome.value().milestones,
                witnessMilestones(elements, model, alignment.links, witness.witnessText));

      std::set<std::string> linked;
      for (const LinkWithId& link : alignment.links) linked.insert(link.iId);
      std::map<std::string, int> seen;
      for (const Reading& r : outcome.value().readings) {
        EXPECT_EQ(r.stValue.rdgWits, std::set<std::string>{siglum});
        for (const IdWord& word : r.stValue.rdgText.items) ++seen[word.theId];
      }
      for (const WordRef& word : w.words()) {
        const std::string& id = getId(word);
        const int times = seen.contains(id) ? seen[id] : 0;
        EXPECT_EQ(times, linked.contains(id) ? std::min(times, 1) : 1) << id;
      }
      all.insert(all.end(), outcome.value().readings.begin(), outcome.value().readings.end());
    }

    // Merging keeps every siglum at its anchors and in a reading of its kind.
    const bool byReading = round % 2 == 0;
    const std::vector<ReadingGroup> groups = contractReadings(byReading, all);
    for (const Reading& r : all) {
      const auto group = std::ranges::find_if(
          groups, [&](const ReadingGroup& g) { return g.stFrom == r.stFrom && g.stTo == r.stTo; });
      ASSERT_NE(group, groups.end());
      EXPECT_TRUE(std::any_of(
          group->stValue.begin(), group->stValue.end(), [&](const VariantReading& merged) {
            return merged.rdgText.kind == r.stValue.rdgText.kind &&
                   merged.rdgWits.contains(*r.stValue.rdgWits.begin()) &&
                   sameRdgWords(byReading, merged.rdgText.items, r.stValue.rdgText.items);
          }));
      EXPECT_LE(std::count_if(
                    group->stValue.begin(), group->stValue.end(),
                    [](const VariantReading& v) { return v.rdgText.kind == Kind::VarOmission; }),
                1);
    }
    ASSERT_TRUE(
        createEdition(byReading, elements, {"s", "S", structs(model), witnesses, {}}).isSuccess());
  }
}

/// Gives some tokens the identifier of a token before them.
void repeatSomeIdentifiers(std::mt19937& rng, std::vector<IdTok>& toks) {
  std::uniform_int_distribution<int> percent(0, 99);
  for (std::size_t k = 1; k < toks.size(); ++k) {
    if (percent(rng) < 8) {
      toks[k].ann.first = toks[std::uniform_int_distribution<std::size_t>(0, k - 1)(rng)].ann.first;
    }
  }
}

/// A section of up to 16 random words, its identifiers repeated in
/// `repeatPercent` of the cases, with witnesses A, B and C ending in `end`.
struct RandomUnit {
  std::vector<std::string> words;
  std::vector<IdTok> model;
  CollInput input;
};

RandomUnit randomUnit(std::mt19937& rng, int repeatPercent, std::string_view end) {
  std::uniform_int_distribution<int> percent(0, 99);
  RandomUnit unit;
  unit.words.resize(std::uniform_int_distribution<std::size_t>(1, 16)(rng));
  for (std::string& w : unit.words) w = randomWord(rng);
  std::string modelText = "# ";
  for (const std::string& w : unit.words) modelText += w + " ";
  unit.model = tokens("m", modelText + "#");
  if (percent(rng) < repeatPercent) repeatSomeIdentifiers(rng, unit.model);
  unit.input = {"s", "S", structs(unit.model), {}, {}};
  for (const std::string siglum : {"A", "B", "C"}) {
    std::vector<IdTok> text = tokens(siglum, "# " + randomWitness(rng, unit.words) + std::string(end));
    if (percent(rng) < 30) repeatSomeIdentifiers(rng, text);
    unit.input.ciImages.push_back({siglum, std::move(text)});
  }
  return unit;
}

TEST(WitnessCollation, CollatesASectionAsItsWitnessesReadingsMergedWithTheirLemmas) {
  // The section's collation places readings and milestones by positions;
  // here they are found by identifiers, which may repeat in the model and
  // in witnesses, and merged as separate readings.
  std::mt19937 rng(2014);
  std::uniform_int_distribution<int> percent(0, 99);
  const std::vector<std::string> elements{"pb"};
  for (int round = 0; round < 300; ++round) {
    auto [modelWords, model, input] = randomUnit(rng, 50, "#");
    if (percent(rng) < 40) {
      const std::size_t first = std::uniform_int_distribution<std::size_t>(2, model.size() - 1)(rng);
      const std::size_t last = std::uniform_int_distribution<std::size_t>(first, model.size() - 1)(rng);
      input.ciFragments.push_back(fragment("F", model[first].ann.first, model[last].ann.first,
                                           randomWitness(rng, modelWords)));
    }
    SCOPED_TRACE(utils::show(input));

    std::vector<Reading> readings;
    std::vector<MilestoneAt> milestones;
    bool failed = false;
    for (const Witness& witness : input.ciImages) {
      const auto outcome = processWitness(elements, model, witness);
      ASSERT_TRUE(outcome.isSuccess());
      std::ranges::copy(outcome.value().readings, std::back_inserter(readings));
      std::ranges::copy(outcome.value().milestones, std::back_inserter(milestones));

      const PreparedText m(model), w(witness.witnessText);
      std::vector<std::string> ids;
      for (const IdTok& tok : witness.witnessText) ids.push_back(tok.ann.first);
      EXPECT_EQ(w.distinctIds(), utils::allDistinct(ids));
      std::vector<LinkWithId> links;
      for (const Link& link : alignTexts(m, w).links) {
        links.push_back({link.model, getId(m.words()[std::size_t(link.model)]), link.witness,
                         getId(w.words()[std::size_t(link.witness)])});
      }
      EXPECT_EQ(outcome.value().milestones,
                witnessMilestones(elements, model, links, witness.witnessText));
    }
    for (const Fragment& f : input.ciFragments) {
      const auto outcome = processWitnessForFragment(elements, model, f);
      failed = failed || !outcome.isSuccess();
      if (!outcome.isSuccess()) break;
      std::ranges::copy(outcome.value().readings, std::back_inserter(readings));
      std::ranges::copy(outcome.value().milestones, std::back_inserter(milestones));
    }

    const bool byReading = round % 2 == 0;
    const auto collated = createEdition(byReading, elements, input);
    ASSERT_EQ(collated.isSuccess(), !failed) << utils::show(collated);
    if (failed) continue;
    std::vector<types::Standoff<Variant>> variants;
    const EditionTokens edition(input.ciModel);
    for (ReadingGroup& group : contractReadings(byReading, readings)) {
      variants.push_back(withLemma(edition, std::move(group)));
    }
    EXPECT_EQ(collated.value().coVariants, variants);
    EXPECT_EQ(collated.value().coMetadata, milestones);
  }
}

TEST(WitnessCollation, CollatesAUnitWitnessByWitnessAsWhole) {
  // A unit used up witness by witness, its texts as lists or packed, gives
  // the output of the unit prepared whole; the texts it keeps align as the
  // whole unit's witnesses do.
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> percent(0, 99);
  const std::vector<std::string> elements{"pb"};
  for (int round = 0; round < 120; ++round) {
    auto [modelWords, model, input] = randomUnit(rng, 30, "<pb> #");
    if (percent(rng) < 40) {
      const std::size_t first = std::uniform_int_distribution<std::size_t>(2, model.size() - 1)(rng);
      input.ciFragments.push_back(fragment("F", model[first].ann.first, model[first].ann.first,
                                           randomWitness(rng, modelWords)));
    }
    SCOPED_TRACE(utils::show(input));
    const bool byReading = round % 2 == 0;
    const PreparedUnit whole(input);
    const std::string expected = utils::show(createEdition(byReading, elements, input, whole));

    CollInput lists = input;
    CollInput packed = input;
    for (Witness& witness : packed.ciImages) witness.packedText = types::pack(std::exchange(witness.witnessText, {}));
    EXPECT_EQ(utils::show(collateUnit(byReading, elements, CollInput(input))), expected);
    for (CollInput* unit : {&lists, &packed}) {
      const WitnessKeysVisitor keep = [&](std::span<const PreparedText> texts) {
        ASSERT_EQ(texts.size(), whole.witnesses().size());
        for (std::size_t p = 0; p < texts.size(); ++p) {
          for (std::size_t q = 0; q < texts.size(); ++q) {
            const auto count = countReadings(texts[p], texts[q]);
            ASSERT_EQ(count, countReadings(whole.witnesses()[p], whole.witnesses()[q]));
          }
        }
      };
      EXPECT_EQ(utils::show(collateUnit(byReading, elements, std::move(*unit), &keep)), expected);
      // Every witness's text was used up on its turn.
      for (const Witness& witness : unit->ciImages) {
        EXPECT_TRUE(witness.witnessText.empty() && witness.packedText.empty());
      }
    }
  }
}

TEST(WitnessCollation, TellsIdentifiersApartWhoseHashesMeet) {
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

/// The comparison key of a token's word; the empty key of an anchor.
std::string keyOf(const IdTok& tok) {
  const types::W* word = tok.word();
  return word == nullptr ? std::string() : comparisonKey(IdWord{tok.ann.first, *word});
}

/// The keys of what the witness `siglum` reads over the model's words and
/// anchors from `first` to `last`, rebuilt from the apparatus: the model's
/// word where the witness has no reading, its reading where it has one, its
/// additions after the word they follow. A reading outside the stretch, or
/// one that overlaps another, fails the test.
std::vector<std::string> rebuiltKeys(const std::vector<IdTok>& model, std::size_t first,
                                     std::size_t last,
                                     const std::vector<types::Standoff<Variant>>& variants,
                                     const std::string& siglum) {
  std::map<std::string, std::size_t> position;
  for (std::size_t k = 0; k < model.size(); ++k) position.emplace(model[k].ann.first, k);
  struct Placed {
    std::size_t to;
    const VariantReading* reading;
    bool used = false;
  };
  std::multimap<std::size_t, Placed> readings;  // by the position they start at
  for (const auto& variant : variants) {
    for (const VariantReading& reading : variant.stValue.varRdgs) {
      if (!reading.rdgWits.contains(siglum)) continue;
      readings.emplace(position.at(variant.stFrom), Placed{position.at(variant.stTo), &reading});
    }
  }
  std::vector<std::string> keys;
  const auto take = [&keys](Placed& placed) {
    placed.used = true;
    for (const IdWord& word : placed.reading->rdgText.items) keys.push_back(comparisonKey(word));
  };
  for (std::size_t k = first; k <= last; ++k) {
    if (!model[k].isWord() && !model[k].isAnchor()) continue;
    auto [begin, end] = readings.equal_range(k);
    Placed* replacing = nullptr;
    for (auto it = begin; it != end; ++it) {
      if (it->second.reading->rdgText.kind == Kind::VarAddition) continue;
      EXPECT_EQ(replacing, nullptr) << "two readings replace " << model[k].ann.first;
      replacing = &it->second;
    }
    if (replacing != nullptr) {
      take(*replacing);
      EXPECT_GE(replacing->to, k) << "a reading ends before it starts";
      k = std::max(k, replacing->to);
    } else {
      keys.push_back(keyOf(model[k]));
    }
    for (auto [from, to] = readings.equal_range(k); from != to; ++from) {
      if (from->second.reading->rdgText.kind == Kind::VarAddition) take(from->second);
    }
  }
  for (const auto& [from, placed] : readings) {
    EXPECT_TRUE(placed.used) << "a reading at " << model[from].ann.first << " is not read";
  }
  return keys;
}

// Few words, so that a fragment's words repeat its predecessor and each other.
const std::vector<std::string> fewWords{"a", "b", "c", "A", "d", ","};

std::string anyOfFewWords(std::mt19937& rng) {
  return fewWords[std::uniform_int_distribution<std::size_t>(0, fewWords.size() - 1)(rng)];
}

/// A fragment's text: random words, or the model's words from `first` to
/// `last` edited, often with the word in front of them repeated.
std::string randomFragmentText(std::mt19937& rng, const std::vector<IdTok>& model,
                               std::size_t first, std::size_t last,
                               const std::string& predecessor) {
  std::uniform_int_distribution<int> percent(0, 99);
  const auto anyWord = [&rng] { return anyOfFewWords(rng); };
  std::vector<std::string> out;
  if (percent(rng) < 20) {
    out.resize(std::uniform_int_distribution<std::size_t>(0, 8)(rng));
    for (std::string& w : out) w = anyWord();
  } else {
    for (std::size_t k = first; k <= last; ++k) {
      const types::W* word = model[k].word();
      const int p = percent(rng);
      if (p < 15) out.push_back(anyWord());
      if (p < 30 && !predecessor.empty()) out.push_back(predecessor);
      if (word != nullptr && (p < 15 || p >= 45)) out.push_back(word->wreading);
    }
    if (out.size() > 2 && percent(rng) < 40) {
      std::uniform_int_distribution<std::size_t> at(0, out.size() - 1);
      std::swap(out[at(rng)], out[at(rng)]);
    }
  }
  return spaced(out);
}

TEST(WitnessCollation, RebuildsEveryFragmentFromTheApparatus) {
  std::mt19937 rng(2424);
  for (int round = 0; round < 600; ++round) {
    std::string modelText = "# ";
    for (std::size_t n = std::uniform_int_distribution<std::size_t>(1, 12)(rng); n > 0; --n) {
      modelText += anyOfFewWords(rng) + " ";
    }
    const std::vector<IdTok> model = tokens("m", modelText + "#");
    struct Stretch {
      std::size_t predecessor, first, last;
    };
    std::vector<Fragment> fragments;
    std::vector<Stretch> stretches;
    for (const std::string siglum : {"F", "G"}) {
      const std::size_t first =
          std::uniform_int_distribution<std::size_t>(1, model.size() - 1)(rng);
      const std::size_t last =
          std::uniform_int_distribution<std::size_t>(first, model.size() - 1)(rng);
      std::size_t predecessor = first - 1;
      while (!model[predecessor].isWord() && !model[predecessor].isAnchor()) --predecessor;
      const types::W* before = model[predecessor].word();
      fragments.push_back(fragment(
          siglum, model[first].ann.first, model[last].ann.first,
          randomFragmentText(rng, model, first, last, before == nullptr ? "" : before->wreading)));
      stretches.push_back({predecessor, first, last});
    }
    const CollInput input = unit(modelText + "#", {}, fragments);
    const auto outcome = createEdition(round % 2 == 0, {}, input);
    ASSERT_TRUE(outcome.isSuccess()) << utils::show(outcome) << "\n" << utils::show(input);
    for (std::size_t f = 0; f < fragments.size(); ++f) {
      const Fragment& fragment = fragments[f];
      std::vector<std::string> expected{keyOf(model[stretches[f].predecessor])};
      for (const IdTok& tok : fragment.val.stRdValue) {
        if (tok.isWord()) expected.push_back(keyOf(tok));
      }
      EXPECT_EQ(rebuiltKeys(model, stretches[f].predecessor, stretches[f].last,
                            outcome.value().coVariants, fragment.theId),
                expected)
          << fragment.theId << "\n"
          << utils::show(input);
    }
  }
}

}  // namespace
}  // namespace fendo::logic
