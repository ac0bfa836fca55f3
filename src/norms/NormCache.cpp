// The normalisation files and prepared rules that a run's divisions share.
#include "norms/NormCache.h"

#include <utility>

#include "norms/RuleValidation.h"
#include "utils/IO.h"
#include "utils/InternalError.h"

namespace fendo::norms {

namespace {

/// `read(log, path)`, or what it gave the last time when the file holds what
/// it held then, its log lines written again. A file that cannot be read, or
/// that changes while it is read, is read every time.
template <class T, class Read>
T readOnce(std::map<std::string, NormCache::FileRead<T>>& reads, utils::Logger& log,
           const std::string& path, const WordAlphabet& alphabet, Read&& read) {
  const utils::Result<std::string> before = utils::readInputFile(path);
  const auto known = reads.find(path);
  if (before && known != reads.end() && known->second.content == before.value() &&
      known->second.alphabet.custom == alphabet.custom) {
    known->second.log.replay(log);
    return *known->second.result;
  }
  if (known != reads.end()) reads.erase(known);
  NormCache::FileRead<T> fresh;
  fresh.alphabet = alphabet;
  {
    utils::Logger recorder(fresh.log);
    try {
      fresh.result.emplace(read(recorder, path));
    } catch (...) {
      fresh.log.replay(log);
      throw;
    }
  }
  fresh.log.replay(log);
  utils::Result<std::string> after = utils::readInputFile(path);
  if (!before || !after || before.value() != after.value()) return std::move(*fresh.result);
  fresh.content = std::move(after).value();
  return *reads.emplace(path, std::move(fresh)).first->second.result;
}

}  // namespace

utils::Result<NormCache::SharedTable> NormCache::readReferences(utils::Logger& log,
                                                                const std::string& path) {
  // References do not depend on the alphabet: one key serves every division.
  return readOnce(references_, log, path, WordAlphabet{}, [](utils::Logger& l, const std::string& p) {
    utils::Result<NormTable> read = readNormReferencesFromJson(l, p);
    if (!read) return utils::Result<SharedTable>::failure(read.error());
    return utils::Result<SharedTable>::success(
        std::make_shared<const NormTable>(std::move(read).value()));
  });
}

utils::Outcome<NormCache::SharedRules> NormCache::readRules(utils::Logger& log,
                                                            const std::string& path,
                                                            const WordAlphabet& alphabet) {
  return readOnce(rules_, log, path, alphabet, [&alphabet](utils::Logger& l, const std::string& p) {
    return readNormRulesFromJson(l, p, alphabet).map(
        [](NormRules&& rules) { return std::make_shared<const NormRules>(std::move(rules)); });
  });
}

PreparedRules& NormCache::prepared(SharedRules rules) {
  if (rules == nullptr) throw utils::InternalError("no rule set to prepare");
  if (prepared_ == nullptr || (rules != preparedRules_ && *rules != *preparedRules_)) {
    prepared_.reset();
    preparedRules_ = std::move(rules);
    prepared_ = std::make_unique<PreparedRules>(*preparedRules_);
  }
  return *prepared_;
}

}  // namespace fendo::norms
