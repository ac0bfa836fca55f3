// Tests of safe XML reading: canonical text, the white-space rule, writing
// content back as XML, and what the reader refuses to load or expand.
#include "utils/XmlRead.h"

#include <gtest/gtest.h>
#include <libxml/parserInternals.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fendo::utils {
namespace {

std::string reread(std::string_view xml, XmlReadOptions options = {}) {
  const auto parsed = parseXml(xml, options);
  if (!parsed.document) return "<no document>" + parsed.diagnosticsText();
  std::string out;
  appendXmlContent(out, parsed.document->root());
  return out;
}

struct RereadCase {
  std::string_view in, out;
};

/// Each input read with `options` and written back.
void expectRereads(std::span<const RereadCase> cases, const XmlReadOptions& options) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(reread(c.in, options), c.out);
  }
}

TEST(XmlRead, DeliversCanonicalContent) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"<a>Tom &amp; <hi>Jerry</hi> &gt; x<br></br></a>",
       "<a>Tom &amp; <hi>Jerry</hi> > x<br/></a>"},
      {"<a>a<![CDATA[<b>]]>c</a>", "<a>a&lt;b>c</a>"},
      {"<a>x<!-- note -->y</a>", "<a>xy</a>"},
      {"<a>&#62;&#x41;\"'</a>", "<a>>A\"'</a>"},
      {"<a><e a='x&#10;y&#9;z' b='q\"&apos;&lt;&gt;&amp;'/></a>",
       "<a><e a=\"x&#10;y&#9;z\" b=\"q&quot;&apos;&lt;&gt;&amp;\"/></a>"},
      {"<a><?pi some data?><?empty?></a>", "<a><?pi some data?><?empty?></a>"},
      {"<!DOCTYPE a [<!ENTITY e \"in <b>bold</b>\">]><a t=\"[&e;]\">&e;</a>", "<no document>"},
      {"<!DOCTYPE a [<!ENTITY e \"hello\">]><a t=\"[&e;]\">&e;!</a>",
       "<a t=\"[hello]\">hello!</a>"},
      {"<p:a xmlns:p=\"urn:x\" xmlns=\"urn:y\" k=\"1\"><p:b/></p:a>",
       "<p:a xmlns:p=\"urn:x\" xmlns=\"urn:y\" k=\"1\"><p:b/></p:a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string out = reread(c.in);
    if (c.out == "<no document>") {
      // An attribute value may not hold "<", even through an entity.
      EXPECT_TRUE(out.starts_with("<no document>"));
    } else {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(XmlRead, DropsWhiteSpaceByTheXmlSpaceRule) {
  const XmlReadOptions drop{.removeWhiteSpace = true};
  const RereadCase cases[] = {
      {"<a>\n  <b> x </b>\n  <c>  </c>\n</a>", "<a><b> x </b><c/></a>"},
      {"<a xml:space=\"preserve\"> <b> </b> <c>x</c> </a>",
       "<a xml:space=\"preserve\"> <b/> <c>x</c> </a>"},
      {"<a xml:space=\"preserve\"> <b xml:space=\"default\"> <c/> </b> </a>",
       "<a xml:space=\"preserve\"> <b xml:space=\"default\"><c/></b> </a>"},
      {"<a> <!-- c --> <b/></a>", "<a><b/></a>"},
  };
  expectRereads(cases, drop);
  EXPECT_EQ(reread("<a> <b/> </a>"), "<a> <b/> </a>");
}

TEST(XmlRead, MixedContentKeepsEveryTextAsWritten) {
  const XmlReadOptions notes{.removeWhiteSpace = true, .mixedContent = {"{urn:n}note", "plain"}};
  const RereadCase cases[] = {
      {"<r xmlns='urn:n'>\n <note><hi>Gott</hi> <hi>Welt</hi></note>\n</r>",
       "<r xmlns=\"urn:n\"><note><hi>Gott</hi> <hi>Welt</hi></note></r>"},
      {"<r xmlns='urn:n'><note> <b xml:space='default'> <i>x</i> </b> <c> </c> </note></r>",
       "<r xmlns=\"urn:n\"><note> <b xml:space=\"default\"> <i>x</i> </b> <c> </c> </note></r>"},
      {"<r><plain><a/> <!-- c --> <b/></plain> <other><a/> <b/></other></r>",
       "<r><plain><a/>  <b/></plain><other><a/><b/></other></r>"},
      // A note of white space alone is empty, as any such element.
      {"<r xmlns='urn:n'><note> \n </note></r>", "<r xmlns=\"urn:n\"><note/></r>"},
      // Only the namespace and local name match.
      {"<r><note> <a/> </note></r>", "<r><note><a/></note></r>"},
  };
  expectRereads(cases, notes);
}

/// `xml` read into a root that holds one text node, `text`.
void expectOneText(const std::string& xml, const std::string& text) {
  const auto parsed = parseXml(xml, {});
  ASSERT_TRUE(parsed.document);
  const xmlNode* only = parsed.document->root()->children;
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->next, nullptr);
  EXPECT_EQ(only->name, xmlStringText);
  EXPECT_EQ(nodeText(only), text);
}

TEST(XmlRead, JoinsTextAroundAnyNumberOfComments) {
  std::string xml = "<a>";
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    xml += "w" + std::to_string(i) + "<!-- c -->";
    text += "w" + std::to_string(i);
  }
  xml += "</a>";
  expectOneText(xml, text);
  // Kept comments keep the texts apart.
  EXPECT_EQ(reread("<a>x<!--c-->y<!--d--></a>", {.keepComments = true}),
            "<a>x<!--c-->y<!--d--></a>");
}

