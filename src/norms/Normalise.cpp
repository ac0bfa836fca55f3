// Word normalisation and the normalisation of transcriptions.
#include "norms/Normalise.h"

#include <algorithm>
#include <array>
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

const PreparedRules::CaseFreeForms& PreparedRules::knownCaseFreeForms(const std::string& lower) const {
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

std::optional<std::string> PreparedRules::knownRuleBased(std::string_view word, const std::string& lower) const {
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
// Word items

WordNormaliser::WordNormaliser(utils::Logger& log, const PreparedRules& rules, NormCounts& counts,
                               Memo memo)
    : log_(&log), rules_(&rules), counts_(&counts), memo_(memo) {}

void WordNormaliser::fill(Entry& entry) {
  entry.lower = lowered(entry.original);
  entry.exempt = rules_->exempt(entry.lower);
  entry.ruleBased.reset();
  entry.lowerRuleBased.reset();
  entry.hasPlain = false;
  entry.plain = {};
  entry.manuals.clear();
  if (entry.exempt) return;
  if (memo_ == Memo::Off) {
    entry.ruleBased = rules_->ruleBased(entry.original);
  } else {
    // Forms that differ only in case share what the rules make of them.
    entry.ruleBased = rules_->knownRuleBased(entry.original, entry.lower);
  }
  if (entry.ruleBased) entry.lowerRuleBased = lowered(*entry.ruleBased);
}

std::uint64_t WordNormaliser::hashOf(std::string_view original) {
  return utils::hashText(original);
}

WordNormaliser::Entry& WordNormaliser::entryFor(const std::string& original) {
  return entryFor(original, memo_ == Memo::On ? hashOf(original) : 0);
}

WordNormaliser::Entry& WordNormaliser::entryFor(const std::string& original, std::uint64_t hash) {
  if (memo_ == Memo::Off) {
    scratch_.original = original;
    fill(scratch_);
    return scratch_;
  }
  // At most half the slots are taken, so a look-up probes few of them.
  if (2 * (entries_.size() + 1) > slots_.size()) growSlots();
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.entry == 0) {
      if (entries_.size() >= UINT32_MAX) throw utils::InternalError("too many distinct word forms");
      Entry& entry = entries_.emplace_back();
      entry.original = original;
      fill(entry);
      slot = {tag, static_cast<std::uint32_t>(entries_.size())};
      return entry;
    }
    if (slot.tag == tag) {
      Entry& entry = entries_[slot.entry - 1];
      if (entry.original == original) return entry;
    }
  }
}

void WordNormaliser::prefetchSlot(std::uint64_t hash) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

const WordNormaliser::Entry* WordNormaliser::probe(std::uint64_t hash) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[hash & (slots_.size() - 1)];
  if (slot.entry == 0 || slot.tag != static_cast<std::uint32_t>(hash >> 32)) return nullptr;
  return &entries_[slot.entry - 1];
}

void WordNormaliser::prefetchEntry(std::uint64_t hash) const {
  if (const Entry* entry = probe(hash)) {
    __builtin_prefetch(entry);
    __builtin_prefetch(reinterpret_cast<const char*>(entry) + 64);
  }
}

void WordNormaliser::prefetchTexts(std::uint64_t hash) const {
  // Texts too long to be kept inside their strings live elsewhere.
  if (const Entry* entry = probe(hash)) {
    __builtin_prefetch(entry->original.data());
    if (entry->ruleBased) __builtin_prefetch(entry->ruleBased->data());
  }
}

