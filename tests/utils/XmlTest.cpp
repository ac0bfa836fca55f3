// Tests of XML writing: escaping, elements, attributes, milestones, the TEI
// header, and the well-formedness of outside text written into them.
#include "utils/Xml.h"

#include <gtest/gtest.h>

#include <string>

#include "utils/Utils.h"
#include "utils/XmlRead.h"

namespace fendo::utils {
namespace {

TEST(EscapeForXml, ReplacesTheFiveCharactersOnly) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text äöü", "plain text äöü"},
      {"&><'\"", "&amp;&gt;&lt;&apos;&quot;"},
      {"&&", "&amp;&amp;"},
      {"&lt;", "&amp;lt;"},
      {"\tä<\nß", "\tä&lt;\nß"},
      {"\x01", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(escapeForXml(c.in), c.out);
  }
}

// XML 1.0 forbids these characters anywhere in a document, so every writer
// puts U+FFFD in their place.
TEST(XmlText, ForbiddenCharactersBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {std::string("a\0b", 3), "a" + fffd + "b"},
      {"\x01\x08\x0B\x0C\x0E\x1F", fffd + fffd + fffd + fffd + fffd + fffd},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},
      // Neighbours of the forbidden ones stay: U+FFFD, U+FFFC, U+FEFF, U+10000.
      {"\xEF\xBF\xBD\xEF\xBF\xBC\xEF\xBB\xBF\xF0\x90\x80\x80\xEF", "\xEF\xBF\xBD\xEF\xBF\xBC\xEF\xBB\xBF\xF0\x90\x80\x80\xEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(escapeForXml(c.in), c.out);
    EXPECT_EQ(wellFormedContent(c.in), c.out);
    EXPECT_EQ(wellFormedAttValue(c.in), c.out);
  }
  // A model name with a control character from a YAML escape.
  const auto parsed = parseXml(minimalTeiHeader("Book\x01", "r\x1F"), {.checkNamespaces = false});
  ASSERT_TRUE(parsed.document) << parsed.diagnosticsText();
  EXPECT_EQ(minimalTeiHeader("Book\x01", std::nullopt),
            minimalTeiHeader("Book" + fffd, std::nullopt));
}

TEST(XmlElements, GoldenForms) {
  EXPECT_EQ(inXmlTag("p", ""), "<p></p>");
  EXPECT_EQ(inXmlTag("", "x"), "<>x</>");
  EXPECT_EQ(inXmlTag("seg", inXmlTag("hi", "a")), "<seg><hi>a</hi></seg>");

  EXPECT_EQ(formatAtt("n", "1"), "n=\"1\"");
  EXPECT_EQ(formatAtt("", "v"), "=\"v\"");
  EXPECT_EQ(formatAtt("n", ""), "n=\"\"");
  EXPECT_EQ(formatAtts({}), "");
  EXPECT_EQ(formatAtts({{"a", "1"}}), "a=\"1\"");
  EXPECT_EQ(formatAtts({{"a", "1"}, {"b", "2"}, {"a", "3"}}), "a=\"1\" b=\"2\" a=\"3\"");

  EXPECT_EQ(inXmlTagWithAtts("rdg", {}, "x"), "<rdg >x</rdg>");
  EXPECT_EQ(inXmlTagWithAtts("rdg", {{"wit", "#A"}}, ""), "<rdg wit=\"#A\"></rdg>");
  EXPECT_EQ(xmlMilestoneWithAtts("anchor", {}), "<anchor />");
  EXPECT_EQ(xmlMilestoneWithAtts("tei:variantEncoding",
                                 {{"method", "double-end-point"}, {"location", "external"}}),
            "<tei:variantEncoding method=\"double-end-point\" location=\"external\"/>");
  EXPECT_EQ(inXmlTagWithAtts("tei:variantEncoding",
                             {{"method", "double-end-point"}, {"location", "external"}}, ""),
            "<tei:variantEncoding method=\"double-end-point\" "
            "location=\"external\"></tei:variantEncoding>");
}

// Outside text must not break the document; already well-formed text, such as
// what escapeForXml gives, is written byte for byte as before.
TEST(XmlWellFormed, KeepsWellFormedTextAndMendsTheRest) {
  struct Case {
    std::string_view in, content, attValue;
  };
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"&amp;&lt;&gt;&apos;&quot;&#60;&#x3c;&#x1F600;", "&amp;&lt;&gt;&apos;&quot;&#60;&#x3c;&#x1F600;",
       "&amp;&lt;&gt;&apos;&quot;&#60;&#x3c;&#x1F600;"},
      {"Tom & Jerry", "Tom &amp; Jerry", "Tom &amp; Jerry"},
      {"a<b>c", "a&lt;b>c", "a&lt;b>c"},
      {"say \"hi\" 'x'", "say \"hi\" 'x'", "say &quot;hi&quot; 'x'"},
      {"&nbsp; &#0; &#xD800; &#X41; &#; &#x; &amp", "&amp;nbsp; &amp;#0; &amp;#xD800; &amp;#X41; &amp;#; &amp;#x; &amp;amp",
       "&amp;nbsp; &amp;#0; &amp;#xD800; &amp;#X41; &amp;#; &amp;#x; &amp;amp"},
      {"&#99999999999;", "&amp;#99999999999;", "&amp;#99999999999;"},
      // Past ten hexadecimal digits the leading zeros go; decimal ones stay.
      {"&#x000000000D;&#x0000000000d;", "&#x000000000D;&#xd;", "&#x000000000D;&#xd;"},
      {"a&#x000000000000000000001F600;b", "a&#x1F600;b", "a&#x1F600;b"},
      {"&#0000000000000000000065;", "&#0000000000000000000065;", "&#0000000000000000000065;"},
      {"a]]>b", "a]]&gt;b", "a]]>b"},
      // Parsers turn raw tabs and line breaks in values into blanks.
      {"a\tb\nc\r", "a\tb\nc\r", "a&#9;b&#10;c&#13;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(wellFormedContent(c.in), c.content);
    EXPECT_EQ(wellFormedAttValue(c.in), c.attValue);
  }
  const std::string escaped = escapeForXml("<&>'\"");
  EXPECT_EQ(formatAtt("n", escaped), "n=\"" + escaped + "\"");
  EXPECT_EQ(formatAtt("n", "a\"b<c&d"), "n=\"a&quot;b&lt;c&amp;d\"");
}

