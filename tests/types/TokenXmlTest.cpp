// Tests of the TEI XML of numbered tokens and structures.
#include "types/TokenXml.h"

#include <gtest/gtest.h>

#include <random>

#include "utils/XmlRead.h"

namespace fendo::types {
namespace {

// Checked while compiling: a single token and a list of structures must both satisfy ToXml, so
// losing either conversion breaks the build, not just a test.
static_assert(ToXml<IdTok> && ToXml<std::vector<IdStruct>>);

// The second member, the enclosing contexts, starts empty; EveryTokenKind fills it later to show
// that it does not change the output.
IdAnnotation ann(std::string id) { return {std::move(id), {}}; }

// The first field of W is the reading with a "T" in front, so it differs from the reading. The
// expected XML holds "vnd", never "Tvnd", which catches a writer that takes the wrong field.
IdTok word(std::string id, std::string reading, std::optional<std::string> norm = std::nullopt,
           std::optional<Remark> mark = std::nullopt) {
  return wordTok(ann(std::move(id)), W{"T" + reading, reading, std::move(norm), mark});
}
IdTok pc(std::string id, std::string text) { return pcTok(ann(std::move(id)), Pc{std::move(text)}); }
// Builds an element token without children, while xml() below builds a range around child
// structures. Both are written with a start and an end tag, even when nothing stands between them.
IdTok element(std::string id, std::string name, std::map<std::string, std::string> atts = {}) {
  return xmlTok(ann(std::move(id)), Context{std::move(name), std::move(atts)});
}
IdRange xml(std::string id, std::string name, std::map<std::string, std::string> atts,
            std::vector<IdStruct> children) {
  return xmlRange(ann(std::move(id)), Context{std::move(name), std::move(atts)},
                  std::move(children));
}

TEST(TokenXml, WordsByNormalFormAndMark) {
  struct Case {
    std::optional<std::string> norm;
    std::optional<Remark> mark;
    std::string_view expected;
  };
  // The presence of a normal form decides on tei:choice, not its value: "vnd" for the reading
  // "vnd" and even "" still give orig and reg. A mark wraps the reading only, so with both present
  // it sits inside tei:orig and leaves tei:reg bare.
  const Case cases[] = {
      {std::nullopt, std::nullopt, R"(<tei:w xml:id="A-0-3">vnd</tei:w>)"},
      {std::nullopt, Remark::Sic, R"(<tei:w xml:id="A-0-3"><sic>vnd</sic></tei:w>)"},
      {std::nullopt, Remark::Unclear, R"(<tei:w xml:id="A-0-3"><unclear>vnd</unclear></tei:w>)"},
      {std::nullopt, Remark::Corrupt, R"(<tei:w xml:id="A-0-3"><corr>vnd</corr></tei:w>)"},
      {"und", std::nullopt,
       R"(<tei:w xml:id="A-0-3"><tei:choice><tei:orig>vnd</tei:orig><tei:reg>und</tei:reg></tei:choice></tei:w>)"},
      {"und", Remark::Sic,
       R"(<tei:w xml:id="A-0-3"><tei:choice><tei:orig><sic>vnd</sic></tei:orig><tei:reg>und</tei:reg></tei:choice></tei:w>)"},
      {"und", Remark::Corrupt,
       R"(<tei:w xml:id="A-0-3"><tei:choice><tei:orig><corr>vnd</corr></tei:orig><tei:reg>und</tei:reg></tei:choice></tei:w>)"},
      {"vnd", std::nullopt,
       R"(<tei:w xml:id="A-0-3"><tei:choice><tei:orig>vnd</tei:orig><tei:reg>vnd</tei:reg></tei:choice></tei:w>)"},
      {"", std::nullopt,
       R"(<tei:w xml:id="A-0-3"><tei:choice><tei:orig>vnd</tei:orig><tei:reg></tei:reg></tei:choice></tei:w>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(idTokenToXml(word("A-0-3", "vnd", c.norm, c.mark)), c.expected);
  }
  // An empty reading still yields its element and, with a mark, an empty mark element; nothing is
  // left out for being empty.
  EXPECT_EQ(idTokenToXml(word("w", "")), R"(<tei:w xml:id="w"></tei:w>)");
  EXPECT_EQ(idTokenToXml(word("w", "", "", Remark::Unclear)),
            R"(<tei:w xml:id="w"><tei:choice><tei:orig><unclear></unclear></tei:orig><tei:reg></tei:reg></tei:choice></tei:w>)");
}

TEST(TokenXml, PunctuationCarriesItsJoin) {
  struct Case {
    std::string_view id, text, expected;
  };
  // The join attribute is written only for a mark that has a direction: "," gets left, while the
  // dash, the apostrophe, "..." and the empty text get no attribute at all. An empty identifier is
  // still written as an empty xml:id. Here quotes and ">" are escaped, unlike in the word texts of
  // EveryTokenKind, which keep them as they are.
  const Case cases[] = {
      {"A-0-2p1", ",", R"(<tei:pc xml:id="A-0-2p1" join="left">,</tei:pc>)"},
      {"A-1-0p1", "(", R"(<tei:pc xml:id="A-1-0p1" join="right">(</tei:pc>)"},
      {"A-1-0p2", "\u00BB", "<tei:pc xml:id=\"A-1-0p2\" join=\"right\">\u00BB</tei:pc>"},
      {"A-0-3p1", "\u2013", "<tei:pc xml:id=\"A-0-3p1\">\u2013</tei:pc>"},
      {"A-0-3p2", "'", R"(<tei:pc xml:id="A-0-3p2">&apos;</tei:pc>)"},
      {"A-0-1p1", "", R"(<tei:pc xml:id="A-0-1p1"></tei:pc>)"},
      {"A-0-1p1", "...", R"(<tei:pc xml:id="A-0-1p1">...</tei:pc>)"},
      {"", "&<>\"", R"(<tei:pc xml:id="">&amp;&lt;&gt;&quot;</tei:pc>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(idTokenToXml(pc(std::string(c.id), std::string(c.text))), c.expected);
  }
}

TEST(TokenXml, EveryTokenKind) {
  struct Case {
    IdTok tok;
    std::string_view expected;
  };
  // An element with a colon in its name carries its identifier as xml:id, one without as id;
  // anchors and to-dos use id. The other attributes follow in the order of std::map, by bytes, so
  // "extent" precedes "reason" and "Rend" precedes "n". Tabs and line breaks in a comment become
  // character references, because an XML parser would turn the literal characters into blanks. A
  // comment holding "&amp;" has its ampersand escaped again, whereas a word text holding it is
  // written unchanged.
  const Case cases[] = {
      {anchorTok(ann("A-0-3")), R"(<anchor id="A-0-3"/>)"},
      // A to-do mark keeps its identifier also without a comment.
      {todoTok(ann("A-o2"), Todo{}), R"(<todo id="A-o2"/>)"},
      {todoTok(ann("A-o2"), Todo{""}), R"(<todo id="A-o2" comment=""/>)"},
      {todoTok(ann("A-o2"), Todo{R"(a<b & "c")"}),
       R"(<todo id="A-o2" comment="a&lt;b &amp; &quot;c&quot;"/>)"},
      {todoTok(ann("A-o2"), Todo{"check\tthis\nline &amp;"}),
       R"(<todo id="A-o2" comment="check&#9;this&#10;line &amp;amp;"/>)"},
      {element("A-o4", "lb", {{"n", "5"}}), R"(<lb id="A-o4" n="5"></lb>)"},
      {element("A-o5", "pb"), R"(<pb id="A-o5"></pb>)"},
      {element("A-o1", "tei:gap", {{"reason", "illegible"}, {"extent", "2"}}),
       R"(<tei:gap xml:id="A-o1" extent="2" reason="illegible"></tei:gap>)"},
      {element("x", ":a", {{"Rend", "b"}, {"n", "1"}}), R"(<:a xml:id="x" Rend="b" n="1"></:a>)"},
      {element("x", "hi", {{"rend", "a&b<c\"d"}}), R"(<hi id="x" rend="a&amp;b&lt;c&quot;d"></hi>)"},
      // Texts from the transcription are kept well-formed.
      {word("w&\"", "a&b<c>\"'", "x<y"),
       R"(<tei:w xml:id="w&amp;&quot;"><tei:choice><tei:orig>a&amp;b&lt;c>"'</tei:orig><tei:reg>x&lt;y</tei:reg></tei:choice></tei:w>)"},
      {word("w", "&amp;\x01\xEF\xBF\xBF"), "<tei:w xml:id=\"w\">&amp;\xEF\xBF\xBD\xEF\xBF\xBD</tei:w>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(idTokenToXml(c.tok), c.expected);
    // The enclosing contexts play no part.
    IdTok inside = c.tok;
    // The copy differs from the token only in its enclosing context, so the same expected text
    // must come out again.
    inside.ann.second = {Context{"hi", {{"rend", "i"}}}};
    EXPECT_EQ(idTokenToXml(inside), c.expected);
  }
}

// The identifier stands once, namespace declarations would rebind the
// edition's prefixes, and undeclared prefixes are written but warned of.
TEST(TokenXml, ElementNamesAndAttributesThatCannotStandAsWrittenAreReported) {
  // The tails of the two kinds of message are kept here, so the cases below spell out only the
  // element or attribute that is named in front of them.
  const std::string undeclared =
      ": the edition declares no prefix but tei and xml, so it is not namespace-well-formed";
  const std::string unqualified =
      " is not a name of XML namespaces (one colon at most, a name on either side): no "
      "namespace-aware reader could "
      "read the edition, so it is not written";
  // Errors default to none, so a case lists them only if it expects some. An element with a
  // malformed name is put under errors alone, without a second warning about its prefix, as
  // "my:1b" shows.
  struct Case {
    IdStruct s;
    std::string_view expected;
    std::vector<std::string> warnings;
    std::vector<std::string> errors = {};
  };
  // Only an attribute of the same name as the identifier is a duplicate: seg writes id, so a given
  // "id" is dropped but "xml:id" stays. Declarations are "xmlns" itself or names beginning
  // "xmlns:", so "xmlnsx" passes as an ordinary attribute. With "my:rend", "tei:rend" and
  // "xml:lang" on one element, just the first gives a warning.
  const Case cases[] = {
      {element("p2", "seg", {{"id", "p1"}, {"n", "1"}}),
       R"(<seg id="p2" n="1"></seg>)",
       {R"(Duplicate attribute id in element seg: the identifier "p2" is written, the value "p1" is dropped)"}},
      {xml("p2", "tei:seg", {{"xml:id", "p1"}}, {word("w", "a")}),
       R"(<tei:seg xml:id="p2"><tei:w xml:id="w">a</tei:w></tei:seg>)",
       {R"(Duplicate attribute xml:id in element tei:seg: the identifier "p2" is written, the value "p1" is dropped)"}},
      // The other identifier attribute is no duplicate.
      {element("p1", "seg", {{"xml:id", "p2"}}), R"(<seg id="p1" xml:id="p2"></seg>)", {}},
      {element("p", "pb", {{"n", "1"}, {"xmlns", "urn:a"}}),
       R"(<pb id="p" n="1"></pb>)",
       {R"(Namespace declaration xmlns in element pb: the value "urn:a" is dropped, the edition declares its namespaces itself)"}},
      {xml("p", "tei:seg", {{"xmlns:tei", "urn:b"}}, {word("w", "a")}),
       R"(<tei:seg xml:id="p"><tei:w xml:id="w">a</tei:w></tei:seg>)",
       {R"(Namespace declaration xmlns:tei in element tei:seg: the value "urn:b" is dropped, the edition declares its namespaces itself)"}},
      {element("p", "my:pb", {{"n", "1"}}),
       R"(<my:pb xml:id="p" n="1"></my:pb>)",
       {"Element my:pb" + undeclared}},
      {element("p", "hi",
               {{"my:rend", "i"}, {"tei:rend", "b"}, {"xml:lang", "de"}, {"xmlnsx", "c"}}),
       R"(<hi id="p" my:rend="i" tei:rend="b" xml:lang="de" xmlnsx="c"></hi>)",
       {"Attribute my:rend in element hi" + undeclared}},
      {element("p", "xml:pb"), R"(<xml:pb xml:id="p"></xml:pb>)", {}},
      // A name that is not a prefix and a local name, each beginning a name,
      // is an error: namespace-aware readers cannot read it (libxml2 stops at
      // "xml:idpe:2d").
      {element("p", ":pb"), R"(<:pb xml:id="p"></:pb>)", {}, {"Element :pb" + unqualified}},
      {element("p", "tei:"), R"(<tei: xml:id="p"></tei:>)", {}, {"Element tei:" + unqualified}},
      {element("p", "tei:a:b"),
       R"(<tei:a:b xml:id="p"></tei:a:b>)",
       {},
       {"Element tei:a:b" + unqualified}},
      {element("p", "my:1b"), R"(<my:1b xml:id="p"></my:1b>)", {}, {"Element my:1b" + unqualified}},
      {element("p", "seg", {{"pe", "a"}, {"xml:idpe:2d", "s1"}}),
       R"(<seg id="p" pe="a" xml:idpe:2d="s1"></seg>)",
       {},
       {"Attribute xml:idpe:2d in element seg" + unqualified}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string out;
    XmlReport report;
    // The text is appended and the messages are collected, so each case needs a fresh string and
    // report. Even for the errors the element is expected in the text; the problem itself shows
    // only in the report.
    appendStructsXml(out, {c.s}, report);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(report.warnings, c.warnings);
    EXPECT_EQ(report.errors, c.errors);
  }
}

TEST(TokenXml, StructuresWriteTokensAdditionsAndElementsOnly) {
  // Shared by the deletions, additions and paragraphs below. "A-o9" stands in no expected text, so
  // the test also shows that these structures write no identifier of their own.
  const IdAnnotation r = ann("A-o9");
  struct Case {
    std::vector<IdStruct> structs;
    std::string_view expected;
  };
  // Deletions and paragraphs vanish with everything inside them, including an element within a
  // paragraph. An addition writes its children but no tag around them, so its words land directly
  // in the enclosing element. In the nested case the word "x" and the element hi come through from
  // the addition, while the deleted "y" does not.
  const Case cases[] = {
      {{}, ""},
      {{deleted<IdAnnotation>(std::nullopt, r, {word("A-0-1", "a")}),
        para<IdAnnotation>("p", r, {xml("A-o2", "hi", {}, {word("A-0-2", "b")})})},
       ""},
      {{xml("A-o1", "tei:hi", {{"rend", "italic"}}, {word("A-0-1", "a")}),
        deleted<IdAnnotation>(std::nullopt, r, {word("A-0-2", "b")}),
        added<IdAnnotation>(std::nullopt, r, {word("A-0-3", "c")})},
       R"(<tei:hi xml:id="A-o1" rend="italic"><tei:w xml:id="A-0-1">a</tei:w></tei:hi><tei:w xml:id="A-0-3">c</tei:w>)"},
      {{xml("A-o2", "seg", {{"type", "x"}, {"n", "2"}}, {})}, R"(<seg id="A-o2" n="2" type="x"></seg>)"},
      {{added<IdAnnotation>("hand", r, {word("A-0-1", "a")}), added<IdAnnotation>(std::nullopt, r, {pc("A-0-1p1", ".")})},
       R"(<tei:w xml:id="A-0-1">a</tei:w><tei:pc xml:id="A-0-1p1" join="left">.</tei:pc>)"},
      // Nesting: an addition inside an element, a deletion inside an addition,
      // elements inside elements.
      {{xml("A-o1", "a:b:c", {},
            {added<IdAnnotation>(std::nullopt, r,
                                 {word("A-0-1", "x"), deleted<IdAnnotation>(std::nullopt, r, {word("A-0-2", "y")}),
                                  xml("A-o3", "hi", {{"n", "&"}}, {xml("A-o4", "b", {}, {anchorTok(ann("A-0-3"))})})}),
             pc("A-0-3p1", ",")})},
       R"(<a:b:c xml:id="A-o1"><tei:w xml:id="A-0-1">x</tei:w><hi id="A-o3" n="&amp;"><b id="A-o4"><anchor id="A-0-3"/></b></hi><tei:pc xml:id="A-0-3p1" join="left">,</tei:pc></a:b:c>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(idFendoStructToXml(c.structs), c.expected);
  }
}

// Random structures of hostile texts parse as XML, and every text reads back
// as it was held (forbidden characters as U+FFFD).
TEST(TokenXml, RandomStructuresParseAndKeepTheirTexts) {
  // Besides markup characters the pool holds "]]", which together with ">" can form "]]>", a
  // sequence XML forbids in plain text. The last two entries, U+0001 and U+FFFE, cannot stand in
  // XML 1.0 even as character references.
  static constexpr std::string_view pool[] = {"a", "\u00E4", "\u6F22", "&", "<", ">", "\"", "'",
                                              "\n", "\t", " ", "]]", "\x01", "\xEF\xBF\xBE"};
  // The fixed seed makes a failure repeatable with the same standard library. The generator's
  // sequence is standardised, but the distributions may map it differently elsewhere.
  std::mt19937 random(13);
  // Joins zero to six pool entries, so empty texts turn up too; these matter for the empty
  // elements read back below.
  const auto text = [&] {
    std::string out;
    // The length is drawn once, in the loop's initialiser, and then counted down.
    for (int n = std::uniform_int_distribution<int>(0, 6)(random); n > 0; --n) {
      out += pool[std::uniform_int_distribution<std::size_t>(0, std::size(pool) - 1)(random)];
    }
    return out;
  };
  const auto expectedText = [](std::string held) {
    for (const std::string_view bad : {"\x01", "\xEF\xBF\xBE"}) {
      // Each forbidden character becomes one U+FFFD, so "a" and U+0001 give "a" and U+FFFD. The
      // loop ends because the replacement contains neither of the searched sequences.
      for (std::size_t at; (at = held.find(bad)) != std::string::npos;) held.replace(at, bad.size(), "\xEF\xBF\xBD");
    }
    return held;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<IdStruct> structs;
    // Must be filled in the same order in which the reader further down visits the document, as
    // the two lists are compared position by position.
    std::vector<std::string> texts;  // in document order of the text nodes and values read back
    const int count = std::uniform_int_distribution<int>(1, 5)(random);
    for (int i = 0; i < count; ++i) {
      // All four texts are drawn whichever kind is chosen, so the kind does not change how many
      // texts a step takes.
      const std::string id = text(), reading = text(), value = text(), comment = text();
      switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0:
          structs.push_back(word(id, reading));
          texts.insert(texts.end(), {id, reading});
          break;
        case 1:
          structs.push_back(pc(id, reading));
          texts.insert(texts.end(), {id, reading});
          break;
        case 2:
          // The added carriage return has to be written as a character reference, since a parser
          // would normalise a literal one away. It also means that the comment is never empty.
          structs.push_back(todoTok(ann(id), Todo{comment + "\r"}));
          texts.insert(texts.end(), {id, comment + "\r"});
          break;
        default:
          structs.push_back(xml(id, "hi", {{"rend", value}}, {word("w", reading)}));
          // The element's identifier comes before its rend value, and both before the child word
          // with its fixed identifier "w".
          texts.insert(texts.end(), {id, value, "w", reading});
      }
    }
    const std::string rendered = idFendoStructToXml(structs);
    SCOPED_TRACE(rendered);
    const auto parsed =
        utils::parseXml("<r xmlns:tei=\"http://www.tei-c.org/ns/1.0\">" + rendered + "</r>", {});
    // Stops the test here on a parse failure, because the root of the document is used below.
    ASSERT_TRUE(parsed.document) << parsed.diagnosticsText();

    // Attribute values in order, then each element's text, depth first.
    std::vector<std::string> read;
    // A lambda cannot name itself, so it gets itself as a parameter to recurse. Siblings are
    // walked by the loop and children by the recursion, which gives document order.
    const auto collect = [&](const auto& self, const xmlNode* node) -> void {
      for (; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE) read.emplace_back(utils::nodeText(node));
        if (node->type != XML_ELEMENT_NODE) continue;
        for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
          // The join attribute is derived from the punctuation and was not put into the list of
          // texts, so it must be skipped.
          if (std::string_view(reinterpret_cast<const char*>(a->name)) != "join") {
            read.push_back(utils::attributeValue(a));
          }
        }
        // An empty reading leaves no text node behind, yet the list holds an empty string for it,
        // so one is added here. A to-do has no text besides its comment attribute and would
        // otherwise gain a surplus entry.
        if (node->children == nullptr && std::string_view(reinterpret_cast<const char*>(node->name)) != "todo") {
          read.emplace_back();  // an empty element: an empty text
        }
        self(self, node->children);
      }
    };
    // Starts below the wrapper element, which is no part of the random structures.
    collect(collect, parsed.document->root()->children);
    std::vector<std::string> expected;
    for (std::string& t : texts) expected.push_back(expectedText(std::move(t)));
    EXPECT_EQ(read, expected);
  }
}

}  // namespace
}  // namespace fendo::types
