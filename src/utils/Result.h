// A value or the error text that explains why there is none: what Fendo's
// readers return instead of throwing.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "utils/InternalError.h"

namespace fendo::utils {

/// Either a value of T or an error text. T may itself be std::string: the two
/// alternatives are told apart by position, never by type.
template <typename T>
class [[nodiscard]] Result {
 public:
  [[nodiscard]] static Result success(T value) {
    return Result(std::in_place_index<0>, std::move(value));
  }
  [[nodiscard]] static Result failure(std::string error) {
    return Result(std::in_place_index<1>, std::move(error));
  }

  [[nodiscard]] bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  /// The value; asking a failure for it is a fault of the caller.
  [[nodiscard]] const T& value() const& { return std::get<0>(checked(true)); }
  [[nodiscard]] T& value() & { return std::get<0>(const_cast<Data&>(checked(true))); }
  [[nodiscard]] T&& value() && { return std::get<0>(std::move(const_cast<Data&>(checked(true)))); }

  /// The error text; asking a success for it is a fault of the caller.
  [[nodiscard]] const std::string& error() const { return std::get<1>(checked(false)); }

  bool operator==(const Result&) const = default;

 private:
  using Data = std::variant<T, std::string>;

  template <std::size_t I, typename U>
  Result(std::in_place_index_t<I> tag, U&& payload) : data_(tag, std::forward<U>(payload)) {}

  const Data& checked(bool wantValue) const {
    if (ok() != wantValue) {
      throw InternalError(wantValue ? "Result: value of a failure: " + std::get<1>(data_)
                                    : std::string("Result: error of a success"));
    }
    return data_;
  }

  Data data_;
};

}  // namespace fendo::utils