TEST(XmlRead, SubstitutesAnyNumberOfEntityReferencesIntoOneText) {
  // Each reference once made libxml2 copy all the text before it again.
  std::string xml = "<!DOCTYPE a [<!ENTITY e \"ein Wort \"><!ENTITY n \"[&e;]\">]><a>";
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    xml += i % 3 == 0 ? "&n;x" : "&e;";
    text += i % 3 == 0 ? "[ein Wort ]x" : "ein Wort ";
  }
  xml += "</a>";
  expectOneText(xml, text);

  const RereadCase cases[] = {
      {"<!DOCTYPE a [<!ENTITY e \"E\">]><a>x&e;<b>&e;y&e;</b>&e;<c/>&e;</a>",
       "<a>xE<b>EyE</b>E<c/>E</a>"},
      {"<!DOCTYPE a [<!ENTITY e \"1<i>2</i>3\">]><a>x&e;y&e;</a>", "<a>x1<i>2</i>3y1<i>2</i>3</a>"},
      {"<!DOCTYPE a [<!ENTITY e \" \">]><a>\n<b/>&e;<c/>&e;\n</a>", "<a><b/><c/></a>"},
      {"<!DOCTYPE a [<!ENTITY e \"E\">]><a t=\"&e;&e;\">&e;<!--c-->&e;</a>", "<a t=\"EE\">EE</a>"},
  };
  expectRereads(cases, {.removeWhiteSpace = true});
}

/// A document the reader refuses, with its diagnostics.
struct RefusedCase {
  std::string_view in;
  std::vector<std::string> diagnostics;
};

void expectRefused(std::span<const RefusedCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const auto parsed = parseXml(c.in, {}, "m.xml");
    EXPECT_FALSE(parsed.document);
    EXPECT_EQ(parsed.diagnostics, c.diagnostics);
  }
}

