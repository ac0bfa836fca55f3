// Tests of the CollateX adapter: the input document, the command, readings
// from a graph, and whole section runs through the stand-in tool.
#include "logic/CollateXAdapter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <span>
#include <sstream>

#include "TestSupport.h"
#include "input/GraphMl.h"
#include "logic/CollationTestSupport.h"
#include "logic/SectionCollation.h"
#include "utils/Show.h"

namespace fendo::logic {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using types::IdStruct;

// The model of a section is a list of IdStruct while witnesses hold IdTok, so each token is
// converted.
std::vector<IdStruct> structs(const std::vector<IdTok>& toks) {
  return {toks.begin(), toks.end()};
}

/// A section whose model and witnesses are texts of blank-separated items
/// (see `tokens`), each between a start and an end anchor.
CollInput section(std::string id, std::string_view model,
                  std::vector<std::pair<std::string, std::string>> witnesses) {
  // Tokens are numbered from 1 with the anchor counted, so in the model "# a b #" the word a is
  // m-2 and b is m-3. The ranges expected in the tests below rest on this.
  CollInput input{std::move(id), "Section", structs(tokens("m", "# " + std::string(model) + " #")), {}, {}};
  for (auto& [siglum, text] : witnesses) {
    input.ciImages.push_back(Witness{siglum, tokens(siglum, "# " + text + " #")});
  }
  return input;
}

// The whole text must match, with case ignored. Nothing is trimmed and no beginning of a name is
// enough, so "medite " and "medi" name no algorithm.
TEST(CollateXInput, ChoosesTheAlgorithmByTheWholeLowerCasedText) {
  struct Case {
    std::string_view text;
    std::optional<CollateXAlgorithm> named;
  };
  using A = CollateXAlgorithm;
  const Case cases[] = {
      {"d", A::Dekker},     {"D", A::Dekker},  {"dekker", A::Dekker}, {"DEKKER", A::Dekker},
      {"m", A::Medite},     {"M", A::Medite},  {"Medite", A::Medite}, {"nw", A::NeedlemanWunsch},
      {"NW", A::NeedlemanWunsch}, {"Nw", A::NeedlemanWunsch},
      {"NeedlemanWunsch", A::NeedlemanWunsch}, {"Needleman-Wunsch", A::NeedlemanWunsch},
      {"needleman wunsch", std::nullopt}, {"needleman_wunsch", std::nullopt},
      {"medite ", std::nullopt}, {" nw", std::nullopt}, {"medi", std::nullopt},
      {"mediate", std::nullopt}, {"", std::nullopt}, {"MED\u0130TE", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(namedCollateXAlgorithm(c.text), c.named);
    // The parsing variant takes the same texts but falls back to Dekker where the other one
    // returns nothing.
    EXPECT_EQ(parseCollateXAlgorithm(c.text), c.named.value_or(A::Dekker));
  }
  std::ostringstream log;
  utils::Logger logger(utils::LogMode::stdOut(), utils::LogLevel::Warn, &log);
  // Only the unknown name may leave a line: the log compared below holds the one warning for
  // "mediate" and nothing for "Medite".
  EXPECT_EQ(chooseCollateXAlgorithm(logger, "Medite"), A::Medite);
  EXPECT_EQ(chooseCollateXAlgorithm(logger, "mediate"), A::Dekker);
  EXPECT_EQ(log.str(),
            "Warn: CollateX algorithm \"mediate\" names no algorithm (d, dekker, m, medite, nw, "
            "needlemanwunsch, needleman-wunsch): Dekker is used\n");
}

// The text is compared character by character, so field order and the absence of blanks are part
// of what is checked.
TEST(CollateXInput, WritesTheDocumentAsExactCompactJson) {
  // The words come out in lower case and the comma of the witness does not appear, since only
  // words are handed to the tool.
  CollInput input = section("s1", "Alpha beta", {{"W1", "Alpha , gamma"}});
  EXPECT_EQ(collateXInputText(mkCollateXInput(CollateXAlgorithm::Dekker, input)),
            R"({"algorithm":"Dekker","witnesses":[{"id":"edition","tokens":[{"n":"alpha","t":"alpha"},)"
            R"({"n":"beta","t":"beta"}]},{"id":"W1","tokens":[{"n":"alpha","t":"alpha"},)"
            R"({"n":"gamma","t":"gamma"}]}]})");
  // Without witnesses the document still holds the model, under the identifier "edition".
  input.ciImages.clear();
  EXPECT_EQ(collateXInputText(mkCollateXInput(CollateXAlgorithm::NeedlemanWunsch, input)),
            R"({"algorithm":"NeedlemanWunsch","witnesses":[{"id":"edition","tokens":[)"
            R"({"n":"alpha","t":"alpha"},{"n":"beta","t":"beta"}]}]})");

  // This input is built by hand, so "Vnd" keeps its capital: lower-casing belongs to the step from
  // tokens to input, not to the writer. Tab, line feed and carriage return get short escapes,
  // other control characters four hex digits, and "/", the byte 7f and the umlaut pass as they
  // are.
  const CollateXInput odd{{{"q\"b\\t\tc\x01\x08\x0c\u00e4/\x7f\n\r", {{"Vnd"}, {""}}}, {"", {}}},
                          CollateXAlgorithm::Medite};
  EXPECT_EQ(collateXInputText(odd),
            "{\"algorithm\":\"Medite\",\"witnesses\":[{\"id\":\"q\\\"b\\\\t\\tc\\u0001\\u0008\\u000c"
            "\u00e4/\x7f\\n\\r\",\"tokens\":[{\"n\":\"Vnd\",\"t\":\"Vnd\"},{\"n\":\"\",\"t\":\"\"}]},"
            "{\"id\":\"\",\"tokens\":[]}]}");
}

// Of seven tokens only the three words are left, in their order. The third argument of wordTok,
// where given, takes the place of the transcript as key, even if it is empty: the last word yields
// "" and is not dropped.
TEST(CollateXInput, SendsWordsOnlyAsTheirKeys) {
  const std::vector<IdTok> toks = {anchorTok("a"), wordTok("w1", "Vnd", "Und"), pcTok("p", ","),
                                   wordTok("w2", "Vnd"), xmlTok("x", "pb"), wordTok("w3", "Vnd", ""),
                                   types::todoTok(types::IdAnnotation{"t", {}}, types::Todo{})};
  const CollateXInputWitness witness = witnessToCollateXInputWitness(Witness{"W", toks});
  std::vector<std::string> keys;
  for (const auto& t : witness.tokens) keys.push_back(t.t);
  EXPECT_EQ(keys, (std::vector<std::string>{"und", "vnd", ""}));
}

// A slash at the end of the directory is not doubled, and the blank in the identifier stays in the
// file name.
TEST(CollateXInput, NamesTheToolFilesAndArguments) {
  const CollInput input = section("s 1", "a", {});
  EXPECT_EQ(collateXJsonPath("out/collateX", input), "out/collateX/s 1.json");
  EXPECT_EQ(collateXGraphmlPath("out/collateX/", input), "out/collateX/s 1.graphml");
  // The command is a list of arguments, so the blank, "$" and "'" stand in it without quotes or
  // escapes.
  EXPECT_EQ(collateXCommand("/j a$r", CollateXAlgorithm::NeedlemanWunsch, "in.json", "o'ut"),
            (std::vector<std::string>{"java", "-jar", "/j a$r", "in.json", "--algorithm",
                                      "needleman-wunsch", "--tokenized", "--output", "o'ut",
                                      "--format", "graphml"}));
  // Paths that begin with "-" must not read as options.
  EXPECT_EQ(collateXCommand("-j.jar", CollateXAlgorithm::Dekker, "-o/collateX/s.json", "--output"),
            (std::vector<std::string>{"java", "-jar", "./-j.jar", "./-o/collateX/s.json", "--algorithm",
                                      "dekker", "--tokenized", "--output", "./--output", "--format",
                                      "graphml"}));
}

TEST(CollateXInput, RefusesIdentifiersThatLeaveTheDirectoryOrLoseTheirRoute) {
  // "<id>.graphml" may have 255 bytes, a file name's most.
  const std::string longest(247, 'x');
  // The length 3 is given for "a\0b" because the string would otherwise end at the NUL and pass as
  // plain "a". With one more character the longest identifier makes 248 + 8 = 256 bytes.
  for (const std::string& id :
       std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3), longest + "y"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(badSectionIdentifier(id));
  }
  EXPECT_EQ(*badSectionIdentifier("../x"),
            "Section identifier \"../x\" cannot name a CollateX file: it must not be empty, \".\" "
            "or \"..\", nor hold \"/\" or NUL");
  EXPECT_EQ(*badSectionIdentifier(longest + "y"),
            "Section identifier \"" + longest + "y\" cannot name a CollateX file: with \".graphml\" it is "
            "longer than the 255 bytes of a file name");
  // "..." is an ordinary file name, unlike "." and "..", and the identifier of 247 bytes just fits
  // with its ending.
  for (const std::string_view id : {std::string_view("s1"), std::string_view("..."), std::string_view("a b"),
                                    std::string_view("-x"), std::string_view(longest)}) {
    EXPECT_FALSE(badSectionIdentifier(id));
  }

  // The no-break space counts as white space here. The second argument is the section's name, used
  // in the message for an empty identifier or "edition".
  for (const std::string_view id : {" W", "W ", "W\t", "\u00a0W", "A, B", "", "edition"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(badWitnessIdentifier(id, "D-s1"));
  }
  // This message leaves out the section, because the identifier is unusable wherever it occurs;
  // the next one names it, since the clash is with the model of that section.
  EXPECT_EQ(*badWitnessIdentifier("A, B", "D-s1"),
            "Witness identifier \"A, B\" cannot go through CollateX: it must not begin or end "
            "with white space, nor hold \", \"");
  for (const std::string_view id : {"", "edition"}) {
    EXPECT_EQ(*badWitnessIdentifier(id, "D-s1"),
              "Witness identifier \"" + std::string(id) +
                  "\" of section D-s1 cannot go through CollateX: it must not be empty, nor \"edition\", "
                  "the model's identifier there");
  }
  // A comma is harmful only with a blank after it, and "edition" is compared with case, so "A,B"
  // and "Edition" pass.
  for (const std::string_view id : {"W1", "A,B", "a b", "Edition", "editions"}) {
    EXPECT_FALSE(badWitnessIdentifier(id, "D-s1"));
  }
}

// The tool is handed only the witnesses that transcribe a section whole:
// the notice names every witness or label whose fragments it leaves out.
TEST(CollateXInput, TellsOfTheFragmentsItLeavesOut) {
  // The fragments differ only in their siglum; the rest is filler, because the notice depends on
  // nothing else in them.
  const auto withFragments = [](std::string id, const std::vector<std::string>& sigla) {
    CollInput input = section(std::move(id), "a b", {{"W", "a c"}});
    for (const std::string& siglum : sigla) input.ciFragments.push_back({siglum, {"m-1", "a", "m-1", "a", {}}});
    return input;
  };
  struct Case {
    const char* name;
    CollInput input;
    std::optional<std::string> expected;
  };
  const std::string head = "Ignoring ";
  const std::string middle =
      " fragment(s) of a section that CollateX collates: it collates only the witnesses that transcribe a section "
      "whole. DivisionId: D-1, SectionId: ";
  // The number counts fragments while the list names each siglum once: C, B, C, G gives 4 and "C,
  // B, G". The section loses just the division's prefix, so "D-1-p-2" becomes "p-2" with its own
  // hyphen kept.
  const std::vector<Case> cases = {
      {"no fragments", withFragments("D-1-s1", {}), std::nullopt},
      {"one fragment", withFragments("D-1-s1", {"B"}), head + "1" + middle + "s1, WitnessIds: B"},
      {"each witness and label once, in the order of the fragments",
       withFragments("D-1-p-2", {"C", "B", "C", "G"}), head + "4" + middle + "p-2, WitnessIds: C, B, G"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fragmentsLeftOutNotice("D-1", c.input), c.expected);
  }
}

// An alignment that passes can be used to index the token lists: its counts match them, its links
// stay inside them, and no position is linked twice.
TEST(CollateXReadings, RefusesAlignmentsThatDoNotFitTheTokens) {
  const std::string prefix = "Invalid input: the CollateX alignment of witness 'W' ";
  struct Case {
    std::int64_t modelCount;
    std::int64_t witnessCount;
    std::vector<std::pair<std::int64_t, std::int64_t>> links;
    std::string expected;
  };
  // The first row has crossing links and is accepted, since order is no matter of fit. With 4
  // tokens the highest valid position is 3, which is why (4,1) is refused.
  const std::vector<Case> cases = {
      {4, 4, {{0, 0}, {1, 2}, {2, 1}, {3, 3}}, ""},
      {3, 4, {{0, 0}}, prefix + "has 3 model positions for 4 model tokens"},
      {4, 5, {{0, 0}}, prefix + "has 5 witness positions for 4 witness tokens"},
      {4, 4, {{0, 0}, {4, 1}}, prefix + "links (4,1) outside its token lists"},
      {4, 4, {{0, -1}}, prefix + "links (0,-1) outside its token lists"},
      {4, 4, {{1, 1}, {1, 2}}, prefix + "links model position 1 twice"},
      {4, 4, {{1, 3}, {2, 3}}, prefix + "links witness position 3 twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    types::Alignment alignment{{}, c.modelCount, c.witnessCount};
    for (const auto& [m, w] : c.links) alignment.links.push_back({m, w});
    // An alignment that fits yields no message; the empty text stands for that in the table.
    EXPECT_EQ(alignmentMisfit(alignment, 4, 4, "W").value_or(""), c.expected);
  }
}

/// Readings as "from..to Kind words {sigla}", one per line.
std::string render(const std::vector<Reading>& readings) {
  // The kind is used as an index into this list, so the order here must follow that of the
  // enumeration.
  static constexpr std::string_view kinds[] = {"Omission", "Addition", "Variance", "Transposition"};
  std::string out;
  for (const Reading& r : readings) {
    out += r.stFrom + ".." + r.stTo + " " + std::string(kinds[static_cast<int>(r.stValue.rdgText.kind)]);
    for (const IdWord& w : r.stValue.rdgText.items) out += " " + w.val.wreading;
    out += "\n";
  }
  return out;
}

TEST(CollateXReadings, TakesEachWitnessFromTheGraphOrTheOwnAligner) {
  // Model: # a b #, W: # b a # with a transposition edge between the two a.
  const auto graph = input::readVarianceGraphText(
      "<graph>"
      "<edge source=\"s\" target=\"a\"><data key=\"d3\">0</data><data key=\"d4\">path</data><data key=\"d5\">edition</data></edge>"
      "<edge source=\"a\" target=\"b\"><data key=\"d3\">0</data><data key=\"d4\">path</data><data key=\"d5\">edition</data></edge>"
      "<edge source=\"b\" target=\"e\"><data key=\"d3\">0</data><data key=\"d4\">path</data><data key=\"d5\">edition</data></edge>"
      "<edge source=\"s\" target=\"b\"><data key=\"d3\">0</data><data key=\"d4\">path</data><data key=\"d5\">W</data></edge>"
      "<edge source=\"b\" target=\"x\"><data key=\"d3\">0</data><data key=\"d4\">path</data><data key=\"d5\">W</data></edge>"
      "<edge source=\"x\" target=\"e\"><data key=\"d3\">0</data><data key=\"d4\">path</data><data key=\"d5\">W</data></edge>"
      "<edge source=\"a\" target=\"x\"><data key=\"d3\">0</data><data key=\"d4\">transposition</data></edge>"
      "</graph>", "s");
  // W has words and is read from the graph. V consists of punctuation only, and the graph has no
  // path for it.
  const CollInput input = section("s", "a b", {{"W", "b a"}, {"V", ", ."}});
  const auto readings = readingsFromGraph(graph, input);
  ASSERT_TRUE(readings.ok()) << readings.error();
  ASSERT_EQ(readings.value().perWitness.size(), 2U);
  // With the anchors counted, a is model 1 and b is model 2. The node b lies on both paths and
  // links (2,1); the transposition edge ties a to x and links (1,2). The two links cross and cover
  // both words, hence one transposition from m-2 to m-3.
  EXPECT_EQ(render(readings.value().perWitness[0]), "m-2..m-3 Transposition b a\n");
  // A witness without words lacks every word of the model, so the whole range is one omission.
  EXPECT_EQ(render(readings.value().perWitness[1]), "m-2..m-3 Omission\n");

  // A failed graph matters only if some witness has to be read from it. The two sections after the
  // first, one without witnesses and one whose witness has no words, succeed all the same.
  const auto failed = utils::Result<types::VarianceGraph>::failure("Invalid input: no graph parsed");
  EXPECT_EQ(readingsFromGraph(failed, input).error(), "Invalid input: no graph parsed");
  EXPECT_TRUE(readingsFromGraph(failed, section("s", "a b", {})).ok());
  EXPECT_TRUE(readingsFromGraph(failed, section("s", "a b", {{"V", "."}})).ok());
  // The graph was made for the model "a b", which has 4 positions with its anchors, while "a b c"
  // has 5 tokens. The mismatch is reported instead of shifting the readings.
  EXPECT_EQ(readingsFromGraph(graph, section("s", "a b c", {{"W", "b a"}})).error(),
            "Invalid input: the CollateX alignment of witness 'W' has 4 model positions for 5 "
            "model tokens");
}

// ---------------------------------------------------------------------------
// Whole runs through the stand-in tool

class CollateXRun : public fendo::testing::TempDirTest {
 protected:
  // The environment belongs to the whole process, so each test starts by setting the jar and
  // clearing the mode and record variables; a value left by an earlier test would otherwise steer
  // this one. A fatal failure here keeps the test body from running.
  void SetUp() override {
    TempDirTest::SetUp();
    if (const std::string problem = fendo::testing::standInProblem(); !problem.empty()) FAIL() << problem;
    ::setenv("COLLATEX_JAR", FENDO_COLLATEX_STANDIN, 1);
    ::unsetenv("COLLATEX_STANDIN_MODE");
    ::unsetenv("COLLATEX_STANDIN_RECORD");
  }

  utils::Result<CollOutput> run(const CollInput& input, std::string_view mode = "",
                                bool developmentMode = false,
                                std::vector<utils::GuardedFile> guarded = {}) {
    if (mode.empty()) {
      ::unsetenv("COLLATEX_STANDIN_MODE");
    } else {
      ::setenv("COLLATEX_STANDIN_MODE", std::string(mode).c_str(), 1);
    }
    // The log is emptied first, so that after the call log_ holds the lines of the latest run
    // alone.
    log_.str("");
    // At the level Full every step is logged, which the exact comparisons of the log need.
    utils::Logger logger(utils::LogMode::stdOut(), utils::LogLevel::Full, &log_);
    return processWithCollateX(logger, developmentMode, CollateXAlgorithm::Dekker, toolDir(),
                               utils::guardFiles(std::move(guarded)), input);
  }

  // The directory lies below the test's temporary one, so no test meets files of another.
  std::string toolDir() const { return (dir_ / "out" / "collateX").string(); }

  /// The variants of the own road for the same section.
  static std::vector<types::Standoff<Variant>> ownVariants(const CollInput& input) {
    // The project's own aligner gives the expected variants for the same input, so the tests need
    // not spell them out.
    auto outcome = createEdition(false, {}, input);
    EXPECT_TRUE(outcome.isSuccess());
    return std::move(outcome).value().coVariants;
  }

  std::ostringstream log_;
};

// The words are chosen so that both aligners should agree. A difference then comes from the road
// through JSON, tool and graph rather than from a different reading of the text.
TEST_F(CollateXRun, GivesTheOwnAlignersVariantsWhereBothAlignAlike) {
  const CollInput input =
      section("s1", "Da sprach der Herr zu Mose , sprich", {{"A", "Da sprach Gott zu Mose sprich"},
                                                         {"B", "Da sprach der Herr Mose und sprich ."},
                                                         {"C", "sprach der Herr zu Mose"}});
  const auto result = run(input);
  ASSERT_TRUE(result.ok()) << result.error();
  const std::vector<types::Standoff<Variant>> expected = ownVariants(input);
  // Two empty lists would be equal as well, so this makes sure that there is something to compare.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(result.value().coVariants, expected);
  EXPECT_EQ(result.value().coId, "s1");
  EXPECT_TRUE(result.value().coSupport.empty());
  EXPECT_TRUE(result.value().coMetadata.empty());
  // The whole log is compared, which fixes the order of the steps: the input is written, then the
  // tool runs, then its graph is read, and only then are variants counted.
  EXPECT_EQ(log_.str(),
            "Step: ===== STARTING: Run CollateX for section s1 =====\n"
            "Full: s1 JSON created\n"
            "Full: s1 CollateX started\n"
            "Full: s1 CollateX finished\n"
            "Full: s1 Variance graph parsed\n"
            "Full: s1 calculated 5 variants\n"
            "Step: ===== FINISHED: Run CollateX for section s1 =====\n");
  // Edges out of route order give the same result.
  const auto shuffled = run(input, "shuffle");
  // The graph reader has to order the edges itself, since a path need not arrive from start to
  // end.
  ASSERT_TRUE(shuffled.ok()) << shuffled.error();
  EXPECT_EQ(shuffled.value().coVariants, expected);
}

TEST_F(CollateXRun, TakesTranspositionsAndComparesKeysExactly) {
  // Two pairs of words change places as wholes, which must come out as the same transposition that
  // the own aligner finds.
  const CollInput transposed = section("s1", "a b c d", {{"W", "c d a b"}});
  const auto result = run(transposed, "transpose");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().coVariants, ownVariants(transposed));

  // The tool would strip the hyphen from "t" and see no variant.
  const CollInput hyphen = section("s2", "the merchantman sails", {{"W", "the merchant-man sails"}});
  const auto exact = run(hyphen);
  ASSERT_TRUE(exact.ok()) << exact.error();
  // The count is checked on its own, since a hyphen lost on both roads would leave two equal,
  // empty lists.
  ASSERT_EQ(exact.value().coVariants.size(), 1U);
  EXPECT_EQ(exact.value().coVariants, ownVariants(hyphen));
}

// With the anchor at 0, the two r of witness A stand at 1 and 2, and both match the single r of
// the model. Neither is preferred: the link is dropped, a warning is logged, and the section still
// succeeds.
TEST_F(CollateXRun, LeavesAmbiguousTranspositionsUnlinkedWithAWarning) {
  const CollInput input = section("s1", "p q r", {{"A", "r r p q"}, {"B", "x p q"}, {"C", "p y q"}});
  const auto result = run(input, "transpose,noisy");
  ASSERT_TRUE(result.ok()) << result.error();
  // Only this line is searched for, because the log holds the lines of the other steps too.
  EXPECT_NE(log_.str().find("Warn: CollateX section s1, witness A: Ambiguous link for nodeId n4. "
                            "Matching images indexes: [1,2]; left unlinked, its words read as "
                            "omitted and added\n"),
            std::string::npos)
      << log_.str();
  // The variants hold the readings of all witnesses, so those of A are picked out and put back
  // together with the range of their variant.
  std::vector<Reading> readingsOfA;
  for (const auto& v : result.value().coVariants) {
    for (const VariantReading& r : v.stValue.varRdgs) {
      if (r.rdgWits.contains("A")) readingsOfA.push_back({v.stFrom, v.stTo, r});
    }
  }
  // The unlinked words count on both sides: the two r of the witness are added after the opening
  // anchor m-1, and the r of the model, m-4, is omitted.
  EXPECT_EQ(render(readingsOfA), "m-1..m-1 Addition r r\nm-4..m-4 Omission\n");
}

// Witnesses without words are left out of the tool's input and collated on the own road, yet their
// variants must stand in the result as if nothing had been split.
TEST_F(CollateXRun, CollatesWitnessesWithoutWordsWithoutTheTool) {
  const std::string record = (dir_ / "args.txt").string();
  ::setenv("COLLATEX_STANDIN_RECORD", record.c_str(), 1);
  const CollInput input = section("s1", "a b", {{"E", ". ,"}, {"W", "a c"}});
  const auto result = run(input);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().coVariants, ownVariants(input));
  // Witness E is missing from the document, which holds just the model and W.
  EXPECT_EQ(fendo::testing::readFile(dir_ / "out" / "collateX" / "s1.json"),
            R"({"algorithm":"Dekker","witnesses":[{"id":"edition","tokens":[{"n":"a","t":"a"},)"
            R"({"n":"b","t":"b"}]},{"id":"W","tokens":[{"n":"a","t":"a"},{"n":"c","t":"c"}]}]})");
  const std::string dir = toolDir();
  EXPECT_EQ(fendo::testing::readFile(record), dir + "/s1.json\n--algorithm\ndekker\n--tokenized\n--output\n" +
                                                  dir + "/s1.graphml\n--format\ngraphml\n");

  // A model without words: no tool at all, and a Warn line.
  ::unsetenv("COLLATEX_JAR");
  // The jar variable is unset by now, so a success proves that the tool was not started.
  const CollInput wordless = section("s2", ".", {{"W", "a"}});
  const auto own = run(wordless);
  ASSERT_TRUE(own.ok()) << own.error();
  EXPECT_EQ(own.value().coVariants, ownVariants(wordless));
  // The log has no line about JSON, tool or graph, because the section skips these steps
  // altogether.
  EXPECT_EQ(log_.str(),
            "Step: ===== STARTING: Run CollateX for section s2 =====\n"
            "Warn: CollateX section s2: the model has no words; its witnesses are collated "
            "without CollateX\n"
            "Full: s2 calculated 1 variants\n"
            "Step: ===== FINISHED: Run CollateX for section s2 =====\n");
}

// Whatever goes wrong in the tool or its graph ends as the error of this one section, with a text
// that names the cause; nothing may be thrown.
TEST_F(CollateXRun, MakesEveryFailureOfTheToolTheSectionsError) {
  const CollInput input = section("s1", "a b", {{"W", "a c"}});
  const std::string graph = toolDir() + "/s1.graphml";
  struct Case {
    std::string mode;
    std::string error;
  };
  const Case cases[] = {
      {"no-graph", "CollateX wrote no graph for section s1: " + graph},
      {"exit=3", "CollateX failed for section s1 with exit status 3"},
      {"signal", "CollateX failed for section s1 with signal 9 (SIGKILL)"},
      // The reader's report names the graph file.
      {"malformed", "Invalid input: no graph parsed\n" + graph +
                        ":1: error: Couldn't find end of Start Tag da line 1\n" + graph +
                        ":1: error: Premature end of data in tag node line 1"},
      {"graphless",
       "Invalid input: no graph parsed for section s1: " + graph + " has no \"graph\" element"},
      {"bad-type", "Invalid input: unknown edge type: Path"},
      {"gap", "Invalid input: Could not extract coherent path for witness 'W'. Incoherent input: "
              "Cannot merge path Path {start = \"n0\", middle = [], end = \"n2\"}"},
  };
  // For the mode "no-graph" the leftover file matters: the error must say that no graph was
  // written, even though one from the earlier run was there.
  ASSERT_TRUE(run(input).ok());  // leaves a good graph behind
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto result = run(input, c.mode);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // The closing log line has the error where the number of variants would stand.
    EXPECT_NE(log_.str().find("Full: s1 calculated " + c.error + " variants\n"), std::string::npos);
  }
  ::setenv("COLLATEX_JAR", "", 1);
  // An empty variable is treated like one that is not set.
  EXPECT_EQ(run(input).error(),
            "CollateX cannot run for section s1: COLLATEX_JAR is not set; it must name the CollateX jar");
  ::setenv("COLLATEX_JAR", FENDO_COLLATEX_STANDIN, 1);
  EXPECT_EQ(run(section("..", "a", {{"W", "a"}})).error(),
            "Section identifier \"..\" cannot name a CollateX file: it must not be empty, \".\" or "
            "\"..\", nor hold \"/\" or NUL");
  EXPECT_EQ(run(section("s1", "a", {{"W ", "a"}})).error(),
            "Witness identifier \"W \" cannot go through CollateX: it must not begin or end with "
            "white space, nor hold \", \"");
  // A section identifier too long for a file name is the section's error,
  // not the run's end.
  const std::string tooLong(250, 'x');
  // 250 characters and the 8 of ".graphml" make 258, more than the 255 allowed.
  EXPECT_EQ(run(section(tooLong, "a", {{"W", "a"}})).error(), *badSectionIdentifier(tooLong));
  // A section without witnesses succeeds whatever the tool does.
  EXPECT_TRUE(run(section("s1", "a", {}), "no-graph").ok());
}

