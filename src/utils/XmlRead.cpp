// Safe reading of outside XML: libxml2 set up so that no file, network
// resource or external entity is ever loaded, diagnostics kept as text.
#include "utils/XmlRead.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdarg>
#include <cstdio>

#include "utils/IO.h"
#include "utils/XmlEntities.h"

namespace fendo::utils {

namespace {

std::string_view fromXml(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

// The diagnostics a document keeps. A few kilobytes of broken entities in
// attribute values make libxml2 report the same errors millions of times.
constexpr std::size_t kMaxDiagnostics = 100;

// Receives libxml2's errors and warnings while one document is parsed.
struct Collector {
  std::string name;
  std::vector<std::string> lines;
  // Text that could not be kept whole (an entity reference whose text did
  // not reach the tree): the document is refused.
  bool refused = false;
  // The parse in progress, stopped once the diagnostics are full and the
  // document is refused anyway: the rest would only be more diagnostics.
  xmlParserCtxtPtr parser = nullptr;
  bool full = false;
  // Set when the parse was ended on a refusal of Fendo's own: what libxml2
  // reports after that only follows from the ending.
  bool ended = false;
  // What the document's own references to its entities may still expand to.
  EntityBudget entities{0};

  /// One diagnostic; `place` follows the message (without its line ends).
  void add(std::string_view level, int line, std::string_view message,
           std::string_view place = {}) {
    if (ended) return;
    if (lines.size() >= kMaxDiagnostics) {
      if (!full) lines.push_back(name + ": error: too many errors and warnings; the rest are left out");
      full = true;
      if (parser != nullptr && parser->wellFormed == 0) stop();
      return;
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.remove_suffix(1);
    }
    std::string text = name;
    if (line > 0) {
      text.push_back(':');
      text += std::to_string(line);
    }
    text += ": ";
    text += level;
    text += ": ";
    // One line each: libxml2 puts the bytes of bad UTF-8 on a line of their own.
    for (const char c : message) text.push_back(c == '\n' || c == '\r' ? ' ' : c);
    text += place;
    lines.push_back(std::move(text));
  }

  /// Where the document's parser stands in its bytes, as " (byte offset N,
  /// column C)"; empty for the parser of an entity's text, or inside one, or
  /// in a converted encoding, where its position is no place in the file.
  std::string place(const void* errorParser, int column) const {
    if (parser == nullptr || errorParser != parser || parser->inputNr != 1 ||
        parser->input == nullptr ||
        (parser->input->buf != nullptr && parser->input->buf->encoder != nullptr)) {
      return {};
    }
    const xmlParserInput& input = *parser->input;
    const auto offset = input.consumed + static_cast<unsigned long>(input.cur - input.base);
    return " (byte offset " + std::to_string(offset) + ", column " + std::to_string(column) + ")";
  }

  /// Ends the parse in progress.
  void stop() const {
    if (parser == nullptr || parser->instate == XML_PARSER_EOF) return;
    // Marked as ended, not halted: xmlStopParser frees the inputs under
    // the parser, which crashed libxml2 when an encoding error was
    // being reported. The parser's loops end on this state, and libxml2
    // reports nothing more.
    parser->instate = XML_PARSER_EOF;
    parser->disableSAX = 1;
  }

  void refuse(int line, std::string_view message) {
    refused = true;
    add("error", line, message);
  }
  /// Refuses the document and ends its parse at once.
  void refuseAndEnd(int line, std::string_view message) {
    refuse(line, message);
    ended = true;
    if (parser != nullptr) parser->wellFormed = 0;
    stop();
  }
  void lostEntity(int line, std::string_view entity) {
    refuse(line, "Entity '" + std::string(entity) + "' not substituted");
  }
};

void onStructuredError(void* data, xmlErrorPtr error) {
  auto* collector = static_cast<Collector*>(data);
  if (collector == nullptr || error == nullptr) return;
  const std::string_view level = error->level == XML_ERR_WARNING ? "warning" : "error";
  // A character that is no UTF-8 or not allowed in XML: its line alone would
  // not find it on a long line.
  const bool badCharacter = error->code == XML_ERR_INVALID_CHAR && error->domain == XML_FROM_PARSER;
  collector->add(level, error->line, error->message != nullptr ? error->message : "unknown error",
                 badCharacter ? collector->place(error->ctxt, error->int2) : std::string());
}

void onGenericError(void* data, const char* format, ...) {
  auto* collector = static_cast<Collector*>(data);
  if (collector == nullptr || format == nullptr) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  collector->add("error", 0, buffer);
}

// The one place where libxml2 would open files or URLs for a document read
// from memory: DTDs and external entities. Fendo never loads them.
xmlParserInputPtr refuseExternalEntity(const char* url, const char* /*id*/, xmlParserCtxtPtr) {
  auto* collector = static_cast<Collector*>(xmlStructuredErrorContext);
  if (collector != nullptr) {
    collector->add("warning", 0,
                   std::string("external entity not loaded: ") + (url != nullptr ? url : "(none)"));
  }
  return nullptr;
}

// The document's parser carries its collector; a parser of an entity's
// content may carry it too, and is told apart by isDocumentReference.
Collector* collectorOf(const xmlParserCtxt* ctxt) {
  return ctxt != nullptr ? static_cast<Collector*>(ctxt->_private) : nullptr;
}

int lineOf(const xmlParserCtxt* ctxt) {
  return ctxt != nullptr && ctxt->input != nullptr ? ctxt->input->line : 0;
}

// A reference that the document's own text makes, which the budget charges
// with its whole expansion: one in the document's parser, not inside the
// expansion of another entity (deeper, or in a parser of an entity's
// content), and not the look-up that libxml2 makes of an entity it has just
// declared (while reading the declaration's value). A parameter entity's
// text is read as an input of its own.
bool isDocumentReference(const Collector* collector, const xmlParserCtxt* ctxt, bool parameter) {
  return collector != nullptr && ctxt != nullptr && ctxt == collector->parser && ctxt->depth == 0 &&
         ctxt->instate != XML_PARSER_ENTITY_VALUE && (!parameter || ctxt->inputNr == 1);
}

/// The entity, or none when the budget refuses the reference: the document
/// is refused and its parse ends.
xmlEntityPtr admitted(Collector* collector, xmlParserCtxtPtr ctxt, xmlEntityPtr entity,
                      bool parameter) {
  if (entity == nullptr || !isDocumentReference(collector, ctxt, parameter)) return entity;
  const std::optional<std::string> refusal = collector->entities.admit(ctxt->myDoc, entity);
  if (!refusal) return entity;
  collector->refuseAndEnd(lineOf(ctxt), *refusal);
  return nullptr;
}

// Looks entities up as libxml2 does, within the budget of the document's
// references, noting every reference to an external parsed entity: the
// loader above refuses them all, so their text would silently go missing
// from the document.
//
// libxml2 appends the text of a substituted entity to the text node before
// it, copying that whole node each time, so that many references in one run
// of text took quadratic time. The node is renamed before the substitution,
// which keeps libxml2 from appending to it; joinText joins the pieces once
// and gives the run its usual name back.
xmlEntityPtr lookUpEntity(void* context, const xmlChar* name) {
  xmlEntityPtr entity = xmlSAX2GetEntity(context, name);
  const auto ctxt = static_cast<xmlParserCtxtPtr>(context);
  entity = admitted(collectorOf(ctxt), ctxt, entity, false);
  if (entity != nullptr && entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
    auto* collector = static_cast<Collector*>(xmlStructuredErrorContext);
    if (collector != nullptr) collector->lostEntity(lineOf(ctxt), fromXml(name));
  }
  if (entity != nullptr && ctxt != nullptr && ctxt->node != nullptr) {
    xmlNode* last = ctxt->node->last;
    if (last != nullptr && last->type == XML_TEXT_NODE && last->name == xmlStringText) {
      last->name = xmlStringTextNoenc;
    }
  }
  return entity;
}

xmlEntityPtr lookUpParameterEntity(void* context, const xmlChar* name) {
  const auto ctxt = static_cast<xmlParserCtxtPtr>(context);
  return admitted(collectorOf(ctxt), ctxt, xmlSAX2GetParameterEntity(context, name), true);
}

// Installs the handlers and the loader for one parse and restores the
// previous ones however the parse ends.
class ParserGuard {
 public:
  explicit ParserGuard(Collector& collector)
      : oldStructured_(xmlStructuredError),
        oldStructuredContext_(xmlStructuredErrorContext),
        oldGeneric_(xmlGenericError),
        oldGenericContext_(xmlGenericErrorContext),
        oldLoader_(xmlGetExternalEntityLoader()) {
    xmlSetStructuredErrorFunc(&collector, onStructuredError);
    xmlSetGenericErrorFunc(&collector, onGenericError);
    xmlSetExternalEntityLoader(refuseExternalEntity);
  }
  ~ParserGuard() {
    xmlSetExternalEntityLoader(oldLoader_);
    xmlSetGenericErrorFunc(oldGenericContext_, oldGeneric_);
    xmlSetStructuredErrorFunc(oldStructuredContext_, oldStructured_);
  }
  ParserGuard(const ParserGuard&) = delete;
  ParserGuard& operator=(const ParserGuard&) = delete;

 private:
  xmlStructuredErrorFunc oldStructured_;
  void* oldStructuredContext_;
  xmlGenericErrorFunc oldGeneric_;
  void* oldGenericContext_;
  xmlExternalEntityLoader oldLoader_;
};

bool isXmlWhiteSpace(std::string_view s) {
  for (const char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

bool hasClarkName(const xmlNode* element, std::string_view clark) {
  const std::string_view uri = namespaceUri(element);
  const std::string_view local = localName(element);
  if (uri.empty()) return clark == local;
  return clark.size() == uri.size() + local.size() + 2 && clark.front() == '{' &&
         clark.substr(1, uri.size()) == uri && clark[uri.size() + 1] == '}' &&
         clark.substr(uri.size() + 2) == local;
}

bool isMixedContent(const xmlNode* element, const XmlReadOptions& options) {
  for (const std::string& name : options.mixedContent) {
    if (hasClarkName(element, name)) return true;
  }
  return false;
}

// Comments go (unless kept) and each run of adjacent character data becomes
// its first node, the texts joined once so that many comments between text
// cost linear time. An entity reference left in the tree is reported.
void joinText(xmlNode* parent, const XmlReadOptions& options, Collector& collector) {
  xmlNode* runHead = nullptr;
  std::string joined;
  bool grown = false;
  const auto endRun = [&] {
    if (runHead != nullptr) runHead->name = xmlStringText;  // see lookUpEntity
    if (grown && joined.size() > static_cast<std::size_t>(INT_MAX)) {
      collector.refuse(static_cast<int>(xmlGetLineNo(runHead)), "character data too large");
    } else if (grown) {
      xmlNodeSetContentLen(runHead, reinterpret_cast<const xmlChar*>(joined.data()),
                           static_cast<int>(joined.size()));
    }
    runHead = nullptr;
    grown = false;
  };
  for (xmlNode* child = parent->children; child != nullptr;) {
    xmlNode* next = child->next;
    if (child->type == XML_COMMENT_NODE && !options.keepComments) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_TEXT_NODE) {
      if (runHead == nullptr) {
        runHead = child;
      } else {
        if (!grown) joined.assign(fromXml(runHead->content));
        grown = true;
        joined += fromXml(child->content);
        xmlUnlinkNode(child);
        xmlFreeNode(child);
      }
    } else {
      if (child->type == XML_ENTITY_REF_NODE) {
        collector.lostEntity(static_cast<int>(xmlGetLineNo(child)), fromXml(child->name));
      }
      endRun();
    }
    child = next;
  }
  endRun();
}

void removeWhiteSpaceText(xmlNode* parent) {
  xmlNode* child = parent->children;
  while (child != nullptr) {
    xmlNode* next = child->next;
    if (child->type == XML_TEXT_NODE && isXmlWhiteSpace(fromXml(child->content))) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    }
    child = next;
  }
}

bool holdsOnlyWhiteSpace(const xmlNode* parent) {
  if (parent->children == nullptr) return false;
  for (const xmlNode* c = parent->children; c != nullptr; c = c->next) {
    if (c->type != XML_TEXT_NODE || !isXmlWhiteSpace(fromXml(c->content))) return false;
  }
  return true;
}

// Tidies the children of every element, walking the tree without recursion.
// Inside a mixed-content element no white space is dropped.
void tidyTree(xmlDoc* doc, const XmlReadOptions& options, Collector& collector) {
  joinText(reinterpret_cast<xmlNode*>(doc), options, collector);
  const xmlNode* mixed = nullptr;  // the mixed-content element the walk is in
  xmlNode* node = xmlDocGetRootElement(doc);
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) {
      if (mixed == nullptr && !options.mixedContent.empty() && isMixedContent(node, options)) {
        mixed = node;
      }
      joinText(node, options, collector);
      if (options.removeWhiteSpace) {
        // White-space-only text goes by the xml:space rule; an element that
        // holds nothing else becomes empty, mixed content and "preserve" too.
        const bool empty = holdsOnlyWhiteSpace(node);
        const bool keep = mixed != nullptr || xmlNodeGetSpacePreserve(node) == 1;
        if ((empty && (mixed == nullptr || node == mixed)) || !keep) removeWhiteSpaceText(node);
      }
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
    }
    if (node == mixed) mixed = nullptr;
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      if (node == mixed) mixed = nullptr;
      if (node == nullptr || node->type != XML_ELEMENT_NODE) node = nullptr;
    }
    if (node != nullptr) node = node->next;
  }
}

