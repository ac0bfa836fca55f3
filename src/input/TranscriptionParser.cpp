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

Reply<ParsedStruct> punctuationTokenParser(ParserState& s) {
  return attempt(s, [](ParserState& st) -> Reply<ParsedStruct> {
    Seq seq(st);
    auto c = st.options->poPcParser(st);
    if (!seq.step(c)) return seq.fail<ParsedStruct>();
    return seq.ok<ParsedStruct>(types::pcTok(annotationHere(st), types::Pc{utils::fromCodePoint(c.value())}));
  });
}

Reply<ParsedStruct> todoTokenParser(ParserState& s) {
  return attempt(s, [](ParserState& st) -> Reply<ParsedStruct> {
    Seq seq(st);
    auto mark = todoMarkParser(st);
    if (!seq.step(mark)) return seq.fail<ParsedStruct>();
    return seq.ok<ParsedStruct>(types::todoTok(annotationHere(st), std::move(mark.value())));
  });
}

// The alternatives, in their fixed order: punctuation token, word token,
// added, deleted and paragraph range, to-do token, empty element, element
// with content. Each backtracks as a whole.
Reply<ParsedStruct> tokenParser(ParserState& s) { return choice(s, punctuationTokenParser, todoTokenParser); }

Reply<ParsedStructs> tokenListParser(ParserState& s) {
  ParsedStructs structs;
  auto passes = many(
      s,
      [](ParserState& st) -> Reply<ParsedStruct> {
        Seq seq(st);
        auto token = tokenParser(st);
        if (!seq.step(token)) return seq.fail<ParsedStruct>();
        if (!seq.step(optionalSeparatorParser(st))) return seq.fail<ParsedStruct>();
        return seq.ok(std::move(token.value()));
      },
      [&structs](ParsedStruct token) { structs.push_back(std::move(token)); });
  if (!passes.ok()) return failure<ParsedStructs>(passes.consumed, passes.error);
  return success(std::move(structs), passes.consumed, passes.error);
}

Reply<ParsedStructs> sectionTextParser(ParserState& s) {
  Seq seq(s);
  if (!seq.step(optionalSeparatorParser(s))) return seq.fail<ParsedStructs>();
  auto tokens = tokenListParser(s);
  if (!seq.step(tokens)) return seq.fail<ParsedStructs>();
  return seq.ok(std::move(tokens.value()));
}

utils::Result<ParsedStructs> parseTranscription(const ParseOptions& options, std::string_view text) {
  return runWholeInput(options, text, sectionTextParser);
}

}  // namespace fendo::input
