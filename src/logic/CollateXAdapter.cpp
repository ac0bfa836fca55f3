// The outside collation tool: input document, tool run and variants.
#include "logic/CollateXAdapter.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "input/GraphMl.h"
#include "logic/Collate.h"
#include "logic/PreparedText.h"
#include "logic/ReadingMerge.h"
#include "logic/WitnessCollation.h"
#include "types/TokenOps.h"
#include "utils/ChildProcess.h"
#include "utils/InternalError.h"
#include "utils/OutputFile.h"
#include "utils/Show.h"
#include "utils/Text.h"
#include "utils/Utils.h"

namespace fendo::logic {

using types::VarianceGraph;
using utils::JsonValue;
using utils::Result;

// ---------------------------------------------------------------------------
// The input document

std::optional<CollateXAlgorithm> namedCollateXAlgorithm(std::string_view text) {
  // Names are matched whole after lower-casing, so "NW" and "Dekker" are found, while "needleman"
  // alone gives nullopt. The callers decide what an unknown name means.
  const std::string name = utils::toLower(text);
  if (name == "d" || name == "dekker") return CollateXAlgorithm::Dekker;
  if (name == "m" || name == "medite") return CollateXAlgorithm::Medite;
  if (name == "nw" || name == "needlemanwunsch" || name == "needleman-wunsch") {
    return CollateXAlgorithm::NeedlemanWunsch;
  }
  return std::nullopt;
}

// Falls back to Dekker without a word. chooseCollateXAlgorithm makes the same choice but logs a
// warning, so a change of the default has to be made in both.
CollateXAlgorithm parseCollateXAlgorithm(std::string_view text) {
  return namedCollateXAlgorithm(text).value_or(CollateXAlgorithm::Dekker);
}

CollateXAlgorithm chooseCollateXAlgorithm(utils::Logger& logger, std::string_view text) {
  const std::optional<CollateXAlgorithm> named = namedCollateXAlgorithm(text);
  // An empty text matches no name either, so it also draws the warning and ends at Dekker.
  if (!named) {
    logger.logWarn("CollateX algorithm " + utils::showText(text) +
                   " names no algorithm (d, dekker, m, medite, nw, needlemanwunsch, "
                   "needleman-wunsch): Dekker is used");
  }
  return named.value_or(CollateXAlgorithm::Dekker);
}

namespace {

// The document spells an algorithm by its name, the command line in lower
// case with a hyphen: one run gives the tool both.
struct AlgorithmSpelling {
  std::string_view name;
  std::string_view arg;
};
// Indexed by the numeric value of CollateXAlgorithm, so the rows must stand in the order of its
// enumerators. A new enumerator needs a row here, or the two lookups below would read past the
// end.
constexpr AlgorithmSpelling algorithmSpellings[] = {
    {"Dekker", "dekker"}, {"Medite", "medite"}, {"NeedlemanWunsch", "needleman-wunsch"}};

}  // namespace

// The view points into a string literal of the table, so it stays valid for the whole run of the
// program.
std::string_view collateXAlgorithmName(CollateXAlgorithm algorithm) {
  return algorithmSpellings[static_cast<std::size_t>(algorithm)].name;
}

std::string_view collateXAlgorithmArg(CollateXAlgorithm algorithm) {
  return algorithmSpellings[static_cast<std::size_t>(algorithm)].arg;
}

// A token that is no word has no counterpart in the tool's document. Positions there count the
// converted tokens only: a word, a non-word and a word become tool tokens 0 and 1.
std::optional<CollateXInputToken> tokenToCollateXInputToken(const IdTok& token) {
  if (const types::W* word = token.word()) return CollateXInputToken{types::norm(*word)};
  return std::nullopt;
}

namespace {

// The reservation is an upper bound, since tokens other than words drop out. A text without words
// gives a witness with an empty token list, which is still returned; runTool takes such witnesses
// out before it writes the document.
CollateXInputWitness toolWitness(std::string id, const std::vector<IdTok>& tokens) {
  CollateXInputWitness witness{std::move(id), {}};
  witness.tokens.reserve(tokens.size());
  for (const IdTok& token : tokens) {
    if (auto converted = tokenToCollateXInputToken(token)) {
      witness.tokens.push_back(std::move(*converted));
    }
  }
  return witness;
}

}  // namespace

CollateXInputWitness witnessToCollateXInputWitness(const Witness& witness) {
  return toolWitness(witness.witnessId, witness.witnessText);
}

// The model goes in as the first witness, under modelSiglum, and the images follow in their own
// order. runTool relies on that place when it prunes the list from the second element on, and
// readingsFromAlignment finds the model in the graph by that siglum.
CollateXInput mkCollateXInput(CollateXAlgorithm algorithm, const CollInput& input) {
  CollateXInput document{{}, algorithm};
  document.witnesses.reserve(input.ciImages.size() + 1);
  document.witnesses.push_back(toolWitness(std::string(modelSiglum), types::getIdToks(input.ciModel)));
  for (const Witness& witness : input.ciImages) {
    document.witnesses.push_back(witnessToCollateXInputWitness(witness));
  }
  return document;
}

JsonValue toJson(const CollateXInput& input) {
  JsonValue::Array witnesses;
  witnesses.reserve(input.witnesses.size());
  for (const CollateXInputWitness& witness : input.witnesses) {
    JsonValue::Array tokens;
    tokens.reserve(witness.tokens.size());
    for (const CollateXInputToken& token : witness.tokens) {
      // Both "n", the form the tool compares, and "t", the text it carries along, get the same
      // normalised key. The graph therefore hands back the very strings that toolKeys supplies
      // when readingsFromAlignment maps it to word positions.
      const JsonValue key(token.t);
      tokens.emplace_back(JsonValue::Object{{"n", key}, {"t", key}});
    }
    witnesses.emplace_back(
        JsonValue::Object{{"id", JsonValue(witness.id)}, {"tokens", JsonValue(std::move(tokens))}});
  }
  return JsonValue(JsonValue::Object{
      {"algorithm", JsonValue(std::string(collateXAlgorithmName(input.algorithm)))},
      {"witnesses", JsonValue(std::move(witnesses))}});
}

std::string collateXInputText(const CollateXInput& input) { return toJson(input).dump(); }

namespace {

constexpr std::string_view jsonExtension = ".json";
constexpr std::string_view graphmlExtension = ".graphml";

// Puts a slash between the parts only where one is missing: "out" and "out/" both give
// "out/a.json" for "a.json". An empty directory leaves the bare name, which is relative to the
// working directory and not to the root.
std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && !path.ends_with('/')) path.push_back('/');
  path += name;
  return path;
}

}  // namespace

