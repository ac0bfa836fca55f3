// The records the collation steps hand on: witnesses, collation inputs and
// outputs, variants with their readings, milestones, and the lemma texts and
// anchors of a collation output.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "types/Class.h"
#include "types/Container.h"
#include "types/Standoff.h"
#include "types/Struct.h"
#include "types/Token.h"
#include "types/TokenPack.h"
#include "utils/TextIds.h"

namespace fendo::logic {

using types::IdStruct;
using types::IdTok;

/// A witness word under its witness token identifier: the words of every reading.
using IdWord = types::WithId<types::W>;

// ---------------------------------------------------------------------------
// Collation inputs and outputs

/// One witness's tokens of one collation unit, in document order.
struct Witness {
  std::string witnessId;  // the siglum
  std::vector<IdTok> witnessText;
  /// Or the tokens packed, the list then empty: the own aligner's road
  /// unpacks one witness at a time, so that a long section never holds every
  /// witness's tokens at once.
  types::PackedTokens packedText = {};
};

[[nodiscard]] Witness mkWitness(std::string siglum, std::vector<IdTok> tokens);
[[nodiscard]] inline const std::string& witSigle(const Witness& w) noexcept { return w.witnessId; }
[[nodiscard]] inline const std::vector<IdTok>& witText(const Witness& w) noexcept {
  return w.witnessText;
}

/// A fragmentary passage: anchored on model tokens, collated under `theId`.
using Fragment = types::WithId<types::StandoffRd<std::vector<IdTok>>>;

/// One collation unit: a section of the model with its witnesses.
struct CollInput {
  std::string ciId;
  std::string ciSectionName;
  std::vector<IdStruct> ciModel;
  std::vector<Witness> ciImages;  // the witnesses that transcribe the section in full
  std::vector<Fragment> ciFragments;
  /// Whether the preparation found that no identifier repeats among the
  /// model's tokens, so that the collation need not compare them; false when
  /// it cannot tell.
  bool ciModelIdsDistinct = false;
};

/// The collation input of one division.
struct DeepCollInput {
  std::string dciDivision;
  std::string dciDivisionId;
  std::optional<float> dciDivisionNr;
  std::vector<CollInput> dciCollInputs;
};

// ---------------------------------------------------------------------------
// Variants, readings and milestones

/// What a reading has at its place: nothing (an omission), or the witness
/// words added, standing instead, or of a reordered block. An omission
/// carries no words.
struct VariantContent {
  enum class Kind : std::uint8_t { VarOmission, VarAddition, VarVariance, VarTransposition };

  Kind kind = Kind::VarOmission;
  std::vector<IdWord> items;

  /// Same kind, then the words position by position.
  friend bool operator==(const VariantContent&, const VariantContent&) = default;
};

[[nodiscard]] inline VariantContent varOmission() { return {VariantContent::Kind::VarOmission, {}}; }
[[nodiscard]] inline VariantContent varAddition(std::vector<IdWord> items) {
  return {VariantContent::Kind::VarAddition, std::move(items)};
}
[[nodiscard]] inline VariantContent varVariance(std::vector<IdWord> items) {
  return {VariantContent::Kind::VarVariance, std::move(items)};
}
[[nodiscard]] inline VariantContent varTransposition(std::vector<IdWord> items) {
  return {VariantContent::Kind::VarTransposition, std::move(items)};
}

/// One reading and the sigla of the witnesses that share it.
struct VariantReading {
  std::set<std::string> rdgWits;
  VariantContent rdgText;

  friend bool operator==(const VariantReading&, const VariantReading&) = default;
};

/// An apparatus entry: the lemma (absent when its span was not found) and
/// the readings in the order of their merging.
struct Variant {
  std::optional<std::string> varLem;
  std::vector<VariantReading> varRdgs;

  friend bool operator==(const Variant&, const Variant&) = default;
};

/// A witness element carried into the edition as a milestone.
struct Milestone {
  std::string milestoneName;
  std::map<std::string, std::string> milestoneAtts;

