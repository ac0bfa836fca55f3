// The normalisation rule set of a division: its seven rule classes, union,
// stage views, the rules file decoder and the primitives that apply one rule
// to one word.
#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "utils/Json.h"

namespace fendo::norms {

/// Texts in code-point order (byte order of UTF-8), a text before every
/// longer text that begins with it.
using TextSet = std::set<std::string>;
/// A plain replacement table: pattern (or whole word form) to replacement.
using TextMap = std::map<std::string, std::string>;

/// One rewriting rule; its pattern is the key it is filed under.
struct Rule {
  std::string normal;
  TextSet except;

  friend bool operator==(const Rule&, const Rule&) = default;
};

/// A rule class: pattern to rule, ascending by pattern.
using RuleMap = std::map<std::string, Rule>;

/// The rule set. The stepwise normalisation applies alphabet, assimilation,
/// anywhere, prefix and suffix in this order; wholeWord and unchanged stand
/// outside the stages. The default value is the empty rule set, which stands
/// for "no rules".
struct NormRules {
  TextMap alphabet{};
  TextMap assimilation{};
  RuleMap anywhere{};
  RuleMap prefix{};
  RuleMap suffix{};
  TextMap wholeWord{};
  TextSet unchanged{};

  /// Field by field in declaration order.
  friend bool operator==(const NormRules&, const NormRules&) = default;
};

/// Every pattern of either operand; on a pattern in both, the left entry
/// whole (a rule's exception words are never merged). `unchanged` is the set union.
[[nodiscard]] NormRules unite(const NormRules& left, const NormRules& right);
/// The union from first to last: the earliest entry of a pattern wins; no
/// rule sets give the empty one.
[[nodiscard]] NormRules uniteAll(std::span<const NormRules> ruleSets);

/// Every replacement as a rule without exception words, patterns unchanged.
[[nodiscard]] RuleMap withExceptions(const TextMap& table);

// Stage views: the rule classes applied after a stage, united; on a pattern
// in several classes the class applied first wins.
/// assimilation (as rules), anywhere, prefix, suffix.
[[nodiscard]] RuleMap afterAlphabet(const NormRules& rules);
/// anywhere, prefix, suffix.
[[nodiscard]] RuleMap afterAssimilation(const NormRules& rules);
/// prefix, suffix.
[[nodiscard]] RuleMap afterAnywhere(const NormRules& rules);

// The primitives. Each takes the word by value and hands it back untouched
// (moved, never copied) when the rule does not change it, so a caller can run
// a whole class over one word: `word = replaceInfix(p, rule, std::move(word));`.
// A rule with an empty pattern changes no word, and empty exception words
// are ignored: neither can match anything meaningful, and an empty pattern
// would otherwise match at every position.

/// The pattern at the start of the word becomes `normal`, once, unless an
/// exception word begins the word.
[[nodiscard]] std::string replacePrefix(std::string_view pattern, const Rule& rule,
                                        std::string word);
/// The pattern at the end of the word becomes `normal`, once, unless an
/// exception word ends the word.
[[nodiscard]] std::string replaceSuffix(std::string_view pattern, const Rule& rule,
                                        std::string word);
/// Every occurrence of the pattern, left to right without overlap and without
/// searching the inserted text again, becomes `normal`, except where it
/// overlaps an occurrence of an exception word. Exception words are cut out
/// smallest first, so an occurrence of a larger one that a smaller one cuts
/// apart protects nothing.
[[nodiscard]] std::string replaceInfix(std::string_view pattern, const Rule& rule,
                                       std::string word);

/// Whether an exception word of the rule begins the word (replacePrefix then
/// leaves it alone); empty exception words are ignored.
[[nodiscard]] bool exceptedAtStart(const Rule& rule, std::string_view word);
/// Whether an exception word of the rule ends the word (replaceSuffix then
/// leaves it alone); empty exception words are ignored.
[[nodiscard]] bool exceptedAtEnd(const Rule& rule, std::string_view word);

/// Whether replaceInfix would replace anything: the pattern occurs in the
/// word outside every stretch that the exception words protect. The empty
/// pattern occurs everywhere.
[[nodiscard]] bool occursUnprotected(std::string_view pattern, const Rule& rule,
                                     std::string_view word);

// The rules file: one object with the seven keys, read as YAML or JSON.

/// The context of the rule set's own decoding failures.
inline constexpr std::string_view normRulesTypeName = "Fendo.Norms.NormRules.NormRules(NormRules)";

/// A list of texts as a set: "[]" names a value that is no list, "Text" an
/// element that is no text.
[[nodiscard]] TextSet decodeTextSet(const utils::JsonCursor& cursor);

/// The whole rules file. The keys are decoded in field order and the members
/// of each class in ascending order, stopping at the first failure. A rule
/// entry is a text (the normal form) or an object with "normal" and an
/// optional "except" list; any other kind of entry fails with "parsing Rule
/// failed, expected String or Object, but encountered <kind>". Empty patterns
/// of the five rule-applying classes and empty exception words are refused,
/// naming the class and the pattern.
[[nodiscard]] NormRules decodeNormRules(const utils::JsonCursor& cursor);

// Text forms: "Rule {normal = ..., except = fromList [...]}" and
// "NormRules {alphabet = ..., ..., unchanged = ...}", parenthesised from precedence 11.
void showsPrec(std::string& out, int prec, const Rule& rule);
void showsPrec(std::string& out, int prec, const NormRules& rules);

}  // namespace fendo::norms