TEST(XmlRead, RefusesEntityReferencesItCannotSubstitute) {
  const RefusedCase cases[] = {
      {"<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file:///etc/hostname\">]>\n<r>Host &xxe; here</r>",
       {"m.xml:2: error: Entity 'xxe' not substituted",
        "m.xml: warning: external entity not loaded: file:///etc/hostname"}},
      {"<!DOCTYPE r [<!ENTITY e \"[&x;]\"><!ENTITY x SYSTEM \"x.txt\">]><r>a &e; b</r>",
       {"m.xml:1: error: Entity 'x' not substituted",
        "m.xml: warning: external entity not loaded: x.txt"}},
      {"<!DOCTYPE r SYSTEM \"r.dtd\"><r>Host\n&undefined; here</r>",
       {"m.xml:2: error: Entity 'undefined' not defined",
        "m.xml:2: error: Entity 'undefined' not substituted"}},
  };
  expectRefused(cases);
  // Entities the document declares itself are substituted as before, and an
  // external one that is declared but never used does no harm.
  EXPECT_EQ(reread("<!DOCTYPE r [<!ENTITY e \"E&#38;amp;\">]><r>a &e; b</r>"), "<r>a E&amp; b</r>");
  const auto unused =
      parseXml("<!DOCTYPE r [<!ENTITY x SYSTEM \"x.txt\">]><r>plain</r>", {}, "m.xml");
  EXPECT_TRUE(unused.document);
  EXPECT_EQ(unused.diagnostics, std::vector<std::string>{});
}

TEST(XmlRead, LocatesACharacterItCannotReadByByteLineAndColumn) {
  // Columns count characters from 1; a byte-order mark takes none.
  const RefusedCase cases[] = {
      {"<a>\n<b>x</b>\n  <c>x\n\nab\xFFy</c></a>",
       {"m.xml:5: error: Input is not proper UTF-8, indicate encoding ! Bytes: 0xFF 0x79 0x3C 0x2F "
        "(byte offset 23, column 3)"}},
      {"\xEF\xBB\xBF<a>\n<b>\xC3\xBC\xC3x</b></a>",
       {"m.xml:2: error: Input is not proper UTF-8, indicate encoding ! Bytes: 0xC3 0x78 0x3C 0x2F "
        "(byte offset 12, column 5)"}},
      {"<a>\n<b>x\x01y</b></a>", {"m.xml:2: error: PCDATA invalid Char value 1 (byte offset 8, column 5)"}},
      // inside an entity's text the place would be no place in the file
      {"<!DOCTYPE a [<!ENTITY e \"&#38;#1;\">]>\n<a>&e;</a>",
       {"m.xml:1: error: xmlParseCharRef: invalid xmlChar value 1",
        "m.xml:2: error: Entity 'e' failed to parse"}},
  };
  expectRefused(cases);
}

TEST(XmlRead, NamespaceErrorsRefuseTheDocumentOnlyWhenChecked) {
  const auto checked = parseXml("<a><p:b/></a>", {});
  EXPECT_FALSE(checked.document);
  ASSERT_FALSE(checked.diagnostics.empty());
  EXPECT_NE(checked.diagnostics[0].find("Namespace prefix p"), std::string::npos);
  EXPECT_TRUE(parseXml("<a><p:b/></a>", {.checkNamespaces = false}).document);
}

TEST(XmlRead, ReportsMalformedInputAsDiagnostics) {
  for (std::string_view bad : {"", "<a>", "<a></b>", "<a>&nbsp;</a>", "text", "<a/><b/>"}) {
    SCOPED_TRACE(bad);
    // Diagnostics are collected, never written to the console.
    ::testing::internal::CaptureStderr();
    const auto parsed = parseXml(bad, {}, "model.xml");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(parsed.document);
    ASSERT_FALSE(parsed.diagnostics.empty());
    EXPECT_TRUE(parsed.diagnostics[0].starts_with("model.xml"));
    EXPECT_EQ(parsed.diagnosticsText().back(), '\n');
  }
}

using XmlReadFiles = fendo::testing::TempDirTest;

