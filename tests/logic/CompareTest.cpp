// Tests of the pairwise comparison of witnesses and its log table.
#include "logic/Compare.h"

#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "logic/CollationTestSupport.h"
#include "logic/SectionCollation.h"

namespace fendo::logic {
namespace {

using testing::tokens;

// The siglum is also the prefix of the token identifiers: witness("A", "# a") holds the anchor A-1
// and the word A-2, so tokens of witnesses with different sigla never share an identifier.
Witness witness(std::string siglum, std::string_view text) {
  return {siglum, tokens(siglum, text)};
}

TEST(Compare, CountsTheReadingsOfEveryPairOnce) {
  struct Case {
    std::string name;
    std::vector<Witness> witnesses;
    // No value means that the comparison as a whole failed; an empty table means that there was no
    // pair of different sigla to compare.
    std::optional<Comparisons> expected;
  };
  // Keys name the later siglum first. With A reading "a x c d" and B "a c y", the pair {B, A}
  // counts 2: x has no counterpart in B, and y stands for d. In the last case the 0 comes from the
  // first A; the second one, which lacks y, would have given 1.
  const Case cases[] = {
      {"no witness", {}, Comparisons{}},
      {"one witness", {witness("A", "# a")}, Comparisons{}},
      {"equal sigla only", {witness("A", "# a"), witness("A", "# b")}, Comparisons{}},
      {"the same words",
       {witness("A", "# a b"), witness("B", "# A b")},
       Comparisons{{{"B", "A"}, 0}}},
      {"three witnesses",
       {witness("C", "# a b c d"), witness("A", "# a x c d"), witness("B", "# a c y")},
       Comparisons{{{"B", "A"}, 2}, {{"C", "A"}, 1}, {{"C", "B"}, 2}}},
      // The later siglum is the model: a model without words cannot place the
      // other's words, while the other way round they would be an omission.
      {"the later siglum is the model", {witness("A", "x"), witness("B", ". ,")}, std::nullopt},
      {"the earlier siglum is the witness",
       {witness("A", ". ,"), witness("B", "x")},
       Comparisons{{{"B", "A"}, 1}}},
      {"capitals sort first",
       {witness("a", "x"), witness("B", ". ,")},
       Comparisons{{{"a", "B"}, 1}}},
      {"a lower-case siglum is the model", {witness("a", ". ,"), witness("B", "x")}, std::nullopt},
      {"repeated sigla keep the earliest count",
       {witness("A", "# x y"), witness("A", "# x"), witness("C", "# x y")},
       Comparisons{{{"C", "A"}, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compareWitnesses(c.witnesses), c.expected);
    // The texts that the unit's collation prepares serve the comparison alike.
    std::vector<IdStruct> model;
    // The model is the same in every case and must not influence the counts, which concern
    // witnesses only. The loop variable is a non-const reference so that each token can be moved
    // out of the temporary list.
    for (IdTok& tok : tokens("S", "# a b")) model.emplace_back(std::move(tok));
    const CollInput input{"D-S", "S", std::move(model), c.witnesses, {}};
    const PreparedUnit unit(input);
    EXPECT_EQ(compareWitnesses(input.ciImages, unit.witnesses()), c.expected);
  }
}

TEST(Compare, AddsTheCountsOfUnits) {
  Comparisons sum;
  addComparisons(sum, {{{"B", "A"}, 2}});
  // The second call raises {B, A} from 2 to 5 and still enters {C, A} with 0, because a pair
  // without variants is a result too.
  addComparisons(sum, {{{"B", "A"}, 3}, {{"C", "A"}, 0}});
  EXPECT_EQ(sum, (Comparisons{{{"B", "A"}, 5}, {{"C", "A"}, 0}}));
}

// Each call has its own stream and logger, so the texts of different levels cannot mix.
std::string logged(const Comparisons& counts, utils::LogLevel level) {
  std::ostringstream out;
  utils::Logger logger(utils::LogMode::stdOut(), level, &out);
  logComparisons(logger, counts);
  return out.str();
}

TEST(Compare, LogsTheTableInItsOwnStep) {
  const Comparisons example{{{"B", "A"}, 3}, {{"C", "A"}, 5}, {{"C", "B"}, 2}};
  const std::string golden =
      fendo::testing::readFile(std::string(FENDO_TEST_DATA) + "/compare/pairwise-log.txt");
  // Stops here if the expected text is empty, since the comparison below would then say nothing
  // about the table.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(logged(example, utils::LogLevel::Info), golden);
  // The frames are step messages and the table is an info message: Warn and Step drop the table
  // but keep the frames, and None drops both.
  const std::string frames =
      "Step: ===== STARTING: compare witnesses pairwise =====\n"
      "Step: ===== FINISHED: compare witnesses pairwise =====\n";
  EXPECT_EQ(logged(example, utils::LogLevel::Warn), frames);
  EXPECT_EQ(logged(example, utils::LogLevel::Step), frames);
  EXPECT_EQ(logged(example, utils::LogLevel::None), "");

  // Twelve en dashes, as wide as the twelve blanks of the empty heading cell, though each dash
  // takes three bytes in UTF-8.
  const std::string rule =
      "|\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013|";
  // Without counts there are no rows, so the rule below the heading and the closing rule follow
  // each other directly.
  EXPECT_EQ(logged({}, utils::LogLevel::Info),
            "Step: ===== STARTING: compare witnesses pairwise =====\n"
            "Info: Variants resulting from pairwise comparison\n" +
                rule + "\n|            |\n" + rule + "\n" + rule + "\n" +
                "Step: ===== FINISHED: compare witnesses pairwise =====\n");
}

}  // namespace
}  // namespace fendo::logic
