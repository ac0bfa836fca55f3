// Tests of word normalisation: rule classes, whole-word and stepwise
// normalisation, per-word decisions with their log lines and counts, and the
// normalisation of transcriptions.
#include "norms/Normalise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "NormsTestSupport.h"
#include "input/TranscriptionParser.h"
#include "types/TokenOps.h"
#include "norms/NormReport.h"
#include "utils/Text.h"

namespace fendo::norms {
namespace {

using Opt = std::optional<std::string>;
using utils::LogLevel;

using norms::testing::rule;

// The reading serves as transcript text too, and norm, when given, is the word's manual normal
// form, later seen as wnorm.
types::W word(std::string reading, Opt norm = std::nullopt) {
  return types::W{reading, reading, std::move(norm), std::nullopt};
}

using norms::testing::CapturedLog;

TEST(Normalise, QuotePaddedFillsTheColumnByCodePoints) {
  struct Row {
    std::string word;
    std::size_t blanks;
  };
  // The blanks are 17 less the number of code points, and 0 from 17 on, as longer words are not
  // cut. "Größe" with ready-made ö has 5 code points and gets 12 blanks; with o and a combining
  // mark it has 6 and gets 11. The emoji takes four bytes but counts once, and an apostrophe
  // inside the word is not escaped.
  const Row rows[] = {
      {"", 17},
      {"abcdefghijklmnop", 1},    // 16
      {"abcdefghijklmnopq", 0},   // 17
      {"abcdefghijklmnopqr", 0},  // 18
      {"Gr\u00F6\u00DFe", 12},
      {"Gro\u0308\u00DFe", 11},
      {"l'art", 12},
      {"unchanged", 8},
      {"\U0001F600", 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(quotePadded(row.word), "'" + row.word + "'" + std::string(row.blanks, ' '));
  }
}

TEST(Normalise, RuleClassesRunFromTheGreatestPatternDown) {
  const RuleMap empty;
  struct Row {
    const char* name;
    std::string got;
    std::string expected;
  };
  // Patterns run in descending order, each on the result of the one before. For "ab" with a to b
  // and b to c, b runs first: "ac", then "bc"; the other order would give "cc". For "äz", ä is
  // greater than z, so "zz" comes first and then "ää". For "seyn" the suffix yn gives "sein" and n
  // then gives "seim". An exception shields only the place it matches, so the first th of
  // "rothenthal" changes and the one in "thal" stays.
  const Row rows[] = {
      {"empty map", applyInfixRules("wort", empty), "wort"},
      {"empty map, empty word", applyInfixRules("", empty), ""},
      {"ij before i", applyInfixRules("bijna", {{"ij", rule("y")}, {"i", rule("j")}}), "byna"},
      {"b runs before a", applyInfixRules("ab", {{"a", rule("b")}, {"b", rule("c")}}), "bc"},
      {"a sees what b made", applyInfixRules("ab", {{"b", rule("a")}, {"a", rule("c")}}), "cc"},
      {"a-umlaut before z",
       applyInfixRules("\u00E4z", {{"z", rule("\u00E4")}, {"\u00E4", rule("z")}}), "\u00E4\u00E4"},
      {"no rule matches", applyInfixRules("wort", {{"x", rule("y")}}), "wort"},
      {"exception protects its stretch",
       applyInfixRules("rothenthal", {{"th", rule("t", {"thal"})}}), "rotenthal"},
      {"ver before ve", applyPrefixRules("verloren", {{"ve", rule("X")}, {"ver", rule("fer")}}),
       "ferloren"},
      {"prefix exception", applyPrefixRules("vnd", {{"v", rule("u", {"vn"})}}), "vnd"},
      {"suffix longest first", applySuffixRules("seyn", {{"n", rule("m")}, {"yn", rule("in")}}),
       "seim"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.got, row.expected);
  }
}

// The prepared classes skip rules that cannot match; calling every rule in
// turn must give the same words.
TEST(Normalise, SkippingRulesThatCannotMatchChangesNoResult) {
  // The seed is fixed and the output of std::mt19937 is standardised, so each run tries the same
  // words. The pieces overlap (a, ab, b, bc) to make rules feed and cut into each other, and
  // include letters of more than one byte.
  std::mt19937 random(17);
  const std::vector<std::string> pieces = {"a", "b", "c", "ab", "\u00E4", "\u017F", "ch", "bc"};
  const auto text = [&](std::size_t maxPieces) {
    std::string out;
    const std::size_t n = random() % (maxPieces + 1);
    for (std::size_t i = 0; i < n; ++i) out += pieces[random() % pieces.size()];
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    RuleMap rules;
    const std::size_t n = random() % 6;
    for (std::size_t i = 0; i < n; ++i) {
      std::string pattern = text(2);
      // An empty draw is replaced, so no rule in this comparison has an empty pattern.
      if (pattern.empty()) pattern = "a";
      TextSet except;
      // An exception starts with its pattern and equals it when text(1) is empty. Drawing a
      // pattern twice overwrites the earlier rule, so a round may have fewer than n rules.
      if (random() % 3 == 0) except.insert(pattern + text(1));
      rules[pattern] = rule(text(2), except);
    }
    const std::string input = text(6);
    SCOPED_TRACE(input);
    std::string infix = input, prefix = input, suffix = input;
    // Walking the map backwards gives the order from the greatest pattern down that the classes
    // use; a forward walk would differ wherever one rule feeds another.
    for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
      infix = replaceInfix(it->first, it->second, std::move(infix));
      prefix = replacePrefix(it->first, it->second, std::move(prefix));
      suffix = replaceSuffix(it->first, it->second, std::move(suffix));
    }
    EXPECT_EQ(applyInfixRules(input, rules), infix);
    EXPECT_EQ(applyPrefixRules(input, rules), prefix);
    EXPECT_EQ(applySuffixRules(input, rules), suffix);
  }
}

// Each rule triples what the rule before it made: l becomes 3^11 letters a.
RuleMap triplingRules() {
  RuleMap rules;
  // The eleven rules b to l run from l down, so each meets the letters just made: l gives kkk,
  // then nine j, and so on to the letters a.
  for (char c = 'b'; c <= 'l'; ++c)
    rules[std::string(1, c)] = rule(std::string(3, static_cast<char>(c - 1)));
  return rules;
}

// The rule for "b" is named because it is the one that passes the bound: starting from "l", the
// rules l to c make 3^10 = 59049 letters b, which still fits, and b would make 177147 bytes of
// them.
const std::string expansionMessage =
    "the normalisation rules expand a word form by more than 65536 bytes (at the rule for \"b\"): check the rules file";

TEST(Normalise, RulesThatExpandWithoutEndStopWithAMessage) {
  RuleMap rules = triplingRules();
  try {
    (void)applyInfixRules("l", rules);
    FAIL() << "no error";
  } catch (const detail::FormTooLarge& e) {
    EXPECT_EQ(e.what(), expansionMessage);
  }
  // Without the rule for l the same chain starts at k and ends at 3^10 = 59049 letters a, an
  // increase of 59048 bytes, which is within the bound.
  rules.erase("l");
  EXPECT_EQ(applyInfixRules("k", rules), std::string(59049, 'a'));
}

TEST(Normalise, WordsLongerThanTheBoundAreNormalisedAsUsual) {
  // Only what a class adds to a word is bounded, not the word's own length.
  const std::size_t bound = detail::kMaxFormBytes;
  // 70 * 1024 = 71680 bytes, more than the 65536 of the message, before a rule has run.
  const std::string longWord = std::string(70 * 1024, 'a');
  struct Case {
    std::string word;
    RuleMap rules;
    std::optional<std::string> expected;  // none: the class fails
  };
  // Replacing x by xy adds one byte for each x, so bound letters x grow the word by exactly the
  // bound and pass, while one more fails. The result is not searched again, or the x in each xy
  // would match without end. The first two cases keep the word's length and so use up nothing.
  const Case cases[] = {
      {longWord + "th", {{"th", rule("ht")}}, longWord + "ht"},
      {longWord, {{"a", rule("e")}}, std::string(longWord.size(), 'e')},
      {longWord + std::string(bound, 'x'), {{"x", rule("xy")}},
       longWord + [&] {
         std::string grown;
         for (std::size_t i = 0; i < bound; ++i) grown += "xy";
         return grown;
       }()},
      {longWord + std::string(bound + 1, 'x'), {{"x", rule("xy")}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word.size());
    if (c.expected) {
      EXPECT_EQ(applyInfixRules(c.word, c.rules), *c.expected);
    } else {
      EXPECT_THROW((void)applyInfixRules(c.word, c.rules), detail::FormTooLarge);
    }
  }
}

TEST(Normalise, WholeWordLooksUpTheLowerCasedSubstitutedWord) {
  NormRules rules;
  rules.wholeWord = {
      {"vnd", "und"}, {"seyn", "sein"}, {"Gross", "x"}, {"self", "self"}, {"", "Leer"}};
  rules.alphabet = {{"\u017F", "s"}};
  // If this rule ran, "vnd" would become "vnt" and miss its table entry, or the "und" found there
  // would become "unt".
  rules.suffix = {{"d", rule("t")}};  // never applied here
  struct Row {
    std::string word;
    Opt expected;
  };
  // The word is lower-cased, the alphabet is applied, the table is searched, and the entry found
  // takes the case pattern of the word: "Vnd" gives "Und" and "VND" gives "UND". "ſeyn" is found
  // only because ſ becomes s first. A key with a capital cannot match a lower-cased word, so
  // "Gross" is out of reach for both spellings.
  const Row rows[] = {
      {"vnd", "und"},
      {"Vnd", "Und"},
      {"VND", "UND"},
      {"\u017Feyn", "sein"},
      {"Seyn", "Sein"},
      {"gross", std::nullopt},  // the stored key has a capital
      {"Gross", std::nullopt},
      {"self", "self"},  // present although equal to the word
      {"", "leer"},      // the empty word is all lower-case
      {"wort", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    EXPECT_EQ(tryNormaliseWholeWord(rules, row.word), row.expected);
  }
  // The case comes from the word and not from the table: a small word turns a stored "UND" into
  // "und".
  rules.wholeWord = {{"vnd", "UND"}};
  EXPECT_EQ(tryNormaliseWholeWord(rules, "vnd"), Opt("und"));
}

TEST(Normalise, StepwiseRunsTheStagesInOrderAndDropsCaseOnlyResults) {
  NormRules feed;
  feed.alphabet = {{"v", "u"}};
  feed.suffix = {{"nnd", rule("nd")}};
  NormRules reverse;
  reverse.alphabet = {{"y", "i"}};
  reverse.suffix = {{"in", rule("yn")}};
  NormRules upper;
  upper.alphabet = {{"a", "B"}};  // lower-cased before the next stage
  upper.suffix = {{"x", rule("Yz")}};
  const NormRules none;
  struct Row {
    const char* name;
    const NormRules& rules;
    std::string word;
    Opt expected;
  };
  // "Vnnd" goes to "vnnd", by the alphabet to "unnd", by the suffix rule to "und", and gets its
  // capital back. "seyn" becomes "sein" and then "seyn" again, which counts as no change. "Ax"
  // gives "Bx", lower-cased to "bx", then "bYz", re-cased to "Byz". With no rules at all "GROß"
  // still gives "GROSS", since the capital form of ß is two letters and the result differs in more
  // than case.
  const Row rows[] = {
      {"stages feed each other", feed, "Vnnd", "Und"},
      {"no rule changes the word", none, "Wort", std::nullopt},
      {"empty word", none, "", std::nullopt},
      {"a change undone later", reverse, "seyn", std::nullopt},
      {"sharp s in capitals", none, "GRO\u00DF", "GROSS"},
      {"long s in capitals", none, "GRO\u017F", "GROS"},
      {"earlier output lower-cased, suffix output re-cased", upper, "Ax", "Byz"},
      {"capitals stay capitals", feed, "VNND", "UND"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(tryNormaliseStepwise(row.rules, row.word), row.expected);
  }
}

/// The rule set of the per-word tests: vnd becomes und by the whole-word
/// table, a stepwise suffix rule makes -nn into -n, gott is exempt.
NormRules wordRules() {
  NormRules rules;
  // The entry for "und" differs from its key only in case, which produces the case logged as
  // pointless.
  rules.wholeWord = {{"vnd", "und"}, {"und", "Und"}};
  // The rule d to t would make "vnt" of "vnd", so the result "Und" for "Vnd" also shows that the
  // whole-word table goes before the stepwise rules.
  rules.suffix = {{"nn", rule("n")}, {"d", rule("t")}};
  // Exemption is looked up with the lower-cased word, so "gott" covers "Gott", while "Herr"
  // matches nothing.
  rules.unchanged = {"gott", "Herr"};
  return rules;
}

TEST(Normalise, EachWordGetsItsDecisionLogLineCountAndNormalForm) {
  const NormRules rules = wordRules();
  PreparedRules prepared(rules);
  // A word of three letters needs 17 - 3 = 14 blanks to fill its column.
  const std::string pad14(14, ' ');
  struct Row {
    const char* name;
    types::W item;
    std::string line;   // the whole log line at level Full
    Opt normalForm;     // the item's normal form afterwards
    Opt countedManual;  // the count key's manual normalisation
    Opt countedRuleBased;
    bool counted = true;
  };
  // A manual form wins over the rules and stays as written. The note and level depend on how it
  // compares: equal to the original or to the rule-based form apart from case, it is Info; against
  // a different rule-based form, Warn. Counting uses lower-case texts, so "UND" is counted as
  // "und". The suffix rule runs once at the word's end, so nnnn becomes nnn and not n.
  const Row rows[] = {
      {"rule-based, no manual", word("Vnd"), "Full: 'Vnd'" + pad14 + " -> 'Und'" + pad14 + " \n",
       "Und", std::nullopt, "und"},
      {"nothing at all", word("Haus"), "Full: 'Haus'              -> 'unchanged'         \n",
       std::nullopt, std::nullopt, std::nullopt},
      {"rule-based only in case", word("und"),
       "Info: 'und'" + pad14 + " -> 'und'" + pad14 + " (pointless)\n", "und", std::nullopt, "und"},
      {"manual equals original", word("Haus", "HAUS"),
       "Info: 'Haus'              -> 'HAUS'              (manual, pointless)\n", "HAUS", "haus",
       std::nullopt},
      {"manual alone", word("Hauß", "Haus"),
       "Info: 'Hau\u00DF'              -> 'Haus'              (manual)\n", "Haus", "haus",
       std::nullopt},
      {"manual redundant", word("Vnd", "UND"),
       "Info: 'Vnd'" + pad14 + " -> 'UND'" + pad14 + " (manual, redundant)\n", "UND", "und", "und"},
      {"manual overrules", word("Vnd", "vnd"),
       "Warn: 'Vnd'" + pad14 + " -> 'vnd'" + pad14 + " (manual, overruling rule-based 'Und')\n",
       "vnd", "vnd", "und"},
      {"exempt keeps its manual form", word("Gott", "Got"),
       "Info: 'Gott'              || ''                  (explicitly not normalised)\n", "Got",
       std::nullopt, std::nullopt, false},
      {"capital entry exempts nothing", word("Herr"),
       "Full: 'Herr'              -> 'unchanged'         \n", std::nullopt, std::nullopt,
       std::nullopt},
      {"16 code points", word("abcdefghijklmnop"),
       "Full: 'abcdefghijklmnop'  -> 'unchanged'         \n", std::nullopt, std::nullopt,
       std::nullopt},
      {"17 code points", word("abcdefghijklmnopq"),
       "Full: 'abcdefghijklmnopq' -> 'unchanged'         \n", std::nullopt, std::nullopt,
       std::nullopt},
      {"17 code points with a rule", word("abcdefghijklmnnnn"),
       "Full: 'abcdefghijklmnnnn' -> 'abcdefghijklmnnn'  \n", "abcdefghijklmnnn", std::nullopt,
       "abcdefghijklmnnn"},
      {"18 code points", word("abcdefghijklmnopqr"),
       "Full: 'abcdefghijklmnopqr' -> 'unchanged'         \n", std::nullopt, std::nullopt,
       std::nullopt},
      {"empty original", word(""), "Full: ''                  -> 'unchanged'         \n",
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CapturedLog log(LogLevel::Full);
    // A new tally for each row keeps its counts to this one word, while the prepared rules are
    // shared by the rows.
    NormTally tally(prepared);
    WordNormaliser words(log.logger, tally);
    const types::W out = words.normaliseWord(row.item);
    // An exempt word records no count, so it must not add to the number that finish() returns,
    // even if it has a manual form.
    const bool normalised =
        row.counted && isNormalised(row.item.wreading, row.countedManual, row.countedRuleBased);
    EXPECT_EQ(words.finish(), normalised ? 1 : 0);
    EXPECT_EQ(log.text(), row.line);
    EXPECT_EQ(out.wnorm, row.normalForm);
    EXPECT_EQ(out.wreading, row.item.wreading);
    EXPECT_EQ(out.wtranscript, row.item.wtranscript);
    if (row.counted) {
      const std::vector<NormResultCounted> expected = {
          {utils::toLower(row.item.wreading), row.countedManual, row.countedRuleBased, 1}};
      EXPECT_EQ(tally.results().counted, expected);
    } else {
      EXPECT_TRUE(tally.results().counted.empty());
    }
  }
}

TEST(Normalise, LevelsFilterTheWordLines) {
  const NormRules rules = wordRules();
  PreparedRules prepared(rules);
  const std::vector<types::W> items = {word("Vnd"), word("und"), word("Vnd", "vnd"), word("gott")};
  struct Row {
    LogLevel level;
    std::size_t lines;
  };
  // The four words log at Full, Info, Warn and Info in turn. Info therefore shows three lines,
  // Warn one, and Step, which ranks above Warn, none.
  for (const Row row : {Row{LogLevel::Full, 4}, Row{LogLevel::Info, 3}, Row{LogLevel::Warn, 1},
                        Row{LogLevel::Step, 0}, Row{LogLevel::None, 0}}) {
    SCOPED_TRACE(utils::logLevelName(row.level));
    CapturedLog log(row.level);
    NormTally tally(prepared);
    WordNormaliser words(log.logger, tally);
    for (const types::W& item : items) (void)words.normaliseWord(item);
    (void)words.finish();
    const std::string text = log.text();
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), row.lines);
    // The keys are vnd with und, und with und, and vnd with the manual form vnd; "gott" is exempt
    // and leaves none.
    EXPECT_EQ(tally.results().counted.size(), 3u);  // logging never changes the counting
  }
}

/// Normalises random items of the forms one by one with and without the
/// memo, and in place as a batch, and expects the same log, counts, normal
/// forms and number of normalisations from all three, and the counts of a
/// count map made here word by word.
void expectMemoisedAndFreshAgree(const NormRules& rules, const std::vector<std::string>& forms) {
  PreparedRules prepared(rules);
  std::mt19937 random(4);
  std::vector<types::W> items;
  NormCounts counts;
  for (int i = 0; i < 400; ++i) {
    const std::string& form = forms[random() % forms.size()];
    // About a quarter of the items get a manual form, drawn from the same list so that redundant,
    // pointless and overruling ones all can occur.
    items.push_back(random() % 4 == 0 ? word(form, forms[random() % forms.size()]) : word(form));
    const std::string lower = utils::toLower(form);
    // Exempt words are kept in items, as they must still be logged, but are left out of the
    // expected counts.
    if (prepared.exempt(lower)) continue;
    const auto lowerOf = [](const Opt& text) { return text ? Opt(utils::toLower(*text)) : std::nullopt; };
    ++counts[{lower, lowerOf(items.back().wnorm), lowerOf(prepared.ruleBased(form))}];
  }
  // The prepared rules are shared, so the batch finds every form known.
  std::string logs[3];
  NormResults results[3];
  std::vector<types::W> outs[3];
  std::int64_t applied[3];
  for (int i = 0; i < 3; ++i) {
    CapturedLog log(LogLevel::Full);
    NormTally tally(prepared);
    // Run 0 uses the memo word by word, run 1 works without it, and run 2 uses it on a whole
    // batch. Each has its own tally and log, so the runs share nothing but the prepared rules.
    WordNormaliser words(log.logger, tally, i == 1 ? Memo::Off : Memo::On);
    if (i < 2) {
      for (const types::W& item : items) outs[i].push_back(words.normaliseWord(item));
    } else {
      // The batch writes into its items, so it works on a copy. The pointers point into outs[i],
      // which must not be resized while they are in use.
      outs[i] = items;
      std::vector<types::W*> batch;
      for (types::W& item : outs[i]) batch.push_back(&item);
      words.normaliseWords(batch);
    }
    applied[i] = words.finish("A");
    results[i] = tally.resultsWithWitnesses();
    logs[i] = log.text();
  }
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(logs[i], logs[0]);
    EXPECT_EQ(outs[i], outs[0]);
    EXPECT_EQ(applied[i], applied[0]);
    EXPECT_EQ(results[i], results[0]);
  }
  EXPECT_EQ(results[0].counted, countedResults(counts));
  // finish() counts different keys that are normalisations, not words: a form met fifty times adds
  // one.
  EXPECT_EQ(applied[0], std::count_if(counts.begin(), counts.end(), [](const auto& c) { return isNormalised(c.first); }));
  EXPECT_EQ(results[0].witnesses, std::vector<std::vector<std::string>>(counts.size(), {"A"}));
}

// The memo's items never move as it grows, an uncommitted place is offered
// again, and the texts they hold are freed with the list (the sanitiser's
// leak check).
TEST(Normalise, StableListKeepsItsItemsInPlace) {
  detail::StableList<std::string> texts;
  std::vector<const std::string*> places;
  for (int i = 0; i < 1000; ++i) {
    std::string& next = texts.next();
    // A second next() without commit() must return the same place; only commit() moves the list
    // on.
    EXPECT_EQ(&texts.next(), &next);
    // Forty letters exceed the small-string buffers of the common standard libraries, so each text
    // owns heap memory that the leak check can see.
    next = std::string(40, 'a') + std::to_string(i);
    texts.commit();
    places.push_back(&next);
  }
  ASSERT_EQ(texts.size(), 1000U);
  for (std::uint32_t i = 0; i < 1000; ++i) {
    EXPECT_EQ(&texts[i], places[i]);
    EXPECT_EQ(texts[i], std::string(40, 'a') + std::to_string(i));
  }
  detail::StableList<detail::Form> forms;
  for (int i = 0; i < 200; ++i) {
    // Storage handed out for a Form must meet its alignment at each place, not just at the first.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&forms.next()) % alignof(detail::Form), 0U);
    forms.commit();
  }
}

TEST(Normalise, MemoisedAndFreshNormalisationAgree) {
  NormRules rules = wordRules();
  rules.alphabet = {{"\u017F", "s"}, {"y", "i"}};
  rules.anywhere = {{"th", rule("t", {"thal"})}};
  rules.prefix = {{"vn", rule("un")}};
  // The forms reach each rule class: "ſeyn" the alphabet, "Thor" the infix rule, "thal" its
  // exception, "Vnd" the table, "Gott" the exemption. "vnnd" takes two stages, to "unnd" by the
  // prefix and to "unnt" by the suffix.
  expectMemoisedAndFreshAgree(rules, {"Vnd", "vnd", "VND", "Gott", "thal", "Thor", "ſeyn", "Haus", "vnnd", "",
                                      "GROß", "Stadt"});
}

// Without rules the memo does not run the classes: the words whose case
// transfer changes them still get their forms, and exempt words stay.
TEST(Normalise, WithoutRulesTheFormsAreThoseOfTheEmptyClasses) {
  NormRules rules;
  rules.unchanged = {"gott"};
  // These letters have uneven case mappings: some become two letters in capitals, as ß does, and ǅ
  // is a title-case letter with separate small and capital forms. They are where re-casing alone
  // can change a word.
  expectMemoisedAndFreshAgree(rules, {"Vnd", "vnd", "VND", "Gott", "GROß", "groß", "Groß", "ſEYN", "SſX", "ﬁN",
                                      "ǅem", "ǅ", "İst", "İ", "ΑΣ", "ŉA", "", "Straße", "STRAßE", "ÄRGER"});
  // Every code point that case mapping changes, alone and in the four case
  // classes; the others pass every step unchanged. No cased letter stands
  // beyond the first two planes.
  PreparedRules prepared(rules);
  for (char32_t c = 0x80; c < 0x20000; ++c) {
    // Surrogates are not characters and have no valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string cp = utils::fromCodePoint(c);
    if (utils::toLower(c) == cp && utils::toUpper(c) == cp) continue;
    // The code point stands alone, as the first letter before a small one, after a capital inside
    // a mixed word, and at the end of a word in capitals.
    for (const std::string& form : {cp, cp + "a", "A" + cp + "a", "AB" + cp}) {
      const std::string lower = utils::toLower(form);
      const std::optional<std::string> fresh = prepared.ruleBased(form);
      // Failures are added by hand so that the loop goes on to the next form. The cast is needed
      // because C++20 deletes the output of char32_t to a narrow stream.
      if (prepared.knownRuleBased(form, lower) != fresh) ADD_FAILURE() << "U+" << std::hex << std::uint32_t(c);
    }
  }
}

using input::ParsedStructs;

ParsedStructs parse(std::string_view text) {
  input::ParseOptions options;
  options.poNormFlag = true;
  auto parsed = input::parseTranscription(options, text);
  // A parse error marks the test as failed but does not end it; the caller goes on with empty
  // content.
  if (!parsed.ok()) ADD_FAILURE() << parsed.error();
  return parsed.ok() ? std::move(parsed).value() : ParsedStructs{};
}

types::Image<ParsedStructs> image(std::string witness,
                                  std::vector<types::ImageSection<ParsedStructs>> sections) {
  return types::mkImage<ParsedStructs>("D1", std::move(witness), std::move(sections));
}

std::vector<std::optional<std::string>> normalForms(const ParsedStructs& content) {
  std::vector<std::optional<std::string>> out;
  types::walkStructs(content, [&out](const input::ParsedStruct& s) {
    // A range holds no word of its own, so the walk goes into it, and tok() is used only for what
    // is not a range. Tokens such as the comma have no word and add no entry, while a word without
    // a normal form adds an empty one.
    if (s.range() != nullptr) return types::Walk::Descend;
    if (const types::W* w = s.tok()->word()) out.push_back(w->wnorm);
    return types::Walk::Next;
  });
  return out;
}

// Normal forms are written only into words of content that may be changed:
// a transcription's words can be collected for writing, the model's for reading.
template <class Content, class Word>
concept CollectsWordsInto = requires(Content& content, std::vector<Word*>& words) {
  detail::collectWords(content, words, [] {});
};
static_assert(CollectsWordsInto<ParsedStructs, types::W>);
static_assert(CollectsWordsInto<ParsedStructs, const types::W>);
static_assert(CollectsWordsInto<const ParsedStructs, const types::W>);
// For this to be false and not a compile error, collectWords must refuse the pairing in its
// signature or constraints; an error inside its body would stop the build.
static_assert(!CollectsWordsInto<const ParsedStructs, types::W>);

TEST(Normalise, TranscriptionsAreNormalisedInTextOrderBetweenTheirFrameLines) {
  const NormRules rules = wordRules();
  PreparedRules prepared(rules);
  NormTally tally(prepared);
  CapturedLog log(LogLevel::Step);
  std::vector<types::StandoffRd<ParsedStructs>> readings;
  readings.push_back({"m-1-1", "a", "m-1-2", "b", parse("vnd")});
  readings.push_back({"m-1-3", "c", "m-1-3", "c", parse("Haus Vnd")});
  const auto first =
      normaliseTranscription(
          log.logger, tally,
          image("A", {types::mkImageSection(
                          "s1", types::complete(parse("Vnd, <hi>vnd</hi> [+ Vnd] [-vnd] gott"))),
                      types::mkImageSection("s2", types::fragment(std::move(readings)))}))
          .value();
  // Words inside the highlighting and the bracketed ranges are reached as well, in text order.
  // "gott" is exempt and stays without a form.
  EXPECT_EQ(normalForms(std::get<0>(first.trTranscript[0].trContent.content)),
            (std::vector<Opt>{"Und", "und", "Und", "und", std::nullopt}));
  const auto& fragment = std::get<1>(first.trTranscript[1].trContent.content);
  ASSERT_EQ(fragment.size(), 2u);
  EXPECT_EQ(fragment[0].stRdFrom, "m-1-1");
  EXPECT_EQ(normalForms(fragment[1].stRdValue), (std::vector<Opt>{std::nullopt, "Und"}));
  EXPECT_EQ(log.text(),
            "Step: ===== STARTING: normalise A =====\n"
            "Step: Applied 1 different normalisations.\n"
            "Step: ===== FINISHED: normalise A =====\n");
  // vnd is counted four times in the first section and once in each reading of the second, which
  // makes six. "Haus" is counted too but has no normal form, so the log speaks of one different
  // normalisation.
  EXPECT_EQ(tally.results().counted, (std::vector<NormResultCounted>{{"haus", std::nullopt, std::nullopt, 1},
                                                                    {"vnd", std::nullopt, "und", 6}}));

  // A second image counts a key again when it records it too; an empty witness
  // identifier leaves the trailing blank of the step name.
  CapturedLog second(LogLevel::Step);
  (void)normaliseTranscription(
      second.logger, tally, image("", {types::mkImageSection("s1", types::complete(parse("VND [=Und] Haus vnd")))}));
  // The two are vnd by rule alone, already known from the first image but counted anew for this
  // run, and vnd with the manual form from [=Und].
  EXPECT_EQ(second.text(),
            "Step: ===== STARTING: normalise  =====\n"
            "Step: Applied 2 different normalisations.\n"
            "Step: ===== FINISHED: normalise  =====\n");
  CapturedLog empty(LogLevel::Step);
  (void)normaliseTranscription(empty.logger, tally, image("B", {}));
  EXPECT_EQ(empty.text(),
            "Step: ===== STARTING: normalise B =====\n"
            "Step: Applied 0 different normalisations.\n"
            "Step: ===== FINISHED: normalise B =====\n");
  // Each result names the witnesses whose words recorded it, in their order.
  const NormResults results = tally.resultsWithWitnesses();
  // Counts add up over the images: haus 1 + 1 and vnd by rule 6 + 1. The key without a manual form
  // sorts first, as an empty optional is less than a filled one. Image B had no words and so is
  // named by no result.
  EXPECT_EQ(results.counted, (std::vector<NormResultCounted>{{"haus", std::nullopt, std::nullopt, 2},
                                                              {"vnd", std::nullopt, "und", 7},
                                                              {"vnd", "und", "und", 1}}));
  EXPECT_EQ(results.witnesses, (std::vector<std::vector<std::string>>{{"A", ""}, {"A", ""}, {""}}));
  // results() gives the same counts but leaves the witness lists empty.
  EXPECT_EQ(tally.results(), (NormResults{results.counted, {}}));
}

// Words are looked up chunk by chunk; ranges that cross a chunk's end and
// the chunks' joins change no form and no count.
TEST(Normalise, LongTranscriptionsAreNormalisedLikeShortOnes) {
  const NormRules rules = wordRules();
  PreparedRules prepared(rules);
  NormTally tally(prepared);
  CapturedLog log(LogLevel::Step);
  constexpr std::size_t units = 1'501;  // 7 505 words: several chunks, a ragged last one
  std::string text;
  std::vector<Opt> expected;
  for (std::size_t i = 0; i < units; ++i) {
    // Each unit has five words, two of them inside one range, so with thousands of words chunk
    // ends can fall within a range.
    text += "Vnd, <hi>vnd Haus</hi> [+ Vnd] gott ";
    expected.insert(expected.end(), {"Und", "und", std::nullopt, "Und", std::nullopt});
  }
  const auto normalised =
      normaliseTranscription(log.logger, tally, image("A", {types::mkImageSection("s1", types::complete(parse(text)))}));
  ASSERT_TRUE(normalised.isSuccess());
  EXPECT_EQ(normalForms(std::get<0>(normalised.value().trTranscript[0].trContent.content)), expected);
  // Each unit adds one haus and three vnd, 1501 and 4503 in total; the exempt "gott" adds nothing.
  EXPECT_EQ(tally.results().counted,
            (std::vector<NormResultCounted>{{"haus", std::nullopt, std::nullopt, std::int64_t(units)},
                                            {"vnd", std::nullopt, "und", std::int64_t(3 * units)}}));
}

TEST(Normalise, RulesThatExpandWithoutEndFailTheTranscriptionAndTheModel) {
  NormRules rules;
  rules.anywhere = triplingRules();
  PreparedRules prepared(rules);
  NormTally tally(prepared);
  CapturedLog log(LogLevel::Step);
  const auto failed = normaliseTranscription(
      log.logger, tally, image("A", {types::mkImageSection("s1", types::complete(parse("a l")))}));
  EXPECT_EQ(failed, (utils::Outcome<types::Image<ParsedStructs>>(utils::Failure{{expansionMessage}, {}})));
  // A failed run logs its message in place of the count and writes no FINISHED line.
  EXPECT_EQ(log.text(), "Step: ===== STARTING: normalise A =====\nFail: " + expansionMessage + "\n");
  // Rules prepared once fail every run that meets the word; the next run on
  // the same tally starts as usual.
  for (const char* witness : {"B", "C"}) {
    SCOPED_TRACE(witness);
    EXPECT_TRUE(normaliseTranscription(log.logger, tally,
                                       image(witness, {types::mkImageSection("s1", types::complete(parse("l")))}))
                    .isFailure());
  }
  // The forms that failed leave no trace in the forms met: a later run with
  // new forms counts and normalises them as usual.
  NormTally later(prepared);
  // Under the tripling rules c gives bbb and then 9 letters a, and d gives 3^3 = 27, all far below
  // the bound. "a" has no rule, so its two uses are counted without a form.
  const auto normalised = normaliseTranscription(
      log.logger, later, image("D", {types::mkImageSection("s1", types::complete(parse("a c a d")))}));
  ASSERT_TRUE(normalised.isSuccess());
  EXPECT_EQ(normalForms(std::get<0>(normalised.value().trTranscript[0].trContent.content)),
            (std::vector<Opt>{std::nullopt, "aaaaaaaaa", std::nullopt, std::string(27, 'a')}));
  EXPECT_EQ(later.results().counted,
            (std::vector<NormResultCounted>{{"a", std::nullopt, std::nullopt, 2},
                                            {"c", std::nullopt, "aaaaaaaaa", 1},
                                            {"d", std::nullopt, std::string(27, 'a'), 1}}));

  CapturedLog modelLog(LogLevel::Fail);
  const types::Model<ParsedStructs> model{"Division", "d1", std::nullopt, {{"S", "s1", parse("a l")}}};
  // validateEdition takes the plain rules, not the prepared ones, and must return the same single
  // message as the transcription did.
  EXPECT_EQ(validateEdition(modelLog.logger, rules, model), (utils::Outcome<utils::Unit>(utils::Failure{{expansionMessage}, {}})));
  EXPECT_EQ(modelLog.text(), "Fail: " + expansionMessage + "\n");
}

}  // namespace
}  // namespace fendo::norms
