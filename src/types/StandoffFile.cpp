// Decoders of standoff files and the standoff file reader.
#include "types/StandoffFile.h"

#include "utils/IO.h"
#include "utils/XmlRead.h"
#include "utils/Yaml.h"

namespace fendo::types {

using utils::JsonCursor;
using utils::JsonKind;
using utils::JsonObjectCursor;

namespace {

// The note part of an entry object: "type", "app", "url", in this order.
BasicNote noteOf(const JsonObjectCursor& object) {
  // Each key is taken in a statement of its own, so the keys fail in a fixed order. A missing
  // "type" never fails but takes the default, so an object with neither "type" nor "app" fails at
  // "app".
  std::string type = object.optionalOr("type", utils::decodeText, std::string(undefinedNoteType));
  std::string text = object.required("app", utils::decodeText);
  std::optional<std::string> url = object.optional("url", utils::decodeText);
  return {std::move(type), std::move(text), std::move(url)};
}

}  // namespace

// The anchors are taken before the note, so an entry lacking both "toW" and "app" is reported for
// "toW".
StandoffRd<BasicNote> decodeNoteEntry(const JsonCursor& cursor) {
  const JsonObjectCursor object = cursor.asObject("StandoffRd BasicNote");
  std::string from = object.required("from", utils::decodeText);
  std::string fromW = object.required("fromW", utils::decodeText);
  std::string to = object.required("to", utils::decodeText);
  std::string toW = object.required("toW", utils::decodeText);
  BasicNote note = noteOf(object);
  return {std::move(from), std::move(fromW), std::move(to), std::move(toW), std::move(note)};
}

BasicNote decodeBasicNote(const JsonCursor& cursor) {
  // A bare text "abc" becomes a note of the undefined type with text "abc" and no url. A number, a
  // list or null ends in the default case, where `fail` has to leave by throwing because no note
  // is returned after it.
  switch (cursor.kind()) {
    case JsonKind::Object:
      return noteOf(cursor.asObject("BasicNote"));
    case JsonKind::String:
      return {std::string(undefinedNoteType), cursor.value().asString(), std::nullopt};
    default:
      cursor.fail("parseJSON: invalid input format for BasicNote");
  }
}

StandoffRdList<BasicNote> decodeStandoffNoteList(const JsonCursor& cursor) {
  return decodeStandoffList(cursor, decodeNoteEntry);
}

const utils::Xp<StandoffRd<std::string>>& standoffPickler() {
  using namespace utils;
  // Built on the first call and kept until the program ends, so the list binding can refer to it
  // instead of holding a copy.
  static const Xp<StandoffRd<std::string>> binding = xpFdxElem(
      "standoff",
      xpWrap(
          [](std::tuple<std::string, std::string, std::string, std::string, std::string>&& t) {
            // The names follow the order of the xpSeq below. All five parts are strings, so
            // swapping two of them would still compile and silently put anchors into the wrong
            // fields.
            auto& [from, fromW, to, toW, value] = t;
            return StandoffRd<std::string>{std::move(from), std::move(fromW), std::move(to),
                                           std::move(toW), std::move(value)};
          },
          xpSeq(xpAttr("from"), xpAttr("fromW"), xpAttr("to"), xpAttr("toW"), xpXmlText())));
  return binding;
}

const utils::Xp<StandoffRdList<std::string>>& standoffListPickler() {
  using namespace utils;
  static const Xp<StandoffRdList<std::string>> binding = xpFdxElem(
      "standoff-list",
      xpFilterAtts(
          [](const XmlAttribute& a) { return a.prefix == "xml"; },
          xpWrap(
              [](std::tuple<std::string, std::string, std::vector<StandoffRd<std::string>>>&& t) {
                // Again matched to the xpSeq by position only: "divisionId" and "appType" are both
                // strings, and the compiler would not notice an exchange.
                auto& [divisionId, appType, apps] = t;
                return StandoffRdList<std::string>{std::move(divisionId), std::move(appType),
                                                   std::move(apps)};
              },
              xpSeq(xpFdxElem("divisionId", xpText()), xpFdxElem("appType", xpText()),
                    xpList(xpRef(standoffPickler()))))));
  return binding;
}

namespace {

utils::Result<WithId<StandoffRdList<BasicNote>>> readStandoffXml(const std::string& path) {
  using Out = utils::Result<WithId<StandoffRdList<BasicNote>>>;
  // A note is mixed content: the blank between two of its elements is text.
  const utils::XmlParsed parsed = utils::readXmlFile(
      path, {.removeWhiteSpace = true,
             .checkNamespaces = true,
             .mixedContent = {"{" + std::string(utils::fdxNamespace) + "}standoff"}});
  // The reader's reports, one per line after the message's first line.
  std::string reports;
  // Gathered before the outcome is known: a document that binds drops them, while a failure lists
  // them ahead of the binding error.
  for (const std::string& line : parsed.diagnostics) reports += "\n" + line;
  if (parsed.document) {
    auto bound = utils::unpickleDocument(standoffListPickler(), *parsed.document);
    if (bound) {
      // A reference into `bound`, whose strings are moved out below; `bound` must outlive the
      // loop.
      StandoffRdList<std::string>& list = bound.value();
      // `divisionId` is moved but `appType` is copied, because the loop below still reads
      // `list.appType` for every note. Moving it here would leave the notes without a dependable
      // type.
      StandoffRdList<BasicNote> notes{std::move(list.divisionId), list.appType, {}};
      notes.apps.reserve(list.apps.size());
      for (auto& rd : list.apps) {
        notes.apps.push_back(fmap(
            [&list](std::string&& text) { return BasicNote{list.appType, std::move(text), std::nullopt}; },
            std::move(rd)));
      }
      return Out::success({path, std::move(notes)});
    }
    reports += "\n" + bound.error().message;
  }
  // Each report brings its own leading line break, so with no reports the message is just this one
  // line.
  return Out::failure("Parsed no standoff list" + reports);
}

}  // namespace

utils::Result<WithId<StandoffRdList<BasicNote>>> readStandoff(const std::string& path) {
  using Out = utils::Result<WithId<StandoffRdList<BasicNote>>>;
  // Only these two spellings are accepted: ".yml" and ".json" both end in the failure below, which
  // names the extension found.
  const std::string extension = utils::fileExtension(path);
  if (extension == ".xml") return readStandoffXml(path);
  if (extension == ".yaml") {
    auto list = utils::readFromYaml(path, decodeStandoffNoteList);
    // The message is wrapped anew because the list's result and this function's result have
    // different value types.
    if (!list) return Out::failure(list.error());
    return Out::success({path, std::move(list).value()});
  }
  return Out::failure("Cannot read standoff from path '" + path + "'.\nFile extension '" + extension +
                      "' is not supported (use .xml or .yaml).");
}

}  // namespace fendo::types