// The identifier becomes part of the file name unchanged, so badSectionIdentifier has to accept it
// before the path is used; runTool calls it first.
std::string collateXJsonPath(std::string_view directory, const CollInput& input) {
  return joinPath(directory, input.ciId + std::string(jsonExtension));
}

std::string collateXGraphmlPath(std::string_view directory, const CollInput& input) {
  return joinPath(directory, input.ciId + std::string(graphmlExtension));
}

namespace {

/// A path as an argument that no option parser takes for an option: one
/// that begins with "-" goes as "./" and the path, which names the same file.
std::string pathArgument(std::string_view path) {
  return path.starts_with('-') ? "./" + std::string(path) : std::string(path);
}

}  // namespace

std::vector<std::string> collateXCommand(std::string_view jar, CollateXAlgorithm algorithm,
                                         std::string_view inputPath, std::string_view outputPath) {
  // The order matters: java takes the argument after "-jar" as the jar and hands all later ones to
  // the tool. "--tokenized" belongs with toJson, which writes token lists and no running text, and
  // "--format graphml" with readVarianceGraph, which reads the result.
  return {"java",         "-jar",
          pathArgument(jar), pathArgument(inputPath),
          "--algorithm",  std::string(collateXAlgorithmArg(algorithm)),
          "--tokenized",  "--output",
          pathArgument(outputPath), "--format",
          "graphml"};
}

