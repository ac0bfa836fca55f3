// Run parameters: building, command-line overrides and text forms.
#include "utils/Parameters.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <system_error>
#include <unordered_set>

#include "utils/IO.h"
#include "utils/InternalError.h"
#include "utils/Show.h"
#include "utils/Text.h"
#include "utils/Utils.h"

namespace fendo::utils {

namespace {

/// The items in apostrophes, joined with ", ".
std::string quotedList(const std::vector<std::string>& items) {
  // The items are joined as they are, with nothing escaped: A.xml and B.xml give 'A.xml', 'B.xml',
  // and an empty list gives an empty text.
  std::vector<std::string> quoted;
  quoted.reserve(items.size());
  for (const std::string& item : items) quoted.push_back("'" + item + "'");
  return commaSeparated(quoted);
}

// Cuts behind the last slash: "/repo/img/A.xml" gives "A.xml", a path without a slash comes back
// whole, and one that ends in a slash gives an empty name. The result is a view into `path`, so
// the caller's string must outlive it.
std::string_view fileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// What one option does to one record; options that set nothing are ignored.
struct ApplyOption {
  // The record is changed in place. What an option does can therefore depend on what earlier
  // options left in it.
  Params& p;

  // std::visit picks the overload by the alternative that the option holds, so an option type
  // added to the variant needs an overload here too.
  void operator()(const OptDevMode& o) const { p.developmentMode = o.on; }
  void operator()(const OptCollateX& o) const { p.collateX = o.algorithm; }
  void operator()(const OptDivIds& o) const {
    if (o.ids.empty()) return;
    // Overrides the configured flag both ways: a listed division is processed even if the
    // configuration switches it off, and an unlisted one is skipped. Each non-empty list decides
    // afresh, so of two such options the later one wins.
    p.processFlag = std::ranges::find(o.ids, p.divisionIdentifier) != o.ids.end();
  }
  void operator()(const OptWitIds& o) const {
    if (o.ids.empty()) return;
    // Matched against the file name only: a text that occurs in the
    // repository root would otherwise select every image.
    std::erase_if(p.imagePaths, [&](const std::string& path) {
      const std::string_view name = fileName(path);
      // An image stays if at least one text occurs in its name: the texts A and B keep A1.xml and
      // B2.xml and drop C.xml. A further option of this kind filters what the first one left, so A
      // followed by 1 keeps only A1.xml. The list may end up empty, which witnessSelectionWarning
      // reports.
      return std::ranges::none_of(
          o.ids, [&](const std::string& id) { return name.find(id) != std::string_view::npos; });
    });
  }
  void operator()(const OptModel& o) const { p.useImageAsModel = o.witId; }
  void operator()(const OptMilestones& o) const {
    // An empty list of tags keeps the configured milestones instead of clearing them.
    if (!o.tags.empty()) p.embedMilestones = o.tags;
  }
  void operator()(const OptNormalise& o) const { p.normaliseImages = o.on; }
  // Only the configuration file supplies a statistics path; --stats keeps it.
  void operator()(const OptNormStats& o) const {
    // Switching statistics on changes nothing here: a division without a configured path still has
    // none.
    if (!o.on) p.normStatsPath.reset();
  }
  void operator()(const OptCorrect& o) const { p.applyCorrection = o.on; }
  void operator()(const OptCollate& o) const { p.runCollation = o.on; }
  void operator()(const OptStandoff& o) const { p.includeStandoff = o.on; }
  void operator()(const OptPairings& o) const { p.comparePairwise = o.on; }
  void operator()(const OptOutPath& o) const { p.outputPath = o.path; }
  void operator()(const OptLogPath& o) const { p.logFilePath = o.path; }
  void operator()(const OptLogLevel& o) const { p.logLevel = o.level(); }
  // The last three alternatives change no field of a record. Their empty overloads are there
  // because std::visit must be able to call one for whatever an option holds.
  void operator()(const OptVersion&) const {}
  void operator()(const OptHelp&) const {}
  void operator()(const OptConfigFile&) const {}
};

}  // namespace

// The entries point at the strings inside `params`, also inside its vectors and optionals. The
// record must outlive the list, and changing its paths meanwhile can leave the pointers dangling.
// Inputs come before outputs, and an optional path that is not set gets no entry.
std::vector<ParamsFile> paramsFiles(const Params& params) {
  std::vector<ParamsFile> files = {{"model", &params.modelPath, true}};
  for (const std::string& path : params.imagePaths) files.push_back({"image", &path, true});
  if (params.normRulesPath) files.push_back({"normRules", &*params.normRulesPath, true});
  if (params.normTablePath) files.push_back({"normTable", &*params.normTablePath, true});
  for (const std::string& path : params.standoffPaths) files.push_back({"standoff", &path, true});
  files.push_back({"output", &params.outputPath, false});
  if (params.logFilePath) files.push_back({"logFile", &*params.logFilePath, false});
  if (params.normStatsPath) files.push_back({"normStats", &*params.normStatsPath, false});
  return files;
}

std::string describeParamsFile(const ParamsFile& file) {
  if (file.role == configurationRole) return "configuration file '" + *file.path + "'";
  // Gives, for example, "model input '/repo/m.xml'" for a file that is read and "logFile path
  // '/repo/d1.log'" for one that is written.
  return std::string(file.role) + (file.isInput ? " input '" : " path '") + *file.path + "'";
}

std::string describeGuardedFile(const GuardedFile& guarded) {
  std::string text = describeParamsFile(guarded.file);
  // An entry without a division, such as those that guardOwnFiles makes, is described by its role
  // and path alone.
  if (guarded.division != nullptr) text += " of division " + *guarded.division;
  return text;
}

// Compares the same position in both lists, which works because applyRuntimeArgs keeps the number
// and order of the records. A `d` beyond either list makes at() throw.
std::optional<std::string> witnessSelectionWarning(const RunParams& run, std::size_t d) {
  const std::vector<std::string>& configured = run.configured.at(d).imagePaths;
  const Params& division = run.divisions.at(d);
  // Warns only if --wit itself emptied the list: the division is to be processed, texts were
  // given, images were configured and none is left.
  if (!division.processFlag || run.witnessTexts.empty() || configured.empty() ||
      !division.imagePaths.empty()) {
    return std::nullopt;
  }
  // The options as they are written on a command line.
  std::string options;
  for (const std::vector<std::string>& texts : run.witnessTexts) {
    // One option is written per inner list: {A, B} and {C} become "--wit=A,B --wit=C".
    options += options.empty() ? "--wit=" : " --wit=";
    for (std::size_t i = 0; i < texts.size(); ++i) options += (i == 0 ? "" : ",") + texts[i];
  }
  return options + " selects none of the witness files of division " +
         division.divisionIdentifier + ": " + quotedList(configured) +
         ". The texts of --wit are looked for in the file names, and letter case counts.";
}

// The guard keeps copies of the entries, but their paths are still pointers, so the strings they
// point at must live as long as the guard does.
FileGuard guardFiles(std::vector<GuardedFile> files) {
  struct Guarded {
    std::vector<GuardedFile> files;
    FileIndex index;
  };
  // Held through a shared pointer so that copies of the returned guard share one list and one
  // index.
  auto guarded = std::make_shared<Guarded>(Guarded{std::move(files), {}});
  // Added in list order, because the positions that the index gives back are used as subscripts
  // into `files`.
  for (const GuardedFile& file : guarded->files) guarded->index.add(*file.file.path);
  return [guarded](const std::string& path) -> std::optional<GuardedFile> {
    const std::vector<std::size_t> positions = guarded->index.find(path);
    if (positions.empty()) return std::nullopt;
    // Several entries may match the same path; the guard answers with the first position found.
    return guarded->files[positions.front()];
  };
}

// The guard refers to the paths inside `params`, so that record must stay alive and unchanged
// while the guard is in use.
FileGuard guardOwnFiles(const Params& params) {
  std::vector<GuardedFile> files;
  for (const ParamsFile& file : paramsFiles(params)) files.push_back({file});
  return guardFiles(std::move(files));
}

// An absolute root is taken as it is, and an empty one means the working directory. Otherwise the
// two are joined with a single slash: "/" and "repo" give "/repo", "/home/u" and "../x" give
// "/home/u/../x". Dots are not resolved here.
std::string repositoryRoot(const std::string& workingDir, const std::string& repoRoot) {
  if (repoRoot.starts_with('/')) return repoRoot;
  if (repoRoot.empty()) return workingDir;
  if (workingDir.ends_with('/')) return workingDir + repoRoot;
  return workingDir + "/" + repoRoot;
}

Params mkParams(const Settings& settings, const Paths& paths, const std::string& root) {
  const auto resolve = [&](const std::string& path) { return absoluteFrom(root, path); };
  const auto resolveAll = [&](const std::vector<std::string>& list) {
    std::vector<std::string> resolved;
    resolved.reserve(list.size());
    for (const std::string& path : list) resolved.push_back(resolve(path));
    return resolved;
  };
  // A path that is not configured stays absent rather than turning into the root folder.
  const auto resolveOptional = [&](const std::optional<std::string>& path) {
    return path ? std::optional(resolve(*path)) : std::nullopt;
  };
  // Designated initialisers must follow the order in which the struct declares its members.
  // `runCollation` and `useImageAsModel` get fixed starting values here, as neither is taken from
  // the settings or paths; the command line may change them afterwards.
  return Params{
      .divisionName = paths.division,
      .divisionIdentifier = paths.divisionId,
      .processFlag = paths.process,
      .developmentMode = settings.setDevMode,
      .logLevel = settings.setLogLevel,
      .collateX = settings.setCollateX,
      .embedMilestones = settings.setEmbedMilestones,
      .customAlphabets = settings.setCustomAlphabets,
      .comparePairwise = settings.setComparePairwise,
      .normaliseImages = settings.setNormaliseImages,
      .applyCorrection = settings.setApplyCorrection,
      .runCollation = true,
      .includeStandoff = settings.setIncludeStandoff,
      .modelPath = resolve(paths.model),
      .imagePaths = resolveAll(paths.images),
      .useImageAsModel = std::nullopt,
      .normRulesPath = resolveOptional(paths.normRules),
      .normTablePath = resolveOptional(paths.normTable),
      .standoffPaths = resolveAll(paths.standoff),
      .outputPath = resolve(paths.output),
      .logFilePath = resolveOptional(paths.logFile),
      .normStatsPath = resolveOptional(paths.normStats),
  };
}

// Takes the records by value, so the caller's list keeps its configured values.
// witnessSelectionWarning and unknownDivisionProblem rely on that list being unfiltered.
std::vector<Params> applyRuntimeArgs(const std::vector<FendoOption>& options,
                                     std::vector<Params> params) {
  for (Params& record : params) {
    // Options apply in the order given, so where two set the same field outright, the later one
    // wins.
    for (const FendoOption& option : options) std::visit(ApplyOption{record}, option);
  }
  return params;
}

namespace {

constexpr std::string_view failureHeading = "ERROR processing configs and runtime arguments\n";

std::string workingDirectory() {
  // The error code overload reports failure without throwing, so that it can be turned into an
  // InternalError.
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) throw InternalError("cannot determine the working directory: " + error.message());
  return cwd.string();
}

void createDirectories(const std::string& dir) {
  std::error_code error;
  // A directory that exists already is no error; missing parents are created as well.
  std::filesystem::create_directories(dir, error);
  if (error) throw InternalError("cannot create directory " + dir + ": " + error.message());
}

/// --out-path and --log-path name one file for all divisions: with several
/// divisions processed each would overwrite the one before.
std::optional<std::string> sharedFileProblem(const std::vector<FendoOption>& options,
                                             const std::vector<Params>& params) {
  std::vector<std::string> names;
  for (const FendoOption& option : options) {
    const char* name = std::holds_alternative<OptOutPath>(option)   ? "--out-path"
                       : std::holds_alternative<OptLogPath>(option) ? "--log-path"
                                                                    : nullptr;
    // Each name is kept once, so there are at most two, in the order of first use. The message
    // below counts on that when it reads names[0] and names[1].
    if (name && std::ranges::find(names, name) == names.end()) names.emplace_back(name);
  }
  // Counts the flags after the overrides, so `params` must be the records that applyRuntimeArgs
  // returned: three configured divisions with one selected by --div count as 1 and pass.
  const auto processed = std::ranges::count_if(params, &Params::processFlag);
  if (names.empty() || processed < 2) return std::nullopt;
  std::string text = names.size() == 1 ? "Option " + names[0] + " names"
                                       : "Options " + names[0] + " and " + names[1] + " name";
  return text + " one file for every division, but " + std::to_string(processed) +
         " divisions are to be processed; select one of them with --div";
}

/// A --div identifier that names no division selects nothing: the run would
/// skip every division and end as a success.
std::optional<std::string> unknownDivisionProblem(const std::vector<FendoOption>& options,
                                                  const std::vector<Params>& configured) {
  // The views point into `configured`, which outlives the set.
  std::unordered_set<std::string_view> known;
  for (const Params& params : configured) known.insert(params.divisionIdentifier);
  std::vector<std::string> unknown;
  for (const FendoOption& option : options) {
    const auto* div = std::get_if<OptDivIds>(&option);
    if (div == nullptr) continue;
    for (const std::string& id : div->ids) {
      // An identifier that is given twice is reported once.
      if (!known.contains(id) && std::ranges::find(unknown, id) == unknown.end()) {
        unknown.push_back(id);
      }
    }
  }
  if (unknown.empty()) return std::nullopt;
  const std::string text = (unknown.size() == 1 ? "No division with identifier "
                                                 : "No divisions with identifiers ") +
                           quotedList(unknown) + " in the configuration file.";
  if (configured.empty()) return text + " The configuration file configures no division.";
  // Each identifier once, in the order of the file.
  std::vector<std::string> ids;
  for (const Params& params : configured) {
    // erase gives 1 the first time an identifier is met and 0 for a repeat, which drops duplicates
    // while keeping the file's order. The set is used up by this, so it cannot serve for lookups
    // afterwards.
    if (known.erase(params.divisionIdentifier) > 0) ids.push_back(params.divisionIdentifier);
  }
  return text + " The configured divisions are: " + commaSeparated(ids) + ".";
}

}  // namespace

