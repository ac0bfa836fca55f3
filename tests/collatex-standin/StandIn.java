// A stand-in for the outside collation tool in Fendo's tests: it takes the
// tool's command line and input document and writes a GraphML variance graph
// of the same form, aligning each witness with "edition" by a longest common
// subsequence. COLLATEX_STANDIN_MODE (comma-separated) makes it misbehave:
//   shuffle       edges written out of route order (reversed)
//   transpose     transposition edges between an unmatched model token and an
//                 unmatched witness token of the same word
//   noisy         transposition edges as the real tool writes them with three
//                 or more witnesses: between nodes of two witnesses that hold
//                 different words, both ways; with transpose, a model node
//                 joined to every unmatched witness token of its word
//   no-graph      exit 0 without writing a graph
//   exit=N        write the graph, then exit with status N
//   signal        die by SIGKILL without writing a graph
//   malformed     write a graph that is not well-formed
//   graphless     write a well-formed document whose graph element is
//                 named "Graph"
//   bad-type      write "Path" as the type of the first edge
//   gap           leave out the second edge of the last witness's route
// COLLATEX_STANDIN_RECORD names a file to which the arguments are appended,
// one per line.
import java.io.IOException;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;

public final class StandIn {
  private StandIn() {}

  // ------------------------------------------------------------------------
  // A small JSON reader: objects, arrays, strings, and plain literals.

  private static final class Json {
    private final String s;
    private int pos;

    Json(String s) {
      this.s = s;
    }

    Object value() {
      skip();
      char c = s.charAt(pos);
      if (c == '{') return object();
      if (c == '[') return array();
      if (c == '"') return string();
      int start = pos;
      while (pos < s.length() && ",]} \t\r\n".indexOf(s.charAt(pos)) < 0) pos++;
      return s.substring(start, pos);
    }

    private void skip() {
      while (pos < s.length() && Character.isWhitespace(s.charAt(pos))) pos++;
    }

    private void expect(char c) {
      skip();
      if (s.charAt(pos) != c) throw new IllegalArgumentException("expected " + c + " at " + pos);
      pos++;
    }

    private Map<String, Object> object() {
      Map<String, Object> map = new LinkedHashMap<>();
      expect('{');
      skip();
      if (s.charAt(pos) == '}') {
        pos++;
        return map;
      }
      while (true) {
        skip();
        String key = string();
        expect(':');
        map.put(key, value());
        skip();
        if (s.charAt(pos++) == '}') return map;
      }
    }

    private List<Object> array() {
      List<Object> list = new ArrayList<>();
      expect('[');
      skip();
      if (s.charAt(pos) == ']') {
        pos++;
        return list;
      }
      while (true) {
        list.add(value());
        skip();
        if (s.charAt(pos++) == ']') return list;
      }
    }

    private String string() {
      expect('"');
      StringBuilder out = new StringBuilder();
      while (true) {
        char c = s.charAt(pos++);
        if (c == '"') return out.toString();
        if (c != '\\') {
          out.append(c);
          continue;
        }
        char e = s.charAt(pos++);
        switch (e) {
          case 'n': out.append('\n'); break;
          case 'r': out.append('\r'); break;
          case 't': out.append('\t'); break;
          case 'b': out.append('\b'); break;
          case 'f': out.append('\f'); break;
          case 'u':
            out.append((char) Integer.parseInt(s.substring(pos, pos + 4), 16));
            pos += 4;
            break;
          default: out.append(e);
        }
      }
    }
  }

  // ------------------------------------------------------------------------
  // The graph

  private static final class Witness {
    final String id;
    final List<String> keys = new ArrayList<>();
    final List<String> texts = new ArrayList<>();
    final List<Integer> route = new ArrayList<>();  // node numbers, start and end included

    Witness(String id) {
      this.id = id;
    }
  }

  private static final class Edge {
    final int source;
    final int target;
    final String type;
    final List<String> sigla = new ArrayList<>();

    Edge(int source, int target, String type) {
      this.source = source;
      this.target = target;
      this.type = type;
    }
  }

  private static final List<String> nodeTexts = new ArrayList<>();

  private static int newNode(String text) {
    nodeTexts.add(text);
    return nodeTexts.size() - 1;
  }

  /** As the real tool compares a token: "n" exactly, else "t" trimmed, lower-cased, without ASCII punctuation. */
  private static String key(Map<?, ?> token) {
    Object n = token.get("n");
    if (n != null) return (String) n;
    String t = ((String) token.get("t")).trim().toLowerCase();
    return t.replaceAll("\\p{Punct}", "");
  }

