// Word normalisation: rule classes applied to a word, whole-word and stepwise
// normalisation, the normalisation of one word item with its log line and
// count, and the normalisation of a witness transcription.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "norms/NormResult.h"
#include "norms/NormRules.h"
#include "norms/PatternIndex.h"
#include "types/Class.h"
#include "types/Image.h"
#include "types/TokenOps.h"
#include "utils/Logging.h"
#include "utils/Outcome.h"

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
/// the rule before it left. Throws detail::FormTooLarge when the rules
/// make the word more than detail::kMaxFormBytes longer.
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

struct PreparedRule {
  std::string_view pattern;
  const Rule* rule;
};

/// One rule class in the order of application (greatest pattern first),
/// with the index that finds the rules whose pattern stands in a word.
struct PreparedClass {
  /// Keeps references into `rules`, which must outlive it.
  PreparedClass(MatchTest test, const RuleMap& rules);

  MatchTest test;
  std::vector<PreparedRule> rules;
  PatternIndex index;  // names the rules by their positions in `rules`
};

/// Rules whose replacements hold their own or later patterns can make a form
/// grow with every rule; no rule class lengthens a word by this much, so a
/// class that does fails the division with a message instead of exhausting
/// the memory. A word that is this long as written is normalised as usual.
inline constexpr std::size_t kMaxFormBytes = 64 * 1024;

/// What applyClass throws when a class lengthens a form by more than
/// kMaxFormBytes, deep inside the normalisation of one word: a run over a
/// transcription or the model catches it and fails with its message
/// (runAndCatchExpansion).
class FormTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string applyClass(const PreparedClass& rules, std::string word);

