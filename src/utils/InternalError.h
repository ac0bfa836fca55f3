// The one exception type of Fendo: inconsistent internal data or a failed
// write that ends the whole run; caught once, in main.
#pragma once

#include <stdexcept>
#include <string>

namespace fendo::utils {

class InternalError : public std::runtime_error {
 public:
  explicit InternalError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace fendo::utils
