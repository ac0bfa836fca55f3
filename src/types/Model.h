// The model document: the text of the edition for one division, as named and
// identified sections in document order.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "types/Container.h"
#include "utils/Show.h"

namespace fendo::types {

/// One section of the model text.
template <class A>
struct ModelSection {
  std::string edSection;
  std::string edSectionId;
  // Exactly one value per section, so `length` of a model equals its number of sections, even when
  // a content is itself empty.
  A edContent;

  friend bool operator==(const ModelSection&, const ModelSection&) = default;
};

/// The model text of a division; the number is single precision, as read.
template <class A>
struct Model {
  std::string edDivision;
  std::string edDivisionId;
  // Whole numbers are exact only up to 16777216; 16777217 would be stored as that same value.
  std::optional<float> edDivisionNr;
  std::vector<ModelSection<A>> edTranscript;

  // Two absent numbers are equal, and an absent one differs from any present one. A NaN number
  // makes a model unequal even to its own copy.
  friend bool operator==(const Model&, const Model&) = default;
};

template <class A>
[[nodiscard]] Model<A> mkModel(std::string division, std::string divisionId, std::optional<float> divisionNr,
                               std::vector<ModelSection<A>> sections) {
  // Name and identifier are both strings filled by position, so a swapped pair compiles. Neither
  // these nor the sections are checked for emptiness or duplicates.
  return {std::move(division), std::move(divisionId), divisionNr, std::move(sections)};
}

template <class A>
[[nodiscard]] ModelSection<A> mkModelSection(std::string section, std::string sectionId, A content) {
  return {std::move(section), std::move(sectionId), std::move(content)};
}

template <class A>
[[nodiscard]] const std::string& getName(const Model<A>& model) noexcept {
  // The overload follows the argument type: a model answers with its division's name, a section
  // with its own. The reference lives only as long as the record it came from.
  return model.edDivision;
}
template <class A>
[[nodiscard]] const std::string& getId(const Model<A>& model) noexcept {
  return model.edDivisionId;
}
template <class A>
[[nodiscard]] const std::string& getName(const ModelSection<A>& section) noexcept {
  return section.edSection;
}
template <class A>
[[nodiscard]] const std::string& getId(const ModelSection<A>& section) noexcept {
  return section.edSectionId;
}

// ---------------------------------------------------------------------------
// Lenses

inline constexpr FieldLens edDivision{[](auto& r) -> auto& { return r.edDivision; }};
inline constexpr FieldLens edDivisionId{[](auto& r) -> auto& { return r.edDivisionId; }};
inline constexpr FieldLens edDivisionNr{[](auto& r) -> auto& { return r.edDivisionNr; }};
inline constexpr FieldLens edTranscript{[](auto& r) -> auto& { return r.edTranscript; }};
inline constexpr FieldLens edSection{[](auto& r) -> auto& { return r.edSection; }};
inline constexpr FieldLens edSectionId{[](auto& r) -> auto& { return r.edSectionId; }};
// Keeps the content type, since the new value is assigned to the old field. To reach contents from
// a model, go through `edTranscript` first.
inline constexpr FieldLens edContent{[](auto& r) -> auto& { return r.edContent; }};

// ---------------------------------------------------------------------------
// Folds: one value per section, its content, in section order

template <class A>
struct ContainerTraits<ModelSection<A>> {
  using Value = A;
  template <class Visit>
  static bool each(const ModelSection<A>& s, Visit& visit) {
    // One visit, whose answer is the result: false tells the caller that the fold was stopped.
    return static_cast<bool>(visit(s.edContent));
  }
};

template <class A>
struct ContainerTraits<Model<A>> {
  using Value = A;
  template <class Visit>
  static bool each(const Model<A>& model, Visit& visit) {
    // Contents 2, 5 and 3 give a `sum` of 10, and `elem` looking for 5 stops after two visits.
    for (const auto& section : model.edTranscript) {
      if (!visit(section.edContent)) return false;
    }
    // Also reached when there are no sections: `sum` then gives 0, while `maximum` and `foldl1`
    // throw.
    return true;
  }
};

// ---------------------------------------------------------------------------
// Mapping and traversal: division fields, section names, identifiers and
// order stay; only the contents change (possibly their type)

template <class A, class F>
[[nodiscard]] auto fmap(F&& f, const ModelSection<A>& s) -> ModelSection<std::invoke_result_t<F&, const A&>> {
  // B is the result type exactly as f declares it, so f should return by value; a reference would
  // be stored as a reference.
  return {s.edSection, s.edSectionId, std::invoke(f, s.edContent)};
}

template <class A, class F>
[[nodiscard]] auto fmap(F&& f, const Model<A>& model) -> Model<std::invoke_result_t<F&, const A&>> {
  using B = std::invoke_result_t<F&, const A&>;
  std::vector<ModelSection<B>> sections;
  sections.reserve(model.edTranscript.size());
  // f stays an lvalue here because each section calls it again; forwarding it could leave it moved
  // from after the first.
  for (const auto& section : model.edTranscript) sections.push_back(fmap(f, section));
  return {model.edDivision, model.edDivisionId, model.edDivisionNr, std::move(sections)};
}

template <class A, class F>
  requires EffectfulStep<F, A>
[[nodiscard]] auto traverse(F&& step, const ModelSection<A>& s) {
  using E = StepEffect<F, A>;
  using B = typename E::Value;
  auto result = std::invoke(step, s.edContent);
  // Only the failure is carried over, so no section is built and the name and identifier are not
  // copied.
  if (!E::ok(result)) return E::template failed<ModelSection<B>>(result);
  return E::template pure<ModelSection<B>>({s.edSection, s.edSectionId, E::take(std::move(result))});
}

/// Steps the contents in section order; the first failure is the result and
/// no later section is stepped.
template <class A, class F>
  requires EffectfulStep<F, A>
[[nodiscard]] auto traverse(F&& step, const Model<A>& model) {
  using E = StepEffect<F, A>;
  using B = typename E::Value;
  // Wraps the section overload above as a step for traverseList, which keeps the order. With
  // contents a, b and c and a failure on b, c is never stepped and the section built for a is
  // dropped.
  auto sections = traverseList([&step](const ModelSection<A>& s) { return traverse(step, s); }, model.edTranscript);
  using SE = EffectTraits<decltype(sections)>;
  // The failure is retyped from a list of sections to a model, since both returns must have the
  // same type.
  if (!SE::ok(sections)) return SE::template failed<Model<B>>(sections);
  // Positional like mkModel; the division fields are copied only once all sections have succeeded.
  return SE::template pure<Model<B>>(
      {model.edDivision, model.edDivisionId, model.edDivisionNr, SE::take(std::move(sections))});
}

// ---------------------------------------------------------------------------
// Text forms; contents at precedence 0

template <class A>
void showsPrec(std::string& out, int prec, const ModelSection<A>& s) {
  // The labels are literals with a leading underscore, independent of the member names.
  utils::RecordForm(out, prec, "ModelSection")
      .field("_edSection", s.edSection)
      .field("_edSectionId", s.edSectionId)
      .field("_edContent", s.edContent);
}

template <class A>
void showsPrec(std::string& out, int prec, const Model<A>& model) {
  // Follows the member order, with each section written by the overload above.
  utils::RecordForm(out, prec, "Model")
      .field("_edDivision", model.edDivision)
      .field("_edDivisionId", model.edDivisionId)
      .field("_edDivisionNr", model.edDivisionNr)
      .field("_edTranscript", model.edTranscript);
}

}  // namespace fendo::types
