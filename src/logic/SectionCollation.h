// Collation of a section with Fendo's own aligner: every complete witness
// and every fragment against the model, their readings merged into one
// apparatus entry per anchor pair with its lemma, and their milestones.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logic/Milestones.h"
#include "logic/PreparedText.h"
#include "logic/Types.h"
#include "logic/WitnessCollation.h"
#include "utils/Outcome.h"

namespace fendo::logic {

/// The failure text of a fragment whose anchors delimit no stretch of the
/// model or have no model word in front of them.
inline constexpr std::string_view fragmentAnchorsMessage =
    "processWitnessForFragment: empty model segment or missing predecessor";

/// Collates a fragment under its siglum: the model tokens from the nearest
/// model word or anchor in front of the fragment's first anchor (its
/// predecessor) through its last anchor, against the predecessor followed by
/// the fragment. The predecessor is always linked to its copy, and the rest
/// of the fragment aligned after it.
[[nodiscard]] utils::Outcome<WitnessReadings> processWitnessForFragment(
    std::span<const std::string> elementNames, const ModelIndex& model, const Fragment& fragment);
/// The same over a plain token list, which only the tests call.
[[nodiscard]] utils::Outcome<WitnessReadings> processWitnessForFragment(
    std::span<const std::string> elementNames, const std::vector<IdTok>& modelTokens,
    const Fragment& fragment);

/// The texts of a unit prepared once for all its alignments, the collation's
/// and the pairwise comparison's: the model's tokens (read where its
/// structures hold them) and words, and the witnesses' texts, their keys
/// numbered together. It borrows the model's structures and the witnesses'
/// tokens, which must outlive it.
class PreparedUnit {
 public:
  /// The model and every complete witness of the input, in order; none of
  /// them packed.
  explicit PreparedUnit(const CollInput& input);
  /// The model alone: the witnesses are prepared one at a time, by prepare.
  /// `distinctIds`: known that no identifier of the model repeats.
  explicit PreparedUnit(const std::vector<IdStruct>& model, bool distinctIds = false);
  // The texts point into the unit's own tokens and numbering.
  PreparedUnit(const PreparedUnit&) = delete;
  PreparedUnit& operator=(const PreparedUnit&) = delete;

  [[nodiscard]] const EditionTokens& edition() const noexcept { return edition_; }
  [[nodiscard]] const PreparedText& model() const noexcept { return model_; }
  /// The texts of the input's complete witnesses, in their order.
  [[nodiscard]] std::span<const PreparedText> witnesses() const noexcept { return witnesses_; }
  /// A witness's text, its keys numbered with the unit's.
  [[nodiscard]] PreparedText prepare(TokenView witness) { return PreparedText(witness, numbering_); }

 private:
  EditionTokens edition_;
  KeyNumbering numbering_;
  PreparedText model_;
  std::vector<PreparedText> witnesses_;
};

/// Collates a section: every complete witness, then (when none failed) every
/// fragment; merges all readings into one entry per anchor pair with its
/// lemma, and gathers the milestones. A Failure carries one error per failing
/// witness (or per failing fragment), in their order. The pipeline uses a
/// unit up instead (collateUnit); the tests and benchmarks call this form.
[[nodiscard]] utils::Outcome<CollOutput> createEdition(bool developmentMode,
                                                       std::span<const std::string> elementNames,
                                                       const CollInput& input);
/// createEdition over the input's texts prepared beforehand.
[[nodiscard]] utils::Outcome<CollOutput> createEdition(bool developmentMode,
                                                       std::span<const std::string> elementNames,
                                                       const CollInput& input, const PreparedUnit& unit);

/// What a unit's collation hands the witnesses' texts to once all are
/// collated: their words dropped, each still aligns by its key numbers (the
/// pairwise comparison). In the witnesses' order.
using WitnessKeysVisitor = std::function<void(std::span<const PreparedText>)>;

/// createEdition of a unit used up witness by witness: each witness's text
/// is made (unpacked, when it is packed) and prepared when its turn comes and
/// freed after it, so that a long section holds the tokens of one witness at
/// a time; the input's model moves into the output. The input's witnesses
/// stay, their texts used up. `afterWitnesses`, when given, receives the
/// witnesses' texts once all are collated.
[[nodiscard]] utils::Outcome<CollOutput> collateUnit(bool developmentMode,
                                                     std::span<const std::string> elementNames,
                                                     CollInput&& input,
                                                     const WitnessKeysVisitor* afterWitnesses = nullptr);

}  // namespace fendo::logic
