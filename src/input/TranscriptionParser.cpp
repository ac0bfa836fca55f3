// The transcription parser's entry and the top of the markup grammar.
#include "input/TranscriptionParser.h"

#include <atomic>

#include "utils/Show.h"

namespace fendo::input {

// Tokens embed an annotation by value, so a second data member or a virtual function in the class
// stops the build here.
static_assert(sizeof(ParseAnnotation) == sizeof(void*));

struct ParseAnnotation::Fields {
  std::optional<std::string> explicitId;
  types::Contexts openElements;
  std::vector<LabelledGroup> groups;
  // Starts at 1 for the annotation that creates the record; mutable because annotations reach the
  // record only through a const pointer.
  mutable std::atomic<std::size_t> holders{1};
};

ParseAnnotation::ParseAnnotation(std::optional<std::string> explicitId, types::Contexts openElements,
                                 std::vector<LabelledGroup> groups) {
  // Allocates only when one of the three parts is present, so a null `fields_` and a record of
  // three empty parts never stand for the same value.
  if (explicitId || !openElements.empty() || !groups.empty()) {
    fields_ = new Fields{std::move(explicitId), std::move(openElements), std::move(groups)};
  }
}

void ParseAnnotation::retain(const Fields* fields) noexcept { fields->holders.fetch_add(1, std::memory_order_relaxed); }

void ParseAnnotation::release(const Fields* fields) noexcept {
  // `fetch_sub` returns the count before the decrement, so 1 means this was the last holder. The
  // acquire-release order makes the other holders' use of the record happen before the delete.
  if (fields->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete fields;
}

const std::optional<std::string>& ParseAnnotation::explicitId() const noexcept {
  // A static empty value, since the reference returned must stay valid when there is no record.
  static const std::optional<std::string> none;
  return fields_ != nullptr ? fields_->explicitId : none;
}

const types::Contexts& ParseAnnotation::openElements() const noexcept {
  static const types::Contexts none;
  return fields_ != nullptr ? fields_->openElements : none;
}

const std::vector<LabelledGroup>& ParseAnnotation::groups() const noexcept {
  static const std::vector<LabelledGroup> none;
  return fields_ != nullptr ? fields_->groups : none;
}

bool operator==(const ParseAnnotation& a, const ParseAnnotation& b) {
  // Settles copies of one record and two absent ones without reading them; separately built
  // records are compared by value.
  if (a.fields_ == b.fields_) return true;
  return a.explicitId() == b.explicitId() && a.openElements() == b.openElements() && a.groups() == b.groups();
}

void showsPrec(std::string& out, int /*prec*/, const ParseAnnotation& annotation) {
  using utils::showsPrec;
  out += '(';
  showsPrec(out, 0, annotation.explicitId());
  out += ",(";
  showsPrec(out, 0, annotation.openElements());
  out += ",[";
  bool firstGroup = true;
  // Each group is written as a map in label order, such as "fromList [(a,w),(b,w)]" with a, b and
  // w in their own text forms; no groups leave "[]".
  for (const LabelledGroup& group : annotation.groups()) {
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
    // Must come before parsing: a TokenParser reads this setting when constructed and takes its
    // shortcuts only with tracking off.
    s.errors.setTracking(false);
    auto reply = wholeInputParser(s, sectionTextParser);
    // A text nested too deeply is refused even if the reply is a success; the second run then
    // gives the depth error.
    if (reply.ok() && !s.tooDeep) return utils::Result<ParsedStructs>::success(std::move(reply).value());
  }
  return runWholeInput(options, text, sectionTextParser);
}

}  // namespace fendo::input
