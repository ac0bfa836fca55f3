// The pattern-creation, shadowing and redundancy checks of a rule set, the
// validation outcome and the reading of the rules file.
#include "norms/RuleValidation.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "utils/IO.h"
#include "utils/Text.h"
#include "utils/Utils.h"
#include "utils/Yaml.h"

namespace fendo::norms {

namespace {

/// A rule in its class, without copying either.
struct EntryView {
  std::string_view pattern;
  const Rule* rule;

  RuleEntry entry() const { return RuleEntry{std::string(pattern), *rule}; }
  bool sameAs(const EntryView& other) const {
    return pattern == other.pattern && *rule == *other.rule;
  }
};

std::vector<EntryView> viewsOf(const RuleMap& rules) {
  std::vector<EntryView> views;
  views.reserve(rules.size());
  for (const auto& [pattern, rule] : rules) views.push_back({pattern, &rule});
  return views;
}

/// The entries of a class in ascending order of pattern, with an index of
/// their patterns for one match test.
class IndexedClass {
 public:
  IndexedClass(const RuleMap& rules, MatchTest test)
      : entries_(viewsOf(rules)), index_(patternsOf(entries_), test) {}

  const std::vector<EntryView>& entries() const { return entries_; }
  /// Positions of the entries whose pattern stands in `text` as the test asks.
  const std::vector<std::uint32_t>& matching(std::string_view text) const {
    index_.matches(text, hits_);
    return hits_;
  }

 private:
  static std::vector<std::string_view> patternsOf(const std::vector<EntryView>& entries) {
    std::vector<std::string_view> patterns;
    patterns.reserve(entries.size());
    for (const EntryView& e : entries) patterns.push_back(e.pattern);
    return patterns;
  }

