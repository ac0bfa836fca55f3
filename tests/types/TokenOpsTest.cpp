// Tests of the token operations: flattening, authorial changes, word lists,
// clauses, word steps, anchor readings and the numbering with identifiers.
#include "types/TokenOps.h"

#include <gtest/gtest.h>

#include "types/AnnotationFold.h"

namespace fendo::types {
namespace {

using P = PreparedAnnotation;
using PS = Struct<P>;
using Opt = std::optional<std::string>;

// Shared by the whole file: xml() gives it to each range as its element, and some tests put it
// into annotations as a surrounding context, so both sides of a comparison hold the same value.
const Context hi{"hi", {}};

// The transcript equals the reading, and there is neither a normal form nor a mark. The reading
// text of such a word is therefore the text passed in.
W plain(const std::string& text) { return W{text, text, {}, {}}; }
// Without an identifier the numbering has to make one; with one, as in w("c", "x7"), the numbering
// keeps it.
PS w(const std::string& text, Opt id = {}) { return wordTok(P{std::move(id), {}}, plain(text)); }
PS pc(const std::string& text) { return pcTok(P{}, Pc{text}); }
PS anchor(Opt id = {}) { return anchorTok(P{std::move(id), {}}); }
PS todo() { return todoTok(P{}, Todo{}); }
PS xmlToken() { return xmlTok(P{}, Context{"pb", {}}); }
// The attribution comes before the identifier, so add({...}, "h") sets the attribution, while an
// identifier alone needs an empty attribution first: add({...}, {}, "x7").
PS add(std::vector<PS> children, Opt attribution = {}, Opt id = {}) {
  return added<P>(std::move(attribution), P{std::move(id), {}}, std::move(children));
}
PS del(std::vector<PS> children, Opt attribution = {}) {
  return deleted<P>(std::move(attribution), P{}, std::move(children));
}
// The second argument is the paragraph's name, not an attribution as in add() and del().
PS par(std::vector<PS> children, Opt name = {}) {
  return para<P>(std::move(name), P{}, std::move(children));
}
// The second argument is the identifier here, since an element range takes no attribution.
PS xml(std::vector<PS> children, Opt id = {}) {
  return xmlRange<P>(P{std::move(id), {}}, hi, std::move(children));
}

/// The reading texts of a token list, for compact expectations.
template <class A>
std::vector<std::string> readings(const std::vector<Tok<A>>& toks) {
  std::vector<std::string> out;
  for (const auto& tok : toks) out.push_back(rdgValue(tok));
  return out;
}

/// Every identifier of a numbered list in document order.
std::vector<std::string> ids(const std::vector<IdStruct>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) {
    // A range lists its own annotation before those of its children, so the expected identifiers
    // name each range ahead of its contents.
    for (const auto& ann : annotationList(s)) out.push_back(ann.first);
  }
  return out;
}

using Strings = std::vector<std::string>;

TEST(TokenOps, TokenListsLeaveOutDeletionsAndParagraphs) {
  struct Case {
    std::string name;
    std::vector<PS> input;
    Strings tokens;
  };
  // In the worked example w3 is lost because its deletion lies inside an addition that is
  // otherwise kept, w4 goes with its paragraph, and the empty element adds nothing. Additions and
  // elements are flattened where they stand, at any depth shown.
  const Case cases[] = {
      {"worked example",
       {w("w1"), add({w("w2"), del({w("w3")})}), xml({pc("p1")}), par({w("w4")}), xml({}),
        w("w5")},
       {"w1", "w2", "p1", "w5"}},
      {"empty", {}, {}},
      {"only deletions and paragraphs", {del({w("a")}, "h"), par({w("b")}, "n")}, {}},
      {"addition in a paragraph", {par({add({w("a")})}), w("b")}, {"b"}},
      {"nested in place",
       {w("a"), add({w("b"), xml({add({w("c")}, "h")}), w("d")}), w("e")},
       {"a", "b", "c", "d", "e"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readings(getIdToks(c.input)), c.tokens);
    // Both functions must give the same list for the same input, annotations included, not just
    // the same readings.
    EXPECT_EQ(getToks(c.input), getIdToks(c.input));
  }
  // The tokens come out as they are, annotation included.
  const std::vector<PS> marked{xml({wordTok(P{"x", {hi}}, plain("a"))})};
  EXPECT_EQ(getIdToks(marked), std::vector<Tok<P>>{wordTok(P{"x", {hi}}, plain("a"))});
}

TEST(TokenOps, AuthorialChangesAreResolved) {
  struct Case {
    std::string name;
    std::vector<PS> input;
    std::vector<PS> expected;
  };
  // Only the presence of an attribution decides. An unattributed addition is replaced by its
  // children (w2) and an attributed one vanishes (w7); deletions go the other way, so w3 vanishes
  // and w4 returns. Named paragraphs are dropped (w5), and so is an unnamed one left empty (w6),
  // but an element range stays even when nothing remains in it.
  const Case cases[] = {
      {"worked example",
       {w("w1"), add({w("w2"), del({w("w3")})}), del({w("w4")}, "h"), par({w("w5")}, "n"),
        par({del({w("w6")})}), xml({add({w("w7")}, "h")}), w("w8")},
       {w("w1"), w("w2"), w("w4"), xml({}), w("w8")}},
      {"empty", {}, {}},
      {"no ranges", {w("a"), pc(","), anchor()}, {w("a"), pc(","), anchor()}},
      {"addition in attributed deletion", {w("a"), del({add({w("b")})}, "h"), w("c")},
       {w("a"), w("b"), w("c")}},
      {"attributed addition in addition", {add({w("a"), add({w("b")}, "h"), w("c")})},
       {w("a"), w("c")}},
      {"paragraph keeps what is left", {par({w("a"), del({w("b")})})}, {par({w("a")})}},
      {"attribution text does not count", {add({w("a")}, "x")}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(removeAuthoredChanges(c.input), c.expected);
  }
}

TEST(TokenOps, WordListsKeepWordsAndAnchorsInOrder) {
  const std::vector<IdTok> toks{
      anchorTok(IdAnnotation{"a1", {}}),
      wordTok(IdAnnotation{"w1", {hi}}, W{"[!x]", "x", "y", Remark::Sic}),
      pcTok(IdAnnotation{"p1", {}}, Pc{","}),
      wordTok(IdAnnotation{"w2", {}}, plain("z")),
      todoTok(IdAnnotation{"t1", {}}, Todo{}),
      pcTok(IdAnnotation{"p2", {}}, Pc{"."}),
      anchorTok(IdAnnotation{"a2", {}}),
  };
  // Anchors become empty words under their own identifiers, so a position in the text survives in
  // the word list. Punctuation and to-dos leave no entry, and a word's contexts are dropped while
  // its mark is kept.
  const std::vector<WithId<W>> expected{{"a1", emptyWord()},
                                        {"w1", W{"[!x]", "x", "y", Remark::Sic}},
                                        {"w2", plain("z")},
                                        {"a2", emptyWord()}};
  EXPECT_EQ(extractWs(toks), expected);
  EXPECT_TRUE(extractWs(std::vector<IdTok>{}).empty());
  // Elements 2 and 4 are a punctuation mark and a to-do, so a list that isn't empty can still
  // yield no words.
  EXPECT_TRUE(extractWs(std::vector<IdTok>{toks[2], toks[4]}).empty());
}

TEST(TokenOps, ClausesEndAfterEveryClauseEnd) {
  // Builds tokens from short texts: "@" stands for an anchor, the marks listed below become
  // punctuation, and anything else becomes a word. A mark used in a new case must be added to that
  // list, or it will be tested as a word.
  const auto tokens = [](const Strings& texts) {
    std::vector<Tok<int>> out;
    for (const auto& t : texts) {
      if (t == "@") {
        out.push_back(anchorTok(0));
      } else if (t == "." || t == "!" || t == "?" || t == "..." || t == ",") {
        out.push_back(pcTok(0, Pc{t}));
      } else {
        out.push_back(wordTok(0, plain(t)));
      }
    }
    return out;
  };
  struct Case {
    Strings input;
    std::vector<Strings> clauses;
  };
  // The closing mark stays with the clause it ends, and no empty clause follows a final one. A
  // second mark forms a clause of its own: "a . ! b" gives "a .", "!" and "b". Neither "...", a
  // comma nor an anchor splits here, although an anchor does close a clause in the numbering.
  const Case cases[] = {
      {{}, {}},
      {{"a"}, {{"a"}}},
      {{"."}, {{"."}}},
      {{"a", ".", "b"}, {{"a", "."}, {"b"}}},
      {{"a", "b", "?"}, {{"a", "b", "?"}}},
      {{"a", ".", "!", "b"}, {{"a", "."}, {"!"}, {"b"}}},
      {{".", "a"}, {{"."}, {"a"}}},
      {{"a", "@", "...", ",", "b"}, {{"a", "<anchor>", "...", ",", "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    std::vector<Strings> got;
    for (const auto& clause : splitClauses(tokens(c.input))) got.push_back(readings(clause));
    EXPECT_EQ(got, c.clauses);
  }
}

TEST(TokenOps, WordStepsRunOnEveryWordInDocumentOrder) {
  const std::vector<PS> section{w("w1"), add({w("w2"), del({w("w3")})}), pc(","),
                                par({xml({}), w("w4")}, "n")};
  Strings seen;
  // The step records each word it is given, so the order of calls can be checked as well as the
  // result.
  const NormalStep<W> step = [&seen](const W& word) {
    seen.push_back(word.wreading);
    return setNorm(word.wreading + "!", word);
  };
  const std::vector<PS> result = onNormalsM(step, section);
  // Words in deletions and paragraphs are visited too (w3 and w4), unlike in getIdToks, which
  // leaves them out.
  EXPECT_EQ(seen, (Strings{"w1", "w2", "w3", "w4"}));
  // This must stop the test on failure, because the lines below index into the result.
  ASSERT_EQ(result.size(), section.size());
  EXPECT_EQ(annotationList(result[1]), annotationList(section[1]));
  EXPECT_EQ(result[2], section[2]);
  // Only the normal form changes; transcript and reading stay "w1".
  EXPECT_EQ(result[0], wordTok(P{}, W{"w1", "w1", "w1!", {}}));
  // Flattening drops the deleted w3, so the last token of the addition is w2.
  EXPECT_EQ(getIdToks(std::vector<PS>{result[1]}).back().word()->wnorm, Opt("w2!"));

  // Cleared so that the final check covers only the two calls below: on a structure without words
  // the step must not run at all.
  seen.clear();
  EXPECT_EQ(onWs(step, xml({})), xml({}));
  EXPECT_EQ(onWs(step, pc(".")), pc("."));
  EXPECT_TRUE(seen.empty());
}

TEST(TokenOps, NormalsOfStructuresAreTheirCollatedWords) {
  EXPECT_EQ(getNormals(w("a")), std::vector<W>{plain("a")});
  EXPECT_TRUE(getNormals(pc(",")).empty());
  // The words come from the flattened tokens, so punctuation falls away here, and the deletion and
  // the paragraph below give nothing.
  EXPECT_EQ(getNormals(add({w("a"), pc(","), w("b")})), (std::vector<W>{plain("a"), plain("b")}));
  EXPECT_TRUE(getNormals(del({w("a")})).empty());
  EXPECT_TRUE(getNormals(par({w("a")})).empty());
  EXPECT_EQ(getNormals(std::vector<PS>{w("a"), xml({w("b")})}),
            (std::vector<W>{plain("a"), plain("b")}));
  static_assert(FNormal<PS, W>);
}

TEST(TokenOps, AnchorReadingsCoverEveryTokenAndRange) {
  const auto ann = [](std::string id) { return IdAnnotation{std::move(id), {}}; };
  const IdStruct example = xmlRange<IdAnnotation>(
      ann("i1"), hi,
      {wordTok(ann("i2"), W{"Vnd", "Vnd", "und", {}}),
       deleted<IdAnnotation>(std::nullopt, ann("i3"), {pcTok(ann("i4"), Pc{","})}),
       todoTok(ann("i5"), Todo{"c"})});
  const auto pairs = [](const std::vector<AnchorRd>& anchors) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& a : anchors) out.emplace_back(getId(a), txt(a));
    return out;
  };
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Every token and range gives one entry, a range before its contents. Unlike in getIdToks, the
  // comma inside the deletion is listed. The word shows its normal form "und" rather than "Vnd",
  // and the to-do's text "c" does not appear.
  EXPECT_EQ(pairs(getAnchorRds(example)),
            (Pairs{{"i1", "<hi>"}, {"i2", "und"}, {"i3", "[Deleted]"}, {"i4", ","}, {"i5", "[#]"}}));

  const IdStruct nested = xmlRange<IdAnnotation>(
      ann("x"), Context{"div", {{"n", "1"}}},
      {added<IdAnnotation>("h", ann("a"),
                           {para<IdAnnotation>(std::nullopt, ann("p"),
                                               {anchorTok(ann("t1")), anchorTok(ann("t1"))})})});
  // Element attributes and the attribution "h" are not part of the text. The repeated identifier
  // "t1" is listed twice, so equal entries are not merged.
  EXPECT_EQ(pairs(getAnchorRds(nested)), (Pairs{{"x", "<div>"},
                                                {"a", "[Added]"},
                                                {"p", "[Para]"},
                                                {"t1", "<anchor>"},
                                                {"t1", "<anchor>"}}));
  EXPECT_EQ(pairs(getAnchorRds(IdStruct(xmlRange<IdAnnotation>(ann("e"), hi, {})))),
            (Pairs{{"e", "<hi>"}}));
}

TEST(TokenOps, TokenStepMakesIdentifiersAndAdvancesCounters) {
  struct Step {
    PS tok;
    std::string id;
    NumState next;
  };
  struct Case {
    std::string prefix;
    std::vector<Step> steps;
  };
  // The state holds the clause number, the words in the clause, the punctuation marks since the
  // last word, and a running number for to-dos and elements. A word raises the second and resets
  // the third. A clause end or an anchor takes its identifier first, then raises the clause and
  // resets both: "A-0-3p1" leaves {1, 0, 0, 0}. The word given as "x7" still advances the word
  // count.
  const Case cases[] = {
      {"A",
       {{w("a"), "A-0-1", {0, 1, 0, 0}},
        {w("b"), "A-0-2", {0, 2, 0, 0}},
        {pc(","), "A-0-2p1", {0, 2, 1, 0}},
        {w("c"), "A-0-3", {0, 3, 0, 0}},
        {pc("."), "A-0-3p1", {1, 0, 0, 0}},
        {w("d"), "A-1-1", {1, 1, 0, 0}}}},
      {"B",
       {{todo(), "B-o1", {0, 0, 0, 1}},
        {pc("("), "B-0-0p1", {0, 0, 1, 1}},
        {w("a"), "B-0-1", {0, 1, 0, 1}},
        {anchor(), "B-0-2", {1, 0, 0, 1}},
        {w("b"), "B-1-1", {1, 1, 0, 1}},
        {xmlToken(), "B-o2", {1, 1, 0, 2}},
        {w("c", "x7"), "x7", {1, 2, 0, 2}},
        {pc("?"), "B-1-2p1", {2, 0, 0, 2}},
        {pc("!"), "B-2-0p1", {3, 0, 0, 2}},
        {w("d"), "B-3-1", {3, 1, 0, 2}}}},
  };
  for (const auto& c : cases) {
    NumState state;
    // countTok expects the prefix with its dash, whereas countedWithIdPrefix adds the dash itself.
    const std::string dashed = c.prefix + "-";
    for (const auto& step : c.steps) {
      SCOPED_TRACE(step.id);
      auto [tok, next] = countTok(dashed, state, *step.tok.tok());
      EXPECT_EQ(getId(tok), step.id);
      EXPECT_EQ(tok.body, step.tok.tok()->body);
      EXPECT_EQ(next, step.next);
      // Each step starts from the state the one before it left, so the steps of a case cannot be
      // reordered or tested alone.
      state = next;
    }
  }
}

TEST(TokenOps, NumberingGivesEveryTokenAndRangeItsIdentifier) {
  struct Case {
    std::string name;
    std::string prefix;
    std::vector<PS> input;
    Strings ids;
  };
  // Ranges draw on the same running number as to-dos and elements. Additions, deletions and
  // paragraphs use it bare and elements with an "o", so an addition holding an element gives "A-1"
  // and then "A-o2". A given identifier is kept on an element but dropped on an addition, and uses
  // up a number either way: after "x" comes "A-o2".
  const Case cases[] = {
      {"worked example",
       "B",
       {anchor(), w("a"), add({w("b"), pc(",")}, {}, "x7"), xml({w("c"), pc(".")}), w("d")},
       {"B-0-1", "B-1-1", "B-1", "B-1-2", "B-1-2p1", "B-o2", "B-1-3", "B-1-3p1", "B-2-1"}},
      {"empty list", "A", {}, {}},
      {"empty prefix", "", {w("a"), add({w("b")}), xml({})}, {"-0-1", "-1", "-0-2", "-o2"}},
      {"empty element then to-do", "A", {xml({}), todo()}, {"A-o1", "A-o2"}},
      {"given element identifier", "A", {xml({todo()}, "x"), w("a")}, {"x", "A-o2", "A-0-1"}},
      {"given addition identifier is dropped", "A", {add({w("a")}, {}, "g")}, {"A-1", "A-0-1"}},
      {"nested ranges", "A", {add({xml({w("a")})}), todo()}, {"A-1", "A-o2", "A-0-1", "A-o3"}},
      {"deletion", "A", {w("a"), del({w("b"), pc(".")}), w("c")},
       {"A-0-1", "A-1", "A-0-2", "A-0-2p1", "A-1-1"}},
      {"paragraph", "A", {w("a"), par({w("b"), pc(".")}), w("c")},
       {"A-0-1", "A-1", "A-0-2", "A-0-2p1", "A-1-1"}},
      {"punctuation series", "A", {w("a"), pc(","), pc("."), pc(")")},
       {"A-0-1", "A-0-1p1", "A-0-1p2", "A-1-0p1"}},
      {"after a clause end", "A", {w("a"), pc("."), pc(",")}, {"A-0-1", "A-0-1p1", "A-1-0p1"}},
      {"comma keeps the clause", "A", {w("a"), pc(","), w("b")}, {"A-0-1", "A-0-1p1", "A-0-2"}},
      {"to-do between punctuation", "A", {w("a"), pc(","), todo(), pc(";")},
       {"A-0-1", "A-0-1p1", "A-o1", "A-0-1p2"}},
      {"given word identifier", "A", {w("a"), w("b", "g"), w("c")}, {"A-0-1", "g", "A-0-3"}},
      {"anchor closes a clause", "A", {w("a"), w("b"), anchor(), w("c")},
       {"A-0-1", "A-0-2", "A-0-3", "A-1-1"}},
      {"section frame", "D-S", {anchor("D-S-top"), w("a"), anchor("D-S-bottom")},
       {"D-S-top", "D-S-1-1", "D-S-bottom"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<IdStruct> whole = countedWithIdPrefix(c.prefix, c.input);
    EXPECT_EQ(ids(whole), c.ids);
    // In pieces, the first structure alone and the rest as a list whose
    // annotations a step splits, the list is numbered as one.
    std::vector<IdStruct> pieces;
    // The numbering appends to the list it is given and keeps its counters between calls to add,
    // so the second piece continues where the first stopped.
    Numbering<Contexts> numbering(c.prefix, pieces);
    // An empty input has no front element to take, so the first piece is skipped and the rest is
    // an empty list.
    const std::size_t first = c.input.empty() ? 0 : 1;
    if (first == 1) numbering.add(PS(c.input.front()));
    numbering.add(std::vector<PS>(c.input.begin() + first, c.input.end()), [](P&& ann) { return std::move(ann); });
    EXPECT_EQ(pieces, whole);
  }
  // Numbers are not padded.
  EXPECT_EQ(ids(countedWithIdPrefix("A", std::vector<PS>(10, w("w")))).back(), "A-0-10");
  // The eleventh to-do gets "A-o11", so this running number is unpadded too.
  EXPECT_EQ(ids(countedWithIdPrefix("A", std::vector<PS>(11, todo()))).back(), "A-o11");
}

TEST(TokenOps, NumberingCarriesEverythingButIdentifiersOver) {
  const Contexts stack{Context{"hi", {{"rend", "i"}}}, Context{"div", {}}};
  const std::vector<PS> input{
      deleted<P>("hand", P{std::nullopt, stack}, {wordTok(P{std::nullopt, stack}, plain("a"))}),
      xmlRange<P>(P{std::nullopt, {}}, Context{"hi", {{"rend", "i"}}},
                  {xmlTok(P{"given", stack}, Context{"pb", {{"n", "3"}}})})};
  const std::vector<IdStruct> numbered = countedWithIdPrefix("W", input);
  // Each call starts from fresh counters, so the same input gives the same identifiers again.
  EXPECT_EQ(numbered, countedWithIdPrefix("W", input));
  // Contexts, attribution, words and attributes are unchanged. The deletion takes running number 1
  // and the element range 2, while the inner element token keeps its own identifier "given".
  const std::vector<IdStruct> expected{
      deleted<IdAnnotation>("hand", IdAnnotation{"W-1", stack},
                            {wordTok(IdAnnotation{"W-0-1", stack}, plain("a"))}),
      xmlRange<IdAnnotation>(IdAnnotation{"W-o2", {}}, Context{"hi", {{"rend", "i"}}},
                             {xmlTok(IdAnnotation{"given", stack}, Context{"pb", {{"n", "3"}}})})};
  EXPECT_EQ(numbered, expected);
}

}  // namespace
}  // namespace fendo::types
