// Writing XML as text: escaping, elements with and without attributes,
// milestones and the minimal TEI header of every edition.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fendo::utils {

/// Fendo's own XML namespace (prefix "fdx") of model and standoff files.
inline constexpr std::string_view fdxNamespace = "urn:fendo:fdx";
inline constexpr std::string_view fdxPrefix = "fdx";

inline constexpr std::string_view xmlTagOpen = "<";
inline constexpr std::string_view xmlTagClose = ">";
inline constexpr std::string_view xmlEndTagOpen = "</";

/// The copyright statement of the TEI header: one line without "<" and "&".
inline constexpr std::string_view teiCopyrightStatement = "Copyright (C) the Fendo contributors";

/// An attribute name and its value.
using XmlAtt = std::pair<std::string, std::string>;
/// Attributes in output order; duplicates are written as they come.
using XmlAtts = std::vector<XmlAtt>;

/// Replaces & > < ' " by their entity references. Characters that XML 1.0
/// forbids (controls other than tab and line breaks, U+FFFE, U+FFFF) become
/// U+FFFD here and in every writer below, so that no text breaks a document.
[[nodiscard]] std::string escapeForXml(std::string_view text);
/// The same, appended to `out`.
void appendEscapedForXml(std::string& out, std::string_view text);

/// Outside text made safe as element content: "<" and every "&" that does
/// not begin a predefined entity or a character reference are escaped, and
/// so is the ">" of "]]>". Text that is already well-formed comes back as it is.
[[nodiscard]] std::string wellFormedContent(std::string_view text);
void appendWellFormedContent(std::string& out, std::string_view text);
/// The same for a value between double quotes: also '"' becomes "&quot;",
/// and tabs and line breaks become character references, which keeps them
/// through a parser's normalisation of attribute values.
[[nodiscard]] std::string wellFormedAttValue(std::string_view text);
void appendWellFormedAttValue(std::string& out, std::string_view text);

/// Markup with every hexadecimal character reference of more than ten digits
/// written without its leading zeros, as libxml2 reads it (it refuses some of
/// them); comments, CDATA sections and processing instructions, which hold
/// no references, stay as written, and so does everything else.
[[nodiscard]] std::string withReadableReferences(std::string_view markup);

/// "<tag>content</tag>"; the content is markup and is not escaped.
[[nodiscard]] std::string inXmlTag(std::string_view tag, std::string_view content);

/// name="value"; the value is kept well-formed (see wellFormedAttValue).
[[nodiscard]] std::string formatAtt(std::string_view name, std::string_view value);
/// The formatAtt texts of the list, separated by single blanks.
[[nodiscard]] std::string formatAtts(const XmlAtts& atts);
/// Appends formatAtt(name, value) to `out`.
void appendAtt(std::string& out, std::string_view name, std::string_view value);
/// Appends formatAtts(atts) to `out`.
void appendAtts(std::string& out, const XmlAtts& atts);

/// "<tag " + attributes + ">content</tag>"; the blank after the tag name is
/// written even without attributes, as Fendo's editions always had it.
[[nodiscard]] std::string inXmlTagWithAtts(std::string_view tag, const XmlAtts& atts,
                                           std::string_view content);
/// "<tag " + attributes + "/>".
[[nodiscard]] std::string xmlMilestoneWithAtts(std::string_view tag, const XmlAtts& atts);

/// The one-line tei:teiHeader of an edition: its title, Fendo's version and
/// copyright, the Git revision of the sources when known, and the variant encoding.
[[nodiscard]] std::string minimalTeiHeader(std::string_view title,
                                           const std::optional<std::string>& revision);
/// Appends minimalTeiHeader(title, revision) to `out`.
void appendMinimalTeiHeader(std::string& out, std::string_view title,
                            const std::optional<std::string>& revision);

}  // namespace fendo::utils
