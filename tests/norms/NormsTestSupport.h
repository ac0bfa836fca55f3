// Helpers shared by the normalisation tests: rules, YAML values, captured
// logs and tables of located decoding failures.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "norms/NormRules.h"
#include "utils/Json.h"
#include "utils/Logging.h"
#include "utils/Yaml.h"

namespace fendo::norms::testing {

inline Rule rule(std::string normal, TextSet except = {}) {
  return Rule{std::move(normal), std::move(except)};
}

/// The value of a YAML text that must parse.
inline utils::JsonValue yaml(std::string_view text) {
  auto value = utils::parseYamlText(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? value.value() : utils::JsonValue();
}

/// A logger that writes into a string, at the given level.
struct CapturedLog {
  explicit CapturedLog(utils::LogLevel level) : logger(utils::LogMode::stdOut(), level, &out) {}
  std::string text() const { return out.str(); }
  std::ostringstream out;
  utils::Logger logger;
};

struct FailureCase {
  std::string text;
  std::string path;
  std::string message;
};

/// Each YAML text fails to decode, at the path and with the message given.
template <typename Decode>
void expectDecodeFailures(const std::vector<FailureCase>& cases, Decode&& decode) {
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto decoded = utils::decodeJsonLocated(yaml(c.text), decode);
    ASSERT_EQ(decoded.index(), 1U);
    EXPECT_EQ(std::get<1>(decoded).path, c.path);
    EXPECT_EQ(std::get<1>(decoded).message, c.message);
  }
}

}  // namespace fendo::norms::testing
