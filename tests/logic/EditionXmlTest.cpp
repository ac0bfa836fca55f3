// Tests of the TEI document of an edition: apparatus entries, sections, the
// division number and whole documents.
#include "logic/EditionXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestSupport.h"
#include "utils/Utils.h"
#include "utils/Xml.h"
#include "utils/XmlRead.h"

namespace fendo::logic {
namespace {

using types::BasicNote;
using types::IdAnnotation;
using types::Standoff;

// Checked when the test is compiled: the edition must satisfy the ToXml concept, whose plain
// rendering the tests below call as toXml(edition).
static_assert(types::ToXml<TeiEdition>);

// All words share the identifier w, which does no harm because a reading is written as bare text
// without word identifiers. The last field of W, the remark, stays empty. Leave out norm to test a
// word that has only a transcript and a reading.
IdWord idWord(std::string transcript, std::string reading, std::optional<std::string> norm = {}) {
  return {"w", types::W{std::move(transcript), std::move(reading), std::move(norm), std::nullopt}};
}

// Transcript and reading are the same string here, so it is copied for both and not moved.
IdTok wordTok(std::string id, std::string reading) {
  return types::wordTok(IdAnnotation{std::move(id), {}},
                        types::W{reading, reading, std::nullopt, std::nullopt});
}

// Parses the document anew and, on failure, prints the parser's diagnostics with the whole text.
// The check is not fatal, so the calling test goes on.
void expectWellFormed(const std::string& document) {
  const auto parsed = utils::parseXml(document, {});
  EXPECT_TRUE(parsed.document) << parsed.diagnosticsText() << document;
}

TEST(EditionXml, MilestoneAndNoteEntries) {
  struct Case {
    std::string produced;
    std::string_view expected;
  };
  // The strings are rendered while the table is built; the loop only compares. A milestone's name
  // serves both as type and as element name, and its attributes come out in name order: n, ed is
  // written as ed, n. Without attributes the space after the name stays, as in <cb >. A missing
  // link leaves out tei:link, but an empty one still writes the empty element. In attributes a
  // line feed becomes &#10;, because a parser would otherwise normalise it to a space.
  const Case cases[] = {
      {idMilestoneToXml({"d1-milestones-1", {"s1-2-4", "s1-2-4", Milestone{"pb", {{"n", "12"}, {"ed", "A"}}}}}),
       R"(<tei:app xml:id="d1-milestones-1" type="pb" from="#s1-2-4" to="#s1-2-4"><pb ed="A" n="12"></pb></tei:app>)"},
      {idMilestoneToXml({"d1-milestones-2", {"s1-3-1", "s1-3-1", Milestone{"cb", {}}}}),
       R"(<tei:app xml:id="d1-milestones-2" type="cb" from="#s1-3-1" to="#s1-3-1"><cb ></cb></tei:app>)"},
      {idNoteToXml({"d1-app-1", {"s1-2-4", "s1-2-9", BasicNote{"comment", "See the facsimile.", "img/f12.jpg"}}}),
       R"(<tei:app xml:id="d1-app-1" type="comment" from="#s1-2-4" to="#s1-2-9"><tei:note>See the facsimile.</tei:note><tei:link>img/f12.jpg</tei:link></tei:app>)"},
      {idNoteToXml({"d1-app-2", {"s1-4-1", "s1-4-3", BasicNote{"undefined", "Ink blot.", std::nullopt}}}),
       R"(<tei:app xml:id="d1-app-2" type="undefined" from="#s1-4-1" to="#s1-4-3"><tei:note>Ink blot.</tei:note></tei:app>)"},
      {idNoteToXml({"n", {"a", "a", BasicNote{"", "", ""}}}),
       R"(<tei:app xml:id="n" type="" from="#a" to="#a"><tei:note></tei:note><tei:link></tei:link></tei:app>)"},
      // Outside texts are kept well-formed; references already in them stay.
      {idNoteToXml({"n&", {"a\"", "b<", BasicNote{"t\"<", "Tom & <Jerry> &amp;", "x?a=1&b=\"2\""}}}),
       R"(<tei:app xml:id="n&amp;" type="t&quot;&lt;" from="#a&quot;" to="#b&lt;"><tei:note>Tom &amp; &lt;Jerry> &amp;</tei:note><tei:link>x?a=1&amp;b="2"</tei:link></tei:app>)"},
      {idMilestoneToXml({"m", {"a", "a", Milestone{"pb", {{"n", "1&2\n"}}}}}),
       R"(<tei:app xml:id="m" type="pb" from="#a" to="#a"><pb n="1&amp;2&#10;"></pb></tei:app>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.produced, c.expected);
  }
}

TEST(EditionXml, NoteTextsThatAreWellFormedInTheirPlaceGoOutAsMarkup) {
  struct Case {
    std::string_view text, written;
  };
  // A note text must be well-formed by itself. The pair </tei:note><tei:note> shows why: pasted
  // in, it would give a well-formed document, but with two notes in place of one. Prefixes count
  // as declared if the text declares them or the edition's root does, so tei:hi passes and a bare
  // x:hi does not. When text is escaped, > stays, except in ]]>, which XML forbids in character
  // data. A control character such as \x01 cannot be written in XML 1.0 at all and becomes U+FFFD.
  const Case cases[] = {
      {R"(compare <hi rend="italic">Es war einmal</hi> in other tales.)",
       R"(compare <hi rend="italic">Es war einmal</hi> in other tales.)"},
      {R"(Found in <tei:hi xml:lang="de">all</tei:hi> &amp; more<lb/>)",
       R"(Found in <tei:hi xml:lang="de">all</tei:hi> &amp; more<lb/>)"},
      {R"(<x:hi xmlns:x="urn:x">all</x:hi>)", R"(<x:hi xmlns:x="urn:x">all</x:hi>)"},
      // libxml2 refuses some long hexadecimal references: they lose their
      // leading zeros and the markup stays.
      {R"(<hi n="&#x000000000000c4;">Grimm &#x0000000000e9;</hi>)", R"(<hi n="&#xc4;">Grimm &#xe9;</hi>)"},
      // Anything else is escaped as plain text.
      {"<x:hi>all</x:hi>", "&lt;x:hi>all&lt;/x:hi>"},
      {"a <b", "a &lt;b"},
      {"<hi>open", "&lt;hi>open"},
      {"</tei:note><tei:note>", "&lt;/tei:note>&lt;tei:note>"},
      {"<hi>x</hi> ]]>", "&lt;hi>x&lt;/hi> ]]&gt;"},
      {"<hi>\x01</hi>", "&lt;hi>\xEF\xBF\xBD&lt;/hi>"},
      {"&nbsp;<hi/>", "&amp;nbsp;&lt;hi/>"},
      {"Tom & Jerry", "Tom &amp; Jerry"},
      {"a ]]> b", "a ]]&gt; b"},
      // An xml:id in a note could repeat an identifier of the edition, which
      // the apparatus then points at twice: such markup is escaped too,
      // however the identifier is written and wherever it stands.
      {R"(<hi xml:id="s-1">x</hi>)", R"(&lt;hi xml:id="s-1">x&lt;/hi>)"},
      {R"(<hi xml:id="d1">x</hi>)", R"(&lt;hi xml:id="d1">x&lt;/hi>)"},
      {R"(<hi xml:id="1 not a name"/>)", R"(&lt;hi xml:id="1 not a name"/>)"},
      {R"(<hi><lb/><tei:hi xml:id="a"/></hi>)",
       R"(&lt;hi>&lt;lb/>&lt;tei:hi xml:id="a"/>&lt;/hi>)"},
      {R"(<hi xmlns:xml="http://www.w3.org/XML/1998/namespace" xml:id="a"/>)",
       R"(&lt;hi xmlns:xml="http://www.w3.org/XML/1998/namespace" xml:id="a"/>)"},
      // So is an id without prefix, which the edition writes on its anchors
      // and unprefixed elements.
      {R"(<hi id="s-o1" xml:space="preserve">x</hi>)",
       R"(&lt;hi id="s-o1" xml:space="preserve">x&lt;/hi>)"},
      {R"(a <hi><lb/><b id="d1-s-top"/></hi>)", R"(a &lt;hi>&lt;lb/>&lt;b id="d1-s-top"/>&lt;/hi>)"},
      // Identifiers in other namespaces and other attributes of the XML
      // namespace stay.
      {R"(<hi x:id="s-1" xmlns:x="urn:x" xml:space="preserve">x</hi>)",
       R"(<hi x:id="s-1" xmlns:x="urn:x" xml:space="preserve">x</hi>)"},
  };
  // Collects the notes of all cases, so that one parse at the end also shows that no note's markup
  // spills over into its neighbours.
  TeiEdition edition{std::nullopt, "Ode", "d1", std::nullopt, {}, {}, {}, {}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The repeated identifier d1-app-1 does not disturb the parse below, since uniqueness of
    // identifiers is no part of well-formedness.
    const IdNote note{"d1-app-1", {"s-1", "s-1", BasicNote{"c", std::string(c.text), std::nullopt}}};
    EXPECT_EQ(idNoteToXml(note), R"(<tei:app xml:id="d1-app-1" type="c" from="#s-1" to="#s-1"><tei:note>)" +
                                     std::string(c.written) + "</tei:note></tei:app>");
    edition.teiEdApps.push_back(note);
  }
  // Namespace-aware readers read the edition with all of them.
  expectWellFormed(toXml(edition));
}

TEST(EditionXml, SectionsListTheirSupportInOrder) {
  const std::vector<IdStruct> text{wordTok("s1-1-1", "a")};
  struct Case {
    EdSection section;
    std::string_view expected;
  };
  // The support is joined by single spaces in the given order with duplicates kept, so C, A, C is
  // written "C A C"; the witnesses of a reading, by contrast, are sorted. An empty name or support
  // still writes its attribute.
  const Case cases[] = {
      {{"s1", "Prologue", text, {"A", "C"}},
       R"(<tei:div xml:id="s1" name="Prologue" support="A C"><tei:w xml:id="s1-1-1">a</tei:w></tei:div>)"},
      {{"s2", "Epilogue", {}, {}}, R"(<tei:div xml:id="s2" name="Epilogue" support=""></tei:div>)"},
      {{"s3", "", {}, {"C", "A", "C"}}, R"(<tei:div xml:id="s3" name="" support="C A C"></tei:div>)"},
      {{"s&", "a<\"b\"", {}, {"A&"}},
       R"(<tei:div xml:id="s&amp;" name="a&lt;&quot;b&quot;" support="A&amp;"></tei:div>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(edSectionToXml(c.section), c.expected);
  }
}

// "the old house" (s1-2-4 .. s1-2-6): A adds "very", B and C omit "old",
// D writes "Newe" (normal form "new"), E has "house old".
TEST(EditionXml, VariantsUnderBothFlags) {
  // An addition has no words of its own in the base text, so the entry is anchored at the word
  // before it: "very" hangs on "the" at s1-2-4.
  const IdVariant addition{"d1-var-1",
                           {"s1-2-4", "s1-2-4",
                            Variant{"the", {VariantReading{{"A"}, varAddition({idWord("very", "very")})}}}}};
  // One entry gathers all readings of the same span. The witnesses are given as C, B on purpose,
  // to show that they are sorted when written. D's word has a transcript that differs from its
  // normal form, so this is the entry on which the flag shows.
  const IdVariant omissionAndVariance{
      "d1-var-2",
      {"s1-2-5", "s1-2-5",
       Variant{"old", {VariantReading{{"C", "B"}, varOmission()},
                       VariantReading{{"D"}, varVariance({idWord("Newe", "Newe", "new")})}}}}};
  // The span covers two words, s1-2-5 to s1-2-6, and the lemma holds both of them, while the
  // reading lists the same words in the witness's order.
  const IdVariant transposition{
      "d1-var-3",
      {"s1-2-5", "s1-2-6",
       Variant{"old house",
               {VariantReading{{"E"}, varTransposition({idWord("house", "house"), idWord("old", "old")})}}}}};
  struct Case {
    bool flag;
    // Refers to the entries declared above, which have to outlive the table.
    const IdVariant& entry;
    std::string_view expected;
  };
  // The flag chooses between transcript and normal form: D's word is written "Newe" with it and
  // "new" without. The addition comes out alike under both, since its transcript and reading are
  // the same. Only a variance carries no cause attribute, so a plain tei:rdg with nothing but wit
  // means a replaced word.
  const Case cases[] = {
      {false, addition,
       R"(<tei:app xml:id="d1-var-1" type="variant" from="#s1-2-4" to="#s1-2-4"><tei:lem>the</tei:lem><tei:rdg wit="A" cause="addition">very</tei:rdg></tei:app>)"},
      {true, addition,
       R"(<tei:app xml:id="d1-var-1" type="variant" from="#s1-2-4" to="#s1-2-4"><tei:lem>the</tei:lem><tei:rdg wit="A" cause="addition">very</tei:rdg></tei:app>)"},
      {false, omissionAndVariance,
       R"(<tei:app xml:id="d1-var-2" type="variant" from="#s1-2-5" to="#s1-2-5"><tei:lem>old</tei:lem><tei:rdg wit="B C" cause="omission"></tei:rdg><tei:rdg wit="D">new</tei:rdg></tei:app>)"},
      {true, omissionAndVariance,
       R"(<tei:app xml:id="d1-var-2" type="variant" from="#s1-2-5" to="#s1-2-5"><tei:lem>old</tei:lem><tei:rdg wit="B C" cause="omission"></tei:rdg><tei:rdg wit="D">Newe</tei:rdg></tei:app>)"},
      {false, transposition,
       R"(<tei:app xml:id="d1-var-3" type="variant" from="#s1-2-5" to="#s1-2-6"><tei:lem>old house</tei:lem><tei:rdg wit="E" cause="transposition">house old</tei:rdg></tei:app>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(idVariantToXml(c.flag, c.entry), c.expected);
  }
}

TEST(EditionXml, ReadingsAndTheirTexts) {
  // The three words cover a norm that differs from the transcript, a word without a norm that
  // needs escaping, and an empty word.
  const std::vector<IdWord> words{idWord("Ol[d]", "Old", "Old"), idWord("X&Y", "X&Y"), idWord("", "")};
  // Without the flag the norm is used, or the reading where there is none, and the text is
  // lowercased: "Old" gives "old" and "X&Y" gives "x&y". The empty word still gets its separator,
  // hence the trailing space. The & is not escaped at this stage; rdgToXml does that when it
  // writes the element.
  EXPECT_EQ(rdgWordsText(false, words), "old x&y ");
  EXPECT_EQ(rdgWordsText(true, words), "Ol[d] X&Y ");
  EXPECT_EQ(rdgWordsText(true, {}), "");

  struct Case {
    bool flag;
    VariantReading reading;
    std::string_view expected;
  };
  // Witnesses are sorted as text, so A10 stands before A2 and the lower-case b comes after the
  // capitals. A reading without witnesses or words still writes its wit attribute and its element.
  const Case cases[] = {
      {false, {{"b", "A", "C", "A10", "A2"}, varVariance(words)},
       R"(<tei:rdg wit="A A10 A2 C b">old x&amp;y </tei:rdg>)"},
      {true, {{"b"}, varAddition(words)}, R"(<tei:rdg wit="b" cause="addition">Ol[d] X&amp;Y </tei:rdg>)"},
      {true, {{}, varTransposition({})}, R"(<tei:rdg wit="" cause="transposition"></tei:rdg>)"},
      {true, {{"A\"&"}, varOmission()}, R"(<tei:rdg wit="A&quot;&amp;" cause="omission"></tei:rdg>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(rdgToXml(c.flag, c.reading), c.expected);
  }

  // A missing lemma writes no tei:lem, while the empty lemma in the next check writes an empty
  // one. Absent and empty must stay distinct.
  EXPECT_EQ(idVariantToXml(true, {"v", {"a", "b", Variant{std::nullopt, {}}}}),
            R"(<tei:app xml:id="v" type="variant" from="#a" to="#b"></tei:app>)");
  EXPECT_EQ(idVariantToXml(true, {"v", {"a", "a", Variant{"", {VariantReading{{"A"}, varOmission()}}}}}),
            R"(<tei:app xml:id="v" type="variant" from="#a" to="#a"><tei:lem></tei:lem><tei:rdg wit="A" cause="omission"></tei:rdg></tei:app>)");
  EXPECT_EQ(idVariantToXml(true, {"v", {"a", "a", Variant{"a & b <c>", {}}}}),
            R"(<tei:app xml:id="v" type="variant" from="#a" to="#a"><tei:lem>a &amp; b &lt;c></tei:lem></tei:app>)");
}

TEST(EditionXml, DivisionNumberInShortestFloatNotation) {
  struct Case {
    std::optional<float> number;
    std::string_view expected;
  };
  // Plain decimals are used from 0.1 up to, but not including, 1.0e7; outside that range the
  // exponent form takes over, as 0.05 and 1.0e7 show. At least one digit follows the point. Digits
  // stop as soon as they identify the float: the smallest denormal is about 1.4e-45, yet 1.0e-45
  // already rounds to it. Near 9.0e9 floats lie 1024 apart, and the literal is stored as
  // 8999999488; 8.999999e9 is 488 away from that, inside the half step of 512.
  const Case cases[] = {
      {std::nullopt, "undefined"},
      {1.0f, "1.0"},
      {2.5f, "2.5"},
      {12.0f, "12.0"},
      {0.5f, "0.5"},
      {0.1f, "0.1"},
      {0.05f, "5.0e-2"},
      {1234567.0f, "1234567.0"},
      {9999999.0f, "9999999.0"},
      {1.0e7f, "1.0e7"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {-3.0f, "-3.0"},
      {std::nextafter(0.1f, 0.0f), "9.9999994e-2"},
      // A tie between the two nearest candidates goes up.
      {5.73828125f, "5.7382813"},
      // 9.0e9 is the midpoint between two floats, so it identifies neither.
      {9.0e9f, "8.999999e9"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1.0e-45"},
      {std::numeric_limits<float>::infinity(), "Infinity"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Comparing texts also covers NaN and the sign of -0.0, which a comparison of the floats
    // themselves could not.
    EXPECT_EQ(divisionNumberText(c.number), c.expected);
  }
}

// The frame of a document; `sections` and `back` stand for what lies between.
std::string documentFrame(std::string_view header, std::string_view divStart,
                          std::string_view sections, std::string_view back) {
  // divStart must open the division and may add its head; the closing tag is supplied here, after
  // the sections. The result has no line breaks between elements, so a comparison with it is exact
  // to the byte.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tei:TEI "
         "xmlns:tei=\"http://www.tei-c.org/ns/1.0\">" +
         std::string(header) + "<tei:text><tei:body>" + std::string(divStart) +
         std::string(sections) + "</tei:div></tei:body><tei:back>" + std::string(back) +
         "</tei:back></tei:text></tei:TEI>";
}

TEST(EditionXml, DocumentFrameAndItsLists) {
  TeiEdition edition{"a1b", "Ode", "d1", 2.5f, {}, {}, {}, {}};
  const std::string header = utils::minimalTeiHeader("Ode", "a1b");
  const std::string divStart = R"(<tei:div xml:id="d1" name="Ode" n="2.5"><tei:head>Ode</tei:head>)";
  // The variants list is written even when it is empty, and it alone has a type attribute, so it
  // belongs to each expected back part below.
  const std::string noVariants = R"(<tei:listApp type="variants"></tei:listApp>)";
  EXPECT_EQ(toXml(edition), documentFrame(header, divStart, "", noVariants));

  const IdMilestone milestone{"d1-milestones-1", {"s-1", "s-1", Milestone{"pb", {}}}};
  const IdNote note{"d1-app-1", {"s-1", "s-1", BasicNote{"c", "N", std::nullopt}}};
  const std::string milestones = "<tei:listApp>" + idMilestoneToXml(milestone) + "</tei:listApp>";
  const std::string notes = "<tei:listApp>" + idNoteToXml(note) + "</tei:listApp>";

  // The notes are set before the milestones on purpose: once both exist, the milestones list must
  // stand before the notes, whatever was filled first. Each of these two lists disappears as a
  // whole when it has no entries, with no empty tei:listApp left behind.
  edition.teiEdApps = {note};
  EXPECT_EQ(toXml(edition), documentFrame(header, divStart, "", noVariants + notes));
  edition.teiEdMilestones = {milestone};
  EXPECT_EQ(toXml(edition), documentFrame(header, divStart, "", noVariants + milestones + notes));
  edition.teiEdApps.clear();
  EXPECT_EQ(toXml(edition), documentFrame(header, divStart, "", noVariants + milestones));

  // No number, no revision: only the "n" attribute and the header change.
  edition.teiEdDivisionNr.reset();
  edition.teiEdGitRevision.reset();
  EXPECT_EQ(toXml(edition),
            documentFrame(utils::minimalTeiHeader("Ode", std::nullopt),
                          R"(<tei:div xml:id="d1" name="Ode" n="undefined"><tei:head>Ode</tei:head>)",
                          "", noVariants + milestones));
}

TEST(EditionXml, OutsideTextsKeepTheDocumentWellFormed) {
  // Puts characters that need escaping into the revision, the title and the identifier. The
  // division name goes to three places, the title, the name attribute and the head, and each place
  // is checked below.
  TeiEdition edition{"r<&", "Tom & <Jerry> \"\x01\"", "d\"1", 1.0f, {}, {}, {}, {}};
  edition.teiEdText.push_back({"s<", "S & \"T\"", {wordTok("s-1", "a&b<c")}, {"A&B"}});
  const auto outcome = teiEditionToXml(true, edition);
  // Escaping and replacing characters is not reported: the outcome is a plain success without
  // warnings.
  ASSERT_TRUE(outcome.isSuccess());
  const std::string& document = outcome.value();
  // Double quotes stay as they are in element content and become &quot; only in the attribute
  // checked next. The three bytes are U+FFFD in UTF-8, standing in for \x01.
  EXPECT_NE(document.find("<tei:title>Tom &amp; &lt;Jerry> \"\xEF\xBF\xBD\"</tei:title>"), std::string::npos);
  EXPECT_NE(document.find(R"(<tei:div xml:id="d&quot;1" name="Tom &amp; &lt;Jerry> &quot;)"), std::string::npos);
  EXPECT_NE(document.find("<tei:head>Tom &amp; &lt;Jerry> \"\xEF\xBF\xBD\"</tei:head>"), std::string::npos);
  expectWellFormed(document);

  // A model name with a control character from a YAML escape.
  edition.teiEdDivision = "Book\x01";
  expectWellFormed(toXml(edition));
}

TEST(EditionXml, DuplicateIdentifierAttributesComeBackAsWarnings) {
  TeiEdition edition{std::nullopt, "Ode", "d1", std::nullopt, {}, {}, {}, {}};
  // Builds a seg whose own identifier collides with an id attribute from its context. XML allows
  // an attribute only once per element, so one of the two has to give way.
  const auto seg = [](std::string id, std::string other) {
    return IdStruct(types::xmlRange(IdAnnotation{std::move(id), {}},
                                    types::Context{"seg", {{"id", std::move(other)}}},
                                    {wordTok("s-1-1", "a")}));
  };
  edition.teiEdText.push_back({"s1", "One", {seg("p2", "p1")}, {}});
  edition.teiEdText.push_back({"s2", "Two", {seg("p4", "p3")}, {}});
  const auto outcome = teiEditionToXml(false, edition);
  ASSERT_TRUE(outcome.isWarning());
  // The element's own identifier wins, since the apparatus may point at it, and the attribute's
  // value is named in the warning so that it is not lost silently. The warnings of both sections
  // are gathered in document order.
  EXPECT_EQ(outcome.warnings(),
            (utils::Messages{
                R"(Duplicate attribute id in element seg: the identifier "p2" is written, the value "p1" is dropped)",
                R"(Duplicate attribute id in element seg: the identifier "p4" is written, the value "p3" is dropped)"}));
  EXPECT_NE(outcome.value().find(R"(<seg id="p2"><tei:w xml:id="s-1-1">a</tei:w></seg>)"), std::string::npos);
  expectWellFormed(outcome.value());
}

TEST(EditionXml, MilestonesDropNamespaceDeclarationsAndWarnOfUndeclaredPrefixes) {
  TeiEdition edition{std::nullopt, "Ode", "d1", std::nullopt, {}, {}, {}, {}};
  edition.teiEdText.push_back(
      {"s1", "One", {wordTok("s-1-1", "a"), IdStruct(types::xmlTok(IdAnnotation{"p", {}}, types::Context{"pb", {{"xmlns", "u"}}}))}, {}});
  // The attributes mix three cases: an undeclared prefix, an ordinary name, and a declaration that
  // would bind tei to another namespace inside the element.
  edition.teiEdMilestones = {{"d1-milestones-1", {"s-1-1", "s-1-1", Milestone{"pb", {{"f:x", "1"}, {"n", "8"}, {"xmlns:tei", "u"}}}}},
                             {"d1-milestones-2", {"s-1-1", "s-1-1", Milestone{"f:pb", {}}}}};
  const auto outcome = teiEditionToXml(false, edition);
  ASSERT_TRUE(outcome.isWarning());
  const std::string undeclared =
      ": the edition declares no prefix but tei and xml, so it is not namespace-well-formed";
  // Warnings follow the document: the section's pb first, then the milestones, each with its
  // attributes in name order. The two kinds differ in effect. Namespace declarations are left out
  // of the output, while names with an undeclared prefix are written as they stand and only
  // reported.
  EXPECT_EQ(outcome.warnings(),
            (utils::Messages{
                R"(Namespace declaration xmlns in element pb: the value "u" is dropped, the edition declares its namespaces itself)",
                "Attribute f:x in element pb" + undeclared,
                R"(Namespace declaration xmlns:tei in element pb: the value "u" is dropped, the edition declares its namespaces itself)",
                "Element f:pb" + undeclared}));
  EXPECT_NE(outcome.value().find(R"(<pb id="p"></pb>)"), std::string::npos);
  EXPECT_NE(outcome.value().find(R"(<pb f:x="1" n="8"></pb>)"), std::string::npos);
  EXPECT_NE(outcome.value().find(R"(<f:pb ></f:pb>)"), std::string::npos);
}

TEST(EditionXml, ANameThatIsNoQualifiedNameFailsTheDocument) {
  TeiEdition edition{std::nullopt, "Ode", "d1", std::nullopt, {}, {}, {}, {}};
  edition.teiEdText.push_back({"s1", "One", {wordTok("s-1-1", "a")}, {}});
  // Both names have a prefix that the edition does not declare, but f:pb is still a valid
  // qualified name and only earns a warning. a:b:1 has two colons, which no qualified name may
  // have, and that turns the outcome into a failure.
  edition.teiEdMilestones = {
      {"d1-milestones-1", {"s-1-1", "s-1-1", Milestone{"f:pb", {{"a:b:1", "x"}}}}}};
  const auto outcome = teiEditionToXml(false, edition);
  ASSERT_TRUE(outcome.isFailure());
  EXPECT_EQ(outcome.errors(),
            (utils::Messages{"Attribute a:b:1 in element f:pb is not a name of XML namespaces (one "
                             "colon at most, a name on either side): no namespace-aware reader "
                             "could read the edition, so it is not written"}));
  // A failure keeps the warnings found along the way, so errors and warnings can be reported
  // together.
  EXPECT_EQ(
      outcome.warnings(),
      (utils::Messages{"Element f:pb: the edition declares no prefix but tei and xml, so it is not "
                       "namespace-well-formed"}));
  // The plain rendering reports nothing and writes the names as they stand.
  EXPECT_NE(toXml(edition).find(R"(<f:pb a:b:1="x"></f:pb>)"), std::string::npos);
}

// One small division with every kind of content, checked byte for byte.
TEST(EditionXml, GoldenEdition) {
  using namespace types;
  // Shared by the deletion and the addition below, which together replace "olde" by "house"; their
  // words carry the same identifier s1-0-4 too.
  const IdAnnotation r{"s1-o9", {}};
  std::vector<IdStruct> text{
      anchorTok(IdAnnotation{"s1-0-1", {}}),
      types::wordTok(IdAnnotation{"s1-0-2", {}}, W{"Tht", "Tht", "The", Remark::Sic}),
      xmlRange(IdAnnotation{"s1-o1", {}}, Context{"tei:hi", {{"rend", "italic"}}},
               {wordTok("s1-0-3", "old")}),
      deleted<IdAnnotation>(std::nullopt, r, {wordTok("s1-0-4", "olde")}),
      added<IdAnnotation>("hand", r, {wordTok("s1-0-4", "house")}),
      types::pcTok(IdAnnotation{"s1-0-4p1", {}}, Pc{","}),
      types::todoTok(IdAnnotation{"s1-o3", {}}, Todo{"check <this>"}),
      types::xmlTok(IdAnnotation{"s1-o4", {}}, Context{"lb", {{"n", "2"}}}),
      types::pcTok(IdAnnotation{"s1-0-4p2", {}}, Pc{"."}),
  };
  DeepCollOutput output{"Ode & Song", "d1", 2.5f, {}};
  // The variants are listed with the later span first, so the expected file also depends on
  // buildEdition sorting them: the omission at s1-0-2 becomes d1-var-1 and the transposition
  // d1-var-2. text is moved from here and must not be used afterwards.
  output.dcoCollOutputs.push_back(
      {"s1", "Prologue", std::move(text), {"A", "B"},
       {{"s1-0-3", "s1-0-4", Variant{"old house", {VariantReading{{"B"}, varTransposition(
                                                                         {idWord("Hous", "Hous", "house"),
                                                                          idWord("old", "old")})}}}},
        {"s1-0-2", "s1-0-2", Variant{"The", {VariantReading{{"A"}, varOmission()}}}}},
       {{"s1-0-3", "s1-0-3", Milestone{"pb", {{"n", "12"}, {"ed", "A"}}}}}});
  // A unit without text, support or entries still has to give a section.
  output.dcoCollOutputs.push_back({"s2", "Epilogue", {}, {}, {}, {}});
  const TeiEdition edition = buildEdition(
      "a1b", std::move(output), {{"s1-0-2", "s1-0-4", BasicNote{"comment", "See f. 12.", "img/f12.jpg"}}});

  const auto outcome = teiEditionToXml(true, edition);
  ASSERT_TRUE(outcome.isSuccess());
  // The stored file ends in a line break, which the document itself does not have.
  EXPECT_EQ(outcome.value() + "\n", testing::readFile(FENDO_TEST_DATA "/edition/edition.xml"));
  expectWellFormed(outcome.value());
  // Without the flag only the reading texts change.
  std::string clear = outcome.value();
  const std::string transcripts = ">Hous old</tei:rdg>";
  // Only the reading of "Hous" changes to its normal form "house"; the word "Tht" in the running
  // text has a norm as well but is written alike under both flags. If the searched text were
  // missing, replace would throw out_of_range, so a change in the expected file needs a look here
  // too.
  clear.replace(clear.find(transcripts), transcripts.size(), ">house old</tei:rdg>");
  // The plain rendering must equal the one with the flag off.
  EXPECT_EQ(toXml(edition), clear);
}

TEST(EditionXml, WritesALongDocumentInPiecesThatMakeIt) {
  // Long enough for several pieces of a megabyte, with markup around words,
  // every kind of apparatus entry, and a report that comes back alike.
  TeiEdition edition{"rev", "Ode", "d1", 1.0f, {}, {}, {}, {}};
  std::vector<IdStruct> text;
  // A word with a five-digit number takes 39 bytes as <tei:w>, so the text comes to about 1.5 MB,
  // and the 5715 variants add nearly another megabyte. That makes more than two pieces; lower the
  // count with care, or the check on the number of pieces fails.
  for (int k = 0; k < 40000; ++k) {
    const std::string id = "s1-1-" + std::to_string(k);
    // Each of these 40 seg elements has a clashing id attribute and gives one warning. They are
    // spread over the whole text, so the warnings have to be collected across pieces in the right
    // order.
    if (k % 1000 == 0) {
      text.emplace_back(types::xmlRange(IdAnnotation{"o" + std::to_string(k), {}},
                                        types::Context{"seg", {{"id", "x"}}}, {wordTok(id, "in")}));
    } else {
      text.emplace_back(wordTok(id, "word"));
    }
    if (k % 7 == 0) {
      // Entries are put in directly, without buildEdition, so their numbers may have gaps.
      edition.teiEdVariants.push_back(
          {"d1-var-" + std::to_string(k), {id, id, Variant{"word", {VariantReading{{"A"}, varOmission()}}}}});
    }
  }
  edition.teiEdText.push_back({"s1", "One", std::move(text), {"A"}});
  edition.teiEdText.push_back({"s2", "Two", {wordTok("s2-1-1", "a")}, {}});
  edition.teiEdMilestones = {{"d1-milestones-1", {"s1-1-3", "s1-1-3", Milestone{"pb", {{"n", "2"}}}}}};
  edition.teiEdApps = {{"d1-app-1", {"s1-1-3", "s1-1-9", BasicNote{"comment", "See.", std::nullopt}}}};

  const auto whole = teiEditionToXml(false, edition);
  const auto pieces = teiEditionToXmlPieces(false, edition);
  ASSERT_TRUE(whole.isWarning());
  // Fatal, because value() is read below only on the understanding that both outcomes are of the
  // same kind.
  ASSERT_EQ(pieces.kind(), whole.kind());
  EXPECT_EQ(pieces.warnings(), whole.warnings());
  EXPECT_GT(pieces.value().size(), 2U);
  std::string joined;
  for (const std::string& piece : pieces.value()) {
    // A piece may run past 2^20 bytes, but by less than 4096 in this document. The pieces need not
    // be well-formed by themselves; only their concatenation has to match the whole.
    EXPECT_LT(piece.size(), (std::size_t{1} << 20) + 4096);
    joined += piece;
  }
  EXPECT_EQ(joined, whole.value());

  // Two colons make the name invalid, so both functions now fail, and they must do so with the
  // same errors.
  edition.teiEdMilestones.front().val.stValue.milestoneName = "a:b:1";
  EXPECT_EQ(utils::show(teiEditionToXmlPieces(false, edition).errors()),
            utils::show(teiEditionToXml(false, edition).errors()));
}

}  // namespace
}  // namespace fendo::logic