// libxml2 refuses a hexadecimal character reference whose letter digit comes
// past the tenth digit; what is written reads with any number of zeros.
TEST(XmlWellFormed, CharacterReferencesWithLeadingZerosRead) {
  for (const std::string_view digits : {"d", "D", "e9", "fffd", "1f600", "10FFFF", "ABCDE"}) {
    for (std::size_t zeros = 0; zeros <= 40; ++zeros) {
      const std::string reference = "&#x" + std::string(zeros, '0') + std::string(digits) + ";";
      SCOPED_TRACE(reference);
      const std::string content = wellFormedContent(reference);
      EXPECT_EQ(content, zeros + digits.size() > 10 ? "&#x" + std::string(digits) + ";" : reference);
      const std::string document =
          "<a b=\"" + wellFormedAttValue(reference) + "\">" + content + "</a>";
      EXPECT_TRUE(parseXml(document, {}, "reference").document) << document;
    }
  }
}

TEST(XmlWellFormed, MarkupGetsReferencesThatLibxmlReads) {
  struct Case {
    std::string_view markup, readable;
  };
  const Case cases[] = {
      {R"(<hi n="&#x0000000000c4;">&#x0000000000e9; &#x000000000D; &#0000000000000065;</hi>)",
       R"(<hi n="&#xc4;">&#xe9; &#x000000000D; &#0000000000000065;</hi>)"},
      // No references are read in these, so their text stays.
      {"<!-- &#x0000000000e9; --><![CDATA[&#x0000000000e9;]]><?pi &#x0000000000e9;?>&#x0000000000e9;",
       "<!-- &#x0000000000e9; --><![CDATA[&#x0000000000e9;]]><?pi &#x0000000000e9;?>&#xe9;"},
      // Nothing closes the comment: nothing after it is a reference.
      {"&#x0000000000e9;<!-- &#x0000000000e9;", "&#xe9;<!-- &#x0000000000e9;"},
      {"&#x00000000000000000000000000;&nbsp;&#x0000000000e9", "&#x00000000000000000000000000;&nbsp;&#x0000000000e9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    EXPECT_EQ(withReadableReferences(c.markup), c.readable);
  }
}

constexpr std::string_view kHeaderHead = "<tei:teiHeader><tei:fileDesc><tei:title>";
std::string headerAfterTitle() {
  return "</tei:title><tei:publicationStmt><div>This file was generated automatically by Fendo, "
         "version " +
         std::string(fendoVersion) + "</div><div>" + std::string(teiCopyrightStatement) + "</div>";
}
constexpr std::string_view kHeaderTail =
    "</tei:publicationStmt></tei:fileDesc><tei:encodingDesc><tei:variantEncoding "
    "method=\"double-end-point\" location=\"external\"></tei:variantEncoding>"
    "</tei:encodingDesc></tei:teiHeader>";

TEST(MinimalTeiHeader, GoldenWithAndWithoutRevision) {
  struct Case {
    std::string_view title;
    std::optional<std::string> revision;
    std::string titleOut, revisionPiece;
  };
  const Case cases[] = {
      {"Book 1", std::nullopt, "Book 1", ""},
      {"Book 1", "0123abc", "Book 1", "<div>Based on Git revision 0123abc</div>"},
      {"", "", "", "<div>Based on Git revision </div>"},
      {"  padded  ", std::nullopt, "  padded  ", ""},
      {"Tom &amp; Jerry", std::nullopt, "Tom &amp; Jerry", ""},
      // Outside text that would break the document is escaped.
      {"Tom & <Jerry>", "a&b<c", "Tom &amp; &lt;Jerry>", "<div>Based on Git revision a&amp;b&lt;c</div>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string expected = std::string(kHeaderHead) + c.titleOut + headerAfterTitle() +
                                 c.revisionPiece + std::string(kHeaderTail);
    EXPECT_EQ(minimalTeiHeader(c.title, c.revision), expected);
  }
  const std::string header = minimalTeiHeader("T", std::nullopt);
  EXPECT_EQ(header.find('\n'), std::string::npos);
  EXPECT_EQ(header.find("Based on Git revision"), std::string::npos);
}

}  // namespace
}  // namespace fendo::utils
