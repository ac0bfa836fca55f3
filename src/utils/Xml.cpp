// Writing XML as text: escaping, elements, milestones and the TEI header.
#include "utils/Xml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "utils/Utils.h"

namespace fendo::utils {

namespace {

bool isValidXmlChar(std::uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Length of the reference that starts with the "&" at `pos`, or 0 when that
// "&" begins none: only the predefined entities and character references of
// allowed characters count, since an edition has no DTD to declare others.
std::size_t referenceLength(std::string_view text, std::size_t pos) {
  const std::string_view rest = text.substr(pos + 1);
  for (std::string_view name : {"amp;", "lt;", "gt;", "apos;", "quot;"}) {
    if (rest.starts_with(name)) return name.size() + 1;
  }
  if (!rest.starts_with('#')) return 0;
  const bool hex = rest.starts_with("#x");
  std::size_t i = hex ? 2 : 1;
  std::uint32_t value = 0;
  const std::size_t firstDigit = i;
  for (; i < rest.size() && rest[i] != ';'; ++i) {
    const char c = rest[i];
    if (hex ? !isHexDigit(c) : !(c >= '0' && c <= '9')) return 0;
    const std::uint32_t digit =
        c <= '9' ? static_cast<std::uint32_t>(c - '0')
                 : static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0x10FFFF) return 0;
  }
  if (i == firstDigit || i == rest.size() || !isValidXmlChar(value)) return 0;
  return i + 2;  // the "&", the digits' prefix and digits, and the ";"
}

// The most hexadecimal digits libxml2 reads in a character reference
// whatever they are.
constexpr std::size_t kLongestReadHexDigits = 10;

// Whether libxml2 may refuse the valid reference `ref`: a hexadecimal one
// whose letter digit could fall past the tenth digit.
bool mayBeMisread(std::string_view ref) {
  return ref.starts_with("&#x") && ref.size() > kLongestReadHexDigits + 4;  // "&#x" and ";" aside
}

// Appends the long hexadecimal reference `ref` (mayBeMisread) without its
// leading zeros: the same character, as libxml2 reads it.
void appendWithoutLeadingZeros(std::string& out, std::string_view ref) {
  std::string_view value = ref.substr(3, ref.size() - 4);
  value.remove_prefix(std::min(value.find_first_not_of('0'), value.size() - 1));
  out += "&#x";
  out += value;
  out += ';';
}

// Where outside text is written decides what must change in it.
enum class Role : std::uint8_t {
  Escaped,   // escapeForXml: all five reserved characters
  Content,   // element content: only what would break the document
  AttValue,  // a value between double quotes: also '"', tabs and line breaks
};

constexpr std::string_view replacementChar = "\xEF\xBF\xBD";  // U+FFFD

// Bytes that need a look: the reserved characters, every control character
// (XML 1.0 forbids all but tab and line breaks) and 0xEF, the lead byte of
// the forbidden U+FFFE and U+FFFF.
constexpr std::array<bool, 256> specialBytes() {
  std::array<bool, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[static_cast<std::size_t>(b)] = true;
  for (const char c : std::string_view("&<>'\"\xEF")) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> special = specialBytes();

template <Role role>
void appendText(std::string& out, std::string_view text) {
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!special[static_cast<unsigned char>(c)]) continue;
    std::string_view with;
    std::size_t skip = 1;
    switch (c) {
      case '&':
        if constexpr (role != Role::Escaped) {
          // A reference already in the text stays as it is, but for the
          // leading zeros of a long hexadecimal one: libxml2 misreads a
          // letter digit past the tenth and refuses the document.
          if (const std::size_t n = referenceLength(text, i); n != 0) {
            if (const std::string_view ref = text.substr(i, n); mayBeMisread(ref)) {
              out.append(text, run, i - run);
              appendWithoutLeadingZeros(out, ref);
              run = i + n;
            }
            i += n - 1;
            continue;
          }
        }
        with = "&amp;";
        break;
      case '<': with = "&lt;"; break;
      case '>':
        if (role == Role::Escaped ||
            (role == Role::Content && i >= 2 && text[i - 1] == ']' && text[i - 2] == ']')) {
          with = "&gt;";
          break;
        }
        continue;
      case '\'':
        if (role != Role::Escaped) continue;
        with = "&apos;";
        break;
      case '"':
        if (role == Role::Content) continue;
        with = "&quot;";
        break;
      // A parser turns raw tabs and line breaks in attribute values into blanks.
      case '\t':
      case '\n':
      case '\r':
        if (role != Role::AttValue) continue;
        with = c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;";
        break;
      case '\xEF':
        if (text.substr(i + 1, 2) != "\xBF\xBE" && text.substr(i + 1, 2) != "\xBF\xBF") continue;
        with = replacementChar;
        skip = 3;
        break;
      default:  // a control character that XML 1.0 forbids
        with = replacementChar;
    }
    out.append(text, run, i - run);
    out += with;
    i += skip - 1;
    run = i + 1;
  }
  out.append(text, run, text.size() - run);
}

template <Role role>
std::string textAs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendText<role>(out, text);
  return out;
}

}  // namespace

