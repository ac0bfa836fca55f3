// The JSON value model and the located decoders.
#include "utils/Json.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "utils/InternalError.h"
#include "utils/Text.h"

namespace fendo::utils {

// ---------------------------------------------------------------------------
// Numbers

namespace {

// Unlike std::isdigit, this comparison is independent of the locale and defined for negative char
// values, so raw UTF-8 bytes may be passed.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

/// A decimal literal split into sign, significant digits (no leading or
/// trailing zeros; empty for zero) and the power of ten of the last digit.
struct Decomposed {
  bool negative = false;
  std::string digits;
  // Counted for the digits read as a whole number: "12.50" becomes digits "125" and exponent -1.
  long long exponent = 0;
  // Member-wise equality is numeric equality because decompose gives different spellings of a
  // number, such as 100 and 1e2, the same digits and exponent.
  bool operator==(const Decomposed&) const = default;
};

// Exponents beyond this are all the same to every width Fendo converts to.
constexpr long long kExponentLimit = 1'000'000'000'000LL;

// Expects text already checked by a JsonNumber constructor and validates nothing itself.
// "-0.0120e3" is collected as digits "120" with four fraction digits, so the exponent is 3 - 4 =
// -1; moving the trailing zero into the exponent leaves "12" with exponent 0, that is -12.
Decomposed decompose(std::string_view text) {
  Decomposed d;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') d.negative = true, ++i;
  long long fractionDigits = 0;
  bool inFraction = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      inFraction = true;
      continue;
    }
    // Counted before the leading-zero test below, because skipped zeros after the point still
    // shift the value: "0.05" keeps the single digit "5" but needs exponent -2.
    if (inFraction) ++fractionDigits;
    if (text[i] == '0' && d.digits.empty()) continue;
    d.digits.push_back(text[i]);
  }
  long long exponent = 0;
  if (i < text.size()) {
    ++i;
    bool negativeExponent = false;
    // A "+" needs no handling here, since the JsonNumber constructor drops it; it also makes sure
    // that at least one digit follows.
    if (text[i] == '-') negativeExponent = true, ++i;
    for (; i < text.size(); ++i) {
      // Clamping at every digit keeps the multiplication within long long however many exponent
      // digits the input has.
      exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentLimit);
    }
    if (negativeExponent) exponent = -exponent;
  }
  d.exponent = exponent - fractionDigits;
  while (!d.digits.empty() && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exponent;
  }
  // Zero loses its sign and exponent, so "-0", "0.00" and "0e5" all compare equal.
  if (d.digits.empty()) d = Decomposed{};
  return d;
}

// Created on first use and kept for the life of the process. It makes the conversions below read
// "." as the decimal separator even where the process locale uses a comma.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

}  // namespace

// Checks the literal from left to right while building the canonical text, so the other methods
// can rely on text_ being well formed. "+007.e+05" becomes "7e05": the plus signs, the leading
// zeros and the bare point go, while zeros in the exponent stay, as JSON permits them.
JsonNumber::JsonNumber(std::string_view decimal) {
  // [+-]digits[.[digits]][(e|E)[+-]digits]
  std::size_t i = 0;
  // Gives the index just past the run of digits starting at `from`; a result equal to `from` means
  // that there is no digit.
  const auto digitsFrom = [&](std::size_t from) {
    std::size_t j = from;
    while (j < decimal.size() && isDigit(decimal[j])) ++j;
    return j;
  };
  if (i < decimal.size() && (decimal[i] == '+' || decimal[i] == '-')) {
    if (decimal[i] == '-') text_.push_back('-');
    ++i;
  }
  std::size_t end = digitsFrom(i);
  // At least one digit must precede the point, so ".5" and an empty text are rejected.
  if (end == i) throw InternalError("JsonNumber: not a decimal number: " + std::string(decimal));
  // JSON allows no leading zeros; they carry no value.
  std::size_t first = i;
  while (first + 1 < end && decimal[first] == '0') ++first;
  // The loop above stops one digit before the end, so "000" still leaves "0".
  text_.append(decimal.substr(first, end - first));
  i = end;
  if (i < decimal.size() && decimal[i] == '.') {
    end = digitsFrom(i + 1);
    // The point is copied together with its digits or not at all, since "5." is not valid JSON.
    if (end > i + 1) text_.append(decimal.substr(i, end - i));
    i = end;
  }
  if (i < decimal.size() && (decimal[i] == 'e' || decimal[i] == 'E')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < decimal.size() && (decimal[j] == '+' || decimal[j] == '-')) {
      if (decimal[j] == '-') exponent.push_back('-');
      ++j;
    }
    end = digitsFrom(j);
    if (end == j) throw InternalError("JsonNumber: not a decimal number: " + std::string(decimal));
    exponent.append(decimal.substr(j, end - j));
    text_ += exponent;
    i = end;
  }
  // Anything left over makes the literal invalid, for example the second point in "1.2.3" or a
  // trailing space.
  if (i != decimal.size()) {
    throw InternalError("JsonNumber: not a decimal number: " + std::string(decimal));
  }
}

