// Pairwise comparison of witnesses and its log table.
#include "logic/Compare.h"

#include <string>
#include <string_view>

#include "logic/WitnessCollation.h"

namespace fendo::logic {

std::optional<Comparisons> compareWitnesses(const std::vector<Witness>& witnesses) {
  // Each witness's words and keys are made once, however many pairs it is in,
  // and their keys numbered together, so that no pair hashes a key.
  KeyNumbering numbering(witnesses.empty() ? 0 : witnesses.front().witnessText.size());
  std::vector<std::optional<PreparedText>> prepared(witnesses.size());
  const auto prepare = [&](std::size_t k) -> const PreparedText& {
    if (!prepared[k]) prepared[k].emplace(witnesses[k].witnessText, numbering);
    return *prepared[k];
  };
  Comparisons counts;
  for (std::size_t p = 0; p < witnesses.size(); ++p) {
    for (std::size_t q = 0; q < witnesses.size(); ++q) {
      const std::string& model = witnesses[p].witnessId;
      const std::string& compared = witnesses[q].witnessId;
      if (!(model > compared)) continue;
      const auto count = countReadings(prepare(p), prepare(q));
      if (count.isFailure()) return std::nullopt;
      // With repeated sigla the earliest pair's count stays.
      counts.try_emplace({model, compared}, count.value());
    }
  }
  return counts;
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
