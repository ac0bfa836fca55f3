// Tests of the edition record: sections, entry order and entry numbering.
#include "logic/Edition.h"

#include <gtest/gtest.h>

namespace fendo::logic {
namespace {

using types::BasicNote;
using types::Standoff;

// The list of readings stays empty, because the tests below tell variants apart by span and lemma
// alone. The lemma fills an optional field, so reading it back takes a dereference of varLem.
Standoff<Variant> variant(std::string from, std::string to, std::string lemma) {
  return {std::move(from), std::move(to), Variant{std::move(lemma), {}}};
}
// One identifier is copied to both ends of the span, so it cannot be moved out the way the name
// is. Sorting these milestones therefore comes down to comparing that single identifier.
Standoff<Milestone> milestone(std::string at, std::string name) {
  return {at, at, Milestone{std::move(name), {}}};
}
Standoff<BasicNote> note(std::string from, std::string to, std::string text) {
  return {std::move(from), std::move(to), BasicNote{"comment", std::move(text), std::nullopt}};
}

// Joins identifier and value to one string per entry, so a single comparison checks order,
// numbering and content together. valueText gets entry.val, which for the edition's lists is the
// whole standoff entry, hence the callers' step through stValue.
template <class V>
std::vector<std::string> idsAndValues(const std::vector<types::WithId<V>>& entries,
                                      auto valueText) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.theId + " " + valueText(entry.val));
  return out;
}

