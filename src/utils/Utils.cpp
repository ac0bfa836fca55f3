// Small text and time helpers, and Fendo's version and start banner.
#include "utils/Utils.h"

#include <iostream>

namespace fendo::utils {

std::string inSeconds(Clock::time_point earlier, Clock::time_point later) {
  // The divisors below assume nanosecond ticks; a clock with another tick would still compile
  // without this check and print wrong figures.
  static_assert(std::is_same_v<Clock::duration, std::chrono::nanoseconds>,
                "elapsed times are cut from nanosecond readings");
  // The magnitude is taken in unsigned arithmetic, which is exact for any two
  // readings: no overflow even for the extremes of the clock's range.
  const auto a = static_cast<std::uint64_t>(earlier.time_since_epoch().count());
  const auto b = static_cast<std::uint64_t>(later.time_since_epoch().count());
  const bool negative = later < earlier;
  // Unsigned wrap-around still yields the true distance when a count is negative: from -5 to 3, b
  // - a comes to 8.
  const std::uint64_t magnitude = negative ? a - b : b - a;

  constexpr std::uint64_t perSecond = 1'000'000'000;
  constexpr std::uint64_t perMilli = 1'000'000;
  const std::uint64_t millis = (magnitude % perSecond) / perMilli;

  std::string out = "Time elapsed: ";
  // The sign is decided before cutting, so one nanosecond backwards gives "-0.000s".
  if (negative) out += '-';
  out += std::to_string(magnitude / perSecond);
  out += '.';
  // Digits are written one by one to keep leading zeros: 7 milliseconds become "007", where
  // to_string would give "7".
  out += static_cast<char>('0' + millis / 100);
  out += static_cast<char>('0' + millis / 10 % 10);
  out += static_cast<char>('0' + millis % 10);
  out += 's';
  return out;
}

namespace {
std::string joinWith(std::string_view separator, const std::vector<std::string>& items) {
  // An empty list must leave here: size() - 1 would wrap around and front() has no element to
  // return.
  if (items.empty()) return {};
  std::size_t size = separator.size() * (items.size() - 1);
  for (const auto& item : items) size += item.size();
  std::string out;
  out.reserve(size);
  out += items.front();
  for (std::size_t i = 1; i < items.size(); ++i) {
    out += separator;
    out += items[i];
  }
  return out;
}
}  // namespace

std::string commaSeparated(const std::vector<std::string>& items) {
  return joinWith(", ", items);
}

std::string byLine(const std::vector<std::string>& items) {
  return joinWith("\n", items);
}

std::string padLeft(std::int64_t width, std::string_view text) {
  const auto length = static_cast<std::int64_t>(codePointCount(text));
  std::string out;
  // Comparing signed values lets a negative or too small width fall through, leaving the text
  // unpadded.
  if (width > length) {
    // Room is counted in bytes, the blanks in code points, as one character may take several
    // bytes.
    out.reserve(static_cast<std::size_t>(width - length) + text.size());
    out.append(static_cast<std::size_t>(width - length), ' ');
  }
  out += text;
  return out;
}

std::string fendoNameLine(std::string_view version) {
  // "Fendo" takes 5 columns and the padding 28, matching the 33-character rule; "1.10.2" gets 22
  // blanks. A version beyond 28 code points overruns it.
  return "Fendo" + padLeft(28, version);
}

const std::vector<std::string>& fendoPreamble() {
  // Built once, on the first call, so the returned reference stays valid for later callers.
  static const std::vector<std::string> lines = [] {
    const std::string rule(33, '=');
    return std::vector<std::string>{
        rule,
        fendoNameLine(fendoVersion),
        "Collation of witnesses to TEI XML",
        "Copyright (C) the Fendo contributors",
        rule,
    };
  }();
  return lines;
}

void printFendoPreamble(std::ostream& out) {
  for (const auto& line : fendoPreamble()) out << line << '\n';
}

void printFendoPreamble() {
  printFendoPreamble(std::cout);
}

}  // namespace fendo::utils
