// Tests of the model document: construction, lenses, folds and traversal in
// section order, and the text form.
#include "types/Model.h"

#include <gtest/gtest.h>

#include "utils/Result.h"

namespace fendo::types {
namespace {

using Text = std::string;

// Section i takes the name "name" + i, the id "s" + i and contents[i], so numbers({1, 2, 3}) ends
// with name2, s2 and 3. An empty list gives no sections but still the division's name, id and
// number.
Model<int> numbers(std::vector<int> contents) {
  std::vector<ModelSection<int>> sections;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    sections.push_back(mkModelSection("name" + std::to_string(i), "s" + std::to_string(i), contents[i]));
  }
  return mkModel("Division", "d1", std::optional<float>(1.5F), std::move(sections));
}

TEST(ModelTest, FoldsNestLikeTheirNames) {
  // Subtraction is neither associative nor commutative, so a fold that nested or ordered its steps
  // the wrong way would give another number.
  const auto minus = std::minus<>();
  const Model<int> model = numbers({1, 2, 3});
  // The right fold is 1 - (2 - (3 - 0)) = 2, and the left one below is ((0 - 1) - 2) - 3 = -6.
  EXPECT_EQ(foldr(minus, 0, model), 2);
  EXPECT_EQ(foldl(minus, 0, model), -6);
  // Without a start value the last element begins the right fold, 1 - (2 - 3) = 2, and the first
  // begins the left one, (1 - 2) - 3 = -4.
  EXPECT_EQ(foldr1(minus, model), 2);
  EXPECT_EQ(foldl1(minus, model), -4);
  EXPECT_EQ(sum(model), 6);
  EXPECT_EQ(product(model), 6);
  EXPECT_EQ(length(model), 3);
  EXPECT_TRUE(elem(2, model));

  const ModelSection<int> five = mkModelSection<int>("n", "s", 5);
  // A section is a container of one element: from the right 5 - 2 = 3, from the left 2 - 5 = -3.
  EXPECT_EQ(foldr(minus, 2, five), 3);
  EXPECT_EQ(foldl(minus, 2, five), -3);
  // With a single element there is nothing to combine, so the throwing function must not be
  // called.
  EXPECT_EQ(foldr1([](int, int) -> int { throw std::logic_error("called"); }, numbers({4})), 4);
  EXPECT_EQ(maximum(five), 5);
  EXPECT_FALSE(null(five));
}

TEST(ModelTest, EmptyModelHasNoElements) {
  const Model<int> empty = numbers({});
  EXPECT_TRUE(null(empty));
  EXPECT_EQ(length(empty), 0);
  // With no sections the start value comes back untouched; sum and product fall back to their
  // neutral values 0 and 1.
  EXPECT_EQ(foldr(std::minus<>(), 7, empty), 7);
  EXPECT_EQ(sum(empty), 0);
  EXPECT_EQ(product(empty), 1);
  EXPECT_FALSE(elem(0, empty));
  EXPECT_TRUE(foldMap([](int n) { return std::vector<int>{n}; }, empty).empty());
  // A maximum, or a fold without a start value, has no result to give for no elements, so both
  // throw.
  EXPECT_THROW((void)maximum(empty), utils::InternalError);
  EXPECT_THROW((void)foldl1(std::minus<>(), empty), utils::InternalError);

  // Mapping changes the content type from int to text, yet the division's fields are carried over
  // even when there is nothing to map.
  const auto mapped = fmap([](int n) { return std::to_string(n); }, empty);
  EXPECT_EQ(mapped.edDivision, "Division");
  EXPECT_EQ(mapped.edDivisionId, "d1");
  EXPECT_EQ(mapped.edDivisionNr, std::optional<float>(1.5F));
  EXPECT_TRUE(mapped.edTranscript.empty());

  // The callback would fail if called, so success shows that it is not reached without a section.
  const auto traversed = traverse([](int) { return utils::Result<int>::failure("never"); }, empty);
  ASSERT_TRUE(traversed.ok());
  EXPECT_EQ(traversed.value(), empty);
}

TEST(ModelTest, EmptyContentsAreStillElements) {
  using List = std::vector<int>;
  // Elements are counted by section, not by what a section contains: the first section's empty
  // list is one of two elements.
  const auto model = mkModel<List>("D", "d", std::nullopt,
                                   {mkModelSection<List>("a", "a", {}), mkModelSection<List>("b", "b", {1, 2})});
  EXPECT_FALSE(null(model));
  EXPECT_EQ(length(model), 2);
  EXPECT_TRUE(elem(List{}, model));
  // Folding joins the contents, {} and {1, 2} giving {1, 2}, while toList keeps them as two
  // separate lists.
  EXPECT_EQ(fold(model), (List{1, 2}));
  EXPECT_EQ(toList(model), (std::vector<List>{{}, {1, 2}}));
  EXPECT_EQ(maximum(mkModelSection<List>("a", "a", {})), List{});
}

TEST(ModelTest, TraversalRunsInSectionOrderAndKeepsNames) {
  std::vector<int> seen;
  const auto recorded = traverse(
      [&seen](int n) {
        seen.push_back(n);
        return utils::Result<Text>::success(std::to_string(n));
      },
      numbers({1, 2, 3}));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(recorded.ok());
  EXPECT_EQ(recorded.value().edTranscript[2].edSection, "name2");
  EXPECT_EQ(recorded.value().edTranscript[2].edSectionId, "s2");
  EXPECT_EQ(recorded.value().edTranscript[2].edContent, "3");

  seen.clear();
  // The failure at 2 ends the walk: 3 is never recorded, and the callback's message is passed on
  // as it is.
  const auto failed = traverse(
      [&seen](int n) {
        seen.push_back(n);
        return n == 2 ? utils::Result<int>::failure("two") : utils::Result<int>::success(n);
      },
      numbers({1, 2, 3}));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "two");
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));

  const auto replaced = replaceAll(Text("x"), numbers({1, 2}));
  EXPECT_EQ(replaced.edTranscript[1].edSectionId, "s1");
  EXPECT_EQ(toList(replaced), (std::vector<Text>{"x", "x"}));
}