void appendEscapedText(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out.push_back(c);
    }
  }
}

void appendEscapedAttValue(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '&': out += "&amp;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out.push_back(c);
    }
  }
}

void appendStartTag(std::string& out, const xmlNode* element, bool empty) {
  out.push_back('<');
  out += qualifiedName(element);
  for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
    out += ns->prefix != nullptr ? " xmlns:" : " xmlns";
    out += fromXml(ns->prefix);
    out += "=\"";
    appendEscapedAttValue(out, fromXml(ns->href));
    out.push_back('"');
  }
  for (const xmlAttr* att = element->properties; att != nullptr; att = att->next) {
    out.push_back(' ');
    if (att->ns != nullptr && att->ns->prefix != nullptr) {
      out += fromXml(att->ns->prefix);
      out.push_back(':');
    }
    out += fromXml(att->name);
    out += "=\"";
    appendEscapedAttValue(out, attributeValue(att));
    out.push_back('"');
  }
  out += empty ? "/>" : ">";
}

void appendLeaf(std::string& out, const xmlNode* node, XmlTextWriter writeText) {
  switch (node->type) {
    case XML_TEXT_NODE: writeText(out, nodeText(node)); break;
    case XML_CDATA_SECTION_NODE:
      out += "<![CDATA[";
      out += nodeText(node);
      out += "]]>";
      break;
    case XML_COMMENT_NODE:
      out += "<!--";
      out += nodeText(node);
      out += "-->";
      break;
    case XML_PI_NODE:
      out += "<?";
      out += fromXml(node->name);
      if (!nodeText(node).empty()) {
        out.push_back(' ');
        out += nodeText(node);
      }
      out += "?>";
      break;
    case XML_ENTITY_REF_NODE:
      out.push_back('&');
      out += fromXml(node->name);
      out.push_back(';');
      break;
    default: break;
  }
}

}  // namespace

