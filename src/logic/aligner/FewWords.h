// The aligner for a short text against a text of any length: its runs are
// found from the short text, so the long text is only read, twice at most.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "logic/aligner/AlignWindows.h"
#include "types/Alignment.h"

namespace fendo::logic::aligner {

/// Texts of at most this many words align by fewWordLinks against a text
/// kLongerBy times as long or longer (see fewWordsAlign). Its passes over the
/// long text cost a 64-bit word of masks for every 64 positions of the short
/// text at every position of the long one, and its lists of runs grow with
/// both lengths; the engine's passes cost about the same whatever the short
/// text's length. Measured against a long text of prose, a short text of
/// words taken all over it (the engine's dearest) costs both about the same
/// here (a short witness a little less this way, a short model a little
/// more), and a short text taken as one passage costs less this way at any
/// length.
inline constexpr std::size_t kFewWords = 4094;

/// The pipeline frames every text with an anchor token at each end, which
/// kFewWords does not count: a framed text of kFewWords words has 64 words
/// of masks.
inline constexpr std::size_t kFramingTokens = 2;
inline constexpr std::size_t kFewTokens = kFewWords + kFramingTokens;

/// Against a text less than this many times as long, a passage of it costs
/// the engine less (its gaps are small once the anchors are found, and this
/// path's masks are as many as the short text's words), unless the masks
/// are of one word (kOneWordOfMasks tokens).
inline constexpr std::size_t kLongerBy = 8;
inline constexpr std::size_t kOneWordOfMasks = 64;

/// Whether a text of `few` tokens aligns against one of `many` by
/// fewWordLinks.
[[nodiscard]] constexpr bool fewWordsAlign(std::size_t few, std::size_t many) {
  return few <= kFewTokens && (few <= kOneWordOfMasks || many / kLongerBy >= few);
}

/// The steps (a link of a run listed) that fewWordLinks takes at most for
/// texts of these lengths before it leaves them to the engine.
[[nodiscard]] std::size_t fewWordSteps(std::size_t model, std::size_t witness);

/// The links of extractChains(allMatches(...)) in model order, from keys
/// numbered from either side (kNone matches nothing), where one text has at
/// most kFewTokens tokens (else the run ends: InternalError); nullopt where
/// listing the runs takes more than `steps` steps.
[[nodiscard]] std::optional<std::vector<types::Link>> fewWordLinks(const Windows& keys,
                                                                   std::size_t steps);

}  // namespace fendo::logic::aligner
