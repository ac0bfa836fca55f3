// The words of a token list and their comparison keys, made once however
// often the list is aligned: the aligner's token CollW and the comparison
// key, the key numbering that the texts of a unit share, and the alignment
// of two prepared texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logic/aligner/Align.h"
#include "logic/Readings.h"
#include "logic/Types.h"
#include "utils/TextIds.h"

namespace fendo::logic {

// CollW and comparisonKey are the aligner's token and key of a word as the
// collation of one witness defines them. The collation makes the keys of a
// unit's texts once instead (PreparedText, KeyNumbering); only the tests call
// these, to hold the prepared keys to them.

/// The aligner's token: a word's token identifier and its comparison key.
struct CollW {
  std::string tokenId;
  std::string key;

  /// Identifiers first, then keys.
  friend bool operator==(const CollW&, const CollW&) = default;
};

/// The comparison key of a word: its normal form when present (even empty),
/// else its reading, lower-cased; anchors have the empty key.
[[nodiscard]] std::string comparisonKey(const IdWord& word);
[[nodiscard]] CollW toCollW(const IdWord& word);

[[nodiscard]] inline const std::string& norm(const CollW& w) noexcept {
  return w.key;
}
[[nodiscard]] inline bool match(const CollW& a, const CollW& b) noexcept {
  return a.key == b.key;
}
[[nodiscard]] inline const std::string& getId(const CollW& w) noexcept {
  return w.tokenId;
}
/// "CollW (\"id\",\"key\")", in parentheses from precedence 11 on.
void showsPrec(std::string& out, int prec, const CollW& w);

/// The comparison keys of the texts of one unit, numbered once: each distinct
/// key source (a normal form or reading) is lowered and looked up once, and
/// texts numbered together align by their key numbers alone.
class KeyNumbering {
 public:
  /// A numbering sized for about `expected` distinct key sources.
  explicit KeyNumbering(std::size_t expected = 0) : sources_(expected), keys_(expected) {}

  /// The number and the text of the comparison key of a key source; the text
  /// lives as long as the numbering.
  [[nodiscard]] std::pair<std::uint32_t, std::string_view> key(std::string_view source) {
    // Most sources are met before: that path stays inline in the loops over words.
    if (const std::uint32_t number = sources_.find(source); number != utils::TextIds::none) {
      return keyOfSource_[number];
    }
    return addKey(source);
  }
  /// How many distinct keys are numbered; every number is below it.
  [[nodiscard]] std::uint32_t size() const noexcept { return keys_.size(); }
  /// The text of a key by its number.
  [[nodiscard]] std::string_view keyText(std::uint32_t key) const { return keyText_.at(key); }

 private:
  /// Numbers a source met for the first time.
  std::pair<std::uint32_t, std::string_view> addKey(std::string_view source);

  utils::TextIds sources_;
  // By source number: its key's number and text, side by side for one load.
  std::vector<std::pair<std::uint32_t, std::string_view>> keyOfSource_;
  utils::TextIds keys_;
  std::vector<std::string_view> keyText_;  // by key number
  std::deque<std::string> texts_;          // sources and keys the tables view; never moved
};

/// The words of a token list (anchors as empty words; punctuation, to-do and
/// markup tokens left out) with their comparison keys, and where its words
/// and elements stand, all read in one pass and made once however often the
/// list is aligned. It borrows from the token list, which must outlive it
/// (or its words are dropped first).
class PreparedText {
 public:
  explicit PreparedText(TokenView tokens);
  /// The keys numbered in `numbering`, which must outlive the text: two
  /// texts of one numbering align without hashing a key. `distinctIds`, when
  /// given, tells whether no identifier repeats, so they are not hashed again.
  PreparedText(TokenView tokens, KeyNumbering& numbering, std::optional<bool> distinctIds = std::nullopt);
  PreparedText(PreparedText&&) noexcept = default;
  PreparedText(const PreparedText&) = delete;
  PreparedText& operator=(const PreparedText&) = delete;
  PreparedText& operator=(PreparedText&&) = delete;

  [[nodiscard]] TokenView tokens() const noexcept { return tokens_; }
  [[nodiscard]] std::span<const WordRef> words() const noexcept { return words_; }
  /// How many words the text has.
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  /// The position in tokens() of every word.
  [[nodiscard]] std::span<const std::uint32_t> wordTokens() const noexcept { return wordTokens_; }
  /// The positions of the element tokens, ascending.
  [[nodiscard]] std::span<const std::size_t> elements() const noexcept { return elements_; }
  /// Whether no identifier repeats among the tokens. Unless the text was
  /// told at its making, the identifiers are compared on the first request:
  /// only milestones ask, of a witness with a listed element.
  [[nodiscard]] bool distinctIds() const;
  /// The comparison keys; those of a numbered text are looked up in its
  /// numbering on the first request (aligning reads the key numbers).
  [[nodiscard]] KeyList keys() const;
  /// The numbers of the keys and their numbering; empty and null for a text
  /// prepared without one.
  [[nodiscard]] KeyIdList keyIds() const noexcept { return keyIds_; }
  [[nodiscard]] const KeyNumbering* numbering() const noexcept { return numbering_; }

  /// Drops what borrows from the tokens (words, positions, keys) and keeps
  /// the key numbers: the text then serves only to be aligned with the texts
  /// of its numbering, and its tokens may go. Whether identifiers repeat can
  /// then no longer be asked unless it was known.
  void dropWords();

 private:
  /// Collects the words, handing `onWord` the key source of each.
  template <class OnWord>
  void collectWords(OnWord&& onWord);

  TokenView tokens_;
  std::vector<WordRef> words_;
  std::vector<std::uint32_t> wordTokens_;
  std::vector<std::size_t> elements_;
  std::size_t size_ = 0;
  mutable std::optional<bool> distinctIds_;  // known, or told on the first request
  bool dropped_ = false;
  // Keys that differ from the word's own text. keys_ views them: the list is
  // reserved for one key per token and never grows past it (the constructor
  // checks), so its texts never move; a moved text takes the storage along.
  std::vector<std::string> lowered_;
  // The keys; of a numbered text, made when first asked for.
  mutable std::vector<std::string_view> keys_;
  const KeyNumbering* numbering_ = nullptr;
  std::vector<std::uint32_t> keyIds_;  // with a numbering only
};

/// The alignment of two texts by their keys (alignKeys), by key numbers when
/// both were numbered together.
[[nodiscard]] Alignment alignTexts(const PreparedText& model, const PreparedText& witness);

}  // namespace fendo::logic
