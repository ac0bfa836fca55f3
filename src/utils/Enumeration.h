// Enumeration operations of field-less enumerations: positions, successor,
// predecessor and ranges produced on demand, with Fendo's fixed messages.
#pragma once

#include <concepts>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>

#include "utils/InternalError.h"

namespace fendo::utils {

/// Specialise for an enumeration whose members are numbered 0..last in
/// declaration order:
///   template <> struct EnumTraits<Case> {
///     static constexpr std::string_view name = "Case";
///     static constexpr std::int64_t last = 3;
///   };
template <typename E>
struct EnumTraits;

template <typename E>
concept Enumeration = std::is_enum_v<E> && requires {
  { EnumTraits<E>::name } -> std::convertible_to<std::string_view>;
  { EnumTraits<E>::last } -> std::convertible_to<std::int64_t>;
};

template <Enumeration E>
constexpr std::int64_t fromEnum(E member) noexcept {
  return static_cast<std::int64_t>(member);
}

/// The member at `position`; outside 0..last an internal error with the text
/// "toEnum{E}: tag (n) is outside of enumeration's range (0,last)".
template <Enumeration E>
E toEnum(std::int64_t position) {
  constexpr std::int64_t last = EnumTraits<E>::last;
  if (position < 0 || position > last) {
    throw InternalError("toEnum{" + std::string(EnumTraits<E>::name) + "}: tag (" +
                        std::to_string(position) + ") is outside of enumeration's range (0," +
                        std::to_string(last) + ")");
  }
  return static_cast<E>(position);
}

template <Enumeration E>
E succ(E member) {
  if (fromEnum(member) == EnumTraits<E>::last) {
    throw InternalError("succ{" + std::string(EnumTraits<E>::name) +
                        "}: tried to take `succ' of last tag in enumeration");
  }
  return static_cast<E>(fromEnum(member) + 1);
}

template <Enumeration E>
E pred(E member) {
  if (fromEnum(member) == 0) {
    throw InternalError("pred{" + std::string(EnumTraits<E>::name) +
                        "}: tried to take `pred' of first tag in enumeration");
  }
  return static_cast<E>(fromEnum(member) - 1);
}

/// The members at first, first + step, first + 2·step, ... up to the first
/// position beyond `bound` (above it for a step of 0 or more, below it for a
/// negative step). A step of 0 never ends: take a prefix of it.
template <Enumeration E>
class EnumRange : public std::ranges::view_interface<EnumRange<E>> {
 public:
  class Iterator {
   public:
    using value_type = E;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(std::int64_t position, std::int64_t step, std::int64_t bound)
        : position_(position), step_(step), bound_(bound) {}

    E operator*() const { return static_cast<E>(position_); }
    Iterator& operator++() {
      position_ += step_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator&) const = default;
    friend bool operator==(const Iterator& it, std::default_sentinel_t) {
      return it.step_ >= 0 ? it.position_ > it.bound_ : it.position_ < it.bound_;
    }

   private:
    // Positions stay within -last..2·last, so stepping never overflows.
    std::int64_t position_ = 0;
    std::int64_t step_ = 0;
    std::int64_t bound_ = -1;
  };

  EnumRange() = default;
  EnumRange(std::int64_t first, std::int64_t step, std::int64_t bound)
      : first_(first), step_(step), bound_(bound) {}

  Iterator begin() const { return Iterator(first_, step_, bound_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  std::int64_t first_ = 0;
  std::int64_t step_ = 1;
  std::int64_t bound_ = -1;
};

template <Enumeration E>
EnumRange<E> enumFromThenTo(E first, E then, E bound) {
  return EnumRange<E>(fromEnum(first), fromEnum(then) - fromEnum(first), fromEnum(bound));
}

template <Enumeration E>
EnumRange<E> enumFromThen(E first, E then) {
  const std::int64_t step = fromEnum(then) - fromEnum(first);
  return EnumRange<E>(fromEnum(first), step, step >= 0 ? EnumTraits<E>::last : 0);
}

template <Enumeration E>
EnumRange<E> enumFromTo(E first, E bound) {
  return EnumRange<E>(fromEnum(first), 1, fromEnum(bound));
}

template <Enumeration E>
EnumRange<E> enumFrom(E first) {
  return EnumRange<E>(fromEnum(first), 1, EnumTraits<E>::last);
}

}  // namespace fendo::utils
