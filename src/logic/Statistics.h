// Statistics of a division's variants: words, variants, readings per witness
// and kind, and readings shared by witnesses; and their log.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "logic/Types.h"
#include "utils/Logging.h"

namespace fendo::logic {

/// The kind of a reading as the statistics count it, in this order.
enum class VariantType : std::uint8_t { Omission, Addition, Variance, Transposition };

[[nodiscard]] VariantType variantTypeOf(const VariantContent& content) noexcept;

struct Stats {
  std::int64_t wordCount = 0;  // word and anchor tokens of the edition texts
  std::int64_t varsCount = 0;
  std::int64_t rdgsCount = 0;
  std::map<std::string, std::int64_t> varsPerWitness;
  std::map<std::pair<std::string, VariantType>, std::int64_t> varsPerWitnessAndType;
  /// (a, b): readings shared by a and b, both orders; (w, w): readings of w alone.
  std::map<std::pair<std::string, std::string>, std::int64_t> varsCongruence;

  friend bool operator==(const Stats&, const Stats&) = default;
};

[[nodiscard]] Stats calculateStats(const DeepCollOutput& output);

/// Writes the statistics in the step "evaluate collation results": three
/// counts and three tables, each table one message.
void logStats(utils::Logger& logger, const Stats& stats);

void showsPrec(std::string& out, int prec, VariantType type);
void showsPrec(std::string& out, int prec, const Stats& stats);

}  // namespace fendo::logic
