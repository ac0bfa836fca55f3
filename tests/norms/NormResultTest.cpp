// Tests of result records, the reference check, summaries and the text and
// JSON forms of results.
#include "norms/NormResult.h"

#include <gtest/gtest.h>

#include <ranges>
#include <string>
#include <vector>

#include "utils/InternalError.h"
#include "utils/Show.h"

namespace fendo::norms {
namespace {

using Opt = std::optional<std::string>;
// An absent form, which the checks below treat differently from an empty one.
const Opt none;

// Both forms default to absent, so a call with one argument describes a word that was not
// normalised at all.
NormResultIsolated iso(std::string t0, Opt tm = none, Opt tr = none) {
  return {std::move(t0), std::move(tm), std::move(tr)};
}
NormResultCounted cnt(std::string t0, Opt tm, Opt tr, std::int64_t n) {
  return {std::move(t0), std::move(tm), std::move(tr), n};
}

TEST(NormResult, RecordsOrderByTheirFieldsInCodePointOrder) {
  struct Row {
    const char* name;
    NormResultIsolated less;
    NormResultIsolated greater;
  };
  // The pairs show which field decides. With equal originals the manual form is compared before
  // the rule-based one, so a result with manual "" comes after one with rule-based "z". U+FFFD
  // before U+1F600 holds for UTF-8, where the first bytes are EF and F0; UTF-16 units would give
  // the opposite order.
  const Row rows[] = {
      {"absent manual before empty manual", iso("a", none, "z"), iso("a", "", none)},
      {"original decides first", iso("a"), iso("b", "a", "a")},
      {"proper prefix first", iso("a"), iso("ab")},
      {"empty text first", iso(""), iso("a")},
      {"ASCII before a-umlaut", iso("z"), iso("\u00E4")},
      {"a-umlaut before long s", iso("\u00E4"), iso("\u017F")},
      {"capitals before small letters", iso("Z"), iso("a")},
      {"outside the BMP after U+FFFD", iso("\uFFFD"), iso("\U0001F600")},
      {"manual before rule-based", iso("a", none, "z"), iso("a", "b", none)},
      {"absent rule-based first", iso("a"), iso("a", none, "b")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Testing both directions and inequality ties the comparison operators together, so that none
    // of them can leave out a field the others use.
    EXPECT_LT(row.less, row.greater);
    EXPECT_GT(row.greater, row.less);
    EXPECT_NE(row.less, row.greater);
  }
  EXPECT_EQ(iso("a", "b", "c"), iso("a", "b", "c"));
  // The count takes part in comparison as the last field, after the three texts.
  EXPECT_LT(cnt("a", none, none, 1), cnt("a", none, none, 2));
  EXPECT_NE(cnt("a", none, none, 1), cnt("a", none, none, 2));
}

TEST(NormResult, NormalisedWhenTheDecidingFormDiffersBeyondCase) {
  struct Row {
    const char* name;
    NormResultIsolated result;
    bool normalised;
  };
  // A present manual form decides alone, even if the rule-based one would change the word: "Wort"
  // with manual "wort" and rule-based "Wert" is not normalised. Case is removed by Unicode
  // mapping, which turns U+0130 into i plus U+0307, so a plain "i" differs. Composed and combining
  // spellings are not unified, and a capital sigma matches the ordinary small one even at the end
  // of a word.
  const Row rows[] = {
      {"no normalisation", iso("Wort"), false},
      {"manual differs", iso("vnd", "und"), true},
      {"manual only in case", iso("Wort", "wORT"), false},
      {"manual decides over rule-based", iso("Wort", "wort", "Wert"), false},
      {"rule-based differs", iso("vnd", none, "und"), true},
      {"dotted capital I against i", iso("\u0130", "i"), true},
      {"dotted capital I against i with dot", iso("\u0130", "i\u0307"), false},
      {"precomposed against combining", iso("\u00E9", "e\u0301"), true},
      {"empty against empty", iso("", ""), false},
      {"capital sigma at the end", iso("\u039F\u03A3", "\u03BF\u03C3"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isNormalised(row.result), row.normalised);
  }
}

TEST(NormResult, ReferenceCheckClassifiesByReferenceAgreementAndNormalisation) {
  // Makes a table with one entry. The primary form is what the reference expects by default; the
  // secondary ones are further forms that are accepted from a manual normalisation only.
  const auto table = [](std::string key, Opt primary, std::set<std::string> secondary = {}) {
    return NormTable{{std::move(key), Reference{std::move(primary), std::move(secondary)}}};
  };
  using enum NormValidity;
  struct Row {
    const char* name;
    NormResultIsolated result;
    NormTable references;
    NormValidity expected;
  };
  // The original is looked up exactly, but forms are compared without regard to case. The table
  // entry "wort" thus does not serve "Wort", while manual "WERT" agrees with the reference "wert".
  // Without a primary form, an original with no forms at all is confirmed, but one whose form
  // differs only in case, or is empty like its original, counts as missed.
  const Row rows[] = {
      {"lookup is case-sensitive, normalised", iso("Wort", "Wert"), table("wort", "wert"),
       Uncovered},
      {"lookup is case-sensitive, not normalised", iso("Wort"), table("wort", "wert"), Neglected},
      {"empty table", iso("Wort", none, "Wert"), {}, Uncovered},
      {"manual equals primary ignoring case", iso("Wort", "WERT"), table("Wort", "wert"),
       Confirmed},
      {"no primary, nothing normalised", iso("Wort"), table("Wort", none, {"Wert"}), Confirmed},
      {"no primary, manual in secondary", iso("Wort", "wert"), table("Wort", none, {"Wert"}),
       Confirmed},
      {"secondary counts for manual only", iso("Wort", none, "Wert"), table("Wort", none, {"Wert"}),
       Violating},
      {"manual equals original, rule differs", iso("Wort", "wort", "Wert"), table("Wort", "Wert"),
       Missed},
      {"manual equals original, no reference", iso("Wort", "wort", "Wert"), {}, Neglected},
      {"rule only in case, no primary", iso("Wort", none, "WORT"), table("Wort", none), Missed},
      {"nothing, primary equals original", iso("Wort"), table("Wort", "WORT"), Confirmed},
      {"nothing, primary differs", iso("Wort"), table("Wort", "Wert"), Missed},
      {"manual neither primary nor secondary", iso("Wort", "Wirt"), table("Wort", "Wert", {"Wart"}),
       Violating},
      {"empty reference, nothing", iso("Wort"), table("Wort", none), Confirmed},
      {"empty original looked up like any key", iso("", ""), table("", ""), Confirmed},
      {"empty manual is no normalisation", iso("", ""), table("", none), Missed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(checkReference(row.result, row.references), row.expected);
  }
  // The count plays no part.
  EXPECT_EQ(checkReference(cnt("vnd", none, "und", 1), {}),
            checkReference(cnt("vnd", none, "und", 9), {}));
}

TEST(NormResult, ValidityClassesHaveNamesOrderAndEnumeration) {
  using enum NormValidity;
  // The list is written without a blank after the comma.
  EXPECT_EQ(utils::show(std::vector<NormValidity>{Missed, Uncovered}), "[Missed,Uncovered]");
  EXPECT_EQ(utils::show(std::vector<NormValidity>{}), "[]");
  std::string atEleven;
  // showsPrec appends to the string it is given. A bare name needs no parentheses even at
  // precedence 11, whereas the records further down get them.
  showsPrec(atEleven, 11, Violating);
  EXPECT_EQ(atEleven, "Violating");
  // The classes have the tags 0 to 4 in the order Uncovered, Confirmed, Violating, Missed,
  // Neglected. Reordering the enumeration would change comparisons, ranges and the error texts
  // below.
  EXPECT_LT(Uncovered, Neglected);
  EXPECT_EQ(std::min(Violating, Confirmed), Confirmed);

  EXPECT_EQ(utils::toEnum<NormValidity>(4), Neglected);
  EXPECT_EQ(utils::succ(Missed), Neglected);
  std::vector<NormValidity> up, down;
  // The second value sets the step: from tag 0 to tag 2 gives 0, 2, 4. Started at tag 4 with 2 as
  // the next one, the range runs downwards to 0.
  for (NormValidity v : utils::enumFromThen(Uncovered, Violating)) up.push_back(v);
  for (NormValidity v : utils::enumFromThen(Neglected, Violating)) down.push_back(v);
  EXPECT_EQ(up, (std::vector<NormValidity>{Uncovered, Violating, Neglected}));
  EXPECT_EQ(down, (std::vector<NormValidity>{Neglected, Violating, Uncovered}));
  // Returns the text of the error, or a fixed phrase if nothing was thrown, so that a missing
  // exception shows up as a difference in the compared strings.
  const auto messageOf = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const utils::InternalError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(messageOf([] { (void)utils::toEnum<NormValidity>(5); }),
            "toEnum{NormValidity}: tag (5) is outside of enumeration's range (0,4)");
  EXPECT_EQ(messageOf([] { (void)utils::succ(Neglected); }),
            "succ{NormValidity}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(messageOf([] { (void)utils::pred(Uncovered); }),
            "pred{NormValidity}: tried to take `pred' of first tag in enumeration");
}

TEST(NormResult, SummariesCombineFieldByFieldInOrder) {
  using Summary = NormSummary<NormResultCounted>;
  const NormResultCounted a = cnt("a", none, none, 1), b = cnt("b", none, none, 2);
  Summary withA;
  withA.confirmed = {a};
  Summary withB;
  withB.confirmed = {b};
  Summary missedA;
  missedA.missed = {a};
  Summary violatingA;
  violatingA.violating = {a};

  // The empty summary is neutral on either side, which lets a fold start from it.
  EXPECT_EQ(withA + Summary{}, withA);
  EXPECT_EQ(Summary{} + withA, withA);
  // Adding joins the lists of each class, left operand first. The order of the operands therefore
  // matters, and equal results are kept twice rather than merged or having their counts added.
  EXPECT_EQ((withA + withB).confirmed, (std::vector{a, b}));
  EXPECT_EQ((withB + withA).confirmed, (std::vector{b, a}));
  EXPECT_NE(withA + withB, withB + withA);
  EXPECT_EQ((withA + withA).confirmed, (std::vector{a, a}));
  EXPECT_NE(missedA, violatingA);
  EXPECT_EQ(Summary({}, {}, {}, {}, {}), Summary{});

  const std::vector<Summary> none_;
  const std::vector<Summary> three = {withA, missedA, withB};
  // Combining no summaries gives the empty one. The form with a separate first summary puts that
  // one in front of the rest.
  EXPECT_EQ(combineSummaries(std::span<const Summary>(none_)), Summary{});
  EXPECT_EQ(combineSummaries(std::span<const Summary>(three)), withA + missedA + withB);
  EXPECT_EQ(combineSummaries(withA, std::span<const Summary>(none_)), withA);
  EXPECT_EQ(combineSummaries(withA, std::span<const Summary>(three)),
            withA + withA + missedA + withB);

  EXPECT_EQ(repeatSummary(1, withA), withA);
  EXPECT_EQ(repeatSummary(3, withA).confirmed, (std::vector{a, a, a}));
  // Repetition needs a count of at least 1. Zero is an error here and does not yield the empty
  // summary.
  EXPECT_THROW((void)repeatSummary(0, withA), utils::InternalError);
  EXPECT_THROW((void)repeatSummary(-1, withA), utils::InternalError);
}

TEST(NormResult, TextFormsNameTheRecordAndEveryField) {
  const NormResultCounted vnd = cnt("vnd", none, "und", 3);
  const std::string vndText =
      "NormResultCounted {nrc_t0 = \"vnd\", nrc_tm = Nothing, nrc_tr = Just \"und\", nrc_n = 3}";
  struct Row {
    const char* name;
    std::string got;
    std::string expected;
  };
  // Collects the text for a given precedence in a new string, so that the rows can compare it like
  // the result of show.
  const auto at = [](int prec, const auto& value) {
    std::string out;
    showsPrec(out, prec, value);
    return out;
  };
  NormSummary<NormResultCounted> summary;
  summary.missed = {vnd, cnt("", "a", none, 0)};
  // Parentheses appear from precedence 11 on and not at 10. Characters outside ASCII are written
  // as decimal escapes: U+017F becomes \383 and U+00E4 \228. A digit behind such an escape would
  // be read as part of it, so \& is put between \228 and 1, while the letter b needs no such
  // separator. The negative count stands without parentheses, since a field of a record does not
  // need them.
  const Row rows[] = {
      {"counted", utils::show(vnd), vndText},
      {"at precedence 11", at(11, vnd), "(" + vndText + ")"},
      {"at precedence 10", at(10, vnd), vndText},
      {"isolated without normalisations", utils::show(iso("a")),
       "NormResultIsolated {nri_t0 = \"a\", nri_tm = Nothing, nri_tr = Nothing}"},
      {"negative count, escapes", utils::show(cnt("\"\\\u017F\u00E41\u00E4b", none, none, -2)),
       "NormResultCounted {nrc_t0 = \"\\\"\\\\\\383\\228\\&1\\228b\", nrc_tm = Nothing, "
       "nrc_tr = Nothing, nrc_n = -2}"},
      {"list", utils::show(std::vector{iso("a"), iso("b")}),
       "[NormResultIsolated {nri_t0 = \"a\", nri_tm = Nothing, nri_tr = Nothing},"
       "NormResultIsolated {nri_t0 = \"b\", nri_tm = Nothing, nri_tr = Nothing}]"},
      {"empty summary", utils::show(NormSummary<NormResultCounted>{}),
       "NormSummary {_uncovered = [], _confirmed = [], _violating = [], _missed = [], "
       "_neglected = []}"},
      {"summary at precedence 11", at(11, summary),
       "(NormSummary {_uncovered = [], _confirmed = [], _violating = [], _missed = [" + vndText +
           ",NormResultCounted {nrc_t0 = \"\", nrc_tm = Just \"a\", nrc_tr = Nothing, "
           "nrc_n = 0}], _neglected = []})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.got, row.expected);
  }
}

TEST(NormResult, JsonFormsHoldEveryFieldInNameOrder) {
  // One record has a present and an absent form, the other an empty original, a count of zero and
  // a form whose quote, backslash and line break must be escaped in JSON.
  const std::vector<NormResultCounted> two = {cnt("vnd", none, "und", 12),
                                              cnt("", "\"\\\n", none, 0)};
  const std::vector<NormResultIsolated> none_;
  struct Row {
    const char* name;
    std::string got;
    std::string expected;
  };
  // Members come out in the order of their names, so the count nrc_n precedes nrc_t0 although it
  // is the last field of the record. Absent forms are written as null and not left out.
  const Row rows[] = {
      {"isolated", toJson(iso("a")).dump(), R"({"nri_t0":"a","nri_tm":null,"nri_tr":null})"},
      {"counted, count first", toJson(two[0]).dump(),
       R"({"nrc_n":12,"nrc_t0":"vnd","nrc_tm":null,"nrc_tr":"und"})"},
      {"escapes and zero", toJson(two[1]).dump(),
       R"({"nrc_n":0,"nrc_t0":"","nrc_tm":"\"\\\n","nrc_tr":null})"},
      {"sequence", toJson(std::span<const NormResultCounted>(two)).dump(),
       "[" + toJson(two[0]).dump() + "," + toJson(two[1]).dump() + "]"},
      {"empty sequence", toJson(std::span<const NormResultIsolated>(none_)).dump(), "[]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.got, row.expected);
  }
  // A sequence element that answered true here could be dropped from an enclosing object, so a
  // result must say no even when one of its forms is absent.
  EXPECT_FALSE(omitField(two[0]));
}

}  // namespace
}  // namespace fendo::norms
