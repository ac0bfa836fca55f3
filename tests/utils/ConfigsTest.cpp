// Tests of the configuration readers: defaults, records and exact refusals.
#include "utils/Configs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "utils/Yaml.h"

namespace fendo::utils {
namespace {

using types::CustomAlphabet;

/// Decodes a YAML text with `decode`; a refusal as its "Error in $...: ..." text.
template <typename Decode>
Result<std::decay_t<decltype(std::declval<Decode>()(std::declval<const JsonCursor&>()))>>
decode(std::string_view yaml, Decode&& decoder) {
  using T = std::decay_t<decltype(decoder(std::declval<const JsonCursor&>()))>;
  // Parsing and decoding fail separately here. Text that is no YAML stops at this step, and the
  // decoder never sees it.
  Result<JsonValue> value = parseYamlText(yaml);
  // The prefix keeps a parse failure apart from a decoder's refusal, whose text starts with "Error
  // in $". A mistyped test document therefore cannot match an expected refusal by accident.
  if (!value) return Result<T>::failure("YAML: " + value.error());
  return decodeJson(value.value(), decoder);
}

/// A root document around a settings object and one valid division.
std::string withSettings(std::string_view settings) {
  // The caller's text must bring its own indentation and final newline, or `repoRoot` would run
  // into its last line. Empty text leaves `settings:` with a null value, which is a case of its
  // own. The list of divisions is empty, so such a root decodes without any division entry.
  return "settings:\n" + std::string(settings) +
         "repoRoot: r\n"
         "relPaths: []\n";
}

/// A root document around one division entry.
std::string withDivision(std::string_view entry) {
  // The entry starts at column 0 with "- ", which YAML allows for a list directly under its key.
  // The text may hold several entries, as the cases that expect an error in `$.relPaths[1]` do.
  return "repoRoot: r\nrelPaths:\n" + std::string(entry);
}

// Covers the ways an optional field can stand: `normRules` and `normStats` have values,
// `normTable` is present but null, and `logFile` is absent. The key `comment` is unknown to the
// decoder and must not cause a refusal.
const char* const fullDivision =
    "- division: Chapter 1\n"
    "  divisionId: ch1\n"
    "  process: true\n"
    "  model: m/model.xml\n"
    "  images: [w/A.yaml, w/B.yaml]\n"
    "  normRules: n/rules.yaml\n"
    "  normTable:\n"
    "  standoff: []\n"
    "  output: out/ch1.xml\n"
    "  normStats: out/ch1.md\n"
    "  comment: ignored\n";

// Absent settings, null settings, an empty mapping and null fields must all give the defaults,
// while a value that is given replaces only its own field.
TEST(ConfigsTest, ReadsRootRecordsWithDefaults) {
  struct Case {
    std::string yaml;
    Settings settings;
  };
  // Differs from the defaults in one field, so its case shows that naming a single setting leaves
  // the others as they were.
  Settings standoffOff = defaultSettings;
  standoffOff.setIncludeStandoff = false;
  // Starts from a plain `Settings`, not from the defaults. The nine assignments match the nine
  // keys of the last document, so a new setting needs both a line here and a key there.
  Settings full;
  full.setDevMode = true;
  full.setLogLevel = LogLevel::Full;
  // A quoted empty string is a value and must arrive as one. A bare `collateX:` is null instead
  // and falls back to the default, as the fifth document checks.
  full.setCollateX = "";
  full.setEmbedMilestones = {"pb", "lb"};
  // The fields stand in the order running text, punctuation. Only the second is given in the YAML,
  // so the first stays empty.
  full.setCustomAlphabets = CustomAlphabet{std::nullopt, ".,;"};
  full.setComparePairwise = false;
  full.setApplyCorrection = false;
  full.setNormaliseImages = false;
  full.setIncludeStandoff = false;
  // Keys are matched by exact case: in the fifth document `LogLevel: Full` is just another unknown
  // key like `note`, so the log level keeps its default.
  const Case cases[] = {
      {"repoRoot: r\nrelPaths: []\n", defaultSettings},
      {withSettings(""), defaultSettings},
      {withSettings("  {}\n"), defaultSettings},
      {withSettings("  includeStandoff: false\n"), standoffOff},
      {withSettings("  developmentMode:\n  logLevel:\n  collateX:\n  embedMilestones:\n"
                    "  customAlphabets:\n  comparePairwise:\n  LogLevel: Full\n  note: x\n"),
       defaultSettings},
      {withSettings("  developmentMode: true\n  logLevel: Full\n  collateX: ''\n"
                    "  embedMilestones: [pb, lb]\n  customAlphabets: {punctuation: '.,;'}\n"
                    "  comparePairwise: false\n  applyCorrection: false\n"
                    "  normaliseImages: false\n  includeStandoff: false\n"),
       full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    const Result<RunConfigs> configs = decode(c.yaml, decodeRunConfigs);
    // A refusal leaves the whole test here, so `value()` is not called on a failed result, and the
    // documents after it are not tried.
    ASSERT_TRUE(configs.ok()) << configs.error();
    EXPECT_EQ(configs.value().settings, c.settings) << showSettings(configs.value().settings);
    EXPECT_EQ(configs.value().repoRoot, "r");
    EXPECT_TRUE(configs.value().relPaths.empty());
  }
}

TEST(ConfigsTest, ReadsDivisionEntries) {
  const Result<RunConfigs> configs = decode(withDivision(fullDivision), decodeRunConfigs);
  ASSERT_TRUE(configs.ok()) << configs.error();
  // Guards the index below: with an empty list, `relPaths[0]` would read past its end.
  ASSERT_EQ(configs.value().relPaths.size(), 1u);
  // The fields are given by position, and `normStats` comes last, after `logFile`. The first
  // `std::nullopt` stands for the null `normTable`, the second for the absent `logFile`.
  const Paths expected{"Chapter 1",  "ch1",         true,       "m/model.xml",
                       {"w/A.yaml", "w/B.yaml"},   "n/rules.yaml", std::nullopt,
                       {},           "out/ch1.xml", std::nullopt, "out/ch1.md"};
  EXPECT_EQ(configs.value().relPaths[0], expected) << showPaths(configs.value().relPaths[0]);
  // Shows the expected record rather than the decoded one, so the text is checked even when
  // decoding goes wrong. Optional fields appear as Just or Nothing, and list items are joined by a
  // comma without a space.
  EXPECT_EQ(showPaths(expected),
            "Paths {division = \"Chapter 1\", divisionId = \"ch1\", process = True, "
            "model = \"m/model.xml\", images = [\"w/A.yaml\",\"w/B.yaml\"], "
            "normRules = Just \"n/rules.yaml\", normTable = Nothing, standoff = [], "
            "output = \"out/ch1.xml\", logFile = Nothing, normStats = Just \"out/ch1.md\"}");
}

TEST(ConfigsTest, ReadsCustomAlphabets) {
  struct Case {
    std::string yaml;
    CustomAlphabet alphabet;
    std::string text;
  };
  // An absent or null field is Nothing, but an empty string is Just "". Characters beyond ASCII
  // are shown by their decimal code: U+00E4 is 228, and U+201E and U+201C are 8222 and 8220. The
  // `\&` after `\228` ends the number, since the digit 1 that follows would otherwise make it
  // 2281. Between `\8222` and `\8220` the backslash already does so.
  const Case cases[] = {
      {"{}", {}, "CustomAlphabet {runningText = Nothing, punctuation = Nothing}"},
      {"{runningText: , punctuation: }", {},
       "CustomAlphabet {runningText = Nothing, punctuation = Nothing}"},
      {"{runningText: ''}", {"", std::nullopt},
       "CustomAlphabet {runningText = Just \"\", punctuation = Nothing}"},
      {"{punctuation: '.,;'}", {std::nullopt, ".,;"},
       "CustomAlphabet {runningText = Nothing, punctuation = Just \".,;\"}"},
      {"{runningText: \"a b\\n\", RunningText: x}", {"a b\n", std::nullopt},
       "CustomAlphabet {runningText = Just \"a b\\n\", punctuation = Nothing}"},
      {"{punctuation: \"\u201E\u201C\", runningText: \"\u00E41\"}", {"\u00E41", "\u201E\u201C"},
       "CustomAlphabet {runningText = Just \"\\228\\&1\", punctuation = Just \"\\8222\\8220\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    const Result<CustomAlphabet> alphabet = decode(c.yaml, types::decodeCustomAlphabet);
    ASSERT_TRUE(alphabet.ok()) << alphabet.error();
    EXPECT_EQ(alphabet.value(), c.alphabet);
    EXPECT_EQ(types::showCustomAlphabet(alphabet.value()), c.text);
  }
  // Passing 11 adds the outer parentheses that the call without a level leaves out. It is the
  // level Haskell's showsPrec uses for the argument of a constructor.
  EXPECT_EQ(types::showCustomAlphabet({}, 11),
            "(CustomAlphabet {runningText = Nothing, punctuation = Nothing})");
}

// The whole message is compared, so the path, the wording and the choice among several faults are
// all fixed.
TEST(ConfigsTest, RefusesWithThePathAndMessageOfTheFirstFault) {
  // Stands before a fault of the entry itself, such as a missing key or an entry that is no
  // object. A field of the wrong type is reported under its own longer path without this prefix.
  const std::string paths = "parsing Fendo.Utils.Configs.Paths(Paths) failed, ";
  const std::string alphabet =
      "parsing Fendo.Types.CustomAlphabet.CustomAlphabet(CustomAlphabet) failed, ";
  // Ends just before the quoted tag, which each case appends. Tags must match exactly, so "info"
  // and "Info " are both refused; a number is no tag at all and gets the message about the
  // expected type.
  const std::string levels =
      "parsing Fendo.Utils.Logging.LogLevel failed, expected one of the tags "
      "[\"None\",\"Fail\",\"Step\",\"Warn\",\"Info\",\"Full\"], but found tag ";
  // The brace is left open so that a case can append another field or just close it. All required
  // keys are present, so the only fault is the one the case adds.
  const std::string division =
      "- {division: d, divisionId: d1, process: true, model: m, images: [], standoff: [], "
      "output: o";
  struct Case {
    std::string yaml;
    std::string error;
  };
  // Many documents hold two faults to fix which is found first. Fields are checked in a set order,
  // each for presence and type before the next: `divisionId: 3` is reported although `process` is
  // missing too. Entries go in list order: in the last case the first lacks `output` and the
  // second lacks `divisionId`, and the error names `$.relPaths[0]`.
  const Case cases[] = {
      // The root.
      {"", "Error in $: parsing RunConfigs failed, expected Object, but encountered Null"},
      {"[1]", "Error in $: parsing RunConfigs failed, expected Object, but encountered Array"},
      {"a: 1", "Error in $: key \"repoRoot\" not found"},
      {"repoRoot: r", "Error in $: key \"relPaths\" not found"},
      {"RepoRoot: r\nrelPaths: []", "Error in $: key \"repoRoot\" not found"},
      {"settings: [1]\n",
       "Error in $.settings: parsing Settings failed, expected Object, but encountered Array"},
      {"repoRoot:\nrelPaths: []",
       "Error in $.repoRoot: expected String, but encountered Null"},
      {"repoRoot: 42\nrelPaths: []",
       "Error in $.repoRoot: expected String, but encountered Number"},
      {"repoRoot: r\nrelPaths: {a: 1}",
       "Error in $.relPaths: parsing [] failed, expected Array, but encountered Object"},
      {"repoRoot: r\nrelPaths:",
       "Error in $.relPaths: parsing [] failed, expected Array, but encountered Null"},
      // The settings.
      {withSettings("  logLevel: info\n"), "Error in $.settings.logLevel: " + levels + "\"info\""},
      {withSettings("  logLevel: 'Info '\n"),
       "Error in $.settings.logLevel: " + levels + "\"Info \""},
      {withSettings("  logLevel: 4\n"),
       "Error in $.settings.logLevel: parsing Fendo.Utils.Logging.LogLevel failed, "
       "expected String, but encountered Number"},
      {withSettings("  developmentMode: 'true'\n"),
       "Error in $.settings.developmentMode: expected Bool, but encountered String"},
      {withSettings("  developmentMode: 1\n  logLevel: 4\n"),
       "Error in $.settings.developmentMode: expected Bool, but encountered Number"},
      {withSettings("  collateX: true\n  includeStandoff: 3\n"),
       "Error in $.settings.collateX: parsing Text failed, expected String, but encountered "
       "Boolean"},
      {withSettings("  embedMilestones: pb\n"),
       "Error in $.settings.embedMilestones: parsing [] failed, expected Array, but "
       "encountered String"},
      {withSettings("  embedMilestones: [pb, 7]\n"),
       "Error in $.settings.embedMilestones[1]: parsing Text failed, expected String, but "
       "encountered Number"},
      {withSettings("  embedMilestones: [~]\n"),
       "Error in $.settings.embedMilestones[0]: parsing Text failed, expected String, but "
       "encountered Null"},
      {withSettings("  customAlphabets: abc\n  comparePairwise: 1\n"),
       "Error in $.settings.customAlphabets: " + alphabet +
           "expected Object, but encountered String"},
      {withSettings("  customAlphabets: [{}]\n"),
       "Error in $.settings.customAlphabets: " + alphabet +
           "expected Object, but encountered Array"},
      {withSettings("  customAlphabets: {runningText: 12, punctuation: [a]}\n"),
       "Error in $.settings.customAlphabets.runningText: expected String, but encountered "
       "Number"},
      {withSettings("  customAlphabets: {punctuation: [a]}\n"),
       "Error in $.settings.customAlphabets.punctuation: expected String, but encountered "
       "Array"},
      {withSettings("  customAlphabets: {runningText: true}\n"),
       "Error in $.settings.customAlphabets.runningText: expected String, but encountered "
       "Boolean"},
      {"settings: {logLevel: x}\n",  // reported although repoRoot and relPaths are missing
       "Error in $.settings.logLevel: " + levels + "\"x\""},
      // The division entries.
      {withDivision("- a text\n"),
       "Error in $.relPaths[0]: " + paths + "expected Object, but encountered String"},
      {withDivision("- {division: d, process: true}\n"),
       "Error in $.relPaths[0]: " + paths + "key \"divisionId\" not found"},
      {withDivision("- {division: d, divisionId: i, process: x}\n"),
       "Error in $.relPaths[0].process: expected Bool, but encountered String"},
      {withDivision("- {division: d, divisionId: i, process: }\n"),
       "Error in $.relPaths[0].process: expected Bool, but encountered Null"},
      {withDivision("- {division: d, divisionId: 3}\n"),
       "Error in $.relPaths[0].divisionId: parsing Text failed, expected String, but "
       "encountered Number"},
      {withDivision(division + ", normTable: 5}\n"),
       "Error in $.relPaths[0].normTable: expected String, but encountered Number"},
      {withDivision(division + ", normRules: 5}\n"),
       "Error in $.relPaths[0].normRules: expected String, but encountered Number"},
      {withDivision("- {division: d, divisionId: i, process: true, Model: m}\n"),
       "Error in $.relPaths[0]: " + paths + "key \"model\" not found"},
      {withDivision("- {division: d, divisionId: i, process: true, model: m, images: a}\n"),
       "Error in $.relPaths[0].images: parsing [] failed, expected Array, but encountered String"},
      {withDivision("- {division: d, divisionId: i, process: true, model: m, images: [a, 1]}\n"),
       "Error in $.relPaths[0].images[1]: expected String, but encountered Number"},
      {withDivision("- {division: d, divisionId: i, process: true, model: m, images: []}\n"),
       "Error in $.relPaths[0]: " + paths + "key \"standoff\" not found"},
      {withDivision(division + "}\n- {division: d}\n"),
       "Error in $.relPaths[1]: " + paths + "key \"divisionId\" not found"},
      {withDivision("- {division: d, divisionId: i, process: true, model: m, images: [], "
                    "standoff: []}\n- {division: d}\n"),
       "Error in $.relPaths[0]: " + paths + "key \"output\" not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    const Result<RunConfigs> configs = decode(c.yaml, decodeRunConfigs);
    ASSERT_FALSE(configs.ok());
    EXPECT_EQ(configs.error(), c.error);
  }
}

using ConfigFileTest = fendo::testing::TempDirTest;

TEST_F(ConfigFileTest, ConfigurationThatIsMissingOrCannotBeReadSaysWhich) {
  // A FIFO is refused at once instead of waiting for a writer.
  const std::string fifo = (dir_ / "Configs.yaml").string();
  // Were the FIFO not created, its path would be merely missing, and the second case would meet
  // the wrong message. The mode lets the owner read it, so permissions are not what refuses it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Built after the FIFO's path is known, because the expected text repeats that path.
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/Configs.yaml", "Yaml file not found: /nonexistent/Configs.yaml"},
      {fifo, "Yaml file cannot be read: " + fifo + " (not a regular file)"}};
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    // Nothing opens the FIFO for writing, so a reader that opened it in blocking mode would hang
    // the test instead of failing it.
    const Result<RunConfigs> configs = readRunConfigs(path);
    ASSERT_FALSE(configs.ok());
    EXPECT_EQ(configs.error(), "InvalidYaml (Just (YamlException \"" + text + "\"))");
  }
}

// Both faults are found before any field is decoded: the first document also lacks `process` and
// `standoff`, yet the repeated key is what gets reported.
TEST_F(ConfigFileTest, RefusesARepeatedKeyAndBytesThatAreNoUtf8WhereTheyStand) {
  struct Case {
    std::string yaml;
    std::string error;
  };
  const Case cases[] = {
      // the second output would silently win over the first
      {"repoRoot: r\nrelPaths:\n- division: D1\n  divisionId: d1\n  model: m.xml\n  images: []\n"
       "  output: out/d1.xml\n  output: m.xml\n",
       "DuplicateKey {_duplicateKey = \"output\", _firstKeyMark = YamlMark {yamlIndex = 84, "
       "yamlLine = 6, yamlColumn = 2}, _duplicateKeyMark = YamlMark {yamlIndex = 105, yamlLine = 7, "
       "yamlColumn = 2}}"},
      {"settings:\n  logLevel: Info\nrepoRoot: r\nrelPaths:\n- division: K\xF6nig\n",
       "InvalidYaml (Just (YamlParseException {yamlProblem = \"invalid trailing UTF-8 octet\", "
       "yamlContext = \"\", yamlProblemMark = YamlMark {yamlIndex = 62, yamlLine = 4, yamlColumn = "
       "13}}))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    // Goes through a real file and `readRunConfigs`, not the `decode` helper, so the error carries
    // no "YAML: " prefix.
    const Result<RunConfigs> configs = readRunConfigs(writeFile("Configs.yaml", c.yaml));
    ASSERT_FALSE(configs.ok());
    EXPECT_EQ(configs.error(), c.error);
  }
}

}  // namespace
}  // namespace fendo::utils
