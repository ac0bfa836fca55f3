// Tests of witness images as read from their files: decoding with its exact
// failures, the section depth bound, folds, mapping, traversal, text forms.
#include "input/NestedImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "utils/InternalError.h"
#include "utils/Text.h"
#include "utils/Yaml.h"

namespace fendo::input {
namespace {

using Section = NestedImageSection<std::string>;
using Image = NestedImage<std::string>;
using Rd = types::StandoffRd<std::string>;

// The name is relative to the input folder of the test data and carries no leading slash.
std::string dataPath(std::string_view name) { return std::string(FENDO_TEST_DATA) + "/input/" + std::string(name); }

TEST(NestedImageTest, ReadsWitnessFilesInYamlAndJson) {
  const auto a = readNestedImage(dataPath("witness-a.yaml"));
  ASSERT_TRUE(a.ok()) << a.error();
  // Section fields stand in the order identifier, content, fragments, sub-sections, and those of a
  // fragment in the order from, fromW, to, toW, value. Section s1.2 has no content (nullopt) while
  // s2 has empty content (""); the comparison keeps the two apart.
  const Image expectedA{
      "d1",
      "A",
      {Section{"s1",
               "Gott und Welt.",
               {},
               {Section{"s1.1", "Ein Wort, noch eins.", {}, {}},
                Section{"s1.2", std::nullopt, {Rd{"s1.2-1-1", "Ein", "s1.2-1-2", "Wort", "Ein Wörtchen"}}, {}}}},
       Section{"s2", "", {}, {}}}};
  EXPECT_EQ(a.value(), expectedA);

  const auto b = readNestedImage(dataPath("witness-b.json"));
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(b.value().niWitnessId, "B");
  // The size is asserted, not just expected, because the checks below index into the list.
  ASSERT_EQ(b.value().niTranscript.size(), 2U);
  // A null "fragments" is an empty list, a null "content" no content.
  EXPECT_TRUE(b.value().niTranscript[0].niFragments.empty());
  EXPECT_EQ(b.value().niTranscript[0].niSubsecs[1], (Section{"s1.2", std::nullopt, {}, {}}));
}

// Shared by two tests. The first wraps the expected text as a decoding failure before comparing;
// the second compares it as the complete error.
struct Case {
  std::string input;
  std::string expected;  // the failure, or "" for a document that decodes
};

TEST(NestedImageTest, RefusesBadImagesAtTheFirstFaultInReadingOrder) {
  // Left open after the "transcript" key, so a row appends the value and the closing brace.
  const std::string head = R"({"divisionId":"d","witnessId":"w","transcript":)";
  // The rows fix which keys may be left out: content, fragments and subsecs may, the others may
  // not. A null transcript is refused, unlike null fragments. The value of a fragment is read from
  // the key "app", so a fragment with "content" in its place is reported as lacking "app". Where
  // two faults are present, as in the row lacking both divisionId and transcript, only the first
  // one read is named.
  const Case cases[] = {
      {head + "[]}", ""},
      {head + R"([{"sectionId":"s","content":"a","fragments":[{"from":"","fromW":"","to":"","toW":"","app":"x"}]}]})", ""},
      {R"([1])", "Error in $: parsing NestedImage failed, expected Object, but encountered Array"},
      {R"({"witnessId":"w"})", "Error in $: key \"divisionId\" not found"},
      {R"({"divisionId":"d","witnessId":12,"transcript":[]})",
       "Error in $.witnessId: parsing Text failed, expected String, but encountered Number"},
      {head + "null}", "Error in $.transcript: parsing [] failed, expected Array, but encountered Null"},
      {head + R"(["s"]})",
       "Error in $.transcript[0]: parsing NestedImageSection failed, expected Object, but encountered String"},
      {head + R"([{"sectionId":"s","content":3}]})",
       "Error in $.transcript[0].content: parsing Text failed, expected String, but encountered Number"},
      {head + R"([{"sectionId":"s","fragments":{}}]})",
       "Error in $.transcript[0].fragments: parsing [] failed, expected Array, but encountered Object"},
      {head + R"([{"sectionId":"s","fragments":[{"from":"","fromW":"","to":"","toW":"","content":"x"}]}]})",
       "Error in $.transcript[0].fragments[0]: key \"app\" not found"},
      {head + R"([{"sectionId":"s","subsecs":[{"sectionId":"t"},{"content":"x"}]}]})",
       "Error in $.transcript[0].subsecs[1]: key \"sectionId\" not found"},
      // The first section's sub-sections are read before the second section.
      {head + R"([{"sectionId":"s","subsecs":[{"x":1}]},{"y":2}]})",
       "Error in $.transcript[0].subsecs[0]: key \"sectionId\" not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The rows are JSON but go through the YAML reader, the same route a witness file in either
    // notation takes to be accepted.
    const auto image = utils::decodeYamlText(c.input, nestedImageTextFromJson);
    if (c.expected.empty()) {
      EXPECT_TRUE(image.ok()) << image.error();
    } else {
      ASSERT_FALSE(image.ok());
      // The decoder's message is embedded in the failure in the form showText gives it, so the
      // expected text has to pass through the same function.
      EXPECT_EQ(image.error(), "DecodingFailure " + utils::showText(c.expected));
    }
  }
}

using NestedImageFileTest = fendo::testing::TempDirTest;

TEST_F(NestedImageFileTest, RefusesARepeatedKeyAndBytesThatAreNoUtf8WhereTheyStand) {
  // These four lines take 55 bytes, and the marks below count bytes, lines and columns from 0. In
  // the first row the content line adds 15, so the second section starts at 70 and its key at 72;
  // the repeated key follows at 101. In the second row ten bytes of indent and key, a blank and
  // "Stra" put the bad byte at 70, column 15. Its literal is split after \xDF because the
  // following "e" would otherwise be read as another hexadecimal digit.
  const std::string head = "divisionId: d\nwitnessId: w\ntranscript:\n- sectionId: s1\n";
  const Case cases[] = {
      {head + "  content: a b\n- sectionId: s2\n  content: c\n  sectionId: s3\n",
       "DuplicateKey {_duplicateKey = \"sectionId\", _firstKeyMark = YamlMark {yamlIndex = 72, "
       "yamlLine = 5, yamlColumn = 2}, _duplicateKeyMark = YamlMark {yamlIndex = 101, yamlLine = 7, "
       "yamlColumn = 2}}"},
      {head + "  content: Stra\xDF" "e\n",
       "InvalidYaml (Just (YamlParseException {yamlProblem = \"invalid trailing UTF-8 octet\", "
       "yamlContext = \"\", yamlProblemMark = YamlMark {yamlIndex = 70, yamlLine = 4, yamlColumn = "
       "15}}))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // Reading from a real file, not from a string, covers the whole path from raw bytes to the
    // error text.
    const auto image = readNestedImage(writeFile("w.yaml", c.input));
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error(), c.expected);
  }
}

TEST(NestedImageTest, BoundsTheNestingOfSubSections) {
  // Builds a single chain of sections, each the only sub-section of the one before. Two levels
  // give a section s whose subsecs hold one section s with an empty list; the second loop closes
  // as many brackets as the first opened.
  const auto nested = [](std::size_t levels) {
    std::string text = R"({"divisionId":"d","witnessId":"w","transcript":[)";
    for (std::size_t i = 0; i < levels; ++i) text += R"({"sectionId":"s","subsecs":[)";
    for (std::size_t i = 0; i < levels; ++i) text += "]}";
    return text + "]}";
  };
  // The bound is inclusive: exactly kMaxSectionDepth levels decode, one more does not.
  EXPECT_TRUE(utils::decodeYamlText(nested(kMaxSectionDepth), nestedImageTextFromJson).ok());
  const auto deep = utils::decodeYamlText(nested(kMaxSectionDepth + 1), nestedImageTextFromJson);
  ASSERT_FALSE(deep.ok());
  // The section in the transcript is itself level one, so the first section beyond the bound is
  // reached by kMaxSectionDepth further steps, not one more than that.
  std::string path = "$.transcript[0]";
  for (std::size_t i = 0; i < kMaxSectionDepth; ++i) path += ".subsecs[0]";
  // The number 256 is spelled out in the expected text, so a change of the limit in the message
  // has to be repeated here.
  EXPECT_EQ(deep.error(),
            "DecodingFailure " + utils::showText("Error in " + path + ": sections nested more than 256 levels deep"));
}

// A(a1; f1, f2; B(b1; C(c1))), D(d1): the values a1 f1 f2 b1 c1 d1.
Image sampleImage() {
  // Built from the innermost section outwards, since a section holds its sub-sections by value.
  const Section c{"C", "c1", {}, {}};
  const Section b{"B", "b1", {}, {c}};
  // Identifiers and anchors are spelled differently from the six values, so a fold that wrongly
  // picked one up would show.
  const Section a{"A", "a1", {Rd{"x", "X", "y", "Y", "f1"}, Rd{"", "", "", "", "f2"}}, {b}};
  return {"d", "w", {a, Section{"D", "d1", {}, {}}}};
}

TEST(NestedImageTest, FoldsVisitContentFragmentsThenSubSections) {
  const Image image = sampleImage();
  const std::vector<std::string> values{"a1", "f1", "f2", "b1", "c1", "d1"};
  EXPECT_EQ(types::toList(image), values);
  // A single section folds like an image. The first one holds a1, f1, f2, b1 and c1; d1 belongs to
  // its sibling.
  EXPECT_EQ(types::length(image.niTranscript[0]), 5);
  EXPECT_EQ(types::foldl1([](std::string x, const std::string& y) { return x + y; }, image), "a1f1f2b1c1d1");
  // Returning the left argument yields the first value, which shows that the right fold still
  // meets the values in reading order.
  EXPECT_EQ(types::foldr1([](const std::string& x, const std::string&) { return x; }, image), "a1");
  EXPECT_EQ(types::foldMap([](const std::string& x) { return x + "."; }, image), "a1.f1.f2.b1.c1.d1.");
  EXPECT_EQ(types::maximum(image), "f2");

  // The search stops at the first match; anchors and identifiers are no values.
  int compared = 0;
  // The counter is reached through a pointer, so the const comparison can raise it and copies of
  // the object share one count.
  struct Counted {
    std::string text;
    int* count;
    bool operator==(const std::string& other) const {
      ++*count;
      return text == other;
    }
  };
  EXPECT_TRUE(types::elem(Counted{"f1", &compared}, image));
  // One comparison with a1, which differs, and one with f1, which matches; the remaining four
  // values are not looked at.
  EXPECT_EQ(compared, 2);
  EXPECT_FALSE(types::elem(std::string("A"), image));
  EXPECT_FALSE(types::elem(std::string("x"), image));

  // No values anywhere: empty folds, and the partial ones end the run.
  const Image empty{"d", "w", {Section{"A", std::nullopt, {}, {Section{"B", std::nullopt, {}, {}}}}}};
  // The nested section B matters here: sections without content or fragments add nothing, however
  // many there are.
  EXPECT_TRUE(types::null(empty));
  EXPECT_EQ(types::length(empty), 0);
  EXPECT_TRUE(types::toList(empty).empty());
  // Caught by hand because the message is checked as well as the type; reaching ADD_FAILURE means
  // nothing was thrown.
  try {
    (void)types::foldr1([](const std::string& x, const std::string&) { return x; }, empty);
    ADD_FAILURE() << "foldr1 of no values";
  } catch (const utils::InternalError& e) {
    EXPECT_STREQ(e.what(), "foldr1: empty structure");
  }
  EXPECT_THROW((void)types::minimum(empty.niTranscript[0]), utils::InternalError);

  // A fragment counts even with an empty value.
  EXPECT_FALSE(types::null(Section{"s", std::nullopt, {Rd{"", "", "", "", ""}}, {}}));
  // The content 1, the fragment 2 and the sub-section's content 3 give 6 both as a sum and as a
  // product.
  const NestedImageSection<double> numbers{"s", 1.0, {{"", "", "", "", 2.0}}, {{"t", 3.0, {}, {}}}};
  EXPECT_EQ(types::sum(numbers), 6.0);
  EXPECT_EQ(types::product(numbers), 6.0);
}

TEST(NestedImageTest, MappingAndTraversalKeepTheShape) {
  const Image image = sampleImage();
  // Mapping may change the value type, here from strings to sizes. Identifiers and anchors stay
  // strings and unchanged, and the six values of two characters each become six times 2.
  const auto sizes = fmap([](const std::string& v) { return v.size(); }, image);
  EXPECT_EQ(sizes.niTranscript[0].niFragments[0].stRdFrom, "x");
  EXPECT_EQ(types::toList(sizes), (std::vector<std::size_t>(6, 2)));
  const auto stars = types::replaceAll(std::string("*"), image);
  EXPECT_EQ(stars.niTranscript[0].niSubsecs[0].niSubsecs[0].niContent, "*");
  // Missing content stays missing: replacing acts on values that exist and creates none.
  EXPECT_FALSE(types::replaceAll(1, Section{"s", std::nullopt, {}, {}}).niContent.has_value());

  std::vector<std::string> seen;
  // Two values are made to fail so that the order shows: f2 comes first and ends the walk, hence
  // its message is returned and b1, c1 and d1 are not visited.
  const auto failing = traverse(
      [&seen](const std::string& v) {
        seen.push_back(v);
        return v == "f2" || v == "d1" ? utils::Result<int>::failure("bad " + v) : utils::Result<int>::success(1);
      },
      image);
  ASSERT_FALSE(failing.ok());
  EXPECT_EQ(failing.error(), "bad f2");
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "f1", "f2"}));

