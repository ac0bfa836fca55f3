// Safe reading of outside XML into a libxml2 tree (no network, no external
// entities or DTDs, bounded entity expansion), with its diagnostics as text.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fendo::utils {

/// What the reader does to the tree before anyone reads it. References and
/// CDATA sections always arrive as plain character data, adjacent character
/// data is joined, and entities declared in the document are substituted; a
/// reference that cannot be substituted (an undefined or external entity)
/// makes the document unreadable, so no text is ever lost silently.
struct XmlReadOptions {
  /// Drop white-space-only character data between elements, except below an
  /// element whose xml:space is "preserve" and inside mixed content (below);
  /// an element holding nothing but white space becomes empty either way.
  bool removeWhiteSpace = false;
  /// An undeclared prefix or an illegal namespace declaration makes the
  /// document unreadable (namespace well-formedness).
  bool checkNamespaces = true;
  bool keepComments = false;
  /// Elements, by "{uri}local", whose content is mixed (read back as markup
  /// text): inside them every text is kept as written, white space included.
  std::vector<std::string> mixedContent = {};
};

/// Owner of a parsed document.
class XmlDocument {
 public:
  explicit XmlDocument(xmlDoc* doc) : doc_(doc) {}
  [[nodiscard]] const xmlDoc* doc() const { return doc_.get(); }
  /// The document element.
  [[nodiscard]] const xmlNode* root() const;

 private:
  struct Free {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
  };
  std::unique_ptr<xmlDoc, Free> doc_;
};

/// A parsed document, or none when the input is not (namespace-)well-formed;
/// the reader's errors and warnings either way, one line each.
struct [[nodiscard]] XmlParsed {
  std::optional<XmlDocument> document;
  std::vector<std::string> diagnostics;

  /// The diagnostics, each followed by a line feed.
  [[nodiscard]] std::string diagnosticsText() const;
};

/// Parses `text`; `name` stands for the source in diagnostics.
XmlParsed parseXml(std::string_view text, const XmlReadOptions& options,
                   std::string_view name = "document");
/// Reads and parses the file at `path`; a file that cannot be read gives a
/// diagnostic and no document.
XmlParsed readXmlFile(const std::string& path, const XmlReadOptions& options);

/// The place in a document that a piece of content is written into: the
/// elements around it by qualified name, outermost first (at least one), and
/// the namespace declarations (prefix, URI) of the outermost.
struct XmlContentContext {
  std::vector<std::pair<std::string, std::string>> namespaces;
  std::vector<std::string> elements;
  /// Content that carries an xml:id or an id without prefix is refused too:
  /// its identifier could repeat one of the document's own.
  bool refuseIds = false;
};

/// Whether `text`, written as it stands into the innermost element of
/// `context`, is well-formed and namespace-well-formed content there:
/// balanced elements that stay inside that element, no prefix the context
/// does not bind, only predefined entities and character references, no
/// DTD, and no xml:id or plain id where the context refuses them. Nothing
/// is loaded or expanded, and libxml2 bounds the depth of the whole
/// document, the context's elements included, as a reader's would.
[[nodiscard]] bool isWellFormedContentIn(std::string_view text, const XmlContentContext& context);

// ---------------------------------------------------------------------------
// Looking at nodes

/// The nodes of the tree at `start` (itself included) for which `take`
/// holds, depth first in document order without recursion; a node taken is
/// not looked into.
template <class Take>
std::vector<const xmlNode*> outermostNodes(const xmlNode* start, Take take) {
  std::vector<const xmlNode*> found;
  const xmlNode* node = start;
  while (node != nullptr) {
    if (take(node)) {
      found.push_back(node);
    } else if (node->children != nullptr &&
               (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE)) {
      node = node->children;
      continue;
    }
    while (node != start && node->next == nullptr) node = node->parent;
    if (node == start) break;
    node = node->next;
  }
  return found;
}

/// "prefix:local", or the local name alone when the node has no prefix.
[[nodiscard]] std::string qualifiedName(const xmlNode* node);
/// "{uri}local", or the local name alone outside any namespace.
[[nodiscard]] std::string clarkName(const xmlNode* node);
/// The namespace URI of an element, empty when it has none.
[[nodiscard]] std::string_view namespaceUri(const xmlNode* node);
[[nodiscard]] std::string_view localName(const xmlNode* node);
/// The value of the attribute written with this qualified name.
[[nodiscard]] std::optional<std::string> attributeByQualifiedName(const xmlNode* element,
                                                                  std::string_view qname);
/// The value of an attribute as a text.
[[nodiscard]] std::string attributeValue(const xmlAttr* attribute);
/// Text content of a character-data node (text, CDATA, comment, PI).
[[nodiscard]] std::string_view nodeText(const xmlNode* node);
/// The nodes that carry content for a reader: elements, character data, CDATA,
/// comments, processing instructions and entity references.
[[nodiscard]] bool isContentNode(const xmlNode* node);

/// Writes `first` and its following siblings back as XML text: "<" and "&" of
/// character data escaped; elements with their prefixes, namespace
/// declarations first and then attributes in document order, values between
/// double quotes with < > " ' & tab LF CR escaped; empty elements as "<a/>".
void appendXmlContent(std::string& out, const xmlNode* first);

/// How appendXmlContent writes a piece of character data.
using XmlTextWriter = void (*)(std::string& out, std::string_view text);
/// appendXmlContent with character data written by `writeText`, for readers
/// whose content is another markup than XML (the model's transcriptions).
void appendXmlContent(std::string& out, const xmlNode* first, XmlTextWriter writeText);

}  // namespace fendo::utils
