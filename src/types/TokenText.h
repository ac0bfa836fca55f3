// Plain texts of tokens: how punctuation joins its neighbours, and the lemma
// text of a run of tokens.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "types/Token.h"

namespace fendo::types {

/// The join direction of a punctuation text by Fendo's fixed table of twelve
/// one-character texts; any other text (longer ones included) has none.
[[nodiscard]] std::optional<JoinDirective> getJoinDirective(std::string_view text) noexcept;

/// Builds a lemma text token by token: blanks between words, none after
/// punctuation that joins right nor before punctuation that joins left
/// (after a word only).
class LemmaTextBuilder {
 public:
  void word(std::string_view text);
  void punctuation(std::string_view text);
  /// Anchors, to-do marks and element tokens add nothing but end a pending
  /// blank after punctuation.
  void silent();
  /// A token's part: a word's text (the normal form when present, else the
  /// reading), a punctuation text, or nothing.
  template <class A>
  void token(const Tok<A>& tok) {
    if (const W* w = tok.word()) {
      word(w->wnorm ? *w->wnorm : w->wreading);
    } else if (const Pc* pc = tok.pc()) {
      punctuation(pc->text);
    } else {
      silent();
    }
  }
  [[nodiscard]] std::string take() { return std::move(text_); }

 private:
  enum class Last { Nothing, Word, Punctuation, JoinedPunctuation };
  void blankAfterPunctuation();
  std::string text_;
  Last last_ = Last::Nothing;
  bool blankDone_ = false;
};

/// The plain reading text of a run of tokens: word texts (the normal form
/// when present, else the reading) and punctuation texts; no markup, no escaping.
template <class A>
[[nodiscard]] std::string toLemmaText(std::span<const Tok<A>> tokens) {
  LemmaTextBuilder builder;
  for (const Tok<A>& tok : tokens) builder.token(tok);
  return builder.take();
}

template <class A>
[[nodiscard]] std::string toLemmaText(const std::vector<Tok<A>>& tokens) {
  return toLemmaText(std::span<const Tok<A>>(tokens));
}

}  // namespace fendo::types