  private static int compareBytes(String a, String b) {
    byte[] x = a.getBytes(StandardCharsets.UTF_8);
    byte[] y = b.getBytes(StandardCharsets.UTF_8);
    return Arrays.compareUnsigned(x, y);
  }

  /** Pairs (model index, witness index) of a longest common subsequence. */
  private static List<int[]> lcs(List<String> a, List<String> b) {
    int[][] len = new int[a.size() + 1][b.size() + 1];
    for (int i = a.size() - 1; i >= 0; i--) {
      for (int j = b.size() - 1; j >= 0; j--) {
        len[i][j] = a.get(i).equals(b.get(j)) ? len[i + 1][j + 1] + 1
                                              : Math.max(len[i + 1][j], len[i][j + 1]);
      }
    }
    List<int[]> pairs = new ArrayList<>();
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
      if (a.get(i).equals(b.get(j))) {
        pairs.add(new int[] {i, j});
        i++;
        j++;
      } else if (len[i + 1][j] >= len[i][j + 1]) {
        i++;
      } else {
        j++;
      }
    }
    return pairs;
  }

  private static String escape(String text) {
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        .replace("\"", "&quot;");
  }

  public static void main(String[] args) throws IOException {
    String record = System.getenv("COLLATEX_STANDIN_RECORD");
    if (record != null) {
      Files.writeString(Path.of(record), String.join("\n", args) + "\n", StandardCharsets.UTF_8,
          StandardOpenOption.CREATE, StandardOpenOption.APPEND);
    }
    if (args.length != 8 || !args[1].equals("--algorithm") || !args[3].equals("--tokenized")
        || !args[4].equals("--output") || !args[6].equals("--format") || !args[7].equals("graphml")) {
      System.err.println("usage: <input> --algorithm A --tokenized --output FILE --format graphml");
      System.exit(2);
    }
    Set<String> mode = new HashSet<>();
    String modeText = System.getenv("COLLATEX_STANDIN_MODE");
    if (modeText != null && !modeText.isEmpty()) mode.addAll(Arrays.asList(modeText.split(",")));
    int exitStatus = 0;
    for (String m : mode) {
      if (m.startsWith("exit=")) exitStatus = Integer.parseInt(m.substring(5));
    }
    if (mode.contains("signal")) {
      new ProcessBuilder("kill", "-KILL", Long.toString(ProcessHandle.current().pid()))
          .inheritIO().start();
      while (true) {
        try {
          Thread.sleep(1000);
        } catch (InterruptedException e) {
          return;
        }
      }
    }

    String text = Files.readString(Path.of(args[0]), StandardCharsets.UTF_8);
    Map<?, ?> document = (Map<?, ?>) new Json(text).value();
    List<Witness> witnesses = new ArrayList<>();
    for (Object w : (List<?>) document.get("witnesses")) {
      Map<?, ?> map = (Map<?, ?>) w;
      Witness witness = new Witness(((String) map.get("id")).trim());
      for (Object t : (List<?>) map.get("tokens")) {
        witness.keys.add(key((Map<?, ?>) t));
        witness.texts.add((String) ((Map<?, ?>) t).get("t"));
      }
      if (witness.keys.isEmpty()) {
        System.err.println("Exception in thread \"main\" java.lang.IllegalArgumentException");
        System.err.println("Empty witness");
        System.exit(0);
      }
      witnesses.add(witness);
    }
    if (mode.contains("no-graph")) System.exit(exitStatus);

    int start = newNode("#");
    int end = newNode("#");
    Witness model = witnesses.get(0);
    List<Integer> modelNodes = new ArrayList<>();
    for (String t : model.texts) modelNodes.add(newNode(t));
    model.route.add(start);
    model.route.addAll(modelNodes);
    model.route.add(end);
    List<Edge> transpositions = new ArrayList<>();
    List<List<Integer>> unmatchedByWitness = new ArrayList<>();
    for (Witness w : witnesses.subList(1, witnesses.size())) {
      Integer[] nodes = new Integer[w.keys.size()];
      boolean[] modelUsed = new boolean[model.keys.size()];  // matched
      for (int[] pair : lcs(model.keys, w.keys)) {
        nodes[pair[1]] = modelNodes.get(pair[0]);
        modelUsed[pair[0]] = true;
      }
      List<Integer> unmatched = new ArrayList<>();
      boolean[] witnessMatched = new boolean[nodes.length];
      for (int j = 0; j < nodes.length; j++) {
        witnessMatched[j] = nodes[j] != null;
        if (nodes[j] != null) continue;
        nodes[j] = newNode(w.texts.get(j));
        unmatched.add(nodes[j]);
      }
      // An unmatched model token and an unmatched witness token of the same
      // word; noisy: every such witness token, so one model node can have two.
      boolean[] witnessUsed = new boolean[nodes.length];
      for (int i = 0; i < model.keys.size() && mode.contains("transpose"); i++) {
        if (modelUsed[i]) continue;
        for (int j = 0; j < nodes.length; j++) {
          if (witnessMatched[j] || witnessUsed[j] || !model.keys.get(i).equals(w.keys.get(j))) continue;
          transpositions.add(new Edge(modelNodes.get(i), nodes[j], "transposition"));
          if (!mode.contains("noisy")) {
            witnessUsed[j] = true;
            break;
          }
        }
      }
      unmatchedByWitness.add(unmatched);
      w.route.add(start);
      w.route.addAll(Arrays.asList(nodes));
      w.route.add(end);
    }
    if (mode.contains("noisy")) {
      for (int a = 0; a + 1 < unmatchedByWitness.size(); a++) {
        List<Integer> x = unmatchedByWitness.get(a);
        List<Integer> y = unmatchedByWitness.get(a + 1);
        if (x.isEmpty() || y.isEmpty()) continue;
        transpositions.add(new Edge(x.get(0), y.get(0), "transposition"));
        transpositions.add(new Edge(y.get(0), x.get(0), "transposition"));
      }
    }

    Map<String, Edge> pathEdges = new LinkedHashMap<>();
    for (int k = 0; k < witnesses.size(); k++) {
      Witness w = witnesses.get(k);
      boolean gap = mode.contains("gap") && k == witnesses.size() - 1;
      for (int r = 0; r + 1 < w.route.size(); r++) {
        if (gap && r == 1) continue;
        String edgeKey = w.route.get(r) + ">" + w.route.get(r + 1);
        pathEdges.computeIfAbsent(edgeKey,
            x -> new Edge(Integer.parseInt(x.split(">")[0]), Integer.parseInt(x.split(">")[1]), "path"))
            .sigla.add(w.id);
      }
    }
    List<Edge> edges = new ArrayList<>(pathEdges.values());
    for (Edge e : edges) e.sigla.sort(StandIn::compareBytes);
    if (mode.contains("shuffle")) java.util.Collections.reverse(edges);
    edges.addAll(transpositions);

    StringBuilder out = new StringBuilder();
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
        .append("<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">")
        .append("<key id=\"d0\" for=\"node\" attr.name=\"number\" attr.type=\"int\"/>")
        .append("<key id=\"d1\" for=\"node\" attr.name=\"tokens\" attr.type=\"string\"/>")
        .append("<key id=\"d2\" for=\"node\" attr.name=\"rank\" attr.type=\"int\"/>")
        .append("<key id=\"d3\" for=\"edge\" attr.name=\"number\" attr.type=\"int\"/>")
        .append("<key id=\"d4\" for=\"edge\" attr.name=\"type\" attr.type=\"string\"/>")
        .append("<key id=\"d5\" for=\"edge\" attr.name=\"witnesses\" attr.type=\"string\"/>")
        .append("<graph id=\"g0\" edgedefault=\"directed\">");
    for (int n = 0; n < nodeTexts.size(); n++) {
      out.append("<node id=\"n").append(n).append("\"><data key=\"d0\">").append(n)
          .append("</data><data key=\"d2\">").append(n).append("</data><data key=\"d1\">")
          .append(escape(nodeTexts.get(n))).append("</data></node>");
    }
    for (int k = 0; k < edges.size(); k++) {
      Edge e = edges.get(k);
      String type = k == 0 && mode.contains("bad-type") ? "Path" : e.type;
      out.append("<edge id=\"e").append(k).append("\" source=\"n").append(e.source)
          .append("\" target=\"n").append(e.target).append("\"><data key=\"d3\">").append(k)
          .append("</data><data key=\"d4\">").append(type).append("</data>");
      if (!e.sigla.isEmpty()) {
        out.append("<data key=\"d5\">").append(escape(String.join(", ", e.sigla))).append("</data>");
      }
      out.append("</edge>");
    }
    out.append("</graph></graphml>");
    String graph = out.toString();
    if (mode.contains("malformed")) graph = graph.substring(0, graph.length() / 2);
    if (mode.contains("graphless"))
      graph = graph.replace("<graph ", "<Graph ").replace("</graph>", "</Graph>");
    try (Writer writer = Files.newBufferedWriter(Path.of(args[5]), StandardCharsets.UTF_8)) {
      writer.write(graph);
    }
    System.exit(exitStatus);
  }
}
