// Tests of punctuation join directions and lemma texts.
#include "types/TokenText.h"

#include <gtest/gtest.h>

namespace fendo::types {
namespace {

using Tk = Tok<IdAnnotation>;

// Only the reading and the normal form vary. The first field stays "t", so a lemma built from the
// wrong field would show up in the expected texts.
Tk word(std::string reading, std::optional<std::string> norm = std::nullopt) {
  return wordTok(IdAnnotation{"w", {}}, W{"t", std::move(reading), std::move(norm), std::nullopt});
}
Tk pc(std::string text) { return pcTok(IdAnnotation{"p", {}}, Pc{std::move(text)}); }
Tk anchor() { return anchorTok(IdAnnotation{"a", {}}); }
Tk todo() { return todoTok(IdAnnotation{"t", {}}, Todo{}); }
Tk element() { return xmlTok(IdAnnotation{"x", {}}, Context{"pb", {}}); }

TEST(TokenText, JoinDirectionsComeFromTheFixedTable) {
  using J = JoinDirective;
  struct Case {
    std::string_view text;
    std::optional<J> expected;
  };
  // The lookup takes the whole text: "," joins left, but " ,", ", " and ".." have no direction,
  // since nothing is trimmed or split first.
  const Case cases[] = {
      {".", J::JoinLeft}, {",", J::JoinLeft}, {":", J::JoinLeft}, {";", J::JoinLeft},
      {"?", J::JoinLeft}, {"!", J::JoinLeft}, {"(", J::JoinRight}, {")", J::JoinLeft},
      {"\u00BB", J::JoinRight}, {"\u00AB", J::JoinLeft}, {"\u203A", J::JoinRight},
      {"\u2039", J::JoinLeft}, {"", std::nullopt}, {"..", std::nullopt}, {"?!", std::nullopt},
      {" ,", std::nullopt}, {", ", std::nullopt}, {"'", std::nullopt}, {"-", std::nullopt},
      {"\u2013", std::nullopt}, {"\u2026", std::nullopt}, {"[", std::nullopt},
      {"\u201E", std::nullopt}, {"\uFF0C", std::nullopt}, {"\u201A", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(getJoinDirective(c.text), c.expected);
  }
}

TEST(TokenText, LemmaTextSpacesWordsAndJoinsPunctuation) {
  struct Case {
    std::vector<Tk> tokens;
    std::string_view expected;
  };
  // Anchors, to-dos and elements add no text of their own. Two marks in a row get a blank between
  // them even if the second joins left, so "a", "(", "b", ")", "." gives "a (b) .". A left-joining
  // mark brings its following blank as soon as another token comes, even a textless one: "," and
  // an anchor give ", ". A word does not: "a" and an anchor stay "a". Blanks inside a normal form
  // are kept, as in "  X".
  const Case cases[] = {
      {{}, ""},
      {{anchor(), todo(), element()}, ""},
      {{word("Wort", "wort")}, "wort"},
      {{word("Wort")}, "Wort"},
      {{word("a"), anchor(), word("b")}, "a b"},
      {{word("a"), pc(","), todo(), word("b")}, "a, b"},
      {{word("a"), pc("("), word("b"), pc(")"), pc(".")}, "a (b) ."},
      {{pc("("), anchor(), word("b")}, "(b"},
      {{pc(","), anchor()}, ", "},
      {{word("a"), pc("-"), word("b")}, "a - b"},
      {{pc("."), pc(",")}, ". ,"},
      {{word("a"), anchor(), element()}, "a"},
      {{anchor(), word(" A ", "  X")}, "  X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(toLemmaText(c.tokens), c.expected);
  }
}

}  // namespace
}  // namespace fendo::types