// Bad arguments and bad configurations come back as a failure that starts with the common heading,
// while an unknown working directory or a directory that cannot be created throws InternalError.
// The arguments are parsed first because they may name the configuration file.
Result<RunParams> processParamsAndRuntimeArgs(std::span<const std::string> args,
                                              std::ostream& out) {
  using R = Result<RunParams>;
  out << "Process runtime args ...\n";
  const Result<std::vector<FendoOption>> parsed = processRuntimeArgs(args);
  // Determined before the parse result is looked at, so a failure here throws even when the
  // arguments are bad too.
  const std::string cwd = workingDirectory();
  if (!parsed) return R::failure(std::string(failureHeading) + parsed.error());
  const std::vector<FendoOption>& options = parsed.value();

  out << "Read configs ...\n";
  const std::string configPath = findConfigFile(options).value_or("../Configs.yaml");
  Result<RunConfigs> configs = readRunConfigs(configPath);
  if (!configs) {
    return R::failure(std::string(failureHeading) + "Could not read configs from " +
                      showText(configPath) + "\n" + configs.error());
  }

  out << "Validate configs ...\n";
  const std::string root = repositoryRoot(cwd, configs.value().repoRoot);
  RunParams run{.configPath = configPath, .configured = {}, .divisions = {}};
  run.configured.reserve(configs.value().relPaths.size());
  for (const Paths& paths : configs.value().relPaths) {
    run.configured.push_back(mkParams(configs.value().settings, paths, root));
  }
  // `run.configured` is copied into the call and stays as the file had it; only the copy gets the
  // overrides.
  run.divisions = applyRuntimeArgs(options, run.configured);
  for (const FendoOption& option : options) {
    // Kept one list per option, as given, so that the warning can write them out again.
    if (const auto* wit = std::get_if<OptWitIds>(&option)) run.witnessTexts.push_back(wit->ids);
  }
  // Looks at the configured identifiers, whereas the next check needs the overridden flags. Both
  // come before any directory is made, so a refused run leaves no new folders behind.
  if (auto problem = unknownDivisionProblem(options, run.configured)) {
    return R::failure(std::string(failureHeading) + *problem);
  }
  if (auto problem = sharedFileProblem(options, run.divisions)) {
    return R::failure(std::string(failureHeading) + *problem);
  }
  // Skipped divisions get theirs too: the layout does not depend on the
  // selection. Each directory is made once, however many divisions share it.
  std::unordered_set<std::string> made;
  for (const Params& record : run.divisions) {
    std::string directory = directoryPart(record.outputPath);
    // insert tells whether the directory is new to the set, so five divisions that write to one
    // folder lead to a single call.
    if (made.insert(directory).second) createDirectories(directory);
  }
  return R::success(std::move(run));
}