/// Runs `run()`: nothing, or the Failure whose message says which rule
/// lengthened a form by more than kMaxFormBytes, also logged at Fail.
template <class Run>
std::optional<utils::Failure> runAndCatchExpansion(utils::Logger& log, Run&& run) {
  try {
    run();
  } catch (const FormTooLarge& error) {
    log.logFail(error.what());
    return utils::Failure{{error.what()}, {}};
  }
  return std::nullopt;
}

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

  /// What the rules make of a lower-cased word, whatever the case in which it
  /// was written: its wholeWord entry, else the final form of the stages.
  struct CaseFreeForms {
    const std::string* wholeWord = nullptr;  // into the rule set
    std::string stepwiseFinal;
  };
  CaseFreeForms caseFreeForms(std::string_view lower) const;
  /// caseFreeForms, worked out once per lower-cased form for every run that
  /// shares the prepared rules: a division normalises its model and each of
  /// its witnesses with the same rules, and most forms recur in all of them.
  const CaseFreeForms& knownCaseFreeForms(const std::string& lower) const;
  /// ruleBased of a word whose lower-cased form and its forms are known.
  std::optional<std::string> ruleBased(std::string_view word, std::string_view lower,
                                       const CaseFreeForms& forms) const;
  /// ruleBased of a word whose lower-cased form is known, with the forms of
  /// knownCaseFreeForms; without rules, worked out without the rule classes.
  std::optional<std::string> knownRuleBased(std::string_view word, const std::string& lower) const;

 private:
  /// The lower-cased word through the alphabet substitutions, lower-cased:
  /// the whole-word look-up key and the start of the stages alike.
  std::string afterAlphabet(std::string_view lower) const;
  std::string stepwiseFinal(std::string afterAlphabet) const;
  /// The final form in the word's case class; absent when it differs from
  /// the word only in case.
  static std::optional<std::string> stepwiseCandidate(std::string_view word, std::string_view lower,
                                                      std::string_view final);

  const NormRules* rules_;
  // No rule class and no wholeWord entry: every class would give its word
  // back, and no form is looked up.
  bool noRules_;
  RuleMap alphabetRules_;
  RuleMap assimilationRules_;
  detail::PreparedClass alphabet_;
  detail::PreparedClass assimilation_;
  detail::PreparedClass anywhere_;
  detail::PreparedClass prefix_;
  detail::PreparedClass suffix_;
  // A memo of a pure function of the rules; its entries never move.
  mutable std::unordered_map<std::string, CaseFreeForms> known_;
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
  WordNormaliser(const WordNormaliser&) = delete;
  WordNormaliser& operator=(const WordNormaliser&) = delete;

  /// The item with its normal form set: the manual normalisation when it
  /// carries one, else the rule-based form when there is one; an exempt item
  /// or one with neither comes back unchanged.
  template <typename Item>
  requires types::Normal<Item> Item normaliseWord(Item item) {
    using types::getOrig;
    // The look-up must read the item before the item is handed on.
    Entry& entry = entryFor(getOrig(item));
    return normaliseWith(entry, std::move(item));
  }

  /// Logs and counts the item as normaliseWord does, leaving it as it is.
  template <typename Item>
  requires types::Normal<Item>
  void recordWord(const Item& item) {
    using types::getOrig;
    std::optional<std::string> manual;
    (void)visit(entryFor(getOrig(item)), item, manual);
  }

  /// normaliseWord on each word in turn, the normal forms set in place; the
  /// look-ups of the words ahead are started early, so that their memory
  /// latencies overlap.
  void normaliseWords(std::span<types::W* const> words);
  /// recordWord on each word in turn, likewise.
  void recordWords(std::span<const types::W* const> words);

  /// Adds the results of the run to the count map, which is up to date only
  /// after this call, and gives the number of distinct keys the run recorded
  /// that carry a normalisation. Called once, after the last word: counting
  /// in the map once per key, in key order, is much cheaper than per word.
  std::int64_t finish();
  /// finish, noting besides that `witness` recorded each key of the run.
  std::int64_t finish(std::string_view witness, NormWitnesses& witnesses);

 private:
  /// One count key of an entry's form, with the decision of its log line
  /// and the recordings not yet added to the count map.
  struct Recording {
    std::int64_t pending = 0;
    utils::LogLevel level = utils::LogLevel::Full;
    bool overruling = false;
    bool normalised = false;      // whether the key carries a normalisation (isNormalised)
    std::string_view annotation;  // empty also when the manual form overrules
  };

  /// A manual normalisation met with an entry's form, and its recording.
  struct ManualRecording {
    std::string manual;                      // as written
    std::optional<std::string> lowerManual;  // always present: the key's manual text
    Recording recording;
  };

  /// What one original form gives, whatever its manual normalisation. What
  /// every word reads comes first, in the entry's first two cache lines; the
  /// count keys are made of the lower-cased texts when they are counted.
  struct alignas(64) Entry {
    std::string original;
    std::optional<std::string> ruleBased;
    bool exempt = false;
    bool hasPlain = false;
    Recording plain;  // the word without a manual normalisation, once recorded
    std::string lower;
    std::optional<std::string> lowerRuleBased;
    std::vector<ManualRecording> manuals;
  };

  /// Logs and counts one item of the entry's form; null for an exempt item,
  /// whose manual normalisation is then not asked for.
  template <typename Item>
  const Entry* visit(Entry& entry, const Item& item, std::optional<std::string>& manual) {
    using types::getNorm;
    if (entry.exempt) {
      logExempt(entry);
      return nullptr;
    }
    manual = getNorm(item);
    record(entry, manual);
    return &entry;
  }

  template <typename Item>
  Item normaliseWith(Entry& entry, Item item) {
    using types::setNorm;
    std::optional<std::string> manual;
    if (visit(entry, item, manual) == nullptr) return item;
    if (manual) return setNorm(std::move(*manual), std::move(item));
    if (entry.ruleBased) return setNorm(*entry.ruleBased, std::move(item));
    return item;
  }

  template <typename Word, typename Visit>
  void pipelined(std::span<Word* const> words, Visit&& visit);
  static std::uint64_t hashOf(std::string_view original);
  void prefetchSlot(std::uint64_t hash) const;
  /// The entry that the first slot of the hash names, if its tag agrees.
  const Entry* probe(std::uint64_t hash) const;
  void prefetchEntry(std::uint64_t hash) const;
  void prefetchTexts(std::uint64_t hash) const;

  /// The entry of an original form; valid until the next call.
  Entry& entryFor(const std::string& original);
  Entry& entryFor(const std::string& original, std::uint64_t hash);
  void growSlots();
  void fill(Entry& entry);
  void logExempt(const Entry& entry);
  void record(Entry& entry, const std::optional<std::string>& manual);
  /// The log line's decision for a key of the entry; `lowerManual` is the
  /// lower-cased manual normalisation, absent for a word without one.
  static Recording makeRecording(const Entry& entry, const std::optional<std::string>& lowerManual);
  void logWord(const Entry& entry, const std::optional<std::string>& manual,
               const Recording& recording);
  /// finish, noting the witness when `witnesses` is given.
  std::int64_t finishRun(std::string_view witness, NormWitnesses* witnesses);

  /// A slot of the open-addressing index over the entries: the high half of
  /// the form's hash and its entry's position plus one (0: empty).
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t entry = 0;
  };

  utils::Logger* log_;
  const PreparedRules* rules_;
  NormCounts* counts_;
  Memo memo_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  Entry scratch_;
  std::unordered_set<const NormResultIsolated*> recorded_;  // without the memo only
  std::int64_t normalisedRecorded_ = 0;
  bool finished_ = false;
};

