// Section parsing of witness images and of the model: the nested section
// trees become flat section lists whose texts are parsed into token structures.
#pragma once

#include <string>
#include <vector>

#include "input/NestedImage.h"
#include "input/NestedModel.h"
#include "input/ParseOptions.h"
#include "input/TranscriptionParser.h"
#include "types/Image.h"
#include "types/Model.h"
#include "utils/Result.h"

namespace fendo::input {

/// The sections depth first, each before its sub-sections, identifiers
/// unchanged; content alone makes a section Complete (fragments beside it
/// are dropped), otherwise its fragments, possibly none, make it a Fragment.
[[nodiscard]] std::vector<types::ImageSection<std::string>> flattenImageSections(
    const std::vector<NestedImageSection<std::string>>& sections);

/// The sections depth first, each before its sub-sections, with their own texts.
[[nodiscard]] std::vector<types::ModelSection<std::string>> flattenModelSections(
    const std::vector<NestedModelSection<std::string>>& sections);

/// A parsed image and the notices of the text that its parsing left out.
struct ParsedNestedImage {
  types::Image<ParsedStructs> image;
  std::vector<std::string> notices;
};

/// Parses every text of the image (contents and fragments) with `options`.
/// The first failure is the parser's text behind "DivisionId: ",
/// "WitnessId: " and "SectionId: " lines. A section with content and
/// fragments keeps its content, and a notice tells of the fragments left out.
[[nodiscard]] utils::Result<ParsedNestedImage> parseNestedImage(const ParseOptions& options,
                                                                const NestedImage<std::string>& image);

/// Parses every section text of the model with `options`. The first failure
/// is the parser's text behind "Edition: " (the division identifier) and
/// "Section: " (the section name) lines.
[[nodiscard]] utils::Result<types::Model<ParsedStructs>> parseNestedModel(const ParseOptions& options,
                                                                          const NestedModel<std::string>& model);

}  // namespace fendo::input
