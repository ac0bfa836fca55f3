// The normalisation rule set: union, stage views, the replacement
// primitives and the rules file decoder.
#include "norms/NormRules.h"

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "utils/Show.h"
#include "utils/Text.h"

namespace fendo::norms {

using utils::JsonCursor;
using utils::JsonKind;
using utils::JsonObjectCursor;

namespace {

/// Every key of either map; the left entry on a key of both.
template <typename Map>
Map uniteMaps(const Map& left, const Map& right) {
  Map result = left;
  // With left {v: u} and right {v: f, y: i} the result is {v: u, y: i}. The same code unites sets,
  // where an entry is the text itself.
  for (const auto& entry : right) result.insert(entry);  // never replaces a left entry
  return result;
}

/// A stretch [begin, end) of a word.
struct Stretch {
  // Both ends are byte offsets into the whole word, not into another stretch.
  std::size_t begin;
  std::size_t end;
};

/// Cuts the occurrences of the exception words out of the word, smallest word
/// first, and leaves in `open` the non-empty stretches between them in order.
/// False when no exception word occurs (the whole word is then open). Works
/// level by level instead of recursing, so no number of exception words can
/// exhaust the stack.
bool cutOutExceptions(std::string_view word, const TextSet& except, std::vector<Stretch>& open) {
  open.assign(1, Stretch{0, word.size()});
  std::vector<Stretch> next;
  bool cut = false;
  for (const std::string& e : except) {
    // An empty exception word has to be skipped: it would match without moving `from` forward, and
    // the loop below would not end.
    if (e.empty() || e.size() > word.size() || word.find(e) == std::string_view::npos) continue;
    next.clear();
    for (const Stretch& stretch : open) {
      // The view is cut at the end but not at the beginning, so that the positions found remain
      // offsets into the word. An occurrence reaching past the stretch's end is not found.
      const std::string_view upToEnd = word.substr(0, stretch.end);
      std::size_t from = stretch.begin;
      for (std::size_t at = upToEnd.find(e, from); at != std::string_view::npos;
           at = upToEnd.find(e, from)) {
        if (at > from) next.push_back({from, at});
        from = at + e.size();
        // Set here and not at the search above, because an occurrence in the word may overlap a
        // part already cut out. In "abcd" with the exceptions "ab" and "bc", "ab" goes first and
        // leaves [2, 4), where "bc" no longer occurs, so "c" stays open.
        cut = true;
      }
      if (stretch.end > from) next.push_back({from, stretch.end});
    }
    open.swap(next);
  }
  // True can come with an empty `open`: cutting "ab" out of "abab" leaves nothing unprotected.
  return cut;
}

/// Appends `text` with every occurrence of `pattern` (non-empty) replaced.
void appendReplaced(std::string& out, std::string_view text, std::string_view pattern,
                    std::string_view normal) {
  std::size_t from = 0;
  for (std::size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, from)) {
    out.append(text, from, at - from);
    out += normal;
    // The search goes on behind the match in the source text, so inserted text is not searched
    // again: "aa" to "a" turns "aaaa" into "aa".
    from = at + pattern.size();
  }
  out.append(text, from);
}

// ---------------------------------------------------------------------------
// Decoding

constexpr std::string_view mapContext = "Map ~Text";

/// An empty pattern would match at every position of every word.
void refuseEmptyPattern(const JsonCursor& entry, std::string_view pattern,
                        std::string_view className) {
  if (pattern.empty()) entry.fail("empty pattern in class " + utils::showText(className));
}

/// A class of plain replacements; `patterns`: its keys are patterns that the
/// normalisation searches for, so none may be empty.
TextMap decodeTextMap(const JsonCursor& cursor, std::string_view className, bool patterns) {
  const JsonObjectCursor object = cursor.asObject(mapContext);
  TextMap result;
  for (const auto& [key, value] : object.members()) {
    const JsonCursor entry = cursor.child(key, value);
    if (patterns) refuseEmptyPattern(entry, key, className);
    // The end hint merely speeds up insertion when the keys arrive in ascending order; another
    // order gives the same map.
    result.emplace_hint(result.end(), key, utils::decodeText(entry));
  }
  return result;
}

TextSet decodeExceptions(const JsonCursor& cursor, std::string_view className,
                         std::string_view pattern) {
  const utils::JsonValue::Array& items = cursor.asArray("[]");
  TextSet except;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const JsonCursor item = cursor.child(i, items[i]);
    std::string word = utils::decodeText(item);
    if (word.empty()) {
      // The empty text would protect every word, or every position of it.
      item.fail("empty exception word in the rule for " + utils::showText(pattern) + " in class " +
                utils::showText(className));
    }
    except.insert(std::move(word));
  }
  return except;
}