const xmlNode* XmlDocument::root() const { return xmlDocGetRootElement(doc_.get()); }

std::string XmlParsed::diagnosticsText() const {
  std::string out;
  for (const auto& line : diagnostics) {
    out += line;
    out.push_back('\n');
  }
  return out;
}

XmlParsed parseXml(std::string_view text, const XmlReadOptions& options, std::string_view name) {
  XmlParsed result;
  Collector collector{std::string(name), {}};
  collector.entities = EntityBudget(text.size());
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    collector.add("error", 0, "document too large");
    result.diagnostics = std::move(collector.lines);
    return result;
  }
  xmlInitParser();
  {
    ParserGuard guard(collector);
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) {
      collector.add("error", 0, "out of memory");
    } else {
      ctxt->sax->getEntity = lookUpEntity;
      ctxt->sax->getParameterEntity = lookUpParameterEntity;
      // NOENT substitutes the entities the document itself declares; the
      // loader above refuses every external one, and the look-ups bound
      // what they expand to. Without XML_PARSE_HUGE libxml2 bounds the
      // nesting depth too.
      const int flags = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_BIG_LINES;
      const std::string url(name);
      collector.parser = ctxt;
      ctxt->_private = &collector;
      xmlDoc* doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), url.c_str(),
                                      nullptr, flags);
      collector.parser = nullptr;
      const bool nsOk = ctxt->nsWellFormed != 0 || !options.checkNamespaces;
      xmlFreeParserCtxt(ctxt);
      if (doc != nullptr && nsOk) tidyTree(doc, options, collector);
      if (doc != nullptr && (!nsOk || collector.refused)) {
        xmlFreeDoc(doc);
        doc = nullptr;
      }
      if (doc != nullptr) result.document.emplace(doc);
    }
  }
  result.diagnostics = std::move(collector.lines);
  return result;
}