JsonNumber::JsonNumber(std::int64_t value) : text_(std::to_string(value)) {}

double JsonNumber::toDouble() const {
  return strtod_l(text_.c_str(), nullptr, cLocale());
}

float JsonNumber::toFloat() const {
  return strtof_l(text_.c_str(), nullptr, cLocale());
}

// Works on the decimal digits rather than through a double, which could not hold every 64-bit
// integer exactly. "1500e-2" gives 15, while "1.50" gives nothing.
std::optional<std::int64_t> JsonNumber::toInt64() const {
  const Decomposed d = decompose(text_);
  // Zero has no digits, and from_chars would reject the empty text built from it.
  if (d.digits.empty()) return 0;
  // With trailing zeros stripped, a negative exponent proves a fractional part. The limit of 19
  // digits is the length of the largest int64, and it also bounds the zeros appended below, so
  // "1e999999999" does not build a huge string.
  if (d.exponent < 0 || static_cast<long long>(d.digits.size()) + d.exponent > 19) {
    return std::nullopt;
  }
  std::string whole = d.negative ? "-" : "";
  whole += d.digits;
  whole.append(static_cast<std::size_t>(d.exponent), '0');
  std::int64_t value = 0;
  // Numbers of 19 digits can still be too large, which from_chars reports as an error. The sign is
  // part of the text, so -9223372036854775808 is accepted and 9223372036854775808 is not.
  const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
  if (error != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
  return value;
}

// Identical texts skip the decomposition; others are compared by value, which involves no
// rounding.
bool JsonNumber::operator==(const JsonNumber& other) const {
  return text_ == other.text_ || decompose(text_) == decompose(other.text_);
}

// ---------------------------------------------------------------------------
// Values

std::string_view jsonKindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::Null:
      return "Null";
    case JsonKind::Boolean:
      return "Boolean";
    case JsonKind::Number:
      return "Number";
    case JsonKind::String:
      return "String";
    case JsonKind::Array:
      return "Array";
    case JsonKind::Object:
      return "Object";
  }
  return "Null";
}

namespace {

// Being noreturn, it lets each accessor below go straight on to std::get once the kind matches.
[[noreturn]] void wrongAccess(JsonKind wanted, JsonKind found) {
  throw InternalError("JSON value of kind " + std::string(jsonKindName(found)) + " used as " +
                      std::string(jsonKindName(wanted)));
}

}  // namespace

bool JsonValue::asBool() const {
  if (kind() != JsonKind::Boolean) wrongAccess(JsonKind::Boolean, kind());
  return std::get<bool>(data_);
}

const JsonNumber& JsonValue::asNumber() const {
  if (kind() != JsonKind::Number) wrongAccess(JsonKind::Number, kind());
  return std::get<JsonNumber>(data_);
}

// The reference points into the shared text and stays valid while some JsonValue still holds that
// text.
const std::string& JsonValue::asString() const {
  if (kind() != JsonKind::String) wrongAccess(JsonKind::String, kind());
  return *std::get<std::shared_ptr<const std::string>>(data_);
}

const JsonValue::Array& JsonValue::asArray() const {
  if (kind() != JsonKind::Array) wrongAccess(JsonKind::Array, kind());
  return *std::get<std::shared_ptr<const Array>>(data_);
}

const JsonValue::Object& JsonValue::asObject() const {
  if (kind() != JsonKind::Object) wrongAccess(JsonKind::Object, kind());
  return *std::get<std::shared_ptr<const Object>>(data_);
}

const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind() != JsonKind::Object) return nullptr;
  const Object& members = asObject();
  // The map's transparent comparator takes the string_view directly, without building a
  // std::string for the key.
  const auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

