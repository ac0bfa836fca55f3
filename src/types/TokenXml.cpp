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

// What may begin a name: the transcription's names are ASCII, and other
// names are left to the reader.
bool beginsName(std::string_view name) noexcept {
  if (name.empty()) return false;
  const auto c = static_cast<unsigned char>(name.front());
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

constexpr std::string_view undeclaredPrefix =
    ": the edition declares no prefix but tei and xml, so it is not namespace-well-formed";
constexpr std::string_view notQualified =
    " is not a name of XML namespaces (one colon at most, a name on either side): no "
    "namespace-aware reader could "
    "read the edition, so it is not written";

// Reports `what` (an element or attribute, named) when its name is not
// qualified or has a prefix the edition does not declare.
void checkName(std::string_view name, std::string what, XmlReport& report) {
  if (!isQualifiedName(name)) {
    report.errors.push_back(what.append(notQualified));
  } else if (!hasDeclaredPrefix(name)) {
    report.warnings.push_back(what.append(undeclaredPrefix));
  }
}

}  // namespace

bool isQualifiedName(std::string_view name) noexcept {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string_view local = name.substr(colon + 1);
  return beginsName(name.substr(0, colon)) && beginsName(local) &&
         local.find(':') == std::string_view::npos;
}

void checkElementName(std::string_view element, XmlReport& report) {
  checkName(element, "Element " + std::string(element), report);
}

bool keepElementAttribute(std::string_view element, std::string_view name, std::string_view value,
                          XmlReport& report) {
  if (name == "xmlns" || name.starts_with("xmlns:")) {
    std::string warning = "Namespace declaration ";
    warning.append(name).append(" in element ").append(element).append(": the value \"");
    warning.append(value).append("\" is dropped, the edition declares its namespaces itself");
    report.warnings.push_back(std::move(warning));
    return false;
  }
  std::string what = "Attribute ";
  what.append(name).append(" in element ").append(element);
  checkName(name, std::move(what), report);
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
                        XmlReport& report) {
  const std::string_view idName = idAttributeName(element.contextName);
  checkElementName(element.contextName, report);
  out += '<';
  out += element.contextName;
  out += ' ';
  appendAtt(out, idName, id);
  for (const auto& [name, value] : element.contextAtts) {
    if (name == idName) {
      report.warnings.push_back("Duplicate attribute " + name + " in element " +
                                element.contextName + ": the identifier \"" + id +
                                "\" is written, the value \"" + value + "\" is dropped");
      continue;
    }
    if (!keepElementAttribute(element.contextName, name, value, report)) continue;
    out += ' ';
    appendAtt(out, name, value);
  }
  out += '>';
}

}  // namespace

void appendIdTokenXml(std::string& out, const IdTok& tok, XmlReport& report) {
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
      appendElementStart(out, id, *tok.context(), report);
      appendEndTag(out, tok.context()->contextName);
      return;
  }
}

namespace {

/// appendStructsXml into a sink: the text being written (out()), which may
/// begin a new piece between two nodes (mayBreak()).
template <class Sink>
void appendStructsTo(Sink& sink, const std::vector<IdStruct>& structs, XmlReport& report) {
  // An explicit stack: a structure's nesting never reaches the call stack.
  struct Frame {
    const std::vector<IdStruct>* list;
    std::size_t next;
    const Context* element;  // closed after the list, or null
  };
  std::vector<Frame> stack{{&structs, 0, nullptr}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    sink.mayBreak();
    if (top.next == top.list->size()) {
      if (top.element != nullptr) appendEndTag(sink.out(), top.element->contextName);
      stack.pop_back();
      continue;
    }
    const IdStruct& s = (*top.list)[top.next++];
    if (const IdTok* tok = s.tok()) {
      appendIdTokenXml(sink.out(), *tok, report);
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
        appendElementStart(sink.out(), range.ann.first, range.context, report);
        stack.push_back({&range.children, 0, &range.context});
        break;
    }
  }
}

}  // namespace

void appendStructsXml(std::string& out, const std::vector<IdStruct>& structs, XmlReport& report) {
  utils::WholeText sink{out};
  appendStructsTo(sink, structs, report);
}

void appendStructsXml(utils::PiecedText& out, const std::vector<IdStruct>& structs, XmlReport& report) {
  appendStructsTo(out, structs, report);
}

std::string idTokenToXml(const IdTok& tok) {
  std::string out;
  XmlReport report;
  appendIdTokenXml(out, tok, report);
  return out;
}

std::string idFendoStructToXml(const std::vector<IdStruct>& structs) {
  std::string out;
  out.reserve(64 * structs.size());
  XmlReport report;
  appendStructsXml(out, structs, report);
  return out;
}

}  // namespace fendo::types