Rule decodeRuleEntry(const JsonCursor& entry, std::string_view className,
                     std::string_view pattern) {
  switch (entry.kind()) {
    case JsonKind::String:
      // A bare string is the short form of a rule without exceptions, equal to an object that has
      // "normal" and no "except".
      return Rule{entry.value().asString(), {}};
    case JsonKind::Object: {
      const JsonObjectCursor object = entry.asObject("Rule");
      std::string normal = object.required("normal", utils::decodeText);
      TextSet except;
      if (const auto list = object.optionalMember("except")) {
        except = decodeExceptions(*list, className, pattern);
      }
      return Rule{std::move(normal), std::move(except)};
    }
    default:
      // This branch yields no Rule, so it relies on failKind not returning.
      entry.failKind("String or Object", "Rule");
  }
}

RuleMap decodeRuleMap(const JsonCursor& cursor, std::string_view className) {
  const JsonObjectCursor object = cursor.asObject(mapContext);
  RuleMap result;
  for (const auto& [key, value] : object.members()) {
    const JsonCursor entry = cursor.child(key, value);
    // Checked before the value is decoded, so an empty key is reported ahead of an error in its
    // rule.
    refuseEmptyPattern(entry, key, className);
    result.emplace_hint(result.end(), key, decodeRuleEntry(entry, className, key));
  }
  return result;
}

}  // namespace

// The left set wins class by class: a pattern in the left prefix rules does not displace the same
// pattern in the right suffix rules. A class added to NormRules needs its line here, or it is lost
// in every union.
NormRules unite(const NormRules& left, const NormRules& right) {
  NormRules result;
  result.alphabet = uniteMaps(left.alphabet, right.alphabet);
  result.assimilation = uniteMaps(left.assimilation, right.assimilation);
  result.anywhere = uniteMaps(left.anywhere, right.anywhere);
  result.prefix = uniteMaps(left.prefix, right.prefix);
  result.suffix = uniteMaps(left.suffix, right.suffix);
  result.wholeWord = uniteMaps(left.wholeWord, right.wholeWord);
  result.unchanged = uniteMaps(left.unchanged, right.unchanged);
  return result;
}

NormRules uniteAll(std::span<const NormRules> ruleSets) {
  NormRules result;
  // The accumulated rules stand on the left, so the earliest set holding a key decides it; no sets
  // at all give the empty rules.
  for (const NormRules& rules : ruleSets) result = unite(result, rules);
  return result;
}

// Gives plain replacements the value type of a RuleMap, so that afterAlphabet can unite them with
// the classes that have exceptions.
RuleMap withExceptions(const TextMap& table) {
  RuleMap rules;
  for (const auto& [pattern, normal] : table) {
    rules.emplace_hint(rules.end(), pattern, Rule{normal, {}});
  }
  return rules;
}

RuleMap afterAnywhere(const NormRules& rules) {
  // A pattern in both classes keeps its prefix rule, exceptions included; the suffix rule's
  // exceptions are not merged in.
  return uniteMaps(rules.prefix, rules.suffix);
}

RuleMap afterAssimilation(const NormRules& rules) {
  return uniteMaps(rules.anywhere, afterAnywhere(rules));
}

RuleMap afterAlphabet(const NormRules& rules) {
  // Together with the two views above, this gives the precedence assimilation, anywhere, prefix,
  // suffix. A pattern in both assimilation and anywhere therefore comes out without exceptions.
  return uniteMaps(withExceptions(rules.assimilation), afterAssimilation(rules));
}

bool exceptedAtStart(const Rule& rule, std::string_view word) {
  for (const std::string& e : rule.except) {
    // Every word starts with the empty text, so an empty exception would switch the rule off.
    // Decoding refuses one, but a Rule can also be built directly.
    if (!e.empty() && word.starts_with(e)) return true;
  }
  return false;
}

bool exceptedAtEnd(const Rule& rule, std::string_view word) {
  for (const std::string& e : rule.except) {
    if (!e.empty() && word.ends_with(e)) return true;
  }
  return false;
}

std::string replacePrefix(std::string_view pattern, const Rule& rule, std::string word) {
  // The exceptions are tested on the word as it came in, before anything is replaced. For the
  // prefix "v" to "u" with the exception "von", "vonn" stays and "vnd" becomes "und".
  if (pattern.empty() || !word.starts_with(pattern) || exceptedAtStart(rule, word)) {
    return word;
  }
  word.replace(0, pattern.size(), rule.normal);
  return word;
}