// Outside XML must never make Fendo read other files into an edition.
TEST_F(XmlReadFiles, NeverLoadsExternalEntitiesOrDtds) {
  const std::string secret = writeFile("secret.txt", "SECRET-CONTENT");
  const std::string dtd = writeFile("evil.dtd", "<!ENTITY e \"SECRET-FROM-DTD\">");
  const std::string cases[] = {
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret + "\">]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret + "\">]><a>x&e;y</a>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + dtd + "\"> %p;]><a>&e;</a>",
      "<!DOCTYPE a SYSTEM \"" + dtd + "\"><a>&e;</a>",
      "<!DOCTYPE a SYSTEM \"" + dtd + "\"><a>x</a>",
      "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + secret +
          "\" parse=\"text\"/></a>",
  };
  for (const auto& xml : cases) {
    SCOPED_TRACE(xml);
    const auto parsed = parseXml(xml, {});
    if (parsed.document) {
      std::string out;
      appendXmlContent(out, parsed.document->root());
      EXPECT_EQ(out.find("SECRET"), std::string::npos) << out;
    }
    EXPECT_EQ(parsed.diagnosticsText().find("SECRET"), std::string::npos);
  }
}

TEST_F(XmlReadFiles, ReadsFilesAndReportsUnreadableOnes) {
  const std::string path = writeFile("m.xml", "<a>ü</a>");
  const auto parsed = readXmlFile(path, {});
  ASSERT_TRUE(parsed.document);
  EXPECT_EQ(nodeText(parsed.document->root()->children), "ü");

  const std::string fifo = (dir_ / "x.xml").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = (dir_ / "zero.xml").string();
  std::filesystem::create_symlink("/dev/zero", zero);
  struct Case {
    std::string path;
    std::string diagnostic;
  };
  const Case cases[] = {
      {(dir_ / "missing.xml").string(), "No such file or directory"},
      {dir_.string(), "not a regular file"},
      {fifo, "not a regular file"},
      {zero, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto failed = readXmlFile(c.path, {});
    EXPECT_FALSE(failed.document);
    EXPECT_EQ(failed.diagnostics,
              std::vector<std::string>{c.path + ": error: cannot read file: " + c.diagnostic});
  }
}

/// The declarations of entities l1 to l`levels`: l1 holds `bottom`, each
/// other one ten references to the one below.
std::string entityLadder(std::string_view bottom, int levels) {
  std::string declarations = "<!ENTITY l1 \"" + std::string(bottom) + "\">";
  for (int i = 2; i <= levels; ++i) {
    declarations += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) declarations += "&l" + std::to_string(i - 1) + ";";
    declarations += "\">";
  }
  return declarations;
}

TEST(XmlRead, BoundsEntityExpansionAndDepth) {
  const std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"ha\">" +
                             entityLadder("&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;", 10) +
                             "]><a>&l10;</a>";
  const auto expanded = parseXml(laughs, {});
  EXPECT_FALSE(expanded.document);
  EXPECT_FALSE(expanded.diagnostics.empty());

  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  const auto nested = parseXml(deep, {});
  EXPECT_FALSE(nested.document);
  EXPECT_FALSE(nested.diagnostics.empty());
}

/// Entities l0 to l9: l0 holds `bottom`, each other one ten references to
/// the one below, and `loop` also one to itself, first.
std::string loopedLadder(std::string_view bottom, int loop) {
  std::string declarations = "<!ENTITY l0 \"" + std::string(bottom) + "\">";
  for (int i = 1; i <= 9; ++i) {
    declarations += "<!ENTITY l" + std::to_string(i) + " \"";
    if (i == loop) declarations += "&l" + std::to_string(i) + ";";
    for (int k = 0; k < 10; ++k) declarations += "&l" + std::to_string(i - 1) + ";";
    declarations += "\">";
  }
  return declarations;
}

