// Tests of YAML reading: scalar typing, mappings, aliases, documents, limits
// and the exact error texts of failed reads.
#include "utils/Yaml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "utils/IO.h"
#include "utils/OutputFile.h"

namespace fendo::utils {
namespace {

// Folds a read into one string, the dumped JSON on success and the error text on failure, so a
// table can state either outcome as plain text. When a read fails unexpectedly, the mismatch then
// shows the error itself.
std::string readText(std::string_view yaml) {
  Result<JsonValue> value = parseYamlText(yaml);
  return value.ok() ? value.value().dump() : value.error();
}

// The style of a scalar is weighed before its text: quotes, a folded block or the !!str tag make a
// string of what would otherwise be null, a Boolean or a number. A near miss such as 0X1F, 0o8 or
// .5 is no error but stays a string.
TEST(YamlTest, TypesScalarsByStyleAndText) {
  struct Case {
    std::string_view yaml;
    std::string json;
  };
  // Two cases show limits that are easy to lose. The twenty F digits are 80 bits, so 2^80 - 1 must
  // come out exactly although it fits no 64-bit integer. A literal block with "|-" drops its final
  // newline and leaves 12, a number, while "|" keeps the newline, so the text "12\n" is no longer
  // numeric.
  const Case cases[] = {
      // null
      {"v: null", "null"},
      {"v: Null", "null"},
      {"v: NULL", "null"},
      {"v: ~", "null"},
      {"v:", "null"},
      {"v: nULL", "\"nULL\""},
      {"v: 'null'", "\"null\""},
      // Booleans: lower, upper or capitalised only
      {"v: y", "true"},
      {"v: Y", "true"},
      {"v: yes", "true"},
      {"v: On", "true"},
      {"v: TRUE", "true"},
      {"v: True", "true"},
      {"v: yEs", "\"yEs\""},
      {"v: n", "false"},
      {"v: no", "false"},
      {"v: Off", "false"},
      {"v: FALSE", "false"},
      {"v: 'yes'", "\"yes\""},
      {"v: \"no\"", "\"no\""},
      {"v: !!str true", "\"true\""},
      // numbers
      {"v: 0x1F", "31"},
      {"v: 0o17", "15"},
      {"v: 0X1F", "\"0X1F\""},
      {"v: 0x", "\"0x\""},
      {"v: 0o8", "\"0o8\""},
      {"v: -0x1", "\"-0x1\""},
      {"v: 42", "42"},
      {"v: -1.5e3", "-1.5e3"},
      {"v: +7", "7"},
      {"v: 1.", "1"},
      {"v: .5", "\".5\""},
      {"v: 1e", "\"1e\""},
      {"v: 007", "7"},
      {"v: 1_000", "\"1_000\""},
      {"v: .inf", "\".inf\""},
      {"v: '42'", "\"42\""},
      {"v: 0xFFFFFFFFFFFFFFFFFFFF", "1208925819614629174706175"},
      // block scalars: literal ones are typed, folded ones are texts
      {"v: |-\n  12\n", "12"},
      {"v: |\n  12\n", "\"12\\n\""},
      {"v: >-\n  12\n", "\"12\""},
      // keys are texts whatever they look like
      {"{1: a, true: b, ~: c}", "{\"1\":\"a\",\"true\":\"b\",\"~\":\"c\"}"},
      // plain texts
      {"v: Info", "\"Info\""},
      {"v: None", "\"None\""},
      {"v: \xC3\xBC", "\"\xC3\xBC\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    const std::string text = readText(c.yaml);
    // Rows starting with "v:" state only the value, and the mapping around it is added here: "v:
    // 0x1F" with 31 is compared with {"v":31}. A row of any other shape must spell out the whole
    // document.
    if (c.yaml.starts_with("v:")) {
      EXPECT_EQ(text, "{\"v\":" + c.json + "}");
    } else {
      EXPECT_EQ(text, c.json);
    }
  }
}

// A merged key fills a gap but never replaces a key written in the mapping itself, whichever comes
// first in the text. In a list of merges the earlier mapping wins: with [*B, *C], y is 1 from B,
// and C adds only z.
TEST(YamlTest, BuildsMappingsWithMergeKeysAndAliases) {
  struct Case {
    std::string_view yaml;
    std::string json;
  };
  // The expected texts hold their keys in sorted order, not in the order of the input: the case
  // that writes k before a expects a first.
  const Case cases[] = {
      {"", "null"},
      {"# only a comment\n", "null"},
      {"---\n", "null"},
      // one key in two mappings
      {"a: {x: 1}\nb: {x: 2}", "{\"a\":{\"x\":1},\"b\":{\"x\":2}}"},
      {"a: &x [1, 2]\nb: *x", "{\"a\":[1,2],\"b\":[1,2]}"},
      {"a: {<<: {x: 1, y: 2}, y: 3}", "{\"a\":{\"x\":1,\"y\":3}}"},
      {"a: {y: 3, <<: {x: 1, y: 2}}", "{\"a\":{\"x\":1,\"y\":3}}"},
      {"b: &B {x: 1, y: 1}\nc: &C {y: 2, z: 2}\nd: {<<: [*B, *C], x: 0}",
       "{\"b\":{\"x\":1,\"y\":1},\"c\":{\"y\":2,\"z\":2},\"d\":{\"x\":0,\"y\":1,\"z\":2}}"},
      {"a: {<<: 5}", "{\"a\":{\"<<\":5}}"},
      // only the plain key merges; quoted, "<<" is a key like any other
      {"a: {'<<': {x: 1}, y: 2}", "{\"a\":{\"<<\":{\"x\":1},\"y\":2}}"},
      {"a: {\"<<\": {x: 1}}", "{\"a\":{\"<<\":{\"x\":1}}}"},
      {"a: {<<: {x: 1}, '<<': 2}", "{\"a\":{\"<<\":2,\"x\":1}}"},
      {"a: {!!merge <<: {x: 1}}", "{\"a\":{\"x\":1}}"},
      {"k: &m <<\na: {*m : {x: 1}}", "{\"a\":{\"<<\":{\"x\":1}},\"k\":\"<<\"}"},
      // an anchored key marks its text; an alias to it may stand as a key
      {"{&k 1: a, v: *k}", "{\"1\":\"a\",\"v\":\"1\"}"},
      {"- &a b\n- {*a : 1}", "[\"b\",{\"b\":1}]"},
      {"[a, [b, {c: d}]]", "[\"a\",[\"b\",{\"c\":\"d\"}]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(readText(c.yaml), c.json);
  }
}

// Leading zeros must not count towards the size of a number, so 1100 of them before a 1 still give
// 1. Numbers with very many significant digits come out rounded to 16 digits with an exponent: a 1
// followed by 1100 hex zeros is 16^1100, about 3.4e1324.
TEST(YamlTest, ReadsLongRadixNumbersToTheirValue) {
  const std::string zeros(1100, '0');
  struct Case {
    std::string yaml;
    std::string json;
  };
  const Case cases[] = {
      {"v: 0x" + zeros + "1", "1"},
      {"v: 0o" + zeros + "17", "15"},
      {"v: 0x" + zeros, "0"},
      {"v: 0x" + zeros + "1" + std::string(1100, '0'), "3.403932359554164e1324"},
      {"v: 0o" + std::string(2000, '7'), "1.513470582282478e1806"},
      {"v: 0x" + std::string(1024, 'f'), ""},  // exact: checked by its length below
  };
  for (const Case& c : cases) {
    // The inputs run to thousands of characters, so the trace shows only the first twelve. The
    // three cases that begin with hex zeros therefore share one trace and are told apart by their
    // expected value.
    SCOPED_TRACE(c.yaml.substr(0, 12));
    const Result<JsonValue> value = parseYamlText(c.yaml);
    ASSERT_TRUE(value.ok()) << value.error();
    // The number is compared as text because a double ends near 1.8e308 and could hold neither
    // 1e1324 nor 1e1806.
    const std::string& number = value.value().asObject().at("v").asNumber().text();
    if (c.json.empty()) {
      // 16^1024 - 1 has 1234 decimal digits.
      EXPECT_EQ(number.size(), 1234u);
      // The length tells the exact form from the rounded one, which would be only some twenty
      // characters long. The leading digits then rule out another number of the same length.
      EXPECT_TRUE(number.starts_with("1044388881413152506691752710716624382579964249047383780384"));
    } else {
      EXPECT_EQ(number, c.json);
    }
  }
}

// Both forms go through the same YAML parser, as JSON is read as flow style. Writing 1.5 in one
// and 1.50 in the other shows that numbers are equal by value and not by spelling.
TEST(YamlTest, JsonAndYamlOfOneStructureGiveOneValue) {
  const Result<JsonValue> json = parseYamlText(
      R"({"divisionId": "d1", "transcript": [{"sectionId": "s", "n": 1.5, "ok": true}]})");
  const Result<JsonValue> yaml =
      parseYamlText("divisionId: d1\ntranscript:\n  - sectionId: s\n    n: 1.50\n    ok: true\n");
  ASSERT_TRUE(json.ok() && yaml.ok());
  EXPECT_EQ(json.value(), yaml.value());
}

TEST(YamlTest, RefusesBadDocumentsWithTheirErrorTexts) {
  struct Case {
    std::string_view yaml;
    std::string error;
  };
  const Case cases[] = {
      {"a: 1\n---\nb: 2", "MultipleDocuments"},
      {"--- 1\n--- 2\n", "MultipleDocuments"},
      {"a: *x", "UnknownAlias {_anchorName = \"x\"}"},
      {"a: &x [*x]", "UnknownAlias {_anchorName = \"x\"}"},
      {"? [a]\n: 1", "NonStringKey \"$\""},
      {"a:\n  - {? {b: c} : 1}", "NonStringKey \"$.a[0]\""},
      {"x: &k [1]\n*k : 2", "NonStringKeyAlias \"k\" [1]"},
      {"a: b: c",
       "InvalidYaml (Just (YamlParseException {yamlProblem = \"mapping values are not allowed in "
       "this context\", yamlContext = \"\", yamlProblemMark = YamlMark {yamlIndex = 4, yamlLine = "
       "0, yamlColumn = 4}}))"},
      {"key: [1, 2",
       "InvalidYaml (Just (YamlParseException {yamlProblem = \"did not find expected ',' or ']'\", "
       "yamlContext = \"while parsing a flow sequence\", yamlProblemMark = YamlMark {yamlIndex = "
       "10, yamlLine = 1, yamlColumn = 0}}))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(readText(c.yaml), c.error);
  }
}

// Renders a position as the error messages print it, so the tables below need only three numbers
// for each place.
std::string mark(int index, int line, int column) {
  return "YamlMark {yamlIndex = " + std::to_string(index) + ", yamlLine = " +
         std::to_string(line) + ", yamlColumn = " + std::to_string(column) + "}";
}

// Both marks point at where the keys stand in the text. In "anywhere: {th: t, th: d}" the brace is
// at 10, so the first key is at 11 and the second, seven characters on, at 18. A key given by an
// alias is marked at the alias, not at its anchor. In the message a character beyond ASCII appears
// as its decimal code, so U+00E4 becomes \228.
TEST(YamlTest, RefusesARepeatedKeyNamingItAndBothPlaces) {
  struct Case {
    std::string_view yaml;
    std::string key;
    std::string first;
    std::string repeated;
  };
  // Lines and columns count from 0, columns and the index in characters.
  const Case cases[] = {
      {"anywhere: {th: t, th: d}", "\"th\"", mark(11, 0, 11), mark(18, 0, 18)},
      {"rules:\n  \xC3\xA4: ae\n  x: y\n  \"\xC3\xA4\": a\n", "\"\\228\"", mark(9, 1, 2),
       mark(24, 3, 2)},
      // keys are compared as the texts they become
      {"{1: a, \"1\": b}", "\"1\"", mark(1, 0, 1), mark(7, 0, 7)},
      {"{true: a, 'true': b}", "\"true\"", mark(1, 0, 1), mark(10, 0, 10)},
      {"- &k x\n- {x: 1, *k : 2}", "\"x\"", mark(10, 1, 3), mark(16, 1, 9)},
      {"{\"a\": {\"b\": 1},\n \"c\": 2,\n \"a\": 3}", "\"a\"", mark(1, 0, 1), mark(26, 2, 1)},
      {"a: {x: 1, y: {x: 2, z: 1, z: 3}}", "\"z\"", mark(20, 0, 20), mark(26, 0, 26)},
      // a written key may override a merged one, but not another written one
      {"a: {<<: {x: 1}, x: 2, x: 3}", "\"x\"", mark(16, 0, 16), mark(22, 0, 22)},
      {"a: {<<: {x: 1}, <<: {y: 2}}", "\"<<\"", mark(4, 0, 4), mark(16, 0, 16)},
      // a merge key that merges nothing stands as the key "<<"
      {"a: {'<<': 1, <<: 5}", "\"<<\"", mark(4, 0, 4), mark(13, 0, 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(readText(c.yaml), "DuplicateKey {_duplicateKey = " + c.key + ", _firstKeyMark = " +
                                    c.first + ", _duplicateKeyMark = " + c.repeated + "}");
  }
}

// The UTF-16 inputs need the sv suffix, because a view built from a plain literal would end at its
// first NUL byte. Some literals are split after a hex escape because the escape would otherwise
// take in a following letter such as a as one more hex digit.
TEST(YamlTest, LocatesInputThatIsNoUtf8AtItsByte) {
  // In the second case the bad byte has 20 bytes before it, counting two for the \xC3\xBC
  // character, and stands in column 4 of the third line.
  struct Case {
    std::string_view yaml;
    std::string problem;
    std::string where;
  };
  using namespace std::string_view_literals;
  // The index is the byte offset; columns count characters.
  const Case cases[] = {
      {"\xFF", "invalid leading UTF-8 octet", mark(0, 0, 0)},
      {"a: 1\nb: [x, \xC3\xBC]\nc: d\xFF\n", "invalid leading UTF-8 octet", mark(20, 2, 4)},
      // the place of a bad trailing octet is that of the character it ends
      {"a: \xC3\xBC\xC3\x41", "invalid trailing UTF-8 octet", mark(5, 0, 4)},
      {"a: \xC3\xBC\xF0\x9F\x98!", "invalid trailing UTF-8 octet", mark(5, 0, 4)},
      {"a: 1\r\nb: x\x01", "control characters are not allowed", mark(10, 1, 4)},
      {"a: x\xE2\x82", "incomplete UTF-8 octet sequence", mark(4, 0, 4)},
      // a byte-order mark takes no column; CR LF, CR, NEL and LS end lines
      {"\xEF\xBB\xBF" "a: \xC3\xBC\r\n\rc: d\xC2\x85x\xE2\x80\xA8 y\xFE",
       "invalid leading UTF-8 octet", mark(23, 4, 2)},
      // UTF-16, chosen by its byte-order mark: a surrogate pair is one character
      {"\xFF\xFE" "a\0:\0 \0b\0\n\0c\0:\0 \0\x3D\xD8\x00\xDE\0\xDC"sv,
       "unexpected low surrogate area", mark(22, 1, 4)},
      {"\xFE\xFF" "\0a\0:\0 \0b\0\r\0\n\0c\xDC\0"sv, "unexpected low surrogate area",
       mark(16, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(readText(c.yaml), "InvalidYaml (Just (YamlParseException {yamlProblem = \"" +
                                    c.problem + "\", yamlContext = \"\", yamlProblemMark = " +
                                    c.where + "}))");
  }
}

TEST(YamlTest, BoundsNestingDepth) {
  // One bracket beyond the limit must fail for its depth, although the brackets are never closed
  // either: the limit is met before the end of input. The message spells out 1000, so it has to
  // change together with kMaxYamlDepth.
  const std::string deep(kMaxYamlDepth + 1, '[');
  EXPECT_EQ(readText(deep), "OtherParseException YAML nesting deeper than 1000 levels");
  // Exactly the permitted depth, properly closed, must still be read, which fixes the limit as
  // inclusive.
  const std::string fine = std::string(kMaxYamlDepth, '[') + std::string(kMaxYamlDepth, ']');
  EXPECT_TRUE(parseYamlText(fine).ok());
}

TEST(YamlTest, BoundsAliasExpansion) {
  // Ten levels of ten aliases each would stand for 10^10 values.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each round adds a line such as "a1: &a1 [*a0, *a0, ...]" with ten aliases to the line before.
  // As a0 holds 10 texts, a1 stands for 100 and a7 for 10^8, already past the limit of 16777216,
  // while the text itself stays tiny.
  for (int i = 1; i <= 10; ++i) {
    const std::string n = std::to_string(i);
    const std::string prev = std::to_string(i - 1);
    bomb.append("a").append(n).append(": &a").append(n).append(" [");
    for (int j = 0; j < 10; ++j) bomb.append(j ? ", *a" : "*a").append(prev);
    bomb.append("]\n");
  }
  EXPECT_EQ(readText(bomb), "OtherParseException YAML aliases expand to more than 16777216 values");
  // Moderate reuse is fine and shares the aliased value.
  EXPECT_TRUE(parseYamlText("a: &a [1, 2]\nb: [*a, *a, *a]").ok());
}

class YamlFileTest : public fendo::testing::TempDirTest {
 protected:
  // Returns the path of the file it has just written, so a test can create its input right inside
  // a call or a table row.
  std::string file(const std::string& name, std::string_view text) {
    const std::string path = (dir_ / name).string();
    writeUtf8(path, text);
    return path;
  }
};

struct Named {
  std::string name;
  bool operator==(const Named&) const = default;
};

// The name passed to asObject is the one that error texts repeat, as in "parsing Named failed",
// and the required key gives the path $.name. The failure cases below depend on both.
Named decodeNamed(const JsonCursor& cursor) {
  return Named{cursor.asObject("Named").required("name", decodeText)};
}

// The unused key "extra" must not disturb decoding, and a JSON file is read by the same call.
TEST_F(YamlFileTest, ReadsAndDecodesAFile) {
  const auto result = readFromYaml(file("n.yaml", "name: Fendo\nextra: [1]\n"), decodeNamed);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), Named{"Fendo"});
  const auto json = readFromYaml(file("n.json", "{\"name\": \"Fendo\"}"), decodeNamed);
  EXPECT_EQ(json.value(), Named{"Fendo"});
}

TEST_F(YamlFileTest, FramesEveryFailureAsItsErrorText) {
  struct Case {
    std::string path;
    std::string error;
  };
  // The directory is put into the expected texts as it is, while the \xC3\xBC character of the
  // file name is expected as \252. The test therefore relies on a temporary path whose characters
  // need no escaping.
  const std::string missing = (dir_ / "no such \xC3\xBC.yaml").string();
  const std::string fifo = (dir_ / "x.yaml").string();
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here. A
  // reader that opened it like a plain file would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = (dir_ / "zero.yaml").string();
  // The link leads to a device that never reaches an end, so it has to be refused by its kind and
  // not by how much was read.
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string huge = file("huge.yaml", "");
  // Extending the empty file sets its size to one byte over the limit without writing a gigabyte
  // of data.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxInputFileBytes + 1)), 0);
  // A regular file stands where the path needs a directory, so the lookup fails for another reason
  // than a missing name.
  const std::string inFile = file("plain.yaml", "name: x\n") + "/x.yaml";
  const std::string loop = (dir_ / "loop.yaml").string();
  // The relative target is resolved in the link's own directory, so the link points to itself.
  std::filesystem::create_symlink("loop.yaml", loop);
  const std::string tooLong = (dir_ / (std::string(300, 'n') + ".yaml")).string();
  // The rows call file() while the table is built, so every input exists before the first read. An
  // empty file is read as null and fails only in decoding, and the bare y fails because it is a
  // Boolean. The reasons in brackets for inFile, loop and tooLong are the system's own error
  // wording.
  const std::vector<Case> cases = {
      {missing, "InvalidYaml (Just (YamlException \"Yaml file not found: " + dir_.string() +
                    "/no such \\252.yaml\"))"},
      {std::string("a\0b", 3),
       "InvalidYaml (Just (YamlException \"Yaml file not found: a\\NULb\"))"},
      {file("empty.yaml", ""),
       "DecodingFailure \"Error in $: parsing Named failed, expected Object, but encountered "
       "Null\""},
      {file("two.yaml", "name: a\n---\nname: b\n"), "MultipleDocuments"},
      {file("key.yaml", "{nom: x}"), "DecodingFailure \"Error in $: key \\\"name\\\" not found\""},
      {file("kind.yaml", "name: y"),
       "DecodingFailure \"Error in $.name: parsing Text failed, expected String, but encountered "
       "Boolean\""},
      // whatever is no regular file cannot be opened as one: a file that is
      // there cannot be read, and says why
      {dir_.string(), "InvalidYaml (Just (YamlException \"Yaml file cannot be read: " +
                          dir_.string() + " (not a regular file)\"))"},
      {fifo, "InvalidYaml (Just (YamlException \"Yaml file cannot be read: " + fifo +
                 " (not a regular file)\"))"},
      {zero, "InvalidYaml (Just (YamlException \"Yaml file cannot be read: " + zero +
                 " (not a regular file)\"))"},
      {huge, "InvalidYaml (Just (YamlException \"Yaml file cannot be read: " + huge +
                 " (larger than 1 GiB)\"))"},
      // a path that can lead to no file finds none, and says why
      {inFile, "InvalidYaml (Just (YamlException \"Yaml file not found: " + inFile +
                   " (Not a directory)\"))"},
      {loop, "InvalidYaml (Just (YamlException \"Yaml file not found: " + loop +
                 " (Too many levels of symbolic links)\"))"},
      {tooLong, "InvalidYaml (Just (YamlException \"Yaml file not found: " + tooLong +
                    " (File name too long)\"))"},
      // a long number is no internal error
      {file("hex.yaml", "name: 0x" + std::string(1100, '0') + "1\n"),
       "DecodingFailure \"Error in $.name: parsing Text failed, expected String, but encountered "
       "Number\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto result = readFromYaml(c.path, decodeNamed);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
}

// Text in memory gives the same "DecodingFailure" framing as a file, with the path to the value
// but no file name.
TEST(YamlDecodeTextTest, DecodesATextHeldInMemory) {
  EXPECT_EQ(decodeYamlText("name: x", decodeNamed).value(), Named{"x"});
  EXPECT_EQ(decodeYamlText("name: [x]", decodeNamed).error(),
            "DecodingFailure \"Error in $.name: parsing Text failed, expected String, but "
            "encountered Array\"");
}

}  // namespace
}  // namespace fendo::utils
