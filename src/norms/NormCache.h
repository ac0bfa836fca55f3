// What the divisions of one run share of their normalisation: the rules and
// references files, read and checked once while their content stays the
// same, and the prepared rules with the memo of the forms they have met.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "norms/NormRules.h"
#include "norms/NormTable.h"
#include "norms/Normalise.h"
#include "norms/RuleValidation.h"
#include "utils/IO.h"
#include "utils/Logging.h"
#include "utils/Outcome.h"
#include "utils/Result.h"

namespace fendo::norms {

/// Owned by the loop over a run's divisions and handed to each in turn, so
/// that nothing outlives the run; a fresh one gives a division exactly what
/// the divisions before it would have given it. Everything it hands out
/// equals what reading and preparing anew gives: a file whose content has
/// changed is read again, and other rules are prepared anew. Each file is
/// read once a division and its reader decodes exactly those bytes, so a
/// file replaced during the run is seen whole, before or after. The tables
/// and rule sets it hands out are shared, never changed.
class NormCache {
 public:
  using SharedTable = std::shared_ptr<const NormTable>;
  using SharedRules = std::shared_ptr<const NormRules>;

  /// How the files are read: utils::readInputFile, or what a test puts in
  /// its place to change a file at the moment it is read.
  using ReadFile = std::function<utils::Result<std::string>(const std::string& path)>;

  NormCache() = default;
  explicit NormCache(ReadFile readFile);
  NormCache(const NormCache&) = delete;
  NormCache& operator=(const NormCache&) = delete;

  /// readNormReferencesFromJson, the file decoded only when its content
  /// differs from the last time it was read; the same lines are logged.
  [[nodiscard]] utils::Result<SharedTable> readReferences(utils::Logger& log,
                                                          const std::string& path);
  /// readNormRulesFromJson, the file decoded and its rules checked only when
  /// its content or the word alphabet differs from the last time it was
  /// read; the same lines are logged.
  [[nodiscard]] utils::Outcome<SharedRules> readRules(utils::Logger& log, const std::string& path,
                                                      const WordAlphabet& alphabet);

  /// The rule set prepared, with what the divisions before made of the forms
  /// they met when their rule set was equal (a work mostly has one rules
  /// file, or none, and most forms recur in every division); other rules
  /// are prepared anew and the memo of the rules before is freed. Valid
  /// until the next call.
  PreparedRules& prepared(SharedRules rules);

  /// One file as read: its content, what the reader gave and what it logged.
  template <class T>
  struct FileRead {
    std::string content;
    // The rules' warnings depend on the words the division can hold.
    WordAlphabet alphabet;
    std::optional<T> result;
    utils::LogRecording log;
  };

 private:
  ReadFile readFile_ = &utils::readInputFile;
  std::map<std::string, FileRead<utils::Result<SharedTable>>> references_;
  std::map<std::string, FileRead<utils::Outcome<SharedRules>>> rules_;
  // The prepared rules keep a reference to their rule set, kept here with them.
  SharedRules preparedRules_;
  std::unique_ptr<PreparedRules> prepared_;
};

}  // namespace fendo::norms
