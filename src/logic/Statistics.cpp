// Variant statistics of a division and the log block that reports them.
#include "logic/Statistics.h"

#include <string_view>

#include "types/TokenOps.h"
#include "utils/Show.h"
#include "utils/Table.h"

namespace fendo::logic {

// Counts the words, variants and readings of a division and writes the counts to the log. A single
// pass over the units fills one `Stats`, with the kind of each reading's content deciding its
// column in the table by witness and type. The log block turns the finished maps into tables, and
// the `showsPrec` overloads render the same values as text.
VariantType variantTypeOf(const VariantContent& content) noexcept {
  switch (content.kind) {
    case VariantContent::Kind::VarOmission: return VariantType::Omission;
    case VariantContent::Kind::VarAddition: return VariantType::Addition;
    case VariantContent::Kind::VarVariance: return VariantType::Variance;
    case VariantContent::Kind::VarTransposition: break;
  }
  return VariantType::Transposition;
}

// The counts by witness go by reading, not by variant: a siglum gains one for each reading that
// lists it. A reading without witnesses raises only the total of readings.
Stats calculateStats(const DeepCollOutput& output) {
  Stats stats;
  for (const CollOutput& unit : output.dcoCollOutputs) {
    // Word and anchor tokens outside deletions and Para ranges, counted where they stand.
    types::forEachIdTok(unit.coEdition, [&stats](const IdTok& tok) {
      if (tok.isWord() || tok.isAnchor()) ++stats.wordCount;
    });
    for (const types::Standoff<Variant>& variant : unit.coVariants) {
      ++stats.varsCount;
      for (const VariantReading& reading : variant.stValue.varRdgs) {
        ++stats.rdgsCount;
        const VariantType type = variantTypeOf(reading.rdgText);
        for (const std::string& siglum : reading.rdgWits) {
          ++stats.varsPerWitness[siglum];
          ++stats.varsPerWitnessAndType[{siglum, type}];
        }
        // A reading with a single witness goes on the diagonal, which therefore counts the
        // readings a witness shares with no other.
        if (reading.rdgWits.size() == 1) {
          const std::string& siglum = *reading.rdgWits.begin();
          ++stats.varsCongruence[{siglum, siglum}];
          continue;
        }
        // Both orders of a pair are counted, which keeps the table symmetric: a reading of A, B
        // and C raises six cells, AB, AC, BA, BC, CA and CB.
        for (const std::string& a : reading.rdgWits) {
          for (const std::string& b : reading.rdgWits) {
            if (a != b) ++stats.varsCongruence[{a, b}];
          }
        }
      }
    }
  }
  return stats;
}

namespace {

constexpr std::string_view kindLabel(VariantType type) {
  switch (type) {
    case VariantType::Omission: return "Om.";
    case VariantType::Addition: return "Add.";
    case VariantType::Variance: return "Var.";
    case VariantType::Transposition: break;
  }
  return "Tr.";
}

}  // namespace

void logStats(utils::Logger& logger, const Stats& stats) {
  constexpr std::string_view step = "evaluate collation results";
  logger.logStart(step);
  logger.logInfo("Words of edition: " + std::to_string(stats.wordCount));
  logger.logInfo("Variants total: " + std::to_string(stats.varsCount));
  logger.logInfo("Readings total: " + std::to_string(stats.rdgsCount));
  logger.logLazy(utils::LogLevel::Info, [&] {
    return "Variants per witness\n" + utils::print1D(stats.varsPerWitness);
  });
  logger.logLazy(utils::LogLevel::Info, [&] {
    // Columns go by label text: "Add.", "Om.", "Tr.", "Var.".
    utils::Table2D perKind;
    // Assigning is enough because the four kinds have four different labels, so no two keys meet
    // in one cell. If two kinds shared a label, one count would overwrite the other.
    for (const auto& [key, count] : stats.varsPerWitnessAndType) {
      perKind[{key.first, std::string(kindLabel(key.second))}] = count;
    }
    return "Variants per witness and type\n" + utils::print2D(perKind);
  });
  logger.logLazy(utils::LogLevel::Info, [&] {
    return "Congruences of witnesses\n" + utils::print2D(stats.varsCongruence);
  });
  logger.logEnd(step);
}

// The enumerator's value is the index, so the names must stay in the order of the enumerators, and
// a new kind needs its name here.
void showsPrec(std::string& out, int, VariantType type) {
  static constexpr std::string_view names[] = {"Omission", "Addition", "Variance", "Transposition"};
  out += names[static_cast<std::size_t>(type)];
}

void showsPrec(std::string& out, int prec, const Stats& stats) {
  utils::RecordForm(out, prec, "Stats")
      .field("wordCount", stats.wordCount)
      .field("varsCount", stats.varsCount)
      .field("rdgsCount", stats.rdgsCount)
      .field("varsPerWitness", stats.varsPerWitness)
      .field("varsPerWitnessAndType", stats.varsPerWitnessAndType)
      .field("varsCongruence", stats.varsCongruence);
}

}  // namespace fendo::logic