namespace {

/// Whether an element carries an identifier that the document around it may
/// hold too: an attribute id in the XML namespace, however it is spelt (the
/// namespace is the one fixed to the prefix xml), or an attribute id in no
/// namespace, as a document gives its elements without a prefix.
bool carriesAnId(const xmlNode* node) {
  if (node->type != XML_ELEMENT_NODE) return false;
  for (const xmlAttr* att = node->properties; att != nullptr; att = att->next) {
    if (xmlStrEqual(att->name, BAD_CAST "id") == 0) continue;
    if (att->ns == nullptr ||
        (att->ns->href != nullptr && xmlStrEqual(att->ns->href, XML_XML_NAMESPACE) != 0)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool isWellFormedContentIn(std::string_view text, const XmlContentContext& context) {
  std::string document;
  document.reserve(text.size() + 64 * context.elements.size());
  for (const std::string& element : context.elements) {
    document += '<';
    document += element;
    if (&element == &context.elements.front()) {
      for (const auto& [prefix, uri] : context.namespaces) {
        document += prefix.empty() ? " xmlns" : " xmlns:";
        document += prefix;
        document += "=\"";
        appendEscapedAttValue(document, uri);
        document += '"';
      }
    }
    document += '>';
  }
  document += text;
  for (auto element = context.elements.rbegin(); element != context.elements.rend(); ++element) {
    document += "</";
    document += *element;
    document += '>';
  }
  if (document.size() > static_cast<std::size_t>(INT_MAX)) return false;

  Collector collector{"content", {}};
  xmlInitParser();
  ParserGuard guard(collector);
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return false;
  // No NOENT and no DTD: a reference to any entity but the predefined ones
  // is an error. Without XML_PARSE_HUGE libxml2 bounds the depth.
  collector.parser = ctxt;
  const XmlDocument parsed(xmlCtxtReadMemory(ctxt, document.data(),
                                             static_cast<int>(document.size()), "content", nullptr,
                                             XML_PARSE_NONET));
  collector.parser = nullptr;
  const bool wellFormed = ctxt->wellFormed != 0 && ctxt->nsWellFormed != 0;
  xmlFreeParserCtxt(ctxt);
  if (!wellFormed || parsed.doc() == nullptr) return false;
  // Content that closes an element of the context and opens one of the same
  // name is well-formed too, but it would leave its place: every element of
  // the context must hold exactly one node, the next one.
  const xmlNode* node = parsed.root();
  for (std::size_t level = 1; level < context.elements.size(); ++level) {
    if (node == nullptr || node->children == nullptr || node->children != node->last) return false;
    node = node->children;
  }
  if (node == nullptr) return false;
  return !context.refuseIds || outermostNodes(node, carriesAnId).empty();
}

XmlParsed readXmlFile(const std::string& path, const XmlReadOptions& options) {
  const Result<std::string> content = readInputFile(path);
  if (!content) {
    XmlParsed result;
    result.diagnostics.push_back(path + ": error: cannot read file: " + content.error());
    return result;
  }
  return parseXml(content.value(), options, path);
}

std::string qualifiedName(const xmlNode* node) {
  std::string out;
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    out += fromXml(node->ns->prefix);
    out.push_back(':');
  }
  out += fromXml(node->name);
  return out;
}

std::string clarkName(const xmlNode* node) {
  std::string out;
  if (node->ns != nullptr && node->ns->href != nullptr) {
    out.push_back('{');
    out += fromXml(node->ns->href);
    out.push_back('}');
  }
  out += fromXml(node->name);
  return out;
}

std::string_view namespaceUri(const xmlNode* node) {
  return node->ns != nullptr ? fromXml(node->ns->href) : std::string_view();
}

std::string_view localName(const xmlNode* node) { return fromXml(node->name); }

std::string attributeValue(const xmlAttr* attribute) {
  // The common case, one text child, needs no copy through libxml2.
  const xmlNode* child = attribute->children;
  if (child == nullptr) return {};
  if (child->next == nullptr && child->type == XML_TEXT_NODE) return std::string(fromXml(child->content));
  xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute));
  std::string out(fromXml(value));
  xmlFree(value);
  return out;
}

std::optional<std::string> attributeByQualifiedName(const xmlNode* element, std::string_view qname) {
  for (const xmlAttr* att = element->properties; att != nullptr; att = att->next) {
    std::string name;
    if (att->ns != nullptr && att->ns->prefix != nullptr) {
      name += fromXml(att->ns->prefix);
      name.push_back(':');
    }
    name += fromXml(att->name);
    if (name == qname) return attributeValue(att);
  }
  return std::nullopt;
}

std::string_view nodeText(const xmlNode* node) { return fromXml(node->content); }

bool isContentNode(const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE: return true;
    default: return false;
  }
}

void appendXmlContent(std::string& out, const xmlNode* first) {
  appendXmlContent(out, first, appendEscapedText);
}

void appendXmlContent(std::string& out, const xmlNode* first, XmlTextWriter writeText) {
  if (first == nullptr) return;
  const xmlNode* top = first->parent;
  const xmlNode* node = first;
  // Walks the subtrees through the parent links: no recursion, so no depth
  // can exhaust the stack.
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) {
      const bool empty = node->children == nullptr;
      appendStartTag(out, node, empty);
      if (!empty) {
        node = node->children;
        continue;
      }
    } else if (isContentNode(node)) {
      appendLeaf(out, node, writeText);
    }
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      if (node == top || node == nullptr) return;
      out += "</";
      out += qualifiedName(node);
      out.push_back('>');
    }
    if (node != nullptr) node = node->next;
  }
}

}  // namespace fendo::utils
