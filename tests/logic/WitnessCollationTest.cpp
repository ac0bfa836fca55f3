// Tests of the collation of one witness: what takes part in the alignment,
// the readings in finding order, failures and milestones.
#include "logic/WitnessCollation.h"

#include <gtest/gtest.h>

#include "logic/CollationTestSupport.h"
#include "utils/Show.h"

namespace fendo::logic {
namespace {

using namespace testing;
using Kind = VariantContent::Kind;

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

TEST(WitnessCollation, CarriesElementAttributesIntoMilestones) {
  std::vector<IdTok> witness = tokens("a", "# a b");
  witness.insert(witness.begin() + 2, xmlTok("a-pb", "pb", {{"n", "3"}, {"ed", "B"}}));
  const auto outcome = processWitness(std::vector<std::string>{"pb"}, tokens("m", "# a \xC2\xB6 b"),
                                      Witness{"A", witness});
  ASSERT_TRUE(outcome.isSuccess());
  EXPECT_TRUE(outcome.value().readings.empty());
  EXPECT_EQ(milestoneLines(outcome.value().milestones),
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
  EXPECT_EQ(milestoneLines(outcome.value().milestones), (std::vector<std::string>{"m-2 pb"}));
  // An element's place is the first token with its identifier: the word "a",
  // which is aligned itself, so the element goes in front of its partner.
  witness[3] = xmlTok("a-2", "pb");
  witness[2] = wordTok("a-3", "x");
  const auto placed =
      processWitness(std::vector<std::string>{"pb"}, tokens("m", "# a , b"), Witness{"A", witness});
  ASSERT_TRUE(placed.isSuccess());
  EXPECT_EQ(milestoneLines(placed.value().milestones), (std::vector<std::string>{"m-1 pb"}));
}

}  // namespace
}  // namespace fendo::logic
