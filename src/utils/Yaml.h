// Reading YAML and JSON input (files or texts) into JSON values, and through
// a decoder into records, with Fendo's error texts for every failure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "utils/Json.h"
#include "utils/Result.h"

namespace fendo::utils {

/// Most levels of nested mappings and sequences a document may have; deeper
/// input is refused rather than risking the stack of later recursive steps.
inline constexpr std::size_t kMaxYamlDepth = 1000;
/// Most values (plus text bytes) that aliases may add to a document, so that
/// a few lines of nested aliases cannot demand unbounded work downstream.
inline constexpr std::size_t kMaxYamlAliasExpansion = std::size_t{1} << 24;

/// Reads the file at `path` (used as given) into one value. A file without a
/// document gives null. On failure the error text, such as
/// InvalidYaml (Just (YamlException "Yaml file not found: x.yaml")), or for a
/// file that is there "Yaml file cannot be read: x.yaml (Permission denied)".
Result<JsonValue> readYamlValue(const std::string& path);

/// The same for a YAML or JSON text held in memory.
Result<JsonValue> parseYamlText(std::string_view text);

/// readYamlValue for a file already read: `content` is what readInputFile
/// gave for `path`, and a failure names the path as readYamlValue does.
Result<JsonValue> yamlValueOfFile(const std::string& path, const Result<std::string>& content);

/// The error text of a decoder failure: DecodingFailure "Error in $...: ...".
std::string decodingErrorText(const JsonDecodeError& error);

/// Decodes an already read value; a decoder failure gives decodingErrorText.
template <typename Decode>
auto decodeYamlValue(const JsonValue& value, Decode&& decode)
    -> Result<std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>> {
  using T = std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>;
  auto decoded = decodeJsonLocated(value, std::forward<Decode>(decode));
  if (decoded.index() == 1) return Result<T>::failure(decodingErrorText(std::get<1>(decoded)));
  return Result<T>::success(std::get<0>(std::move(decoded)));
}

/// decodeYamlValue for a value that may not have been read.
template <typename Decode>
auto decodeYamlResult(const Result<JsonValue>& value, Decode&& decode)
    -> Result<std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>> {
  using T = std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>;
  if (!value) return Result<T>::failure(value.error());
  return decodeYamlValue(value.value(), std::forward<Decode>(decode));
}

/// Reads a YAML or JSON file and decodes its value into a record; every
/// failure (file, syntax, document structure, decoding) is the error text.
template <typename Decode>
auto readFromYaml(const std::string& path, Decode&& decode) {
  return decodeYamlResult(readYamlValue(path), std::forward<Decode>(decode));
}

/// readFromYaml for a file already read (yamlValueOfFile).
template <typename Decode>
auto decodeYamlFile(const std::string& path, const Result<std::string>& content, Decode&& decode) {
  return decodeYamlResult(yamlValueOfFile(path, content), std::forward<Decode>(decode));
}

/// readFromYaml for a text held in memory.
template <typename Decode>
auto decodeYamlText(std::string_view text, Decode&& decode) {
  return decodeYamlResult(parseYamlText(text), std::forward<Decode>(decode));
}

}  // namespace fendo::utils