// ---------------------------------------------------------------------------
// Readings from the graph

std::optional<std::string> badSectionIdentifier(std::string_view sectionId) {
  const std::string refusal = "Section identifier " + utils::showText(sectionId) + " cannot name a CollateX file: ";
  // A "/" would move the file into another directory. A NUL would cut the path short where runTool
  // passes it as a C string to unlink and access, so that these would look at another file than
  // the one named.
  if (sectionId.empty() || sectionId == "." || sectionId == ".." ||
      sectionId.find('/') != std::string_view::npos ||
      sectionId.find('\0') != std::string_view::npos) {
    return refusal + "it must not be empty, \".\" or \"..\", nor hold \"/\" or NUL";
  }
  // The graph's name is the longer of the two.
  if (sectionId.size() + graphmlExtension.size() > NAME_MAX) {
    // The size is counted in bytes, not characters. The extension takes 8 of them, so where
    // NAME_MAX is 255 an identifier of 247 bytes passes and one of 248 is refused; whatever passes
    // also fits with the shorter ".json".
    return refusal + "with \"" + std::string(graphmlExtension) + "\" it is longer than the " +
           std::to_string(NAME_MAX) + " bytes of a file name";
  }
  return std::nullopt;
}

namespace {

// CollateX trims identifiers as Java's trim() does, and Fendo's white space
// reaches beyond that.
bool isTrimmed(char32_t cp) { return cp <= 0x20 || utils::isWhiteSpace(cp); }

// This one test decides which texts go through the tool. runTool uses it to skip the identifier
// check, and readingsFromGraph to choose the own aligner; both must agree with the pruning of
// empty witnesses, or a witness would be sought in a graph that does not hold it.
bool hasWordToken(const std::vector<IdTok>& tokens) {
  return std::any_of(tokens.begin(), tokens.end(), [](const IdTok& t) { return t.isWord(); });
}

}  // namespace

std::optional<std::string> badWitnessIdentifier(std::string_view siglum, std::string_view sectionId) {
  // The graph files edges without a witness (transpositions) under the empty
  // identifier, and the model under its siglum: a witness of either name
  // would take routes that are not its own.
  if (siglum.empty() || siglum == modelSiglum) {
    return "Witness identifier " + utils::showText(siglum) + " of section " + std::string(sectionId) +
           " cannot go through CollateX: it must not be empty, nor \"" + std::string(modelSiglum) +
           "\", the model's identifier there";
  }
  // The graph names the witnesses of an edge in one string, joined by ", ". A witness called "A,
  // B" would read there as the two witnesses A and B.
  bool bad = siglum.find(", ") != std::string_view::npos;
  if (!bad) {
    std::size_t pos = 0;
    // Decoding at position 0 and taking the last code point both need a non-empty siglum, which
    // the first check has ensured. Only the ends count: "A " is refused, "A B" passes.
    const char32_t first = utils::decodeUtf8(siglum, pos);
    const std::u32string all = utils::toCodePoints(siglum);
    bad = isTrimmed(first) || isTrimmed(all.back());
  }
  if (!bad) return std::nullopt;
  return "Witness identifier " + utils::showText(siglum) +
         " cannot go through CollateX: it must not begin or end with white space, nor hold \", \"";
}

