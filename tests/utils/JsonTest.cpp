// Tests of the JSON value model, path rendering and the located decoders.
#include "utils/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "utils/Yaml.h"

namespace fendo::utils {
namespace {

// EXPECT is used because ASSERT cannot return from a function with a result. After a parse error
// the failure is recorded and the caller goes on with a null value.
JsonValue yaml(std::string_view text) {
  Result<JsonValue> value = parseYamlText(text);
  EXPECT_TRUE(value.ok()) << value.error();
  return value.ok() ? value.value() : JsonValue();
}

TEST(JsonPathTest, RendersKeysAndPositions) {
  struct Case {
    std::vector<JsonPathStep> steps;
    std::string expected;
  };
  // A key follows a dot if it starts with a letter and goes on with letters and digits. Others,
  // the empty key and those with "_" or "-" included, go into brackets and quotes, with quotes and
  // backslashes escaped. std::size_t marks a step as a position. One literal is split before its
  // "2" because a hex escape would swallow the digit.
  const std::vector<Case> cases = {
      {{}, "$"},
      {{"settings", "logLevel"}, "$.settings.logLevel"},
      {{"relPaths", std::size_t{3}, "model"}, "$.relPaths[3].model"},
      {{"transcript", std::size_t{0}, "subsecs", std::size_t{1}}, "$.transcript[0].subsecs[1]"},
      {{"a b"}, "$['a b']"},
      {{"1st"}, "$['1st']"},
      {{"x1y2"}, "$.x1y2"},
      {{"_x"}, "$['_x']"},
      {{"a-b"}, "$['a-b']"},
      {{""}, "$['']"},
      {{"it's"}, "$['it\\'s']"},
      {{"a\\b"}, "$['a\\\\b']"},
      {{"\xC3\xA4\xC3\x9F"
        "2"},
       "$.\xC3\xA4\xC3\x9F"
       "2"},  // letters and digits beyond ASCII
      {{std::size_t{0}, std::size_t{12}}, "$[0][12]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(renderJsonPath(c.steps), c.expected);
  }
}

// A record decoder in the style of the configuration's division entries.
struct Entry {
  std::string division;
  bool process = false;
  std::vector<std::string> images;
  // Empty both when the key is missing and when its value is null, so the two cannot be told apart
  // after decoding.
  std::optional<std::string> normRules;
  bool operator==(const Entry&) const = default;
};

// Appears word for word in the error messages, both when an entry is no object and when one of its
// required keys is missing.
constexpr std::string_view kEntry = "Fendo.Utils.Configs.Paths(Paths)";

Entry decodeEntry(const JsonCursor& cursor) {
  // The order of the reads below decides which error is reported, because the first one that fails
  // ends the decoding. Swapping two of them changes the message for an entry with several faults.
  const JsonObjectCursor o = cursor.asObject(kEntry);
  Entry e;
  e.division = o.required("division", decodeText, kEntry);
  e.process = o.required("process", decodeBool, kEntry);
  // List elements and normRules fail with "expected String", whereas decodeText, used for
  // division, puts "parsing Text failed" before it. The expected messages below rely on this
  // difference.
  e.images = o.required("images", decodeStringList, kEntry);
  e.normRules = o.optional("normRules", decodeString);
  return e;
}

// No type name is passed for the key here, so a missing relPaths reads as key "relPaths" not
// found, without the "parsing ... failed" that a missing key of an entry gets. arrayOf adds the
// element's position to the path.
std::vector<Entry> decodeEntries(const JsonCursor& cursor) {
  return cursor.asObject("Root").required(
      "relPaths", [](const JsonCursor& c) { return c.arrayOf(decodeEntry); });
}

TEST(JsonDecoderTest, DecodesNestedRecords) {
  // The three spellings true, no and off all have to arrive as booleans, and "~" as null. The
  // entries use block and flow style to show that the decoder does not notice the difference.
  const auto result = decodeJson(yaml(R"(
relPaths:
  - division: one
    process: true
    images: [a.yaml, b.yaml]
  - {division: two, process: no, images: [], normRules: ~}
  - {division: three, process: off, images: [], normRules: r.yaml}
)"),
                                 decodeEntries);
  ASSERT_TRUE(result.ok()) << result.error();
  const std::vector<Entry> expected = {{"one", true, {"a.yaml", "b.yaml"}, std::nullopt},
                                       {"two", false, {}, std::nullopt},
                                       {"three", false, {}, "r.yaml"}};
  EXPECT_EQ(result.value(), expected);
}

TEST(JsonDecoderTest, ReportsTheFirstFailureWithItsPath) {
  struct Case {
    std::string_view yaml;
    std::string expected;
  };
  // Quoting decides the type: 'true' is a string and is refused, while a bare y passes as a
  // boolean, so those cases fail later, at images or normRules. An empty document is null. In the
  // last case division and process are both wrong, and division is named because it is read first.
  const Case cases[] = {
      {"[1]", "Error in $: parsing Root failed, expected Object, but encountered Array"},
      {"", "Error in $: parsing Root failed, expected Object, but encountered Null"},
      {"{}", "Error in $: key \"relPaths\" not found"},
      {"relPaths: {}",
       "Error in $.relPaths: parsing [] failed, expected Array, but encountered Object"},
      {"relPaths: [x]",
       "Error in $.relPaths[0]: parsing Fendo.Utils.Configs.Paths(Paths) failed, expected Object, "
       "but encountered String"},
      {"relPaths: [{process: true}]",
       "Error in $.relPaths[0]: parsing Fendo.Utils.Configs.Paths(Paths) failed, key \"division\" "
       "not found"},
      {"relPaths: [{division: 3}]",
       "Error in $.relPaths[0].division: parsing Text failed, expected String, but encountered "
       "Number"},
      {"relPaths: [{division: d, process: 'true'}]",
       "Error in $.relPaths[0].process: expected Bool, but encountered String"},
      {"relPaths: [{division: d, process: ~}]",
       "Error in $.relPaths[0].process: expected Bool, but encountered Null"},
      {"relPaths: [{division: d, process: y, images: x.yaml}]",
       "Error in $.relPaths[0].images: parsing [] failed, expected Array, but encountered String"},
      {"relPaths: [{division: d, process: y, images: [a, 7]}]",
       "Error in $.relPaths[0].images[1]: expected String, but encountered Number"},
      {"relPaths: [{division: d, process: y, images: [], normRules: 5}]",
       "Error in $.relPaths[0].normRules: expected String, but encountered Number"},
      // Only the first failure counts: element 0 before element 1, keys in decoding order.
      {"relPaths: [{division: d}, {}]",
       "Error in $.relPaths[0]: parsing "
       "Fendo.Utils.Configs.Paths(Paths) failed, key \"process\" "
       "not found"},
      {"relPaths: [{division: [], process: 1}]",
       "Error in $.relPaths[0].division: parsing Text failed, expected String, but encountered "
       "Array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    const auto result = decodeJson(yaml(c.yaml), decodeEntries);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
  }
}

TEST(JsonDecoderTest, MapsAreDecodedInKeyOrderAndFailAtTheMember) {
  // The second argument is the name used in the message when the value is no object, as the last
  // check shows.
  const auto decodeMap = [](const JsonCursor& c) { return c.mapOf(decodeText, "Map ~Text"); };
  const auto ok = decodeJson(yaml("{b: x, a: w, \xC3\xA4: z}"), decodeMap);
  ASSERT_TRUE(ok.ok()) << ok.error();
  std::vector<std::string> keys;
  for (const auto& [key, value] : ok.value()) keys.push_back(key);
  // The order is that of the bytes, so the letter starting with 0xC3 comes after "b". The document
  // lists "b" first.
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "\xC3\xA4"}));

