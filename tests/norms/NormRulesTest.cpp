// Tests of the rule set: union, equality, stage views, text forms, the
// replacement primitives and the rules file decoder with its failures.
#include "norms/NormRules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "NormsTestSupport.h"
#include "utils/Json.h"
#include "utils/Show.h"
#include "utils/Yaml.h"

namespace fendo::norms {
namespace {

using testing::FailureCase;
using testing::rule;
using testing::yaml;

TEST(NormRulesTest, UnionKeepsTheLeftEntryWholeAndUnitesTheWordSets) {
  // Both sides have a prefix rule for "ab" that differs in the normal form and in the exceptions,
  // which shows whether the union picks one rule or mixes the two.
  NormRules left;
  left.prefix = {{"ab", rule("x", {"abc"})}};
  left.unchanged = {"a", "b"};
  left.alphabet = {{"Ab", "1"}};
  NormRules right;
  right.prefix = {{"ab", rule("y", {"abd"})}, {"b", rule("z")}};
  right.unchanged = {"b", "c"};
  right.alphabet = {{"ab", "2"}};

  const NormRules united = unite(left, right);
  // The exception "abd" of the right rule is gone together with its normal form: a clash is
  // settled for the entry as a whole, and the exception sets are not united.
  EXPECT_EQ(united.prefix, (RuleMap{{"ab", rule("x", {"abc"})}, {"b", rule("z")}}));
  EXPECT_EQ(united.unchanged, (TextSet{"a", "b", "c"}));
  EXPECT_EQ(united.alphabet, (TextMap{{"Ab", "1"}, {"ab", "2"}}));  // case makes two patterns

  // The empty rule set is neutral on both sides, and uniting a set with itself changes nothing.
  EXPECT_EQ(unite(left, NormRules{}), left);
  EXPECT_EQ(unite(NormRules{}, left), left);
  EXPECT_EQ(unite(left, left), left);
  EXPECT_EQ(unite(NormRules{}, NormRules{}), NormRules{});
}

TEST(NormRulesTest, UnionOfSeveralLetsTheEarliestWin) {
  std::vector<NormRules> sets(3);
  // The pattern "en" occurs in all three sets with different results, and "er" only in the second,
  // so the expected map needs entries from two of them.
  sets[0].suffix = {{"en", rule("1")}};
  sets[1].suffix = {{"en", rule("2")}, {"er", rule("3")}};
  sets[2].suffix = {{"en", rule("4")}};
  EXPECT_EQ(uniteAll(sets).suffix, (RuleMap{{"en", rule("1")}, {"er", rule("3")}}));
  // Uniting nothing gives the empty rule set instead of an error.
  EXPECT_EQ(uniteAll({}), NormRules{});
  EXPECT_EQ(uniteAll(std::vector<NormRules>(4, sets[1])), sets[1]);
}

TEST(NormRulesTest, EqualityComparesEveryFieldExactly) {
  NormRules a;
  a.prefix = {{"ab", rule("x", {"abc"})}};
  NormRules b = a;
  EXPECT_EQ(a, b);
  // Only an exception word changes, with pattern and normal form left alone; that is enough to
  // make the sets unequal.
  b.prefix["ab"].except = {"abd"};
  EXPECT_NE(a, b);
  NormRules c;
  c.prefix = {{"Ab", rule("x", {"abc"})}};
  EXPECT_NE(a, c);
  // A composed letter and its decomposed form are different texts.
  NormRules d;
  d.alphabet = {{"\u00e4", "ae"}};
  NormRules e;
  e.alphabet = {{"a\u0308", "ae"}};
  EXPECT_NE(d, e);
}

TEST(NormRulesTest, StageViewsLetTheClassAppliedFirstWin) {
  NormRules rules;
  // Patterns are shared between classes on purpose of the clashes: "mm" in assimilation and
  // anywhere, "ck" in anywhere and prefix, "ge" in prefix and suffix. Each clash is settled in one
  // of the views below.
  rules.alphabet = {{"a", "b"}};
  rules.assimilation = {{"mm", "m"}};
  rules.anywhere = {{"mm", rule("n", {"x"})}, {"ck", rule("k")}};
  rules.prefix = {{"ge", rule("g")}, {"ck", rule("c")}};
  rules.suffix = {{"ge", rule("e")}, {"en", rule("n")}};

  // Turns a plain text table into rules whose exception sets are empty, so that it can be united
  // with the classes that do have exceptions.
  EXPECT_EQ(withExceptions(TextMap{}), RuleMap{});
  EXPECT_EQ(withExceptions(TextMap{{"\u00e4", "ae"}}), (RuleMap{{"\u00e4", rule("ae")}}));

  // This view holds what is still to come once the anywhere rules are done: prefix and suffix. The
  // prefix rule for "ge" wins with "g", and "ck" has its prefix form "c" as the anywhere rule no
  // longer counts.
  EXPECT_EQ(afterAnywhere(rules),
            (RuleMap{{"ck", rule("c")}, {"en", rule("n")}, {"ge", rule("g")}}));
  // One stage earlier the anywhere rules join and take precedence, so "ck" changes from "c" to "k"
  // and "mm" appears with its exception "x".
  EXPECT_EQ(
      afterAssimilation(rules),
      (RuleMap{{"ck", rule("k")}, {"en", rule("n")}, {"ge", rule("g")}, {"mm", rule("n", {"x"})}}));
  // With assimilation included, "mm" becomes "m" and loses the exception, as the entry of the
  // earlier class replaces the later one whole. The alphabet's own "a" is absent, because this
  // view starts after that stage.
  EXPECT_EQ(afterAlphabet(rules),
            (RuleMap{{"ck", rule("k")}, {"en", rule("n")}, {"ge", rule("g")}, {"mm", rule("m")}}));
  NormRules onlyAnywhere;
  onlyAnywhere.anywhere = rules.anywhere;
  // The view leaves out the class it is named after, so a rule set with nothing but anywhere rules
  // gives an empty map.
  EXPECT_TRUE(afterAnywhere(onlyAnywhere).empty());
}

TEST(NormRulesTest, TablesHandOutTheirPatternsInCodePointOrder) {
  const RuleMap rules = withExceptions(TextMap{{"b", "1"}, {"a", "2"}, {"ab", "3"}, {"B", "4"}});
  std::vector<std::string> order;
  for (const auto& entry : rules) order.push_back(entry.first);
  // The capital comes first, and "a" precedes the longer "ab". Code that walks a table can rely on
  // this order and not on the order in which entries were written.
  EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "b"}));
}