void appendEscapedForXml(std::string& out, std::string_view text) {
  appendText<Role::Escaped>(out, text);
}
void appendWellFormedContent(std::string& out, std::string_view text) {
  appendText<Role::Content>(out, text);
}
void appendWellFormedAttValue(std::string& out, std::string_view text) {
  appendText<Role::AttValue>(out, text);
}

std::string withReadableReferences(std::string_view markup) {
  // Where no reference is read, the text stays as written.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> unread{
      {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}}};
  std::string out;
  out.reserve(markup.size());
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < markup.size(); ++i) {
    if (markup[i] == '<') {
      for (const auto& [open, close] : unread) {
        if (!markup.substr(i).starts_with(open)) continue;
        const std::size_t end = markup.find(close, i + open.size());
        i = end == std::string_view::npos ? markup.size() - 1 : end + close.size() - 1;
        break;
      }
      continue;
    }
    if (markup[i] != '&') continue;
    const std::string_view ref = markup.substr(i, referenceLength(markup, i));
    if (!mayBeMisread(ref)) continue;  // also where no reference begins
    out.append(markup, run, i - run);
    appendWithoutLeadingZeros(out, ref);
    run = i + ref.size();
    i += ref.size() - 1;
  }
  out.append(markup, run);
  return out;
}

std::string escapeForXml(std::string_view text) { return textAs<Role::Escaped>(text); }
std::string wellFormedContent(std::string_view text) { return textAs<Role::Content>(text); }
std::string wellFormedAttValue(std::string_view text) { return textAs<Role::AttValue>(text); }

namespace {
// Closes a start tag, then writes the content and the end tag.
void appendContentAndEndTag(std::string& out, std::string_view tag, std::string_view content) {
  out += xmlTagClose;
  out += content;
  out += xmlEndTagOpen;
  out += tag;
  out += xmlTagClose;
}

}  // namespace

void appendAtt(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += "=\"";
  appendWellFormedAttValue(out, value);
  out.push_back('"');
}

std::string inXmlTag(std::string_view tag, std::string_view content) {
  std::string out;
  out.reserve(2 * tag.size() + content.size() + 5);
  out += xmlTagOpen;
  out += tag;
  appendContentAndEndTag(out, tag, content);
  return out;
}

std::string formatAtt(std::string_view name, std::string_view value) {
  std::string out;
  out.reserve(name.size() + value.size() + 3);
  appendAtt(out, name, value);
  return out;
}

void appendAtts(std::string& out, const XmlAtts& atts) {
  bool first = true;
  for (const auto& [name, value] : atts) {
    if (!first) out.push_back(' ');
    first = false;
    appendAtt(out, name, value);
  }
}

std::string formatAtts(const XmlAtts& atts) {
  std::string out;
  appendAtts(out, atts);
  return out;
}

std::string inXmlTagWithAtts(std::string_view tag, const XmlAtts& atts, std::string_view content) {
  std::string out;
  out.reserve(2 * tag.size() + content.size() + 8 + 16 * atts.size());
  out += xmlTagOpen;
  out += tag;
  out.push_back(' ');
  appendAtts(out, atts);
  appendContentAndEndTag(out, tag, content);
  return out;
}

std::string xmlMilestoneWithAtts(std::string_view tag, const XmlAtts& atts) {
  std::string out;
  out += xmlTagOpen;
  out += tag;
  out.push_back(' ');
  appendAtts(out, atts);
  out += "/>";
  return out;
}

void appendMinimalTeiHeader(std::string& out, std::string_view title,
                            const std::optional<std::string>& revision) {
  // Everything that does not depend on the arguments is built once.
  static const std::string head = "<tei:teiHeader><tei:fileDesc><tei:title>";
  static const std::string afterTitle =
      "</tei:title><tei:publicationStmt>" +
      inXmlTag("div", "This file was generated automatically by Fendo, version " +
                          escapeForXml(fendoVersion)) +
      inXmlTag("div", teiCopyrightStatement);
  static const std::string tail =
      "</tei:publicationStmt></tei:fileDesc>" +
      inXmlTag("tei:encodingDesc",
               inXmlTagWithAtts("tei:variantEncoding",
                                {{"method", "double-end-point"}, {"location", "external"}}, "")) +
      "</tei:teiHeader>";

  // Title and revision come from outside (configuration, git): they are kept
  // well-formed, which leaves any text without "<", stray "&" or "]]>" as it is.
  out += head;
  appendWellFormedContent(out, title);
  out += afterTitle;
  if (revision) {
    out += "<div>Based on Git revision ";
    appendWellFormedContent(out, *revision);
    out += "</div>";
  }
  out += tail;
}

std::string minimalTeiHeader(std::string_view title, const std::optional<std::string>& revision) {
  std::string out;
  out.reserve(title.size() + 512);
  appendMinimalTeiHeader(out, title, revision);
  return out;
}

}  // namespace fendo::utils