TEST(Edition, CountsWithPrefixes) {
  struct Case {
    std::vector<std::string> prefixes;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> values(10, "v");
  // Ten values take the number to two digits and show that it starts at 1 and is not padded.
  // Prefixes and number are joined by hyphens: an empty list leaves the bare number, while an
  // empty prefix still counts as a part, so "" and "var" give -var-1 with a leading hyphen.
  const Case cases[] = {
      {{"d1", "var"}, {"d1-var-1", "d1-var-2", "d1-var-3", "d1-var-4", "d1-var-5", "d1-var-6",
                       "d1-var-7", "d1-var-8", "d1-var-9", "d1-var-10"}},
      {{}, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {{"d-1", "app"}, {"d-1-app-1", "d-1-app-2", "d-1-app-3", "d-1-app-4", "d-1-app-5",
                        "d-1-app-6", "d-1-app-7", "d-1-app-8", "d-1-app-9", "d-1-app-10"}},
      {{"", "var"}, {"-var-1", "-var-2", "-var-3", "-var-4", "-var-5", "-var-6", "-var-7",
                     "-var-8", "-var-9", "-var-10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.front());
    const auto counted = countWithPrefixes(c.prefixes, values);
    EXPECT_EQ(idsAndValues(counted, [](const std::string& v) { return v; }),
              [&] {
                std::vector<std::string> out;
                for (const std::string& id : c.expected) out.push_back(id + " v");
                return out;
              }());
  }
  // The element type is spelled out because it cannot be deduced from empty braces.
  EXPECT_TRUE(countWithPrefixes<int>({"d1"}, {}).empty());
}

// The to identifier decides first, compared as text; equal spans keep the
// order in which the units list them.
TEST(Edition, OrdersEntriesByToThenFromIdentifier) {
  DeepCollOutput output{"Ode", "d1", 2.5f, {}};
  output.dcoCollOutputs.push_back(
      {"s1", "One", {}, {"A"},
       {variant("s1-2-2", "s1-2-3", "a"), variant("s1-2-1", "s1-2-10", "b"),
        variant("s1-2-1", "s1-2-3", "c")},
       {milestone("s1-2-4", "pb"), milestone("s1-2-3p1", "lb"), milestone("s1-2-4", "cb")}});
  output.dcoCollOutputs.push_back({"s2", "Two", {}, {}, {variant("s1-2-2", "s1-2-3", "d"),
                                                         variant("s1-2-4", "s1-2-4", "e"),
                                                         variant("s1-2-1", "s1-2-5", "f")},
                                   {milestone("s1-2-3", "pb")}});
  const TeiEdition edition = buildEdition(
      "a1b", output,
      {note("s2-1", "s2-9", "first file"), note("s1-1", "s1-1", "x"), note("s1-1", "s1-1", "y")});

  // Text comparison puts s1-2-10 before s1-2-3, so b leads. Three entries end at s1-2-3: c starts
  // at s1-2-1 and goes first, then a and d, which share their span and keep the first unit's entry
  // ahead. Then come e, ending at s1-2-4, and f, ending at s1-2-5, although f starts before e.
  EXPECT_EQ(idsAndValues(edition.teiEdVariants, [](const auto& s) { return *s.stValue.varLem; }),
            (std::vector<std::string>{"d1-var-1 b", "d1-var-2 c", "d1-var-3 a", "d1-var-4 d",
                                      "d1-var-5 e", "d1-var-6 f"}));
  // s1-2-3 is a prefix of s1-2-3p1 and so sorts before it, which puts the second unit's pb first.
  // The last two stand at s1-2-4 and keep their listed order. Each list is numbered on its own
  // from 1.
  EXPECT_EQ(idsAndValues(edition.teiEdMilestones,
                         [](const auto& s) { return s.stValue.milestoneName; }),
            (std::vector<std::string>{"d1-milestones-1 pb", "d1-milestones-2 lb",
                                      "d1-milestones-3 pb", "d1-milestones-4 cb"}));
  EXPECT_EQ(idsAndValues(edition.teiEdApps, [](const auto& s) { return s.stValue.noteText; }),
            (std::vector<std::string>{"d1-app-1 x", "d1-app-2 y", "d1-app-3 first file"}));
  // Entries keep their spans as they came.
  EXPECT_EQ(edition.teiEdVariants.front().val.stFrom, "s1-2-1");
  EXPECT_EQ(edition.teiEdVariants.front().val.stTo, "s1-2-10");

  EXPECT_EQ(edition.teiEdGitRevision, "a1b");
  EXPECT_EQ(edition.teiEdDivision, "Ode");
  EXPECT_EQ(edition.teiEdDivisionId, "d1");
  EXPECT_EQ(edition.teiEdDivisionNr, 2.5f);
  ASSERT_EQ(edition.teiEdText.size(), 2u);
  EXPECT_EQ(edition.teiEdText[0].esSectionId, "s1");
  EXPECT_EQ(edition.teiEdText[0].esSectionName, "One");
  EXPECT_EQ(edition.teiEdText[0].esSupport, std::vector<std::string>{"A"});
  EXPECT_EQ(edition.teiEdText[1].esSectionId, "s2");
}

// A sort that is not stable can still keep the order of a few equal keys
// (std::sort sorts up to 16 elements by insertion): only a long run of
// entries over the same span shows it.
TEST(Edition, KeepsTheJoinedOrderOfManyEntriesOverTheSameSpan) {
  std::vector<Standoff<BasicNote>> notes;
  std::vector<std::string> expected;
  std::vector<std::string> later;
  for (int i = 0; i < 100; ++i) {
    notes.push_back(note("s1-1-1", "s1-1-2", "same " + std::to_string(i)));
    expected.push_back("same " + std::to_string(i));
    // The 15 longer notes (i = 0, 7, up to 98) are mixed in among the 100 equal ones, so the input
    // is not yet sorted and entries have to move. They end at s1-1-3 and must follow all that end
    // at s1-1-2.
    if (i % 7 == 0) {
      notes.push_back(note("s1-1-1", "s1-1-3", "later " + std::to_string(i)));
      later.push_back("later " + std::to_string(i));
    }
  }
  expected.insert(expected.end(), later.begin(), later.end());

  DeepCollOutput output{"Ode", "d1", std::nullopt, {}};
  std::vector<std::string> milestones;
  // Both units put 30 milestones on the same point, so the joined list has 60 equal keys and the
  // units must not mix: s1 0 to s1 29, then s2 0 to s2 29.
  for (const std::string unit : {"s1", "s2"}) {
    std::vector<Standoff<Milestone>> units;
    for (int i = 0; i < 30; ++i) {
      units.push_back(milestone("s1-1-4", unit + " " + std::to_string(i)));
      milestones.push_back(unit + " " + std::to_string(i));
    }
    output.dcoCollOutputs.push_back({unit, unit, {}, {}, {}, std::move(units)});
  }

  const TeiEdition edition = buildEdition(std::nullopt, output, notes);
  std::vector<std::string> noteTexts;
  for (const auto& entry : edition.teiEdApps) noteTexts.push_back(entry.val.stValue.noteText);
  EXPECT_EQ(noteTexts, expected);
  std::vector<std::string> names;
  for (const auto& entry : edition.teiEdMilestones) names.push_back(entry.val.stValue.milestoneName);
  EXPECT_EQ(names, milestones);
}

TEST(Edition, WithoutUnitsOnlyNotesAreNumbered) {
  const TeiEdition edition =
      buildEdition(std::nullopt, DeepCollOutput{"", "d1", std::nullopt, {}},
                   {note("b", "b", "2"), note("a", "a", "1")});
  EXPECT_FALSE(edition.teiEdGitRevision.has_value());
  EXPECT_FALSE(edition.teiEdDivisionNr.has_value());
  EXPECT_TRUE(edition.teiEdText.empty());
  EXPECT_TRUE(edition.teiEdVariants.empty());
  EXPECT_TRUE(edition.teiEdMilestones.empty());
  // Numbers are given after sorting: the note at a came in second but becomes d1-app-1.
  EXPECT_EQ(idsAndValues(edition.teiEdApps, [](const auto& s) { return s.stValue.noteText; }),
            (std::vector<std::string>{"d1-app-1 1", "d1-app-2 2"}));

  const TeiEdition noNotes = buildEdition(std::nullopt, DeepCollOutput{"", "d1", std::nullopt, {}}, {});
  EXPECT_TRUE(noNotes.teiEdApps.empty());
}

TEST(Edition, SectionTakesTheUnitsTextAndSupport) {
  const std::vector<IdStruct> text{
      types::wordTok(types::IdAnnotation{"s-1-1", {}}, types::W{"a", "a", std::nullopt, std::nullopt})};
  const EdSection section =
      buildEditionSection({"s", "Name", text, {"C", "A", "C"}, {variant("x", "x", "l")}, {}});
  EXPECT_EQ(section.esSectionId, "s");
  EXPECT_EQ(section.esSectionName, "Name");
  EXPECT_EQ(section.edText, text);
  // The support keeps its order and its duplicate; it is neither sorted nor reduced to a set.
  EXPECT_EQ(section.esSupport, (std::vector<std::string>{"C", "A", "C"}));
}

}  // namespace
}  // namespace fendo::logic