TEST(NormRulesTest, TextFormsShowEveryFieldAndParenthesiseFromElevenOn) {
  // Classes without entries are shown too, as fromList []. The fields appear in a fixed order that
  // differs from the alphabetical one.
  EXPECT_EQ(
      utils::show(NormRules{}),
      "NormRules {alphabet = fromList [], assimilation = fromList [], anywhere = fromList [], "
      "prefix = fromList [], suffix = fromList [], wholeWord = fromList [], unchanged = "
      "fromList []}");
  NormRules rules;
  rules.anywhere = {{"\u00df", rule("ss", {"Ma\u00dfe", "a\"b"})}};
  rules.unchanged = {"1\u00e4"};
  std::string at10;
  showsPrec(at10, 10, rules);
  // The exception words are listed in the order of their set, where "M" comes before "a", and not
  // as given above. At precedence 10 the record still has no parentheses.
  EXPECT_EQ(at10,
            "NormRules {alphabet = fromList [], assimilation = fromList [], anywhere = fromList "
            "[(\"\\223\",Rule {normal = \"ss\", except = fromList [\"Ma\\223e\",\"a\\\"b\"]})], "
            "prefix = fromList [], suffix = fromList [], wholeWord = fromList [], unchanged = "
            "fromList [\"1\\228\"]}");
  std::string at11;
  showsPrec(at11, 11, rules);
  EXPECT_EQ(at11, "(" + at10 + ")");
  std::string ruleAt11;
  showsPrec(ruleAt11, 11, rule("x\u00e41"));
  // The digit 1 after \228 needs the separator \&, since the number would otherwise read as 2281.
  EXPECT_EQ(ruleAt11, "(Rule {normal = \"x\\228\\&1\", except = fromList []})");
}

