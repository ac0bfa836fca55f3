// Witness images: one witness's transcription of a division, section by
// section, each section complete or given as fragments anchored in the model.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "types/Container.h"
#include "types/Standoff.h"
#include "utils/Show.h"

namespace fendo::types {

/// The content of a section: `Complete` (the whole section) or `Fragment`
/// (passages as standoff readings, possibly none).
template <class A>
struct ContentType {
  using Readings = std::vector<StandoffRd<A>>;
  // Alternative 0 is `Complete` and 1 is `Fragment`. The accessors, the two builders and
  // ContentPrism all select by index, so the order cannot change alone. A default-constructed
  // content is a `Complete` with a value-initialised A.
  std::variant<A, Readings> content;

  [[nodiscard]] bool isComplete() const noexcept { return content.index() == 0; }
  /// The payload of the alternative, or null for the other one.
  [[nodiscard]] const A* complete() const noexcept { return std::get_if<0>(&content); }
  // The folds, fmap and traverse dereference this without a check once complete() has given null,
  // relying on the variant holding one of its two alternatives.
  [[nodiscard]] const Readings* fragment() const noexcept { return std::get_if<1>(&content); }

  // The variant compares the index before the payload, so a `Complete` never equals a `Fragment`.
  friend bool operator==(const ContentType&, const ContentType&) = default;
};

/// The constructors `Complete` and `Fragment`.
template <class A>
[[nodiscard]] ContentType<A> complete(A value) {
  // The index names the alternative outright, so no conversion of the argument can select the
  // other one.
  return ContentType<A>{std::variant<A, std::vector<StandoffRd<A>>>(std::in_place_index<0>, std::move(value))};
}
template <class A>
[[nodiscard]] ContentType<A> fragment(std::vector<StandoffRd<A>> readings) {
  // An empty vector is accepted and gives a `Fragment` without values: `null` is true for it and
  // `length` is 0.
  return ContentType<A>{std::variant<A, std::vector<StandoffRd<A>>>(std::in_place_index<1>, std::move(readings))};
}

/// One section of a witness transcription.
template <class A>
struct ImageSection {
  std::string trSectionId;
  ContentType<A> trContent;

  friend bool operator==(const ImageSection&, const ImageSection&) = default;
};

/// One witness's transcription of a division.
template <class A>
struct Image {
  std::string trDivisionId;
  std::string trWitnessId;
  // The vector's order is the content order of every fold, fmap and traversal below. Nothing here
  // checks for repeated section identifiers.
  std::vector<ImageSection<A>> trTranscript;

