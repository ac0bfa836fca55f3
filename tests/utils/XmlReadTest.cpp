// Tests of safe XML reading: canonical text, the white-space rule, writing
// content back as XML, and what the reader refuses to load or expand.
#include "utils/XmlRead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

TEST(XmlRead, DeliversCanonicalContent) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"<a>Tom &amp; <hi>Jerry</hi> &gt; x<br></br></a>", "<a>Tom &amp; <hi>Jerry</hi> > x<br/></a>"},
      {"<a>a<![CDATA[<b>]]>c</a>", "<a>a&lt;b>c</a>"},
      {"<a>x<!-- note -->y</a>", "<a>xy</a>"},
      {"<a>&#62;&#x41;\"'</a>", "<a>>A\"'</a>"},
      {"<a><e a='x&#10;y&#9;z' b='q\"&apos;&lt;&gt;&amp;'/></a>",
       "<a><e a=\"x&#10;y&#9;z\" b=\"q&quot;&apos;&lt;&gt;&amp;\"/></a>"},
      {"<a><?pi some data?><?empty?></a>", "<a><?pi some data?><?empty?></a>"},
      {"<!DOCTYPE a [<!ENTITY e \"in <b>bold</b>\">]><a t=\"[&e;]\">&e;</a>", "<no document>"},
      {"<!DOCTYPE a [<!ENTITY e \"hello\">]><a t=\"[&e;]\">&e;!</a>", "<a t=\"[hello]\">hello!</a>"},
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
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"<a>\n  <b> x </b>\n  <c>  </c>\n</a>", "<a><b> x </b><c/></a>"},
      {"<a xml:space=\"preserve\"> <b> </b> <c>x</c> </a>",
       "<a xml:space=\"preserve\"> <b/> <c>x</c> </a>"},
      {"<a xml:space=\"preserve\"> <b xml:space=\"default\"> <c/> </b> </a>",
       "<a xml:space=\"preserve\"> <b xml:space=\"default\"><c/></b> </a>"},
      {"<a> <!-- c --> <b/></a>", "<a><b/></a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(reread(c.in, drop), c.out);
  }
  EXPECT_EQ(reread("<a> <b/> </a>"), "<a> <b/> </a>");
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

  for (const std::string& bad : {(dir_ / "missing.xml").string(), dir_.string()}) {
    const auto failed = readXmlFile(bad, {});
    EXPECT_FALSE(failed.document);
    ASSERT_EQ(failed.diagnostics.size(), 1U);
    EXPECT_TRUE(failed.diagnostics[0].starts_with(bad + ": error: cannot read file")) << failed.diagnostics[0];
  }
}

TEST(XmlRead, BoundsEntityExpansionAndDepth) {
  std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"ha\">";
  for (int i = 1; i <= 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><a>&l10;</a>";
  const auto expanded = parseXml(laughs, {});
  EXPECT_FALSE(expanded.document);
  EXPECT_FALSE(expanded.diagnostics.empty());

  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  const auto nested = parseXml(deep, {});
  EXPECT_FALSE(nested.document);
  EXPECT_FALSE(nested.diagnostics.empty());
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
