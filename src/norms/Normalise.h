// Word normalisation: rule classes applied to a word, whole-word and stepwise
// normalisation, the normalisation of one word item with its log line and
// count, and the normalisation of a witness transcription.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "norms/NormResult.h"
#include "norms/NormRules.h"
#include "types/Class.h"
#include "types/Image.h"
#include "types/TokenOps.h"
#include "utils/Logging.h"

namespace fendo::norms {

// ---------------------------------------------------------------------------
// Texts shared by the per-word log lines and the reports

inline constexpr std::string_view arrowText = " -> ";
inline constexpr std::string_view unchangedText = "unchanged";

/// "'" + word + "'" padded with blanks to 19 code points; a word of 17 or
/// more code points gets no blank.
std::string quotePadded(std::string_view word);
void appendQuotePadded(std::string& out, std::string_view word);

// ---------------------------------------------------------------------------
// Rule classes and the two rule-based normalisations

/// Every rule of the class, greatest pattern first, each on the word that
/// the rule before it left.
std::string applyInfixRules(std::string word, const RuleMap& rules);
std::string applyPrefixRules(std::string word, const RuleMap& rules);
std::string applySuffixRules(std::string word, const RuleMap& rules);

/// The wholeWord entry of the word (lower-cased, then through the alphabet
/// substitutions, lower-cased again), in the word's case class.
std::optional<std::string> tryNormaliseWholeWord(const NormRules& rules, std::string_view word);
/// The five stage classes run over the lower-cased word, the result in the
/// word's case class; absent when it equals the word ignoring case.
std::optional<std::string> tryNormaliseStepwise(const NormRules& rules, std::string_view word);

namespace detail {

enum class Position : std::uint8_t { Infix, Prefix, Suffix };

struct PreparedRule {
  std::string_view pattern;
  const Rule* rule;
  std::uint64_t bytes;  // the byte values of the pattern, modulo 64, as bits
};

/// One rule class, greatest pattern first, applied at one position.
struct PreparedClass {
  Position position = Position::Infix;
  std::vector<PreparedRule> rules;
};

/// Keeps references into `rules`, which must outlive the result.
PreparedClass prepareClass(Position position, const RuleMap& rules);
std::string applyClass(const PreparedClass& rules, std::string word);

}  // namespace detail

/// A rule set made ready for normalising many words: the classes are walked
/// from their greatest pattern down without touching the maps again, and a
/// rule that cannot match the current word is skipped without a call.
class PreparedRules {
 public:
  /// Keeps a reference to `rules`, which must outlive it.
  explicit PreparedRules(const NormRules& rules);
  PreparedRules(const PreparedRules&) = delete;
  PreparedRules& operator=(const PreparedRules&) = delete;

  const NormRules& rules() const { return *rules_; }
  /// Whether the lower-cased word is listed in `unchanged`.
  bool exempt(const std::string& lowerWord) const;

  std::optional<std::string> wholeWord(std::string_view word) const;
  std::optional<std::string> stepwise(std::string_view word) const;
  /// The whole-word normalisation, else the stepwise one.
  std::optional<std::string> ruleBased(std::string_view word) const;

 private:
  const NormRules* rules_;
  RuleMap alphabetRules_;
  RuleMap assimilationRules_;
  detail::PreparedClass alphabet_;
  detail::PreparedClass assimilation_;
  detail::PreparedClass anywhere_;
  detail::PreparedClass prefix_;
  detail::PreparedClass suffix_;
};

// ---------------------------------------------------------------------------
// Normalisation of word items

/// Whether the rule-based forms of a run are worked out once per distinct
/// original form (the normalisations are pure) or anew for every word.
enum class Memo : std::uint8_t { On, Off };

/// Normalises the word items of one run (a transcription, or the model) one
/// after another: logs one line per word, counts every result that is not
/// exempt in the caller's count map, and remembers which keys it recorded.
class WordNormaliser {
 public:
  WordNormaliser(utils::Logger& log, const PreparedRules& rules, NormCounts& counts,
                 Memo memo = Memo::On);

