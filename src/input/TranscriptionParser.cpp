// The transcription parser's entry and the top of the markup grammar.
#include "input/TranscriptionParser.h"

#include "utils/Show.h"

namespace fendo::input {

void showsPrec(std::string& out, int /*prec*/, const ParseAnnotation& annotation) {
  using utils::showsPrec;
  out += '(';
  showsPrec(out, 0, annotation.explicitId);
  out += ",(";
  showsPrec(out, 0, annotation.openElements);
  out += ",[";
  bool firstGroup = true;
  for (const LabelledGroup& group : annotation.groups) {
    if (!firstGroup) out += ',';
    firstGroup = false;
    out += "fromList [";
    bool firstLabel = true;
    for (const auto& [label, words] : group) {
      if (!firstLabel) out += ',';
      firstLabel = false;
      out += '(';
      showsPrec(out, 0, label);
      out += ',';
      showsPrec(out, 0, words);
      out += ')';
    }
    out += ']';
  }
  out += "]))";
}

ParseAnnotation annotationHere(const ParserState& s) { return {std::nullopt, s.openElements, {}}; }

Reply<ParsedStructs> sectionTextParser(ParserState& s) {
  Seq seq(s);
  if (!seq.step(optionalSeparatorParser(s))) return seq.fail<ParsedStructs>();
  auto tokens = tokenListParser(s);
  if (!seq.step(tokens)) return seq.fail<ParsedStructs>();
  return seq.ok(std::move(tokens.value()));
}

utils::Result<ParsedStructs> parseTranscription(const ParseOptions& options, std::string_view text) {
  // Nearly every section text parses. The first run keeps no error reports
  // (they never change what is read); only a text that fails is read again
  // with them, for the exact message.
  {
    ParserState s(text, options);
    s.errors.setTracking(false);
    auto reply = wholeInputParser(s, sectionTextParser);
    if (reply.ok() && !s.tooDeep) return utils::Result<ParsedStructs>::success(std::move(reply).value());
  }
  return runWholeInput(options, text, sectionTextParser);
}

}  // namespace fendo::input
