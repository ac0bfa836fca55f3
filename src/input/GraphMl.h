// Reading the GraphML variance graph that CollateX writes for a section.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

#include "types/VarianceGraph.h"
#include "utils/Result.h"

namespace fendo::input {

inline constexpr std::string_view noGraphMessage = "Invalid input: no graph parsed";
inline constexpr std::string_view multipleGraphsMessage =
    "Invalid input: more than one graph parsed";

/// The one graph of the GraphML file at `path`, written for the section
/// `section`. Names are compared as written, prefixes included, and
/// namespaces play no part. A file that cannot be read or is not
/// well-formed gives noGraphMessage followed by the reader's diagnostics, a
/// line each, which name the file; a well-formed one without a graph gives
/// noGraphMessage naming the section and the file (noGraphElementText); two
/// graphs give multipleGraphsMessage.
[[nodiscard]] utils::Result<types::VarianceGraph> readVarianceGraph(const std::string& path,
                                                                    std::string_view section);
/// The same for a document in memory; `name` stands for it in diagnostics.
[[nodiscard]] utils::Result<types::VarianceGraph> readVarianceGraphText(
    std::string_view text, std::string_view section, std::string_view name = "graph");

/// noGraphMessage for a well-formed document `name` of section `section`
/// that holds no element "graph".
[[nodiscard]] std::string noGraphElementText(std::string_view section, std::string_view name);

/// The nodes at or below `start` whose element name as written is `name`,
/// without those inside another such element, in document order.
[[nodiscard]] std::vector<const xmlNode*> findOutermost(const xmlNode* start,
                                                        std::string_view name);

/// The values of key `key` below `element`: one per text node inside each
/// outermost "data" element whose "key" attribute is exactly `key`.
[[nodiscard]] std::vector<std::string> getDataValue(std::string_view key, const xmlNode* element);

}  // namespace fendo::input