  friend bool operator==(const Image&, const Image&) = default;
};

template <class A>
[[nodiscard]] Image<A> mkImage(std::string divisionId, std::string witnessId,
                               std::vector<ImageSection<A>> sections) {
  // The members are filled by position. Both identifiers are strings, so exchanging them, here or
  // in a call, would still compile.
  return {std::move(divisionId), std::move(witnessId), std::move(sections)};
}

template <class A>
[[nodiscard]] ImageSection<A> mkImageSection(std::string sectionId, ContentType<A> content) {
  return {std::move(sectionId), std::move(content)};
}

/// A section's identifier.
template <class A>
[[nodiscard]] const std::string& getId(const ImageSection<A>& section) noexcept {
  // The reference points into the section and must not outlive it.
  return section.trSectionId;
}

// ---------------------------------------------------------------------------
// Lenses and prisms

inline constexpr FieldLens trDivisionId{[](auto& r) -> auto& { return r.trDivisionId; }};
// The generic lambda takes on the constness of its record, so one lens both reads a const record
// and updates a mutable copy.
inline constexpr FieldLens trWitnessId{[](auto& r) -> auto& { return r.trWitnessId; }};
// An update assigns to the existing field, so it cannot change A; fmap and traverse can.
inline constexpr FieldLens trTranscript{[](auto& r) -> auto& { return r.trTranscript; }};
inline constexpr FieldLens trSectionId{[](auto& r) -> auto& { return r.trSectionId; }};
// Works together with the prisms: a function given to `trContent.over` can call
// `completePrism.over` on the content it receives, which changes whole sections and leaves
// fragments as they are.
inline constexpr FieldLens trContent{[](auto& r) -> auto& { return r.trContent; }};

/// A prism on one alternative of ContentType: match, build, modify and
/// modify in an effect; a content of the other alternative passes unchanged.
template <std::size_t Index>
struct ContentPrism {
  template <class A>
  [[nodiscard]] auto match(const ContentType<A>& c) const {
    using Payload = std::variant_alternative_t<Index, decltype(c.content)>;
    // The payload is copied into the optional, so the result stays valid after the content is
    // gone.
    const Payload* payload = std::get_if<Index>(&c.content);
    return payload ? std::optional<Payload>(*payload) : std::nullopt;
  }
  template <class P>
  [[nodiscard]] auto build(P payload) const {
    // Each branch deduces A differently: `complete` takes the payload type itself, `fragment` the
    // value type of the readings. A string literal given to completePrism therefore builds a
    // ContentType<const char*>, not one over std::string.
    if constexpr (Index == 0) {
      return complete(std::move(payload));
    } else {
      return fragment(std::move(payload));
    }
  }
  template <class A, class G>
  [[nodiscard]] ContentType<A> over(ContentType<A> c, G&& g) const {
    // The content was taken by value, so its payload can be moved into g and the caller's own
    // object is not affected unless it was moved in. What g returns must be assignable to the same
    // payload type.
    if (auto* payload = std::get_if<Index>(&c.content)) *payload = std::invoke(std::forward<G>(g), std::move(*payload));
    return c;
  }
  /// g runs only on a match; a mismatch gives the content back effect-free.
  template <class A, class G>
  [[nodiscard]] auto traverse(const ContentType<A>& c, G&& g) const {
    using Payload = std::variant_alternative_t<Index, decltype(c.content)>;
    using E = EffectTraits<std::decay_t<std::invoke_result_t<G&, const Payload&>>>;
    // Tested at compile time for both outcomes, because even a mismatch needs the effect type of g
    // to wrap the unchanged content.
    static_assert(E::known, "a prism update runs in a value-or-error or an optional");
    const Payload* payload = std::get_if<Index>(&c.content);
    if (!payload) return E::template pure<ContentType<A>>(c);
    auto result = std::invoke(g, *payload);
    if (!E::ok(result)) return E::template failed<ContentType<A>>(result);
    // The copy is made only after g has succeeded. It holds the same alternative as c, so the
    // std::get below cannot throw.
    ContentType<A> out = c;
    std::get<Index>(out.content) = E::take(std::move(result));
    return E::template pure<ContentType<A>>(std::move(out));
  }
};

inline constexpr ContentPrism<0> completePrism{};
inline constexpr ContentPrism<1> fragmentPrism{};

// ---------------------------------------------------------------------------
// Folds: the values in content order (sections in order; a Complete's value;
// a Fragment's readings' values in order)

template <class A>
struct ContainerTraits<ContentType<A>> {
  using Value = A;
  // The visitor comes by reference, so a single visitor, with whatever it has accumulated, serves
  // all sections of an image.
  template <class Visit>
  static bool each(const ContentType<A>& c, Visit& visit) {
    if (const A* value = c.complete()) return static_cast<bool>(visit(*value));
    for (const auto& rd : *c.fragment()) {
      // The false has to reach the caller, since the fold over an image uses it to skip the
      // remaining sections.
      if (!visit(rd.stRdValue)) return false;
    }
    // An empty fragment arrives here without a visit and counts as fully walked, so the sections
    // after it are still visited.
    return true;
  }
};

template <class A>
struct ContainerTraits<ImageSection<A>> {
  using Value = A;
  template <class Visit>
  static bool each(const ImageSection<A>& s, Visit& visit) {
    return ContainerTraits<ContentType<A>>::each(s.trContent, visit);
  }
};

template <class A>
struct ContainerTraits<Image<A>> {
  using Value = A;
  template <class Visit>
  static bool each(const Image<A>& image, Visit& visit) {
    // Sections holding Complete x, an empty Fragment and a Fragment of y and z yield x, y, z.
    // `length` is then 3, and `elem` looking for y, if x differs from it, stops after two visits.
    for (const auto& section : image.trTranscript) {
      if (!ContainerTraits<ContentType<A>>::each(section.trContent, visit)) return false;
    }
    return true;
  }
};

// ---------------------------------------------------------------------------
// Mapping and traversal: identifiers, anchors, order and alternatives stay

template <class A, class F>
[[nodiscard]] auto fmap(F&& f, const ContentType<A>& c) -> ContentType<std::invoke_result_t<F&, const A&>> {
  using B = std::invoke_result_t<F&, const A&>;
  // f must return by value: B is its result type as declared, and a variant cannot hold a
  // reference.
  if (const A* value = c.complete()) return complete<B>(std::invoke(f, *value));
  std::vector<StandoffRd<B>> readings;
  readings.reserve(c.fragment()->size());
  // f is passed on as an lvalue because it is called again for the next reading. The const reading
  // selects the copying overload, which leaves the source intact.
  for (const auto& rd : *c.fragment()) readings.push_back(fmap(f, rd));
  return fragment<B>(std::move(readings));
}

template <class A, class F>
[[nodiscard]] auto fmap(F&& f, const ImageSection<A>& s) -> ImageSection<std::invoke_result_t<F&, const A&>> {
  return {s.trSectionId, fmap(f, s.trContent)};
}

template <class A, class F>
[[nodiscard]] auto fmap(F&& f, const Image<A>& image) -> Image<std::invoke_result_t<F&, const A&>> {
  using B = std::invoke_result_t<F&, const A&>;
  std::vector<ImageSection<B>> sections;
  sections.reserve(image.trTranscript.size());
  for (const auto& section : image.trTranscript) sections.push_back(fmap(f, section));
  // The identifiers are copied, as the source image is const; only the newly built sections can be
  // moved.
  return {image.trDivisionId, image.trWitnessId, std::move(sections)};
}

/// Runs `step` on every value in content order; the first failure is the
/// result, unchanged, and no later value is stepped.
template <class A, class F>
  requires EffectfulStep<F, A>
[[nodiscard]] auto traverse(F&& step, const ContentType<A>& c) {
  using E = StepEffect<F, A>;
  using B = typename E::Value;
  using Out = typename E::template With<ContentType<B>>;
  if (const A* value = c.complete()) {
    auto result = std::invoke(step, *value);
    if (!E::ok(result)) return E::template failed<ContentType<B>>(result);
    // The return type is deduced, so the success and failure returns have to agree on one type,
    // the effect carrying a ContentType<B>.
    return Out(E::template pure<ContentType<B>>(complete<B>(E::take(std::move(result)))));
  }
  std::vector<StandoffRd<B>> readings;
  readings.reserve(c.fragment()->size());
  for (const auto& rd : *c.fragment()) {
    auto result = std::invoke(step, rd.stRdValue);
    // The readings built so far are discarded, but whatever step did for them is not undone.
    if (!E::ok(result)) return E::template failed<ContentType<B>>(result);
    // Filled by position from four strings: identifier and expected reading of the start, then of
    // the end. A swapped pair would compile.
    readings.push_back({rd.stRdFrom, rd.stRdFromW, rd.stRdTo, rd.stRdToW, E::take(std::move(result))});
  }
  // With no readings this is a success although step was never called.
  return Out(E::template pure<ContentType<B>>(fragment<B>(std::move(readings))));
}

template <class A, class F>
  requires EffectfulStep<F, A>
[[nodiscard]] auto traverse(F&& step, const ImageSection<A>& s) {
  using E = StepEffect<F, A>;
  using B = typename E::Value;
  auto content = traverse(step, s.trContent);
  using CE = EffectTraits<decltype(content)>;
  // The effect now carries a ContentType<B>, so its own traits are needed to hand the same failure
  // on under the section's type.
  if (!CE::ok(content)) return CE::template failed<ImageSection<B>>(content);
  return CE::template pure<ImageSection<B>>({s.trSectionId, CE::take(std::move(content))});
}

template <class A, class F>
  requires EffectfulStep<F, A>
[[nodiscard]] auto traverse(F&& step, const Image<A>& image) {
  using E = StepEffect<F, A>;
  using B = typename E::Value;
  // The lambda turns the traversal of one section into a step for the list. If the second of three
  // sections fails, traverseList returns at once and the third is not touched.
  auto sections = traverseList([&step](const ImageSection<A>& s) { return traverse(step, s); }, image.trTranscript);
  using SE = EffectTraits<decltype(sections)>;
  if (!SE::ok(sections)) return SE::template failed<Image<B>>(sections);
  return SE::template pure<Image<B>>({image.trDivisionId, image.trWitnessId, SE::take(std::move(sections))});
}

// ---------------------------------------------------------------------------
// Text forms

template <class A>
void showsPrec(std::string& out, int prec, const ContentType<A>& c) {
  using utils::showsPrec;
  // Must use the same condition as the closing parenthesis below, so that the two stay paired.
  if (prec >= 11) out += '(';
  if (const A* value = c.complete()) {
    out += "Complete ";
    // Precedence 11 makes a record value enclose itself, as in `Complete (BasicNote {...})`.
    showsPrec(out, 11, *value);
  } else {
    out += "Fragment ";
    showsPrec(out, 0, *c.fragment());
  }
  if (prec >= 11) out += ')';
}

template <class A>
void showsPrec(std::string& out, int prec, const ImageSection<A>& s) {
  // The labels carry a leading underscore that the members do not have.
  utils::RecordForm(out, prec, "ImageSection")
      .field("_trSectionId", s.trSectionId)
      .field("_trContent", s.trContent);
}

template <class A>
void showsPrec(std::string& out, int prec, const Image<A>& image) {
  // The sections appear in transcript order, each through the ImageSection overload above.
  utils::RecordForm(out, prec, "Image")
      .field("_trDivisionId", image.trDivisionId)
      .field("_trWitnessId", image.trWitnessId)
      .field("_trTranscript", image.trTranscript);
}

}  // namespace fendo::types
