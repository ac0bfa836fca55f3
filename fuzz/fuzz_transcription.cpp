// Fuzzes the transcription parser with the default and with custom alphabets,
// and holds its fast first pass to the full grammar: both read every text alike.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "input/ParseOptions.h"
#include "input/TranscriptionParser.h"
#include "utils/Show.h"

using namespace fendo;

// Input: one flag character, then the section text. Its low bits switch
// correction (1), normalisation (2), a custom running-text list (4) and a
// custom punctuation list (8); each list given is the next field before the
// text, so "0Der Frosch" parses with the default alphabet.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  std::string_view rest = fuzz::asText(data + 1, size - 1);
  std::optional<std::string> runningText;
  std::optional<std::string> punctuation;
  const std::size_t lists = ((flags & 4U) != 0 ? 1 : 0) + ((flags & 8U) != 0 ? 1 : 0);
  if (lists > 0) {
    const auto fields = fuzz::splitFields(rest, lists + 1);
    std::size_t next = 0;
    if ((flags & 4U) != 0) runningText.emplace(fields[next++]);
    if ((flags & 8U) != 0) punctuation.emplace(fields[next++]);
    rest = fields[next];
  }
  const auto options = input::mkParseOptions((flags & 1U) != 0, (flags & 2U) != 0, runningText, punctuation);
  if (!options) return 0;

  const auto parsed = input::parseTranscription(options.value(), rest);
  // The grammar with its error reports and without shortcuts.
  const auto full = input::runWholeInput(options.value(), rest, input::sectionTextParser);
  if (parsed.ok() != full.ok()) {
    fuzz::broken("the first pass and the full grammar disagree on success",
                 parsed.ok() ? full.error() : parsed.error());
  }
  if (parsed.ok()) {
    if (!(parsed.value() == full.value())) {
      fuzz::broken("the first pass and the full grammar read different structures",
                   utils::show(parsed.value()) + "\n" + utils::show(full.value()));
    }
    (void)utils::show(parsed.value());
  } else if (parsed.error() != full.error()) {
    fuzz::broken("the error texts differ", parsed.error() + "\n" + full.error());
  }
  return 0;
}
