// Tests of the division pipeline's list steps, pairwise totals and tool directory.
#include "logic/DivisionPipeline.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using fendo::logic::collateXDirectory;
using fendo::logic::collectOutcomes;
using fendo::logic::concatOutcome;
using fendo::logic::firstErrorOrAll;
using fendo::logic::PairCounts;
using fendo::logic::sumComparisonCounts;
using fendo::utils::Failure;
using fendo::utils::Logger;
using fendo::utils::LogLevel;
using fendo::utils::LogMode;
using fendo::utils::Outcome;
using fendo::utils::Result;
using fendo::utils::Success;
using fendo::utils::Warning;

using Ints = std::vector<int>;

// An element step that logs the element it runs and yields an outcome chosen
// by the element: 1x succeeds, 2x warns, 3x fails (with a warning).
Outcome<int> step(Logger& log, const int& item) {
  log.logInfo("ran " + std::to_string(item));
  const std::string tag = std::to_string(item);
  switch (item / 10) {
    case 1:
      return Success{item};
    case 2:
      return Warning<int>{{"w" + tag}, item};
    default:
      return Failure{{"e" + tag}, {"fw" + tag}};
  }
}

TEST(CollectOutcomes, RunsEveryElementAndCombinesInOrder) {
  struct Case {
    Ints items;
    Outcome<Ints> expected;
  };
  const std::vector<Case> cases = {
      {{}, Success{Ints{}}},
      {{11, 12}, Success{Ints{11, 12}}},
      {{11, 21, 22}, Warning<Ints>{{"w21", "w22"}, {11, 21, 22}}},
      {{31, 21}, Failure{{"e31"}, {"fw31", "w21"}}},
      {{21, 31, 11, 32}, Failure{{"e31", "e32"}, {"w21", "fw31", "fw32"}}},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    Logger log(LogMode::stdOut(), LogLevel::Info, &out);
    const Outcome<Ints> outcome = collectOutcomes(log, c.items, step);
    EXPECT_EQ(outcome, c.expected);
    std::string ran;
    for (int item : c.items) ran += "Info: ran " + std::to_string(item) + "\n";
    EXPECT_EQ(out.str(), ran);
  }
}

TEST(ConcatOutcome, JoinsTheListsAndKeepsKindAndMessages) {
  using Lists = std::vector<Ints>;
  EXPECT_EQ(concatOutcome(Outcome<Lists>(Success{Lists{{1}, {}, {2, 3}}})), Outcome<Ints>(Success{Ints{1, 2, 3}}));
  EXPECT_EQ(concatOutcome(Outcome<Lists>(Warning<Lists>{{"w"}, {{}, {}}})),
            Outcome<Ints>(Warning<Ints>{{"w"}, {}}));
  EXPECT_EQ(concatOutcome(Outcome<Lists>(Failure{{"e"}, {"w"}})), Outcome<Ints>(Failure{{"e"}, {"w"}}));
}

TEST(FirstErrorOrAll, GivesTheFirstErrorElseEveryValue) {
  using R = Result<int>;
  EXPECT_EQ(firstErrorOrAll<int>({}), Result<Ints>::success({}));
  EXPECT_EQ(firstErrorOrAll<int>({R::success(1), R::success(2)}), Result<Ints>::success({1, 2}));
  EXPECT_EQ(firstErrorOrAll<int>({R::success(1), R::failure("second"), R::failure("third")}),
            Result<Ints>::failure("second"));
}

TEST(SumComparisonCounts, AddsTheCountsOfEqualPairs) {
  EXPECT_EQ(sumComparisonCounts({}), PairCounts{});
  const PairCounts first = {{{"B", "A"}, 3}, {{"C", "A"}, 1}};
  const PairCounts second = {{{"B", "A"}, 4}, {{"C", "B"}, 2}};
  EXPECT_EQ(sumComparisonCounts({first, second}),
            (PairCounts{{{"B", "A"}, 7}, {{"C", "A"}, 1}, {{"C", "B"}, 2}}));
}

TEST(CollateXDirectory, LiesBesideTheEditionFile) {
  struct Case {
    std::string_view output;
    std::string_view expected;
  };
  for (const Case& c : std::vector<Case>{{"/ed/div1.xml", "/ed/collateX"},
                                         {"out/div1.xml", "out/collateX"},
                                         {"out//div1.xml", "out/collateX"},
                                         {"div1.xml", "./collateX"},
                                         {"/div1.xml", "/collateX"},
                                         {"", "./collateX"}}) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(collateXDirectory(c.output), c.expected);
  }
}

}  // namespace
