// The outside collation tool CollateX: its input document, its run for one
// section, and the section's variants taken from the graph it writes back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/Types.h"
#include "logic/Readings.h"
#include "types/VarianceGraph.h"
#include "utils/Json.h"
#include "utils/Logging.h"
#include "utils/Parameters.h"
#include "utils/Result.h"

namespace fendo::logic {

// ---------------------------------------------------------------------------
// The tool's input document

enum class CollateXAlgorithm : std::uint8_t { Dekker, Medite, NeedlemanWunsch };

/// The siglum under which the model goes to the tool and comes back.
inline constexpr std::string_view modelSiglum = "edition";

struct CollateXInputToken {
  std::string t;  // the word's comparison key (norm)

  friend bool operator==(const CollateXInputToken&, const CollateXInputToken&) = default;
};

struct CollateXInputWitness {
  std::string id;
  std::vector<CollateXInputToken> tokens;

  friend bool operator==(const CollateXInputWitness&, const CollateXInputWitness&) = default;
};

struct CollateXInput {
  std::vector<CollateXInputWitness> witnesses;  // the model first, as "edition"
  CollateXAlgorithm algorithm = CollateXAlgorithm::Dekker;

  friend bool operator==(const CollateXInput&, const CollateXInput&) = default;
};

/// The algorithm that a setting text names, lower-cased as a whole and
/// compared exactly: "d"/"dekker", "m"/"medite", "nw"/"needlemanwunsch"/
/// "needleman-wunsch"; none for any other text.
[[nodiscard]] std::optional<CollateXAlgorithm> namedCollateXAlgorithm(std::string_view text);
/// namedCollateXAlgorithm, Dekker for a text that names none.
[[nodiscard]] CollateXAlgorithm parseCollateXAlgorithm(std::string_view text);
/// parseCollateXAlgorithm of a division's setting; a text that names no
/// algorithm is said in one Warn line. Called once per division.
[[nodiscard]] CollateXAlgorithm chooseCollateXAlgorithm(utils::Logger& logger,
                                                        std::string_view text);

/// "Dekker", "Medite", "NeedlemanWunsch": the name in the input document.
[[nodiscard]] std::string_view collateXAlgorithmName(CollateXAlgorithm algorithm);
/// "dekker", "medite", "needleman-wunsch": the name on the command line.
[[nodiscard]] std::string_view collateXAlgorithmArg(CollateXAlgorithm algorithm);

/// A word token's comparison key; nothing for any other token.
[[nodiscard]] std::optional<CollateXInputToken> tokenToCollateXInputToken(const IdTok& token);
[[nodiscard]] CollateXInputWitness witnessToCollateXInputWitness(const Witness& witness);
/// The model's words as "edition", then every witness of the section.
[[nodiscard]] CollateXInput mkCollateXInput(CollateXAlgorithm algorithm, const CollInput& input);

/// The document as JSON. Every token carries its key as "n" beside "t": the
/// tool then compares the keys exactly instead of trimming, lower-casing and
/// stripping punctuation from "t" (which would lose variants).
[[nodiscard]] utils::JsonValue toJson(const CollateXInput& input);
/// The compact JSON text: keys in byte order, no white space, no line end.
[[nodiscard]] std::string collateXInputText(const CollateXInput& input);

/// The tool's files of a section: its identifier followed by ".json" or
/// ".graphml", in the tool directory.
[[nodiscard]] std::string collateXJsonPath(std::string_view directory, const CollInput& input);
[[nodiscard]] std::string collateXGraphmlPath(std::string_view directory, const CollInput& input);

/// The tool's argument vector: java -jar <jar> <input> --algorithm <name>
/// --tokenized --output <output> --format graphml. A path that begins with
/// "-" is given as "./" and the path, so that no one takes it for an option.
[[nodiscard]] std::vector<std::string> collateXCommand(std::string_view jar,
                                                       CollateXAlgorithm algorithm,
                                                       std::string_view inputPath,
                                                       std::string_view outputPath);

// ---------------------------------------------------------------------------
// Readings from the graph

/// The refusal of a section identifier that cannot name a file inside the
/// tool directory (empty, ".", "..", holding "/" or NUL, or too long for a
/// file name with ".graphml"); none for a good one.
[[nodiscard]] std::optional<std::string> badSectionIdentifier(std::string_view sectionId);
/// The refusal of a witness identifier of the section that would lose its
/// route through the tool or take another's (empty, the model's "edition",
/// white space at either end, or ", " inside); none for a good one.
[[nodiscard]] std::optional<std::string> badWitnessIdentifier(std::string_view siglum,
                                                              std::string_view sectionId);

/// Why an alignment read off the graph cannot be collated against word lists
/// of these lengths (a count that differs, a link outside them, a position
/// linked twice); none when it fits.
[[nodiscard]] std::optional<std::string> alignmentMisfit(const types::Alignment& alignment,
                                                         std::size_t modelWords,
                                                         std::size_t witnessWords,
                                                         std::string_view siglum);

struct SectionReadings {
  std::vector<std::vector<Reading>> perWitness;  // in the section's witness order
  std::vector<std::string> warnings;             // Warn lines for the division's log
};

/// The readings of every witness of the section: a witness without word
/// tokens by the own aligner, every other one from its alignment with the
/// model in the graph. A section without witnesses gives none, whatever the
/// graph; else the first failure in witness order (the graph's, a route's,
/// a misfit, a finding's look-up) is the result.
[[nodiscard]] utils::Result<SectionReadings> readingsFromGraph(
    const utils::Result<types::VarianceGraph>& graph, const CollInput& input);

// ---------------------------------------------------------------------------
// The run of one section

/// The tool collates only the witnesses that transcribe a section whole: the
/// notice of a section of division `divisionId` whose fragments (of
/// witnesses, and of the model's labelled groups) it leaves out, naming
/// every witness or label that has one, in the order of the fragments; none
/// for a section without fragments.
[[nodiscard]] std::optional<std::string> fragmentsLeftOutNotice(std::string_view divisionId, const CollInput& input);

/// Collates one section with CollateX (the jar that COLLATEX_JAR names, run
/// by the `java` found on PATH) in `toolDirectory`, framed in the log by
/// "Run CollateX for section <id>" with its Full-level detail lines. Gives the
/// section's variants (no supporting witnesses, no milestones), or the
/// section's error text. A section whose model has no words is collated by
/// the own aligner, with a Warn line when it has witnesses; so is every
/// witness without words. A tool file that `guard` names is the section's
/// error before anything is written or removed.
[[nodiscard]] utils::Result<CollOutput> processWithCollateX(
    utils::Logger& logger, bool developmentMode, CollateXAlgorithm algorithm,
    const std::string& toolDirectory, const utils::FileGuard& guard, const CollInput& input);

}  // namespace fendo::logic
