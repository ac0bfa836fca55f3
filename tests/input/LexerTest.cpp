// Tests of the lexical layer: single characters, braced pieces, word
// segments, to-do marks, names, digit runs, attribute values and separators.
#include "input/Lexer.h"

#include <gtest/gtest.h>

#include "ParserTestSupport.h"

namespace fendo::input {
namespace {

using testing::optionsWith;
using testing::runOn;

TEST(LexerTest, LiteralCharacterNamesWhatItFound) {
  const auto hit = runOn("]x", closingBracketParser);
  EXPECT_TRUE(hit.ok);
  EXPECT_EQ(hit.pos, 1u);

  struct Case {
    std::string_view input;
    std::string error;
  };
  // Messages quote characters in escaped form: é appears as its code \233 and a line feed as \n.
  // The end of input is named in words, without quotes.
  const std::vector<Case> cases = {
      {"x]", "(line 1, column 1):\nunexpected \"x\"\nexpecting \"]\""},
      {"", "(line 1, column 1):\nunexpected end of input\nexpecting \"]\""},
      {"é", "(line 1, column 1):\nunexpected \"\\233\"\nexpecting \"]\""},
      {"\n", "(line 1, column 1):\nunexpected \"\\n\"\nexpecting \"]\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto miss = runOn(c.input, closingBracketParser);
    EXPECT_FALSE(miss.ok);
    EXPECT_FALSE(miss.consumed);
    EXPECT_EQ(miss.error, c.error);
  }
  EXPECT_EQ(runOn("x", backslashParser).error, "(line 1, column 1):\nunexpected \"x\"\nexpecting \"\\\\\"");
  EXPECT_EQ(runOn("x", doubleQuoteParser).error, "(line 1, column 1):\nunexpected \"x\"\nexpecting \"\\\"\"");
}

// An absent question mark is a success that takes nothing, yet its expectation stays in the
// reply's error. A later failure at the same place can then list "?" among what was possible.
TEST(LexerTest, OptionalQuestionMarkLeavesItsExpectationPending) {
  EXPECT_EQ(runOn("?x", optionalQuestionMarkParser).pos, 1u);
  EXPECT_EQ(runOn("??", optionalQuestionMarkParser).pos, 1u);
  const auto absent = runOn("x", optionalQuestionMarkParser);
  EXPECT_TRUE(absent.ok);
  EXPECT_EQ(absent.pos, 0u);
  EXPECT_EQ(absent.error, "(line 1, column 1):\nunexpected \"x\"\nexpecting \"?\"");

  const auto opener = runOn("[=x", normalFormOpenParser);
  EXPECT_EQ(opener.pos, 2u);
  EXPECT_EQ(opener.error, "(line 1, column 3):\nunexpected \"x\"\nexpecting \"?\"");
  EXPECT_EQ(runOn("[=?x", normalFormOpenParser).pos, 3u);
}

// One row for checkPieces. The two texts in yields are the piece as written, with its braces, and
// the piece without them. A row uses either pos or consumed, depending on whether yields is set:
// in a successful row that states an error, the "false" before it is only a filler and isn't
// compared.
struct PieceCase {
  std::string_view input;
  std::optional<PieceTexts> yields;  // nothing: the parser fails
  std::size_t pos = 0;               // where it stops on success
  bool consumed = false;             // on failure
  std::string error = {};            // failure or pending error, where it matters
};

// A failed ASSERT ends only this function: the rest of the table is skipped, but the calling test
// goes on. The error is compared for successes too, because a successful parser can leave one
// pending.
void checkPieces(const std::vector<PieceCase>& cases, const auto& parser, const ParseOptions& options = {}) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto ran = runOn(c.input, parser, options);
    ASSERT_EQ(ran.ok, c.yields.has_value());
    if (c.yields) {
      EXPECT_EQ(ran.value, *c.yields);
      EXPECT_EQ(ran.pos, c.pos);
    } else {
      EXPECT_EQ(ran.consumed, c.consumed);
    }
    if (!c.error.empty()) {
      EXPECT_EQ(ran.error, c.error);
    }
  }
}

TEST(LexerTest, BracedPieceHoldsRunningTextOnly) {
  const auto braced = [](ParserState& s) { return bracedPieceParser(s, s.options->poAlphaNumParser); };
  // Positions count bytes, so "{äö}" ends at 6, as 1 + 2 + 2 + 1. Once "{" is read, a failure
  // counts as consuming; only "ab", which lacks it, fails without taking anything. A combining
  // accent isn't accepted as a letter.
  checkPieces(
      {
          {"{ab}", PieceTexts{"{ab}", "ab"}, 4},
          {"{a}b", PieceTexts{"{a}", "a"}, 3},
          {"{äö}", PieceTexts{"{äö}", "äö"}, 6},
          {"{12}", PieceTexts{"{12}", "12"}, 4},
          {"{}", std::nullopt, 0, true, "(line 1, column 2):\nunexpected \"}\"\nexpecting letter or digit"},
          {"{a b}", std::nullopt, 0, true,
           "(line 1, column 3):\nunexpected \" \"\nexpecting letter or digit or \"}\""},
          {"{a{b}}", std::nullopt, 0, true},
          {"{a\u0301}", std::nullopt, 0, true},
          {"{ab", std::nullopt, 0, true,
           "(line 1, column 4):\nunexpected end of input\nexpecting letter or digit or \"}\""},
          {"{a\\}b}", std::nullopt, 0, true, "(line 1, column 3):\nunexpected \"\\\\\"\nexpecting letter or digit or \"}\""},
          {"ab", std::nullopt, 0, false, "(line 1, column 1):\nunexpected \"a\"\nexpecting \"{\""},
      },
      braced);
}

TEST(LexerTest, WordSegmentTakesAtMostOneClosingBracedPiece) {
  // A braced piece that fails doesn't fail the segment: in "ab{}" the run "ab" is kept and the
  // position goes back to 2, but the error found at column 4 stays pending. A running character
  // must come first, so "{ab}" fails, and the segment ends after one closed piece: "ab{c}{d}"
  // stops at 5.
  checkPieces(
      {
          {"abc ", PieceTexts{"abc", "abc"}, 3, false,
           "(line 1, column 4):\nunexpected \" \"\nexpecting letter or digit or \"{\""},
          {"ab{cd}ef", PieceTexts{"ab{cd}", "abcd"}, 6},
          {"{ab}", std::nullopt, 0, false},
          {"ab{}", PieceTexts{"ab", "ab"}, 2, false,
           "(line 1, column 4):\nunexpected \"}\"\nexpecting letter or digit"},
          {"ab{cd", PieceTexts{"ab", "ab"}, 2, false,
           "(line 1, column 6):\nunexpected end of input\nexpecting letter or digit or \"}\""},
          {"ab{c{d}}", PieceTexts{"ab", "ab"}, 2},
          {"ab{c}{d}", PieceTexts{"ab{c}", "abc"}, 5},
      },
      wordSegmentParser);

  // Listed reserved characters are running text, plain or escaped; a listed
  // "{" is read as running text, so no braced piece can close the run.
  checkPieces({{"a\\<b{<}", PieceTexts{"a<b{<}", "a<b<"}, 7}}, wordSegmentParser, optionsWith("ab<", std::nullopt));
  checkPieces({{"ab{a}", PieceTexts{"ab{a", "ab{a"}, 4}}, wordSegmentParser, optionsWith("ab{", "."));
}

TEST(LexerTest, ToDoMarkReadsItsCommentWithTwoEscapes) {
  struct Case {
    std::string_view input;
    std::optional<std::optional<std::string>> comment;  // outer nothing: the mark fails
    std::size_t pos = 0;
    std::string error = {};
  };
  // This constant fills the outer optional with an empty inner one, which means a mark without a
  // comment. Writing std::nullopt in a row empties the outer one instead, which means that the
  // mark fails.
  const std::optional<std::string> noComment;
  // Only a backslash or "]" can follow a backslash, so "[#a\b]" fails at the b, column 5. The
  // first bare "]" ends the mark: "[#a]b]" stops at 4. "[#]" has no comment, while "[# ]" has one
  // of a single blank.
  const std::vector<Case> cases = {
      {"[#]", noComment, 3},
      {"[# ]", std::optional<std::string>(" "), 4},
      {"[#a\\\\b]", std::optional<std::string>("a\\b"), 7},
      {"[#\\]]", std::optional<std::string>("]"), 5},
      {"[#\\\\]", std::optional<std::string>("\\"), 5},
      {"[#\\\\\\]]", std::optional<std::string>("\\]"), 7},
      {"[#[x]", std::optional<std::string>("[x"), 5},
      {"[#a\nb]", std::optional<std::string>("a\nb"), 6},
      {"[#a]b]", std::optional<std::string>("a"), 4},
      {"[#a\\b]", std::nullopt, 0, "(line 1, column 5):\nunexpected \"b\"\nexpecting \"\\\\\" or \"]\""},
      {"[#a\\", std::nullopt, 0, "(line 1, column 5):\nunexpected end of input\nexpecting \"\\\\\" or \"]\""},
      {"[#", std::nullopt, 0, "(line 1, column 3):\nunexpected end of input\nexpecting \"\\\\\" or \"]\""},
      {"[#abc", std::nullopt, 0, "(line 1, column 6):\nunexpected end of input\nexpecting \"\\\\\" or \"]\""},
      {"[x", std::nullopt, 0, "(line 1, column 1):\nunexpected \"x\"\nexpecting \"[#\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto ran = runOn(c.input, todoMarkParser);
    ASSERT_EQ(ran.ok, c.comment.has_value());
    if (c.comment) {
      EXPECT_EQ(ran.value.comment, *c.comment);
      EXPECT_EQ(ran.pos, c.pos);
    } else {
      // Each failing row consumes, even "[x": its "[" matches the start of "[#", though the
      // message points to column 1, where the opener begins.
      EXPECT_TRUE(ran.consumed);
    }
    if (!c.error.empty()) {
      EXPECT_EQ(ran.error, c.error);
    }
  }
  // A "]" or the end of input stops a comment character in place.
  EXPECT_EQ(runOn("]", todoCommentCharParser).error, "(line 1, column 1):\nunexpected \"]\"\nexpecting \"\\\\\"");
  EXPECT_FALSE(runOn("", todoCommentTextParser).consumed);
}

TEST(LexerTest, MarkupNamesUseExactAsciiClasses) {
  struct Case {
    std::string_view input;
    std::optional<std::string> name;
  };
  // A name starts with a letter, "_" or ":"; digits, "-" and "." can only follow. A letter outside
  // ASCII ends the name, as in "abé", and can't start one.
  const std::vector<Case> cases = {
      {"a1-b.c:d_e rest", "a1-b.c:d_e"}, {"xml:id", "xml:id"}, {":a", ":a"}, {"_a.", "_a."},
      {"1a", std::nullopt},            {"-a", std::nullopt},  {".a", std::nullopt}, {"abé", "ab"},
      {"éa", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto ran = runOn(c.input, xmlNameParser);
    ASSERT_EQ(ran.ok, c.name.has_value());
    if (c.name) {
      EXPECT_EQ(ran.value, *c.name);
    } else {
      EXPECT_FALSE(ran.consumed);
    }
  }

  const auto hand = runOn("H|+", handNameParser);
  EXPECT_EQ(hand.value, "H");
  EXPECT_EQ(hand.pos, 2u);
  const auto noBar = runOn("H+", xmlNameThenBarParser);
  EXPECT_FALSE(noBar.ok);
  // The name was taken before the bar was missed, so this failure consumes; a lone "|" already
  // fails at the name and takes nothing.
  EXPECT_TRUE(noBar.consumed);
  EXPECT_EQ(noBar.error, "(line 1, column 2):\nunexpected \"+\"\nexpecting \"|\"");
  EXPECT_FALSE(runOn("|", xmlNameThenBarParser).consumed);
}

TEST(LexerTest, DigitRunsAndSingleCharacterClasses) {
  const auto hex = runOn("0aF9;", hexDigitsParser);
  EXPECT_EQ(hex.value, "0aF9");
  EXPECT_EQ(hex.pos, 4u);
  EXPECT_FALSE(runOn(";", hexDigitsParser).consumed);
  EXPECT_EQ(runOn("0065", decimalDigitsParser).value, "0065");
  EXPECT_FALSE(runOn("a", decimalDigitsParser).ok);
  EXPECT_EQ(runOn(";", hexDigitParser).error, "(line 1, column 1):\nunexpected \";\"");

  // The refused characters have a role of their own in a quoted value: "&" starts a reference and
  // the quote ends the value, while "<" isn't allowed there, as in XML.
  for (std::string_view c : {">", "'", "\t", "\n"}) EXPECT_TRUE(runOn(c, attValueCharParser).ok) << c;
  for (std::string_view c : {"<", "&", "\""}) EXPECT_FALSE(runOn(c, attValueCharParser).ok) << c;
  for (std::string_view c : {"\\", "[", "]", "{", "}", "|", "_", "<", ">"}) {
    EXPECT_TRUE(runOn(c, reservedCharParser).ok) << c;
  }
  for (std::string_view c : {"a", "1", "#"}) EXPECT_FALSE(runOn(c, reservedCharParser).ok) << c;
}

// The value parser stops before the closing quote. Reading the quote here makes an unclosed value
// such as "abc" fail and lets the test check that the whole input was used. The first step that
// fails ends the parser.
Reply<std::string> quotedValue(ParserState& s) {
  Seq seq(s);
  auto value = attributeValueParser(s);
  if (!seq.step(value)) return seq.fail<std::string>();
  if (!seq.step(doubleQuoteParser(s))) return seq.fail<std::string>();
  return seq.ok(std::move(value.value()));
}

TEST(LexerTest, AttributeValuesResolveReferencesWithoutLosingText) {
  struct Case {
    std::string_view input;  // the value and its closing quote
    std::optional<std::string> value;
    std::string error = {};
  };
  const std::string forty(40, '1');
  // This string must be a named local that outlives the table, since its row holds only a view of
  // it. Forty digits exceed even 128 bits, so the number has to be treated as out of range and not
  // wrap round to some valid character.
  const std::string fortyDigits = "&#" + forty + ";\"";
  // Numeric references to 0, to a surrogate or beyond 10FFFF become the replacement character. A
  // well-formed name other than the five resolved here stays as written. Malformed references
  // fail: a capital X, no digits, no name, a name starting with a digit, or a missing ";".
  const std::vector<Case> cases = {
      {"\"", ""},
      {"a\nb]>'\"", "a\nb]>'"},
      {"&#x41;\"", "A"},
      {"&#65;\"", "A"},
      {"&#xff;&#xFF;\"", "ÿÿ"},
      {"&lt;&gt;&amp;&quot;&apos;\"", "<>&\"'"},
      {"&#0;\"", "\uFFFD"},
      {"&#xD800;\"", "\uFFFD"},
      {"&#x110000;\"", "\uFFFD"},
      {fortyDigits, "\uFFFD"},
      {"&a-b.c;&:x;\"", "&a-b.c;&:x;"},
      {"a<b\"", std::nullopt, "(line 1, column 2):\nunexpected \"<\"\nexpecting \"&\", \"&#x\", \"&#\" or \"\\\"\""},
      {"&\"", std::nullopt},
      {"& \"", std::nullopt},
      {"&#X41;\"", std::nullopt},
      {"&#;\"", std::nullopt},
      {"&#xg;\"", std::nullopt, "(line 1, column 4):\nunexpected \"g\""},
      {"&1a;\"", std::nullopt},
      {"&amp\"", std::nullopt, "(line 1, column 5):\nunexpected \"\\\"\"\nexpecting \";\""},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto ran = runOn(c.input, quotedValue);
    ASSERT_EQ(ran.ok, c.value.has_value()) << ran.error;
    if (c.value) {
      EXPECT_EQ(ran.value, *c.value);
      EXPECT_EQ(ran.pos, c.input.size());
    }
    if (!c.error.empty()) {
      EXPECT_EQ(ran.error, c.error);
    }
  }
}

TEST(LexerTest, SeparatorIsABarOrARunOfWhiteSpace) {
  struct Case {
    std::string_view input;
    std::size_t pos;  // 0: no separator
  };
  // A bar stands alone: "|   " ends at 1 and leaves the blanks. A run of white space stops before
  // a bar, so " \t\n|" ends at 3. The no-break space takes 2 bytes and the ideographic space 3,
  // while the line separator U+2028 doesn't count as white space.
  const std::vector<Case> cases = {
      {"|   ", 1}, {" \t\n|", 3}, {"\u00A0", 2}, {"\u3000x", 3}, {"\u2028", 0}, {"a", 0}, {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto ran = runOn(c.input, separatorParser);
    EXPECT_EQ(ran.ok, c.pos > 0);
    EXPECT_FALSE(!ran.ok && ran.consumed);
    EXPECT_EQ(ran.pos, c.pos);
  }
  // The optional form turns the miss into a success at 0 and keeps both alternatives, the bar and
  // the space, pending in the error.
  const auto none = runOn("a", optionalSeparatorParser);
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.pos, 0u);
  EXPECT_EQ(none.error, "(line 1, column 1):\nunexpected \"a\"\nexpecting \"|\" or space");
}

}  // namespace
}  // namespace fendo::input