namespace {

// Field values in their text forms, each at precedence 0 as inside a record.
template <typename T>
void appendField(std::string& out, std::string_view label, const T& value) {
  // The label carries its own line break where one is wanted, so nothing is put between fields
  // here.
  out += label;
  showsPrec(out, 0, value);
}

}  // namespace

// Each line break stands before its label, so the text ends without one. `processFlag` and
// `runCollation` are not shown; showsPrec writes them.
std::string prettyParams(const Params& p) {
  std::string out = "===== Settings =====";
  appendField(out, "\ndivisionId: ", p.divisionIdentifier);
  appendField(out, "\ndivision: ", p.divisionName);
  appendField(out, "\nlogLevel: ", p.logLevel);
  appendField(out, "\ncollateX: ", p.collateX);
  // The label's spelling is part of the log format.
  appendField(out, "\nuseImageASModel: ", p.useImageAsModel);
  appendField(out, "\nembedMilestones: ", p.embedMilestones);
  appendField(out, "\ncustomAlphabets: ", p.customAlphabets);
  appendField(out, "\nnormaliseImages: ", p.normaliseImages);
  appendField(out, "\napplyCorrection: ", p.applyCorrection);
  appendField(out, "\nincludeStandoff: ", p.includeStandoff);
  appendField(out, "\ncomparePairwise: ", p.comparePairwise);
  appendField(out, "\ndevelopmentMode: ", p.developmentMode);
  out += "\n===== Paths =====\n----- Input -----";
  appendField(out, "\nmodel: ", p.modelPath);
  // An empty list still takes its (empty) line.
  const auto appendLines = [&](std::string_view label, const std::vector<std::string>& paths) {
    // Breaks the line once before the list and once between items, which is why these labels have
    // no break of their own. Two images take two lines, each with its label; none leaves a blank
    // line.
    out += '\n';
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (i > 0) out += '\n';
      appendField(out, label, paths[i]);
    }
  };
  appendLines("image: ", p.imagePaths);
  appendLines("standoff: ", p.standoffPaths);
  appendField(out, "\nnormRules: ", p.normRulesPath);
  appendField(out, "\nnormTable: ", p.normTablePath);
  out += "\n----- Output -----";
  appendField(out, "\noutput: ", p.outputPath);
  appendField(out, "\nlogFile: ", p.logFilePath);
  appendField(out, "\nnormStats: ", p.normStatsPath);
  return out;
}