  std::vector<EntryView> entries_;
  PatternIndex index_;
  mutable std::vector<std::uint32_t> hits_;
};

// ---------------------------------------------------------------------------
// Shadowing

/// Every later entry whose pattern contains an earlier pattern that would
/// fire on it, as (shadowed, shadowing), by earlier pattern, then later pattern.
void appendShadowings(const RuleMap& earlierRules, const RuleMap& laterRules,
                      std::vector<RulePair>& out) {
  if (earlierRules.empty() || laterRules.empty()) return;
  const IndexedClass earlier(earlierRules, MatchTest::Infix);
  const std::vector<EntryView> later = viewsOf(laterRules);

  std::vector<std::pair<std::uint32_t, std::uint32_t>> hits;  // (earlier, later)
  for (std::uint32_t j = 0; j < later.size(); ++j) {
    for (const std::uint32_t i : earlier.matching(later[j].pattern)) {
      const EntryView& e = earlier.entries()[i];
      if (e.rule->except.empty() || occursUnprotected(e.pattern, *e.rule, later[j].pattern)) {
        hits.emplace_back(i, j);
      }
    }
  }
  std::sort(hits.begin(), hits.end());
  for (const auto& [i, j] : hits) {
    out.push_back(RulePair{later[j].entry(), earlier.entries()[i].entry()});
  }
}

// ---------------------------------------------------------------------------
// Redundancy

/// The classes of a united map of later classes, from the first one on, in
/// the order of application.
enum class LaterFrom : std::uint8_t { Assimilation, Anywhere, Prefix };

/// Where the rule that a united map keeps for the pattern looks for it: the
/// entry of the first class that holds the pattern counts.
MatchTest placeInLater(const NormRules& rules, LaterFrom from, const std::string& pattern) {
  if (from == LaterFrom::Assimilation && rules.assimilation.contains(pattern)) return MatchTest::Infix;
  if (from != LaterFrom::Prefix && rules.anywhere.contains(pattern)) return MatchTest::Infix;
  return rules.prefix.contains(pattern) ? MatchTest::Prefix : MatchTest::Suffix;
}

/// Where and when a tested rule acts, beside the general rule of its stage:
/// in the general rule's own class (before it when its pattern is greater,
/// as the class runs), or in a later class at the place it looks for its pattern.
struct TestedPlace {
  bool sameClass;
  MatchTest place;
};

/// Whether the tested rule changes a word beyond what the general rule did:
/// the word through the general rule alone against the word through both,
/// in the order in which they run.
bool testedRuleActs(const TestedPlace& where, std::string_view pattern, const Rule& rule,
                    const EntryView& general, const std::string& word) {
  std::string alone = replaceInfix(general.pattern, *general.rule, word);
  std::string both;
  if (where.sameClass && pattern > general.pattern) {
    both = replaceInfix(general.pattern, *general.rule, replaceInfix(pattern, rule, word));
  } else {
    switch (where.place) {
      case MatchTest::Prefix:
        both = replacePrefix(pattern, rule, alone);
        break;
      case MatchTest::Suffix:
        both = replaceSuffix(pattern, rule, alone);
        break;
      case MatchTest::Infix:
        both = replaceInfix(pattern, rule, alone);
        break;
    }
  }
  return both != alone;
}

/// A stage whose general rules act anywhere: the general rule, applied to the
/// tested pattern, gives the tested rule's normal form; and where an
/// exception word of the general rule can stand across an end of the tested
/// pattern, the tested rule changes no such word beyond what the general
/// rule does. A general pattern that does not occur in the tested one leaves
/// it as it is, so only a tested rule that keeps its own pattern can be
/// implied by such a rule. `placeOf` tells where a tested rule acts.
template <class PlaceOf>
void appendInfixImplications(const RuleMap& tested, const IndexedClass& general, const PlaceOf& placeOf,
                             std::vector<RulePair>& out) {
  const std::vector<EntryView>& generals = general.entries();
  for (const auto& item : tested) {
    // Named references, not a structured binding: lambdas capture them everywhere.
    const std::string& pattern = item.first;
    const Rule& rule = item.second;
    const EntryView entry{pattern, &rule};
    const auto implies = [&](const EntryView& g) {
      if (entry.sameAs(g) || replaceInfix(g.pattern, *g.rule, pattern) != rule.normal) return false;
      if (g.rule->except.empty()) return true;
      const TestedPlace where = placeOf(pattern);
      const std::vector<std::string> words = wordsAcross(where.place, *g.rule, pattern);
      return std::none_of(words.begin(), words.end(), [&](const std::string& word) {
        return testedRuleActs(where, pattern, rule, g, word);
      });
    };
    const std::vector<std::uint32_t>& occurring = general.matching(pattern);
    if (rule.normal != pattern) {
      for (const std::uint32_t i : occurring) {
        if (implies(generals[i])) out.push_back(RulePair{entry.entry(), generals[i].entry()});
      }
      continue;
    }
    auto next = occurring.begin();
    for (std::uint32_t i = 0; i < generals.size(); ++i) {
      const bool occurs = next != occurring.end() && *next == i;
      if (occurs) ++next;
      if (!occurs || implies(generals[i])) {
        out.push_back(RulePair{entry.entry(), generals[i].entry()});
      }
    }
  }
}

/// A stage of prefix (suffix) rules among themselves: the general pattern
/// begins (ends) the tested one, no word that begins (ends) with the tested
/// pattern can begin (end) with an exception word of the general rule, and
/// the general rule applied anywhere in the tested pattern gives the tested
/// rule's normal form.
void appendEndImplications(const RuleMap& rules, MatchTest test, std::vector<RulePair>& out) {
  if (rules.empty()) return;
  const IndexedClass general(rules, test);
  for (const auto& [pattern, rule] : rules) {
    const EntryView entry{pattern, &rule};
    for (const std::uint32_t i : general.matching(pattern)) {
      const EntryView& g = general.entries()[i];
      if (entry.sameAs(g) || exceptionMeetsAtEnd(test, *g.rule, pattern)) continue;
      if (replaceInfix(g.pattern, *g.rule, pattern) == rule.normal) {
        out.push_back(RulePair{entry.entry(), g.entry()});
      }
    }
  }
}

/// A general class against its own rules, then against the united later classes.
void appendClassImplications(const NormRules& rules, const RuleMap& general, LaterFrom later,
                             std::vector<RulePair>& out) {
  if (general.empty()) return;
  const IndexedClass indexed(general, MatchTest::Infix);
  appendInfixImplications(
      general, indexed, [](const std::string&) { return TestedPlace{true, MatchTest::Infix}; }, out);
  const RuleMap united = later == LaterFrom::Assimilation ? afterAlphabet(rules)
                         : later == LaterFrom::Anywhere   ? afterAssimilation(rules)
                                                          : afterAnywhere(rules);
  appendInfixImplications(
      united, indexed,
      [&](const std::string& pattern) { return TestedPlace{false, placeInLater(rules, later, pattern)}; }, out);
}

// ---------------------------------------------------------------------------
// Entries that never match

/// Every class sees a word lower-cased, so what it can meet of a character
/// that lower-casing changes is only what a rule before it wrote.
constexpr std::string_view neverMatchesText =
    " can never match: words are lower-cased before the rules apply; write it in lower case";

bool isCased(char32_t cp) {
  return cp < 0x80 ? cp >= 'A' && cp <= 'Z' : utils::toLower(cp) != utils::fromCodePoint(cp);
}

/// The characters of a text that lower-casing changes.
std::vector<char32_t> casedCharacters(std::string_view text) {
  std::vector<char32_t> cased;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = utils::decodeUtf8(text, pos);
    if (isCased(cp)) cased.push_back(cp);
  }
  return cased;
}

void insertSorted(std::vector<char32_t>& set, char32_t cp) {
  const auto at = std::lower_bound(set.begin(), set.end(), cp);
  if (at == set.end() || *at != cp) set.insert(at, cp);
}

bool containsSorted(const std::vector<char32_t>& set, char32_t cp) {
  return std::binary_search(set.begin(), set.end(), cp);
}

/// What the word a class starts from can hold: the characters of a word of
/// the running-text alphabet lower-cased, and of what the classes before
/// wrote, lower-cased as the next class sees it.
class HeldCharacters {
 public:
  explicit HeldCharacters(const WordAlphabet& alphabet) : custom_(alphabet.custom.has_value()) {
    if (custom_) {
      for (const char32_t c : *alphabet.custom) add(utils::toLower(c));
    }
  }

