// What may follow a word in a word token: its explicit identifier
// "[:" name "]" and its labelled groups "[~" labels ":" words "]".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input/TranscriptionParser.h"
#include "input/WordParser.h"

namespace fendo::input {

/// The annotation parts that the tail of a word token gives.
struct WordTail {
  std::optional<std::string> explicitId;
  std::vector<LabelledGroup> groups;
};

/// White space, "[:", a name and "]"; yields the name.
[[nodiscard]] Reply<std::string> explicitIdParser(ParserState& s);

/// One label: letters and digits of any script, whatever the custom alphabets.
[[nodiscard]] Reply<std::string> groupLabelParser(ParserState& s);

/// One or more labels separated by "," and the white space after it.
[[nodiscard]] Reply<std::vector<std::string>> tildeLabelsParser(ParserState& s);

/// The rest of a group after its labels: white space, ":", white space, a
/// to-do mark or words with one separator between neighbours, white space, "]".
[[nodiscard]] Reply<LabelledGroup> tildeGroupBody(ParserState& s, const std::vector<std::string>& labels);

/// "[~", the labels and the body.
[[nodiscard]] Reply<LabelledGroup> tildeGroupParser(ParserState& s);

/// White space and one group, backtracking as a whole.
[[nodiscard]] Reply<LabelledGroup> spacedTildeGroupParser(ParserState& s);

/// After a word: an optional explicit identifier, then any number of groups;
/// an attempt that breaks off gives back all it read. Never fails.
[[nodiscard]] Reply<WordTail> wordTailParser(ParserState& s);

}  // namespace fendo::input