std::optional<std::string> alignmentMisfit(const types::Alignment& alignment,
                                           std::size_t modelWords, std::size_t witnessWords,
                                           std::string_view siglum) {
  const std::string prefix =
      "Invalid input: the CollateX alignment of witness '" + std::string(siglum) + "' ";
  // The alignment counts in signed 64-bit numbers and the word lists in std::size_t. Converting
  // the sizes keeps the comparisons signed, so that a negative position is seen as negative and
  // not as a huge one.
  const auto count = [](std::size_t n) { return static_cast<std::int64_t>(n); };
  if (alignment.modelCount != count(modelWords)) {
    return prefix + "has " + std::to_string(alignment.modelCount) + " model positions for " +
           std::to_string(modelWords) + " model tokens";
  }
  if (alignment.witnessCount != count(witnessWords)) {
    return prefix + "has " + std::to_string(alignment.witnessCount) +
           " witness positions for " + std::to_string(witnessWords) + " witness tokens";
  }
  // Each position may be linked at most once on either side. With two model words and one witness
  // word, the links (0,0) and (1,0) are both in range, but the second finds witnessSeen[0] set and
  // is reported as linking witness position 0 twice.
  std::vector<bool> modelSeen(modelWords, false);
  std::vector<bool> witnessSeen(witnessWords, false);
  for (const types::Link& link : alignment.links) {
    // The range check has to come first, because the positions index the two vectors right below.
    // The order of the links is not looked at here; collate ends the run itself when a link does
    // not advance in the model.
    if (link.model < 0 || link.model >= count(modelWords) || link.witness < 0 ||
        link.witness >= count(witnessWords)) {
      return prefix + "links " + types::showLink(link) + " outside its token lists";
    }
    if (modelSeen[static_cast<std::size_t>(link.model)]) {
      return prefix + "links model position " + std::to_string(link.model) + " twice";
    }
    if (witnessSeen[static_cast<std::size_t>(link.witness)]) {
      return prefix + "links witness position " + std::to_string(link.witness) + " twice";
    }
    modelSeen[static_cast<std::size_t>(link.model)] = true;
    witnessSeen[static_cast<std::size_t>(link.witness)] = true;
  }
  return std::nullopt;
}

namespace {

/// The keys that went to the tool, position by position of a word list
/// (an anchor has the empty key).
std::vector<std::string> toolKeys(const PreparedText& text) {
  return {text.keys().begin(), text.keys().end()};
}

Result<std::vector<Reading>> readingsByOwnAligner(const PreparedText& model,
                                                  const Witness& witness) {
  utils::Outcome<WitnessReadings> outcome =
      processPrepared({}, model, nullptr, witness.witnessId, PreparedText(witness.witnessText));
  // A Result carries a single message, so only the first error of the outcome is passed on, with a
  // fixed text standing in when the list is empty.
  if (outcome.isFailure()) {
    const utils::Messages& errors = outcome.errors();
    return Result<std::vector<Reading>>::failure(errors.empty() ? std::string("processWitness")
                                                                : errors.front());
  }
  return Result<std::vector<Reading>>::success(std::move(outcome).value().readings);
}

// Turns one witness's route through the graph into readings: extractAlignment finds the links
// between the two key lists, collate classifies them, and findingToVariant looks up the words. Any
// failure drops the readings gathered so far, while warnings already appended stay in the caller's
// list.
Result<std::vector<Reading>> readingsFromAlignment(const VarianceGraph& graph,
                                                   const PreparedText& model,
                                                   const std::vector<std::string>& modelKeys,
                                                   const Witness& witness,
                                                   std::vector<std::string>& warnings,
                                                   std::string_view sectionId) {
  using R = Result<std::vector<Reading>>;
  const PreparedText text(witness.witnessText);
  const std::vector<std::string> witnessKeys = toolKeys(text);
  Result<types::GraphAlignment> extracted =
      types::extractAlignment(modelSiglum, witness.witnessId, graph, modelKeys, witnessKeys);
  if (!extracted.ok()) return R::failure(extracted.error());
  // An ambiguous link is no error. The alignment goes on without it, and the warning is kept for
  // processWithCollateX to log, since no logger reaches this function.
  for (const types::AmbiguousLink& link : extracted.value().ambiguous) {
    warnings.push_back("CollateX section " + std::string(sectionId) + ", witness " +
                       witness.witnessId + ": " + types::ambiguousLinkMessage(link) +
                       "; left unlinked, its words read as omitted and added");
  }
  const types::Alignment& alignment = extracted.value().alignment;
  // Must run before collate and findingToVariant, which use the alignment's positions for these
  // same word lists; afterwards every link is known to lie inside both.
  if (auto misfit = alignmentMisfit(alignment, model.words().size(), text.words().size(),
                                    witness.witnessId)) {
    return R::failure(std::move(*misfit));
  }
  std::vector<Reading> readings;
  // For three model words and two witness words linked (0,0) and (2,1), the walk yields a
  // congruence, the omission of model word 1 and another congruence. Congruences give no reading,
  // so only the omission is left in the list.
  for (const Finding& finding : collate(alignment)) {
    Result<std::optional<Reading>> reading =
        findingToVariant(finding, model.words(), text.words(), witness.witnessId);
    if (!reading.ok()) return R::failure(reading.error());
    if (reading.value()) readings.push_back(std::move(*reading.value()));
  }
  return R::success(std::move(readings));
}

}  // namespace

