// Tests of the Unicode text core.
#include "utils/Text.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cmath>
#include <limits>

namespace fendo::utils {
namespace {

TEST(Text, ShowTextEscapesLikeAQuotedLiteral) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"Info ", R"("Info ")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\xC3\x8Dnfo", R"("\205nfo")"},
      {"\xC3\xBC" "1", R"("\252\&1")"},
      {"\x0EH", R"("\SO\&H")"},
      {"\x0E" "A", R"("\SOA")"},
      {"\n\r\t\a\b\f\v", R"("\n\r\t\a\b\f\v")"},
      {std::string_view("\0\x01\x1F\x7F", 4), R"("\NUL\SOH\US\DEL")"},
      {"C:\\x", R"("C:\\x")"},
      {"\xE2\x82\xAC", R"("\8364")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(showText(c.input), c.expected);
  }
}

TEST(Text, ShowCharQuotesOneCharacter) {
  EXPECT_EQ(showChar('a'), "'a'");
  EXPECT_EQ(showChar('\''), R"('\'')");
  EXPECT_EQ(showChar('"'), "'\"'");
  EXPECT_EQ(showChar('\n'), R"('\n')");
  EXPECT_EQ(showChar(0xFC), R"('\252')");
}

TEST(Text, ShowFloatGivesShortestForm) {
  struct Case {
    float input;
    std::string_view expected;
  };
  const Case cases[] = {
      {1.0f, "1.0"},         {0.1f, "0.1"},          {5.0e-2f, "5.0e-2"},
      {1.0e7f, "1.0e7"},     {1234567.0f, "1234567.0"}, {0.0f, "0.0"},
      {-0.0f, "-0.0"},       {-2.5f, "-2.5"},         {123.456f, "123.456"},
      {1.5e-10f, "1.5e-10"}, {3.0e38f, "3.0e38"},     {0.75f, "0.75"},
      {100.0f, "100.0"},     {12345678.0f, "1.2345678e7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(showFloat(c.input), c.expected);
  }
  EXPECT_EQ(showFloat(std::numeric_limits<float>::infinity()), "Infinity");
  EXPECT_EQ(showFloat(-std::numeric_limits<float>::infinity()), "-Infinity");
  EXPECT_EQ(showFloat(std::nanf("")), "NaN");
  EXPECT_EQ(showDouble(0.1), "0.1");
}

TEST(Text, LowerCasesOneCodePointAtATime) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"ABC xyz", "abc xyz"},
      {"\xE2\x84\xAA", "k"},                      // KELVIN SIGN
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},  // ΣΣ: no final sigma
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x83"},  // ΟΣ: still σ at the end
      {"\xC4\xB0", "i\xCC\x87"},                 // U+0130
      {"\xE1\xBA\x9E", "\xC3\x9F"},              // U+1E9E
      {"E\xCC\x81", "e\xCC\x81"},                // decomposed É
      {"\xC3\x89", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(toLower(c.input), c.expected);
  }
  EXPECT_EQ(toUpper("stra\xC3\x9F" "e"), "STRASSE");
}

