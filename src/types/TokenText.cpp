// Join directions of punctuation and the lemma text builder.
#include "types/TokenText.h"

#include <array>
#include <utility>

namespace fendo::types {

std::optional<JoinDirective> getJoinDirective(std::string_view text) noexcept {
  // Angle quotes pointing right open a quotation, as "(" does, so they join right.
  static constexpr std::array<std::pair<std::string_view, JoinDirective>, 12> table{{
      {pcFullStop, JoinDirective::JoinLeft},
      {pcComma, JoinDirective::JoinLeft},
      {pcColon, JoinDirective::JoinLeft},
      {pcSemicolon, JoinDirective::JoinLeft},
      {pcQuestion, JoinDirective::JoinLeft},
      {pcExclamation, JoinDirective::JoinLeft},
      {pcLeftParen, JoinDirective::JoinRight},
      {pcRightParen, JoinDirective::JoinLeft},
      {pcRightGuillemet, JoinDirective::JoinRight},
      {pcLeftGuillemet, JoinDirective::JoinLeft},
      {pcRightAngleQuote, JoinDirective::JoinRight},
      {pcLeftAngleQuote, JoinDirective::JoinLeft},
  }};
  for (const auto& [entry, join] : table) {
    if (entry == text) return join;
  }
  return std::nullopt;
}

namespace {

bool joinsLeft(std::optional<JoinDirective> join) {
  return join == JoinDirective::JoinLeft || join == JoinDirective::JoinBoth;
}

bool joinsRight(std::optional<JoinDirective> join) {
  return join == JoinDirective::JoinRight || join == JoinDirective::JoinBoth;
}

}  // namespace

// After punctuation that does not join right a blank follows whatever comes
// next, even when only silent tokens do.
void LemmaTextBuilder::blankAfterPunctuation() {
  if (last_ == Last::Punctuation && !blankDone_) {
    text_ += ' ';
    blankDone_ = true;
  }
}

void LemmaTextBuilder::word(std::string_view text) {
  if (last_ == Last::Word) text_ += ' ';
  blankAfterPunctuation();
  text_ += text;
  last_ = Last::Word;
}

void LemmaTextBuilder::punctuation(std::string_view text) {
  const std::optional<JoinDirective> join = getJoinDirective(text);
  if (last_ == Last::Word && !joinsLeft(join)) text_ += ' ';
  blankAfterPunctuation();
  text_ += text;
  last_ = joinsRight(join) ? Last::JoinedPunctuation : Last::Punctuation;
  blankDone_ = false;
}

void LemmaTextBuilder::silent() { blankAfterPunctuation(); }

}  // namespace fendo::types
