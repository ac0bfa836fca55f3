// Word normalisation and the normalisation of transcriptions.
#include "norms/Normalise.h"

#include "norms/Case.h"
#include "utils/Text.h"

namespace fendo::norms {

namespace {

std::uint64_t byteSet(std::string_view text) {
  std::uint64_t bits = 0;
  for (const char c : text) bits |= std::uint64_t{1} << (static_cast<unsigned char>(c) & 63);
  return bits;
}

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

PreparedClass prepareClass(Position position, const RuleMap& rules) {
  PreparedClass prepared{position, {}};
  prepared.rules.reserve(rules.size());
  for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
    prepared.rules.push_back({it->first, &it->second, byteSet(it->first)});
  }
  return prepared;
}

std::string applyClass(const PreparedClass& rules, std::string word) {
  // A rule whose pattern cannot stand where the class looks for it leaves the
  // word as it is, whatever its exception words: such rules are not called.
  switch (rules.position) {
    case Position::Infix: {
      std::uint64_t present = byteSet(word);
      for (const PreparedRule& r : rules.rules) {
        if ((r.bytes & ~present) != 0 || word.find(r.pattern) == std::string::npos) continue;
        word = replaceInfix(r.pattern, *r.rule, std::move(word));
        present = byteSet(word);
      }
      break;
    }
    case Position::Prefix:
      for (const PreparedRule& r : rules.rules) {
        if (!word.starts_with(r.pattern)) continue;
        word = replacePrefix(r.pattern, *r.rule, std::move(word));
      }
      break;
    case Position::Suffix:
      for (const PreparedRule& r : rules.rules) {
        if (!word.ends_with(r.pattern)) continue;
        word = replaceSuffix(r.pattern, *r.rule, std::move(word));
      }
      break;
  }
  return word;
}

}  // namespace detail

std::string applyInfixRules(std::string word, const RuleMap& rules) {
  return detail::applyClass(detail::prepareClass(detail::Position::Infix, rules), std::move(word));
}

std::string applyPrefixRules(std::string word, const RuleMap& rules) {
  return detail::applyClass(detail::prepareClass(detail::Position::Prefix, rules), std::move(word));
}

std::string applySuffixRules(std::string word, const RuleMap& rules) {
  return detail::applyClass(detail::prepareClass(detail::Position::Suffix, rules), std::move(word));
}

// ---------------------------------------------------------------------------
// Whole-word and stepwise normalisation

PreparedRules::PreparedRules(const NormRules& rules)
    : rules_(&rules),
      alphabetRules_(withExceptions(rules.alphabet)),
      assimilationRules_(withExceptions(rules.assimilation)),
      alphabet_(detail::prepareClass(detail::Position::Infix, alphabetRules_)),
      assimilation_(detail::prepareClass(detail::Position::Infix, assimilationRules_)),
      anywhere_(detail::prepareClass(detail::Position::Infix, rules.anywhere)),
      prefix_(detail::prepareClass(detail::Position::Prefix, rules.prefix)),
      suffix_(detail::prepareClass(detail::Position::Suffix, rules.suffix)) {}

bool PreparedRules::exempt(const std::string& lowerWord) const {
  return rules_->unchanged.contains(lowerWord);
}

std::optional<std::string> PreparedRules::wholeWord(std::string_view word) const {
  std::string key = detail::applyClass(alphabet_, lowered(word));
  lowerInPlace(key);
  const auto found = rules_->wholeWord.find(key);
  if (found == rules_->wholeWord.end()) return std::nullopt;
  return applyCase(word, found->second);
}

std::optional<std::string> PreparedRules::stepwise(std::string_view word) const {
  const std::string lower = lowered(word);
  std::string form = detail::applyClass(alphabet_, lower);
  // Every stage but the first starts from the lower-cased result of the one before.
  for (const detail::PreparedClass* stage : {&assimilation_, &anywhere_, &prefix_, &suffix_}) {
    lowerInPlace(form);
    form = detail::applyClass(*stage, std::move(form));
  }
  std::string candidate = applyCase(word, form);
  if (lowered(candidate) == lower) return std::nullopt;
  return candidate;
}

std::optional<std::string> PreparedRules::ruleBased(std::string_view word) const {
  if (auto whole = wholeWord(word)) return whole;
  return stepwise(word);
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

void WordNormaliser::fill(Entry& entry) const {
  entry.lower = lowered(entry.original);
  entry.exempt = rules_->exempt(entry.lower);
  entry.ruleBased.reset();
  entry.lowerRuleBased.reset();
  entry.hasPlainKey = false;
  if (entry.exempt) return;
  entry.ruleBased = rules_->ruleBased(entry.original);
  if (entry.ruleBased) entry.lowerRuleBased = lowered(*entry.ruleBased);
}

WordNormaliser::Entry& WordNormaliser::entryFor(const std::string& original) {
  if (memo_ == Memo::Off) {
    scratch_.original = original;
    fill(scratch_);
    return scratch_;
  }
  auto [it, added] = entries_.try_emplace(original);
  if (added) {
    it->second.original = original;
    fill(it->second);
  }
  return it->second;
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

void WordNormaliser::record(Entry& entry, const std::optional<std::string>& manual) {
  using utils::LogLevel;
  NormCounts::iterator key;
  std::optional<std::string> lowerManual;
  if (manual) {
    lowerManual = lowered(*manual);
    key = counts_->try_emplace(NormResultIsolated{entry.lower, lowerManual, entry.lowerRuleBased}, 0)
              .first;
  } else if (entry.hasPlainKey) {
    key = entry.plainKey;
  } else {
    key = counts_->try_emplace(NormResultIsolated{entry.lower, std::nullopt, entry.lowerRuleBased}, 0)
              .first;
    // Keys of a map stay where they are, so the memo may keep the place.
    entry.plainKey = key;
    entry.hasPlainKey = memo_ == Memo::On;
  }
  ++key->second;
  recorded_.insert(&key->first);

  // Only the manual and the rule-based form are compared when both exist.
  LogLevel level = LogLevel::Full;
  std::string_view annotation;
  std::string overruling;
  if (!manual) {
    if (entry.lowerRuleBased && *entry.lowerRuleBased == entry.lower) {
      level = LogLevel::Info;
      annotation = "(pointless)";
    }
  } else if (!entry.ruleBased) {
    level = LogLevel::Info;
    annotation = *lowerManual == entry.lower ? "(manual, pointless)" : "(manual)";
  } else if (*lowerManual == *entry.lowerRuleBased) {
    level = LogLevel::Info;
    annotation = "(manual, redundant)";
  } else {
    level = LogLevel::Warn;
    if (log_->enabled(level)) {
      overruling = "(manual, overruling rule-based '" + *entry.ruleBased + "')";
      annotation = overruling;
    }
  }
  log_->logLazy(level, [&] {
    const std::string_view shown = manual             ? std::string_view(*manual)
                                   : entry.ruleBased ? std::string_view(*entry.ruleBased)
                                                     : unchangedText;
    std::string line;
    line.reserve(entry.original.size() + shown.size() + annotation.size() + 44);
    appendQuotePadded(line, entry.original);
    line += arrowText;
    appendQuotePadded(line, shown);
    line += ' ';
    line += annotation;
    return line;
  });
}

std::int64_t WordNormaliser::normalisedKeysRecorded() const {
  std::int64_t count = 0;
  for (const NormResultIsolated* key : recorded_) count += isNormalised(*key) ? 1 : 0;
  return count;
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
