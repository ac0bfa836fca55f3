// The JSON value model under Fendo's YAML reader, and the located decoders
// that turn such values into records or into "Error in $...: ..." failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "utils/Result.h"

namespace fendo::utils {

// ---------------------------------------------------------------------------
// Values

enum class JsonKind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

/// The kind's name in messages: "Null", "Boolean", "Number", "String", "Array", "Object".
std::string_view jsonKindName(JsonKind kind);

/// A number kept as its decimal text, so nothing is rounded before a decoder
/// asks for a particular width.
class JsonNumber {
 public:
  /// From a decimal literal: [+-]digits[.[digits]][(e|E)[+-]digits]. Throws
  /// InternalError for any other text.
  explicit JsonNumber(std::string_view decimal);
  JsonNumber(std::int64_t value);  // NOLINT: numbers convert implicitly

  /// Canonical decimal text: no "+", no bare trailing ".".
  const std::string& text() const { return text_; }
  double toDouble() const;
  /// The nearest float (correctly rounded from the decimal text); ±infinity
  /// when too large, ±0 when too small.
  float toFloat() const;
  /// The value when it is a whole number that fits in 64 bits.
  std::optional<std::int64_t> toInt64() const;

  /// Numeric equality: 1, 1.0 and 10e-1 are equal.
  bool operator==(const JsonNumber& other) const;

 private:
  std::string text_;
};

/// An immutable JSON value. Arrays, objects and texts are shared between
/// copies, so a YAML alias costs no memory however often it is used.
class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  /// Keys in code-point (byte) order, the order in which maps are decoded.
  using Object = std::map<std::string, JsonValue, std::less<>>;

  JsonValue() = default;        // null
  JsonValue(std::nullptr_t) {}  // NOLINT
  explicit JsonValue(bool value) : data_(value) {}
  explicit JsonValue(JsonNumber value) : data_(std::move(value)) {}
  explicit JsonValue(std::string value)
      : data_(std::make_shared<const std::string>(std::move(value))) {}
  explicit JsonValue(const char* value) : JsonValue(std::string(value)) {}
  explicit JsonValue(Array value) : data_(std::make_shared<const Array>(std::move(value))) {}
  explicit JsonValue(Object value) : data_(std::make_shared<const Object>(std::move(value))) {}

  JsonKind kind() const { return static_cast<JsonKind>(data_.index()); }
  bool isNull() const { return kind() == JsonKind::Null; }

  // Access of the wrong kind is a fault in the caller: InternalError.
  bool asBool() const;
  const JsonNumber& asNumber() const;
  const std::string& asString() const;
  const Array& asArray() const;
  const Object& asObject() const;

  /// The member under `key` of an object; nullptr when absent or not an object.
  const JsonValue* find(std::string_view key) const;

  /// Compact JSON text, keys in map order.
  std::string dump() const;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  // Alternative order follows JsonKind.
  std::variant<std::monostate, bool, JsonNumber, std::shared_ptr<const std::string>,
               std::shared_ptr<const Array>, std::shared_ptr<const Object>>
      data_;
};

// ---------------------------------------------------------------------------
// Paths and failures

/// One step down from a value: an object key or an array position.
using JsonPathStep = std::variant<std::string, std::size_t>;

/// "$" followed by ".key" (key: a letter, then letters and digits), "['k\'ey']"
/// (any other key) or "[3]" for each step.
std::string renderJsonPath(std::span<const JsonPathStep> steps);

/// The message of a value of the wrong kind: "expected <expected>, but
/// encountered <kind>", behind "parsing <context> failed, " when a context is given.
std::string kindMismatchMessage(std::string_view context, std::string_view expected,
                                JsonKind found);
/// "key \"<key>\" not found", behind "parsing <context> failed, " when a context is given.
std::string missingKeyMessage(std::string_view context, std::string_view key);

/// A decoder failure: where (rendered path) and why.
struct JsonDecodeError {
  std::string path;
  std::string message;
  /// "Error in <path>: <message>".
  std::string text() const { return "Error in " + path + ": " + message; }
  bool operator==(const JsonDecodeError&) const = default;
};

