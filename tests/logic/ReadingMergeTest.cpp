// Tests of reading equality and of merging readings into entries.
#include "logic/ReadingMerge.h"

#include <gtest/gtest.h>

#include "logic/CollationTestSupport.h"

namespace fendo::logic {
namespace {

using namespace testing;

// Each row gives the two expected answers for one pair of word lists: byReading for words compared
// as written, byKey for words compared by comparison key. The key answer is also checked with the
// lists swapped, so it must not depend on which side is being added.
TEST(ReadingMerge, ComparesReadingWordsByReadingOrByComparisonKey) {
  struct Case {
    std::string name;
    std::vector<IdWord> added, existing;
    bool byReading, byKey;
  };
  const IdWord a = idWord("a-1", "a"), b = idWord("a-2", "b");
  // This word differs from `a` in identifier and transcript only; its reading is the same. The row
  // that uses it expects equality in both modes, so neither of those two fields may enter the
  // comparison.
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

// Builds a reading with exactly one siglum, the shape a single witness yields before merging. A
// test that needs several sigla on one input reading has to spell out the VariantReading itself.
Reading rdg(std::string from, std::string to, std::string siglum, VariantContent content) {
  return {std::move(from), std::move(to), VariantReading{{std::move(siglum)}, std::move(content)}};
}

TEST(ReadingMerge, ContractsTheWorkedExample) {
  const IdWord xA = idWord("A-1", "x"), xB = idWord("B-1", "x"), yB = idWord("B-2", "y");
  // The two words "x" are equal both as written and by key, so the flag must make no difference
  // here.
  for (const bool byReading : {false, true}) {
    SCOPED_TRACE(byReading);
    // The group a..c comes first although the input starts with b..b: groups are ordered by their
    // anchors, not by arrival. The merged variance holds xA and not xB, because the first
    // reading's words stay and only the siglum of the later one is added.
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

TEST(ReadingMerge, MergesOnlyReadingsThatSayTheSame) {
  // x and x2 read alike but have different identifiers, so an expected value shows which of two
  // merged readings supplied the words. In the row with A, B and C, the result has x, from A, and
  // C only adds its siglum.
  const IdWord x = idWord("A-1", "x"), y = idWord("B-1", "y"), x2 = idWord("C-1", "x");
  struct Case {
    std::string name;
    bool byReading;
    std::vector<Reading> input;
    std::vector<ReadingGroup> expected;
  };
  // Rows with several groups fix the order of anchors as text: "s-10" comes before "s-9" because
  // '1' sorts before '9', and the second anchor decides between equal first ones. Inside a group,
  // readings stay in the order in which they first appeared.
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

TEST(ReadingMerge, MergesSpellingsByNormalFormOnlyOutsideDevelopmentMode) {
  // The word of A is written "vnd" with the normal form "und", while B has "und" itself. Their
  // keys agree and their readings do not, so the flag alone decides whether they merge.
  const IdWord a = idWord("A-1", "vnd", "und"), b = idWord("B-1", "und");
  const std::vector<Reading> input{rdg("s", "s", "A", varVariance({a})),
                                   rdg("s", "s", "B", varVariance({b}))};
  // Merged by key, the reading keeps the spelling of A, the first to arrive; the "und" of B no
  // longer shows.
  EXPECT_EQ(contractReadings(false, input),
            (std::vector<ReadingGroup>{{"s", "s", {{{"A", "B"}, varVariance({a})}}}}));
  EXPECT_EQ(contractReadings(true, input),
            (std::vector<ReadingGroup>{
                {"s", "s", {{{"A"}, varVariance({a})}, {{"B"}, varVariance({b})}}}}));
  // The same rule for a single step: a reading that matches none of the existing ones goes to the
  // end of the list, and those already there stay unchanged.
  EXPECT_EQ(mergeOrAppendRdg(true, {{"C"}, varVariance({b})}, {{{"A"}, varVariance({a})}}),
            (std::vector<VariantReading>{{{"A"}, varVariance({a})}, {{"C"}, varVariance({b})}}));
}

}  // namespace
}  // namespace fendo::logic