// The input document is written before witnesses and jar are checked, so it can be looked at even
// after such an error.
TEST_F(CollateXRun, WritesTheInputBeforeItChecksTheWitnessesAndTheJar) {
  struct Case {
    std::string_view witness;
    bool jarSet;
    std::string error;
  };
  const Case cases[] = {
      {"", true,
       "Witness identifier \"\" of section s1 cannot go through CollateX: it must not be empty, nor "
       "\"edition\", the model's identifier there"},
      {"edition", true,
       "Witness identifier \"edition\" of section s1 cannot go through CollateX: it must not be empty, "
       "nor \"edition\", the model's identifier there"},
      {"W", false, "CollateX cannot run for section s1: COLLATEX_JAR is not set; it must name the CollateX jar"},
  };
  const fs::path json = dir_ / "out" / "collateX" / "s1.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.witness);
    if (c.jarSet) {
      ::setenv("COLLATEX_JAR", FENDO_COLLATEX_STANDIN, 1);
    } else {
      ::unsetenv("COLLATEX_JAR");
    }
    // The file of the earlier case is removed, so that its presence after the run shows that this
    // run wrote it.
    fs::remove(json);
    const auto result = run(section("s1", "a b", {{std::string(c.witness), "a c"}}));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(fs::exists(json));
    // There is no line about a start of CollateX: in all three cases the section fails before the
    // tool is run, though the input has been created.
    EXPECT_EQ(log_.str(), "Step: ===== STARTING: Run CollateX for section s1 =====\n"
                          "Full: s1 JSON created\n"
                          "Full: s1 Variance graph parsed\n"
                          "Full: s1 calculated " + c.error + " variants\n"
                          "Step: ===== FINISHED: Run CollateX for section s1 =====\n");
  }

  // A model without words and no witnesses: nothing to warn of.
  ASSERT_TRUE(run(section("s2", ".", {})).ok());
  EXPECT_EQ(log_.str(), "Step: ===== STARTING: Run CollateX for section s2 =====\n"
                        "Full: s2 calculated 0 variants\n"
                        "Step: ===== FINISHED: Run CollateX for section s2 =====\n");
}

