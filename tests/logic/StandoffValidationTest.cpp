// Tests of the validation of anchored readings: the failure report, the
// look-up of anchors, and the validation of standoff lists against the
// anchors that the edition writes.
#include "logic/StandoffValidation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "input/TranscriptionParser.h"
#include "types/TokenOps.h"
#include "types/TokenXml.h"

namespace fendo::logic {
namespace {

using types::BasicNote;
using types::IdAnnotation;
using types::StandoffRd;

using Rd = StandoffRd<int>;
using Found = std::optional<std::string>;

// The reading fills the first two fields of W, so a token reads otherwise only when norm is given:
// word("s-2", "vnd", "und") has to be noted as "und", while word("s-1", "Haus") is noted as
// "Haus".
IdTok word(std::string id, std::string reading, std::optional<std::string> norm = std::nullopt) {
  return types::wordTok(IdAnnotation{std::move(id), {}}, types::W{reading, reading, std::move(norm), std::nullopt});
}

// Feeds the report directly with what a look-up yielded for the two ends, without tokens or an
// index. An end without a value marks its id line, a differing reading marks its value line, and
// an equal reading leaves both lines bare.
TEST(StandoffValidation, ReportsBothEndsWithTheirMarks) {
  struct Case {
    const char* name;
    Rd rd;
    // std::nullopt means that the anchor was not found, which differs from an anchor found with an
    // empty reading.
    Found from, to;
    std::string report;
  };
  // The report closes with a line feed as well, so several reports can follow one another in a
  // list warning without a separator.
  const std::string head = "Could not validate anchored value with:\n";
  // In the first case "Haus" was noted but "Hause" found, so the value line shows the found
  // reading; m-1-9 yielded nothing, so its id line is marked and "Hof" stays bare, there being
  // nothing to compare it with. The last two cases pin that identifiers and readings are copied as
  // they are, even when empty or broken over two lines.
  const std::vector<Case> cases = {
      {"worked example", {"m-1-3", "Haus", "m-1-9", "Hof", 0}, "Hause", std::nullopt,
       head + "  from (id)    m-1-3\n  from (value) Haus <-- found: Hause\n  to (id)      m-1-9 <-- not found\n"
              "  to (value)   Hof\n"},
      {"start missing, end fits", {"a", "x", "b", "y", 0}, std::nullopt, "y",
       head + "  from (id)    a <-- not found\n  from (value) x\n  to (id)      b\n  to (value)   y\n"},
      {"both missing", {"a", "x", "b", "y", 0}, std::nullopt, std::nullopt,
       head + "  from (id)    a <-- not found\n  from (value) x\n  to (id)      b <-- not found\n  to (value)   y\n"},
      {"both read otherwise", {"a", "x", "b", "y", 0}, "X", "Y",
       head + "  from (id)    a\n  from (value) x <-- found: X\n  to (id)      b\n  to (value)   y <-- found: Y\n"},
      {"start fits, end missing", {"a", "x", "b", "y", 0}, "x", std::nullopt,
       head + "  from (id)    a\n  from (value) x\n  to (id)      b <-- not found\n  to (value)   y\n"},
      {"empty identifier not found, empty reading", {"", "", "", "", 0}, std::nullopt, "z",
       head + "  from (id)     <-- not found\n  from (value) \n  to (id)      \n  to (value)    <-- found: z\n"},
      {"line feed copied", {"a\nb", "x", "b", "y", 0}, std::nullopt, "y",
       head + "  from (id)    a\nb <-- not found\n  from (value) x\n  to (id)      b\n  to (value)   y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(anchoredRdReport(c.rd, c.from, c.to), c.report);
    // The failure wraps the same text in an optional; at least one end fails in each case of the
    // table, so it must hold a value here.
    EXPECT_EQ(anchoredRdFailure(c.rd, c.from, c.to), c.report);
  }
  // Only when both ends read as noted is there no failure at all.
  EXPECT_EQ(anchoredRdFailure(Rd{"a", "x", "b", "y", 0}, "x", "y"), std::nullopt);
}

// Runs each reading through both overloads, the one that takes the tokens and the one that takes
// an index built from them, and demands equal results.
TEST(StandoffValidation, ConfirmsAReadingOnlyWhenTheFirstAnchorsReadExactly) {
  // Against tokens: a word reads as its normal form, an anchor as "<anchor>".
  const std::vector<IdTok> tokens = {word("s-1", "Haus"), word("s-2", "vnd", "und"),
                                     types::anchorTok(IdAnnotation{"s-top", {}}), word("s-1", "Hof"),
                                     word("", "leer")};
  struct Case {
    Rd rd;
    bool confirmed;
  };
  // The tokens hold s-1 twice, first as "Haus" and later as "Hof". Comparison is exact: neither a
  // different case nor a trailing blank is forgiven. An empty identifier is looked up like any
  // other and finds the word "leer".
  const std::vector<Case> cases = {
      {{"s-1", "Haus", "s-2", "und", 7}, true},
      {{"s-2", "und", "s-1", "Haus", 7}, true},  // the end may stand before the start
      {{"s-1", "Hof", "s-1", "Hof", 7}, false},  // only the first s-1 counts
      {{"s-2", "vnd", "s-2", "vnd", 7}, false},  // the reading, not the normal form
      {{"s-1", "haus", "s-1", "Haus", 7}, false},
      {{"s-1", "Haus ", "s-1", "Haus", 7}, false},
      {{"s-top", "<anchor>", "", "leer", 7}, true},
      {{"s-9", "Haus", "s-1", "Haus", 7}, false},
  };
  const AnchorIndex index(tokens);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rd.stRdFrom + ".." + c.rd.stRdTo);
    const auto result = validateAnchoredRd(tokens, c.rd);
    EXPECT_EQ(result.ok(), c.confirmed);
    if (result.ok()) {
      // A confirmed reading comes back unchanged, including its value 7, which plays no part in
      // the check.
      EXPECT_EQ(result.value(), c.rd);
    }
    // Compares the whole outcome, so for refused readings the error texts must agree too.
    EXPECT_EQ(validateAnchoredRd(index, c.rd), result);
  }
  // The report names the reading of the anchor that counted: "Hof" does occur under s-1, but the
  // first s-1 reads "Haus", and that is what was found.
  const auto shadowed = validateAnchoredRd(tokens, Rd{"s-1", "Hof", "s-2", "und", 0});
  EXPECT_EQ(shadowed.error(),
            "Could not validate anchored value with:\n  from (id)    s-1\n  from (value) Hof <-- found: Haus\n"
            "  to (id)      s-2\n  to (value)   und\n");
  // With no tokens, an empty identifier is not found; its empty reading must not pass as a match
  // with nothing.
  EXPECT_FALSE(validateAnchoredRd(std::vector<IdTok>{}, Rd{"", "", "", "", 0}).ok());
}

// ---------------------------------------------------------------------------
// Standoff lists

using Entry = StandoffRd<BasicNote>;

// Argument order follows the text form of a report: start identifier and reading, then end
// identifier and reading. The defaults serve tests in which type and text do not matter.
Entry note(std::string from, std::string fromW, std::string to, std::string toW, std::string type = "comment",
           std::string text = "n") {
  return {std::move(from), std::move(fromW), std::move(to), std::move(toW), BasicNote{std::move(type), std::move(text), std::nullopt}};
}

// The path appears in the warning's first line, so the expected messages below depend on it. The
// type given here is the one that notes of type "undefined" receive.
NoteList noteList(std::vector<Entry> apps, std::string appType = "comment") {
  return {"notes/apps.yaml", {"another-division", std::move(appType), std::move(apps)}};
}

// Adds the anchors in the order given, and that order becomes their order in the text, which the
// check for backwards notes relies on.
AnchorIndex anchorsOf(std::vector<std::pair<std::string, std::string>> anchors) {
  AnchorIndex index;
  for (auto& [id, reading] : anchors) index.add(id, reading);
  return index;
}

// One bad note must not cost the good ones: the outcome is a warning that carries both the
// confirmed notes and a single message on all the others.
TEST(StandoffValidation, KeepsConfirmedNotesAndSumsUpTheOthersInOneWarning) {
  const AnchorIndex anchors = anchorsOf({{"s-1", "a"}, {"s-2", "b"}, {"s-3", "c"}});
  const Entry good1 = note("s-1", "a", "s-2", "b");
  const Entry good2 = note("s-2", "b", "s-3", "c");
  const Entry good3 = note("s-3", "c", "s-3", "c");
  const Entry missing = note("s-9", "a", "s-2", "b");
  const Entry misread = note("s-1", "a", "s-3", "C");

  // The failing note stands between two good ones, which shows that validation goes on after a
  // failure and that the confirmed notes keep their list order.
  const auto three = validateStandoffRdList(anchors, noteList({good1, missing, good2}));
  ASSERT_TRUE(three.isWarning());
  EXPECT_EQ(three.value(), (Notes{types::unRd(good1), types::unRd(good2)}));
  EXPECT_EQ(three.warnings(),
            (utils::Messages{"Could not (fully) validate standoff list 'notes/apps.yaml'.\n"
                             "Validations passed: 2\nValidations failed: 1\n"
                             "Could not validate anchored value with:\n  from (id)    s-9 <-- not found\n"
                             "  from (value) a\n  to (id)      s-2\n  to (value)   b\n"}));

  // Two failures of different kinds, an identifier not found and a reading that differs only in
  // case, must end up in one message, in list order.
  const auto five = validateStandoffRdList(anchors, noteList({good1, missing, good2, misread, good3}));
  ASSERT_TRUE(five.isWarning());
  EXPECT_EQ(five.value(), (Notes{types::unRd(good1), types::unRd(good2), types::unRd(good3)}));
  const std::string& message = five.warnings().at(0);
  EXPECT_NE(message.find("Validations passed: 3\nValidations failed: 2\nCould not validate anchored value with:\n"
                         "  from (id)    s-9 <-- not found\n"),
            std::string::npos);
  // The second report begins right after the last line of the first, with no blank line between
  // them.
  EXPECT_NE(message.find("  to (value)   b\nCould not validate anchored value with:\n  from (id)    s-1\n"),
            std::string::npos);
  EXPECT_TRUE(message.ends_with("  to (value)   C <-- found: c\n"));

  // Even when nothing is confirmed the outcome stays a warning with an empty value, and the same
  // failing note given twice counts as two failures.
  const auto none = validateStandoffRdList(anchors, noteList({missing, missing}));
  ASSERT_TRUE(none.isWarning());
  EXPECT_TRUE(none.value().empty());
  EXPECT_NE(none.warnings().at(0).find("Validations passed: 0\nValidations failed: 2\n"), std::string::npos);

  // An empty list is a success without any message, not a warning with zero counts.
  EXPECT_EQ(validateStandoffRdList(anchors, noteList({})), utils::Outcome<Notes>(utils::Success<Notes>{{}}));
  // Equal notes are not merged; each confirmed entry yields its own note.
  const auto twice = validateStandoffRdList(anchors, noteList({good1, good1}));
  EXPECT_EQ(twice, utils::Outcome<Notes>(utils::Success<Notes>{{types::unRd(good1), types::unRd(good1)}}));
}

// Order is checked for lists only: the single-reading test above confirms s-2 to s-1.
TEST(StandoffValidation, RefusesANoteWhoseStartStandsAfterItsEnd) {
  // The order of the anchors in the text counts, not that of the identifiers:
  // "s-9" stands before "s-10".
  const AnchorIndex anchors = anchorsOf({{"s-9", "a"}, {"s-10", "b"}, {"s-11", "c"}});
  const std::string head = "Could not validate anchored value with:\n";
  struct Case {
    const char* name;
    Entry entry;
    std::string report;  // empty: confirmed
  };
  // Comparing identifiers as strings would put "s-10" before "s-9" and refuse the first case.
  // Equal ends are allowed. The mark for the order and the mark for a misreading can appear
  // together, on the id line and the value line, while an end that is not found has no place, so
  // no order mark is given.
  const std::vector<Case> cases = {
      {"forwards", note("s-9", "a", "s-10", "b"), ""},
      {"one token", note("s-10", "b", "s-10", "b"), ""},
      {"backwards", note("s-10", "b", "s-9", "a"),
       head + "  from (id)    s-10 <-- stands after the end s-9 in the text\n  from (value) b\n"
              "  to (id)      s-9\n  to (value)   a\n"},
      {"backwards and misread", note("s-11", "C", "s-9", "a"),
       head + "  from (id)    s-11 <-- stands after the end s-9 in the text\n  from (value) C <-- found: c\n"
              "  to (id)      s-9\n  to (value)   a\n"},
      {"end not found", note("s-11", "c", "s-1", "a"),
       head + "  from (id)    s-11\n  from (value) c\n  to (id)      s-1 <-- not found\n  to (value)   a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = validateStandoffRdList(anchors, noteList({c.entry}));
    if (c.report.empty()) {
      EXPECT_EQ(result, utils::Outcome<Notes>(utils::Success<Notes>{{types::unRd(c.entry)}}));
      continue;
    }
    // The note is refused although both its anchors may read exactly as noted: in "backwards" the
    // order alone makes it fail.
    EXPECT_EQ(result, utils::Outcome<Notes>(utils::Warning<Notes>{
                          {"Could not (fully) validate standoff list 'notes/apps.yaml'.\nValidations passed: 0\n"
                           "Validations failed: 1\n" +
                           c.report},
                          {}}));
  }
  // A repeated identifier keeps the place of its first anchor.
  AnchorIndex repeated = anchorsOf({{"s-1", "a"}, {"s-2", "b"}});
  // If the later place counted, s-1 would now stand after s-2 and the note below would be refused.
  repeated.add("s-1", "a");
  EXPECT_TRUE(validateStandoffRdList(repeated, noteList({note("s-1", "a", "s-2", "b")})).isSuccess());
}

// The replacement needs the exact text "undefined". A capital letter or a trailing blank makes it
// a type of its own, which is kept like "gloss".
TEST(StandoffValidation, GivesTheListTypeToNotesOfTypeUndefinedOnly) {
  const AnchorIndex anchors = anchorsOf({{"s-1", "a"}});
  const auto result = validateStandoffRdList(
      anchors, noteList({note("s-1", "a", "s-1", "a", "undefined"), note("s-1", "a", "s-1", "a", "Undefined"),
                         note("s-1", "a", "s-1", "a", "undefined "), note("s-1", "a", "s-1", "a", "gloss")},
                        "comment"));
  ASSERT_TRUE(result.isSuccess());
  std::vector<std::string> types;
  for (const auto& n : result.value()) types.push_back(n.stValue.noteType);
  EXPECT_EQ(types, (std::vector<std::string>{"comment", "Undefined", "undefined ", "gloss"}));
}

// The edition text of one section, numbered as the preparation numbers it.
std::vector<IdStruct> editionOf(std::string_view text) {
  // A non-fatal check is used because this function returns a value, and ASSERT_TRUE works only in
  // functions that return void.
  auto parsed = input::parseTranscription(input::ParseOptions{}, text);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  // The prefix is the same for every text, so numbering starts anew at S1-0-1 with each call; that
  // is how the two units below come to share an identifier.
  return types::countedWithIdPrefix(
      "S1", types::mapAnnotations(
                [](const input::ParseAnnotation& ann) { return types::PreparedAnnotation{ann.explicitId(), ann.openElements()}; },
                parsed.value()));
}

// Validates each note by several routes and compares the verdict with the XML of the edition, so
// that the anchors offered and the identifiers written cannot drift apart.
TEST(StandoffValidation, ConfirmsOnlyNotesOnWhatTheEditionWrites) {
  // a S1-0-1, deletion S1-1 of b S1-0-2, addition S1-2 of c S1-0-3, paragraph
  // S1-3 of d S1-0-4, element S1-o4 around e S1-0-5, to-do marks S1-o5 and S1-o6.
  const std::vector<CollOutput> outputs = {
      {"D1-S1", "One", editionOf("a [-b] [+c] [|d] <hi>e</hi> [#] [#check]"), {}, {}, {}},
      {"D1-S2", "Two", editionOf("f"), {}, {}, {}}};
  struct Case {
    const char* name;
    Entry entry;
    bool confirmed;
  };
  // Deletions and paragraph ranges drop out together with their words. An addition keeps its word
  // but has no anchor of its own, whereas element ranges and to-do marks can be referred to
  // themselves.
  const std::vector<Case> cases = {
      {"plain word", note("S1-0-1", "a", "S1-0-1", "a"), true},
      {"word inside a deletion", note("S1-0-2", "b", "S1-0-2", "b"), false},
      {"the deletion itself", note("S1-1", "[Deleted]", "S1-1", "[Deleted]"), false},
      {"word inside an addition", note("S1-0-3", "c", "S1-0-3", "c"), true},
      {"the addition itself", note("S1-2", "[Added]", "S1-2", "[Added]"), false},
      {"word inside a paragraph range", note("S1-0-4", "d", "S1-0-4", "d"), false},
      {"the paragraph range itself", note("S1-3", "[Para]", "S1-3", "[Para]"), false},
      {"element range", note("S1-o4", "<hi>", "S1-0-5", "e"), true},
      {"to-do mark without comment", note("S1-o5", "[#]", "S1-o5", "[#]"), true},
      {"to-do mark with comment", note("S1-o6", "[#]", "S1-o6", "[#]"), true},
      // Both units number f as S1-0-1 too: the earlier unit's anchor counts.
      {"identifier of both units", note("S1-0-1", "f", "S1-0-1", "f"), false},
  };
  const AnchorIndex anchors = editionAnchors(outputs);
  // Serves as independent evidence of which identifiers are written.
  const std::string xml = types::idFendoStructToXml(outputs[0].coEdition) + types::idFendoStructToXml(outputs[1].coEdition);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = validateStandoffRdList(outputs, noteList({c.entry}));
    EXPECT_EQ(result.isSuccess(), c.confirmed);
    EXPECT_EQ(result.value().size(), c.confirmed ? 1U : 0U);
    // Passing the outputs, a ready index, or an index built with the lists in view must not change
    // the outcome.
    EXPECT_EQ(validateStandoffRdList(anchors, noteList({c.entry})), result);
    const std::vector<NoteList> lists = {noteList({c.entry})};
    EXPECT_EQ(validateStandoffRdList(editionAnchors(outputs, lists), lists[0]), result);
    // Every anchor of the text bears these readings; only what is written counts.
    const bool otherReading = c.entry.stRdToW == "f";
    EXPECT_EQ(validateAnchoredRd(outputs, c.entry).ok(), !otherReading);
    // A confirmed note refers to identifiers that the edition writes, and only such a note.
    if (!otherReading) {
      // The note on "f" is left out because S1-0-1 does occur in the XML and the note fails by its
      // reading alone.
      EXPECT_EQ(xml.find("id=\"" + c.entry.stRdFrom + "\"") != std::string::npos, c.confirmed) << xml;
    }
  }
  // An element range stands where its start tag does, before what it holds.
  const AnchorIndex written = editionAnchors(outputs);
  EXPECT_FALSE(written.backwards("S1-o4", "S1-0-5"));
  // Swapping the ends turns the answer round, so the element's start and the word inside it have
  // distinct places.
  EXPECT_TRUE(written.backwards("S1-0-5", "S1-o4"));
  EXPECT_TRUE(written.backwards("S1-o6", "S1-0-1"));
  EXPECT_FALSE(written.backwards("S1-0-1", "S1-0-2"));  // S1-0-2 is not written
  // The report tells an identifier that the edition does not write from one the text lacks.
  const std::vector<NoteList> lists = {noteList({note("S1-0-2", "b", "S1-9", "z")})};
  // S1-0-2 belongs to the deleted b, which the text holds but the edition omits; S1-9 occurs
  // nowhere. Hence the two different marks.
  const auto unwritten = validateStandoffRdList(outputs, lists[0]);
  EXPECT_EQ(validateStandoffRdList(editionAnchors(outputs, lists), lists[0]), unwritten);
  EXPECT_EQ(unwritten.warnings(),
            (utils::Messages{"Could not (fully) validate standoff list 'notes/apps.yaml'.\nValidations passed: 0\n"
                             "Validations failed: 1\nCould not validate anchored value with:\n"
                             "  from (id)    S1-0-2 <-- not written in the edition\n  from (value) b\n"
                             "  to (id)      S1-9 <-- not found\n  to (value)   z\n"}));
}

}  // namespace
}  // namespace fendo::logic
