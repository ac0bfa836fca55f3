// Tests of the framed text tables.
#include "utils/Table.h"

#include <gtest/gtest.h>

#include "utils/Text.h"
#include "utils/Utils.h"

namespace fendo::utils {
namespace {

// Writes the tables' EN DASH rules readably in the expected texts: '~' stands for it.
std::string dashes(std::string_view picture) {
  std::string out;
  // Going byte by byte is enough, because '~' is ASCII and never occurs inside a longer UTF-8
  // sequence; accented labels pass through unchanged.
  for (char c : picture) {
    if (c == '~')
      out += "\u2013";
    else
      out += c;
  }
  return out;
}

TEST(Table, FramePiecesMatchTheirRowPieces) {
  // The line has 3 bars and 19 dashes, 22 code points; at three bytes for each dash that makes 3 +
  // 57 = 60 bytes.
  EXPECT_EQ(codePointCount(horLine), 22u);
  EXPECT_EQ(horLine.size(), 60u);
  EXPECT_EQ(horLine, dashes("|~~~~~~~~~~~~|~~~~~~~|"));
  EXPECT_EQ(labelSegment, dashes("|~~~~~~~~~~~"));
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {rowStart, ruleStart}, {cellSeparator, ruleJoint}, {rowEnd, ruleEnd}};
  // Each rule piece must be its row piece with the blanks turned into dashes, or the bars of rules
  // and rows would no longer stand in line.
  for (const auto& [row, rule] : pairs) {
    SCOPED_TRACE(row);
    // The row pieces are ASCII, so their size in bytes is also their width; the rule pieces must
    // be counted in code points.
    EXPECT_EQ(codePointCount(rule), row.size());
    std::string blanked;
    for (char c : row) blanked += c == ' ' ? std::string("\u2013") : std::string(1, c);
    EXPECT_EQ(rule, blanked);
  }
}

// Rows are sorted by label in code point order, so capitals come before small letters and "A10"
// before "A2".
TEST(Table, Print1DRightAlignsLabelsAndCounts) {
  struct Case {
    std::string_view name;
    Table1D table;
    std::string_view picture;
  };
  // Labels are padded to 10 places and counts to 5. Longer ones push the frame out, as
  // "Witness-12345" does. A letter with a combining accent takes two places, so it gets 8 blanks
  // of padding where the single code point beside it gets 9. No line end follows the last rule.
  const Case cases[] = {
      {"empty",
       {},
       "|~~~~~~~~~~~~|~~~~~~~|\n"
       "|~~~~~~~~~~~~|~~~~~~~|"},
      {"label order",
       {{"B", 7}, {"A", 12}, {"a", 1304}},
       "|~~~~~~~~~~~~|~~~~~~~|\n"
       "|          A |    12 |\n"
       "|          B |     7 |\n"
       "|          a |  1304 |\n"
       "|~~~~~~~~~~~~|~~~~~~~|"},
      {"wide cells are never cut",
       {{"Witness-12345", 123456}, {"ABCDEFGHIJ", 1}, {"A", 0}, {"A10", -3}, {"A2", -1234}},
       "|~~~~~~~~~~~~|~~~~~~~|\n"
       "|          A |     0 |\n"
       "|        A10 |    -3 |\n"
       "|         A2 | -1234 |\n"
       "| ABCDEFGHIJ |     1 |\n"
       "| Witness-12345 | 123456 |\n"
       "|~~~~~~~~~~~~|~~~~~~~|"},
      {"widths count code points",
       {{"\xC3\x84", 1}, {"e\xCC\x81", 2}},
       "|~~~~~~~~~~~~|~~~~~~~|\n"
       "|         e\xCC\x81 |     2 |\n"
       "|          \xC3\x84 |     1 |\n"
       "|~~~~~~~~~~~~|~~~~~~~|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(print1D(c.table), dashes(c.picture));
  }
}

// Every row label meets every column label, and a pair that is not in the table shows 0. Unlike in
// the one-column table, long labels are cut from the front, to their last 10 code points in rows
// and last 4 in columns, while counts are never cut.
TEST(Table, Print2DFillsTheGridAndCutsLabels) {
  struct Case {
    std::string_view name;
    Table2D table;
    std::string_view picture;
  };
  // Sorting uses the whole label, before the cut: the row shown as "rger1-abcd" stands last
  // because its full label begins with U+00C4. An empty label is a label like any other and sorts
  // first. An empty table still has its heading row and all three rules.
  const Case cases[] = {
      {"empty",
       {},
       "|~~~~~~~~~~~~|\n"
       "|            |\n"
       "|~~~~~~~~~~~~|\n"
       "|~~~~~~~~~~~~|"},
      {"missing pairs show 0",
       {{{"A", "x"}, 3}, {{"A", "y"}, 12}, {{"B", "y"}, 7}},
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|\n"
       "|            |    x |    y |\n"
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|\n"
       "|          A |    3 |   12 |\n"
       "|          B |    0 |    7 |\n"
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|"},
      {"long row label and count",
       {{{"W1", "Add."}, 2}, {{"W1", "Om."}, 0}, {{"Witness-12345", "Om."}, 123456}},
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|\n"
       "|            | Add. |  Om. |\n"
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|\n"
       "|         W1 |    2 |    0 |\n"
       "| ness-12345 |    0 | 123456 |\n"
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|"},
      {"column labels in text order, cut to their last 4",
       {{{"r", "Paris1"}, 1}, {{"r", "B2"}, 1234}, {{"r", "A"}, -3}},
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|~~~~~~|\n"
       "|            |    A |   B2 | ris1 |\n"
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|~~~~~~|\n"
       "|          r |   -3 | 1234 |    1 |\n"
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|~~~~~~|"},
      {"variant types",
       {{{"W", "Om."}, 1}, {{"W", "Add."}, 2}, {{"W", "Var."}, 3}, {{"W", "Tr."}, 4}},
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|~~~~~~|~~~~~~|\n"
       "|            | Add. |  Om. |  Tr. | Var. |\n"
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|~~~~~~|~~~~~~|\n"
       "|          W |    2 |    1 |    4 |    3 |\n"
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|~~~~~~|~~~~~~|"},
      {"text order, code points, empty labels",
       {{{"A2", "9"}, 1},
        {{"A10", "10"}, 2},
        {{"", ""}, 3},
        {{"\xC3\x84rger1-abcd", "\xC3\x84rger1"}, 4},
        {{"\xC3\x84", "a"}, 5}},
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|~~~~~~|~~~~~~|~~~~~~|\n"
       "|            |      |   10 |    9 |    a | ger1 |\n"
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|~~~~~~|~~~~~~|~~~~~~|\n"
       "|            |    3 |    0 |    0 |    0 |    0 |\n"
       "|        A10 |    0 |    2 |    0 |    0 |    0 |\n"
       "|         A2 |    0 |    0 |    1 |    0 |    0 |\n"
       "|          \xC3\x84 |    0 |    0 |    0 |    5 |    0 |\n"
       "| rger1-abcd |    0 |    0 |    0 |    0 |    4 |\n"
       "|~~~~~~~~~~~~|~~~~~~|~~~~~~|~~~~~~|~~~~~~|~~~~~~|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(print2D(c.table), dashes(c.picture));
  }
}

}  // namespace
}  // namespace fendo::utils
