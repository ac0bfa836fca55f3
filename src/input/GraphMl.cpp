// Reading the GraphML variance graph: the graph, node and edge elements found
// by their names as written, their attributes and data values, one record for
// every combination of an element's values.
#include "input/GraphMl.h"

#include <limits>
#include <optional>

#include "utils/XmlRead.h"

namespace fendo::input {

using types::Edge;
using types::Node;
using types::VarianceGraph;
using utils::Result;

namespace {

std::string_view fromXml(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

/// Whether the name as written (prefix, colon, local name) is `name`.
bool writtenNameIs(const xmlNs* ns, const xmlChar* local, std::string_view name) {
  const std::string_view localName = fromXml(local);
  if (ns == nullptr || ns->prefix == nullptr) return localName == name;
  const std::string_view prefix = fromXml(ns->prefix);
  return name.size() == prefix.size() + 1 + localName.size() && name.starts_with(prefix) &&
         name[prefix.size()] == ':' && name.ends_with(localName);
}

bool isElementNamed(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && writtenNameIs(node->ns, node->name, name);
}

/// The value of the attribute written `name`, or "" when there is none.
std::string attribute(const xmlNode* element, std::string_view name) {
  for (const xmlAttr* att = element->properties; att != nullptr; att = att->next) {
    if (writtenNameIs(att->ns, att->name, name)) return utils::attributeValue(att);
  }
  return {};
}

/// Records of one element: every combination of the value lists, the first
/// list varying slowest.
template <class Make>
void combine(const std::vector<std::vector<std::string>>& lists, Make make) {
  if (lists.empty()) return;
  for (const auto& list : lists) {
    if (list.empty()) return;
  }
  std::vector<std::size_t> at(lists.size(), 0);
  while (true) {
    make(at);
    std::size_t k = lists.size();
    while (k > 0) {
      --k;
      if (++at[k] < lists[k].size()) break;
      at[k] = 0;
      if (k == 0) return;
    }
  }
}

std::size_t combinations(const std::vector<std::vector<std::string>>& lists) {
  std::size_t count = 1;
  for (const auto& list : lists) {
    if (list.empty()) return 0;
    if (count > std::numeric_limits<std::size_t>::max() / list.size()) {
      return std::numeric_limits<std::size_t>::max();
    }
    count *= list.size();
  }
  return count;
}

class GraphReader {
 public:
  explicit GraphReader(std::size_t budget) : budget_(budget) {}

  /// The graph of one element, or none when its repeated values would make
  /// more records than the budget allows.
  std::optional<VarianceGraph> read(const xmlNode* graph) {
    VarianceGraph result;
    result.vgId = attribute(graph, "id");
    for (const xmlNode* node : findOutermost(graph, "node")) {
      const std::vector<std::vector<std::string>> values = {
          getDataValue("d0", node), getDataValue("d1", node), getDataValue("d2", node)};
      if (!spend(combinations(values))) return std::nullopt;
      const std::string id = attribute(node, "id");
      combine(values, [&](const std::vector<std::size_t>& at) {
        result.vgNodes.push_back(types::nodeFromTexts(id, values[0][at[0]], values[1][at[1]],
                                                      values[2][at[2]]));
      });
    }
    for (const xmlNode* edge : findOutermost(graph, "edge")) {
      std::vector<std::vector<std::string>> values = {
          getDataValue("d3", edge), getDataValue("d4", edge), getDataValue("d5", edge)};
      if (values[2].empty()) values[2].emplace_back();
      if (!spend(combinations(values))) return std::nullopt;
      const std::string id = attribute(edge, "id");
      const std::string source = attribute(edge, "source");
      const std::string target = attribute(edge, "target");
      combine(values, [&](const std::vector<std::size_t>& at) {
        result.vgEdges.push_back(types::edgeFromTexts(id, source, target, values[0][at[0]],
                                                      values[1][at[1]], values[2][at[2]]));
      });
    }
    return result;
  }

 private:
  bool spend(std::size_t records) {
    if (records > budget_) return false;
    budget_ -= records;
    return true;
  }

  std::size_t budget_;
};

std::size_t countTextNodes(const xmlNode* start) {
  return utils::outermostNodes(start, [](const xmlNode* n) { return n->type == XML_TEXT_NODE; })
      .size();
}

Result<VarianceGraph> readGraph(const utils::XmlParsed& parsed, std::string_view section,
                                std::string_view name) {
  using R = Result<VarianceGraph>;
  if (!parsed.document) {
    // The reader's report names the file and says what is wrong with it.
    std::string message(noGraphMessage);
    for (const std::string& line : parsed.diagnostics) {
      message += '\n';
      message += line;
    }
    return R::failure(std::move(message));
  }
  const auto* root = reinterpret_cast<const xmlNode*>(parsed.document->doc());
  const std::vector<const xmlNode*> graphs = findOutermost(root, "graph");
  if (graphs.empty()) return R::failure(noGraphElementText(section, name));
  if (graphs.size() > 1) return R::failure(std::string(multipleGraphsMessage));
  // A well-formed graph gives at most one node or edge per piece of text;
  // repeated data values multiply an element's records, and a small file
  // must not be able to ask for more than memory holds.
  const std::size_t budget = 1024 + 2 * countTextNodes(graphs[0]);
  std::optional<VarianceGraph> graph = GraphReader(budget).read(graphs[0]);
  if (!graph) {
    return R::failure("Invalid input: the graph's repeated data values make more than " +
                      std::to_string(budget) + " nodes and edges");
  }
  return R::success(std::move(*graph));
}

const utils::XmlReadOptions graphReadOptions{.removeWhiteSpace = false,
                                             .checkNamespaces = false,
                                             .keepComments = false};

}  // namespace

std::vector<const xmlNode*> findOutermost(const xmlNode* start, std::string_view name) {
  return utils::outermostNodes(start, [name](const xmlNode* n) { return isElementNamed(n, name); });
}

std::vector<std::string> getDataValue(std::string_view key, const xmlNode* element) {
  std::vector<std::string> values;
  const auto isData = [key](const xmlNode* n) {
    if (!isElementNamed(n, "data")) return false;
    for (const xmlAttr* att = n->properties; att != nullptr; att = att->next) {
      if (writtenNameIs(att->ns, att->name, "key")) return utils::attributeValue(att) == key;
    }
    return false;
  };
  for (const xmlNode* data : utils::outermostNodes(element, isData)) {
    for (const xmlNode* text :
         utils::outermostNodes(data, [](const xmlNode* n) { return n->type == XML_TEXT_NODE; })) {
      values.emplace_back(utils::nodeText(text));
    }
  }
  return values;
}

Result<VarianceGraph> readVarianceGraph(const std::string& path, std::string_view section) {
  return readGraph(utils::readXmlFile(path, graphReadOptions), section, path);
}

Result<VarianceGraph> readVarianceGraphText(std::string_view text, std::string_view section,
                                            std::string_view name) {
  return readGraph(utils::parseXml(text, graphReadOptions, name), section, name);
}

std::string noGraphElementText(std::string_view section, std::string_view name) {
  std::string text(noGraphMessage);
  text += " for section ";
  text += section;
  text += ": ";
  text += name;
  text += " has no \"graph\" element";
  return text;
}

}  // namespace fendo::input
