// The words of the transcription markup: plain in-word pieces with braced
// pieces and line-break joins, in-word additions and deletions, "_" joins,
// remark words, and the word tail with its correction and normal form.
#pragma once

#include <optional>
#include <string>

#include "input/Lexer.h"
#include "types/Token.h"

namespace fendo::input {

// ---------------------------------------------------------------------------
// In-word pieces

/// "=" and exactly one white-space character, where a line break divides a
/// word; once the "=" is read the white space must follow.
[[nodiscard]] Reply<Nothing> lineBreakJoinParser(ParserState& s);

/// One or more word segments, two neighbours side by side or divided by a
/// line-break join, appended to `prefix`; the joins enter neither text.
[[nodiscard]] Reply<PieceTexts> joinedRunsParser(ParserState& s, PieceTexts prefix);

/// A plain in-word piece: an optional leading braced piece, then joined runs.
[[nodiscard]] Reply<PieceTexts> plainInWordPiece(ParserState& s);

/// ("[+" t "]", r) of an inner piece (t, r).
[[nodiscard]] PieceTexts inWordAddition(PieceTexts inner);
/// ("[-" t "]", "") of an inner piece (t, r): a deletion reads as nothing.
[[nodiscard]] PieceTexts inWordDeletion(PieceTexts inner);

/// "[+", a plain in-word piece, "]".
[[nodiscard]] Reply<PieceTexts> inWordAdditionParser(ParserState& s);
/// "[-", a plain in-word piece, "]".
[[nodiscard]] Reply<PieceTexts> inWordDeletionParser(ParserState& s);

/// A plain piece, an in-word addition or an in-word deletion, each backtracking.
[[nodiscard]] Reply<PieceTexts> inWordPieceParser(ParserState& s);

/// The rest of a join after its first piece (t0, r0): "_" and one or more
/// pieces separated by "_"; the transcript keeps every "_", the reading none.
[[nodiscard]] Reply<PieceTexts> underscoreJoinedPieces(ParserState& s, PieceTexts first);

/// Two or more in-word pieces joined by "_"; backtracks as a whole.
[[nodiscard]] Reply<PieceTexts> joinedPiecesParser(ParserState& s);

/// The body of a word: a join of pieces, else one plain piece. A lone
/// in-word addition or deletion is no body.
[[nodiscard]] Reply<PieceTexts> inWordBodyParser(ParserState& s);

// ---------------------------------------------------------------------------
// Words

/// A remark word built from the body inside its brackets: the opener, the
/// body's transcript and "]"; the body's reading; the mark; no normal form.
[[nodiscard]] types::W remarkWord(types::Remark mark, const PieceTexts& body);

/// The word record under the options' flags: the correction replaces the
/// reading only with `poCorrFlag`, the normal form is kept only with `poNormFlag`.
[[nodiscard]] types::W mkWord(const ParseOptions& options, std::string transcript, std::string reading,
                              std::optional<std::string> correction, std::optional<std::string> normalForm,
                              std::optional<types::Remark> mark);

/// White space, "[>", running-text characters, "]"; yields the characters.
[[nodiscard]] Reply<std::string> correctionParser(ParserState& s);

/// White space, "[=", an optional "?", running-text characters, "]"; yields
/// the characters.
[[nodiscard]] Reply<std::string> normalFormParser(ParserState& s);

/// The tail of a word: an optional correction, then an optional normal form,
/// each a backtracking unit with the white space before it. Never fails.
[[nodiscard]] Reply<types::W> wordParser(ParserState& s, std::string transcript, std::string reading,
                                         std::optional<types::Remark> mark);

/// One word at the position (no white space skipped): a plain body, or a
/// body in "[!", "[?" or "[*" and "]", each finished by the word tail.
/// Fails only without consuming input.
[[nodiscard]] Reply<types::W> wordOrRemarkWordParser(ParserState& s);

}  // namespace fendo::input
