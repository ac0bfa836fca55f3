// Tests of outcomes: equality, text form, joins, steps, conversions, printing and logging.
#include "utils/Outcome.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fendo::utils {
namespace {

using Strings = std::vector<std::string>;
using Texts = Outcome<Strings>;

// Shared by every Costly, so a test sets it to zero before it counts.
int costlyComparisons = 0;
// A value whose comparison can be observed. It compares equal whatever is given, so two outcomes
// that hold it can differ only by their variant or messages.
struct Costly {
  friend bool operator==(const Costly&, const Costly&) {
    ++costlyComparisons;
    return true;
  }
};

// The warning here has no messages and is still a warning: the list's length plays no part. Asking
// a failure for its value throws, as it has none to give.
TEST(Outcome, QueriesGoByTheVariantAlone) {
  const Outcome<int> success = Success{1};
  const Outcome<int> warning = Warning<int>{{}, 1};
  const Outcome<int> failure = Failure{};
  EXPECT_TRUE(success.isSuccess() && !success.isWarning() && !success.isFailure());
  EXPECT_TRUE(warning.isWarning() && !warning.isSuccess() && !warning.isFailure());
  EXPECT_TRUE(failure.isFailure() && !failure.isSuccess() && !failure.isWarning());
  EXPECT_THROW((void)failure.value(), InternalError);
}

// The carried value alone does not make outcomes equal: Success 1 and Warning [] 1 differ.
// Messages are compared as lists, so order, repeats and case count, and a failure's errors are not
// interchangeable with its warnings.
TEST(Outcome, EqualityComparesVariantThenFieldsInOrder) {
  struct Case {
    const char* name;
    Outcome<int> a;
    Outcome<int> b;
    bool equal;
  };
  const Case cases[] = {
      {"same success", Success{1}, Success{1}, true},
      {"success vs empty warning", Success{1}, Warning<int>{{}, 1}, false},
      {"warnings in another order", Warning<int>{{"a", "b"}, 1}, Warning<int>{{"b", "a"}, 1},
       false},
      {"same warning", Warning<int>{{"a", "a"}, 1}, Warning<int>{{"a", "a"}, 1}, true},
      {"warning values differ", Warning<int>{{"a"}, 1}, Warning<int>{{"a"}, 2}, false},
      {"failure lists swapped", Failure{{"A"}, {"B"}}, Failure{{"B"}, {"A"}}, false},
      {"empty failures", Failure{}, Failure{}, true},
      {"case matters", Failure{{"a"}, {}}, Failure{{"A"}, {}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Checked beside == so that the two operators cannot drift apart.
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

// Equality stops at the first field that differs. With messages "x" and "y" the values are not
// looked at, so the count stays 0; with equal messages the value is compared once, even when both
// sides are the same object.
TEST(Outcome, ValuesAreNotComparedWhenWarningsDiffer) {
  costlyComparisons = 0;
  const Outcome<Costly> a = Warning<Costly>{{"x"}, {}};
  const Outcome<Costly> b = Warning<Costly>{{"y"}, {}};
  EXPECT_NE(a, b);
  EXPECT_EQ(costlyComparisons, 0);
  EXPECT_EQ(a, a);
  EXPECT_EQ(costlyComparisons, 1);
}

// An outcome is parenthesised from precedence 11 on, as an argument of another constructor would
// be; at 10 and below it stands bare.
TEST(Outcome, TextFormFollowsPrecedence) {
  // The marker directly follows the shown form, so a missing bracket or a stray character at its
  // end shows in the comparison.
  auto atPrec = [](int prec, const auto& value) {
    std::string out;
    showsPrec(out, prec, value);
    out += "|rest";
    return out;
  };
  const Outcome<int> one = Success{1};
  EXPECT_EQ(atPrec(10, one), "Success 1|rest");
  EXPECT_EQ(atPrec(11, one), "(Success 1)|rest");
  EXPECT_EQ(atPrec(-3, one), "Success 1|rest");
  // A list has brackets of its own and takes no parentheses, even at 11.
  EXPECT_EQ(atPrec(11, std::vector<Outcome<int>>{}), "[]|rest");

  struct Case {
    std::string shown;
    std::string expected;
  };
  // Nested values are shown at argument precedence: -1 becomes (-1) after Success, yet stays bare
  // inside a pair. Strings are escaped as Haskell's show does it: U+00E9 gives its code point,
  // \233, and \& parts it from the digit 1 that follows. Likewise \SO\&H keeps the byte 0E and the
  // letter H from reading as \SOH, the byte 01.
  const Case cases[] = {
      {show(Outcome<int>(Success{-1})), "Success (-1)"},
      {show(Outcome<std::string>(Warning{{"w"}, "v"})), R"(Warning ["w"] "v")"},
      {show(Outcome<int>(Failure{})), "Failure [] []"},
      {show(Outcome<int>(Failure{{"e1", "e2"}, {"w"}})), R"(Failure ["e1","e2"] ["w"])"},
      {show(Outcome<Outcome<int>>(Success{Outcome<int>(Success{2})})), "Success (Success 2)"},
      {show(std::vector<Outcome<int>>{Success{1}, Failure{{"e"}, {}}}),
       R"([Success 1,Failure ["e"] []])"},
      {show(Texts(Success{Strings{"x", "y"}})), R"(Success ["x","y"])"},
      {show(Outcome<Unit>(Success{unit})), "Success ()"},
      {show(Outcome<double>(Success{-0.5})), "Success (-0.5)"},
      {show(Outcome<std::pair<int, std::string>>(Success{std::pair<int, std::string>{-1, "a"}})),
       R"(Success (-1,"a"))"},
      {show(Outcome<int>(Failure{{"a\"b\\c\nd", "\u00e91", "\x0eH", "\x7f\x01"}, {}})),
       R"(Failure ["a\"b\\c\nd","\233\&1","\SO\&H","\DEL\SOH"] [])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.shown, c.expected);
  }
}

// One row of the join tables: two operands and what each join gives.
struct JoinCase {
  const char* name;
  Texts first;
  Texts second;
  // From combine: the values are concatenated and the messages of both operands kept, even when
  // the first has failed.
  Texts combined;
  // From andThen with a step that yields `second`: the value is the second's alone, and a failed
  // first operand comes back unchanged.
  Texts sequenced;
  // Whether that step runs at all; false in just the rows whose first operand is a failure.
  bool continued;
};

// The nine pairs of variants, then two with a warning that has no messages, which must not decay
// into a success. In "W F" the first operand's warning goes ahead of the failure's own: w1, then
// f2. In "F W" combine adds w2 to the failure, while sequencing leaves it out, because the second
// step is not reached.
std::vector<JoinCase> joinCases() {
  const Strings a{"a"}, b{"b"}, ab{"a", "b"};
  // Each message carries the number of its operand, so a lost message or a swapped order shows in
  // the result.
  const Texts s1 = Success{a}, w1 = Warning{{"w1"}, a}, f1 = Failure{{"e1"}, {"f1"}};
  const Texts s2 = Success{b}, w2 = Warning{{"w2"}, b}, f2 = Failure{{"e2"}, {"f2"}};
  const Texts emptyWarning = Warning{{}, a};
  return {
      {"S S", s1, s2, Success{ab}, s2, true},
      {"S W", s1, w2, Warning{{"w2"}, ab}, w2, true},
      {"S F", s1, f2, f2, f2, true},
      {"W S", w1, s2, Warning{{"w1"}, ab}, Warning{{"w1"}, b}, true},
      {"W W", w1, w2, Warning{{"w1", "w2"}, ab}, Warning{{"w1", "w2"}, b}, true},
      {"W F", w1, f2, Failure{{"e2"}, {"w1", "f2"}}, Failure{{"e2"}, {"w1", "f2"}}, true},
      {"F S", f1, s2, f1, f1, false},
      {"F W", f1, w2, Failure{{"e1"}, {"f1", "w2"}}, f1, false},
      {"F F", f1, f2, Failure{{"e1", "e2"}, {"f1", "f2"}}, f1, false},
      {"empty W S", emptyWarning, s2, Warning{{}, ab}, Warning{{}, b}, true},
      {"S empty W", s1, Warning{{}, b}, Warning{{}, ab}, Warning{{}, b}, true},
  };
}

// Three ways of joining run over the same rows: combine and applyOutcome must agree with each
// other, while andThen has a column of its own.
TEST(Outcome, CombinationApplicationAndSequencingJoinMessagesInOrder) {
  for (const JoinCase& c : joinCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(combine(c.first, c.second), c.combined);

    // Application of the curried concatenation gives the same joins.
    auto curried = c.first.map(
        [](const Strings& x) { return [x](Strings y) { return combineValues(x, std::move(y)); }; });
    EXPECT_EQ(applyOutcome(std::move(curried), c.second), c.combined);

    bool continued = false;
    // The row is const, so the chain starts from a copy, whose value the step can take as an
    // rvalue. The step ignores that value, which is why only the second's value is left in the
    // result.
    const Texts sequenced = Texts(c.first).andThen([&](Strings&&) {
      continued = true;
      return c.second;
    });
    EXPECT_EQ(sequenced, c.sequenced);
    EXPECT_EQ(continued, c.continued);
  }
}

// A chain gathers the messages of the steps it takes, and the code returns early where andThen
// would skip. For "W S", take keeps w1 and hands out the value, and finish puts w1 around the
// second's value: Warning ["w1"] ["b"].
TEST(OutcomeSteps, StepChainSequencesLikeAndThen) {
  for (const JoinCase& c : joinCases()) {
    SCOPED_TRACE(c.name);
    const auto run = [&]() -> Texts {
      StepChain chain;
      auto first = chain.take(c.first);
      if (!first) return std::move(chain).failure();
      // Reached only if the first take gave a value, so a row that must stop here fails if the
      // chain goes on.
      EXPECT_TRUE(c.continued);
      auto second = chain.take(c.second);
      // The chain's failure holds earlier warnings too: for "W F" it is error e2 with warnings w1,
      // f2.
      if (!second) return std::move(chain).failure();
      return std::move(chain).finish(std::move(*second));
    };
    EXPECT_EQ(run(), c.sequenced);
  }
  StepChain chain;
  EXPECT_FALSE(chain.take(Outcome<int>(Failure{{"e"}, {}})));
  EXPECT_TRUE(chain.failed());
  // A failed chain accepts no further step, not even a successful one, so a caller that misses the
  // early return is stopped by the throw.
  EXPECT_THROW((void)chain.take(Outcome<int>(Success{1})), InternalError);
}

// takeInfallible hands out the value itself, with nothing to test. Its warnings still reach the
// end: w1 of the first step turns the final 3 into a warning, though the second step had none.
TEST(OutcomeSteps, StepChainTakesAStepThatNeverFailsOrEndsTheRun) {
  StepChain chain;
  EXPECT_EQ(chain.takeInfallible(Outcome<int>(Warning<int>{{"w1"}, 1}), "first"), 1);
  EXPECT_EQ(chain.takeInfallible(Outcome<int>(Success{2}), "second"), 2);
  EXPECT_EQ(std::move(chain).finish(3), Outcome<int>(Warning<int>{{"w1"}, 3}));

  StepChain failing;
  try {
    (void)failing.takeInfallible(Outcome<int>(Failure{{"e"}, {"w"}}), "validate standoff");
    ADD_FAILURE() << "a failed step that never fails went on";
  } catch (const InternalError& error) {
    // The text has the step's label first, then the errors, then the warnings, each on a line of
    // its own.
    EXPECT_EQ(std::string(error.what()), "The step that never fails failed: validate standoff\ne\nw");
  }
}

// This holds on both sides for each variant, so the empty outcome has to be a success with an
// empty value. An empty warning would not do: joined with a success it would give a warning.
TEST(Outcome, EmptyOutcomeIsNeutralForCombination) {
  for (const JoinCase& c : joinCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(combine(emptyOutcome<Strings>(), c.first), c.first);
    EXPECT_EQ(combine(c.first, emptyOutcome<Strings>()), c.first);
  }
}

// The function runs only where there is a value; on a failure both message lists pass through
// untouched.
TEST(Outcome, MappingKeepsWarningsAndSkipsFailures) {
  bool called = false;
  const Outcome<int> failed = Outcome<int>(Failure{{"e"}, {"w"}}).map([&](int x) {
    called = true;
    return x + 1;
  });
  EXPECT_FALSE(called);
  EXPECT_EQ(failed, Outcome<int>(Failure{{"e"}, {"w"}}));

  const Outcome<int> warning = Warning<int>{{"b", "a"}, 2};
  EXPECT_EQ(warning.map([](int x) { return x * 10; }), Outcome<int>(Warning<int>{{"b", "a"}, 20}));
  // Mapping and replacing may change the value's type; the messages keep their order.
  EXPECT_EQ(Outcome<int>(warning).replaceValue(std::string("v")),
            Outcome<std::string>(Warning{{"b", "a"}, "v"}));
  // A function that returns nothing yields the unit value.
  EXPECT_EQ(warning.map([](int) {}), Outcome<Unit>(Warning<Unit>{{"b", "a"}, unit}));
}

// The choice concerns the value only: messages of both operands are joined first to second. A
// failed first operand still gathers w2 from the second.
TEST(Outcome, KeepFirstAndKeepSecondJoinBoth) {
  const Outcome<int> a = Warning<int>{{"w1"}, 1};
  const Outcome<std::string> b = Warning{{"w2"}, "two"};
  EXPECT_EQ(keepFirst(a, b), Outcome<int>(Warning<int>{{"w1", "w2"}, 1}));
  EXPECT_EQ(keepSecond(a, b), Outcome<std::string>(Warning{{"w1", "w2"}, "two"}));
  EXPECT_EQ(keepSecond(Outcome<int>(Failure{{"e"}, {}}), b),
            Outcome<std::string>(Failure{{"e"}, {"w2"}}));
}

// A step that logs its name at Info and yields the given outcome.
auto loggingStep(std::string name, Outcome<int> outcome) {
  // The closure owns its name and outcome and returns a copy at each call, so one step can be run
  // several times. It logs before it yields, and the log thus tells which steps ran and in what
  // order.
  return [name = std::move(name), outcome = std::move(outcome)](Logger& log) {
    log.logInfo(name);
    return outcome;
  };
}

// The second step fails, so the third is not called and leaves no line in the log. The warning of
// the first step goes ahead of the failing step's own.
TEST(OutcomeSteps, ChainStopsAtFailureAndCarriesWarnings) {
  std::ostringstream out;
  Logger log(LogMode::stdOut(), LogLevel::Full, &out);
  const auto first = loggingStep("first", Warning<int>{{"w1"}, 1});
  const auto second = loggingStep("second", Failure{{"e2"}, {"w2"}});
  const auto third = loggingStep("third", Success{3});

  const Outcome<int> result = first(log)
                                  .andThen([&](int& x) {
                                    EXPECT_EQ(x, 1);
                                    return second(log);
                                  })
                                  .andThen([&] { return third(log); });
  EXPECT_EQ(result, Outcome<int>(Failure{{"e2"}, {"w1", "w2"}}));
  EXPECT_EQ(out.str(), "Info: first\nInfo: second\n");
}

// The value goes 1, 2, 4 and ends as the text "4", so steps may change its type. The start's empty
// list adds no message.
TEST(OutcomeSteps, ChainOfWarningsGathersAllInOrder) {
  std::ostringstream out;
  Logger log(LogMode::stdOut(), LogLevel::None, &out);
  const Outcome<int> start = Warning<int>{{}, 1};
  const Outcome<std::string> result =
      start.andThen([](const int& x) { return Outcome<int>(Success{x + 1}); })
          .andThen([](int x) {
            return Outcome<int>(Warning<int>{{"w2", "w3"}, x * 2});
          })
          .andThen([](int x) { return Outcome<std::string>(Success{std::to_string(x)}); });
  EXPECT_EQ(result, Outcome<std::string>(Warning{{"w2", "w3"}, "4"}));
  // Followed by a success, the empty warning remains a warning. The start is used a second time
  // here: the chain above left it as it was.
  EXPECT_EQ(start.andThen([](int x) { return Outcome<int>(Success{x}); }),
            Outcome<int>(Warning<int>{{}, 1}));
}

// The runBoth forms run both steps whatever the first gives, unlike andThen, which is run on the
// same pair further down for contrast.
TEST(OutcomeSteps, BothFormsRunTheSecondStepAfterAFailure) {
  std::ostringstream out;
  Logger log(LogMode::stdOut(), LogLevel::Info, &out);
  const auto failing = loggingStep("a", Failure{{"e1"}, {"w1"}});
  const auto warning = loggingStep("b", Warning<int>{{"w2"}, 2});

  EXPECT_EQ(runBothKeepSecond(log, failing, warning), Outcome<int>(Failure{{"e1"}, {"w1", "w2"}}));
  EXPECT_EQ(runBothKeepFirst(log, warning, loggingStep("c", Success{3})),
            Outcome<int>(Warning<int>{{"w2"}, 2}));
  // The same step is run twice: 2 + 2 = 4, and its warning is kept twice, as repeated messages are
  // not merged.
  EXPECT_EQ(runBothWith(log, std::plus<>{}, warning, warning),
            Outcome<int>(Warning<int>{{"w2", "w2"}, 4}));
  // Two lines for each of the three calls: a b, then b c, then b b.
  EXPECT_EQ(out.str(), "Info: a\nInfo: b\nInfo: b\nInfo: c\nInfo: b\nInfo: b\n");

  // Emptied so that the next comparison sees only the lines logged from here on.
  out.str("");
  EXPECT_EQ(failing(log).andThen([&] { return warning(log); }),
            Outcome<int>(Failure{{"e1"}, {"w1"}}));
  EXPECT_EQ(out.str(), "Info: a\n");

  out.str("");
  // liftStep wraps what a plain function of the logger returns in a success, or the unit value if
  // it returns nothing, and logs nothing of its own.
  EXPECT_EQ(liftStep(log, [](Logger& l) { return l.getLogLevel(); }),
            Outcome<LogLevel>(Success{LogLevel::Info}));
  EXPECT_EQ(liftStep(log, [](Logger&) {}), Outcome<Unit>(Success{unit}));
  EXPECT_EQ(out.str(), "");
}

using Read = Result<int>;
Read good(int value) {
  return Read::success(value);
}
Read bad(std::string error) {
  return Read::failure(std::move(error));
}

TEST(OutcomeConversions, TurnOptionalsAndReadResultsIntoOutcomes) {
  struct Case {
    std::string shown;
    std::string expected;
  };
  // failWarning turns warnings into errors and drops the value, so an empty warning becomes an
  // empty failure. fixFailureWith goes the other way, errors before warnings, and uses its 7 only
  // for a failure: a warning keeps its 1. The warn forms fall back to a default value, "" or 0,
  // while the skip forms give a list of one or no elements.
  const Case cases[] = {
      {show(failWarning(Outcome<int>(Warning<int>{{"w1", "w2"}, 1}))), R"(Failure ["w1","w2"] [])"},
      {show(failWarning(Outcome<int>(Warning<int>{{}, 1}))), "Failure [] []"},
      {show(failWarning(Outcome<int>(Failure{{"e"}, {"w"}}))), R"(Failure ["e"] ["w"])"},
      {show(failWarning(Outcome<int>(Success{1}))), "Success 1"},
      {show(fixFailureWith(7, Outcome<int>(Failure{{"e1", "e2"}, {"w1"}}))),
       R"(Warning ["e1","e2","w1"] 7)"},
      {show(fixFailureWith(7, Outcome<int>(Failure{}))), "Warning [] 7"},
      {show(fixFailureWith(7, Outcome<int>(Warning<int>{{"w"}, 1}))), R"(Warning ["w"] 1)"},
      {show(failNothing(std::optional<int>(4))), "Success 4"},
      {show(failNothing(std::optional<int>())), R"(Failure ["Encountered Nothing"] [])"},
      {show(warnNothing(std::optional<std::string>())), R"(Warning ["Encountered Nothing"] "")"},
      {show(failLeft(good(5))), "Success 5"},
      {show(failLeft(bad(""))), R"(Failure ["Encountered Left: "] [])"},
      {show(failLeft(bad("bad \"x\""))), R"(Failure ["Encountered Left: bad \"x\""] [])"},
      {show(warnLeft(bad("m"))), R"(Warning ["Encountered Left: m"] 0)"},
      {show(skipLeft(good(5))), "Success [5]"},
      {show(warnLeft(Result<std::string>::failure("gone"))),
       R"(Warning ["Encountered Left: gone"] "")"},
      {show(failLeft(Result<std::string>::success("text"))), R"(Success "text")"},
      {show(skipLeft(bad("m"))), R"(Warning ["Encountered Left: m"] [])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.shown, c.expected);
  }

  std::ostringstream out;
  Logger log(LogMode::stdOut(), LogLevel::Full, &out);
  // These two take the logger and still write nothing to it, even at level Full. The next step's
  // success does not remove the warning left by the failed read.
  EXPECT_TRUE(
      warnLeftT(log, bad("m")).andThen([](int) { return Outcome<int>(Success{1}); }).isWarning());
  EXPECT_TRUE(failNothingT(log, std::optional<int>())
                  .andThen([](int) { return Outcome<int>(Success{1}); })
                  .isFailure());
  EXPECT_EQ(out.str(), "");
}

// The report is the summary line followed by each message under a numbered heading, with a blank
// line before the heading.
TEST(OutcomePrinting, SummaryAndNumberedReport) {
  struct Case {
    const char* name;
    Outcome<int> outcome;
    std::string summary;
    std::string report;
  };
  // Warnings are numbered from 1 again after the errors. The wording does not bend to the count
  // ("1 warnings"), a message of several lines is printed as it is, and an empty one leaves a
  // blank line under its heading.
  const Case cases[] = {
      {"success", Success{1}, "DONE\n", "DONE\n"},
      {"empty warning", Warning<int>{{}, 1}, "DONE with 0 warnings\n", "DONE with 0 warnings\n"},
      {"one warning", Warning<int>{{"w"}, 1}, "DONE with 1 warnings\n",
       "DONE with 1 warnings\n\nWarning 1:\nw\n"},
      {"errors and warning", Failure{{"first error", "second error"}, {"the warning"}},
       "FAILED with 2 errors and 1 warnings\n",
       "FAILED with 2 errors and 1 warnings\n\nError 1:\nfirst error\n\nError 2:\nsecond error\n"
       "\nWarning 1:\nthe warning\n"},
      {"only warnings", Failure{{}, {"w1", "line 1\nline 2", ""}},
       "FAILED with 0 errors and 3 warnings\n",
       "FAILED with 0 errors and 3 warnings\n\nWarning 1:\nw1\n\nWarning 2:\nline 1\nline 2\n"
       "\nWarning 3:\n\n"},
      {"empty failure", Failure{}, "FAILED with 0 errors and 0 warnings\n",
       "FAILED with 0 errors and 0 warnings\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream summary, report;
    printOutcome(c.outcome, summary);
    printOutcomeAndErrors(c.outcome, report);
    EXPECT_EQ(summary.str(), c.summary);
    EXPECT_EQ(report.str(), c.report);
  }
  // The parentheses make a list of twelve equal messages. Unlike the printed summary, this text
  // has no line end.
  EXPECT_EQ(prettyOutcome(Outcome<int>(Warning<int>{Messages(12, "w"), 1})),
            "DONE with 12 warnings");
}

TEST(OutcomePrinting, BrokenStreamIsReported) {
  std::ostringstream out;
  // Output to a stream in this state fails silently, so the error has to come from a check of the
  // stream.
  out.setstate(std::ios::badbit);
  EXPECT_THROW(printOutcome(Outcome<int>(Success{1}), out), InternalError);
}

TEST(OutcomeLogging, FailedReadsLogContextAndKeepMessage) {
  enum class Op { Fail, Warn, Skip };
  // The three functions return outcomes of different types, a plain value or a list, so each
  // result is shown as text to give one type for the table. The read is taken by value, which lets
  // it be moved on from a const row.
  const auto run = [](Op op, Logger& log, std::string_view context, Read read) {
    switch (op) {
      case Op::Fail:
        return show(failLeftAndLog(log, context, std::move(read)));
      case Op::Warn:
        return show(warnLeftAndLog(log, context, std::move(read)));
      case Op::Skip:
        break;
    }
    return show(skipLeftAndLog(log, context, std::move(read)));
  };
  struct Case {
    const char* name;
    Op op;
    LogLevel level;
    std::string context;
    Read read;
    std::string log;
    std::string outcome;
  };
  // The entry is the context, a line end and the message; a context that ends in a line end of its
  // own therefore leaves a blank line. The outcome holds the bare message, without the context.
  // The level filters only the log: at None the failure is the same. Failing logs at Fail, warning
  // and skipping at Warn, which level Step does not let through.
  const Case cases[] = {
      {"fail at Fail", Op::Fail, LogLevel::Fail, "ERROR reading model file", bad("no file"),
       "Fail: ERROR reading model file\nno file\n", R"(Failure ["no file"] [])"},
      {"fail at None", Op::Fail, LogLevel::None, "ERROR reading model file", bad("no file"), "",
       R"(Failure ["no file"] [])"},
      {"right logs nothing", Op::Fail, LogLevel::Full, "ctx", good(3), "", "Success 3"},
      {"warn at Warn", Op::Warn, LogLevel::Warn, "Reading of normalisation rules failed.\n",
       bad("bad"), "Warn: Reading of normalisation rules failed.\n\nbad\n", R"(Warning ["bad"] 0)"},
      {"warn at Step", Op::Warn, LogLevel::Step, "ctx", bad("bad"), "", R"(Warning ["bad"] 0)"},
      {"skip at Full", Op::Skip, LogLevel::Full, "ERROR reading image file", bad("line 1\nline 2"),
       "Warn: ERROR reading image file\nline 1\nline 2\n", R"(Warning ["line 1\nline 2"] [])"},
      {"skip at Fail", Op::Skip, LogLevel::Fail, "ctx", bad("x"), "", R"(Warning ["x"] [])"},
      {"skip right", Op::Skip, LogLevel::Full, "ctx", good(9), "", "Success [9]"},
      {"empty context and message", Op::Fail, LogLevel::Fail, "", bad(""), "Fail: \n\n",
       R"(Failure [""] [])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    Logger log(LogMode::stdOut(), c.level, &out);
    EXPECT_EQ(run(c.op, log, c.context, c.read), c.outcome);
    EXPECT_EQ(out.str(), c.log);
    // Logging must leave the logger's level as it was set.
    EXPECT_EQ(log.getLogLevel(), c.level);
  }
}

TEST(OutcomeLogging, SkippedReadsConcatenateToTheReadValues) {
  std::ostringstream out;
  Logger log(LogMode::stdOut(), LogLevel::Warn, &out);
  // Starts as the neutral success, so the first join adds neither a message nor a value.
  Outcome<std::vector<int>> all = emptyOutcome<std::vector<int>>();
  for (const Read& read : {good(1), bad("e1"), good(2), bad("e2")}) {
    // Each read adds a list of one or none: [1], then [1] with e1, then [1,2], then [1,2] with e1
    // and e2. The moved-from total is assigned again at once.
    all = combine(std::move(all), skipLeftAndLog(log, "ERROR reading image file", read));
  }
  EXPECT_EQ(show(all), R"(Warning ["e1","e2"] [1,2])");
  EXPECT_EQ(out.str(), "Warn: ERROR reading image file\ne1\nWarn: ERROR reading image file\ne2\n");
}

// The variant picks the level of the entry: Info for a success, Warn for a warning, Fail for a
// failure, whatever the number of messages.
TEST(OutcomeLogging, HowAStepEndedIsLoggedAndPassedOn) {
  struct Case {
    const char* name;
    std::string stepName;
    Outcome<int> outcome;
    LogLevel level;
    std::string log;
  };
  // Messages follow the heading, errors first, each ended by a line end, and the entry's own line
  // end leaves a blank line after them. With no messages only that blank line remains. An empty
  // step name still leaves its space, hence the two spaces after "Info:".
  const Case cases[] = {
      {"success", "create edition", Success{1}, LogLevel::Info,
       "Info: create edition done successfully\n"},
      {"success at Warn", "create edition", Success{1}, LogLevel::Warn, ""},
      {"two warnings", "create edition", Warning<int>{{"w1", "w2"}, 1}, LogLevel::Warn,
       "Warn: create edition done with 2 warnings:\nw1\nw2\n\n"},
      {"warnings at Step", "create edition", Warning<int>{{"w1"}, 1}, LogLevel::Step, ""},
      {"failure", "create edition", Failure{{"e1"}, {"w1"}}, LogLevel::Step,
       "Fail: create edition failed with 1 errors and 1 warnings:\ne1\nw1\n\n"},
      {"empty warning", "x", Warning<int>{{}, 1}, LogLevel::Full,
       "Warn: x done with 0 warnings:\n\n"},
      {"empty failure", "x", Failure{}, LogLevel::Fail,
       "Fail: x failed with 0 errors and 0 warnings:\n\n"},
      {"only warnings", "x", Failure{{}, {"a\nb"}}, LogLevel::Fail,
       "Fail: x failed with 0 errors and 1 warnings:\na\nb\n\n"},
      {"empty name", "", Success{1}, LogLevel::Full, "Info:  done successfully\n"},
      {"None", "x", Failure{{"e"}, {}}, LogLevel::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    Logger log(LogMode::stdOut(), c.level, &out);
    // The outcome comes back unchanged even when the level suppresses the entry, so the call can
    // stand around a step without altering the result.
    EXPECT_EQ(logOutcomeOf(log, c.stepName, c.outcome), c.outcome);
    EXPECT_EQ(out.str(), c.log);
  }
}

}  // namespace
}  // namespace fendo::utils
