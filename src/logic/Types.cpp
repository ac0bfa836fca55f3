// Collation records: witnesses, lemma texts, anchors and text forms.
#include "logic/Types.h"

#include <utility>

#include "types/TokenOps.h"
#include "types/TokenText.h"
#include "utils/InternalError.h"
#include "utils/Show.h"

namespace fendo::logic {

// The tokens go into the plain list; `packedText` stays at its default, so the result is in the
// unpacked form.
Witness mkWitness(std::string siglum, std::vector<IdTok> tokens) {
  return {std::move(siglum), std::move(tokens)};
}

EditionTokens::EditionTokens(const std::vector<IdStruct>& edition, bool distinctIds) { index(edition, distinctIds); }

// `own_` takes the structures before `index` runs, because the pointers in `tokens_` must lead
// into `own_` and not into the parameter.
EditionTokens::EditionTokens(std::vector<IdStruct>&& edition) : own_(std::move(edition)) { index(*own_, false); }

EditionTokens::EditionTokens(const EditionTokens& other) : own_(other.own_) {
  if (own_) {
    // The other's pointers lead into its own structures, so the tokens are gathered anew from the
    // copy. A known `distinctIds_` is handed on and spares numbering the identifiers here.
    index(*own_, other.distinctIds_);
  } else {
    // Borrowed structures serve both objects, so the pointers and the index, made or not yet made,
    // are copied as they stand.
    tokens_ = other.tokens_;
    distinctIds_ = other.distinctIds_;
    indexed_ = other.indexed_;
    ids_ = other.ids_;
    first_ = other.first_;
    last_ = other.last_;
  }
}

EditionTokens& EditionTokens::operator=(const EditionTokens& other) {
  if (this != &other) {
    // The copy is finished before anything here changes, so an exception while copying leaves this
    // object as it was. The move then keeps the token addresses valid.
    EditionTokens copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void EditionTokens::index(const std::vector<IdStruct>& edition, bool distinctIds) {
  tokens_.clear();
  tokens_.reserve(edition.size());
  types::forEachIdTok(edition, [this](const IdTok& tok) { tokens_.push_back(&tok); });
  if (tokens_.size() >= utils::TextIds::none) throw utils::InternalError("An edition of too many tokens");
  // Reset before `indexIds` can set it: the other way round, an index just made would be built
  // again at the first look-up. When the caller vouches for distinct identifiers, the `||` skips
  // `indexIds` and the flag stays false.
  indexed_ = false;
  distinctIds_ = distinctIds || indexIds();
}

// Const because `find` calls it from const look-ups; it writes only the mutable members.
// Identifiers a, b, a give `first_` {0, 1} and `last_` {2, 1}, and two numbers for three tokens
// mean a repeat.
bool EditionTokens::indexIds() const {
  ids_ = utils::LeanTextIds(tokens_.size());
  first_.clear();
  last_.clear();
  for (std::uint32_t k = 0; k < tokens_.size(); ++k) {
    const auto [id, fresh] = ids_.intern(types::getId(*tokens_[k]), idOf());
    if (fresh) {
      // Must follow at once: `idOf` reads a number's identifier through `first_`, and the next
      // `intern` may compare against it.
      first_.push_back(k);
      last_.push_back(k);
    } else {
      last_[id] = k;
    }
  }
  indexed_ = true;
  return ids_.size() == tokens_.size();
}

std::optional<std::string> EditionTokens::lemma(std::string_view from, std::string_view to) const {
  const std::optional<std::size_t> start = first(from);
  const std::optional<std::size_t> end = last(to);
  // The last token identified `to` lies at or after `from` exactly when any does.
  if (!start || !end) return std::nullopt;
  // With identifiers a, b, a, c, the span b to a covers positions 1 to 2; c to b gives 3 and 1,
  // which `lemmaAt` answers with no lemma.
  return lemmaAt(*start, *end);
}

std::optional<std::string> EditionTokens::lemmaAt(std::size_t start, std::size_t end) const {
  if (end < start) return std::nullopt;
  // Since `start` is at most `end` here, this one check bounds both.
  if (end >= tokens_.size()) throw utils::InternalError("A lemma past the edition's end");
  types::LemmaTextBuilder builder;
  for (std::size_t k = start; k <= end; ++k) builder.token(*tokens_[k]);
  return builder.take();
}

types::Standoff<Variant> withLemma(const EditionTokens& edition,
                                   types::Standoff<std::vector<VariantReading>> readings) {
  // Looked up before the next statement moves `stFrom` and `stTo` away. A span not found still
  // yields an entry, without a lemma.
  std::optional<std::string> lemma = edition.lemma(readings.stFrom, readings.stTo);
  return {std::move(readings.stFrom), std::move(readings.stTo),
          Variant{std::move(lemma), std::move(readings.stValue)}};
}

types::Standoff<Variant> withLemma(const std::vector<IdStruct>& edition,
                                   types::Standoff<std::vector<VariantReading>> readings) {
  // The temporary index borrows `edition` and numbers all its identifiers on each call; for many
  // entries over one edition, build one `EditionTokens` and use the other overload.
  return withLemma(EditionTokens(edition), std::move(readings));
}

std::vector<types::AnchorRd> anchorage(const CollOutput& output) {
  std::vector<types::AnchorRd> anchors;
  for (const IdStruct& s : output.coEdition) types::appendAnchorRds(anchors, s);
  return anchors;
}

// ---------------------------------------------------------------------------
// Text forms

using utils::RecordForm;
using utils::showsPrec;

// `packedText` is not shown, so a witness held packed appears with an empty word list.
void showsPrec(std::string& out, int prec, const Witness& witness) {
  RecordForm(out, prec, "Witness")
      .field("_witnessId", witness.witnessId)
      .field("_witnessText", witness.witnessText);
}

void showsPrec(std::string& out, int prec, const CollInput& input) {
  RecordForm(out, prec, "CollInput")
      .field("ciId", input.ciId)
      .field("ciSectionName", input.ciSectionName)
      .field("ciModel", input.ciModel)
      .field("ciImages", input.ciImages)
      .field("ciFragments", input.ciFragments);
}

void showsPrec(std::string& out, int prec, const DeepCollInput& input) {
  RecordForm(out, prec, "DeepCollInput")
      .field("dciDivision", input.dciDivision)
      .field("dciDivisionId", input.dciDivisionId)
      .field("dciDivisionNr", input.dciDivisionNr)
      .field("dciCollInputs", input.dciCollInputs);
}

void showsPrec(std::string& out, int prec, const VariantContent& content) {
  // Indexed by the value of `Kind`, so the order must match the enum. The names followed by words
  // end in a blank.
  static constexpr std::string_view names[] = {"VarOmission", "VarAddition ", "VarVariance ",
                                               "VarTransposition "};
  if (content.kind == VariantContent::Kind::VarOmission) {
    out += names[0];
    return;
  }
  // A constructor with an argument needs parentheses when it is itself an argument; the omission
  // above has none and returns before this.
  if (prec >= types::appPrec) out += '(';
  out += names[static_cast<std::size_t>(content.kind)];
  showsPrec(out, types::appPrec, content.items);
  if (prec >= types::appPrec) out += ')';
}

void showsPrec(std::string& out, int prec, const VariantReading& reading) {
  RecordForm(out, prec, "VariantReading")
      .field("rdgWits", reading.rdgWits)
      .field("rdgText", reading.rdgText);
}

void showsPrec(std::string& out, int prec, const Variant& variant) {
  RecordForm(out, prec, "Variant").field("varLem", variant.varLem).field("varRdgs", variant.varRdgs);
}

// Written as a constructor with two positional arguments, not as a record with labels.
void showsPrec(std::string& out, int prec, const Milestone& milestone) {
  if (prec >= types::appPrec) out += '(';
  out += "Milestone ";
  showsPrec(out, types::appPrec, milestone.milestoneName);
  out += ' ';
  showsPrec(out, types::appPrec, milestone.milestoneAtts);
  if (prec >= types::appPrec) out += ')';
}

void showsPrec(std::string& out, int prec, const CollOutput& output) {
  RecordForm(out, prec, "CollOutput")
      .field("_coId", output.coId)
      .field("_coSectionName", output.coSectionName)
      .field("_coEdition", output.coEdition)
      .field("_coSupport", output.coSupport)
      .field("_coVariants", output.coVariants)
      .field("_coMetadata", output.coMetadata);
}

// The labels are literals with a leading underscore that the members lack, so renaming a member
// leaves the text form unchanged.
void showsPrec(std::string& out, int prec, const DeepCollOutput& output) {
  RecordForm(out, prec, "DeepCollOutput")
      .field("_dcoDivision", output.dcoDivision)
      .field("_dcoDivisionId", output.dcoDivisionId)
      .field("_dcoDivisionNr", output.dcoDivisionNr)
      .field("_dcoCollOutputs", output.dcoCollOutputs);
}

}  // namespace fendo::logic