// ---------------------------------------------------------------------------
// Primitives

enum class Where { Prefix, Suffix, Infix };

// The texts are views and must point to storage that outlives the case; string literals do. An
// exception set is owned by the case.
struct PrimitiveCase {
  Where where;
  std::string_view pattern;
  std::string_view normal;
  TextSet except;
  std::string_view word;
  std::string_view expected;
};

// Runs the primitive that fits the case on a copy of its word. The infix branch leaves the switch
// for the final return, so the function returns a value on every path without a default label.
std::string apply(const PrimitiveCase& c) {
  const Rule r = rule(std::string(c.normal), c.except);
  switch (c.where) {
    case Where::Prefix:
      return replacePrefix(c.pattern, r, std::string(c.word));
    case Where::Suffix:
      return replaceSuffix(c.pattern, r, std::string(c.word));
    case Where::Infix:
      break;
  }
  return replaceInfix(c.pattern, r, std::string(c.word));
}

TEST(NormRulesTest, PrefixAndSuffixRulesRewriteOneEndOnceUnlessAnExceptionStandsThere) {
  // A rule is blocked when an exception stands at the same end of the word as the pattern. It need
  // not be longer than the pattern: in the last row "c" ends "abc" and thereby keeps the suffix
  // "bc". One that stands at the other end, only inside, or is longer than the word has no effect.
  // At most one replacement is made, so "ababc" gives "xabc". Matching is by bytes, hence by case
  // and by composed or decomposed spelling.
  const std::vector<PrimitiveCase> cases = {
      {Where::Prefix, "ab", "x", {}, "ababc", "xabc"},
      {Where::Suffix, "ab", "x", {}, "cabab", "cabx"},
      {Where::Prefix, "ab", "x", {}, "cab", "cab"},  // only inside or at the other end
      {Where::Suffix, "ab", "x", {}, "abc", "abc"},
      {Where::Prefix, "ge", "", {}, "ge", ""},  // whole word, empty normal
      {Where::Suffix, "en", "", {}, "laufen", "lauf"},
      {Where::Prefix, "abc", "x", {}, "ab", "ab"},  // word shorter than pattern
      {Where::Prefix, "a", "x", {}, "", ""},
      {Where::Prefix, "ab", "x", {"abc"}, "abcd", "abcd"},   // exception at the same end
      {Where::Prefix, "ab", "x", {"ab"}, "ab", "ab"},        // exception equal to the word
      {Where::Prefix, "ab", "x", {"bd"}, "abd", "xd"},       // exception at the other end
      {Where::Suffix, "ab", "x", {"cab"}, "cabab", "cabx"},  // exception at the other end
      {Where::Suffix, "ab", "x", {"bab"}, "cabab", "cabab"},
      {Where::Prefix, "ab", "x", {"abcdef"}, "abcd", "xcd"},  // exception longer than the word
      {Where::Prefix, "ab", "x", {"c"}, "abc", "xc"},         // exception inside only
      {Where::Prefix, "th", "t", {}, "Thal", "Thal"},         // case counts
      {Where::Prefix, "Th", "T", {"thal"}, "Thal", "Tal"},
      {Where::Prefix, "\u00e4", "ae", {}, "\u00e4rger", "aerger"},  // two-byte character
      {Where::Suffix, "\u00e4", "ae", {}, "sp\u00e4", "spae"},
      {Where::Prefix, "\u00e4", "ae", {}, "a\u0308rger", "a\u0308rger"},  // decomposed
      // An empty pattern changes nothing; an empty exception word is ignored.
      {Where::Prefix, "", "x", {}, "abc", "abc"},
      {Where::Suffix, "", "x", {}, "", ""},
      {Where::Prefix, "ab", "x", {""}, "abc", "xc"},
      {Where::Suffix, "bc", "x", {"", "c"}, "abc", "abc"},
  };
  for (const PrimitiveCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + std::string(c.word));
    EXPECT_EQ(apply(c), c.expected);
  }
}

