// Tests of the section parsing of witness images and of the model: walk
// order, content choice, the first failure framed with its location lines.
#include "input/Parse.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "types/StandoffFile.h"
#include "types/TokenOps.h"
#include "utils/Configs.h"

namespace fendo::input {
namespace {

using ISection = NestedImageSection<std::string>;
using MSection = NestedModelSection<std::string>;
using Rd = types::StandoffRd<std::string>;

// Texts that parse, and one that never does.
const std::string good = ". ,";
const std::string alsoGood = "[# check]";
const std::string bad = "]";

// Expected values come from parsing the same text on its own, so the section tests do not depend
// on how a parsed text is shown. The text must parse, as the value is taken unchecked.
std::string parsedShow(const std::string& text) {
  return utils::show(parseTranscription(ParseOptions{}, text).value());
}
// Counterpart for a text that must fail: it gives the bare parser message, to which the tests
// prepend the location lines.
std::string parseError(const std::string& text) { return parseTranscription(ParseOptions{}, text).error(); }

// A(good; B(good; C(-; f1, f2)), D(-)).
NestedImage<std::string> sampleImage(const std::string& f2 = alsoGood, const std::string& d = good) {
  // C has fragments and no content. Its first fragment is always good and only the second can be
  // replaced, so a failure there shows that parsing went past the first.
  const ISection c{"C", std::nullopt, {Rd{"m-1-1", "x", "m-1-2", "y", good}, Rd{"m-2-1", "z", "m-2-1", "z", f2}}, {}};
  const ISection b{"B", good, {}, {c}};
  // An empty d gives a section with neither content nor fragments, not a section with one empty
  // fragment.
  const ISection dSection = d.empty() ? ISection{"D", std::nullopt, {}, {}} : ISection{"D", std::nullopt, {Rd{"", "", "", "", d}}, {}};
  return {"div", "W1", {ISection{"A", good, {}, {b}}, dSection}};
}

TEST(ParseTest, FlattensImageSectionsDepthFirstAndChoosesTheirContent) {
  // The fragment texts "f2" and "" need not parse, because flattening only picks and copies text.
  const auto flat = flattenImageSections(sampleImage("f2", "").niTranscript);
  ASSERT_EQ(flat.size(), 4U);
  std::vector<std::string> ids;
  for (const auto& s : flat) ids.push_back(s.trSectionId);
  // A section comes before its subsections, and these come before its next sibling: C, two levels
  // below A, still precedes D.
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(flat[0].trContent, types::complete(good));
  // The indexes lead from A through B to C, whose fragments must arrive whole and in order.
  EXPECT_EQ(flat[2].trContent, types::fragment(sampleImage("f2", "").niTranscript[0].niSubsecs[0].niSubsecs[0].niFragments));
  // Without content or fragments a section counts as fragmentary with an empty list. It is not a
  // complete section with empty text.
  EXPECT_EQ(flat[3].trContent, types::fragment(std::vector<Rd>{}));
  // Content wins over fragments.
  const auto both = flattenImageSections({ISection{"S", "c", {Rd{"", "", "", "", "f"}}, {}}});
  EXPECT_EQ(both[0].trContent, types::complete(std::string("c")));
}

TEST(ParseTest, ParsesEveryTextOfAnImage) {
  const auto parsed = parseNestedImage(ParseOptions{}, sampleImage());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_TRUE(parsed.value().notices.empty());
  const auto& image = parsed.value().image;
  const auto& sections = image.trTranscript;
  ASSERT_EQ(sections.size(), 4U);
  EXPECT_EQ(image.trWitnessId, "W1");
  // A is complete, so its content can be dereferenced. C, third in the walk, is read as fragments
  // below for the same reason.
  EXPECT_EQ(utils::show(*sections[0].trContent.complete()), parsedShow(good));
  const auto& fragments = *sections[2].trContent.fragment();
  ASSERT_EQ(fragments.size(), 2U);
  // Parsing replaces the reading of a fragment and carries its anchors and their words over
  // unchanged.
  EXPECT_EQ(fragments[1].stRdFrom, "m-2-1");
  EXPECT_EQ(fragments[1].stRdToW, "z");
  EXPECT_EQ(utils::show(fragments[1].stRdValue), parsedShow(alsoGood));

  // An image without sections is a success with an empty transcript, not an error.
  const auto none = parseNestedImage(ParseOptions{}, NestedImage<std::string>{"d", "w", {}});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().image.trTranscript.empty());
}

TEST(ParseTest, ReportsTheFirstFailureOfAnImageWithItsLocation) {
  // The second fragment of C fails; D would fail too but is never reached.
  const auto image = parseNestedImage(ParseOptions{}, sampleImage(bad, bad));
  ASSERT_FALSE(image.ok());
  // The location lines go in front of the parser's message, whose line and column count from the
  // start of the failing fragment, not of the image.
  EXPECT_EQ(image.error(), "DivisionId: div\nWitnessId: W1\nSectionId: C\n" + parseError(bad));

  // Empty identifiers keep their lines, so the message has the same three location lines whatever
  // the input holds.
  const auto empty = parseNestedImage(ParseOptions{}, NestedImage<std::string>{"", "", {ISection{"", bad, {}, {}}}});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "DivisionId: \nWitnessId: \nSectionId: \n" + parseError(bad));
}

