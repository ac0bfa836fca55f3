// Fuzzes the way from a transcription to the edition: a section text is
// parsed, numbered and written as a TEI document, which must be well-formed
// XML that libxml2 reads whatever the text held, or refused; written as a
// standoff note, it must leave the edition well-formed as well.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "input/TranscriptionParser.h"
#include "logic/EditionXml.h"
#include "logic/Prepare.h"
#include "utils/Text.h"
#include "utils/XmlRead.h"

using namespace fendo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The text as a reader hands it on: libyaml and libxml2 give valid UTF-8
  // only, so malformed bytes stand for U+FFFD here.
  const std::string text = utils::fromCodePoints(utils::toCodePoints(fuzz::asText(data, size)));

  // The same text as a note: written as markup or escaped, the edition stays
  // well-formed for namespace-aware readers.
  logic::TeiEdition noted;
  noted.teiEdDivisionId = "d1";
  noted.teiEdApps.push_back(
      {"d1-app-1", {"s1-1-1", "s1-1-1", types::BasicNote{"comment", text, std::nullopt}}});
  const std::string withNote = logic::toXml(noted);
  const utils::XmlParsed noteReread = utils::parseXml(withNote, {}, "edition");
  if (!noteReread.document)
    fuzz::broken("a note breaks the edition", noteReread.diagnosticsText() + withNote);

  auto parsed = input::parseTranscription(input::ParseOptions{}, text);
  if (!parsed) return 0;
  std::vector<types::ModelSection<input::ParsedStructs>> sections;
  sections.push_back({"Section <1> & \"more\"", "s1", std::move(parsed).value()});
  auto numbered = logic::prepareModelSections("d1", std::move(sections));
  types::ModelSection<logic::IdStructs> section = logic::reduceModelSection(std::move(numbered.front()));

  logic::TeiEdition edition;
  edition.teiEdGitRevision = "0123abc";
  edition.teiEdDivision = "Division & <title>";
  edition.teiEdDivisionId = "d1";
  edition.teiEdDivisionNr = 1.5F;
  edition.teiEdText.push_back(logic::EdSection{section.edSectionId, section.edSection,
                                               std::move(section.edContent), {"A", "B"}});
  const auto xml = logic::teiEditionToXml(true, edition);
  // A name no namespace-aware reader can read refuses the document.
  if (xml.isFailure()) return 0;
  const auto& document = xml.value();
  const utils::XmlParsed reread = utils::parseXml(document, {.checkNamespaces = false}, "edition");
  if (!reread.document) fuzz::broken("the edition is not well-formed XML", reread.diagnosticsText() + document);
  return 0;
}
