// Preparation of a division's collation input: the consistency checks of the
// model and the witness images, the framed and numbered model sections and
// witness texts, the fragments and their units, and the inversion that lets
// a witness serve as the model.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/TranscriptionParser.h"
#include "logic/Types.h"
#include "types/Image.h"
#include "types/Model.h"
#include "types/Standoff.h"
#include "types/Struct.h"
#include "types/Token.h"
#include "utils/Outcome.h"
#include "utils/Result.h"

namespace fendo::logic {

using ParsedModel = types::Model<input::ParsedStructs>;
using ParsedImage = types::Image<input::ParsedStructs>;

/// Structures whose annotations are cut down to (explicit identifier, contexts).
using PreparedStructs = std::vector<types::Struct<types::PreparedAnnotation>>;
using ReducedImage = types::Image<PreparedStructs>;

/// Structures numbered with identifiers that keep the parser's whole
/// annotation, labelled groups included.
using NumberedAnnotation = std::pair<std::string, input::ParseAnnotation>;
using NumberedStructs = std::vector<types::Struct<NumberedAnnotation>>;

using IdStructs = std::vector<IdStruct>;

/// A fragment while the division's list is built and validated: its
/// passage still as numbered structures.
using StructFragment = types::WithId<types::StandoffRd<IdStructs>>;

/// The collation input of a division, and the notices that the division
/// pipeline logs as warnings: a labelled group left out, a fragment that no
/// unit takes, an identifier that the edition would write twice.
struct PreparedCollInput {
  DeepCollInput input;
  utils::Messages notices;
};

/// How the collation input holds the witnesses' texts: as token lists, or
/// packed, for the own aligner's road, which unpacks one witness at a time.
enum class WitnessTexts : std::uint8_t { Lists, Packed };

/// Checks the model and the witness images of a division and builds its
/// collation input, one unit per model section, the witnesses' texts held
/// as `texts` asks. The first check that fails
/// gives the message: repeated model section identifiers, images of another
/// division, repeated witnesses, an image whose sections are not the model's,
/// a fragment that does not fit the model. Notices: the labelled groups left
/// out because their label names a witness that transcribes their section
/// whole, every identifier that the edition would give to more than one
/// element, and every fragment that fits the model as a whole but no single
/// section, so that no unit takes it.
/// `imageFiles`, when given, are the files the images were read from, in
/// image order: the message of images of another division names them.
[[nodiscard]] utils::Result<PreparedCollInput> prepareCollInput(ParsedModel model, std::vector<ParsedImage> images,
                                                                WitnessTexts texts = WitnessTexts::Lists,
                                                                std::span<const std::string> imageFiles = {});

/// The collation input as an outcome: a Warning with the notices when there
/// are any, else a Success.
[[nodiscard]] utils::Outcome<DeepCollInput> withNotices(PreparedCollInput prepared);

// ---------------------------------------------------------------------------
// Consistency checks: nothing when the check passes, else its message.

using CheckFailure = std::optional<std::string>;

[[nodiscard]] CheckFailure validateModelSectionIds(const std::vector<std::string>& sectionIds);
/// `found`: the division identifiers of the images, in image order; `files`,
/// when given, the files of the images in the same order, and the message
/// names those whose identifier differs.
[[nodiscard]] CheckFailure validateDivisionIds(const std::string& expected, const std::vector<std::string>& found,
                                               std::span<const std::string> files = {});
[[nodiscard]] CheckFailure validateWitnessIds(const std::vector<std::string>& witnessIds);
/// The division's identifier in the configuration against its model's,
/// read from `modelFile`: the edition would mix two different ones.
[[nodiscard]] CheckFailure validateConfiguredDivisionId(std::string_view configured, std::string_view model,
                                                        std::string_view modelFile);
/// One image's sections against the model's; the first image that fails is
/// the one reported.
[[nodiscard]] CheckFailure validateWitnessSections(const std::vector<std::string>& expected,
                                                   std::string_view witnessId,
                                                   const std::vector<std::string>& actual);

/// The identifiers of a list of model or image sections, in order.
template <class Sections>
[[nodiscard]] std::vector<std::string> sectionIds(const Sections& sections) {
  std::vector<std::string> ids;
  ids.reserve(sections.size());
  for (const auto& section : sections) ids.push_back(types::getId(section));
  return ids;
}

/// The four checks in their order; the first message, or nothing.
/// `imageFiles` as for validateDivisionIds.
template <class A, class B>
[[nodiscard]] CheckFailure validateCollInput(const types::Model<A>& model, const std::vector<types::Image<B>>& images,
                                             std::span<const std::string> imageFiles = {}) {
  const std::vector<std::string> modelIds = sectionIds(model.edTranscript);
  if (auto failure = validateModelSectionIds(modelIds)) return failure;
  std::vector<std::string> divisionIds, witnessIds;
  for (const auto& image : images) {
    divisionIds.push_back(image.trDivisionId);
    witnessIds.push_back(image.trWitnessId);
  }
  if (auto failure = validateDivisionIds(model.edDivisionId, divisionIds, imageFiles)) return failure;
  if (auto failure = validateWitnessIds(witnessIds)) return failure;
  for (const auto& image : images) {
    if (auto failure = validateWitnessSections(modelIds, image.trWitnessId, sectionIds(image.trTranscript))) {
      return failure;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Model sections, witness texts and fragments

/// Frames every section with the anchors "<division>-<section>-top" and
/// "-bottom" and numbers it under its section identifier; identifiers given
/// in the transcription stay.
[[nodiscard]] std::vector<types::ModelSection<NumberedStructs>> prepareModelSections(
    std::string_view divisionId, std::vector<types::ModelSection<input::ParsedStructs>> sections);

/// A prepared section with its annotations cut down to (identifier, contexts).
[[nodiscard]] types::ModelSection<IdStructs> reduceModelSection(types::ModelSection<NumberedStructs> section);

/// The image with every annotation cut down to (explicit identifier,
/// contexts): labelled groups of witnesses never become fragments.
[[nodiscard]] ReducedImage reduceImage(ParsedImage image);

/// A complete witness section as the witness's token list of its unit: the
/// author's changes carried out, an anchor at both ends, numbered under the
/// witness identifier and flattened.
[[nodiscard]] std::vector<IdTok> prepareWitnessText(std::string_view witnessId, PreparedStructs section);
/// prepareWitnessText by its plain steps, one after another (it takes them in one walk).
[[nodiscard]] std::vector<IdTok> prepareWitnessTextStepwise(std::string_view witnessId, PreparedStructs section);

/// The readings of the images' fragmentary sections, in image, section and
/// reading order, under their witness identifiers, each passage numbered
/// by itself under "frg".
[[nodiscard]] std::vector<StructFragment> witnessFragments(const std::vector<ReducedImage>& images);

/// A division's model sections framed and numbered as prepareModelSections
/// does, straight into the structures that the units take, and what the
/// preparation needs of the parser's annotations, which those drop.
struct NumberedModel {
  /// The labelled groups of a word: its section, and its place among the
  /// section's nodes in document order (a range before its children).
  struct Groups {
    std::size_t section;
    std::size_t node;
    std::vector<input::LabelledGroup> groups;
  };

  std::vector<types::ModelSection<IdStructs>> sections;
  std::vector<std::string> givenIds;  // every identifier given in the transcription
  std::vector<Groups> groups;         // in document order
};

/// The model's sections numbered, each parsed section freed as it is.
[[nodiscard]] NumberedModel numberModel(std::string_view divisionId,
                                        std::vector<types::ModelSection<input::ParsedStructs>> sections);

/// The fragments of the model's labelled groups, and the notices of the
/// groups left out.
struct GroupFragments {
  std::vector<StructFragment> fragments;
  utils::Messages notices;
};

/// For every labelled group of a model word and each of its labels in
/// order, a fragment under the label anchored at that word alone, its words
/// numbered under "stvFrg". Words in deletions and paragraph ranges give none.
/// Nor does a label that names a witness of `unitWitnesses[section]` (those
/// that transcribe the section whole): its own text says what it reads
/// there, and a notice for each section and label tells of those left out.
[[nodiscard]] GroupFragments groupFragments(std::string_view divisionId, const NumberedModel& model,
                                            const std::vector<std::vector<Witness>>& unitWitnesses);

// ---------------------------------------------------------------------------
// A witness as the model

/// The witness identifier under which the former model text is collated.
inline constexpr std::string_view editionWitnessId = "Edition";

/// The sections of an image as model sections named by their identifiers;
/// the first fragmentary section refuses the conversion.
template <class A>
[[nodiscard]] utils::Result<std::vector<types::ModelSection<A>>> imageSectionsToModel(
    std::vector<types::ImageSection<A>> sections) {
  using Sections = std::vector<types::ModelSection<A>>;
  Sections out;
  out.reserve(sections.size());
  for (auto& section : sections) {
    A* content = std::get_if<0>(&section.trContent.content);
    if (content == nullptr) {
      return utils::Result<Sections>::failure("ImageSection '" + section.trSectionId +
                                              "' cannot be converted to model, because it is fragmentary.");
    }
    out.push_back({section.trSectionId, section.trSectionId, std::move(*content)});
  }
  return utils::Result<Sections>::success(std::move(out));
}

/// A model section as a complete image section; its name is dropped.
template <class A>
[[nodiscard]] types::ImageSection<A> modelSectionToImage(types::ModelSection<A> section) {
  return {std::move(section.edSectionId), types::complete(std::move(section.edContent))};
}

/// The image's sections as the model of the division, and the model's
/// sections as the image of the witness "Edition"; division name, identifier
/// and number are the model's. Refused when the image has a fragmentary section.
template <class A>
[[nodiscard]] utils::Result<std::pair<types::Model<A>, types::Image<A>>> invert(types::Model<A> model,
                                                                               types::Image<A> image) {
  using Pair = std::pair<types::Model<A>, types::Image<A>>;
  auto sections = imageSectionsToModel(std::move(image.trTranscript));
  if (!sections.ok()) return utils::Result<Pair>::failure(sections.error());
  std::vector<types::ImageSection<A>> editionSections;
  editionSections.reserve(model.edTranscript.size());
  for (auto& section : model.edTranscript) editionSections.push_back(modelSectionToImage(std::move(section)));
  types::Image<A> edition{model.edDivisionId, std::string(editionWitnessId), std::move(editionSections)};
  types::Model<A> inverted{std::move(model.edDivision), std::move(model.edDivisionId), model.edDivisionNr,
                           std::move(sections).value()};
  return utils::Result<Pair>::success(Pair{std::move(inverted), std::move(edition)});
}

}  // namespace fendo::logic
