// Fendo's own aligner: links every witness token to the model token it stands
// for, preferring long runs of consecutive matches. The rules over match
// lists (MatchList.h) say which links; the entry points here find the same
// links without listing the matches (ChainEngine.h, and FewWords.h where one
// text is short).
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "logic/aligner/MatchList.h"
#include "types/Alignment.h"
#include "types/Class.h"

namespace fendo::logic {

using types::Alignment;
using types::AlignmentWithId;
using types::Link;
using types::LinkWithId;
using types::distance;

/// Aligns by comparison keys: the links of extractChains(allMatches(...)) in
/// model order, found without listing every match or every pair of equal
/// word pairs (frequent words and phrases would make those lists quadratic).
/// The pipeline aligns by this; the rules over match lists are its judge in
/// the tests.
[[nodiscard]] Alignment alignKeys(KeyList model, KeyList witness);

/// Comparison keys numbered beforehand (utils::TextIds), equal keys by equal
/// numbers, every number below the count given with them.
using KeyIdList = std::span<const std::uint32_t>;

/// alignKeys over numbered keys: the same alignment, without hashing a text.
/// A number outside the count ends the run (InternalError).
[[nodiscard]] Alignment alignKeyIds(KeyIdList model, KeyIdList witness, std::uint32_t idCount);

namespace detail {

/// Comparison keys of a token list, borrowed when the key function returns a
/// reference into the token and stored otherwise.
template <typename T, typename KeyOf>
class TokenKeys {
 public:
  TokenKeys(const std::vector<T>& tokens, KeyOf& keyOf) {
    views_.reserve(tokens.size());
    if constexpr (borrowed) {
      for (const T& token : tokens) views_.emplace_back(std::invoke(keyOf, token));
    } else {
      owned_.reserve(tokens.size());
      for (const T& token : tokens) owned_.emplace_back(std::invoke(keyOf, token));
      for (const std::string& key : owned_) views_.emplace_back(key);
    }
  }
  KeyList keys() const { return views_; }

 private:
  using Result = std::invoke_result_t<KeyOf&, const T&>;
  static constexpr bool borrowed =
      std::is_lvalue_reference_v<Result> || std::is_same_v<std::decay_t<Result>, std::string_view>;
  std::vector<std::string> owned_;
  std::vector<std::string_view> views_;
};

}  // namespace detail

/// Aligns two token lists; `keyOf` gives a token's comparison key (a text).
template <typename T, typename KeyOf>
[[nodiscard]] Alignment align(const std::vector<T>& model, const std::vector<T>& witness,
                              KeyOf keyOf) {
  const detail::TokenKeys<T, KeyOf> modelKeys(model, keyOf);
  const detail::TokenKeys<T, KeyOf> witnessKeys(witness, keyOf);
  return alignKeys(modelKeys.keys(), witnessKeys.keys());
}

/// align, with the identifiers (`idOf`) of both tokens on every link.
template <typename T, typename KeyOf, typename IdOf>
[[nodiscard]] AlignmentWithId alignWithId(const std::vector<T>& model,
                                          const std::vector<T>& witness, KeyOf keyOf,
                                          IdOf idOf) {
  Alignment plain = align(model, witness, std::move(keyOf));
  AlignmentWithId result{{}, plain.modelCount, plain.witnessCount};
  result.links.reserve(plain.links.size());
  for (const Link& link : plain.links) {
    const auto m = static_cast<std::size_t>(link.model);
    const auto w = static_cast<std::size_t>(link.witness);
    result.links.push_back({link.model, std::string(std::invoke(idOf, model[m])), link.witness,
                            std::string(std::invoke(idOf, witness[w]))});
  }
  return result;
}

/// Aligns tokens of a type with Fendo's collation interface. The aligner
/// compares comparison keys (`norm`), so `match` must mean equal keys, as it
/// does for every token type of Fendo.
template <types::Collat T>
[[nodiscard]] Alignment align(const std::vector<T>& model, const std::vector<T>& witness) {
  return align(model, witness, [](const T& token) {
    using types::norm;
    return norm(token);
  });
}

/// align, with the identifiers (`getId`) of both tokens on every link.
template <typename T>
  requires types::Collat<T> && types::HasId<T>
[[nodiscard]] AlignmentWithId alignWithId(const std::vector<T>& model,
                                          const std::vector<T>& witness) {
  return alignWithId(
      model, witness,
      [](const T& token) {
        using types::norm;
        return norm(token);
      },
      [](const T& token) -> decltype(auto) { return getId(token); });
}

}  // namespace fendo::logic