/// Carries a decoder failure up to decodeJson or readFromYaml, which turn it
/// into a value; it never leaves those entries.
class JsonDecodeFailure : public std::exception {
 public:
  explicit JsonDecodeFailure(JsonDecodeError error) : error_(std::move(error)) {}
  const JsonDecodeError& error() const { return error_; }
  const char* what() const noexcept override { return error_.message.c_str(); }

 private:
  JsonDecodeError error_;
};

// ---------------------------------------------------------------------------
// Cursors: a value together with its path from the document root

class JsonObjectCursor;

/// A value and where it stands. Decoders take a `const JsonCursor&` and
/// either return their record or fail through one of the fail* calls (or one
/// of the as* tests), which end the whole decoding with a located message.
/// The root value must outlive every cursor into it.
class JsonCursor {
 public:
  explicit JsonCursor(const JsonValue& root) : value_(&root) {}

  const JsonValue& value() const { return *value_; }
  JsonKind kind() const { return value_->kind(); }
  bool isNull() const { return value_->isNull(); }
  /// The rendered path ("$.relPaths[0].model").
  std::string path() const;
  std::vector<JsonPathStep> steps() const;

  /// The cursor of `value`, standing one step below this one.
  JsonCursor child(std::string key, const JsonValue& value) const;
  JsonCursor child(std::size_t index, const JsonValue& value) const;

  /// Fails here with `message` as it stands.
  [[noreturn]] void fail(std::string message) const;
  /// Fails here with kindMismatchMessage(context, expected, kind()).
  [[noreturn]] void failKind(std::string_view expected, std::string_view context = {}) const;

  // Kind tests. With a context a mismatch reads "parsing <context> failed,
  // expected <Kind>, but encountered <kind>"; with an empty one the prefix is left out.
  JsonObjectCursor asObject(std::string_view context) const;
  const JsonValue::Array& asArray(std::string_view context = "[]") const;
  const std::string& asString(std::string_view context = "Text") const;
  const JsonNumber& asNumber(std::string_view context = {}) const;
  /// A Boolean; mismatch: "expected Bool, but encountered <kind>" (no context).
  bool asBool() const;

  /// A text that must be one of `tags`; gives its position in `tags`.
  /// Another text: "parsing <typeName> failed, expected one of the tags
  /// [\"A\",\"B\"], but found tag <quoted text>"; another kind:
  /// "parsing <typeName> failed, expected String, but encountered <kind>".
  std::size_t asTag(std::string_view typeName, std::span<const std::string_view> tags) const;

  /// Every element decoded in order, each at its position; the first failing
  /// element ends the decoding. Not an array: mismatch for "Array" under `context`.
  template <typename Decode>
  auto arrayOf(Decode&& decode, std::string_view context = "[]") const;

  /// Every member of an object decoded in ascending key order, each at its
  /// key. Not an object: mismatch for "Object" under `context`.
  template <typename Decode>
  auto mapOf(Decode&& decode, std::string_view context) const;

 private:
  struct Step;
  JsonCursor(const JsonValue* value, std::shared_ptr<const Step> path)
      : value_(value), path_(std::move(path)) {}

  const JsonValue* value_;
  std::shared_ptr<const Step> path_;  // null at the root
};

/// A cursor at an object: the member look-ups of record decoders.
class JsonObjectCursor {
 public:
  const JsonCursor& cursor() const { return cursor_; }
  const JsonValue::Object& members() const { return *members_; }

  /// The member's cursor, or nothing when the key is absent.
  std::optional<JsonCursor> member(std::string_view key) const;
  /// The member's cursor, or nothing when the key is absent or its value is null.
  std::optional<JsonCursor> optionalMember(std::string_view key) const;
  /// The member's cursor; an absent key fails at this object with
  /// missingKeyMessage(missingContext, key).
  JsonCursor requiredMember(std::string_view key, std::string_view missingContext = {}) const;

