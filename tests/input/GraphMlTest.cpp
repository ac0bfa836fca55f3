// Tests of the GraphML reader on inline documents.
#include "input/GraphMl.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "utils/Show.h"

namespace fendo::input {
namespace {

using types::Edge;
using types::VarianceGraph;

// Both arguments go in unescaped, as does the text given to data(), so a case can pass entities,
// CDATA, comments or nested elements and see how the reader takes them. Empty attributes leave
// "<edge >", which is still well-formed.
std::string edge(std::string_view attributes, std::string_view data) {
  return "<edge " + std::string(attributes) + ">" + std::string(data) + "</edge>";
}

std::string data(std::string_view key, std::string_view text) {
  return "<data key=\"" + std::string(key) + "\">" + std::string(text) + "</data>";
}

/// A node with all three values.
std::string node(std::string_view id) {
  return "<node id=\"" + std::string(id) + "\">" + data("d0", "0") + data("d1", "t") +
         data("d2", "1") + "</node>";
}

// Writes the edges as one string, or the error of a refused document, so that one comparison
// covers both. A graph that yields no edge gives an empty string, which is what the cases without
// d3 or d4 expect.
std::string edges(const utils::Result<VarianceGraph>& graph) {
  if (!graph.ok()) return graph.error();
  std::string out;
  for (const Edge& e : graph.value().vgEdges) {
    // A d3 or d4 that can't be read doesn't drop the edge: the value holds the failure instead. A
    // bad number shows as "?", a bad type as its own error text.
    out += "[" + e.edgeId + "|" + e.source + "|" + e.target + "|" +
           (e.edgeD3.tryGet() ? std::to_string(*e.edgeD3.tryGet()) : "?") + "|" +
           (e.edgeD4.tryGet() ? utils::show(*e.edgeD4.tryGet()) : e.edgeD4.failure()) + "|" +
           utils::show(e.edgeD5) + "]";
  }
  return out;
}

// Shows the graph's id, then each node's id and d1 in order. An unreadable d0 adds "/bad" and
// leaves the node in place; d2 isn't shown.
std::string nodes(const utils::Result<VarianceGraph>& graph) {
  if (!graph.ok()) return graph.error();
  std::string out = graph.value().vgId + ":";
  for (const types::Node& n : graph.value().vgNodes) {
    out += " " + n.nodeId + "/" + utils::show(n.nodeD1);
    if (!n.nodeD0.tryGet()) out += "/bad";
  }
  return out;
}

TEST(GraphMlDocument, FindsExactlyOneGraphByItsNameAsWritten) {
  const std::string noGraph =
      "Invalid input: no graph parsed for section s1: graph has no \"graph\" element";
  const std::string one = "<graph id=\"g\">" + node("n0") + "</graph>";
  struct Case {
    std::string name;
    std::string document;
    std::string expected;
  };
  // Element names are matched with their case and prefix: a default namespace changes nothing,
  // while "Graph" and "g:graph" don't count. A graph inside another isn't a second one, and its
  // nodes go to the outer graph, so n9 appears under "outer".
  const Case cases[] = {
      {"graphml root", "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">" + one + "</graphml>",
       R"(g: n0/"t")"},
      {"graph as root", one, R"(g: n0/"t")"},
      {"wrapped deeply", "<a><b><c>" + one + "</c></b></a>", R"(g: n0/"t")"},
      {"default namespace on graph", "<graph xmlns=\"urn:x\" id=\"g\">" + node("n0") + "</graph>",
       R"(g: n0/"t")"},
      // A well-formed document without a graph: the section and the document are named.
      {"no graph", "<graphml><Graph id=\"g\"/></graphml>", noGraph},
      {"prefixed graph", "<g:graphml xmlns:g=\"urn:g\"><g:graph id=\"g\"/></g:graphml>", noGraph},
      {"undeclared prefix", "<r><g:graph id=\"g\"/></r>", noGraph},
      {"two graphs", "<r>" + one + "<x><graph/></x></r>", "Invalid input: more than one graph parsed"},
      {"nested graph counts once",
       "<graph id=\"outer\">" + node("n0") + "<x><graph id=\"inner\">" + node("n9") + "</graph></x></graph>",
       R"(outer: n0/"t" n9/"t")"},
      {"no id", "<graph>" + node("n0") + "</graph>", R"(: n0/"t")"},
      // A document the reader refuses: its report, naming the document, follows.
      {"not well-formed", "<graph><node></graph>",
       "Invalid input: no graph parsed\n"
       "graph:1: error: Opening and ending tag mismatch: node line 1 and graph\n"
       "graph:1: error: Premature end of data in tag graph line 1"},
      {"empty", "", "Invalid input: no graph parsed\ngraph:1: error: Document is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nodes(readVarianceGraphText(c.document, "s1")), c.expected);
  }
}

TEST(GraphMlDocument, ReadsNodeValuesAndDropsIncompleteNodes) {
  // Node a keeps the blanks of its d1 and its unreadable d0. Node b has no d1 and node c an empty
  // one, so neither yields a node. Node d has two d0 values, and its child element cuts the d1
  // text into p, q and r, so it yields 2 x 3 x 1 = 6 nodes. In the last node the key "D1" isn't
  // d1, and the missing id becomes empty.
  const std::string doc =
      "<graph id=\"g\">"
      "<node id=\"a\">" + data("d0", "x") + data("d1", " s ") + data("d2", "1") + "</node>"
      "<node id=\"b\">" + data("d0", "0") + data("d2", "1") + "</node>"
      "<node id=\"c\">" + data("d0", "0") + "<data key=\"d1\"/>" + data("d2", "1") + "</node>"
      "<node id=\"d\">" + data("d0", "1") + data("d0", "2") + "<x>" + data("d1", "p<b>q</b>r") +
      "</x>" + data("d2", "1") + "</node>"
      "<node>" + data("d0", "0") + data("D1", "t") + data("d1", "&amp;&#233;") + data("d2", "1") +
      "</node>"
      "</graph>";
  EXPECT_EQ(nodes(readVarianceGraphText(doc, "s1")),
            R"(g: a/" s "/bad d/"p" d/"q" d/"r" d/"p" d/"q" d/"r" /"&\233")");
}

TEST(GraphMlDocument, ReadsEdgeValuesInEveryCombination) {
  struct Case {
    std::string name;
    std::string edge;
    std::string expected;
  };
  const std::string ids = R"(id="e1" source="n0" target="n1")";
  // An element yields one edge for each combination of its d3, d4 and d5 values, with d3 varying
  // slowest: d3 1 and 2 with d5 A and B give 1A, 1B, 2A, 2B. Without a d3 or d4 there is no
  // combination and so no edge, but a missing or empty d5 counts as a list of one empty string.
  // Text on both sides of a comment is joined, so "1" and "2" read as 12. With the nested edge,
  // two d3 and two d4 values give four edges.
  const Case cases[] = {
      {"complete", edge(ids, data("d3", "1") + data("d4", "path") + data("d5", "A, B")),
       R"([e1|n0|n1|1|PathEdge|["A","B"]])"},
      {"no d3", edge(ids, data("d4", "path") + data("d5", "A")), ""},
      {"no d4", edge(ids, data("d3", "1") + data("d5", "A")), ""},
      {"no d5", edge(ids, data("d3", "1") + data("d4", "transposition")),
       R"([e1|n0|n1|1|TranspositionEdge|[""]])"},
      {"empty d5", edge(ids, data("d3", "1") + data("d4", "path") + "<data key=\"d5\"></data>"),
       R"([e1|n0|n1|1|PathEdge|[""]])"},
      {"blank d5", edge(ids, data("d3", "1") + data("d4", "path") + data("d5", " ")),
       R"([e1|n0|n1|1|PathEdge|[" "]])"},
      {"two d5", edge(ids, data("d5", "A, B") + data("d3", "1") + data("d4", "path") + data("d5", "C")),
       R"([e1|n0|n1|1|PathEdge|["A","B"]][e1|n0|n1|1|PathEdge|["C"]])"},
      {"two d3 and two d5",
       edge(ids, data("d3", "1") + data("d3", "2") + data("d4", "path") + data("d5", "A") +
                     data("d5", "B")),
       R"([e1|n0|n1|1|PathEdge|["A"]][e1|n0|n1|1|PathEdge|["B"]])"
       R"([e1|n0|n1|2|PathEdge|["A"]][e1|n0|n1|2|PathEdge|["B"]])"},
      {"entity inside data",
       edge(ids, data("d3", " 12 ") + data("d4", "pa&#116;h") + data("d5", "A&amp;B, &#x43;")),
       R"([e1|n0|n1|12|PathEdge|["A&B","C"]])"},
      {"CDATA and comment", edge(ids, data("d3", "<![CDATA[1]]><!-- c -->2") + data("d4", "path")),
       R"([e1|n0|n1|12|PathEdge|[""]])"},
      {"unknown type and bad number", edge(ids, data("d3", "x") + data("d4", "Path")),
       R"([e1|n0|n1|?|Invalid input: unknown edge type: Path|[""]])"},
      {"no attributes", edge("", data("d3", "1") + data("d4", "path")), R"([|||1|PathEdge|[""]])"},
      {"prefixed and other-case attributes",
       edge(R"(xmlns:g="urn:g" g:source="n0" ID="e1" target="n1")", data("d3", "1") + data("d4", "path")),
       R"([||n1|1|PathEdge|[""]])"},
      {"prefixed data", edge(ids, "<g:data xmlns:g=\"urn:g\" key=\"d3\">1</g:data>" + data("d4", "path")),
       ""},
      {"edge inside edge",
       edge(ids, data("d3", "1") + data("d4", "path") + edge(R"(id="inner")", data("d3", "2") + data("d4", "path"))),
       // The inner edge's values count for the outer one.
       R"([e1|n0|n1|1|PathEdge|[""]][e1|n0|n1|1|PathEdge|[""]])"
       R"([e1|n0|n1|2|PathEdge|[""]][e1|n0|n1|2|PathEdge|[""]])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edges(readVarianceGraphText("<graph>" + c.edge + "</graph>", "s1")), c.expected);
  }
}

TEST(GraphMlDocument, KeepsDocumentOrderOfInterleavedElements) {
  // The edge e1 sits inside node n2 and is still found, between e0 and e2. Its data have the keys
  // d3 and d4, so they add nothing to the d0, d1 and d2 values of n2, which stays one node.
  const std::string doc = "<graph>" + node("n0") +
                          edge(R"(id="e0")", data("d3", "0") + data("d4", "path")) + node("n1") +
                          "<node id=\"n2\">" + data("d0", "0") + data("d1", "t") + data("d2", "1") +
                          edge(R"(id="e1")", data("d3", "0") + data("d4", "path")) + "</node>" +
                          edge(R"(id="e2")", data("d3", "0") + data("d4", "path")) + "</graph>";
  const auto graph = readVarianceGraphText(doc, "s1");
  ASSERT_TRUE(graph.ok());
  std::string order;
  for (const auto& n : graph.value().vgNodes) order += n.nodeId + " ";
  for (const auto& e : graph.value().vgEdges) order += e.edgeId + " ";
  EXPECT_EQ(order, "n0 n1 n2 e0 e1 e2 ");
}

TEST(GraphMlDocument, RefusesValuesThatMultiplyBeyondTheFile) {
  std::string many;
  // Each of the three keys gets 200 values in one edge, which would combine to 200 x 200 x 200 =
  // 8,000,000 edges from a small document. The reader has to refuse this instead of building the
  // list.
  for (int k = 0; k < 200; ++k) many += data("d3", "1") + data("d4", "path") + data("d5", "A");
  const auto graph = readVarianceGraphText("<graph>" + edge("", many) + "</graph>", "s1");
  ASSERT_FALSE(graph.ok());
  EXPECT_EQ(graph.error(), "Invalid input: the graph's repeated data values make more than 2224 "
                           "nodes and edges");
}

class GraphMlFile : public testing::TempDirTest {};

// The failure of a file that cannot be read says why and names the file,
// and nothing goes to the standard error stream: the caller reports it.
TEST_F(GraphMlFile, ReadsAFileAndNamesOneItCannotRead) {
  const std::string path = writeFile("s.graphml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                                  "<graphml><graph id=\"g0\">" + node("n0") +
                                                      "</graph></graphml>");
  EXPECT_EQ(nodes(readVarianceGraph(path, "s1")), R"(g0: n0/"t")");
  const std::string missing = (dir_ / "none.graphml").string();
  const std::string cut = writeFile("cut.graphml", "<graphml><graph id=\"g0\">\n<node");
  const std::string graphless =
      writeFile("graphless.graphml", "<graphml><Graph id=\"g0\"/></graphml>");
  struct Case {
    std::string path, error;
  };
  // The expected texts are built from the paths, which are known only at run time. Only the
  // well-formed document without a graph has the section named in its error.
  const Case cases[] = {
      {graphless,
       "Invalid input: no graph parsed for section s1: " + graphless + " has no \"graph\" element"},
      {missing, "Invalid input: no graph parsed\n" + missing +
                    ": error: cannot read file: No such file or directory"},
      {cut, "Invalid input: no graph parsed\n" + cut +
                ":2: error: Couldn't find end of Start Tag node line 2\n" + cut +
                ":2: error: Premature end of data in tag graph line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ::testing::internal::CaptureStderr();
    // Only the read and its rendering run while the error stream is captured. The next line must
    // end the capture before the loop starts another, since GoogleTest allows one at a time.
    EXPECT_EQ(nodes(readVarianceGraph(c.path, "s1")), c.error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

}  // namespace
}  // namespace fendo::input
