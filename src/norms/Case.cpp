// Case classes and case transfer.
#include "norms/Case.h"

#include <unicode/uchar.h>

#include <array>

#include "utils/Text.h"

namespace fendo::norms {

namespace {

// Sorts a word form into a case class by the upper-case code points it opens with, and rewrites
// another word in that class. applyCase asks caseOf about the original, then builds the target
// anew, whatever its own case was. Words are UTF-8 walked by byte offset, which the helpers move
// past each code point they read. The names below follow the order of the enumerators, because
// caseName indexes them by value.
constexpr std::array<std::string_view, 4> kCaseNames = {"AllLower", "FstUpper", "TwoUpper",
                                                        "AllUpper"};

bool isUpperAt(std::string_view word, std::size_t& pos) {
  const unsigned char byte = static_cast<unsigned char>(word[pos]);
  // A byte below 0x80 is a whole code point in UTF-8, so it needs no decoding.
  if (byte < 0x80) {
    ++pos;
    return byte >= 'A' && byte <= 'Z';
  }
  return utils::isUpper(utils::decodeUtf8(word, pos));
}

/// Appends the simple upper-case mapping of the code point at `pos`, one
/// code point for one, and advances past it.
void appendSimpleUpper(std::string& out, std::string_view word, std::size_t& pos) {
  const char32_t cp = utils::decodeUtf8(word, pos);
  utils::encodeUtf8(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(cp))));
}

}  // namespace

std::string_view caseName(Case c) {
  return kCaseNames[static_cast<std::size_t>(c)];
}

Case caseOf(std::string_view word) {
  std::size_t pos = 0;
  std::size_t run = 0;
  std::size_t afterRun = 0;
  while (pos < word.size()) {
    std::size_t next = pos;
    if (!isUpperAt(word, next)) break;
    ++run;
    pos = afterRun = next;
  }
  // Tells "Ab" (run 1, more follows: FstUpper) from "A" (run 1, nothing follows: AllUpper).
  const bool more = afterRun < word.size();
  switch (run) {
    case 0:
      return Case::AllLower;
    case 1:
      return more ? Case::FstUpper : Case::AllUpper;
    case 2:
      return more ? Case::TwoUpper : Case::AllUpper;
    default:
      return Case::AllUpper;
  }
}

std::string capitalise(std::string_view word) {
  std::string out;
  if (word.empty()) return out;
  out.reserve(word.size());
  std::size_t pos = 0;
  appendSimpleUpper(out, word, pos);
  out += utils::toLower(word.substr(pos));
  return out;
}

std::string applyCase(std::string_view original, std::string_view target) {
  switch (caseOf(original)) {
    case Case::AllLower:
      return utils::toLower(target);
    case Case::FstUpper:
      return capitalise(target);
    case Case::TwoUpper: {
      std::string out;
      if (target.empty()) return out;
      out.reserve(target.size());
      std::size_t pos = 0;
      appendSimpleUpper(out, target, pos);
      // For a target of one code point the rest is empty and capitalise adds nothing; "abc"
      // becomes "A" and then "Bc".
      out += capitalise(target.substr(pos));
      return out;
    }
    case Case::AllUpper:
      break;
  }
  return utils::toUpper(target);
}

}  // namespace fendo::norms
