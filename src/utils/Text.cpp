// Unicode text core: UTF-8, character classes, case mapping and text forms.
#include "utils/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "utils/FloatDigits.h"

namespace fendo::utils {

// Converts between UTF-8 and code points and builds the text functions on top of that. Scanning
// functions call decodeUtf8 in a loop that hands it a position inside the text and lets it advance
// that position; output goes through encodeUtf8 or copies the input bytes. Classification and
// non-ASCII case mapping ask ICU, while ASCII is mostly handled by hand. The show functions at the
// end produce quoted literals and shortest decimal numbers. decodeUtf8 reads a byte before any
// length check, so `pos` must be less than the size of the text.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  // The smallest value that needs this length. It exposes overlong forms: the bytes C0 80 give 0,
  // which is below 0x80, and are rejected.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // A continuation byte with no lead byte before it, or a byte from F8 up, which starts no
    // sequence.
    ++pos;
    return 0xFFFD;
  }
  // The sequence is cut off by the end of the text; this check must precede the reads of the
  // continuation bytes.
  if (pos + len > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the byte that broke the sequence is decoded in its own
      // right: E2 41 gives U+FFFD and then "A".
      ++pos;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 80 93 goes from 0x2 to 0x80 to 0x2013.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}

void encodeUtf8(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so an invalid value comes out as the three bytes of
  // U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string fromCodePoint(char32_t cp) {
  std::string out;
  encodeUtf8(out, cp);
  return out;
}

std::u32string toCodePoints(std::string_view text) {
  std::u32string out;
  // Enough for any input, since each decoded code point uses up at least one byte.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) out.push_back(decodeUtf8(text, pos));
  return out;
}

std::string fromCodePoints(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t cp : cps) encodeUtf8(out, cp);
  return out;
}

std::size_t codePointCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) decodeUtf8(text, pos);
  return n;
}

namespace {

bool inCategory(char32_t cp, uint32_t mask) {
  // ICU gives each general category its own bit, so a mask of several categories matches a code
  // point in any one of them.
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & mask) != 0;
}

enum class CaseMap { Lower, Upper };

// Maps a run of non-ASCII code points that holds no capital sigma; with the
// root locale no other mapping depends on context, so mapping the run whole
// equals mapping each code point alone.
void mapRun(std::string& out, const std::u16string& run, CaseMap how) {
  if (run.empty()) return;
  std::vector<UChar> buffer(run.size() * 3 + 8);
  UErrorCode status = U_ZERO_ERROR;
  const auto call = [&] {
    // ICU functions return at once when the status already holds a failure, so the second call
    // needs it reset after an overflow.
    status = U_ZERO_ERROR;
    return how == CaseMap::Lower
               ? u_strToLower(buffer.data(), static_cast<int32_t>(buffer.size()), run.data(),
                              static_cast<int32_t>(run.size()), "", &status)
               : u_strToUpper(buffer.data(), static_cast<int32_t>(buffer.size()), run.data(),
                              static_cast<int32_t>(run.size()), "", &status);
  };
  int32_t len = call();
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // On overflow ICU still returns the full length needed; one unit is added for the terminating
    // NUL.
    buffer.resize(static_cast<std::size_t>(len) + 1);
    len = call();
  }
  if (U_FAILURE(status)) {
    // Fall back to the simple mapping rather than lose the text.
    for (std::size_t i = 0; i < run.size();) {
      UChar32 c;
      U16_NEXT(run.data(), i, run.size(), c);
      encodeUtf8(out, static_cast<char32_t>(how == CaseMap::Lower ? u_tolower(c) : u_toupper(c)));
    }
    return;
  }
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U16_NEXT(buffer.data(), i, len, c);
    encodeUtf8(out, static_cast<char32_t>(c));
  }
}

