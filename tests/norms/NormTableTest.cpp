// Tests of the reference entries and of the references file reader with its
// log lines and error texts.
#include "norms/NormTable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "NormsTestSupport.h"
#include "TestSupport.h"
#include "utils/Json.h"
#include "utils/Show.h"
#include "utils/Yaml.h"

namespace fendo::norms {
namespace {

using testing::FailureCase;
using testing::yaml;

// A bare text becomes the primary reference, while an object gives it under default and the
// further ones under manual. Missing fields, null values and unknown field names, such as Default
// and manuals here, leave the entry empty without an error; default: "" stays a present but empty
// text.
TEST(NormTableTest, DecodesTextAndObjectEntries) {
  const std::string text = R"(
Thal: Tal
"Vnd": {default: und, manual: [vnd, vnd, Vnd]}
"ſo ": {}
leer: {default: ""}
nichts: {default: ~, manual: ~}
kurz: {manual: []}
andere: {Default: x, manuals: [y], other: 3}
)";
  // Index 0 is the decoded table and index 1 the failure. What follows << is evaluated only when
  // the assertion fails, so std::get<1> cannot throw on success.
  const auto decoded = utils::decodeJsonLocated(yaml(text), decodeNormTable);
  ASSERT_EQ(decoded.index(), 0U) << std::get<1>(decoded).text();
  // The list [vnd, vnd, Vnd] loses its duplicate and comes out with the capital first, as the
  // secondary references form an ordered set. The key "ſo " keeps its trailing blank, and its long
  // s is already a small letter.
  const NormTable expected = {
      {"andere", {std::nullopt, {}}},
      {"kurz", {std::nullopt, {}}},
      {"leer", {"", {}}},
      {"nichts", {std::nullopt, {}}},
      {"thal", {"Tal", {}}},  // word forms are lower-cased, their references kept as written
      {"vnd", {"und", {"Vnd", "vnd"}}},
      {"\u017fo ", {std::nullopt, {}}},
  };
  EXPECT_EQ(std::get<0>(decoded), expected);
  EXPECT_EQ(utils::show(expected.at("vnd")),
            "Reference {primary = Just \"und\", secondary = fromList [\"Vnd\",\"vnd\"]}");
}

TEST(NormTableTest, ReferenceFailuresAreLocatedAndStopAtTheFirst) {
  // Each case is input, path and message. Within an entry default is checked before manual, so
  // {default: 1, manual: 2} reports $.x.default, and a list stops at its first wrong item: [a, 2,
  // ~] reports index 1 and not the null at index 2. In the last case the message shows Ä and ä by
  // their decimal code points, 196 and 228, while the path keeps the letter itself.
  const std::vector<FailureCase> cases = {
      {"", "$", "parsing Map ~Text failed, expected Object, but encountered Null"},
      {"[a: b]", "$", "parsing Map ~Text failed, expected Object, but encountered Array"},
      {"Tal", "$", "parsing Map ~Text failed, expected Object, but encountered String"},
      {"x: {manual: z}", "$.x.manual", "parsing [] failed, expected Array, but encountered String"},
      {"x: {manual: [a, 2, ~]}", "$.x.manual[1]",
       "parsing Text failed, expected String, but encountered Number"},
      {"x: {manual: [a, ~]}", "$.x.manual[1]",
       "parsing Text failed, expected String, but encountered Null"},
      {"x: {default: [a]}", "$.x.default",
       "parsing Text failed, expected String, but encountered Array"},
      {"x: {default: 1, manual: 2}", "$.x.default",
       "parsing Text failed, expected String, but encountered Number"},
      // Entries of the wrong kind are ordinary located failures.
      {"x: ~", "$.x", "parsing Reference failed, expected String or Object, but encountered Null"},
      {"x:", "$.x", "parsing Reference failed, expected String or Object, but encountered Null"},
      {"x: 12", "$.x",
       "parsing Reference failed, expected String or Object, but encountered Number"},
      {"x: true", "$.x",
       "parsing Reference failed, expected String or Object, but encountered Boolean"},
      {"x: [a, b]", "$.x",
       "parsing Reference failed, expected String or Object, but encountered Array"},
      // The entry first in code-point order is reported, wherever it stands.
      {"b: 12\na: {manual: a}", "$.a.manual",
       "parsing [] failed, expected Array, but encountered String"},
      // Forms equal in lower case could not both be looked up.
      {"gott: a\nGott: b", "$.gott",
       "the word forms \"Gott\" and \"gott\" are the same in lower case"},
      {"\"\u00c4rger\": a\n\"\u00e4rger\": b", "$.\u00e4rger",
       "the word forms \"\\196rger\" and \"\\228rger\" are the same in lower case"},
  };
  testing::expectDecodeFailures(cases, decodeNormTable);
}

class NormTableReadTest : public fendo::testing::TempDirTest {
 protected:
  /// Reads at `level`, the log going to `log_`.
  utils::Result<NormTable> read(const std::string& path, utils::LogLevel level) {
    // The stream is emptied first so that log_ holds the lines of the latest read alone and can be
    // compared whole.
    log_.str("");
    utils::Logger logger(utils::LogMode::stdOut(), level, &log_);
    return readNormReferencesFromJson(logger, path);
  }

