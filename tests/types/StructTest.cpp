// Tests of token structures: building, equality, mapping, folds, text form
// and deep nesting.
#include "types/Struct.h"

#include <gtest/gtest.h>

#include "types/AnnotationFold.h"
#include "types/TokenOps.h"
#include "utils/InternalError.h"

namespace fendo::types {
namespace {

using IS = Struct<int>;

// An anchor is the smallest leaf, an annotation and nothing more, which keeps the expected trees
// short.
IS anchor(int a) { return anchorTok(a); }
// The text serves as both transcript and reading; the normal form and the mark stay absent.
IS wordAt(int a, std::string text = "w") { return wordTok(a, W{text, text, {}, {}}); }

const Context hi{"hi", {}};

TEST(Struct, RangesOfChangesNeedAChild) {
  // An addition, a deletion and a paragraph each need at least one child and throw without one. An
  // XML range may be empty, as the next case shows.
  EXPECT_THROW((void)added<int>(std::nullopt, 1, {}), utils::InternalError);
  EXPECT_THROW((void)deleted<int>(std::nullopt, 1, {}), utils::InternalError);
  EXPECT_THROW((void)para<int>(std::nullopt, 1, {}), utils::InternalError);
  const Range<int> empty = xmlRange<int>(1, hi, {});
  EXPECT_TRUE(empty.children.empty());
  const Range<int> one = added<int>("h", 2, {anchor(3)});
  ASSERT_EQ(one.children.size(), 1U);
  EXPECT_EQ(one.attribution, std::optional<std::string>("h"));
}

TEST(Struct, TextFormsMatchTheDocumentedExamples) {
  const std::vector<IS> list{anchor(1), added<int>(std::nullopt, 2, {anchor(3)})};
  // A leaf shows as S and a range as R. Children that can't be empty show as the first one, :| and
  // a list of the rest, so a single child ends in ":| []".
  EXPECT_EQ(utils::show(list), "[S (AnchorTok 1),R (Added Nothing 2 (S (AnchorTok 3) :| []))]");

  const IS deletion = deleted<int>("x", 5, {para<int>(std::nullopt, 6, {anchor(7), anchor(8)})});
  EXPECT_EQ(utils::show(deletion),
            R"(R (Deleted (Just "x") 5 (R (Para Nothing 6 (S (AnchorTok 7) :| [S (AnchorTok 8)])) :| [])))");

  // An XML range shows its children as a plain list, because it may have none.
  const IS element =
      xmlRange<int>(4, hi, {anchor(9), added<int>(std::nullopt, 10, {anchor(12)})});
  // A raw literal ends at the first parenthesis followed by a quotation mark. The last parenthesis
  // on this line therefore closes the literal, and the text itself ends in a space before the next
  // piece joins on.
  EXPECT_EQ(utils::show(element),
            R"(R (XmlRange 4 (Context {contextName = "hi", contextAtts = fromList []}) )"
            R"([S (AnchorTok 9),R (Added Nothing 10 (S (AnchorTok 12) :| []))]))");

  struct Case {
    int prec;
    IS s;
    std::string expected;
  };
  // Precedence 11 adds parentheses around the whole structure and 10 does not. In the last row é
  // becomes \233 and needs \& before the digit 1; three children show as one before :| and two in
  // the list.
  const Case cases[] = {
      {10, anchor(1), "S (AnchorTok 1)"},
      {11, anchor(1), "(S (AnchorTok 1))"},
      {11, xmlRange<int>(1, hi, {}),
       R"((R (XmlRange 1 (Context {contextName = "hi", contextAtts = fromList []}) [])))"},
      {0, para<int>("a\"\n\u00E9" "1", 1, {anchor(2), anchor(3), anchor(4)}),
       R"(R (Para (Just "a\"\n\233\&1") 1 (S (AnchorTok 2) :| [S (AnchorTok 3),S (AnchorTok 4)])))"},
  };
  for (const auto& c : cases) {
    std::string out;
    showsPrec(out, c.prec, c.s);
    EXPECT_EQ(out, c.expected);
  }
  EXPECT_EQ(utils::show(std::vector<IS>{}), "[]");
}

TEST(Struct, NumberedStructuresShowTheirIdentifiersAndContexts) {
  // A numbered annotation shows as a pair of identifier and contexts, and the range and the word
  // inside it each carry their own.
  const IdStruct s = added<IdAnnotation>(
      std::nullopt, {"B-1", {hi}}, {wordTok(IdAnnotation{"B-1-2", {hi}}, W{"a", "a", {}, {}})});
  EXPECT_EQ(utils::show(s),
            R"(R (Added Nothing ("B-1",[Context {contextName = "hi", contextAtts = fromList []}]) )"
            R"((S (WordTok ("B-1-2",[Context {contextName = "hi", contextAtts = fromList []}]) )"
            R"((W {wtranscript = "a", wreading = "a", wnorm = Nothing, wmark = Nothing})) :| [])))");
}