// Maps ASCII by arithmetic and lower-cases other code points one by one. For upper-casing,
// non-ASCII code points are collected in `run` as UTF-16, because one may become several: in
// "straße" the ß waits in the run and comes out as "SS" when the "e" arrives.
std::string mapCase(std::string_view text, CaseMap how) {
  std::string out;
  out.reserve(text.size());
  std::u16string run;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = decodeUtf8(text, pos);
    if (cp < 0x80) {
      // The pending run stands before this character in the text, so it must be written first to
      // keep the order.
      mapRun(out, run, how);
      run.clear();
      const char c = static_cast<char>(cp);
      if (how == CaseMap::Lower) {
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      } else {
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
      }
    } else if (how == CaseMap::Lower) {
      // Without context the full lower-case mapping is the simple one for
      // every code point but U+0130 (so a capital sigma is always U+03C3).
      if (cp == 0x0130) {
        out += "i\u0307";
      } else {
        encodeUtf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))));
      }
    } else if (cp < 0x10000) {
      run.push_back(static_cast<char16_t>(cp));
    } else {
      // ICU's string functions take UTF-16, where a code point above U+FFFF is a surrogate pair.
      run.push_back(static_cast<char16_t>(U16_LEAD(cp)));
      run.push_back(static_cast<char16_t>(U16_TRAIL(cp)));
    }
  }
  // Writes the run of a text that ends in non-ASCII characters, which no ASCII character has
  // flushed.
  mapRun(out, run, how);
  return out;
}

}  // namespace

bool isLetter(char32_t cp) { return inCategory(cp, U_GC_L_MASK); }
bool isNumber(char32_t cp) { return inCategory(cp, U_GC_N_MASK); }
bool isAlphaNum(char32_t cp) { return inCategory(cp, U_GC_L_MASK | U_GC_N_MASK); }
bool isPunctuation(char32_t cp) { return inCategory(cp, U_GC_P_MASK); }
bool isSymbol(char32_t cp) { return inCategory(cp, U_GC_S_MASK); }
bool isMark(char32_t cp) { return inCategory(cp, U_GC_M_MASK); }
bool isSpaceSeparator(char32_t cp) { return inCategory(cp, U_GC_ZS_MASK); }
// Title-case letters such as U+01C5 count as upper case here.
bool isUpper(char32_t cp) { return inCategory(cp, U_GC_LU_MASK | U_GC_LT_MASK); }
bool isLower(char32_t cp) { return inCategory(cp, U_GC_LL_MASK); }

bool isWhiteSpace(char32_t cp) {
  if (cp >= 0x09 && cp <= 0x0D) return true;
  if (cp == 0x20) return true;
  if (cp < 0x80) return false;
  return isSpaceSeparator(cp);
}

bool showsNoGlyphAlone(char32_t cp) {
  return inCategory(cp, U_GC_M_MASK | U_GC_Z_MASK | U_GC_CC_MASK | U_GC_CF_MASK);
}

// Unlike showsNoGlyphAlone, this leaves out marks and ordinary spaces, so visibleText keeps them
// as they are.
bool hidesOrMovesText(char32_t cp) {
  return inCategory(cp, U_GC_CC_MASK | U_GC_CF_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK);
}

std::string codePointLabel(char32_t cp) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string hex;
  // The second condition pads with zeros: 0x301 yields 1, 0 and 3, then one more 0 to reach four
  // digits.
  for (auto value = static_cast<std::uint32_t>(cp); value != 0 || hex.size() < 4; value >>= 4) {
    hex.insert(hex.begin(), digits[value & 0xF]);
  }
  return "U+" + hex;
}

std::string visibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = decodeUtf8(text, pos);
    if (hidesOrMovesText(cp)) {
      out += '<';
      out += codePointLabel(cp);
      out += '>';
    } else {
      // Copies the source bytes instead of encoding `cp` again, so a malformed byte stays itself
      // and does not turn into U+FFFD.
      out.append(text, start, pos - start);
    }
  }
  return out;
}

std::string composedNfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // ICU takes a 32-bit length, so a longer text is returned unchanged, as it is when normalisation
  // fails.
  if (U_FAILURE(status) || text.size() > static_cast<std::size_t>(INT32_MAX))
    return std::string(text);
  const icu::UnicodeString composed =
      nfc->normalize(icu::UnicodeString::fromUTF8(
                         icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))),
                     status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  composed.toUTF8String(out);
  return out;
}

std::string toLower(std::string_view text) { return mapCase(text, CaseMap::Lower); }
std::string toUpper(std::string_view text) { return mapCase(text, CaseMap::Upper); }
std::string toLower(char32_t cp) { return toLower(fromCodePoint(cp)); }
std::string toUpper(char32_t cp) { return toUpper(fromCodePoint(cp)); }

