// TEI XML of the numbered tokens and token structures of an edition's text:
// words, punctuation with its join, anchors, to-do marks and the elements of
// the transcription's own markup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "types/Struct.h"
#include "types/Token.h"
#include "utils/PiecedText.h"

namespace fendo::types {

/// What a rendering reports, each list in document order. Warnings leave
/// the document as it is; an error means that no reader of XML namespaces
/// could read it, so it must not be written.
struct XmlReport {
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
};

/// The attribute that holds the identifier of an element of the
/// transcription's markup: "xml:id" when its name has a colon anywhere, else "id".
[[nodiscard]] std::string_view idAttributeName(std::string_view elementName) noexcept;

/// Whether a name of an element or attribute is namespace-well-formed in the
/// edition, which declares only the prefixes "tei" and "xml": a name without
/// a colon, or one of these prefixes, a colon and a name without one.
[[nodiscard]] bool hasDeclaredPrefix(std::string_view name) noexcept;

/// Whether a name is a qualified name of XML namespaces: no colon, or one
/// colon with a name on either side whose first character may begin a name
/// (namespace-aware readers, libxml2 among them, cannot read "a:b:1c").
[[nodiscard]] bool isQualifiedName(std::string_view name) noexcept;

/// Reports an element name that is not a qualified name as an error, and one
/// that hasDeclaredPrefix refuses as a warning (the name is written as it
/// stands all the same).
void checkElementName(std::string_view element, XmlReport& report);

/// Whether an attribute of a transcription element or milestone is written:
/// a namespace declaration ("xmlns", "xmlns:*") would rebind the edition's
/// own prefixes, so it is dropped with a warning; other names are reported
/// as checkElementName reports element names.
[[nodiscard]] bool keepElementAttribute(std::string_view element, std::string_view name,
                                        std::string_view value, XmlReport& report);

/// The value of the TEI join attribute: "left", "right" or "both".
[[nodiscard]] std::string_view joinValue(JoinDirective join) noexcept;

/// Appends the XML of one numbered token: "tei:w" for a word, "tei:pc" for
/// punctuation, "anchor" and "todo" with their identifiers, and an element
/// token as start and end tag. Texts from the transcription are kept
/// well-formed. An element attribute named like the identifier attribute is
/// dropped, with a warning, so that the identifier stands once; namespaces
/// are checked as keepElementAttribute and checkElementName say.
void appendIdTokenXml(std::string& out, const IdTok& tok, XmlReport& report);

/// Appends the XML of numbered structures in document order: additions give
/// their contents, deletions and paragraph ranges nothing, XML ranges their
/// element around their contents.
void appendStructsXml(std::string& out, const std::vector<IdStruct>& structs, XmlReport& report);
/// The same into a text made in pieces, a piece ending between two nodes.
void appendStructsXml(utils::PiecedText& out, const std::vector<IdStruct>& structs, XmlReport& report);

/// The XML of one token or of a list of structures, for callers that report
/// nothing (the duplicate attribute is dropped all the same).
[[nodiscard]] std::string idTokenToXml(const IdTok& tok);
[[nodiscard]] std::string idFendoStructToXml(const std::vector<IdStruct>& structs);

// ToXml of numbered tokens and of lists of numbered structures.
[[nodiscard]] inline std::string toXml(const IdTok& tok) { return idTokenToXml(tok); }
[[nodiscard]] inline std::string toXml(const std::vector<IdStruct>& structs) {
  return idFendoStructToXml(structs);
}

}  // namespace fendo::types