  friend bool operator==(const Milestone&, const Milestone&) = default;
};

/// The result of collating one unit.
struct CollOutput {
  std::string coId;
  std::string coSectionName;
  std::vector<IdStruct> coEdition;
  std::vector<std::string> coSupport;  // sigla of the witnesses supporting the edition text
  std::vector<types::Standoff<Variant>> coVariants;
  std::vector<types::Standoff<Milestone>> coMetadata;
};

/// The collation output of one division.
struct DeepCollOutput {
  std::string dcoDivision;
  std::string dcoDivisionId;
  std::optional<float> dcoDivisionNr;
  std::vector<CollOutput> dcoCollOutputs;
};

// Focus accessors: read, replace or change one field of a copy.
inline constexpr types::FieldLens witnessId{[](auto& r) -> auto& { return r.witnessId; }};
inline constexpr types::FieldLens witnessText{[](auto& r) -> auto& { return r.witnessText; }};
inline constexpr types::FieldLens coId{[](auto& r) -> auto& { return r.coId; }};
inline constexpr types::FieldLens coSectionName{[](auto& r) -> auto& { return r.coSectionName; }};
inline constexpr types::FieldLens coEdition{[](auto& r) -> auto& { return r.coEdition; }};
inline constexpr types::FieldLens coSupport{[](auto& r) -> auto& { return r.coSupport; }};
inline constexpr types::FieldLens coVariants{[](auto& r) -> auto& { return r.coVariants; }};
inline constexpr types::FieldLens coMetadata{[](auto& r) -> auto& { return r.coMetadata; }};
inline constexpr types::FieldLens dcoDivision{[](auto& r) -> auto& { return r.dcoDivision; }};
inline constexpr types::FieldLens dcoDivisionId{[](auto& r) -> auto& { return r.dcoDivisionId; }};
inline constexpr types::FieldLens dcoDivisionNr{[](auto& r) -> auto& { return r.dcoDivisionNr; }};
inline constexpr types::FieldLens dcoCollOutputs{[](auto& r) -> auto& { return r.dcoCollOutputs; }};

// ---------------------------------------------------------------------------
// Lemma texts and anchors

/// The tokens of a text in order, borrowed: a token list's own, or the
/// tokens that an edition's structures hold, reached by pointer, so that a
/// long model is read as a list without being copied into one.
class TokenView {
 public:
  TokenView() noexcept = default;
  TokenView(std::span<const IdTok> list) noexcept : list_(list.data()), size_(list.size()) {}  // NOLINT: a list is a view
  TokenView(const std::vector<IdTok>& list) noexcept : TokenView(std::span<const IdTok>(list)) {}  // NOLINT
  explicit TokenView(std::span<const IdTok* const> refs) noexcept : refs_(refs.data()), size_(refs.size()) {}

  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] const IdTok& operator[](std::size_t k) const noexcept {
    return refs_ != nullptr ? *refs_[k] : list_[k];
  }

 private:
  const IdTok* list_ = nullptr;
  const IdTok* const* refs_ = nullptr;  // set when the tokens are reached by pointer
  std::size_t size_ = 0;
};

/// The tokens of an edition text with an index of their identifiers, so that
/// every apparatus entry of a section finds its span without a scan. The
/// tokens stay in the edition's structures: made of structures given by
/// reference, it borrows them (they must outlive it and stay in place); made
/// of structures handed over, it keeps them.
class EditionTokens {
  /// The identifier of an identifier number: that of its first token.
  struct IdOf {
    const EditionTokens* edition;
    std::string_view operator()(std::uint32_t number) const noexcept {
      return types::getId(*edition->tokens_[edition->first_[number]]);
    }
  };