  /// decode(member) for a required key.
  template <typename Decode>
  auto required(std::string_view key, Decode&& decode, std::string_view missingContext = {}) const {
    return decode(requiredMember(key, missingContext));
  }
  /// decode(member), or nothing when the key is absent or null.
  template <typename Decode>
  auto optional(std::string_view key, Decode&& decode) const
      -> std::optional<std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>> {
    if (auto m = optionalMember(key)) return decode(*m);
    return std::nullopt;
  }
  /// decode(member), or `fallback` when the key is absent or null.
  template <typename Decode, typename T>
  auto optionalOr(std::string_view key, Decode&& decode, T fallback) const {
    using R = std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>;
    if (auto m = optionalMember(key)) return R(decode(*m));
    return R(std::move(fallback));
  }

 private:
  friend class JsonCursor;
  JsonObjectCursor(JsonCursor cursor, const JsonValue::Object& members)
      : cursor_(std::move(cursor)), members_(&members) {}

  JsonCursor cursor_;
  const JsonValue::Object* members_;
};

// Ready-made value decoders for the common leaves.

/// A text; mismatch under the context "Text" ("parsing Text failed, expected String, ...").
std::string decodeText(const JsonCursor& cursor);
/// A text; mismatch without context ("expected String, but encountered ...").
std::string decodeString(const JsonCursor& cursor);
/// A Boolean; mismatch "expected Bool, but encountered ...".
bool decodeBool(const JsonCursor& cursor);
/// A 32-bit float: a number (rounded to nearest), or the texts "+inf" and
/// "-inf"; null gives NaN; anything else fails with
/// "parsing Float failed, unexpected <kind>".
float decodeFloat(const JsonCursor& cursor);
/// A list of texts: mismatch "[]" for the list, "Text" for an element.
std::vector<std::string> decodeTextList(const JsonCursor& cursor);
/// A list of texts: mismatch "[]" for the list, no context for an element.
std::vector<std::string> decodeStringList(const JsonCursor& cursor);

/// Runs `decode` on the root of `value`; a failure becomes the error text
/// "Error in <path>: <message>".
template <typename Decode>
auto decodeJson(const JsonValue& value, Decode&& decode)
    -> Result<std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>>;

/// As decodeJson, with the failure as a located record.
template <typename Decode>
auto decodeJsonLocated(const JsonValue& value, Decode&& decode)
    -> std::variant<std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>,
                    JsonDecodeError>;

// ---------------------------------------------------------------------------
// Template definitions

template <typename Decode>
auto JsonCursor::arrayOf(Decode&& decode, std::string_view context) const {
  using T = std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>;
  const JsonValue::Array& items = asArray(context);
  std::vector<T> result;
  result.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) result.push_back(decode(child(i, items[i])));
  return result;
}

template <typename Decode>
auto JsonCursor::mapOf(Decode&& decode, std::string_view context) const {
  using T = std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>;
  const JsonObjectCursor object = asObject(context);
  std::map<std::string, T, std::less<>> result;
  for (const auto& [key, value] : object.members()) {
    result.emplace_hint(result.end(), key, decode(child(key, value)));
  }
  return result;
}

template <typename Decode>
auto decodeJsonLocated(const JsonValue& value, Decode&& decode)
    -> std::variant<std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>,
                    JsonDecodeError> {
  using T = std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>;
  try {
    return std::variant<T, JsonDecodeError>(std::in_place_index<0>, decode(JsonCursor(value)));
  } catch (const JsonDecodeFailure& failure) {
    return std::variant<T, JsonDecodeError>(std::in_place_index<1>, failure.error());
  }
}

template <typename Decode>
auto decodeJson(const JsonValue& value, Decode&& decode)
    -> Result<std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>> {
  using T = std::decay_t<decltype(decode(std::declval<const JsonCursor&>()))>;
  auto located = decodeJsonLocated(value, std::forward<Decode>(decode));
  if (located.index() == 0) return Result<T>::success(std::get<0>(std::move(located)));
  return Result<T>::failure(std::get<1>(located).text());
}

}  // namespace fendo::utils