// ---------------------------------------------------------------------------
// Normalisation of a witness transcription

namespace detail {

/// Appends the words of a content value in text order, inside ranges of
/// every kind. `Word` is types::W only for content that the caller may change.
template <class A, class Word>
void collectWords(const std::vector<types::Struct<A>>& content, std::vector<Word*>& out) {
  types::walkStructs(content, [&out](const types::Struct<A>& s) {
    const types::Tok<A>* tok = s.tok();
    if (tok == nullptr) return types::Walk::Descend;
    if (const types::W* word = tok->word()) out.push_back(const_cast<Word*>(word));
    return types::Walk::Next;
  });
}

}  // namespace detail

/// The step name of a transcription's frame lines: "normalise " and the witness.
std::string normaliseStepName(std::string_view witnessId);
/// "Applied <n> different normalisations."
std::string appliedLine(std::int64_t count);

/// Normalises every word of the image in text order (complete sections whole,
/// fragmentary ones reading by reading), counting into the division's map
/// and, when `witnesses` is given, noting the image's witness under every
/// result it recorded, between its frame lines; before the finish line it
/// logs how many distinct normalised results the image recorded. It fails
/// only when the rules lengthen a word by more than detail::kMaxFormBytes
/// (logged at Fail, no finish line).
template <class C>
[[nodiscard]] utils::Outcome<types::Image<C>> normaliseTranscription(utils::Logger& log, const PreparedRules& prepared,
                                                                     NormCounts& counts, types::Image<C> image,
                                                                     NormWitnesses* witnesses = nullptr,
                                                                     Memo memo = Memo::On) {
  const std::string name = normaliseStepName(image.trWitnessId);
  log.logStart(name);
  std::vector<types::W*> items;
  for (const types::ImageSection<C>& section : image.trTranscript) {
    const auto& content = section.trContent.content;
    if (const C* whole = std::get_if<0>(&content)) {
      detail::collectWords(*whole, items);  // the image is ours to change
    } else {
      for (const auto& reading : std::get<1>(content))
        detail::collectWords(reading.stRdValue, items);
    }
  }
  WordNormaliser words(log, prepared, counts, memo);
  if (auto failure = detail::runAndCatchExpansion(log, [&] { words.normaliseWords(items); })) {
    return std::move(*failure);
  }
  const std::int64_t applied =
      witnesses != nullptr ? words.finish(image.trWitnessId, *witnesses) : words.finish();
  log.logStep(appliedLine(applied));
  log.logEnd(name);
  return utils::Success<types::Image<C>>{std::move(image)};
}

/// normaliseTranscription with the rules prepared for this image alone.
template <class C>
[[nodiscard]] utils::Outcome<types::Image<C>> normaliseTranscription(utils::Logger& log, const NormRules& rules,
                                                                     NormCounts& counts, types::Image<C> image,
                                                                     NormWitnesses* witnesses = nullptr,
                                                                     Memo memo = Memo::On) {
  const PreparedRules prepared(rules);
  return normaliseTranscription(log, prepared, counts, std::move(image), witnesses, memo);
}

}  // namespace fendo::norms
