// Framed text tables in which Fendo logs its counts: one count per label
// (print1D) and one count per pair of labels (print2D).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace fendo::utils {

// The frame. Rules are drawn with EN DASH (U+2013); each rule piece is its row
// piece with the blanks replaced by the dash.
inline constexpr std::string_view rowStart = "| ";
inline constexpr std::string_view cellSeparator = " | ";
inline constexpr std::string_view rowEnd = " |";
inline constexpr std::string_view ruleStart = "|\u2013";
inline constexpr std::string_view ruleJoint = "\u2013|\u2013";
inline constexpr std::string_view ruleEnd = "\u2013|";
/// `ruleStart` and 10 dashes: the rule over a label column of 10 characters.
inline constexpr std::string_view labelSegment =
    "|\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013";
/// The rule of the one-dimensional table: label column 10, value column 5.
inline constexpr std::string_view horLine =
    "|\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013\u2013"
    "|\u2013\u2013\u2013\u2013\u2013\u2013\u2013|";

/// Counts per label, rows in label order.
using Table1D = std::map<std::string, std::int64_t>;
/// Counts per (row label, column label).
using Table2D = std::map<std::pair<std::string, std::string>, std::int64_t>;

/// The table between two `horLine`s: labels right-aligned to 10 characters,
/// counts to 5, neither ever cut. No line feed after the last line.
[[nodiscard]] std::string print1D(const Table1D& table);

/// The full grid of row labels by column labels between rule lines, a header
/// of column labels cut to their last 4 characters, row labels cut to their
/// last 10, and 0 for missing pairs. No line feed after the last line.
[[nodiscard]] std::string print2D(const Table2D& table);

}  // namespace fendo::utils
