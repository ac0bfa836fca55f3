// Word normalisation and the normalisation of transcriptions.
#include "norms/Normalise.h"

#include <algorithm>
#include <array>
#include <memory>
#include <tuple>

#include "norms/Case.h"
#include "utils/InternalError.h"
#include "utils/Text.h"
#include "utils/TextIds.h"

namespace fendo::norms {

namespace {

/// Lower-cases in place; an ASCII text needs no new buffer.
void lowerInPlace(std::string& text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      text = utils::toLower(text);
      return;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
}

std::string lowered(std::string_view text) {
  std::string out(text);
  lowerInPlace(out);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Report texts

void appendQuotePadded(std::string& out, std::string_view word) {
  out += '\'';
  out += word;
  out += '\'';
  const std::size_t width = utils::codePointCount(word);
  if (width < 17) out.append(17 - width, ' ');
}

std::string quotePadded(std::string_view word) {
  std::string out;
  out.reserve(word.size() + 19);
  appendQuotePadded(out, word);
  return out;
}

// ---------------------------------------------------------------------------
// Rule classes

namespace detail {

namespace {

std::vector<std::string_view> patternsInOrder(const RuleMap& rules) {
  std::vector<std::string_view> patterns;
  patterns.reserve(rules.size());
  for (auto it = rules.rbegin(); it != rules.rend(); ++it) patterns.emplace_back(it->first);
  return patterns;
}

}  // namespace

PreparedClass::PreparedClass(MatchTest test, const RuleMap& rules)
    : test(test), index(patternsInOrder(rules), test) {
  this->rules.reserve(rules.size());
  for (auto it = rules.rbegin(); it != rules.rend(); ++it)
    this->rules.push_back({it->first, &it->second});
}

std::string applyClass(const PreparedClass& rules, std::string word) {
  // Only the rules whose pattern stands in the word where the class looks
  // for it can change the word; every other rule would leave it as it is,
  // whatever its exception words, and is not called. After a call the word
  // is searched again, for the rules after that one.
  // Long words are fine; only what the rules add to a word is bounded.
  const std::size_t limit = word.size() + kMaxFormBytes;
  std::vector<std::uint32_t> found;
  rules.index.matches(word, found);
  for (std::size_t k = 0; k < found.size();) {
    const std::uint32_t i = found[k];
    const PreparedRule& r = rules.rules[i];
    switch (rules.test) {
      case MatchTest::Infix:
        word = replaceInfix(r.pattern, *r.rule, std::move(word));
        break;
      case MatchTest::Prefix:
        word = replacePrefix(r.pattern, *r.rule, std::move(word));
        break;
      case MatchTest::Suffix:
        word = replaceSuffix(r.pattern, *r.rule, std::move(word));
        break;
    }
    if (word.size() > limit) {
      throw FormTooLarge("the normalisation rules expand a word form by more than " + std::to_string(kMaxFormBytes) +
                         " bytes (at the rule for " + utils::showText(r.pattern) + "): check the rules file");
    }
    rules.index.matches(word, found);
    k = static_cast<std::size_t>(std::upper_bound(found.begin(), found.end(), i) - found.begin());
  }
  return word;
}

}  // namespace detail

std::string applyInfixRules(std::string word, const RuleMap& rules) {
  return detail::applyClass(detail::PreparedClass(MatchTest::Infix, rules), std::move(word));
}

std::string applyPrefixRules(std::string word, const RuleMap& rules) {
  return detail::applyClass(detail::PreparedClass(MatchTest::Prefix, rules), std::move(word));
}

std::string applySuffixRules(std::string word, const RuleMap& rules) {
  return detail::applyClass(detail::PreparedClass(MatchTest::Suffix, rules), std::move(word));
}

// ---------------------------------------------------------------------------
// Whole-word and stepwise normalisation

PreparedRules::PreparedRules(const NormRules& rules)
    : rules_(&rules),
      noRules_(rules.alphabet.empty() && rules.assimilation.empty() && rules.anywhere.empty() &&
               rules.prefix.empty() && rules.suffix.empty() && rules.wholeWord.empty()),
      alphabetRules_(withExceptions(rules.alphabet)),
      assimilationRules_(withExceptions(rules.assimilation)),
      alphabet_(MatchTest::Infix, alphabetRules_),
      assimilation_(MatchTest::Infix, assimilationRules_),
      anywhere_(MatchTest::Infix, rules.anywhere),
      prefix_(MatchTest::Prefix, rules.prefix),
      suffix_(MatchTest::Suffix, rules.suffix) {}

bool PreparedRules::exempt(const std::string& lowerWord) const {
  return rules_->unchanged.contains(lowerWord);
}

std::string PreparedRules::afterAlphabet(std::string_view lower) const {
  std::string form = detail::applyClass(alphabet_, std::string(lower));
  lowerInPlace(form);
  return form;
}

std::string PreparedRules::stepwiseFinal(std::string afterAlphabet) const {
  // Every stage after the alphabet starts from the lower-cased result of the
  // one before; the final form is not lower-cased.
  std::string form = detail::applyClass(assimilation_, std::move(afterAlphabet));
  for (const detail::PreparedClass* stage : {&anywhere_, &prefix_, &suffix_}) {
    lowerInPlace(form);
    form = detail::applyClass(*stage, std::move(form));
  }
  return form;
}

std::optional<std::string> PreparedRules::stepwiseCandidate(std::string_view word,
                                                            std::string_view lower,
                                                            std::string_view final) {
  std::string candidate = applyCase(word, final);
  if (lowered(candidate) == lower) return std::nullopt;
  return candidate;
}

std::optional<std::string> PreparedRules::wholeWord(std::string_view word) const {
  const auto found = rules_->wholeWord.find(afterAlphabet(lowered(word)));
  if (found == rules_->wholeWord.end()) return std::nullopt;
  return applyCase(word, found->second);
}

std::optional<std::string> PreparedRules::stepwise(std::string_view word) const {
  const std::string lower = lowered(word);
  return stepwiseCandidate(word, lower, stepwiseFinal(afterAlphabet(lower)));
}

PreparedRules::CaseFreeForms PreparedRules::caseFreeForms(std::string_view lower) const {
  std::string form = afterAlphabet(lower);
  const auto found = rules_->wholeWord.find(form);
  if (found != rules_->wholeWord.end()) return {&found->second, {}};
  return {nullptr, stepwiseFinal(std::move(form))};
}

const PreparedRules::CaseFreeForms& PreparedRules::knownCaseFreeForms(const std::string& lower) {
  auto [known, added] = known_.try_emplace(lower);
  if (added) {
    try {
      known->second = caseFreeForms(lower);
    } catch (...) {
      // A form that failed is not known: asked again, it fails again.
      known_.erase(known);
      throw;
    }
  }
  return known->second;
}

std::optional<std::string> PreparedRules::ruleBased(std::string_view word, std::string_view lower,
                                                    const CaseFreeForms& forms) const {
  if (forms.wholeWord != nullptr) return applyCase(word, *forms.wholeWord);
  return stepwiseCandidate(word, lower, forms.stepwiseFinal);
}

std::optional<std::string> PreparedRules::knownRuleBased(std::string_view word, const std::string& lower) {
  if (!noRules_) return ruleBased(word, lower, knownCaseFreeForms(lower));
  // Without rules the final form is the lower-cased word: lower-casing it
  // again changes nothing. Only the case transfer can then make the word
  // differ from it, and only outside ASCII (GROß gives GROSS): a word in
  // lower case gets its lower-cased form back.
  const bool ascii = std::ranges::all_of(word, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || caseOf(word) == Case::AllLower) return std::nullopt;
  return stepwiseCandidate(word, lower, lower);
}

std::optional<std::string> PreparedRules::ruleBased(std::string_view word) const {
  const std::string lower = lowered(word);
  return ruleBased(word, lower, caseFreeForms(lower));
}

std::optional<std::string> tryNormaliseWholeWord(const NormRules& rules, std::string_view word) {
  return PreparedRules(rules).wholeWord(word);
}

std::optional<std::string> tryNormaliseStepwise(const NormRules& rules, std::string_view word) {
  return PreparedRules(rules).stepwise(word);
}

// ---------------------------------------------------------------------------
// The form memo

namespace detail {

namespace {

/// The first eight bytes of a text as a number that orders like the text
/// (shorter texts padded with zero bytes), so that most comparisons of a sort
/// need not reach the texts themselves.
std::uint64_t orderPrefix(std::string_view text) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    prefix <<= 8;
    if (i < text.size()) prefix |= static_cast<unsigned char>(text[i]);
  }
  return prefix;
}

std::uint64_t keyHash(std::uint64_t lowerHash, const std::optional<std::string>& lowerManual,
                      const std::optional<std::string>& lowerRuleBased) {
  std::uint64_t hash = lowerHash;
  for (const std::optional<std::string>* text : {&lowerManual, &lowerRuleBased}) {
    // An absent text hashes otherwise than the empty one.
    hash = (hash ^ (*text ? utils::hashText(**text) : 0x2545f4914f6cdd1dULL)) * 0x9e3779b97f4a7c15ULL;
    hash ^= hash >> 29;
  }
  return hash;
}

}  // namespace

std::uint64_t FormMemo::hashOf(std::string_view original) {
  return utils::hashText(original);
}

const Form* FormMemo::probe(std::uint64_t hash) const {
  const std::uint32_t item = formIndex_.first(hash);
  return item == utils::TagIndex::none ? nullptr : &at(item);
}

void FormMemo::prefetchSlot(std::uint64_t hash) const { formIndex_.prefetch(hash); }

void FormMemo::prefetchForm(std::uint64_t hash) const {
  if (const Form* form = probe(hash)) {
    __builtin_prefetch(form);
    __builtin_prefetch(reinterpret_cast<const char*>(form) + 64);
  }
}

void FormMemo::prefetchTexts(std::uint64_t hash) const {
  // Texts too long to be kept inside their strings live elsewhere.
  if (const Form* form = probe(hash)) {
    __builtin_prefetch(form->original.data());
    if (form->ruleBased) __builtin_prefetch(form->ruleBased->data());
  }
}

std::uint32_t FormMemo::keyOf(const std::string& lower, std::uint64_t lowerHash,
                              const std::optional<std::string>& lowerManual,
                              const std::optional<std::string>& lowerRuleBased) {
  const std::uint64_t hash = keyHash(lowerHash, lowerManual, lowerRuleBased);
  const std::uint32_t item = keyIndex_.find(hash, [&](std::uint32_t i) {
    const NormResultIsolated& texts = keys_[i].texts;
    return texts.nri_t0 == lower && texts.nri_tm == lowerManual && texts.nri_tr == lowerRuleBased;
  });
  if (item != utils::TagIndex::none) return item;
  CountKey& key = keys_.next();
  key.texts.nri_t0 = lower;
  key.texts.nri_tm = lowerManual;
  key.texts.nri_tr = lowerRuleBased;
  key.prefix = orderPrefix(lower);
  // The key's texts are lower-cased already, and lower-casing again changes
  // nothing, so they are compared as they are.
  const std::optional<std::string>& effective = lowerManual ? lowerManual : lowerRuleBased;
  key.normalised = effective && *effective != lower;
  keys_.commit();
  const std::uint32_t number = keys_.size() - 1;
  keyIndex_.add(hash, number);
  return number;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Count maps

NormTally::NormTally(PreparedRules& rules) : rules_(&rules) {}

std::uint32_t NormTally::startRun() {
  if (running_) throw utils::InternalError("a run of normalisation started before the one before it ended");
  running_ = true;
  runs_.push_back({recorded_.size(), std::nullopt});
  return static_cast<std::uint32_t>(runs_.size() - 1);
}

void NormTally::endRun(std::uint32_t run, std::optional<std::string_view> witness) {
  running_ = false;
  if (witness) runs_[run].witness.emplace(*witness);
}

std::int64_t NormTally::normalisedIn(std::uint32_t run) const {
  const detail::FormMemo& forms = rules_->forms();
  std::int64_t normalised = 0;
  for (std::size_t i = runs_[run].begin; i < runEnd(run); ++i) {
    if (forms.key(recorded_[i]).normalised) ++normalised;
  }
  return normalised;
}

std::size_t NormTally::runEnd(std::uint32_t run) const {
  return run + 1 < runs_.size() ? runs_[run + 1].begin : recorded_.size();
}

std::vector<std::uint32_t> NormTally::keysInOrder() const {
  const detail::FormMemo& forms = rules_->forms();
  struct Counted {
    std::uint64_t prefix;
    std::uint32_t key;
  };
  // Only the keys this tally counted: the memo's keys are those of every
  // division that shares it.
  std::vector<Counted> counted;
  counted.reserve(counted_.size());
  for (const std::uint32_t key : counted_) counted.push_back({forms.key(key).prefix, key});
  // Keys whose original forms share their first eight bytes are compared whole.
  std::sort(counted.begin(), counted.end(), [&forms](const Counted& a, const Counted& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return forms.key(a.key).texts < forms.key(b.key).texts;
  });
  std::vector<std::uint32_t> keys;
  keys.reserve(counted.size());
  for (const Counted& c : counted) keys.push_back(c.key);
  return keys;
}

NormResults NormTally::resultsOf(const std::vector<std::uint32_t>& keys) const {
  const detail::FormMemo& forms = rules_->forms();
  NormResults results;
  results.counted.reserve(keys.size());
  for (const std::uint32_t key : keys) {
    const NormResultIsolated& texts = forms.key(key).texts;
    results.counted.push_back({texts.nri_t0, texts.nri_tm, texts.nri_tr, counts_[key].n});
  }
  return results;
}

NormResults NormTally::results() const {
  return resultsOf(keysInOrder());
}

NormResults NormTally::resultsWithWitnesses() const {
  const std::vector<std::uint32_t> keys = keysInOrder();
  NormResults results = resultsOf(keys);
  std::vector<std::uint32_t> position(counts_.size());
  for (std::uint32_t i = 0; i < keys.size(); ++i) position[keys[i]] = i;
  results.witnesses.resize(keys.size());
  for (std::uint32_t run = 0; run < runs_.size(); ++run) {
    if (!runs_[run].witness) continue;
    const std::string& witness = *runs_[run].witness;
    for (std::size_t i = runs_[run].begin; i < runEnd(run); ++i) {
      // A witness normalised in two runs one after the other is noted once.
      std::vector<std::string>& noted = results.witnesses[position[recorded_[i]]];
      if (noted.empty() || noted.back() != witness) noted.push_back(witness);
    }
  }
  return results;
}

// ---------------------------------------------------------------------------
// Word items

WordNormaliser::WordNormaliser(utils::Logger& log, NormTally& tally, Memo memo)
    : log_(&log),
      tally_(&tally),
      rules_(tally.rules_),
      forms_(&tally.rules_->forms()),
      memo_(memo),
      run_(tally.startRun()) {}

WordNormaliser::~WordNormaliser() {
  if (!finished_) tally_->endRun(run_, std::nullopt);
}

void WordNormaliser::fill(detail::Form& form) {
  form.lower = lowered(form.original);
  form.exempt = rules_->exempt(form.lower);
  form.ruleBased.reset();
  form.hasRuleBased = false;
  form.lowerRuleBased.reset();
  form.plain = {};
  form.manuals.clear();
  if (form.exempt) return;
  if (memo_ == Memo::Off) {
    form.ruleBased = rules_->ruleBased(form.original);
  } else {
    // Forms that differ only in case share what the rules make of them.
    form.ruleBased = rules_->knownRuleBased(form.original, form.lower);
  }
  form.hasRuleBased = form.ruleBased.has_value();
  if (form.ruleBased) form.lowerRuleBased = lowered(*form.ruleBased);
  form.plain = makeRecording(form, std::nullopt);
}

detail::Form& WordNormaliser::formOf(const std::string& original) {
  return formOf(original, memo_ == Memo::On ? detail::FormMemo::hashOf(original) : 0);
}

detail::Form& WordNormaliser::formOf(const std::string& original, std::uint64_t hash) {
  if (memo_ == Memo::Off) {
    scratch_.original = original;
    fill(scratch_);
    return scratch_;
  }
  if (detail::Form* known = forms_->find(original, hash)) return *known;
  return addForm(original, hash);
}

detail::Form& WordNormaliser::addForm(const std::string& original, std::uint64_t hash) {
  return forms_->add(original, hash, [this](detail::Form& form) { fill(form); });
}

template <typename Word, typename Visit>
void WordNormaliser::pipelined(std::span<Word* const> words, Visit&& visit) {
  using types::getOrig;
  const std::size_t n = words.size();
  if (memo_ == Memo::Off) {
    for (Word* word : words) visit(*word, formOf(getOrig(*word), 0));
    return;
  }
  // A word is fetched 48 words ahead, its slot 24, its form 12 and the
  // form's texts 4, so that a look-up rarely waits for memory; ahead of time
  // they are only hints.
  constexpr std::size_t wordAhead = 48;
  constexpr std::size_t slotAhead = 24;
  constexpr std::size_t formAhead = 12;
  constexpr std::size_t textsAhead = 4;
  constexpr std::size_t formsInCache = 4096;
  constexpr std::size_t ringSize = 32;
  // The ring holds the hashes of words i to i + slotAhead at once, and the
  // hints for a form and its texts read hashes already written.
  static_assert(slotAhead < ringSize);
  static_assert(textsAhead < formAhead && formAhead < slotAhead);
  std::array<std::uint64_t, ringSize> hashes{};
  const auto ring = [&hashes](std::size_t i) -> std::uint64_t& {
    return hashes[i % hashes.size()];
  };
  for (std::size_t i = 0; i < std::min(n, slotAhead); ++i) ring(i) = detail::FormMemo::hashOf(getOrig(*words[i]));
  for (std::size_t i = 0; i < n; ++i) {
    if (i + wordAhead < n) __builtin_prefetch(&getOrig(*words[i + wordAhead]));
    if (i + slotAhead < n) {
      ring(i + slotAhead) = detail::FormMemo::hashOf(getOrig(*words[i + slotAhead]));
      forms_->prefetchSlot(ring(i + slotAhead));
    }
    // A memo of a chapter's forms stays in the caches: hints would only cost.
    if (forms_->size() > formsInCache) {
      if (i + formAhead < n) forms_->prefetchForm(ring(i + formAhead));
      if (i + textsAhead < n) forms_->prefetchTexts(ring(i + textsAhead));
    }
    // Most words find their form: only a new one takes the call that adds it.
    const std::string& original = getOrig(*words[i]);
    detail::Form* known = forms_->find(original, ring(i));
    visit(*words[i], known != nullptr ? *known : addForm(original, ring(i)));
  }
}

// A word's manual normalisation is its normal form already, so setting it
// again changes nothing: only a word without one takes the rule-based form.
// This is what normaliseWord gives a word, without copying the word.
void WordNormaliser::normaliseWords(std::span<types::W* const> words) {
  pipelined(words, [this](types::W& word, detail::Form& form) {
    if (form.exempt) return logExempt(form);
    record(form, word.wnorm);
    if (!word.wnorm && form.hasRuleBased) word.wnorm = *form.ruleBased;
  });
}

void WordNormaliser::recordWords(std::span<const types::W* const> words) {
  pipelined(words, [this](const types::W& word, detail::Form& form) {
    if (form.exempt) return logExempt(form);
    record(form, word.wnorm);
  });
}

void WordNormaliser::logExempt(const detail::Form& form) {
  log_->logLazy(utils::LogLevel::Info, [&] {
    std::string line = quotePadded(form.original);
    line += " || ";
    appendQuotePadded(line, "");
    line += " (explicitly not normalised)";
    return line;
  });
}

detail::Recording WordNormaliser::makeRecording(const detail::Form& form,
                                                const std::optional<std::string>& lowerManual) {
  using utils::LogLevel;
  detail::Recording made;
  if (!lowerManual) {
    if (form.lowerRuleBased && *form.lowerRuleBased == form.lower) {
      made.level = LogLevel::Info;
      made.annotation = "(pointless)";
    }
  } else {
    // Only the manual and the rule-based form are compared when both exist.
    made.level = LogLevel::Info;
    if (!form.ruleBased) {
      made.annotation = *lowerManual == form.lower ? "(manual, pointless)" : "(manual)";
    } else if (*lowerManual == *form.lowerRuleBased) {
      made.annotation = "(manual, redundant)";
    } else {
      made.level = LogLevel::Warn;
      made.overruling = true;
    }
  }
  // Most words are written in lower case: their form's hash is their key's.
  const std::uint64_t lowerHash = form.lower == form.original && memo_ == Memo::On
                                      ? form.hash
                                      : detail::FormMemo::hashOf(form.lower);
  made.key = forms_->keyOf(form.lower, lowerHash, lowerManual, form.lowerRuleBased);
  return made;
}

const detail::ManualRecording& WordNormaliser::manualOf(detail::Form& form, const std::string& manual) {
  for (const detail::ManualRecording& known : form.manuals) {
    if (known.manual == manual) return known;
  }
  detail::ManualRecording added;
  added.manual = manual;
  added.lowerManual = lowered(manual);
  added.recording = makeRecording(form, added.lowerManual);
  return form.manuals.emplace_back(std::move(added));
}

void WordNormaliser::notRunning() {
  throw utils::InternalError("a word was normalised after its run had finished");
}

void WordNormaliser::logWord(const detail::Form& form, const std::optional<std::string>& manual,
                             const detail::Recording& recording) {
  const std::string_view shown = manual           ? std::string_view(*manual)
                                 : form.ruleBased ? std::string_view(*form.ruleBased)
                                                  : unchangedText;
  std::string line;
  line.reserve(form.original.size() + shown.size() + 80);
  appendQuotePadded(line, form.original);
  line += arrowText;
  appendQuotePadded(line, shown);
  line += ' ';
  if (recording.overruling) {
    line += "(manual, overruling rule-based '";
    line += *form.ruleBased;
    line += "')";
  } else {
    line += recording.annotation;
  }
  log_->logWithLevel(recording.level, line);
}

std::int64_t WordNormaliser::finish() {
  return finishRun(std::nullopt);
}

std::int64_t WordNormaliser::finish(std::string_view witness) {
  return finishRun(witness);
}

std::int64_t WordNormaliser::finishRun(std::optional<std::string_view> witness) {
  if (finished_) throw utils::InternalError("a word normaliser was finished twice");
  finished_ = true;
  tally_->endRun(run_, witness);
  return tally_->normalisedIn(run_);
}

// ---------------------------------------------------------------------------
// Transcriptions

std::string normaliseStepName(std::string_view witnessId) {
  return "normalise " + std::string(witnessId);
}

std::string appliedLine(std::int64_t count) {
  return "Applied " + std::to_string(count) + " different normalisations.";
}

}  // namespace fendo::norms
