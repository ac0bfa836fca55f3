// Parse options: character classes, character readers and their builder.
#include "input/ParseOptions.h"

#include <algorithm>
#include <array>

namespace fendo::input {

namespace {

// mkParseOptions appends the conflicting characters. The words in brackets cover the case where
// one list is given and checked against a Unicode class.
constexpr std::string_view kConflictMessage =
    "Invalid custom alphabets. The following chars are set both running text and punctuation "
    "(maybe in one case by default): ";

}  // namespace

// Characters such as "[" and "_" are Unicode punctuation but also markup, so they are left out
// here and read as punctuation through the backslash escape.
bool defaultPunctuationChar(char32_t c) { return !isReservedMarkupChar(c) && utils::isPunctuation(c); }

CharSet::CharSet(std::u32string_view chars) {
  for (char32_t c : chars) {
    // The bitset holds 128 entries, so larger code points must go to the vector.
    if (c < 128) {
      ascii_.set(c);
    } else {
      others_.push_back(c);
    }
  }
  // Sorting must come first: unique drops just adjacent repeats, and contains searches by
  // bisection.
  std::sort(others_.begin(), others_.end());
  others_.erase(std::unique(others_.begin(), others_.end()), others_.end());
}

bool CharSet::contains(char32_t c) const noexcept {
  if (c < 128) return ascii_.test(c);
  return std::binary_search(others_.begin(), others_.end(), c);
}

CharReader CharReader::defaultAlphaNum() { return CharReader(Kind::DefaultAlphaNum); }

CharReader CharReader::defaultPunctuation() {
  CharReader reader(Kind::DefaultPunctuation);
  // members_ stays empty for this kind; escapable accepts the reserved characters by kind instead.
  reader.hasEscape_ = true;
  return reader;
}

CharReader CharReader::customAlphaNum(std::u32string_view chars) {
  CharReader reader(Kind::CustomAlphaNum);
  reader.members_ = CharSet(chars);
  // The escape exists only when the list holds reserved characters.
  reader.hasEscape_ = std::any_of(chars.begin(), chars.end(), isReservedMarkupChar);
  return reader;
}

CharReader CharReader::customPunctuation(std::u32string_view chars) {
  CharReader reader(Kind::CustomPunctuation);
  reader.members_ = CharSet(chars);
  reader.hasEscape_ = true;
  return reader;
}

// Custom running text takes its reserved characters bare, custom punctuation does not. With the
// list "_.", running text reads "_" and "\_" alike, while punctuation reads "." bare but "_" only
// as "\_".
bool CharReader::plain(char32_t c) const {
  switch (kind_) {
    case Kind::DefaultAlphaNum:
      return isDefaultAlphaNum(c);
    case Kind::CustomAlphaNum:
      return members_.contains(c);
    case Kind::DefaultPunctuation:
      return defaultPunctuationChar(c);
    case Kind::CustomPunctuation:
      return !isReservedMarkupChar(c) && members_.contains(c);
  }
  return false;
}

bool CharReader::escapable(char32_t c) const {
  if (!isReservedMarkupChar(c)) return false;
  return kind_ == Kind::DefaultPunctuation || members_.contains(c);
}

// Tries the bare character first, then the escape. A failed escape restores the position, so the
// caller can try another reader from the same place.
Reply<char32_t> CharReader::operator()(ParserState& s) const {
  if (kind_ == Kind::DefaultAlphaNum) return defaultAlphaNumParser(s);
  auto first = satisfy(s, [this](char32_t c) { return plain(c); });
  if (first.ok() || !hasEscape_) return first;
  auto second = backslashEscape(
      s, [this](ParserState& st) { return satisfy(st, [this](char32_t c) { return escapable(c); }); });
  if (second.ok()) return second;
  // Merging keeps the expectations of both attempts in the error.
  return failure<char32_t>(false, s.merge(first.error, second.error));
}

Reply<char32_t> defaultAlphaNumParser(ParserState& s) {
  if (!s.atEnd()) {
    std::size_t next = 0;
    // peek puts the position after the character into `next`; s.pos moves only once the character
    // is accepted.
    const char32_t c = s.peek(next);
    if (isDefaultAlphaNum(c)) {
      s.pos = next;
      return success(c, true, s.noError());
    }
  }
  return failure<char32_t>(false, {s.pos, ParseError::labelledCharHere(letterOrDigit().id())});
}

Label letterOrDigit() {
  static const Label label("letter or digit");
  return label;
}

// Works on a local position and touches `s` and `out` only on success. For "ab1 c" it appends
// "ab1" and stops at offset 3.
Reply<Nothing> defaultAlphaNumRun(ParserState& s, std::string& out) {
  const std::size_t start = s.pos;
  const std::string_view input = s.input;
  std::size_t pos = start;
  while (pos < input.size()) {
    const auto byte = static_cast<unsigned char>(input[pos]);
    if (byte < 0x80) {
      if (!kAsciiAlphaNum[byte]) break;
      ++pos;
    } else {
      std::size_t next = pos;
      // `next` is a separate variable so that a rejected multi-byte character leaves `pos` at its
      // first byte.
      if (!utils::isAlphaNum(utils::decodeUtf8(input, next))) break;
      pos = next;
    }
  }
  // Serves as the error of an empty run and also accompanies a success, recording that another
  // letter or digit could have followed.
  const ParseError stop{pos, ParseError::labelledCharHere(letterOrDigit().id())};
  if (pos == start) return failure<Nothing>(false, stop);
  // Without escapes the characters read are exactly the input's bytes.
  out.append(input.substr(start, pos - start));
  s.pos = pos;
  return success(Nothing{}, true, stop);
}

std::u32string cleanAlphabet(std::string_view chars) {
  std::u32string out;
  for (char32_t c : utils::toCodePoints(chars)) {
    // The search in `out` keeps first occurrences in order: "b a,b" becomes "ba,".
    if (utils::isWhiteSpace(c) || out.find(c) != std::u32string::npos) continue;
    out.push_back(c);
  }
  return out;
}

utils::Result<ParseOptions> mkParseOptions(bool corrFlag, bool normFlag,
                                         const std::optional<std::string>& runningText,
                                         const std::optional<std::string>& punctuation) {
  ParseOptions options;
  options.poCorrFlag = corrFlag;
  options.poNormFlag = normFlag;
  std::u32string conflicts;
  // A given list of white space alone cleans to an empty list that still counts as given, so it
  // replaces the default with a reader that accepts nothing.
  const std::optional<std::u32string> running =
      runningText ? std::optional(cleanAlphabet(*runningText)) : std::nullopt;
  const std::optional<std::u32string> punct =
      punctuation ? std::optional(cleanAlphabet(*punctuation)) : std::nullopt;
  // Two given lists are compared with each other alone, so "." may be running text if the
  // punctuation list lacks it.
  if (running && punct) {
    for (char32_t c : *running) {
      if (punct->find(c) != std::u32string::npos) conflicts.push_back(c);
    }
  } else if (running) {
    // With running text alone, the whole Unicode punctuation class counts, reserved characters
    // included, so "a." is refused because of ".".
    for (char32_t c : *running) {
      if (utils::isPunctuation(c)) conflicts.push_back(c);
    }
  } else if (punct) {
    // The mirror case: letters and numbers in a lone punctuation list would clash with the default
    // running text.
    for (char32_t c : *punct) {
      if (utils::isAlphaNum(c)) conflicts.push_back(c);
    }
  }
  if (!conflicts.empty()) {
    return utils::Result<ParseOptions>::failure(std::string(kConflictMessage) +
                                                utils::showText(utils::fromCodePoints(conflicts)));
  }
  // A list that was not given leaves the default reader from ParseOptions in place.
  if (running) options.poAlphaNumParser = CharReader::customAlphaNum(*running);
  if (punct) options.poPcParser = CharReader::customPunctuation(*punct);
  return utils::Result<ParseOptions>::success(std::move(options));
}

}  // namespace fendo::input
