// Tests of the shared interfaces, their text/character/list implementations,
// Context, WithId, the plain texts of word lists and range.
#include "types/Class.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Test types live outside fendo::types so that their own overloads do not
// hide Fendo's for unqualified calls in the tests.
namespace classtest {

using fendo::types::NormalStep;

// A small container of normalisable texts with a field the step must not touch.
struct Box {
  std::vector<std::string> words;
  int tag = 0;
  bool operator==(const Box&) const = default;
};

// The generic code in fendo::types finds this function and onNormalsM by argument-dependent
// lookup, because Box belongs to this namespace.
std::vector<std::string> getNormals(const Box& b) { return b.words; }
// Calls the step in word order and carries the tag over, so a test can check both the sequence of
// calls and the untouched field.
Box onNormalsM(const NormalStep<std::string>& step, const Box& b) {
  Box out{{}, b.tag};
  for (const auto& w : b.words) out.words.push_back(step(w));
  return out;
}

// An identified word-like value for the generic helpers.
struct Word {
  std::string written;
};
// The leading "~" here and the trailing "!" in norm make it visible in a joined text which of the
// two functions produced it.
std::string transcript(const Word& w) { return "~" + w.written; }
std::string norm(const Word& w) { return w.written + "!"; }

}  // namespace classtest

