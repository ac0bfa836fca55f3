// Exact shortest digits of floats and doubles with small unsigned big numbers.
#include "utils/FloatDigits.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace fendo::utils {

namespace {

// An unsigned integer of any size, little-endian in 32-bit limbs, with just
// the operations the digit generation needs.
class Big {
 public:
  explicit Big(std::uint64_t value) {
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
      value >>= 32;
    }
  }

  void mulSmall(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void mulPow10(int n) {
    for (; n >= 9; n -= 9) mulSmall(1'000'000'000);
    for (; n > 0; --n) mulSmall(10);
  }

  void shiftLeft(int bits) {
    if (limbs_.empty()) return;
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0);
    const int rest = bits % 32;
    if (rest == 0) return;
    std::uint32_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint32_t next = limb >> (32 - rest);
      limb = (limb << rest) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }

  void add(const Big& other) {
    if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t sum =
          std::uint64_t{limbs_[i]} + (i < other.limbs_.size() ? other.limbs_[i] : 0) + carry;
      limbs_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  /// Subtracts a value that is not greater than this one.
  void sub(const Big& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t diff = std::int64_t{limbs_[i]} - borrow -
                          (i < other.limbs_.size() ? std::int64_t{other.limbs_[i]} : 0);
      borrow = diff < 0 ? 1 : 0;
      if (diff < 0) diff += std::int64_t{1} << 32;
      limbs_[i] = static_cast<std::uint32_t>(diff);
    }
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  friend int compare(const Big& a, const Big& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

  friend Big operator+(Big a, const Big& b) {
    a.add(b);
    return a;
  }

 private:
  std::vector<std::uint32_t> limbs_;  // no leading zero limbs
};

Big pow2(int n) {
  Big b(1);
  b.shiftLeft(n);
  return b;
}

// x = f * 2^e with 0 < f < 2^precision, e >= minExp.
DecimalDigits freeFormat(std::uint64_t f, int e, int precision, int minExp, double approx) {
  const std::uint64_t hidden = std::uint64_t{1} << (precision - 1);
  // r/s is x; mUp/s and mDn/s are the half gaps to the neighbours, of which
  // the lower one is half as wide at a power of two.
  Big r(f), s(1), mUp(1), mDn(1);
  if (e >= 0) {
    const bool boundary = f == hidden;
    r.shiftLeft(e + (boundary ? 2 : 1));
    s = Big(boundary ? 4 : 2);
    mUp = pow2(boundary ? e + 1 : e);
    mDn = pow2(e);
  } else if (e > minExp && f == hidden) {
    r.shiftLeft(2);
    s = pow2(-e + 2);
    mUp = Big(2);
  } else {
    r.shiftLeft(1);
    s = pow2(-e + 1);
  }

  // k: the least power of ten not below the upper end of the interval. The
  // estimate from the logarithm is too small, never too large.
  int k = static_cast<int>(std::floor(std::log10(approx))) - 1;
  const auto scaledUpperEnd = [&](int n, Big& upper, Big& scale) {
    upper = r + mUp;
    scale = s;
    if (n >= 0) {
      scale.mulPow10(n);
    } else {
      upper.mulPow10(-n);
    }
  };
  for (Big upper(0), scale(0);; ++k) {
    scaledUpperEnd(k, upper, scale);
    if (compare(upper, scale) <= 0) break;
  }
  if (k >= 0) {
    s.mulPow10(k);
  } else {
    r.mulPow10(-k);
    mUp.mulPow10(-k);
    mDn.mulPow10(-k);
  }

  DecimalDigits out{{}, k};
  for (;;) {
    r.mulSmall(10);
    mUp.mulSmall(10);
    mDn.mulSmall(10);
    char digit = '0';
    while (compare(r, s) >= 0) {
      r.sub(s);
      ++digit;
    }
    const bool low = compare(r, mDn) < 0;
    const bool high = compare(r + mUp, s) > 0;
    if (!low && !high) {
      out.digits.push_back(digit);
      continue;
    }
    bool up = high;
    if (low && high) {
      Big twice = r;
      twice.mulSmall(2);
      up = compare(twice, s) >= 0;
    }
    out.digits.push_back(static_cast<char>(digit + (up ? 1 : 0)));
    return out;
  }
}

}  // namespace

DecimalDigits floatToDigits(float x) {
  const float a = std::fabs(x);
  if (a == 0) return {"0", 0};
  const auto bits = std::bit_cast<std::uint32_t>(a);
  const std::uint32_t biased = bits >> 23;
  const std::uint64_t fraction = bits & 0x7FFFFFu;
  if (biased == 0) return freeFormat(fraction, -149, 24, -149, a);
  return freeFormat(fraction | (1u << 23), static_cast<int>(biased) - 150, 24, -149, a);
}

DecimalDigits floatToDigits(double x) {
  const double a = std::fabs(x);
  if (a == 0) return {"0", 0};
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const auto biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return freeFormat(fraction, -1074, 53, -1074, a);
  return freeFormat(fraction | (std::uint64_t{1} << 52), biased - 1075, 53, -1074, a);
}

}  // namespace fendo::utils