  // "a" fails before "z" although written after it.
  const auto bad = decodeJson(yaml("{z: 1, a: 2}"), decodeMap);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(),
            "Error in $.a: parsing Text failed, expected String, but encountered Number");
  const auto notObject = decodeJson(yaml("~"), decodeMap);
  EXPECT_EQ(notObject.error(),
            "Error in $: parsing Map ~Text failed, expected Object, but encountered Null");
}

TEST(JsonDecoderTest, TagsNameTheExpectedAndTheFoundText) {
  // Static storage lets the lambda below use the array without capturing it.
  static constexpr std::string_view tags[] = {"A", "B"};
  const auto decodeTag = [](const JsonCursor& c) { return c.asTag("T", tags); };
  // The result is the position in the list, not the text, so "B" gives 1. A caller that maps
  // positions to enum values depends on the order of the list.
  EXPECT_EQ(decodeJson(yaml("B"), decodeTag).value(), 1u);
  // The found text is quoted and escaped for the message, so the value b" appears with a backslash
  // before its quote.
  EXPECT_EQ(decodeJson(yaml("'b\"'"), decodeTag).error(),
            "Error in $: parsing T failed, expected one of the tags [\"A\",\"B\"], but found tag "
            "\"b\\\"\"");
  EXPECT_EQ(decodeJson(yaml("[]"), decodeTag).error(),
            "Error in $: parsing T failed, expected String, but encountered Array");
}

TEST(JsonDecoderTest, CustomFailuresAndOptionalFallbacks) {
  const auto decode = [](const JsonCursor& c) {
    const JsonObjectCursor o = c.asObject("R");
    // The fallback stands in for a missing key and for null. An empty string is a value of its own
    // and is kept.
    const std::string type = o.optionalOr("type", decodeText, std::string("undefined"));
    // Failing on the member's cursor puts "$.type" into the message. Failing on c would report the
    // object, "$".
    if (type == "bad") o.requiredMember("type").fail("parseJSON: invalid input format for R");
    return type;
  };
  EXPECT_EQ(decodeJson(yaml("{}"), decode).value(), "undefined");
  EXPECT_EQ(decodeJson(yaml("{type: null}"), decode).value(), "undefined");
  EXPECT_EQ(decodeJson(yaml("{type: ''}"), decode).value(), "");
  EXPECT_EQ(decodeJson(yaml("{type: bad}"), decode).error(),
            "Error in $.type: parseJSON: invalid input format for R");
}