TEST(NormRulesTest, InfixRulesReplaceEveryOccurrenceOutsideTheExceptionWords) {
  // Exception words are cut out one after the other in the order of their set, and only the
  // stretches between them are searched. With {"a", "bab"} the word "bab" is first split at "a";
  // the pieces "b" and "b" can no longer contain "bab", so the result is "xax". For "abcab" with
  // exception "bc" the pieces are "a" and "ab", which gives "abcx". Replaced text is not searched
  // again, or "a" to "aa" would not end.
  const std::vector<PrimitiveCase> cases = {
      {Where::Infix, "aa", "b", {}, "aaa", "ba"},  // left to right, no overlap
      {Where::Infix, "aa", "b", {}, "aaaa", "bb"},
      {Where::Infix, "ab", "a", {}, "aabb", "aab"},  // no search of the inserted text
      {Where::Infix, "a", "aa", {}, "aba", "aabaa"},
      {Where::Infix, "h", "", {}, "thath", "tat"},
      {Where::Infix, "abc", "x", {}, "abc", "x"},
      {Where::Infix, "abcd", "x", {}, "abc", "abc"},
      {Where::Infix, "q", "x", {}, "abc", "abc"},
      {Where::Infix, "a", "x", {}, "", ""},
      {Where::Infix, "th", "t", {}, "Th", "Th"},
      {Where::Infix, "th", "t", {"Thal"}, "thal", "tal"},
      {Where::Infix, "th", "t", {"thal"}, "rothenthal", "rotenthal"},  // a stretch only
      {Where::Infix, "th", "t", {"thal"}, "thalthal", "thalthal"},     // at both ends
      {Where::Infix, "th", "t", {"zz"}, "athe", "ate"},                // occurring nowhere
      {Where::Infix, "th", "t", {"th"}, "thoth", "thoth"},             // equal to the pattern
      {Where::Infix, "b", "x", {"bab"}, "bab", "bab"},
      {Where::Infix, "b", "x", {"a", "bab"}, "bab", "xax"},  // the smaller one cuts first
      {Where::Infix, "ab", "x", {"bc"}, "abc", "abc"},       // overlapping the pattern
      {Where::Infix, "ab", "x", {"bc"}, "abcab", "abcx"},
      {Where::Infix, "c", "k", {"ab", "bc"}, "abc", "abk"},  // overlapping exceptions
      {Where::Infix, "c", "k", {"b", "bc"}, "abcd", "abkd"},
      {Where::Infix, "c", "k", {"abc", "b"}, "abcd", "abcd"},
      {Where::Infix, "a", "b", {"aa"}, "aaa", "aab"},  // overlapping occurrences
      {Where::Infix, "\u017f", "s", {}, "me\u017f\u017fe", "messe"},
      // An empty pattern changes nothing; an empty exception word is ignored.
      {Where::Infix, "", "x", {}, "abc", "abc"},
      {Where::Infix, "b", "x", {""}, "abba", "axxa"},
      {Where::Infix, "b", "x", {"", "ab"}, "abba", "abxa"},
  };
  for (const PrimitiveCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + std::string(c.word));
    EXPECT_EQ(apply(c), c.expected);
    // Something is replaced exactly where a replacement that cannot stand in
    // any word changes it.
    if (!c.pattern.empty()) {
      // Keeps the exceptions of the case but swaps the normal form for a control character that
      // occurs in none of the words. With the real normal form, a replacement that happened to
      // restore the word would look like no replacement at all.
      const Rule marking = rule("\x01", c.except);
      EXPECT_EQ(occursUnprotected(c.pattern, marking, c.word),
                replaceInfix(c.pattern, marking, std::string(c.word)) != c.word);
    }
  }
}

