// Runs one production of the transcription parser on a text, for tests.
#pragma once

#include <string>
#include <string_view>

#include "input/ParseOptions.h"
#include "input/ParserCore.h"

namespace fendo::input::testing {

/// What a production did: its value, outcome, where it stopped and its
/// error (failure) or pending error (success), rendered.
template <class T>
struct Ran {
  T value;
  bool ok;
  bool consumed;
  std::size_t pos;
  std::string error;
};

template <class P>
Ran<ReplyValue<P>> runOn(std::string_view text, P&& production, const ParseOptions& options = ParseOptions{}) {
  ParserState s(text, options);
  auto reply = production(s);
  const bool ok = reply.ok();
  return {ok ? std::move(reply).value() : ReplyValue<P>{}, ok, reply.consumed, s.pos,
          renderParseError(text, s.errors, reply.error)};
}

/// Options with the given custom alphabets; the lists must not conflict.
inline ParseOptions optionsWith(std::optional<std::string> runningText, std::optional<std::string> punctuation) {
  auto made = mkParseOptions(false, false, runningText, punctuation);
  return made.ok() ? made.value() : ParseOptions{};
}

/// Default options with the correction and normalisation flags set as given.
inline ParseOptions flags(bool corr, bool norm) {
  ParseOptions options;
  options.poCorrFlag = corr;
  options.poNormFlag = norm;
  return options;
}

}  // namespace fendo::input::testing
