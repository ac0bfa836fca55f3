// The TEI document of an edition: its text sections, the apparatus entries
// of variants, milestones and notes, and the document around them, all on
// one line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/Edition.h"
#include "types/TokenXml.h"
#include "utils/Outcome.h"

namespace fendo::logic {

/// The namespace of the TEI P5 Guidelines, bound to the prefix "tei".
inline constexpr std::string_view teiNamespace = "http://www.tei-c.org/ns/1.0";

/// The TEI document of a division as one line, with the warnings of its
/// rendering (an attribute of a transcription element dropped because it
/// repeats the element's identifier attribute, namespace declarations
/// dropped from elements and milestones, names with a prefix the edition
/// does not declare). A Failure, with those warnings, when an element or
/// attribute name is not a qualified name: no namespace-aware reader could
/// read the document. `readingTexts` (the division's development mode) puts
/// the witnesses' transcripts into the readings of the variants; clear, their
/// collation keys.
[[nodiscard]] utils::Outcome<std::string> teiEditionToXml(bool readingTexts,
                                                          const TeiEdition& edition);
/// The same document in pieces of about a megabyte, for writing: a long
/// edition is never held as one block of memory.
[[nodiscard]] utils::Outcome<std::vector<std::string>> teiEditionToXmlPieces(bool readingTexts,
                                                                              const TeiEdition& edition);
/// The document with the flag clear, whatever its rendering reports.
[[nodiscard]] std::string toXml(const TeiEdition& edition);

/// The "n" attribute of the division: the shortest float text, or
/// "undefined" when the division has no number.
[[nodiscard]] std::string divisionNumberText(std::optional<float> number);

/// One section as a "tei:div" with its identifier, name and supporting
/// witnesses around the XML of its text.
void appendEdSectionXml(std::string& out, const EdSection& section, types::XmlReport& report);
[[nodiscard]] std::string edSectionToXml(const EdSection& section);

/// Apparatus entries: one "tei:app" each, with the entry identifier, its
/// type and "#" references to the first and last token of its span. A
/// milestone's namespaces are checked as a transcription element's are. A
/// note's text goes out as markup where it is well-formed XML content in its
/// place (no prefix but "tei" and "xml" unless the note binds it itself),
/// else escaped.
void appendIdMilestoneXml(std::string& out, const IdMilestone& entry, types::XmlReport& report);
void appendIdNoteXml(std::string& out, const IdNote& entry);
void appendIdVariantXml(std::string& out, bool readingTexts, const IdVariant& entry);
[[nodiscard]] std::string idMilestoneToXml(const IdMilestone& entry);
[[nodiscard]] std::string idNoteToXml(const IdNote& entry);
[[nodiscard]] std::string idVariantToXml(bool readingTexts, const IdVariant& entry);

/// One reading as "tei:rdg" with its sigla in code-point order and, for an
/// omission, an addition or a transposition, its cause.
[[nodiscard]] std::string rdgToXml(bool readingTexts, const VariantReading& reading);
/// The plain text of a reading's words: transcripts or collation keys,
/// joined by single blanks.
[[nodiscard]] std::string rdgWordsText(bool readingTexts, const std::vector<IdWord>& words);

}  // namespace fendo::logic
