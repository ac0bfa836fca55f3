// Tests of the token level: section texts against a compact dump of their
// structures and against their exact error texts, the open elements in
// annotations, nesting bounds and robustness on random input.
#include "input/TokenParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "ParserTestSupport.h"

namespace fendo::input {
namespace {

// ---------------------------------------------------------------------------
// A compact dump of structures:
//   word       W{T} when reading = transcript and nothing else is set, else
//              W{T,R,N,M} with "-" for an absent normal form or mark
//   punctuation P{c}; to-do T{comment}; empty element X{name a=v}
//   ranges     Added(hand)[...], Deleted[...], Para[...], Xml{name a=v}[...]
//   annotation #id, @inner>outer (open elements), ~{A,B: words} per group

std::string dumpList(const ParsedStructs& list);

// The three extra fields are printed together or not at all, so the place of a "-" tells which one
// is absent. The word vnd with the normal form und becomes W{vnd,vnd,und,-}, although its reading
// equals its transcript, because a set normal form alone is enough to leave the short form.
std::string dumpWord(const types::W& w) {
  std::string out = "W{" + w.wtranscript;
  if (w.wreading != w.wtranscript || w.wnorm || w.wmark) {
    out += "," + w.wreading + "," + w.wnorm.value_or("-") + "," +
           (w.wmark ? std::string(types::remarkName(*w.wmark)) : "-");
  }
  return out + "}";
}

// Attributes are printed in the order the context holds them and without quotes, so an expected
// dump must list them in that order. Values appear after entity decoding: a="&lt;&#65;&foo;"
// prints as a=<A&foo;, where the unknown entity stays as written.
std::string dumpContext(const types::Context& c) {
  std::string out = c.contextName;
  for (const auto& [name, value] : c.contextAtts) out += " " + name + "=" + value;
  return out;
}

// The parts follow in a fixed order: identifier, open elements, groups. Absent parts print
// nothing, so a token outside elements with no annotation adds an empty string to its dump. A word
// x with identifier i inside an element a gives #i@a.
std::string dumpAnnotation(const ParseAnnotation& a) {
  std::string out;
  if (a.explicitId()) out += "#" + *a.explicitId();
  // The list runs from the innermost element outwards, so x in <a><b>x</b></a> prints @b>a. The
  // first entry gets the "@", the later ones the ">".
  for (std::size_t i = 0; i < a.openElements().size(); ++i) out += (i == 0 ? "@" : ">") + a.openElements()[i].contextName;
  for (const LabelledGroup& group : a.groups()) {
    out += "~{";
    // The words are rebuilt for each label and printed once after the last one, which relies on
    // every label of a group holding the same list. For [~A,B: x|y] both labels hold x and y, and
    // the result is ~{A,B: W{x} W{y}}.
    std::string words;
    for (const auto& [label, list] : group) {
      // The first label directly follows the opening brace; a later one needs a comma. Labels come
      // out in the group's own iteration order, which is sorted and free of duplicates: [~B,A,A:
      // x] prints A,B.
      if (out.back() != '{') out += ",";
      out += label;
      words.clear();
      // Each word brings its own leading space, so a group without words ends in a bare colon, as
      // in ~{A:}.
      for (const types::W& w : list) words += " " + dumpWord(w);
    }
    out += ":" + words + "}";
  }
  return out;
}

// A token's annotation goes at the end of its dump, a range's between its name and its bracketed
// children. This keeps a range's open elements apart from those of its children, as in
// Deleted@a[W{y}@a].
std::string dump(const ParsedStruct& s) {
  if (const ParsedTok* tok = s.tok()) {
    std::string out;
    if (const types::W* w = tok->word()) out = dumpWord(*w);
    if (const types::Pc* pc = tok->pc()) out = "P{" + pc->text + "}";
    // A missing comment and an empty one both print as T{}, so this dump cannot tell them apart.
    // Tests that care about the difference have to compare the structures themselves.
    if (const types::Todo* todo = tok->todo()) out = "T{" + todo->comment.value_or("") + "}";
    if (const types::Context* c = tok->context()) out = "X{" + dumpContext(*c) + "}";
    return out + dumpAnnotation(tok->ann);
  }
  // Whatever is not a token is taken to be a range, so the pointer is dereferenced without a
  // check. A third kind of structure would need its own branch before this line.
  const ParsedRange& r = *s.range();
  // The numeric value of the range kind is the index, so the names must stand in the order of the
  // enumerators. A new kind needs an entry here, or the lookup below reads past the end of the
  // array.
  static constexpr std::string_view names[] = {"Added", "Deleted", "Para", "Xml"};
  std::string out(names[static_cast<std::size_t>(r.kind)]);
  if (r.attribution) out += "(" + *r.attribution + ")";
  if (r.isXml()) out += "{" + dumpContext(r.context) + "}";
  return out + dumpAnnotation(r.ann) + "[" + dumpList(r.children) + "]";
}

// Calls dump for each entry, which calls this function again for the children of a range; the
// recursion ends at tokens and empty ranges. Spaces stand only between entries, so an empty list
// gives an empty string and an empty element prints Xml{a}[].
std::string dumpList(const ParsedStructs& list) {
  std::string out;
  for (const ParsedStruct& s : list) out += (out.empty() ? "" : " ") + dump(s);
  return out;
}


// ---------------------------------------------------------------------------

TEST(TokenParserTest, ParsesEveryMarkupConstruct) {
  struct Case {
    std::string_view text;
    std::string_view dump;
  };
  // Small differences in the input choose the construct. In ab_[+cd] the underscore keeps the
  // addition inside the word, while ab[+cd] ends the word and starts a range. In wort[:w7] the
  // text is an identifier, but in wort[:a|+x] the bar makes ":a" the attribution of an addition.
  // An xml:id becomes the identifier only where no id is present; otherwise id wins and xml:id
  // stays an attribute. To-do marks inside a labelled group leave no word behind.
  const std::vector<Case> cases = {
      // Separators and plain tokens.
      {"", ""},
      {" \t\n", ""},
      {"|", ""},
      {"|a", "W{a}"},
      {"a ", "W{a}"},
      {"Hund, Katze.", "W{Hund} P{,} W{Katze} P{.}"},
      {",Haus", "P{,} W{Haus}"},
      {"a|b", "W{a} W{b}"},
      {"a\nb", "W{a} W{b}"},
      {"a\u00A0b\u3000c", "W{a} W{b} W{c}"},
      {"\\[\\\\\\|", "P{[} P{\\} P{|}"},
      {"¿Qué? «Sí»—no·", "P{¿} W{Qué} P{?} P{«} W{Sí} P{»} P{—} W{no} P{·}"},
      // Words.
      {"ab_[+cd] [+ab]_cd ab_[-cd]_ef", "W{ab_[+cd],abcd,-,-} W{[+ab]_cd,abcd,-,-} W{ab_[-cd]_ef,abef,-,-}"},
      {"[!teh] [?a_[-b]] [*x{y}z]", "W{[!teh],teh,-,Sic} W{[?a_[-b]],a,-,Unclear} W{[*x{y}z],xyz,-,Corrupt}"},
      {"teh[>the] vnd [=und] vnd[=?und]", "W{teh,the,-,-} W{vnd,vnd,und,-} W{vnd,vnd,und,-}"},
      {"Wor=\nt Wo{r}t", "W{Wort} W{Wo{r}t,Wort,-,-}"},
      {"ab[!cd]", "W{ab} W{[!cd],cd,-,Sic}"},
      {"ab[+cd]", "W{ab} Added[W{cd}]"},
      {"a[#]", "W{a} T{}"},
      // Explicit identifiers and labelled groups.
      {"wort[:w7][~A,B: eins zwei]", "W{wort}#w7~{A,B: W{eins} W{zwei}}"},
      {"wort \n[:_x.1-a:b]", "W{wort}#_x.1-a:b"},
      {"wort[~A: [#]]", "W{wort}~{A:}"},
      {"wort[~A: [#a comment]   ]", "W{wort}~{A:}"},
      {"wort[~A:]", "W{wort}~{A:}"},
      {"wort[~A :\n x]", "W{wort}~{A: W{x}}"},
      {"wort[~A,   B: x|y]", "W{wort}~{A,B: W{x} W{y}}"},
      {"wort[~B,A,A: x]", "W{wort}~{A,B: W{x}}"},
      {"wort[~A1,2b,Ζ: x]", "W{wort}~{2b,A1,Ζ: W{x}}"},
      {"wort[~A: x][~B: y]", "W{wort}~{A: W{x}}~{B: W{y}}"},
      {"wort [~A: x] [~A: y]", "W{wort}~{A: W{x}}~{A: W{y}}"},
      {"wort[~A: [!x] y[>z] w [=v]]", "W{wort}~{A: W{[!x],x,-,Sic} W{y,z,-,-} W{w,w,v,-}}"},
      {"wort[:a|+x]", "W{wort} Added(:a)[W{x}]"},
      // Ranges.
      {"[+x]", "Added[W{x}]"},
      {"[-x]", "Deleted[W{x}]"},
      {"[+a] [-b]", "Added[W{a}] Deleted[W{b}]"},
      {"[+x y]", "Added[W{x} W{y}]"},
      {"[+ x]", "Added[W{x}]"},
      {"[+|x]", "Added[W{x}]"},
      {"[+x ]", "Added[W{x}]"},
      {"[+x|]", "Added[W{x}]"},
      {"[+x,]", "Added[W{x} P{,}]"},
      {"[-,]", "Deleted[P{,}]"},
      {"[A|+ und] doch", "Added(A)[W{und}] W{doch}"},
      {"[A|- und]", "Deleted(A)[W{und}]"},
      {"[A| und]", "Para(A)[W{und}]"},
      {"[| und]", "Para[W{und}]"},
      {"[H||a]", "Para(H)[W{a}]"},
      {"[||a]", "Para[W{a}]"},
      {"[_x.1|+a]", "Added(_x.1)[W{a}]"},
      {"[+a\nb]", "Added[W{a} W{b}]"},
      {"[+a [H|-b c] d]", "Added[W{a} Deleted(H)[W{b} W{c}] W{d}]"},
      {"[|[|x]]", "Para[Para[W{x}]]"},
      {". [+x y]", "P{.} Added[W{x} W{y}]"},
      {"[+a_[-b]]", "Added[W{a_[-b],a,-,-}]"},
      // To-do marks.
      {"[#]", "T{}"},
      {"[# ]", "T{ }"},
      {"[#a\\]b] [#a\\\\b] [#[x]", "T{a]b} T{a\\b} T{[x}"},
      {"[#zwei\nZeilen]", "T{zwei\nZeilen}"},
      // Markup elements.
      {"<x/>", "X{x}"},
      {"<x \t\n/>", "X{x}"},
      {"<x:y a=\"1\"b=\"2\"/>", "X{x:y a=1 b=2}"},
      {"<pb n=\"2\" xml:id=\"p2\"/>[#prüfen]", "X{pb n=2}#p2 T{prüfen}"},
      {"<x id=\"p1\" xml:id=\"p2\"/>", "X{x xml:id=p2}#p1"},
      {"<x ID=\"a\"/>", "X{x ID=a}"},
      {"<x a=\"&lt;&#65;&foo;\"/>", "X{x a=<A&foo;}"},
      {"<a></a>", "Xml{a}[]"},
      {"<a> </a>", "Xml{a}[]"},
      {"<a>|</a>", "Xml{a}[]"},
      {"<a >x</a>", "Xml{a}[W{x}@a]"},
      {"<a id=\"e1\" n=\"2\">x</a>", "Xml{a n=2}#e1[W{x}@a]"},
      {"<hi rend=\"b\">groß</hi> nach", "Xml{hi rend=b}[W{groß}@hi] W{nach}"},
      {"<a><b>x</b>y</a>z", "Xml{a}[Xml{b}@a[W{x}@b>a] W{y}@a] W{z}"},
      {"<a><a>x</a></a>", "Xml{a}[Xml{a}@a[W{x}@a>a]]"},
      {"<a><pb/>[+x [-y]] [#c] ,</a>", "Xml{a}[X{pb}@a Added@a[W{x}@a Deleted@a[W{y}@a]] T{c}@a P{,}@a]"},
      {"<a>x[:i][~L: y]</a>", "Xml{a}[W{x}#i@a~{L: W{y}}]"},
      {"[+<a>x</a> y]", "Added[Xml{a}[W{x}@a] W{y}]"},
  };
  // The expected readings and normal forms, such as W{teh,the,-,-} and W{vnd,vnd,und,-}, are
  // written for both flags being on.
  const ParseOptions options = input::testing::flags(true, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseTranscription(options, c.text);
    // A failed parse has no value to dump, so this check ends the whole test. A wrong dump below
    // is only recorded, and the remaining cases still run.
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(dumpList(parsed.value()), c.dump);
  }
}

TEST(TokenParserTest, ReportsWhereASectionTextStopsParsing) {
  // What a token could begin with at a position where none starts.
  const std::string anyToken =
      R"("\\", "{", letter or digit, "[+", "[-", "[!", "[?", "[*", "[", "[#", "<")";
  // At the top level a text may also end where a token could start. Inside a range or an element
  // the closing mark takes the place of the end of input, so those cases build their list from
  // anyToken instead.
  const std::string tokenOrEnd = "expecting " + anyToken + " or end of input";
  // Columns count from 1 and a tab moves to the next stop of eight: in the line "\tKatze ]" the
  // word starts at column 9 and the bracket is at 15. The context is cut by that column, not by
  // characters, so this line of 8 characters falls wholly under "following". A fixed string that
  // fails part way is located at its start but names the character that differed: in
  // <a><b>x</a></a> the "</" fails at column 4 with "b". A wrong end tag is located after its ">".
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {"a | b", "(line 1, column 3):\nunexpected '|'\n" + tokenOrEnd + "\nfollowing: a \nfailed at: | b"},
      {"a |b", "(line 1, column 3):\nunexpected '|'\n" + tokenOrEnd + "\nfollowing: a \nfailed at: |b"},
      {"a||b", "(line 1, column 3):\nunexpected '|'\n" + tokenOrEnd + "\nfollowing: a|\nfailed at: |b"},
      {"| a", "(line 1, column 2):\nunexpected ' '\n" + tokenOrEnd + "\nfollowing: |\nfailed at:  a"},
      {"a| ", "(line 1, column 3):\nunexpected ' '\n" + tokenOrEnd + "\nfollowing: a|\nfailed at:  "},
      {".| [+x y]", "(line 1, column 3):\nunexpected ' '\n" + tokenOrEnd + "\nfollowing: .|\nfailed at:  [+x y]"},
      {"ab_ ", "(line 1, column 3):\nunexpected '_'\n" + tokenOrEnd + "\nfollowing: ab\nfailed at: _ "},
      {"H+x", "(line 1, column 2):\nunexpected '+'\n" + tokenOrEnd + "\nfollowing: H\nfailed at: +x"},
      {"e\u0301", "(line 1, column 2):\nunexpected '\\769'\n" + tokenOrEnd + "\nfollowing: e\nfailed at: \u0301"},
      {"[H+x]", "(line 1, column 3):\nunexpected \"+\"\nexpecting \"|\"\nfollowing: [H\nfailed at: +x]"},
      {"[1|+a]", "(line 1, column 2):\nunexpected \"1\"\nexpecting \"+\", \"-\" or \"|\"\nfollowing: [\nfailed at: 1|+a]"},
      {"[+]", "(line 1, column 3):\nunexpected \"]\"\nexpecting \"{\", letter or digit, \"|\", space, \"\\\\\", \"[+\", "
              "\"[-\", \"[!\", \"[?\", \"[*\", \"[\", \"[#\" or \"<\"\nfollowing: [+\nfailed at: ]"},
      {"[+a b", "(line 1, column 6):\nunexpected end of input\nexpecting " + anyToken +
                    " or \"]\"\nfollowing: [+a b\nfailed at: "},
      {"wort [: w7]", "(line 1, column 8):\nunexpected \" \"\nexpecting \"|\"\nfollowing: wort [:\nfailed at:  w7]"},
      {"wort[~A: x ]",
       "(line 1, column 6):\nunexpected \"~\"\nexpecting \"+\", \"-\" or \"|\"\nfollowing: wort[\nfailed at: ~A: x ]"},
      {"[#a\\b]", "(line 1, column 5):\nunexpected \"b\"\nexpecting \"\\\\\" or \"]\"\nfollowing: [#a\\\nfailed at: b]"},
      {"[#abc", "(line 1, column 6):\nunexpected end of input\nexpecting \"\\\\\" or \"]\"\nfollowing: [#abc\nfailed at: "},
      {"<x/ >", "(line 1, column 3):\nunexpected \" \"\nexpecting \"/>\", space or \">\"\nfollowing: <x\nfailed at: / >"},
      {"< x/>", "(line 1, column 2):\nunexpected \" \"\nfollowing: <\nfailed at:  x/>"},
      {"<x a/>", "(line 1, column 5):\nunexpected \"/\"\nexpecting space or \"=\"\nfollowing: <x a\nfailed at: />"},
      {"<a>x</b>", "(line 1, column 9):\nunexpected </b>, expected </a>\nfollowing: <a>x</b>\nfailed at: "},
      {"<a>x</A>", "(line 1, column 9):\nunexpected </A>, expected </a>\nfollowing: <a>x</A>\nfailed at: "},
      {"<ab>x</a>", "(line 1, column 10):\nunexpected </a>, expected </ab>\nfollowing: <ab>x</a>\nfailed at: "},
      {"[+<a>x</b>]",
       "(line 1, column 11):\nunexpected </b>, expected </a>\nfollowing: [+<a>x</b>\nfailed at: ]"},
      {"<a>x", "(line 1, column 5):\nunexpected end of input\nexpecting " + anyToken +
                   " or \"</\"\nfollowing: <a>x\nfailed at: "},
      {"<a>x</ a>", "(line 1, column 7):\nunexpected \" \"\nfollowing: <a>x</\nfailed at:  a>"},
      {"<a>x</a >", "(line 1, column 8):\nunexpected \" \"\nexpecting \">\"\nfollowing: <a>x</a\nfailed at:  >"},
      {"<a><b>x</a></a>", "(line 1, column 4):\nunexpected \"b\"\nexpecting \"</\"\nfollowing: <a>\nfailed at: <b>x</a></a>"},
      {"<x a=\"<\"/>", "(line 1, column 7):\nunexpected \"<\"\nexpecting \"&\", \"&#x\", \"&#\" or \"\\\"\"\n"
                       "following: <x a=\"\nfailed at: <\"/>"},
      {"Hund\n\tKatze ]", "(line 2, column 15):\nunexpected ']'\n" + tokenOrEnd +
                               "\nfollowing: \tKatze ]\nfailed at: "},
      {"a\r\n]", "(line 2, column 1):\nunexpected ']'\n" + tokenOrEnd + "\nfollowing: \nfailed at: ]"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const auto parsed = parseTranscription(ParseOptions{}, text);
    // The error text exists only for a failed parse, so an unexpected success has to end the test
    // here.
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), error);
  }
}

TEST(TokenParserTest, CustomAlphabetsDecideWordsAndPunctuation) {
  struct Case {
    // An absent list keeps the default alphabet for that role, while a given one replaces it.
    std::optional<std::string> runningText;
    std::optional<std::string> punctuation;
    std::string_view text;
    std::string_view dump;
  };
  // The alphabets are consulted before the usual meaning of a character. With "|" as running text,
  // a|b is one word instead of two, and with "+" as punctuation, a+b gives three tokens where the
  // default options report an error at the "+".
  const std::vector<Case> cases = {
      // A reserved character listed as running text is read in words, escaped or not.
      {"ab[", ".", "a[b. a\\[", "W{a[b} P{.} W{a[}"},
      // The default punctuation also takes an escaped "|", and is tried first.
      {"ab|", std::nullopt, "a|b \\|", "W{a|b} P{|}"},
      // Only listed characters are punctuation, reserved ones only escaped.
      {std::nullopt, ".[", "x. \\[", "W{x} P{.} P{[}"},
      {std::nullopt, "+", "a+b", "W{a} P{+} W{b}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Building the options can fail, as for lists that conflict, so the result is checked before
    // its value is used.
    auto options = mkParseOptions(false, false, c.runningText, c.punctuation);
    ASSERT_TRUE(options.ok()) << options.error();
    const auto parsed = parseTranscription(options.value(), c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(dumpList(parsed.value()), c.dump);
  }
  // A comma outside a custom punctuation list starts no token.
  auto dotOnly = mkParseOptions(false, false, std::nullopt, ".");
  ASSERT_TRUE(dotOnly.ok());
  // The word a is read, but the comma is then no word character, no listed punctuation and no
  // separator, so the text cannot go on.
  EXPECT_FALSE(parseTranscription(dotOnly.value(), "a,b").ok());
}

TEST(TokenParserTest, AnElementsContextHoldsOnlyInsideIt) {
  // The text gives two top structures, the element a and the word w. Inside a stand four children
  // in order: the element b, the word y, the empty element c and the addition. The indices below
  // depend on this order.
  const auto parsed = parseTranscription(ParseOptions{}, "<a n=\"1\"><b>x</b>y<c/>[+z]</a>w");
  ASSERT_TRUE(parsed.ok());
  const ParsedStructs& top = parsed.value();
  ASSERT_EQ(top.size(), 2u);
  const ParsedRange& a = *top[0].range();
  // An element is not open for itself: its own annotation lists only the elements around it.
  EXPECT_TRUE(a.ann.openElements().empty());
  const types::Context aContext{"a", {{"n", "1"}}};
  const types::Context bContext{"b", {}};
  ASSERT_EQ(a.children.size(), 4u);
  const ParsedRange& b = *a.children[0].range();
  EXPECT_EQ(b.ann.openElements(), types::Contexts{aContext});
  // The comparison is ordered, with the innermost element first.
  EXPECT_EQ(b.children[0].tok()->ann.openElements(), (types::Contexts{bContext, aContext}));
  EXPECT_EQ(a.children[1].tok()->ann.openElements(), types::Contexts{aContext});
  // An empty element opens no context, so c sees only a, just as its neighbour y does.
  EXPECT_EQ(a.children[2].tok()->ann.openElements(), types::Contexts{aContext});
  // An addition is a range but not an element. It adds nothing to the context, and its child has
  // the same open elements as the addition itself.
  const ParsedRange& added = *a.children[3].range();
  EXPECT_EQ(added.ann.openElements(), types::Contexts{aContext});
  EXPECT_EQ(added.children[0].tok()->ann.openElements(), types::Contexts{aContext});
  // The end tag must take a off the open elements again, or w would still carry it.
  EXPECT_TRUE(top[1].tok()->ann.openElements().empty());
}

TEST(TokenParserTest, RefusesNestingBeyondTheLimit) {
  const std::size_t limit = types::maxRangeDepth;
  const auto repeat = [](std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  // At the limit ranges and elements still nest.
  EXPECT_TRUE(parseTranscription(ParseOptions{}, repeat("[|", limit) + "x" + repeat("]", limit)).ok());
  EXPECT_TRUE(parseTranscription(ParseOptions{}, repeat("<a>", limit) + "x" + repeat("</a>", limit)).ok());

  // The depth error is a plain message without the "unexpected" and "expecting" lines of other
  // errors.
  const std::string message = "markup nested deeper than " + std::to_string(limit) + " levels";
  struct Case {
    std::string text;
    std::size_t column;
  };
  // The error comes directly after the opening mark that goes one level too deep. For n + 1
  // openings of "[|" that is column 2(n + 1) + 1. Each unit "[|<a>" adds two levels, so limit / 2
  // units use up the limit and the next "[|" exceeds it, at offset 2 of the next unit; this column
  // holds for an even limit. In the last case limit units of 6 characters are followed by "[A|-",
  // giving 6 * limit + 5. The last two texts are also unclosed, yet the depth is what gets
  // reported.
  const std::vector<Case> cases = {
      {repeat("[|", limit + 1) + "x" + repeat("]", limit + 1), 2 * (limit + 1) + 1},
      {repeat("<a>", limit + 1) + "x" + repeat("</a>", limit + 1), 3 * (limit + 1) + 1},
      {repeat("[|<a>", limit) + "x", 5 * (limit / 2) + 3},
      {repeat("[A|-x ", 4 * limit), 6 * limit + 5},
  };
  for (const auto& c : cases) {
    // The texts repeat one short unit many times, so their beginning is enough to recognise the
    // case.
    SCOPED_TRACE(c.text.substr(0, 12));
    const auto parsed = parseTranscription(ParseOptions{}, c.text);
    ASSERT_FALSE(parsed.ok());
    // Plain ASCII on one line: the context is 25 characters either side.
    const std::size_t k = c.column - 1;
    // The comparison comes first because the offsets are unsigned and k - 25 would wrap round for
    // a small k. Column 131 gives k = 130 and a context that starts at offset 105.
    const std::size_t from = k > 25 ? k - 25 : 0;
    EXPECT_EQ(parsed.error(), "(line 1, column " + std::to_string(c.column) + "):\n" + message +
                                  "\nfollowing: " + c.text.substr(from, k - from) +
                                  "\nfailed at: " + c.text.substr(k, 25));
  }
}

TEST(TokenParserTest, NestedUnclosedRangesFailInLinearTime) {
  // Each level is tried as an addition, a deletion and a paragraph; without
  // the memo of token outcomes this takes 2^n tries.
  std::string text;
  // 60 units of 6 characters put the end of input at column 361. The number of levels must stay
  // within types::maxRangeDepth, or the depth message would replace the error expected here.
  for (int i = 0; i < 60; ++i) text += "[A|-x ";
  const auto parsed = parseTranscription(ParseOptions{}, text);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(),
            "(line 1, column 361):\nunexpected end of input\nexpecting space, \"\\\\\", \"{\", letter or digit, "
            "\"[+\", \"[-\", \"[!\", \"[?\", \"[*\", \"[\", \"[#\", \"<\" or \"]\"\nfollowing:  [A|-x [A|-x [A|-x [A|-x "
            "\nfailed at: ");
  // Elements and closed ranges inside the unclosed ones are read again by
  // every range alternative, but only a bounded number of times.
  std::string mixed;
  // No time is measured: if the work grew exponentially again, the test would show it by not
  // finishing.
  for (int i = 0; i < 60; ++i) mixed += "[A|-a <e n=\"1\">[+b c]</e> ";
  EXPECT_FALSE(parseTranscription(ParseOptions{}, mixed).ok());
}

// ---------------------------------------------------------------------------
// Random input

std::string randomText(std::mt19937& rng, std::size_t length) {
  // The list mixes whole tags with half-open marks, a combining accent, non-ASCII separators and
  // bytes that are not valid UTF-8, so that random texts often get some way into a construct
  // before they break.
  static const std::vector<std::string> pieces = {
      "a", "Wort", "ß", "1", " ", "\n", "\t", "|", ",", ".", "[", "]", "{", "}", "<", ">", "/", "_", "=", "\\",
      "+", "-", "!", "?", "*", "#", ":", "~", "&", ";", "\"", "x=\"", "id", "[+", "[-", "[!", "[#", "[:", "[~",
      "[>", "[=", "</", "/>", "<a>", "</a>", "[A|", "\u0301", "\u00A0", "\u2028", "é", "\xFF", "\xC3"};
  // The length is a lower bound in bytes, since pieces are appended whole. The longest have 4
  // bytes, so a text can exceed it by up to 3; a length of 0 gives an empty text.
  std::string out;
  while (out.size() < length) out += pieces[rng() % pieces.size()];
  return out;
}

// Makes one to three edits at random byte offsets, which may split a multi-byte character. This
// keeps most of a valid text intact and so reaches deeper into the grammar than purely random
// text.
std::string mutate(std::mt19937& rng, std::string text) {
  const std::size_t edits = 1 + rng() % 3;
  // An erasure can leave the text empty, and the offsets are taken modulo its size, so the loop
  // must stop then.
  for (std::size_t i = 0; i < edits && !text.empty(); ++i) {
    const std::size_t at = rng() % text.size();
    switch (rng() % 3) {
      case 0:
        // An erasure that runs past the end just removes what is left.
        text.erase(at, 1 + rng() % 3);
        break;
      case 1:
        text.insert(at, randomText(rng, 1 + rng() % 3));
        break;
      default:
        // Repeats up to 7 bytes of the text itself at another place, which can double an opening
        // or closing mark. The piece is a copy, so inserting it into the same string does not
        // disturb it.
        text.insert(at, text.substr(rng() % text.size(), rng() % 8));
        break;
    }
  }
  return text;
}

TEST(TokenParserTest, AnyTextGivesStructuresOrALocatedError) {
  // Each entry combines several constructs; together they cover words, ranges, elements, groups,
  // identifiers and to-do marks, so that edits have all of these to damage.
  const std::vector<std::string> valid = {
      "Hund, Katze. teh[>the] vnd [=und]",
      "[A|+ und] doch [!teh][>the] ab_[+c]_d[=abcd]",
      "<hi rend=\"b\">groß</hi> <pb n=\"2\" xml:id=\"p2\"/>[#prüfen]",
      "wort[:w7][~A,B: eins zwei] [+a [H|-b c] d] [|[|x]]",
      "Wor=\nt Wo{r}t {W}ort <a><b>x</b>y</a>z \\[ [#a\\]b]",
  };
  std::mt19937 rng(20261217);
  // The time limit only ends the loop early on a slow machine; running into it is not a failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::size_t parsed = 0;
  std::size_t failed = 0;
  for (int i = 0; i < 4000 && std::chrono::steady_clock::now() < deadline; ++i) {
    // Even rounds edit a valid text, odd rounds build one from random pieces.
    const std::string text = i % 2 == 0 ? mutate(rng, valid[rng() % valid.size()]) : randomText(rng, rng() % 60);
    SCOPED_TRACE(text);
    const auto result = parseTranscription(input::testing::flags(true, true), text);
    if (result.ok()) {
      ++parsed;
      continue;
    }
    ++failed;
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(result.error().rfind("(line ", 0), 0u);
    EXPECT_NE(result.error().find("\nfollowing: "), std::string::npos);
    EXPECT_NE(result.error().find("\nfailed at: "), std::string::npos);
  }
  // Both outcomes must occur, or the loop would have checked only one side of the claim.
  EXPECT_GT(parsed, 0u);
  EXPECT_GT(failed, 0u);
}

TEST(TokenParserTest, ShortcutsReadWhatTheFullGrammarReads) {
  // The first run of a parse takes shortcuts and keeps no error reports;
  // the full grammar must agree with it on every text.
  std::mt19937 rng(7);
  for (int i = 0; i < 1500; ++i) {
    const std::string text = randomText(rng, rng() % 40);
    SCOPED_TRACE(text);
    const ParseOptions options = input::testing::flags(true, true);
    const auto quick = parseTranscription(options, text);
    // Runs the section production directly over the whole input and so serves as the reference for
    // the entry function above.
    const auto full = runWholeInput(options, text, sectionTextParser);
    // Success or failure must agree before the values can be compared. The error texts are not
    // compared here.
    ASSERT_EQ(quick.ok(), full.ok());
    if (quick.ok()) {
      EXPECT_EQ(quick.value(), full.value());
    }
  }
}

}  // namespace
}  // namespace fendo::input
