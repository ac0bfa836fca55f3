// The configuration file's records and their readers.
#include "utils/Configs.h"

#include "utils/Yaml.h"
#include "utils/Show.h"

namespace fendo::utils {

namespace {

// Their names stand in the messages, so they are part of the file format.
constexpr std::string_view pathsContext = "Fendo.Utils.Configs.Paths(Paths)";

}  // namespace

// Each absent or null key takes the same field of defaultSettings, so a default is changed in one
// place only, the member initialisers of Settings. The keys are not the field names:
// "developmentMode" fills setDevMode. A renamed field leaves the file format alone, while a
// changed key string breaks existing files.
Settings decodeSettings(const JsonCursor& cursor) {
  const JsonObjectCursor object = cursor.asObject("Settings");
  const Settings& d = defaultSettings;
  Settings settings;
  settings.setDevMode = object.optionalOr("developmentMode", decodeBool, d.setDevMode);
  settings.setLogLevel = object.optionalOr("logLevel", parseLogLevelJson, d.setLogLevel);
  // The one setting without a default value: an absent key stays an empty optional, which a caller
  // can tell from a given text.
  settings.setCollateX = object.optional("collateX", decodeText);
  settings.setEmbedMilestones =
      object.optionalOr("embedMilestones", decodeTextList, d.setEmbedMilestones);
  settings.setCustomAlphabets =
      object.optionalOr("customAlphabets", types::decodeCustomAlphabet, d.setCustomAlphabets);
  settings.setComparePairwise =
      object.optionalOr("comparePairwise", decodeBool, d.setComparePairwise);
  settings.setApplyCorrection =
      object.optionalOr("applyCorrection", decodeBool, d.setApplyCorrection);
  settings.setNormaliseImages =
      object.optionalOr("normaliseImages", decodeBool, d.setNormaliseImages);
  settings.setIncludeStandoff =
      object.optionalOr("includeStandoff", decodeBool, d.setIncludeStandoff);
  return settings;
}

// The statement order decides which error a file with several bad keys reports, because the first
// refused value ends the reading. If both "division" and "output" are missing, the message is
// about "division".
Paths decodePaths(const JsonCursor& cursor) {
  const JsonObjectCursor object = cursor.asObject(pathsContext);
  Paths paths;
  paths.division = object.required("division", decodeText, pathsContext);
  paths.divisionId = object.required("divisionId", decodeText, pathsContext);
  paths.process = object.required("process", decodeBool, pathsContext);
  paths.model = object.required("model", decodeString, pathsContext);
  paths.images = object.required("images", decodeStringList, pathsContext);
  // The normalisation keys, like logFile and normStats below, may be left out; the optional then
  // stays empty and no path is made up here.
  paths.normRules = object.optional("normRules", decodeString);
  paths.normTable = object.optional("normTable", decodeString);
  paths.standoff = object.required("standoff", decodeStringList, pathsContext);
  paths.output = object.required("output", decodeString, pathsContext);
  paths.logFile = object.optional("logFile", decodeString);
  paths.normStats = object.optional("normStats", decodeString);
  return paths;
}

// Defaults act on two levels. Without a "settings" key the whole of defaultSettings is taken; with
// one, decodeSettings fills the gaps key by key. A file that gives only "logLevel" thus still has
// setComparePairwise true.
RunConfigs decodeRunConfigs(const JsonCursor& cursor) {
  const JsonObjectCursor object = cursor.asObject("RunConfigs");
  RunConfigs configs;
  configs.settings = object.optionalOr("settings", decodeSettings, defaultSettings);
  configs.repoRoot = object.required("repoRoot", decodeString);
  // The list itself must be present, and arrayOf runs decodePaths on its elements, so one bad
  // division refuses the whole file.
  configs.relPaths = object.required(
      "relPaths", [](const JsonCursor& list) { return list.arrayOf(decodePaths); });
  return configs;
}

Result<RunConfigs> readRunConfigs(const std::string& path) {
  return readFromYaml(path, decodeRunConfigs);
}

// The labels are the struct's field names and not the keys of the file, so this text cannot be fed
// back to decodeSettings.
void showsPrec(std::string& out, int prec, const Settings& s) {
  RecordForm(out, prec, "Settings")
      .field("setDevMode", s.setDevMode)
      .field("setLogLevel", s.setLogLevel)
      .field("setCollateX", s.setCollateX)
      .field("setEmbedMilestones", s.setEmbedMilestones)
      .field("setCustomAlphabets", s.setCustomAlphabets)
      .field("setComparePairwise", s.setComparePairwise)
      .field("setApplyCorrection", s.setApplyCorrection)
      .field("setNormaliseImages", s.setNormaliseImages)
      .field("setIncludeStandoff", s.setIncludeStandoff);
}

void showsPrec(std::string& out, int prec, const Paths& p) {
  RecordForm(out, prec, "Paths")
      .field("division", p.division)
      .field("divisionId", p.divisionId)
      .field("process", p.process)
      .field("model", p.model)
      .field("images", p.images)
      .field("normRules", p.normRules)
      .field("normTable", p.normTable)
      .field("standoff", p.standoff)
      .field("output", p.output)
      .field("logFile", p.logFile)
      .field("normStats", p.normStats);
}

void showsPrec(std::string& out, int prec, const RunConfigs& c) {
  RecordForm(out, prec, "RunConfigs")
      .field("settings", c.settings)
      .field("repoRoot", c.repoRoot)
      .field("relPaths", c.relPaths);
}

// These wrappers keep Show.h out of Configs.h: callers get the text without including the
// templates behind it.
std::string showSettings(const Settings& settings) { return show(settings); }
std::string showPaths(const Paths& paths) { return show(paths); }
std::string showRunConfigs(const RunConfigs& configs) { return show(configs); }

}  // namespace fendo::utils
