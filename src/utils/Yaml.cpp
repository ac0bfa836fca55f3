// YAML reading with libyaml: events to one JSON value, typed scalars, merge
// keys, aliases with bounded expansion, and the error texts of every failure.
#include "utils/Yaml.h"

#include <yaml.h>

#include <algorithm>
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

std::string markText(const yaml_mark_t& mark) {
  return "YamlMark {yamlIndex = " + std::to_string(mark.index) +
         ", yamlLine = " + std::to_string(mark.line) +
         ", yamlColumn = " + std::to_string(mark.column) + "}";
}

/// The next code point of `text` at `pos` in libyaml's input encoding; bytes
/// that form no character count as one each.
char32_t nextCodePoint(std::string_view text, std::size_t& pos, yaml_encoding_t encoding) {
  if (encoding != YAML_UTF16LE_ENCODING && encoding != YAML_UTF16BE_ENCODING) {
    return decodeUtf8(text, pos);
  }
  // A byte-order mark chose UTF-16; a lone surrogate counts as a character.
  const auto unit = [&](std::size_t at) -> char32_t {
    const auto lo = static_cast<unsigned char>(text[at + (encoding == YAML_UTF16BE_ENCODING)]);
    const auto hi = static_cast<unsigned char>(text[at + (encoding == YAML_UTF16LE_ENCODING)]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  if (pos + 2 > text.size()) {
    pos = text.size();
    return 0xFFFD;
  }
  const char32_t first = unit(pos);
  pos += 2;
  if (first >= 0xD800 && first < 0xDC00 && pos + 2 <= text.size()) {
    const char32_t second = unit(pos);
    if (second >= 0xDC00 && second < 0xE000) {
      pos += 2;
      return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
  }
  return first;
}

/// Where the UTF-8 sequence holding the byte at `offset` starts: libyaml
/// reports a bad trailing octet at that octet, but what is to be mended is
/// the character its leading octet began.
std::size_t sequenceStart(std::string_view text, std::size_t offset) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  for (std::size_t back = 1; back <= 3 && back <= offset; ++back) {
    const unsigned char b = byte(offset - back);
    if ((b & 0xC0) == 0x80) continue;
    const std::size_t width = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return width > back ? offset - back : offset;
  }
  return offset;
}

/// The place of the input that libyaml could not read: it gives a byte
/// offset alone, so line and column are counted here as libyaml counts them
/// (characters from 0; CR LF, CR, LF, NEL, LS and PS each end a line; a
/// byte-order mark takes no column).
yaml_mark_t markOfOffset(std::string_view text, std::size_t offset, yaml_encoding_t encoding) {
  const bool utf16 = encoding == YAML_UTF16LE_ENCODING || encoding == YAML_UTF16BE_ENCODING;
  offset = std::min(offset, text.size());
  if (!utf16) offset = sequenceStart(text, offset);
  yaml_mark_t mark{offset, 0, 0};
  std::size_t pos = utf16 ? 2 : text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (pos < offset) {
    const char32_t c = nextCodePoint(text, pos, encoding);
    if (c == '\r' && pos < offset) {
      std::size_t after = pos;
      if (nextCodePoint(text, after, encoding) == '\n') pos = after;
    }
    if (c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029) {
      ++mark.line;
      mark.column = 0;
    } else {
      ++mark.column;
    }
  }
  return mark;
}

/// libyaml's own failure; `text` is the input it was reading.
std::string parseErrorText(const yaml_parser_t& parser, std::string_view text) {
  const auto quoted = [](const char* s) { return showText(s ? std::string_view(s) : ""); };
  const yaml_mark_t mark = parser.error == YAML_READER_ERROR
                               ? markOfOffset(text, parser.problem_offset, parser.encoding)
                               : parser.problem_mark;
  return invalidYaml("YamlParseException {yamlProblem = " + quoted(parser.problem) +
                     ", yamlContext = " + quoted(parser.context) +
                     ", yamlProblemMark = " + markText(mark) + "}");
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
  Builder(yaml_parser_t& parser, std::string_view text) : parser_(parser), text_(text) {}

  JsonValue run() {
    Event event;
    while (true) {
      if (!event.next(parser_)) throw YamlFailure{parseErrorText(parser_, text_)};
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
          alias(anchorName(event->data.alias.anchor), event->start_mark);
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
    yaml_mark_t keyMark{};           // where that key stands
    // Where each key written in the mapping stands, keyed by views of the
    // member keys; merged keys are not here, as written keys override them.
    std::unordered_map<std::string_view, yaml_mark_t> keyMarks;
    std::optional<yaml_mark_t> mergeMark;  // the merge key, once seen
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
      const bool merges = isMergeKey(text, s.style, reinterpret_cast<const char*>(s.tag));
      setKey(std::move(text), merges, event.start_mark, weight);
      return;
    }
    JsonValue value = scalarValue(std::move(text), s.style, reinterpret_cast<const char*>(s.tag));
    remember(anchor, value, weight);
    deliver(std::move(value), weight);
  }

  void alias(const std::string& name, const yaml_mark_t& mark) {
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
      setKey(anchored.value.asString(), false, mark, anchored.weight);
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
    if (frame.keyMerges && merge(frame.members, value)) return;
    // A merge key whose value merges nothing stands as the key "<<".
    if (frame.keyMerges) checkUnique(frame, key, frame.keyMark);
    const auto at = frame.members.insert_or_assign(std::move(key), std::move(value)).first;
    frame.keyMarks.emplace(at->first, frame.keyMark);
  }

  /// The key of the innermost mapping, which awaits its value; a key that
  /// the mapping already has is refused, as the later one would replace it.
  void setKey(std::string key, bool merges, const yaml_mark_t& mark, std::size_t weight) {
    Frame& frame = frames_.back();
    if (merges) {
      if (frame.mergeMark) throw YamlFailure{duplicateKeyText(key, *frame.mergeMark, mark)};
      frame.mergeMark = mark;
    } else {
      checkUnique(frame, key, mark);
    }
    frame.key = std::move(key);
    frame.keyMerges = merges;
    frame.keyMark = mark;
    frame.weight += weight;
  }

  static void checkUnique(const Frame& frame, std::string_view key, const yaml_mark_t& mark) {
    const auto first = frame.keyMarks.find(key);
    if (first != frame.keyMarks.end()) {
      throw YamlFailure{duplicateKeyText(key, first->second, mark)};
    }
  }

  static std::string duplicateKeyText(std::string_view key, const yaml_mark_t& first,
                                      const yaml_mark_t& repeated) {
    return "DuplicateKey {_duplicateKey = " + showText(key) +
           ", _firstKeyMark = " + markText(first) + ", _duplicateKeyMark = " + markText(repeated) +
           "}";
  }

  /// Only a plain "<<" is the merge key: quoted, it is a key like any other.
  static bool isMergeKey(std::string_view text, yaml_scalar_style_t style, const char* tag) {
    return text == "<<" && style == YAML_PLAIN_SCALAR_STYLE &&
           (tag == nullptr || std::string_view(tag) == "tag:yaml.org,2002:merge");
  }

  /// The merge key adds the keys of its mapping (or of each mapping of its
  /// sequence) that are not there yet; a key written later replaces a merged
  /// one. False when the value is neither, and so merges nothing.
  static bool merge(JsonValue::Object& members, const JsonValue& value) {
    if (value.kind() == JsonKind::Object) {
      for (const auto& [k, v] : value.asObject()) members.try_emplace(k, v);
      return true;
    }
    if (value.kind() == JsonKind::Array) {
      for (const JsonValue& item : value.asArray()) {
        if (item.kind() != JsonKind::Object) continue;
        for (const auto& [k, v] : item.asObject()) members.try_emplace(k, v);
      }
      return true;
    }
    return false;
  }

  yaml_parser_t& parser_;
  std::string_view text_;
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
  return yamlValueOfFile(path, readInputFile(path));
}

Result<JsonValue> yamlValueOfFile(const std::string& path, const Result<std::string>& content) {
  // A path that leads to no file is reported as YAML reports a missing file,
  // with the reason in parentheses unless the file is simply absent; a file
  // that is there (a folder, a device, one too large or not permitted) says
  // that it cannot be read, since "not found" would mislead.
  if (!content) {
    const std::string& reason = content.error();
    std::string text =
        leadsToNoFile(reason) ? "Yaml file not found: " : "Yaml file cannot be read: ";
    text += path;
    if (!isMissingFileReason(reason)) text += " (" + reason + ")";
    return Result<JsonValue>::failure(invalidYaml("YamlException " + showText(text)));
  }
  return parseYamlText(content.value());
}

Result<JsonValue> parseYamlText(std::string_view text) {
  Parser parser;
  if (!parser.ready) return Result<JsonValue>::failure(kOutOfMemory);
  yaml_parser_set_input_string(&parser.parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  try {
    return Result<JsonValue>::success(Builder(parser.parser, text).run());
  } catch (const YamlFailure& failure) {
    return Result<JsonValue>::failure(failure.text);
  }
}

std::string decodingErrorText(const JsonDecodeError& error) {
  return "DecodingFailure " + showText(error.text());
}

}  // namespace fendo::utils