TEST(ParseTest, TellsOfFragmentsLeftOutBesideContent) {
  // The fragments would not parse: they are left out, not parsed.
  const NestedImage<std::string> image{
      "d1", "A", {ISection{"s1", good, {Rd{"", "", "", "", bad}, Rd{"", "", "", "", bad}}, {ISection{"s2", good, {Rd{"", "", "", "", bad}}, {}}}}}};
  // A fragment that was parsed after all would fail on "]", so success here proves that the
  // left-out ones never reach the parser.
  const auto parsed = parseNestedImage(ParseOptions{}, image);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_TRUE(parsed.value().image.trTranscript[0].trContent.isComplete());
  // There is one notice per section concerned, in walk order, each with its own count: the two
  // fragments of s1 are not added to the one of its subsection s2.
  EXPECT_EQ(parsed.value().notices,
            (std::vector<std::string>{
                "Ignoring 2 fragment(s) of a section that has content. DivisionId: d1, WitnessId: A, SectionId: s1",
                "Ignoring 1 fragment(s) of a section that has content. DivisionId: d1, WitnessId: A, SectionId: s2"}));
}

TEST(ParseTest, ParsesModelSectionsInWalkOrder) {
  // The fields of a section are its name, its identifier, its content and its subsections. Sea
  // lies in Bee and Bee in Ay, so the walk gives the identifiers 1, 2, 3, 4.
  const MSection b{"Bee", "2", good, {MSection{"Sea", "3", alsoGood, {}}}};
  const NestedModel<std::string> nested{"Division", "d1", 2.5F, {MSection{"Ay", "1", good, {b}}, MSection{"Dee", "4", good, {}}}};
  const auto flat = flattenModelSections(nested.nmTranscript);
  ASSERT_EQ(flat.size(), 4U);
  EXPECT_EQ(flat[1].edSection, "Bee");
  EXPECT_EQ(flat[2].edSectionId, "3");
  EXPECT_EQ(flat[2].edContent, alsoGood);

  const auto model = parseNestedModel(ParseOptions{}, nested);
  ASSERT_TRUE(model.ok()) << model.error();
  EXPECT_EQ(model.value().edDivision, "Division");
  // 2.5 has an exact binary form, so the comparison needs no tolerance.
  EXPECT_EQ(model.value().edDivisionNr, std::optional<float>(2.5F));
  ASSERT_EQ(model.value().edTranscript.size(), 4U);
  EXPECT_EQ(model.value().edTranscript[0].edSectionId, "1");
  EXPECT_EQ(utils::show(model.value().edTranscript[2].edContent), parsedShow(alsoGood));

  // The failure names the division identifier and the section's name.
  NestedModel<std::string> failing = nested;
  // Sea and Dee are both broken. Sea is third in the walk and Dee fourth, so the message must name
  // Sea.
  failing.nmTranscript[0].nmSubsecs[0].nmSubsecs[0].nmContent = bad;
  failing.nmTranscript[1].nmContent = bad;
  const auto refused = parseNestedModel(ParseOptions{}, failing);
  ASSERT_FALSE(refused.ok());
  // The first line holds the identifier "d1", not the name "Division". The second holds the name
  // "Sea", not the identifier "3".
  EXPECT_EQ(refused.error(), "Edition: d1\nSection: Sea\n" + parseError(bad));

  // A missing division number stays missing and does not become zero.
  const auto none = parseNestedModel(ParseOptions{}, NestedModel<std::string>{"x", "y", std::nullopt, {}});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().edDivisionNr.has_value());
}

