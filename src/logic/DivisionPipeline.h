// The pipeline of one division: from its model, witness, normalisation and
// standoff files to its TEI edition, every stage an outcome in one chain.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "logic/Compare.h"
#include "logic/Edition.h"
#include "logic/RunCache.h"
#include "utils/Logging.h"
#include "utils/Outcome.h"
#include "utils/Parameters.h"
#include "utils/Result.h"

namespace fendo::logic {

// ---------------------------------------------------------------------------
// List steps: one step applied to every element of a list. Every element is
// run, in order, also after one has failed, so that a division reports all
// its bad files or units at once.

/// Runs `step(log, item)` for every item and combines the outcomes: the
/// values in item order; a Failure as soon as one item failed (the errors of
/// every failed item, the warnings of every item), else a Warning as soon as
/// one warned, else a Success. A step over a list that is not const may use
/// its items up.
template <typename Items, typename Step>
auto collectOutcomes(utils::Logger& log, Items& items, Step&& step) {
  using Item = std::ranges::range_reference_t<Items&>;
  using T = typename std::invoke_result_t<Step&, utils::Logger&, Item>::value_type;
  std::vector<T> values;
  values.reserve(items.size());
  utils::Messages errors;
  utils::Messages warnings;
  bool failed = false;
  bool warned = false;
  for (Item item : items) {
    auto outcome = std::invoke(step, log, item);
    switch (outcome.kind()) {
      case utils::OutcomeKind::Success:
        values.push_back(std::move(outcome).value());
        continue;
      case utils::OutcomeKind::Warning:
        warned = true;
        values.push_back(std::move(outcome.value()));
        break;
      case utils::OutcomeKind::Failure: {
        failed = true;
        utils::Messages own = std::move(outcome).errors();
        errors.insert(errors.end(), std::make_move_iterator(own.begin()),
                      std::make_move_iterator(own.end()));
        break;
      }
    }
    utils::Messages own = std::move(outcome).warnings();
    warnings.insert(warnings.end(), std::make_move_iterator(own.begin()),
                    std::make_move_iterator(own.end()));
  }
  using Out = utils::Outcome<std::vector<T>>;
  if (failed) return Out(utils::Failure{std::move(errors), std::move(warnings)});
  if (warned) return Out(utils::Warning<std::vector<T>>{std::move(warnings), std::move(values)});
  return Out(utils::Success<std::vector<T>>{std::move(values)});
}

/// The lists of an outcome's value joined in order; kind and messages stay.
template <typename T>
utils::Outcome<std::vector<T>> concatOutcome(utils::Outcome<std::vector<std::vector<T>>> outcome) {
  return std::move(outcome).map([](std::vector<std::vector<T>>&& lists) {
    std::vector<T> joined;
    for (std::vector<T>& list : lists) {
      joined.insert(joined.end(), std::make_move_iterator(list.begin()),
                    std::make_move_iterator(list.end()));
    }
    return joined;
  });
}

/// The first error in list order, or every value in order.
template <typename T>
utils::Result<std::vector<T>> firstErrorOrAll(std::vector<utils::Result<T>> results) {
  std::vector<T> values;
  values.reserve(results.size());
  for (utils::Result<T>& result : results) {
    if (!result) return utils::Result<std::vector<T>>::failure(result.error());
    values.push_back(std::move(result).value());
  }
  return utils::Result<std::vector<T>>::success(std::move(values));
}

// ---------------------------------------------------------------------------
// Values the later stages compute

/// The pairwise comparison of every unit's witnesses, in unit order; none as
/// soon as a unit's comparison fails (the later units are not compared).
[[nodiscard]] std::optional<std::vector<Comparisons>> compareUnits(const std::vector<CollInput>& units);

/// The maps added key by key: a pair in several maps gets the sum of its counts.
[[nodiscard]] Comparisons sumComparisonCounts(const std::vector<Comparisons>& maps);

/// The directory "collateX" beside the edition file: "out/collateX" for
/// "out/div1.xml", "./collateX" for a bare file name, "/collateX" at the root.
[[nodiscard]] std::string collateXDirectory(std::string_view outputPath);

// ---------------------------------------------------------------------------
// The pipeline

/// Runs the whole pipeline of one division in `log`: a Success or a Warning
/// of its edition once the edition file is written, or the Failure of the
/// stage that ended it with every warning gathered before. The outside tool
/// writes and removes no file that `guard` names. What the run's divisions
/// share is taken from and kept in `cache`; the division's outputs and log
/// are those it would have with a fresh one. A `witnessSelection` warning
/// (witnessSelectionWarning) is logged and gathered where the witness files
/// are read. Errors of the file system while the edition is written and
/// inconsistent internal data are thrown.
[[nodiscard]] utils::Outcome<TeiEdition> processDivision(
    utils::Logger& log, const utils::Params& params, const utils::FileGuard& guard, RunCache& cache,
    const std::optional<std::string>& witnessSelection = std::nullopt);
/// processDivision on its own, with a fresh cache, guarding the division's own files.
[[nodiscard]] utils::Outcome<TeiEdition> processDivision(utils::Logger& log,
                                                         const utils::Params& params);

}  // namespace fendo::logic
