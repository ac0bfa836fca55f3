// Tests of the model file readers: the YAML form with its exact failures, the
// strict XML form, the choice by extension, equality, folds and text forms.
#include "input/NestedModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "utils/InternalError.h"
#include "utils/Text.h"
#include "utils/Yaml.h"

namespace fendo::input {
namespace {

using Section = NestedModelSection<std::string>;
using Model = NestedModel<std::string>;

// Locates the fixture files kept with the test data; files a test writes itself go to the
// temporary folder instead.
std::string dataPath(std::string_view name) { return std::string(FENDO_TEST_DATA) + "/input/" + std::string(name); }

// Gives the tests below a temporary folder and one step that writes a model file, reads it and
// returns the error. The file name matters, because its extension decides which reader runs.
class NestedModelFileTest : public fendo::testing::TempDirTest {
 protected:
  /// The refusal of the model file `name` holding `text`.
  std::string refusal(const std::string& name, std::string_view text) const {
    const auto model = readNestedModel(writeFile(name, text));
    EXPECT_FALSE(model.ok());
    // The expectation above does not end the function, so a model that was read after all must not
    // be asked for its error; the empty string then fails the caller's comparison too.
    return model.ok() ? std::string() : model.error();
  }
};

// What the fields hold depends on the test: the input is a document, a path or a number, and the
// expected text a shown value or an error.
struct Case {
  std::string input;
  std::string expected;
};

// Fields stand in the order section name, identifier, content, sub-sections. Both fixture files
// have to match this one list, so an edit to either file needs the same edit in the other and
// here.
const std::vector<Section> fixtureSections{
    Section{"Anfang",
            "s1",
            "Gott & Welt.",
            {Section{"Erster Absatz", "s1.1", "Ein Wort, noch eins.", {}}, Section{"Zweiter Absatz", "s1.2", "Ein Wort.", {}}}},
    Section{"Schluss", "s2", "Ende.", {}}};

TEST(NestedModelTest, ReadsTheSameModelFromYamlAndXml) {
  // The two forms are held to the same expectations, and the trace tells which file broke them.
  for (const char* name : {"model.yaml", "model.xml"}) {
    SCOPED_TRACE(name);
    const auto model = readNestedModel(dataPath(name));
    ASSERT_TRUE(model.ok()) << model.error();
    EXPECT_EQ(model.value().nmDivision, "Erste Abteilung");
    EXPECT_EQ(model.value().nmDivisionId, "d1");
    EXPECT_EQ(model.value().nmDivisionNr, std::optional<float>(1.0F));
    // "&amp;" in the XML reaches the transcription as the character it stands for.
    EXPECT_EQ(model.value().nmTranscript, fixtureSections);
  }
}

TEST(NestedModelTest, DecodesTheYamlFormWithItsExactFailures) {
  // Ends with a comma, so a row must go on with another key and close the object itself.
  const std::string head = R"({"division":"","divisionId":"",)";
  // Turns a missing number into "none", so rows with and without a number fit the same table.
  const auto number = [](const Model& m) { return m.nmDivisionNr ? utils::show(*m.nmDivisionNr) : "none"; };
  // A null number counts as none given. Numbers are narrowed to float: 1e39 lies above the largest
  // float, about 3.4e38, and becomes Infinity, while 1e-50 lies below the smallest positive one
  // and becomes 0. The string "+inf" is accepted as a number, although the string "3" is refused
  // further down.
  const Case accepted[] = {
      {head + R"("transcript":[]})", "none"},
      {head + R"("divisionNr":null,"transcript":[]})", "none"},
      {head + R"("divisionNr":3,"transcript":[]})", "3.0"},
      {head + R"("divisionNr":2.5,"transcript":[]})", "2.5"},
      {head + R"("divisionNr":"+inf","transcript":[]})", "Infinity"},
      {head + R"("divisionNr":1e39,"transcript":[]})", "Infinity"},
      {head + R"("divisionNr":1e-50,"transcript":[]})", "0.0"},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.input);
    const auto model = utils::decodeYamlText(c.input, nestedModelTextFromJson);
    ASSERT_TRUE(model.ok()) << model.error();
    EXPECT_EQ(number(model.value()), c.expected);
  }
  // Left without its closing brace, so a row can either close the section or add "subsecs" to it.
  const std::string sec = R"({"section":"a","sectionId":"a","content":"x")";
  // Keys are matched with case and checked in a fixed order: a document with only divisionId is
  // reported for division, a section with only its name for sectionId before content. Sub-sections
  // are read before the next section, so the last row names the empty object at
  // subsecs[1].subsecs[0] and not the equally empty transcript[1].
  const Case refused[] = {
      {"[]", "Error in $: parsing NestedModel failed, expected Object, but encountered Array"},
      {R"({"Division":"x","divisionId":"","transcript":[]})", "Error in $: key \"division\" not found"},
      {R"({"divisionId":""})", "Error in $: key \"division\" not found"},
      {R"({"division":"","divisionId":12,"transcript":[]})",
       "Error in $.divisionId: parsing Text failed, expected String, but encountered Number"},
      {head + R"("divisionNr":"3","transcript":[]})", "Error in $.divisionNr: parsing Float failed, unexpected String"},
      {head + R"("divisionNr":true,"transcript":[]})", "Error in $.divisionNr: parsing Float failed, unexpected Boolean"},
      {head + R"("transcript":{}})", "Error in $.transcript: parsing [] failed, expected Array, but encountered Object"},
      {head + R"("transcript":null})", "Error in $.transcript: parsing [] failed, expected Array, but encountered Null"},
      {head + R"("transcript":[)" + sec + "},5]}",
       "Error in $.transcript[1]: parsing NestedModelSection failed, expected Object, but encountered Number"},
      {head + R"("transcript":[{"section":"a","sectionId":"a"}]})", "Error in $.transcript[0]: key \"content\" not found"},
      {head + R"("transcript":[{"section":"a","sectionId":"a","content":null}]})",
       "Error in $.transcript[0].content: parsing Text failed, expected String, but encountered Null"},
      {head + R"("transcript":[{"section":"a"}]})", "Error in $.transcript[0]: key \"sectionId\" not found"},
      {head + R"("transcript":[{}]})", "Error in $.transcript[0]: key \"section\" not found"},
      {head + R"("transcript":[)" + sec + R"(,"subsecs":"x"}]})",
       "Error in $.transcript[0].subsecs: parsing [] failed, expected Array, but encountered String"},
      {head + R"("transcript":[)" + sec + R"(,"subsecs":[null]}]})",
       "Error in $.transcript[0].subsecs[0]: parsing NestedModelSection failed, expected Object, but encountered Null"},
      {head + R"("transcript":[)" + sec + R"(,"subsecs":[)" + sec + "}," + sec + R"(,"subsecs":[{}]}]},{}]})",
       "Error in $.transcript[0].subsecs[1].subsecs[0]: key \"section\" not found"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.input);
    const auto model = utils::decodeYamlText(c.input, nestedModelTextFromJson);
    ASSERT_FALSE(model.ok());
    // The message is compared in the form it takes inside a decoding failure, not bare.
    EXPECT_EQ(model.error(), "DecodingFailure " + utils::showText(c.expected));
  }
}

TEST_F(NestedModelFileTest, ChoosesTheFormByTheExactExtension) {
  // None of these files is written first: the path alone decides the refusal. Case counts, so .XML
  // is not .xml. Only the last path component is searched, so the dot in the folder "a.d" gives no
  // extension, whereas a trailing dot gives the extension ".".
  const Case cases[] = {
      {"model.XML", "Cannot read model from path 'model.XML'.\nFile extension '.XML' is not supported (use .xml or .yaml)."},
      {"m.yml", "Cannot read model from path 'm.yml'.\nFile extension '.yml' is not supported (use .xml or .yaml)."},
      {"m.json", "Cannot read model from path 'm.json'.\nFile extension '.json' is not supported (use .xml or .yaml)."},
      {"a.d/model", "Cannot read model from path 'a.d/model'.\nFile extension '' is not supported (use .xml or .yaml)."},
      {"model.", "Cannot read model from path 'model.'.\nFile extension '.' is not supported (use .xml or .yaml)."},
      {"", "Cannot read model from path ''.\nFile extension '' is not supported (use .xml or .yaml)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto model = readNestedModel(c.input);
    ASSERT_FALSE(model.ok());
    EXPECT_EQ(model.error(), c.expected);
  }
  const std::string missingXml = (dir_ / "no-such-model.xml").string();
  const auto xml = readNestedModel(missingXml);
  ASSERT_FALSE(xml.ok());
  // The path appears twice: once in the reader's own heading and once as the prefix of the XML
  // error line.
  EXPECT_EQ(xml.error(), "Could not parse model from file " + missingXml + "\n" + missingXml +
                             ": error: cannot read file: No such file or directory");
  const std::string missingYaml = (dir_ / "no-such-model.yaml").string();
  const auto yaml = readNestedModel(missingYaml);
  ASSERT_FALSE(yaml.ok());
  // A YAML failure is handed on unchanged, without the heading the XML form gets, so the expected
  // text is taken from the YAML reader itself.
  EXPECT_EQ(yaml.error(), utils::readYamlValue(missingYaml).error());
  // A file named ".xml" has that extension.
  EXPECT_TRUE(readNestedModel(writeFile(".xml", "<x/>")).error().starts_with("Could not parse model from file "));
}

TEST_F(NestedModelFileTest, BindsTheXmlFormStrictly) {
  // Kept apart from the model helper because two rows use it to write their root or section tag by
  // hand.
  const std::string ns = R"(xmlns:fdx="urn:fendo:fdx")";
  // Builds a complete document around a number and a list of sections. Extra root attributes are
  // pasted straight after the namespace declaration, so they must begin with a blank.
  const auto model = [&](std::string_view number, std::string_view sections, std::string_view rootAtts = "") {
    return "<fdx:model " + ns + std::string(rootAtts) + "><fdx:division>D</fdx:division><fdx:divisionId>d</fdx:divisionId>"
           "<fdx:divisionNr>" + std::string(number) + "</fdx:divisionNr><fdx:transcript>" + std::string(sections) +
           "</fdx:transcript></fdx:model>";
  };
  // The tail goes between the content and the end of the section, the place for sub-sections or
  // for an element that does not belong. Content attributes need their own leading blank.
  const auto section = [](std::string_view content, std::string_view tail = "", std::string_view contentAtts = "") {
    return "<fdx:section><fdx:sectionName>n</fdx:sectionName><fdx:sectionId>i</fdx:sectionId><fdx:content" +
           std::string(contentAtts) + ">" + std::string(content) + "</fdx:content>" + std::string(tail) + "</fdx:section>";
  };
  // Leaves out the division and its identifier, which the helper sets to the same values
  // throughout.
  const auto shown = [](const Model& m) {
    return utils::show(m.nmDivisionNr) + " " + utils::show(m.nmTranscript);
  };
  // The text of a model with a single section as the section helper builds it. A negative number
  // must be passed with its parentheses, since it stands as the argument of Just: "(-2.5)".
  const auto one = [](std::string_view number, std::string_view content) {
    return "Just " + std::string(number) + " [NestedModelSection {nmSection = \"n\", nmSectionId = \"i\", nmContent = " +
           utils::show(std::string(content)) + ", nmSubsecs = []}]";
  };
  // Marks a row that must be refused; it cannot be mistaken for a shown model, which begins with
  // "Just" in the accepted rows.
  const std::string fails = "FAILS";
  // Numbers may have blanks around them, parentheses around the whole and a blank after the minus,
  // but no plus sign, no bare point on either side and no sign before a parenthesis. In content,
  // "<" and ">" that were text come out with a backslash, those of markup without one. Blank text
  // between two elements is dropped unless xml:space is "preserve". Elements must carry the right
  // namespace under whatever prefix, and unlike in YAML the number may not be left out.
  const Case cases[] = {
      {model("1", ""), "Just 1.0 []"},
      {model(" 7 ", section("")), one("7.0", "")},
      {model("(-2.5)", section("x")), one("(-2.5)", "x")},
      {model("- 0.5", section("x")), one("(-0.5)", "x")},
      {model("1e2", section("x")), one("100.0", "x")},
      {model("0x10", section("x")), one("16.0", "x")},
      {model("1e99", section("x")), one("Infinity", "x")},
      // Characters that XML escapes reach the transcription as themselves;
      // those the markup reserves come escaped.
      {model("1", section("Gott &amp; Welt")), one("1.0", "Gott & Welt")},
      {model("1", section("Tom &amp; <hi>Jerry</hi> &gt; x<br></br>")), one("1.0", "Tom & <hi>Jerry</hi> \\> x<br/>")},
      {model("1", section("a<![CDATA[<b>]]>")), one("1.0", "a\\<b\\>")},
      {model("1", section(R"(<hi rend='a"b&amp;'>x</hi>)")), one("1.0", "<hi rend=\"a&quot;b&amp;\">x</hi>")},
      {model("1", section("<a>x</a>  <b>y</b>")), one("1.0", "<a>x</a><b>y</b>")},
      {model("1", section("<a>x</a> <b>y</b>", "", R"( xml:space="preserve" other="1")")), one("1.0", "<a>x</a> <b>y</b>")},
      {model("1", section("x", "<fdx:subsecs/>")), one("1.0", "x")},
      // Markup is written with its own declarations only: one on the model
      // element stays away, even where the markup uses its prefix.
      {model("1", section("<tei:hi>x</tei:hi><hi xmlns=\"urn:h\">y</hi>"), R"( xmlns:tei="urn:other")"),
       one("1.0", R"(<tei:hi>x</tei:hi><hi xmlns="urn:h">y</hi>)")},
      // Another prefix, or the default namespace; comments change nothing.
      {R"(<model xmlns="urn:fendo:fdx" xmlns:xsi="urn:x" xsi:schemaLocation="y"><!-- c --><division>D</division><divisionId>d</divisionId><divisionNr>1</divisionNr><transcript/></model>)",
       "Just 1.0 []"},
      {model("1", "", R"( xml:lang="de")"), fails},
      {model("+1", ""), fails},
      {model("1.", ""), fails},
      {model(".5", ""), fails},
      {model("1,5", ""), fails},
      {model("-(1)", ""), fails},
      {model("1 2", ""), fails},
      {model("", ""), fails},
      {"<model><division>D</division><divisionId>d</divisionId><divisionNr>1</divisionNr><transcript/></model>", fails},
      {R"(<fdx:Model xmlns:fdx="urn:fendo:fdx"/>)", fails},
      {"<fdx:model " + ns + "><fdx:division>D</fdx:division><fdx:divisionId>d</fdx:divisionId><fdx:transcript/></fdx:model>", fails},
      {model("1", section("x", "<fdx:subsecs/><fdx:subsecs/>")), fails},
      {model("1", section("x", "<fdx:other/>")), fails},
      {model("1", section("x") + "<fdx:other/>"), fails},
      {model("1", section("x", "", R"( space="preserve")")), fails},
      {model("1", section("x", "<fdx:subsecs><fdx:section><fdx:sectionName>n</fdx:sectionName><fdx:content/></fdx:section></fdx:subsecs>")), fails},
      {model("1", "<fdx:section><fdx:sectionName> </fdx:sectionName><fdx:sectionId>i</fdx:sectionId><fdx:content/></fdx:section>"), fails},
      {model("1", "<fdx:section " + ns + "><fdx:sectionName>n</fdx:sectionName><fdx:sectionId>i</fdx:sectionId><fdx:content/></fdx:section>"), fails},
  };
  // Numbers the files, so each row is read from a path of its own and the path in an error belongs
  // to that row.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string path = writeFile("case" + std::to_string(n++) + ".xml", c.input);
    const auto m = readNestedModel(path);
    if (c.expected == fails) {
      ASSERT_FALSE(m.ok());
      // Only the heading is compared, because the detail after it differs from row to row; exact
      // texts are checked separately for some failures.
      EXPECT_TRUE(m.error().starts_with("Could not parse model from file " + path + "\n")) << m.error();
    } else {
      ASSERT_TRUE(m.ok()) << m.error();
      EXPECT_EQ(shown(m.value()), c.expected);
    }
  }
  // Shows the full text for one refused number: the string that could not be read is quoted as it
  // was written.
  const std::string commaPath = writeFile("comma.xml", model("1,5", ""));
  EXPECT_EQ(readNestedModel(commaPath).error(),
            "Could not parse model from file " + commaPath + "\nCannot read Float from string '1,5'.");
  const auto nan = readNestedModel(writeFile("nan.xml", model("NaN", "")));
  ASSERT_TRUE(nan.ok());
  // NaN equals nothing, itself included, so it has to be recognised by isnan and not by
  // comparison.
  EXPECT_TRUE(std::isnan(*nan.value().nmDivisionNr));
}

TEST_F(NestedModelFileTest, TextOfAnEntityItCannotSubstituteFailsTheRead) {
  // The entity's target exists and is readable, so the refusal cannot come from a missing file.
  // The expected error names the path but contains none of the file's text.
  const std::string secret = writeFile("secret.txt", "SECRET");
  // Worked out beforehand, since refusal returns just the error; the name must match the one
  // passed to it.
  const std::string path = (dir_ / "model.xml").string();
  EXPECT_EQ(refusal("model.xml",
                    "<!DOCTYPE fdx:model [<!ENTITY xxe SYSTEM \"" + secret + "\">]>\n"
                    "<fdx:model xmlns:fdx=\"urn:fendo:fdx\"><fdx:division>D</fdx:division><fdx:divisionId>d</fdx:divisionId>"
                    "<fdx:divisionNr>1</fdx:divisionNr><fdx:transcript><fdx:section><fdx:sectionName>n</fdx:sectionName>"
                    "<fdx:sectionId>i</fdx:sectionId>\n<fdx:content>Host &xxe; here</fdx:content></fdx:section>"
                    "</fdx:transcript></fdx:model>\n"),
            "Could not parse model from file " + path + "\n" + path +
                ":3: error: Entity 'xxe' not substituted\n" + path +
                ": warning: external entity not loaded: " + secret);
}

TEST_F(NestedModelFileTest, RefusesARepeatedKeyAndBytesThatAreNoUtf8WhereTheyStand) {
  // Marks count from 0 and offsets are in bytes. The five lines before the first "content" take 67
  // bytes and the indent 2, giving 69; that line is 13 bytes long, so the repeated key stands at
  // 82, one line further down.
  EXPECT_EQ(refusal("model.yaml",
                    "division: D\ndivisionId: d\ntranscript:\n- section: n\n"
                    "  sectionId: s1\n  content: a\n  content: b\n"),
            "DuplicateKey {_duplicateKey = \"content\", _firstKeyMark = YamlMark {yamlIndex = 69, "
            "yamlLine = 5, yamlColumn = 2}, _duplicateKeyMark = YamlMark {yamlIndex = 82, yamlLine = "
            "6, yamlColumn = 2}}");

  // A Latin-1 "ä" on the fourth line.
  const std::string xml = (dir_ / "model.xml").string();
  // The first three lines take 133 bytes, and the tags before the text on the fourth take 81. A
  // valid two-byte "ä" and a blank follow, so the stray byte has offset 217. Column 84 counts from
  // 1 and in bytes: with the first "ä" taken as one character it would be 83. The four bytes
  // listed are the stray one and the "r</" after it. The document also lacks its number, but the
  // encoding error is what gets reported.
  EXPECT_EQ(refusal("model.xml",
                    "<fdx:model xmlns:fdx=\"urn:fendo:fdx\">\n<fdx:division>D</fdx:division>\n"
                    "<fdx:divisionId>d</fdx:divisionId><fdx:transcript><fdx:section>\n"
                    "<fdx:sectionName>n</fdx:sectionName><fdx:sectionId>i</fdx:sectionId><fdx:content>"
                    "\xC3\xA4 \xE4r</fdx:content></fdx:section></fdx:transcript></fdx:model>\n"),
            "Could not parse model from file " + xml + "\n" + xml +
                ":4: error: Input is not proper UTF-8, indicate encoding ! Bytes: 0xE4 0x72 0x3C "
                "0x2F (byte offset 217, column 84)");
}

TEST(NestedModelTest, SectionsCompareFieldByFieldToAnyDepth) {
  const Section a{"n", "i", "x", {Section{"m", "j", "y", {}}}};
  EXPECT_EQ(a, a);
  // The unequal sections below reuse the sub-sections of a, so that the one field changed is the
  // only possible cause of the difference.
  EXPECT_NE(a, (Section{"N", "i", "x", a.nmSubsecs}));
  EXPECT_NE(a, (Section{"n", "i ", "x", a.nmSubsecs}));
  EXPECT_NE(a, (Section{"n", "i", "\xC3\xA9", a.nmSubsecs}));
  // The same visible letter, once as a single code point and once as "e" with a combining accent.
  // The texts are compared without Unicode normalisation, so they differ.
  EXPECT_NE((Section{"n", "i", "\xC3\xA9", {}}), (Section{"n", "i", "e\xCC\x81", {}}));
  EXPECT_NE(a, (Section{"n", "i", "x", {}}));
  // The difference lies one level down, in the content of the sub-section, and still makes the
  // outer sections unequal.
  EXPECT_NE(a, (Section{"n", "i", "x", {Section{"m", "j", "z", {}}}}));
}

TEST(NestedModelTest, FoldsTraversalAndTextForms) {
  // A(a; B(b; D(d)), C(c)), E(e): the contents a b d c e.
  const Section b{"B", "B", "b", {Section{"D", "D", "d", {}}}};
  // Identifiers are the capitals of their contents, which makes a value taken from the wrong field
  // visible in the folds.
  const Model m{"Div", "div", std::nullopt, {Section{"A", "A", "a", {b, Section{"C", "C", "c", {}}}}, Section{"E", "E", "e", {}}}};
  EXPECT_EQ(types::toList(m), (std::vector<std::string>{"a", "b", "d", "c", "e"}));
  // Counts the section's own content and those below it: a, b, d and c.
  EXPECT_EQ(types::length(m.nmTranscript[0]), 4);
  // Content is not optional in a model section, so even a blank section holds one value. Only a
  // model without sections is empty.
  EXPECT_FALSE(types::null(Section{"", "", "", {}}));
  const Model empty{"", "", std::nullopt, {}};
  EXPECT_TRUE(types::null(empty));
  // A fold without a starting value has nothing to return for an empty model and throws.
  EXPECT_THROW((void)types::foldl1([](std::string x, const std::string&) { return x; }, empty), utils::InternalError);

  std::vector<std::string> seen;
  // Both b and c would fail, but b is met first and ends the walk. Neither its own sub-section d
  // nor its sibling c is visited, which the list of seen values confirms.
  const auto failing = traverse(
      [&seen](const std::string& v) {
        seen.push_back(v);
        return v == "b" || v == "c" ? utils::Result<std::string>::failure(v) : utils::Result<std::string>::success(v);
      },
      m);
  ASSERT_FALSE(failing.ok());
  EXPECT_EQ(failing.error(), "b");
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  const auto mapped = fmap([](const std::string& v) { return v.size(); }, m);
  // Mapping the contents to sizes leaves identifiers in place down to the third level, and the
  // missing number stays missing.
  EXPECT_EQ(mapped.nmTranscript[0].nmSubsecs[0].nmSubsecs[0].nmSectionId, "D");
  EXPECT_FALSE(mapped.nmDivisionNr.has_value());

  EXPECT_EQ(utils::show(Section{"", "", "", {}}),
            "NestedModelSection {nmSection = \"\", nmSectionId = \"\", nmContent = \"\", nmSubsecs = []}");
  // Floats switch to exponent notation below 0.1 and from 1e7 upwards, so 0.05 becomes 5.0e-2
  // while 0.1 stays plain. Negative numbers are parenthesised after Just, negative zero included,
  // which keeps its sign.
  const Case numbers[] = {{"1", "Just 1.0"},       {"-2.5", "Just (-2.5)"}, {"0.05", "Just 5.0e-2"},
                          {"1e7", "Just 1.0e7"},   {"0.1", "Just 0.1"},     {"-0", "Just (-0.0)"}};
  for (const Case& c : numbers) {
    SCOPED_TRACE(c.input);
    // The number is parsed directly to float, as the field stores it, so 0.1 is shown by its short
    // form and not with the extra digits a widened value would have.
    const Model withNumber{"", "", std::stof(c.input), {}};
    EXPECT_EQ(utils::show(withNumber),
              "NestedModel {nmDivision = \"\", nmDivisionId = \"\", nmDivisionNr = " + c.expected + ", nmTranscript = []}");
  }
  // Infinity follows the same rule as finite numbers: with a minus sign it needs parentheses.
  EXPECT_EQ(utils::show(Model{"", "", -std::numeric_limits<float>::infinity(), {}}),
            "NestedModel {nmDivision = \"\", nmDivisionId = \"\", nmDivisionNr = Just (-Infinity), nmTranscript = []}");
}

}  // namespace
}  // namespace fendo::input
