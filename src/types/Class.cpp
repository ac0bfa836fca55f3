// Implementations of the shared interfaces for plain texts and characters, and
// the text form of Context.
#include "types/Class.h"

#include "utils/Text.h"

namespace fendo::types {

std::optional<std::string> getNorm(const std::string& text) { return utils::toLower(text); }

std::string norm(char32_t c) {
  // No text can hold a surrogate; encodeUtf8 turns it into U+FFFD first.
  return utils::toLower(c);
}

void showsPrec(std::string& out, int prec, const Context& context) {
  utils::RecordForm(out, prec, "Context")
      .field("contextName", context.contextName)
      .field("contextAtts", context.contextAtts);
}

}  // namespace fendo::types
