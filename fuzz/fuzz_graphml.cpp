// Fuzzes the GraphML reader and what the outside collation tool's graph
// becomes: the route of every witness, its alignment with the model and the
// readings of a section whose tokens are the graph's own nodes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "FuzzSupport.h"
#include "input/GraphMl.h"
#include "logic/CollateXAdapter.h"
#include "types/VarianceGraph.h"

using namespace fendo;

namespace {

// Few witnesses reach every branch; more only repeat the work.
constexpr std::size_t kMaxWitnesses = 4;

using NodeTexts = std::unordered_map<std::string_view, std::string_view>;

/// The token texts of a route: the d1 text of each node.
std::vector<std::string> routeKeys(const types::Path& path, const NodeTexts& texts) {
  std::vector<std::string> keys;
  for (const std::string_view node : types::pathNodes(path)) {
    const auto found = texts.find(node);
    keys.emplace_back(found == texts.end() ? std::string_view() : found->second);
  }
  return keys;
}

/// The route's tokens: an anchor at both ends, a word of each node's text between.
std::vector<types::IdTok> routeTokens(std::string_view siglum, const std::vector<std::string>& keys) {
  std::vector<types::IdTok> tokens;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    types::IdAnnotation ann{std::string(siglum) + "-" + std::to_string(i + 1), {}};
    if (i == 0 || i + 1 == keys.size()) {
      tokens.push_back(types::anchorTok(std::move(ann)));
    } else {
      const std::string text = keys[i].empty() ? "_" : keys[i];
      tokens.push_back(types::wordTok(std::move(ann), types::W{text, text, std::nullopt, std::nullopt}));
    }
  }
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::scratch().write("s1.graphml", fuzz::asText(data, size));
  const auto graph = input::readVarianceGraph(path, "s1");
  fuzz::scratch().checkSecretUntouched();
  if (!graph) return 0;
  const types::VarianceGraph& g = graph.value();

  NodeTexts texts;
  for (const types::Node& node : g.vgNodes) texts.try_emplace(node.nodeId, node.nodeD1);
  std::vector<std::string> sigla;
  for (const types::Edge& edge : g.vgEdges) {
    for (const std::string& siglum : edge.edgeD5) {
      if (siglum == logic::modelSiglum || sigla.size() == kMaxWitnesses) continue;
      if (std::find(sigla.begin(), sigla.end(), siglum) == sigla.end()) sigla.push_back(siglum);
    }
  }

  const auto modelRoute = types::witnessPath(logic::modelSiglum, g.vgEdges);
  const std::vector<std::string> modelKeys = modelRoute ? routeKeys(modelRoute.value(), texts)
                                                        : std::vector<std::string>{};
  logic::CollInput input{"s1", "Section", {}, {}, {}};
  if (modelRoute) {
    for (auto& tok : routeTokens("m", modelKeys)) input.ciModel.emplace_back(std::move(tok));
  }
  for (const std::string& siglum : sigla) {
    const auto route = types::witnessPath(siglum, g.vgEdges);
    const std::vector<std::string> keys = route ? routeKeys(route.value(), texts) : std::vector<std::string>{"", "w", ""};
    (void)types::extractAlignment(logic::modelSiglum, siglum, g, modelKeys, keys);
    input.ciImages.push_back(logic::Witness{siglum, routeTokens(siglum, keys)});
  }
  if (modelRoute) (void)logic::readingsFromGraph(graph, input);
  return 0;
}