// The name is turned into a string first because a string and a string_view cannot be joined with
// + before C++26.
std::string dataPath(std::string_view name) { return std::string(FENDO_TEST_DATA) + "/input/" + std::string(name); }

// An XML model's "&amp;" reaches the parser as "&", so both forms of the same
// model parse alike: Gott, the punctuation "&", Welt.
TEST(ParseTest, ModelFixturesOfBothFormsParseAlike) {
  const auto yaml = readNestedModel(dataPath("model.yaml"));
  const auto xml = readNestedModel(dataPath("model.xml"));
  // Both reads are checked before either value is used.
  ASSERT_TRUE(yaml.ok() && xml.ok());
  const auto fromYaml = parseNestedModel(ParseOptions{}, yaml.value());
  const auto fromXml = parseNestedModel(ParseOptions{}, xml.value());
  ASSERT_TRUE(fromYaml.ok()) << fromYaml.error();
  ASSERT_TRUE(fromXml.ok()) << fromXml.error();
  EXPECT_EQ(fromXml.value(), fromYaml.value());
  const ParsedStructs& first = fromXml.value().edTranscript[0].edContent;
  // The size is asserted first because the lines below index without a bounds check.
  ASSERT_EQ(first.size(), 4U);
  EXPECT_EQ(first[0].tok()->word()->wreading, "Gott");
  // The ampersand is default punctuation, so it becomes a token of its own between the two words.
  EXPECT_EQ(first[1].tok()->pc()->text, "&");
  EXPECT_EQ(first[2].tok()->word()->wreading, "Welt");

  for (const char* name : {"witness-a.yaml", "witness-b.json"}) {
    SCOPED_TRACE(name);
    const auto image = readNestedImage(dataPath(name));
    ASSERT_TRUE(image.ok()) << image.error();
    const auto parsed = parseNestedImage(ParseOptions{}, image.value());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().image.trTranscript.size(), 4U);
    // No notice means that no section of these witnesses has both content and fragments.
    EXPECT_TRUE(parsed.value().notices.empty());
  }
}

// Every division of examples/ reads and parses with every reader, as configured.
TEST(ParseTest, ExampleDivisionsReadAndParse) {
  // The root ends in a slash because the paths in the configuration are appended to it as they
  // stand.
  const std::string root = std::string(FENDO_TEST_DATA) + "/../../examples/";
  const auto configs = utils::readRunConfigs(root + "Configs.yaml");
  ASSERT_TRUE(configs.ok()) << configs.error();
  ASSERT_EQ(configs.value().relPaths.size(), 2U);
  // The correction and normalisation flags come from the configuration. Without custom lists the
  // default alphabets apply, so the examples must parse with those.
  const auto options = mkParseOptions(configs.value().settings.setApplyCorrection,
                                      configs.value().settings.setNormaliseImages, std::nullopt, std::nullopt);
  ASSERT_TRUE(options.ok());
  for (const utils::Paths& paths : configs.value().relPaths) {
    SCOPED_TRACE(paths.divisionId);
    const auto model = readNestedModel(root + paths.model);
    ASSERT_TRUE(model.ok()) << model.error();
    // The identifier inside the file must agree with the one configured for the division. The
    // images and the notes are held to the same rule below.
    EXPECT_EQ(model.value().nmDivisionId, paths.divisionId);
    const auto parsedModel = parseNestedModel(options.value(), model.value());
    ASSERT_TRUE(parsedModel.ok()) << parsedModel.error();
    // Requiring images, and notes further down, keeps the loops over them from passing without a
    // single check.
    ASSERT_GE(paths.images.size(), 2U);
    for (const std::string& path : paths.images) {
      SCOPED_TRACE(path);
      const auto image = readNestedImage(root + path);
      ASSERT_TRUE(image.ok()) << image.error();
      EXPECT_EQ(image.value().niDivisionId, paths.divisionId);
      const auto parsed = parseNestedImage(options.value(), image.value());
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      // A witness must have as many sections as its model. This compares the counts, not the
      // section identifiers.
      EXPECT_EQ(parsed.value().image.trTranscript.size(), parsedModel.value().edTranscript.size());
      EXPECT_TRUE(parsed.value().notices.empty());
    }
    ASSERT_FALSE(paths.standoff.empty());
    for (const std::string& path : paths.standoff) {
      SCOPED_TRACE(path);
      const auto notes = types::readStandoff(root + path);
      ASSERT_TRUE(notes.ok()) << notes.error();
      EXPECT_EQ(notes.value().val.divisionId, paths.divisionId);
    }
  }
}

