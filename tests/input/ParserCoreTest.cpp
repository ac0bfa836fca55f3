// Tests of the parser core: positions, error merging, combinators and the
// rendering of parse errors with their context lines.
#include "input/ParserCore.h"

#include <gtest/gtest.h>

#include "ParserTestSupport.h"
#include "input/ParseOptions.h"

namespace fendo::input {
namespace {

using testing::runOn;
using Kind = MessageKind;

TEST(ParserCoreTest, RendersErrorsLineByLine) {
  struct Case {
    std::string_view name;
    SourcePos pos;
    std::vector<ParseMessage> messages;
    std::string expected;
  };
  // An explicit unexpected message silences the found character, so the first row shows ']' once.
  // Expected items are joined with commas and an "or" before the last. No messages at all give
  // "unknown parse error" on the position's own line, whereas messages that are all empty give
  // nothing after the colon. Plain messages are joined the same way without a prefix: "expecting
  // x" and "m" form the line "expecting x or m", which differs from the earlier "expecting x" and
  // therefore stays.
  const std::vector<Case> cases = {
      {"unexpected input replaces the found character",
       {2, 31},
       {{Kind::SysUnExpect, "\"]\""},
        {Kind::Expect, "\"[\""},
        {Kind::Expect, "\"<\""},
        {Kind::UnExpect, "']'"},
        {Kind::Expect, "end of input"}},
       "(line 2, column 31):\nunexpected ']'\nexpecting \"[\", \"<\" or end of input"},
      {"no messages", {1, 1}, {}, "(line 1, column 1):unknown parse error"},
      {"end of input", {1, 5}, {{Kind::SysUnExpect, ""}}, "(line 1, column 5):\nunexpected end of input"},
      {"only the first found character",
       {1, 2},
       {{Kind::SysUnExpect, "\"a\""}, {Kind::SysUnExpect, "\"b\""}},
       "(line 1, column 2):\nunexpected \"a\""},
      {"labels joined, empty and repeated ones dropped",
       {3, 1},
       {{Kind::Expect, "x"}, {Kind::SysUnExpect, "\"a\""}, {Kind::Expect, ""}, {Kind::Expect, "x"},
        {Kind::Expect, "y"}, {Kind::Expect, "z"}},
       "(line 3, column 1):\nunexpected \"a\"\nexpecting x, y or z"},
      {"plain messages without prefix, a line equal to an earlier one dropped",
       {1, 1},
       {{Kind::Expect, "x"}, {Kind::Message, "expecting x"}, {Kind::Message, "m"}},
       "(line 1, column 1):\nexpecting x\nexpecting x or m"},
      {"only empty texts: no lines at all", {1, 1}, {{Kind::Expect, ""}}, "(line 1, column 1):"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderParseError(c.pos, c.messages), c.expected);
  }
}

TEST(ParserCoreTest, CutsContextLinesFromTheFailingLine) {
  struct Case {
    std::string_view name;
    std::string_view text;
    SourcePos pos;
    std::string before;
    std::string after;
  };
  // In the first row column 31 leaves 30 characters before the failure, and the last 25 of them
  // start at "uick". The malformed row splits its literal after \xC3 because the b would otherwise
  // be read as a further hex digit. Its four characters before the bracket are a, two replacements
  // and b, which puts the failure at column 5.
  const std::vector<Case> cases = {
      {"25 characters either side",
       "first line\nthe quick brown fox jumps over]the lazy dog again and again",
       {2, 31},
       "uick brown fox jumps over",
       "]the lazy dog again and a"},
      {"column 1", "abc", {1, 1}, "", "abc"},
      {"past the end of the line", "abc\ndef", {1, 4}, "abc", ""},
      {"tab stops push the cut right", "\tab]cd", {1, 11}, "\tab]cd", ""},
      {"a carriage return belongs to its line", "ab\r\ncd", {1, 4}, "ab\r", ""},
      {"characters beyond ASCII stay as written", "grüß]", {1, 5}, "grüß", "]"},
      {"malformed bytes show as U+FFFD, one each", "a\xFF\xC3" "b]\xE2\x82", {1, 5}, "a\uFFFD\uFFFDb",
       "]\uFFFD\uFFFD"},
      {"after a final line feed there is no line", "abc\n", {2, 1}, "", ""},
      {"the line after a final line feed of an empty text", "", {1, 1}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The column is used as a character count although a tab advances it further. In "\tab]cd" the
    // tab leads to column 9 and the bracket stands at 11, so the cut falls after 10 characters.
    // The line has only 6, and the whole of it lands before the cut.
    const auto [before, after] = errorContext(c.text, c.pos);
    EXPECT_EQ(before, c.before);
    EXPECT_EQ(after, c.after);
  }
}

TEST(ParserCoreTest, CountsColumnsInCharactersWithTabStopsOfEight) {
  struct Case {
    std::string_view text;
    SourcePos expected;
  };
  // A tab moves to the next of the columns 9, 17 and so on. After seven digits the column is 8 and
  // the tab gives 9; after eight it is already 9 and the tab gives 17. The two ideographs take six
  // bytes but two columns. A carriage return counts as one column and starts no new line.
  const std::vector<Case> cases = {
      {"\t", {1, 9}},       {"a\t", {1, 9}},    {"1234567\t", {1, 9}}, {"12345678\t", {1, 17}},
      {"a\nb\nc\n", {4, 1}}, {"\r", {1, 2}},     {"é", {1, 2}},         {"日本\t", {1, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The position is passed as a byte offset, here the end of the text, and comes back as line
    // and column.
    EXPECT_EQ(sourcePosAt(c.text, c.text.size()), c.expected);
  }
}

TEST(ParserCoreTest, MergesReportsByMessagesThenPosition) {
  const ParseOptions options;
  ParserState s("abcdef", options);
  // A report holds an offset and a handle to messages kept in this arena, so the messages can be
  // read only through the arena that made them.
  ErrorArena& arena = s.errors;
  const ParseError atTwo{2, arena.fixed(Kind::Expect, Label("two"))};
  const ParseError otherAtTwo{2, arena.fixed(Kind::Expect, Label("other"))};
  const ParseError atFour{4, arena.fixed(Kind::Expect, Label("four"))};
  // This report lies furthest into the input but has nothing to say.
  const ParseError emptyAtFive{5, ParseError::noMessages};

  // Having messages outranks being further on, whichever side the empty report is on. Only between
  // two reports with messages does the larger offset win.
  EXPECT_EQ(arena.merge(emptyAtFive, atTwo).offset, 2u);
  EXPECT_EQ(arena.merge(atTwo, emptyAtFive).offset, 2u);
  EXPECT_EQ(arena.merge(atTwo, atFour).offset, 4u);
  EXPECT_EQ(arena.merge(atFour, atTwo).offset, 4u);
  // At equal offsets nothing is dropped: the messages are pooled, those of the first argument
  // first.
  const ParseError pooled = arena.merge(atTwo, otherAtTwo);
  EXPECT_EQ(arena.messages(pooled, s.input),
            (std::vector<ParseMessage>{{Kind::Expect, "two"}, {Kind::Expect, "other"}}));
}

// Binds the character so that the result has the shape the combinators call, a parser that takes
// just the state.
Reply<char32_t> charA(ParserState& s) { return literalChar(s, 'a'); }
Reply<char32_t> charB(ParserState& s) { return literalChar(s, 'b'); }

TEST(ParserCoreTest, ChoicePoolsTheAlternativesThatFailedInPlace) {
  const auto ran = runOn("c", [](ParserState& s) { return choice(s, charA, charB); });
  EXPECT_FALSE(ran.ok);
  EXPECT_FALSE(ran.consumed);
  // Both alternatives failed at offset 0, so their expectations are pooled while the found
  // character is named once.
  EXPECT_EQ(ran.error, "(line 1, column 1):\nunexpected \"c\"\nexpecting \"a\" or \"b\"");
}

TEST(ParserCoreTest, ChoiceStopsAtAnAlternativeThatConsumedUnlessItBacktracks) {
  // Static locals can be named in the lambdas below without a capture.
  static const Keyword ab("ab");
  static const Keyword ac("ac");
  // The first keyword reads "a" and fails on "c". As input was consumed, choice does not try the
  // second, although it would match.
  const auto plain = runOn("ac", [](ParserState& s) {
    return choice(s, [](ParserState& st) { return keyword(st, ab); }, [](ParserState& st) { return keyword(st, ac); });
  });
  EXPECT_FALSE(plain.ok);
  EXPECT_TRUE(plain.consumed);
  EXPECT_EQ(plain.error, "(line 1, column 1):\nunexpected \"c\"\nexpecting \"ab\"");

  // With attempt the failed keyword counts as having consumed nothing, so choice goes on and the
  // second keyword reads both characters.
  const auto backtracking = runOn("ac", [](ParserState& s) {
    return choice(s, [](ParserState& st) { return attempt(st, [](ParserState& in) { return keyword(in, ab); }); },
                  [](ParserState& st) { return keyword(st, ac); });
  });
  EXPECT_TRUE(backtracking.ok);
  EXPECT_EQ(backtracking.pos, 2u);
}

TEST(ParserCoreTest, BacktrackedErrorKeepsItsPositionAndWinsLater) {
  // "(" then "a" backtracks at "x"; the end-of-input check at column 1 loses
  // to the report at column 2.
  const auto ran = runOn("(x", [](ParserState& s) {
    // The sequence carries the pending report of a successful step on to the next one. The
    // optional group succeeds without input but leaves its failure at offset 1, which then
    // outranks the failure of the end-of-input check at offset 0.
    Seq seq(s);
    auto group = optional(s, [](ParserState& st) {
      return attempt(st, [](ParserState& in) {
        Seq inner(in);
        if (!inner.step(literalChar(in, '('))) return inner.fail<Nothing>();
        if (!inner.step(charA(in))) return inner.fail<Nothing>();
        return inner.ok(Nothing{});
      });
    });
    if (!seq.step(group)) return seq.fail<Nothing>();
    if (!seq.step(endOfInput(s))) return seq.fail<Nothing>();
    return seq.ok(Nothing{});
  });
  EXPECT_FALSE(ran.ok);
  EXPECT_FALSE(ran.consumed);
  // The input position is back at the start even though the report points one character further.
  EXPECT_EQ(ran.pos, 0u);
  EXPECT_EQ(ran.error, "(line 1, column 2):\nunexpected \"x\"\nexpecting \"a\"");
}

TEST(ParserCoreTest, LabelReplacesExpectationsOnlyWhereNothingWasConsumed) {
  static const Keyword ab("ab");
  const auto inPlace = runOn("x", [](ParserState& s) { return label(s, Label("thing"), charA); });
  EXPECT_EQ(inPlace.error, "(line 1, column 1):\nunexpected \"x\"\nexpecting thing");

  // An empty label removes the expectation, and with it the whole "expecting" line.
  const auto removed = runOn("x", [](ParserState& s) { return label(s, Label(""), charA); });
  EXPECT_EQ(removed.error, "(line 1, column 1):\nunexpected \"x\"");

  // The keyword has read "a" before it fails, so the label is not applied, even though the report
  // stands at column 1.
  const auto consumed = runOn("ax", [](ParserState& s) {
    return label(s, Label("thing"), [](ParserState& st) { return keyword(st, ab); });
  });
  EXPECT_EQ(consumed.error, "(line 1, column 1):\nunexpected \"x\"\nexpecting \"ab\"");

  // A success without input whose pending error has messages is relabelled too.
  const auto pending = runOn("x", [](ParserState& s) {
    return label(s, Label("nothing"), [](ParserState& st) { return optional(st, charA); });
  });
  EXPECT_TRUE(pending.ok);
  // The error is filled on success as well: it shows what the parser would still have accepted at
  // this point.
  EXPECT_EQ(pending.error, "(line 1, column 1):\nunexpected \"x\"\nexpecting nothing");
}

TEST(ParserCoreTest, RepetitionKeepsOnlyTheErrorOfItsLastPass) {
  // Every pass leaves "x" pending; only the failing pass's "a" survives.
  const auto pass = [](ParserState& s) {
    Seq seq(s);
    if (!seq.step(charA(s))) return seq.fail<Nothing>();
    if (!seq.step(optional(s, [](ParserState& st) { return literalChar(st, 'x'); }))) return seq.fail<Nothing>();
    return seq.ok(Nothing{});
  };
  int passes = 0;
  // The second pass ends at offset 2 with "x" pending, and the third fails at the same offset on
  // "b". Were the pending report kept, the two would be pooled and the message would expect both
  // "x" and "a".
  const auto ran = runOn("aab", [&](ParserState& s) { return many(s, pass, [&](Nothing) { ++passes; }); });
  EXPECT_TRUE(ran.ok);
  EXPECT_TRUE(ran.consumed);
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(ran.error, "(line 1, column 3):\nunexpected \"b\"\nexpecting \"a\"");

  // At least one pass is required, so a first pass that fails makes the whole repetition fail,
  // still without consuming input.
  const auto none = runOn("b", [](ParserState& s) { return many1(s, charA, [](char32_t) {}); });
  EXPECT_FALSE(none.ok);
  EXPECT_FALSE(none.consumed);
}

TEST(ParserCoreTest, RepetitionOfAnEmptySuccessIsAnInternalError) {
  // A pass that succeeds without reading anything would repeat for ever. The repetition throws
  // instead, as this is a mistake in the grammar and not in the input. The result is discarded
  // because only the throw counts.
  EXPECT_THROW(
      (void)runOn("a", [](ParserState& s) { return skipMany(s, [](ParserState& st) { return pure(st, Nothing{}); }); }),
      utils::InternalError);
}

TEST(ParserCoreTest, KeywordFailsAtItsStartAfterReadingItsFirstCharacter) {
  static const Keyword open("[>");
  const auto broken = runOn("[x", [](ParserState& s) { return keyword(s, open); });
  EXPECT_FALSE(broken.ok);
  // Consumption and report disagree on purpose: the bracket is read, so a following alternative is
  // not tried, but the report points at the start of the keyword.
  EXPECT_TRUE(broken.consumed);
  EXPECT_EQ(broken.error, "(line 1, column 1):\nunexpected \"x\"\nexpecting \"[>\"");

  const auto cut = runOn("[", [](ParserState& s) { return keyword(s, open); });
  EXPECT_TRUE(cut.consumed);
  EXPECT_EQ(cut.error, "(line 1, column 1):\nunexpected end of input\nexpecting \"[>\"");

  // When even the first character differs nothing is consumed, so an alternative could follow.
  const auto absent = runOn("x", [](ParserState& s) { return keyword(s, open); });
  EXPECT_FALSE(absent.consumed);
}

TEST(ParserCoreTest, EndOfInputNamesTheCharacterLeft) {
  const auto ran = runOn("é", endOfInput);
  // The leftover character appears in single quotes, with a non-ASCII one as its decimal code
  // point and a quote escaped. The keyword and character parsers show theirs in double quotes.
  EXPECT_EQ(ran.error, "(line 1, column 1):\nunexpected '\\233'\nexpecting end of input");
  const auto quote = runOn("'", endOfInput);
  EXPECT_EQ(quote.error, "(line 1, column 1):\nunexpected '\\''\nexpecting end of input");
  EXPECT_TRUE(runOn("", endOfInput).ok);
}

TEST(ParserCoreTest, NestingGuardRefusesTooDeepConstructs) {
  // "(" nests; beyond two levels the construct fails with a clear message.
  struct Nest {
    // A struct rather than a lambda, because the parser has to pass itself on for the inner level.
    Reply<Nothing> operator()(ParserState& s) const {
      Seq seq(s);
      if (!seq.step(literalChar(s, '('))) return seq.fail<Nothing>();
      // The guard is made after the opening character and lives until this call returns, so the
      // levels still open around an inner call stay counted.
      NestingGuard guard(s, 2);
      if (guard.tooDeep()) return tooDeepFailure<Nothing>(s, 2);
      // At "((" the inner optional finds no further "(" and succeeds, which ends the nesting. A
      // level that is too deep has already read its "(", so optional passes its failure on.
      if (!seq.step(optional(s, *this))) return seq.fail<Nothing>();
      return seq.ok(Nothing{});
    }
  };
  EXPECT_TRUE(runOn("((", Nest{}).ok);
  const auto deep = runOn("(((", Nest{});
  EXPECT_FALSE(deep.ok);
  // The third "(" is read before the depth is checked, so the report stands behind it, at column
  // 4.
  EXPECT_EQ(deep.error, "(line 1, column 4):\nmarkup nested deeper than 2 levels");
}

}  // namespace
}  // namespace fendo::input
