// Writing an edition as one TEI document, into one reserved buffer or in pieces.
#include "logic/EditionXml.h"

#include "utils/Text.h"
#include "utils/Xml.h"
#include "utils/XmlRead.h"

namespace fendo::logic {

using utils::appendAtt;
using utils::appendWellFormedAttValue;
using utils::appendWellFormedContent;

namespace {

void appendTokenRef(std::string& out, std::string_view name, std::string_view tokenId) {
  out += name;
  out += "=\"#";
  appendWellFormedAttValue(out, tokenId);
  out += '"';
}

// The start tag shared by every apparatus entry.
template <class V>
void appendAppStart(std::string& out, const types::WithId<types::Standoff<V>>& entry,
                    std::string_view type) {
  out += "<tei:app ";
  appendAtt(out, "xml:id", entry.theId);
  out += ' ';
  appendAtt(out, "type", type);
  out += ' ';
  appendTokenRef(out, "from", entry.val.stFrom);
  out += ' ';
  appendTokenRef(out, "to", entry.val.stTo);
  out += '>';
}

void appendInElement(std::string& out, std::string_view open, std::string_view text,
                     std::string_view close) {
  out += open;
  appendWellFormedContent(out, text);
  out += close;
}

// The elements around a note's text in the edition: markup in the note must
// be well-formed there, with the edition's own namespace declarations, and
// carry no xml:id and no plain id (the edition's anchors and unprefixed
// elements carry those), which could repeat an identifier of the edition and
// leave an apparatus entry pointing at two elements.
const utils::XmlContentContext& noteContext() {
  static const utils::XmlContentContext context{
      {{"tei", std::string(teiNamespace)}},
      {"tei:TEI", "tei:text", "tei:back", "tei:listApp", "tei:app", "tei:note"},
      true};
  return context;
}

// A note's text may hold markup (the XML form of standoff files keeps it as
// XML text): where that is acceptable in its place it goes out as it
// stands, anything else is escaped. Text without "<" and "&" needs no parse.
void appendNoteText(std::string& out, std::string_view text) {
  if (text.find_first_of("<&") != std::string_view::npos) {
    // Checked and written as libxml2 reads its references.
    const std::string markup = utils::withReadableReferences(text);
    if (utils::isWellFormedContentIn(markup, noteContext())) {
      out += markup;
      return;
    }
  }
  appendWellFormedContent(out, text);
}

void appendWordsText(std::string& out, bool readingTexts, const std::vector<IdWord>& words) {
  bool first = true;
  for (const IdWord& word : words) {
    if (!first) out += ' ';
    first = false;
    if (readingTexts) {
      appendWellFormedContent(out, types::transcript(word));
    } else {
      appendWellFormedContent(out, types::norm(word));
    }
  }
}

// name="A B C": the sigla in the order given, separated by single blanks.
void appendSigla(std::string& out, std::string_view name, const auto& sigla) {
  out += name;
  out += "=\"";
  bool first = true;
  for (const std::string& siglum : sigla) {
    if (!first) out += ' ';
    first = false;
    appendWellFormedAttValue(out, siglum);
  }
  out += '"';
}

void appendReading(std::string& out, bool readingTexts, const VariantReading& reading) {
  using Kind = VariantContent::Kind;
  out += "<tei:rdg ";
  appendSigla(out, "wit", reading.rdgWits);
  switch (reading.rdgText.kind) {
    case Kind::VarOmission: out += " cause=\"omission\""; break;
    case Kind::VarAddition: out += " cause=\"addition\""; break;
    case Kind::VarTransposition: out += " cause=\"transposition\""; break;
    case Kind::VarVariance: break;
  }
  out += '>';
  // An omission holds no words, whatever its list says.
  if (reading.rdgText.kind != Kind::VarOmission) {
    appendWordsText(out, readingTexts, reading.rdgText.items);
  }
  out += "</tei:rdg>";
}

// Room for the whole document up front: a generous guess per token and
// entry, so that the buffer rarely grows.
std::size_t estimatedSize(const TeiEdition& edition) {
  std::size_t size = 2048 + 2 * edition.teiEdDivision.size();
  for (const EdSection& section : edition.teiEdText) size += 256 + 80 * section.edText.size();
  return size + 256 * edition.teiEdVariants.size() + 160 * edition.teiEdMilestones.size() +
         192 * edition.teiEdApps.size();
}

void appendStructs(utils::WholeText& sink, const std::vector<IdStruct>& structs, types::XmlReport& report) {
  types::appendStructsXml(sink.text, structs, report);
}
void appendStructs(utils::PiecedText& sink, const std::vector<IdStruct>& structs, types::XmlReport& report) {
  types::appendStructsXml(sink, structs, report);
}

/// A list of apparatus entries; a piece may end after each.
template <class Entry, class Sink, class Append>
void appendList(Sink& sink, const std::vector<Entry>& entries, Append append) {
  if (entries.empty()) return;
  sink.out() += "<tei:listApp>";
  for (const Entry& entry : entries) {
    append(sink.out(), entry);
    sink.mayBreak();
  }
  sink.out() += "</tei:listApp>";
}

std::string appendedBy(auto append) {
  std::string out;
  append(out);
  return out;
}

}  // namespace

std::string divisionNumberText(std::optional<float> number) {
  return number ? utils::showFloat(*number) : "undefined";
}

namespace {

template <class Sink>
void appendEdSectionTo(Sink& sink, const EdSection& section, types::XmlReport& report) {
  std::string& out = sink.out();
  out += "<tei:div ";
  appendAtt(out, "xml:id", section.esSectionId);
  out += ' ';
  appendAtt(out, "name", section.esSectionName);
  out += ' ';
  appendSigla(out, "support", section.esSupport);
  out += '>';
  appendStructs(sink, section.edText, report);
  sink.out() += "</tei:div>";
}

}  // namespace

void appendEdSectionXml(std::string& out, const EdSection& section, types::XmlReport& report) {
  utils::WholeText sink{out};
  appendEdSectionTo(sink, section, report);
}

std::string edSectionToXml(const EdSection& section) {
  types::XmlReport report;
  return appendedBy([&](std::string& out) { appendEdSectionXml(out, section, report); });
}

void appendIdMilestoneXml(std::string& out, const IdMilestone& entry, types::XmlReport& report) {
  const Milestone& milestone = entry.val.stValue;
  types::checkElementName(milestone.milestoneName, report);
  appendAppStart(out, entry, milestone.milestoneName);
  out += '<';
  out += milestone.milestoneName;
  out += ' ';
  bool first = true;
  for (const auto& [name, value] : milestone.milestoneAtts) {
    if (!types::keepElementAttribute(milestone.milestoneName, name, value, report)) continue;
    if (!first) out += ' ';
    first = false;
    appendAtt(out, name, value);
  }
  out += "></";
  out += milestone.milestoneName;
  out += "></tei:app>";
}

void appendIdNoteXml(std::string& out, const IdNote& entry) {
  const types::BasicNote& note = entry.val.stValue;
  appendAppStart(out, entry, note.noteType);
  out += "<tei:note>";
  appendNoteText(out, note.noteText);
  out += "</tei:note>";
  if (note.noteUrl) appendInElement(out, "<tei:link>", *note.noteUrl, "</tei:link>");
  out += "</tei:app>";
}

void appendIdVariantXml(std::string& out, bool readingTexts, const IdVariant& entry) {
  const Variant& variant = entry.val.stValue;
  appendAppStart(out, entry, "variant");
  if (variant.varLem) appendInElement(out, "<tei:lem>", *variant.varLem, "</tei:lem>");
  for (const VariantReading& reading : variant.varRdgs) appendReading(out, readingTexts, reading);
  out += "</tei:app>";
}

std::string idMilestoneToXml(const IdMilestone& entry) {
  types::XmlReport report;
  return appendedBy([&](std::string& out) { appendIdMilestoneXml(out, entry, report); });
}

std::string idNoteToXml(const IdNote& entry) {
  return appendedBy([&](std::string& out) { appendIdNoteXml(out, entry); });
}

std::string idVariantToXml(bool readingTexts, const IdVariant& entry) {
  return appendedBy([&](std::string& out) { appendIdVariantXml(out, readingTexts, entry); });
}

std::string rdgToXml(bool readingTexts, const VariantReading& reading) {
  return appendedBy([&](std::string& out) { appendReading(out, readingTexts, reading); });
}

std::string rdgWordsText(bool readingTexts, const std::vector<IdWord>& words) {
  return readingTexts ? types::textAsTranscribed(words) : types::textNormalised(words);
}

namespace {

/// The document into a sink: one string, or a text in pieces that end
/// between two tokens or two entries.
template <class Sink>
void renderEdition(Sink& sink, bool readingTexts, const TeiEdition& edition, types::XmlReport& report) {
  std::string& out = sink.out();
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tei:TEI ";
  appendAtt(out, "xmlns:tei", teiNamespace);
  out += '>';
  utils::appendMinimalTeiHeader(out, edition.teiEdDivision, edition.teiEdGitRevision);
  out += "<tei:text><tei:body><tei:div ";
  appendAtt(out, "xml:id", edition.teiEdDivisionId);
  out += ' ';
  appendAtt(out, "name", edition.teiEdDivision);
  out += ' ';
  appendAtt(out, "n", divisionNumberText(edition.teiEdDivisionNr));
  out += '>';
  appendInElement(out, "<tei:head>", edition.teiEdDivision, "</tei:head>");
  for (const EdSection& section : edition.teiEdText) appendEdSectionTo(sink, section, report);
  sink.out() += "</tei:div></tei:body><tei:back><tei:listApp type=\"variants\">";
  for (const IdVariant& entry : edition.teiEdVariants) {
    appendIdVariantXml(sink.out(), readingTexts, entry);
    sink.mayBreak();
  }
  sink.out() += "</tei:listApp>";
  appendList(sink, edition.teiEdMilestones, [&report](std::string& o, const IdMilestone& entry) {
    appendIdMilestoneXml(o, entry, report);
  });
  appendList(sink, edition.teiEdApps, appendIdNoteXml);
  sink.out() += "</tei:back></tei:text></tei:TEI>";
}

/// The document's text and its report, as teiEditionToXml hands them on.
template <class Text>
utils::Outcome<Text> reported(Text text, types::XmlReport report) {
  if (!report.errors.empty()) return utils::Failure{std::move(report.errors), std::move(report.warnings)};
  if (report.warnings.empty()) return utils::Success<Text>{std::move(text)};
  return utils::Warning<Text>{std::move(report.warnings), std::move(text)};
}

/// The document as one string, reserved for it whole.
std::string wholeDocument(bool readingTexts, const TeiEdition& edition, types::XmlReport& report) {
  std::string text;
  text.reserve(estimatedSize(edition));
  utils::WholeText sink{text};
  renderEdition(sink, readingTexts, edition, report);
  return text;
}

}  // namespace

utils::Outcome<std::string> teiEditionToXml(bool readingTexts, const TeiEdition& edition) {
  types::XmlReport report;
  std::string out = wholeDocument(readingTexts, edition, report);
  return reported(std::move(out), std::move(report));
}

utils::Outcome<std::vector<std::string>> teiEditionToXmlPieces(bool readingTexts, const TeiEdition& edition) {
  types::XmlReport report;
  utils::PiecedText text;
  renderEdition(text, readingTexts, edition, report);
  return reported(std::move(text).take(), std::move(report));
}

std::string toXml(const TeiEdition& edition) {
  types::XmlReport report;
  return wholeDocument(false, edition, report);
}

}  // namespace fendo::logic
