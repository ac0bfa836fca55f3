// Tests of the rule-set checks (created patterns, shadowed and redundant
// rules), the validation outcome with its texts and the reading of the rules
// file with validation.
#include "norms/RuleValidation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "NormsTestSupport.h"
#include "TestSupport.h"
#include "norms/Normalise.h"
#include "utils/Show.h"
#include "utils/Text.h"
#include "utils/Utils.h"
#include "utils/Yaml.h"

namespace fendo::norms {
namespace {

using testing::rule;

/// "pattern -> normal", with the exception words in braces when there are any.
std::string entryText(const RuleEntry& entry) {
  std::string text = entry.pattern + " -> " + entry.rule.normal;
  if (!entry.rule.except.empty()) {
    text += " {";
    // The last character tells whether a word already stands in the braces: after '{' no comma is
    // written, after a word one is. Exception words "gest" and "st" thus give " {gest,st}".
    for (const std::string& e : entry.rule.except) text += (text.back() == '{' ? "" : ",") + e;
    text += '}';
  }
  return text;
}

/// One "reported | by" text per pair.
std::vector<std::string> pairTexts(const std::vector<RulePair>& pairs) {
  // Keeps the order of the pairs, so comparing two results as texts also checks the order in which
  // rules are reported, and a failure prints readable rules.
  std::vector<std::string> texts;
  for (const RulePair& pair : pairs)
    texts.push_back(entryText(pair.rule) + " | " + entryText(pair.by));
  return texts;
}

struct PairCase {
  std::string name;
  NormRules rules;
  // One text per reported pair, "reported | by", in the order in which the check must return them.
  std::vector<std::string> expected;
};

// ---------------------------------------------------------------------------
// Created patterns

struct CreationCase {
  std::string name;
  NormRules rules;
  // Maps the pattern of a reporting rule to its normal form and the patterns which that form
  // creates. Rules that create nothing have no row here.
  CreatedPatterns expected;
};

// A normal form creates a pattern when a rule of the same class would fire on it at the place that
// class looks at. With "x -> xab", prefix rules "ab" and "x" give only "x", because "ab" does not
// stand at the start; as anywhere rules they give both. Created patterns are listed in code-point
// order, so "B" comes before "a".
TEST(RuleValidationTest, FindsRulesWhoseNormalFormCreatesAPatternOfTheirClass) {
  const std::vector<CreationCase> cases = {
      {"nothing", NormRules{.wholeWord = {{"a", "aa"}}, .unchanged = {"a"}}, {}},
      {"prefix at the start only",
       NormRules{.prefix = {{"ab", rule("x")}, {"x", rule("xab")}}},
       {{"ab", {"x", {"x"}}}, {"x", {"xab", {"x"}}}}},
      {"anywhere inside too",
       NormRules{.anywhere = {{"ab", rule("x")}, {"x", rule("xab")}}},
       {{"ab", {"x", {"x"}}}, {"x", {"xab", {"ab", "x"}}}}},
      {"prefix pattern in the middle or at the end",
       NormRules{.prefix = {{"ab", rule("x")}, {"c", rule("xab")}}},
       {}},
      {"suffix pattern at the start",
       NormRules{.suffix = {{"ab", rule("x")}, {"c", rule("abx")}}},
       {}},
      {"suffix at the end", NormRules{.suffix = {{"en", rule("nen")}}}, {{"en", {"nen", {"en"}}}}},
      {"case counts", NormRules{.alphabet = {{"\u00e4", "ae"}, {"AE", "\u00c4"}}}, {}},
      {"code-point order",
       NormRules{.anywhere = {{"x", rule("aB")}, {"B", rule("c")}, {"a", rule("d")}}},
       {{"x", {"aB", {"B", "a"}}}}},
      {"another class's pattern",
       NormRules{.alphabet = {{"a", "b"}}, .assimilation = {{"c", "a"}}},
       {}},
      {"empty pattern created by every rule",
       NormRules{.anywhere = {{"", rule("x")}, {"ab", rule("")}}},
       {{"", {"x", {""}}}, {"ab", {"", {""}}}}},
      {"first class wins: prefix over suffix",
       NormRules{.prefix = {{"e", rule("ex")}}, .suffix = {{"e", rule("xe")}}},
       {{"e", {"ex", {"e"}}}}},
      {"first class wins: anywhere over prefix",
       NormRules{.anywhere = {{"e", rule("ye")}}, .prefix = {{"e", rule("ey")}}},
       {{"e", {"ye", {"e"}}}}},
      {"classes merge by pattern",
       NormRules{.alphabet = {{"u", "v"}}, .assimilation = {{"a", "aa"}}},
       {{"a", {"aa", {"a"}}}}},
      // A candidate counts only where it would fire on the normal form.
      {"anywhere candidate protected by its exception word",
       NormRules{.anywhere = {{"k", rule("c", {"ck"})}, {"x", rule("ck")}}},
       {}},
      {"anywhere candidate unprotected",
       NormRules{.anywhere = {{"k", rule("c", {"ck"})}, {"x", rule("kc")}}},
       {{"x", {"kc", {"k"}}}}},
      {"prefix candidate blocked by its exception word",
       NormRules{.prefix = {{"ge", rule("g", {"gest"})}, {"x", rule("gest")}}},
       {}},
      {"prefix candidate not blocked",
       NormRules{.prefix = {{"ge", rule("g", {"gest"})}, {"x", rule("gen")}}},
       {{"x", {"gen", {"ge"}}}}},
      {"suffix candidate blocked by its exception word",
       NormRules{.suffix = {{"en", rule("n", {"hen"})}, {"x", rule("hen")}, {"y", rule("den")}}},
       {{"y", {"den", {"en"}}}}},
  };
  for (const CreationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole table, so a row too many fails as well as a missing one.
    EXPECT_EQ(findCreatedPatterns(c.rules), c.expected);
  }
}

// createdPatterns keeps a row with an empty list for a rule that creates nothing, where
// findCreatedPatterns leaves such a rule out. The lines after it check the single test behind a
// row: whether a rule fires on a given text.
TEST(RuleValidationTest, CreatedPatternTablesKeepRulesThatCreateNothing) {
  const RuleMap rules = {{"ab", rule("x")}, {"x", rule("y")}};
  EXPECT_EQ(createdPatterns(MatchTest::Infix, rules),
            (CreatedPatterns{{"ab", {"x", {"x"}}}, {"x", {"y", {}}}}));
  // The empty pattern fires on every text, whatever exception words its rule has.
  EXPECT_TRUE(coveredByOn(MatchTest::Infix, "", rule("x", {"a"}), "a"));
  // "cab" ends with the exception word "ab", which protects its final "b", so the suffix rule
  // stays still.
  EXPECT_FALSE(coveredByOn(MatchTest::Suffix, "b", rule("x", {"ab"}), "cab"));
  // "cb" ends with "b" but not with "ab", so nothing protects it and the rule fires.
  EXPECT_TRUE(coveredByOn(MatchTest::Suffix, "b", rule("x", {"ab"}), "cb"));
}

// ---------------------------------------------------------------------------
// Shadowed rules

TEST(RuleValidationTest, FindsRulesShadowedByAnEarlierAppliedClass) {
  // A later rule is shadowed when an earlier class would already act on its pattern, so that the
  // pattern no longer reaches it whole. The reported rule stands before the bar, the earlier one
  // after it. Pairs are sorted by the earlier class, then by the earlier pattern, then by the
  // later pattern: with "a -> e" and "b -> p" before "ab", the pair with "a" comes first.
  const std::vector<PairCase> cases = {
      {"no earlier rules",
       NormRules{.prefix = {{"ab", rule("x")}}, .suffix = {{"a", rule("b")}}},
       {}},
      {"alphabet over assimilation and suffix",
       NormRules{
           .alphabet = {{"a", "b"}}, .assimilation = {{"ab", "x"}}, .suffix = {{"ba", rule("y")}}},
       {"ab -> x | a -> b", "ba -> y | a -> b"}},
      {"by later pattern",
       NormRules{.alphabet = {{"a", "b"}},
                 .assimilation = {{"ab", "x"}},
                 .anywhere = {{"ax", rule("z")}},
                 .suffix = {{"ba", rule("y")}}},
       {"ab -> x | a -> b", "ax -> z | a -> b", "ba -> y | a -> b"}},
      {"assimilation over prefix",
       NormRules{.assimilation = {{"e", "i"}}, .prefix = {{"ge", rule("g")}}},
       {"ge -> g | e -> i"}},
      {"checks in order",
       NormRules{.alphabet = {{"e", "\u00e9"}},
                 .assimilation = {{"e", "i"}},
                 .prefix = {{"ge", rule("g")}}},
       {"e -> i | e -> \u00e9", "ge -> g | e -> \u00e9", "ge -> g | e -> i"}},
      {"same pattern",
       NormRules{.anywhere = {{"ck", rule("k")}}, .prefix = {{"ck", rule("c")}}},
       {"ck -> c | ck -> k"}},
      {"in the middle",
       NormRules{.anywhere = {{"h", rule("")}}, .suffix = {{"aha", rule("a")}}},
       {"aha -> a | h -> "}},
      {"whole words by alphabet only",
       NormRules{.alphabet = {{"\u017f", "s"}},
                 .assimilation = {{"mm", "m"}},
                 .wholeWord = {{"\u017fumm", "summ"}}},
       {"\u017fumm -> summ | \u017f -> s"}},
      {"case counts", NormRules{.alphabet = {{"A", "a"}}, .assimilation = {{"ab", "b"}}}, {}},
      {"prefix before suffix of one pattern",
       NormRules{
           .alphabet = {{"a", "b"}}, .prefix = {{"ab", rule("x")}}, .suffix = {{"ab", rule("y")}}},
       {"ab -> x | a -> b"}},
      {"later exception words do not count",
       NormRules{.assimilation = {{"e", "x"}}, .prefix = {{"ge", rule("g", {"ge"})}}},
       {"ge -> g {ge} | e -> x"}},
      {"earlier exception words count where they protect",
       NormRules{.anywhere = {{"ck", rule("k", {"eck"})}},
                 .prefix = {{"ckt", rule("y")}, {"eck", rule("x")}}},
       {"ckt -> y | ck -> k {eck}"}},
      {"empty earlier pattern",
       NormRules{.alphabet = {{"", "x"}}, .assimilation = {{"b", "c"}, {"a", "d"}}},
       {"a -> d |  -> x", "b -> c |  -> x"}},
      {"shadowed twice",
       NormRules{.alphabet = {{"b", "p"}, {"a", "e"}}, .assimilation = {{"ab", "x"}}},
       {"ab -> x | a -> e", "ab -> x | b -> p"}},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The earlier rule's exception words matter here: "ck -> k" with "eck" shadows "ckt", but not
    // "eck", where its "ck" is protected. The later rule's own exception words change nothing.
    EXPECT_EQ(pairTexts(filterShadowedRules(c.rules)), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Redundant rules

TEST(RuleValidationTest, FindsRulesImpliedByAMoreGeneralRule) {
  // A rule is redundant when a more general one, applied to its pattern, already gives its normal
  // form and no word shows a difference. "a -> b" turns "aba" into "bbb", so "aba -> bbb" is
  // implied and "aba -> bba" is not. Exception words of the general rule can break the
  // implication, and many of the cases turn on where such a word may overlap the tested pattern.
  const std::vector<PairCase> cases = {
      {"nothing", NormRules{.wholeWord = {{"a", "b"}}}, {}},
      {"a single rule", NormRules{.anywhere = {{"a", rule("b")}}}, {}},
      {"alphabet among itself",
       NormRules{.alphabet = {{"x", "y"}, {"xz", "yz"}}},
       {"xz -> yz | x -> y"}},
      {"anywhere over prefix",
       NormRules{.anywhere = {{"ck", rule("k")}}, .prefix = {{"ack", rule("ak")}}},
       {"ack -> ak | ck -> k"}},
      {"case counts",
       NormRules{.anywhere = {{"ck", rule("k")}}, .prefix = {{"ACK", rule("AK")}}},
       {}},
      {"prefix among itself replaces every occurrence",
       NormRules{.prefix = {{"a", rule("b")}, {"aba", rule("bbb")}}},
       {"aba -> bbb | a -> b"}},
      {"prefix among itself, not implied",
       NormRules{.prefix = {{"a", rule("b")}, {"aba", rule("bba")}}},
       {}},
      {"a rule keeping its pattern is implied by rules that leave it",
       NormRules{.anywhere = {{"ss", rule("ss")}, {"s", rule("z")}, {"x", rule("y")}}},
       {"ss -> ss | x -> y"}},
      {"same pattern, other normal form",
       NormRules{.anywhere = {{"ck", rule("k")}}, .prefix = {{"ck", rule("c")}}},
       {}},
      {"repeated with exception words",
       NormRules{.alphabet = {{"\u00e4", "ae"}}, .anywhere = {{"\u00e4", rule("ae", {"x"})}}},
       {"\u00e4 -> ae {x} | \u00e4 -> ae"}},
      {"repeated exactly",
       NormRules{.alphabet = {{"\u00e4", "ae"}}, .anywhere = {{"\u00e4", rule("ae")}}},
       {}},
      // In "thalthal" the prefix rule for "thalth" acts where the anywhere
      // rule leaves both "th" alone; in "ththal" the anywhere rule has
      // replaced the first "th" before the prefix rule for "thth" could act.
      {"general exception words shield the tested pattern",
       NormRules{.anywhere = {{"th", rule("t", {"thal"})}},
                 .prefix = {{"thalth", rule("thalt")}, {"thth", rule("tt")}}},
       {"thth -> tt | th -> t {thal}"}},
      {"a pattern of prefix and suffix is tested at the start of words",
       NormRules{.anywhere = {{"th", rule("t", {"thal"})}}, .prefix = {{"thalth", rule("thalt")}},
                 .suffix = {{"thalth", rule("thalt")}}},
       {}},
      {"prefix entry of a pattern in prefix and suffix",
       NormRules{.anywhere = {{"c", rule("k")}},
                 .prefix = {{"ca", rule("ka")}},
                 .suffix = {{"ca", rule("ka")}}},
       {"ca -> ka | c -> k"}},
      {"two general rules, smaller first",
       NormRules{.alphabet = {{"z", "w"}, {"ab", "ab"}, {"x", "y"}}},
       {"ab -> ab | x -> y", "ab -> ab | z -> w"}},
      {"stage before stage",
       NormRules{.alphabet = {{"x", "y"}},
                 .assimilation = {{"q", "r"}, {"qz", "rz"}, {"xz", "yz"}}},
       {"xz -> yz | x -> y", "qz -> rz | q -> r"}},
      {"assimilation over the later classes",
       NormRules{.assimilation = {{"mm", "m"}},
                 .anywhere = {{"umm", rule("um")}},
                 .suffix = {{"mmen", rule("men")}}},
       {"mmen -> men | mm -> m", "umm -> um | mm -> m"}},
      {"prefix exception word at the start",
       NormRules{.prefix = {{"ge", rule("g", {"gest"})}, {"gest", rule("gst")}}},
       {}},
      {"prefix exception word longer than the tested pattern",
       NormRules{.prefix = {{"v", rule("f", {"vieh"})}, {"vi", rule("fi")}}},
       {}},
      {"prefix exception word that is no prefix of the tested pattern",
       NormRules{.prefix = {{"v", rule("f", {"vor"})}, {"vi", rule("fi")}}},
       {"vi -> fi | v -> f {vor}"}},
      {"prefix exception word elsewhere",
       NormRules{.prefix = {{"ge", rule("g", {"st"})}, {"gest", rule("gst")}}},
       {"gest -> gst | ge -> g {st}"}},
      // The eighth stage tests suffix rules among themselves.
      {"suffix among itself",
       NormRules{.suffix = {{"en", rule("n")}, {"hen", rule("hn")}}},
       {"hen -> hn | en -> n"}},
      {"suffix exception word at the end",
       NormRules{.suffix = {{"en", rule("n", {"hen"})}, {"hen", rule("hn")}}},
       {}},
      {"suffix exception word longer than the tested pattern",
       NormRules{.suffix = {{"n", rule("m", {"gern"})}, {"rn", rule("rm")}}},
       {}},
      // An anywhere rule's exception word across an end of the tested pattern
      // shields the general pattern there in some words.
      {"anywhere exception word beyond a prefix pattern",
       NormRules{.anywhere = {{"v", rule("f", {"vieh"})}}, .prefix = {{"vi", rule("fi")}, {"avi", rule("afi")}}},
       {}},
      {"anywhere exception word beyond a suffix pattern",
       NormRules{.anywhere = {{"v", rule("f", {"brav"})}}, .suffix = {{"av", rule("af")}}},
       {}},
      {"anywhere exception word before a prefix pattern cannot stand there",
       NormRules{.anywhere = {{"v", rule("f", {"brav"})}}, .prefix = {{"av", rule("af")}}},
       {"av -> af | v -> f {brav}"}},
      {"anywhere exception word beyond, away from the general pattern",
       NormRules{.anywhere = {{"v", rule("f", {"ieh"})}}, .prefix = {{"vi", rule("fi")}}},
       {"vi -> fi | v -> f {ieh}"}},
      {"anywhere exception word around a pattern of its own class",
       NormRules{.anywhere = {{"v", rule("f", {"evil"})}, {"vi", rule("fi")}}},
       {}},
      {"a prefix rule never implies a suffix rule",
       NormRules{.prefix = {{"a", rule("x")}}, .suffix = {{"ba", rule("bx")}}},
       {}},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected order is that of the stages: the alphabet rules as the general ones first, then
    // assimilation, then the rest. Within a stage it goes by tested pattern, then by general
    // pattern.
    EXPECT_EQ(pairTexts(filterRedundantRules(c.rules)), c.expected);
  }
}

// ---------------------------------------------------------------------------
// The indexed checks against a plain comparison of every pair

/// Whether the rule would act on `text` under `test`, by the primitives alone.
bool fires(MatchTest test, const std::string& pattern, const Rule& r, const std::string& text) {
  // Stands in for the real normal form so that firing always shows as a change. A rule such as "ss
  // -> ss" would leave the text as it was and seem idle; with the marker "ss" becomes "\x01". The
  // exception words are kept, since they decide whether the rule fires.
  const Rule marking = rule("\x01", r.except);
  switch (test) {
    case MatchTest::Prefix:
      // The text must start with the pattern, and the replacement must change it, which it does
      // not when an exception word blocks the rule. The empty pattern is settled first and counts
      // as firing, without asking the replace function.
      return text.starts_with(pattern) &&
             (pattern.empty() || replacePrefix(pattern, marking, text) != text);
    case MatchTest::Suffix:
      return text.ends_with(pattern) &&
             (pattern.empty() || replaceSuffix(pattern, marking, text) != text);
    case MatchTest::Infix:
      break;
  }
  // Infix leaves the switch to end here, so the function returns on every path. One unprotected
  // occurrence is enough to change the text.
  return pattern.empty() || replaceInfix(pattern, marking, text) != text;
}

// Tries each rule of the class on each normal form, the rule's own pattern included: "x -> xab"
// creates "x" again. `rules` is walked in pattern order, so the created patterns come out sorted
// as the indexed check must give them.
CreatedPatterns plainCreated(MatchTest test, const RuleMap& rules) {
  CreatedPatterns table;
  for (const auto& [pattern, r] : rules) {
    std::vector<std::string> created;
    for (const auto& [candidate, s] : rules) {
      if (fires(test, candidate, s, r.normal)) created.push_back(candidate);
    }
    // A rule that creates nothing gets no row, as in the result of findCreatedPatterns.
    if (!created.empty()) table.emplace(pattern, std::pair(r.normal, created));
  }
  return table;
}

CreatedPatterns plainFindings(const NormRules& rules) {
  CreatedPatterns findings;
  // Each class is compared only with itself, under its own kind of match. withExceptions brings
  // the plain text tables into the form of the other classes, so that one function serves all
  // five.
  for (const auto& table : {plainCreated(MatchTest::Infix, withExceptions(rules.alphabet)),
                            plainCreated(MatchTest::Infix, withExceptions(rules.assimilation)),
                            plainCreated(MatchTest::Infix, rules.anywhere),
                            plainCreated(MatchTest::Prefix, rules.prefix),
                            plainCreated(MatchTest::Suffix, rules.suffix)}) {
    // insert() keeps a row that is already there, so for a pattern found in two classes the first
    // table in the list wins. With prefix "e -> ex" and suffix "e -> xe" the row for "e" holds
    // "ex".
    findings.insert(table.begin(), table.end());
  }
  return findings;
}

// The earlier rules form the outer loop, which gives the order by earlier pattern first. In the
// pair the later rule comes first, because it is the one reported.
void plainShadowings(const RuleMap& earlier, const RuleMap& later, std::vector<RulePair>& out) {
  for (const auto& [p, r] : earlier) {
    for (const auto& [q, s] : later) {
      // The later pattern q is itself the text on which the earlier rule is tried, as an infix
      // rule: the three earlier classes all replace anywhere in a word. The exception words of the
      // later rule s play no part.
      if (fires(MatchTest::Infix, p, r, q)) out.push_back({{q, s}, {p, r}});
    }
  }
}

std::vector<RulePair> plainShadowed(const NormRules& rules) {
  std::vector<RulePair> pairs;
  RuleMap laterWords = afterAlphabet(rules);
  // Whole words are looked up after the alphabet class only, so they join the later rules for this
  // one step and not for the two below. insert() keeps the rule already present when a whole word
  // has the same pattern as a rule of another class.
  for (const auto& entry : withExceptions(rules.wholeWord)) laterWords.insert(entry);
  plainShadowings(withExceptions(rules.alphabet), laterWords, pairs);
  plainShadowings(withExceptions(rules.assimilation), afterAssimilation(rules), pairs);
  plainShadowings(rules.anywhere, afterAnywhere(rules), pairs);
  return pairs;
}

/// How a tested rule runs beside the general one: in the same class (by
/// pattern order) or, after it, at its place.
struct Place {
  // True when both rules stand in one class, where the greater pattern runs first. Otherwise the
  // tested rule runs after the general one.
  bool sameClass;
  // Where in the word the tested rule looks for its pattern. The general rule is applied as an
  // infix rule in any case.
  MatchTest test;
};

/// Whether the tested rule (k, r) gives a word other than the general rule
/// (g, q) alone does.
bool changesWord(const Place& place, const std::string& k, const Rule& r, const std::string& g, const Rule& q,
                 const std::string& word) {
  // The yardstick: what the word becomes when the tested rule is left out. The tested rule is
  // needed if some word comes out otherwise.
  const std::string alone = replaceInfix(g, q, word);
  // In one class the greater pattern runs first, so here k acts on the untouched word and g on
  // what is left. Take "v -> f" with exception word "evil" and "vi -> fi" on "evil": alone, the
  // first rule leaves "evil"; with "vi" before it the word becomes "efil". So "vi -> fi" is not
  // redundant.
  if (place.sameClass && k > g) return replaceInfix(g, q, replaceInfix(k, r, word)) != alone;
  // From here on the general rule has run already, and the tested rule changes the word only if it
  // still finds its pattern in the result.
  switch (place.test) {
    case MatchTest::Prefix:
      return replacePrefix(k, r, alone) != alone;
    case MatchTest::Suffix:
      return replaceSuffix(k, r, alone) != alone;
    case MatchTest::Infix:
      break;
  }
  return replaceInfix(k, r, alone) != alone;
}

void plainImplications(const RuleMap& tested, const RuleMap& general, MatchTest test,
                       const std::function<Place(const std::string&)>& placeOf, std::vector<RulePair>& out) {
  // Whether an exception word of the general rule could overlap the tested pattern at the end
  // where both are fixed. Either may be the longer: with "vi" at the start, "vieh" counts because
  // it begins with "vi", while "vor" does not, since neither begins with the other.
  const auto meets = [](const Rule& q, const std::string& k, bool atStart) {
    return std::any_of(q.except.begin(), q.except.end(), [&](const std::string& e) {
      return atStart ? k.starts_with(e) || e.starts_with(k) : k.ends_with(e) || e.ends_with(k);
    });
  };
  for (const auto& [k, r] : tested) {
    for (const auto& [g, q] : general) {
      // The same pattern with the same rule on both sides is no finding. This skips a rule
      // compared with itself, and also an exact repeat in a later class.
      if (k == g && r == q) continue;
      // Two prefix rules both act at the start of a word, so the general pattern must begin the
      // tested one. An exception word that can stand there may stop the general rule, and then the
      // tested rule is still needed.
      if (test == MatchTest::Prefix && (!k.starts_with(g) || meets(q, k, true))) continue;
      // The mirror image for suffix rules: the general pattern must end the tested one. "en" can
      // imply "hen", but not when "hen" is an exception word of "en".
      if (test == MatchTest::Suffix && (!k.ends_with(g) || meets(q, k, false))) continue;
      // The general rule is run over the whole tested pattern, replacing every occurrence, for
      // prefix and suffix rules too. That is why "a -> b" implies "aba -> bbb" as a prefix rule.
      if (replaceInfix(g, q, k) != r.normal) continue;
      // Becomes true as soon as one word shows that the tested rule still matters; only a rule
      // that never does is reported.
      bool acts = false;
      if (test == MatchTest::Infix) {
        // Words in which an exception word reaches across an end of the tested pattern can shield
        // the general pattern there, though not in the tested pattern alone. With "v -> f" and
        // exception word "vieh", "vi" alone becomes "fi", but in "vieh" the "v" stays and a prefix
        // rule "vi -> fi" still acts.
        for (const std::string& word : wordsAcross(placeOf(k).test, q, k)) acts |= changesWord(placeOf(k), k, r, g, q, word);
      }
      if (!acts) out.push_back({{k, r}, {g, q}});
    }
  }
}

std::vector<RulePair> plainRedundant(const NormRules& rules) {
  std::vector<RulePair> pairs;
  const RuleMap alphabet = withExceptions(rules.alphabet);
  const RuleMap assimilation = withExceptions(rules.assimilation);
  // For stages that compare a class with itself. The prefix and suffix stages pass it too, but
  // there plainImplications does not call it, because it tries words only for infix stages.
  const auto same = [](const std::string&) { return Place{true, MatchTest::Infix}; };
  // Finds out at which place a pattern from a later class is matched. Infix classes are asked
  // first, then prefix, then suffix, so a pattern found in both prefix and suffix is tried at the
  // start of words.
  const auto later = [&rules](const std::string& k) {
    if (rules.assimilation.contains(k) || rules.anywhere.contains(k)) return Place{false, MatchTest::Infix};
    return Place{false, rules.prefix.contains(k) ? MatchTest::Prefix : MatchTest::Suffix};
  };
  // After the anywhere class only prefix and suffix rules are left, so the infix classes are not
  // asked. As above, prefix wins for a pattern in both.
  const auto atAnEnd = [&rules](const std::string& k) {
    return Place{false, rules.prefix.contains(k) ? MatchTest::Prefix : MatchTest::Suffix};
  };
  // The order of these eight calls is the order of the reported pairs: each infix class is
  // compared with itself and then with what runs after it, and prefix and suffix follow, each with
  // itself. No call sets prefix rules against suffix rules, so neither kind can imply the other.
  plainImplications(alphabet, alphabet, MatchTest::Infix, same, pairs);
  plainImplications(afterAlphabet(rules), alphabet, MatchTest::Infix, later, pairs);
  plainImplications(assimilation, assimilation, MatchTest::Infix, same, pairs);
  plainImplications(afterAssimilation(rules), assimilation, MatchTest::Infix, later, pairs);
  plainImplications(rules.anywhere, rules.anywhere, MatchTest::Infix, same, pairs);
  plainImplications(afterAnywhere(rules), rules.anywhere, MatchTest::Infix, atAnEnd, pairs);
  plainImplications(rules.prefix, rules.prefix, MatchTest::Prefix, same, pairs);
  plainImplications(rules.suffix, rules.suffix, MatchTest::Suffix, same, pairs);
  return pairs;
}

TEST(RuleValidationTest, IndexedChecksFindWhatComparingEveryPairFinds) {
  // A fixed seed, so that a failing round comes back on the next run.
  std::mt19937 random(25);
  // Draws a text of minLength to maxLength letters, both included. With three letters, one of them
  // two bytes long in UTF-8, short texts contain each other often, which the checks need in order
  // to find anything.
  const auto text = [&](std::size_t minLength, std::size_t maxLength) {
    static const std::vector<std::string> letters = {"a", "b", "\u00e4"};
    std::string t;
    const std::size_t length = minLength + random() % (maxLength - minLength + 1);
    for (std::size_t i = 0; i < length; ++i) t += letters[random() % letters.size()];
    return t;
  };
  const auto textMap = [&] {
    TextMap map;
    // Up to five entries. emplace() leaves the map alone when the pattern is already there, so
    // repeated patterns make the map smaller. Patterns have at least one letter, but normal forms
    // may be empty.
    for (std::size_t n = random() % 6; n > 0; --n) map.emplace(text(1, 3), text(0, 4));
    return map;
  };
  const auto ruleMap = [&] {
    RuleMap map;
    for (std::size_t n = random() % 6; n > 0; --n) {
      TextSet except;
      // About one rule in three gets exception words, between one and three draws of them; equal
      // draws fall together in the set. The other rules have none, so both paths through the
      // replace functions are used.
      for (std::size_t e = random() % 3 == 0 ? random() % 3 + 1 : 0; e > 0; --e)
        except.insert(text(1, 4));
      map.emplace(text(1, 3), rule(text(0, 4), except));
    }
    return map;
  };
  // Each round compares the three indexed checks with their slow counterparts above on the same
  // random rule set.
  for (int round = 0; round < 400; ++round) {
    const NormRules rules{.alphabet = textMap(),
                          .assimilation = textMap(),
                          .anywhere = ruleMap(),
                          .prefix = ruleMap(),
                          .suffix = ruleMap(),
                          .wholeWord = textMap()};
    // Prints the rule set with a failure, which is enough to turn the round into a case of its
    // own.
    SCOPED_TRACE(utils::show(rules));
    EXPECT_EQ(findCreatedPatterns(rules), plainFindings(rules));
    // Compared as texts, which fixes the order of the pairs as well as their content.
    EXPECT_EQ(pairTexts(filterShadowedRules(rules)), pairTexts(plainShadowed(rules)));
    EXPECT_EQ(pairTexts(filterRedundantRules(rules)), pairTexts(plainRedundant(rules)));
  }
}

// ---------------------------------------------------------------------------
// The validation outcome

TEST(RuleValidationTest, ACreatedPatternFailsTheRuleSetWithOneText) {
  // Each rule writes the other's pattern, so both are reported. The findings are joined into a
  // single message with one line per rule, not one message each.
  const NormRules swapping{.alphabet = {{"u", "v"}, {"v", "u"}}};
  EXPECT_EQ(validateNormRules(swapping),
            (utils::Outcome<NormRules>(utils::Failure{{"Validation of normalisation rules failed.\n"
                                                       "Rule 'u -> v' creates pattern(s): v\n"
                                                       "Rule 'v -> u' creates pattern(s): u"},
                                                      {}})));
  // Shadowed and redundant rules are not looked at once a rule creates a pattern.
  const NormRules mixed{.alphabet = {{"x", "y"}, {"xz", "yz"}},
                        .assimilation = {{"'b", "'b, x"}},
                        .anywhere = {{"x", rule("xab")}, {"ab", rule("c")}}};
  // "xz -> yz" would be redundant beside "x -> y", yet the failure holds no word of it. The lines
  // go by pattern across the classes, "'b" before "x". "x" is reported with its anywhere rule,
  // since the alphabet rule "x -> y" creates nothing.
  EXPECT_EQ(validateNormRules(mixed),
            (utils::Outcome<NormRules>(utils::Failure{{"Validation of normalisation rules failed.\n"
                                                       "Rule ''b -> 'b, x' creates pattern(s): 'b\n"
                                                       "Rule 'x -> xab' creates pattern(s): ab, x"},
                                                      {}})));
}

// Three outcomes are told apart: success without messages, a warning that still carries the rule
// set unchanged, and, in the test above, failure. An empty rule set succeeds.
TEST(RuleValidationTest, ShadowedAndRedundantRulesWarnAndKeepTheRuleSet) {
  EXPECT_EQ(validateNormRules(NormRules{}), utils::Outcome<NormRules>(utils::Success{NormRules{}}));
  const NormRules clean{
      .alphabet = {{"\u017f", "s"}}, .suffix = {{"en", rule("n")}}, .unchanged = {"und"}};
  EXPECT_EQ(validateNormRules(clean), utils::Outcome<NormRules>(utils::Success{clean}));

  // The alphabet rule removes the apostrophe, so "o'" has become "o" before whole words are looked
  // up and the entry cannot be reached.
  const NormRules shadowed{.alphabet = {{"'", ""}}, .wholeWord = {{"o'", "o"}}};
  EXPECT_EQ(validateNormRules(shadowed), utils::Outcome<NormRules>(utils::Warning{
                                             {"Detected 1 shadowings among normalisation rules: \n"
                                              "Rule 'o' -> o' shadowed by earlier applied '' -> '"},
                                             shadowed}));

  // The rules are written as xz, xw, xv but reported by pattern order. The number in the heading
  // counts the pairs, here three with the same general rule.
  const NormRules implied{.alphabet = {{"x", "y"}, {"xz", "yz"}, {"xw", "yw"}, {"xv", "yv"}}};
  EXPECT_EQ(validateNormRules(implied), utils::Outcome<NormRules>(utils::Warning{
                                            {"Detected 3 redundancies among normalisation rules: \n"
                                             "Rule 'xv -> yv' implied by more general 'x -> y'\n"
                                             "Rule 'xw -> yw' implied by more general 'x -> y'\n"
                                             "Rule 'xz -> yz' implied by more general 'x -> y'"},
                                            implied}));

  // One rule can fall under both checks: "xz" holds "x", so the earlier rule gets there first, and
  // "x -> y" makes "yz" of it, which is the rule's own result. Each check adds one message,
  // shadowings before redundancies.
  const NormRules both{.alphabet = {{"x", "y"}}, .anywhere = {{"xz", rule("yz")}}};
  EXPECT_EQ(validateNormRules(both), utils::Outcome<NormRules>(utils::Warning{
                                         {"Detected 1 shadowings among normalisation rules: \n"
                                          "Rule 'xz -> yz' shadowed by earlier applied 'x -> y'",
                                          "Detected 1 redundancies among normalisation rules: \n"
                                          "Rule 'xz -> yz' implied by more general 'x -> y'"},
                                         both}));
}

// ---------------------------------------------------------------------------
// Entries that can never match

std::string neverMatching(const std::string& what) {
  // Builds the full expected warning from the part that names the entry, so the wording stands in
  // one place for all the tests that compare it.
  return what +
         " can never match: words are lower-cased before the rules apply; write it in lower case";
}

// A capital in a pattern, an exception word or a word form is reported when no rule that runs
// earlier in the same class can have written it. Capitals in normal forms are fine, as they are
// output. Warnings follow the classes in the order in which they apply, and within a class the
// pattern order.
TEST(RuleValidationTest, EntriesWithCapitalsThatNoEarlierRuleWritesAreReported) {
  struct Case {
    std::string name;
    NormRules rules;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"lower-case entries and capitals in normal forms",
       NormRules{.alphabet = {{"\u017f", "S"}},
                 .anywhere = {{"th", rule("T", {"thal"})}},
                 .wholeWord = {{"k\u00f6nig", "K\u00f6nig"}},
                 .unchanged = {"gott", "stra\u00dfe"}},
       {}},
      {"every class",
       NormRules{.alphabet = {{"\u00c4", "ae"}},
                 .assimilation = {{"MB", "mp"}},
                 .anywhere = {{"th", rule("t", {"Thal", "thal"})}, {"Ck", rule("k")}},
                 .prefix = {{"Ver", rule("fer", {"Vers"})}},
                 .suffix = {{"iren", rule("ieren", {"Tiren"})}},
                 .wholeWord = {{"Koenig", "K\u00f6nig"}, {"seyn", "sein"}},
                 .unchanged = {"Gott", "gott", "\u01c5em"}},
       {neverMatching("pattern \"\u00c4\" in class \"alphabet\""),
        neverMatching("pattern \"MB\" in class \"assimilation\""),
        neverMatching("pattern \"Ck\" in class \"anywhere\""),
        neverMatching("exception word \"Thal\" in the rule for \"th\" in class \"anywhere\""),
        neverMatching("pattern \"Ver\" in class \"prefix\""),
        neverMatching("exception word \"Vers\" in the rule for \"Ver\" in class \"prefix\""),
        neverMatching("exception word \"Tiren\" in the rule for \"iren\" in class \"suffix\""),
        neverMatching("word form \"Koenig\" in class \"wholeWord\""),
        neverMatching("word form \"Gott\" in class \"unchanged\""),
        neverMatching("word form \"\u01c5em\" in class \"unchanged\"")}},
      // A rule that runs earlier in the class ("a" sorts after "Z") writes the
      // capital that the later pattern or exception word holds.
      {"capitals an earlier rule writes",
       NormRules{.alphabet = {{"a", "Z"}, {"Z", "k"}},
                 .anywhere = {{"zz", rule("Th")}, {"th", rule("t", {"Thal"})}}},
       {}},
      // "Z" runs before "A", so the Z that "A" writes comes too late.
      {"capitals a later rule writes",
       NormRules{.alphabet = {{"Z", "k"}, {"A", "Z"}}},
       {neverMatching("pattern \"A\" in class \"alphabet\""),
        neverMatching("pattern \"Z\" in class \"alphabet\"")}},
      // Every class starts from the word lower-cased again.
      {"capitals an earlier class writes",
       NormRules{
           .alphabet = {{"a", "T"}}, .anywhere = {{"Th", rule("t")}}, .wholeWord = {{"Tb", "x"}}},
       {neverMatching("pattern \"Th\" in class \"anywhere\""),
        neverMatching("word form \"Tb\" in class \"wholeWord\"")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For rules of one class the running order decides, and it goes from the greatest pattern
    // down. With "a -> Z" and "Z -> k" the Z is written in time; with "A -> Z" and "Z -> k" the
    // rule for "Z" has already run.
    EXPECT_EQ(neverMatchingEntries(c.rules, WordAlphabet{}), c.warnings);
  }

  // A capital that an earlier rule writes does match: lower-casing the rules
  // would change what they do.
  EXPECT_EQ(tryNormaliseStepwise(cases[2].rules, "bab"), "bkb");
}

/// Every word of `characters` at most `length` long: the empty word, then
/// shorter words before longer ones.
std::vector<std::string> wordsUpTo(std::string_view characters, std::size_t length) {
  std::vector<std::string> words = {""};
  for (std::size_t n = 0; n < length; ++n) {
    // The bound is taken before the loop, because the loop itself adds words. Indexing is needed
    // for the same reason: push_back may move the vector's contents, which would break an
    // iterator.
    const std::size_t shorter = words.size();
    for (std::size_t i = 0; i < shorter; ++i) {
      for (const char c : characters) {
        // Only words of exactly n bytes are extended, so no word is made twice. Lengths count
        // bytes and characters are taken one byte at a time, which fits the ASCII letters passed
        // in. Two characters and length 4 give 1 + 2 + 4 + 8 + 16 = 31 words.
        if (words[i].size() == n) words.push_back(words[i] + c);
      }
    }
  }
  return words;
}

// Every pattern and exception word reported is met by no word that a class
// sees: words of the class's letters, lower-cased, run through the rules.
TEST(RuleValidationTest, ReportedEntriesAreMetByNoWord) {
  std::mt19937 rng(24);
  // Two letters in both cases: small enough that rules often write what another rule looks for,
  // with capitals about half the time.
  const std::string letters = "abAB";
  const auto text = [&](std::size_t maxLength) {
    std::string t;
    const std::size_t length = 1 + rng() % maxLength;
    for (std::size_t i = 0; i < length; ++i) t += letters[rng() % letters.size()];
    return t;
  };
  // These words are in lower case already, which is the form in which a class receives them.
  const std::vector<std::string> words = wordsUpTo("ab", 4);
  // Both kinds of capital entries occur: reported ones, and ones an earlier rule lets match.
  std::size_t reportedEntries = 0;
  // Counts how often a pattern with a capital was really found in a word, which can only happen
  // after another rule wrote that capital.
  std::size_t capitalsMet = 0;
  for (int round = 0; round < 300; ++round) {
    RuleMap anywhere;
    for (int i = 0; i < 4; ++i) {
      TextSet except;
      // Half of the rules get one exception word. It may be longer than the pattern or have
      // nothing to do with it, and it is checked all the same.
      if (rng() % 2 == 0) except.insert(text(3));
      anywhere.emplace(text(2), rule(text(2), except));
    }
    // Only the anywhere class is filled, so each word meets these rules directly and nothing has
    // to be lower-cased between classes.
    const NormRules rules{.anywhere = anywhere};
    const utils::Messages warnings = neverMatchingEntries(rules, WordAlphabet{});
    reportedEntries += warnings.size();
    // Builds the complete warning and looks for exactly that text, so a warning about one entry
    // cannot be taken for one about another.
    const auto reported = [&warnings](const std::string& what) {
      return std::find(warnings.begin(), warnings.end(),
                       neverMatching(what + " in class \"anywhere\"")) != warnings.end();
    };
    for (const std::string& word : words) {
      std::string current = word;
      // Goes backwards through the map because a class applies its greatest pattern first. In the
      // other direction the loop would see capitals written too early or too late, and the
      // comparison would mean nothing.
      for (auto it = anywhere.rbegin(); it != anywhere.rend(); ++it) {
        const auto& [pattern, r] = *it;
        SCOPED_TRACE(utils::show(rules) + " on " + word);
        // Looks for the bare pattern and leaves exception words aside. That is the stricter test:
        // a reported pattern must not even occur, whether or not its rule would act on it.
        const bool met = current.find(pattern) != std::string::npos;
        EXPECT_FALSE(met && reported("pattern \"" + pattern + "\""));
        if (met && pattern != utils::toLower(pattern)) ++capitalsMet;
        // Exception words are looked up in the text as it stands just before their own rule runs,
        // which is when they could protect something.
        for (const std::string& e : r.except) {
          EXPECT_FALSE(
              current.find(e) != std::string::npos &&
              reported("exception word \"" + e + "\" in the rule for \"" + pattern + "\""));
        }
        // The next rule has to see what this one wrote, as that is how a capital can come into a
        // word.
        current = replaceInfix(pattern, r, current);
      }
    }
  }
  // Without these two counts the test could pass with nothing checked, for instance if no entry
  // were ever reported or no capital ever written.
  EXPECT_GT(reportedEntries, 0u);
  EXPECT_GT(capitalsMet, 0u);
}

/// The warning; a character that shows nothing alone carries its code point.
std::string noWordHolds(const std::string& what, const std::string& character,
                        const std::string& codePoint = "") {
  // The code point is added in brackets only when given, for characters that cannot be seen by
  // themselves: a blank is shown as " " (U+0020), a hyphen needs no such help.
  return what + " can never match: words hold no \"" + character + "\"" +
         (codePoint.empty() ? "" : " (" + codePoint + ")") +
         "; add it to the running-text alphabet";
}

/// The warning for a combining mark that follows a letter: the two are to be
/// written as one character.
std::string writePrecomposed(const std::string& what, const std::string& mark,
                             const std::string& codePoint, const std::string& precomposed) {
  // Names the mark by its code point and the letter to write instead. This wording takes the place
  // of the advice to extend the alphabet, which would not help here.
  return what + " can never match: words hold no \"" + mark + "\" (" + codePoint + "); write \"" +
         precomposed + "\" as one precomposed character (NFC)";
}

WordAlphabet custom(const std::u32string& characters) {
  return WordAlphabet{characters};
}

// An entry is reported when it holds a character that neither the alphabet's lower-cased words nor
// the rules before it can supply. Only the first such character is named: "o'-" is reported for
// the apostrophe alone. An empty alphabet value means the default one, which lacks hyphen,
// apostrophe and blank.
TEST(RuleValidationTest, EntriesWithCharactersNoWordHoldsAreReported) {
  struct Case {
    std::string name;
    WordAlphabet alphabet;
    NormRules rules;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"a word form with a character the default alphabet lacks",
       {},
       NormRules{.wholeWord = {{"sea-faring", "seafaring"}}},
       {noWordHolds("word form \"sea-faring\" in class \"wholeWord\"", "-")}},
      {"the same character in a custom alphabet",
       custom(U"abefgilnrs-"),
       NormRules{.wholeWord = {{"sea-faring", "seafaring"}}},
       {}},
      {"every kind of entry, the first such character named",
       {},
       NormRules{.alphabet = {{"'", ""}},
                 .assimilation = {{"a b", "ab"}},
                 .anywhere = {{"th", rule("t", {"th'", "theater"})}},
                 .prefix = {{"\u00bbver", rule("ver")}},
                 .suffix = {{"e\u0301", rule("e")}},
                 .unchanged = {"o'-", "i\u0307"}},
       {noWordHolds("pattern \"'\" in class \"alphabet\"", "'"),
        noWordHolds("pattern \"a b\" in class \"assimilation\"", " ", "U+0020"),
        noWordHolds("exception word \"th'\" in the rule for \"th\" in class \"anywhere\"", "'"),
        noWordHolds("pattern \"\u00bbver\" in class \"prefix\"", "\u00bb"),
        writePrecomposed("pattern \"e\u0301\" in class \"suffix\"", "\u0301", "U+0301", "\u00e9"),
        noWordHolds("word form \"o'-\" in class \"unchanged\"", "'")}},
      // A custom alphabet's words are lower-cased too: "A" gives "a" only.
      {"a custom alphabet of capitals",
       custom(U"AB\u0130"),
       NormRules{.anywhere = {{"ab", rule("b")}, {"bc", rule("b")}, {"i\u0307", rule("i")}}},
       {noWordHolds("pattern \"bc\" in class \"anywhere\"", "c")}},
      {"a capital and a character no word holds",
       {},
       NormRules{.wholeWord = {{"Sea-faring", "seafaring"}}},
       {neverMatching("word form \"Sea-faring\" in class \"wholeWord\""),
        noWordHolds("word form \"Sea-faring\" in class \"wholeWord\"", "-")}},
      // What a rule writes can be met by the rules after it: within its
      // class unchanged, in the later classes lower-cased ("x" runs before
      // "-b"; "a" runs after "b-", too late).
      {"characters the rules write",
       {},
       NormRules{
           .alphabet = {{"q", "\u00c6="}},
           .anywhere = {{"x", rule("-")}, {"-b", rule("b")}, {"a", rule("+")}, {"b+", rule("b")}},
           .suffix = {{"\u00e6=", rule("e")}, {"+", rule("")}}},
       {noWordHolds("pattern \"b+\" in class \"anywhere\"", "+")}},
      // wholeWord meets what the alphabet class writes, unchanged nothing.
      {"word forms after the alphabet class",
       {},
       NormRules{.alphabet = {{"x", "-"}},
                 .assimilation = {{"y", "+"}},
                 .wholeWord = {{"a-", "a"}, {"a+", "a"}},
                 .unchanged = {"a-"}},
       {noWordHolds("word form \"a+\" in class \"wholeWord\"", "+"),
        noWordHolds("word form \"a-\" in class \"unchanged\"", "-")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(neverMatchingEntries(c.rules, c.alphabet), c.warnings);
  }
}

// A line feed splits a warning over two lines, a NUL byte reaches the
// console and the log, U+202E reverses the rest of a terminal line: such a
// character is named by its code point only, as the character no word
// holds and inside the entry quoted.
TEST(RuleValidationTest, CharactersThatHideOrMoveTextAreNamedByCodePointOnly) {
  // The length is given because a plain C string would end at the NUL and leave only "e". The "f"
  // is no octal digit, so the escape stops before it and the string has three bytes.
  const std::string nul("e\0f", 3);
  struct Case {
    std::string name;
    NormRules rules;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"a line feed in a pattern",
       NormRules{.anywhere = {{"a\nb", rule("ab")}}},
       {"pattern \"a<U+000A>b\" in class \"anywhere\" can never match: words hold no U+000A; "
        "add it to the running-text alphabet"}},
      {"NUL in an exception word",
       NormRules{.anywhere = {{"th", rule("t", {nul})}}},
       {"exception word \"e<U+0000>f\" in the rule for \"th\" in class \"anywhere\" can never "
        "match: words hold no U+0000; add it to the running-text alphabet"}},
      {"a right-to-left override, a capital and a separator in word forms",
       NormRules{.wholeWord = {{"Ab\u202ecd", "abcd"}},
                 .unchanged = {"x\u2028y\u2029z", "\u2066i\u2069\u200f"}},
       {"word form \"Ab<U+202E>cd\" in class \"wholeWord\" can never match: words are lower-cased "
        "before the rules apply; write it in lower case",
        "word form \"Ab<U+202E>cd\" in class \"wholeWord\" can never match: words hold no U+202E; "
        "add it to the running-text alphabet",
        "word form \"x<U+2028>y<U+2029>z\" in class \"unchanged\" can never match: words hold no "
        "U+2028; add it to the running-text alphabet",
        "word form \"<U+2066>i<U+2069><U+200F>\" in class \"unchanged\" can never match: words "
        "hold no U+2066; add it to the running-text alphabet"}},
      // Held by a custom alphabet, the joiner stops no match; the entry is
      // still quoted with it named.
      {"a held zero-width joiner beside a character no word holds",
       NormRules{.wholeWord = {{"a\u200db-", "ab"}}},
       {"word form \"a<U+200D>b-\" in class \"wholeWord\" can never match: words hold no \"-\"; "
        "add it to the running-text alphabet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the case whose name begins with "a held" gets an alphabet with the joiner. Renaming
    // that case would give it the default alphabet and so another warning.
    const WordAlphabet alphabet =
        c.name.starts_with("a held") ? custom(U"ab\u200d") : WordAlphabet{};
    EXPECT_EQ(neverMatchingEntries(c.rules, alphabet), c.warnings);
  }

  // Every such character: the warning is one line of visible text.
  std::size_t checked = 0;
  // Walks through all code points and tries each one that hidesOrMovesText picks out, so
  // characters missing from the cases above are covered too.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates, U+D800 to U+DFFF, are no characters and have no UTF-8 form, so the loop goes on
    // at U+E000.
    if (cp == 0xD800) cp = 0xE000;
    if (!utils::hidesOrMovesText(cp)) continue;
    ++checked;
    const std::string label = utils::codePointLabel(cp);
    // Letters on both sides show that the label replaces just the one character inside the quoted
    // word. They are held by the default alphabet, so nothing else can be reported.
    const std::string form = "a" + utils::fromCodePoint(cp) + "b";
    const utils::Messages warnings =
        neverMatchingEntries(NormRules{.unchanged = {form}}, WordAlphabet{});
    // Stops the test here when the number is wrong, because the next line reads the first warning.
    ASSERT_EQ(warnings.size(), 1u) << label;
    EXPECT_EQ(warnings[0], "word form \"a<" + label + ">b\" in class \"unchanged\" can never " +
                               "match: words hold no " + label +
                               "; add it to the running-text alphabet");
  }
  // Guards against a loop that finds nothing to try and passes for that reason.
  EXPECT_GT(checked, 200u);
}

// The other checks of the rules quote rule words the same way.
TEST(RuleValidationTest, RuleFindingsQuoteRuleWordsAsVisibleText) {
  // The normal form begins with the rule's own pattern, so the rule creates it again and the
  // failure text has to quote the pattern twice and list it once.
  const NormRules creating{.anywhere = {{"a\u202e", rule("a\u202eb")}}};
  EXPECT_EQ(validateNormRules(creating),
            utils::Outcome<NormRules>(
                utils::Failure{{"Validation of normalisation rules failed.\n"
                                "Rule 'a<U+202E> -> a<U+202E>b' creates pattern(s): a<U+202E>"},
                               {}}));
  // The line feed is removed by the alphabet class before "x\ny" could be found, and removing it
  // gives "xy", the rule's own normal form. One rule set therefore brings out the wording of both
  // messages.
  const NormRules shadowing{.alphabet = {{"\n", ""}}, .anywhere = {{"x\ny", rule("xy")}}};
  const utils::Outcome<NormRules> shadowed = validateNormRules(shadowing);
  // Ends the test when there is no warning, since the next step asks for the warnings.
  ASSERT_TRUE(shadowed.isWarning());
  EXPECT_EQ(shadowed.warnings(),
            (utils::Messages{"Detected 1 shadowings among normalisation rules: \n"
                             "Rule 'x<U+000A>y -> xy' shadowed by earlier applied '<U+000A> -> '",
                             "Detected 1 redundancies among normalisation rules: \n"
                             "Rule 'x<U+000A>y -> xy' implied by more general '<U+000A> -> '"}));
}

// é typed as e and U+0301: words hold the letter precomposed, so the mark
// in the alphabet would not help. Where NFC makes no one character of them,
// or words hold not that one either, the mark must join the alphabet.
TEST(RuleValidationTest, AMarkAfterALetterIsToBeWrittenPrecomposed) {
  struct Case {
    std::string name;
    WordAlphabet alphabet;
    std::string form;
    std::vector<std::string> warnings;
  };
  // The unchanged class is used throughout because its entries are bare word forms, so every
  // warning is about the form and not about a rule.
  const auto quoted = [](const std::string& form) {
    return "word form \"" + form + "\" in class \"unchanged\"";
  };
  // The mark named is the first character that no word holds, but the letter proposed takes in all
  // marks that follow. "e" with U+0302 and U+0323 is reported for U+0302, with U+1EC7 as the one
  // character to write. The proposal keeps the case: "E" with U+0301 gives U+00C9, beside the
  // separate warning about the capital.
  const std::vector<Case> cases = {
      {"e and the acute",
       {},
       "cafe\u0301",
       {writePrecomposed(quoted("cafe\u0301"), "\u0301", "U+0301", "\u00e9")}},
      {"two marks, in either order",
       {},
       "e\u0302\u0323t",
       {writePrecomposed(quoted("e\u0302\u0323t"), "\u0302", "U+0302", "\u1ec7")}},
      {"a capital",
       {},
       "E\u0301",
       {neverMatching(quoted("E\u0301")),
        writePrecomposed(quoted("E\u0301"), "\u0301", "U+0301", "\u00c9")}},
      {"a custom alphabet with the letter",
       custom(U"cafe\u00e9"),
       "cafe\u0301",
       {writePrecomposed(quoted("cafe\u0301"), "\u0301", "U+0301", "\u00e9")}},
      {"no precomposed letter",
       {},
       "q\u0301",
       {noWordHolds(quoted("q\u0301"), "\u0301", "U+0301")}},
      {"a mark after no letter",
       {},
       "\u0301e",
       {noWordHolds(quoted("\u0301e"), "\u0301", "U+0301")}},
      {"a mark after a digit", {}, "1\u0301", {noWordHolds(quoted("1\u0301"), "\u0301", "U+0301")}},
      {"a custom alphabet without the letter",
       custom(U"acef"),
       "cafe\u0301",
       {noWordHolds(quoted("cafe\u0301"), "\u0301", "U+0301")}},
      {"a precomposed letter and a mark NFC adds nothing to",
       {},
       "\u00e9\u20dd",
       {noWordHolds(quoted("\u00e9\u20dd"), "\u20dd", "U+20DD")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The alphabet decides between the two wordings. For "cafe" with U+0301, an alphabet that has
    // U+00E9 leads to the advice to write that letter, while one with only a, c, e and f leads to
    // the advice to add the mark.
    EXPECT_EQ(neverMatchingEntries(NormRules{.unchanged = {c.form}}, c.alphabet), c.warnings);
  }
}

// A word of the default alphabet is lower-cased before the rules see it: what
// it can then hold is a letter or number, or the dot that "\u0130" leaves.
TEST(RuleValidationTest, LowerCasedDefaultWordsHoldOnlyDefaultWordCharacters) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are skipped, as in the walk over hidden characters above.
    if (cp == 0xD800) cp = 0xE000;
    if (!utils::isAlphaNum(cp)) continue;
    const std::string lower = utils::toLower(cp);
    for (std::size_t pos = 0; pos < lower.size();) {
      // decodeUtf8 moves `pos` on to the next character; the loop has no step of its own.
      const char32_t held = utils::decodeUtf8(lower, pos);
      // A failure prints the character that was lower-cased, in hexadecimal, and not the one it
      // turned into.
      EXPECT_TRUE(isDefaultWordCharacter(held)) << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
  // The hyphen and the combining acute show that the function does not simply accept everything.
  // The acute is refused although the dot U+0307, also a combining mark, is accepted.
  EXPECT_FALSE(isDefaultWordCharacter(U'-'));
  EXPECT_FALSE(isDefaultWordCharacter(U'\u0301'));
}

// No entry reported for a character no word holds is ever met: words of the
// alphabet, lower-cased, run through every class in order.
TEST(RuleValidationTest, EntriesReportedForUnheldCharactersAreMetByNoWord) {
  std::mt19937 rng(30);
  // Two letters and two characters that the default alphabet lacks, so about half of what is drawn
  // can be unknown to the words of a round.
  const std::string universe = "ab-'";
  const auto text = [&](std::size_t minLength, std::size_t maxLength) {
    std::string t;
    const std::size_t length = minLength + rng() % (maxLength - minLength + 1);
    for (std::size_t i = 0; i < length; ++i) t += universe[rng() % universe.size()];
    return t;
  };
  struct Alphabet {
    WordAlphabet alphabet;
    // The characters from which the words of the round are built. For a custom alphabet they are
    // all of it; for the default one "aB" is a sample.
    std::string wordCharacters;
  };
  // Two of the four have a capital, so that lower-casing the words matters, and two hold one of
  // the special characters, so that an entry reported under one alphabet can be fine under
  // another.
  const std::vector<Alphabet> alphabets = {
      {{}, "aB"}, {custom(U"ab"), "ab"}, {custom(U"a-"), "a-"}, {custom(U"B'"), "B'"}};
  std::size_t reportedEntries = 0;
  std::size_t writtenMet = 0;  // entries met on characters only the rules wrote
  for (int round = 0; round < 400; ++round) {
    // The alphabets take turns, which gives each of them 100 of the 400 rounds.
    const Alphabet& alphabet = alphabets[static_cast<std::size_t>(round) % alphabets.size()];
    const auto rules_ = [&](bool withExceptions) {
      RuleMap map;
      for (int i = 0; i < 2; ++i) {
        TextSet except;
        // The parameter hides the function withExceptions inside this lambda; the tables further
        // down use the function.
        if (withExceptions && rng() % 2 == 0) except.insert(text(1, 2));
        map.emplace(text(1, 2), rule(text(0, 2), except));
      }
      return map;
    };
    const auto table = [&] {
      TextMap map;
      map.emplace(text(1, 2), text(0, 2));
      return map;
    };
    NormRules rules{.alphabet = table(),
                    .assimilation = table(),
                    .anywhere = rules_(true),
                    .prefix = rules_(true),
                    .suffix = rules_(true)};
    // Only the form is looked at below, so the normal form can be the same in every round.
    rules.wholeWord.emplace(text(1, 3), "x");
    rules.unchanged.insert(text(1, 3));
    const utils::Messages warnings = neverMatchingEntries(rules, alphabet.alphabet);
    // Compares just the beginning of a warning, up to "words hold no". The rest differs with the
    // character and the advice, and warnings about capitals, which are not tested here, do not
    // match it.
    const auto reported = [&warnings](const std::string& what, std::string_view className) {
      const std::string start =
          what + " in class \"" + std::string(className) + "\" can never match: words hold no";
      return std::any_of(warnings.begin(), warnings.end(),
                         [&start](const std::string& w) { return w.starts_with(start); });
    };
    for (const std::string& w : warnings)
      reportedEntries += w.find("words hold no") != std::string::npos;
    // An entry counts when it was found in the text and holds a character outside the lower-cased
    // word characters. Such a character can only come from the normal form of a rule that ran
    // before.
    const auto countWritten = [&](bool met, std::string_view entry) {
      if (met &&
          entry.find_first_not_of(utils::toLower(alphabet.wordCharacters)) != std::string::npos)
        ++writtenMet;
    };

    // Two characters and length 3 give 15 words, the empty one included.
    const std::vector<std::string> words = wordsUpTo(alphabet.wordCharacters, 3);
    struct Stage {
      std::string_view name;
      RuleMap rules;
      MatchTest test;
    };
    // The order is that in which the classes apply, and it matters: what one class writes, the
    // next ones can meet.
    const Stage stages[] = {{"alphabet", withExceptions(rules.alphabet), MatchTest::Infix},
                            {"assimilation", withExceptions(rules.assimilation), MatchTest::Infix},
                            {"anywhere", rules.anywhere, MatchTest::Infix},
                            {"prefix", rules.prefix, MatchTest::Prefix},
                            {"suffix", rules.suffix, MatchTest::Suffix}};
    for (const std::string& word : words) {
      SCOPED_TRACE(utils::show(rules) + " on " + word);
      // Forms in the unchanged class are compared with the lower-cased word before any rule has
      // run, so nothing that a rule writes can help them match.
      std::string current = utils::toLower(word);
      for (const std::string& form : rules.unchanged) {
        EXPECT_FALSE(current == form && reported("word form \"" + form + "\"", "unchanged"));
        countWritten(current == form, form);
      }
      for (const Stage& stage : stages) {
        // Every class starts from lower-cased text, so a capital written by one class is gone in
        // the next, while within the class it stays.
        current = utils::toLower(current);
        for (auto it = stage.rules.rbegin(); it != stage.rules.rend(); ++it) {
          const auto& [pattern, r] = *it;
          // Searches the whole text for prefix and suffix rules too. A reported pattern holds a
          // character that cannot be there at all, so it must not turn up at any place.
          const bool met = current.find(pattern) != std::string::npos;
          EXPECT_FALSE(met && reported("pattern \"" + pattern + "\"", stage.name));
          countWritten(met, pattern);
          for (const std::string& e : r.except) {
            EXPECT_FALSE(
                current.find(e) != std::string::npos &&
                reported("exception word \"" + e + "\" in the rule for \"" + pattern + "\"",
                         stage.name));
          }
          // Applies the rule in the way of its class before the next, smaller pattern is looked
          // at.
          current = stage.test == MatchTest::Prefix   ? replacePrefix(pattern, r, current)
                    : stage.test == MatchTest::Suffix ? replaceSuffix(pattern, r, current)
                                                      : replaceInfix(pattern, r, current);
        }
        // Whole words are looked up right after the alphabet class, so they can hold what that
        // class writes but nothing from assimilation or later. The copy is lower-cased, and
        // `current` goes on to the next class as it was.
        if (stage.name == "alphabet") {
          const std::string key = utils::toLower(current);
          for (const auto& [form, normal] : rules.wholeWord) {
            EXPECT_FALSE(key == form && reported("word form \"" + form + "\"", "wholeWord"));
            countWritten(key == form, form);
          }
        }
      }
    }
  }
  // Both must have happened, otherwise the checks above were never put to the test: some entry
  // reported for a missing character, and some entry met on a character that only a rule had
  // written.
  EXPECT_GT(reportedEntries, 0u);
  EXPECT_GT(writtenMet, 0u);
}

// ---------------------------------------------------------------------------
// Reading the rules file

class RuleReadingTest : public fendo::testing::TempDirTest {
 protected:
  utils::Outcome<NormRules> read(const std::string& path,
                                 utils::LogLevel level = utils::LogLevel::Full,
                                 const WordAlphabet& alphabet = {}) {
    // Empties the log, so a test may call read() several times and compare each log by itself.
    log_.str("");
    // The logger writes into `log_`, which lives as long as the test and can be read after the
    // logger is gone.
    utils::Logger logger(utils::LogMode::stdOut(), level, &log_);
    return readNormRulesFromJson(logger, path, alphabet);
  }

  // The log lines that frame each reading. They are expected on failure as well as on success, so
  // every log in these tests begins and ends with them.
  static constexpr std::string_view start =
      "Step: ===== STARTING: read normalisation rules =====\n";
  static constexpr std::string_view finish =
      "Step: ===== FINISHED: read normalisation rules =====\n";
  static constexpr std::string_view passed =
      "Info: validation of normalisation rules done successfully\n";

  std::ostringstream log_;
};

TEST_F(RuleReadingTest, AValidRuleSetIsUsedAsItStands) {
  const auto outcome = read(std::string(FENDO_TEST_DATA) + "/norms/rules.yaml");
  ASSERT_TRUE(outcome.isSuccess()) << utils::show(outcome);
  EXPECT_EQ(outcome.value().alphabet.at("\u017f"), "s");
  EXPECT_EQ(outcome.value().suffix.at("iren"), rule("ieren", {"tiren"}));
  // Without findings the log has one line between start and finish, saying that validation was
  // successful.
  EXPECT_EQ(log_.str(), std::string(start) + std::string(passed) + std::string(finish));

  // JSON text goes through the same reader as YAML. All seven classes are written out though
  // empty, and the result is a success without warnings.
  const auto empty =
      read(writeFile("empty.json",
                     R"({"alphabet": {}, "assimilation": {}, "anywhere": {}, "prefix": {},
                                        "suffix": {}, "wholeWord": {}, "unchanged": []})"));
  EXPECT_EQ(empty, utils::Outcome<NormRules>(utils::Success{NormRules{}}));
}

// A file that cannot be used does not stop the run: the outcome is a warning with an empty rule
// set. The cases are a missing file, a value of the wrong kind, an empty pattern, a repeated key
// and bytes that are not UTF-8.
TEST_F(RuleReadingTest, AFileThatCannotBeReadWarnsAndLeavesNoRules) {
  const std::string missing = (dir_ / "missing.yaml").string();
  const std::string classes =
      "alphabet: {}\nassimilation: {}\nprefix: {}\nsuffix: {}\nwholeWord: {}\nunchanged: []\n";
  struct Case {
    std::string path;
    std::string reason;
  };
  // In the first file after the missing one the unquoted n is read as a YAML Boolean, not as the
  // letter, hence the message about a Boolean. In the last one the stray byte stands at index 104:
  // 80 for the classes, 10 and 8 for the next two lines, 6 for what precedes it.
  const std::vector<Case> cases = {
      {missing, "InvalidYaml (Just (YamlException \"Yaml file not found: " + missing + "\"))"},
      {writeFile("kind.yaml", classes + "anywhere: {\"\u00f1\": n}\n"),
       utils::decodingErrorText(
           {"$.anywhere.\u00f1",
            "parsing Rule failed, expected String or Object, but encountered Boolean"})},
      {writeFile("empty-pattern.yaml", classes + "anywhere: {\"\": x}\n"),
       utils::decodingErrorText({"$.anywhere['']", "empty pattern in class \"anywhere\""})},
      // a repeated key would silently drop a rule
      {writeFile("repeated.yaml", classes + "anywhere: {th: t, th: d}\n"),
       "DuplicateKey {_duplicateKey = \"th\", _firstKeyMark = YamlMark {yamlIndex = 91, yamlLine = "
       "6, yamlColumn = 11}, _duplicateKeyMark = YamlMark {yamlIndex = 98, yamlLine = 6, "
       "yamlColumn = 18}}"},
      {writeFile("latin1.yaml", classes + "anywhere:\n  th: t\n  ae: \xE4\n  oe: o\n"),
       "InvalidYaml (Just (YamlParseException {yamlProblem = \"invalid trailing UTF-8 octet\", "
       "yamlContext = \"\", yamlProblemMark = YamlMark {yamlIndex = 104, yamlLine = 8, yamlColumn "
       "= 6}}))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The file's path stands in the warning as well as in the log.
    const std::string warning =
        "Reading of normalisation rules failed. '" + c.path + "':\n" + c.reason;
    EXPECT_EQ(read(c.path), utils::Outcome<NormRules>(utils::Warning{{warning}, NormRules{}}));
    // The line about successful validation still follows the warning, because the empty rule set
    // is what is validated in the end.
    EXPECT_EQ(log_.str(), std::string(start) + "Warn: " + warning + "\n" + std::string(passed) +
                              std::string(finish));
  }
}

TEST_F(RuleReadingTest, AFailedValidationWarnsAndLeavesNoRules) {
  const std::string text =
      "Validation of normalisation rules failed.\n"
      "Rule 'u -> v' creates pattern(s): v\n"
      "Rule 'v -> u' creates pattern(s): u";
  const auto outcome = read(std::string(FENDO_TEST_DATA) + "/norms/rules-creating.yaml");
  // validateNormRules returns a failure for such rules, but the reader turns it into a warning and
  // drops the rules, so the caller goes on without any. The text is the same as in the test of the
  // outcome.
  EXPECT_EQ(outcome, utils::Outcome<NormRules>(utils::Warning{{text}, NormRules{}}));
  EXPECT_EQ(log_.str(), std::string(start) +
                            "Warn: validation of normalisation rules done with 1 warnings:\n" +
                            text + "\n\n" + std::string(finish));
}

TEST_F(RuleReadingTest, ShadowedAndRedundantRulesWarnAndKeepTheRules) {
  // Read at level Warn, where the step lines still appear in the log beside the warnings.
  const auto outcome =
      read(std::string(FENDO_TEST_DATA) + "/norms/rules-shadowed.json", utils::LogLevel::Warn);
  ASSERT_TRUE(outcome.isWarning());
  // The rule set is kept in spite of the warnings, exception words included. "ecke" does not stand
  // in "ack", so it does not keep "ck -> k" from shadowing that rule.
  EXPECT_EQ(outcome.value().anywhere.at("ck"), rule("k", {"ecke"}));
  const std::vector<std::string> warnings = {
      "Detected 2 shadowings among normalisation rules: \n"
      "Rule 'vnd -> und' shadowed by earlier applied 'v -> u'\n"
      "Rule 'ack -> ak' shadowed by earlier applied 'ck -> k'",
      "Detected 1 redundancies among normalisation rules: \n"
      "Rule 'ack -> ak' implied by more general 'ck -> k'"};
  EXPECT_EQ(outcome.warnings(), warnings);
  // The count is that of the messages, not of the findings: two messages here, although the first
  // one holds two shadowings.
  EXPECT_EQ(log_.str(), std::string(start) +
                            "Warn: validation of normalisation rules done with 2 warnings:\n" +
                            warnings[0] + "\n" + warnings[1] + "\n\n" + std::string(finish));
}

// Each warning names the rules file: the warnings of a run's divisions stand
// together, and divisions may read different rules.
TEST_F(RuleReadingTest, EntriesThatCanNeverMatchWarnFirstNamingTheFileAndStayAsWritten) {
  const std::string classes =
      "alphabet: {}\nassimilation: {}\nprefix: {}\nsuffix: {}\nwholeWord: {Koenig: K\u00f6nig}\n";
  // The reader puts this line with the path before each such warning; neverMatchingEntries itself
  // knows nothing of files.
  const auto in = [](const std::string& path, const std::string& message) {
    return "In normalisation rules '" + path + "':\n" + message;
  };
  const std::string capitals =
      writeFile("capitals.yaml",
                classes + "anywhere: {th: {normal: t, except: [Thal]}}\nunchanged: [Gott]\n");
  const std::string koenig =
      in(capitals, neverMatching("word form \"Koenig\" in class \"wholeWord\""));
  const std::string thal =
      in(capitals,
         neverMatching("exception word \"Thal\" in the rule for \"th\" in class \"anywhere\""));
  // Kept without the file's name, because the same warning is expected from three different files
  // in this test.
  const std::string gott = neverMatching("word form \"Gott\" in class \"unchanged\"");

  const auto outcome = read(capitals);
  // The order is that of the classes, anywhere, wholeWord, unchanged, and not that of the file,
  // where wholeWord comes before anywhere.
  const std::vector<std::string> warnings = {thal, koenig, in(capitals, gott)};
  ASSERT_TRUE(outcome.isWarning());
  EXPECT_EQ(outcome.warnings(), warnings);
  // Nothing is lower-cased behind the user's back.
  EXPECT_EQ(outcome.value().wholeWord, (TextMap{{"Koenig", "K\u00f6nig"}}));
  EXPECT_EQ(outcome.value().unchanged, (TextSet{"Gott"}));
  EXPECT_EQ(outcome.value().anywhere.at("th"), rule("t", {"Thal"}));
  // The three warnings are counted and listed under one heading, in the order of the outcome, each
  // with its own line naming the file.
  EXPECT_EQ(log_.str(),
            std::string(start) + "Warn: validation of normalisation rules done with 3 warnings:\n" +
                thal + "\n" + koenig + "\n" + in(capitals, gott) + "\n\n" + std::string(finish));

  // A character no word holds, a combining mark by its code point too.
  const std::string unheld =
      writeFile("unheld.yaml",
                "alphabet: {}\nassimilation: {}\nanywhere: {}\nprefix: {}\nsuffix: {}\n"
                "wholeWord: {\"cafe\u0301\": cafe, sea-faring: seafaring}\nunchanged: []\n");
  // Both word forms stand in one class and are reported in code-point order, each with the advice
  // that fits its character.
  EXPECT_EQ(read(unheld).warnings(),
            (utils::Messages{
                in(unheld, writePrecomposed("word form \"cafe\u0301\" in class \"wholeWord\"",
                                            "\u0301", "U+0301", "\u00e9")),
                in(unheld, noWordHolds("word form \"sea-faring\" in class \"wholeWord\"", "-"))}));

  // Before the warnings of the checks, and beside their failure too.
  const std::string shadowedPath = writeFile("shadowed.yaml",
                                             "alphabet: {v: u}\nassimilation: {}\nanywhere: {}\n"
                                             "prefix: {vnd: vnt}\nsuffix: {}\nwholeWord: {}\n"
                                             "unchanged: [Gott]\n");
  // "v -> u" makes "und" of "vnd", not the "vnt" of the rule, so the rule is shadowed but not
  // redundant and only one more message follows. That message has no file name in front.
  EXPECT_EQ(read(shadowedPath).warnings(),
            (utils::Messages{in(shadowedPath, gott),
                             "Detected 1 shadowings among normalisation rules: \n"
                             "Rule 'vnd -> vnt' shadowed by earlier applied 'v -> u'"}));
  const std::string failedPath =
      writeFile("failed.yaml",
                "alphabet: {u: v, v: u}\nassimilation: {}\nanywhere: {}\n"
                "prefix: {}\nsuffix: {}\nwholeWord: {}\nunchanged: [Gott]\n");
  // When validation fails, the warning about "Gott" is kept and comes first, the text of the
  // failure follows as a second warning, and the rule set is empty.
  EXPECT_EQ(read(failedPath),
            (utils::Outcome<NormRules>(utils::Warning{{in(failedPath, gott),
                                                       "Validation of normalisation rules failed.\n"
                                                       "Rule 'u -> v' creates pattern(s): v\n"
                                                       "Rule 'v -> u' creates pattern(s): u"},
                                                      NormRules{}})));
}

}  // namespace
}  // namespace fendo::norms
