// Pairwise comparison of witnesses and its log table.
#include "logic/Compare.h"

#include <string>
#include <string_view>

#include "logic/WitnessCollation.h"
#include "utils/InternalError.h"

namespace fendo::logic {

namespace {

/// The comparison over `text(k)`, the prepared text of witness k.
template <class Text>
std::optional<Comparisons> compareTexts(const std::vector<Witness>& witnesses, Text&& text) {
  Comparisons counts;
  for (std::size_t p = 0; p < witnesses.size(); ++p) {
    for (std::size_t q = 0; q < witnesses.size(); ++q) {
      const std::string& model = witnesses[p].witnessId;
      const std::string& compared = witnesses[q].witnessId;
      if (!(model > compared)) continue;
      const auto count = countReadings(text(p), text(q));
      if (count.isFailure()) return std::nullopt;
      // With repeated sigla the earliest pair's count stays.
      counts.try_emplace({model, compared}, count.value());
    }
  }
  return counts;
}

}  // namespace

std::optional<Comparisons> compareWitnesses(const std::vector<Witness>& witnesses) {
  // Each witness's words and keys are made once, however many pairs it is in,
  // and their keys numbered together, so that no pair hashes a key.
  KeyNumbering numbering(witnesses.empty() ? 0 : witnesses.front().witnessText.size());
  std::vector<std::optional<PreparedText>> prepared(witnesses.size());
  return compareTexts(witnesses, [&](std::size_t k) -> const PreparedText& {
    if (!prepared[k]) prepared[k].emplace(witnesses[k].witnessText, numbering);
    return *prepared[k];
  });
}

std::optional<Comparisons> compareWitnesses(const std::vector<Witness>& witnesses,
                                            std::span<const PreparedText> texts) {
  if (texts.size() != witnesses.size()) throw utils::InternalError("A prepared text for every witness is missing");
  return compareTexts(witnesses, [texts](std::size_t k) -> const PreparedText& { return texts[k]; });
}

void addComparisons(Comparisons& sum, const Comparisons& unit) {
  for (const auto& [pair, count] : unit) sum[pair] += count;
}

void logComparisons(utils::Logger& log, const Comparisons& counts) {
  static constexpr std::string_view step = "compare witnesses pairwise";
  log.logStart(step);
  log.logLazy(utils::LogLevel::Info, [&counts] {
    return "Variants resulting from pairwise comparison\n" + utils::print2D(counts);
  });
  log.logEnd(step);
}

}  // namespace fendo::logic