// The anchors that the example's fragments and notes name are tokens of the
// model, numbered as collation numbers them (each section framed by two
// anchors, identifiers under the section's), with the readings expected.
TEST(ParseTest, ExampleAnchorsNameModelTokens) {
  const std::string root = std::string(FENDO_TEST_DATA) + "/../../examples/froschkoenig/";
  const auto model = readNestedModel(root + "model.xml");
  ASSERT_TRUE(model.ok()) << model.error();
  const auto parsed = parseNestedModel(ParseOptions{}, model.value());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  using Ann = std::pair<std::optional<std::string>, types::Contexts>;
  // Collects the reading of each anchor under its identifier. If an identifier came twice the
  // later reading would replace the earlier one, so duplicates do not show here.
  std::map<std::string, std::string> readings;
  for (const auto& section : parsed.value().edTranscript) {
    // The two frame anchors carry the division and the section in their identifiers, while the
    // counted tokens get just the section's identifier as prefix.
    const std::string unit = parsed.value().edDivisionId + "-" + section.edSectionId;
    // The frame goes in before the counting, so that the numbers are given over the same sequence
    // as in collation.
    std::vector<types::Struct<Ann>> framed{types::Struct<Ann>(types::anchorTok(Ann{unit + "-top", {}}))};
    for (const auto& s : section.edContent) {
      framed.push_back(
          types::mapAnnotations([](const ParseAnnotation& a) { return Ann{a.explicitId(), a.openElements()}; }, s));
    }
    framed.push_back(types::Struct<Ann>(types::anchorTok(Ann{unit + "-bottom", {}})));
    // The framed list is moved from, which is fine because the next section builds a new one.
    for (const auto& s : types::countedWithIdPrefix(section.edSectionId, std::move(framed))) {
      for (const auto& anchor : types::getAnchorRds(s)) readings[anchor.anchorId] = anchor.anchorRd;
    }
  }
  const auto expectAnchor = [&readings](const std::string& id, const std::string& reading) {
    SCOPED_TRACE(id);
    // Looking the identifier up with [] would insert an empty reading if it were missing, so its
    // presence is asserted first. A failed assertion leaves only this lambda, and the remaining
    // anchors are still checked.
    ASSERT_EQ(readings.count(id), 1U);
    EXPECT_EQ(readings[id], reading);
  };
  const auto witness = readNestedImage(root + "witness-1850.yaml");
  ASSERT_TRUE(witness.ok());
  // This path is tied to the layout of the example: the first fragment in the second subsection of
  // the first section. If the fragment is gone, at() throws, while the two indexes before it are
  // not checked.
  const auto& fragment = witness.value().niTranscript[0].niSubsecs[1].niFragments.at(0);
  expectAnchor(fragment.stRdFrom, fragment.stRdFromW);
  expectAnchor(fragment.stRdTo, fragment.stRdToW);
  // The notes exist in two formats, and the anchors of both must match the same model.
  for (const char* file : {"notes.yaml", "notes.xml"}) {
    const auto notes = types::readStandoff(root + file);
    ASSERT_TRUE(notes.ok());
    for (const auto& note : notes.value().val.apps) {
      expectAnchor(note.stRdFrom, note.stRdFromW);
      expectAnchor(note.stRdTo, note.stRdToW);
    }
  }
}

}  // namespace
}  // namespace fendo::input
