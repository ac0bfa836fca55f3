// Tests of the collation records: equality, focus accessors, lemma texts,
// anchors and text forms.
#include "logic/Types.h"

#include <gtest/gtest.h>

#include <memory>

#include "utils/Show.h"

namespace fendo::logic {
namespace {

using types::IdAnnotation;

// Checks the plain records of the collation and the functions that read them, using small
// hand-made values. The builders below fill in identifiers and words, with one reading serving as
// both transcript and reading. edition() is the sample shared by the lemma, token and anchor
// tests, so a change to its structures shifts the spans, positions and counts they expect. The
// rest pins down equality, copying through accessors, and the exact text forms.
IdTok wordTok(std::string id, std::string reading, std::optional<std::string> norm = std::nullopt) {
  return types::wordTok(IdAnnotation{std::move(id), {}},
                        types::W{reading, reading, std::move(norm), std::nullopt});
}
IdTok pcTok(std::string id, std::string text) {
  return types::pcTok(IdAnnotation{std::move(id), {}}, types::Pc{std::move(text)});
}
IdTok anchorTok(std::string id) { return types::anchorTok(IdAnnotation{std::move(id), {}}); }

IdWord idWord(std::string id, std::string reading) {
  return {std::move(id), types::W{reading, reading, std::nullopt, std::nullopt}};
}

// Equality depends on the kind of a reading's content as well as its words: an addition and a
// variance differ even when both are empty. Word order counts too.
TEST(Types, VariantRecordsCompareFieldByField) {
  EXPECT_EQ(varOmission(), varOmission());
  EXPECT_NE(varAddition({}), varVariance({}));
  EXPECT_NE(varAddition({}), varOmission());
  const IdWord a = idWord("w-1", "a"), b = idWord("w-2", "b");
  EXPECT_NE(varVariance({a, b}), varVariance({b, a}));
  EXPECT_NE(varVariance({a, b}), varVariance({a}));

  // Inserting "B" before "A" gives the same set as {"A", "B"}, so the order in which witnesses are
  // collected must not affect equality.
  std::set<std::string> ba{"B"};
  ba.insert("A");
  const VariantReading shared{{"A", "B"}, varOmission()};
  EXPECT_EQ(shared, (VariantReading{ba, varOmission()}));
  EXPECT_NE(shared, (VariantReading{{"A"}, varOmission()}));

  // A missing lemma and an empty one are distinct values. The lemma test below relies on this: a
  // span holding just an anchor yields "", an unresolvable one yields nullopt.
  EXPECT_NE((Variant{std::nullopt, {}}), (Variant{"", {}}));
  EXPECT_EQ((Variant{std::nullopt, {shared}}), (Variant{std::nullopt, {shared}}));
  const VariantReading other{{"C"}, varVariance({a})};
  EXPECT_NE((Variant{"x", {shared, other}}), (Variant{"x", {other, shared}}));

  // Attributes compare as a map: their order is irrelevant, but their names are case-sensitive.
  EXPECT_EQ((Milestone{"pb", {{"n", "3"}, {"ed", "A"}}}), (Milestone{"pb", {{"ed", "A"}, {"n", "3"}}}));
  EXPECT_NE((Milestone{"pb", {{"n", "3"}}}), (Milestone{"pb", {{"N", "3"}}}));
  EXPECT_NE((Milestone{"pb", {}}), (Milestone{"pb", {{"n", "3"}}}));
}

TEST(Types, FocusAccessorsChangeOneFieldOfACopy) {
  const Witness witness = mkWitness("", {});
  EXPECT_EQ(witSigle(witness), "");
  EXPECT_TRUE(witText(witness).empty());
  EXPECT_EQ(witSigle(witnessId.set(witness, std::string("A"))), "A");

  CollOutput output{"d-1", "One", {}, {"A"}, {}, {}};
  const types::Standoff<Variant> entry{"d-1-1-1", "d-1-1-1", Variant{"a", {}}};
  // The accessor shares its name with the record's field. set returns a changed copy, so output
  // must still have no variants afterwards.
  const CollOutput changed = coVariants.set(output, std::vector{entry});
  EXPECT_EQ(changed.coVariants.size(), 1u);
  EXPECT_TRUE(output.coVariants.empty());
  EXPECT_EQ(changed.coId, "d-1");
  EXPECT_EQ(changed.coSupport, output.coSupport);

  const DeepCollOutput division{"Div", "d", std::nullopt, {}};
  // over hands the current value to the function and stores what it returns, here going from no
  // number to 2.5. That value is exact in binary, so the comparison below needs no tolerance.
  const DeepCollOutput numbered = dcoDivisionNr.over(division, [](std::optional<float> nr) {
    EXPECT_FALSE(nr.has_value());
    return std::optional<float>(2.5f);
  });
  EXPECT_EQ(numbered.dcoDivisionNr, 2.5f);
}

// An edition: top anchor, "Ein", a deletion of "alter", an addition of
// "neuer" and ",", a Para range with "Satz", ".", bottom anchor.
std::vector<IdStruct> edition() {
  const IdAnnotation plain{"", {}};
  return {
      anchorTok("s-top"),
      wordTok("s-1-1", "Ein"),
      types::deleted<IdAnnotation>(std::nullopt, {"s-1", {}}, {wordTok("s-1-2", "alter")}),
      types::added<IdAnnotation>(std::nullopt, {"s-2", {}},
                                 {wordTok("s-1-3", "neuer", "neu"), pcTok("s-1-3p1", ",")}),
      types::para<IdAnnotation>(std::nullopt, {"s-3", {}}, {wordTok("s-1-4", "Satz")}),
      pcTok("s-1-4p1", "."),
      anchorTok("s-bottom"),
  };
}

// withLemma keeps the identifiers and readings it is given and adds the lemma for the span. An
// added range contributes its tokens, while deleted and Para ranges contribute none.
TEST(Types, WithLemmaTakesTheSpanOfEditionTokens) {
  struct Case {
    std::string from, to;
    std::optional<std::string> lemma;
  };
  // A word's normal form wins over its reading, so "neuer" appears as "neu". No lemma results when
  // an end lies in a skipped range (s-1-2, s-1-4), names a range instead of a token (s-2), is
  // unknown, or comes before the start.
  const Case cases[] = {
      {"s-1-1", "s-1-1", "Ein"},
      {"s-1-3", "s-1-3", "neu"},
      {"s-top", "s-top", ""},
      {"s-1-1", "s-1-3p1", "Ein neu,"},
      // the deletion and the Para range are no part of the lemma
      {"s-top", "s-bottom", "Ein neu, . "},
      {"s-1-2", "s-1-2", std::nullopt},
      {"s-1-4", "s-1-4", std::nullopt},
      {"s-2", "s-2", std::nullopt},
      {"nowhere", "s-1-1", std::nullopt},
      {"s-1-3", "s-1-1", std::nullopt},
  };
  const std::vector<VariantReading> readings{{{"A"}, varOmission()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + ".." + c.to);
    const types::Standoff<Variant> entry = withLemma(edition(), {c.from, c.to, readings});
    EXPECT_EQ(entry.stFrom, c.from);
    EXPECT_EQ(entry.stTo, c.to);
    EXPECT_EQ(entry.stValue, (Variant{c.lemma, readings}));
  }
  EXPECT_EQ(withLemma(edition(), {"s-1-1", "s-1-1", {}}).stValue, (Variant{"Ein", {}}));
  // With no tokens at all, even equal ends give no lemma.
  EXPECT_FALSE(withLemma(std::vector<IdStruct>{}, {"a", "a", {}}).stValue.varLem);
}

TEST(Types, EditionTokensCopiesOutliveTheirOriginal) {
  auto original = std::make_unique<EditionTokens>(edition());
  EditionTokens copy = *original;
  // Starts with other content so that the assignment has something to replace; the failed look-up
  // of "x" below shows that nothing of it stays behind.
  EditionTokens assigned(std::vector<IdStruct>{wordTok("x", "other")});
  assigned = *original;
  // Destroying the source before any look-up means that a copy still pointing into it would read
  // freed memory.
  original.reset();
  EditionTokens moved = std::move(assigned);
  for (const EditionTokens* tokens : {&copy, &moved}) {
    EXPECT_EQ(tokens->lemma("s-1-1", "s-1-3p1"), "Ein neu,");
    EXPECT_EQ(tokens->lemma("x", "x"), std::nullopt);
  }
}

// Built from a named vector, the tokens refer to its elements instead of copying them, which the
// address comparisons prove. The vector must therefore outlive both the object and its copies.
TEST(Types, EditionTokensReadBorrowedStructuresWhereTheyStand) {
  const std::vector<IdStruct> structures = edition();
  const EditionTokens tokens(structures);
  // Six tokens remain: two anchors, "Ein", "neuer", "," and ".". This is an ASSERT because the
  // next lines index into them.
  ASSERT_EQ(tokens.tokens().size(), 6U);
  EXPECT_EQ(&tokens.tokens()[1], structures[1].tok());
  EXPECT_EQ(tokens.lemma("s-1-1", "s-1-3p1"), "Ein neu,");
  const EditionTokens copy = tokens;
  EXPECT_EQ(&copy.tokens()[5], structures.back().tok());
}

TEST(Types, EditionTokensToldTheirIdentifiersAreDistinctStillFindThem) {
  // Told, the tokens index their identifiers on the first look-up only.
  const std::vector<IdStruct> structures = edition();
  const EditionTokens told(structures, true);
  EXPECT_TRUE(told.distinctIds());
  // Copied before the first look-up, so the copy must be able to find identifiers without the
  // original having done so.
  const EditionTokens copy = told;
  for (const EditionTokens* tokens : {&told, &copy}) {
    // Positions count the lemma's tokens, not the edition's structures: s-top is 0, s-1-1 is 1
    // and, with the deletion left out, s-1-3 is 2.
    EXPECT_EQ(tokens->first("s-1-3"), 2U);
    EXPECT_EQ(tokens->last("s-bottom"), 5U);
    EXPECT_EQ(tokens->first("nowhere"), std::nullopt);
    EXPECT_EQ(tokens->lemma("s-1-1", "s-1-3p1"), "Ein neu,");
  }
}

TEST(Types, WithLemmaRunsToTheLastTokenOfTheEndIdentifier) {
  // Identifiers repeat only in hand-made editions; the span ends at the last.
  const std::vector<IdStruct> repeated{wordTok("x", "a"), wordTok("y", "b"), wordTok("x", "c")};
  // The start resolves to the first "x" (position 0) and the end to the last (position 2), so
  // equal identifiers can still span three words.
  EXPECT_EQ(withLemma(repeated, {"x", "x", {}}).stValue.varLem, "a b c");
  EXPECT_EQ(withLemma(repeated, {"y", "x", {}}).stValue.varLem, "b c");
}

// Each range gets an entry of its own ahead of its tokens. Unlike the lemma, the list includes
// deleted and Para ranges: seven structures plus four inner tokens make eleven entries.
TEST(Types, AnchorsCoverEveryTokenAndRangeInDocumentOrder) {
  const CollOutput output{"s", "S", edition(), {}, {}, {}};
  const std::vector<types::AnchorRd> expected{
      {"s-top", "<anchor>"}, {"s-1-1", "Ein"},   {"s-1", "[Deleted]"}, {"s-1-2", "alter"},
      {"s-2", "[Added]"},    {"s-1-3", "neu"},   {"s-1-3p1", ","},     {"s-3", "[Para]"},
      {"s-1-4", "Satz"},     {"s-1-4p1", "."},   {"s-bottom", "<anchor>"},
  };
  EXPECT_EQ(anchorage(output), expected);
  // Lists of several outputs are joined without merging repeated identifiers, hence 22 entries.
  EXPECT_EQ(types::anchorage(std::vector<CollOutput>{output, output}).size(), 2 * expected.size());
  EXPECT_TRUE(anchorage(CollOutput{}).empty());
}

TEST(Types, TextFormsNameEveryField) {
  using utils::show;
  EXPECT_EQ(show(VariantReading{{"B", "A"}, varOmission()}),
            R"(VariantReading {rdgWits = fromList ["A","B"], rdgText = VarOmission})");
  std::string atEleven;
  // Precedence 11 stands for an argument position, where a record needs parentheses; the bare
  // constructor VarOmission further down does not.
  showsPrec(atEleven, 11, VariantReading{{}, varOmission()});
  EXPECT_EQ(atEleven, R"((VariantReading {rdgWits = fromList [], rdgText = VarOmission}))");
  EXPECT_EQ(show(Milestone{"pb", {{"n", "3"}}}), R"(Milestone "pb" (fromList [("n","3")]))");
  EXPECT_EQ(show(Milestone{"pb", {}}), R"(Milestone "pb" (fromList []))");

  std::string addition;
  // The literal is split because "1" would otherwise be read as part of the hex escape. The output
  // has the same problem: ü is code point 252, and \& keeps the following digit from turning it
  // into 2521.
  showsPrec(addition, 11, varAddition({idWord("w-1", "\xC3\xBC" "1")}));
  EXPECT_EQ(addition,
            R"((VarAddition [WithId {_theId = "w-1", _val = W {wtranscript = "\252\&1", )"
            R"(wreading = "\252\&1", wnorm = Nothing, wmark = Nothing}}]))");
  std::string omission;
  showsPrec(omission, 11, varOmission());
  EXPECT_EQ(omission, "VarOmission");

  EXPECT_EQ(show(Variant{"a\"b", {}}), R"(Variant {varLem = Just "a\"b", varRdgs = []})");
  EXPECT_EQ(show(CollOutput{"s", "S", {}, {}, {}, {}}),
            R"(CollOutput {_coId = "s", _coSectionName = "S", _coEdition = [], )"
            R"(_coSupport = [], _coVariants = [], _coMetadata = []})");
  // A negative number inside Just takes parentheses of its own.
  EXPECT_EQ(show(DeepCollOutput{"D", "d", -2.5f, {}}),
            R"(DeepCollOutput {_dcoDivision = "D", _dcoDivisionId = "d", )"
            R"(_dcoDivisionNr = Just (-2.5), _dcoCollOutputs = []})");
  // Values below 0.1 switch to exponent form, so 0.05 becomes 5.0e-2.
  EXPECT_EQ(show(DeepCollInput{"D", "d", 0.05f, {}}),
            R"(DeepCollInput {dciDivision = "D", dciDivisionId = "d", dciDivisionNr = Just 5.0e-2, )"
            R"(dciCollInputs = []})");
  EXPECT_EQ(show(mkWitness("A", {anchorTok("A-top")})),
            R"(Witness {_witnessId = "A", _witnessText = [AnchorTok ("A-top",[])]})");
  EXPECT_EQ(show(CollInput{"c", "S", {}, {}, {}}),
            R"(CollInput {ciId = "c", ciSectionName = "S", ciModel = [], ciImages = [], ciFragments = []})");
}

}  // namespace
}  // namespace fendo::logic