// Every code point alone lower-cases as ICU's full root mapping has it, and
// lower-casing twice changes nothing more (all cased letters lie in the
// first two planes).
TEST(Text, LowerCasingOfEveryCodePointIsTheFullRootMapping) {
  for (char32_t cp = 0; cp <= 0x1FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string text = fromCodePoint(cp);
    std::u16string wide;
    if (cp < 0x10000) {
      wide.push_back(static_cast<char16_t>(cp));
    } else {
      wide.push_back(static_cast<char16_t>(0xD7C0 + (cp >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
    char16_t mapped[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(mapped, 8, wide.data(), static_cast<int32_t>(wide.size()), "", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::string expected;
    for (int32_t i = 0; i < length;) {
      UChar32 c;
      U16_NEXT(mapped, i, length, c);
      encodeUtf8(expected, static_cast<char32_t>(c));
    }
    const std::string lower = toLower(text);
    if (lower != expected || toLower(lower) != lower) FAIL() << "U+" << std::hex << static_cast<std::uint32_t>(cp);
  }
}

TEST(Text, DecodesUtf8AndReplacesMalformedBytes) {
  EXPECT_EQ(toCodePoints("a\xC3\xBC\xF0\x9F\x98\x80"), (std::u32string{U'a', 0xFC, 0x1F600}));
  EXPECT_EQ(toCodePoints("\xFF" "a"), (std::u32string{0xFFFD, U'a'}));
  EXPECT_EQ(toCodePoints("\xC3"), (std::u32string{0xFFFD}));
  EXPECT_EQ(toCodePoints("\xED\xA0\x80"), (std::u32string{0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(fromCodePoints(U"a\u00FC\U0001F600"), "a\xC3\xBC\xF0\x9F\x98\x80");
  EXPECT_EQ(codePointCount("a\xC3\xBC\xE2\x82\xAC"), 3u);
}

TEST(Text, ClassifiesCharacters) {
  EXPECT_TRUE(isLetter(U'\u00E9'));
  EXPECT_TRUE(isNumber(U'\u00BD'));
  EXPECT_TRUE(isPunctuation(U'\u00BF'));
  EXPECT_FALSE(isPunctuation(U'+'));
  EXPECT_TRUE(isWhiteSpace(U'\u00A0'));
  EXPECT_TRUE(isWhiteSpace(U'\v'));
  EXPECT_FALSE(isWhiteSpace(U'\u0085'));
  EXPECT_FALSE(isWhiteSpace(U'\u2028'));
  EXPECT_EQ(trim("\u00A0 a b\t\n"), "a b");
  EXPECT_EQ(trim(" \u2028"), "\u2028");
  EXPECT_EQ(trim("   "), "");
}

// A character that would vanish between quotes, or sit on one, is named by
// its code point in messages.
TEST(Text, NamesCharactersThatShowNothingAloneByCodePoint) {
  struct Case {
    char32_t cp;
    bool showsNothing;
    std::string_view label;
  };
  const Case cases[] = {
      {U'\u0301', true, "U+0301"},  // combining acute accent (Mn)
      {U'\u0903', true, "U+0903"},  // Devanagari visarga (Mc)
      {U'\u20DD', true, "U+20DD"},  // enclosing circle (Me)
      {U' ', true, "U+0020"},
      {U'\u00A0', true, "U+00A0"},
      {U'\u2028', true, "U+2028"},
      {U'\t', true, "U+0009"},
      {U'\u200B', true, "U+200B"},  // zero-width space (Cf)
      {U'\0', true, "U+0000"},
      {U'-', false, "U+002D"},
      {U'\u00E9', false, "U+00E9"},
      {U'\U0001F600', false, "U+1F600"},
      {U'\U0010FFFF', false, "U+10FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(showsNoGlyphAlone(c.cp), c.showsNothing);
    EXPECT_EQ(codePointLabel(c.cp), c.label);
  }
}

// Controls, format characters and the line and paragraph separators would
// break a message's line, vanish or turn the text around it: a message
// names them by code point; every other character stays as it is.
TEST(Text, QuotesCharactersThatHideOrMoveTextByCodePoint) {
  struct Case {
    std::string_view text;
    std::string_view visible;
  };
  const Case cases[] = {
      {"a\nb", "a<U+000A>b"},
      {std::string_view("e\0f", 3), "e<U+0000>f"},
      {"\t\r\x7F", "<U+0009><U+000D><U+007F>"},
      {"\u0085", "<U+0085>"},  // next line (Cc)
      {"ab\u202Ecd", "ab<U+202E>cd"},
      {"\u202A\u202B\u202C\u202D", "<U+202A><U+202B><U+202C><U+202D>"},
      {"\u2066\u2067\u2068\u2069", "<U+2066><U+2067><U+2068><U+2069>"},
      {"\u200E\u200F\u061C", "<U+200E><U+200F><U+061C>"},
      {"x\u2028y\u2029z", "x<U+2028>y<U+2029>z"},
      {"\u200B\u200D\u00AD\uFEFF", "<U+200B><U+200D><U+00AD><U+FEFF>"},
      {"\U000E0001", "<U+E0001>"},  // language tag (Cf)
      // Characters that show themselves, or sit on the one before, stay.
      {"a b\u00A0c\u3000", "a b\u00A0c\u3000"},
      {"cafe\u0301 \u00E9 \U0001F600 <U+0041>", "cafe\u0301 \u00E9 \U0001F600 <U+0041>"},
      {"\xFF", "\xFF"},  // a byte that is no UTF-8 is copied as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visible);
    EXPECT_EQ(visibleText(c.text), c.visible);
  }
  for (const char32_t cp : {U'\n', U'\u202E', U'\u2028', U'\u2029', U'\u200B'}) {
    EXPECT_TRUE(hidesOrMovesText(cp));
    EXPECT_TRUE(showsNoGlyphAlone(cp));
  }
  for (const char32_t cp : {U' ', U'\u00A0', U'\u0301', U'a', U'\U0010FFFF'}) {
    EXPECT_FALSE(hidesOrMovesText(cp));
  }
}

TEST(Text, ComposesIntoNormalisationFormC) {
  struct Case {
    std::string_view text;
    std::string_view composed;
  };
  const Case cases[] = {
      {"cafe\u0301", "caf\u00E9"},
      {"e\u0302\u0323", "\u1EC7"},  // the marks in canonical order first
      {"q\u0301", "q\u0301"},       // no precomposed letter
      {"\u00E9", "\u00E9"},
      {"\u212B", "\u00C5"},  // the angstrom sign is the letter
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.composed);
    EXPECT_EQ(composedNfc(c.text), c.composed);
  }
}

}  // namespace
}  // namespace fendo::utils
