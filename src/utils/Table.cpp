// Framed text tables of counts.
#include "utils/Table.h"

#include <set>
#include <vector>

#include "utils/Text.h"
#include "utils/Utils.h"

namespace fendo::utils {

namespace {

// Lays out counts as framed text, building one string per line and joining them with byLine at the
// end. print1D turns each map entry straight into a row. print2D first gathers the distinct column
// and row labels, then builds the rules, the header and the rows from that one column list, so a
// column stands at the same place in all of them. The widths must agree with the dashes drawn in
// labelSegment, horLine and countSegment.
constexpr int labelWidth = 10;
constexpr int countWidth1D = 5;
constexpr int countWidth2D = 4;
// One dash per character of countWidth2D; change both together, or the rules no longer line up
// with the column separators.
constexpr std::string_view countSegment = "\u2013\u2013\u2013\u2013";

/// The last `n` code points of `text` (all of it when shorter); never splits one.
std::string_view lastCodePoints(std::string_view text, std::size_t n) {
  const std::size_t count = codePointCount(text);
  std::size_t pos = 0;
  // With "Chapter" and n = 4, 7 - 4 = 3 code points are skipped and "pter" is left. The comparison
  // keeps the unsigned subtraction from wrapping when the text is shorter than n.
  for (std::size_t skip = count > n ? count - n : 0; skip > 0; --skip) decodeUtf8(text, pos);
  return text.substr(pos);
}

/// Right-aligned in exactly `width` characters, keeping the end of a longer text.
std::string fitCell(std::string_view text, std::size_t width) {
  return padLeft(static_cast<std::int64_t>(width), lastCodePoints(text, width));
}

std::string row1D(const std::string& label, std::int64_t count) {
  std::string line(rowStart);
  line += padLeft(labelWidth, label);
  line += cellSeparator;
  line += padLeft(countWidth1D, showt(count));
  line += rowEnd;
  return line;
}

std::vector<std::string> columnLabels(const Table2D& table) {
  std::set<std::string> labels;
  // The same column label may occur under several rows; the set drops the repeats and gives the
  // columns a sorted order.
  for (const auto& entry : table) labels.insert(entry.first.second);
  return {labels.begin(), labels.end()};
}

std::vector<std::string> rowLabels(const Table2D& table) {
  // Keys are ordered by row label first, so equal row labels are adjacent.
  std::vector<std::string> labels;
  for (const auto& entry : table) {
    if (labels.empty() || labels.back() != entry.first.first) labels.push_back(entry.first.first);
  }
  return labels;
}

std::string headerLine(const std::vector<std::string>& columns) {
  std::string line(rowStart);
  line.append(labelWidth, ' ');
  for (const auto& column : columns) {
    line += cellSeparator;
    line += fitCell(column, countWidth2D);
  }
  line += rowEnd;
  return line;
}

std::string ruleLine(const std::vector<std::string>& columns) {
  std::string line(labelSegment);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    line += ruleJoint;
    line += countSegment;
  }
  line += ruleEnd;
  return line;
}

std::string countCell(const Table2D& table, const std::string& row, const std::string& column) {
  const auto it = table.find({row, column});
  // Padded but not passed through fitCell, which would drop the leading digits of a long count and
  // show another number.
  return padLeft(countWidth2D, it == table.end() ? "0" : showt(it->second));
}

std::string rowLine(const Table2D& table, const std::vector<std::string>& columns,
                    const std::string& row) {
  std::string line(rowStart);
  line += fitCell(row, labelWidth);
  for (const auto& column : columns) {
    line += cellSeparator;
    line += countCell(table, row, column);
  }
  line += rowEnd;
  return line;
}

}  // namespace

std::string print1D(const Table1D& table) {
  std::vector<std::string> lines;
  lines.reserve(table.size() + 2);
  lines.emplace_back(horLine);
  for (const auto& [label, count] : table) lines.push_back(row1D(label, count));
  lines.emplace_back(horLine);
  return byLine(lines);
}

std::string print2D(const Table2D& table) {
  const auto columns = columnLabels(table);
  const auto rows = rowLabels(table);
  const auto rule = ruleLine(columns);
  std::vector<std::string> lines;
  // Three rules and the header are added to the rows; an empty table consists of just these four
  // lines.
  lines.reserve(rows.size() + 4);
  lines.push_back(rule);
  lines.push_back(headerLine(columns));
  lines.push_back(rule);
  for (const auto& row : rows) lines.push_back(rowLine(table, columns, row));
  lines.push_back(rule);
  return byLine(lines);
}

}  // namespace fendo::utils