  // The same traversal works with std::optional as the outcome type; when no step is empty, the
  // result equals a plain mapping.
  const auto ok = traverse([](const std::string& v) { return std::optional<std::string>(v + "!"); }, image);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, fmap([](const std::string& v) { return v + "!"; }, image));
  // Wrapping each value in an optional and then drawing the optionals outwards must give back the
  // image unchanged.
  EXPECT_EQ(types::sequenceA(fmap([](const std::string& v) { return std::optional<std::string>(v); }, image)),
            std::optional<Image>(image));
}

TEST(NestedImageTest, TextFormsUseRecordNotation) {
  EXPECT_EQ(utils::show(Section{"", std::nullopt, {}, {}}),
            "NestedImageSection {niSectionId = \"\", niContent = Nothing, niFragments = [], niSubsecs = []}");
  // The witness identifier is "ü" followed by the digit 1, split in the source so that the 1 does
  // not join the hexadecimal escape. The text form writes ü as its decimal code 252, and the \&
  // after it keeps the 1 from being read as part of that number.
  EXPECT_EQ(utils::show(Image{"d", "\xC3\xBC" "1", {Section{"s", "a\"\n", {Rd{"f", "a", "t", "b", "v"}},
                                                               {Section{"t", "x", {}, {}}}}}}),
            "NestedImage {niDivisionId = \"d\", niWitnessId = \"\\252\\&1\", niTranscript = [NestedImageSection "
            "{niSectionId = \"s\", niContent = Just \"a\\\"\\n\", niFragments = [StandoffRd {_stRdFrom = \"f\", "
            "_stRdFromW = \"a\", _stRdTo = \"t\", _stRdToW = \"b\", _stRdValue = \"v\"}], niSubsecs = "
            "[NestedImageSection {niSectionId = \"t\", niContent = Just \"x\", niFragments = [], niSubsecs = []}]}]}");
  // At precedence 11, that of a constructor argument, the record is wrapped in parentheses; show
  // on its own adds none.
  std::string at11;
  showsPrec(at11, 11, Section{"", std::nullopt, {}, {}});
  EXPECT_EQ(at11.front(), '(');
  EXPECT_EQ(at11.back(), ')');
}

}  // namespace
}  // namespace fendo::input
