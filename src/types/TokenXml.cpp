// TEI XML of numbered tokens and structures, written into one buffer.
#include "types/TokenXml.h"

#include <cstddef>
#include <optional>

#include "types/TokenText.h"
#include "utils/Xml.h"

namespace fendo::types {

using utils::appendAtt;
using utils::appendEscapedForXml;
using utils::appendWellFormedContent;

std::string_view idAttributeName(std::string_view elementName) noexcept {
  return elementName.find(':') == std::string_view::npos ? "id" : "xml:id";
}

bool hasDeclaredPrefix(std::string_view name) noexcept {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string_view prefix = name.substr(0, colon);
  const std::string_view local = name.substr(colon + 1);
  return (prefix == "tei" || prefix == "xml") && !local.empty() && local.find(':') == std::string_view::npos;
}

namespace {

constexpr std::string_view undeclaredPrefix =
    ": the edition declares no prefix but tei and xml, so it is not namespace-well-formed";

}  // namespace

void checkElementName(std::string_view element, XmlWarnings& warnings) {
  if (hasDeclaredPrefix(element)) return;
  std::string warning = "Element ";
  warning.append(element).append(undeclaredPrefix);
  warnings.push_back(std::move(warning));
}

bool keepElementAttribute(std::string_view element, std::string_view name, std::string_view value,
                          XmlWarnings& warnings) {
  if (name == "xmlns" || name.starts_with("xmlns:")) {
    std::string warning = "Namespace declaration ";
    warning.append(name).append(" in element ").append(element).append(": the value \"");
    warning.append(value).append("\" is dropped, the edition declares its namespaces itself");
    warnings.push_back(std::move(warning));
    return false;
  }
  if (!hasDeclaredPrefix(name)) {
    std::string warning = "Attribute ";
    warning.append(name).append(" in element ").append(element).append(undeclaredPrefix);
    warnings.push_back(std::move(warning));
  }
  return true;
}

std::string_view joinValue(JoinDirective join) noexcept {
  static constexpr std::string_view values[] = {"left", "right", "both"};
  return values[static_cast<std::size_t>(join)];
}

namespace {

// The mark elements carry no "tei:" prefix; Corrupt is written "corr".
std::string_view markElement(Remark mark) noexcept {
  static constexpr std::string_view names[] = {"sic", "unclear", "corr"};
  return names[static_cast<std::size_t>(mark)];
}

void appendEndTag(std::string& out, std::string_view name) {
  out += "</";
  out += name;
  out += '>';
}

void appendWord(std::string& out, const std::string& id, const W& word) {
  out += "<tei:w ";
  appendAtt(out, "xml:id", id);
  out += '>';
  if (word.wnorm) out += "<tei:choice><tei:orig>";
  if (word.wmark) {
    out += '<';
    out += markElement(*word.wmark);
    out += '>';
  }
  appendWellFormedContent(out, word.wreading);
  if (word.wmark) appendEndTag(out, markElement(*word.wmark));
  if (word.wnorm) {
    out += "</tei:orig><tei:reg>";
    appendWellFormedContent(out, *word.wnorm);
    out += "</tei:reg></tei:choice>";
  }
  out += "</tei:w>";
}

void appendPunctuation(std::string& out, const std::string& id, const Pc& pc) {
  out += "<tei:pc ";
  appendAtt(out, "xml:id", id);
  if (const std::optional<JoinDirective> join = getJoinDirective(pc.text)) {
    out += ' ';
    appendAtt(out, "join", joinValue(*join));
  }
  out += '>';
  appendEscapedForXml(out, pc.text);
  out += "</tei:pc>";
}

// Every to-do mark carries its identifier, so that milestones and notes
// anchored on it point at something.
void appendTodo(std::string& out, const std::string& id, const Todo& todo) {
  out += "<todo ";
  appendAtt(out, "id", id);
  if (todo.comment) {
    out += ' ';
    appendAtt(out, "comment", utils::escapeForXml(*todo.comment));
  }
  out += "/>";
}

// The start tag of a transcription element: its identifier first, then its
// attributes in name order. An attribute of the identifier's own name would
// stand twice in the tag, so it gives way to the identifier.
void appendElementStart(std::string& out, const std::string& id, const Context& element,
                        XmlWarnings& warnings) {
  const std::string_view idName = idAttributeName(element.contextName);
  checkElementName(element.contextName, warnings);
  out += '<';
  out += element.contextName;
  out += ' ';
  appendAtt(out, idName, id);
  for (const auto& [name, value] : element.contextAtts) {
    if (name == idName) {
      warnings.push_back("Duplicate attribute " + name + " in element " + element.contextName +
                         ": the identifier \"" + id + "\" is written, the value \"" + value +
                         "\" is dropped");
      continue;
    }
    if (!keepElementAttribute(element.contextName, name, value, warnings)) continue;
    out += ' ';
    appendAtt(out, name, value);
  }
  out += '>';
}

}  // namespace

void appendIdTokenXml(std::string& out, const IdTok& tok, XmlWarnings& warnings) {
  const std::string& id = tok.ann.first;
  switch (tok.kind()) {
    case TokKind::AnchorTok:
      out += "<anchor ";
      appendAtt(out, "id", id);
      out += "/>";
      return;
    case TokKind::WordTok:
      appendWord(out, id, *tok.word());
      return;
    case TokKind::PcTok:
      appendPunctuation(out, id, *tok.pc());
      return;
    case TokKind::TodoTok:
      appendTodo(out, id, *tok.todo());
      return;
    case TokKind::XmlTok:
      appendElementStart(out, id, *tok.context(), warnings);
      appendEndTag(out, tok.context()->contextName);
      return;
  }
}

void appendStructsXml(std::string& out, const std::vector<IdStruct>& structs,
                      XmlWarnings& warnings) {
  // An explicit stack: a structure's nesting never reaches the call stack.
  struct Frame {
    const std::vector<IdStruct>* list;
    std::size_t next;
    const Context* element;  // closed after the list, or null
  };
  std::vector<Frame> stack{{&structs, 0, nullptr}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.list->size()) {
      if (top.element != nullptr) appendEndTag(out, top.element->contextName);
      stack.pop_back();
      continue;
    }
    const IdStruct& s = (*top.list)[top.next++];
    if (const IdTok* tok = s.tok()) {
      appendIdTokenXml(out, *tok, warnings);
      continue;
    }
    const IdRange& range = *s.range();
    switch (range.kind) {
      case RangeKind::Added:
        stack.push_back({&range.children, 0, nullptr});
        break;
      case RangeKind::Deleted:
      case RangeKind::Para:
        break;
      case RangeKind::XmlRange:
        appendElementStart(out, range.ann.first, range.context, warnings);
        stack.push_back({&range.children, 0, &range.context});
        break;
    }
  }
}

std::string idTokenToXml(const IdTok& tok) {
  std::string out;
  XmlWarnings warnings;
  appendIdTokenXml(out, tok, warnings);
  return out;
}

std::string idFendoStructToXml(const std::vector<IdStruct>& structs) {
  std::string out;
  out.reserve(64 * structs.size());
  XmlWarnings warnings;
  appendStructsXml(out, structs, warnings);
  return out;
}

}  // namespace fendo::types