namespace fendo::types {
namespace {

using classtest::Box;
using classtest::Word;

// These checks run at compile time: if an overload goes missing, the test file stops building
// instead of failing at run time.
static_assert(Normal<std::string>);
static_assert(Collat<std::string>);
static_assert(Collat<char32_t>);
static_assert(Collat<Word>);
static_assert(Transcript<Word>);
static_assert(HasId<WithId<int>>);
static_assert(FNormal<Box, std::string>);
// Vectors gain the property from their elements, and the next line applies the same rule a second
// time for a list of lists.
static_assert(FNormal<std::vector<Box>, std::string>);
static_assert(FNormal<std::vector<std::vector<Box>>, std::string>);
// A counter-check: a concept that accepted every type would pass the assertions above but not this
// one.
static_assert(!Normal<int>);

TEST(NormalText, LowerCasesFullyAndWithoutContext) {
  struct Case {
    std::string text;
    std::string lower;
  };
  // Full lower-casing may lengthen a text: "İ" becomes "i" plus a combining dot. No context is
  // used, so the last letter of "ΟΔΟΣ" becomes "σ" and not the word-final "ς".
  const Case cases[] = {
      {"", ""},
      {"ÜBER Alles", "über alles"},
      {"İstanbul", "i\u0307stanbul"},
      {"ΟΔΟΣ", "οδοσ"},
      {"ß", "ß"},
      {"\u1E9E", "ß"},
      {"\u212A", "k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto n = getNorm(c.text);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, c.lower);
    EXPECT_EQ(getOrig(c.text), c.text);
  }
}

TEST(NormalText, SetNormReplacesTheText) {
  // For a plain text the new normal form becomes the whole value. "Hus" leaves no trace, and the
  // normal form read back is "Haus" in lower case.
  const std::string set = setNorm("Haus", std::string("Hus"));
  EXPECT_EQ(set, "Haus");
  EXPECT_EQ(getOrig(set), "Haus");
  EXPECT_EQ(getNorm(set), std::optional<std::string>("haus"));
}

TEST(CollatText, ComparesExactly) {
  EXPECT_EQ(norm(std::string("Haus")), "Haus");
  EXPECT_FALSE(match(std::string("Haus"), std::string("haus")));
  EXPECT_TRUE(match(std::string(), std::string()));
  // Both sides display as the same word, one with a single é and one with e plus a combining
  // accent. They differ because no Unicode normalisation takes place.
  EXPECT_FALSE(match(std::string("caf\u00E9"), std::string("cafe\u0301")));
}

TEST(CollatChar, ComparesLowerCasedCharacters) {
  // The overload decides: a character is lower-cased, while the same letter held in a string on
  // the next line keeps its case.
  EXPECT_EQ(norm(U'A'), "a");
  EXPECT_EQ(norm(std::string("A")), "A");
  EXPECT_EQ(norm(U'\u0130'), "i\u0307");
  // A lone surrogate cannot be encoded as UTF-8, so the replacement character stands in for it.
  EXPECT_EQ(norm(static_cast<char32_t>(0xD800)), "\uFFFD");
  struct Case {
    char32_t a, b;
    bool matches;
  };
  // Characters match when their lower-case texts agree. U+0130 turns into two code points and so
  // matches neither "i" nor "I"; capital sigma matches U+03C3 but not the final form U+03C2. The
  // two different surrogates in the last row match each other.
  const Case cases[] = {
      {U'A', U'a', true},          {U'\u00C4', U'\u00E4', true}, {U'\u212A', U'k', true},
      {U'\u212A', U'K', true},     {U'\u1E9E', U'\u00DF', true}, {U'a', U'a', true},
      {U'\u0130', U'i', false},    {U'\u0130', U'I', false},     {U'\u03A3', U'\u03C3', true},
      {U'\u03A3', U'\u03C2', false}, {0xD800, 0xDFFF, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.a));
    EXPECT_EQ(match(c.a, c.b), c.matches);
  }
}

TEST(FNormalList, ConcatenatesMembersInOrder) {
  EXPECT_TRUE(getNormals(std::vector<Box>{}).empty());
  // The empty second box adds nothing, and the "b" found in both the first and third box is kept
  // twice.
  const std::vector<Box> boxes{{{"a", "b"}, 1}, {{}, 2}, {{"b", "c"}, 3}};
  EXPECT_EQ(getNormals(boxes), (std::vector<std::string>{"a", "b", "b", "c"}));
  const std::vector<std::vector<Box>> nested{boxes, {}, {{{"d"}, 4}}};
  EXPECT_EQ(getNormals(nested), (std::vector<std::string>{"a", "b", "b", "c", "d"}));
}

TEST(FNormalList, StepsEveryElementInOrderAndKeepsTheRest) {
  std::vector<std::string> seen;
  // The suffix is the number of calls so far, so each result records when its word was stepped:
  // "c3" means "c" came third.
  auto step = [&seen](const std::string& w) {
    seen.push_back(w);
    return w + std::to_string(seen.size());
  };
  EXPECT_TRUE(onNormalsM(step, std::vector<Box>{}).empty());
  EXPECT_TRUE(seen.empty());

  const std::vector<Box> boxes{{{"a"}, 1}, {{"b", "c"}, 2}, {{}, 3}};
  const auto out = onNormalsM(step, boxes);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(out, (std::vector<Box>{{{"a1"}, 1}, {{"b2", "c3"}, 2}, {{}, 3}}));

  // Emptying the log also restarts the numbering, since the suffix is taken from its size. That is
  // why "z", the third word of the nested list, becomes "z3".
  seen.clear();
  const std::vector<std::vector<Box>> nested{{{{"x"}, 1}}, {{{"y"}, 2}, {{"z"}, 3}}};
  const auto outNested = onNormalsM(step, nested);
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(outNested[1][1].words, std::vector<std::string>{"z3"});
}

TEST(ContextShow, GoldenForms) {
  const Context seg{"seg", {{"type", "note"}, {"n", "2"}}};
  const Context hi{"hi", {}};
  // Attributes print in key order, so "n" comes before "type" although the initialiser lists them
  // the other way round.
  EXPECT_EQ(utils::show(seg),
            R"(Context {contextName = "seg", contextAtts = fromList [("n","2"),("type","note")]})");
  // Precedence 11 is where the parentheses begin; at 10 the text equals that of plain show.
  std::string at10, at11;
  showsPrec(at10, 10, seg);
  showsPrec(at11, 11, seg);
  EXPECT_EQ(at10, utils::show(seg));
  EXPECT_EQ(at11, "(" + utils::show(seg) + ")");
  EXPECT_EQ(utils::show(std::vector<Context>{seg, hi}),
            "[" + utils::show(seg) + R"(,Context {contextName = "hi", contextAtts = fromList []}])");
  EXPECT_EQ(utils::show(std::vector<Context>{}), "[]");
  EXPECT_EQ(utils::show(std::vector<Context>{hi}), "[" + utils::show(hi) + "]");
  // The ü is written as its decimal code 252. The "\&" after it keeps the following digit 1 from
  // being read as part of that number.
  EXPECT_EQ(utils::show(Context{"a\"\u00FC1", {}}),
            R"(Context {contextName = "a\"\252\&1", contextAtts = fromList []})");
  EXPECT_EQ(utils::show(Context{"", {}}), R"(Context {contextName = "", contextAtts = fromList []})");
  // Keys sort by character code: upper-case "Z" precedes "a", and "n" precedes the longer "na".
  EXPECT_EQ(utils::show(Context{"x", {{"na", ""}, {"a", ""}, {"n", ""}, {"Z", ""}}}),
            R"(Context {contextName = "x", contextAtts = fromList [("Z",""),("a",""),("n",""),("na","")]})");
}

TEST(ContextEquality, ExactOnNameAndAttributes) {
  // Both contexts receive the same attributes in opposite order, and the order of insertion must
  // not affect equality.
  Context a{"seg", {}};
  a.contextAtts.emplace("type", "note");
  a.contextAtts.emplace("n", "2");
  Context b{"seg", {}};
  b.contextAtts.emplace("n", "2");
  b.contextAtts.emplace("type", "note");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_TRUE(a != (Context{"Seg", b.contextAtts}));
  EXPECT_TRUE(a != (Context{"seg", {{"n", "2"}, {"type", "Note"}}}));
  EXPECT_TRUE(a != (Context{"seg", {{"n", "2"}}}));
}

// A value whose equality counts its calls, to show the identifiers decide first.
struct Counted {
  int v;
  // Shared by every instance, so a test has to reset it before relying on the count.
  static inline int calls = 0;
  bool operator==(const Counted& o) const {
    ++calls;
    return v == o.v;
  }
};

TEST(WithIdRecord, EqualityComparesIdentifiersFirst) {
  Counted::calls = 0;
  // The identifiers differ in case alone while the values are equal. A count of zero on the next
  // line proves that the values were not consulted.
  EXPECT_FALSE((WithId<Counted>{"a", {1}} == WithId<Counted>{"A", {1}}));
  EXPECT_EQ(Counted::calls, 0);
  EXPECT_TRUE((WithId<Counted>{"a", {1}} == WithId<Counted>{"a", {1}}));
  EXPECT_TRUE((WithId<Counted>{"a", {1}} != WithId<Counted>{"a", {2}}));
}

TEST(WithIdRecord, MappingAndUpdatesKeepTheOtherField) {
  const WithId<int> w{"", 3};
  // The mapping may change the value type: 3 becomes the text "6". The empty identifier is carried
  // along like any other.
  const auto mapped = fmap([](int v) { return std::to_string(v * 2); }, w);
  EXPECT_EQ(mapped, (WithId<std::string>{"", "6"}));
  EXPECT_EQ(replaceVal(std::string("x"), w), (WithId<std::string>{"", "x"}));
  const auto renamed = overId([](const std::string& id) { return id + "-1"; }, WithId<int>{"t", 3});
  EXPECT_EQ(getId(renamed), "t-1");
  EXPECT_EQ(renamed.val, 3);
}

TEST(WithIdRecord, FoldsVisitTheOneValue) {
  const WithId<int> w{"id", 3};
  // Subtraction tells the argument orders apart: foldr computes 3 - 10 = -7, foldl computes 10 - 3
  // = 7.
  EXPECT_EQ(foldr(std::minus<>(), 10, w), -7);
  EXPECT_EQ(foldl(std::minus<>(), 10, w), 7);
  // The held value is itself an empty list. It still counts as one item and is not flattened away.
  const WithId<std::vector<int>> list{"id", {}};
  const auto items = toList(list);
  ASSERT_EQ(items.size(), 1U);
  EXPECT_TRUE(items[0].empty());
}

TEST(WithIdRecord, TraversalKeepsTheIdentifier) {
  const WithId<int> w{"k", 2};
  // A step that returns several alternatives yields one record for each, all under the same
  // identifier: 2 leads to 2 and 3.
  const auto both = traverseAll([](int v) { return std::vector<int>{v, v + 1}; }, w);
  EXPECT_EQ(both, (std::vector<WithId<int>>{{"k", 2}, {"k", 3}}));
  // An empty optional from the step makes the whole result empty, so no record with a missing
  // value can arise.
  EXPECT_EQ(traverse([](int) { return std::optional<int>(); }, w), std::nullopt);
  EXPECT_EQ(traverse([](int v) { return std::optional<int>(v * 5); }, w),
            (std::optional<WithId<int>>{WithId<int>{"k", 10}}));
}

TEST(WithIdRecord, DiagnosticTextForm) {
  std::string out;
  showsPrec(out, 11, WithId<std::string>{"t-1", "a\"b"});
  EXPECT_EQ(out, R"((WithId {_theId = "t-1", _val = "a\"b"}))");
}