  [[nodiscard]] bool holds(char32_t cp) const {
    return (!custom_ && isDefaultWordCharacter(cp)) || containsSorted(added_, cp);
  }

  void add(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
      insertSorted(added_, utils::decodeUtf8(text, pos));
  }

 private:
  bool custom_;
  std::vector<char32_t> added_;  // sorted
};

/// A character of an entry that no word holds.
struct Unheld {
  char32_t cp;
  /// For a combining mark after a letter that NFC composes with the letter
  /// into one character that words hold: that character. Words hold it
  /// precomposed, so the mark in the alphabet would not help.
  std::optional<std::string> precomposed;
};

/// The first character of a text that lower-casing keeps and that neither
/// the word nor a rule before the entry can hold; a cased one is left to
/// the check for capitals.
std::optional<Unheld> firstUnheld(std::string_view text, const HeldCharacters& held,
                                  const std::vector<char32_t>& written) {
  const auto met = [&held, &written](char32_t cp) {
    return isCased(cp) || held.holds(cp) || containsSorted(written, cp);
  };
  constexpr std::size_t none = std::string_view::npos;
  std::size_t letter = none;  // where the letter that the marks at `pos` follow begins
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = utils::decodeUtf8(text, pos);
    if (!utils::isMark(cp)) letter = utils::isLetter(cp) ? start : none;
    if (met(cp)) continue;
    Unheld unheld{cp, std::nullopt};
    if (letter != none && utils::isMark(cp)) {
      std::size_t end = pos;
      for (std::size_t next = end;
           next < text.size() && utils::isMark(utils::decodeUtf8(text, next));) {
        end = next;
      }
      std::string composed = utils::composedNfc(text.substr(letter, end - letter));
      std::size_t at = 0;
      const char32_t one = utils::decodeUtf8(composed, at);
      if (at == composed.size() && met(one)) unheld.precomposed = std::move(composed);
    }
    return unheld;
  }
  return std::nullopt;
}

void appendNeverMatching(utils::Messages& out, std::string_view what, std::string_view text,
                         std::string_view className, std::string_view reason) {
  std::string message(what);
  message += " \"";
  message += utils::visibleText(text);
  message += "\" in class \"";
  message += className;
  message += '"';
  message += reason;
  out.push_back(std::move(message));
}

/// The reason of an entry that holds a character no word can: the
/// character must join the words' alphabet before the entry can act, or a
/// letter and its mark be written as one. A character that hides or moves
/// the text is named by its code point alone; one that shows nothing alone
/// (a combining mark would sit on the quote) by its code point too.
std::string unheldText(const Unheld& unheld) {
  const char32_t cp = unheld.cp;
  std::string text = " can never match: words hold no ";
  if (utils::hidesOrMovesText(cp)) {
    text += utils::codePointLabel(cp);
  } else {
    text += '"' + utils::fromCodePoint(cp) + '"';
    if (utils::showsNoGlyphAlone(cp)) text += " (" + utils::codePointLabel(cp) + ')';
  }
  if (unheld.precomposed) {
    text += "; write \"" + *unheld.precomposed + "\" as one precomposed character (NFC)";
  } else {
    text += "; add it to the running-text alphabet";
  }
  return text;
}

