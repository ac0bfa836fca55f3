// Checks of a normalisation rule set before it is used: rules whose normal
// form creates a pattern of their own class (the rule set fails), rules that
// an earlier-applied rule shadows and rules that a more general rule implies
// (warnings); and the reading of the rules file with these checks.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norms/NormRules.h"
#include "norms/PatternIndex.h"
#include "utils/Logging.h"
#include "utils/Outcome.h"
#include "utils/Result.h"

namespace fendo::norms {

/// A rule with the pattern it is filed under.
struct RuleEntry {
  std::string pattern;
  Rule rule;

  friend bool operator==(const RuleEntry&, const RuleEntry&) = default;
};

/// A finding about two rules: the reported one (shadowed or implied) and the
/// one that shadows or implies it.
struct RulePair {
  RuleEntry rule;
  RuleEntry by;

  friend bool operator==(const RulePair&, const RulePair&) = default;
};

/// Pattern to the normal form of its rule and the patterns that normal form
/// creates, in ascending order.
using CreatedPatterns = std::map<std::string, std::pair<std::string, std::vector<std::string>>>;

// Exception words count as the primitives use them: a rule covers a text only
// where it would actually fire on it.

/// Whether the rule filed under `pattern` would act on `text`: for a prefix
/// (suffix) rule the text begins (ends) with the pattern and with none of the
/// exception words; for an anywhere rule the pattern occurs outside the
/// stretches its exception words protect.
[[nodiscard]] bool coveredByOn(MatchTest test, std::string_view pattern, const Rule& rule,
                               std::string_view text);

/// Whether a word that begins (test Prefix) or ends (Suffix) with `tested`
/// can begin or end with an exception word of the rule: one of the two texts
/// begins (ends) the other. The rule filed under a pattern at that end then
/// leaves some of those words alone.
[[nodiscard]] bool exceptionMeetsAtEnd(MatchTest test, const Rule& rule, std::string_view tested);

/// The words in which an exception word of the rule stands across an end of
/// `tested`, overlapping it and agreeing with it there, on a side where
/// `place` lets a word go on (after the text for Prefix, before it for
/// Suffix, either for Infix): the tested text with the parts of the
/// exception word beyond it, one word per such placement.
[[nodiscard]] std::vector<std::string> wordsAcross(MatchTest place, const Rule& rule,
                                                   std::string_view tested);

/// For every rule of the class, the patterns of the class (itself included)
/// that cover its normal form; rules that create nothing keep an empty list.
[[nodiscard]] CreatedPatterns createdPatterns(MatchTest test, const RuleMap& rules);

/// The rules of alphabet, assimilation, anywhere, prefix and suffix that
/// create a pattern of their own class. A pattern with findings in several
/// classes keeps those of the class applied first.
[[nodiscard]] CreatedPatterns findCreatedPatterns(const NormRules& rules);

/// Rules of a later-applied class whose pattern contains the pattern of an
/// alphabet, assimilation or anywhere rule that would fire on it: the
/// alphabet check first, then assimilation, then anywhere; within a check by
/// the shadowing pattern, then by the shadowed one.
[[nodiscard]] std::vector<RulePair> filterShadowedRules(const NormRules& rules);

/// Rules that a more general rule of their own or an earlier-applied class
/// implies: the general rule turns the pattern into exactly the rule's
/// normal form. Eight stages (alphabet, assimilation and anywhere each within
/// themselves and against the later classes, then prefix and suffix each
/// within themselves); within a stage by implied pattern, then by general one.
/// A general rule whose exception words let the tested rule act in some word
/// (an exception word at the tested pattern's end, or across an end of it)
/// implies nothing there.
[[nodiscard]] std::vector<RulePair> filterRedundantRules(const NormRules& rules);

/// The running-text alphabet of a division: every word that the rules meet
/// is made of its characters.
struct WordAlphabet {
  /// The custom running-text characters, white space removed; nothing for
  /// the default alphabet, the Unicode letters and numbers.
  std::optional<std::u32string> custom;
};

/// Whether a word of the default alphabet, lower-cased, can hold `cp`.
[[nodiscard]] bool isDefaultWordCharacter(char32_t cp);

/// One warning per entry that can never match because it holds a character
/// that lower-casing changes, in field order, each class by key: a pattern
/// of a stage class or an exception word whose capital no rule applied
/// before it within its class can write (every class starts from the word
/// lower-cased), a wholeWord key, an unchanged word form. Nothing is
/// lower-cased for the user: a capital that an earlier rule writes can match.
/// Likewise, after that warning, one per entry that holds a character which
/// lower-casing keeps and which no word of `alphabet`, lower-cased, holds
/// and no rule applied before it writes (a class meets what the classes
/// before it wrote, lower-cased; wholeWord what the alphabet class wrote;
/// unchanged only the word): the first such character is named.
[[nodiscard]] utils::Messages neverMatchingEntries(const NormRules& rules,
                                                   const WordAlphabet& alphabet);

/// Failure with one text when a rule creates a pattern; otherwise the rule
/// set, with a shadowing and a redundancy warning when there are findings.
[[nodiscard]] utils::Outcome<NormRules> validateNormRules(NormRules rules);

/// The division's rules, read from `path` and validated inside the step
/// frame "read normalisation rules". Never fails: a file that cannot be read
/// (warning: the reader's text) or a rule set that fails validation
/// (warning: the failure text) gives the empty rule set; entries that never
/// match and shadowed and redundant rules warn, in this order, and keep the
/// rules.
[[nodiscard]] utils::Outcome<NormRules> readNormRulesFromJson(utils::Logger& log,
                                                              const std::string& path,
                                                              const WordAlphabet& alphabet);
/// The same for the file at `path` as already read (utils::readInputFile):
/// what is decoded is exactly `content`, and messages name `path`.
[[nodiscard]] utils::Outcome<NormRules> readNormRulesFromJson(
    utils::Logger& log, const std::string& path, const utils::Result<std::string>& content,
    const WordAlphabet& alphabet);

}  // namespace fendo::norms