TEST(WordListTexts, JoinWithSingleBlanks) {
  struct Case {
    std::vector<std::string> words;
    std::string transcribed, normalised;
  };
  // The blank stands between words, not after the last one, and a blank inside a word such as "b
  // c" is left alone.
  const Case cases[] = {
      {{}, "", ""},
      {{"a"}, "~a", "a!"},
      {{"a", "b c"}, "~a ~b c", "a! b c!"},
  };
  for (const auto& c : cases) {
    std::vector<Word> ws;
    for (const auto& w : c.words) ws.push_back({w});
    EXPECT_EQ(textAsTranscribed(ws), c.transcribed);
    EXPECT_EQ(textNormalised(ws), c.normalised);
  }
  // Empty texts keep their places between the separators.
  EXPECT_EQ(textNormalised(std::vector<std::string>{"", "x", ""}), " x ");
  EXPECT_EQ(textNormalised(std::vector<std::string>{"", ""}), " ");
}

TEST(RangeSelection, CutsFromFirstStartToLastEnd) {
  using Ids = std::vector<std::string>;
  struct Case {
    const char* name;
    Ids ids;
    std::string start, end;
    std::optional<Ids> run;
  };
  // The run goes from the first start anchor to the last end anchor at or after it. In {"a", "x",
  // "a", "y"} with "a" for both, that is positions 0 to 2. When the end occurs only before the
  // start, as in {"b", "a", "x"}, there is no run.
  const Case cases[] = {
      {"empty list", {}, "a", "a", std::nullopt},
      {"no start", {"x", "b"}, "a", "b", std::nullopt},
      {"single anchor", {"x", "a", "y"}, "a", "a", Ids{"a"}},
      {"equal anchors twice", {"a", "x", "a", "y"}, "a", "a", Ids{"a", "x", "a"}},
      {"end only before start", {"b", "a", "x"}, "a", "b", std::nullopt},
      {"end twice after start", {"a", "b", "x", "b", "y"}, "a", "b", Ids{"a", "b", "x", "b"}},
      {"start twice", {"x", "a", "a", "b"}, "a", "b", Ids{"a", "a", "b"}},
      {"case differs", {"A", "b"}, "a", "b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The return type is spelled out because a lambda with a deduced type would return a copy of
    // the string.
    const auto run = range([](const std::string& s) -> const std::string& { return s; }, c.start,
                           c.end, c.ids);
    // Has to be an ASSERT: the comparison below dereferences c.run once run is known to hold a
    // value.
    ASSERT_EQ(run.has_value(), c.run.has_value());
    if (run) {
      EXPECT_EQ(Ids(run->begin(), run->end()), *c.run);
    }
  }
  const std::vector<WithId<int>> toks{{"t1", 1}, {"t2", 2}, {"t3", 3}};
  // The same selection keyed on the records' own identifiers; both end points belong to the
  // result, hence two tokens.
  const auto byId = rangeById("t2", "t3", toks);
  ASSERT_TRUE(byId.has_value());
  EXPECT_EQ(byId->size(), 2U);
  EXPECT_EQ(byId->front().val, 2);
}

}  // namespace
}  // namespace fendo::types