TEST(Struct, EqualityIsStructural) {
  // These two list the same attributes in opposite order and must compare equal.
  const Context ab{"hi", {{"a", "1"}, {"b", "2"}}};
  const Context ba{"hi", {{"b", "2"}, {"a", "1"}}};
  struct Case {
    IS left;
    IS right;
    bool equal;
  };
  // An absent attribution differs from an empty one, and an addition differs from a deletion with
  // the same contents. Annotations, the number of children and the kind of node, leaf or range,
  // count as well.
  const Case cases[] = {
      {xmlRange<int>(1, ab, {anchor(2)}), xmlRange<int>(1, ba, {anchor(2)}), true},
      {xmlRange<int>(1, ab, {}), xmlRange<int>(1, ab, {}), true},
      {added<int>(std::nullopt, 1, {anchor(2)}), added<int>("", 1, {anchor(2)}), false},
      {added<int>(std::nullopt, 1, {anchor(2)}), deleted<int>(std::nullopt, 1, {anchor(2)}),
       false},
      {added<int>(std::nullopt, 1, {anchor(2)}), added<int>(std::nullopt, 1, {anchor(3)}), false},
      {xmlRange<int>(1, ab, {anchor(2)}), xmlRange<int>(1, ab, {anchor(2), anchor(3)}), false},
      {anchor(1), xmlRange<int>(1, ab, {}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utils::show(c.left) + " vs " + utils::show(c.right));
    EXPECT_EQ(c.left == c.right, c.equal);
    // Inequality is checked on its own so that the two operators can't drift apart.
    EXPECT_EQ(c.left != c.right, !c.equal);
  }
}

TEST(Struct, MappingKeepsShapeAndPayloads) {
  // The annotations 1 to 8 are numbered in document order, each range before its children, so a
  // list of them shows at once whether a walk keeps that order.
  const IS input = para<int>(
      "n", 1,
      {wordAt(2), xmlRange<int>(3, hi, {}), deleted<int>("h", 4, {pcTok(5, Pc{","})}),
       xmlRange<int>(6, hi, {todoTok(7, Todo{"c"}), xmlTok(8, Context{"pb", {}})})});
  const Struct<std::string> mapped =
      mapAnnotations([](int a) { return std::to_string(a * 10); }, input);
  EXPECT_EQ(annotationList(mapped),
            (std::vector<std::string>{"10", "20", "30", "40", "50", "60", "70", "80"}));
  // Dividing by 10 undoes the first mapping. Equality with the input then shows that shape, texts
  // and attributions survived both ways.
  EXPECT_EQ(mapAnnotations([](const std::string& a) { return std::stoi(a) / 10; }, mapped),
            input);
  EXPECT_EQ(mapAnnotations([](int a) { return a; }, input), input);
  // The callback takes its annotation as an rvalue, so it is given a temporary copy and the input
  // stays usable for the checks below.
  EXPECT_EQ(mapAnnotations([](int&& a) { return std::to_string(a * 10); }, IS(input)), mapped);
  EXPECT_EQ(mapAnnotations([](int a) { return std::to_string(a * 10); }, std::vector<IS>{input}),
            std::vector<Struct<std::string>>{mapped});
  const Struct<char> replaced = setAnnotations('x', input);
  EXPECT_EQ(annotationList(replaced), std::vector<char>(8, 'x'));
  EXPECT_EQ(replaced.range()->attribution, std::optional<std::string>("n"));
  // Child 2 is the deletion by "h"; replacing annotations must not touch who made a change.
  EXPECT_EQ(replaced.range()->children[2].range()->attribution, std::optional<std::string>("h"));
}

TEST(Struct, FoldsVisitAnnotationsInDocumentOrder) {
  // Added A(1) [word 2, XmlRange B(3) [word 4], punctuation 5]
  const IS s = added<int>(std::nullopt, 1,
                          {wordAt(2), xmlRange<int>(3, hi, {wordAt(4)}), pcTok(5, Pc{"."})});
  // Each step writes its own parentheses, so the resulting text records exactly how the fold was
  // nested.
  const auto pairUp = [](auto a, auto b) { return "f(" + a + "," + b + ")"; };
  const auto text = [](int a) { return std::to_string(a); };
  const Struct<std::string> named = mapAnnotations(text, s);
  EXPECT_EQ(annotationList(s), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(annotationCount(s), 5);
  EXPECT_FALSE(annotationsEmpty(s));
  // Without a start value the innermost pair is f(4,5) from the right and f(1,2) from the left;
  // with one, z joins 5 or 1 instead.
  EXPECT_EQ(foldAnnotationsRight1(pairUp, named), "f(1,f(2,f(3,f(4,5))))");
  EXPECT_EQ(foldAnnotationsLeft1(pairUp, named), "f(f(f(f(1,2),3),4),5)");
  EXPECT_EQ(foldAnnotationsLeft(pairUp, std::string("z"), named), "f(f(f(f(f(z,1),2),3),4),5)");
  EXPECT_EQ(foldAnnotationsRight(pairUp, std::string("z"), named), "f(1,f(2,f(3,f(4,f(5,z)))))");
  EXPECT_EQ(combineMappedAnnotations(text, std::string(), std::plus<>(), s), "12345");
  EXPECT_EQ(combineMappedAnnotationsStrict(text, std::string(), std::plus<>(), s), "12345");
  EXPECT_EQ(combineAnnotations(std::string(), std::plus<>(), named), "12345");
  EXPECT_EQ(annotationSum(s), 15);
  // The product is 1 * 2 * 3 * 4 * 5 = 120, with the annotations of both ranges included.
  EXPECT_EQ(annotationProduct(s), 120);
  EXPECT_EQ(greatestAnnotation(s), 5);
  EXPECT_EQ(leastAnnotation(s), 1);
  EXPECT_TRUE(containsAnnotation(4, s));
  EXPECT_FALSE(containsAnnotation(6, s));

  // Of equal extremes the first in document order wins.
  const Struct<std::pair<int, char>> tagged = xmlRange<std::pair<int, char>>(
      {9, 'r'}, hi, {anchorTok(std::pair{1, 'a'}), anchorTok(std::pair{9, 'b'}),
                     anchorTok(std::pair{1, 'c'})});
  // Only the number is compared, so the letter reveals which of two equals was picked: 'r' on the
  // range itself comes before 'b', and 'a' before 'c'.
  const auto byNumber = [](const auto& x, const auto& y) { return x.first < y.first; };
  EXPECT_EQ(greatestAnnotation(tagged, byNumber).second, 'r');
  EXPECT_EQ(leastAnnotation(tagged, byNumber).second, 'a');

  // Membership stops at the first annotation that holds.
  int comparisons = 0;
  struct Counted {
    int value;
    // The count is kept through a pointer because the comparison is const and copies of this
    // object must add to the same counter.
    int* count;
    bool operator==(int other) const {
      ++*count;
      return value == other;
    }
  };
  EXPECT_TRUE(containsAnnotation(Counted{1, &comparisons}, s));
  EXPECT_EQ(comparisons, 1);
  const Range<int> lone = xmlRange<int>(7, hi, {});
  EXPECT_EQ(annotationList(lone), std::vector<int>{7});
  // A range without children still gives its own annotation, and the start text "e" does not show
  // up in the result.
  EXPECT_EQ(combineMappedAnnotations(text, std::string("e"), std::plus<>(), lone), "7");
}

// The deepest nesting the parser lets through must not exhaust the stack in
// any walk, nor in copying, comparing or destroying.
TEST(Struct, DeepestAllowedNestingIsWalkedSafely) {
  using P = PreparedAnnotation;
  // The tree grows from the innermost word outwards in a loop, so building it takes no deep
  // recursion itself.
  Struct<P> s = wordTok(P{}, W{"w", "w", {}, {}});
  for (std::size_t depth = 0; depth < maxRangeDepth; ++depth) {
    // Moved in, not listed: an initializer list would copy the subtree.
    std::vector<Struct<P>> children;
    children.push_back(std::move(s));
    if (depth % 2 == 0) {
      children.push_back(pcTok(P{}, Pc{","}));
      // The assignment gives s a fresh value after it was moved from, ready to be the child of the
      // next level.
      s = added<P>(std::nullopt, P{}, std::move(children));
    } else {
      s = xmlRange<P>(P{}, hi, std::move(children));
    }
  }
  // The braces copy s, so it is still whole for the copy and the checks that follow.
  const std::vector<Struct<P>> list{s};
  const Struct<P> copy = s;
  EXPECT_EQ(copy, s);
  // One word, one annotation for each range and one comma for each even depth: with an even depth
  // of 4 that would be 1 + 4 + 2 = 7.
  EXPECT_EQ(annotationCount(s), static_cast<std::int64_t>(1 + maxRangeDepth + maxRangeDepth / 2));
  EXPECT_FALSE(utils::show(s).empty());
  // Only tokens are counted here, the word and the commas, so the ranges drop out of the sum.
  EXPECT_EQ(getIdToks(list).size(), 1 + maxRangeDepth / 2);
  const auto numbered = countedWithIdPrefix("A", list);
  // Here the ranges count again beside the tokens, as each of them can serve as an anchor.
  EXPECT_EQ(getAnchorRds(numbered.front()).size(), 1 + maxRangeDepth + maxRangeDepth / 2);
  EXPECT_EQ(removeAuthoredChanges(list).size(), 1U);
  EXPECT_EQ(getNormals(list).size(), 1U);
  const auto relabelled = mapAnnotations([](const P& a) { return a.first; }, list);
  EXPECT_EQ(relabelled.size(), 1U);
}

}  // namespace
}  // namespace fendo::types
