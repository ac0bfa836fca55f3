// XML data bindings: the read position, element matching with its failures,
// and the bindings of text, markup text, numbers and attributes.
#include "utils/XmlBind.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "utils/Text.h"

namespace fendo::utils {

namespace {

// Namespace URI under which the XpState constructor files namespace declarations. takeAttribute
// never hands such entries out, so one that is not dropped with xpFilterAtts stays unread and
// makes leftOver fail the element.
constexpr std::string_view xmlnsUri = "http://www.w3.org/2000/xmlns/";

// The view borrows the tree's memory, so it is valid only while the document lives; a null pointer
// reads as empty.
std::string_view fromXml(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

// Returns `node` itself when it is already content, so a caller that wants to move on has to pass
// the node's `next`.
const xmlNode* nextContent(const xmlNode* node) {
  while (node != nullptr && !isContentNode(node)) node = node->next;
  return node;
}

// A node as a message names it.
std::string describe(const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE: return "element " + clarkName(node);
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: {
      std::string_view text = nodeText(node);
      std::string excerpt;
      std::size_t pos = 0;
      // decodeUtf8 moves `pos` past one character at a time, so the limit of 40 counts characters
      // and a multi-byte one is not cut in half.
      for (int n = 0; pos < text.size() && n < 40; ++n) encodeUtf8(excerpt, decodeUtf8(text, pos));
      if (pos < text.size()) excerpt += "...";
      return "character data \"" + excerpt + "\"";
    }
    case XML_COMMENT_NODE: return "a comment";
    case XML_PI_NODE: return "processing instruction " + std::string(fromXml(node->name));
    case XML_ENTITY_REF_NODE: return "entity reference &" + std::string(fromXml(node->name)) + ";";
    default: return "a node";
  }
}

bool isCharacterData(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// Searches the whole unread list, so attributes can be bound in an order other than the
// document's. A match is removed, which lets leftOver spot the rest and makes a second read of the
// same attribute fail as missing.
XpResult<std::string> takeAttribute(XpState& state, std::string_view nsUri, std::string_view local,
                                    std::string_view shown) {
  auto& atts = state.unreadAttributes();
  for (auto it = atts.begin(); it != atts.end(); ++it) {
    if (it->nsUri == nsUri && it->localName == local && it->nsUri != xmlnsUri) {
      // The value is moved out first because erase destroys the entry and invalidates the
      // iterator.
      std::string value = std::move(it->value);
      atts.erase(it);
      return value;
    }
  }
  return state.fail("attribute " + std::string(shown) + " is missing");
}

// ---------------------------------------------------------------------------
// Numbers

class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}

  std::optional<float> read() {
    const auto framed = readNumberFrame(text_, pos_, [this] { return literal(); });
    if (!framed) return std::nullopt;
    // The sign is applied last, since literal() accepts none; negating the float keeps negative
    // zero and turns infinity into its negative.
    return framed->second ? -framed->first : framed->first;
  }

 private:
  // Past the end this gives '\0', which no test in this class accepts, so the parsing steps need
  // no bounds check of their own.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  char peekAt(std::size_t offset) const {
    return pos_ + offset < text_.size() ? text_[pos_ + offset] : '\0';
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isOctal(char c) { return c >= '0' && c <= '7'; }
  static bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  // Counts accepted characters without moving pos_; a start beyond the end gives 0.
  std::size_t digitsFrom(std::size_t at, bool (*accept)(char)) const {
    std::size_t end = at;
    while (end < text_.size() && accept(text_[end])) ++end;
    return end - at;
  }

  std::optional<float> literal() {
    const std::string_view rest = text_.substr(pos_);
    if (rest.starts_with("NaN")) {
      pos_ += 3;
      return std::numeric_limits<float>::quiet_NaN();
    }
    if (rest.starts_with("Infinity")) {
      pos_ += 8;
      return std::numeric_limits<float>::infinity();
    }
    if (!isDigit(peek())) return std::nullopt;
    if (peek() == '0' && (peekAt(1) == 'x' || peekAt(1) == 'X')) {
      // Without a digit after the prefix the branch is passed over and decimal() reads just the
      // "0", leaving pos_ at the letter. With "0x1F", n is 2, pos_ moves by 4 and the result is
      // 31.
      if (const std::size_t n = digitsFrom(pos_ + 2, isHex); n > 0) {
        const std::string_view hex = text_.substr(pos_ + 2, n);
        pos_ += 2 + n;
        return fromHexDigits(hex);
      }
    }
    if (peek() == '0' && (peekAt(1) == 'o' || peekAt(1) == 'O')) {
      if (const std::size_t n = digitsFrom(pos_ + 2, isOctal); n > 0) {
        const std::string_view octal = text_.substr(pos_ + 2, n);
        pos_ += 2 + n;
        // from_chars has a hexadecimal format but no octal one, so the digits are rewritten in
        // base 16 first.
        return fromHexDigits(octalToHex(octal));
      }
    }
    return decimal();
  }

