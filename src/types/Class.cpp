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
  const bool parens = prec >= 11;
  if (parens) out.push_back('(');
  out += "Context {contextName = ";
  out += utils::showText(context.contextName);
  out += ", contextAtts = fromList [";
  bool first = true;
  for (const auto& [name, value] : context.contextAtts) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('(');
    out += utils::showText(name);
    out.push_back(',');
    out += utils::showText(value);
    out.push_back(')');
  }
  out += "]}";
  if (parens) out.push_back(')');
}

}  // namespace fendo::types
