// Tests of case classes, case transfer and the enumeration operations of Case.
#include "norms/Case.h"

#include <gtest/gtest.h>

#include <ranges>
#include <string>
#include <vector>

#include "utils/InternalError.h"

namespace fendo::norms {
namespace {

using utils::InternalError;

// Rows pin the rule by counting leading capitals: none gives AllLower, and a run that fills the
// whole word gives AllUpper whatever its length, so "U" and "UN" land there. In a longer word one
// capital gives FstUpper, two give TwoUpper and three or more AllUpper: "UNDe" has a run of 3 in 4
// characters and its last letter no longer counts. The empty word also has a run equal to its
// length, 0, yet must stay AllLower.
TEST(Case, ClassComesFromTheLeadingRunOfCapitalsAndTheLength) {
  struct Row {
    std::string word;
    Case expected;
  };
  const Row rows[] = {
      {"", Case::AllLower},
      {"und", Case::AllLower},
      {"uND", Case::AllLower},
      {"1ABC", Case::AllLower},
      {"\u2163a", Case::AllLower},   // Ⅳ is a letter number, not upper-case
      {"\u24B6BC", Case::AllLower},  // Ⓐ is a symbol
      {"Und", Case::FstUpper},
      {"U1", Case::FstUpper},
      {"U", Case::AllUpper},
      {"UNd", Case::TwoUpper},
      {"UN1", Case::TwoUpper},
      {"UN", Case::AllUpper},
      {"UNDe", Case::AllUpper},
      {"UNDERGROUND", Case::AllUpper},
      {"\u01C5em", Case::FstUpper},  // ǅ is title case
      {"\u01C5", Case::AllUpper},
      {"A\u0301BC", Case::FstUpper},  // the combining mark is not upper-case
      {"\u00C1BC", Case::AllUpper},
      {"\u0130stanbul", Case::FstUpper},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the results of those after it.
    EXPECT_EQ(caseOf(row.word), row.expected);
  }
}

TEST(Case, TransferSetsEveryCharacterAnewFromTheOriginalsClass) {
  struct Row {
    // Only the class survives, not the spelling: "U" is AllUpper, so it turns "und" into "UND" and
    // not "Und".
    std::string original;  // stands for its class
    std::string target;
    std::string expected;
  };
  // One original per class: leading runs of 0, 1 and 2 capitals, and a run of 3 that fills the
  // word.
  const std::string lower = "und", fst = "Und", two = "UNd", all = "UND";
  const Row rows[] = {
      {lower, "sTrAsSe", "strasse"},
      {fst, "sTrAsSe", "Strasse"},
      {two, "sTrAsSe", "STrasse"},
      {all, "sTrAsSe", "STRASSE"},
      {"", "SAGT", "sagt"},
      {"U", "und", "UND"},
      {"UNDe", "unde", "UNDE"},
      // Sharp s: the simple mapping keeps it, the full one makes SS.
      {lower, "stra\u00DFe", "stra\u00DFe"},
      {fst, "stra\u00DFe", "Stra\u00DFe"},
      {two, "stra\u00DFe", "STra\u00DFe"},
      {all, "stra\u00DFe", "STRASSE"},
      {fst, "\u00DF", "\u00DF"},
      {two, "\u00DF", "\u00DF"},
      {all, "\u00DF", "SS"},
      {two, "a\u00DF", "A\u00DF"},
      {all, "a\u00DF", "ASS"},
      {two, "\u00DFa", "\u00DFA"},
      {two, "a\u00DFc", "A\u00DFc"},
      // Short targets and positions without case.
      {fst, "a", "A"},
      {two, "a", "A"},
      {all, "a", "A"},
      {lower, "a", "a"},
      {two, "ab", "AB"},
      {two, "a1", "A1"},
      {two, "1ab", "1Ab"},
      {fst, "aBC", "Abc"},
      {fst, "ABC", "Abc"},
      {fst, "1ABC", "1abc"},
      {two, "abcd", "ABcd"},
      {two, "ABCD", "ABcd"},
      {two, "xyZW", "XYzw"},
      {two, "e\u0301AB", "E\u0301ab"},
      {fst, "e\u0301AB", "E\u0301ab"},
      // Dotted capital I grows under the full lower-case mapping.
      {two, "ab\u0130", "ABi\u0307"},
      {fst, "a\u0130", "Ai\u0307"},
      // Digraphs take their upper-case form first and their lower-case form after.
      {fst, "\u01C6em", "\u01C4em"},
      {fst, "\u01C5em", "\u01C4em"},
      {fst, "a\u01C5\u01C4", "A\u01C6\u01C6"},
      // The simple mapping covers variant letters; no language rules.
      {fst, "\u017Fo", "So"},
      {fst, "\u0131x", "Ix"},
      {fst, "\u03C2\u03B1", "\u03A3\u03B1"},
      {fst, "iI", "Ii"},
      {all, "\u0149", "\u02BCN"},
      {all, "\uFB01", "FI"},
      // No final sigma.
      {fst, "\u0391\u03A3", "\u0391\u03C3"},
      {lower, "\u0391\u03A3", "\u03B1\u03C3"},
      {lower, "", ""},
      {fst, "", ""},
      {two, "", ""},
      {all, "", ""},
  };
  for (const Row& row : rows) {
    // Both strings are needed to identify a row, since the same target recurs under several
    // originals.
    SCOPED_TRACE(row.original + " / " + row.target);
    EXPECT_EQ(applyCase(row.original, row.target), row.expected);
  }
}

// Takes at most `limit` members, so a range that never ends can still be compared. The default of
// 10 exceeds the four members of Case, so a finite range that runs on too long shows up as extra
// elements instead of being cut to the right answer.
template <typename R>
std::vector<Case> collect(R&& range, std::size_t limit = 10) {
  std::vector<Case> out;
  for (Case c : range | std::views::take(limit)) out.push_back(c);
  return out;
}

TEST(Case, EnumerationStepsThroughTheMembersInOrder) {
  using enum Case;
  // The tags run from 0 to 3 in the order AllLower, FstUpper, TwoUpper, AllUpper; the ranges below
  // count in these.
  EXPECT_EQ(utils::fromEnum(AllLower), 0);
  EXPECT_EQ(utils::fromEnum(AllUpper), 3);
  EXPECT_EQ(utils::toEnum<Case>(0), AllLower);
  EXPECT_EQ(utils::toEnum<Case>(3), AllUpper);
  EXPECT_EQ(utils::succ(AllLower), FstUpper);
  EXPECT_EQ(utils::pred(AllUpper), TwoUpper);

  struct Row {
    const char* name;
    // Collected while the table is built, before the loop sets its first trace.
    std::vector<Case> got;
    std::vector<Case> expected;
  };
  // The second member sets the step and its sign decides which side the bound lies on. AllUpper
  // then FstUpper steps by -2: 3, 1, and the next, -1, is below AllLower, so it ends there. The
  // start itself must lie within the bound: TwoUpper then AllUpper to FstUpper begins at 2,
  // already past 1, and is empty. A step of zero is bounded as if it counted upwards, hence
  // endless for 1 up to 2 and empty for 2 up to 1.
  const Row rows[] = {
      {"from TwoUpper", collect(utils::enumFrom(TwoUpper)), {TwoUpper, AllUpper}},
      {"from AllUpper", collect(utils::enumFrom(AllUpper)), {AllUpper}},
      {"TwoUpper to TwoUpper", collect(utils::enumFromTo(TwoUpper, TwoUpper)), {TwoUpper}},
      {"AllUpper to AllLower", collect(utils::enumFromTo(AllUpper, AllLower)), {}},
      {"AllLower then TwoUpper",
       collect(utils::enumFromThen(AllLower, TwoUpper)),
       {AllLower, TwoUpper}},
      {"AllUpper then TwoUpper",
       collect(utils::enumFromThen(AllUpper, TwoUpper)),
       {AllUpper, TwoUpper, FstUpper, AllLower}},
      {"AllUpper then FstUpper",
       collect(utils::enumFromThen(AllUpper, FstUpper)),
       {AllUpper, FstUpper}},
      {"FstUpper then AllUpper to FstUpper",
       collect(utils::enumFromThenTo(FstUpper, AllUpper, FstUpper)),
       {FstUpper}},
      {"TwoUpper then AllUpper to FstUpper",
       collect(utils::enumFromThenTo(TwoUpper, AllUpper, FstUpper)),
       {}},
      {"AllUpper then TwoUpper to AllUpper",
       collect(utils::enumFromThenTo(AllUpper, TwoUpper, AllUpper)),
       {AllUpper}},
      {"AllUpper then FstUpper to AllLower",
       collect(utils::enumFromThenTo(AllUpper, FstUpper, AllLower)),
       {AllUpper, FstUpper}},
      {"step zero never ends", collect(utils::enumFromThen(FstUpper, FstUpper), 5),
       std::vector<Case>(5, FstUpper)},
      {"step zero within the bound",
       collect(utils::enumFromThenTo(FstUpper, FstUpper, TwoUpper), 5),
       std::vector<Case>(5, FstUpper)},
      {"step zero beyond the bound",
       collect(utils::enumFromThenTo(TwoUpper, TwoUpper, FstUpper)),
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.got, row.expected);
  }
}

TEST(Case, EnumerationRefusesToLeaveItsRangeWithFixedMessages) {
  // Returns the text as a std::string because the pointer from what() belongs to the exception,
  // which is gone once the handler ends.
  const auto messageOf = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const InternalError& e) {
      return e.what();
    }
    // Matches no expected message, so a call that fails to throw fails its comparison.
    return "no error";
  };
  // The nearest tags outside on either side, 4 and -1; the range in the message includes both its
  // ends.
  EXPECT_EQ(messageOf([] { (void)utils::toEnum<Case>(4); }),
            "toEnum{Case}: tag (4) is outside of enumeration's range (0,3)");
  EXPECT_EQ(messageOf([] { (void)utils::toEnum<Case>(-1); }),
            "toEnum{Case}: tag (-1) is outside of enumeration's range (0,3)");
  // Neither end wraps round: the last member has no successor and the first no predecessor.
  EXPECT_EQ(messageOf([] { (void)utils::succ(Case::AllUpper); }),
            "succ{Case}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(messageOf([] { (void)utils::pred(Case::AllLower); }),
            "pred{Case}: tried to take `pred' of first tag in enumeration");
}

}  // namespace
}  // namespace fendo::norms