/// Both checks of one entry: its capitals, then a character no word holds.
void appendEntryChecks(utils::Messages& out, std::string_view what, std::string_view text,
                       std::string_view className, bool capitalUnwritten,
                       const std::optional<Unheld>& unheld) {
  if (capitalUnwritten) appendNeverMatching(out, what, text, className, neverMatchesText);
  if (unheld) appendNeverMatching(out, what, text, className, unheldText(*unheld));
}

/// A stage class, its rules in the order in which they run: a pattern or an
/// exception word is met on the word that the rules before it left, so it
/// can hold only the cased characters that their normal forms write, and
/// only the characters that the word held or those normal forms write.
/// What the class writes is then held, lower-cased, by the classes after it.
void appendNeverMatchingInStage(utils::Messages& out, const RuleMap& rules,
                                std::string_view className, HeldCharacters& held) {
  std::vector<char32_t> written;  // sorted
  const auto unwritten = [&written](std::string_view text) {
    const std::vector<char32_t> cased = casedCharacters(text);
    return std::any_of(cased.begin(), cased.end(),
                       [&written](char32_t cp) { return !containsSorted(written, cp); });
  };
  // `checked` is the pattern or one of its exception words; the message names the pattern.
  const auto check = [&](utils::Messages& slot, std::string_view what, std::string_view checked,
                         std::string_view pattern) {
    appendEntryChecks(slot, what, pattern, className, unwritten(checked),
                      firstUnheld(checked, held, written));
  };
  // Found in the order of the rules, reported in the order of the patterns.
  std::vector<utils::Messages> found(rules.size());
  auto slot = found.rbegin();
  for (auto it = rules.rbegin(); it != rules.rend(); ++it, ++slot) {
    const auto& [pattern, rule] = *it;
    check(*slot, "pattern", pattern, pattern);
    for (const std::string& word : rule.except) {
      check(*slot, "exception word \"" + utils::visibleText(word) + "\" in the rule for", word,
            pattern);
    }
    for (std::size_t pos = 0; pos < rule.normal.size();) {
      insertSorted(written, utils::decodeUtf8(rule.normal, pos));
    }
  }
  for (utils::Messages& messages : found) {
    std::move(messages.begin(), messages.end(), std::back_inserter(out));
  }
  for (const auto& entry : rules) held.add(utils::toLower(entry.second.normal));
}

// ---------------------------------------------------------------------------
// Texts

constexpr std::string_view readStep = "read normalisation rules";
constexpr std::string_view validationStep = "validation of normalisation rules";
constexpr std::string_view readFailedContext = "Reading of normalisation rules failed.";
constexpr std::string_view entriesContext = "In normalisation rules";

// Rule words are quoted as visible text: a line feed or a bidirectional
// control would break or reverse the message.
void appendArrow(std::string& out, const RuleEntry& entry) {
  out += utils::visibleText(entry.pattern);
  out += " -> ";
  out += utils::visibleText(entry.rule.normal);
}

std::string failureText(const CreatedPatterns& findings) {
  std::vector<std::string> lines;
  lines.reserve(findings.size() + 1);
  lines.emplace_back("Validation of normalisation rules failed.");
  for (const auto& [pattern, found] : findings) {
    lines.push_back(
        utils::visibleText("Rule '" + pattern + " -> " + found.first +
                           "' creates pattern(s): " + utils::commaSeparated(found.second)));
  }
  return utils::byLine(lines);
}

/// The count line, then one line per pair: "Rule '<a>' <relation> '<b>'".
std::string pairsText(const std::vector<RulePair>& pairs, std::string_view counted,
                      std::string_view relation) {
  std::string text = "Detected " + std::to_string(pairs.size());
  text += counted;
  for (const RulePair& pair : pairs) {
    text += "\nRule '";
    appendArrow(text, pair.rule);
    text += relation;
    appendArrow(text, pair.by);
    text += '\'';
  }
  return text;
}

}  // namespace

bool coveredByOn(MatchTest test, std::string_view pattern, const Rule& rule,
                 std::string_view text) {
  switch (test) {
    case MatchTest::Prefix:
      return text.starts_with(pattern) && !exceptedAtStart(rule, text);
    case MatchTest::Suffix:
      return text.ends_with(pattern) && !exceptedAtEnd(rule, text);
    case MatchTest::Infix:
      break;
  }
  return occursUnprotected(pattern, rule, text);
}

