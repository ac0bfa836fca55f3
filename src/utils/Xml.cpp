// Writing XML as text: escaping, elements, milestones and the TEI header.
#include "utils/Xml.h"

#include <cstdint>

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

std::string wellFormed(std::string_view text, bool inAttribute) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') {
      const std::size_t n = referenceLength(text, i);
      if (n == 0) {
        out += "&amp;";
      } else {
        out.append(text, i, n);
        i += n - 1;
      }
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '"' && inAttribute) {
      out += "&quot;";
    } else if (c == '>' && !inAttribute && i >= 2 && text[i - 1] == ']' && text[i - 2] == ']') {
      out += "&gt;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

void appendEscapedForXml(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '>': out += "&gt;"; break;
      case '<': out += "&lt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
}

std::string escapeForXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscapedForXml(out, text);
  return out;
}

std::string wellFormedContent(std::string_view text) { return wellFormed(text, false); }
std::string wellFormedAttValue(std::string_view text) { return wellFormed(text, true); }

namespace {
// Closes a start tag, then writes the content and the end tag.
void appendContentAndEndTag(std::string& out, std::string_view tag, std::string_view content) {
  out += xmlTagClose;
  out += content;
  out += xmlEndTagOpen;
  out += tag;
  out += xmlTagClose;
}

void appendAtt(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += "=\"";
  out += wellFormedAttValue(value);
  out.push_back('"');
}
}  // namespace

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

std::string minimalTeiHeader(std::string_view title, const std::optional<std::string>& revision) {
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
  std::string out;
  out.reserve(head.size() + title.size() + afterTitle.size() + tail.size() + 64);
  out += head;
  out += wellFormedContent(title);
  out += afterTitle;
  if (revision) out += inXmlTag("div", "Based on Git revision " + wellFormedContent(*revision));
  out += tail;
  return out;
}

}  // namespace fendo::utils
