// Standoff files and standoff readings: their JSON/YAML decoders, the XML
// binding of the XML form, and the reader that picks the form by extension.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "types/Standoff.h"
#include "utils/Json.h"
#include "utils/Result.h"
#include "utils/XmlBind.h"

namespace fendo::types {

// ---------------------------------------------------------------------------
// JSON and YAML form. Decoders stop at the first failure, located as the
// JSON decoding interface locates it.

/// One reading {"from","fromW","to","toW","app"}, its value decoded by
/// `decodeValue` (a text in witness files).
template <class DecodeV>
[[nodiscard]] auto decodeStandoffRd(const utils::JsonCursor& cursor, DecodeV&& decodeValue)
    -> StandoffRd<std::decay_t<decltype(decodeValue(std::declval<const utils::JsonCursor&>()))>> {
  using V = std::decay_t<decltype(decodeValue(std::declval<const utils::JsonCursor&>()))>;
  const utils::JsonObjectCursor object = cursor.asObject("StandoffRd");
  // Separate statements: the keys are taken, and fail, in this order.
  std::string from = object.required("from", utils::decodeText);
  std::string fromW = object.required("fromW", utils::decodeText);
  std::string to = object.required("to", utils::decodeText);
  std::string toW = object.required("toW", utils::decodeText);
  V value = object.required("app", decodeValue);
  return {std::move(from), std::move(fromW), std::move(to), std::move(toW), std::move(value)};
}

/// A list of readings over the value decoder, in array order.
template <class DecodeV>
[[nodiscard]] auto decodeStandoffRds(const utils::JsonCursor& cursor, DecodeV&& decodeValue) {
  return cursor.arrayOf(
      [&decodeValue](const utils::JsonCursor& c) { return decodeStandoffRd(c, decodeValue); });
}

/// {"divisionId","appType","apps"}, every entry decoded by `decodeEntry`.
template <class DecodeEntry>
[[nodiscard]] auto decodeStandoffList(const utils::JsonCursor& cursor, DecodeEntry&& decodeEntry) {
  using Entry = std::decay_t<decltype(decodeEntry(std::declval<const utils::JsonCursor&>()))>;
  using V = std::decay_t<decltype(std::declval<Entry>().stRdValue)>;
  const utils::JsonObjectCursor object = cursor.asObject("StandoffList");
  std::string divisionId = object.required("divisionId", utils::decodeString);
  std::string appType = object.required("appType", utils::decodeString);
  std::vector<StandoffRd<V>> apps = object.required(
      "apps", [&decodeEntry](const utils::JsonCursor& c) { return c.arrayOf(decodeEntry); });
  return StandoffRdList<V>{std::move(divisionId), std::move(appType), std::move(apps)};
}

/// A standoff list over the value decoder, its entries read as readings.
template <class DecodeV>
[[nodiscard]] auto decodeStandoffRdList(const utils::JsonCursor& cursor, DecodeV&& decodeValue) {
  return decodeStandoffList(cursor, [&decodeValue](const utils::JsonCursor& c) {
    return decodeStandoffRd(c, decodeValue);
  });
}

/// An entry of a standoff file: the anchors and, from the same object, the
/// note ("type" defaulting to "undefined", "app" its text, "url" optional).
[[nodiscard]] StandoffRd<BasicNote> decodeNoteEntry(const utils::JsonCursor& cursor);

/// A note on its own: an object as in an entry, or a bare text.
[[nodiscard]] BasicNote decodeBasicNote(const utils::JsonCursor& cursor);

/// The YAML or JSON form of a standoff file.
[[nodiscard]] StandoffRdList<BasicNote> decodeStandoffNoteList(const utils::JsonCursor& cursor);

// ---------------------------------------------------------------------------
// XML form: "standoff-list" in Fendo's namespace, bound strictly.

/// One "standoff" element: the attributes "from", "fromW", "to", "toW" (and
/// no other) and its whole content written back as XML text.
[[nodiscard]] const utils::Xp<StandoffRd<std::string>>& standoffPickler();
/// The root "standoff-list": "divisionId", "appType", then "standoff"
/// elements; of the root's attributes only those with the prefix "xml" fail it.
[[nodiscard]] const utils::Xp<StandoffRdList<std::string>>& standoffListPickler();

// ---------------------------------------------------------------------------
// Reader

/// A standoff file of a division, its form chosen by the exact extension
/// (".xml" or ".yaml"), identified by the path as given. XML notes take the
/// list's type. Every failure is the message.
[[nodiscard]] utils::Result<WithId<StandoffRdList<BasicNote>>> readStandoff(const std::string& path);

}  // namespace fendo::types
