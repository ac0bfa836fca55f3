// YAML reading with libyaml: events to one JSON value, typed scalars, merge
// keys, aliases with bounded expansion, and the error texts of every failure.
#include "utils/Yaml.h"

#include <yaml.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "utils/IO.h"
#include "utils/Text.h"

namespace fendo::utils {

namespace {

// A failed read; its text is the error text the caller gets.
struct YamlFailure {
  std::string text;
};

std::string invalidYaml(const std::string& exception) {
  return "InvalidYaml (Just (" + exception + "))";
}

std::string parseErrorText(const yaml_parser_t& parser) {
  const auto text = [](const char* s) { return showText(s ? std::string_view(s) : ""); };
  const yaml_mark_t& mark = parser.problem_mark;
  return invalidYaml("YamlParseException {yamlProblem = " + text(parser.problem) +
                     ", yamlContext = " + text(parser.context) +
                     ", yamlProblemMark = YamlMark {yamlIndex = " + std::to_string(mark.index) +
                     ", yamlLine = " + std::to_string(mark.line) +
                     ", yamlColumn = " + std::to_string(mark.column) + "}}");
}

// ---------------------------------------------------------------------------
// Scalars

bool isLike(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  if (text == word) return true;
  bool upper = true;
  bool title = true;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char up = static_cast<char>(word[i] - 'a' + 'A');
    upper = upper && text[i] == up;
    title = title && text[i] == (i == 0 ? up : word[i]);
  }
  return upper || title;
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Whole numbers up to this many digits are converted exactly; longer ones are
// far beyond every width Fendo reads numbers in and are kept approximately.
constexpr std::size_t kExactRadixDigits = 1024;

/// The decimal text of a whole number written in base 8 or 16.
std::string radixToDecimal(std::string_view digits, int base) {
  // Leading zeros carry no value; left in, they would count towards the
  // length and make the leading digits of the estimate below zero.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return "0";
  digits.remove_prefix(first);
  if (digits.size() > kExactRadixDigits) {
    double lead = 0;
    const std::size_t leadCount = 12;
    for (std::size_t i = 0; i < leadCount; ++i) lead = lead * base + digitValue(digits[i]);
    const double log10Value =
        std::log10(lead) + static_cast<double>(digits.size() - leadCount) * std::log10(base);
    const double exponent = std::floor(log10Value);
    char mantissa[32];
    const auto end =
        std::to_chars(mantissa, mantissa + sizeof mantissa, std::pow(10.0, log10Value - exponent),
                      std::chars_format::fixed, 15)
            .ptr;
    return std::string(mantissa, end) + "e" + std::to_string(static_cast<long long>(exponent));
  }
  // Little-endian limbs of nine decimal digits each.
  std::vector<std::uint32_t> limbs{0};
  for (const char c : digits) {
    std::uint64_t carry = static_cast<std::uint64_t>(digitValue(c));
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t v =
          static_cast<std::uint64_t>(limb) * static_cast<std::uint64_t>(base) + carry;
      limb = static_cast<std::uint32_t>(v % 1'000'000'000);
      carry = v / 1'000'000'000;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  std::string out = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

bool allDigitsOf(std::string_view text, int base) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (digitValue(c) >= base) return false;
  }
  return true;
}

/// [+-]digits[.[digits]][(e|E)[+-]digits]
bool isDecimalNumber(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  if (!digits()) return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    digits();
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

/// The value of a scalar: quoted, folded and !!str scalars are texts; plain
/// and literal ones are typed by their text.
JsonValue scalarValue(std::string text, yaml_scalar_style_t style, const char* tag) {
  if (style == YAML_SINGLE_QUOTED_SCALAR_STYLE || style == YAML_DOUBLE_QUOTED_SCALAR_STYLE ||
      style == YAML_FOLDED_SCALAR_STYLE ||
      (tag != nullptr && std::string_view(tag) == YAML_STR_TAG)) {
    return JsonValue(std::move(text));
  }
  if (text.empty() || text == "null" || text == "Null" || text == "NULL" || text == "~") {
    return JsonValue();
  }
  for (const std::string_view word : {"y", "yes", "on", "true"}) {
    if (isLike(text, word)) return JsonValue(true);
  }
  for (const std::string_view word : {"n", "no", "off", "false"}) {
    if (isLike(text, word)) return JsonValue(false);
  }
  const std::string_view t = text;
  if (t.starts_with("0x") && allDigitsOf(t.substr(2), 16)) {
    return JsonValue(JsonNumber(radixToDecimal(t.substr(2), 16)));
  }
  if (t.starts_with("0o") && allDigitsOf(t.substr(2), 8)) {
    return JsonValue(JsonNumber(radixToDecimal(t.substr(2), 8)));
  }
  if (isDecimalNumber(t)) return JsonValue(JsonNumber(t));
  return JsonValue(std::move(text));
}

// ---------------------------------------------------------------------------
// Events to one value

class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() {
    if (filled_) yaml_event_delete(&event_);
  }
  /// The next event; false when the parser reports an error.
  bool next(yaml_parser_t& parser) {
    if (filled_) yaml_event_delete(&event_);
    filled_ = yaml_parser_parse(&parser, &event_) != 0;
    return filled_;
  }
  const yaml_event_t& operator*() const { return event_; }
  const yaml_event_t* operator->() const { return &event_; }

 private:
  yaml_event_t event_{};
  bool filled_ = false;
};

std::string anchorName(const yaml_char_t* anchor) {
  return anchor ? std::string(reinterpret_cast<const char*>(anchor)) : std::string();
}

class Builder {
 public:
  explicit Builder(yaml_parser_t& parser) : parser_(parser) {}

  JsonValue run() {
    Event event;
    while (true) {
      if (!event.next(parser_)) throw YamlFailure{parseErrorText(parser_)};
      switch (event->type) {
        case YAML_STREAM_END_EVENT:
          if (documents_ > 1) throw YamlFailure{"MultipleDocuments"};
          return root_;
        case YAML_DOCUMENT_START_EVENT:
          ++documents_;
          break;
        case YAML_SEQUENCE_START_EVENT:
          open(false, anchorName(event->data.sequence_start.anchor));
          break;
        case YAML_MAPPING_START_EVENT:
          open(true, anchorName(event->data.mapping_start.anchor));
          break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
          close();
          break;
        case YAML_SCALAR_EVENT:
          scalar(*event);
          break;
        case YAML_ALIAS_EVENT:
          alias(anchorName(event->data.alias.anchor));
          break;
        default:
          break;
      }
    }
  }

 private:
  struct Frame {
    bool isMap = false;
    std::string anchor;
    std::size_t weight = 1;  // values plus text bytes, aliases expanded
    JsonValue::Array items;
    JsonValue::Object members;
    std::optional<std::string> key;  // a mapping's key awaiting its value
    bool keyMerges = false;          // that key is the merge key
  };
  struct Anchored {
    JsonValue value;
    std::size_t weight;
  };

  bool atKey() const { return !frames_.empty() && frames_.back().isMap && !frames_.back().key; }

  /// The path of the innermost mapping, as the steps that lead to it.
  std::string mappingPath() const {
    std::vector<JsonPathStep> steps;
    for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
      const Frame& f = frames_[i];
      if (f.isMap) {
        steps.emplace_back(f.key.value_or(std::string()));
      } else {
        steps.emplace_back(f.items.size());
      }
    }
    return renderJsonPath(steps);
  }

  void open(bool isMap, std::string anchor) {
    if (atKey()) throw YamlFailure{"NonStringKey " + showText(mappingPath())};
    if (frames_.size() >= kMaxYamlDepth) {
      throw YamlFailure{"OtherParseException YAML nesting deeper than " +
                        std::to_string(kMaxYamlDepth) + " levels"};
    }
    Frame frame;
    frame.isMap = isMap;
    frame.anchor = std::move(anchor);
    frames_.push_back(std::move(frame));
  }

  void close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    JsonValue value =
        frame.isMap ? JsonValue(std::move(frame.members)) : JsonValue(std::move(frame.items));
    remember(frame.anchor, value, frame.weight);
    deliver(std::move(value), frame.weight);
  }