  std::ostringstream log_;
};

TEST_F(NormTableReadTest, ReadingLogsTheCountOfReferencesInsideItsFrame) {
  std::string many;
  // The keys w0 to w1199 are distinct, so none collide and the table has 1200 entries. Four digits
  // also show that the count is logged without a thousands separator.
  for (int i = 0; i < 1200; ++i) many += "w" + std::to_string(i) + ": x\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"{}", "0"}, {"Thal: Tal\n", "1"}, {many, "1200"}};
  for (const auto& [text, count] : files) {
    const auto table = read(writeFile("refs.yaml", text), utils::LogLevel::Info);
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(std::to_string(table.value().size()), count);
    EXPECT_EQ(log_.str(),
              "Step: ===== STARTING: read normalisation references =====\n"
              "Info: Loaded " +
                  count +
                  " normalisation references.\n"
                  "Step: ===== FINISHED: read normalisation references =====\n");
  }
  const std::string json = writeFile("refs.json", R"({"Vnd": {"default": "und"}})");
  // Level Step drops the Info line with the count but keeps the two frame lines.
  const auto table = read(json, utils::LogLevel::Step);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table.value(), (NormTable{{"vnd", {"und", {}}}}));
  EXPECT_EQ(log_.str(),
            "Step: ===== STARTING: read normalisation references =====\n"
            "Step: ===== FINISHED: read normalisation references =====\n");
}

TEST_F(NormTableReadTest, AFileThatCannotBeReadGivesTheReadersTextAfterAFixedSentenceUnlogged) {
  const std::string missing = (dir_ / "missing.yaml").string();
  // Both entries are wrong; the report names a, first in code-point order, although b stands first
  // in the file.
  const std::string bad = writeFile("bad.yaml", "b: 12\na: {manual: x}\n");
  struct Case {
    std::string path;
    std::string reason;
  };
  // Marks count from 0. In repeated.yaml the first two lines take 20 and 21 bytes with their line
  // breaks, so the second vnd is at index 41. In latin1.yaml \xE4 opens a three-byte UTF-8
  // sequence that the letter l cannot continue; the mark gives the place of \xE4 itself, 20 + 17 =
  // 37.
  const std::vector<Case> cases = {
      {missing, "InvalidYaml (Just (YamlException \"Yaml file not found: " + missing + "\"))"},
      {bad, utils::decodingErrorText(
                {"$.a.manual", "parsing [] failed, expected Array, but encountered String"})},
      {writeFile("repeated.yaml", "vnd: {default: und}\nthal: {default: tal}\nvnd: {default: vnd}\n"),
       "DuplicateKey {_duplicateKey = \"vnd\", _firstKeyMark = YamlMark {yamlIndex = 0, yamlLine = "
       "0, yamlColumn = 0}, _duplicateKeyMark = YamlMark {yamlIndex = 41, yamlLine = 2, yamlColumn "
       "= 0}}"},
      {writeFile("latin1.yaml", "vnd: {default: und}\nthal: {default: t\xE4l}\n"),
       "InvalidYaml (Just (YamlParseException {yamlProblem = \"invalid trailing UTF-8 octet\", "
       "yamlContext = \"\", yamlProblemMark = YamlMark {yamlIndex = 37, yamlLine = 1, yamlColumn "
       "= 17}}))"},
  };
  for (const Case& c : cases) {
    const auto table = read(c.path, utils::LogLevel::Full);
    ASSERT_FALSE(table.ok());
    EXPECT_EQ(table.error(), "Reading of normalisation references failed.\n" + c.reason);
    // The caller logs the failure, with the file's path.
    EXPECT_EQ(log_.str(),
              "Step: ===== STARTING: read normalisation references =====\n"
              "Step: ===== FINISHED: read normalisation references =====\n");
  }
  // At level Fail even the frame lines are left out, so the empty log shows that the reader writes
  // no Fail line of its own.
  EXPECT_FALSE(read(bad, utils::LogLevel::Fail).ok());
  EXPECT_EQ(log_.str(), "");
}

}  // namespace
}  // namespace fendo::norms
