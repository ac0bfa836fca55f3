// Tests of the list, text and time helpers and of the start banner.
#include "utils/Utils.h"

#include <gtest/gtest.h>

#include <limits>
#include <ranges>
#include <sstream>

namespace fendo::utils {
namespace {

using Strings = std::vector<std::string>;

// Exercises the small helpers by value: mapping through nested containers, repeat searches,
// bounded length tests, text rendering, elapsed time, joining, padding and the start banner.
// Larger tests walk a table of inputs and results, and SCOPED_TRACE labels each row so that a
// failure names its input. commaSeparated serves as such a label as well as being tested itself,
// so a fault in it can also garble the traces of other tests. The length tests run on sized,
// walked and endless ranges, because the answer must not depend on how a length is found.
TEST(Utils, Fmap2AndFmap3KeepEveryLayersShape) {
  // Two layers, a vector of optionals: the absent element stays absent in its place, so positions
  // still match the input.
  const std::vector<std::optional<int>> xs = {1, std::nullopt, 3};
  const auto doubled = fmap2([](int x) { return 2 * x; }, xs);
  EXPECT_EQ(doubled, (std::vector<std::optional<int>>{2, std::nullopt, 6}));

  // The inner empty vector must come back as an empty vector, not vanish; only the innermost ints
  // are turned into text.
  const std::optional<std::vector<std::vector<int>>> nested =
      std::vector<std::vector<int>>{{1}, {}};
  const auto shown = fmap3([](int x) { return showt(x); }, nested);
  EXPECT_EQ(shown, (std::optional<std::vector<Strings>>{{{"1"}, {}}}));
  EXPECT_EQ(fmap3([](int x) { return x; }, std::optional<std::vector<std::vector<int>>>{}),
            std::nullopt);
}

TEST(Utils, AllDistinctFindsRepeats) {
  struct Case {
    Strings input;
    bool expected;
  };
  // Repeats need not be neighbours, as in a, b, a, and letter case counts, so a and A are
  // distinct.
  const Case cases[] = {
      {{}, true},
      {{"a"}, true},
      {{"a", "b", "a"}, false},
      {{"a", "A"}, true},
      {{"b", "c", "c", "x"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(commaSeparated(c.input));
    EXPECT_EQ(allDistinct(c.input), c.expected);
  }
  EXPECT_TRUE(allDistinct(std::vector<int>{3, 1, 2}));
  EXPECT_FALSE(allDistinct(std::vector<int>{3, 1, 3}));
}

TEST(Utils, NonUniqueListsRepeatsInOrderOfSecondOccurrence) {
  struct Case {
    Strings input;
    Strings expected;
  };
  // The order follows the moment an element is first seen again. In b, a, a, b the second a is at
  // index 2 and the second b at index 3, which gives a, b. A third occurrence adds nothing.
  const Case cases[] = {
      {{}, {}},
      {{"a", "b", "c"}, {}},
      {{"a", "a", "a"}, {"a"}},
      {{"a", "b", "a", "c", "a", "b"}, {"a", "b"}},
      {{"b", "a", "a", "b"}, {"a", "b"}},
      {{"b", "a", "b", "a"}, {"b", "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(commaSeparated(c.input));
    EXPECT_EQ(nonUnique(c.input), c.expected);
  }
}

TEST(Utils, PrecedingGivesTheElementBeforeTheFirstMatch) {
  struct Case {
    Strings input;
    std::optional<std::string> expected;
  };
  // A match in first place has nothing before it and gives no value, just like no match at all. In
  // a, c, c the first c decides, so the result is a and not c.
  const Case cases[] = {
      {{"a", "b", "c", "d"}, "b"}, {{"c", "d"}, std::nullopt}, {{"a", "b"}, std::nullopt},
      {{}, std::nullopt},          {{"c"}, std::nullopt},      {{"a", "c", "c"}, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(commaSeparated(c.input));
    // Counts predicate calls: a list of fewer than two elements can hold no predecessor, so it
    // must be answered without asking the predicate, even for the single c that would match.
    int calls = 0;
    const auto isC = [&calls](const std::string& x) {
      ++calls;
      return x == "c";
    };
    EXPECT_EQ(preceding(isC, c.input), c.expected);
    if (c.input.size() < 2) {
      EXPECT_EQ(calls, 0);
    }
  }
}

TEST(Utils, SafeHeadAndLastAreAbsentForEmptyLists) {
  EXPECT_EQ(safeHead(Strings{"a", "b"}), "a");
  EXPECT_EQ(safeLast(Strings{"a", "b", "c"}), "c");
  EXPECT_EQ(safeHead(Strings{}), std::nullopt);
  EXPECT_EQ(safeLast(Strings{}), std::nullopt);
}

TEST(Utils, OneAndSnocBuildNonEmptyLists) {
  EXPECT_EQ(snoc(NonEmpty<std::string>{"a", {"b"}}, std::string("c")).toVector(),
            (Strings{"a", "b", "c"}));
  const auto ab = snoc(one(std::string("a")), std::string("b"));
  EXPECT_EQ(ab.toVector(), (Strings{"a", "b"}));
  EXPECT_EQ(ab.size(), 2u);
}

TEST(Utils, FilterOnKeyLooksOnlyAtKeys) {
  const std::map<std::string, int> m = {{"a", 1}, {"b", 2}, {"c", 3}};
  EXPECT_TRUE(filterOnKey([](const std::string&) { return false; }, m).empty());
  EXPECT_EQ(filterOnKey([](const std::string&) { return true; }, m), m);
  EXPECT_EQ(filterOnKey([](const std::string& k) { return k != "b"; }, m),
            (std::map<std::string, int>{{"a", 1}, {"c", 3}}));
}

// The bound is the first argument but the right-hand side of the comparison: lengthLT(3, xs) asks
// whether the length is below 3, which holds for length 2 and fails for length 3.
TEST(Utils, LengthTestsCompareWithABound) {
  constexpr auto maxBound = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t bound;
    std::size_t length;
    bool lt, gte, gt, lte;
  };
  // Negative bounds must be compared as signed numbers: every length is greater than -1, while -1
  // turned into an unsigned number would exceed them all. The largest bound rules out computing
  // bound + 1, which would overflow.
  const Case cases[] = {
      {3, 2, true, false, false, true},        {3, 3, false, true, false, true},
      {3, 4, false, true, true, false},        {0, 0, false, true, false, true},
      {2, 3, false, true, true, false},        {2, 2, false, true, false, true},
      {-1, 0, false, true, true, false},       {-5, 0, false, true, true, false},
      {maxBound, 3, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bound) + " vs " + std::to_string(c.length));
    // A vector knows its size, whereas the filter view below has none to ask for, so each row
    // covers both ways of finding the answer.
    const std::vector<int> xs(c.length, 7);
    EXPECT_EQ(lengthLT(c.bound, xs), c.lt);
    EXPECT_EQ(lengthGTE(c.bound, xs), c.gte);
    EXPECT_EQ(lengthGT(c.bound, xs), c.gt);
    EXPECT_EQ(lengthLTE(c.bound, xs), c.lte);
    // The same answers when the list has to be walked.
    auto walked = std::views::iota(std::size_t{0}, c.length) |
                  std::views::filter([](std::size_t) { return true; });
    EXPECT_EQ(lengthLT(c.bound, walked), c.lt);
    EXPECT_EQ(lengthGTE(c.bound, walked), c.gte);
    EXPECT_EQ(lengthGT(c.bound, walked), c.gt);
    EXPECT_EQ(lengthLTE(c.bound, walked), c.lte);
  }
}

TEST(Utils, LengthTestsStopAtTheBound) {
  // An endless range: only a walk that stops at the bound ever returns.
  int looked = 0;
  // The transform function runs only when an iterator is dereferenced, so advancing through the
  // range leaves the counter at 0.
  auto endless = std::views::iota(0) | std::views::transform([&looked](int x) {
                   ++looked;
                   return x;
                 });
  EXPECT_TRUE(lengthGTE(2, endless));
  EXPECT_FALSE(lengthLT(3, endless));
  EXPECT_TRUE(lengthGT(1, endless));
  EXPECT_FALSE(lengthLTE(5, endless));
  EXPECT_EQ(looked, 0);  // the walk never reads an element's value
}

TEST(Utils, ShowtWritesNumbersAndQuotedTexts) {
  EXPECT_EQ(showt(0), "0");
  EXPECT_EQ(showt(-7), "-7");
  // The magnitude of this value does not fit in the same signed type, so negating it before
  // writing the digits would overflow.
  EXPECT_EQ(showt(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(showt(std::size_t{42}), "42");
  EXPECT_EQ(showt(""), "\"\"");
  EXPECT_EQ(showt(std::string("a\"b")), R"("a\"b")");
  // The two bytes encode code point 228, written in decimal. The \& keeps the following 1 out of
  // the escape, which would otherwise read as 2281. The source literal is split for a similar
  // reason: a hex escape would swallow the 1.
  EXPECT_EQ(showt(std::string_view("\xC3\xA4"
                                   "1")),
            R"("\228\&1")");
  EXPECT_EQ(showt("\xC3\xA4"), R"("\228")");
  EXPECT_EQ(showt("a\nb\\"), R"("a\nb\\")");
  // The digits are the shortest that identify the float; widened to double first, 0.05f would show
  // further digits.
  EXPECT_EQ(showt(0.05f), "5.0e-2");
  EXPECT_EQ(showt(1.5), "1.5");
}

TEST(Utils, LengthtCountsElements) {
  EXPECT_EQ(lengtht(std::vector<int>{}), "0");
  EXPECT_EQ(lengtht(std::map<std::string, int>{}), "0");
  // An optional counts as a container of at most one element.
  EXPECT_EQ(lengtht(std::optional<int>{}), "0");
  EXPECT_EQ(lengtht(std::optional<int>{5}), "1");
  EXPECT_EQ(lengtht(std::map<int, int>{{1, 1}, {2, 2}, {3, 3}}), "3");
  EXPECT_EQ(lengtht(std::set<int>{1, 2}), "2");
}

TEST(Utils, InSecondsCutsToMillisecondsAndKeepsTheSign) {
  using std::chrono::nanoseconds;
  struct Case {
    std::int64_t nanos;  // later minus earlier
    std::string_view expected;
  };
  // Digits beyond the millisecond are cut toward zero, not rounded: 1.9996 s gives 1.999 and
  // -1.2345 s gives -1.234. The sign comes from the uncut difference, so -400000 ns still shows as
  // -0.000.
  const Case cases[] = {
      {2'500'000'000, "2.500"},
      {12'000'000'000, "12.000"},
      {12'345'600, "0.012"},
      {1'999'600'000, "1.999"},
      {0, "0.000"},
      {75'250'000'000, "75.250"},
      {3'725'000'000'000, "3725.000"},
      {-250'000'000, "-0.250"},
      {-400'000, "-0.000"},
      {-1'234'500'000, "-1.234"},
      {999'999, "0.000"},
  };
  const Clock::time_point base(nanoseconds(1'000'000'000'000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nanos);
    const std::string expected = "Time elapsed: " + std::string(c.expected) + "s";
    EXPECT_EQ(inSeconds(base, base + nanoseconds(c.nanos)), expected);
  }
  // Swapped readings give the same digits with a sign.
  EXPECT_EQ(inSeconds(base + nanoseconds(2'500'000'000), base), "Time elapsed: -2.500s");
  // The extremes of the clock's range do not overflow.
  const Clock::time_point lo(nanoseconds(std::numeric_limits<std::int64_t>::min()));
  const Clock::time_point hi(nanoseconds(std::numeric_limits<std::int64_t>::max()));
  // The difference is 2^64 - 1 ns, or 18446744073709551615, about twice what a signed 64-bit count
  // can hold, so a plain subtraction of the two readings would overflow.
  EXPECT_EQ(inSeconds(lo, hi), "Time elapsed: 18446744073.709s");
  EXPECT_EQ(inSeconds(hi, lo), "Time elapsed: -18446744073.709s");
}

TEST(Utils, JoinersPutSeparatorsOnlyBetweenItems) {
  struct Case {
    Strings items;
    std::string_view comma;
    std::string_view lines;
  };
  // Empty items still count, so two of them yield one separator. Items are copied as they are,
  // even when they contain a separator, and byLine adds no newline after the last one.
  const Case cases[] = {
      {{}, "", ""},
      {{"A"}, "A", "A"},
      {{"A", "B", "C"}, "A, B, C", "A\nB\nC"},
      {{"", ""}, ", ", "\n"},
      {{"A", ""}, "A, ", "A\n"},
      {{"x, y", "z\n"}, "x, y, z\n", "x, y\nz\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comma);
    EXPECT_EQ(commaSeparated(c.items), c.comma);
    EXPECT_EQ(byLine(c.items), c.lines);
  }
}

TEST(Utils, PadLeftCountsCodePointsAndNeverCuts) {
  struct Case {
    std::int64_t width;
    std::string_view text;
    std::string_view expected;
  };
  // The width is a minimum. A two-byte character in width 4 gets three blanks, since 4 - 1 = 3;
  // counting bytes would give two. A negative width must not wrap round to a huge padding.
  const Case cases[] = {
      {5, "ab", "   ab"},
      {3, "abc", "abc"},
      {2, "abc", "abc"},
      {3, "", "   "},
      {0, "ab", "ab"},
      {-4, "ab", "ab"},
      {4, "\xC3\xA4", "   \xC3\xA4"},                // one character, two bytes
      {3, "e\xCC\x81", " e\xCC\x81"},                // a combining mark counts
      {2, "\xF0\x9D\x84\x9E", " \xF0\x9D\x84\x9E"},  // outside the BMP: one character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(padLeft(c.width, c.text), c.expected);
  }
}

TEST(Utils, BannerIsFiveLinesAsWideAsItsRule) {
  const std::string rule(33, '=');
  const auto& lines = fendoPreamble();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], rule);
  EXPECT_EQ(lines[1], "Fendo" + std::string(22, ' ') + "1.10.2");
  EXPECT_EQ(lines[2], "Collation of witnesses to TEI XML");
  EXPECT_EQ(lines[3], "Copyright (C) the Fendo contributors");
  EXPECT_EQ(lines[4], rule);
  EXPECT_EQ(fendoVersion, "1.10.2");
  for (std::size_t i : {0, 1, 2, 4}) EXPECT_EQ(codePointCount(lines[i]), 33u) << i;
  EXPECT_EQ(&fendoPreamble(), &lines);  // built once

  std::ostringstream out;
  // Unlike byLine, printing ends the last line with a newline too.
  printFendoPreamble(out);
  EXPECT_EQ(out.str(),
            "=================================\n"
            "Fendo                      1.10.2\n"
            "Collation of witnesses to TEI XML\n"
            "Copyright (C) the Fendo contributors\n"
            "=================================\n");
}

TEST(Utils, NameLinePadsTheVersionToColumn33) {
  const std::string v28(28, '9');
  const std::string v30(30, '9');
  struct Case {
    std::string version;
    std::string expected;
  };
  // The name takes 5 of the 33 columns and leaves 28 for the version. A version of 28 characters
  // touches the name, and one of 30 runs past the edge uncut. The last row has 3 characters in 4
  // bytes and so needs 28 - 3 = 25 blanks.
  const Case cases[] = {
      {"1.10.2", "Fendo" + std::string(22, ' ') + "1.10.2"},
      {v28, "Fendo" + v28},
      {v30, "Fendo" + v30},
      {"2.\xC3\xA4", "Fendo" + std::string(25, ' ') + "2.\xC3\xA4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(fendoNameLine(c.version), c.expected);
  }
}

}  // namespace
}  // namespace fendo::utils