// Builds one list of readings per image, in the order of ciImages. The graph may be a failure: its
// error counts only once a witness is reached that needs the graph, and then it fails the whole
// section.
Result<SectionReadings> readingsFromGraph(const Result<VarianceGraph>& graph,
                                          const CollInput& input) {
  using R = Result<SectionReadings>;
  SectionReadings result;
  // Without images there is nothing to look up, so the section succeeds with no readings even if
  // the graph is a failure.
  if (input.ciImages.empty()) return R::success(std::move(result));
  const std::vector<IdTok> modelTokens = types::getIdToks(input.ciModel);
  const PreparedText model(modelTokens);
  const bool toolHasModel = hasWordToken(modelTokens);
  const std::vector<std::string> modelKeys = toolKeys(model);
  result.perWitness.reserve(input.ciImages.size());
  for (const Witness& witness : input.ciImages) {
    // The order of the tests matters. A text without words is settled by the own aligner before
    // the graph is looked at, since the tool never received it. Of three witnesses whose second
    // has no words, the first and third come from the graph and the second does not, yet
    // perWitness keeps all three in order.
    Result<std::vector<Reading>> readings =
        !toolHasModel || !hasWordToken(witness.witnessText)
            ? readingsByOwnAligner(model, witness)
        : !graph.ok()
            ? Result<std::vector<Reading>>::failure(graph.error())
            : readingsFromAlignment(graph.value(), model, modelKeys, witness, result.warnings,
                                    input.ciId);
    if (!readings.ok()) return R::failure(readings.error());
    result.perWitness.push_back(std::move(readings).value());
  }
  return R::success(std::move(result));
}

// ---------------------------------------------------------------------------
// The run of one section