bool exceptionMeetsAtEnd(MatchTest test, const Rule& rule, std::string_view tested) {
  for (const std::string& e : rule.except) {
    if (e.empty()) continue;
    const bool meets = test == MatchTest::Suffix ? e.ends_with(tested) || tested.ends_with(e)
                                                 : e.starts_with(tested) || tested.starts_with(e);
    if (meets) return true;
  }
  return false;
}

std::vector<std::string> wordsAcross(MatchTest place, const Rule& rule, std::string_view tested) {
  std::vector<std::string> words;
  const auto n = static_cast<std::ptrdiff_t>(tested.size());
  const bool left = place != MatchTest::Prefix;
  const bool right = place != MatchTest::Suffix;
  for (const std::string& e : rule.except) {
    const auto m = static_cast<std::ptrdiff_t>(e.size());
    // The exception word placed at `offset` from the tested text's start.
    for (std::ptrdiff_t offset = left ? 1 - m : 0; offset < n; ++offset) {
      const bool pastStart = offset < 0;
      const bool pastEnd = offset + m > n;
      if (!(pastStart || pastEnd) || (pastEnd && !right)) continue;
      const std::ptrdiff_t from = std::max<std::ptrdiff_t>(offset, 0);
      const auto length = static_cast<std::size_t>(std::min(offset + m, n) - from);
      const std::string_view word = e;
      if (tested.substr(static_cast<std::size_t>(from), length) !=
          word.substr(static_cast<std::size_t>(from - offset), length)) {
        continue;
      }
      std::string across(pastStart ? word.substr(0, static_cast<std::size_t>(-offset)) : std::string_view());
      across += tested;
      if (pastEnd) across += word.substr(static_cast<std::size_t>(n - offset));
      words.push_back(std::move(across));
    }
  }
  return words;
}

bool isDefaultWordCharacter(char32_t cp) {
  // U+0307: the combining dot that lower-casing U+0130 (capital I with dot
  // above) leaves; every other letter or number stays one.
  return utils::isAlphaNum(cp) || cp == 0x0307;
}

utils::Messages neverMatchingEntries(const NormRules& rules, const WordAlphabet& alphabet) {
  utils::Messages out;
  HeldCharacters held(alphabet);
  // The word forms are checked last, but unchanged is compared with the word
  // lower-cased and wholeWord with the alphabet class's result lower-cased.
  const HeldCharacters inWords = held;
  appendNeverMatchingInStage(out, withExceptions(rules.alphabet), "alphabet", held);
  const HeldCharacters afterAlphabet = held;
  appendNeverMatchingInStage(out, withExceptions(rules.assimilation), "assimilation", held);
  appendNeverMatchingInStage(out, rules.anywhere, "anywhere", held);
  appendNeverMatchingInStage(out, rules.prefix, "prefix", held);
  appendNeverMatchingInStage(out, rules.suffix, "suffix", held);
  const std::vector<char32_t> nothingWritten;
  for (const auto& entry : rules.wholeWord) {
    appendEntryChecks(out, "word form", entry.first, "wholeWord",
                      !casedCharacters(entry.first).empty(),
                      firstUnheld(entry.first, afterAlphabet, nothingWritten));
  }
  for (const std::string& form : rules.unchanged) {
    appendEntryChecks(out, "word form", form, "unchanged", !casedCharacters(form).empty(),
                      firstUnheld(form, inWords, nothingWritten));
  }
  return out;
}

CreatedPatterns createdPatterns(MatchTest test, const RuleMap& rules) {
  CreatedPatterns table;
  if (rules.empty()) return table;
  const IndexedClass indexed(rules, test);
  for (const auto& [pattern, rule] : rules) {
    std::vector<std::string> created;
    for (const std::uint32_t i : indexed.matching(rule.normal)) {
      const EntryView& candidate = indexed.entries()[i];
      if (candidate.rule->except.empty() ||
          coveredByOn(test, candidate.pattern, *candidate.rule, rule.normal)) {
        created.emplace_back(candidate.pattern);
      }
    }
    table.emplace_hint(table.end(), pattern, std::pair(rule.normal, std::move(created)));
  }
  return table;
}