// The result is a view into `text` and is valid only as long as the characters behind it. A text
// of nothing but white space gives an empty view.
std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!isWhiteSpace(decodeUtf8(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    // The decoded character must end exactly at `end`. In "a " followed by a stray byte 80, the
    // step back lands on the space, which ends one byte too early, so trimming stops and the stray
    // byte is kept.
    if (!isWhiteSpace(decodeUtf8(text, probe)) || probe != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

namespace {

// Indexed by the code point itself, so the order is part of the meaning: entry 10 is "n".
constexpr std::array<std::string_view, 32> kAsciiNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",  "n",
    "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

bool isAsciiDigit(char32_t cp) { return cp >= '0' && cp <= '9'; }

}  // namespace

void showLitChar(std::string& out, char32_t cp, char32_t next) {
  if (cp > 0x7F) {
    out.push_back('\\');
    out += std::to_string(static_cast<unsigned long>(cp));
    // The empty escape "\&" ends the number: "é1" becomes \233\&1, where \2331 would read as a
    // single code point.
    if (isAsciiDigit(next)) out += "\\&";
  } else if (cp == 0x7F) {
    out += "\\DEL";
  } else if (cp == '\\') {
    out += "\\\\";
  } else if (cp == '"') {
    out += "\\\"";
  } else if (cp >= 0x20) {
    out.push_back(static_cast<char>(cp));
  } else {
    out.push_back('\\');
    out += kAsciiNames[cp];
    // Without the separator, \SO followed by "H" would read as \SOH, the escape of code point 1.
    if (cp == 0x0E && next == 'H') out += "\\&";
  }
}

void skipWhiteSpace(std::string_view text, std::size_t& pos) {
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!isWhiteSpace(decodeUtf8(text, next))) return;
    pos = next;
  }
}

// Runs one code point ahead of the output, because showLitChar must know what follows to decide on
// "\&".
std::string showText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t pos = 0;
  char32_t cp = pos < text.size() ? decodeUtf8(text, pos) : 0;
  // A flag marks the end instead of a zero `cp`, since NUL may occur in the text and is written as
  // \NUL.
  bool have = !text.empty();
  while (have) {
    const bool more = pos < text.size();
    const char32_t next = more ? decodeUtf8(text, pos) : 0;
    showLitChar(out, cp, next);
    cp = next;
    have = more;
  }
  out.push_back('"');
  return out;
}

std::string showChar(char32_t cp) {
  std::string out = "'";
  if (cp == '\'') {
    out += "\\'";
  } else if (cp == '"') {
    out.push_back('"');  // a double quote needs no escape between single quotes
  } else {
    showLitChar(out, cp, 0);
  }
  out.push_back('\'');
  return out;
}

namespace {

// Formats the shortest digits d1d2...dn of 0.d1d2...dn * 10^e the way
// Fendo prints reals: fixed notation for 0.1 <= |x| < 10^7, otherwise
// exponent notation with one digit before the point.
template <typename Real>
std::string showReal(Real value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  std::string out;
  // Tests the sign bit, not value < 0, so that -0.0 keeps its minus sign.
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  const auto [digits, e] = floatToDigits(value);
  // The value is 0.d1d2... * 10^e, so the printed exponent is e - 1: 0.05 has digits "5" and e =
  // -1 and gives 5.0e-2; 10^7 has "1" and e = 8 and gives 1.0e7.
  if (e < 0 || e > 7) {
    out.push_back(digits[0]);
    out.push_back('.');
    if (digits.size() == 1) {
      out.push_back('0');
    } else {
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(e - 1);
  } else if (e == 0) {
    out += "0.";
    out += digits;
  } else {
    const auto whole = static_cast<std::size_t>(e);
    // All digits lie before the point: 1200 has digits "12" and e = 4, so two zeros and ".0"
    // follow. In the other branch 12.5 has "125" and e = 2 and is split after "12".
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, whole);
      out.push_back('.');
      out.append(digits, whole);
    }
  }
  return out;
}

}  // namespace

// Must not widen to double first: the shortest digits depend on the type, and 0.1f seen as a
// double would need many more than "0.1".
std::string showFloat(float value) { return showReal(value); }
std::string showDouble(double value) { return showReal(value); }

}  // namespace fendo::utils
