// The shortest decimal digits that identify a binary floating-point value,
// generated exactly (free-format digit generation of Burger and Dybvig).
#pragma once

#include <string>

namespace fendo::utils {

/// Digits d1..dn and exponent e of a value x written 0.d1..dn * 10^e.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;

  friend bool operator==(const DecimalDigits&, const DecimalDigits&) = default;
};

/// The fewest digits whose value lies strictly inside the interval of reals
/// that round to |x|; the last digit is the nearer candidate, a tie going up.
/// Zero gives "0" with exponent 0. `x` must be finite.
[[nodiscard]] DecimalDigits floatToDigits(float x);
[[nodiscard]] DecimalDigits floatToDigits(double x);

}  // namespace fendo::utils
