// Decoders of standoff files and the standoff file reader.
#include "types/StandoffFile.h"

namespace fendo::types {

using utils::JsonCursor;
using utils::JsonKind;
using utils::JsonObjectCursor;

namespace {

// The note part of an entry object: "type", "app", "url", in this order.
BasicNote noteOf(const JsonObjectCursor& object) {
  std::string type = object.optionalOr("type", utils::decodeText, std::string(undefinedNoteType));
  std::string text = object.required("app", utils::decodeText);
  std::optional<std::string> url = object.optional("url", utils::decodeText);
  return {std::move(type), std::move(text), std::move(url)};
}

}  // namespace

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

}  // namespace fendo::types
