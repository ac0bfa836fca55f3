// Tests of section collation: merged readings with lemmas, fragments, a
// unit used up witness by witness, and properties over random sections.
#include "logic/SectionCollation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "logic/CollationTestSupport.h"
#include "logic/ReadingMerge.h"
#include "utils/Show.h"
#include "utils/Utils.h"

namespace fendo::logic {
namespace {

using namespace testing;
using Kind = VariantContent::Kind;

// The model is written as tokens like a witness, but a unit holds it as structures, so each token
// is converted on the way in.
std::vector<IdStruct> structs(const std::vector<IdTok>& toks) {
  return {toks.begin(), toks.end()};
}

// The tokens are numbered f-1, f-2 and so on, whatever the siglum. Two fragments in one unit
// therefore share identifiers, and only the siglum set tells whose word is shown.
Fragment fragment(std::string siglum, std::string from, std::string to, std::string_view text) {
  return {std::move(siglum), {std::move(from), "", std::move(to), "", tokens("f", text)}};
}

/// Variants as "from..to lemma: reading {sigla}; ...".
std::vector<std::string> render(const std::vector<types::Standoff<Variant>>& variants) {
  std::vector<std::string> out;
  for (const auto& v : variants) {
    // A missing lemma prints as "-" and an empty one as nothing, so a variant anchored at a
    // section anchor reads "m-2..m-2 : ...".
    std::string line = v.stFrom + ".." + v.stTo + " " + v.stValue.varLem.value_or("-") + ":";
    for (const VariantReading& r : v.stValue.varRdgs) {
      // Only omissions are marked. Additions, variances and transpositions print alike, so
      // expectations in this form fix anchors, words and sigla but not which of those three kinds
      // a reading has.
      line += r.rdgText.kind == Kind::VarOmission ? " om " : " ";
      for (const IdWord& w : r.rdgText.items) line += w.val.wreading + "/" + w.theId + " ";
      line += utils::show(r.rdgWits);
    }
    out.push_back(line);
  }
  return out;
}

// Model tokens are numbered from m-1 and punctuation counts too, so in "# a , b" the word b is
// m-4. The anchors given to fragments rely on this.
CollInput unit(std::string_view model, std::vector<Witness> witnesses,
               std::vector<Fragment> fragments = {}) {
  return {"s-1", "Section", structs(tokens("m", model)), std::move(witnesses),
          std::move(fragments)};
}

// Without witnesses the section still succeeds: its model becomes the edition unchanged, and
// support, variants and metadata stay empty.
TEST(SectionCollation, CollatesAnEmptySection) {
  const CollInput input = unit("# a b #", {});
  const auto outcome = createEdition(false, {}, input);
  ASSERT_TRUE(outcome.isSuccess());
  const CollOutput& out = outcome.value();
  EXPECT_EQ(out.coId, "s-1");
  EXPECT_EQ(out.coSectionName, "Section");
  EXPECT_EQ(out.coEdition, input.ciModel);
  EXPECT_TRUE(out.coSupport.empty());
  EXPECT_TRUE(out.coVariants.empty());
  EXPECT_TRUE(out.coMetadata.empty());
}

TEST(SectionCollation, MergesTheReadingsOfASectionAndGivesThemLemmas) {
  const std::vector<std::string> pb{"pb"};
  // The model runs from m-1 to m-6, with der, Mann and kam at m-3 to m-5. The first B and F read
  // "die" at m-3 and A reads "Die", so by key they form one reading, which keeps b-3 from the
  // first. A lacks "kam", which gives the omission at m-5. The second B agrees with the model and
  // adds no reading.
  const CollInput input =
      unit("# Und der Mann kam #",
           {Witness{"B", tokens("b", "# Und die <pb> Mann kam #")},
            Witness{"A", tokens("a", "# Und Die <pb> Mann #")},
            Witness{"B", tokens("c", "# Und der Mann kam #")}},
           {fragment("F", "m-3", "m-5", "die Mann kam"), fragment("G", "m-4", "m-4", "Frau")});
  const auto merged = createEdition(false, pb, input);
  ASSERT_TRUE(merged.isSuccess()) << utils::show(merged);
  // Support lists the sigla of the complete witnesses in input order and keeps the repeated B. The
  // fragments F and G are not in it, although they appear in the variants.
  EXPECT_EQ(merged.value().coSupport, (std::vector<std::string>{"B", "A", "B"}));
  EXPECT_EQ(render(merged.value().coVariants),
            (std::vector<std::string>{
                R"(m-3..m-3 der: die/b-3 fromList ["A","B","F"])",
                R"(m-4..m-4 Mann: Frau/f-1 fromList ["G"])",
                R"(m-5..m-5 kam: om fromList ["A"])",
            }));
  // Both complete witnesses with a page break have it after their word for m-3, hence two equal
  // lines; milestones are not merged as readings are.
  EXPECT_EQ(milestoneLines(merged.value().coMetadata), (std::vector<std::string>{"m-3 pb", "m-3 pb"}));
  // A unit used up gives the same output, its model moved into it.
  const auto moved = collateUnit(false, pb, CollInput(input));
  EXPECT_EQ(utils::show(moved), utils::show(merged));
  EXPECT_EQ(moved.value().coEdition, input.ciModel);

  // Compared as written, "Die" stands apart from "die". F still joins B although A came between
  // them, since a reading is matched against each one already in its group and not just the
  // latest.
  const auto apart = createEdition(true, pb, input);
  ASSERT_TRUE(apart.isSuccess());
  EXPECT_EQ(render(apart.value().coVariants)[0],
            R"(m-3..m-3 der: die/b-3 fromList ["B","F"] Die/a-3 fromList ["A"])");
}

TEST(SectionCollation, CollatesFragmentsAgainstTheirStretchOfTheModel) {
  struct Case {
    std::string name;
    Fragment fragment;
    std::vector<std::string> expected;  // the variants, or the failure
  };
  // A failing fragment is expected as the rendered outcome, so rows that fail and rows that
  // succeed can share one list of strings.
  const std::string bad = "Failure [" + utils::show(std::string(fragmentAnchorsMessage)) + "] []";
  // In the model "( # a , b c d #" the anchor is m-2, a is m-3, the comma m-4 and b m-5. For "y b
  // c" over m-5..m-6 the added y has no fragment word before it, so it hangs on the word in front
  // of the stretch, m-3. This is why a start with nothing but punctuation in front fails: there is
  // no predecessor to hang on.
  const Case cases[] = {
      {"a variance", fragment("F", "m-5", "m-7", "b x d"), {R"(m-6..m-6 c: x/f-2 fromList ["F"])"}},
      {"one model token", fragment("F", "m-6", "m-6", "c"), {}},
      // The predecessor is the nearest word or anchor: the comma is not collated.
      {"opening with an added word",
       fragment("F", "m-5", "m-6", "y b c"),
       {R"(m-3..m-3 a: y/f-1 fromList ["F"])"}},
      {"opening with an added word after the section anchor",
       fragment("F", "m-3", "m-3", "z a"),
       {R"(m-2..m-2 : z/f-1 fromList ["F"])"}},
      // The fragment's own "a" opens the longest common run, but the
      // predecessor stays linked to its copy: "x a" is added after "a".
      {"repeating the predecessor after an added word",
       fragment("F", "m-5", "m-6", "x a b c"),
       {R"(m-3..m-3 a: x/f-1 a/f-2 fromList ["F"])"}},
      {"starting at the first model token", fragment("F", "m-1", "m-3", "( # a"), {bad}},
      {"starting after nothing but punctuation", fragment("F", "m-2", "m-3", "# a"), {bad}},
      {"an unknown start", fragment("F", "nowhere", "m-3", "a"), {bad}},
      {"an end before the start", fragment("F", "m-6", "m-5", "c b"), {bad}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // On success the variants are compared, on failure the whole outcome, including its single
    // message.
    const auto outcome = createEdition(false, {}, unit("( # a , b c d #", {}, {c.fragment}));
    EXPECT_EQ(outcome.isSuccess() ? render(outcome.value().coVariants)
                                  : std::vector<std::string>{utils::show(outcome)},
              c.expected);
  }
}

TEST(SectionCollation, AnchorsMilestonesInFragmentsAsInCompleteWitnesses) {
  // The comma between the predecessor "a" and the fragment's start is an
  // anchor of its own, and the opening bracket is passed over.
  const std::vector<std::string> pb{"pb"};
  struct Case {
    std::string name;
    std::string from, to, fragment, complete;
  };
  // In this model the comma is m-3, b is m-4, the bracket m-7 and e m-8. Each row pairs a fragment
  // with a complete witness that has the same words and page break at the same place, so the
  // complete witness supplies the expected anchor and no identifier needs to be written out.
  const Case cases[] = {
      {"at the start, after punctuation", "m-4", "m-5", "<pb> b c", "# a , <pb> b c d ( e #"},
      {"at the start, after a skipped bracket", "m-8", "m-8", "<pb> e", "# a , b c d ( <pb> e #"},
      {"inside", "m-4", "m-6", "b <pb> c d", "# a , b <pb> c d ( e #"},
      {"before an added word", "m-4", "m-4", "<pb> x b", "# a , <pb> x b c d ( e #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto complete = createEdition(false, pb, unit("# a , b c d ( e #", {Witness{"W", tokens("w", c.complete)}}));
    const auto fragmentary =
        createEdition(false, pb, unit("# a , b c d ( e #", {}, {fragment("F", c.from, c.to, c.fragment)}));
    ASSERT_TRUE(complete.isSuccess() && fragmentary.isSuccess()) << utils::show(fragmentary);
    EXPECT_EQ(milestoneLines(fragmentary.value().coMetadata), milestoneLines(complete.value().coMetadata));
    // Two empty lists would also agree, so the count makes sure that the milestone was really
    // found.
    EXPECT_EQ(milestoneLines(fragmentary.value().coMetadata).size(), 1U);
  }
}

TEST(SectionCollation, FailsASectionWithTheMessagesOfEveryFailingWitnessAsErrors) {
  const Fragment nowhere = fragment("F", "nowhere", "m-1", "a");
  const std::string fragmentMessage(fragmentAnchorsMessage);
  const std::string witnessMessage = "processWitness:\nInvalid index -1 for list of length 0";
  // Checks what each failure must satisfy, that there are no warnings beside the errors, and hands
  // back the errors for comparison.
  const auto failures = [](const utils::Outcome<CollOutput>& outcome) {
    EXPECT_TRUE(outcome.isFailure());
    EXPECT_TRUE(outcome.warnings().empty());
    return outcome.errors();
  };
  // Both fragments fail, and each adds its own message even though the text is the same: one names
  // an unknown start, the other an end, m-9, that the model lacks.
  EXPECT_EQ(failures(createEdition(false, {},
                                   unit(". a", {}, {nowhere, fragment("G", "m-2", "m-9", "a")}))),
            (utils::Messages{fragmentMessage, fragmentMessage}));
  // No fragment is examined once a complete witness failed.
  EXPECT_EQ(
      failures(createEdition(false, {},
                             unit(". ,",
                                  {Witness{"A", tokens("a", "x")}, Witness{"B", tokens("b", ",")},
                                   Witness{"C", tokens("c", "y")}},
                                  {nowhere}))),
      (utils::Messages{witnessMessage, witnessMessage}));
}

// ---------------------------------------------------------------------------
// Properties over random sections

IdWord toIdWord(const WordRef& w) {
  return {*w.id, *w.word};
}

// The vocabulary is small so that words repeat often, which makes alignments ambiguous. It mixes
// pairs that differ only in case, also outside ASCII, with an anchor, punctuation and a milestone.
std::string randomWord(std::mt19937& rng) {
  static const std::vector<std::string> vocabulary{"und",  "Und",  "der", "die", "vnd=und",
                                                   "Mann", "#",    "kam", "x=",  ",",
                                                   "(",    "<pb>", "sie", "er",
                                                   "Äpfel", "äpfel"};
  // Both bounds of the distribution are inclusive, hence size() - 1.
  return vocabulary[std::uniform_int_distribution<std::size_t>(0, vocabulary.size() - 1)(rng)];
}

/// The words, each followed by a blank.
std::string spaced(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += w + " ";
  return text;
}

// Derives a witness from the model so that long stretches still agree. A word is dropped in 10 of
// 100 cases; in another 10 a random word is put in, and the model's word then follows it half the
// time. So about 5 in 100 are replaced and 5 get a word in front.
std::string randomWitness(std::mt19937& rng, const std::vector<std::string>& model) {
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<std::string> out;
  for (const std::string& w : model) {
    const int p = percent(rng);
    if (p < 10) continue;
    if (p < 20) out.push_back(randomWord(rng));
    if (p >= 20 || percent(rng) < 50) out.push_back(w);
  }
  // Swapping the second word with the last but one produces transposed words. With more than three
  // words the two places are always different and inside the list.
  if (out.size() > 3 && percent(rng) < 30) std::swap(out[1], out[out.size() - 2]);
  // A word in front of the rest makes openings that have no link before them, the case of an
  // addition at position -1.
  if (percent(rng) < 30) out.insert(out.begin(), randomWord(rng));
  return spaced(out);
}

TEST(SectionCollation, EveryUnalignedWitnessWordLiesInExactlyOneReading) {
  // A fixed seed makes a failing round repeatable with the same standard library. The traces print
  // the texts, so a case can also be copied out.
  std::mt19937 rng(1414);
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> modelWords(std::uniform_int_distribution<std::size_t>(0, 20)(rng));
    for (std::string& w : modelWords) w = randomWord(rng);
    // The leading anchor gives even a model with no random words one collated entry. Without it an
    // added word would have nothing to follow and processWitness would fail.
    std::string modelText = "# ";
    for (const std::string& w : modelWords) modelText += w + " ";
    const std::vector<IdTok> model = tokens("m", modelText);
    const std::vector<std::string> elements{"pb"};

    std::vector<Witness> witnesses;
    witnesses.reserve(3);
    std::vector<Reading> all;
    // The unit's keys numbered once for the model and every witness.
    KeyNumbering numbering;
    // Keys numbered together can be compared across the model and its witnesses, so the same
    // KeyNumbering must serve each text that is aligned with this one.
    const PreparedText numberedModel(model, numbering);
    // The siglum is also the prefix of the token identifiers, as in A-1, which keeps the words of
    // the three witnesses apart.
    for (const std::string siglum : {"A", "B", "C"}) {
      witnesses.push_back({siglum, tokens(siglum, randomWitness(rng, modelWords))});
      const Witness& witness = witnesses.back();
      SCOPED_TRACE(utils::show(model) + "\n" + utils::show(witness));
      const auto outcome = processWitness(elements, model, witness);
      ASSERT_TRUE(outcome.isSuccess()) << utils::show(outcome);

      // The witness is prepared twice, on its own and with the shared numbering. Keys and
      // alignment must come out equal, so the numbering may change how texts are compared but not
      // the result.
      const PreparedText m(model), w(witness.witnessText);
      const PreparedText numbered(witness.witnessText, numbering);
      ASSERT_TRUE(std::ranges::equal(numberedModel.keys(), m.keys()));
      ASSERT_TRUE(std::ranges::equal(numbered.keys(), w.keys()));
      ASSERT_EQ(alignTexts(numberedModel, numbered), alignKeys(m.keys(), w.keys()));
      // The keys are built again word by word through toCollW, as a check on those that the
      // prepared text holds.
      std::vector<CollW> modelKeys, witnessKeys;
      for (const WordRef& word : m.words()) modelKeys.push_back(toCollW(toIdWord(word)));
      for (const WordRef& word : w.words()) witnessKeys.push_back(toCollW(toIdWord(word)));
      for (std::size_t k = 0; k < witnessKeys.size(); ++k)
        ASSERT_EQ(w.keys()[k], witnessKeys[k].key);
      // Counting must agree with the number of readings actually built, and must succeed where
      // building them did.
      EXPECT_EQ(countReadings(m, w), utils::Outcome<std::int64_t>(utils::Success<std::int64_t>{
                                         std::int64_t(outcome.value().readings.size())}));
      const AlignmentWithId alignment = alignWithId(modelKeys, witnessKeys);
      // Milestones read from link positions agree with those found by identifiers.
      EXPECT_EQ(outcome.value().milestones,
                witnessMilestones(elements, model, alignment.links, witness.witnessText));

      // iId is the identifier on the witness side of a link, so this set holds the witness words
      // aligned with a model word.
      std::set<std::string> linked;
      for (const LinkWithId& link : alignment.links) linked.insert(link.iId);
      std::map<std::string, int> seen;
      for (const Reading& r : outcome.value().readings) {
        EXPECT_EQ(r.stValue.rdgWits, std::set<std::string>{siglum});
        for (const IdWord& word : r.stValue.rdgText.items) ++seen[word.theId];
      }
      for (const WordRef& word : w.words()) {
        const std::string& id = getId(word);
        const int times = seen.contains(id) ? seen[id] : 0;
        // An unlinked word must occur exactly once. A linked one may occur once or not at all:
        // with times 0 or 1 the expected value equals it, while with 2 the expected value stays 1
        // and the check fails.
        EXPECT_EQ(times, linked.contains(id) ? std::min(times, 1) : 1) << id;
      }
      all.insert(all.end(), outcome.value().readings.begin(), outcome.value().readings.end());
    }

    // Merging keeps every siglum at its anchors and in a reading of its kind.
    const bool byReading = round % 2 == 0;
    const std::vector<ReadingGroup> groups = contractReadings(byReading, all);
    for (const Reading& r : all) {
      // Merging must not move a reading: a group with exactly its two anchors has to exist.
      const auto group = std::ranges::find_if(
          groups, [&](const ReadingGroup& g) { return g.stFrom == r.stFrom && g.stTo == r.stTo; });
      ASSERT_NE(group, groups.end());
      // Within that group the siglum must sit on a reading of the same kind with equal words.
      // Equality follows the round's mode, since a merged reading keeps the spelling of its first
      // witness.
      EXPECT_TRUE(std::any_of(
          group->stValue.begin(), group->stValue.end(), [&](const VariantReading& merged) {
            return merged.rdgText.kind == r.stValue.rdgText.kind &&
                   merged.rdgWits.contains(*r.stValue.rdgWits.begin()) &&
                   sameRdgWords(byReading, merged.rdgText.items, r.stValue.rdgText.items);
          }));
      // Omissions carry no words, so any two with the same anchors say the same and have to merge.
      EXPECT_LE(std::count_if(
                    group->stValue.begin(), group->stValue.end(),
                    [](const VariantReading& v) { return v.rdgText.kind == Kind::VarOmission; }),
                1);
    }
    ASSERT_TRUE(
        createEdition(byReading, elements, {"s", "S", structs(model), witnesses, {}}).isSuccess());
  }
}

/// Gives some tokens the identifier of a token before them.
void repeatSomeIdentifiers(std::mt19937& rng, std::vector<IdTok>& toks) {
  std::uniform_int_distribution<int> percent(0, 99);
  // The first token has none before it, so the loop starts at the second. A copied identifier may
  // itself be a copy, so one identifier can occur more than twice.
  for (std::size_t k = 1; k < toks.size(); ++k) {
    if (percent(rng) < 8) {
      toks[k].ann.first = toks[std::uniform_int_distribution<std::size_t>(0, k - 1)(rng)].ann.first;
    }
  }
}

/// A section of up to 16 random words, its identifiers repeated in
/// `repeatPercent` of the cases, with witnesses A, B and C ending in `end`.
struct RandomUnit {
  std::vector<std::string> words;
  std::vector<IdTok> model;
  CollInput input;
};

RandomUnit randomUnit(std::mt19937& rng, int repeatPercent, std::string_view end) {
  std::uniform_int_distribution<int> percent(0, 99);
  RandomUnit unit;
  unit.words.resize(std::uniform_int_distribution<std::size_t>(1, 16)(rng));
  for (std::string& w : unit.words) w = randomWord(rng);
  // The text has an anchor at both ends and at least one word between them, so a model has three
  // tokens or more, and callers can draw a position from index 2 upwards.
  std::string modelText = "# ";
  for (const std::string& w : unit.words) modelText += w + " ";
  unit.model = tokens("m", modelText + "#");
  // The identifiers must be changed before the input is filled: structs copies the tokens, and a
  // later change would leave `model` and `input.ciModel` with different identifiers.
  if (percent(rng) < repeatPercent) repeatSomeIdentifiers(rng, unit.model);
  unit.input = {"s", "S", structs(unit.model), {}, {}};
  for (const std::string siglum : {"A", "B", "C"}) {
    std::vector<IdTok> text = tokens(siglum, "# " + randomWitness(rng, unit.words) + std::string(end));
    // The witnesses get repeated identifiers by a chance of their own, independent of
    // repeatPercent, which governs the model only.
    if (percent(rng) < 30) repeatSomeIdentifiers(rng, text);
    unit.input.ciImages.push_back({siglum, std::move(text)});
  }
  return unit;
}

TEST(SectionCollation, CollatesASectionAsItsWitnessesReadingsMergedWithTheirLemmas) {
  // The section's collation places readings and milestones by positions;
  // here they are found by identifiers, which may repeat in the model and
  // in witnesses, and merged as separate readings.
  std::mt19937 rng(2014);
  std::uniform_int_distribution<int> percent(0, 99);
  const std::vector<std::string> elements{"pb"};
  for (int round = 0; round < 300; ++round) {
    auto [modelWords, model, input] = randomUnit(rng, 50, "#");
    if (percent(rng) < 40) {
      const std::size_t first = std::uniform_int_distribution<std::size_t>(2, model.size() - 1)(rng);
      const std::size_t last = std::uniform_int_distribution<std::size_t>(first, model.size() - 1)(rng);
      // The stretch is chosen by position but named by identifier. Where identifiers repeat, the
      // name may also belong to an earlier token, so the test lets a fragment fail and tracks that
      // in `failed`.
      input.ciFragments.push_back(fragment("F", model[first].ann.first, model[last].ann.first,
                                           randomWitness(rng, modelWords)));
    }
    SCOPED_TRACE(utils::show(input));

    std::vector<Reading> readings;
    std::vector<MilestoneAt> milestones;
    bool failed = false;
    // Readings and milestones are gathered from the complete witnesses first and then from the
    // fragments, each in input order. The final comparison is exact, so the section's collation
    // has to keep this order too.
    for (const Witness& witness : input.ciImages) {
      const auto outcome = processWitness(elements, model, witness);
      ASSERT_TRUE(outcome.isSuccess());
      std::ranges::copy(outcome.value().readings, std::back_inserter(readings));
      std::ranges::copy(outcome.value().milestones, std::back_inserter(milestones));

      const PreparedText m(model), w(witness.witnessText);
      std::vector<std::string> ids;
      for (const IdTok& tok : witness.witnessText) ids.push_back(tok.ann.first);
      // The prepared text's own statement on whether its identifiers are distinct is compared with
      // a plain check of the token list.
      EXPECT_EQ(w.distinctIds(), utils::allDistinct(ids));
      // The links are found by position and only then given the identifiers standing there. A
      // repeated identifier therefore cannot lead to the wrong word when they are built.
      std::vector<LinkWithId> links;
      for (const Link& link : alignTexts(m, w).links) {
        links.push_back({link.model, getId(m.words()[std::size_t(link.model)]), link.witness,
                         getId(w.words()[std::size_t(link.witness)])});
      }
      EXPECT_EQ(outcome.value().milestones,
                witnessMilestones(elements, model, links, witness.witnessText));
    }
    for (const Fragment& f : input.ciFragments) {
      const auto outcome = processWitnessForFragment(elements, model, f);
      failed = failed || !outcome.isSuccess();
      // The first failing fragment settles that the section fails, so the remaining work would
      // have nothing to be compared with.
      if (!outcome.isSuccess()) break;
      std::ranges::copy(outcome.value().readings, std::back_inserter(readings));
      std::ranges::copy(outcome.value().milestones, std::back_inserter(milestones));
    }

    const bool byReading = round % 2 == 0;
    const auto collated = createEdition(byReading, elements, input);
    // The section must fail exactly when one of its fragments failed on its own.
    ASSERT_EQ(collated.isSuccess(), !failed) << utils::show(collated);
    if (failed) continue;
    std::vector<types::Standoff<Variant>> variants;
    const EditionTokens edition(input.ciModel);
    // Builds the expected variants in separate steps: merge the readings from all witnesses, then
    // give each group its lemma from the model. The group is moved out of the temporary list,
    // which is not used again.
    for (ReadingGroup& group : contractReadings(byReading, readings)) {
      variants.push_back(withLemma(edition, std::move(group)));
    }
    EXPECT_EQ(collated.value().coVariants, variants);
    EXPECT_EQ(collated.value().coMetadata, milestones);
  }
}

TEST(SectionCollation, CollatesAUnitWitnessByWitnessAsWhole) {
  // A unit used up witness by witness, its texts as lists or packed, gives
  // the output of the unit prepared whole; the texts it keeps align as the
  // whole unit's witnesses do.
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> percent(0, 99);
  const std::vector<std::string> elements{"pb"};
  for (int round = 0; round < 120; ++round) {
    // The ending "<pb> #" gives each witness a milestone behind its last word, so there is one to
    // place in each round.
    auto [modelWords, model, input] = randomUnit(rng, 30, "<pb> #");
    if (percent(rng) < 40) {
      const std::size_t first = std::uniform_int_distribution<std::size_t>(2, model.size() - 1)(rng);
      input.ciFragments.push_back(fragment("F", model[first].ann.first, model[first].ann.first,
                                           randomWitness(rng, modelWords)));
    }
    SCOPED_TRACE(utils::show(input));
    const bool byReading = round % 2 == 0;
    // From here on `input` is only read or copied, so the unit prepared from it keeps matching it
    // through the round.
    const PreparedUnit whole(input);
    // Outcomes are compared as text, which also covers rounds where a repeated identifier makes
    // the fragment fail: the messages then have to agree.
    const std::string expected = utils::show(createEdition(byReading, elements, input, whole));

    CollInput lists = input;
    CollInput packed = input;
    // The exchange leaves the token list empty while packing it, so the packed text is the only
    // source the collation can read from.
    for (Witness& witness : packed.ciImages) witness.packedText = types::pack(std::exchange(witness.witnessText, {}));
    EXPECT_EQ(utils::show(collateUnit(byReading, elements, CollInput(input))), expected);
    // Told that no model identifier repeats, the unit looks them up only for
    // fragments and milestones, and finds the same.
    std::vector<std::string> modelIds;
    for (const IdTok& tok : model) modelIds.push_back(tok.ann.first);
    // The flag is a promise by the caller, so it is set only where the identifiers have been
    // checked to be distinct.
    if (utils::allDistinct(modelIds)) {
      CollInput told = input;
      told.ciModelIdsDistinct = true;
      EXPECT_EQ(utils::show(collateUnit(byReading, elements, std::move(told))), expected);
    }
    for (CollInput* unit : {&lists, &packed}) {
      // Receives the prepared texts that the unit keeps and compares them with those of the whole
      // unit. An assertion that fails in here leaves only this function; the test itself goes on.
      const WitnessKeysVisitor keep = [&](std::span<const PreparedText> texts) {
        ASSERT_EQ(texts.size(), whole.witnesses().size());
        for (std::size_t p = 0; p < texts.size(); ++p) {
          // Runs over ordered pairs, because either text of a pair can take the model's part, and
          // includes each text against itself.
          for (std::size_t q = 0; q < texts.size(); ++q) {
            const auto count = countReadings(texts[p], texts[q]);
            ASSERT_EQ(count, countReadings(whole.witnesses()[p], whole.witnesses()[q]));
          }
        }
      };
      // The unit is passed as an rvalue and looked at again afterwards on purpose: the loop below
      // checks what the call left behind in it.
      EXPECT_EQ(utils::show(collateUnit(byReading, elements, std::move(*unit), &keep)), expected);
      // Every witness's text was used up on its turn.
      for (const Witness& witness : unit->ciImages) {
        EXPECT_TRUE(witness.witnessText.empty() && witness.packedText.empty());
      }
    }
  }
}

/// The comparison key of a token's word; the empty key of an anchor.
std::string keyOf(const IdTok& tok) {
  // An anchor has no word and gets the empty key, so it can stand in the same list as the words.
  const types::W* word = tok.word();
  return word == nullptr ? std::string() : comparisonKey(IdWord{tok.ann.first, *word});
}

/// The keys of what the witness `siglum` reads over the model's words and
/// anchors from `first` to `last`, rebuilt from the apparatus: the model's
/// word where the witness has no reading, its reading where it has one, its
/// additions after the word they follow. A reading outside the stretch, or
/// one that overlaps another, fails the test.
std::vector<std::string> rebuiltKeys(const std::vector<IdTok>& model, std::size_t first,
                                     std::size_t last,
                                     const std::vector<types::Standoff<Variant>>& variants,
                                     const std::string& siglum) {
  // Turns the identifiers used as anchors into positions. An anchor that the model does not have
  // makes position.at throw, so such a reading cannot go unnoticed.
  std::map<std::string, std::size_t> position;
  for (std::size_t k = 0; k < model.size(); ++k) position.emplace(model[k].ann.first, k);
  struct Placed {
    std::size_t to;
    const VariantReading* reading;
    bool used = false;
  };
  // Several readings of one witness can start at the same position, for example a variance and an
  // addition after it, so a plain map would lose one.
  std::multimap<std::size_t, Placed> readings;  // by the position they start at
  for (const auto& variant : variants) {
    for (const VariantReading& reading : variant.stValue.varRdgs) {
      if (!reading.rdgWits.contains(siglum)) continue;
      // Only a pointer to the reading is stored; it stays valid because `variants` is not changed
      // while the keys are rebuilt.
      readings.emplace(position.at(variant.stFrom), Placed{position.at(variant.stTo), &reading});
    }
  }
  std::vector<std::string> keys;
  // Marking the reading as used here is what lets the last loop find those that the walk never
  // reached.
  const auto take = [&keys](Placed& placed) {
    placed.used = true;
    for (const IdWord& word : placed.reading->rdgText.items) keys.push_back(comparisonKey(word));
  };
  for (std::size_t k = first; k <= last; ++k) {
    // Punctuation is not collated and has no key, so it is passed over as the collation does.
    if (!model[k].isWord() && !model[k].isAnchor()) continue;
    auto [begin, end] = readings.equal_range(k);
    // At most one reading may take the place of the word at k. An omission counts as one too: it
    // adds no keys, and the model's word disappears.
    Placed* replacing = nullptr;
    for (auto it = begin; it != end; ++it) {
      if (it->second.reading->rdgText.kind == Kind::VarAddition) continue;
      EXPECT_EQ(replacing, nullptr) << "two readings replace " << model[k].ann.first;
      replacing = &it->second;
    }
    if (replacing != nullptr) {
      take(*replacing);
      EXPECT_GE(replacing->to, k) << "a reading ends before it starts";
      // Jumps to the end of the replaced stretch, and the loop's ++k then goes past it. For a
      // variance m-3..m-5 the words at m-4 and m-5 are not read again. The maximum keeps k from
      // going backwards after a reading with reversed anchors.
      k = std::max(k, replacing->to);
    } else {
      keys.push_back(keyOf(model[k]));
    }
    // The look-up uses k after the jump, so additions behind the last replaced word are taken. One
    // anchored inside the stretch, say at m-4 of m-3..m-5, is not met and stays unused.
    for (auto [from, to] = readings.equal_range(k); from != to; ++from) {
      if (from->second.reading->rdgText.kind == Kind::VarAddition) take(from->second);
    }
  }
  // What the walk did not take either starts outside the stretch or lies under another reading;
  // both would make the apparatus ambiguous for this witness.
  for (const auto& [from, placed] : readings) {
    EXPECT_TRUE(placed.used) << "a reading at " << model[from].ann.first << " is not read";
  }
  return keys;
}

// Few words, so that a fragment's words repeat its predecessor and each other.
const std::vector<std::string> fewWords{"a", "b", "c", "A", "d", ","};

std::string anyOfFewWords(std::mt19937& rng) {
  return fewWords[std::uniform_int_distribution<std::size_t>(0, fewWords.size() - 1)(rng)];
}

/// A fragment's text: random words, or the model's words from `first` to
/// `last` edited, often with the word in front of them repeated.
std::string randomFragmentText(std::mt19937& rng, const std::vector<IdTok>& model,
                               std::size_t first, std::size_t last,
                               const std::string& predecessor) {
  std::uniform_int_distribution<int> percent(0, 99);
  const auto anyWord = [&rng] { return anyOfFewWords(rng); };
  std::vector<std::string> out;
  // One text in five is unrelated to the model and may have no words at all, which must then show
  // as an omission of the whole stretch.
  if (percent(rng) < 20) {
    out.resize(std::uniform_int_distribution<std::size_t>(0, 8)(rng));
    for (std::string& w : out) w = anyWord();
  } else {
    for (std::size_t k = first; k <= last; ++k) {
      const types::W* word = model[k].word();
      // One draw decides for each token. Below 15, a random word and the predecessor go in front
      // of the model's word; from 15 to 29, the predecessor stands in its place; from 30 to 44, it
      // is dropped; from 45 on, it is kept. An empty predecessor, as after an anchor, adds
      // nothing.
      const int p = percent(rng);
      if (p < 15) out.push_back(anyWord());
      if (p < 30 && !predecessor.empty()) out.push_back(predecessor);
      if (word != nullptr && (p < 15 || p >= 45)) out.push_back(word->wreading);
    }
    if (out.size() > 2 && percent(rng) < 40) {
      std::uniform_int_distribution<std::size_t> at(0, out.size() - 1);
      // The two positions may be the same, and the text then stays as it is.
      std::swap(out[at(rng)], out[at(rng)]);
    }
  }
  return spaced(out);
}

TEST(SectionCollation, RebuildsEveryFragmentFromTheApparatus) {
  std::mt19937 rng(2424);
  for (int round = 0; round < 600; ++round) {
    std::string modelText = "# ";
    for (std::size_t n = std::uniform_int_distribution<std::size_t>(1, 12)(rng); n > 0; --n) {
      modelText += anyOfFewWords(rng) + " ";
    }
    // Built from the same string that is later passed to unit(), so both give the same
    // identifiers, and positions in `model` hold for the collated section.
    const std::vector<IdTok> model = tokens("m", modelText + "#");
    struct Stretch {
      std::size_t predecessor, first, last;
    };
    std::vector<Fragment> fragments;
    std::vector<Stretch> stretches;
    for (const std::string siglum : {"F", "G"}) {
      // Starting at 1 keeps the opening anchor in front of the stretch. The search for the
      // predecessor therefore ends at position 0 at the latest, and the fragment can be placed.
      const std::size_t first =
          std::uniform_int_distribution<std::size_t>(1, model.size() - 1)(rng);
      const std::size_t last =
          std::uniform_int_distribution<std::size_t>(first, model.size() - 1)(rng);
      std::size_t predecessor = first - 1;
      while (!model[predecessor].isWord() && !model[predecessor].isAnchor()) --predecessor;
      const types::W* before = model[predecessor].word();
      fragments.push_back(fragment(
          siglum, model[first].ann.first, model[last].ann.first,
          randomFragmentText(rng, model, first, last, before == nullptr ? "" : before->wreading)));
      // Kept at the same index as its fragment, so both can be read together below.
      stretches.push_back({predecessor, first, last});
    }
    const CollInput input = unit(modelText + "#", {}, fragments);
    const auto outcome = createEdition(round % 2 == 0, {}, input);
    ASSERT_TRUE(outcome.isSuccess()) << utils::show(outcome) << "\n" << utils::show(input);
    for (std::size_t f = 0; f < fragments.size(); ++f) {
      const Fragment& fragment = fragments[f];
      // The predecessor is part of the comparison because words added at the fragment's start are
      // attached to it. Its key must come first, followed by the fragment's words alone.
      std::vector<std::string> expected{keyOf(model[stretches[f].predecessor])};
      for (const IdTok& tok : fragment.val.stRdValue) {
        // Commas in the fragment are left out, as they are not collated. With the model "# a b #"
        // and the text "b" over m-2..m-4, the expected keys are the empty key of the first anchor
        // and the key of b, so both a and the closing anchor must be reported as omitted.
        if (tok.isWord()) expected.push_back(keyOf(tok));
      }
      // Keys are compared and not spellings, because a merged reading shows the words of whichever
      // fragment came first: where F has "a" and G has "A", G may be listed under "a".
      EXPECT_EQ(rebuiltKeys(model, stretches[f].predecessor, stretches[f].last,
                            outcome.value().coVariants, fragment.theId),
                expected)
          << fragment.theId << "\n"
          << utils::show(input);
    }
  }
}

}  // namespace
}  // namespace fendo::logic