 public:
  /// `distinctIds`: the caller knows that no identifier repeats. The index of
  /// the identifiers is then made on the first look-up by identifier, which a
  /// section without fragments and milestones never makes: over a long
  /// section's tokens it is a table of megabytes.
  explicit EditionTokens(const std::vector<IdStruct>& edition, bool distinctIds = false);
  explicit EditionTokens(std::vector<IdStruct>&& edition);
  // The pointers lead into the structures: a copy of one that keeps its
  // structures keeps a copy of them; a move takes their storage along.
  EditionTokens(const EditionTokens& other);
  EditionTokens& operator=(const EditionTokens& other);
  EditionTokens(EditionTokens&&) noexcept = default;
  EditionTokens& operator=(EditionTokens&&) noexcept = default;
  ~EditionTokens() = default;

  /// The lemma text of the tokens from the first one identified `from` to the
  /// last one at or after it identified `to`; absent when there is none.
  [[nodiscard]] std::optional<std::string> lemma(std::string_view from, std::string_view to) const;
  /// The lemma text of the tokens from position `start` through `end`;
  /// absent when `end` lies before `start`.
  [[nodiscard]] std::optional<std::string> lemmaAt(std::size_t start, std::size_t end) const;

  /// The position of the first token with this identifier.
  [[nodiscard]] std::optional<std::size_t> first(std::string_view id) const {
    const std::uint32_t number = find(id);
    if (number == utils::LeanTextIds::none) return std::nullopt;
    return first_[number];
  }
  /// The position of the last token with this identifier.
  [[nodiscard]] std::optional<std::size_t> last(std::string_view id) const {
    const std::uint32_t number = find(id);
    if (number == utils::LeanTextIds::none) return std::nullopt;
    return last_[number];
  }

  [[nodiscard]] TokenView tokens() const noexcept { return TokenView(std::span<const IdTok* const>(tokens_)); }
  /// Whether no identifier repeats among the tokens.
  [[nodiscard]] bool distinctIds() const noexcept { return distinctIds_; }

 private:
  void index(const std::vector<IdStruct>& edition, bool distinctIds);
  /// Numbers the identifiers; whether none repeats.
  bool indexIds() const;
  [[nodiscard]] std::uint32_t find(std::string_view id) const {
    if (!indexed_) (void)indexIds();
    return ids_.find(id, idOf());
  }
  [[nodiscard]] IdOf idOf() const noexcept { return {this}; }

  std::optional<std::vector<IdStruct>> own_;  // the structures handed over
  std::vector<const IdTok*> tokens_;
  bool distinctIds_ = true;
  // The index, made when first needed.
  mutable bool indexed_ = false;
  mutable utils::LeanTextIds ids_;  // the tokens' identifiers, numbered
  mutable std::vector<std::uint32_t> first_;  // by identifier number
  mutable std::vector<std::uint32_t> last_;
};

/// The apparatus entry of a group of readings over the span from..to, with
/// the lemma of that span in `edition`.
[[nodiscard]] types::Standoff<Variant> withLemma(
    const EditionTokens& edition, types::Standoff<std::vector<VariantReading>> readings);
[[nodiscard]] types::Standoff<Variant> withLemma(
    const std::vector<IdStruct>& edition, types::Standoff<std::vector<VariantReading>> readings);

/// The anchors of a collation output: every token and range of its edition
/// text, each range before its contents.
[[nodiscard]] std::vector<types::AnchorRd> anchorage(const CollOutput& output);

// ---------------------------------------------------------------------------
// Text forms (diagnostic only)

void showsPrec(std::string& out, int prec, const Witness& witness);
void showsPrec(std::string& out, int prec, const CollInput& input);
void showsPrec(std::string& out, int prec, const DeepCollInput& input);
void showsPrec(std::string& out, int prec, const VariantContent& content);
void showsPrec(std::string& out, int prec, const VariantReading& reading);
void showsPrec(std::string& out, int prec, const Variant& variant);
void showsPrec(std::string& out, int prec, const Milestone& milestone);
void showsPrec(std::string& out, int prec, const CollOutput& output);
void showsPrec(std::string& out, int prec, const DeepCollOutput& output);

}  // namespace fendo::logic
