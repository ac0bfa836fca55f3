// Tests of the variance graph records, the witness routes and the alignment
// read off a graph.
#include "types/VarianceGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/InternalError.h"
#include "utils/Show.h"

namespace fendo::types {
namespace {

using utils::InternalError;

// The witnesses come as one text and are split by edgeFromTexts, so "A, edition" names two. The
// identifier "e" and the number "0" are the same for every edge, as the route tests do not depend
// on them.
Edge pathEdge(std::string source, std::string target, std::string_view sigla,
              std::string_view type = "path") {
  return edgeFromTexts("e", std::move(source), std::move(target), "0", type, sigla);
}

// A path of a single edge: no nodes lie between its two ends.
Path piece(std::string start, std::string end) { return Path{std::move(start), {}, std::move(end)}; }

// Exposes the precedence argument, which decides on parentheses: as in Haskell's showsPrec, a
// record is wrapped from 11 upwards but not at 10.
template <class T>
std::string showAt(int prec, const T& value) {
  std::string out;
  showsPrec(out, prec, value);
  return out;
}

TEST(VarianceGraphText, ShowsRecordsCharacterForCharacter) {
  const Path path{"k1", {"k3", "k4"}, "k2"};
  EXPECT_EQ(utils::show(path), R"(Path {start = "k1", middle = ["k3","k4"], end = "k2"})");
  EXPECT_EQ(showAt(11, path), R"((Path {start = "k1", middle = ["k3","k4"], end = "k2"}))");
  EXPECT_EQ(showAt(10, path), utils::show(path));
  EXPECT_EQ(utils::show(piece("a", "b")), R"(Path {start = "a", middle = [], end = "b"})");

  const Edge edge = edgeFromTexts("e7", "k1", "k3", "-12", "transposition", "A, B");
  EXPECT_EQ(utils::show(edge),
            R"(Edge {edgeId = "e7", source = "k1", target = "k3", edgeD3 = -12, )"
            R"(edgeD4 = TranspositionEdge, edgeD5 = ["A","B"]})");
  // A constant without fields stays bare even at 11, where a record would be wrapped.
  EXPECT_EQ(showAt(11, EdgeType::PathEdge), "PathEdge");

  // The number is read from hexadecimal and shown in decimal, 0x10 as 16, while the blanks around
  // the text field are kept. Inside the graph's lists the records stand without parentheses.
  const Node node = nodeFromTexts("n1", "0x10", " t ", "2");
  const VarianceGraph graph{"g", {node}, {edge}};
  EXPECT_EQ(showAt(11, node), R"((Node {nodeId = "n1", nodeD0 = 16, nodeD1 = " t ", nodeD2 = 2}))");
  EXPECT_EQ(utils::show(graph),
            R"(VarianceGraph {vgId = "g", vgNodes = [Node {nodeId = "n1", nodeD0 = 16, )"
            R"(nodeD1 = " t ", nodeD2 = 2}], vgEdges = [)" +
                utils::show(edge) + "]}");
  EXPECT_EQ(utils::show(std::vector<Path>{}), "[]");
}

TEST(VarianceGraphText, EscapesNodeIdentifiersInPaths) {
  struct Case {
    std::string id;
    std::string shown;
  };
  // The empty escape \& keeps an escape from swallowing what follows: without it, character 233
  // before the digit 1 would read as \2331, and \SO before H as \SOH. The fifth case is a real
  // \SOH, which needs no separator.
  const Case cases[] = {
      {"\u00e91", R"("\233\&1")"},   {"a\"b\\c", R"("a\"b\\c")"}, {"\x7f", R"("\DEL")"},
      {"\x0eH", R"("\SO\&H")"},      {"\t\x01", R"("\t\SOH")"},   {"\u017f", R"("\383")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(utils::show(piece(c.id, "z")),
              "Path {start = " + c.shown + R"(, middle = [], end = "z"})");
  }
}

TEST(VarianceGraphValues, ReadsIntegersOfTheGraphFile) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> value;
  };
  // Values wrap to 64 bits: 9223372036854775808 is 2^63 and becomes INT64_MIN, and
  // 18446744073709551617 is 2^64 + 1 and becomes 1. Blanks, also Unicode ones, may stand around
  // the number and after the minus sign. Parentheses may enclose a signed number, but a minus may
  // not precede them: "(-7)" reads, "-(5)" does not. A plus sign, a binary prefix and digits
  // outside ASCII are refused.
  const Case cases[] = {
      {"12", 12},          {" 12 ", 12},       {"0012", 12},   {"-3", -3},
      {"- 3", -3},         {"(7)", 7},         {"( (7) )", 7}, {"(-7)", -7},
      {"0x1F", 31},        {"0X1f", 31},       {"0o17", 15},   {"\u00a012\u3000", 12},
      {"9223372036854775808", INT64_MIN},      {"18446744073709551617", 1},
      {"", std::nullopt},  {"   ", std::nullopt}, {"+3", std::nullopt},
      {"1.0", std::nullopt}, {"1e3", std::nullopt}, {"12a", std::nullopt},
      {"0x", std::nullopt},  {"-(5)", std::nullopt}, {"--3", std::nullopt},
      {"0b101", std::nullopt}, {"1 2", std::nullopt}, {"(7", std::nullopt},
      {"7)", std::nullopt},  {"\u0661", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(intValueParser(c.text), c.value);
  }
}

TEST(VarianceGraphValues, SplitsWitnessListsAtCommaBlank) {
  struct Case {
    std::string_view text;
    std::vector<std::string> sigla;
  };
  // The separator is exactly a comma and one blank. So "A,B" stays whole, and "A,  B" leaves the
  // second blank on " B". Empty parts and repeats are kept, and the empty text gives one empty
  // siglum rather than an empty list.
  const Case cases[] = {
      {"", {""}},           {"A", {"A"}},           {"A, B", {"A", "B"}},
      {"A,B", {"A,B"}},     {"A, ", {"A", ""}},     {", A", {"", "A"}},
      {"A, , B", {"A", "", "B"}}, {"A,  B", {"A", " B"}}, {"A , B", {"A ", "B"}},
      {"A,, B", {"A,", "B"}}, {" A", {" A"}},       {"A, A", {"A", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitWitnessList(c.text), c.sigla);
  }
}

TEST(VarianceGraphValues, FailedConversionsWaitForTheirFirstUse) {
  // Neither "x" as a number nor "Path" as a type can be converted, yet building the edge succeeds
  // and the other fields can be read.
  const Edge edge = edgeFromTexts("e1", "a", "b", "x", "Path", "W");
  EXPECT_EQ(edge.source, "a");
  EXPECT_EQ(edge.edgeD5, std::vector<std::string>{"W"});
  EXPECT_EQ(edge.edgeD3.tryGet(), nullptr);
  EXPECT_EQ(edge.edgeD4.failure(), "Invalid input: unknown edge type: Path");
  // EXPECT_THROW checks only the type of the exception; the message is wanted here too.
  try {
    (void)edge.edgeD3.get();
    FAIL() << "no failure";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "Prelude.read: no parse");
  }
  // Edge types match exactly: a trailing blank, like the capital letter above, makes the text
  // unknown.
  EXPECT_THROW((void)edgeTypeFromText("path ").get(), InternalError);
  EXPECT_THROW((void)edgeTypeFromText("").get(), InternalError);
  EXPECT_EQ(edgeTypeFromText("transposition").get(), EdgeType::TranspositionEdge);

  // Equality stops at the first difference, before a field that fails.
  const Edge other = edgeFromTexts("e2", "a", "b", "x", "Path", "W");
  // The identifiers "e1" and "e2" already differ, so the unreadable number is not touched. With
  // equal identifiers and ends the comparison reaches it and throws.
  EXPECT_FALSE(edge == other);
  const Edge same = edgeFromTexts("e1", "a", "b", "x", "Path", "W");
  EXPECT_THROW((void)(edge == same), InternalError);
  const Node node = nodeFromTexts("n", "x", "t", "1");
  EXPECT_EQ(node.nodeD1, "t");
  // Showing a node needs all of its fields, so the failed number surfaces here although the text
  // field was readable just before.
  EXPECT_THROW((void)utils::show(node), InternalError);
}

TEST(VarianceGraphRoutes, MergesTwoPathsEndToStart) {
  struct Case {
    Path p, q;
    std::optional<Path> joined;
  };
  // Either path may come first; the shared node moves into the middle. If both orders fit, as for
  // a-b and b-a, the first argument leads and the result runs from a to a. Sharing only a start or
  // only an end is not enough.
  const Case cases[] = {
      {piece("a", "b"), piece("b", "c"), Path{"a", {"b"}, "c"}},
      {piece("b", "c"), piece("a", "b"), Path{"a", {"b"}, "c"}},
      {piece("a", "b"), piece("b", "a"), Path{"a", {"b"}, "a"}},
      {piece("a", "b"), piece("a", "c"), std::nullopt},
      {piece("a", "b"), piece("c", "b"), std::nullopt},
      {Path{"a", {"m1"}, "b"}, Path{"b", {"m2", "m3"}, "c"}, Path{"a", {"m1", "b", "m2", "m3"}, "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utils::show(c.p) + " " + utils::show(c.q));
    EXPECT_EQ(mergeTwoPaths(c.p, c.q), c.joined);
  }
}

TEST(VarianceGraphRoutes, JoinsPiecesWhateverTheirOrder) {
  const std::string incoherent = "Incoherent input: Cannot merge path ";
  struct Case {
    std::vector<Path> pieces;
    // A route and a failure are compared through one string, which keeps both outcomes in the same
    // table.
    std::string expected;  // the path's text form, or the reason
  };
  // The pieces are joined in whatever order works, so 1-2, 3-4, 5-6, 2-3, 4-5 still becomes one
  // route from 1 to 6. On failure the message names the path grown from the first piece: with 2-3,
  // 5-6, 1-2 it reports 1 to 3 through 2, as 5-6 fits neither end. Two equal pieces do not join.
  const Case cases[] = {
      {{piece("1", "2"), piece("2", "3"), piece("3", "4")}, utils::show(Path{"1", {"2", "3"}, "4"})},
      {{piece("3", "4"), piece("1", "2"), piece("2", "3")}, utils::show(Path{"1", {"2", "3"}, "4"})},
      {{piece("2", "3"), piece("1", "2")}, utils::show(Path{"1", {"2"}, "3"})},
      {{piece("1", "2"), piece("2", "1")}, utils::show(Path{"1", {"2"}, "1"})},
      // Never two joinable pieces side by side: still one route.
      {{piece("1", "2"), piece("3", "4"), piece("5", "6"), piece("2", "3"), piece("4", "5")},
       utils::show(Path{"1", {"2", "3", "4", "5"}, "6"})},
      {{piece("4", "5"), piece("2", "3"), piece("5", "6"), piece("1", "2"), piece("3", "4")},
       utils::show(Path{"1", {"2", "3", "4", "5"}, "6"})},
      {{piece("3", "4"), piece("1", "2")}, incoherent + utils::show(piece("3", "4"))},
      {{piece("2", "3"), piece("1", "2"), piece("5", "6")},
       incoherent + R"(Path {start = "1", middle = ["2"], end = "3"})"},
      {{piece("2", "3"), piece("5", "6"), piece("1", "2")},
       incoherent + utils::show(Path{"1", {"2"}, "3"})},
      {{piece("1", "2"), piece("1", "2")}, incoherent + utils::show(piece("1", "2"))},
      {{}, "Cannot merge empty list of paths."},
  };
  for (const Case& c : cases) {
    const auto merged = mergePaths(c.pieces);
    SCOPED_TRACE(utils::show(c.pieces));
    EXPECT_EQ(merged.ok() ? utils::show(merged.value()) : merged.error(), c.expected);
  }
}

TEST(VarianceGraphRoutes, FollowsTheEdgesThatNameTheSiglum) {
  // A siglum has to match a whole list entry, so the edge named "AB" belongs to neither A nor B.
  // The edge type plays no part in choosing the pieces: the transposition edge x-e names A and
  // closes its route s, a, x, e.
  const std::vector<Edge> edges = {
      pathEdge("s", "a", "A, edition"), pathEdge("a", "e", "edition"), pathEdge("a", "x", "A"),
      pathEdge("x", "e", "A", "transposition"), pathEdge("s", "e", "AB")};
  EXPECT_EQ(witnessPath("A", edges).value(), (Path{"s", {"a", "x"}, "e"}));
  EXPECT_EQ(witnessPath("edition", edges).value(), (Path{"s", {"a"}, "e"}));
  EXPECT_EQ(witnessPath("a", edges).error(),
            "Invalid input: Could not extract coherent path for witness 'a'. "
            "Cannot merge empty list of paths.");
}

// Routes and keys of a small section: model s a b e, witness s b c e.
struct Section {
  // Edges of both routes together; which route an edge belongs to follows from its sigla.
  std::vector<Edge> edges;
  // One key per node of the model route, in route order, so that position i of the route and key i
  // belong together. The witness keys follow the same rule for the witness route.
  std::vector<std::string> modelKeys;
  std::vector<std::string> witnessKeys;
};

utils::Result<GraphAlignment> extract(const Section& s) {
  // The graph gets no node records, since routes come from the edges and words from the keys. The
  // model goes by "edition" and the witness by "W" in every section.
  return extractAlignment("edition", "W", VarianceGraph{"g", {}, s.edges}, s.modelKeys,
                          s.witnessKeys);
}

TEST(VarianceGraphAlignment, LinksSharedNodesAndEqualTranspositionPartners) {
  const std::vector<Edge> routes = {
      pathEdge("s", "a", "edition"), pathEdge("a", "b", "edition"), pathEdge("b", "e", "edition"),
      pathEdge("s", "b", "W"),        pathEdge("b", "c", "W"),       pathEdge("c", "e", "W")};
  // Works on a copy, so the edges added for one case do not reach the next. The added
  // transposition edges have an empty witness text and therefore join neither route.
  const auto withEdges = [&routes](std::vector<Edge> more) {
    std::vector<Edge> all = routes;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  struct Case {
    std::string name;
    Section section;
    std::vector<Link> links;
  };
  const std::vector<std::string> model = {"", "x", "y", ""};
  const std::vector<std::string> witness = {"", "y", "x", ""};
  // Links pair a model position with a witness position. Node b is third in the model and second
  // in the witness, hence {2, 1}. Nodes a and c sit at 1 and 2 and both hold "x", so a
  // transposition edge between them, in either direction, adds {1, 2}. With "z" at c the words
  // differ and the link is left out. An edge within one route or to the unknown node q adds
  // nothing.
  const Case cases[] = {
      {"plain", {routes, model, witness}, {{0, 0}, {2, 1}, {3, 3}}},
      {"partner", {withEdges({pathEdge("a", "c", "", "transposition")}), model, witness},
       {{0, 0}, {1, 2}, {2, 1}, {3, 3}}},
      {"partner either direction",
       {withEdges({pathEdge("c", "a", "", "transposition")}), model, witness},
       {{0, 0}, {1, 2}, {2, 1}, {3, 3}}},
      {"partner of another word",
       {withEdges({pathEdge("a", "c", "", "transposition")}), model, {"", "y", "z", ""}},
       {{0, 0}, {2, 1}, {3, 3}}},
      {"edge inside one route",
       {withEdges({pathEdge("a", "b", "", "transposition"), pathEdge("b", "c", "", "transposition")}),
        model, witness},
       {{0, 0}, {2, 1}, {3, 3}}},
      {"edge to a node on neither route",
       {withEdges({pathEdge("a", "q", "", "transposition")}), model, witness},
       {{0, 0}, {2, 1}, {3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = extract(c.section);
    ASSERT_TRUE(result.ok()) << result.error();
    // The two numbers after the links are the lengths of the model and witness routes.
    EXPECT_EQ(result.value().alignment, (Alignment{c.links, 4, 4}));
    EXPECT_TRUE(result.value().ambiguous.empty());
  }
}

TEST(VarianceGraphAlignment, SharedRoutesLinkEveryPosition) {
  // The keys can stay empty here because there are no transposition edges whose words would have
  // to be compared.
  const Section same{{pathEdge("s", "a", "W, edition"), pathEdge("a", "b", "W, edition"),
                      pathEdge("b", "e", "W, edition")},
                     {}, {}};
  EXPECT_EQ(extract(same).value().alignment, (Alignment{{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 4, 4}));
  const Section apart{{pathEdge("s", "a", "edition"), pathEdge("a", "e", "edition"),
                       pathEdge("s", "b", "W"), pathEdge("b", "c", "W"), pathEdge("c", "e", "W")},
                      {}, {}};
  // Only the ends s and e are shared. The model has three nodes and the witness four, so the last
  // nodes meet as {2, 3}.
  EXPECT_EQ(extract(apart).value().alignment, (Alignment{{{0, 0}, {2, 3}}, 3, 4}));
}

TEST(VarianceGraphAlignment, LeavesAmbiguousPartnersUnlinked) {
  // Model s a e; witness s c d e; a joined to c and d, which hold its word.
  const Section twoPartners{
      {pathEdge("s", "a", "edition"), pathEdge("a", "e", "edition"), pathEdge("s", "c", "W"),
       pathEdge("c", "d", "W"), pathEdge("d", "e", "W"), pathEdge("a", "c", "", "transposition"),
       pathEdge("d", "a", "", "transposition")},
      {"", "x", ""},
      {"", "x", "x", ""}};
  const auto one = extract(twoPartners).value();
  // Node a could go to witness position 1 or 2, both holding "x". Neither is chosen, and just the
  // shared ends are linked.
  EXPECT_EQ(one.alignment, (Alignment{{{0, 0}, {2, 3}}, 3, 4}));
  ASSERT_EQ(one.ambiguous.size(), 1U);
  EXPECT_EQ(ambiguousLinkMessage(one.ambiguous[0]),
            "Ambiguous link for nodeId a. Matching images indexes: [1,2]");

  // Model s a b e; witness s c e; a and b both joined to c.
  const Section twoTakers{
      {pathEdge("s", "a", "edition"), pathEdge("a", "b", "edition"), pathEdge("b", "e", "edition"),
       pathEdge("s", "c", "W"), pathEdge("c", "e", "W"), pathEdge("a", "c", "", "transposition"),
       pathEdge("b", "c", "", "transposition")},
      {"", "x", "x", ""},
      {"", "x", ""}};
  const auto other = extract(twoTakers).value();
  // The reverse conflict: model positions 1 and 2 both claim c at witness position 1. Both claims
  // are dropped, and the report names the contested witness node with the model positions.
  EXPECT_EQ(other.alignment, (Alignment{{{0, 0}, {3, 2}}, 4, 3}));
  ASSERT_EQ(other.ambiguous.size(), 1U);
  EXPECT_EQ(ambiguousLinkMessage(other.ambiguous[0]),
            "Ambiguous link for nodeId c. Matching model indexes: [1,2]");
}

TEST(VarianceGraphAlignment, ReportsRoutesBeforeEdgeTypes) {
  // The edge with the unknown type names neither witness, but its type is still read once both
  // routes are found.
  const Section badType{{pathEdge("s", "e", "W, edition"), pathEdge("s", "e", "X", "Path")}, {}, {}};
  EXPECT_EQ(extract(badType).error(), "Invalid input: unknown edge type: Path");
  // Two faults at once, no model route and an unknown edge type: the missing route must be the one
  // reported.
  const Section noModel{{pathEdge("s", "e", "W"), pathEdge("s", "e", "X", "Path")}, {}, {}};
  EXPECT_EQ(extract(noModel).error(),
            "Invalid input: Could not extract coherent path for witness 'edition'. "
            "Cannot merge empty list of paths.");
  const Section noWitness{{pathEdge("s", "e", "edition")}, {}, {}};
  EXPECT_EQ(extract(noWitness).error(),
            "Invalid input: Could not extract coherent path for witness 'W'. "
            "Cannot merge empty list of paths.");
}

}  // namespace
}  // namespace fendo::types
