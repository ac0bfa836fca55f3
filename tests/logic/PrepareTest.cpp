// Tests of the preparation of a division's collation input: the checks and
// their messages, the numbering of model sections and witness texts, the
// fragments and the units that take them, the notices, and the inversion.
#include "logic/Prepare.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "input/Parse.h"
#include "logic/StandoffValidation.h"
#include "types/StandoffFile.h"
#include "types/TokenOps.h"
#include "utils/Configs.h"
#include "utils/Show.h"
#include "utils/Utils.h"

namespace fendo::logic {
namespace {

using Reading = types::StandoffRd<std::string>;

// A text the parser refuses marks the test as failed without stopping it, and empty structures
// stand in for the result. Use this for texts that must parse; tryParse serves where refusal is
// acceptable.
input::ParsedStructs parse(std::string_view text) {
  auto parsed = input::parseTranscription(input::ParseOptions{}, text);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.ok() ? std::move(parsed).value() : input::ParsedStructs{};
}

/// A section of a witness: complete with its text, or fragmentary with its readings.
struct Section {
  std::string id;
  // Decides the kind of the section: with a text it is complete and its readings are ignored,
  // without one it is fragmentary, even when the list of readings is empty.
  std::optional<std::string> text;
  std::vector<Reading> readings = {};
};

// The pairs are section identifier and text. The fixed name "Division", the number 3 and the
// section name "name " plus identifier reappear in expected results, as in "D1-S1 (name S1)", so
// changing them here breaks those strings.
ParsedModel model(std::string divisionId, const std::vector<std::pair<std::string, std::string>>& sections) {
  ParsedModel m{"Division", std::move(divisionId), 3.0f, {}};
  for (const auto& [id, text] : sections) m.edTranscript.push_back({"name " + id, id, parse(text)});
  return m;
}

ParsedImage image(std::string divisionId, std::string witnessId, const std::vector<Section>& sections) {
  ParsedImage out{std::move(divisionId), std::move(witnessId), {}};
  for (const Section& s : sections) {
    if (s.text) {
      out.trTranscript.push_back({s.id, types::complete(parse(*s.text))});
      continue;
    }
    std::vector<types::StandoffRd<input::ParsedStructs>> readings;
    // Only the reading's value is parsed; the mapping carries the two anchor identifiers and the
    // two anchor words over as they are.
    for (const Reading& rd : s.readings) readings.push_back(types::fmap(parse, rd));
    out.trTranscript.push_back({s.id, types::fragment(std::move(readings))});
  }
  return out;
}

// "id=reading" of every token, separated by blanks.
std::string tokensText(const std::vector<IdTok>& toks) {
  std::string out;
  for (const IdTok& tok : toks) {
    if (!out.empty()) out += ' ';
    // Identifier and reading are both shown, so a wrong number and a wrong word each change the
    // string.
    out += types::getId(tok) + "=" + rdgValue(tok);
  }
  return out;
}

// One line per unit: identifier and name, the model's tokens, every
// witness's tokens, every fragment with its anchors and tokens.
std::string summary(const DeepCollInput& input) {
  // The order of units, witnesses and fragments is kept as found, so a comparison of summaries
  // also checks order. Witnesses come before fragments in each line, whatever order the images
  // had.
  std::string out;
  for (const CollInput& unit : input.dciCollInputs) {
    out += unit.ciId + " (" + unit.ciSectionName + "): " + tokensText(types::getIdToks(unit.ciModel));
    for (const Witness& w : unit.ciImages) out += " | " + w.witnessId + ": " + tokensText(w.witnessText);
    for (const Fragment& f : unit.ciFragments) {
      out += " | " + f.theId + " " + f.val.stRdFrom + ".." + f.val.stRdTo + ": " + tokensText(f.val.stRdValue);
    }
    out += '\n';
  }
  return out;
}

// Folds success and failure into one string, so a single table can hold both kinds of case.
// Notices follow the units, one to a line, which means an unexpected notice fails a case too.
std::string outcome(const utils::Result<PreparedCollInput>& result) {
  if (!result.ok()) return "error: " + result.error();
  std::string out = summary(result.value().input);
  for (const std::string& notice : result.value().notices) out += "notice: " + notice + "\n";
  return out;
}

// Expected lines for the units of threeSections(), without a line end so that witness and fragment
// parts can be appended. The two anchors carry the unit identifier, division plus section, while
// the words are numbered under the section identifier alone.
const std::string unitS1 = "D1-S1 (name S1): D1-S1-top=<anchor> S1-1-1=a S1-1-2=b D1-S1-bottom=<anchor>";
const std::string unitS2 = "D1-S2 (name S2): D1-S2-top=<anchor> S2-1-1=c S2-1-2=d D1-S2-bottom=<anchor>";
const std::string unitS3 = "D1-S3 (name S3): D1-S3-top=<anchor> S3-1-1=e D1-S3-bottom=<anchor>";
// Witness identifiers start again in each unit: the opening anchor is A-0-1, words begin at A-1-1,
// and the closing anchor takes the number after the last word, A-1-3 behind two words.
const std::string witnessA1 = " | A: A-0-1=<anchor> A-1-1=a A-1-2=b A-1-3=<anchor>";
const std::string witnessA2 = " | A: A-0-1=<anchor> A-1-1=c A-1-2=d A-1-3=<anchor>";
const std::string witnessA3 = " | A: A-0-1=<anchor> A-1-1=e A-1-2=<anchor>";

ParsedModel threeSections() { return model("D1", {{"S1", "a b"}, {"S2", "c d"}, {"S3", "e"}}); }
ParsedImage completeA() { return image("D1", "A", {{"S1", "a b"}, {"S2", "c d"}, {"S3", "e"}}); }
// Witness B has S1 and S3 whole and S2 in fragments, so the given readings are the only thing that
// varies between cases. Each reading lists from identifier, from word, to identifier, to word and
// the text read there.
ParsedImage fragmentaryB(std::vector<Reading> readings) {
  return image("D1", "B", {{"S1", "a b"}, {"S2", std::nullopt, std::move(readings)}, {"S3", "e"}});
}

using Ids = std::vector<std::string>;

TEST(Prepare, ChecksGiveTheirExactMessages) {
  struct Case {
    const char* name;
    // No value means that the check passed; otherwise it holds the message. The checks run while
    // the table is being built, before the loop sets its trace.
    CheckFailure result;
    CheckFailure expected;
  };
  // Expected section lists are compared with repeats counted. Against s1, s2, s3 the list s1, s1,
  // s2, s3 has one s1 too many and reports it as unexpected, while a mere change of order is
  // refused with neither a missing nor an unexpected line.
  const Ids sections = {"s1", "s2", "s3"};
  const std::string head = "Sections of witness W do not match sections of model.\nExpected: s1, s2, s3\n";
  // The last path contains a comma and a blank on purpose: the expected message keeps the paths
  // apart by quoting each one.
  const Ids files = {"/w/a.yaml", "/w/b.yaml", "/w/c, d.json"};
  // Several rules meet in these messages. Repeated sections are listed by where the second
  // occurrence stands, so a, b, b, a gives "b, a". Identifiers are quoted with decimal escapes, so
  // the letter U+00E9 becomes \233. Files are matched to images by position: of d1, D1, D2 the
  // first and third differ, which names the first and third path. If the numbers of files and
  // images differ, no file is named.
  const std::vector<Case> cases = {
      {"distinct sections", validateModelSectionIds({"s1", "s2"}), std::nullopt},
      {"no sections", validateModelSectionIds({}), std::nullopt},
      {"repeats by second occurrence", validateModelSectionIds({"s1", "s2", "s1", "s3", "s2"}),
       "SectionIds of the model are not unique:\nAppearing more than once: s1, s2"},
      {"repeats a, b, b, a", validateModelSectionIds({"a", "b", "b", "a"}),
       "SectionIds of the model are not unique:\nAppearing more than once: b, a"},
      {"no images", validateDivisionIds("D1", {}), std::nullopt},
      {"letter case and repeats", validateDivisionIds("D1", {"d1", "D1", "d1"}),
       "One or more given divisionIds do not match the model - expected: \"D1\", but found: \"d1\", \"d1\""},
      {"quotes and other characters escaped", validateDivisionIds("D\"1", {"\u00e9\\"}),
       "One or more given divisionIds do not match the model - expected: \"D\\\"1\", but found: \"\\233\\\\\""},
      {"the files of the images named", validateDivisionIds("D1", {"d1", "D1", "D2"}, files),
       "One or more given divisionIds do not match the model - expected: \"D1\", but found: \"d1\", \"D2\"\n"
       "Witness files: '/w/a.yaml', '/w/c, d.json'"},
      {"files of images that all match", validateDivisionIds("D1", {"D1", "D1", "D1"}, files), std::nullopt},
      {"as many files as images, or none named", validateDivisionIds("D1", {"D2"}, files),
       "One or more given divisionIds do not match the model - expected: \"D1\", but found: \"D2\""},
      {"the configuration's identifier, the model's", validateConfiguredDivisionId("D1", "D1", "/w/m.yaml"),
       std::nullopt},
      {"a configured identifier not the model's", validateConfiguredDivisionId("Rut4x", "Rut4", "/w/m.yaml"),
       "The configuration's divisionId \"Rut4x\" does not match the model's divisionId \"Rut4\" in "
       "'/w/m.yaml': the edition mixes the two"},
      {"a configured identifier in another letter case", validateConfiguredDivisionId("d\"1", "D\"1", "m.xml"),
       "The configuration's divisionId \"d\\\"1\" does not match the model's divisionId \"D\\\"1\" in "
       "'m.xml': the edition mixes the two"},
      {"all witnesses listed", validateWitnessIds({"A", "B", "A"}), "Witnesses are not unique: A, B, A"},
      {"distinct witnesses", validateWitnessIds({"A", "B"}), std::nullopt},
      {"same sections", validateWitnessSections(sections, "W", sections), std::nullopt},
      {"missing and unexpected", validateWitnessSections(sections, "W", {"s1", "s3", "s4"}),
       head + "Actually: s1, s3, s4\nMissing: s2\nUnexpected: s4"},
      {"missing only", validateWitnessSections(sections, "W", {"s1", "s2"}), head + "Actually: s1, s2\nMissing: s3\n"},
      {"other order", validateWitnessSections(sections, "W", {"s2", "s1", "s3"}), head + "Actually: s2, s1, s3\n"},
      {"a repeat counts once more", validateWitnessSections(sections, "W", {"s1", "s1", "s2", "s3"}),
       head + "Actually: s1, s1, s2, s3\nUnexpected: s1"},
      {"no sections", validateWitnessSections(sections, "W", {}), head + "Actually: \nMissing: s1, s2, s3\n"},
      {"letter case", validateWitnessSections({"s1"}, "W", {"S1"}),
       "Sections of witness W do not match sections of model.\nExpected: s1\nActually: S1\nMissing: s1\n"
       "Unexpected: S1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, c.expected);
  }
  // Fragmentary sections count like complete ones; the first failing image is the one named.
  const ParsedImage fragmentary = image("D1", "F", {{"S1", std::nullopt}, {"S2", std::nullopt}});
  // F has no reading at all in either section, yet it passes, because the check looks at section
  // identifiers and not at how much text stands under them.
  EXPECT_EQ(validateCollInput(model("D1", {{"S1", "a"}, {"S2", "b"}}), std::vector{fragmentary}), std::nullopt);
  // A matches the model, while B and C both lack S1. The message has to be about B, the first of
  // the two in image order.
  const auto named = validateCollInput(model("D1", {{"S1", "a"}}), std::vector{image("D1", "A", {{"S1", "a"}}),
                                                                            image("D1", "B", {}),
                                                                            image("D1", "C", {})});
  // The value is dereferenced in the next statement, so an empty result must end the test here.
  ASSERT_TRUE(named.has_value());
  EXPECT_TRUE(named->starts_with("Sections of witness B do not")) << *named;
}

/// A division to prepare, and outcome() of its preparation.
struct DivisionCase {
  const char* name;
  // Images and model are held already parsed, so a text that does not parse is reported while the
  // table is built, not in the loop that prepares the division.
  ParsedModel model;
  std::vector<ParsedImage> images;
  std::string expected;
};

TEST(Prepare, BuildsTheUnitsOfSmallDivisionsOrRefusesThem) {
  using Case = DivisionCase;
  const std::string witnessB1 = " | B: B-0-1=<anchor> B-1-1=a B-1-2=b B-1-3=<anchor>";
  // Shared by the cases in which B transcribes S3 whole. Where a fragment is also anchored in S3,
  // it is listed after this text, not merged into it.
  const std::string witnessB3 = " | B: B-0-1=<anchor> B-1-1=e B-1-2=<anchor>";
  // The arrow marks the side whose word differs. Here the fragment claims "C" at S2-1-1 where the
  // model has "c", while its end at S2-1-2 agrees and stays unmarked.
  const std::string wrongReport =
      "Could not validate anchored value with:\n  from (id)    S2-1-1\n  from (value) C <-- found: c\n"
      "  to (id)      S2-1-2\n  to (value)   d\n";
  // A fragment goes to the units in which both its anchors are found with the words it names,
  // whichever section it was written in. With k given in three sections and read as a, a and d, a
  // fragment from k "a" to k "a" enters the first two units and not the third. If the anchors fit
  // the model but lie in different units, it is left out with a notice; if a word does not fit,
  // the whole preparation fails.
  const std::vector<Case> cases = {
      {"duplicate model sections", model("D1", {{"S1", "a"}, {"S2", "b"}, {"S1", "c"}}), {completeA()},
       "error: SectionIds of the model are not unique:\nAppearing more than once: S1"},
      {"wrong division identifier", threeSections(), {image("D2", "A", {{"S1", "a b"}, {"S2", "c d"}, {"S3", "e"}})},
       "error: One or more given divisionIds do not match the model - expected: \"D1\", but found: \"D2\""},
      {"repeated witness", threeSections(), {completeA(), completeA()}, "error: Witnesses are not unique: A, A"},
      {"missing section", threeSections(), {image("D1", "A", {{"S1", "a b"}, {"S3", "e"}})},
       "error: Sections of witness A do not match sections of model.\nExpected: S1, S2, S3\nActually: S1, S3\n"
       "Missing: S2\n"},
      {"unexpected section", threeSections(),
       {image("D1", "A", {{"S1", "a b"}, {"S2", "c d"}, {"S3", "e"}, {"S4", "f"}})},
       "error: Sections of witness A do not match sections of model.\nExpected: S1, S2, S3\n"
       "Actually: S1, S2, S3, S4\nUnexpected: S4"},
      {"complete witnesses in image order", threeSections(),
       {completeA(), image("D1", "B", {{"S1", "a b"}, {"S2", "c"}, {"S3", "e"}})},
       unitS1 + witnessA1 + witnessB1 + "\n" + unitS2 + witnessA2 +
           " | B: B-0-1=<anchor> B-1-1=c B-1-2=<anchor>\n" + unitS3 + witnessA3 + witnessB3 + "\n"},
      {"fragment inside a unit", threeSections(),
       {completeA(), fragmentaryB({{"S2-1-1", "c", "S2-1-2", "d", "x y"}})},
       unitS1 + witnessA1 + witnessB1 + "\n" + unitS2 + witnessA2 + " | B S2-1-1..S2-1-2: frg-0-1=x frg-0-2=y\n" +
           unitS3 + witnessA3 + witnessB3 + "\n"},
      {"fragment written in one section, anchored in another", threeSections(),
       {fragmentaryB({{"S3-1-1", "e", "S3-1-1", "e", "f"}})},
       unitS1 + witnessB1 + "\n" + unitS2 + "\n" + unitS3 + witnessB3 + " | B S3-1-1..S3-1-1: frg-0-1=f\n"},
      {"fragment across two units", threeSections(), {fragmentaryB({{"S1-1-2", "b", "S2-1-1", "c", "x"}})},
       unitS1 + witnessB1 + "\n" + unitS2 + "\n" + unitS3 + witnessB3 +
           "\nnotice: Fragment of 'B' from 'S1-1-2' to 'S2-1-1' fits the model but no single section of it: it is "
           "left out of the collation.\n"},
      {"fragment with a wrong reading", threeSections(), {fragmentaryB({{"S2-1-1", "C", "S2-1-2", "d", "x"}})},
       "error: Validation of fragment failed for 'B':\n" + wrongReport},
      {"fragments at the boundary anchors, in reading order", threeSections(),
       {fragmentaryB({{"D1-S2-bottom", "<anchor>", "D1-S2-bottom", "<anchor>", "z"},
                      {"D1-S2-top", "<anchor>", "S2-1-1", "c", "v[:own] w"}})},
       unitS1 + witnessB1 + "\n" + unitS2 + " | B D1-S2-bottom..D1-S2-bottom: frg-0-1=z" +
           " | B D1-S2-top..S2-1-1: own=v frg-0-2=w\n" + unitS3 + witnessB3 + "\n"},
      {"labelled groups of the model", model("D1", {{"S1", "a[~H,G: x y] b"}}), {},
       "D1-S1 (name S1): D1-S1-top=<anchor> S1-1-1=a S1-1-2=b D1-S1-bottom=<anchor>"
       " | G S1-1-1..S1-1-1: stvFrg-0-1=x stvFrg-0-2=y | H S1-1-1..S1-1-1: stvFrg-0-1=x stvFrg-0-2=y\n"},
      {"labelled groups of a witness", model("D1", {{"S1", "a b"}}), {image("D1", "A", {{"S1", "a[~G: x] b"}})},
       unitS1 + witnessA1 + "\n"},
      {"a failing witness fragment before a failing group", model("D1", {{"S1", "a[:k] b[:k][~G: x]"}}),
       {image("D1", "B", {{"S1", std::nullopt, {{"k", "b", "k", "b", "x"}}}})},
       "error: Validation of fragment failed for 'B':\nCould not validate anchored value with:\n"
       "  from (id)    k\n  from (value) b <-- found: a\n  to (id)      k\n  to (value)   b <-- found: a\n"},
      {"a group anchored at a repeated identifier", model("D1", {{"S1", "a[:k] b[:k][~G: x]"}}), {},
       "error: Validation of fragment failed for 'G':\nCould not validate anchored value with:\n"
       "  from (id)    k\n  from (value) b <-- found: a\n  to (id)      k\n  to (value)   b <-- found: a\n"},
      {"fragment on an identifier of several units", model("D1", {{"S1", "a[:k] b"}, {"S2", "a[:k] c"}, {"S3", "d[:k]"}}),
       {image("D1", "B", {{"S1", "a b"}, {"S2", std::nullopt, {{"k", "a", "k", "a", "x"}}}, {"S3", "d"}})},
       "D1-S1 (name S1): D1-S1-top=<anchor> k=a S1-1-2=b D1-S1-bottom=<anchor>" + witnessB1 +
           " | B k..k: frg-0-1=x\nD1-S2 (name S2): D1-S2-top=<anchor> k=a S2-1-2=c D1-S2-bottom=<anchor>"
           " | B k..k: frg-0-1=x\nD1-S3 (name S3): D1-S3-top=<anchor> k=d D1-S3-bottom=<anchor>" +
           " | B: B-0-1=<anchor> B-1-1=d B-1-2=<anchor>\nnotice: Identifier 'k' is given more than once in the "
           "model, in sections S1, S2, S3: the edition would repeat it.\n"},
      // Only the first failing check speaks.
      {"model sections before divisions", model("D1", {{"S1", "a"}, {"S1", "b"}}),
       {image("D9", "A", {{"S9", "x"}}), image("D9", "A", {{"S9", "x"}})},
       "error: SectionIds of the model are not unique:\nAppearing more than once: S1"},
      {"divisions before witnesses", model("D1", {{"S1", "a"}}),
       {image("D9", "A", {{"S9", "x"}}), image("D9", "A", {{"S9", "x"}})},
       "error: One or more given divisionIds do not match the model - expected: \"D1\", but found: \"D9\", "
       "\"D9\""},
      {"witnesses before sections", model("D1", {{"S1", "a"}}),
       {image("D1", "A", {{"S9", "x"}}), image("D1", "A", {{"S9", "x"}})}, "error: Witnesses are not unique: A, A"},
      {"sections before fragments", model("D1", {{"S1", "a"}}),
       {image("D1", "A", {{"S1", std::nullopt, {{"x", "x", "x", "x", "y"}}}}), image("D1", "B", {{"S2", "a"}})},
       "error: Sections of witness B do not match sections of model.\nExpected: S1\nActually: S2\nMissing: S1\n"
       "Unexpected: S2"},
      {"no sections, no images", model("D1", {}), {}, ""},
      {"no model sections, an image with one", model("D1", {}), {image("D1", "A", {{"S1", "a"}})},
       "error: Sections of witness A do not match sections of model.\nExpected: \nActually: S1\nUnexpected: S1"},
  };
  // The calls below leave out the last arguments, so these cases run with the default form of the
  // witness texts and without file names.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(prepareCollInput(c.model, c.images)), c.expected);
  }
}

// The files come in image order beside the images; the message names those
// of another division.
TEST(Prepare, NamesTheFilesOfImagesOfAnotherDivision) {
  const Ids files = {"/w/a.yaml", "/w/b.json"};
  // The form of the witness texts is written out only because the file names come after it in the
  // argument list. The model matches the first image, so the message must name the second path and
  // leave out the first.
  const auto result =
      prepareCollInput(threeSections(), {completeA(), image("D2", "B", {{"S1", "a b"}, {"S2", "c d"}, {"S3", "e"}})},
                       WitnessTexts::Lists, files);
  EXPECT_EQ(outcome(result),
            "error: One or more given divisionIds do not match the model - expected: \"D1\", but found: \"D2\"\n"
            "Witness files: '/w/b.json'");
}

// A labelled group of the model gives a fragment under its label; where the
// label names a witness that transcribes the section whole, that witness's
// text already reads there, and the group is left out with a notice.
TEST(Prepare, LeavesOutGroupsLabelledWithAWitnessThatTranscribesTheSectionWhole) {
  using Case = DivisionCase;
  // The count of two covers both groups of S1 that carry the label A, including the one labelled
  // "A,G". That group is dropped for A alone and still gives a fragment under G. The notice's own
  // line end is part of the string, since outcome() adds one to each notice.
  const std::string ignoredA1 =
      "notice: Ignoring 2 labelled group(s) of the model for a witness that transcribes the section whole. "
      "DivisionId: D1, Label: A, SectionId: S1\n";
  // Whether a group is left out is decided per section and per label. In the first case A has S1
  // whole and S2 in fragments, so its groups in S1 go and the one in S2 stays as a fragment.
  // Labels match by exact letters: "a" is not witness A. Deleted words still use up numbers in the
  // model, which is why d is S1-1-4 after the two words b and c of the deletion.
  const std::vector<Case> cases = {
      {"whole in one section, in fragments in the other",
       model("D1", {{"S1", "a[~A: x] b[~A,G: y]"}, {"S2", "c[~A: z] d"}}),
       {image("D1", "A", {{"S1", "a b"}, {"S2", std::nullopt}})},
       unitS1 + witnessA1 + " | G S1-1-2..S1-1-2: stvFrg-0-1=y\n" + unitS2 +
           " | A S2-1-1..S2-1-1: stvFrg-0-1=z\n" + ignoredA1},
      {"a label that names no witness", model("D1", {{"S1", "a[~a: x] b[~Z: y]"}}), {image("D1", "A", {{"S1", "a b"}})},
       unitS1 + witnessA1 + " | a S1-1-1..S1-1-1: stvFrg-0-1=x | Z S1-1-2..S1-1-2: stvFrg-0-1=y\n"},
      {"no witnesses: collation switched off", model("D1", {{"S1", "a[~A: x] b"}}), {},
       "D1-S1 (name S1): D1-S1-top=<anchor> S1-1-1=a S1-1-2=b D1-S1-bottom=<anchor>"
       " | A S1-1-1..S1-1-1: stvFrg-0-1=x\n"},
      {"one notice for each witness, in the order met",
       model("D1", {{"S1", "a[~B: x] b[~A: y][~B: z]"}}),
       {image("D1", "A", {{"S1", "a b"}}), image("D1", "B", {{"S1", "a b"}})},
       unitS1 + witnessA1 + " | B: B-0-1=<anchor> B-1-1=a B-1-2=b B-1-3=<anchor>\n"
           "notice: Ignoring 2 labelled group(s) of the model for a witness that transcribes the section whole. "
           "DivisionId: D1, Label: B, SectionId: S1\n"
           "notice: Ignoring 1 labelled group(s) of the model for a witness that transcribes the section whole. "
           "DivisionId: D1, Label: A, SectionId: S1\n"},
      // Left out, the group is not checked against the model either.
      {"a group left out at a repeated identifier", model("D1", {{"S1", "a[:k] b[:k][~A: x]"}}),
       {image("D1", "A", {{"S1", "a b"}})},
       "D1-S1 (name S1): D1-S1-top=<anchor> k=a k=b D1-S1-bottom=<anchor>" + witnessA1 +
           "\nnotice: Ignoring 1 labelled group(s) of the model for a witness that transcribes the section whole. "
           "DivisionId: D1, Label: A, SectionId: S1\nnotice: Identifier 'k' is given more than once in the model, "
           "in section S1: the edition would repeat it.\n"},
      // The word is not collated, so its group has nowhere to stand; the
      // groups of a paragraph at a section's end are counted in that section.
      {"groups of words in a deletion or a paragraph",
       model("D1", {{"S1", "a [- b[~G: x] c[~G,H: y]] d[~G: z]"}, {"S2", "e [| f[~H: w]]"}}), {},
       "D1-S1 (name S1): D1-S1-top=<anchor> S1-1-1=a S1-1-4=d D1-S1-bottom=<anchor>"
       " | G S1-1-4..S1-1-4: stvFrg-0-1=z\n"
       "D1-S2 (name S2): D1-S2-top=<anchor> S2-1-1=e D1-S2-bottom=<anchor>\n"
       "notice: Ignoring 2 labelled group(s) of the model on words that are neither collated nor written "
       "(in a deletion or a paragraph). DivisionId: D1, Label: G, SectionId: S1\n"
       "notice: Ignoring 1 labelled group(s) of the model on words that are neither collated nor written "
       "(in a deletion or a paragraph). DivisionId: D1, Label: H, SectionId: S1\n"
       "notice: Ignoring 1 labelled group(s) of the model on words that are neither collated nor written "
       "(in a deletion or a paragraph). DivisionId: D1, Label: H, SectionId: S2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(prepareCollInput(c.model, c.images)), c.expected);
    // The packed texts of the own aligner's road leave out the same groups.
    const auto packed = prepareCollInput(c.model, c.images, WitnessTexts::Packed);
    // The next check reads the value, and a refused preparation has none; the failure would also
    // end the remaining cases.
    ASSERT_TRUE(packed.ok());
    // Only the notices are compared here. That packed texts hold the same tokens as the lists is
    // checked separately with random transcriptions.
    EXPECT_EQ(packed.value().notices, prepareCollInput(c.model, c.images).value().notices);
  }
}

TEST(Prepare, KeepsTheDivisionsNameAndNumber) {
  ParsedModel m = model("D1", {});
  // Overrides the number 3 that model() sets, to show that a missing number stays missing and is
  // not replaced by a default. The last expectation covers the case where it is present.
  m.edDivisionNr = std::nullopt;
  const auto result = prepareCollInput(m, {});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().input.dciDivision, "Division");
  EXPECT_EQ(result.value().input.dciDivisionId, "D1");
  EXPECT_EQ(result.value().input.dciDivisionNr, std::nullopt);
  EXPECT_EQ(prepareCollInput(model("D1", {}), {}).value().input.dciDivisionNr, 3.0f);
}

TEST(Prepare, WarnsOfIdentifiersTheEditionWouldRepeat) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> sections;
    // Complete messages in the order expected. Each repeated identifier has one message however
    // often it occurs, with the sections it occurs in.
    std::vector<std::string> notices;
  };
  // Counted is what would be written as an identifier across the whole division: words, elements,
  // boundary anchors, units and the division itself. In the case of sections "D1" and "1-1", the
  // first word of section D1 is numbered D1-1-1, and section 1-1 of division D1 has the unit
  // identifier D1-1-1 as well. A given identifier inside a deletion does not count, so "[-a[:k]]
  // b[:k]" brings no notice.
  const std::vector<Case> cases = {
      {"two sections", {{"S1", "a[:k] b"}, {"S2", "c[:k]"}, {"S3", "d[:k]"}},
       {"Identifier 'k' is given more than once in the model, in sections S1, S2, S3: the edition would repeat it."}},
      {"one section, two identifiers", {{"S1", "a[:k] <pb id=\"p\"/> b[:k] <hi id=\"p\">c</hi>"}},
       {"Identifier 'k' is given more than once in the model, in section S1: the edition would repeat it.",
        "Identifier 'p' is given more than once in the model, in section S1: the edition would repeat it."}},
      {"a boundary anchor's identifier", {{"S1", "a[:D1-S1-bottom]"}},
       {"Identifier 'D1-S1-bottom' is given more than once in the model, in section S1: the edition would repeat "
        "it."}},
      // A section is written under its unit identifier.
      {"a unit's identifier", {{"S1", "a[:D1-S2] b"}, {"S2", "c"}},
       {"Identifier 'D1-S2' is given more than once in the model, in sections S1, S2: the edition would repeat it."}},
      {"a unit's identifier numbered in another section", {{"D1", "a"}, {"1-1", "b"}},
       {"Identifier 'D1-1-1' is given more than once in the model, in sections D1, 1-1: the edition would repeat "
        "it."}},
      {"the division's identifier", {{"S1", "a[:D1] b"}},
       {"Identifier 'D1' is given more than once in the model, in section S1: the edition would repeat it."}},
      // An element keeps an "xml:id" beside its identifier when that is an "id".
      {"xml:id attributes", {{"S1", "a[:k] <pb id=\"p\" xml:id=\"k\"/>"}, {"S2", "<hi id=\"q\" xml:id=\"x\">b</hi> <lb xml:id=\"x\"/>"}},
       {"Identifier 'k' is given more than once in the model, in section S1: the edition would repeat it.",
        "Identifier 'x' is given more than once in the model, in section S2: the edition would repeat it."}},
      {"an xml:id attribute that gives way to the identifier", {{"S1", "a[:k] <tei:pb id=\"p\" xml:id=\"k\"/>"}}, {}},
      {"an xml:id attribute that repeats its element's identifier", {{"S1", "<pb id=\"p\" xml:id=\"p\"/>"}}, {}},
      // A deletion and an addition write no identifier, nor does what a deletion holds.
      {"nothing written twice", {{"S1", "[-a[:k]] b[:k] [+c]"}, {"S2", "[+d]"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = prepareCollInput(model("D1", c.sections), {});
    // Repeated identifiers must lead to a notice and not to a refusal, so a failure to prepare is
    // itself a failed expectation.
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().notices, c.notices);
  }
}

TEST(Prepare, TellsTheUnitsWhoseModelIdentifiersCannotRepeat) {
  // The numbering makes every identifier of its own once: only one given
  // twice, or given as one the numbering makes, can repeat within a unit.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> sections;
    // One flag per unit, in the order of the sections.
    std::vector<bool> distinct;
  };
  // The question is asked per unit, unlike the notices, which look across the division: k given
  // once in S1 and once in S2 leaves both flags true. In "a[:S1-1-2] b" the second word is
  // numbered S1-1-2 by its position, so it collides with the identifier given to the first and the
  // flag is false.
  const std::vector<Case> cases = {
      {"numbered only", {{"S1", "a b"}, {"S2", "c"}}, {true, true}},
      {"given once in each of two sections", {{"S1", "a[:k] b"}, {"S2", "c[:k]"}}, {true, true}},
      {"given twice in a section", {{"S1", "a b"}, {"S2", "c[:k] d[:k]"}}, {true, false}},
      {"given as the numbering names the next word", {{"S1", "a[:S1-1-2] b"}}, {false}},
      {"given as a boundary anchor's", {{"S1", "a[:D1-S1-bottom]"}}, {false}},
      {"given again inside a deletion", {{"S1", "[-a[:k]] b[:k]"}}, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = prepareCollInput(model("D1", c.sections), {});
    ASSERT_TRUE(result.ok()) << result.error();
    std::vector<bool> distinct;
    for (const CollInput& unit : result.value().input.dciCollInputs) {
      distinct.push_back(unit.ciModelIdsDistinct);
      std::vector<std::string> ids;
      for (const IdTok& tok : types::getIdToks(unit.ciModel)) ids.push_back(tok.ann.first);
      // Compares the flag with the identifiers actually present in the unit, so that a wrong
      // expectation in the table cannot hide a wrong flag.
      EXPECT_EQ(utils::allDistinct(ids), unit.ciModelIdsDistinct) << unit.ciId;
    }
    EXPECT_EQ(distinct, c.distinct);
  }
}

TEST(Prepare, HandsNoticesOnAsWarnings) {
  // Without notices the result must be a plain success, not a warning with an empty list.
  const auto quiet = withNotices(prepareCollInput(model("D1", {{"S1", "a"}}), {}).value());
  EXPECT_TRUE(quiet.isSuccess());
  // Giving k to both words causes exactly one notice. The prepared input has to survive beside it,
  // so the single unit is checked as well.
  const auto noisy = withNotices(prepareCollInput(model("D1", {{"S1", "a[:k] b[:k]"}}), {}).value());
  ASSERT_TRUE(noisy.isWarning());
  EXPECT_EQ(noisy.warnings().size(), 1U);
  EXPECT_EQ(noisy.value().dciCollInputs.size(), 1U);
}

TEST(Prepare, FramesAndNumbersModelSections) {
  struct Case {
    const char* name;
    std::string divisionId, sectionId, text, tokens;
  };
  // In the last case the first word keeps its given identifier even though the opening anchor has
  // the same one. It still uses up number 1, so b is S1-1-2. The full stop hangs on that word as
  // S1-1-2p1 and the word after it opens a new count at S1-2-1. Empty division or section
  // identifiers leave their hyphens standing.
  const std::vector<Case> cases = {
      {"two words", "D1", "S1", "a b", "D1-S1-top=<anchor> S1-1-1=a S1-1-2=b D1-S1-bottom=<anchor>"},
      {"empty", "D1", "S1", "", "D1-S1-top=<anchor> D1-S1-bottom=<anchor>"},
      {"empty division identifier", "", "S1", "a", "-S1-top=<anchor> S1-1-1=a -S1-bottom=<anchor>"},
      {"empty section identifier", "D1", "", "a", "D1--top=<anchor> -1-1=a D1--bottom=<anchor>"},
      {"given identifiers stay", "D1", "S1", "a[:D1-S1-top] b. c", "D1-S1-top=<anchor> D1-S1-top=a S1-1-2=b "
                                                                     "S1-1-2p1=. S1-2-1=c D1-S1-bottom=<anchor>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two steps are run one after the other: numbering and framing first, then the reduction
    // that strips the parser's annotations down to identifiers and contexts.
    auto sections = prepareModelSections(c.divisionId, {{"name", c.sectionId, parse(c.text)}});
    ASSERT_EQ(sections.size(), 1U);
    const auto reduced = reduceModelSection(sections[0]);
    EXPECT_EQ(reduced.edSection, "name");
    // The section keeps its plain identifier; the division's prefix appears in the identifiers of
    // the boundary anchors.
    EXPECT_EQ(reduced.edSectionId, c.sectionId);
    EXPECT_EQ(tokensText(types::getIdToks(reduced.edContent)), c.tokens);
  }
  EXPECT_TRUE(prepareModelSections("D1", {}).empty());

  // Ranges at the edges stay whole, between the two anchors.
  const auto ranged = reduceModelSection(prepareModelSections("D1", {{"n", "S1", parse("[+a] <hi>b</hi>")}})[0]);
  // Two anchors and two ranges make four entries: the ranges are not flattened. The checks that
  // follow index into the list, hence the assertion.
  ASSERT_EQ(ranged.edContent.size(), 4U);
  // The addition has an identifier of its own, S1-1, and the word inside it is S1-1-1. Comparing
  // the printed form checks the nesting, the identifiers and the empty contexts together.
  EXPECT_EQ(utils::show(ranged.edContent[1]),
            "R (Added Nothing (\"S1-1\",[]) (S (WordTok (\"S1-1-1\",[]) (W {wtranscript = \"a\", wreading = \"a\", "
            "wnorm = Nothing, wmark = Nothing})) :| []))");
  EXPECT_EQ(types::getId(*ranged.edContent.back().tok()), "D1-S1-bottom");
}

TEST(Prepare, ReducesImagesToIdentifiersAndContexts) {
  // The labelled group G is on the word in both sections so that its disappearance can be seen:
  // what remains of an annotation is the identifier and the enclosing elements.
  const auto reduced = reduceImage(image("D1", "A", {{"S1", "<hi>a[:k][~G: x]</hi>"},
                                                      {"S2", std::nullopt, {{"f", "fw", "t", "tw", "b[~G: y]"}}}}));
  EXPECT_EQ(reduced.trDivisionId, "D1");
  EXPECT_EQ(reduced.trWitnessId, "A");
  const auto& range = *reduced.trTranscript[0].trContent.complete()->at(0).range();
  // The word keeps its given identifier k, and the element around it is recorded on the word as
  // context, in addition to the range that still encloses it.
  EXPECT_EQ(range.children.at(0).tok()->ann,
            (types::PreparedAnnotation{"k", {types::Context{"hi", {}}}}));
  const auto& rd = reduced.trTranscript[1].trContent.fragment()->at(0);
  // The reading's value is a list of structures here, so only the four anchor fields are copied
  // into a comparable reading and the text is left empty on both sides.
  EXPECT_EQ((Reading{rd.stRdFrom, rd.stRdFromW, rd.stRdTo, rd.stRdToW, ""}), (Reading{"f", "fw", "t", "tw", ""}));
  // No identifier was given and no element encloses the word, so the annotation equals a default
  // one: reducing an image does not number it.
  EXPECT_EQ(rd.stRdValue.at(0).tok()->ann, types::PreparedAnnotation{});
}

TEST(Prepare, PreparesWitnessTextsWithTheAuthorsChangesCarriedOut) {
  struct Case {
    std::string_view text;
    std::string tokens;
  };
  // A change without attribution is carried out and one attributed to H is undone: "[+a]" keeps a,
  // "[H|+a]" drops it, "[-a]" drops it, "[H|-a]" keeps it. Numbering follows afterwards, so b is
  // A-1-1 when a has gone, whereas a deleted word of the model keeps its number occupied. With no
  // token left, the closing anchor is A-1-1.
  const std::vector<Case> cases = {
      {"", "A-0-1=<anchor> A-1-1=<anchor>"},
      {"[-x]", "A-0-1=<anchor> A-1-1=<anchor>"},
      {"x y", "A-0-1=<anchor> A-1-1=x A-1-2=y A-1-3=<anchor>"},
      {"[H|+a] b", "A-0-1=<anchor> A-1-1=b A-1-2=<anchor>"},
      {"[+a] b", "A-0-1=<anchor> A-1-1=a A-1-2=b A-1-3=<anchor>"},
      {"[H|-a] b", "A-0-1=<anchor> A-1-1=a A-1-2=b A-1-3=<anchor>"},
      {"[-a] b", "A-0-1=<anchor> A-1-1=b A-1-2=<anchor>"},
      {"a[:k] b. c", "A-0-1=<anchor> k=a A-1-2=b A-1-2p1=. A-2-1=c A-2-2=<anchor>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ReducedImage reduced = reduceImage(image("D", "A", {{"S", std::string(c.text)}}));
    // A copy, since the reduced image is constant and the text is then moved into the preparation.
    PreparedStructs section = *reduced.trTranscript[0].trContent.complete();
    EXPECT_EQ(tokensText(prepareWitnessText("A", std::move(section))), c.tokens);
  }
}

// Random witness sections: every token kind, given identifiers, and
// additions, deletions, paragraphs and elements with and without attribution,
// nested a few levels deep.
PreparedStructs randomSection(std::mt19937& rng, int depth) {
  // The count allows an empty list. Kinds run from 0 to 11, and the same range also serves for the
  // chances and the given identifiers below.
  std::uniform_int_distribution<int> count(0, 6), pick(0, 11), coin(0, 1);
  const auto annotation = [&] {
    types::PreparedAnnotation ann;
    // One annotation in twelve gets an identifier, from g0 to g11, so the same one can turn up
    // again within a section and repeated identifiers are part of the test.
    if (pick(rng) == 0) ann.first = "g" + std::to_string(pick(rng));
    if (pick(rng) < 2) ann.second.push_back(types::Context{"hi", {}});
    return ann;
  };
  const auto attribution = [&]() -> std::optional<std::string> {
    if (coin(rng) == 0) return std::nullopt;
    return "H";
  };
  PreparedStructs list;
  for (int n = count(rng); n > 0; --n) {
    const int kind = pick(rng);
    // Kinds 8 to 11 open a nested list down to depth 3. At that depth they fall through to the
    // token switch instead, which ends the recursion.
    if (depth < 3 && kind >= 8) {
      PreparedStructs children = randomSection(rng, depth + 1);
      if (kind == 11) {
        list.emplace_back(types::xmlRange(annotation(), types::Context{"el", {{"n", "1"}}}, std::move(children)));
        continue;
      }
      // Additions, deletions and paragraphs need at least one child, so an empty list gets a
      // filler word. The element above is created before this point and may stay empty.
      if (children.empty()) children.emplace_back(types::wordTok(annotation(), types::W{"c", "c", {}, {}}));
      // Exactly one of the three conditions holds for a kind from 8 to 10, so the children are
      // moved from once.
      if (kind == 8) list.emplace_back(types::added(attribution(), annotation(), std::move(children)));
      if (kind == 9) list.emplace_back(types::deleted(attribution(), annotation(), std::move(children)));
      if (kind == 10) list.emplace_back(types::para(attribution(), annotation(), std::move(children)));
      continue;
    }
    // The remainder folds the kinds onto the token types: 0 and 6 give an anchor, 1 and 7
    // punctuation, 4 and 5 a word. At full depth 8 becomes a to-do mark, 9 an element and 10 and
    // 11 words.
    switch (kind % 6) {
      case 0: list.emplace_back(types::anchorTok(annotation())); break;
      case 1: list.emplace_back(types::pcTok(annotation(), types::Pc{coin(rng) == 0 ? "." : ","})); break;
      case 2: list.emplace_back(types::todoTok(annotation(), types::Todo{})); break;
      case 3: list.emplace_back(types::xmlTok(annotation(), types::Context{"lb", {}})); break;
      default:
        // The reading carries the loop's counter, so words of one list differ from each other and
        // a swapped or lost word shows in the comparison.
        list.emplace_back(types::wordTok(annotation(), types::W{"w", "w" + std::to_string(n), {}, {}}));
    }
  }
  return list;
}

TEST(Prepare, WitnessTextInOneWalkEqualsTheStepwiseOne) {
  // The fixed seed makes a failing section come up again on the next run with the same library,
  // and the trace prints that section.
  std::mt19937 rng(20261218);
  for (int round = 0; round < 3000; ++round) {
    const PreparedStructs section = randomSection(rng, 0);
    SCOPED_TRACE(utils::show(section));
    const std::vector<IdTok> built = prepareWitnessText("W", section);
    // The stepwise preparation serves as the reference. It gets the same unchanged section, and
    // the first difference ends the test because the sections are independent and one printed
    // example is enough to go on.
    ASSERT_EQ(built, prepareWitnessTextStepwise("W", section));
    // Made at its size, never moved into a larger list on the way.
    ASSERT_EQ(built.capacity(), built.size());
  }
}

/// A random transcription: words with given identifiers and labelled
/// groups, punctuation, elements, to-do marks, and additions, deletions and
/// paragraphs with and without a hand, nested a few levels deep.
std::string randomTranscription(std::mt19937& rng, int depth) {
  // Kinds 0 to 9 are single tokens and 10 to 13 nest. The small range of 0 to 3 is shared by word
  // readings, given identifiers and the choice of opening bracket.
  std::uniform_int_distribution<int> count(0, 6), pick(0, 13), small(0, 3);
  std::string text;
  for (int n = count(rng); n > 0; --n) {
    // Pieces are kept apart by blanks; otherwise two words in a row would run together into one.
    if (!text.empty()) text += ' ';
    const int kind = pick(rng);
    // At depth 3 the nesting kinds drop into the default branch of the switch and become plain
    // words, which bounds the recursion.
    if (depth < 3 && kind >= 10) {
      const std::string inner = randomTranscription(rng, depth + 1);
      if (kind == 13) {
        text += "<hi rend=\"b\">" + inner + "</hi>";
        continue;
      }
      static constexpr const char* opens[] = {"[+ ", "[H|- ", "[- ", "[| ", "[H|+ "};
      // Kind 10 takes the first opening and kind 11 the second, while kind 12 draws one of the
      // last four, index 1 to 4. With 10 and 12 together each of the five openings can occur.
      text += opens[kind == 12 ? small(rng) + 1 : kind - 10];
      // The brackets are never left empty: a nested text that came out empty is replaced by the
      // word "c".
      text += inner.empty() ? "c" : inner;
      text += ']';
      continue;
    }
    switch (kind) {
      case 0: text += "."; break;
      case 1: text += "<pb/>"; break;
      case 2: text += "[# c]"; break;
      // Kinds 3, 4 and 5 decorate the word with an identifier, a labelled group, or an identifier
      // and two groups, one of them under two labels and one holding just a to-do mark.
      // Identifiers come from k0 to k3 and g, so repeats are frequent enough to be exercised.
      default: {
        text += "w" + std::to_string(small(rng));
        if (kind == 3) text += "[:k" + std::to_string(small(rng)) + "]";
        if (kind == 4) text += "[~G: x]";
        if (kind == 5) text += "[:g][~G,H: x y][~A: [#]]";
      }
    }
  }
  return text;
}

/// The parsed text, or none when the parser refuses it.
std::optional<input::ParsedStructs> tryParse(std::string_view text) {
  // No expectation is raised here: random texts may be refused, and the callers skip such a round
  // and count the ones that went through.
  auto parsed = input::parseTranscription(input::ParseOptions{}, text);
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed).value();
}

TEST(Prepare, NumbersTheModelStraightIntoTheStructuresOfItsUnits) {
  std::mt19937 rng(1912);
  // Counts the rounds that really compared something; the final check depends on it.
  int parsed = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<types::ModelSection<input::ParsedStructs>> sections;
    for (const char* id : {"S1", "S2"}) {
      const std::string text = randomTranscription(rng, 0);
      auto structs = tryParse(text);
      // Leaving the loop early leaves fewer than two sections, which is the sign by which the
      // round is skipped below.
      if (!structs) break;
      sections.push_back({"name", id, std::move(*structs)});
    }
    if (sections.size() < 2) continue;
    ++parsed;
    SCOPED_TRACE(utils::show(sections));
    // What the numbering drops of the parser's annotations, node by node in
    // document order (the opening anchor is node 0).
    std::vector<std::string> givenIds;
    // Section index, node number and groups of a node, the same three things that the numbering
    // reports for each entry.
    std::vector<std::tuple<std::size_t, std::size_t, std::vector<input::LabelledGroup>>> groups;
    for (std::size_t k = 0; k < sections.size(); ++k) {
      std::size_t node = 0;
      // The walk visits ranges as well as tokens and descends into them, so nested nodes are
      // counted too. The counter rises before a node is recorded: the first node of a section is
      // 1, because 0 belongs to the opening anchor that the numbering puts in front.
      types::walkStructs(sections[k].edContent, [&](const input::ParsedStruct& s) {
        const input::ParseAnnotation& ann = s.tok() != nullptr ? s.tok()->ann : s.range()->ann;
        ++node;
        // Gathered over both sections into one list, repeats included, since the numbering is
        // expected to hand them over in that form.
        if (ann.explicitId()) givenIds.push_back(*ann.explicitId());
        if (!ann.groups().empty()) groups.emplace_back(k, node, ann.groups());
        return types::Walk::Descend;
      });
    }

    const NumberedModel numbered = numberModel("D1", sections);
    ASSERT_EQ(numbered.sections.size(), sections.size());
    // The reference: number first, reduce afterwards. The direct way must give equal sections, so
    // a change to the numbering has to be made in both.
    const auto twoSteps = prepareModelSections("D1", sections);
    for (std::size_t k = 0; k < sections.size(); ++k) {
      EXPECT_EQ(numbered.sections[k], reduceModelSection(twoSteps[k]));
    }
    EXPECT_EQ(numbered.givenIds, givenIds);
    // Sizes are asserted first, as the loop indexes both lists by the same position.
    ASSERT_EQ(numbered.groups.size(), groups.size());
    for (std::size_t k = 0; k < groups.size(); ++k) {
      EXPECT_EQ(std::tie(numbered.groups[k].section, numbered.groups[k].node, numbered.groups[k].groups),
                std::tie(std::get<0>(groups[k]), std::get<1>(groups[k]), std::get<2>(groups[k])));
    }
  }
  // Guards against a test that passes because nearly every random text was refused: more than 100
  // of the 300 rounds must have been compared.
  EXPECT_GT(parsed, 100);
}

TEST(Prepare, GivesGroupFragmentsOfTheWordsOutsideDeletionsAndParagraphs) {
  // The five words are numbered straight through from S1-1-1 to S1-1-5, including those in the
  // deletions and the paragraph. Only c, in the addition, and d, in the element, keep their
  // groups, hence the anchors S1-1-3 and S1-1-4.
  const auto result = prepareCollInput(
      model("D1", {{"S1", "[- a[~G: x]] [| b[~H: y]] [+ c[~I: z]] <hi>d[~J: v]</hi> [H|- e[~K: w]]"}}), {});
  ASSERT_TRUE(result.ok()) << result.error();
  std::vector<std::string> labels;
  for (const Fragment& fragment : result.value().input.dciCollInputs.at(0).ciFragments) {
    labels.push_back(fragment.theId + " " + fragment.val.stRdFrom);
  }
  // A deletion by a hand stays a deletion of the model's text.
  EXPECT_EQ(labels, (std::vector<std::string>{"I S1-1-3", "J S1-1-4"}));
}

TEST(Prepare, PacksWitnessTextsThatUnpackIntoTheirLists) {
  std::mt19937 rng(1926);
  int parsed = 0;
  for (int round = 0; round < 100; ++round) {
    std::vector<std::string> witnessTexts;
    for (int k = 0; k < 4; ++k) witnessTexts.push_back(randomTranscription(rng, 0));
    // All four texts have to parse before any is used, because image() would turn a refused one
    // into a test failure.
    if (!std::ranges::all_of(witnessTexts, [](const std::string& t) { return tryParse(t).has_value(); })) continue;
    ++parsed;
    SCOPED_TRACE(utils::show(witnessTexts));
    const ParsedModel m = model("D1", {{"S1", "a b"}, {"S2", "c[~G: x]"}});
    // The images mix whole sections, a fragment with a reading and a fragmentary section with
    // none, so the units have different numbers of packed texts: A and B in the first, A and C in
    // the second.
    const std::vector<ParsedImage> images = {
        image("D1", "A", {{"S1", witnessTexts[0]}, {"S2", witnessTexts[1]}}),
        image("D1", "B", {{"S1", witnessTexts[2]}, {"S2", std::nullopt, {{"S2-1-1", "c", "S2-1-1", "c", "y"}}}}),
        image("D1", "C", {{"S1", std::nullopt, {}}, {"S2", witnessTexts[3]}}),
    };
    const auto lists = prepareCollInput(m, images);
    auto packed = prepareCollInput(m, images, WitnessTexts::Packed);
    ASSERT_TRUE(lists.ok() && packed.ok());
    for (CollInput& unit : packed.value().input.dciCollInputs) {
      for (Witness& witness : unit.ciImages) {
        EXPECT_TRUE(witness.witnessText.empty());
        // Takes the packed text out and leaves an empty one behind, so that after unpacking the
        // tokens stand in the list alone, as they do in the input prepared with lists.
        witness.witnessText = std::exchange(witness.packedText, {}).unpack();
      }
    }
    // After unpacking, the whole inputs are compared in printed form, which covers units, models
    // and fragments along with the witness texts.
    EXPECT_EQ(utils::show(packed.value().input), utils::show(lists.value().input));
    EXPECT_EQ(packed.value().notices, lists.value().notices);
  }
  // More than 30 of the 100 rounds must have had four texts that parse; otherwise the comparison
  // would prove little.
  EXPECT_GT(parsed, 30);
}

TEST(Prepare, InvertsAWitnessIntoTheModel) {
  using M = types::Model<std::string>;
  using I = types::Image<std::string>;
  // The division identifiers and the section identifiers differ between model and image, so the
  // results show which side each value was taken from.
  const M m{"Div", "D1", 2.0f, {{"First", "s1", "m1"}, {"Second", "s2", "m2"}}};
  const auto inverted = invert(m, I{"D9", "W", {{"t1", types::complete(std::string("w1"))}}});
  ASSERT_TRUE(inverted.ok());
  // The new model keeps the division's name, identifier and number from the old one, so D9 is
  // dropped. Its sections come from the image, and as these have no names, the identifier t1
  // serves as both.
  EXPECT_EQ(inverted.value().first, (M{"Div", "D1", 2.0f, {{"t1", "t1", "w1"}}}));
  // The old model becomes a witness called "Edition" with complete sections. Their identifiers
  // stay s1 and s2, while the names "First" and "Second" have no place in an image and are lost.
  EXPECT_EQ(inverted.value().second, (I{"D1", "Edition", {{"s1", types::complete(std::string("m1"))},
                                                          {"s2", types::complete(std::string("m2"))}}}));

  // Sections are not matched against each other at this point: an image without any gives an empty
  // model beside a full witness. A mismatch comes to light in prepareCollInput.
  const auto empty = invert(m, I{"D1", "W", {}});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().first.edTranscript.empty());
  EXPECT_EQ(empty.value().second.trTranscript.size(), 2U);

  const auto fragmentary = types::fragment(std::vector<types::StandoffRd<std::string>>{});
  // Of the two fragmentary sections the first is named. Its identifier contains a quotation mark,
  // which the message repeats without escaping.
  const auto refused = invert(m, I{"D1", "W", {{"t1", types::complete(std::string("w1"))}, {"t'2", fragmentary},
                                               {"t3", fragmentary}}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "ImageSection 't'2' cannot be converted to model, because it is fragmentary.");
}

TEST(Prepare, CollatesTheFormerModelAsTheWitnessEdition) {
  // Inverting works on the parsed structures, before any reduction, so the labelled groups are
  // still there. H, on a word of the former witness, now belongs to the model and gives a
  // fragment; G has moved into the witness and gives none.
  const auto inverted = invert(model("D1", {{"S1", "a[~G: x] b"}}), image("D7", "W", {{"S1", "c[~H: y]"}}));
  ASSERT_TRUE(inverted.ok());
  const auto result = prepareCollInput(inverted.value().first, {inverted.value().second});
  EXPECT_EQ(outcome(result),
            "D1-S1 (S1): D1-S1-top=<anchor> S1-1-1=c D1-S1-bottom=<anchor>"
            " | Edition: Edition-0-1=<anchor> Edition-1-1=a Edition-1-2=b Edition-1-3=<anchor>"
            " | H S1-1-1..S1-1-1: stvFrg-0-1=y\n");
}

// The example division of examples/ prepares without a notice, its fragment
// reaches the unit of its section, and every note it carries is confirmed
// by the edition text of the units.
TEST(Prepare, ExampleDivisionPreparesAndItsNotesHold) {
  // The macro is expected to come from the build and to point at the test data; the examples are
  // reached relative to it.
  const std::string root = std::string(FENDO_TEST_DATA) + "/../../examples/";
  const auto configs = utils::readRunConfigs(root + "Configs.yaml");
  ASSERT_TRUE(configs.ok()) << configs.error();
  // The first entry of the configuration is the division tested, with its model, images and note
  // files.
  const utils::Paths& paths = configs.value().relPaths.at(0);
  // The options follow the configuration's own settings, so the example is parsed as its
  // configuration asks and not with the defaults that parse() uses.
  const auto options = input::mkParseOptions(configs.value().settings.setApplyCorrection,
                                             configs.value().settings.setNormaliseImages, std::nullopt, std::nullopt);
  ASSERT_TRUE(options.ok());
  const auto nested = input::readNestedModel(root + paths.model);
  ASSERT_TRUE(nested.ok()) << nested.error();
  auto parsedModel = input::parseNestedModel(options.value(), nested.value());
  ASSERT_TRUE(parsedModel.ok()) << parsedModel.error();
  std::vector<ParsedImage> images;
  for (const std::string& path : paths.images) {
    const auto read = input::readNestedImage(root + path);
    ASSERT_TRUE(read.ok()) << read.error();
    auto parsed = input::parseNestedImage(options.value(), read.value());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // Notices of the parser are kept apart from those of the preparation, so they are checked
    // here, image by image, before the image is moved out.
    EXPECT_TRUE(parsed.value().notices.empty());
    images.push_back(std::move(parsed).value().image);
  }

  const auto prepared = prepareCollInput(std::move(parsedModel).value(), std::move(images));
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_TRUE(prepared.value().notices.empty());
  const DeepCollInput& input = prepared.value().input;
  std::vector<CollOutput> outputs;
  std::vector<std::string> units;
  for (const CollInput& unit : input.dciCollInputs) {
    // The line holds whole witnesses by name and fragments with their anchors. That is enough to
    // see in which unit each of them arrived.
    std::string line = unit.ciId + ":";
    for (const Witness& w : unit.ciImages) line += " " + w.witnessId;
    for (const Fragment& f : unit.ciFragments) line += " " + f.theId + "(" + f.val.stRdFrom + ".." + f.val.stRdTo + ")";
    units.push_back(line);
    // An edition without variants writes the model text as it is.
    outputs.push_back({unit.ciId, unit.ciSectionName, unit.ciModel, {}, {}, {}});
  }
  // C is whole in three units and has a single fragment in the third, where its text is replaced
  // by the span from p2-1-16 to p2-1-22.
  EXPECT_EQ(units, (std::vector<std::string>{"KHM1-title: A B C", "KHM1-p1: A B C", "KHM1-p2: A B C(p2-1-16..p2-1-22)",
                                             "KHM1-p3: A B C"}));
  for (const std::string& path : paths.standoff) {
    SCOPED_TRACE(path);
    const auto notes = types::readStandoff(root + path);
    ASSERT_TRUE(notes.ok()) << notes.error();
    const auto validated = validateStandoffRdList(outputs, notes.value());
    // A note that does not fit would turn the result into one with warnings, which are printed on
    // failure.
    EXPECT_TRUE(validated.isSuccess()) << utils::show(validated.warnings());
    // The count is compared as well, so a note that was dropped on the way is noticed even if no
    // warning was given.
    EXPECT_EQ(validated.value().size(), notes.value().val.apps.size());
  }
}

}  // namespace
}  // namespace fendo::logic