std::string replaceSuffix(std::string_view pattern, const Rule& rule, std::string word) {
  if (pattern.empty() || !word.ends_with(pattern) || exceptedAtEnd(rule, word)) {
    return word;
  }
  // The ends_with test above keeps the subtraction from wrapping. For "yn" to "in", "seyn" is
  // replaced from position 2 and gives "sein".
  word.replace(word.size() - pattern.size(), pattern.size(), rule.normal);
  return word;
}

std::string replaceInfix(std::string_view pattern, const Rule& rule, std::string word) {
  if (pattern.empty() || word.find(pattern) == std::string::npos) return word;
  std::vector<Stretch> open;
  if (rule.except.empty() || !cutOutExceptions(word, rule.except, open)) {
    // Without exceptions the call is short-circuited and `open` is still empty, so the whole word
    // must be entered here; otherwise nothing would be replaced.
    open.assign(1, Stretch{0, word.size()});
  }
  // A view into `word`, which must stay unchanged until `out` is complete.
  const std::string_view text = word;
  std::string out;
  out.reserve(word.size() + rule.normal.size());
  std::size_t done = 0;
  // Example: "vndvon" with "v" to "u" and the exception "von" has the open stretch [0, 3). It adds
  // "und", `done` becomes 3, and the append after the loop adds the protected "von", giving
  // "undvon".
  for (const Stretch& stretch : open) {
    out.append(text, done, stretch.begin - done);  // a protected stretch, as it stands
    appendReplaced(out, text.substr(stretch.begin, stretch.end - stretch.begin), pattern,
                   rule.normal);
    done = stretch.end;
  }
  // If the exceptions cover the whole word, the loop does not run, `done` is still 0 and the word
  // is copied unchanged.
  out.append(text, done);
  return out;
}

bool occursUnprotected(std::string_view pattern, const Rule& rule, std::string_view word) {
  if (pattern.empty()) return true;
  if (word.find(pattern) == std::string_view::npos) return false;
  std::vector<Stretch> open;
  // The pattern is known to occur by now, so with no exception word cut out that occurrence is
  // unprotected.
  if (rule.except.empty() || !cutOutExceptions(word, rule.except, open)) return true;
  for (const Stretch& stretch : open) {
    // An occurrence must lie wholly within one stretch: for "nd" in "vnd" with the exception "vn",
    // only "d" is open and the answer is false. replaceInfix draws the same boundary.
    if (word.substr(stretch.begin, stretch.end - stretch.begin).find(pattern) !=
        std::string_view::npos) {
      return true;
    }
  }
  return false;
}

TextSet decodeTextSet(const JsonCursor& cursor) {
  std::vector<std::string> texts = utils::decodeTextList(cursor);
  // Building the set drops repeated texts and the order of the list.
  return TextSet(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
}

NormRules decodeNormRules(const JsonCursor& cursor) {
  const JsonObjectCursor object = cursor.asObject(normRulesTypeName);
  // One statement per key: the keys are looked up, and fail, in field order.
  const auto member = [&object](std::string_view key) {
    return object.requiredMember(key, normRulesTypeName);
  };
  NormRules rules;
  rules.alphabet = decodeTextMap(member("alphabet"), "alphabet", true);
  rules.assimilation = decodeTextMap(member("assimilation"), "assimilation", true);
  rules.anywhere = decodeRuleMap(member("anywhere"), "anywhere");
  rules.prefix = decodeRuleMap(member("prefix"), "prefix");
  rules.suffix = decodeRuleMap(member("suffix"), "suffix");
  // These keys are not refused when empty, unlike the pattern keys of the classes above.
  rules.wholeWord = decodeTextMap(member("wholeWord"), "wholeWord", false);
  rules.unchanged = decodeTextSet(member("unchanged"));
  return rules;
}

void showsPrec(std::string& out, int prec, const Rule& rule) {
  utils::RecordForm(out, prec, "Rule").field("normal", rule.normal).field("except", rule.except);
}

void showsPrec(std::string& out, int prec, const NormRules& rules) {
  // The fields follow the order in which decodeNormRules reads its keys; a new class belongs in
  // both places.
  utils::RecordForm(out, prec, "NormRules")
      .field("alphabet", rules.alphabet)
      .field("assimilation", rules.assimilation)
      .field("anywhere", rules.anywhere)
      .field("prefix", rules.prefix)
      .field("suffix", rules.suffix)
      .field("wholeWord", rules.wholeWord)
      .field("unchanged", rules.unchanged);
}

}  // namespace fendo::norms
