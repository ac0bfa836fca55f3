// The cost of a document's entities, worked out from their declarations
// without expanding any, and the bound on what its references may cost.
#include "utils/XmlEntities.h"

#include <libxml/entities.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace fendo::utils {

namespace {

// A document may always expand to a megabyte; beyond that, to ten times its size.
constexpr std::uint64_t kFreeExpansion = 1'000'000;
constexpr std::uint64_t kExpansionFactor = 10;

constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
  return a > kNoEnd - b ? kNoEnd : a + b;
}

std::string_view fromXml(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

bool isParameter(const xmlEntity* entity) {
  return entity->etype == XML_INTERNAL_PARAMETER_ENTITY;
}

/// Whether the reader expands the entity from a replacement text of the
/// document's own; predefined and external entities have none.
bool expandable(const xmlEntity* entity) {
  return (entity->etype == XML_INTERNAL_GENERAL_ENTITY || isParameter(entity)) &&
         entity->content != nullptr;
}

bool isNameByte(char c) {
  return std::string_view(" \t\r\n;&%<>\"'#=/").find(c) == std::string_view::npos;
}

/// The name of the next reference (`marker` '&' or '%') in a replacement text
/// from `pos` on, moving `pos` past it; none at the end. Character
/// references name no entity, and comments, CDATA sections and processing
/// instructions hold no references.
std::optional<std::string_view> nextReference(std::string_view text, char marker,
                                              std::size_t& pos) {
  const char stops[] = {marker, '<', '\0'};
  while (pos < text.size()) {
    const std::size_t at = text.find_first_of(stops, pos);
    if (at == std::string_view::npos) break;
    pos = at + 1;
    if (text[at] == '<') {
      const std::string_view rest = text.substr(at);
      const std::string_view end = rest.starts_with("<!--")        ? "-->"
                                   : rest.starts_with("<![CDATA[") ? "]]>"
                                   : rest.starts_with("<?")        ? "?>"
                                                                   : "";
      if (end.empty()) continue;
      const std::size_t close = text.find(end, at + 2);
      pos = close == std::string_view::npos ? text.size() : close + end.size();
      continue;
    }
    std::size_t nameEnd = pos;
    while (nameEnd < text.size() && isNameByte(text[nameEnd])) ++nameEnd;
    if (nameEnd == pos || nameEnd == text.size() || text[nameEnd] != ';') continue;
    const std::string_view name = text.substr(pos, nameEnd - pos);
    pos = nameEnd + 1;
    return name;
  }
  pos = text.size();
  return std::nullopt;
}

/// The entity that a reference of the kind of `from` names, as the document declares it.
const xmlEntity* resolve(xmlDoc* doc, const xmlEntity* from, std::string_view name) {
  const std::string key(name);
  const auto* text = reinterpret_cast<const xmlChar*>(key.c_str());
  return isParameter(from) ? xmlGetParameterEntity(doc, text) : xmlGetDocEntity(doc, text);
}

/// The entity as a reference names it: a parameter entity with its "%".
std::string shownName(const xmlEntity* entity) {
  return (isParameter(entity) ? "'%" : "'") + std::string(fromXml(entity->name)) + '\'';
}

}  // namespace

std::uint64_t entityExpansionAllowed(std::size_t documentSize) {
  const auto size = static_cast<std::uint64_t>(documentSize);
  return std::max(kFreeExpansion,
                  size > kNoEnd / kExpansionFactor ? kNoEnd : size * kExpansionFactor);
}

std::optional<std::string> EntityBudget::admitAnew(xmlDoc* doc, const xmlEntity* entity) {
  if (doc == nullptr || !expandable(entity)) return std::nullopt;
  std::uint64_t bytes = 0;
  if (const auto known = known_.find(entity); known != known_.end()) {
    bytes = known->second;
    last_ = entity;
    lastBytes_ = bytes;
  } else {
    const Cost cost = costOf(doc, entity);
    if (cost.loop != nullptr) {
      return "Entity " + shownName(entity) + " not substituted: entity " + shownName(cost.loop) +
             " refers to itself (an entity loop)";
    }
    bytes = cost.bytes;
  }
  spent_ = plus(spent_, bytes);
  if (spent_ <= allowed_) return std::nullopt;
  return "Entity " + shownName(entity) +
         " not substituted: the entities would expand the document's " +
         std::to_string(documentSize_) + " bytes to more than " + std::to_string(allowed_) +
         " bytes";
}

// The bytes of an entity are those of its replacement text and of the
// expansion of every reference in it; a walk with a stack of its own, since
// declarations may nest as deep as the document is long.
EntityBudget::Cost EntityBudget::costOf(xmlDoc* doc, const xmlEntity* entity) {
  struct Frame {
    const xmlEntity* entity;
    std::string_view text;
    std::size_t pos = 0;
    std::uint64_t bytes = 0;
    bool complete = true;  // no reference below names an undeclared entity
  };
  std::vector<Frame> stack;
  std::unordered_set<const xmlEntity*> open;
  // Costs of this walk that a later declaration could still change.
  std::unordered_map<const xmlEntity*, std::uint64_t> incomplete;
  const auto push = [&stack, &open](const xmlEntity* e) {
    const std::string_view text = fromXml(e->content);
    stack.push_back(Frame{e, text, 0, text.size(), true});
    open.insert(e);
  };
  push(entity);
  while (true) {
    Frame& top = stack.back();
    if (const auto name = nextReference(top.text, isParameter(top.entity) ? '%' : '&', top.pos)) {
      const xmlEntity* target = resolve(doc, top.entity, *name);
      if (target == nullptr) {
        top.complete = false;
      } else if (!expandable(target)) {
        // Its reference's own bytes are counted in the text.
      } else if (open.contains(target)) {
        return Cost{0, target};
      } else if (const auto known = known_.find(target); known != known_.end()) {
        top.bytes = plus(top.bytes, known->second);
      } else if (const auto seen = incomplete.find(target); seen != incomplete.end()) {
        top.bytes = plus(top.bytes, seen->second);
        top.complete = false;
      } else {
        push(target);
      }
      continue;
    }
    const Frame done = top;
    stack.pop_back();
    open.erase(done.entity);
    (done.complete ? known_ : incomplete).emplace(done.entity, done.bytes);
    if (stack.empty()) return Cost{done.bytes, nullptr};
    stack.back().bytes = plus(stack.back().bytes, done.bytes);
    stack.back().complete = stack.back().complete && done.complete;
  }
}

}  // namespace fendo::utils
