// A project's own character classes of running text and punctuation.
#include "types/CustomAlphabet.h"

#include "utils/Text.h"

namespace fendo::types {

namespace {

std::string showOptionalChars(const std::optional<std::string>& chars) {
  return chars ? "Just " + utils::showText(*chars) : "Nothing";
}

}  // namespace

CustomAlphabet decodeCustomAlphabet(const utils::JsonCursor& cursor) {
  const utils::JsonObjectCursor object =
      cursor.asObject("Fendo.Types.CustomAlphabet.CustomAlphabet(CustomAlphabet)");
  CustomAlphabet alphabet;
  alphabet.runningText = object.optional("runningText", utils::decodeString);
  alphabet.punctuation = object.optional("punctuation", utils::decodeString);
  return alphabet;
}

std::string showCustomAlphabet(const CustomAlphabet& alphabet, int precedence) {
  std::string body = "CustomAlphabet {runningText = " + showOptionalChars(alphabet.runningText) +
                     ", punctuation = " + showOptionalChars(alphabet.punctuation) + "}";
  return precedence >= 11 ? "(" + body + ")" : body;
}

}  // namespace fendo::types