// Writes the fields in the order in which mkParams sets them, including those that prettyParams
// leaves out. A field added to the record has to be added here by hand to appear in the text.
void showsPrec(std::string& out, int prec, const Params& p) {
  RecordForm(out, prec, "Params")
      .field("divisionName", p.divisionName)
      .field("divisionIdentifier", p.divisionIdentifier)
      .field("processFlag", p.processFlag)
      .field("developmentMode", p.developmentMode)
      .field("logLevel", p.logLevel)
      .field("collateX", p.collateX)
      .field("embedMilestones", p.embedMilestones)
      .field("customAlphabets", p.customAlphabets)
      .field("comparePairwise", p.comparePairwise)
      .field("normaliseImages", p.normaliseImages)
      .field("applyCorrection", p.applyCorrection)
      .field("runCollation", p.runCollation)
      .field("includeStandoff", p.includeStandoff)
      .field("modelPath", p.modelPath)
      .field("imagePaths", p.imagePaths)
      .field("useImageAsModel", p.useImageAsModel)
      .field("normRulesPath", p.normRulesPath)
      .field("normTablePath", p.normTablePath)
      .field("standoffPaths", p.standoffPaths)
      .field("outputPath", p.outputPath)
      .field("logFilePath", p.logFilePath)
      .field("normStatsPath", p.normStatsPath);
}

// `precedence` concerns the record alone; `following` is appended unchanged, so the caller can
// continue a longer text.
std::string paramsToTextPrec(int precedence, const Params& p, std::string_view following) {
  std::string out;
  showsPrec(out, precedence, p);
  out += following;
  return out;
}

std::string paramsToText(const Params& params) { return paramsToTextPrec(0, params, {}); }

// The list form comes from show, and `following` is appended to it unchanged, as in
// paramsToTextPrec.
std::string paramsListToText(const std::vector<Params>& params, std::string_view following) {
  std::string out = show(params);
  out += following;
  return out;
}

}  // namespace fendo::utils