TEST(JsonDecoderTest, FloatsFromNumbersAndInfinityTexts) {
  struct Case {
    std::string_view yaml;
    float expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Numbers too large for a float become infinity and numbers too small become 0, neither is an
  // error. 16777217 is 2^24 + 1, which a float cannot hold, and the tie goes to the even neighbour
  // 16777216. The texts "+inf" and "-inf" are accepted, but "inf" without a sign is refused below.
  const Case cases[] = {{"3", 3.0f},        {"0.1", 0.1f},
                        {"-2.5e1", -25.0f}, {"1e400", inf},
                        {"-1e400", -inf},   {"'+inf'", inf},
                        {"'-inf'", -inf},   {"1e-400", 0.0f},
                        {"0x10", 16.0f},    {"16777217", 16777216.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    const auto result = decodeJson(yaml(c.yaml), decodeFloat);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), c.expected);
  }
  // Null decodes to NaN. It needs a check of its own because NaN is not equal to itself.
  EXPECT_TRUE(std::isnan(decodeJson(yaml("~"), decodeFloat).value()));
  EXPECT_EQ(decodeJson(yaml("inf"), decodeFloat).error(),
            "Error in $: parsing Float failed, unexpected String");
  EXPECT_EQ(decodeJson(yaml("true"), decodeFloat).error(),
            "Error in $: parsing Float failed, unexpected Boolean");
  EXPECT_EQ(decodeJson(yaml("{}"), decodeFloat).error(),
            "Error in $: parsing Float failed, unexpected Object");
}

TEST(JsonValueTest, NumbersCompareByValueAndConvertExactly) {
  // Equality goes by the value, not by the spelling: 10e-1 and +1. are both 1, and a negative zero
  // equals zero whatever its exponent.
  EXPECT_EQ(JsonNumber("1"), JsonNumber("1.0"));
  EXPECT_EQ(JsonNumber("10e-1"), JsonNumber("+1."));
  EXPECT_EQ(JsonNumber("0"), JsonNumber("-0.0e5"));
  EXPECT_NE(JsonNumber("1"), JsonNumber("1.01"));
  // The text form drops the plus sign and leading zeros but keeps the trailing zero, so two
  // numbers that compare equal can still have different texts.
  EXPECT_EQ(JsonNumber("+007.50").text(), "7.50");
  EXPECT_EQ(JsonNumber("1.e3").text(), "1e3");
  EXPECT_EQ(JsonNumber("1e3").toInt64(), 1000);
  // A fraction of zeros does not prevent the conversion. 1.5 is not rounded, and 1e30 is beyond
  // the range of 64 bits, so both give no value.
  EXPECT_EQ(JsonNumber("-12.0").toInt64(), -12);
  EXPECT_EQ(JsonNumber("1.5").toInt64(), std::nullopt);
  EXPECT_EQ(JsonNumber("1e30").toInt64(), std::nullopt);
  // The exponent has twenty digits and does not fit into 64 bits itself. It must not wrap around
  // to a small or negative one.
  EXPECT_EQ(JsonNumber("1e99999999999999999999").toFloat(), std::numeric_limits<float>::infinity());
  // An exponent without digits and a fraction without a digit before the dot are no numbers. The
  // constructor throws and does not return a result to check.
  EXPECT_THROW(JsonNumber("1e"), InternalError);
  EXPECT_THROW(JsonNumber(".5"), InternalError);
}

TEST(JsonValueTest, WrongAccessIsAnInternalError) {
  const JsonValue value("text");
  EXPECT_EQ(value.asString(), "text");
  // Reading a value as the wrong kind is a mistake in the calling code, so it throws, while the
  // decoders above turn wrong kinds in the input into a located error.
  EXPECT_THROW((void)value.asArray(), InternalError);
  EXPECT_THROW((void)JsonValue().asBool(), InternalError);
}

TEST(JsonValueTest, DumpsCompactJson) {
  // Members are written in key order, so "a" precedes "b" although it was given second. The
  // backslash in the single-quoted YAML text is a plain character and comes out doubled.
  EXPECT_EQ(yaml("{b: [1, 'x\"\\', ~, true], a: {}}").dump(),
            "{\"a\":{},\"b\":[1,\"x\\\"\\\\\",null,true]}");
  // A control character without a short escape is written as four hex digits, while the line feed
  // has its own short form.
  EXPECT_EQ(JsonValue(std::string("\x01\n")).dump(), "\"\\u0001\\n\"");
}

}  // namespace
}  // namespace fendo::utils
