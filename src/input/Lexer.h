// The lexical layer of the transcription markup: single characters and
// keywords, escapes, braced pieces and word segments, to-do comments and
// marks, markup names, digit runs, attribute values with character
// references, and the separators between tokens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "input/ParseOptions.h"
#include "input/ParserCore.h"
#include "types/Token.h"

namespace fendo::input {

// ---------------------------------------------------------------------------
// Single characters

/// Exactly `c`; fails without consuming input and expects `c` as a string literal.
[[nodiscard]] inline Reply<char32_t> literalCharParser(ParserState& s, char c) { return literalChar(s, c); }

[[nodiscard]] inline Reply<char32_t> backslashParser(ParserState& s) { return literalChar(s, '\\'); }
[[nodiscard]] inline Reply<char32_t> closingBracketParser(ParserState& s) { return literalChar(s, ']'); }
[[nodiscard]] inline Reply<char32_t> semicolonParser(ParserState& s) { return literalChar(s, ';'); }
[[nodiscard]] inline Reply<char32_t> openingBraceParser(ParserState& s) { return literalChar(s, '{'); }
[[nodiscard]] inline Reply<char32_t> closingBraceParser(ParserState& s) { return literalChar(s, '}'); }
[[nodiscard]] inline Reply<char32_t> commaParser(ParserState& s) { return literalChar(s, ','); }
[[nodiscard]] inline Reply<char32_t> equalsSignParser(ParserState& s) { return literalChar(s, '='); }
[[nodiscard]] inline Reply<char32_t> doubleQuoteParser(ParserState& s) { return literalChar(s, '"'); }
[[nodiscard]] inline Reply<char32_t> verticalBarParser(ParserState& s) { return literalChar(s, '|'); }
[[nodiscard]] inline Reply<char32_t> minusParser(ParserState& s) { return literalChar(s, '-'); }
[[nodiscard]] inline Reply<char32_t> plusParser(ParserState& s) { return literalChar(s, '+'); }

/// One "?" when it stands next; never fails. When absent, its expectation
/// stays in the pending error.
[[nodiscard]] Reply<Nothing> optionalQuestionMarkParser(ParserState& s);

// ---------------------------------------------------------------------------
// Keywords

/// The fixed keywords of the markup, each matched as a whole string.
struct MarkupKeywords {
  Keyword correction{"[>"};
  Keyword normalForm{"[="};
  Keyword addition{"[+"};
  Keyword deletion{"[-"};
  Keyword corrupt{"[*"};
  Keyword unclear{"[?"};
  Keyword sic{"[!"};
  Keyword todo{"[#"};
  Keyword identifier{"[:"};
  Keyword group{"[~"};
  Keyword hexReference{"&#x"};
  Keyword decimalReference{"&#"};
  Keyword close{"]"};
  Keyword lineBreakJoin{"="};
  Keyword underscore{"_"};
  Keyword emptyElementEnd{"/>"};
  Keyword endTagOpen{"</"};
  Keyword bar{"|"};
};

[[nodiscard]] const MarkupKeywords& markupKeywords();

/// "[=" and a directly following "?", which opens the same normal form.
[[nodiscard]] Reply<Nothing> normalFormOpenParser(ParserState& s);

// ---------------------------------------------------------------------------
// Braced pieces and word segments

/// The two texts of an in-word piece: as transcribed and as read.
struct PieceTexts {
  std::string transcript;
  std::string reading;
  friend bool operator==(const PieceTexts&, const PieceTexts&) = default;
};

/// The texts of a braced piece around `text`: "{" text "}" and text.
[[nodiscard]] PieceTexts bracedPiece(std::string text);

/// One or more characters of `reader`, appended to `out`: as repeating the
/// reader, with a fast path for the default running text.
[[nodiscard]] Reply<Nothing> charRunParser(ParserState& s, const CharReader& reader, std::string& out);

/// "{", one or more characters of `reader`, "}".
[[nodiscard]] Reply<PieceTexts> bracedPieceParser(ParserState& s, const CharReader& reader);

/// A word segment (text run): running-text characters, optionally closed by
/// one braced piece, which is given up when it cannot be completed.
[[nodiscard]] Reply<PieceTexts> wordSegmentParser(ParserState& s);

// ---------------------------------------------------------------------------
// To-do comments and marks

[[nodiscard]] constexpr bool isTodoCommentPlainChar(char32_t c) noexcept { return c != U'\\' && c != U']'; }

[[nodiscard]] Reply<char32_t> todoCommentPlainChar(ParserState& s);
/// Two backslashes, yielding one; backtracks.
[[nodiscard]] Reply<char32_t> escapedBackslash(ParserState& s);
/// A backslash and "]", yielding "]"; backtracks.
[[nodiscard]] Reply<char32_t> escapedCloseBracket(ParserState& s);
/// One comment character: plain, or one of the two escapes.
[[nodiscard]] Reply<char32_t> todoCommentCharParser(ParserState& s);
/// One or more comment characters.
[[nodiscard]] Reply<std::string> todoCommentTextParser(ParserState& s);
/// The optional comment: absent when not even one character stands there.
[[nodiscard]] Reply<std::optional<std::string>> todoCommentParser(ParserState& s);
/// "[#", the optional comment and "]".
[[nodiscard]] Reply<types::Todo> todoMarkParser(ParserState& s);

// ---------------------------------------------------------------------------
// Markup names, digits and attribute values

[[nodiscard]] constexpr bool isXmlNameStartChar(char32_t c) noexcept {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U':' || c == U'_';
}
[[nodiscard]] constexpr bool isXmlNameChar(char32_t c) noexcept {
  return isXmlNameStartChar(c) || (c >= U'0' && c <= U'9') || c == U'-' || c == U'.';
}
[[nodiscard]] constexpr bool isDecimalDigitChar(char32_t c) noexcept { return c >= U'0' && c <= U'9'; }
[[nodiscard]] constexpr bool isHexDigitChar(char32_t c) noexcept {
  return isDecimalDigitChar(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
[[nodiscard]] constexpr bool isAttValueChar(char32_t c) noexcept { return c != U'<' && c != U'&' && c != U'"'; }

/// A markup name: a name-start character, then every name character.
[[nodiscard]] Reply<std::string> xmlNameParser(ParserState& s);
[[nodiscard]] Reply<char32_t> xmlNameCharParser(ParserState& s);
/// A name directly followed by "|" (the hand of an added or deleted range);
/// fails after reading the name when the bar is missing.
[[nodiscard]] Reply<std::string> xmlNameThenBarParser(ParserState& s);
/// Another name for xmlNameThenBarParser, as the range parsers call it.
[[nodiscard]] inline Reply<std::string> handNameParser(ParserState& s) { return xmlNameThenBarParser(s); }

[[nodiscard]] Reply<char32_t> attValueCharParser(ParserState& s);
[[nodiscard]] Reply<char32_t> hexDigitParser(ParserState& s);
[[nodiscard]] Reply<std::string> hexDigitsParser(ParserState& s);
[[nodiscard]] Reply<char32_t> decimalDigitParser(ParserState& s);
[[nodiscard]] Reply<std::string> decimalDigitsParser(ParserState& s);
[[nodiscard]] Reply<char32_t> reservedCharParser(ParserState& s);

/// "&" name ";"; yields what the reference stands for.
[[nodiscard]] Reply<std::string> entityReferenceParser(ParserState& s);
/// "&#x" hex digits ";" or "&#" decimal digits ";"; yields the character.
[[nodiscard]] Reply<std::string> charReferenceParser(ParserState& s);
/// An entity or a numeric character reference, complete or not at all.
[[nodiscard]] Reply<std::string> referenceParser(ParserState& s);
/// The text between the quotes of an attribute value: plain runs and
/// references. Never fails; stops before anything else.
[[nodiscard]] Reply<std::string> attributeValueParser(ParserState& s);

/// What a reference contributes to an attribute value: the five predefined
/// entities become their character and any other entity stays as written;
/// a numeric reference becomes its character, or U+FFFD where XML allows none.
[[nodiscard]] std::string resolveEntity(std::string_view name);
[[nodiscard]] std::string resolveCharReference(std::string_view digits, int base);

// ---------------------------------------------------------------------------
// Separators

/// "|" alone, or one or more white-space characters.
[[nodiscard]] Reply<Nothing> separatorParser(ParserState& s);
/// A separator if one stands next; never fails.
[[nodiscard]] Reply<Nothing> optionalSeparatorParser(ParserState& s);

}  // namespace fendo::input