namespace {

/// Why a file of the tool would replace a file that the guard names: one of
/// the division's own, the configuration file or a file of another division.
std::optional<std::string> toolFileClash(const std::string& id, std::string_view kind,
                                         const std::string& path, const utils::FileGuard& guard) {
  // The guard returns nothing when the path names none of the files it watches, and the path is
  // then free to use. Whose file it is changes only the wording of the refusal.
  const std::optional<utils::GuardedFile> file = guard(path);
  if (!file) return std::nullopt;
  // The message for a file of the division's own keeps its long-standing wording.
  const bool own = file->division == nullptr && file->file.role != utils::configurationRole;
  return "CollateX cannot run for section " + id + ": its " + std::string(kind) + " path '" + path +
         "' names the same file as the " + (own ? "division's " : "") +
         utils::describeGuardedFile(*file) + ", which it would overwrite";
}

/// Runs the tool on the section's witnesses that have words and reads its
/// graph back; every way in which the tool fails is the section's error.
Result<VarianceGraph> runTool(utils::Logger& logger, CollateXAlgorithm algorithm,
                              const std::string& toolDirectory, const utils::FileGuard& guard,
                              const CollInput& input) {
  using R = Result<VarianceGraph>;
  const std::string& id = input.ciId;
  // The identifier and both paths are checked before anything is created or written, so a refusal
  // up to here leaves the disk as it was.
  if (auto bad = badSectionIdentifier(id)) return R::failure(std::move(*bad));
  const std::string inputPath = collateXJsonPath(toolDirectory, input);
  const std::string outputPath = collateXGraphmlPath(toolDirectory, input);
  if (auto clash = toolFileClash(id, "input", inputPath, guard)) return R::failure(std::move(*clash));
  if (auto clash = toolFileClash(id, "graph", outputPath, guard)) return R::failure(std::move(*clash));

  std::error_code error;
  // A directory that already exists sets no error. A real failure is thrown and not returned, so
  // unlike the refusals above it does not end as this section's Result.
  std::filesystem::create_directories(toolDirectory, error);
  if (error) {
    throw utils::InternalError("cannot create the CollateX directory " + toolDirectory + ": " +
                               error.message());
  }
  // The tool refuses a witness without tokens and then writes no graph at
  // all; such witnesses are collated without it.
  CollateXInput document = mkCollateXInput(algorithm, input);
  // Starting at begin() + 1 keeps the model, which mkCollateXInput puts first, so the range is
  // valid even without images. If no image has words, the model alone remains and the tool is
  // still run.
  document.witnesses.erase(
      std::remove_if(document.witnesses.begin() + 1, document.witnesses.end(),
                     [](const CollateXInputWitness& w) { return w.tokens.empty(); }),
      document.witnesses.end());
  // Written before the witness identifiers and COLLATEX_JAR are checked, so the input document is
  // on disk even when one of those checks then fails the section.
  utils::writeUtf8(inputPath, collateXInputText(document));
  logger.logFull(id + " JSON created");

  for (const Witness& witness : input.ciImages) {
    // A witness without words was pruned from the document, so its identifier never reaches the
    // tool and may take any form.
    if (!hasWordToken(witness.witnessText)) continue;
    if (auto bad = badWitnessIdentifier(witness.witnessId, id)) return R::failure(std::move(*bad));
  }
  const char* jar = std::getenv("COLLATEX_JAR");
  // A variable that is set but empty counts as not set; it would otherwise reach java as an empty
  // jar path.
  if (jar == nullptr || *jar == '\0') {
    return R::failure("CollateX cannot run for section " + id +
                      ": COLLATEX_JAR is not set; it must name the CollateX jar");
  }
  // The tool exits 0 when it fails and leaves an old graph where it was: a
  // graph of an earlier run must never be taken for this one's.
  if (::unlink(outputPath.c_str()) != 0 && errno != ENOENT) {
    // ENOENT is let through because a first run has no old graph. Any other failure has to stop
    // here: with the old file still in place, the access check after the run could not tell it
    // from a new one.
    return R::failure("CollateX cannot run for section " + id + ": the old graph " +
                      outputPath + " cannot be removed: " + std::strerror(errno));
  }
  utils::ChildProcess tool(
      utils::ChildSpec{collateXCommand(jar, algorithm, inputPath, outputPath), "", false, false});
  if (tool.startError() != 0) {
    return R::failure("CollateX could not be started for section " + id +
                      ": java: " + std::strerror(tool.startError()));
  }
  logger.logFull(id + " CollateX started");
  const int status = tool.wait();
  logger.logFull(id + " CollateX finished");
  // WEXITSTATUS has a meaning only after WIFEXITED, so that is asked first; a tool killed by a
  // signal counts as failed too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return R::failure("CollateX failed for section " + id + " with " +
                      utils::describeWaitStatus(status));
  }
  // A zero exit status does not prove success. As the old graph was removed before the start, the
  // existence of the file is what shows that this run wrote one.
  if (::access(outputPath.c_str(), F_OK) != 0) {
    return R::failure("CollateX wrote no graph for section " + id + ": " + outputPath);
  }
  return input::readVarianceGraph(outputPath, id);
}

}  // namespace

