// The normalisation files and prepared rules that a run's divisions share.
#include "norms/NormCache.h"

#include <utility>

#include "norms/RuleValidation.h"
#include "utils/IO.h"
#include "utils/InternalError.h"

namespace fendo::norms {

namespace {

/// `read(log, path, content)` of the file as read now, or what it gave the
/// last time when the file holds what it held then, its log lines written
/// again. The file is read once, so what is kept is exactly what was parsed:
/// a file replaced while the run goes on is seen whole, before or after. A
/// file that cannot be read is read every time.
template <class T, class Read>
T readOnce(std::map<std::string, NormCache::FileRead<T>>& reads, utils::Logger& log,
           const std::string& path, utils::Result<std::string> content,
           const WordAlphabet& alphabet, Read&& read) {
  const auto known = reads.find(path);
  if (content && known != reads.end() && known->second.content == content.value() &&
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
      fresh.result.emplace(read(recorder, path, content));
    } catch (...) {
      fresh.log.replay(log);
      throw;
    }
  }
  fresh.log.replay(log);
  if (!content) return std::move(*fresh.result);
  fresh.content = std::move(content).value();
  return *reads.emplace(path, std::move(fresh)).first->second.result;
}

}  // namespace

utils::Result<NormCache::SharedTable> NormCache::readReferences(utils::Logger& log,
                                                                const std::string& path) {
  // References do not depend on the alphabet: one key serves every division.
  return readOnce(
      references_, log, path, readFile_(path), WordAlphabet{},
      [](utils::Logger& l, const std::string& p, const utils::Result<std::string>& content) {
        utils::Result<NormTable> read = readNormReferencesFromJson(l, p, content);
        if (!read) return utils::Result<SharedTable>::failure(read.error());
        return utils::Result<SharedTable>::success(
            std::make_shared<const NormTable>(std::move(read).value()));
      });
}

utils::Outcome<NormCache::SharedRules> NormCache::readRules(utils::Logger& log,
                                                            const std::string& path,
                                                            const WordAlphabet& alphabet) {
  return readOnce(
      rules_, log, path, readFile_(path), alphabet,
      [&alphabet](utils::Logger& l, const std::string& p,
                  const utils::Result<std::string>& content) {
        return readNormRulesFromJson(l, p, content, alphabet).map([](NormRules&& rules) {
          return std::make_shared<const NormRules>(std::move(rules));
        });
      });
}

NormCache::NormCache(ReadFile readFile) : readFile_(std::move(readFile)) {}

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
