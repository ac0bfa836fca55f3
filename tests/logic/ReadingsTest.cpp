// Tests of findings to readings: the look-up of positions and the readings
// of every kind of finding, or the look-up message.
#include "logic/Readings.h"

#include <gtest/gtest.h>

#include "logic/CollationTestSupport.h"
#include "utils/InternalError.h"
#include "utils/Show.h"

namespace fendo::logic {
namespace {

using namespace testing;

// Positions are signed, so a negative one can be reported as it stands. When several are outside,
// the message names the first in the order given: {2, 9, -4} on five elements reports 9. Positions
// may repeat and need not ascend, and {3, 1, 3} gives "dbd".
TEST(Readings, LooksUpPositionsOrNamesTheFirstOneOutside) {
  const std::vector<std::string> five{"a", "b", "c", "d", "e"};
  struct Case {
    std::vector<std::int64_t> positions;
    std::size_t length;
    std::string expected;  // the elements joined, or the message
  };
  const Case cases[] = {
      {{0}, 1, "a"},
      {{3}, 3, "Invalid index 3 for list of length 3"},
      {{-1}, 4, "Invalid index -1 for list of length 4"},
      {{0}, 0, "Invalid index 0 for list of length 0"},
      {{}, 0, ""},
      {{2, 9, -4}, 5, "Invalid index 9 for list of length 5"},
      {{3, 1, 3}, 5, "dbd"},
  };
  for (const Case& c : cases) {
    // A view of the first `length` elements stands for a list of that length, so a row's length
    // must not exceed five.
    const std::span<const std::string> list(five.data(), c.length);
    SCOPED_TRACE(c.expected);
    const auto found = lookupIndices(list, c.positions);
    std::string text;
    if (found.ok()) {
      for (const std::string& s : found.value()) text += s;
    } else {
      text = found.error();
    }
    EXPECT_EQ(text, c.expected);
    // Rows with one position also go through the single look-up, which must give the same element
    // or the same message.
    if (c.positions.size() == 1) {
      const auto one = lookupIndex(c.positions[0], list);
      EXPECT_EQ(one.ok() ? one.value() : one.error(), c.expected);
    }
  }
}

/// "none", the message, or "from..to Kind w-1 w-2 {sigla}".
std::string render(const utils::Result<std::optional<Reading>>& result) {
  // The three outcomes stay distinct: a failed look-up gives its message, a finding without a
  // reading gives "none", and anything else is written out in full.
  if (!result.ok()) return result.error();
  if (!result.value()) return "none";
  const Reading& r = *result.value();
  // The names are picked by the numeric value of the kind, so their order must match the
  // enumerators of VariantContent::Kind.
  static constexpr std::string_view kinds[] = {"VarOmission", "VarAddition", "VarVariance",
                                               "VarTransposition"};
  std::string out =
      r.stFrom + ".." + r.stTo + " " + std::string(kinds[static_cast<int>(r.stValue.rdgText.kind)]);
  for (const IdWord& w : r.stValue.rdgText.items) out += " " + w.theId + "/" + w.val.wreading;
  out += " " + utils::show(r.stValue.rdgWits);
  return out;
}

// Identifier and reading are built from the same position but differ in form, as in "w1" and
// "ww1", so a swap of the two would show in the rendered text.
std::vector<IdWord> words(std::string_view prefix, std::size_t count) {
  std::vector<IdWord> out;
  for (std::size_t k = 0; k < count; ++k) {
    out.push_back(idWord(std::string(prefix) + std::to_string(k),
                         std::string(prefix) + "w" + std::to_string(k)));
  }
  return out;
}

TEST(Readings, TurnsFindingsIntoReadingsOrLookUpMessages) {
  struct Case {
    Finding finding;
    std::size_t modelLength;
    std::string expected;
  };
  // Anchors are the first and last listed positions, not the smallest and largest: {3, 1} gives
  // m3..m1. An addition has one position and uses it for both anchors. Position -1 stands for the
  // first model word, yet with an empty model the message still names -1. A congruence yields
  // nothing, and its positions, here outside both texts, raise no message.
  const Case cases[] = {
      {Congruence{99, -5}, 5, "none"},
      {Omission{{4}}, 5, R"(m4..m4 VarOmission fromList ["A"])"},
      {Omission{{3, 1}}, 5, R"(m3..m1 VarOmission fromList ["A"])"},
      {Omission{{2, 3, 4}}, 3, "Invalid index 4 for list of length 3"},
      {Addition{0, {1, 2}}, 5, R"(m0..m0 VarAddition w1/ww1 w2/ww2 fromList ["A"])"},
      // Words before every linked pair follow the first model word.
      {Addition{-1, {0, 1}}, 5, R"(m0..m0 VarAddition w0/ww0 w1/ww1 fromList ["A"])"},
      {Addition{-1, {0}}, 0, "Invalid index -1 for list of length 0"},
      {Addition{-2, {0}}, 5, "Invalid index -2 for list of length 5"},
      {Addition{4, {5}}, 5, "Invalid index 5 for list of length 5"},
      {Variance{{1, 2}, {3, 3}}, 5, R"(m1..m2 VarVariance w3/ww3 w3/ww3 fromList ["A"])"},
      {Variance{{1, 2}, {3, 7}}, 5, "Invalid index 7 for list of length 5"},
      {Variance{{9}, {9}}, 5, "Invalid index 9 for list of length 5"},
      {Transposition{{1, 2}, {4, 0}}, 5, R"(m1..m2 VarTransposition w4/ww4 w0/ww0 fromList ["A"])"},
  };
  // The witness has five words in each row while the model's length varies. In {4, {5}} the model
  // position is valid, so the message about index 5 comes from the witness.
  const std::vector<IdWord> witness = words("w", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::vector<IdWord> model = words("m", c.modelLength);
    EXPECT_EQ(render(findingToVariant(c.finding, model, witness, "A")), c.expected);
  }
  // Findings always name positions where they have lists: an empty list is
  // inconsistent data.
  EXPECT_THROW((void)findingToVariant(Variance{{1}, {}}, witness, witness, "A"),
               utils::InternalError);
  // An omission without positions has no word to anchor to. It throws, whereas a position outside
  // the text comes back as a message.
  EXPECT_THROW((void)findingToVariant(Omission{}, witness, witness, "A"), utils::InternalError);
}

}  // namespace
}  // namespace fendo::logic
