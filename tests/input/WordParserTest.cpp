// Tests of the word parser: in-word pieces and joins, remark words, and the
// word tail with its correction and normal form.
#include "input/WordParser.h"

#include <gtest/gtest.h>

#include "ParserTestSupport.h"

namespace fendo::input {
namespace {

using testing::flags;
using testing::runOn;
using types::Remark;
using types::W;

// Each row runs the word parser once and compares success, the finished word, whether input was
// consumed and where the parser stopped. Transcript and reading go apart on purpose: for
// "ab_[-cd]_ef" the transcript keeps the markup, while the reading drops the deleted "cd" and
// gives "abef".
TEST(WordParserTest, ReadsWordsIntoTranscriptReadingNormalFormAndMark) {
  struct Case {
    std::string_view text;
    W word;              // with both flags set
    std::size_t stop;    // where the word ends
  };
  // Normal form and mark default to absent, so a row spells them out only where it expects them. A
  // row without them still asserts that neither was set, because the whole W is compared.
  const auto w = [](std::string t, std::string r, std::optional<std::string> n = std::nullopt,
                    std::optional<Remark> m = std::nullopt) { return W{std::move(t), std::move(r), std::move(n), m}; };
  // The stop includes the tail: "teh [>the] [=thee]" takes 3 + 1 + 6 + 1 + 7 = 18. The tail holds
  // at most one correction and then at most one normal form, in that order, so "abc[=Abd][>abd]"
  // stops at 9 and its reading stays "abc". A "=" with the blank or line break after it is gone
  // from the transcript as well as from the reading.
  const std::vector<Case> cases = {
      {"Wort", w("Wort", "Wort"), 4},
      {"Wo{r}t", w("Wo{r}t", "Wort"), 6},
      {"{W}ort", w("{W}ort", "Wort"), 6},
      {"a{b}c{d}", w("a{b}c{d}", "abcd"), 8},
      {"Wor=\nt", w("Wort", "Wort"), 6},
      {"Wor= t", w("Wort", "Wort"), 6},
      {"ab_cd", w("ab_cd", "abcd"), 5},
      {"ab_[+cd]", w("ab_[+cd]", "abcd"), 8},
      {"[+ab]_cd", w("[+ab]_cd", "abcd"), 8},
      {"ab_[-cd]_ef", w("ab_[-cd]_ef", "abef"), 11},
      {"a_b_c", w("a_b_c", "abc"), 5},
      {"[+c{ab}]_x", w("[+c{ab}]_x", "cabx"), 10},
      {"[-{a}b]_x", w("[-{a}b]_x", "x"), 9},
      {"[+ab=\nc]_x", w("[+abc]_x", "abcx"), 10},
      {"[!teh]", w("[!teh]", "teh", std::nullopt, Remark::Sic), 6},
      {"[?a_[-b]]", w("[?a_[-b]]", "a", std::nullopt, Remark::Unclear), 9},
      {"[*x{y}z]", w("[*x{y}z]", "xyz", std::nullopt, Remark::Corrupt), 8},
      {"[![-b]_c]", w("[![-b]_c]", "c", std::nullopt, Remark::Sic), 9},
      {"teh[>the]", w("teh", "the"), 9},
      {"vnd [=und]", w("vnd", "vnd", "und"), 10},
      {"vnd[=?und]", w("vnd", "vnd", "und"), 10},
      {"teh [>the] [=thee]", w("teh", "the", "thee"), 18},
      {"teh\n[>the]\t[=thee]", w("teh", "the", "thee"), 18},
      {"[!teh][>the]", w("[!teh]", "the", std::nullopt, Remark::Sic), 12},
      {"[*abc][=abd]", w("[*abc]", "abc", "abd", Remark::Corrupt), 12},
      {"ab_[+c]_d[=abcd]", w("ab_[+c]_d", "abcd", "abcd"), 16},
      // Where the word ends early and leaves the rest to the token level.
      {"ab[+cd]", w("ab", "ab"), 2},
      {"ab_ ", w("ab", "ab"), 2},
      {"ab_[!cd]", w("ab", "ab"), 2},
      {"ab[!cd]", w("ab", "ab"), 2},
      {"[!ab]_cd", w("[!ab]", "ab", std::nullopt, Remark::Sic), 5},
      {"a{b}{c}", w("a{b}", "ab"), 4},
      {"ab{cd", w("ab", "ab"), 2},
      {"ab{}", w("ab", "ab"), 2},
      {"abc,", w("abc", "abc"), 3},
      {"abc  def", w("abc", "abc"), 3},
      {"abc [>abd]", w("abc", "abd"), 10},
      {"abc[>]", w("abc", "abc"), 3},
      {"abc[=]", w("abc", "abc"), 3},
      {"abc[=?]", w("abc", "abc"), 3},
      {"abc[=??x]", w("abc", "abc"), 3},
      {"abc[>a b]", w("abc", "abc"), 3},
      {"abc[>a-b]", w("abc", "abc"), 3},
      {"abc[=a[>b]]", w("abc", "abc"), 3},
      {"abc[=Abd][>abd]", w("abc", "abc", "Abd"), 9},
      {"abc[>x][>y]", w("abc", "x"), 7},
      {"abc[=x][=y]", w("abc", "abc", "x"), 7},
      {"abc [>ab", w("abc", "abc"), 3},
      {"e\u0301", w("e", "e"), 1},
  };
  // Both flags are on so that the corrections reach the reading and the normal forms are stored;
  // otherwise the rows with a tail could not tell whether its content was read correctly.
  const ParseOptions options = flags(true, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ran = runOn(c.text, wordOrRemarkWordParser, options);
    // A failed run ends the test here with the parser's report, since the value and stop compared
    // below mean something only after a success.
    ASSERT_TRUE(ran.ok) << ran.error;
    EXPECT_TRUE(ran.consumed);
    EXPECT_EQ(ran.value, c.word);
    EXPECT_EQ(ran.pos, c.stop);
  }
}

// The flags decide what is stored, not what is parsed. All four combinations must stop at 18, just
// before " rest"; a tail left unread under some flag would hand its brackets to whatever parser
// runs next.
TEST(WordParserTest, FlagsChangeOnlyReadingAndNormalForm) {
  const std::string_view text = "teh [>the] [=thee] rest";
  for (const bool corr : {false, true}) {
    for (const bool norm : {false, true}) {
      // The trace shows the flags as two digits, correction first: "01" is the run without
      // corrections but with normal forms.
      SCOPED_TRACE(std::to_string(corr) + std::to_string(norm));
      const auto ran = runOn(text, wordOrRemarkWordParser, flags(corr, norm));
      ASSERT_TRUE(ran.ok);
      EXPECT_EQ(ran.pos, 18u);
      EXPECT_EQ(ran.value.wtranscript, "teh");
      EXPECT_EQ(ran.value.wreading, corr ? "the" : "teh");
      EXPECT_EQ(ran.value.wnorm, norm ? std::optional<std::string>("thee") : std::nullopt);
    }
  }
}

// The error may point far into the text while the position stays 0: "[+ab]" is read to its end,
// reports column 6 and is then given back whole. That lets a caller try something else from the
// same place and still show the most distant error.
TEST(WordParserTest, NoWordFailsWithoutConsumingInput) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  const std::vector<Case> cases = {
      // The closing "]" leaves nothing pending: only the missing join is left.
      {"[+ab]", "(line 1, column 6):\nunexpected end of input\nexpecting \"_\""},
      {"{ab}", "(line 1, column 5):\nunexpected end of input\nexpecting letter or digit"},
      {"ab=cd", "(line 1, column 4):\nunexpected \"c\"\nexpecting space"},
      {"[!]", "(line 1, column 3):\nunexpected \"]\"\nexpecting \"{\", letter or digit, \"[+\" or \"[-\""},
      // The body is the plain piece alone, so the given-up join's "_" is not listed.
      {"[?a[+b]c]", "(line 1, column 4):\nunexpected \"[\"\nexpecting letter or digit, \"{\", \"=\" or \"]\""},
      {"[!a[?b]]", "(line 1, column 4):\nunexpected \"[\"\nexpecting letter or digit, \"{\", \"=\" or \"]\""},
      {"[!abc", "(line 1, column 6):\nunexpected end of input\nexpecting letter or digit, \"{\", \"=\" or \"]\""},
      {" abc", "(line 1, column 1):\nunexpected \" \"\nexpecting \"{\", letter or digit, \"[+\", \"[-\", \"[!\", \"[?\" or \"[*\""},
      {"_a", "(line 1, column 1):\nunexpected \"_\"\nexpecting \"{\", letter or digit, \"[+\", \"[-\", \"[!\", \"[?\" or \"[*\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ran = runOn(c.text, wordOrRemarkWordParser);
    EXPECT_FALSE(ran.ok);
    EXPECT_FALSE(ran.consumed);
    EXPECT_EQ(ran.pos, 0u);
    EXPECT_EQ(ran.error, c.error);
  }
}

// A word can succeed and still carry an error, namely that of the optional tail that was tried and
// given back. In "abc[>def] y" the word ends at 9, yet the report names column 11, because the
// blank at column 10 was tried as the start of a normal form.
TEST(WordParserTest, AFailedTailLeavesItsReportWithTheWord) {
  struct Case {
    std::string_view text;
    std::size_t stop;
    std::string pending;
  };
  const std::vector<Case> cases = {
      // After the correction, one space and no normal form.
      {"abc[>def] y", 9, "(line 1, column 11):\nunexpected \"y\"\nexpecting space or \"[=\""},
      // An unclosed normal form: the word ends after abc.
      {"abc [=xy", 3, "(line 1, column 9):\nunexpected end of input\nexpecting letter or digit or \"]\""},
      // "[" that opens neither markup, pooled with what the body could still read.
      {"abc[x", 3,
       "(line 1, column 4):\nunexpected \"[\"\nexpecting letter or digit, \"{\", \"=\", \"[>\" or \"[=\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ran = runOn(c.text, wordOrRemarkWordParser);
    ASSERT_TRUE(ran.ok);
    EXPECT_EQ(ran.pos, c.stop);
    EXPECT_EQ(ran.error, c.pending);
  }
}

// The body parser is run directly here, without remark brackets or tail, so its result is only the
// pair of transcript and reading.
TEST(WordParserTest, InWordPiecesAndJoins) {
  struct Case {
    std::string_view text;
    PieceTexts texts;
    std::size_t stop;
  };
  const std::vector<Case> bodies = {
      {"ab_cd ", {"ab_cd", "abcd"}, 5},
      {"ab_[-cd]_ef", {"ab_[-cd]_ef", "abef"}, 11},
      {"[+ab]_cd", {"[+ab]_cd", "abcd"}, 8},
      {"ab_cd__ef", {"ab", "ab"}, 2},  // a doubled "_" gives the whole join back
      {"ab_cd_", {"ab", "ab"}, 2},
      {"ab{c}de", {"ab{c}de", "abcde"}, 7},
  };
  for (const auto& c : bodies) {
    SCOPED_TRACE(c.text);
    const auto ran = runOn(c.text, inWordBodyParser);
    ASSERT_TRUE(ran.ok) << ran.error;
    EXPECT_EQ(ran.value, c.texts);
    EXPECT_EQ(ran.pos, c.stop);
  }
  // A lone addition or deletion is no body.
  for (const std::string_view text : {"[+ab]", "[-ab]"}) {
    // The bracketed piece is well formed, but with no join to a neighbour it must fail without
    // consuming, so that the input is still whole for another parser.
    const auto ran = runOn(text, inWordBodyParser);
    EXPECT_FALSE(ran.ok);
    EXPECT_FALSE(ran.consumed);
  }
}

// A single piece does not give its input back, unlike the whole word parser: once a letter or an
// opening bracket is read, a later error counts as consumed. Only "=ab", which fails on its first
// character, leaves the input untouched.
TEST(WordParserTest, BrokenPiecesFailAfterConsumingInput) {
  struct Case {
    std::string_view text;
    bool consumed;
    std::string error;
  };
  // In "ab=\r\ncd" the "\r" already serves as the one blank after "=", so the "\n" in column 5
  // stands where a letter must follow.
  const std::vector<Case> cases = {
      {"ab=c", true, "(line 1, column 4):\nunexpected \"c\"\nexpecting space"},
      {"ab= ", true, "(line 1, column 5):\nunexpected end of input\nexpecting letter or digit"},
      {"ab=\r\ncd", true, "(line 1, column 5):\nunexpected \"\\n\"\nexpecting letter or digit"},
      {"ab= {c}d", true, "(line 1, column 5):\nunexpected \"{\"\nexpecting letter or digit"},
      {"{ab}_", true, "(line 1, column 5):\nunexpected \"_\"\nexpecting letter or digit"},
      {"=ab", false, "(line 1, column 1):\nunexpected \"=\"\nexpecting \"{\" or letter or digit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ran = runOn(c.text, plainInWordPiece);
    EXPECT_FALSE(ran.ok);
    EXPECT_EQ(ran.consumed, c.consumed);
    EXPECT_EQ(ran.error, c.error);
  }
  // The opening "[+" is consumed before the missing content is noticed, so even an empty addition
  // fails as a committed piece.
  const auto empty = runOn("[+]", inWordAdditionParser);
  EXPECT_TRUE(empty.consumed);
  EXPECT_EQ(empty.error, "(line 1, column 3):\nunexpected \"]\"\nexpecting \"{\" or letter or digit");
  const auto unclosed = runOn("[-a b]", inWordDeletionParser);
  EXPECT_TRUE(unclosed.consumed);
  EXPECT_EQ(unclosed.error, "(line 1, column 4):\nunexpected \" \"\nexpecting letter or digit, \"{\", \"=\" or \"]\"");
}

// Each part puts a markup character into the alphabet and checks which role wins at that place.
TEST(WordParserTest, CustomRunningTextDecidesWhatAWordHolds) {
  // "?" in the alphabet: the "?" right after "[=" still opens the normal form.
  ParseOptions withQuestionMark = testing::optionsWith("abcx?", ".");
  // Without this flag the normal form would be parsed but not stored, and the check of wnorm below
  // could not see it.
  withQuestionMark.poNormFlag = true;
  const auto nf = runOn("abc[=?x]", wordOrRemarkWordParser, withQuestionMark);
  ASSERT_TRUE(nf.ok);
  EXPECT_EQ(nf.value.wnorm, std::optional<std::string>("x"));

  // "]" in the alphabet: no bracket can close, so no remark word.
  const ParseOptions withBracket = testing::optionsWith("ab]", ".");
  // The "]" is taken as one more letter of the content, so the input runs out before any closing
  // bracket is found.
  EXPECT_FALSE(runOn("[!ab]", wordOrRemarkWordParser, withBracket).ok);
  const auto run = runOn("ab]]", wordOrRemarkWordParser, withBracket);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.value.wtranscript, "ab]]");

  // "=" in the alphabet is a character, and the blank after it ends the word.
  const ParseOptions withEquals = testing::optionsWith("ab=", ".");
  // Under an alphabet without "=", a "=" and a blank would join the parts, as in "Wor= t". Here
  // "=" belongs to the word, which therefore stops at 3, before the blank.
  const auto eq = runOn("ab= b", wordOrRemarkWordParser, withEquals);
  ASSERT_TRUE(eq.ok);
  EXPECT_EQ(eq.value.wtranscript, "ab=");
  EXPECT_EQ(eq.pos, 3u);
}

}  // namespace
}  // namespace fendo::input
