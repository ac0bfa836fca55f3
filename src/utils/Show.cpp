// The text form of texts, truth values and floating-point numbers.
#include "utils/Show.h"

#include <cmath>

#include "utils/Text.h"

namespace fendo::utils {

namespace {

// Negative numbers and -0.0 (but not NaN) are parenthesised above precedence 6.
template <typename F>
void showFloating(std::string& out, int prec, F value, const std::string& text) {
  const bool parens = prec > 6 && (value < 0 || (value == 0 && std::signbit(value)));
  if (parens) out += '(';
  out += text;
  if (parens) out += ')';
}

}  // namespace

void showsPrec(std::string& out, int, const std::string& text) {
  out += showText(text);
}

void showsPrec(std::string& out, int, bool value) {
  out += value ? "True" : "False";
}

void showsPrec(std::string& out, int prec, double value) {
  showFloating(out, prec, value, showDouble(value));
}

void showsPrec(std::string& out, int prec, float value) {
  showFloating(out, prec, value, showFloat(value));
}

}  // namespace fendo::utils
