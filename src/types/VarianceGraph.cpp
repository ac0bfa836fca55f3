// The variance graph records, the routes of the witnesses and the alignment
// read off them.
#include "types/VarianceGraph.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "utils/Show.h"
#include "utils/Text.h"

namespace fendo::types {

using utils::Result;

// ---------------------------------------------------------------------------
// Equality

namespace {

template <class T>
bool sameValue(const Converted<T>& left, const Converted<T>& right) {
  // Binding the left value in its own statement fixes the order; inside one comparison the two
  // get() calls could run either way round.
  const T& l = left.get();  // the left operand's conversion runs first
  return l == right.get();
}

}  // namespace

// The comparison stops at the first difference, so nodes with different identifiers never have
// their converted values asked for.
bool operator==(const Node& left, const Node& right) {
  return left.nodeId == right.nodeId && sameValue(left.nodeD0, right.nodeD0) &&
         left.nodeD1 == right.nodeD1 && sameValue(left.nodeD2, right.nodeD2);
}

bool operator==(const Edge& left, const Edge& right) {
  return left.edgeId == right.edgeId && left.source == right.source &&
         left.target == right.target && sameValue(left.edgeD3, right.edgeD3) &&
         sameValue(left.edgeD4, right.edgeD4) && left.edgeD5 == right.edgeD5;
}

// Nodes and edges are compared as sequences: the same edges listed in another order make an
// unequal graph.
bool operator==(const VarianceGraph& left, const VarianceGraph& right) {
  return left.vgId == right.vgId && left.vgNodes == right.vgNodes &&
         left.vgEdges == right.vgEdges;
}

// ---------------------------------------------------------------------------
// Conversions

namespace {

class IntReader {
 public:
  explicit IntReader(std::string_view text) : text_(text) {}

  // The frame helper deals with what surrounds the digits and calls back into digits() for the
  // magnitude, both working from pos_.
  std::optional<std::int64_t> read() {
    const auto framed = utils::readNumberFrame(text_, pos_, [this] { return digits(); });
    if (!framed) return std::nullopt;
    // Wraps modulo 2^64, as the tool's numbers are read.
    const auto [magnitude, negative] = *framed;
    // Negating in unsigned arithmetic avoids signed overflow. Magnitude 5 with a minus becomes
    // 2^64 - 5, which casts to -5; 18446744073709551615 without a minus becomes -1.
    return static_cast<std::int64_t>(negative ? std::uint64_t{0} - magnitude : magnitude);
  }

 private:
  // Gives a null character at the end of the text, so callers can compare without a bounds check.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  static int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than both letter digits and every base in use, so the test against the base fails for
    // other characters.
    return 99;
  }

  // Reads as many digits of the base as follow and fails only if there is none. "1f" in base 16
  // goes 1, then 1 * 16 + 15 = 31. Too many digits wrap around instead of failing.
  std::optional<std::uint64_t> run(int base) {
    const std::size_t first = pos_;
    std::uint64_t value = 0;
    while (pos_ < text_.size() && digitValue(text_[pos_]) < base) {
      value = value * static_cast<std::uint64_t>(base) +
              static_cast<std::uint64_t>(digitValue(text_[pos_]));
      ++pos_;
    }
    if (pos_ == first) return std::nullopt;
    return value;
  }

