// The configuration file's records and their readers.
#include "utils/Configs.h"

#include "utils/Yaml.h"
#include "utils/Show.h"

namespace fendo::utils {

namespace {

// Their names stand in the messages, so they are part of the file format.
constexpr std::string_view pathsContext = "Fendo.Utils.Configs.Paths(Paths)";

}  // namespace

Settings decodeSettings(const JsonCursor& cursor) {
  const JsonObjectCursor object = cursor.asObject("Settings");
  const Settings& d = defaultSettings;
  Settings settings;
  settings.setDevMode = object.optionalOr("developmentMode", decodeBool, d.setDevMode);
  settings.setLogLevel = object.optionalOr("logLevel", parseLogLevelJson, d.setLogLevel);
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

Paths decodePaths(const JsonCursor& cursor) {
  const JsonObjectCursor object = cursor.asObject(pathsContext);
  Paths paths;
  paths.division = object.required("division", decodeText, pathsContext);
  paths.divisionId = object.required("divisionId", decodeText, pathsContext);
  paths.process = object.required("process", decodeBool, pathsContext);
  paths.model = object.required("model", decodeString, pathsContext);
  paths.images = object.required("images", decodeStringList, pathsContext);
  paths.normRules = object.optional("normRules", decodeString);
  paths.normTable = object.optional("normTable", decodeString);
  paths.standoff = object.required("standoff", decodeStringList, pathsContext);
  paths.output = object.required("output", decodeString, pathsContext);
  paths.logFile = object.optional("logFile", decodeString);
  paths.normStats = object.optional("normStats", decodeString);
  return paths;
}

RunConfigs decodeRunConfigs(const JsonCursor& cursor) {
  const JsonObjectCursor object = cursor.asObject("RunConfigs");
  RunConfigs configs;
  configs.settings = object.optionalOr("settings", decodeSettings, defaultSettings);
  configs.repoRoot = object.required("repoRoot", decodeString);
  configs.relPaths = object.required(
      "relPaths", [](const JsonCursor& list) { return list.arrayOf(decodePaths); });
  return configs;
}

Result<RunConfigs> readRunConfigs(const std::string& path) {
  return readFromYaml(path, decodeRunConfigs);
}

std::string showSettings(const Settings& s) {
  std::string out = "Settings {setDevMode = ";
  showsPrec(out, 0, s.setDevMode);
  out += ", setLogLevel = ";
  out += logLevelName(s.setLogLevel);
  out += ", setCollateX = ";
  showsPrec(out, 0, s.setCollateX);
  out += ", setEmbedMilestones = ";
  showsPrec(out, 0, s.setEmbedMilestones);
  out += ", setCustomAlphabets = " + types::showCustomAlphabet(s.setCustomAlphabets);
  out += ", setComparePairwise = ";
  showsPrec(out, 0, s.setComparePairwise);
  out += ", setApplyCorrection = ";
  showsPrec(out, 0, s.setApplyCorrection);
  out += ", setNormaliseImages = ";
  showsPrec(out, 0, s.setNormaliseImages);
  out += ", setIncludeStandoff = ";
  showsPrec(out, 0, s.setIncludeStandoff);
  return out + "}";
}

std::string showPaths(const Paths& p) {
  std::string out = "Paths {division = ";
  showsPrec(out, 0, p.division);
  out += ", divisionId = ";
  showsPrec(out, 0, p.divisionId);
  out += ", process = ";
  showsPrec(out, 0, p.process);
  out += ", model = ";
  showsPrec(out, 0, p.model);
  out += ", images = ";
  showsPrec(out, 0, p.images);
  out += ", normRules = ";
  showsPrec(out, 0, p.normRules);
  out += ", normTable = ";
  showsPrec(out, 0, p.normTable);
  out += ", standoff = ";
  showsPrec(out, 0, p.standoff);
  out += ", output = ";
  showsPrec(out, 0, p.output);
  out += ", logFile = ";
  showsPrec(out, 0, p.logFile);
  out += ", normStats = ";
  showsPrec(out, 0, p.normStats);
  return out + "}";
}

std::string showRunConfigs(const RunConfigs& c) {
  std::string out = "RunConfigs {settings = " + showSettings(c.settings) + ", repoRoot = ";
  showsPrec(out, 0, c.repoRoot);
  out += ", relPaths = [";
  for (std::size_t i = 0; i < c.relPaths.size(); ++i) {
    if (i > 0) out += ',';
    out += showPaths(c.relPaths[i]);
  }
  return out + "]}";
}

}  // namespace fendo::utils