// Entities that nest and refer to themselves, or expand into nothing a
// billion times, once kept libxml2 busy for minutes before it refused them.
// The first reference that would loop, or take the document's expansion
// past its bound, refuses the document with that one report.
TEST(XmlRead, RefusesAnEntityLoopOrARunawayExpansionAtItsFirstReference) {
  // The reference names the entity it reaches, the message also the one that loops.
  const auto loop = [](std::string_view entity) {
    return "m.xml:1: error: Entity '" + std::string(entity) +
           "' not substituted: entity 'l8' refers to itself (an entity loop)";
  };
  const auto runaway = [](std::string_view entity, std::size_t size) {
    return "m.xml:1: error: Entity '" + std::string(entity) +
           "' not substituted: the entities would expand the document's " + std::to_string(size) +
           " bytes to more than 1000000 bytes";
  };
  const std::string inAttribute = "<!DOCTYPE r [" + loopedLadder("", 8) + "]><r a=\"&l8;&l9;\"/>";
  const std::string inContent = "<!DOCTYPE r [" + loopedLadder("", 8) + "]><r>&l9;</r>";
  const std::string inDefault =
      "<!DOCTYPE r [" + loopedLadder("", 8) + "<!ATTLIST r a CDATA \"&l9;\">]><r/>";
  const std::string intoNothing = "<!DOCTYPE r [" + loopedLadder("", 0) + "]><r a=\"&l9;\"/>";
  const std::string laughs = "<!DOCTYPE r [" + loopedLadder("ha", 0) + "]><r>&l9;</r>";
  std::string parameters = "<!DOCTYPE r [<!ENTITY % p0 \"\">";
  for (int i = 1; i <= 9; ++i) {
    parameters += "<!ENTITY % p" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) parameters += "&#37;p" + std::to_string(i - 1) + ";";
    parameters += "\">";
  }
  parameters += "%p9;]><r/>";
  const std::string indirect =
      "<!DOCTYPE r [<!ENTITY a \"x&b;\"><!ENTITY b \"<i>&c;</i>\"><!ENTITY c \"&a;\">]>\n"
      "<r>&c;</r>";
  // Within the bound, every reference counts: the one past it is refused.
  std::string many = "<!DOCTYPE r [<!ENTITY k \"" + std::string(1000, 'k') + "\">]><r>";
  for (int i = 0; i < 1001; ++i) many += "&k;";
  many += "</r>";
  const RefusedCase cases[] = {
      {inAttribute, {loop("l8")}},
      {inContent, {loop("l9")}},
      {inDefault, {loop("l9")}},
      {intoNothing, {runaway("l9", intoNothing.size())}},
      {laughs, {runaway("l9", laughs.size())}},
      {parameters, {runaway("%p9", parameters.size())}},
      {indirect,
       {"m.xml:2: error: Entity 'c' not substituted: entity 'c' refers to itself "
        "(an entity loop)"}},
      {many, {runaway("k", many.size())}},
  };
  expectRefused(cases);
}

// Entities in ordinary use read as before: nested ones, many references, a
// loop that no reference reaches, a reference in a comment of an entity.
TEST(XmlRead, ReadsEntitiesWithinTheBoundAsBefore) {
  const RereadCase cases[] = {
      {"<!DOCTYPE r [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;\"><!ENTITY c \"[&b;&b;]\">]>"
       "<r t=\"&c;\">&c;&b;</r>",
       "<r t=\"[xxxx]\">[xxxx]xx</r>"},
      {"<!DOCTYPE r [<!ENTITY s \"&s;\"><!ENTITY e \"E\">]><r>&e;</r>", "<r>E</r>"},
      {"<!DOCTYPE r [<!ENTITY e \"E<!--&e;-->\">]><r>&e;</r>", "<r>E</r>"},
      {"<!DOCTYPE r [<!ENTITY % d \"<!ENTITY e 'E'>\">%d;]><r>&e;</r>", "<r>E</r>"},
  };
  expectRereads(cases, {});
  // A reference to an undeclared entity below is reported as before.
  const RefusedCase undeclared[] = {
      {"<!DOCTYPE r [<!ENTITY e \"&u;\">]><r>&e;</r>",
       {"m.xml:1: error: Entity 'u' not defined", "m.xml:1: error: Entity 'e' failed to parse"}},
  };
  expectRefused(undeclared);
}

