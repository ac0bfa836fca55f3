// The normalisation references of a division: the normal form that the
// editors expect of each word form, read from the references file.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "norms/NormRules.h"
#include "utils/Json.h"
#include "utils/Logging.h"
#include "utils/Result.h"

namespace fendo::norms {

/// The expected normalisation of one word form. Texts are kept as written;
/// the reference check compares them ignoring case.
struct Reference {
  /// The expected normal form ("default"); absent: the form stays as it is.
  std::optional<std::string> primary;
  /// Further forms accepted of a manual normalisation only ("manual").
  TextSet secondary;

  friend bool operator==(const Reference&, const Reference&) = default;
};

/// Word form, lower-cased, to its reference.
using NormTable = std::map<std::string, Reference>;

/// One entry: a text (the expected normal form) or an object with the
/// optional members "default" (a text) and "manual" (a list of texts); any
/// other kind fails with "parsing Reference failed, expected String or
/// Object, but encountered <kind>".
[[nodiscard]] Reference decodeReference(const utils::JsonCursor& cursor);

/// The references file: an object from word form to entry, decoded in
/// ascending order of the word forms up to the first failure. Word forms are
/// lower-cased, since the normalisation counts words by their lower-cased
/// form; two forms equal in lower case are refused, naming both.
[[nodiscard]] NormTable decodeNormTable(const utils::JsonCursor& cursor);

/// Reads the references file at `path` inside the step frame "read
/// normalisation references": the count of references at Info on success; on
/// failure the error "Reading of normalisation references failed.\n" and the
/// reader's text, not logged: the caller logs it once, with the path.
[[nodiscard]] utils::Result<NormTable> readNormReferencesFromJson(utils::Logger& log,
                                                                  const std::string& path);
/// The same for the file at `path` as already read (utils::readInputFile):
/// what is decoded is exactly `content`, and messages name `path`.
[[nodiscard]] utils::Result<NormTable> readNormReferencesFromJson(
    utils::Logger& log, const std::string& path, const utils::Result<std::string>& content);

/// "Reference {primary = Just \"x\", secondary = fromList [...]}".
void showsPrec(std::string& out, int prec, const Reference& reference);

}  // namespace fendo::norms