  // A base marker counts only when a digit of that base follows it. "0x1F" gives 31 and "0o17"
  // gives 15, but for "0x" or "0o8" the decimal run takes just the "0" and leaves pos_ at the
  // letter.
  std::optional<std::uint64_t> digits() {
    if (peek() == '0' && pos_ + 1 < text_.size()) {
      const char marker = text_[pos_ + 1];
      const int base = marker == 'x' || marker == 'X' ? 16 : marker == 'o' || marker == 'O' ? 8 : 0;
      if (base != 0 && pos_ + 2 < text_.size() && digitValue(text_[pos_ + 2]) < base) {
        pos_ += 2;
        return run(base);
      }
    }
    return run(10);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::int64_t> intValueParser(std::string_view text) { return IntReader(text).read(); }

// An unreadable number is stored as a failure, not reported here, so the node or edge around it
// can still be built. extractAlignment does not look at these numbers.
Converted<std::int64_t> readIntValue(std::string_view text) {
  if (const auto value = intValueParser(text)) return *value;
  return Converted<std::int64_t>::failed(std::string(noParseMessage));
}

std::string unknownEdgeTypeMessage(std::string_view text) {
  return "Invalid input: unknown edge type: " + std::string(text);
}

// The match is exact, so capitals or surrounding blanks make the type unknown. The failure stays
// in the edge until someone asks for the type, as extractAlignment does.
Converted<EdgeType> edgeTypeFromText(std::string_view text) {
  if (text == "path") return EdgeType::PathEdge;
  if (text == "transposition") return EdgeType::TranspositionEdge;
  return Converted<EdgeType>::failed(unknownEdgeTypeMessage(text));
}

// Splits at a comma followed by a blank and at nothing else: "A, B" gives two sigla, "A,B" one.
// The result has at least one piece; an empty text gives one empty string, and "A, " gives "A" and
// an empty string.
std::vector<std::string> splitWitnessList(std::string_view text) {
  static constexpr std::string_view separator = ", ";
  std::vector<std::string> pieces;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(separator, from);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  pieces.emplace_back(text.substr(from));
  return pieces;
}

Edge edgeFromTexts(std::string id, std::string source, std::string target, std::string_view d3,
                   std::string_view d4, std::string_view d5) {
  return Edge{std::move(id),        std::move(source),      std::move(target),
              readIntValue(d3),     edgeTypeFromText(d4),   splitWitnessList(d5)};
}

Node nodeFromTexts(std::string id, std::string_view d0, std::string d1, std::string_view d2) {
  return Node{std::move(id), readIntValue(d0), std::move(d1), readIntValue(d2)};
}

// ---------------------------------------------------------------------------
// Witness routes

std::optional<Path> mergeTwoPaths(const Path& p, const Path& q) {
  // The shared node is stored once, as a middle node: A to B joined with B to C has start A,
  // middle [B] and end C.
  const auto join = [](const Path& first, const Path& second) {
    Path joined{first.start, first.middle, second.end};
    joined.middle.reserve(first.middle.size() + 1 + second.middle.size());
    joined.middle.push_back(second.start);
    joined.middle.insert(joined.middle.end(), second.middle.begin(), second.middle.end());
    return joined;
  };
  // When both orders fit, p goes first: A to B with B to A gives A, B, A and not B, A, B.
  if (p.end == q.start) return join(p, q);
  if (q.end == p.start) return join(q, p);
  return std::nullopt;
}

namespace {

/// Piece indexes by the node at one of their ends, handed out lowest first
/// and each once.
class PieceIndex {
 public:
  // The keys are views of the caller's strings, which must outlive the index. Pieces have to be
  // added in ascending order, since take() hands them out in the order added.
  void add(std::string_view node, std::size_t piece) { slots_[node].indexes.push_back(piece); }

  /// The lowest live piece at `node`, or none.
  std::optional<std::size_t> take(std::string_view node, const std::vector<bool>& used) {
    const auto it = slots_.find(node);
    if (it == slots_.end()) return std::nullopt;
    // The cursor steps over pieces used through the other index too. It never moves back, which is
    // right because a used piece is never freed, and it keeps the total skipping linear in the
    // number of pieces.
    Slot& slot = it->second;
    while (slot.next < slot.indexes.size() && used[slot.indexes[slot.next]]) ++slot.next;
    if (slot.next == slot.indexes.size()) return std::nullopt;
    // The cursor stays on the piece it returns; the caller must mark it used, or the next call
    // gives it again.
    return slot.indexes[slot.next];
  }

 private:
  struct Slot {
    std::vector<std::size_t> indexes;
    std::size_t next = 0;
  };
  std::unordered_map<std::string_view, Slot> slots_;
};

// Needs at least two nodes, or the size minus two would wrap. mergePaths provides them by laying
// down both ends of its first piece.
Path toPath(std::deque<std::string_view>& nodes) {
  Path path{std::string(nodes.front()), {}, std::string(nodes.back())};
  path.middle.reserve(nodes.size() - 2);
  for (std::size_t k = 1; k + 1 < nodes.size(); ++k) path.middle.emplace_back(nodes[k]);
  return path;
}

}  // namespace

// Grows the first piece at both ends as far as the others allow: a piece
// that starts where the path ends is joined behind it (tried first, as in
// mergeTwoPaths), one that ends where it starts before it. A piece that fits
// neither end when this growth stops could not join any other grown path
// either, so the pieces' order decides nothing.
Result<Path> mergePaths(std::span<const Path> pieces) {
  // A siglum that stands on no edge ends up here through witnessPath.
  if (pieces.empty()) return Result<Path>::failure("Cannot merge empty list of paths.");
  PieceIndex byStart;
  PieceIndex byEnd;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    byStart.add(pieces[k].start, k);
    byEnd.add(pieces[k].end, k);
  }
  std::vector<bool> used(pieces.size(), false);
  // A deque because the path grows at both ends; it holds views into the pieces, so no node name
  // is copied until toPath.
  std::deque<std::string_view> nodes;
  // Leaves out the piece's start, which is already the last node of the path. For the first piece
  // the start is therefore pushed separately below.
  const auto append = [&nodes](const Path& piece) {
    for (const std::string& node : piece.middle) nodes.push_back(node);
    nodes.push_back(piece.end);
  };
  const auto prepend = [&nodes](const Path& piece) {
    // Walks backwards because each push_front puts its node ahead of the last one: for the piece
    // A, x, y, B before a path starting at B it pushes y, x, A. The end B is already there.
    for (auto it = piece.middle.rbegin(); it != piece.middle.rend(); ++it) nodes.push_front(*it);
    nodes.push_front(piece.start);
  };
  used[0] = true;
  nodes.push_back(pieces[0].start);
  append(pieces[0]);
  std::size_t joined = 1;
  // With the pieces B-C, A-B and C-D the path grows from B C to B C D, and then, as nothing starts
  // at D, to A B C D.
  while (joined < pieces.size()) {
    if (const auto next = byStart.take(nodes.back(), used)) {
      used[*next] = true;
      append(pieces[*next]);
    } else if (const auto before = byEnd.take(nodes.front(), used)) {
      used[*before] = true;
      prepend(pieces[*before]);
    } else {
      break;
    }
    ++joined;
  }
  // Built before the check because the failure message shows how far the path got.
  Path path = toPath(nodes);
  if (joined == pieces.size()) return Result<Path>::success(std::move(path));
  return Result<Path>::failure("Incoherent input: Cannot merge path " + utils::show(path));
}

// Takes each edge that lists the siglum as a piece of two nodes, whatever the edge's type, and
// leaves it to mergePaths to put them in order. The edges may therefore come in any order, but
// they must form one unbroken route.
Result<Path> witnessPath(std::string_view siglum, std::span<const Edge> edges) {
  std::vector<Path> pieces;
  for (const Edge& edge : edges) {
    if (std::find(edge.edgeD5.begin(), edge.edgeD5.end(), siglum) != edge.edgeD5.end()) {
      pieces.push_back(Path{edge.source, {}, edge.target});
    }
  }
  Result<Path> path = mergePaths(pieces);
  if (path.ok()) return path;
  return Result<Path>::failure("Invalid input: Could not extract coherent path for witness '" +
                               std::string(siglum) + "'. " + path.error());
}

// The views point into the path, so it must outlive the result; a temporary path would leave them
// dangling.
std::vector<std::string_view> pathNodes(const Path& path) {
  std::vector<std::string_view> nodes;
  nodes.reserve(path.middle.size() + 2);
  nodes.emplace_back(path.start);
  for (const std::string& node : path.middle) nodes.emplace_back(node);
  nodes.emplace_back(path.end);
  return nodes;
}

// ---------------------------------------------------------------------------
// Alignment extraction

std::string ambiguousLinkMessage(const AmbiguousLink& link) {
  std::string out = "Ambiguous link for nodeId " + link.nodeId;
  out += link.modelNode ? ". Matching images indexes: " : ". Matching model indexes: ";
  utils::showsPrec(out, 0, link.positions);
  return out;
}

namespace {

using PositionMap = std::unordered_map<std::string_view, std::int64_t>;

/// Every node of a sequence at its first position.
PositionMap positionMap(const std::vector<std::string_view>& nodes) {
  PositionMap positions;
  positions.reserve(nodes.size());
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    // try_emplace keeps the first entry, so the route A, B, A gives A at 0 and B at 1, and the map
    // has two entries for three nodes.
    positions.try_emplace(nodes[k], static_cast<std::int64_t>(k));
  }
  return positions;
}

// A position outside its key list matches nothing, so with an empty key list no transposition
// partner is accepted. The sign is tested before the cast, which would turn a negative position
// into a huge one.
bool sameKey(std::span<const std::string> keys1, std::int64_t position1,
             std::span<const std::string> keys2, std::int64_t position2) {
  const auto fits = [](std::span<const std::string> keys, std::int64_t position) {
    return position >= 0 && static_cast<std::size_t>(position) < keys.size();
  };
  return fits(keys1, position1) && fits(keys2, position2) &&
         keys1[static_cast<std::size_t>(position1)] == keys2[static_cast<std::size_t>(position2)];
}

}  // namespace

// Works in three steps: it finds both routes, collects a candidate link for each model node that
// has one clear counterpart, then removes candidates that compete for a witness node. The keys are
// looked up by position on the route, so each list must be numbered like its route, start node
// included.
Result<GraphAlignment> extractAlignment(std::string_view modelSiglum,
                                        std::string_view witnessSiglum,
                                        const VarianceGraph& graph,
                                        std::span<const std::string> modelKeys,
                                        std::span<const std::string> witnessKeys) {
  using R = Result<GraphAlignment>;
  const std::span<const Edge> edges = graph.vgEdges;
  // Both routes stay in local variables to the end, because the node lists, the position maps and
  // the partner keys are views of their strings.
  Result<Path> modelPath = witnessPath(modelSiglum, edges);
  if (!modelPath.ok()) return R::failure(modelPath.error());
  Result<Path> witnessRoute = witnessPath(witnessSiglum, edges);
  if (!witnessRoute.ok()) return R::failure(witnessRoute.error());
  const std::vector<std::string_view> modelNodes = pathNodes(modelPath.value());
  const std::vector<std::string_view> witnessNodes = pathNodes(witnessRoute.value());
  const PositionMap modelPositions = positionMap(modelNodes);
  const PositionMap witnessPositions = positionMap(witnessNodes);

  // Partners: a node only on the model route and a node only on the witness
  // route that a transposition edge joins and that hold the same word. The
  // tool also joins nodes of other witnesses, and nodes of different words.
  std::unordered_map<std::string_view, std::vector<std::int64_t>> partners;
  for (const Edge& edge : edges) {
    const EdgeType* type = edge.edgeD4.tryGet();
    // An unknown type on any edge fails the whole alignment, even if neither of the two witnesses
    // uses that edge.
    if (type == nullptr) return R::failure(edge.edgeD4.failure());
    if (*type != EdgeType::TranspositionEdge) continue;
    const auto consider = [&](std::string_view modelNode, std::string_view witnessNode) {
      const auto m = modelPositions.find(modelNode);
      const auto w = witnessPositions.find(witnessNode);
      // A model node that is also on the witness route links to itself, so it takes no partner;
      // the next line says the same for the witness node.
      if (m == modelPositions.end() || witnessPositions.contains(modelNode)) return;
      if (w == witnessPositions.end() || modelPositions.contains(witnessNode)) return;
      if (!sameKey(modelKeys, m->second, witnessKeys, w->second)) return;
      std::vector<std::int64_t>& found = partners[m->first];
      // Two edges may join the same pair. Entering the position twice would make a clear link look
      // ambiguous.
      if (std::find(found.begin(), found.end(), w->second) == found.end()) {
        found.push_back(w->second);
      }
    };
    // An edge may run from model to witness or the other way, so both readings are tried; the
    // route checks let at most one through.
    consider(edge.source, edge.target);
    consider(edge.target, edge.source);
  }

  GraphAlignment result;
  struct Candidate {
    Link link;
    std::string_view modelNode;
    bool viaPartner;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(modelNodes.size());
  for (const std::string_view node : modelNodes) {
    // A node that comes back later on the route gets its first position again, as the map holds no
    // other.
    const std::int64_t modelPosition = modelPositions.at(node);
    if (const auto own = witnessPositions.find(node); own != witnessPositions.end()) {
      candidates.push_back({{modelPosition, own->second}, node, false});
      continue;
    }
    const auto found = partners.find(node);
    if (found == partners.end()) continue;
    std::vector<std::int64_t> positions = found->second;
    if (positions.size() == 1) {
      candidates.push_back({{modelPosition, positions[0]}, node, true});
    } else if (std::none_of(result.ambiguous.begin(), result.ambiguous.end(),
                            [node](const AmbiguousLink& a) { return a.nodeId == node; })) {
      // Partners were found in edge order; sorting makes the report independent of it.
      std::sort(positions.begin(), positions.end());
      result.ambiguous.push_back({std::string(node), std::move(positions), true});
    }
  }

  // A witness node that partners of several model nodes would take stays
  // unlinked as well.
  std::unordered_map<std::int64_t, std::vector<const Candidate*>> takers;
  for (const Candidate& c : candidates) {
    // Links by a shared node cannot compete with partners: consider() turns away witness nodes
    // that are on the model route.
    if (!c.viaPartner) continue;
    auto& list = takers[c.link.witness];
    // Compared by node, so that a model node repeated on its route does not count as its own
    // rival.
    if (std::none_of(list.begin(), list.end(),
                     [&c](const Candidate* t) { return t->modelNode == c.modelNode; })) {
      list.push_back(&c);
    }
  }
  std::vector<std::int64_t> contested;
  for (const auto& [position, list] : takers) {
    if (list.size() > 1) contested.push_back(position);
  }
  // The map is walked in no fixed order. Sorting gives the reports a stable order and is what the
  // binary search below relies on.
  std::sort(contested.begin(), contested.end());
  for (const std::int64_t position : contested) {
    // If the model nodes at 2 and 5 both have the witness node at 3 as partner, contested is [3],
    // the report names that witness node with positions [2, 5], and neither link is kept.
    AmbiguousLink link{std::string(witnessNodes[static_cast<std::size_t>(position)]), {}, false};
    for (const Candidate* c : takers.at(position)) link.positions.push_back(c->link.model);
    std::sort(link.positions.begin(), link.positions.end());
    result.ambiguous.push_back(std::move(link));
  }

  result.alignment.links.reserve(candidates.size());
  for (const Candidate& c : candidates) {
    if (c.viaPartner && std::binary_search(contested.begin(), contested.end(), c.link.witness)) {
      continue;
    }
    result.alignment.links.push_back(c.link);
  }
  // Counts distinct nodes, not steps: the route A, B, A counts as 2.
  result.alignment.modelCount = static_cast<std::int64_t>(modelPositions.size());
  result.alignment.witnessCount = static_cast<std::int64_t>(witnessPositions.size());
  return R::success(std::move(result));
}

// ---------------------------------------------------------------------------
// Text forms

using utils::RecordForm;

// The precedence is ignored because a bare name needs no parentheses.
void showsPrec(std::string& out, int, EdgeType type) {
  out += type == EdgeType::PathEdge ? "PathEdge" : "TranspositionEdge";
}

// Shows the converted value alone, with nothing of the wrapper around it, so a record prints as if
// its field were a plain number.
void showsPrec(std::string& out, int prec, const Converted<std::int64_t>& value) {
  utils::showsPrec(out, prec, value.get());
}

void showsPrec(std::string& out, int prec, const Converted<EdgeType>& value) {
  showsPrec(out, prec, value.get());
}

// The fields appear in the order of the chained calls, so reordering them changes the text.
void showsPrec(std::string& out, int prec, const Node& node) {
  RecordForm(out, prec, "Node")
      .field("nodeId", node.nodeId)
      .field("nodeD0", node.nodeD0)
      .field("nodeD1", node.nodeD1)
      .field("nodeD2", node.nodeD2);
}

void showsPrec(std::string& out, int prec, const Edge& edge) {
  RecordForm(out, prec, "Edge")
      .field("edgeId", edge.edgeId)
      .field("source", edge.source)
      .field("target", edge.target)
      .field("edgeD3", edge.edgeD3)
      .field("edgeD4", edge.edgeD4)
      .field("edgeD5", edge.edgeD5);
}

void showsPrec(std::string& out, int prec, const VarianceGraph& graph) {
  RecordForm(out, prec, "VarianceGraph")
      .field("vgId", graph.vgId)
      .field("vgNodes", graph.vgNodes)
      .field("vgEdges", graph.vgEdges);
}

void showsPrec(std::string& out, int prec, const Path& path) {
  RecordForm(out, prec, "Path")
      .field("start", path.start)
      .field("middle", path.middle)
      .field("end", path.end);
}

}  // namespace fendo::types
