// A project's own character classes of running text and punctuation.
#include "types/CustomAlphabet.h"

#include "utils/Show.h"

namespace fendo::types {

CustomAlphabet decodeCustomAlphabet(const utils::JsonCursor& cursor) {
  const utils::JsonObjectCursor object =
      cursor.asObject("Fendo.Types.CustomAlphabet.CustomAlphabet(CustomAlphabet)");
  // Both lists start absent and each is read on its own, so a configuration may give one without
  // the other.
  CustomAlphabet alphabet;
  alphabet.runningText = object.optional("runningText", utils::decodeString);
  alphabet.punctuation = object.optional("punctuation", utils::decodeString);
  return alphabet;
}

void showsPrec(std::string& out, int prec, const CustomAlphabet& alphabet) {
  // The labels are spelled by hand and follow the member order, so a renamed or added member
  // reaches this text only when it is edited here too.
  utils::RecordForm(out, prec, "CustomAlphabet")
      .field("runningText", alphabet.runningText)
      .field("punctuation", alphabet.punctuation);
}

std::string showCustomAlphabet(const CustomAlphabet& alphabet, int precedence) {
  std::string out;
  showsPrec(out, precedence, alphabet);
  return out;
}

}  // namespace fendo::types
