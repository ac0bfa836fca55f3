// Tests of the transcription parser's entry: section texts, the token list,
// punctuation and to-do tokens, and the located error text.
#include "input/TranscriptionParser.h"

#include <gtest/gtest.h>

#include "utils/Show.h"

namespace fendo::input {
namespace {

// The helpers build tokens with an empty annotation, so they equal parsed tokens only outside
// elements and without an identifier or groups.
ParsedStruct pc(std::string text) { return types::pcTok(ParseAnnotation{}, types::Pc{std::move(text)}); }
// No comment and an empty comment are different values; a bare [#] is expected to give no comment
// at all.
ParsedStruct todo(std::optional<std::string> comment) {
  return types::todoTok(ParseAnnotation{}, types::Todo{std::move(comment)});
}

TEST(TranscriptionParserTest, ReadsSeparatedTokensOfASectionText) {
  struct Case {
    std::string_view name;
    std::string_view text;
    // Whole structures are compared here, annotations included, not a printed form of them.
    ParsedStructs expected;
  };
  // Between two tokens one bar or a run of white space may stand, or nothing. A to-do comment
  // keeps its leading space and loses the backslashes of its escapes, so "[# a\\]b]" holds " a]b".
  const std::vector<Case> cases = {
      {"empty text", "", {}},
      {"white space only", " \t\n ", {}},
      {"one bar", "|", {}},
      {"leading bar", "|.,", {pc("."), pc(",")}},
      {"tokens need no separator", ".[#]", {pc("."), todo(std::nullopt)}},
      {"bar or white space between tokens", ". ,|;\n!", {pc("."), pc(","), pc(";"), pc("!")}},
      {"separator after the last token", ".\n", {pc(".")}},
      {"escaped reserved punctuation", "\\[\\\\", {pc("["), pc("\\")}},
      {"to-do marks with comments", "[#prüfen] [# a\\]b]", {todo("prüfen"), todo(" a]b")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parseTranscription(ParseOptions{}, c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), c.expected);
  }
}

TEST(TranscriptionParserTest, ReportsTheFurthestFailureWithItsContext) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string error;  // the whole error text
  };
  // What may follow a token where a text goes on.
  const std::string afterToken = "\nexpecting \"\\\\\", \"{\", letter or digit, \"[+\", \"[-\", \"[!\", \"[?\", \"[*\", \"[\", \"[#\", \"<\" or end of input";
  const std::vector<Case> cases = {
      {"inside a to-do mark", ". [#a\\b]",
       "(line 1, column 7):\nunexpected \"b\"\nexpecting \"\\\\\" or \"]\"\nfollowing: . [#a\\\nfailed at: b]"},
      {"a tab shifts the column but not the cut", "\t[#a\\b]",
       "(line 1, column 13):\nunexpected \"b\"\nexpecting \"\\\\\" or \"]\"\nfollowing: \t[#a\\b]\nfailed at: "},
      {"after a final line feed", "[#\n",
       "(line 2, column 1):\nunexpected end of input\nexpecting \"\\\\\" or \"]\"\nfollowing: \nfailed at: "},
      {"leftover input", ".\n.+", "(line 2, column 2):\nunexpected '+'" + afterToken + "\nfollowing: .\nfailed at: +"},
      {"bar then white space", "| .", "(line 1, column 2):\nunexpected ' '" + afterToken + "\nfollowing: |\nfailed at:  ."},
      {"unescaped reserved character", "._", "(line 1, column 2):\nunexpected '_'" + afterToken + "\nfollowing: .\nfailed at: _"},
      {"malformed bytes in the context", "a\xFF _\xC3 b",
       "(line 1, column 2):\nunexpected '\\65533'" + afterToken + "\nfollowing: a\nfailed at: \uFFFD _\uFFFD b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parseTranscription(ParseOptions{}, c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(TranscriptionParserTest, TokensRecordTheOpenElementsAndNoIdentifier) {
  const ParseOptions options;
  // The production runs by itself on a prepared state, so the test has to open the elements that a
  // surrounding element parser would otherwise have opened.
  ParserState s(".", options);
  // The element pushed last is the innermost and must come first in the token's list, so "inner"
  // is expected at index 0.
  pushOpenElement(s, types::Context{"outer", {}});
  pushOpenElement(s, types::Context{"inner", {{"rend", "b"}}});
  const auto token = punctuationTokenParser(s);
  ASSERT_TRUE(token.ok());
  const ParsedTok* tok = token.value().tok();
  ASSERT_NE(tok, nullptr);
  EXPECT_FALSE(tok->ann.explicitId());
  ASSERT_EQ(tok->ann.openElements().size(), 2u);
  EXPECT_EQ(tok->ann.openElements()[0].contextName, "inner");
  EXPECT_TRUE(tok->ann.groups().empty());
}

TEST(TranscriptionParserTest, AnnotationsCompareByTheirFields) {
  const types::Contexts open{types::Context{"hi", {{"rend", "it"}}}};
  // Fields left out equal fields given as empty.
  EXPECT_EQ(ParseAnnotation{}, (ParseAnnotation{std::nullopt, {}, {}}));
  EXPECT_EQ((ParseAnnotation{std::nullopt, open}), (ParseAnnotation{std::nullopt, open}));
  EXPECT_NE((ParseAnnotation{std::nullopt, open}), ParseAnnotation{});
  EXPECT_NE((ParseAnnotation{"w1", {}}), ParseAnnotation{});
  EXPECT_NE((ParseAnnotation{"w1", {}}), (ParseAnnotation{"w2", {}}));
  // A group counts even when its label has no words.
  EXPECT_NE((ParseAnnotation{std::nullopt, {}, {LabelledGroup{{"A", {}}}}}), ParseAnnotation{});
}

TEST(TranscriptionParserTest, AnnotationsCopyMoveAndAssignAsValues) {
  const types::Contexts open{types::Context{"hi", {}}};
  // The source, its copy and the moved object are changed in turn below, and after each change the
  // others must keep their values.
  ParseAnnotation a{"w1", open};
  ParseAnnotation copy = a;
  EXPECT_EQ(copy, a);
  ParseAnnotation moved = std::move(copy);
  EXPECT_EQ(moved, a);
  EXPECT_EQ(copy, ParseAnnotation{});  // NOLINT: a moved-from annotation is empty
  // A moved-from annotation can be assigned again. It now holds "w1", which the next assignment to
  // its source must not change.
  copy = moved;
  moved = ParseAnnotation{std::nullopt, open};
  const ParseAnnotation& self = moved;
  // Assigning an annotation to itself must keep its open elements, not release them first.
  moved = self;
  EXPECT_EQ(copy.explicitId(), "w1");
  EXPECT_EQ(moved.explicitId(), std::nullopt);
  EXPECT_EQ(moved.openElements(), open);
  // Clearing the first annotation must not take the open elements away from the one that got them
  // by way of two other objects.
  a = ParseAnnotation{};
  EXPECT_EQ(copy.openElements(), open);
}

TEST(TranscriptionParserTest, TokensInOneElementShareEqualAnnotations) {
  const ParseOptions options;
  const auto parsed = parseTranscription(options, "<hi rend=\"it\">eins, zwei <b>drei</b> vier</hi> fünf");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const ParsedRange& hi = *parsed.value().at(0).range();
  const types::Contexts outer{types::Context{"hi", {{"rend", "it"}}}};
  // The children are eins, the comma, zwei, the element b and vier. Index 3 is a range and has no
  // token, so the loop below leaves it out.
  ASSERT_EQ(hi.children.size(), 5u);
  for (const std::size_t i : {0u, 1u, 2u, 4u}) EXPECT_EQ(hi.children[i].tok()->ann.openElements(), outer);
  const types::Contexts inner{types::Context{"b", {}}, outer[0]};
  // After </b> the outer context must come back: vier at index 4 has the same open elements as
  // eins, while drei also has b in front.
  EXPECT_EQ(hi.children[3].range()->children.at(0).tok()->ann.openElements(), inner);
  EXPECT_EQ(hi.children[3].range()->ann.openElements(), outer);
  EXPECT_TRUE(parsed.value().at(1).tok()->ann.openElements().empty());
}

TEST(TranscriptionParserTest, AnnotationTextFormIsAPairOfPairs) {
  EXPECT_EQ(utils::show(ParseAnnotation{}), "(Nothing,([],[]))");
  // The shown form nests as (identifier, (open elements, groups)), with an absent identifier as
  // Nothing and a present one as Just. A group prints as a map from label to words, and each word
  // names all four of its fields.
  const ParseAnnotation annotation{"w7", {}, {LabelledGroup{{"A", {types::W{"eins", "eins", std::nullopt, std::nullopt}}}}}};
  EXPECT_EQ(utils::show(annotation),
            "(Just \"w7\",([],[fromList [(\"A\",[W {wtranscript = \"eins\", wreading = \"eins\", wnorm = Nothing, "
            "wmark = Nothing}])]]))");
}

}  // namespace
}  // namespace fendo::input
