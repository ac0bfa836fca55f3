// Word normalisation: rule classes applied to a word, whole-word and stepwise
// normalisation, the normalisation of one word item with its log line and
// count, and the normalisation of a witness transcription.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "norms/NormResult.h"
#include "norms/NormRules.h"
#include "norms/PatternIndex.h"
#include "types/Class.h"
#include "types/Image.h"
#include "types/TokenOps.h"
#include "utils/InternalError.h"
#include "utils/Logging.h"
#include "utils/Memory.h"
#include "utils/Outcome.h"
#include "utils/TextIds.h"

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

/// How the words of one original form with one manual normalisation, or
/// none, are counted and logged: the number of their count key and the
/// decision of their log line.
struct Recording {
  std::uint32_t key = 0;
  utils::LogLevel level = utils::LogLevel::Full;
  bool overruling = false;
  std::string_view annotation;  // empty also when the manual form overrules
};

/// A manual normalisation met with a form, and its recording.
struct ManualRecording {
  std::string manual;                      // as written
  std::optional<std::string> lowerManual;  // always present: the key's manual text
  Recording recording;
};

/// What one original form gives, whatever its manual normalisation. What
/// every word without a manual normalisation reads comes first, in the
/// form's first cache line.
struct alignas(64) Form {
  std::string original;
  Recording plain;  // the word without a manual normalisation; unset when exempt
  bool exempt = false;
  bool hasRuleBased = false;  // whether ruleBased is present
  std::optional<std::string> ruleBased;
  std::string lower;
  std::optional<std::string> lowerRuleBased;
  std::vector<ManualRecording> manuals;
  std::uint64_t hash = 0;  // of the original
};

/// A count key (its texts lower-cased) and what a count needs of it.
struct CountKey {
  NormResultIsolated texts;
  std::uint64_t prefix = 0;  // the original form's first bytes, ordered as the text
  bool normalised = false;  // isNormalised
};

/// Items numbered from 0 that never move: they are kept in chunks, in room
/// apart from the heap, since the memo lasts through the run.
template <class T>
class StableList {
 public:
  StableList() = default;
  StableList(const StableList&) = delete;
  StableList& operator=(const StableList&) = delete;
  ~StableList() {
    for (T* chunk : chunks_) std::destroy_n(chunk, kChunk);
  }

