// Section parsing of witness images and of the model.
#include "input/Parse.h"

#include <functional>
#include <optional>
#include <utility>

namespace fendo::input {

namespace {

// Visits the sections depth first, each before its sub-sections, until
// `visit` returns false. An explicit stack keeps deep trees off the call stack.
template <class Section, class Subsecs, class Visit>
bool walkSections(const std::vector<Section>& top, Subsecs subsecs, Visit&& visit) {
  // A frame is one sibling list and the index of its next unvisited section. It borrows the list,
  // so the tree must stay unchanged during the walk.
  struct Frame {
    const std::vector<Section>* list;
    std::size_t next;
  };
  std::vector<Frame> stack{{&top, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // A finished list is popped and its parent list resumes. An empty top list ends here at once,
    // and the walk returns true.
    if (frame.next == frame.list->size()) {
      stack.pop_back();
      continue;
    }
    // The index advances before any push, so the parent resumes at the next sibling. With A
    // holding B and C, followed by D, the order is A, B, C, D.
    const Section& section = (*frame.list)[frame.next++];
    if (!visit(section)) return false;
    // Pushing may reallocate the stack and invalidate `frame`, so this stays the last step of the
    // loop body.
    if (!subsecs(section).empty()) stack.push_back({&subsecs(section), 0});
  }
  return true;
}

// The explicit reference return type matters: walkSections stores the address of the result, and a
// returned copy would leave that pointer dangling.
const auto imageSubsecs = [](const NestedImageSection<std::string>& s) -> const auto& { return s.niSubsecs; };
const auto modelSubsecs = [](const NestedModelSection<std::string>& s) -> const auto& { return s.nmSubsecs; };

types::ContentType<std::string> contentOf(const NestedImageSection<std::string>& s) {
  // Presence decides, not length: a content that is present but empty still makes the section
  // complete.
  if (s.niContent) return types::complete(*s.niContent);
  return types::fragment(s.niFragments);
}

// The value of a success through `f`; a failure as it is.
template <class F, class T>
auto fmapResult(F&& f, utils::Result<T>&& r) -> utils::Result<std::invoke_result_t<F&, T&&>> {
  using Out = utils::Result<std::invoke_result_t<F&, T&&>>;
  // The failure is rebuilt because the two Result types differ in their value type; the error text
  // is passed on unchanged.
  if (!r) return Out::failure(r.error());
  return Out::success(std::invoke(f, std::move(r).value()));
}

}  // namespace

std::vector<types::ImageSection<std::string>> flattenImageSections(
    const std::vector<NestedImageSection<std::string>>& sections) {
  std::vector<types::ImageSection<std::string>> out;
  // The visitor returns true throughout, so the walk covers the whole tree and its result can be
  // ignored.
  walkSections(sections, imageSubsecs, [&out](const NestedImageSection<std::string>& s) {
    out.push_back({s.niSectionId, contentOf(s)});
    return true;
  });
  return out;
}

std::vector<types::ModelSection<std::string>> flattenModelSections(
    const std::vector<NestedModelSection<std::string>>& sections) {
  std::vector<types::ModelSection<std::string>> out;
  // As for images, nesting is lost and just the visiting order remains, so a parent's text
  // directly precedes that of its first sub-section.
  walkSections(sections, modelSubsecs, [&out](const NestedModelSection<std::string>& s) {
    out.push_back({s.nmSection, s.nmSectionId, s.nmContent});
    return true;
  });
  return out;
}

utils::Result<ParsedNestedImage> parseNestedImage(const ParseOptions& options,
                                                  const NestedImage<std::string>& image) {
  using Out = utils::Result<ParsedNestedImage>;
  // Captures the options by reference, which is enough because the lambda is used within this call
  // alone.
  const auto parse = [&options](const std::string& text) { return parseTranscription(options, text); };
  ParsedNestedImage parsed{{image.niDivisionId, image.niWitnessId, {}}, {}};
  // Set exactly when the visitor stops the walk, so it replaces the result of walkSections and
  // also carries the message.
  std::optional<std::string> failure;
  walkSections(image.niTranscript, imageSubsecs, [&](const NestedImageSection<std::string>& s) {
    if (s.niContent && !s.niFragments.empty()) {
      // The content wins; the fragments are not lost without a word.
      parsed.notices.push_back("Ignoring " + std::to_string(s.niFragments.size()) +
                               " fragment(s) of a section that has content. DivisionId: " + image.niDivisionId +
                               ", WitnessId: " + image.niWitnessId + ", SectionId: " + s.niSectionId);
    }
    // Both branches yield the same Result type. Without content, the inner traverse parses the
    // text of one fragment and traverseList collects the fragments, stopping at the first failure.
    auto content = s.niContent ? fmapResult(types::complete<ParsedStructs>, parse(*s.niContent))
                               : fmapResult(types::fragment<ParsedStructs>, types::traverseList(
                                                [&parse](const types::StandoffRd<std::string>& rd) {
                                                  return types::traverse(parse, rd);
                                                },
                                                s.niFragments));
    if (!content) {
      // The section line is added here, where the section is known, and the outer lines after the
      // walk. The full text reads DivisionId, WitnessId, SectionId, then the parser's message.
      failure = "SectionId: " + s.niSectionId + "\n" + content.error();
      return false;
    }
    parsed.image.trTranscript.push_back({s.niSectionId, std::move(content).value()});
    return true;
  });
  if (failure) {
    // The partly filled result is dropped on failure, along with the notices gathered so far.
    return Out::failure("DivisionId: " + image.niDivisionId + "\nWitnessId: " + image.niWitnessId + "\n" +
                        *failure);
  }
  return Out::success(std::move(parsed));
}

utils::Result<types::Model<ParsedStructs>> parseNestedModel(const ParseOptions& options,
                                                            const NestedModel<std::string>& model) {
  using Out = utils::Result<types::Model<ParsedStructs>>;
  types::Model<ParsedStructs> parsed{model.nmDivision, model.nmDivisionId, model.nmDivisionNr, {}};
  std::optional<std::string> failure;
  // Sections are appended in visiting order, the same order that flattenModelSections gives.
  walkSections(model.nmTranscript, modelSubsecs, [&](const NestedModelSection<std::string>& s) {
    auto content = parseTranscription(options, s.nmContent);
    if (!content) {
      // Names the section by nmSection, not by its identifier. A failure in section "s" of
      // division "d" reads "Edition: d", "Section: s", then the parser's message.
      failure = "Section: " + s.nmSection + "\n" + content.error();
      return false;
    }
    parsed.edTranscript.push_back({s.nmSection, s.nmSectionId, std::move(content).value()});
    return true;
  });
  if (failure) return Out::failure("Edition: " + model.nmDivisionId + "\n" + *failure);
  return Out::success(std::move(parsed));
}

}  // namespace fendo::input
