// Witness images as read from their files: nested sections whose contents and
// fragments are still unparsed, their JSON/YAML decoders, folds, mapping,
// traversal and text forms.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "types/Container.h"
#include "types/Standoff.h"
#include "types/StandoffFile.h"
#include "utils/Json.h"
#include "utils/Result.h"
#include "utils/Show.h"

namespace fendo::input {

/// One section of a witness image: its own text, its fragments (passages
/// anchored in the model) and its sub-sections, each optional. The reader
/// accepts content and fragments together; the section parser decides.
template <class A>
struct NestedImageSection {
  std::string niSectionId;
  std::optional<A> niContent;
  std::vector<types::StandoffRd<A>> niFragments;
  std::vector<NestedImageSection> niSubsecs;

  friend bool operator==(const NestedImageSection&, const NestedImageSection&) = default;
};

/// One witness's transcription of one division, as its file holds it.
template <class A>
struct NestedImage {
  std::string niDivisionId;
  std::string niWitnessId;
  std::vector<NestedImageSection<A>> niTranscript;

  friend bool operator==(const NestedImage&, const NestedImage&) = default;
};

/// Most levels of sub-sections a file may nest; deeper input is refused with
/// a located failure, so no later walk can exhaust the stack.
inline constexpr std::size_t kMaxSectionDepth = 256;

/// The failure message of a section nested deeper than kMaxSectionDepth.
[[nodiscard]] std::string sectionTooDeepMessage();

// ---------------------------------------------------------------------------
// JSON and YAML form. The keys are taken in a fixed order and the first
// failure is the only one reported.

template <class DecodeA>
using DecodedContent = std::decay_t<decltype(std::declval<DecodeA&>()(std::declval<const utils::JsonCursor&>()))>;

template <class DecodeA>
[[nodiscard]] std::vector<NestedImageSection<DecodedContent<DecodeA>>> nestedImageSectionsFromJson(
    const utils::JsonCursor& cursor, DecodeA& decodeContent, std::size_t depth = 1);

/// {"sectionId", "content"?, "fragments"?, "subsecs"?}; a null optional key
/// counts as absent.
template <class DecodeA>
[[nodiscard]] NestedImageSection<DecodedContent<DecodeA>> nestedImageSectionFromJson(
    const utils::JsonCursor& cursor, DecodeA& decodeContent, std::size_t depth = 1) {
  using A = DecodedContent<DecodeA>;
  const utils::JsonObjectCursor object = cursor.asObject("NestedImageSection");
  if (depth > kMaxSectionDepth) cursor.fail(sectionTooDeepMessage());
  NestedImageSection<A> section;
  section.niSectionId = object.required("sectionId", utils::decodeText);
  section.niContent = object.optional("content", decodeContent);
  if (auto fragments = object.optionalMember("fragments")) {
    section.niFragments = types::decodeStandoffRds(*fragments, decodeContent);
  }
  if (auto subsecs = object.optionalMember("subsecs")) {
    section.niSubsecs = nestedImageSectionsFromJson(*subsecs, decodeContent, depth + 1);
  }
  return section;
}

template <class DecodeA>
std::vector<NestedImageSection<DecodedContent<DecodeA>>> nestedImageSectionsFromJson(
    const utils::JsonCursor& cursor, DecodeA& decodeContent, std::size_t depth) {
  return cursor.arrayOf([&decodeContent, depth](const utils::JsonCursor& c) {
    return nestedImageSectionFromJson(c, decodeContent, depth);
  });
}

/// {"divisionId", "witnessId", "transcript"}; a null transcript is refused.
template <class DecodeA>
[[nodiscard]] NestedImage<DecodedContent<DecodeA>> nestedImageFromJson(const utils::JsonCursor& cursor,
                                                                       DecodeA&& decodeContent) {
  const utils::JsonObjectCursor object = cursor.asObject("NestedImage");
  NestedImage<DecodedContent<DecodeA>> image;
  image.niDivisionId = object.required("divisionId", utils::decodeText);
  image.niWitnessId = object.required("witnessId", utils::decodeText);
  image.niTranscript = nestedImageSectionsFromJson(object.requiredMember("transcript"), decodeContent);
  return image;
}

/// The image reader of the pipeline: contents are texts.
[[nodiscard]] NestedImage<std::string> nestedImageTextFromJson(const utils::JsonCursor& cursor);

/// Reads a witness image file (YAML, or JSON read as YAML; the extension is
/// not looked at) with the text content reader.
[[nodiscard]] utils::Result<NestedImage<std::string>> readNestedImage(const std::string& path);

// ---------------------------------------------------------------------------
// Mapping and traversal: identifiers, anchors, presence of contents and the
// shape of the tree stay; only the values change (possibly their type).

template <class A, class F>
[[nodiscard]] auto fmap(F&& f, const NestedImageSection<A>& s)
    -> NestedImageSection<std::invoke_result_t<F&, const A&>> {
  using B = std::invoke_result_t<F&, const A&>;
  NestedImageSection<B> out;
  out.niSectionId = s.niSectionId;
  if (s.niContent) out.niContent.emplace(std::invoke(f, *s.niContent));
  out.niFragments.reserve(s.niFragments.size());
  for (const auto& fragment : s.niFragments) out.niFragments.push_back(types::fmap(f, fragment));
  out.niSubsecs.reserve(s.niSubsecs.size());
  for (const auto& sub : s.niSubsecs) out.niSubsecs.push_back(fmap(f, sub));
  return out;
}

template <class A, class F>
[[nodiscard]] auto fmap(F&& f, const NestedImage<A>& image)
    -> NestedImage<std::invoke_result_t<F&, const A&>> {
  using B = std::invoke_result_t<F&, const A&>;
  NestedImage<B> out{image.niDivisionId, image.niWitnessId, {}};
  out.niTranscript.reserve(image.niTranscript.size());
  for (const auto& section : image.niTranscript) out.niTranscript.push_back(fmap(f, section));
  return out;
}

/// Steps the values in content order (own content, fragments, then each
/// sub-section whole); the first failure is the result and no later value is stepped.
template <class A, class F>
  requires types::EffectfulStep<F, A>
[[nodiscard]] auto traverse(F&& step, const NestedImageSection<A>& s) {
  using E = types::StepEffect<F, A>;
  using B = typename E::Value;
  using Out = typename E::template With<NestedImageSection<B>>;
  NestedImageSection<B> out;
  out.niSectionId = s.niSectionId;
  if (s.niContent) {
    auto r = std::invoke(step, *s.niContent);
    if (!E::ok(r)) return E::template failed<NestedImageSection<B>>(r);
    out.niContent.emplace(E::take(std::move(r)));
  }
  out.niFragments.reserve(s.niFragments.size());
  for (const auto& fragment : s.niFragments) {
    auto r = std::invoke(step, fragment.stRdValue);
    if (!E::ok(r)) return E::template failed<NestedImageSection<B>>(r);
    out.niFragments.push_back(types::replaceVal(E::take(std::move(r)), fragment));
  }
  out.niSubsecs.reserve(s.niSubsecs.size());
  for (const auto& sub : s.niSubsecs) {
    auto r = traverse(step, sub);
    using SE = types::EffectTraits<decltype(r)>;
    if (!SE::ok(r)) return Out(SE::template failed<NestedImageSection<B>>(r));
    out.niSubsecs.push_back(SE::take(std::move(r)));
  }
  return E::template pure<NestedImageSection<B>>(std::move(out));
}

template <class A, class F>
  requires types::EffectfulStep<F, A>
[[nodiscard]] auto traverse(F&& step, const NestedImage<A>& image) {
  using E = types::StepEffect<F, A>;
  using B = typename E::Value;
  auto sections = types::traverseList([&step](const NestedImageSection<A>& s) { return traverse(step, s); },
                                      image.niTranscript);
  using SE = types::EffectTraits<decltype(sections)>;
  if (!SE::ok(sections)) return SE::template failed<NestedImage<B>>(sections);
  return SE::template pure<NestedImage<B>>({image.niDivisionId, image.niWitnessId, SE::take(std::move(sections))});
}

// ---------------------------------------------------------------------------
// Text forms (diagnostics only); a present content at precedence 11.

template <class A>
void showsPrec(std::string& out, int prec, const NestedImageSection<A>& s) {
  utils::RecordForm(out, prec, "NestedImageSection")
      .field("niSectionId", s.niSectionId)
      .field("niContent", s.niContent)
      .field("niFragments", s.niFragments)
      .field("niSubsecs", s.niSubsecs);
}

template <class A>
void showsPrec(std::string& out, int prec, const NestedImage<A>& image) {
  utils::RecordForm(out, prec, "NestedImage")
      .field("niDivisionId", image.niDivisionId)
      .field("niWitnessId", image.niWitnessId)
      .field("niTranscript", image.niTranscript);
}

}  // namespace fendo::input

namespace fendo::types {

// Folds (toList, foldr, maximum, ...) visit a section's own content, then the
// value of each fragment, then each sub-section whole; an image its sections.
template <class A>
struct ContainerTraits<input::NestedImageSection<A>> {
  using Value = A;
  template <class Visit>
  static bool each(const input::NestedImageSection<A>& s, Visit& visit) {
    if (s.niContent && !visit(*s.niContent)) return false;
    for (const auto& fragment : s.niFragments) {
      if (!visit(fragment.stRdValue)) return false;
    }
    for (const auto& sub : s.niSubsecs) {
      if (!each(sub, visit)) return false;
    }
    return true;
  }
};

template <class A>
struct ContainerTraits<input::NestedImage<A>> {
  using Value = A;
  template <class Visit>
  static bool each(const input::NestedImage<A>& image, Visit& visit) {
    for (const auto& section : image.niTranscript) {
      if (!ContainerTraits<input::NestedImageSection<A>>::each(section, visit)) return false;
    }
    return true;
  }
};

}  // namespace fendo::types