  /// The item with its normal form set: the manual normalisation when it
  /// carries one, else the rule-based form when there is one; an exempt item
  /// or one with neither comes back unchanged.
  template <typename Item>
    requires types::Normal<Item>
  Item normaliseWord(Item item) {
    using types::setNorm;
    std::optional<std::string> manual;
    const Entry* entry = visit(item, manual);
    if (entry == nullptr) return item;
    if (manual) return setNorm(std::move(*manual), std::move(item));
    if (entry->ruleBased) return setNorm(*entry->ruleBased, std::move(item));
    return item;
  }

  /// Logs and counts the item as normaliseWord does, leaving it as it is.
  template <typename Item>
    requires types::Normal<Item>
  void recordWord(const Item& item) {
    std::optional<std::string> manual;
    (void)visit(item, manual);
  }

  /// The number of distinct recorded keys that carry a normalisation.
  std::int64_t normalisedKeysRecorded() const;

 private:
  /// What one original form gives, whatever its manual normalisation.
  struct Entry {
    std::string original;
    std::string lower;
    bool exempt = false;
    std::optional<std::string> ruleBased;
    std::optional<std::string> lowerRuleBased;
    // The count key without a manual normalisation, once recorded.
    NormCounts::iterator plainKey;
    bool hasPlainKey = false;
  };

  /// Logs and counts one item; null for an exempt item, whose manual
  /// normalisation is then not asked for.
  template <typename Item>
  const Entry* visit(const Item& item, std::optional<std::string>& manual) {
    using types::getNorm;
    using types::getOrig;
    Entry& entry = entryFor(getOrig(item));
    if (entry.exempt) {
      logExempt(entry);
      return nullptr;
    }
    manual = getNorm(item);
    record(entry, manual);
    return &entry;
  }

  Entry& entryFor(const std::string& original);
  void fill(Entry& entry) const;
  void logExempt(const Entry& entry);
  void record(Entry& entry, const std::optional<std::string>& manual);

  utils::Logger* log_;
  const PreparedRules* rules_;
  NormCounts* counts_;
  Memo memo_;
  std::unordered_map<std::string, Entry> entries_;
  Entry scratch_;
  std::unordered_set<const NormResultIsolated*> recorded_;
};

// ---------------------------------------------------------------------------
// Normalisation of a witness transcription

namespace detail {

/// Runs the normaliser over the words of one content value, in text order,
/// inside ranges of every kind.
template <class A>
void normaliseContent(WordNormaliser& words, std::vector<types::Struct<A>>& content) {
  auto step = [&words](types::W word) { return words.normaliseWord(std::move(word)); };
  for (types::Struct<A>& s : content) types::onWsInPlace(step, s);
}

}  // namespace detail

/// The step name of a transcription's frame lines: "normalise " and the witness.
std::string normaliseStepName(std::string_view witnessId);
/// "Applied <n> different normalisations."
std::string appliedLine(std::int64_t count);

/// Normalises every word of the image in text order (complete sections whole,
/// fragmentary ones reading by reading), counting into the division's map,
/// between its frame lines; before the finish line it logs how many distinct
/// normalised results the image recorded. It never fails.
template <class C>
types::Image<C> normaliseTranscription(utils::Logger& log, const NormRules& rules,
                                       NormCounts& counts, types::Image<C> image,
                                       Memo memo = Memo::On) {
  const std::string name = normaliseStepName(image.trWitnessId);
  log.logStart(name);
  const PreparedRules prepared(rules);
  WordNormaliser words(log, prepared, counts, memo);
  for (types::ImageSection<C>& section : image.trTranscript) {
    auto& content = section.trContent.content;
    if (C* whole = std::get_if<0>(&content)) {
      detail::normaliseContent(words, *whole);
    } else {
      for (auto& reading : std::get<1>(content)) detail::normaliseContent(words, reading.stRdValue);
    }
  }
  log.logStep(appliedLine(words.normalisedKeysRecorded()));
  log.logEnd(name);
  return image;
}

}  // namespace fendo::norms