template <typename Word, typename Visit>
void WordNormaliser::pipelined(std::span<Word* const> words, Visit&& visit) {
  using types::getOrig;
  const std::size_t n = words.size();
  if (memo_ == Memo::Off) {
    for (Word* word : words) visit(*word, entryFor(getOrig(*word), 0));
    return;
  }
  // A word's slot is fetched 24 words ahead, its entry 12 and the entry's
  // texts 4, so that a look-up rarely waits for memory; ahead of time they
  // are only hints.
  constexpr std::size_t slotAhead = 24;
  constexpr std::size_t entryAhead = 12;
  constexpr std::size_t textsAhead = 4;
  std::array<std::uint64_t, 32> hashes{};
  const auto ring = [&hashes](std::size_t i) -> std::uint64_t& {
    return hashes[i % hashes.size()];
  };
  for (std::size_t i = 0; i < std::min(n, slotAhead); ++i) ring(i) = hashOf(getOrig(*words[i]));
  for (std::size_t i = 0; i < n; ++i) {
    if (i + slotAhead < n) {
      ring(i + slotAhead) = hashOf(getOrig(*words[i + slotAhead]));
      prefetchSlot(ring(i + slotAhead));
    }
    if (i + entryAhead < n) prefetchEntry(ring(i + entryAhead));
    if (i + textsAhead < n) prefetchTexts(ring(i + textsAhead));
    visit(*words[i], entryFor(getOrig(*words[i]), ring(i)));
  }
}

// A word's manual normalisation is its normal form already, so setting it
// again changes nothing: only a word without one takes the rule-based form.
// This is what normaliseWith gives a word, without copying the word.
void WordNormaliser::normaliseWords(std::span<types::W* const> words) {
  pipelined(words, [this](types::W& word, Entry& entry) {
    if (entry.exempt) return logExempt(entry);
    record(entry, word.wnorm);
    if (!word.wnorm && entry.ruleBased) word.wnorm = *entry.ruleBased;
  });
}

void WordNormaliser::recordWords(std::span<const types::W* const> words) {
  pipelined(words, [this](const types::W& word, Entry& entry) {
    if (entry.exempt) return logExempt(entry);
    record(entry, word.wnorm);
  });
}

void WordNormaliser::growSlots() {
  std::vector<Slot> grown(std::max<std::size_t>(64, 2 * slots_.size()));
  const std::size_t mask = grown.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.entry == 0) continue;
    std::size_t i = hashOf(entries_[slot.entry - 1].original) & mask;
    while (grown[i].entry != 0) i = (i + 1) & mask;
    grown[i] = slot;
  }
  slots_ = std::move(grown);
}

void WordNormaliser::logExempt(const Entry& entry) {
  log_->logLazy(utils::LogLevel::Info, [&] {
    std::string line = quotePadded(entry.original);
    line += " || ";
    appendQuotePadded(line, "");
    line += " (explicitly not normalised)";
    return line;
  });
}

WordNormaliser::Recording WordNormaliser::makeRecording(
    const Entry& entry, const std::optional<std::string>& lowerManual) {
  using utils::LogLevel;
  Recording made;
  made.pending = 1;
  if (!lowerManual) {
    if (entry.lowerRuleBased && *entry.lowerRuleBased == entry.lower) {
      made.level = LogLevel::Info;
      made.annotation = "(pointless)";
    }
  } else {
    // Only the manual and the rule-based form are compared when both exist.
    made.level = LogLevel::Info;
    if (!entry.ruleBased) {
      made.annotation = *lowerManual == entry.lower ? "(manual, pointless)" : "(manual)";
    } else if (*lowerManual == *entry.lowerRuleBased) {
      made.annotation = "(manual, redundant)";
    } else {
      made.level = LogLevel::Warn;
      made.overruling = true;
    }
  }
  // The key's texts are lower-cased already, and lower-casing again changes
  // nothing, so they are compared as they are.
  const std::optional<std::string>& effective = lowerManual ? lowerManual : entry.lowerRuleBased;
  made.normalised = effective && *effective != entry.lower;
  return made;
}

void WordNormaliser::record(Entry& entry, const std::optional<std::string>& manual) {
  if (finished_) throw utils::InternalError("a word was normalised after its run had finished");
  Recording* recording = nullptr;
  Recording fresh;
  if (memo_ == Memo::Off) {
    std::optional<std::string> lowerManual;
    if (manual) lowerManual = lowered(*manual);
    fresh = makeRecording(entry, lowerManual);
    const auto key =
        counts_
            ->try_emplace(
                NormResultIsolated{entry.lower, std::move(lowerManual), entry.lowerRuleBased}, 0)
            .first;
    ++key->second;
    if (recorded_.insert(&key->first).second && fresh.normalised) ++normalisedRecorded_;
    recording = &fresh;
  } else if (!manual) {
    if (entry.hasPlain) {
      ++entry.plain.pending;
    } else {
      entry.plain = makeRecording(entry, std::nullopt);
      entry.hasPlain = true;
    }
    recording = &entry.plain;
  } else {
    for (ManualRecording& known : entry.manuals) {
      if (known.manual == *manual) {
        ++known.recording.pending;
        recording = &known.recording;
        break;
      }
    }
    if (recording == nullptr) {
      ManualRecording& added = entry.manuals.emplace_back();
      added.manual = *manual;
      added.lowerManual = lowered(*manual);
      added.recording = makeRecording(entry, added.lowerManual);
      recording = &added.recording;
    }
  }
  if (log_->enabled(recording->level)) logWord(entry, manual, *recording);
}

