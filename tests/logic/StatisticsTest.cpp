// Tests of the variant statistics and their log block.
#include "logic/Statistics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "utils/Show.h"

namespace fendo::logic {
namespace {

using types::IdAnnotation;

// All words read alike, so only their identifiers and their place in the edition differ.
IdTok word(std::string id) {
  return types::wordTok(IdAnnotation{std::move(id), {}}, types::W{"w", "w", std::nullopt, std::nullopt});
}

// Both ends are fixed, since the statistics tested here depend on the readings alone.
types::Standoff<Variant> entry(std::vector<VariantReading> readings) {
  return {"s-1", "s-1", Variant{std::nullopt, std::move(readings)}};
}

// Lists only the witnesses A and B. The counts below still include C, because witnesses are taken
// from the readings and not from this list.
CollOutput unit(std::vector<IdStruct> edition, std::vector<types::Standoff<Variant>> variants) {
  return {"s", "S", std::move(edition), {"A", "B"}, std::move(variants), {}};
}

TEST(Statistics, CountsWordsVariantsAndReadings) {
  const IdAnnotation ann{"r", {}};
  // Puts one word in each kind of range. Those in the addition and the element count along with
  // the plain word, those in the deletion and the paragraph do not, nor does the punctuation mark.
  const std::vector<IdStruct> edition{
      types::anchorTok(IdAnnotation{"top", {}}),
      word("1"),
      types::pcTok(IdAnnotation{"p", {}}, types::Pc{","}),
      types::added<IdAnnotation>(std::nullopt, ann, {word("2")}),
      types::xmlRange<IdAnnotation>(ann, types::Context{"hi", {}}, {word("3")}),
      types::deleted<IdAnnotation>(std::nullopt, ann, {word("4")}),
      types::para<IdAnnotation>(std::nullopt, ann, {word("5")}),
      types::anchorTok(IdAnnotation{"bottom", {}}),
  };
  // The first entry has no readings and still counts as a variant; the omission without witnesses
  // still counts as a reading. Readings add up as 0 + 1 + 2 + 2 = 5.
  const std::vector<types::Standoff<Variant>> variants{
      entry({}),
      entry({{{}, varOmission()}}),
      entry({{{"A"}, varTransposition({{"a-1", {}}, {"a-2", {}}})},
             {{"A", "B", "C"}, varVariance({})}}),
      entry({{{"B"}, varAddition({})}, {{"B"}, varOmission()}}),
  };
  const DeepCollOutput division{"D", "d", std::nullopt, {unit(edition, variants), unit(edition, {})}};
  const Stats stats = calculateStats(division);
  EXPECT_EQ(stats.wordCount, 10);  // 2 anchors and 3 words, twice
  EXPECT_EQ(stats.varsCount, 4);
  EXPECT_EQ(stats.rdgsCount, 5);
  using T = VariantType;
  // Witnesses count once per reading, so A has 2 from a single variant. In the last map a pair of
  // equal witnesses counts the readings a witness has alone: B stands alone twice, giving 2, while
  // C never does and has no such entry. The reading shared by A, B and C gives the six ordered
  // pairs of different witnesses.
  const Stats expected{
      10, 4, 5, {{"A", 2}, {"B", 3}, {"C", 1}},
      {{{"A", T::Variance}, 1}, {{"A", T::Transposition}, 1}, {{"B", T::Omission}, 1},
       {{"B", T::Addition}, 1}, {{"B", T::Variance}, 1}, {{"C", T::Variance}, 1}},
      {{{"A", "A"}, 1}, {{"A", "B"}, 1}, {{"A", "C"}, 1}, {{"B", "A"}, 1}, {{"B", "B"}, 2},
       {{"B", "C"}, 1}, {{"C", "A"}, 1}, {{"C", "B"}, 1}},
  };
  EXPECT_EQ(stats, expected);
  EXPECT_EQ(calculateStats(DeepCollOutput{}), Stats{});
}

// The figures fit together: A has 2 + 3 = 5 by type and likewise 2 alone plus 3 shared with B.
// They must stay in step with the golden file.
Stats exampleStats() {
  using T = VariantType;
  return {120, 5, 6, {{"A", 5}, {"B", 4}},
          {{{"A", T::Omission}, 2}, {{"A", T::Variance}, 3}, {{"B", T::Addition}, 1},
           {{"B", T::Variance}, 3}},
          {{{"A", "A"}, 2}, {{"A", "B"}, 3}, {{"B", "A"}, 3}, {{"B", "B"}, 1}}};
}

// Collects the log in a string stream, so tests can compare the whole text.
std::string logged(const Stats& stats, utils::LogLevel level) {
  std::ostringstream out;
  utils::Logger logger(utils::LogMode::stdOut(), level, &out);
  logStats(logger, stats);
  return out.str();
}

TEST(Statistics, LogsCountsAndTablesInTheEvaluationStep) {
  std::ifstream golden(std::string(FENDO_TEST_DATA) + "/statistics/log-example.txt");
  std::stringstream expected;
  expected << golden.rdbuf();
  // A golden file that cannot be read leaves this empty; stopping here tells that apart from a
  // wrong log.
  ASSERT_FALSE(expected.str().empty());
  EXPECT_EQ(logged(exampleStats(), utils::LogLevel::Info), expected.str());
  EXPECT_EQ(logged(exampleStats(), utils::LogLevel::Full), expected.str());
  const std::string frames =
      "Step: ===== STARTING: evaluate collation results =====\n"
      "Step: ===== FINISHED: evaluate collation results =====\n";
  // Below Info the counts and tables vanish but the step frames remain, and from Fail on nothing
  // is written.
  EXPECT_EQ(logged(exampleStats(), utils::LogLevel::Step), frames);
  EXPECT_EQ(logged(exampleStats(), utils::LogLevel::Warn), frames);
  EXPECT_EQ(logged(exampleStats(), utils::LogLevel::Fail), "");
  EXPECT_EQ(logged(exampleStats(), utils::LogLevel::None), "");
}

TEST(Statistics, LogsEmptyTablesForNoReadings) {
  const std::string dash = "\u2013";
  std::string rule12 = "|";
  // The dash takes several bytes in UTF-8, so it is appended as a string, not repeated as a single
  // char.
  for (int k = 0; k < 12; ++k) rule12 += dash;
  const std::string rule1D = rule12 + "|" + dash + dash + dash + dash + dash + dash + dash + "|";
  const std::string rule2D = rule12 + "|";
  // The table per witness has no header and shrinks to two rules, whereas the two-way tables keep
  // a blank header cell between rules and a closing rule.
  const std::string expected =
      "Step: ===== STARTING: evaluate collation results =====\n"
      "Info: Words of edition: 0\nInfo: Variants total: 0\nInfo: Readings total: 0\n"
      "Info: Variants per witness\n" + rule1D + "\n" + rule1D + "\n" +
      "Info: Variants per witness and type\n" + rule2D + "\n|            |\n" + rule2D + "\n" +
      rule2D + "\n" + "Info: Congruences of witnesses\n" + rule2D + "\n|            |\n" + rule2D +
      "\n" + rule2D + "\n" + "Step: ===== FINISHED: evaluate collation results =====\n";
  EXPECT_EQ(logged(Stats{}, utils::LogLevel::Info), expected);
}

TEST(Statistics, KindColumnsGoByLabelText) {
  using T = VariantType;
  Stats stats;
  // Four different counts make a column under the wrong label show up: Add. must carry 2 and Om.
  // 1.
  stats.varsPerWitnessAndType = {{{"A", T::Omission}, 1}, {{"A", T::Addition}, 2},
                                 {{"A", T::Variance}, 3}, {{"A", T::Transposition}, 4}};
  const std::string log = logged(stats, utils::LogLevel::Info);
  EXPECT_NE(log.find("|            | Add. |  Om. |  Tr. | Var. |\n"), std::string::npos);
  EXPECT_NE(log.find("|          A |    2 |    1 |    4 |    3 |\n"), std::string::npos);
}

TEST(Statistics, TextFormShowsEveryMap) {
  using T = VariantType;
  const Stats stats{1, 2, 3, {{"A", 1}}, {{{"A", T::Addition}, 1}}, {{{"A", "A"}, 1}}};
  // Types appear here by their full names, unlike the short labels of the log tables.
  EXPECT_EQ(utils::show(stats),
            R"(Stats {wordCount = 1, varsCount = 2, rdgsCount = 3, varsPerWitness = fromList [("A",1)], )"
            R"(varsPerWitnessAndType = fromList [(("A",Addition),1)], )"
            R"(varsCongruence = fromList [(("A","A"),1)]})");
}

}  // namespace
}  // namespace fendo::logic
