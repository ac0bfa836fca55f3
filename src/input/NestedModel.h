// The model file of a division as read (XML in Fendo's namespace, or YAML):
// nested sections whose texts are still unparsed, with their decoders, XML
// bindings, equality, folds, mapping, traversal and text forms.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "input/NestedImage.h"
#include "types/Container.h"
#include "utils/Json.h"
#include "utils/Result.h"
#include "utils/Show.h"
#include "utils/XmlBind.h"

namespace fendo::input {

/// One section of the model: name, identifier, its own text and sub-sections.
/// Equality compares the fields in this order, sub-sections to any depth.
template <class A>
struct NestedModelSection {
  std::string nmSection;
  std::string nmSectionId;
  A nmContent;
  std::vector<NestedModelSection> nmSubsecs;

  friend bool operator==(const NestedModelSection&, const NestedModelSection&) = default;
};

/// The model text of one division, as its file holds it.
template <class A>
struct NestedModel {
  std::string nmDivision;
  std::string nmDivisionId;
  std::optional<float> nmDivisionNr;
  std::vector<NestedModelSection<A>> nmTranscript;
};

// ---------------------------------------------------------------------------
// JSON and YAML form

template <class DecodeA>
[[nodiscard]] std::vector<NestedModelSection<DecodedContent<DecodeA>>> nestedModelSectionsFromJson(
    const utils::JsonCursor& cursor, DecodeA& decodeContent, std::size_t depth = 1);

/// {"section", "sectionId", "content", "subsecs"?}; a null "subsecs" is none.
template <class DecodeA>
[[nodiscard]] NestedModelSection<DecodedContent<DecodeA>> nestedModelSectionFromJson(
    const utils::JsonCursor& cursor, DecodeA& decodeContent, std::size_t depth = 1) {
  using A = DecodedContent<DecodeA>;
  const utils::JsonObjectCursor object = cursor.asObject("NestedModelSection");
  if (depth > kMaxSectionDepth) cursor.fail(sectionTooDeepMessage());
  std::string name = object.required("section", utils::decodeText);
  std::string id = object.required("sectionId", utils::decodeText);
  A content = object.required("content", decodeContent);
  std::vector<NestedModelSection<A>> subsecs;
  if (auto member = object.optionalMember("subsecs")) {
    subsecs = nestedModelSectionsFromJson(*member, decodeContent, depth + 1);
  }
  return {std::move(name), std::move(id), std::move(content), std::move(subsecs)};
}

template <class DecodeA>
std::vector<NestedModelSection<DecodedContent<DecodeA>>> nestedModelSectionsFromJson(
    const utils::JsonCursor& cursor, DecodeA& decodeContent, std::size_t depth) {
  return cursor.arrayOf([&decodeContent, depth](const utils::JsonCursor& c) {
    return nestedModelSectionFromJson(c, decodeContent, depth);
  });
}

/// {"division", "divisionId", "divisionNr"?, "transcript"}; the number is a
/// JSON number or "+inf"/"-inf", null or absent for none.
template <class DecodeA>
[[nodiscard]] NestedModel<DecodedContent<DecodeA>> nestedModelFromJson(const utils::JsonCursor& cursor,
                                                                       DecodeA&& decodeContent) {
  const utils::JsonObjectCursor object = cursor.asObject("NestedModel");
  NestedModel<DecodedContent<DecodeA>> model;
  model.nmDivision = object.required("division", utils::decodeText);
  model.nmDivisionId = object.required("divisionId", utils::decodeText);
  model.nmDivisionNr = object.optional("divisionNr", utils::decodeFloat);
  model.nmTranscript = nestedModelSectionsFromJson(object.requiredMember("transcript"), decodeContent);
  return model;
}

/// The model decoder of the YAML form: contents are texts.
[[nodiscard]] NestedModel<std::string> nestedModelTextFromJson(const utils::JsonCursor& cursor);

// ---------------------------------------------------------------------------
// XML form: "model" in Fendo's namespace, bound strictly.

/// One "section": "sectionName", "sectionId", "content", then an optional
/// "subsecs" of further sections.
[[nodiscard]] const utils::Xp<NestedModelSection<std::string>>& sectionPickler();
/// The document element "model": "division", "divisionId", "divisionNr" and
/// "transcript"; of its attributes only those with the prefix "xml" fail it.
[[nodiscard]] const utils::Xp<NestedModel<std::string>>& modelPickler();

/// Writes character data of a model's content as transcription text: the
/// characters that XML escapes reach the parser as themselves, "<" and ">"
/// escaped with a backslash because the markup reserves them.
void appendTranscriptionText(std::string& out, std::string_view text);

// ---------------------------------------------------------------------------
// Reader

// Fendo's messages, kept word for word.
inline constexpr std::string_view noModelMessage = "Could not parse model from file ";
// The binding yields at most one model, so this one is never given.
inline constexpr std::string_view severalModelsMessage = "Parsed more than model from file ";

/// The model file of a division, its form chosen by the exact extension
/// (".xml" or ".yaml"); every failure is the message.
[[nodiscard]] utils::Result<NestedModel<std::string>> readNestedModel(const std::string& path);

// ---------------------------------------------------------------------------
// Mapping and traversal: names, identifiers, the number and the tree stay.

template <class A, class F>
[[nodiscard]] auto fmap(F&& f, const NestedModelSection<A>& s)
    -> NestedModelSection<std::invoke_result_t<F&, const A&>> {
  using B = std::invoke_result_t<F&, const A&>;
  NestedModelSection<B> out{s.nmSection, s.nmSectionId, std::invoke(f, s.nmContent), {}};
  out.nmSubsecs.reserve(s.nmSubsecs.size());
  for (const auto& sub : s.nmSubsecs) out.nmSubsecs.push_back(fmap(f, sub));
  return out;
}

template <class A, class F>
[[nodiscard]] auto fmap(F&& f, const NestedModel<A>& model) -> NestedModel<std::invoke_result_t<F&, const A&>> {
  using B = std::invoke_result_t<F&, const A&>;
  NestedModel<B> out{model.nmDivision, model.nmDivisionId, model.nmDivisionNr, {}};
  out.nmTranscript.reserve(model.nmTranscript.size());
  for (const auto& section : model.nmTranscript) out.nmTranscript.push_back(fmap(f, section));
  return out;
}

/// Steps the contents depth first, each section before its sub-sections;
/// the first failure is the result and no later content is stepped.
template <class A, class F>
  requires types::EffectfulStep<F, A>
[[nodiscard]] auto traverse(F&& step, const NestedModelSection<A>& s) {
  using E = types::StepEffect<F, A>;
  using B = typename E::Value;
  auto content = std::invoke(step, s.nmContent);
  if (!E::ok(content)) return E::template failed<NestedModelSection<B>>(content);
  auto subsecs = types::traverseList([&step](const NestedModelSection<A>& sub) { return traverse(step, sub); },
                                     s.nmSubsecs);
  using SE = types::EffectTraits<decltype(subsecs)>;
  if (!SE::ok(subsecs)) return SE::template failed<NestedModelSection<B>>(subsecs);
  return E::template pure<NestedModelSection<B>>(
      {s.nmSection, s.nmSectionId, E::take(std::move(content)), SE::take(std::move(subsecs))});
}

template <class A, class F>
  requires types::EffectfulStep<F, A>
[[nodiscard]] auto traverse(F&& step, const NestedModel<A>& model) {
  using E = types::StepEffect<F, A>;
  using B = typename E::Value;
  auto sections = types::traverseList([&step](const NestedModelSection<A>& s) { return traverse(step, s); },
                                      model.nmTranscript);
  using SE = types::EffectTraits<decltype(sections)>;
  if (!SE::ok(sections)) return SE::template failed<NestedModel<B>>(sections);
  return SE::template pure<NestedModel<B>>(
      {model.nmDivision, model.nmDivisionId, model.nmDivisionNr, SE::take(std::move(sections))});
}

// ---------------------------------------------------------------------------
// Text forms (diagnostics only)

template <class A>
void showsPrec(std::string& out, int prec, const NestedModelSection<A>& s) {
  utils::RecordForm(out, prec, "NestedModelSection")
      .field("nmSection", s.nmSection)
      .field("nmSectionId", s.nmSectionId)
      .field("nmContent", s.nmContent)
      .field("nmSubsecs", s.nmSubsecs);
}

template <class A>
void showsPrec(std::string& out, int prec, const NestedModel<A>& model) {
  utils::RecordForm(out, prec, "NestedModel")
      .field("nmDivision", model.nmDivision)
      .field("nmDivisionId", model.nmDivisionId)
      .field("nmDivisionNr", model.nmDivisionNr)
      .field("nmTranscript", model.nmTranscript);
}

}  // namespace fendo::input

namespace fendo::types {

// Folds visit every section's content, each section before its sub-sections;
// a section is never empty, a model is empty without sections.
template <class A>
struct ContainerTraits<input::NestedModelSection<A>> {
  using Value = A;
  template <class Visit>
  static bool each(const input::NestedModelSection<A>& s, Visit& visit) {
    if (!visit(s.nmContent)) return false;
    for (const auto& sub : s.nmSubsecs) {
      if (!each(sub, visit)) return false;
    }
    return true;
  }
};

template <class A>
struct ContainerTraits<input::NestedModel<A>> {
  using Value = A;
  template <class Visit>
  static bool each(const input::NestedModel<A>& model, Visit& visit) {
    for (const auto& section : model.nmTranscript) {
      if (!ContainerTraits<input::NestedModelSection<A>>::each(section, visit)) return false;
    }
    return true;
  }
};

}  // namespace fendo::types