TEST(XmlRead, KeepsAHundredDiagnosticsAndStopsReadingABrokenDocument) {
  // Undeclared entities nested in entities that attribute values name: each
  // reference in the value once brought tens of thousands of the same errors.
  std::string broken =
      "<!DOCTYPE a [" + entityLadder("&u;&u;&u;&u;&u;&u;&u;&u;&u;&u;", 5) + "]><a b=\"";
  for (int i = 0; i < 200; ++i) broken += "&l5;";
  broken += "\"/>";
  const auto refused = parseXml(broken, {}, "m.xml");
  EXPECT_FALSE(refused.document);
  ASSERT_EQ(refused.diagnostics.size(), 101U);
  EXPECT_EQ(refused.diagnostics.front(), "m.xml:1: error: Entity 'u' not defined");
  EXPECT_EQ(refused.diagnostics.back(),
            "m.xml: error: too many errors and warnings; the rest are left out");

  // A document that is well-formed is read whole, however many diagnostics it brings.
  std::string prefixes = "<a>";
  for (int i = 0; i < 150; ++i) prefixes += "<x:b>" + std::to_string(i) + "</x:b>";
  prefixes += "</a>";
  const auto read = parseXml(prefixes, {.checkNamespaces = false}, "m.xml");
  ASSERT_TRUE(read.document);
  EXPECT_EQ(nodeText(read.document->root()->last->children), "149");
  EXPECT_EQ(read.diagnostics.size(), 101U);
}

// An unknown encoding, broken markup and stray bytes: the hundredth
// diagnostic came while an encoding error was reported, and halting the
// parser there made libxml2 read freed input.
TEST(XmlRead, StopsABrokenDocumentSafelyWhileAnEncodingErrorIsReported) {
  const std::string path = std::string(FENDO_TEST_DATA) + "/xml/encoding-error-with-many-diagnostics.xml";
  const auto refused = readXmlFile(path, {});
  EXPECT_FALSE(refused.document);
  ASSERT_EQ(refused.diagnostics.size(), 101U);
  EXPECT_EQ(refused.diagnostics.back(), path + ": error: too many errors and warnings; the rest are left out");
}

