// Tests of the parse options: custom alphabet conflicts and what the
// running-text and punctuation readers accept.
#include "input/ParseOptions.h"

#include <gtest/gtest.h>

#include "ParserTestSupport.h"

namespace fendo::input {
namespace {

using testing::optionsWith;
using testing::runOn;

// Fixed head of the refusal message. A conflicting case holds just the quoted list that follows
// it, so a change of wording is made here once.
constexpr std::string_view kConflict =
    "Invalid custom alphabets. The following chars are set both running text and punctuation "
    "(maybe in one case by default): ";

TEST(ParseOptionsTest, RefusesCharactersThatAreBothRunningTextAndPunctuation) {
  struct Case {
    std::string_view name;
    std::optional<std::string> runningText;
    std::optional<std::string> punctuation;
    std::optional<std::string> conflicts;  // the literal after the fixed text
  };
  // Both lists are cleaned before they are compared, and the conflicts come out in running-text
  // order: "aab" and "bba" become "ab" and "ba", which share a and b, so the message ends in "ab".
  // A list that is not given stands for its default, which is why "ab.[" alone already conflicts.
  // In the last case é shows as its decimal code point 233, and the \& after it keeps the
  // following digit 1 from reading as part of that number.
  const std::vector<Case> cases = {
      {"no custom alphabet", std::nullopt, std::nullopt, std::nullopt},
      {"empty running text", "", std::nullopt, std::nullopt},
      {"white space only, both lists", " \t", "", std::nullopt},
      {"running text holding punctuation", "ab.[", std::nullopt, "\".[\""},
      {"punctuation holding a letter", std::nullopt, "a-", "\"a\""},
      {"a bar is a symbol, no punctuation", "abc|", std::nullopt, std::nullopt},
      {"repeats listed once in running-text order", "aab", "bba", "\"ab\""},
      {"blanks removed before the check", "ab", "ba b", "\"ab\""},
      {"punctuation list with a reserved character", std::nullopt, ".[", std::nullopt},
      {"running text with a reserved character and a punctuation list", "ab[", ".", std::nullopt},
      {"non-ASCII conflicts in decimal", "é1", "1é", "\"\\233\\&1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two flags get different values, so options that swapped them would fail the checks on
    // success below.
    const auto made = mkParseOptions(true, false, c.runningText, c.punctuation);
    if (c.conflicts) {
      // The outcome is asserted before the error is read, so a wrongly accepted alphabet ends the
      // test here.
      ASSERT_FALSE(made.ok());
      EXPECT_EQ(made.error(), std::string(kConflict) + *c.conflicts);
    } else {
      ASSERT_TRUE(made.ok());
      EXPECT_TRUE(made.value().poCorrFlag);
      EXPECT_FALSE(made.value().poNormFlag);
    }
  }
}

TEST(ParseOptionsTest, CleansCustomListsOfWhiteSpaceAndRepeats) {
  // The no-break space, the tab and the blank go, as do the second a and b. The line separator
  // U+2028 stays: it does not count as white space here.
  EXPECT_EQ(cleanAlphabet("a\u00A0\tba b\u2028"), U"ab\u2028");
  EXPECT_EQ(cleanAlphabet("   "), U"");
}

TEST(ParseOptionsTest, ReadersAcceptTheirAlphabetsAndEscapes) {
  enum class Reader { Running, Punctuation };
  struct Case {
    std::string_view name;
    std::optional<std::string> runningText;
    std::optional<std::string> punctuation;
    Reader reader;
    std::string_view input;
    std::optional<char32_t> yields;  // nothing: the reader fails without consuming input
    std::string_view error = {};     // the rendered failure, where it matters
    std::size_t reads = 0;           // bytes read on success; 0: the whole input
  };
  const auto none = std::nullopt;
  // A listed reserved character is read as punctuation only behind a backslash: with ".[" the
  // input "\[" yields the bracket, a bare "[" fails, and "\]" fails because "]" is not listed.
  // Running text takes its listed reserved characters with or without the backslash. The rows with
  // "ab[" also pass a punctuation list, since a bracket in running text conflicts with the default
  // punctuation. Where the backslash itself is running text it is taken as a plain character, so
  // "\<" yields one backslash and leaves the "<" unread.
  const std::vector<Case> cases = {
      {"escaped bracket is punctuation", none, none, Reader::Punctuation, "\\[", U'['},
      {"two backslashes are one", none, none, Reader::Punctuation, "\\\\", U'\\'},
      {"escaped bar", none, none, Reader::Punctuation, "\\|", U'|'},
      {"backslash before a letter", none, none, Reader::Punctuation, "\\a", std::nullopt,
       "(line 1, column 2):\nunexpected \"a\""},
      {"a letter expects the backslash", none, none, Reader::Punctuation, "a", std::nullopt,
       "(line 1, column 1):\nunexpected \"a\"\nexpecting \"\\\\\""},
      {"unescaped underscore", none, none, Reader::Punctuation, "_", std::nullopt},
      {"full stop", none, none, Reader::Punctuation, ".", U'.'},
      {"em dash", none, none, Reader::Punctuation, "—", U'—'},
      {"plus is a symbol", none, none, Reader::Punctuation, "+", std::nullopt},
      {"sharp s", none, none, Reader::Running, "ß", U'ß'},
      {"superscript two", none, none, Reader::Running, "²", U'²'},
      {"roman numeral", none, none, Reader::Running, "Ⅻ", U'Ⅻ'},
      {"ideograph", none, none, Reader::Running, "日", U'日'},
      {"combining accent", none, none, Reader::Running, "\u0301", std::nullopt,
       "(line 1, column 1):\nunexpected \"\\769\"\nexpecting letter or digit"},
      {"end of input", none, none, Reader::Running, "", std::nullopt,
       "(line 1, column 1):\nunexpected end of input\nexpecting letter or digit"},
      {"custom punctuation", none, ".[", Reader::Punctuation, ".", U'.'},
      {"custom reserved punctuation unescaped", none, ".[", Reader::Punctuation, "[", std::nullopt},
      {"custom reserved punctuation escaped", none, ".[", Reader::Punctuation, "\\[", U'['},
      {"reserved character outside the list", none, ".[", Reader::Punctuation, "\\]", std::nullopt},
      {"custom list without bar", none, ".", Reader::Punctuation, "\\|", std::nullopt},
      {"custom list with bar", none, ".|", Reader::Punctuation, "\\|", U'|'},
      {"custom running text, reserved unescaped", "ab[", ".", Reader::Running, "[", U'['},
      {"custom running text, reserved escaped", "ab[", ".", Reader::Running, "\\[", U'['},
      {"custom running text has no label", "ab", none, Reader::Running, "c", std::nullopt,
       "(line 1, column 1):\nunexpected \"c\""},
      {"running bar, also escaped", "abc|", none, Reader::Running, "\\|", U'|'},
      {"running backslash comes first", "<\\a", ".", Reader::Running, "\\<", U'\\', {}, 1},
      {"running angle bracket escaped", "<a", none, Reader::Running, "\\<", U'<'},
      {"empty running list accepts nothing", "", none, Reader::Running, "a", std::nullopt},
      {"empty punctuation list accepts no escape", none, "", Reader::Punctuation, "\\[", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseOptions options = optionsWith(c.runningText, c.punctuation);
    // The reader is a member of the options, which live to the end of this pass, so the reference
    // stays valid during the run.
    const CharReader& reader = c.reader == Reader::Running ? options.poAlphaNumParser : options.poPcParser;
    const auto ran = runOn(c.input, reader, options);
    if (c.yields) {
      ASSERT_TRUE(ran.ok);
      EXPECT_EQ(ran.value, *c.yields);
      // Positions count bytes, not characters: "ß" ends at 2 and the em dash at 3.
      EXPECT_EQ(ran.pos, c.reads > 0 ? c.reads : c.input.size());
    } else {
      EXPECT_FALSE(ran.ok);
      // This holds even for "\a", where the backslash matched before the letter failed: the reader
      // goes back to the start, while its report still points at column 2.
      EXPECT_FALSE(ran.consumed);
      EXPECT_EQ(ran.pos, 0u);
      // A row without an expected message checks just that the reader fails in place.
      if (!c.error.empty()) {
        EXPECT_EQ(ran.error, c.error);
      }
    }
  }
}

TEST(ParseOptionsTest, ClassifiesReservedAndDefaultPunctuationCharacters) {
  // None of these nine is default punctuation, so a bare one is left to the markup.
  for (char32_t c : std::u32string_view(U"\\[]{}|_<>")) {
    EXPECT_TRUE(isReservedMarkupChar(c));
    EXPECT_FALSE(defaultPunctuationChar(c));
  }
  // The two predicates are not complements: "(" and "#" are default punctuation without being
  // reserved, and "+" and "~" are neither.
  for (char32_t c : std::u32string_view(U"()#~/+='\" ")) EXPECT_FALSE(isReservedMarkupChar(c));
  for (char32_t c : std::u32string_view(U".,;:!?()-/*#&%@'\"—«»¿·")) {
    // The cast makes a failure print the code point as a number, as C++20 deletes the stream
    // operator for char32_t.
    EXPECT_TRUE(defaultPunctuationChar(c)) << static_cast<std::uint32_t>(c);
  }
  for (char32_t c : std::u32string_view(U"+=~^$`a1 ")) {
    EXPECT_FALSE(defaultPunctuationChar(c)) << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace fendo::input