TEST(ModelTest, LensesReplaceOneFieldAndNamesIdentifyRecords) {
  const Model<int> model = numbers({1, 2});
  // Setting gives a new model; the checks below compare the other fields with the source and see
  // that the source still has "d1".
  const Model<int> renamed = edDivisionId.set(model, Text("d2"));
  EXPECT_EQ(renamed.edDivisionId, "d2");
  EXPECT_EQ(renamed.edDivision, model.edDivision);
  EXPECT_EQ(renamed.edDivisionNr, model.edDivisionNr);
  EXPECT_EQ(renamed.edTranscript, model.edTranscript);
  EXPECT_EQ(model.edDivisionId, "d1");
  EXPECT_EQ(edTranscript.set(model, std::vector<ModelSection<int>>{}).edDivision, "Division");
  // The function is applied to the content alone: 2 * 2 = 4 under the unchanged name1 and s1.
  const auto doubled = edContent.over(model.edTranscript[1], [](int n) { return n * 2; });
  EXPECT_EQ(doubled, mkModelSection("name1", "s1", 4));
  EXPECT_EQ(getName(model), "Division");
  EXPECT_EQ(getId(model), "d1");
  EXPECT_EQ(getName(doubled), "name1");
  EXPECT_EQ(getId(doubled), "s1");
  EXPECT_EQ(*edDivisionNr.view(mkModel<int>("a", "b", 0.1F, {})), 0.1F);
}

TEST(ModelTest, TextFormShowsTheNumberInSinglePrecision) {
  using utils::show;
  struct Case {
    std::optional<float> number;
    std::string_view shown;
  };
  // Plain decimals are used from 0.1 up to, but not including, 10000000; outside that range an
  // exponent is used. A negative number is put in parentheses because it is the argument of Just.
  const std::vector<Case> cases = {
      {std::nullopt, "Nothing"},   {2.0F, "Just 2.0"},          {3.5F, "Just 3.5"},
      {0.1F, "Just 0.1"},          {-1.0F, "Just (-1.0)"},       {0.05F, "Just 5.0e-2"},
      {9999999.0F, "Just 9999999.0"}, {10000000.0F, "Just 1.0e7"}, {12345678.0F, "Just 1.2345678e7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(show(mkModel<int>("D", "d", c.number, {})),
              "Model {_edDivision = \"D\", _edDivisionId = \"d\", _edDivisionNr = " + std::string(c.shown) +
                  ", _edTranscript = []}");
  }

  // The character ä is written as \228. Before the digit 1 it needs the separator \&, or the digit
  // would read as part of the number; before x it needs none.
  const auto two = mkModel<Text>("D", "d", std::nullopt,
                                 {mkModelSection<Text>("a\"b", "x\ny", "c"), mkModelSection<Text>("ä1", "äx", "\\")});
  EXPECT_EQ(show(two),
            "Model {_edDivision = \"D\", _edDivisionId = \"d\", _edDivisionNr = Nothing, _edTranscript = "
            "[ModelSection {_edSection = \"a\\\"b\", _edSectionId = \"x\\ny\", _edContent = \"c\"},"
            "ModelSection {_edSection = \"\\228\\&1\", _edSectionId = \"\\228x\", _edContent = \"\\\\\"}]}");

  std::string out;
  // Parentheses appear at precedence 11 but not at 10. The text is cleared between the two calls
  // so that the second check sees its own output first.
  showsPrec(out, 11, mkModelSection<int>("n", "s", -3));
  EXPECT_EQ(out, "(ModelSection {_edSection = \"n\", _edSectionId = \"s\", _edContent = -3})");
  out.clear();
  showsPrec(out, 10, mkModelSection<int>("n", "s", 3));
  EXPECT_EQ(out.front(), 'M');
}

}  // namespace
}  // namespace fendo::types