  // digits ["." digits] [("e"|"E") ["+"|"-"] digits]; a point or an exponent
  // letter without digits after it is not part of the literal.
  std::optional<float> decimal() {
    const std::size_t start = pos_;
    const std::size_t intLen = digitsFrom(pos_, isDigit);
    pos_ += intLen;
    std::size_t fracLen = 0;
    if (peek() == '.') {
      fracLen = digitsFrom(pos_ + 1, isDigit);
      // The point is consumed only together with digits: "1.5" moves pos_ past the fraction, while
      // "1." leaves it at the point.
      if (fracLen > 0) pos_ += 1 + fracLen;
    }
    std::int64_t exponent = 0;
    if (peek() == 'e' || peek() == 'E') {
      std::size_t at = pos_ + 1;
      bool negExp = false;
      if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) negExp = text_[at++] == '-';
      if (const std::size_t n = digitsFrom(at, isDigit); n > 0) {
        // The guard is tested before each step, so the exponent stays below ten thousand million
        // and cannot overflow 64 bits, however many digits follow.
        for (std::size_t i = at; i < at + n; ++i) {
          // Saturates: only the sign of the magnitude matters beyond this.
          if (exponent < 1'000'000'000) exponent = exponent * 10 + (text_[i] - '0');
        }
        if (negExp) exponent = -exponent;
        pos_ = at + n;
      }
    }
    const std::string_view lit = text_.substr(start, pos_ - start);
    float value = 0;
    const auto [end, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), value,
                                           std::chars_format::general);
    // from_chars reports too large and too small numbers with the same code and leaves `value`
    // untouched, so the text itself has to tell them apart.
    if (ec == std::errc::result_out_of_range) {
      // Beyond float: infinity when the number is at least 1, else zero.
      const std::string_view intDigits = lit.substr(0, intLen);
      const std::string_view fracDigits = lit.substr(intLen + (fracLen > 0 ? 1 : 0), fracLen);
      std::int64_t order = 0;
      if (const auto k = intDigits.find_first_not_of('0'); k != std::string_view::npos) {
        // `order` is the power of ten of the first nonzero digit. For "1e39", intLen is 1 and k is
        // 0, giving 39 and so infinity; for "0.001e-50", j is 2, giving -3 - 50 = -53 and so zero.
        order = static_cast<std::int64_t>(intLen - 1 - k) + exponent;
      } else if (const auto j = fracDigits.find_first_not_of('0'); j != std::string_view::npos) {
        order = -static_cast<std::int64_t>(j + 1) + exponent;
      }
      return order >= 0 ? std::numeric_limits<float>::infinity() : 0.0F;
    }
    if (ec != std::errc() || end != lit.data() + lit.size()) return std::nullopt;
    return value;
  }

  // Spells each octal digit as three bits and regroups them in fours: "17" becomes 001111, is
  // padded to 00001111 and gives "0f", which is 15.
  static std::string octalToHex(std::string_view octal) {
    std::string bits;
    bits.reserve(octal.size() * 3 + 3);
    for (const char c : octal) {
      const int d = c - '0';
      bits += (d & 4) ? '1' : '0';
      bits += (d & 2) ? '1' : '0';
      bits += (d & 1) ? '1' : '0';
    }
    // Zeros go in front so the value stays the same; the outer remainder adds none when the length
    // is already a multiple of four.
    bits.insert(0, (4 - bits.size() % 4) % 4, '0');
    std::string hex;
    for (std::size_t i = 0; i < bits.size(); i += 4) {
      const int v = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                    (bits[i + 3] - '0');
      hex += "0123456789abcdef"[v];
    }
    return hex;
  }