namespace {

// Only '"', '\\', LF, CR and tab have short escapes; every other control
// character is written as \u00xx (the outside collation tool's input relies on it).
void dumpString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the
    // control-character test below; as unsigned values they are copied through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// Appends to one shared buffer and recurses once per nesting level, so stack use grows with the
// depth of the value.
void dumpValue(std::string& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Null:
      out += "null";
      break;
    case JsonKind::Boolean:
      out += value.asBool() ? "true" : "false";
      break;
    case JsonKind::Number:
      // The stored text is written as it is, so 1.10 stays "1.10" and no precision is lost.
      out += value.asNumber().text();
      break;
    case JsonKind::String:
      dumpString(out, value.asString());
      break;
    case JsonKind::Array: {
      out.push_back('[');
      bool first = true;
      for (const JsonValue& item : value.asArray()) {
        if (!first) out.push_back(',');
        first = false;
        dumpValue(out, item);
      }
      out.push_back(']');
      break;
    }
    case JsonKind::Object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : value.asObject()) {
        if (!first) out.push_back(',');
        first = false;
        dumpString(out, key);
        out.push_back(':');
        dumpValue(out, item);
      }
      out.push_back('}');
      break;
    }
  }
}

}  // namespace

std::string JsonValue::dump() const {
  std::string out;
  dumpValue(out, *this);
  return out;
}

// Deep comparison: the array and object cases come back here for each element compared. Numbers
// compare by value, so [1] equals [1.0] although their dumps differ.
bool operator==(const JsonValue& a, const JsonValue& b) {
  // Must come first, since the accessors below throw when b is of another kind than a.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonKind::Null:
      return true;
    case JsonKind::Boolean:
      return a.asBool() == b.asBool();
    case JsonKind::Number:
      return a.asNumber() == b.asNumber();
    case JsonKind::String:
      return a.asString() == b.asString();
    case JsonKind::Array:
      return a.asArray() == b.asArray();
    case JsonKind::Object:
      return a.asObject() == b.asObject();
  }
  return false;
}

// ---------------------------------------------------------------------------
// Paths and messages

namespace {

// Chooses between the ".key" and "['key']" forms in renderJsonPath. It tests decoded code points
// rather than bytes, so letters outside ASCII can count; an empty key or one such as "2nd" takes
// the quoted form.
bool isIdentifierKey(std::string_view key) {
  if (key.empty()) return false;
  std::size_t pos = 0;
  if (!isLetter(decodeUtf8(key, pos))) return false;
  while (pos < key.size()) {
    if (!isAlphaNum(decodeUtf8(key, pos))) return false;
  }
  return true;
}

std::string contextPrefix(std::string_view context) {
  if (context.empty()) return {};
  return "parsing " + std::string(context) + " failed, ";
}

}  // namespace

// Expects the steps from the root downwards: "a", 3, "k'y" renders as $.a[3]['k\'y'].
std::string renderJsonPath(std::span<const JsonPathStep> steps) {
  std::string out = "$";
  for (const JsonPathStep& step : steps) {
    if (const auto* index = std::get_if<std::size_t>(&step)) {
      out += '[' + std::to_string(*index) + ']';
      continue;
    }
    const std::string& key = std::get<std::string>(step);
    if (isIdentifierKey(key)) {
      out += '.' + key;
      continue;
    }
    out += "['";
    for (const char c : key) {
      if (c == '\'' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out += "']";
  }
  return out;
}

std::string kindMismatchMessage(std::string_view context, std::string_view expected,
                                JsonKind found) {
  return contextPrefix(context) + "expected " + std::string(expected) + ", but encountered " +
         std::string(jsonKindName(found));
}

std::string missingKeyMessage(std::string_view context, std::string_view key) {
  return contextPrefix(context) + "key " + showText(key) + " not found";
}

// ---------------------------------------------------------------------------
// Cursors

struct JsonCursor::Step {
  // Steps are immutable and link upwards, so sibling cursors share their ancestors' chain, and a
  // step keeps that chain alive after the parent cursor is gone.
  std::shared_ptr<const Step> parent;
  JsonPathStep step;
};

std::vector<JsonPathStep> JsonCursor::steps() const {
  std::vector<JsonPathStep> result;
  // The chain runs from the leaf to the root, hence the reversal afterwards.
  for (const Step* s = path_.get(); s != nullptr; s = s->parent.get()) result.push_back(s->step);
  std::reverse(result.begin(), result.end());
  return result;
}

std::string JsonCursor::path() const {
  return renderJsonPath(steps());
}

// Stores the address of `value` without checking that it really stands under `key`, so the caller
// must pass a member of the living document and not a temporary.
JsonCursor JsonCursor::child(std::string key, const JsonValue& value) const {
  return JsonCursor(&value, std::make_shared<const Step>(Step{path_, std::move(key)}));
}

JsonCursor JsonCursor::child(std::size_t index, const JsonValue& value) const {
  return JsonCursor(&value, std::make_shared<const Step>(Step{path_, index}));
}

void JsonCursor::fail(std::string message) const {
  // The path is rendered here, at the moment of failure; successful decoding pays just for the
  // linked steps.
  throw JsonDecodeFailure(JsonDecodeError{path(), std::move(message)});
}

void JsonCursor::failKind(std::string_view expected, std::string_view context) const {
  fail(kindMismatchMessage(context, expected, kind()));
}

JsonObjectCursor JsonCursor::asObject(std::string_view context) const {
  if (kind() != JsonKind::Object) failKind("Object", context);
  return JsonObjectCursor(*this, value_->asObject());
}

const JsonValue::Array& JsonCursor::asArray(std::string_view context) const {
  if (kind() != JsonKind::Array) failKind("Array", context);
  return value_->asArray();
}

const std::string& JsonCursor::asString(std::string_view context) const {
  if (kind() != JsonKind::String) failKind("String", context);
  return value_->asString();
}

const JsonNumber& JsonCursor::asNumber(std::string_view context) const {
  if (kind() != JsonKind::Number) failKind("Number", context);
  return value_->asNumber();
}

bool JsonCursor::asBool() const {
  if (kind() != JsonKind::Boolean) failKind("Bool");
  return value_->asBool();
}

// The result is an index, so the order of `tags` is part of the caller's contract; with duplicates
// the first one wins.
std::size_t JsonCursor::asTag(std::string_view typeName,
                              std::span<const std::string_view> tags) const {
  const std::string& text = asString(typeName);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i] == text) return i;
  }
  std::string message = contextPrefix(typeName) + "expected one of the tags [";
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) message.push_back(',');
    message += showText(tags[i]);
  }
  message += "], but found tag " + showText(text);
  fail(std::move(message));
}

