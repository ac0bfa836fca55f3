// The variance graph that CollateX writes for a section: its records, the
// route of one witness through it, and the alignment of a witness with the
// model read off the two routes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/Alignment.h"
#include "utils/InternalError.h"
#include "utils/Result.h"

namespace fendo::types {

// ---------------------------------------------------------------------------
// Records

/// A field converted from a text of the graph file. A text that does not
/// convert is kept as its failure, which is raised only when the value is
/// used: reading a graph never fails because of one value.
template <class T>
class Converted {
 public:
  Converted(T value) : value_(std::move(value)) {}  // NOLINT: values convert implicitly
  [[nodiscard]] static Converted failed(std::string message) {
    Converted result;
    result.failure_ = std::move(message);
    return result;
  }

  /// The value; a failed conversion ends the run with its message.
  [[nodiscard]] const T& get() const {
    if (!value_) throw utils::InternalError(failure_);
    return *value_;
  }
  /// The value, or null when the conversion failed.
  [[nodiscard]] const T* tryGet() const noexcept { return value_ ? &*value_ : nullptr; }
  /// The failure message; empty for a value.
  [[nodiscard]] const std::string& failure() const noexcept { return failure_; }

 private:
  Converted() = default;
  std::optional<T> value_;
  std::string failure_;
};

enum class EdgeType : std::uint8_t { PathEdge, TranspositionEdge };

struct Node {
  std::string nodeId;
  Converted<std::int64_t> nodeD0;
  std::string nodeD1;
  Converted<std::int64_t> nodeD2;
};

struct Edge {
  std::string edgeId;
  std::string source;
  std::string target;
  Converted<std::int64_t> edgeD3;
  Converted<EdgeType> edgeD4;
  std::vector<std::string> edgeD5;  // the sigla of the witnesses that follow the edge
};

struct VarianceGraph {
  std::string vgId;
  std::vector<Node> vgNodes;
  std::vector<Edge> vgEdges;
};

/// One witness's route: node identifiers from `start` over `middle` to `end`.
struct Path {
  std::string start;
  std::vector<std::string> middle;
  std::string end;

  friend bool operator==(const Path&, const Path&) = default;
};

// Equality compares the fields in declaration order and stops at the first
// difference; a failed conversion that it reaches ends the run.
[[nodiscard]] bool operator==(const Node& left, const Node& right);
[[nodiscard]] bool operator==(const Edge& left, const Edge& right);
[[nodiscard]] bool operator==(const VarianceGraph& left, const VarianceGraph& right);

// ---------------------------------------------------------------------------
// Conversions of the graph file's texts

/// The message of a text that is no integer of the graph file.
inline constexpr std::string_view noParseMessage = "Prelude.read: no parse";

/// Reads an integer of the graph file: optional white space, any number of
/// balanced parentheses, an optional "-", then decimal digits, "0x"/"0X" and
/// hexadecimal digits or "0o"/"0O" and octal digits; wraps modulo 2^64.
[[nodiscard]] std::optional<std::int64_t> intValueParser(std::string_view text);
[[nodiscard]] Converted<std::int64_t> readIntValue(std::string_view text);

/// "path" or "transposition", exactly; other texts fail with
/// "Invalid input: unknown edge type: " and the text.
[[nodiscard]] Converted<EdgeType> edgeTypeFromText(std::string_view text);
[[nodiscard]] std::string unknownEdgeTypeMessage(std::string_view text);

/// The pieces of a d5 text between the separators ", "; never empty.
[[nodiscard]] std::vector<std::string> splitWitnessList(std::string_view text);

[[nodiscard]] Edge edgeFromTexts(std::string id, std::string source, std::string target,
                                 std::string_view d3, std::string_view d4, std::string_view d5);
[[nodiscard]] Node nodeFromTexts(std::string id, std::string_view d0, std::string d1,
                                 std::string_view d2);

// ---------------------------------------------------------------------------
// Witness routes

/// Joins two paths end to start, `p` first when it ends where `q` starts,
/// else `q` first when it ends where `p` starts; the meeting node stands
/// once, in the middle.
[[nodiscard]] std::optional<Path> mergeTwoPaths(const Path& p, const Path& q);

/// Joins the pieces of one route into one path, whatever their order. When
/// they do not all join, the reason names the path grown from the first
/// piece: "Incoherent input: Cannot merge path " and its text form.
[[nodiscard]] utils::Result<Path> mergePaths(std::span<const Path> pieces);

/// The route of `siglum`: the edges whose witness list names it, joined.
/// Fails with "Invalid input: Could not extract coherent path for witness '",
/// the siglum, "'. " and the reason.
[[nodiscard]] utils::Result<Path> witnessPath(std::string_view siglum,
                                              std::span<const Edge> edges);

/// `start`, the middle nodes, `end`.
[[nodiscard]] std::vector<std::string_view> pathNodes(const Path& path);

// ---------------------------------------------------------------------------
// Alignment extraction

/// A node that transposition edges link to several tokens of the other
/// route; it is left unlinked.
struct AmbiguousLink {
  std::string nodeId;
  std::vector<std::int64_t> positions;  // ascending
  bool modelNode = true;  // a model node with several witness partners, or the reverse

  friend bool operator==(const AmbiguousLink&, const AmbiguousLink&) = default;
};

/// "Ambiguous link for nodeId n. Matching images indexes: [4,9]" (for a
/// witness node: "... Matching model indexes: [..]").
[[nodiscard]] std::string ambiguousLinkMessage(const AmbiguousLink& link);

struct GraphAlignment {
  Alignment alignment;
  std::vector<AmbiguousLink> ambiguous;
};

/// The alignment of the witness `witnessSiglum` with the model read off the
/// graph: position i of a route is the i-th node of its node sequence (first
/// occurrences count). A model node on the witness route links to its own
/// position there. A model node off the witness route links through a
/// transposition edge to a node that lies only on the witness route, when the
/// tokens at both positions have equal keys (`modelKeys`, `witnessKeys`); a
/// node with several such partners, and a witness node that several model
/// nodes would take, stays unlinked and is reported. The links follow the
/// model route. Fails with a route's message, or with the unknown-edge-type
/// message once both routes are found.
[[nodiscard]] utils::Result<GraphAlignment> extractAlignment(
    std::string_view modelSiglum, std::string_view witnessSiglum, const VarianceGraph& graph,
    std::span<const std::string> modelKeys, std::span<const std::string> witnessKeys);

// ---------------------------------------------------------------------------
// Text forms

void showsPrec(std::string& out, int prec, EdgeType type);
void showsPrec(std::string& out, int prec, const Converted<std::int64_t>& value);
void showsPrec(std::string& out, int prec, const Converted<EdgeType>& value);
void showsPrec(std::string& out, int prec, const Node& node);
void showsPrec(std::string& out, int prec, const Edge& edge);
void showsPrec(std::string& out, int prec, const VarianceGraph& graph);
/// Path {start = "k1", middle = ["k3","k4"], end = "k2"}: part of a message.
void showsPrec(std::string& out, int prec, const Path& path);

}  // namespace fendo::types