  T& operator[](std::uint32_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const T& operator[](std::uint32_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  std::uint32_t size() const { return size_; }
  /// The place after the last item, holding a default or an earlier
  /// uncommitted value; it becomes an item when committed.
  T& next() {
    if (size_ == UINT32_MAX - 1) throw utils::InternalError("too many distinct word forms");
    if (size_ == chunks_.size() * kChunk) {
      // Room for the pointer first: a chunk made is then always kept.
      if (chunks_.size() == chunks_.capacity()) {
        chunks_.reserve(std::max<std::size_t>(16, 2 * chunks_.size()));
      }
      T* chunk = static_cast<T*>(room_.take(sizeof(T) * kChunk));
      std::uninitialized_value_construct_n(chunk, kChunk);
      chunks_.push_back(chunk);
    }
    return (*this)[size_];
  }
  void commit() { ++size_; }

 private:
  static constexpr std::size_t kChunk = 64;
  static_assert(alignof(T) <= 64);
  utils::ApartRoom room_;
  std::vector<T*> chunks_;
  std::uint32_t size_ = 0;
};

/// The original forms that the runs sharing prepared rules have met, found by
/// an open-addressing index of their hashes, and the distinct count keys of
/// their results, numbered from 0 in the order they were first made.
class FormMemo {
 public:
  static std::uint64_t hashOf(std::string_view original);

  /// The form, or null.
  Form* find(std::string_view original, std::uint64_t hash) {
    const std::uint32_t item =
        formIndex_.find(hash, [&](std::uint32_t i) { return utils::sameText(at(i).original, original); });
    return item == utils::TagIndex::none ? nullptr : &at(item);
  }
  /// The form added and made by `fill`; when `fill` throws, nothing is added.
  template <class Fill>
  Form& add(std::string_view original, std::uint64_t hash, Fill&& fill) {
    Form& form = forms_.next();
    form.original = original;
    form.hash = hash;
    fill(form);  // a form that throws is made anew by the next add
    forms_.commit();
    formIndex_.add(hash, forms_.size() - 1);
    return form;
  }
  std::size_t size() const { return forms_.size(); }
  /// Hints that the slot, the form or its texts of a hash will be read soon.
  void prefetchSlot(std::uint64_t hash) const;
  void prefetchForm(std::uint64_t hash) const;
  void prefetchTexts(std::uint64_t hash) const;

  /// The number of the key of these lower-cased texts, made when new;
  /// `lowerHash` is hashOf(lower).
  std::uint32_t keyOf(const std::string& lower, std::uint64_t lowerHash,
                      const std::optional<std::string>& lowerManual,
                      const std::optional<std::string>& lowerRuleBased);
  const CountKey& key(std::uint32_t number) const { return keys_[number]; }
  std::size_t keyCount() const { return keys_.size(); }

 private:
  Form& at(std::uint32_t i) { return forms_[i]; }
  const Form& at(std::uint32_t i) const { return forms_[i]; }
  /// The slot that the hash names first, if its tag agrees.
  const Form* probe(std::uint64_t hash) const;

  StableList<Form> forms_;
  utils::TagIndex formIndex_;
  StableList<CountKey> keys_;
  utils::TagIndex keyIndex_;
};

}  // namespace detail

/// A rule set made ready for normalising many words: the classes are walked
/// from their greatest pattern down without touching the maps again, and a
/// rule that cannot match the current word is skipped without a call. Its
/// memo of the forms met grows through a reference that is not const: the
/// runs of a division share it, and the divisions of a run with one rule
/// set (NormCache).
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
  const CaseFreeForms& knownCaseFreeForms(const std::string& lower);
  /// ruleBased of a word whose lower-cased form and its forms are known.
  std::optional<std::string> ruleBased(std::string_view word, std::string_view lower,
                                       const CaseFreeForms& forms) const;
  /// ruleBased of a word whose lower-cased form is known, with the forms of
  /// knownCaseFreeForms; without rules, worked out without the rule classes.
  std::optional<std::string> knownRuleBased(std::string_view word, const std::string& lower);

  /// The original forms that the runs sharing these rules have met, with
  /// what the rules make of each and the keys their words are counted under.
  detail::FormMemo& forms() { return forms_; }
  const detail::FormMemo& forms() const { return forms_; }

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
  std::unordered_map<std::string, CaseFreeForms> known_;
  detail::FormMemo forms_;
};

// ---------------------------------------------------------------------------
// Normalisation of word items

/// Whether the rule-based forms of a run are worked out once per distinct
/// original form (the normalisations are pure) or anew for every word.
enum class Memo : std::uint8_t { On, Off };

/// A normalisation count map: the words of one or more runs (a division's
/// witnesses one after another, or the model) counted under the keys of their
/// results. A count is one increment by the number of its key; the keys are
/// put in order once, when the results are asked for. Words are counted as
/// they are met: after a run that failed the tally holds that run's words up
/// to the failure, and a division whose run failed reads no results from it.
class NormTally {
 public:
  /// Keeps a reference to `rules`, which must outlive it; counts the keys of
  /// their form memo, which the runs of the tally extend.
  explicit NormTally(PreparedRules& rules);
  NormTally(const NormTally&) = delete;
  NormTally& operator=(const NormTally&) = delete;

  const PreparedRules& rules() const { return *rules_; }

  /// The counted results in ascending order, one per key counted.
  NormResults results() const;
  /// results, with the witnesses under which each was recorded.
  NormResults resultsWithWitnesses() const;

 private:
  friend class WordNormaliser;

  static constexpr std::uint32_t noRun = UINT32_MAX;

  struct KeyCount {
    std::int64_t n = 0;
    std::uint32_t lastRun = noRun;  // the last run that recorded the key
  };
  /// A run's keys are recorded_[begin, the next run's begin).
  struct Run {
    std::size_t begin = 0;
    std::optional<std::string> witness;
  };

