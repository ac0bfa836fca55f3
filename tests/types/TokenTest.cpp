// Tests of tokens: word interfaces, comparison keys, equality, reading
// texts, annotation mapping and text forms.
#include "types/Token.h"

#include <gtest/gtest.h>

#include "types/AnnotationFold.h"
#include "types/Standoff.h"
#include "utils/InternalError.h"

namespace fendo::types {
namespace {

// The arguments follow the order of the fields of W. Leaving out the normal form means it is
// absent, which many cases below tell apart from a present but empty one.
W word(std::string transcript, std::string reading, std::optional<std::string> normal = {},
       std::optional<Remark> mark = {}) {
  return W{std::move(transcript), std::move(reading), std::move(normal), mark};
}

IdAnnotation id(std::string text, Contexts contexts = {}) {
  return {std::move(text), std::move(contexts)};
}

TEST(Token, SetNormStoresAPresentNormalFormAndKeepsTheRest) {
  const W marked = word("[!Vnd]", "Vnd", std::nullopt, Remark::Sic);
  // An empty text is stored as a present normal form, not treated as removing it.
  const W once = setNorm("", marked);
  EXPECT_EQ(getNorm(once), std::optional<std::string>(""));
  EXPECT_EQ(getOrig(once), "Vnd");
  EXPECT_EQ(once.wtranscript, "[!Vnd]");
  EXPECT_EQ(once.wmark, Remark::Sic);
  // The inner call stores "and" and the outer one replaces it, so the last call wins.
  EXPECT_EQ(getNorm(setNorm("und", setNorm("and", marked))), std::optional<std::string>("und"));

  // With an identifier attached, the same functions reach through to the word, and setNorm returns
  // the identifier unchanged.
  const WithId<W> identified{"A-0-1", word("V{n}d", "Vnd")};
  const WithId<W> normalised = setNorm("und", identified);
  EXPECT_EQ(normalised.theId, "A-0-1");
  EXPECT_EQ(getNorm(normalised), std::optional<std::string>("und"));
  EXPECT_EQ(getOrig(normalised), "Vnd");
  EXPECT_EQ(transcript(normalised), "V{n}d");
  // Checked while compiling: if one of these types stops meeting its interface, the test file no
  // longer builds.
  static_assert(Normal<W> && Normal<WithId<W>> && Collat<W> && Collat<WithId<W>>);
  static_assert(Transcript<W> && HasId<IdTok> && HasTxt<IdTok>);
}

TEST(Token, ComparisonKeyLowerCasesNormalFormElseReading) {
  struct Case {
    W input;
    std::string key;
  };
  // The key is the lower-cased normal form if one is present, even an empty one, and the reading
  // otherwise; the transcript plays no part. Lower-casing goes character by character without
  // regard to position, so a capital sigma at the end of a word becomes the ordinary small sigma.
  const Case cases[] = {
      {word("HAUS", "HAUS"), "haus"},
      {word("Vnd", "Vnd", "Und"), "und"},
      {word("Vnd", "Vnd", ""), ""},
      {emptyWord(), ""},
      {word("", "\u212Aatze"), "katze"},                    // KELVIN SIGN
      {word("", "\u2126"), "\u03C9"},                       // OHM SIGN
      {word("", "\u039F\u0394\u039F\u03A3"), "\u03BF\u03B4\u03BF\u03C3"},  // no final sigma
      {word("", "\u0130"), "i\u0307"},                      // the one that grows
      {word("", "I\u0131"), "i\u0131"},                     // dotless i stays
      {word("", "\u1E9E"), "\u00DF"},
      {word("", "STRA\u00DFE"), "stra\u00DFe"},             // no case folding
      {word("", "\u01C5"), "\u01C6"},                       // title case
      {word("", "E\u0301"), "e\u0301"},                     // no normalisation
      {word("", "1.,[+a]\u05D0"), "1.,[+a]\u05D0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.wreading);
    EXPECT_EQ(norm(c.input), c.key);
    // The identifier has no influence on the key.
    EXPECT_EQ(norm(WithId<W>{"x", c.input}), c.key);
  }
}

TEST(Token, WordsMatchByTheirKeysAlone) {
  struct Case {
    W left;
    W right;
    bool matches;
  };
  // The first pair differs in transcript and mark but matches, since the Kelvin sign lower-cases
  // to "k". In the second, the present empty normal form hides the reading "x" and equals the key
  // of the empty word. The others look related but have different keys: "SS" gives "ss", which is
  // not sharp s, and a composed accent differs from a combining one.
  const Case cases[] = {
      {word("a", "\u212A"), word("b", "k", std::nullopt, Remark::Corrupt), true},
      {emptyWord(), word("x", "x", ""), true},
      {word("", "\u0130"), word("", "i"), false},
      {word("", "\u03A3"), word("", "\u03C2"), false},
      {word("", "SS"), word("", "\u00DF"), false},
      {word("", "\u00E9"), word("", "e\u0301"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left.wreading + " ~ " + c.right.wreading);
    EXPECT_EQ(match(c.left, c.right), c.matches);
    // Words with different identifiers still match, so identical words at two places in a text
    // count as equal.
    EXPECT_EQ(match(WithId<W>{"1", c.left}, WithId<W>{"2", c.right}), c.matches);
  }
}

TEST(Token, EqualityComparesEveryStoredDetail) {
  const W base = word("a", "a", "a");
  // Each of the comparisons on words varies one stored field, so dropping a field from the
  // equality would make one of them fail.
  EXPECT_NE(base, word("a", "a", "a", Remark::Sic));
  EXPECT_NE(word("a", "a", "a", Remark::Sic), word("a", "a", "a", Remark::Unclear));
  EXPECT_NE(word("a", "a"), word("a", "a", ""));
  // These two would match, as both keys are "a", but they are not equal: matching ignores case and
  // equality does not.
  EXPECT_NE(word("a", "a"), word("a", "A"));
  EXPECT_NE(word("a", "a"), word("{a}", "a"));
  EXPECT_NE(Todo{}, Todo{""});
  // Written with the operator itself so that inequality is tested on equal values, which EXPECT_EQ
  // would not do.
  EXPECT_FALSE(JoinDirective::JoinLeft != JoinDirective::JoinLeft);

  EXPECT_EQ(anchorTok(id("A")), anchorTok(id("A")));
  // An anchor and an empty word under the same identifier remain different tokens.
  EXPECT_NE(anchorTok(id("A")), wordTok(id("A"), emptyWord()));
  EXPECT_NE(wordTok(id("A"), base), wordTok(id("B"), base));
  const Context pb1{"pb", {{"n", "1"}, {"ed", "x"}}};
  const Context pb2{"pb", {{"ed", "x"}, {"n", "1"}}};
  // The attributes are given in another order, which must not matter; the next line shows that a
  // changed value does.
  EXPECT_EQ(xmlTok(id("A"), pb1), xmlTok(id("A"), pb2));
  EXPECT_NE(xmlTok(id("A"), pb1), xmlTok(id("A"), Context{"pb", {{"n", "2"}, {"ed", "x"}}}));
}

TEST(Token, RemarksEnumerateInDeclaredOrder) {
  EXPECT_EQ(fromEnum(Remark::Sic), 0);
  EXPECT_EQ(fromEnum(Remark::Corrupt), 2);
  // The numbers 0 to 2 must survive the trip to a remark and back.
  for (int i = 0; i <= 2; ++i) EXPECT_EQ(fromEnum(toEnumRemark(i)), i);
  EXPECT_EQ(succ(Remark::Sic), Remark::Unclear);
  EXPECT_EQ(pred(Remark::Corrupt), Remark::Unclear);
  EXPECT_EQ(enumFromTo(Remark::Unclear, Remark::Corrupt),
            (std::vector<Remark>{Remark::Unclear, Remark::Corrupt}));
  // A range whose start lies after its end is empty; it does not count downwards.
  EXPECT_TRUE(enumFromTo(Remark::Corrupt, Remark::Sic).empty());
  // The first two values set the step. Here it is -1, so the list runs 2, 1, 0; below, the step
  // from 0 to 2 skips Unclear and stops at the last value.
  EXPECT_EQ(enumFromThenTo(Remark::Corrupt, Remark::Unclear, Remark::Sic),
            (std::vector<Remark>{Remark::Corrupt, Remark::Unclear, Remark::Sic}));
  EXPECT_EQ(enumFromThenTo(Remark::Sic, Remark::Corrupt, Remark::Corrupt),
            (std::vector<Remark>{Remark::Sic, Remark::Corrupt}));

  // Returns the message of an InternalError, or "no error" if the call returns normally, so a
  // missing error shows up as a text mismatch. An exception of another type passes through and
  // fails the test.
  const auto message = [](auto f) {
    try {
      f();
    } catch (const utils::InternalError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // The exact wording counts, including the parentheses around the negative number.
  EXPECT_EQ(message([] { (void)toEnumRemark(-3); }),
            "toEnum{Remark}: tag (-3) is outside of enumeration's range (0,2)");
  EXPECT_EQ(message([] { (void)succ(Remark::Corrupt); }),
            "succ{Remark}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(message([] { (void)pred(Remark::Sic); }),
            "pred{Remark}: tried to take `pred' of first tag in enumeration");
}

TEST(Token, ReadingTextsAndAnchors) {
  struct Case {
    IdTok tok;
    std::string reading;
  };
  // A word shows its normal form if present, even when that is empty, and its reading otherwise.
  // Punctuation keeps its leading space, a to-do looks the same with or without a comment, and an
  // element shows its bare name: "&" is not escaped and attributes are left out.
  const Case cases[] = {
      {anchorTok(id("A-0-1")), "<anchor>"},
      {wordTok(id("w"), word("Vnd", "Vnd", "und", Remark::Sic)), "und"},
      {wordTok(id("w"), word("V{n}d", "Vnd")), "Vnd"},
      {wordTok(id("w"), word("Vnd", "Vnd", "")), ""},
      {pcTok(id("p"), Pc{" ;"}), " ;"},
      {todoTok(id("t"), Todo{"check"}), "[#]"},
      {todoTok(id("t"), Todo{}), "[#]"},
      {xmlTok(id("x"), Context{"a&b", {{"n", "1"}}}), "<a&b>"},
      {xmlTok(id("x"), Context{}), "<>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reading);
    EXPECT_EQ(rdgValue(c.tok), c.reading);
    EXPECT_EQ(txt(c.tok), c.reading);
    EXPECT_EQ(getId(c.tok), c.tok.ann.first);
    // A single token is anchored by a list holding just itself.
    EXPECT_EQ(anchorage(c.tok), std::vector<IdTok>{c.tok});
  }
  const std::vector<IdTok> list{cases[0].tok, cases[4].tok};
  // A list of tokens is its own anchorage, in the same order.
  EXPECT_EQ(anchorage(list), list);
}

TEST(Token, ClauseEndsArePunctuationOfExactlyOneStopMark) {
  struct Case {
    IdTok tok;
    bool clauseEnd;
  };
  // Both the kind and the whole text decide. A word reading "." does not end a clause, and neither
  // does punctuation that merely contains stop marks, such as "?!" or "...", nor the single
  // ellipsis character.
  const Case cases[] = {
      {pcTok(id(""), Pc{"."}), true},       {pcTok(id(""), Pc{"!"}), true},
      {pcTok(id(""), Pc{"?"}), true},       {pcTok(id(""), Pc{";"}), false},
      {pcTok(id(""), Pc{","}), false},      {pcTok(id(""), Pc{":"}), false},
      {pcTok(id(""), Pc{"..."}), false},    {pcTok(id(""), Pc{"?!"}), false},
      {pcTok(id(""), Pc{"\u2026"}), false}, {wordTok(id(""), word(".", ".")), false},
      {anchorTok(id("")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utils::show(c.tok));
    EXPECT_EQ(isClauseEnd(c.tok), c.clauseEnd);
  }
}

TEST(Token, MappingReplacesOnlyTheAnnotation) {
  using Parsed = std::pair<std::optional<std::string>, std::pair<Contexts, int>>;
  const Contexts hi{Context{"hi", {}}};
  // One token of each kind, numbered 1 to 5 in its annotation, so that a mapping which mishandles
  // one kind shows up.
  const std::vector<Tok<Parsed>> toks{
      anchorTok(Parsed{"a", {hi, 1}}), wordTok(Parsed{std::nullopt, {hi, 2}}, word("x", "y")),
      pcTok(Parsed{"p", {{}, 3}}, Pc{","}), todoTok(Parsed{{}, {{}, 4}}, Todo{"c"}),
      xmlTok(Parsed{{}, {{}, 5}}, Context{"pb", {{"n", "2"}}})};
  for (const auto& tok : toks) {
    SCOPED_TRACE(static_cast<int>(tok.kind()));
    const auto prepared =
        mapAnnotations([](const Parsed& a) { return PreparedAnnotation{a.first, a.second.first}; },
                       tok);
    // The mapping changes the token's type along with its annotation, here from the parsed to the
    // prepared form.
    static_assert(std::is_same_v<decltype(prepared), const Tok<PreparedAnnotation>>);
    EXPECT_EQ(prepared.ann, (PreparedAnnotation{tok.ann.first, tok.ann.second.first}));
    EXPECT_EQ(prepared.body, tok.body);
    // The function takes its annotation by rvalue, so it is given a temporary copy; the original
    // stays intact for the comparisons that follow.
    const auto moved = mapAnnotations([](Parsed&& a) { return a.second.second; }, Tok(tok));
    EXPECT_EQ(moved.ann, tok.ann.second.second);
    EXPECT_EQ(moved.body, tok.body);
    const Tok<int> replaced = setAnnotations(7, tok);
    EXPECT_EQ(replaced.ann, 7);
    EXPECT_EQ(replaced.body, tok.body);
  }
}

TEST(Token, FoldsSeeTheOneAnnotation) {
  const Tok<int> tok = wordTok(3, word("x", "x"));
  // Subtraction depends on the order of its operands, so the two directions can be told apart:
  // from the right 3 - 10 = -7, from the left 10 - 3 = 7.
  const auto minus = [](int a, int b) { return a - b; };
  EXPECT_FALSE(annotationsEmpty(tok));
  EXPECT_EQ(annotationCount(tok), 1);
  EXPECT_EQ(annotationList(tok), std::vector<int>{3});
  EXPECT_EQ(foldAnnotationsRight(minus, 10, tok), -7);
  EXPECT_EQ(foldAnnotationsLeft(minus, 10, tok), 7);
  EXPECT_EQ(foldAnnotationsRightStrict(minus, 10, tok), -7);
  EXPECT_EQ(foldAnnotationsLeftStrict(minus, 10, tok), 7);
  // With a single annotation and no starting value there is nothing to combine, so the function
  // must not be called; if it were, the exception would fail the test.
  const auto fails = [](int, int) -> int { throw std::logic_error("called"); };
  EXPECT_EQ(foldAnnotationsRight1(fails, tok), 3);
  EXPECT_EQ(foldAnnotationsLeft1(fails, tok), 3);
  EXPECT_EQ(greatestAnnotation(tok), 3);
  EXPECT_EQ(leastAnnotation(tok), 3);
  EXPECT_EQ(annotationSum(anchorTok(5)), 5);
  EXPECT_EQ(annotationProduct(anchorTok(5)), 5);
  EXPECT_TRUE(containsAnnotation(3, tok));
  EXPECT_FALSE(containsAnnotation(4, tok));
  // The annotation 3 is mapped to "3" and joined to the empty starting text, which leaves "3".
  EXPECT_EQ(combineMappedAnnotations([](int a) { return std::to_string(a); }, std::string(),
                                     std::plus<>(), tok),
            "3");
}

TEST(Token, TextFormsOfWordsMarksAndPunctuation) {
  struct Case {
    std::string form;
    std::string expected;
  };
  // Renders a value at a given precedence; from 11 on, a form with arguments is put in
  // parentheses, while a bare name such as Unclear is not.
  const auto at = [](int prec, const auto& value) {
    std::string out;
    showsPrec(out, prec, value);
    return out;
  };
  // Characters outside ASCII appear as decimal escapes. An empty "\&" is put in where the
  // following character would otherwise be read as part of the escape: "\233\&1" is not character
  // 2331, and "\SO\&H" is not the control character SOH.
  const Case cases[] = {
      {utils::show(emptyWord()), R"(W {wtranscript = "", wreading = "", wnorm = Nothing, wmark = Nothing})"},
      {at(10, word("[!Vnd]", "Vnd", "und", Remark::Sic)),
       R"(W {wtranscript = "[!Vnd]", wreading = "Vnd", wnorm = Just "und", wmark = Just Sic})"},
      {at(11, word("a", "a")),
       R"((W {wtranscript = "a", wreading = "a", wnorm = Nothing, wmark = Nothing}))"},
      {at(11, Remark::Unclear), "Unclear"},
      {at(11, JoinDirective::JoinBoth), "JoinBoth"},
      {at(10, Pc{"\""}), R"(Pc "\"")"},
      {at(11, Pc{"\\"}), R"((Pc "\\"))"},
      {utils::show(Todo{}), "Todo Nothing"},
      {at(11, Todo{"c"}), R"((Todo (Just "c")))"},
      {utils::show(word("e\u0301", "\u00E9" "1")),
       R"(W {wtranscript = "e\769", wreading = "\233\&1", wnorm = Nothing, wmark = Nothing})"},
      {utils::show(Pc{"\x0EH"}), R"(Pc "\SO\&H")"},
      {utils::show(Pc{"\x7F"}), R"(Pc "\DEL")"},
      {utils::show(std::vector<Pc>{}), "[]"},
      {utils::show(std::vector<Pc>{Pc{","}, Pc{"."}}), R"([Pc ",",Pc "."])"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.form, c.expected);
}

TEST(Token, TextFormsOfTokens) {
  struct Case {
    int prec;
    IdTok tok;
    std::string expected;
  };
  // The outer parentheses appear at 11 but not at 10. The content after the annotation is itself
  // an argument, so it has parentheses even at 0, while the annotation pair needs no further ones.
  const Case cases[] = {
      {0, anchorTok(id("A-0-1")), R"(AnchorTok ("A-0-1",[]))"},
      {10, anchorTok(id("A-0-1")), R"(AnchorTok ("A-0-1",[]))"},
      {11, anchorTok(id("A-0-1")), R"((AnchorTok ("A-0-1",[])))"},
      {0, pcTok(id("A-0-1p1"), Pc{","}), R"(PcTok ("A-0-1p1",[]) (Pc ","))"},
      {0, todoTok(id("A-o1"), Todo{}), R"(TodoTok ("A-o1",[]) (Todo Nothing))"},
      {11, todoTok(id("A-o1"), Todo{"c"}), R"((TodoTok ("A-o1",[]) (Todo (Just "c"))))"},
      {11, wordTok(id("A-0-1"), word("a", "a")),
       R"((WordTok ("A-0-1",[]) (W {wtranscript = "a", wreading = "a", wnorm = Nothing, wmark = Nothing})))"},
      {0, xmlTok(id("\u00E4\"", {Context{"hi", {}}}), Context{"pb", {{"n", "1"}}}),
       R"(XmlTok ("\228\"",[Context {contextName = "hi", contextAtts = fromList []}]) )"
       R"((Context {contextName = "pb", contextAtts = fromList [("n","1")]}))"},
  };
  for (const auto& c : cases) {
    std::string out;
    showsPrec(out, c.prec, c.tok);
    EXPECT_EQ(out, c.expected);
  }
  EXPECT_EQ(utils::show(std::vector<IdTok>{}), "[]");
  // List elements are separated by a comma without a space and take no parentheses of their own.
  EXPECT_EQ(utils::show(std::vector<IdTok>{anchorTok(id("a")), anchorTok(id("b"))}),
            R"([AnchorTok ("a",[]),AnchorTok ("b",[])])");
}

}  // namespace
}  // namespace fendo::types
