// The words and comparison keys of a token list, made in one pass; the
// numbering of a unit's keys; the alignment of two prepared texts.
#include "logic/PreparedText.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "types/TokenOps.h"
#include "utils/InternalError.h"
#include "utils/Text.h"

namespace fendo::logic {

std::string comparisonKey(const IdWord& word) {
  // norm lower-cases already, and lower-casing is idempotent code point by code point.
  return types::norm(word);
}

CollW toCollW(const IdWord& word) {
  return {word.theId, comparisonKey(word)};
}

void showsPrec(std::string& out, int prec, const CollW& w) {
  if (prec >= types::appPrec) out += '(';
  out += "CollW ";
  utils::showsPrec(out, types::appPrec, std::pair(w.tokenId, w.key));
  if (prec >= types::appPrec) out += ')';
}

namespace {

/// Whether lower-casing leaves a text as it is: ASCII without capitals.
bool isLowerAscii(std::string_view text) {
  return std::ranges::none_of(
      text, [](char c) { return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; });
}

/// The key source of a word: its normal form when there is one (even empty), else its reading.
const std::string& keySource(const types::W& word) {
  return word.wnorm ? *word.wnorm : word.wreading;
}

/// Whether no identifier repeats among the tokens: their half hashes first,
/// in a table small enough for the nearest cache, then the texts of only
/// those that share a hash with a token before them (among tens of
/// thousands of identifiers, a few hashes meet by chance).
bool noIdRepeats(TokenView tokens) {
  utils::TextHashes ids(tokens.size());
  std::vector<std::uint32_t> hashRepeats;
  for (std::uint32_t k = 0; k < tokens.size(); ++k) {
    if (!ids.insert(types::getId(tokens[k]))) hashRepeats.push_back(k);
  }
  if (hashRepeats.empty()) return true;
  std::unordered_set<std::uint64_t> hashes;
  for (const std::uint32_t k : hashRepeats) hashes.insert(utils::hashText(types::getId(tokens[k])));
  std::unordered_set<std::string_view> seen;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const std::string& id = types::getId(tokens[k]);
    if (hashes.contains(utils::hashText(id)) && !seen.insert(id).second) return false;
  }
  return true;
}

}  // namespace

std::pair<std::uint32_t, std::string_view> KeyNumbering::addKey(std::string_view source) {
  // The tables compare with copies of their own, kept close together, and
  // not with texts spread over the token lists.
  const std::string& copy = texts_.emplace_back(source);
  sources_.intern(copy);
  const bool lowered = !isLowerAscii(source);
  const std::string_view text = lowered ? texts_.emplace_back(utils::toLower(source)) : copy;
  const auto [key, newKey] = keys_.intern(text);
  if (newKey) {
    keyText_.push_back(text);
  } else if (lowered) {
    texts_.pop_back();  // the key is held already
  }
  return keyOfSource_.emplace_back(key, keyText_[key]);
}

template <class OnWord>
void PreparedText::collectWords(OnWord&& onWord) {
  // One pass: a witness's tokens are read from memory once.
  const TokenView tokens = tokens_;
  if (tokens.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw utils::InternalError("A text of too many tokens to align");
  }
  words_.reserve(tokens.size());
  wordTokens_.reserve(tokens.size());
  for (std::uint32_t k = 0; k < tokens.size(); ++k) {
    const IdTok& tok = tokens[k];
    const types::W* word = tok.word();
    if (word == nullptr) {
      if (tok.isXml()) elements_.push_back(k);
      if (!tok.isAnchor()) continue;
      word = &types::emptyWord();
    }
    words_.push_back({&tok.ann.first, word});
    wordTokens_.push_back(k);
    onWord(keySource(*word));
  }
  size_ = words_.size();
}

PreparedText::PreparedText(TokenView tokens) : tokens_(tokens) {
  // At most one lowered key per token: the list never grows, so the keys'
  // views of it stay valid.
  lowered_.reserve(tokens.size());
  keys_.reserve(tokens.size());
  collectWords([this](const std::string& source) {
    if (isLowerAscii(source)) {
      keys_.emplace_back(source);
    } else {
      if (lowered_.size() == lowered_.capacity()) throw utils::InternalError("More lowered keys than tokens");
      keys_.emplace_back(lowered_.emplace_back(utils::toLower(source)));
    }
  });
}

PreparedText::PreparedText(TokenView tokens, KeyNumbering& numbering, std::optional<bool> distinctIds)
    : tokens_(tokens), distinctIds_(distinctIds), numbering_(&numbering) {
  keyIds_.reserve(tokens.size());
  collectWords([this, &numbering](const std::string& source) {
    keyIds_.push_back(numbering.key(source).first);
  });
}

KeyList PreparedText::keys() const {
  if (numbering_ != nullptr && keys_.size() != keyIds_.size()) {
    keys_.reserve(keyIds_.size());
    for (const std::uint32_t key : keyIds_) keys_.push_back(numbering_->keyText(key));
  }
  return keys_;
}

bool PreparedText::distinctIds() const {
  if (!distinctIds_) {
    if (dropped_) throw utils::InternalError("The identifiers of a text asked for after its words were dropped");
    distinctIds_ = noIdRepeats(tokens_);
  }
  return *distinctIds_;
}

void PreparedText::dropWords() {
  if (numbering_ == nullptr) throw utils::InternalError("The words of a text without key numbers dropped");
  dropped_ = true;
  tokens_ = {};
  std::vector<WordRef>().swap(words_);
  std::vector<std::uint32_t>().swap(wordTokens_);
  std::vector<std::size_t>().swap(elements_);
  std::vector<std::string>().swap(lowered_);
  std::vector<std::string_view>().swap(keys_);
}

Alignment alignTexts(const PreparedText& model, const PreparedText& witness) {
  if (model.numbering() != nullptr && model.numbering() == witness.numbering()) {
    return alignKeyIds(model.keyIds(), witness.keyIds(), model.numbering()->size());
  }
  return alignKeys(model.keys(), witness.keys());
}

}  // namespace fendo::logic