  void scalar(const yaml_event_t& event) {
    const auto& s = event.data.scalar;
    std::string text(reinterpret_cast<const char*>(s.value), s.length);
    const std::string anchor = anchorName(s.anchor);
    const std::size_t weight = 1 + text.size();
    if (atKey()) {
      // A key is its text, whatever it looks like; so is what its anchor marks.
      remember(anchor, JsonValue(text), weight);
      Frame& frame = frames_.back();
      frame.keyMerges = isMergeKey(text, s.style, reinterpret_cast<const char*>(s.tag));
      frame.key = std::move(text);
      frame.weight += weight;
      return;
    }
    JsonValue value = scalarValue(std::move(text), s.style, reinterpret_cast<const char*>(s.tag));
    remember(anchor, value, weight);
    deliver(std::move(value), weight);
  }

  void alias(const std::string& name) {
    const auto found = anchors_.find(name);
    if (found == anchors_.end()) {
      throw YamlFailure{"UnknownAlias {_anchorName = " + showText(name) + "}"};
    }
    const Anchored& anchored = found->second;
    aliasExpansion_ += anchored.weight;
    if (aliasExpansion_ > kMaxYamlAliasExpansion) {
      throw YamlFailure{"OtherParseException YAML aliases expand to more than " +
                        std::to_string(kMaxYamlAliasExpansion) + " values"};
    }
    if (atKey()) {
      if (anchored.value.kind() != JsonKind::String) {
        throw YamlFailure{"NonStringKeyAlias " + showText(name) + " " + anchored.value.dump()};
      }
      frames_.back().key = anchored.value.asString();
      frames_.back().keyMerges = false;
      frames_.back().weight += anchored.weight;
      return;
    }
    deliver(anchored.value, anchored.weight);
  }

