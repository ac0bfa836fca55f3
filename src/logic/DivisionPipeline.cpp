// The pipeline of one division, stage by stage.
#include "logic/DivisionPipeline.h"

#include "input/NestedImage.h"
#include "input/NestedModel.h"
#include "input/Parse.h"
#include "input/ParseOptions.h"
#include "logic/CollateXAdapter.h"
#include "logic/Compare.h"
#include "logic/EditionXml.h"
#include "logic/Prepare.h"
#include "logic/StandoffValidation.h"
#include "logic/Statistics.h"
#include "logic/SectionCollation.h"
#include "norms/NormCache.h"
#include "norms/NormReport.h"
#include "norms/NormRules.h"
#include "norms/NormTable.h"
#include "norms/Normalise.h"
#include "types/StandoffFile.h"
#include "utils/IO.h"
#include "utils/OutputFile.h"
#include "utils/Utils.h"

namespace fendo::logic {

namespace {

using utils::Failure;
using utils::Logger;
using utils::LogLevel;
using utils::Outcome;
using utils::Params;
using utils::Result;
using utils::StepChain;
using utils::Success;

// The fixed texts of the pipeline: context lines in front of a reader's
// message (the line of a file's read ends in the file's path), and step names
// of skip and outcome lines. Their wording is Fendo's own and exact, down to
// the missing blank in "'as model."
constexpr std::string_view errParseOptions = "ERROR processing parse options";
constexpr std::string_view errReadModel = "ERROR reading model file";
constexpr std::string_view errParseModel = "ERROR parsing model";
constexpr std::string_view errReadImage = "ERROR reading image file";
constexpr std::string_view errParseImage = "ERROR parsing image";
constexpr std::string_view errReadReferences = "ERROR reading norm references";
constexpr std::string_view errWriteStatistics = "ERROR writing norm statistics";
constexpr std::string_view errPrepare = "ERROR preparing collation input";
constexpr std::string_view errCollateX = "ERROR running CollateX";
constexpr std::string_view errReadStandoff = "ERROR reading standoff file";
constexpr std::string_view stepNormalisation = "normalisation";
constexpr std::string_view stepNoReferences = "validation of normalisations (no norm references)";
constexpr std::string_view stepCreateEdition = "create edition";
constexpr std::string_view stepPairwise = "pairwise comparison";
constexpr std::string_view stepStandoff = "standoff";
constexpr std::string_view stepStandoffValidation = "standoff validation";
constexpr std::string_view pairwiseFailed = "Error from createEdition during pairwise comparison";

// Stage 1: the banner and the parameter block head every division's log.
void logBannerAndParams(Logger& log, const Params& params) {
  for (const std::string& line : utils::fendoPreamble()) log.logStep(line);
  log.logLazy(LogLevel::Info, [&] { return utils::prettyParams(params); });
}

// One image parsed: a list of it, whose parsing notices (text left out) are
// logged and count as warnings; an image that fails is left out with a warning.
Outcome<std::vector<ParsedImage>> parseImage(Logger& log, const input::ParseOptions& options,
                                             const input::NestedImage<std::string>& image) {
  Result<input::ParsedNestedImage> parsed = input::parseNestedImage(options, image);
  if (!parsed) return utils::skipLeftAndLog(log, errParseImage, Result<ParsedImage>::failure(parsed.error()));
  input::ParsedNestedImage& value = parsed.value();
  std::vector<ParsedImage> images;
  images.push_back(std::move(value.image));
  if (value.notices.empty()) return Success{std::move(images)};
  for (const std::string& notice : value.notices) log.logWarn(notice);
  return utils::Warning<std::vector<ParsedImage>>{std::move(value.notices), std::move(images)};
}

// A value read from a file, beside the file's path.
template <class T>
struct FromFile {
  const std::string* path;
  T value;
};

// The values of a list of none or one, each beside `path`.
template <class T>
std::vector<FromFile<T>> fromFile(const std::string& path, std::vector<T>&& values) {
  std::vector<FromFile<T>> out;
  out.reserve(values.size());
  for (T& value : values) out.push_back({&path, std::move(value)});
  return out;
}

// The witness images of a division, and beside each the file it was read from.
struct WitnessImages {
  std::vector<ParsedImage> images;
  std::vector<std::string> files;
};

// Stage 4: every image file is read, then every image read is parsed; a file
// that fails either is left out with a warning, as is a selection of
// witnesses that left none. The images keep their files, which the
// preparation's messages name.
Outcome<WitnessImages> readImages(Logger& log, const Params& params, const input::ParseOptions& options,
                                  const std::optional<std::string>& witnessSelection) {
  using Nested = FromFile<input::NestedImage<std::string>>;
  StepChain chain;
  if (witnessSelection) {
    log.logWarn(*witnessSelection);
    (void)chain.take(Outcome<utils::Unit>(utils::Warning<utils::Unit>{{*witnessSelection}, utils::unit}));
  }
  auto nested = chain.take(concatOutcome(
      collectOutcomes(log, params.imagePaths, [](Logger& l, const std::string& path) {
        return utils::skipLeftAndLog(l, utils::FileContext{errReadImage, path}, input::readNestedImage(path))
            .map([&path](std::vector<input::NestedImage<std::string>>&& read) {
              return fromFile(path, std::move(read));
            });
      })));
  if (!nested) return std::move(chain).failure();
  auto images = chain.take(concatOutcome(collectOutcomes(log, *nested, [&options](Logger& l, const Nested& image) {
    return parseImage(l, options, image.value).map([&image](std::vector<ParsedImage>&& parsed) {
      return fromFile(*image.path, std::move(parsed));
    });
  })));
  if (!images) return std::move(chain).failure();
  WitnessImages out;
  out.images.reserve(images->size());
  out.files.reserve(images->size());
  for (FromFile<ParsedImage>& image : *images) {
    out.images.push_back(std::move(image.value));
    out.files.push_back(*image.path);
  }
  return std::move(chain).finish(std::move(out));
}

// The characters of which the division's words are made, for the rules'
// check of entries that no word can meet.
norms::WordAlphabet wordAlphabet(const Params& params) {
  const std::optional<std::string>& runningText = params.customAlphabets.runningText;
  if (!runningText) return {};
  return {input::cleanAlphabet(*runningText)};
}

// Stage 5: references (a failed read fails the division), rules, the model
// checked against the rules, every image normalised with one count map, the
// counts validated against the references, and the statistics file.
Outcome<std::vector<ParsedImage>> normaliseImages(Logger& log, const Params& params, norms::NormCache& cache,
                                                  utils::HeldFifos& fifos, const ParsedModel& model,
                                                  std::vector<ParsedImage> images) {
  if (!params.normaliseImages) {
    log.logSkip(stepNormalisation);
    return Success{std::move(images)};
  }
  StepChain chain;
  norms::NormCache::SharedTable references = std::make_shared<const norms::NormTable>();
  if (params.normTablePath) {
    auto read = chain.take(
        utils::failLeftAndLog(log, utils::FileContext{errReadReferences, *params.normTablePath},
                              cache.readReferences(log, *params.normTablePath)));
    if (!read) return std::move(chain).failure();
    references = std::move(*read);
  }
  norms::NormCache::SharedRules rules = std::make_shared<const norms::NormRules>();
  if (params.normRulesPath) {
    rules = chain.takeInfallible(cache.readRules(log, *params.normRulesPath, wordAlphabet(params)),
                                 "readNormRulesFromJson");
  }
  // One preparation of the rules serves the model and every witness, and
  // what the rules make of a form is worked out once for all of them and for
  // the divisions after this one with the same rules.
  norms::PreparedRules& prepared = cache.prepared(std::move(rules));
  if (!chain.take(norms::validateEdition(log, prepared, model))) return std::move(chain).failure();

  norms::NormTally tally(prepared);
  for (ParsedImage& image : images) {
    auto normalised = chain.take(norms::normaliseTranscription(log, tally, std::move(image)));
    if (!normalised) return std::move(chain).failure();
    image = std::move(*normalised);
  }
  // The witnesses of a result are read only by the validation.
  const norms::NormResults results = references->empty() ? tally.results() : tally.resultsWithWitnesses();
  if (references->empty()) {
    log.logSkip(stepNoReferences);
  } else {
    (void)chain.takeInfallible(
        norms::validateNormalisation(log, params.divisionIdentifier, params.divisionName, *references, results),
        "validateNormalisation");
  }
  if (params.normStatsPath) {
    Outcome<utils::Unit> written = norms::writeNormStatsMd(*params.normStatsPath, *references, results.counted, fifos);
    for (const std::string& error : written.errors()) {
      utils::logReadError(log, LogLevel::Fail, errWriteStatistics, error);
    }
    if (!chain.take(std::move(written))) return std::move(chain).failure();
  }
  return std::move(chain).finish(std::move(images));
}

// Stage 6: the model (or the witness that stands in for it, with the model
// as the witness "Edition") and the witnesses become the collation input.
Result<PreparedCollInput> chooseModelAndPrepare(Logger& log, const Params& params, ParsedModel model,
                                                WitnessImages witnessImages) {
  using R = Result<PreparedCollInput>;
  std::vector<ParsedImage>& images = witnessImages.images;
  std::vector<std::string>& files = witnessImages.files;
  if (!params.runCollation) {
    images.clear();
    files.clear();
  }
  // The outside tool is handed every witness of a unit at once.
  const WitnessTexts texts = params.collateX ? WitnessTexts::Lists : WitnessTexts::Packed;
  if (!params.useImageAsModel) return prepareCollInput(std::move(model), std::move(images), texts, files);

  const std::string& witness = *params.useImageAsModel;
  std::vector<ParsedImage> matches;
  std::vector<ParsedImage> others;
  // The former model's text stands first, from the model file.
  std::vector<std::string> witnessFiles{params.modelPath};
  for (std::size_t i = 0; i < images.size(); ++i) {
    const bool match = images[i].trWitnessId == witness;
    (match ? matches : others).push_back(std::move(images[i]));
    if (!match) witnessFiles.push_back(std::move(files[i]));
  }
  if (matches.empty()) return R::failure("No image found with witnessId '" + witness + "' to use as model.");
  if (matches.size() > 1) {
    return R::failure("Non-unique witnessId '" + witness + "'. Found " + std::to_string(matches.size()) +
                      " matches.");
  }
  log.logLazy(LogLevel::Info, [&] { return "Using image with witnessId '" + witness + "' as model."; });
  auto inverted = invert(std::move(model), std::move(matches.front()));
  if (!inverted) return R::failure("Cannot use image with witnessId '" + witness + "'as model.\n" + inverted.error());
  auto [newModel, edition] = std::move(inverted).value();
  std::vector<ParsedImage> witnesses;
  witnesses.reserve(others.size() + 1);
  witnesses.push_back(std::move(edition));
  for (ParsedImage& image : others) witnesses.push_back(std::move(image));
  return prepareCollInput(std::move(newModel), std::move(witnesses), texts, witnessFiles);
}

// What the preparation hands back beside the input (labelled groups left
// out, fragments that fit no unit, repeated identifiers) is logged and
// counts as a warning.
Outcome<DeepCollInput> prepareInput(Logger& log, const Params& params, ParsedModel model, WitnessImages images) {
  StepChain chain;
  auto prepared = chain.take(utils::failLeftAndLog(
      log, errPrepare, chooseModelAndPrepare(log, params, std::move(model), std::move(images))));
  if (!prepared) return std::move(chain).failure();
  for (const std::string& notice : prepared->notices) log.logWarn(notice);
  DeepCollInput input = chain.takeInfallible(withNotices(std::move(*prepared)), "withNotices");
  return std::move(chain).finish(std::move(input));
}

// What stage 7 gives: the units' outputs and, when the pairwise comparison
// is asked for, its counts, one map per unit (none when a unit's comparison
// failed). Both ways of collating count while the units still hold their
// witnesses' texts, so stage 9 only logs.
struct CollatedUnits {
  std::vector<CollOutput> outputs;
  std::optional<std::vector<Comparisons>> pairwise;
};

// Stage 7 by the outside tool: all units run, the first error fails the
// division. The tool leaves the units whole; their witnesses are compared
// once every unit is collated. A unit's fragments, which the tool leaves
// out, warn before it runs.
Outcome<CollatedUnits> collateUnitsWithCollateX(Logger& log, const Params& params, const utils::FileGuard& guard,
                                                const DeepCollInput& input) {
  const std::vector<CollInput>& units = input.dciCollInputs;
  const CollateXAlgorithm algorithm = chooseCollateXAlgorithm(log, *params.collateX);
  const std::string directory = collateXDirectory(params.outputPath);
  utils::Messages leftOut;
  std::vector<Result<CollOutput>> results;
  results.reserve(units.size());
  for (const CollInput& unit : units) {
    if (auto notice = fragmentsLeftOutNotice(input.dciDivisionId, unit)) {
      log.logWarn(*notice);
      leftOut.push_back(std::move(*notice));
    }
    results.push_back(processWithCollateX(log, params.developmentMode, algorithm, directory, guard, unit));
  }
  Outcome<CollatedUnits> collated =
      utils::failLeftAndLog(log, errCollateX, firstErrorOrAll(std::move(results)))
          .map([&params, &units](std::vector<CollOutput>&& outputs) {
            return CollatedUnits{std::move(outputs), params.comparePairwise ? compareUnits(units) : std::nullopt};
          });
  if (leftOut.empty()) return collated;
  return utils::keepSecond(Outcome<utils::Unit>(utils::Warning<utils::Unit>{std::move(leftOut), utils::unit}),
                           std::move(collated));
}

// Stage 7 by the own aligner: every unit's outcome logged, all of them
// reported together. The units are used up: a unit's model moves into its
// output, and its witnesses' texts are made and freed one at a time, so the
// pairwise comparison counts a unit's witnesses from the texts that its
// collation prepared, before they go.
Outcome<CollatedUnits> collateUnitsWithOwnAligner(Logger& log, const Params& params, std::vector<CollInput> units) {
  std::optional<std::vector<Comparisons>> pairwise;
  if (params.comparePairwise) pairwise.emplace().reserve(units.size());
  Outcome<std::vector<CollOutput>> outputs =
      collectOutcomes(log, units, [&params, &pairwise](Logger& l, CollInput& unit) {
        // As compareUnits, no unit is compared after one that fails.
        const WitnessKeysVisitor compare = [&pairwise, &unit](std::span<const PreparedText> texts) {
          if (!pairwise) return;
          std::optional<Comparisons> counts = compareWitnesses(unit.ciImages, texts);
          if (counts) {
            pairwise->push_back(std::move(*counts));
          } else {
            pairwise.reset();
          }
        };
        Outcome<CollOutput> output = collateUnit(params.developmentMode, params.embedMilestones, std::move(unit),
                                                 params.comparePairwise ? &compare : nullptr);
        std::vector<Witness>().swap(unit.ciImages);
        return utils::logOutcomeOf(l, stepCreateEdition, std::move(output));
      });
  return std::move(outputs).map([&pairwise](std::vector<CollOutput>&& collated) {
    return CollatedUnits{std::move(collated), std::move(pairwise)};
  });
}

// Stage 9: the totals of the pairwise comparison that stage 7 counted
// logged; a failed comparison is a log line only.
void logPairwise(Logger& log, const Params& params, const std::optional<std::vector<Comparisons>>& counts) {
  if (!params.comparePairwise) {
    log.logSkip(stepPairwise);
    return;
  }
  if (!counts) {
    log.logWarn(pairwiseFailed);
    return;
  }
  logComparisons(log, sumComparisonCounts(*counts));
}

// Stage 10: every standoff file read (each unreadable one fails the
// division), then every list validated against the edition's anchors.
Outcome<Notes> readStandoffNotes(Logger& log, const Params& params, const std::vector<CollOutput>& outputs) {
  if (!params.includeStandoff || params.useImageAsModel) {
    log.logSkip(stepStandoff);
    return Success{Notes{}};
  }
  StepChain chain;
  auto lists = chain.take(collectOutcomes(log, params.standoffPaths, [](Logger& l, const std::string& path) {
    return utils::failLeftAndLog(l, utils::FileContext{errReadStandoff, path},
                                 types::readStandoff(path));
  }));
  if (!lists) return std::move(chain).failure();
  const AnchorIndex anchors = lists->empty() ? AnchorIndex() : editionAnchors(outputs, *lists);
  Notes validated = chain.takeInfallible(concatOutcome(collectOutcomes(log, *lists, [&anchors](Logger& l, const NoteList& list) {
    return utils::logOutcomeOf(l, stepStandoffValidation, validateStandoffRdList(anchors, list));
  })), "validateStandoffRdList");
  return std::move(chain).finish(std::move(validated));
}

}  // namespace

std::optional<std::vector<Comparisons>> compareUnits(const std::vector<CollInput>& units) {
  std::vector<Comparisons> counts;
  counts.reserve(units.size());
  for (const CollInput& unit : units) {
    std::optional<Comparisons> unitCounts = compareWitnesses(unit.ciImages);
    if (!unitCounts) return std::nullopt;
    counts.push_back(std::move(*unitCounts));
  }
  return counts;
}

Comparisons sumComparisonCounts(const std::vector<Comparisons>& maps) {
  Comparisons total;
  for (const Comparisons& counts : maps) addComparisons(total, counts);
  return total;
}

std::string collateXDirectory(std::string_view outputPath) {
  std::string directory = utils::directoryPart(outputPath);
  if (!directory.ends_with('/')) directory += '/';
  return directory + "collateX";
}

Outcome<TeiEdition> processDivision(Logger& log, const Params& params) {
  RunCache cache;
  return processDivision(log, params, utils::guardOwnFiles(params), cache);
}

Outcome<TeiEdition> processDivision(Logger& log, const Params& params, const utils::FileGuard& guard,
                                    RunCache& cache,
                                    const std::optional<std::string>& witnessSelection) {
  logBannerAndParams(log, params);
  StepChain chain;

  // Stages 2 and 3: the parse options, then the model; the options are made
  // before any file of the division is opened.
  const auto options = chain.take(utils::failLeftAndLog(
      log, errParseOptions,
      input::mkParseOptions(params.applyCorrection, params.normaliseImages,
                            params.customAlphabets.runningText, params.customAlphabets.punctuation)));
  if (!options) return std::move(chain).failure();
  auto nestedModel =
      chain.take(utils::failLeftAndLog(log, utils::FileContext{errReadModel, params.modelPath},
                                       input::readNestedModel(params.modelPath)));
  if (!nestedModel) return std::move(chain).failure();
  auto model = chain.take(utils::failLeftAndLog(log, errParseModel, input::parseNestedModel(*options, *nestedModel)));
  if (!model) return std::move(chain).failure();
  nestedModel.reset();
  if (auto mismatch = validateConfiguredDivisionId(params.divisionIdentifier, model->edDivisionId, params.modelPath)) {
    log.logWarn(*mismatch);
    (void)chain.take(Outcome<utils::Unit>(utils::Warning<utils::Unit>{{std::move(*mismatch)}, utils::unit}));
  }

  // Stages 4 to 6.
  // Images that cannot be read are left out with a warning, so reading
  // them fails only on a fault of Fendo's own; even then nothing runs on.
  auto images = chain.take(readImages(log, params, *options, witnessSelection));
  if (!images) return std::move(chain).failure();
  auto normalised =
      chain.take(normaliseImages(log, params, cache.norms, cache.fifos, *model, std::move(images->images)));
  if (!normalised) return std::move(chain).failure();
  auto input = chain.take(
      prepareInput(log, params, std::move(*model), WitnessImages{std::move(*normalised), std::move(images->files)}));
  if (!input) return std::move(chain).failure();

  // Stages 7 and 8: the outside tool reads the units, the own aligner uses them up.
  auto collated = chain.take(params.collateX
                                 ? collateUnitsWithCollateX(log, params, guard, *input)
                                 : collateUnitsWithOwnAligner(log, params, std::move(input->dciCollInputs)));
  if (!collated) return std::move(chain).failure();
  DeepCollOutput division{params.divisionName, params.divisionIdentifier, input->dciDivisionNr,
                          std::move(collated->outputs)};
  input.reset();
  if (params.runCollation) logStats(log, calculateStats(division));

  // Stages 9 and 10.
  logPairwise(log, params, collated->pairwise);
  auto notes = chain.take(readStandoffNotes(log, params, division.dcoCollOutputs));
  if (!notes) return std::move(chain).failure();

  // Stage 11: the edition, made in pieces and written whole; an attribute
  // dropped from an element because it repeats the element's identifier warns.
  TeiEdition edition =
      buildEdition(cache.revisions.revision(params.modelPath), std::move(division), std::move(*notes));
  Outcome<std::vector<std::string>> xml = teiEditionToXmlPieces(params.developmentMode, edition);
  for (const std::string& warning : xml.warnings()) log.logWarn(warning);
  // A name no namespace-aware reader can read: nothing is written.
  if (xml.isFailure()) {
    for (const std::string& error : xml.errors()) log.logFail(error);
  }
  auto text = chain.take(std::move(xml));
  if (!text) return std::move(chain).failure();
  utils::writeUtf8(params.outputPath, *text, cache.fifos);

  log.logInfo("DONE");
  return std::move(chain).finish(std::move(edition));
}

}  // namespace fendo::logic