CreatedPatterns findCreatedPatterns(const NormRules& rules) {
  CreatedPatterns findings;
  const auto gather = [&findings](CreatedPatterns table) {
    for (auto& [pattern, found] : table) {
      // The class applied first keeps its findings of a pattern.
      if (!found.second.empty()) findings.try_emplace(pattern, std::move(found));
    }
  };
  gather(createdPatterns(MatchTest::Infix, withExceptions(rules.alphabet)));
  gather(createdPatterns(MatchTest::Infix, withExceptions(rules.assimilation)));
  gather(createdPatterns(MatchTest::Infix, rules.anywhere));
  gather(createdPatterns(MatchTest::Prefix, rules.prefix));
  gather(createdPatterns(MatchTest::Suffix, rules.suffix));
  return findings;
}

std::vector<RulePair> filterShadowedRules(const NormRules& rules) {
  std::vector<RulePair> pairs;
  // Whole-word rules come last among the rules an alphabet rule can shadow.
  RuleMap afterAlphabetWords = afterAlphabet(rules);
  for (auto& entry : withExceptions(rules.wholeWord)) afterAlphabetWords.insert(std::move(entry));
  appendShadowings(withExceptions(rules.alphabet), afterAlphabetWords, pairs);
  appendShadowings(withExceptions(rules.assimilation), afterAssimilation(rules), pairs);
  appendShadowings(rules.anywhere, afterAnywhere(rules), pairs);
  return pairs;
}

std::vector<RulePair> filterRedundantRules(const NormRules& rules) {
  std::vector<RulePair> pairs;
  appendClassImplications(rules, withExceptions(rules.alphabet), LaterFrom::Assimilation, pairs);
  appendClassImplications(rules, withExceptions(rules.assimilation), LaterFrom::Anywhere, pairs);
  appendClassImplications(rules, rules.anywhere, LaterFrom::Prefix, pairs);
  appendEndImplications(rules.prefix, MatchTest::Prefix, pairs);
  // Suffix rules among themselves: a prefix rule cannot imply a suffix rule.
  appendEndImplications(rules.suffix, MatchTest::Suffix, pairs);
  return pairs;
}

utils::Outcome<NormRules> validateNormRules(NormRules rules) {
  const CreatedPatterns findings = findCreatedPatterns(rules);
  if (!findings.empty()) return utils::Failure{{failureText(findings)}, {}};
  utils::Messages warnings;
  if (const auto shadowed = filterShadowedRules(rules); !shadowed.empty()) {
    warnings.push_back(pairsText(
        shadowed, " shadowings among normalisation rules: ", "' shadowed by earlier applied '"));
  }
  if (const auto implied = filterRedundantRules(rules); !implied.empty()) {
    warnings.push_back(pairsText(
        implied, " redundancies among normalisation rules: ", "' implied by more general '"));
  }
  if (warnings.empty()) return utils::Success<NormRules>{std::move(rules)};
  return utils::Warning<NormRules>{std::move(warnings), std::move(rules)};
}

utils::Outcome<NormRules> readNormRulesFromJson(utils::Logger& log, const std::string& path,
                                                const utils::Result<std::string>& content,
                                                const WordAlphabet& alphabet) {
  log.logStart(readStep);
  utils::Outcome<NormRules> outcome =
      utils::warnLeftAndLog(log, utils::FileContext{readFailedContext, path},
                            utils::decodeYamlFile(path, content, decodeNormRules))
          .andThen([&log, &path, &alphabet](NormRules&& rules) {
            utils::Messages neverMatching = neverMatchingEntries(rules, alphabet);
            // Each names the file: the warnings of several divisions stand together.
            for (std::string& message : neverMatching) {
              message = utils::fileContextText(utils::FileContext{entriesContext, path}, message);
            }
            utils::Outcome<NormRules> found =
                neverMatching.empty() ? utils::Outcome<NormRules>(utils::Success{std::move(rules)})
                                      : utils::Outcome<NormRules>(utils::Warning{
                                            std::move(neverMatching), std::move(rules)});
            return utils::logOutcomeOf(
                log, validationStep, std::move(found).andThen([](NormRules&& read) {
                  return utils::fixFailureWith(NormRules{}, validateNormRules(std::move(read)));
                }));
          });
  log.logEnd(readStep);
  return outcome;
}

utils::Outcome<NormRules> readNormRulesFromJson(utils::Logger& log, const std::string& path,
                                                const WordAlphabet& alphabet) {
  return readNormRulesFromJson(log, path, utils::readInputFile(path), alphabet);
}

}  // namespace fendo::norms
