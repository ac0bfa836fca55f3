// The aligner for a text of a few words against a text of any length: its
// runs are found from the few words, so the long text is read only once.
#pragma once

#include <cstddef>
#include <vector>

#include "logic/AlignWindows.h"
#include "types/Alignment.h"

namespace fendo::logic::aligner {

/// Texts of at most this many tokens align by fewWordLinks, whatever the
/// length of the other: they have few runs, and the engine's passes over
/// the long text would cost more than finding them.
inline constexpr std::size_t kFewWords = 32;

/// The links of extractChains(allMatches(...)) in model order, from keys
/// numbered from either side (kNone matches nothing), where one text has at
/// most kFewWords tokens (else the run ends: InternalError).
[[nodiscard]] std::vector<types::Link> fewWordLinks(const Windows& keys);

}  // namespace fendo::logic::aligner