std::optional<std::string> fragmentsLeftOutNotice(std::string_view divisionId, const CollInput& input) {
  if (input.ciFragments.empty()) return std::nullopt;
  std::vector<std::string> witnesses;
  for (const Fragment& fragment : input.ciFragments) {
    // Keeps each witness once, in order of first appearance. Fragments of A, B and A are announced
    // as 3 fragments with the witnesses A and B.
    if (std::ranges::find(witnesses, fragment.theId) == witnesses.end()) witnesses.push_back(fragment.theId);
  }
  // The unit's identifier is the division's, "-" and the section's.
  std::string_view sectionId = input.ciId;
  // The prefix goes only if a hyphen follows it: with division "d1", "d1-s2" becomes "s2", while
  // "d1x-s2" stays whole. Testing starts_with first also keeps substr from being asked for a
  // position past the end.
  if (sectionId.starts_with(divisionId) && sectionId.substr(divisionId.size()).starts_with('-')) {
    sectionId.remove_prefix(divisionId.size() + 1);
  }
  std::string notice = "Ignoring " + std::to_string(input.ciFragments.size()) +
                       " fragment(s) of a section that CollateX collates: it collates only the witnesses that "
                       "transcribe a section whole. DivisionId: ";
  notice.append(divisionId).append(", SectionId: ").append(sectionId).append(", WitnessIds: ");
  notice += utils::commaSeparated(witnesses);
  return notice;
}

// Runs one section from tool to merged variants. A failure of the tool is kept in `graph` and
// handed to readingsFromGraph, which decides whether it matters. Fragments have no part in the
// result; fragmentsLeftOutNotice words the message about them.
Result<CollOutput> processWithCollateX(utils::Logger& logger, bool developmentMode,
                                       CollateXAlgorithm algorithm,
                                       const std::string& toolDirectory,
                                       const utils::FileGuard& guard, const CollInput& input) {
  const std::string& id = input.ciId;
  const std::string step = "Run CollateX for section " + id;
  logger.logStart(step);
  // A placeholder for the case where the model has no words and the tool is not run. Its empty
  // message does not surface, because readingsFromGraph then takes the own aligner for every
  // witness.
  Result<VarianceGraph> graph = Result<VarianceGraph>::failure("");
  if (hasWordToken(types::getIdToks(input.ciModel))) {
    graph = runTool(logger, algorithm, toolDirectory, guard, input);
    logger.logFull(id + " Variance graph parsed");
  } else if (!input.ciImages.empty()) {
    logger.logWarn("CollateX section " + id +
                   ": the model has no words; its witnesses are collated without CollateX");
  }
  Result<SectionReadings> readings = readingsFromGraph(graph, input);
  if (readings.ok()) {
    for (const std::string& warning : readings.value().warnings) logger.logWarn(warning);
  }
  std::size_t count = 0;
  if (readings.ok()) {
    for (const auto& list : readings.value().perWitness) count += list.size();
  }
  logger.logFull(id + " calculated " + (readings.ok() ? std::to_string(count) : readings.error()) +
                 " variants");
  // The step is closed before the failure return below, so that a section whose readings failed is
  // also logged as ended.
  logger.logEnd(step);
  if (!readings.ok()) return Result<CollOutput>::failure(readings.error());

  // The lists of all witnesses become one, in witness order, because contractReadings groups
  // readings across witnesses. `count` is their total, so the reservation is exact.
  std::vector<Reading> all;
  all.reserve(count);
  for (auto& list : readings.value().perWitness) {
    std::move(list.begin(), list.end(), std::back_inserter(all));
  }
  // Built once from the model, as every group takes its lemma from the same edition tokens.
  const EditionTokens edition(input.ciModel);
  CollOutput output{input.ciId, input.ciSectionName, input.ciModel, {}, {}, {}};
  for (ReadingGroup& group : contractReadings(developmentMode, std::move(all))) {
    output.coVariants.push_back(withLemma(edition, std::move(group)));
  }
  return Result<CollOutput>::success(std::move(output));
}

}  // namespace fendo::logic