TEST(XmlRead, TellsWellFormedContentInItsPlace) {
  const XmlContentContext context{{{"t", "urn:t"}}, {"t:doc", "t:list", "t:note"}};
  struct Case {
    std::string_view text;
    bool fits;
  };
  const Case cases[] = {
      {"", true},
      {"plain text", true},
      {"see <hi rend=\"italic\">this</hi> &amp; more", true},
      {"<a/><b>x</b>", true},
      {"&lt;&gt;&amp;&apos;&quot; &#65;&#x42;", true},
      {"<t:hi xml:lang=\"de\">Es</t:hi>", true},            // prefixes the context binds
      {"<p:hi xmlns:p=\"urn:p\">Es</p:hi>", true},          // and one the note binds itself
      {"<!-- a comment --><?pi data?><![CDATA[a < b]]>", true},
      {"Tom & Jerry", false},
      {"a < b", false},
      {"<hi>open", false},
      {"close</hi>", false},
      {"<a></b>", false},
      {"<a x=\"1\" x=\"2\"/>", false},
      {"&nbsp;", false},                                    // no DTD declares it
      {"&#0;", false},
      {"&#x1;", false},
      {"a ]]> b", false},
      {"a \x01 b", false},
      {"caf\xC3", false},                                   // not UTF-8
      {"<p:hi>Es</p:hi>", false},                           // a prefix nothing binds
      {"<hi p:rend=\"x\">Es</hi>", false},
      {"<a:b:c/>", false},
      {"<?xml version=\"1.0\"?>", false},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]>&e;", false},
      // Content that leaves its element and comes back is well-formed as a
      // whole but not in its place.
      {"</t:note><t:note>", false},
      {"x</t:note></t:list><t:list><t:note>y", false},
      {"</t:note></t:list></t:doc><t:doc><t:list><t:note>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(isWellFormedContentIn(c.text, context), c.fits);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  // Without the context's declaration its prefix is unbound.
  EXPECT_FALSE(isWellFormedContentIn("<t:hi/>", {{}, {"note"}}));
  EXPECT_TRUE(isWellFormedContentIn("<t:hi/>", {{{"t", "urn:t"}}, {"note"}}));
}

TEST(XmlRead, ContentWithAnIdIsRefusedWhereTheContextAsks) {
  const XmlContentContext plain{{}, {"doc", "note"}};
  const XmlContentContext refusing{{}, {"doc", "note"}, true};
  struct Case {
    std::string_view text;
    bool refused;
  };
  const Case cases[] = {
      {R"(<hi xml:id="a">x</hi>)", true},
      {R"(a <hi><b><c xml:id="a"/></b></hi> b)", true},
      {R"(<hi/><b xml:id="1 no name"/>)", true},
      {R"(<x:hi xmlns:x="http://www.w3.org/XML/1998/namespace"/>)",
       false},  // not well-formed at all
      // An id in no namespace, as a document writes on unprefixed elements.
      {R"(<hi id="a" xml:lang="de" xml:space="preserve">x</hi>)", true},
      {R"(a <hi><b><c id="a"/></b></hi> b)", true},
      {R"(<hi xmlns="urn:d" id="a"/>)", true},
      {R"(<p:hi xmlns:p="urn:p" id="a"/>)", true},
      {R"(<hi xml:lang="de" ID="a" xid="b" idx="c">x</hi>)", false},
      {R"(<hi p:id="a" xmlns:p="urn:p"/>)", false},
      {R"(xml:id="a" as text)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isWellFormedContentIn(c.text, refusing),
              !c.refused && isWellFormedContentIn(c.text, plain));
  }
  EXPECT_TRUE(isWellFormedContentIn(R"(<hi xml:id="a">x</hi>)", plain));
  EXPECT_TRUE(isWellFormedContentIn(R"(<hi id="a">x</hi>)", plain));
}

TEST(XmlRead, BoundsTheDepthOfContentWithItsPlace) {
  // libxml2 reads no document deeper than 257 elements; the context counts.
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  const XmlContentContext one{{}, {"n"}};
  const XmlContentContext six{{}, {"a", "b", "c", "d", "e", "n"}};
  EXPECT_TRUE(isWellFormedContentIn(nested(256), one));
  EXPECT_FALSE(isWellFormedContentIn(nested(257), one));
  EXPECT_TRUE(isWellFormedContentIn(nested(251), six));
  EXPECT_FALSE(isWellFormedContentIn(nested(252), six));
  EXPECT_FALSE(isWellFormedContentIn(nested(100000), one));
  std::string open;
  for (int i = 0; i < 100000; ++i) open += "<a>";
  EXPECT_FALSE(isWellFormedContentIn(open, one));
}

TEST(XmlRead, NodeHelpers) {
  const auto parsed = parseXml("<p:a xmlns:p=\"urn:x\" p:k=\"1\" k=\"2\"><b/></p:a>", {});
  ASSERT_TRUE(parsed.document);
  const xmlNode* root = parsed.document->root();
  EXPECT_EQ(qualifiedName(root), "p:a");
  EXPECT_EQ(clarkName(root), "{urn:x}a");
  EXPECT_EQ(namespaceUri(root), "urn:x");
  EXPECT_EQ(localName(root), "a");
  EXPECT_EQ(attributeByQualifiedName(root, "p:k"), std::optional<std::string>("1"));
  EXPECT_EQ(attributeByQualifiedName(root, "k"), std::optional<std::string>("2"));
  EXPECT_EQ(attributeByQualifiedName(root, "x"), std::nullopt);
  EXPECT_EQ(clarkName(root->children), "b");
}

}  // namespace
}  // namespace fendo::utils
