// Tests of witness collation: look-ups, findings to readings, reading
// equality and merging, one witness against the model, milestones and
// section collation.
#include "logic/WitnessCollation.h"

#include <gtest/gtest.h>

#include <random>

#include "logic/CollationTestSupport.h"
#include "utils/Show.h"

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
  EXPECT_THROW((void)lookupIndicesNE(std::span<const std::string>(five), {}), utils::InternalError);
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
  std::string out = r.stFrom + ".." + r.stTo + " " +
                    std::string(kinds[static_cast<int>(r.stValue.rdgText.kind)]);
  for (const IdWord& w : r.stValue.rdgText.items) out += " " + w.theId + "/" + w.val.wreading;
  out += " " + utils::show(r.stValue.rdgWits);
  return out;
}

std::vector<IdWord> words(std::string_view prefix, std::size_t count) {
  std::vector<IdWord> out;
  for (std::size_t k = 0; k < count; ++k) {
    out.push_back(idWord(std::string(prefix) + std::to_string(k), std::string(prefix) + "w" + std::to_string(k)));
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
      {"empty normal form and empty reading", {idWord("x", "q", "")}, {idWord("y", "")}, false, true},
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
    EXPECT_EQ(contractReadings(byReading, {rdg("b", "b", "A", varVariance({xA})),
                                           rdg("a", "c", "A", varOmission()),
                                           rdg("b", "b", "B", varVariance({xB})),
                                           rdg("a", "c", "B", varAddition({yB}))}),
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
      {"one reading", false, {rdg("s", "s", "A", varAddition({x}))},
       {{"s", "s", {{{"A"}, varAddition({x})}}}}},
      {"identifiers order as text, then by the second", false,
       {rdg("s-9", "s-9", "A", varOmission()), rdg("s-10", "s-9", "A", varOmission()),
        rdg("s-10", "s-10", "A", varOmission())},
       {{"s-10", "s-10", {{{"A"}, varOmission()}}},
        {"s-10", "s-9", {{{"A"}, varOmission()}}},
        {"s-9", "s-9", {{{"A"}, varOmission()}}}}},
      {"omissions merge", true,
       {rdg("s", "t", "B", varOmission()), rdg("s", "t", "A", varOmission())},
       {{"s", "t", {{{"A", "B"}, varOmission()}}}}},
      {"the merged reading keeps its place", false,
       {rdg("s", "s", "A", varVariance({x})), rdg("s", "s", "B", varVariance({y})),
        rdg("s", "s", "C", varVariance({x2}))},
       {{"s", "s", {{{"A", "C"}, varVariance({x})}, {{"B"}, varVariance({y})}}}}},
      {"kinds never merge", false,
       {rdg("s", "s", "A", varAddition({x})), rdg("s", "s", "B", varVariance({x2}))},
       {{"s", "s", {{{"A"}, varAddition({x})}, {{"B"}, varVariance({x2})}}}}},
      {"a prefix never merges", false,
       {rdg("s", "s", "A", varTransposition({x})), rdg("s", "s", "B", varTransposition({x2, y}))},
       {{"s", "s", {{{"A"}, varTransposition({x})}, {{"B"}, varTransposition({x2, y})}}}}},
      {"a shared siglum stays once", false,
       {rdg("s", "s", "A", varOmission()),
        {"s", "s", VariantReading{{"A", "B"}, varOmission()}}},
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
  const auto marked = processWitness(
      {}, tokens("m", "( # Und der , Mann [#] kam <pb> ."),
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
  const auto outcome =
      processWitness({}, model, Witness{"A", tokens("a", "# a x c d y e f # z")});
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

}  // namespace
}  // namespace fendo::logic