  /// Runs follow one another: the next one starts after the last has ended.
  std::uint32_t startRun();
  void count(std::uint32_t run, std::uint32_t key) {
    if (key >= counts_.size()) counts_.resize(rules_->forms().keyCount());
    KeyCount& counted = counts_[key];
    if (counted.n++ == 0) counted_.push_back(key);
    if (counted.lastRun != run) {
      counted.lastRun = run;
      recorded_.push_back(key);
    }
  }
  /// Ends the run, noting its witness when there is one.
  void endRun(std::uint32_t run, std::optional<std::string_view> witness);
  /// The number of distinct keys the run recorded that carry a normalisation.
  std::int64_t normalisedIn(std::uint32_t run) const;
  /// The end of the run's keys in recorded_.
  std::size_t runEnd(std::uint32_t run) const;
  /// The numbers of the keys counted, in the order of their keys.
  std::vector<std::uint32_t> keysInOrder() const;
  NormResults resultsOf(const std::vector<std::uint32_t>& keys) const;

  PreparedRules* rules_;
  std::vector<KeyCount> counts_;    // by key number
  std::vector<std::uint32_t> counted_;  // the keys counted, in the order first counted
  std::vector<std::uint32_t> recorded_;  // the keys each run recorded, run after run
  std::vector<Run> runs_;
  bool running_ = false;
};

/// Normalises the word items of one run (a transcription, or the model) one
/// after another: logs one line per word and counts every result that is not
/// exempt in the tally, one run after another.
class WordNormaliser {
 public:
  explicit WordNormaliser(utils::Logger& log, NormTally& tally, Memo memo = Memo::On);
  WordNormaliser(const WordNormaliser&) = delete;
  WordNormaliser& operator=(const WordNormaliser&) = delete;
  /// A run left unfinished (a word failed) ends without a witness.
  ~WordNormaliser();

  /// The item with its normal form set: the manual normalisation when it
  /// carries one, else the rule-based form when there is one; an exempt item
  /// or one with neither comes back unchanged.
  template <typename Item>
  requires types::Normal<Item> Item normaliseWord(Item item) {
    using types::getOrig;
    using types::setNorm;
    // The look-up must read the item before the item is handed on.
    detail::Form& form = formOf(getOrig(item));
    std::optional<std::string> manual;
    if (!visit(form, item, manual)) return item;
    if (manual) return setNorm(std::move(*manual), std::move(item));
    if (form.ruleBased) return setNorm(*form.ruleBased, std::move(item));
    return item;
  }

  /// Logs and counts the item as normaliseWord does, leaving it as it is.
  template <typename Item>
  requires types::Normal<Item>
  void recordWord(const Item& item) {
    using types::getOrig;
    std::optional<std::string> manual;
    (void)visit(formOf(getOrig(item)), item, manual);
  }

  /// normaliseWord on each word in turn, the normal forms set in place; the
  /// look-ups of the words ahead are started early, so that their memory
  /// latencies overlap.
  void normaliseWords(std::span<types::W* const> words);
  /// recordWord on each word in turn, likewise.
  void recordWords(std::span<const types::W* const> words);

  /// Ends the run; the number of distinct keys it recorded that carry a
  /// normalisation. Called once, after the last word.
  std::int64_t finish();
  /// finish, noting besides that `witness` recorded each key of the run.
  std::int64_t finish(std::string_view witness);

 private:
  /// Logs and counts one item of the form; false for an exempt item, whose
  /// manual normalisation is then not asked for.
  template <typename Item>
  bool visit(detail::Form& form, const Item& item, std::optional<std::string>& manual) {
    using types::getNorm;
    if (form.exempt) {
      logExempt(form);
      return false;
    }
    manual = getNorm(item);
    record(form, manual);
    return true;
  }

  template <typename Word, typename Visit>
  void pipelined(std::span<Word* const> words, Visit&& visit);