// The tool's files are compared with the guarded ones by identity, not by name, so links to a
// guarded file must be noticed as well. In each refused case the guarded file keeps its content.
TEST_F(CollateXRun, RefusesToolFilesThatNameAGuardedFile) {
  const CollInput input = section("s1", "a b", {{"W", "a c"}});
  // The directory is made in advance, because the links have to be in place before the first run.
  fs::create_directories(toolDir());
  const std::string graph = toolDir() + "/s1.graphml";
  const std::string json = toolDir() + "/s1.json";
  const std::string log = writeFile("D.log", "the division's log\n");
  const std::string model = writeFile("model.yaml", "the model\n");
  const std::string config = writeFile("Configs.yaml", "the configuration\n");
  const std::string other = writeFile("other.yaml", "another division's image\n");
  const std::string otherId = "D2";
  fs::create_symlink(log, graph);
  // The entries hold the addresses of the paths and of the other division's identifier, so these
  // strings are named variables that outlive the runs. The log is entered twice, as output and as
  // log file; the message names the earlier entry.
  const std::vector<utils::GuardedFile> files = {{{"model", &model, true}},
                                                 {{"output", &log, false}},
                                                 {{"logFile", &log, false}},
                                                 {{utils::configurationRole, &config, true}},
                                                 {{"image", &other, true}, &otherId}};

  // The graph is a link to the log: the log stays as it was.
  auto result = run(input, "", false, files);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "CollateX cannot run for section s1: its graph path '" + graph +
                                "' names the same file as the division's output path '" + log +
                                "', which it would overwrite");
  // An unchanged log shows that the refusal comes before the tool could write through the link.
  EXPECT_EQ(fendo::testing::readFile(log), "the division's log\n");
  // The input document is missing too, so both paths are checked before either file is written.
  EXPECT_FALSE(fs::exists(json));

  // The input document would replace the model, the configuration or a file of another division.
  fs::remove(graph);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {model, "the division's model input '" + model + "'"},
      {config, "the configuration file '" + config + "'"},
      {other, "the image input '" + other + "' of division D2"}};
  for (const auto& [target, named] : cases) {
    SCOPED_TRACE(named);
    // Removing the path takes away only this name of the linked file; the target stays. It has to
    // go first, because a hard link cannot be made over an existing name.
    fs::remove(json);
    // A hard link is a second name for the same file, with no link to follow, so comparing
    // resolved paths would not be enough to notice it.
    fs::create_hard_link(target, json);
    const std::string before = fendo::testing::readFile(target);
    result = run(input, "", false, files);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "CollateX cannot run for section s1: its input path '" + json +
                                  "' names the same file as " + named +
                                  ", which it would overwrite");
    EXPECT_EQ(fendo::testing::readFile(target), before);
  }

  // Files of its own are the tool's to write.
  fs::remove(json);
  // With the links gone the same list of guarded files is no obstacle, so the earlier refusals
  // came from the links alone.
  EXPECT_TRUE(run(input, "", false, files).ok());
}

// Jar, directory and section identifier all hold blanks, quotes, "$" or ";". A shell would split
// or expand them; the run succeeds only if each path reaches the tool as one unchanged argument.
TEST_F(CollateXRun, PassesPathsWithShellCharactersAsOneArgument) {
  const fs::path weird = dir_ / "a b'\"$HOME;x";
  fs::create_directories(weird);
  fs::copy_file(FENDO_COLLATEX_STANDIN, weird / "collatex $x;.jar");
  ::setenv("COLLATEX_JAR", (weird / "collatex $x;.jar").c_str(), 1);
  const CollInput input = section("s 'x\" $y; z", "a b", {{"W", "a c"}});
  const auto result = run(input);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().coVariants, ownVariants(input));
  // The graph must lie under the exact identifier, with no character replaced or dropped.
  EXPECT_TRUE(fs::exists(dir_ / "out" / "collateX" / "s 'x\" $y; z.graphml"));
}

}  // namespace
}  // namespace fendo::logic