void WordNormaliser::logWord(const Entry& entry, const std::optional<std::string>& manual,
                             const Recording& recording) {
  const std::string_view shown = manual            ? std::string_view(*manual)
                                 : entry.ruleBased ? std::string_view(*entry.ruleBased)
                                                   : unchangedText;
  std::string line;
  line.reserve(entry.original.size() + shown.size() + 80);
  appendQuotePadded(line, entry.original);
  line += arrowText;
  appendQuotePadded(line, shown);
  line += ' ';
  if (recording.overruling) {
    line += "(manual, overruling rule-based '";
    line += *entry.ruleBased;
    line += "')";
  } else {
    line += recording.annotation;
  }
  log_->logWithLevel(recording.level, line);
}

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

/// Notes that the witness recorded the key; a witness normalised in two
/// runs one after the other is noted once.
void noteWitness(NormWitnesses& witnesses, const NormResultIsolated& key,
                 std::string_view witness) {
  std::vector<std::string>& noted = witnesses.try_emplace(key).first->second;
  if (noted.empty() || noted.back() != witness) noted.emplace_back(witness);
}

}  // namespace

std::int64_t WordNormaliser::finish() {
  return finishRun({}, nullptr);
}

std::int64_t WordNormaliser::finish(std::string_view witness, NormWitnesses& witnesses) {
  return finishRun(witness, &witnesses);
}

std::int64_t WordNormaliser::finishRun(std::string_view witness, NormWitnesses* witnesses) {
  if (finished_) throw utils::InternalError("a word normaliser was finished twice");
  finished_ = true;
  if (memo_ == Memo::Off) {
    if (witnesses != nullptr) {
      for (const NormResultIsolated* key : recorded_) noteWitness(*witnesses, *key, witness);
    }
    return normalisedRecorded_;
  }
  static const std::optional<std::string> noManual;
  struct Pending {
    std::uint64_t prefix;
    const Entry* entry;
    const std::optional<std::string>* lowerManual;
    Recording* recording;
    auto key() const { return std::tie(entry->lower, *lowerManual, entry->lowerRuleBased); }
  };
  std::vector<Pending> pending;
  for (Entry& entry : entries_) {
    const std::uint64_t prefix = orderPrefix(entry.lower);
    if (entry.hasPlain && entry.plain.pending != 0) {
      pending.push_back({prefix, &entry, &noManual, &entry.plain});
    }
    for (ManualRecording& manual : entry.manuals) {
      if (manual.recording.pending != 0) {
        pending.push_back({prefix, &entry, &manual.lowerManual, &manual.recording});
      }
    }
  }
  // Keys whose original forms share their first eight bytes are compared whole.
  std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.key() < b.key();
  });
  // In key order each key goes in just before the place after the one before
  // it, which costs nothing where the map holds nothing in between.
  // Entries whose forms differ only in case share keys, which the sort puts
  // next to each other.
  NormCounts::iterator hint = counts_->begin();
  NormCounts::iterator previous = counts_->end();
  for (const Pending& p : pending) {
    const auto key = counts_->try_emplace(
        hint, NormResultIsolated{p.entry->lower, *p.lowerManual, p.entry->lowerRuleBased}, 0);
    key->second += p.recording->pending;
    p.recording->pending = 0;
    if (key != previous) {
      if (p.recording->normalised) ++normalisedRecorded_;
      if (witnesses != nullptr) noteWitness(*witnesses, key->first, witness);
    }
    previous = key;
    hint = std::next(key);
  }
  return normalisedRecorded_;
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