  void remember(const std::string& anchor, const JsonValue& value, std::size_t weight) {
    if (!anchor.empty()) anchors_.insert_or_assign(anchor, Anchored{value, weight});
  }

  void deliver(JsonValue value, std::size_t weight) {
    if (frames_.empty()) {
      if (documents_ <= 1) root_ = std::move(value);
      return;
    }
    Frame& frame = frames_.back();
    frame.weight += weight;
    if (!frame.isMap) {
      frame.items.push_back(std::move(value));
      return;
    }
    std::string key = std::move(*frame.key);
    frame.key.reset();
    insertMember(frame.members, std::move(key), frame.keyMerges, std::move(value));
  }

  /// Only a plain "<<" is the merge key: quoted, it is a key like any other.
  static bool isMergeKey(std::string_view text, yaml_scalar_style_t style, const char* tag) {
    return text == "<<" && style == YAML_PLAIN_SCALAR_STYLE &&
           (tag == nullptr || std::string_view(tag) == "tag:yaml.org,2002:merge");
  }

  /// A later key replaces an earlier one; the merge key adds the keys of its
  /// mapping (or of each mapping of its sequence) that are not there yet.
  static void insertMember(JsonValue::Object& members, std::string key, bool merges,
                           JsonValue value) {
    if (merges) {
      if (value.kind() == JsonKind::Object) {
        for (const auto& [k, v] : value.asObject()) members.try_emplace(k, v);
        return;
      }
      if (value.kind() == JsonKind::Array) {
        for (const JsonValue& item : value.asArray()) {
          if (item.kind() != JsonKind::Object) continue;
          for (const auto& [k, v] : item.asObject()) members.try_emplace(k, v);
        }
        return;
      }
    }
    members.insert_or_assign(std::move(key), std::move(value));
  }

  yaml_parser_t& parser_;
  std::vector<Frame> frames_;
  std::unordered_map<std::string, Anchored> anchors_;
  std::size_t aliasExpansion_ = 0;
  std::size_t documents_ = 0;
  JsonValue root_;
};

struct Parser {
  yaml_parser_t parser{};
  bool ready = false;
  Parser() { ready = yaml_parser_initialize(&parser) != 0; }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() {
    if (ready) yaml_parser_delete(&parser);
  }
};

const std::string kOutOfMemory = invalidYaml("YamlException " + showText("Yaml out of memory"));

}  // namespace

Result<JsonValue> readYamlValue(const std::string& path) {
  // Whatever keeps a file from being read (absent, not a regular file, too
  // large) is reported as YAML reports a missing file.
  const Result<std::string> content = readInputFile(path);
  if (!content) {
    return Result<JsonValue>::failure(
        invalidYaml("YamlException " + showText("Yaml file not found: " + path)));
  }
  return parseYamlText(content.value());
}

Result<JsonValue> parseYamlText(std::string_view text) {
  Parser parser;
  if (!parser.ready) return Result<JsonValue>::failure(kOutOfMemory);
  yaml_parser_set_input_string(&parser.parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  try {
    return Result<JsonValue>::success(Builder(parser.parser).run());
  } catch (const YamlFailure& failure) {
    return Result<JsonValue>::failure(failure.text);
  }
}

std::string decodingErrorText(const JsonDecodeError& error) {
  return "DecodingFailure " + showText(error.text());
}

}  // namespace fendo::utils
