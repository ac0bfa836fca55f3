// Reports on a division's normalisation: the counted results, their
// validation against the references with its summary lines, the Markdown
// statistics file, and the validation of the model against the rules.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norms/NormResult.h"
#include "norms/NormRules.h"
#include "norms/NormTable.h"
#include "norms/Normalise.h"
#include "types/Model.h"
#include "types/Struct.h"
#include "utils/Logging.h"
#include "utils/Outcome.h"
#include "utils/OutputFile.h"

namespace fendo::norms {

// ---------------------------------------------------------------------------
// Counted results

/// One record per entry of the count map, in ascending key order; being
/// sorted and free of duplicates, the list is also the ordered set of them.
std::vector<NormResultCounted> countedResults(const NormCounts& counts);

// ---------------------------------------------------------------------------
// Validation against the references

inline constexpr std::string_view validateNormalisationStep = "validate normalisation results";
/// The skip line's name when the references table is empty.
inline constexpr std::string_view noReferencesStep =
    "validation of normalisations (no norm references)";

/// Every counted result (in ascending order) under the class that
/// checkReference gives it; each sequence ends up in descending order.
NormSummary<NormResultCounted> summariseNormResults(const NormTable& references,
                                                    std::span<const NormResultCounted> counted);

/// Five Info lines: per class, the number of distinct results and the total
/// of their occurrences ("3 different ... (total: 7)").
void logNormSummary(utils::Logger& log, const NormSummary<NormResultCounted>& summary);

/// One warning per problem class that holds a result (violating, missed,
/// uncovered, in this order), else Success.
[[nodiscard]] utils::Outcome<utils::Unit> normSummaryOutcome(
    std::string_view divisionId, std::string_view divisionName,
    const NormSummary<NormResultCounted>& summary);

/// The detail line of a violating, missed or uncovered result, such as
/// "violating 'drey': manual -, rule-based 'drei', reference 'drey' (manual
/// 'drei'), 3× in A, C": the reference's default, then its manual forms. A
/// form that is absent is "-", so is the reference of a form that has none;
/// a reference without a default is "unchanged"; the witnesses are left out
/// when none are known.
std::string problemResultLine(NormValidity validity, const NormResultIsolated& key,
                              std::int64_t count, const Reference* reference,
                              const std::vector<std::string>& witnesses);

/// One Warn line per violating, missed and uncovered result, in the order of
/// the results (that of the statistics file): the details that the warnings
/// of normSummaryOutcome point to.
void logProblemResults(utils::Logger& log, const NormTable& references, const NormResults& results);

/// The validation step: its frame lines around the summary lines and the
/// lines of the problem results; the warnings travel in the outcome only and
/// are not logged here. Never fails.
[[nodiscard]] utils::Outcome<utils::Unit> validateNormalisation(utils::Logger& log, std::string_view divisionId,
                                                                std::string_view divisionName,
                                                                const NormTable& references,
                                                                const NormResults& results);

// ---------------------------------------------------------------------------
// The Markdown statistics file

/// The whole table: header, separator and one row per counted result (in
/// ascending order), with the verdict of the reference check. A "|" inside a
/// form is written "\|", so that no row has more cells than the header.
std::string normStatsMd(const NormTable& references, std::span<const NormResultCounted> counted);

/// Writes normStatsMd to `path`, replacing the file whole (a FIFO is left
/// open in `fifos`). A path that cannot be written gives a Failure naming
/// it: it fails that division only.
[[nodiscard]] utils::Outcome<utils::Unit> writeNormStatsMd(const std::string& path,
                                                           const NormTable& references,
                                                           std::span<const NormResultCounted> counted,
                                                           utils::HeldFifos& fifos);

// ---------------------------------------------------------------------------
// Validation of the model

inline constexpr std::string_view validateModelStep = "validate model";
inline constexpr std::string_view noRulesStep = "validate model (no rules)";
/// The apostrophe is U+2019.
inline constexpr std::string_view modelOutcomeName = "validation of model\u2019s normalisation";

/// "'vnd'...  -> 'und'...(3)": the original, the manual normalisation when
/// present else the rule-based one, and the count.
std::string missingNormalisationLine(const NormResultIsolated& key, std::int64_t count);

/// "Derived <k> different missing normalisations for <id> (<name>) from the
/// given rules:" and one line per entry, joined by line feeds.
std::string missingNormalisationsReport(std::string_view divisionId, std::string_view divisionName,
                                        const NormCounts& missing);

/// The outcome of the model validation from the model's counted results, in
/// ascending order (Success, or one warning holding the report), logged
/// under modelOutcomeName.
[[nodiscard]] utils::Outcome<utils::Unit> reportModelNormalisation(utils::Logger& log,
                                                                   std::string_view divisionId,
                                                                   std::string_view divisionName,
                                                                   std::span<const NormResultCounted> counted);

/// Runs every word of the model through the word normalisation with its own
/// count map (the model itself is left as it is; the forms met are shared
/// with the witnesses' runs through the prepared rules) and reports the
/// results that change a word beyond letter case as missing normalisations.
/// With the empty rule set it only logs its skip line. Fails only when the rules
/// lengthen a word by more than detail::kMaxFormBytes (logged at Fail).
template <class A>
[[nodiscard]] utils::Outcome<utils::Unit> validateEdition(
    utils::Logger& log, PreparedRules& prepared,
    const types::Model<std::vector<types::Struct<A>>>& model, Memo memo = Memo::On) {
  if (prepared.rules() == NormRules{}) {
    log.logSkip(noRulesStep);
    return utils::Success{utils::unit};
  }
  log.logStart(validateModelStep);
  NormTally tally(prepared);
  WordNormaliser words(log, tally, memo);
  const auto eachContent = [&model](auto&& collect) {
    for (const auto& section : model.edTranscript) collect(section.edContent);
  };
  if (auto failure = detail::runAndCatchExpansion(log, [&] {
        detail::visitWordsInChunks<const types::W>(eachContent, [&words](std::span<const types::W* const> chunk) {
          words.recordWords(chunk);
        });
      })) {
    return std::move(*failure);
  }
  (void)words.finish();
  return reportModelNormalisation(log, model.edDivisionId, model.edDivision, tally.results().counted);
}

/// validateEdition with the rules prepared for the model alone.
template <class A>
[[nodiscard]] utils::Outcome<utils::Unit> validateEdition(
    utils::Logger& log, const NormRules& rules,
    const types::Model<std::vector<types::Struct<A>>>& model, Memo memo = Memo::On) {
  if (rules == NormRules{}) {
    log.logSkip(noRulesStep);
    return utils::Success{utils::unit};
  }
  PreparedRules prepared(rules);
  return validateEdition(log, prepared, model, memo);
}

}  // namespace fendo::norms
