// Tests of the normalisation reports: counted results, the validation against
// the references, the statistics file and the validation of the model.
#include "norms/NormReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NormsTestSupport.h"
#include "TestSupport.h"
#include "input/Parse.h"
#include "utils/OutputFile.h"
#include "utils/Yaml.h"

namespace fendo::norms {
namespace {

using Opt = std::optional<std::string>;
using testing::CapturedLog;
using utils::LogLevel;
// Stands for an absent manual or rule-based form. It differs from a present but empty text: the
// result line shows an absent form as - and an empty one as ''.
const Opt none;

// FENDO_TEST_DATA has to be a string macro set by the build. The fixtures of these tests are found
// under its normalise directory.
std::string dataPath(std::string_view name) {
  return std::string(FENDO_TEST_DATA) + "/normalise/" + std::string(name);
}

TEST(NormReport, CountedResultsFollowTheKeyOrder) {
  // The entries are written out of key order and each has its own count, so a result that came out
  // in the wrong place, or with another key's count, would show up in the comparison.
  const NormCounts counts = {
      {{"b", none, none}, 1}, {{"a", "b", none}, 2},       {{"a", none, "z"}, 3},
      {{"a", none, none}, 4}, {{"\u017F", none, none}, 5}, {{"\u00E4", none, none}, 6},
      {{"z", none, none}, 7}, {{"ab", none, none}, 8},     {{"a", none, ""}, 9}};
  // The original decides first, then the manual form, then the rule-based one, and an absent form
  // comes before a present one, even an empty one. For "a" this gives counts 4, 9, 3 and then 2,
  // because the manual "b" outranks whatever the rule-based field holds. U+00E4 and U+017F follow
  // "z", as code points order them and not as a dictionary would.
  const std::vector<NormResultCounted> expected = {
      {"a", none, none, 4}, {"a", none, "", 9},        {"a", none, "z", 3},
      {"a", "b", none, 2},  {"ab", none, none, 8},     {"b", none, none, 1},
      {"z", none, none, 7}, {"\u00E4", none, none, 6}, {"\u017F", none, none, 5}};
  EXPECT_EQ(countedResults(counts), expected);
  EXPECT_TRUE(countedResults({}).empty());
}

// The arguments follow the field order of the record: original, manual form, rule-based form,
// count. The last table column aside, the statistics file swaps the two middle ones, so take care
// when comparing.
NormResultCounted counted(std::string t0, Opt tm, Opt tr, std::int64_t n) {
  return {std::move(t0), std::move(tm), std::move(tr), n};
}

TEST(NormReport, SummaryLinesGiveResultsAndOccurrencesPerClass) {
  NormSummary<NormResultCounted> summary;
  summary.uncovered = {counted("vnd", none, "und", 5)};
  // Two distinct results with 3 and 4 occurrences must be logged as 2 different ones with a total
  // of 7. The first number is the length of the list, the second the sum of its counts.
  summary.missed = {counted("a", none, none, 3), counted("a", "b", none, 4)};
  summary.neglected = {counted("x", none, none, 4321)};
  CapturedLog log(LogLevel::Info);
  logNormSummary(log.logger, summary);
  // Classes without results still get their line, with zeros. The order of the lines is fixed and
  // differs from the order in which the classes were filled above.
  EXPECT_EQ(log.text(),
            "Info: 0 different normalisation results CONFIRMED by references (total: 0)\n"
            "Info: 0 different normalisation results VIOLATING references (total: 0)\n"
            "Info: 2 different MISSED normalisations according to references (total: 7)\n"
            "Info: 1 different normalisation results UNCOVERED by references (total: 5)\n"
            "Info: 1 different word forms UNCHANGED as expected (total: 4321)\n");
  // The summary is written at level Info, so a logger set to Warn drops all five lines, even
  // though there are missed and uncovered results.
  CapturedLog quiet(LogLevel::Warn);
  logNormSummary(quiet.logger, summary);
  EXPECT_EQ(quiet.text(), "");
}

TEST(NormReport, ProblemClassesGiveOneWarningEachInFixedOrder) {
  // Builds a summary with the given number of results in the three problem classes. Confirmed and
  // neglected results are present in each one, which shows that they give no warning. The
  // uncovered entries carry a count of 5, so a warning that added up occurrences would say 15
  // instead of 3 in the row "all three".
  const auto with = [](std::size_t violating, std::size_t missed, std::size_t uncovered) {
    NormSummary<NormResultCounted> s;
    s.violating.assign(violating, counted("v", none, "w", 1));
    s.missed.assign(missed, counted("m", none, none, 1));
    s.uncovered.assign(uncovered, counted("u", none, "x", 5));
    s.confirmed.assign(4, counted("c", none, none, 1));
    s.neglected.assign(2, counted("n", none, none, 1));
    return s;
  };
  // With only confirmed and neglected results the outcome is a plain success, not a warning with
  // an empty list.
  EXPECT_EQ(normSummaryOutcome("d1", "Eins", with(0, 0, 0)),
            utils::Outcome<utils::Unit>(utils::Success{utils::unit}));
  struct Row {
    const char* name;
    NormSummary<NormResultCounted> summary;
    std::string divisionName;
    utils::Messages warnings;
  };
  // A class with no results adds no message, and those that remain keep the order violating,
  // missed, uncovered. An empty division name leaves its parentheses in place, as in "d1 ()".
  const Row rows[] = {
      {"one uncovered",
       with(0, 0, 1),
       "Eins",
       {"Detected 1 different uncovered normalisations for d1 (Eins) (see logs for details)"}},
      {"all three",
       with(2, 1, 3),
       "Eins",
       {"Detected 2 different violating normalisations for d1 (Eins) (see logs for details)",
        "Detected 1 different missed normalisations for d1 (Eins) (see logs for details)",
        "Detected 3 different uncovered normalisations for d1 (Eins) (see logs for details)"}},
      {"missed before uncovered, empty name",
       with(0, 1, 1),
       "",
       {"Detected 1 different missed normalisations for d1 () (see logs for details)",
        "Detected 1 different uncovered normalisations for d1 () (see logs for details)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto outcome = normSummaryOutcome("d1", row.divisionName, row.summary);
    EXPECT_TRUE(outcome.isWarning());
    // The whole list is compared, so a change in the order of the classes fails here as well as a
    // change in the wording.
    EXPECT_EQ(outcome.warnings(), row.warnings);
  }
}

TEST(NormReport, ValidationClassifiesEveryDistinctResultOnce) {
  // Only "vnd" and "wol" have references. The other originals can therefore only turn out
  // uncovered, if a form changes them, or neglected, if nothing does.
  const NormTable references = {{"vnd", Reference{"und", {}}}, {"wol", Reference{"wohl", {}}}};
  // After countedResults the order is "a", "haus", "thor", "vnd" with rule-based "und", "vnd" with
  // manual "vnt", "wol". An absent manual form comes first, so the confirmed "vnd" precedes the
  // violating one. The witness lists further down are matched to the results by this position.
  const NormCounts counts = {{{"vnd", none, "und"}, 3},  {{"vnd", "vnt", none}, 1},
                             {{"wol", none, none}, 2},   {{"haus", none, none}, 1},
                             {{"thor", none, "tor"}, 1}, {{"a", none, "b"}, 1}};
  // The six results spread over all five classes: "vnd" to "und" agrees with its reference, "vnt"
  // contradicts it, "wol" lacks the expected "wohl", "thor" and "a" are changed without a
  // reference, and "haus" is neither changed nor listed.
  const auto summary = summariseNormResults(references, countedResults(counts));
  EXPECT_EQ(summary.confirmed, (std::vector{counted("vnd", none, "und", 3)}));
  EXPECT_EQ(summary.violating, (std::vector{counted("vnd", "vnt", none, 1)}));
  EXPECT_EQ(summary.missed, (std::vector{counted("wol", none, none, 2)}));
  // Filed at the front in ascending order: descending.
  EXPECT_EQ(summary.uncovered,
            (std::vector{counted("thor", none, "tor", 1), counted("a", none, "b", 1)}));
  EXPECT_EQ(summary.neglected, (std::vector{counted("haus", none, none, 1)}));

  // In the order of the results; the witnesses of "thor" are not known.
  const NormResults results = {countedResults(counts), {{"B"}, {"B"}, {}, {"A"}, {"A", "C"}, {"A"}}};
  // The step lines are built apart from the rest because they appear at each level from Step on,
  // while the summary and problem lines drop out one after the other.
  const std::string start = "Step: ===== STARTING: validate normalisation results =====\n";
  const std::string summaryLines =
      "Info: 1 different normalisation results CONFIRMED by references (total: 3)\n"
      "Info: 1 different normalisation results VIOLATING references (total: 1)\n"
      "Info: 1 different MISSED normalisations according to references (total: 2)\n"
      "Info: 2 different normalisation results UNCOVERED by references (total: 2)\n"
      "Info: 1 different word forms UNCHANGED as expected (total: 1)\n";
  // One line per problem result, in the order of the statistics file.
  const std::string problemLines =
      "Warn: uncovered 'a': manual -, rule-based 'b', reference -, 1\u00d7 in B\n"
      "Warn: uncovered 'thor': manual -, rule-based 'tor', reference -, 1\u00d7\n"
      "Warn: violating 'vnd': manual 'vnt', rule-based -, reference 'und', 1\u00d7 in A, C\n"
      "Warn: missed 'wol': manual -, rule-based -, reference 'wohl', 2\u00d7 in A\n";
  const std::string finish = "Step: ===== FINISHED: validate normalisation results =====\n";
  struct Level {
    LogLevel level;
    std::string log;
  };
  // Step lines rank above warnings here: a logger at Warn still shows start and finish, and one at
  // Step loses the warnings but keeps the frame. At Fail nothing is left, as no failure occurs.
  const std::vector<Level> levels = {
      {LogLevel::Full, start + summaryLines + problemLines + finish},
      {LogLevel::Warn, start + problemLines + finish},
      {LogLevel::Step, start + finish},
      {LogLevel::Fail, ""},
  };
  for (const Level& level : levels) {
    SCOPED_TRACE(utils::logLevelName(level.level));
    CapturedLog log(level.level);
    const auto outcome = validateNormalisation(log.logger, "d1", "Eins", references, results);
    // There are four problem results but three warnings, since the two uncovered ones share a
    // message. The number does not depend on the log level: the outcome carries the warnings even
    // when the log stays empty.
    EXPECT_EQ(outcome.warnings().size(), 3u);
    EXPECT_EQ(log.text(), level.log);
  }
  // Results read without their witnesses name none.
  CapturedLog unnamed(LogLevel::Warn);
  (void)validateNormalisation(unnamed.logger, "d1", "Eins", references, {results.counted, {}});
  // The line break straight after the count is part of the searched text, so a trailing " in "
  // with no names behind it would fail the test.
  EXPECT_NE(unnamed.text().find("Warn: violating 'vnd': manual 'vnt', rule-based -, reference 'und', 1\u00d7\n"),
            std::string::npos);
  CapturedLog log(LogLevel::Info);
  // References that no result touches are not reported: with an empty set of results the
  // validation succeeds although the table has two entries.
  EXPECT_TRUE(validateNormalisation(log.logger, "d1", "Eins", references, {}).isSuccess());
}

TEST(NormReport, AProblemResultLineGivesItsFormsReferenceCountAndWitnesses) {
  struct Case {
    std::string name;
    NormValidity validity;
    NormResultIsolated key;
    std::int64_t count;
    // Absent for results without an entry in the table. The call below turns this into a null
    // pointer, which the line shows as "reference -". An entry without a default form is a
    // different case and reads "unchanged".
    std::optional<Reference> reference;
    std::vector<std::string> witnesses;
    std::string line;
  };
  // The forms of the reference come out in the order of their set, so "tal" and "Thal" are printed
  // with the capital first. An empty list of witnesses drops the " in " part, whereas a list
  // holding one empty name keeps it and ends in a blank.
  const std::vector<Case> cases = {
      {"uncovered",
       NormValidity::Uncovered,
       {"thor", none, "tor"},
       1,
       std::nullopt,
       {"A"},
       "uncovered 'thor': manual -, rule-based 'tor', reference -, 1\u00d7 in A"},
      {"violating, both forms",
       NormValidity::Violating,
       {"vnnd", "und", "vnd"},
       12,
       Reference{"und", {}},
       {"A", "B", "C"},
       "violating 'vnnd': manual 'und', rule-based 'vnd', reference 'und', 12\u00d7 in A, B, C"},
      // A reference without a default expects the form to stay as it is.
      {"violating, manual forms",
       NormValidity::Violating,
       {"thal", "tahl", none},
       2,
       Reference{std::nullopt, {"tal", "Thal"}},
       {"B"},
       "violating 'thal': manual 'tahl', rule-based -, reference unchanged (manual 'Thal', 'tal'), "
       "2\u00d7 in B"},
      {"missed, no witnesses known",
       NormValidity::Missed,
       {"wol", none, none},
       1,
       Reference{"wohl", {"wol"}},
       {},
       "missed 'wol': manual -, rule-based -, reference 'wohl' (manual 'wol'), 1\u00d7"},
      {"empty forms",
       NormValidity::Uncovered,
       {"", "", none},
       1,
       std::nullopt,
       {""},
       "uncovered '': manual '', rule-based -, reference -, 1\u00d7 in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer refers into the case itself, which outlives the call. No copy of the reference
    // is made for it.
    EXPECT_EQ(problemResultLine(c.validity, c.key, c.count, c.reference ? &*c.reference : nullptr,
                                c.witnesses),
              c.line);
  }
}

// Gives the tests below the directory dir_ and the helper writeFile. GoogleTest builds a new
// fixture object for each test.
class NormStatsFile : public fendo::testing::TempDirTest {};

TEST_F(NormStatsFile, TableMatchesItsFixtureByteForByte) {
  const NormTable references = {{"vnd", Reference{"und", {}}}};
  // The keys include a pipe, which also separates the columns of the table, an empty original with
  // an empty manual form, and a letter outside ASCII. How each of them is written is settled by
  // the fixture file.
  const NormCounts counts = {{{"vnd", none, "und"}, 3}, {{"vnd", "und", none}, 1},
                             {{"a|b", none, "a|c"}, 7}, {{"", "", none}, 12},
                             {{"wort", none, none}, 2}, {{"\u00E4", none, "ae"}, 1}};
  const std::string path = (dir_ / "stats.md").string();
  // An existing longer file is replaced whole.
  writeFile("stats.md", std::string(4000, 'x'));
  utils::HeldFifos fifos;
  EXPECT_TRUE(writeNormStatsMd(path, references, countedResults(counts), fifos).isSuccess());
  // Both files are compared as whole strings, so spacing, line ends and the final newline count
  // too. A change to the table's layout needs the fixture changed with it.
  EXPECT_EQ(fendo::testing::readFile(path), fendo::testing::readFile(dataPath("stats.md")));

  // Writing no results over the table just made leaves only the two header lines, which shows that
  // old rows do not survive. The rule-based column stands before the manual one, the reverse of
  // the order of the record's fields.
  EXPECT_TRUE(writeNormStatsMd(path, references, {}, fifos).isSuccess());
  EXPECT_EQ(fendo::testing::readFile(path),
            "| original | rule-based | manual | reference | occurrences |\n"
            "| --- | --- | --- | --- | --- |\n");
}

TEST_F(NormStatsFile, UnwritablePathFailsWithAMessageNamingIt) {
  // The first path fails because its parent directory does not exist, the second because it names
  // a directory itself.
  for (const std::string& path : {(dir_ / "missing" / "stats.md").string(), dir_.string()}) {
    SCOPED_TRACE(path);
    const std::vector<NormResultCounted> counted = {{"a", none, none, 1}};
    utils::HeldFifos fifos;
    const auto outcome = writeNormStatsMd(path, {}, counted, fifos);
    // These checks stop the test at once, since reading the first error makes sense only if the
    // outcome is a failure with exactly one message.
    ASSERT_TRUE(outcome.isFailure());
    ASSERT_EQ(outcome.errors().size(), 1u);
    EXPECT_NE(outcome.errors()[0].find(path), std::string::npos) << outcome.errors()[0];
  }
  // The failed attempt to write to the directory's own path must not have removed or replaced it.
  EXPECT_TRUE(std::filesystem::is_directory(dir_));
}

TEST(NormReport, MissingNormalisationsAreListedInAlignedColumns) {
  // Each quoted form is padded to 19 characters, the quotes included. "vnd" takes 5 of them, and
  // the arrow brings its own blanks.
  EXPECT_EQ(missingNormalisationLine({"vnd", none, "und"}, 3),
            "'vnd'               -> 'und'              (3)");
  // When both forms are present the manual one is shown, since it decides over the rule-based one.
  EXPECT_EQ(missingNormalisationLine({"vnd", "vnt", "und"}, 12),
            "'vnd'               -> 'vnt'              (12)");
  // Long forms are not cut. The original takes 22 characters with its quotes and pushes the rest
  // to the right, while the 17 letters of the second form fill their column exactly, so the count
  // follows without a blank.
  EXPECT_EQ(missingNormalisationLine({"abcdefghijklmnopqrst", none, "abcdefghijklmnopq"}, 1),
            "'abcdefghijklmnopqrst' -> 'abcdefghijklmnopq'(1)");
  // The first two keys differ only in which field holds "und". They stay separate results, so the
  // report speaks of 3 different ones and prints two lines that are alike but for their counts.
  const NormCounts missing = {
      {{"vnd", none, "und"}, 5}, {{"vnd", "und", none}, 1}, {{"wol", none, "wohl"}, 2}};
  // The lines are joined by line breaks with none after the last one. The caller has to add its
  // own, as the log of the model validation below shows.
  EXPECT_EQ(missingNormalisationsReport("D01", "Book one", missing),
            "Derived 3 different missing normalisations for D01 (Book one) from the given rules:\n"
            "'vnd'               -> 'und'              (5)\n"
            "'vnd'               -> 'und'              (1)\n"
            "'wol'               -> 'wohl'             (2)");
  // Empty names are not replaced by anything, which leaves two blanks before the parentheses.
  EXPECT_EQ(missingNormalisationsReport("", "", {{{"a", none, "b"}, 1}}),
            "Derived 1 different missing normalisations for  () from the given rules:\n"
            "'a'                 -> 'b'                (1)");
}

using input::ParsedStructs;

// Parses the text as the single section of a model. On a parse error the test is marked as failed
// but goes on with an empty section, because the fatal assertions of GoogleTest cannot be used in
// a function that returns a value. The title is passed before the identifier, while the report
// prints them the other way round.
types::Model<ParsedStructs> modelOf(std::string_view text) {
  input::ParseOptions options;
  options.poNormFlag = true;
  auto parsed = input::parseTranscription(options, text);
  if (!parsed.ok()) ADD_FAILURE() << parsed.error();
  return types::mkModel<ParsedStructs>(
      "Book one", "D01", std::nullopt,
      {types::mkModelSection<ParsedStructs>("S", "s1",
                                            parsed.ok() ? parsed.value() : ParsedStructs{})});
}

TEST(NormReport, ModelValidationReportsWhatTheModelLacks) {
  NormRules rules;
  // The second rule changes only the case of its word. It serves the row where applying a rule is
  // reported as pointless.
  rules.wholeWord = {{"vnd", "und"}, {"und", "Und"}};
  NormRules exemptOnly;
  exemptOnly.unchanged = {"gott"};
  const std::string done = "Info: validation of model\u2019s normalisation done successfully\n";
  const std::string start = "Step: ===== STARTING: validate model =====\n";
  struct Row {
    const char* name;
    // A reference member, so the rows share the rule sets above. The temporary in the first row
    // lives as long as the array, because it is bound in a braced aggregate initialisation.
    // Turning this struct into one with a constructor would lose that.
    const NormRules& rules;
    std::string model;
    std::string log;  // at level Info
  };
  // Only a wholly empty rule set skips the validation; a lone exemption is enough to run it. In
  // the last row "Vnd" and "vnd" are counted together under the small letters, giving 2, while
  // "vnd [=und]" is a separate result with 1. The log lines keep "Haus" as written, but the report
  // has "haus".
  const Row rows[] = {
      {"no rules", NormRules{}, "vnd", "Step: ===== SKIPPING: validate model (no rules) =====\n"},
      {"only an exemption", exemptOnly, "Gott Haus",
       start + "Info: 'Gott'              || ''                  (explicitly not normalised)\n" +
           done},
      {"no words", rules, ". ,", start + done},
      {"case only", rules, "und",
       start + "Info: 'und'               -> 'und'               (pointless)\n" + done},
      {"own normal form equal but for case", rules, "vnd [=VND]",
       start +
           "Warn: 'vnd'               -> 'VND'               (manual, overruling rule-based "
           "'und')\n" +
           done},
      {"missing normalisations", rules, "Vnd vnd vnd [=und] Haus [=Hus]",
       start +
           "Info: 'vnd'               -> 'und'               (manual, redundant)\n"
           "Info: 'Haus'              -> 'Hus'               (manual)\n"
           "Warn: validation of model\u2019s normalisation done with 1 warnings:\n"
           "Derived 3 different missing normalisations for D01 (Book one) from the given rules:\n"
           "'haus'              -> 'hus'              (1)\n"
           "'vnd'               -> 'und'              (2)\n"
           "'vnd'               -> 'und'              (1)\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CapturedLog log(LogLevel::Info);
    const auto model = modelOf(row.model);
    const auto outcome = validateEdition(log.logger, row.rules, model);
    EXPECT_FALSE(outcome.isFailure());
    // The row is picked by its name, so renaming it breaks this check. The overruling row logs a
    // warning line and yet has no warning in its outcome: only missing normalisations produce one.
    EXPECT_EQ(outcome.isWarning(), std::string(row.name) == "missing normalisations");
    EXPECT_EQ(log.text(), row.log);
  }
}

// One witness and the model of a division with normalised, exempt, violating,
// missed, uncovered, confirmed and neglected results, from the rules and
// references files through the division's steps.
class MixedDivision : public fendo::testing::TempDirTest {};

TEST_F(MixedDivision, LogsSummaryWarningsAndStatisticsMatchTheirFixtures) {
  const auto rules = utils::readFromYaml(dataPath("rules.yaml"), decodeNormRules);
  // Each loaded value is checked fatally before use, since the steps after it need the value and
  // the error text tells which file is at fault.
  ASSERT_TRUE(rules.ok()) << rules.error();
  const auto references = utils::readFromYaml(dataPath("references.yaml"), decodeNormTable);
  ASSERT_TRUE(references.ok()) << references.error();
  input::ParseOptions options;
  options.poNormFlag = true;
  // One log collects the messages of all the steps below. The fixture therefore depends on the
  // order of the calls as well as on their texts.
  CapturedLog log(LogLevel::Full);
  const auto nestedModel = input::readNestedModel(dataPath("model.yaml"));
  ASSERT_TRUE(nestedModel.ok()) << nestedModel.error();
  const auto model = input::parseNestedModel(options, nestedModel.value());
  ASSERT_TRUE(model.ok()) << model.error();
  const auto nestedImage = input::readNestedImage(dataPath("witness.yaml"));
  ASSERT_TRUE(nestedImage.ok()) << nestedImage.error();
  const auto image = input::parseNestedImage(options, nestedImage.value());
  ASSERT_TRUE(image.ok()) << image.error();

  // The rules are prepared once and then used both for checking the model and for the tally, so
  // the two work from the same rule set.
  PreparedRules prepared(rules.value());
  const auto modelOutcome = validateEdition(log.logger, prepared, model.value());
  // The tally starts empty and is filled by normalising the witness. Its results must be read
  // after that call, or there would be nothing to validate.
  NormTally tally(prepared);
  (void)normaliseTranscription(log.logger, tally, image.value().image);
  const NormResults results = tally.resultsWithWitnesses();
  const auto outcome =
      validateNormalisation(log.logger, "d1", "Erste Abteilung", references.value(), results);
  const std::string stats = (dir_ / "stats.md").string();
  utils::HeldFifos fifos;
  // Only the counted results go into the statistics; the witnesses appear in the log alone.
  EXPECT_TRUE(writeNormStatsMd(stats, references.value(), results.counted, fifos).isSuccess());

  // However many normalisations the model lacks, they are gathered into a single message, unlike
  // the validation of the results, which gives one for each problem class.
  EXPECT_EQ(modelOutcome.warnings().size(), 1u);
  EXPECT_EQ(outcome.warnings(),
            (utils::Messages{"Detected 1 different violating normalisations for d1 (Erste "
                             "Abteilung) (see logs for details)",
                             "Detected 1 different missed normalisations for d1 (Erste Abteilung) "
                             "(see logs for details)",
                             "Detected 3 different uncovered normalisations for d1 (Erste "
                             "Abteilung) (see logs for details)"}));
  EXPECT_EQ(log.text(), fendo::testing::readFile(dataPath("mixed.log")));
  EXPECT_EQ(fendo::testing::readFile(stats), fendo::testing::readFile(dataPath("mixed-stats.md")));
}

}  // namespace
}  // namespace fendo::norms
