// Reference entries and the references file reader.
#include "norms/NormTable.h"

#include <string_view>
#include <utility>

#include "utils/IO.h"
#include "utils/Show.h"
#include "utils/Text.h"
#include "utils/Yaml.h"

namespace fendo::norms {

using utils::JsonCursor;
using utils::JsonKind;
using utils::JsonObjectCursor;

namespace {

constexpr std::string_view stepName = "read normalisation references";
// Ends in a newline so that the reader's own text, appended to it on failure, starts on its own
// line.
constexpr std::string_view failedContext = "Reading of normalisation references failed.\n";

}  // namespace

Reference decodeReference(const JsonCursor& cursor) {
  switch (cursor.kind()) {
    case JsonKind::String:
      // A bare text is shorthand for an object with only "default": the entry "und" gives primary
      // "und" and an empty secondary set.
      return Reference{cursor.value().asString(), {}};
    case JsonKind::Object: {
      const JsonObjectCursor object = cursor.asObject("Reference");
      // Both members may be absent; an empty object gives a reference without a primary, so the
      // form is expected to stay as it is.
      std::optional<std::string> primary = object.optional("default", utils::decodeText);
      TextSet secondary = object.optionalOr("manual", decodeTextSet, TextSet{});
      return Reference{std::move(primary), std::move(secondary)};
    }
    default:
      // This call must not return: no value follows it, and control would run off the end of the
      // function.
      cursor.failKind("String or Object", "Reference");
  }
}

NormTable decodeNormTable(const JsonCursor& cursor) {
  const JsonObjectCursor object = cursor.asObject("Map ~Text");
  NormTable table;
  // Lower-cased key to the word form as written, to name both forms of a clash.
  std::map<std::string, std::string_view> written;
  for (const auto& [form, value] : object.members()) {
    const JsonCursor entry = cursor.child(form, value);
    Reference reference = decodeReference(entry);
    std::string key = utils::toLower(form);
    // The key is copied because it is moved into the table below. On a clash emplace keeps the
    // earlier entry, so with "Haus" before "haus" at->second is still "Haus", the first form the
    // message names.
    const auto [at, fresh] = written.emplace(key, form);
    if (!fresh) {
      entry.fail("the word forms " + utils::showText(at->second) + " and " + utils::showText(form) +
                 " are the same in lower case");
    }
    table.emplace(std::move(key), std::move(reference));
  }
  return table;
}

utils::Result<NormTable> readNormReferencesFromJson(utils::Logger& log, const std::string& path,
                                                    const utils::Result<std::string>& content) {
  log.logStart(stepName);
  utils::Result<NormTable> read = utils::decodeYamlFile(path, content, decodeNormTable);
  if (!read) {
    // Logged once, by the caller, which fails the division and names the file.
    read = utils::Result<NormTable>::failure(std::string(failedContext) + read.error());
  } else {
    log.logLazy(utils::LogLevel::Info, [&] {
      return "Loaded " + std::to_string(read.value().size()) + " normalisation references.";
    });
  }
  // Success and failure both fall through to here; a return added in either branch would leave the
  // step frame open.
  log.logEnd(stepName);
  return read;
}

utils::Result<NormTable> readNormReferencesFromJson(utils::Logger& log, const std::string& path) {
  // The argument is evaluated first, so the file is read before the step frame opens.
  return readNormReferencesFromJson(log, path, utils::readInputFile(path));
}

void showsPrec(std::string& out, int prec, const Reference& reference) {
  utils::RecordForm(out, prec, "Reference")
      .field("primary", reference.primary)
      .field("secondary", reference.secondary);
}

}  // namespace fendo::norms