std::optional<JsonCursor> JsonObjectCursor::member(std::string_view key) const {
  const auto it = members_->find(key);
  if (it == members_->end()) return std::nullopt;
  // A member whose value is null still gets a cursor here; optionalMember is the look-up that
  // treats null as absent.
  return cursor_.child(it->first, it->second);
}

std::optional<JsonCursor> JsonObjectCursor::optionalMember(std::string_view key) const {
  auto found = member(key);
  if (found && found->isNull()) return std::nullopt;
  return found;
}

// A null member counts as present, so the decoder sees it and reports a kind mismatch, or accepts
// it as decodeFloat does.
JsonCursor JsonObjectCursor::requiredMember(std::string_view key,
                                            std::string_view missingContext) const {
  auto found = member(key);
  // Fails at the object, since the absent member has no place of its own: without "b" in $.a the
  // path reads "$.a", not "$.a.b".
  if (!found) cursor_.fail(missingKeyMessage(missingContext, key));
  return *std::move(found);
}

// ---------------------------------------------------------------------------
// Leaf decoders

std::string decodeText(const JsonCursor& cursor) {
  return cursor.asString("Text");
}

std::string decodeString(const JsonCursor& cursor) {
  // The explicit empty context is needed, because asString would otherwise fall back to "Text" and
  // the message would gain a prefix.
  return cursor.asString({});
}

bool decodeBool(const JsonCursor& cursor) {
  return cursor.asBool();
}

float decodeFloat(const JsonCursor& cursor) {
  switch (cursor.kind()) {
    case JsonKind::Number:
      return cursor.value().asNumber().toFloat();
    case JsonKind::Null:
      return std::numeric_limits<float>::quiet_NaN();
    case JsonKind::String: {
      const std::string& text = cursor.value().asString();
      // The spelling must match exactly; "inf" without a sign falls through to the failure below.
      if (text == "+inf") return std::numeric_limits<float>::infinity();
      if (text == "-inf") return -std::numeric_limits<float>::infinity();
      break;
    }
    default:
      break;
  }
  // Reached for Booleans, arrays, objects and other texts. fail does not return, so no value is
  // needed after it.
  cursor.fail("parsing Float failed, unexpected " + std::string(jsonKindName(cursor.kind())));
}

std::vector<std::string> decodeTextList(const JsonCursor& cursor) {
  // Element failures carry their position, so a number as the second item of a root list is
  // reported at "$[1]".
  return cursor.arrayOf(decodeText);
}

std::vector<std::string> decodeStringList(const JsonCursor& cursor) {
  return cursor.arrayOf(decodeString);
}

}  // namespace fendo::utils