TEST(NormRulesTest, HundredsOfOccurringExceptionWordsAreCutOutInTurn) {
  // Each exception word occurs, so each one is a further level of cutting.
  TextSet except;
  std::string word;
  std::string expected;
  // Builds "<0>z<1>z<2>z" and so on. The brackets keep one exception from occurring inside
  // another: "<1>" is no part of "<10>". Each z lies between two exceptions, so all 500 must be
  // replaced while the tokens stay as they are.
  for (int n = 0; n < 500; ++n) {
    const std::string token = "<" + std::to_string(n) + ">";
    except.insert(token);
    word += token + "z";
    expected += token + "y";
  }
  EXPECT_EQ(replaceInfix("z", rule("y", except), word), expected);
  EXPECT_TRUE(occursUnprotected("z", rule("y", except), word));
  // "<1" occurs often, in "<1>" as in "<10>", but each time inside an exception word. Once those
  // are cut out only single z are left, so nothing unprotected is found.
  EXPECT_FALSE(occursUnprotected("<1", rule("y", except), word));
}

// ---------------------------------------------------------------------------
// The rules file

constexpr std::string_view emptyClasses =
    "alphabet: {}\nassimilation: {}\nanywhere: {}\nprefix: {}\nsuffix: {}\nwholeWord: {}\n"
    "unchanged: []\n";

/// A rules file with every class empty but `key`, which holds `value`.
std::string rulesWith(std::string_view key, std::string_view value) {
  // Goes through the empty classes line by line and copies each one, except the line of the wanted
  // class, which gets the given value. A key that names no class leaves the text as it was, so a
  // misspelt one would test an empty rules file.
  std::string text;
  std::string_view rest = emptyClasses;
  while (!rest.empty()) {
    // Relies on each line ending in a line break, the last one too. Without it find would return
    // npos and the rest could not be shortened correctly.
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    const std::string_view name = line.substr(0, line.find(':'));
    text += name == key ? std::string(name) + ": " + std::string(value) : std::string(line);
    text += '\n';
  }
  return text;
}

TEST(NormRulesTest, DecodesEveryClassOfARulesFile) {
  // Mixes the spellings a class may use: a plain text or an object with a normal form, repeated
  // words, a null exception list and unknown keys such as note, excepts and other.
  const std::string text = R"(
alphabet: {"ſ": s, "ä": ae}
assimilation: {mm: m}
anywhere:
  th: t
  ck: {normal: k, except: [Ecke, Ecke, ecke]}
  "ph ": {normal: "f ", except: ~, note: ignored}
prefix: {ge: {normal: ""}}
suffix: {en: {normal: "n", except: []}, e: {normal: "", excepts: [x]}}
wholeWord: {"": x, Thal: Tal}
unchanged: [und, und, Und]
other: 12
)";
  const auto decoded = utils::decodeJsonLocated(yaml(text), decodeNormRules);
  // The decoder returns either the rules, at index 0, or a located failure. The check is fatal
  // because std::get would throw on the wrong alternative; the failure text behind it is evaluated
  // only if the check fails.
  ASSERT_EQ(decoded.index(), 0U) << std::get<1>(decoded).text();
  NormRules expected;
  expected.alphabet = {{"\u017f", "s"}, {"\u00e4", "ae"}};
  expected.assimilation = {{"mm", "m"}};
  // A plain text such as "th: t" means a rule without exceptions, and so does a null list. The
  // repeated "Ecke" collapses, while "ecke" stays as a word of its own.
  expected.anywhere = {{"th", rule("t")}, {"ck", rule("k", {"Ecke", "ecke"})}, {"ph ", rule("f ")}};
  expected.prefix = {{"ge", rule("")}};
  // The list under excepts is not taken for exceptions, as the key is spelt differently and is
  // ignored like any unknown one. The rule for "e" ends up without exceptions.
  expected.suffix = {{"en", rule("n")}, {"e", rule("")}};
  // Whole words may have an empty pattern, unlike the classes whose empty patterns are refused in
  // the next test.
  expected.wholeWord = {{"", "x"}, {"Thal", "Tal"}};
  expected.unchanged = {"und", "Und"};
  EXPECT_EQ(std::get<0>(decoded), expected);

  // All classes have to be present in the file but may be empty; the outcome then equals a default
  // rule set.
  const auto empty = utils::decodeJsonLocated(yaml(emptyClasses), decodeNormRules);
  ASSERT_EQ(empty.index(), 0U);
  EXPECT_EQ(std::get<0>(empty), NormRules{});
}