  // An integer in hex digits, rounded once to the nearest float.
  static float fromHexDigits(std::string_view hex) {
    float value = 0;
    const auto [end, ec] =
        std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
    // An integer is either zero or at least 1, so out of range can only mean too large here.
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<float>::infinity();
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string XmlAttribute::qualifiedName() const {
  return prefix.empty() ? localName : prefix + ":" + localName;
}

XpState::XpState(const XmlDocument& document) : next_(document.root()) {}

// Declarations are listed before the ordinary attributes, because libxml2 keeps them in a separate
// list; leftOver therefore names an unread declaration first. The state keeps plain pointers into
// the tree, which must outlive it.
XpState::XpState(const xmlNode* element) : element_(element), next_(nextContent(element->children)) {
  for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
    if (ns->prefix != nullptr) {
      atts_.push_back({"xmlns", std::string(fromXml(ns->prefix)), std::string(xmlnsUri),
                       std::string(fromXml(ns->href))});
    } else {
      atts_.push_back({"", "xmlns", std::string(xmlnsUri), std::string(fromXml(ns->href))});
    }
  }
  for (const xmlAttr* att = element->properties; att != nullptr; att = att->next) {
    XmlAttribute a;
    // An attribute without a namespace keeps an empty nsUri, which is what xpAttr looks for.
    if (att->ns != nullptr) {
      a.prefix = fromXml(att->ns->prefix);
      a.nsUri = fromXml(att->ns->href);
    }
    a.localName = fromXml(att->name);
    a.value = attributeValue(att);
    atts_.push_back(std::move(a));
  }
}

void XpState::advance() {
  // At the document only the document element is content.
  next_ = element_ == nullptr || next_ == nullptr ? nullptr : nextContent(next_->next);
}

std::string XpState::where() const {
  return element_ == nullptr ? "document" : "element " + clarkName(element_);
}

// Failures start shallow, so xpOption and xpList may absorb them; detail::element marks them deep
// once they leave an element that had matched.
XpError XpState::fail(std::string_view cause) const {
  return XpError{where() + ": " + std::string(cause), false};
}

namespace detail {

XpResult<const xmlNode*> takeElement(XpState& state,
                                     const std::function<bool(const xmlNode*)>& accepts,
                                     std::string_view expected) {
  const xmlNode* node = state.peek();
  const std::string want = "expected element " + std::string(expected);
  if (node == nullptr) return state.fail(want + ", but no content is left");
  if (node->type != XML_ELEMENT_NODE || !accepts(node)) {
    return state.fail(want + ", but found " + describe(node));
  }
  // Advances only after a match, so a refused node is still there for the next binding to try.
  state.advance();
  return node;
}

std::optional<XpError> leftOver(XpState& inside) {
  std::optional<XpError> error;
  if (const xmlNode* node = inside.peek()) {
    error = inside.fail("content left unread: " + describe(node));
  } else if (!inside.unreadAttributes().empty()) {
    error = inside.fail("attribute left unread: " + inside.unreadAttributes().front().qualifiedName());
  }
  // The element had already matched, so the failure must be deep; otherwise a list would take it
  // for its normal end.
  if (error) error->deep = true;
  return error;
}

}  // namespace detail

// Takes a single node and fails on an element without content instead of giving an empty string.
// That failure is shallow, so xpDefault can supply one.
Xp<std::string> xpText() {
  return [](XpState& state) -> XpResult<std::string> {
    const xmlNode* node = state.peek();
    if (node == nullptr) return state.fail("expected character data, but no content is left");
    if (!isCharacterData(node)) return state.fail("expected character data, but found " + describe(node));
    state.advance();
    return std::string(nodeText(node));
  };
}

Xp<std::string> xpXmlText() {
  return [](XpState& state) -> XpResult<std::string> {
    std::string out;
    appendXmlContent(out, state.peek());
    // Leaves no content for leftOver to object to; attributes must still be read or filtered
    // separately.
    state.consumeAll();
    return out;
  };
}

// The text is already consumed when the number is refused. Under xpOption the position is restored
// and the value is absent, but the text is then unread again and fails the enclosing element
// unless another binding takes it.
Xp<float> xpFloat() {
  return [](XpState& state) -> XpResult<float> {
    auto text = xpText()(state);
    if (!text) return text.takeError();
    if (const auto value = readFloat(text.value())) return *value;
    // Fendo's exact message, with no place in front; the text is shown as
    // read, blanks included.
    return XpError{"Cannot read Float from string '" + text.value() + "'."};
  };
}

Xp<std::string> xpAttr(std::string local) {
  return [local = std::move(local)](XpState& state) { return takeAttribute(state, "", local, local); };
}

Xp<std::string> xpAttrNs(std::string nsUri, std::string local) {
  return [nsUri = std::move(nsUri), local = std::move(local)](XpState& state) {
    return takeAttribute(state, nsUri, local, "{" + nsUri + "}" + local);
  };
}

std::optional<float> readFloat(std::string_view text) { return NumberReader(text).read(); }

}  // namespace fendo::utils
