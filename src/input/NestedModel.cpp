// The model file readers: the YAML decoder at text content, the strict XML
// bindings and the reader that picks the form by extension.
#include "input/NestedModel.h"

#include <tuple>

#include "utils/IO.h"
#include "utils/XmlRead.h"
#include "utils/Yaml.h"

namespace fendo::input {

using utils::Xp;
using utils::XpResult;
using utils::XpState;

// Fixes the content type to std::string by passing decodeText, and gives readNestedModel a plain
// function to hand to readFromYaml.
NestedModel<std::string> nestedModelTextFromJson(const utils::JsonCursor& cursor) {
  return nestedModelFromJson(cursor, utils::decodeText);
}

void appendTranscriptionText(std::string& out, std::string_view text) {
  for (const char c : text) {
    // Testing single bytes suits UTF-8, whose multi-byte characters hold no byte below 0x80. For
    // example, "a<b" becomes "a\<b".
    if (c == '<' || c == '>') out.push_back('\\');
    out.push_back(c);
  }
}

namespace {

// All content left, written back as transcription text: elements as XML,
// character data as the characters it stands for.
Xp<std::string> xpTranscriptionText() {
  return [](XpState& state) -> XpResult<std::string> {
    std::string out;
    // Character data goes through appendTranscriptionText while tags are written as XML, so "x
    // &lt; <hi>y</hi>" becomes "x \< <hi>y</hi>" and the two kinds of "<" stay distinct.
    utils::appendXmlContent(out, state.peek(), appendTranscriptionText);
    // peek leaves the content in place, so it has to be marked as consumed here, or the strict
    // binding would find it left over.
    state.consumeAll();
    return out;
  };
}

}  // namespace

const Xp<NestedModelSection<std::string>>& sectionPickler() {
  using namespace utils;
  using Section = NestedModelSection<std::string>;
  // The initialiser refers to the binding itself because sections nest. As a function-local static
  // it keeps one address for the whole program, which xpRef relies on.
  static const Xp<Section> binding = xpFdxElem(
      "section",
      xpWrap(
          [](std::tuple<std::string, std::string, std::string, std::vector<Section>>&& t) {
            // The tuple follows the order of xpSeq below. The first three parts are all strings,
            // so swapping two of them would still compile and silently mix up the fields.
            auto& [name, id, content, subsecs] = t;
            return Section{std::move(name), std::move(id), std::move(content), std::move(subsecs)};
          },
          xpSeq(xpFdxElem("sectionName", xpText()), xpFdxElem("sectionId", xpText()),
                xpFdxElem("content",
                          // Only an unprefixed "space" attribute is refused; xml:space is welcome.
                          xpFilterAtts([](const XmlAttribute& a) { return a.qualifiedName() == "space"; },
                                       xpTranscriptionText())),
                xpDefault(std::vector<Section>{}, xpFdxElem("subsecs", xpList(xpRef(binding)))))));
  return binding;
}

const Xp<NestedModel<std::string>>& modelPickler() {
  using namespace utils;
  using Model = NestedModel<std::string>;
  using Section = NestedModelSection<std::string>;
  // xpFilterAtts leaves to the strict binding just the attributes its predicate accepts, so other
  // attributes on the document element are ignored. The static section binding is complete before
  // this one and outlives it.
  static const Xp<Model> binding = xpFdxElem(
      "model",
      xpFilterAtts(
          [](const XmlAttribute& a) { return a.prefix == "xml"; },
          xpWrap(
              [](std::tuple<std::string, std::string, float, std::vector<Section>>&& t) {
                auto& [division, id, number, sections] = t;
                // The number is a plain float here, so a model read from XML has nmDivisionNr set,
                // while the YAML form may leave it empty.
                return Model{std::move(division), std::move(id), number, std::move(sections)};
              },
              xpSeq(xpFdxElem("division", xpText()), xpFdxElem("divisionId", xpText()),
                    xpFdxElem("divisionNr", xpFloat()),
                    xpFdxElem("transcript", xpList(xpRef(sectionPickler())))))));
  return binding;
}

namespace {

utils::Result<NestedModel<std::string>> readNestedModelXml(const std::string& path) {
  using Out = utils::Result<NestedModel<std::string>>;
  const utils::XmlParsed parsed =
      utils::readXmlFile(path, {.removeWhiteSpace = true, .checkNamespaces = true});
  // The reader's reports, one per line after the path.
  std::string reports;
  // Reports are gathered even when a document was produced, so that a later binding failure can
  // show them too. A successful binding discards them.
  for (const std::string& line : parsed.diagnostics) reports += "\n" + line;
  if (parsed.document) {
    auto bound = utils::unpickleDocument(modelPickler(), *parsed.document);
    if (bound) return Out::success(std::move(bound.value()));
    // The binding error comes last, giving the message and path, then the reader's reports, then
    // this line.
    reports += "\n" + bound.error().message;
  }
  return Out::failure(std::string(noModelMessage) + path + reports);
}

}  // namespace

utils::Result<NestedModel<std::string>> readNestedModel(const std::string& path) {
  const std::string extension = utils::fileExtension(path);
  // The comparison includes the dot and is case-sensitive, so "model.XML" ends in the failure
  // below, before any reader is called.
  if (extension == ".xml") return readNestedModelXml(path);
  if (extension == ".yaml") return utils::readFromYaml(path, nestedModelTextFromJson);
  return utils::Result<NestedModel<std::string>>::failure("Cannot read model from path '" + path +
                                                          "'.\nFile extension '" + extension +
                                                          "' is not supported (use .xml or .yaml).");
}

}  // namespace fendo::input
