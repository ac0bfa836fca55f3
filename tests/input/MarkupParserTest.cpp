// Tests of markup elements inside transcriptions: attributes and their
// values, the element identifier, empty elements and tags.
#include "input/MarkupParser.h"

#include <gtest/gtest.h>

#include "ParserTestSupport.h"

namespace fendo::input {
namespace {

using testing::runOn;

// Names that count are exactly "id" and "xml:id", matched with case, and whichever is written
// first wins; the other stays an ordinary attribute.
TEST(MarkupParserTest, SplitsOffTheFirstIdAttribute) {
  struct Case {
    std::vector<Attribute> attributes;
    // An attribute written as id="" gives a present but empty identifier, which is distinct from
    // nullopt for no identifier at all.
    std::optional<std::string> id;
    std::vector<Attribute> rest;
  };
  // The rest need not keep the written order: in the third row "a" is taken and the left-over
  // xml:id comes before n, although n was written first.
  const std::vector<Case> cases = {
      {{{"id", "a"}, {"n", "1"}}, "a", {{"n", "1"}}},
      {{{"xml:id", "b"}, {"id", "a"}}, "b", {{"id", "a"}}},
      {{{"id", "a"}, {"n", "1"}, {"xml:id", "b"}}, "a", {{"xml:id", "b"}, {"n", "1"}}},
      {{{"id", "a"}, {"id", "c"}}, "a", {{"id", "c"}}},
      {{{"n", "1"}}, std::nullopt, {{"n", "1"}}},
      {{{"ID", "a"}, {"XML:ID", "b"}}, std::nullopt, {{"ID", "a"}, {"XML:ID", "b"}}},
      {{{"id", ""}}, "", {}},
      {{}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto [id, rest] = splitIdAttribute(c.attributes);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(rest, c.rest);
  }
  // Of a repeated name the value written last counts.
  const MarkupElement element = mkMarkupElement("x", {{"n", "1"}, {"n", "2"}, {"id", "p"}});
  // The identifier is taken out of the attributes, so the context holds only n, once, with its
  // later value "2".
  EXPECT_EQ(element.id, std::optional<std::string>("p"));
  EXPECT_EQ(element.context, (types::Context{"x", {{"n", "2"}}}));
}

TEST(MarkupParserTest, ReadsAttributeLists) {
  struct Case {
    std::string_view text;
    std::vector<Attribute> attributes;
    // Offset of the first character not read. Blanks after the last attribute are consumed: in the
    // fourth row the second value closes at offset 10, the blank is 11, and the list stops at ">"
    // on 12. That row also shows that no blank is needed between two attributes.
    std::size_t stop;
  };
  const std::vector<Case> cases = {
      {"/>", {}, 0},
      {" \t\n/>", {}, 3},
      {" a=\"1\"/>", {{"a", "1"}}, 6},
      {" a=\"1\"b=\"2\" >", {{"a", "1"}, {"b", "2"}}, 12},
      {" a \n=\n \"x\" >", {{"a", "x"}}, 11},
      {" a=\"\"", {{"a", ""}}, 5},
      {" a=\"> / = ' \t\n]\"", {{"a", "> / = ' \t\n]"}}, 16},
      {" xml:id=\"p\" n-1.x=\"2\"", {{"xml:id", "p"}, {"n-1.x", "2"}}, 21},
      // A name cannot begin with a digit: the list ends before it.
      {" 1a=\"2\"", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ran = runOn(c.text, xmlAttributeList);
    ASSERT_TRUE(ran.ok) << ran.error;
    EXPECT_EQ(ran.value, c.attributes);
    EXPECT_EQ(ran.pos, c.stop);
  }
}

TEST(MarkupParserTest, DecodesCharacterReferencesInValues) {
  struct Case {
    std::string_view text;
    std::string value;
  };
  // Named references outside the five predefined ones stay as written. Numbers that denote no
  // character (zero, a surrogate, anything above 10FFFF) become U+FFFD, and a long run of leading
  // zeros must not overflow the number.
  const std::vector<Case> cases = {
      {R"( a="&lt;&gt;&amp;&quot;&apos;")", "<>&\"'"},
      {R"( a="&#65;&#x42;&#x63;&#xFF;")", "ABc\u00FF"},
      {R"( a="x&foo;y&a-b.c;&:x;")", "x&foo;y&a-b.c;&:x;"},
      {R"( a="&#0;&#xD800;&#x110000;")", "\uFFFD\uFFFD\uFFFD"},
      {R"( a="&#0000000000000000000000000000000000000065;")", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ran = runOn(c.text, xmlAttributeList);
    ASSERT_TRUE(ran.ok) << ran.error;
    ASSERT_EQ(ran.value.size(), 1u);
    EXPECT_EQ(ran.value[0].second, c.value);
  }
}

TEST(MarkupParserTest, ReportsBrokenAttributes) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  // Columns count from 1, so the "/" at offset 2 is column 3. Only a lower-case x introduces a
  // hexadecimal reference.
  const std::vector<Case> cases = {
      {" a/>", "(line 1, column 3):\nunexpected \"/\"\nexpecting space or \"=\""},
      {" a='1'", "(line 1, column 4):\nunexpected \"'\"\nexpecting space or \"\\\"\""},
      {" a=\"<\"", "(line 1, column 5):\nunexpected \"<\"\nexpecting \"&\", \"&#x\", \"&#\" or \"\\\"\""},
      {" a=\"&amp\"", "(line 1, column 9):\nunexpected \"\\\"\"\nexpecting \";\""},
      {" a=\"&#X41;\"", "(line 1, column 7):\nunexpected \"X\""},
      {" a=\"&#;\"", "(line 1, column 7):\nunexpected \";\""},
      {" a=\"& \"", "(line 1, column 6):\nunexpected \" \""},
      {" a=\"x", "(line 1, column 6):\nunexpected end of input\nexpecting \"&\", \"&#x\", \"&#\" or \"\\\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ran = runOn(c.text, xmlAttributeList);
    EXPECT_FALSE(ran.ok);
    // The leading blank has been read by the time each row fails, so the failure must be reported
    // as one that consumed input.
    EXPECT_TRUE(ran.consumed);
    EXPECT_EQ(ran.error, c.error);
  }
}

TEST(MarkupParserTest, ReadsEmptyElementsAndTags) {
  // The tail parser starts at the element name, after "<", and reads through "/>".
  const auto empty = runOn("pb n=\"2\" xml:id=\"p2\" />", emptyXmlElementTail);
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.value, (MarkupElement{"p2", types::Context{"pb", {{"n", "2"}}}}));

  // Here the name has already been read and is passed in; reading ends just past ">", at offset
  // 10, leaving "x" for the content.
  const auto start = runOn(" rend=\"b\">x", [](ParserState& s) { return xmlStartTagRest(s, "hi"); });
  ASSERT_TRUE(start.ok);
  EXPECT_EQ(start.value, (MarkupElement{std::nullopt, types::Context{"hi", {{"rend", "b"}}}}));
  EXPECT_EQ(start.pos, 10u);

  const auto end = runOn("</x:y>", xmlEndTagParser);
  ASSERT_TRUE(end.ok);
  EXPECT_EQ(end.value, "x:y");

  struct Case {
    std::string_view text;
    std::string error;
  };
  // "/>" is matched as one unit. In "x/ >" the offending blank is at column 3, yet the error
  // stands at column 2, where the unit began.
  const std::vector<Case> broken = {
      {"x/ >", "(line 1, column 2):\nunexpected \" \"\nexpecting \"/>\""},
      {"x", "(line 1, column 2):\nunexpected end of input\nexpecting space or \"/>\""},
      {"x>", "(line 1, column 2):\nunexpected \">\"\nexpecting space or \"/>\""},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(runOn(c.text, emptyXmlElementTail).error, c.error);
  }
  // The tag found comes first, the name that was open second.
  EXPECT_EQ(endTagMismatchText("b", "hi"), "</b>, expected </hi>");
}

}  // namespace
}  // namespace fendo::input