  /// The form of an original; without the memo, valid until the next call.
  detail::Form& formOf(const std::string& original);
  detail::Form& formOf(const std::string& original, std::uint64_t hash);
  /// The memo's new form of an original that it does not hold yet.
  detail::Form& addForm(const std::string& original, std::uint64_t hash);
  void fill(detail::Form& form);
  const detail::ManualRecording& manualOf(detail::Form& form, const std::string& manual);
  void logExempt(const detail::Form& form);
  /// Counts and logs one word of the form; inline, as it runs for every word.
  void record(detail::Form& form, const std::optional<std::string>& manual) {
    if (finished_) notRunning();
    const detail::Recording& recording = manual ? manualOf(form, *manual).recording : form.plain;
    tally_->count(run_, recording.key);
    if (log_->enabled(recording.level)) logWord(form, manual, recording);
  }
  [[noreturn]] static void notRunning();
  /// The recording of the form's words with the lower-cased manual
  /// normalisation, absent for a word without one.
  detail::Recording makeRecording(const detail::Form& form, const std::optional<std::string>& lowerManual);
  void logWord(const detail::Form& form, const std::optional<std::string>& manual,
               const detail::Recording& recording);
  std::int64_t finishRun(std::optional<std::string_view> witness);

  utils::Logger* log_;
  NormTally* tally_;
  PreparedRules* rules_;
  detail::FormMemo* forms_;
  Memo memo_;
  std::uint32_t run_;
  detail::Form scratch_;  // without the memo: the form of the current word
  bool finished_ = false;
};

// ---------------------------------------------------------------------------
// Normalisation of a witness transcription

namespace detail {

/// Words are handed on in chunks small enough that the tokens just walked
/// are still in the caches when their forms are looked up.
inline constexpr std::size_t kWordChunk = 512;

/// Appends the words of a content value in text order, inside ranges of
/// every kind, calling `flush` whenever `out` holds a chunk. The words are
/// as const as the content: only content the caller may change gives words
/// to change.
template <class Content, class Word, class Flush>
requires(std::is_const_v<Word> || !std::is_const_v<Content>)
void collectWords(Content& content, std::vector<Word*>& out, Flush&& flush) {
  types::walkStructs(content, [&out, &flush](auto& s) {
    auto* tok = s.tok();
    if (tok == nullptr) return types::Walk::Descend;
    if (Word* word = tok->word()) {
      out.push_back(word);
      if (out.size() == kWordChunk) flush();
    }
    return types::Walk::Next;
  });
}

/// Runs `visit` on every word of the contents that `each` hands to its
/// argument, in text order and in chunks.
template <class Word, class Each, class Visit>
void visitWordsInChunks(Each&& each, Visit&& visit) {
  std::vector<Word*> items;
  items.reserve(kWordChunk);
  const auto flush = [&items, &visit] {
    visit(std::span<Word* const>(items));
    items.clear();
  };
  each([&](auto& content) { collectWords(content, items, flush); });
  if (!items.empty()) flush();
}

}  // namespace detail

/// The step name of a transcription's frame lines: "normalise " and the witness.
std::string normaliseStepName(std::string_view witnessId);
/// "Applied <n> different normalisations."
std::string appliedLine(std::int64_t count);

/// Normalises every word of the image in text order (complete sections whole,
/// fragmentary ones reading by reading) as one run of the tally, noted under
/// the image's witness, between its frame lines; before the finish line it
/// logs how many distinct normalised results the image recorded. It fails
/// only when the rules lengthen a word by more than detail::kMaxFormBytes
/// (logged at Fail, no finish line).
template <class C>
[[nodiscard]] utils::Outcome<types::Image<C>> normaliseTranscription(utils::Logger& log, NormTally& tally,
                                                                     types::Image<C> image, Memo memo = Memo::On) {
  const std::string name = normaliseStepName(image.trWitnessId);
  log.logStart(name);
  WordNormaliser words(log, tally, memo);
  // The image is ours to change: its words get their normal forms in place.
  const auto eachContent = [&image](auto&& collect) {
    for (types::ImageSection<C>& section : image.trTranscript) {
      auto& content = section.trContent.content;
      if (C* whole = std::get_if<0>(&content)) {
        collect(*whole);
      } else {
        for (auto& reading : std::get<1>(content)) collect(reading.stRdValue);
      }
    }
  };
  if (auto failure = detail::runAndCatchExpansion(log, [&] {
        detail::visitWordsInChunks<types::W>(eachContent, [&words](std::span<types::W* const> chunk) {
          words.normaliseWords(chunk);
        });
      })) {
    return std::move(*failure);
  }
  log.logStep(appliedLine(words.finish(image.trWitnessId)));
  log.logEnd(name);
  return utils::Success<types::Image<C>>{std::move(image)};
}

}  // namespace fendo::norms