TEST(NormRulesTest, RulesFileFailuresAreLocatedAndStopAtTheFirst) {
  // Failures that concern the file as a whole start with this text, while those inside a class
  // name the kind of value that was expected there.
  const std::string own = "parsing Fendo.Norms.NormRules.NormRules(NormRules) failed, ";
  // Each case gives the file's text, the path of the failure and its message. Classes are decoded
  // in the order alphabet, assimilation, anywhere, prefix, suffix, wholeWord, unchanged, so a file
  // lacking prefix and suffix reports prefix. A bad value in alphabet is reported even if later
  // classes are missing. Unquoted yes and n are read as Booleans, which is why they fail where a
  // text is needed. An empty pattern is refused before its value is looked at, as "suffix" with
  // the value 3 shows, and the path keeps é while the message writes \233.
  const std::vector<FailureCase> cases = {
      {"", "$", own + "expected Object, but encountered Null"},
      {"[a]", "$", own + "expected Object, but encountered Array"},
      {"rules", "$", own + "expected Object, but encountered String"},
      {"alphabet: {}\nassimilation: {}\nanywhere: {}\nprefix: {}\nsuffix: {}\nwholeWord: {}", "$",
       own + "key \"unchanged\" not found"},
      {"alphabet: {}\nassimilation: {}\nanywhere: {}\nwholeWord: {}\nunchanged: []", "$",
       own + "key \"prefix\" not found"},
      {"alphabet: {}\nassimilation: {}\nanywhere: {}\nprefix: {}\nsuffix: {}\nwholeword: {}\n"
       "unchanged: []",
       "$", own + "key \"wholeWord\" not found"},
      {"alphabet: {a: 1}\nassimilation: {}", "$.alphabet.a",
       "parsing Text failed, expected String, but encountered Number"},
      {rulesWith("suffix", "~"), "$.suffix",
       "parsing Map ~Text failed, expected Object, but encountered Null"},
      {rulesWith("alphabet", "[a]"), "$.alphabet",
       "parsing Map ~Text failed, expected Object, but encountered Array"},
      {rulesWith("unchanged", "~"), "$.unchanged",
       "parsing [] failed, expected Array, but encountered Null"},
      {rulesWith("unchanged", "und"), "$.unchanged",
       "parsing [] failed, expected Array, but encountered String"},
      {rulesWith("unchanged", "{a: b}"), "$.unchanged",
       "parsing [] failed, expected Array, but encountered Object"},
      {rulesWith("unchanged", "[a, 3]"), "$.unchanged[1]",
       "parsing Text failed, expected String, but encountered Number"},
      {rulesWith("alphabet", "{a: yes}"), "$.alphabet.a",
       "parsing Text failed, expected String, but encountered Boolean"},
      {rulesWith("wholeWord", "{a: ~}"), "$.wholeWord.a",
       "parsing Text failed, expected String, but encountered Null"},
      // The member first in code-point order, whatever the order in the file.
      {rulesWith("assimilation", "{b: 1, a: 2}"), "$.assimilation.a",
       "parsing Text failed, expected String, but encountered Number"},
      // Rule entries.
      {rulesWith("anywhere", "{x: {}}"), "$.anywhere.x", "key \"normal\" not found"},
      {rulesWith("anywhere", "{x: {Normal: y}}"), "$.anywhere.x", "key \"normal\" not found"},
      {rulesWith("anywhere", "{x: {except: [1]}}"), "$.anywhere.x", "key \"normal\" not found"},
      {rulesWith("prefix", "{x: {normal: ~}}"), "$.prefix.x.normal",
       "parsing Text failed, expected String, but encountered Null"},
      {rulesWith("prefix", "{x: {normal: ~, except: 3}}"), "$.prefix.x.normal",
       "parsing Text failed, expected String, but encountered Null"},
      {rulesWith("suffix", "{x: {normal: z, except: z}}"), "$.suffix.x.except",
       "parsing [] failed, expected Array, but encountered String"},
      {rulesWith("suffix", "{x: {normal: z, except: {a: b}}}"), "$.suffix.x.except",
       "parsing [] failed, expected Array, but encountered Object"},
      {rulesWith("suffix", "{x: {normal: z, except: [a, 1, {}]}}"), "$.suffix.x.except[1]",
       "parsing Text failed, expected String, but encountered Number"},
      // Entries of the wrong kind are ordinary located failures.
      {rulesWith("anywhere", "{\"ñ\": n}"), "$.anywhere.ñ",
       "parsing Rule failed, expected String or Object, but encountered Boolean"},
      {rulesWith("anywhere", "{x: 12}"), "$.anywhere.x",
       "parsing Rule failed, expected String or Object, but encountered Number"},
      {rulesWith("prefix", "{x: ~}"), "$.prefix.x",
       "parsing Rule failed, expected String or Object, but encountered Null"},
      {rulesWith("suffix", "{x: [a, b]}"), "$.suffix.x",
       "parsing Rule failed, expected String or Object, but encountered Array"},
      // An earlier key's failure comes first, so the run goes on.
      {"alphabet: {a: 1}\nassimilation: {}\nanywhere: {x: 12}", "$.alphabet.a",
       "parsing Text failed, expected String, but encountered Number"},
      // Empty patterns and exception words are refused.
      {rulesWith("alphabet", "{\"\": x}"), "$.alphabet['']", "empty pattern in class \"alphabet\""},
      {rulesWith("assimilation", "{\"\": x}"), "$.assimilation['']",
       "empty pattern in class \"assimilation\""},
      {rulesWith("anywhere", "{\"\": x}"), "$.anywhere['']", "empty pattern in class \"anywhere\""},
      {rulesWith("prefix", "{\"\": {normal: x}}"), "$.prefix['']",
       "empty pattern in class \"prefix\""},
      {rulesWith("suffix", "{\"\": 3}"), "$.suffix['']", "empty pattern in class \"suffix\""},
      {rulesWith("anywhere", "{ab: {normal: x, except: [abc, \"\", 3]}}"),
       "$.anywhere.ab.except[1]",
       "empty exception word in the rule for \"ab\" in class \"anywhere\""},
      {rulesWith("suffix", "{\"é\": {normal: e, except: [\"\"]}}"), "$.suffix.é.except[0]",
       "empty exception word in the rule for \"\\233\" in class \"suffix\""},
  };
  // The decoder is passed in as an argument, so the shared helper can run the same kind of table
  // for other file formats.
  testing::expectDecodeFailures(cases, decodeNormRules);
}

}  // namespace
}  // namespace fendo::norms
