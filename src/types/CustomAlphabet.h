// A project's own character classes of running text and punctuation, as the
// configuration file gives them to the transcription parser.
#pragma once

#include <optional>
#include <string>

#include "utils/Json.h"

namespace fendo::types {

/// Each list of characters (UTF-8, exactly as configured), when given,
/// replaces the parser's default class; an absent list keeps the default,
/// which an empty list does not.
struct CustomAlphabet {
  std::optional<std::string> runningText;
  std::optional<std::string> punctuation;

  bool operator==(const CustomAlphabet&) const = default;
};

/// Reads the `customAlphabets` object; a list that is absent or null stays absent.
[[nodiscard]] CustomAlphabet decodeCustomAlphabet(const utils::JsonCursor& cursor);

/// One-line text form, e.g. `CustomAlphabet {runningText = Nothing,
/// punctuation = Just ".,;"}`; enclosed in parentheses at precedence 11 and above.
void showsPrec(std::string& out, int prec, const CustomAlphabet& alphabet);
[[nodiscard]] std::string showCustomAlphabet(const CustomAlphabet& alphabet, int precedence = 0);

}  // namespace fendo::types
