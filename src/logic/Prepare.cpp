// Preparation of a division's collation input.
#include "logic/Prepare.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "logic/StandoffValidation.h"
#include "types/TokenOps.h"
#include "types/TokenXml.h"
#include "utils/Utils.h"

namespace fendo::logic {

using input::ParseAnnotation;
using types::IdAnnotation;
using types::ModelSection;
using types::PreparedAnnotation;

// ---------------------------------------------------------------------------
// Consistency checks

namespace {

/// `from` less `less`, counted one by one: for every element of `less` the
/// first remaining equal element of `from` goes; the rest keeps its order.
std::vector<std::string> listDifference(const std::vector<std::string>& from, const std::vector<std::string>& less) {
  std::unordered_map<std::string_view, std::size_t> toRemove;
  for (const std::string& x : less) ++toRemove[x];
  std::vector<std::string> out;
  for (const std::string& x : from) {
    const auto found = toRemove.find(x);
    if (found != toRemove.end() && found->second > 0) {
      --found->second;
    } else {
      out.push_back(x);
    }
  }
  return out;
}

}  // namespace

CheckFailure validateModelSectionIds(const std::vector<std::string>& sectionIds) {
  if (utils::allDistinct(sectionIds)) return std::nullopt;
  return "SectionIds of the model are not unique:\nAppearing more than once: " +
         utils::commaSeparated(utils::nonUnique(sectionIds));
}

CheckFailure validateDivisionIds(const std::string& expected, const std::vector<std::string>& found,
                                 std::span<const std::string> files) {
  const bool named = files.size() == found.size();
  std::vector<std::string> wrong;
  std::vector<std::string> wrongFiles;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i] == expected) continue;
    wrong.push_back(utils::showt(found[i]));
    if (named) wrongFiles.push_back("'" + files[i] + "'");
  }
  if (wrong.empty()) return std::nullopt;
  std::string message = "One or more given divisionIds do not match the model - expected: " + utils::showt(expected) +
                        ", but found: " + utils::commaSeparated(wrong);
  // The identifiers alone do not tell which of many files to mend.
  if (named) message += "\nWitness files: " + utils::commaSeparated(wrongFiles);
  return message;
}

CheckFailure validateConfiguredDivisionId(std::string_view configured, std::string_view model,
                                          std::string_view modelFile) {
  if (configured == model) return std::nullopt;
  std::string message = "The configuration's divisionId " + utils::showt(configured) +
                        " does not match the model's divisionId " + utils::showt(model) + " in '";
  message.append(modelFile).append("': the edition mixes the two");
  return message;
}

CheckFailure validateWitnessIds(const std::vector<std::string>& witnessIds) {
  if (utils::allDistinct(witnessIds)) return std::nullopt;
  // Every witness is listed, not only the repeated ones.
  return "Witnesses are not unique: " + utils::commaSeparated(witnessIds);
}

CheckFailure validateWitnessSections(const std::vector<std::string>& expected, std::string_view witnessId,
                                     const std::vector<std::string>& actual) {
  if (actual == expected) return std::nullopt;
  std::string message = "Sections of witness ";
  message.append(witnessId).append(" do not match sections of model.\n");
  message += "Expected: " + utils::commaSeparated(expected) + "\n";
  message += "Actually: " + utils::commaSeparated(actual) + "\n";
  const std::vector<std::string> missing = listDifference(expected, actual);
  if (!missing.empty()) message += "Missing: " + utils::commaSeparated(missing) + "\n";
  // The unexpected sections close the message without a line break.
  const std::vector<std::string> unexpected = listDifference(actual, expected);
  if (!unexpected.empty()) message += "Unexpected: " + utils::commaSeparated(unexpected);
  return message;
}

// ---------------------------------------------------------------------------
// Model sections and witness texts

namespace {

using GivenAnnotation = std::pair<std::optional<std::string>, ParseAnnotation>;

PreparedAnnotation reduceParsed(ParseAnnotation&& ann) { return {ann.explicitId(), ann.openElements()}; }

IdAnnotation reduceNumbered(NumberedAnnotation&& ann) {
  return {std::move(ann.first), ann.second.openElements()};
}

/// Frames and numbers a section as prepareModelSections does, `split`
/// making each parsed annotation the pair of its given identifier and what
/// the numbered structures keep of it. The parsed section is freed once its
/// tokens are moved: a section has hundreds of thousands of them.
template <class C, class Split>
ModelSection<std::vector<types::Struct<std::pair<std::string, C>>>> numberModelSection(
    std::string_view divisionId, ModelSection<input::ParsedStructs> section, const Split& split) {
  using Given = std::pair<std::optional<std::string>, C>;
  std::string unitId(divisionId);
  unitId.append("-").append(section.edSectionId);
  std::vector<types::Struct<std::pair<std::string, C>>> numbered;
  numbered.reserve(section.edContent.size() + 2);
  // Under the section identifier alone: the division enters only the anchors.
  types::Numbering<C> numbering(section.edSectionId, numbered);
  numbering.add(types::anchorTok(Given{unitId + "-top", C{}}));
  numbering.add(std::move(section.edContent), split);
  numbering.add(types::anchorTok(Given{unitId + "-bottom", C{}}));
  return {std::move(section.edSection), std::move(section.edSectionId), std::move(numbered)};
}

}  // namespace

std::vector<ModelSection<NumberedStructs>> prepareModelSections(std::string_view divisionId,
                                                                 std::vector<ModelSection<input::ParsedStructs>> sections) {
  std::vector<ModelSection<NumberedStructs>> out;
  out.reserve(sections.size());
  for (auto& section : sections) {
    out.push_back(numberModelSection<ParseAnnotation>(divisionId, std::move(section), [](ParseAnnotation&& ann) {
      std::optional<std::string> id = ann.explicitId();
      return GivenAnnotation{std::move(id), std::move(ann)};
    }));
  }
  return out;
}

ModelSection<IdStructs> reduceModelSection(ModelSection<NumberedStructs> section) {
  return {std::move(section.edSection), std::move(section.edSectionId),
          types::mapAnnotations(reduceNumbered, std::move(section.edContent))};
}

namespace {

types::ImageSection<PreparedStructs> reducedFragmentary(types::ImageSection<input::ParsedStructs>& section) {
  std::vector<types::StandoffRd<PreparedStructs>> readings;
  for (auto& rd : std::get<1>(section.trContent.content)) {
    readings.push_back(types::fmap(
        [](input::ParsedStructs&& passage) { return types::mapAnnotations(reduceParsed, std::move(passage)); },
        std::move(rd)));
  }
  return {std::move(section.trSectionId), types::fragment(std::move(readings))};
}

/// The image's fragmentary sections reduced, taken out of it; its complete
/// sections stay where they are for the witness texts.
ReducedImage takeFragmentary(ParsedImage& image) {
  ReducedImage out{image.trDivisionId, image.trWitnessId, {}};
  for (auto& section : image.trTranscript) {
    if (!section.trContent.isComplete()) out.trTranscript.push_back(reducedFragmentary(section));
  }
  return out;
}

/// removeAuthoredChanges, the two framing anchors, countedWithIdPrefix and
/// getIdToks in one walk: every token is numbered as the numbered structures
/// would number it and moved once, straight into the token list (or packed),
/// its annotation reduced by `reduce` on the way. A section has hundreds of
/// thousands of tokens, and each of those steps would move every one.
template <class A, class Reduce, class Out>
class WitnessTextBuilder {
  static constexpr bool packed = std::is_same_v<Out, types::PackedTokens>;

 public:
  WitnessTextBuilder(std::string_view witnessId, Reduce reduce) : dashed_(witnessId), reduce_(reduce) {
    dashed_ += '-';
  }

  /// The token list of a section, which is used up (and freed) on the way.
  Out build(std::vector<types::Struct<A>> section) {
    if constexpr (!packed) {
      // Counted first, so that the list is made once at its size: the tokens
      // inside ranges are not among the section's structures, and a list that
      // outgrows its room is moved whole into one twice its size.
      counting_ = true;
      walk(section, true);
      counting_ = false;
      state_ = {};
      out_.reserve(counted_ + 2);
    }
    frameAnchor();
    walk(section, true);
    frameAnchor();
    if constexpr (packed) out_.shrinkToFit();
    return std::move(out_);
  }

 private:
  void put(std::string&& id, types::Contexts&& contexts, IdTok::Payload&& body) {
    if constexpr (packed) {
      out_.append(id, contexts, body);
    } else {
      utils::emplaceAggregate(out_, IdAnnotation{std::move(id), std::move(contexts)}, std::move(body));
    }
  }

  // An anchor without identifier: the numbering names it.
  void frameAnchor() {
    put(types::madeTokId(dashed_, state_, types::TokKind::AnchorTok), {}, std::monostate{});
    state_ = types::nextNumState(state_, types::TokKind::AnchorTok, false);
  }

  /// Numbers a token; `listed`: whether it enters the list (it does not
  /// inside a paragraph range, which keeps its tokens to itself).
  void token(types::Tok<A>& tok, bool listed) {
    if (counting_) {
      counted_ += listed ? 1 : 0;
      return;
    }
    const types::NumState next = types::nextNumState(state_, tok.kind(), types::isClauseEnd(tok));
    if (listed) {
      PreparedAnnotation ann = reduce_(std::move(tok.ann));
      std::string id = ann.first ? std::move(*ann.first) : types::madeTokId(dashed_, state_, tok.kind());
      put(std::move(id), std::move(ann.second), std::move(tok.body));
    }
    state_ = next;
  }

  // The resolution's rules, as removeAuthoredChanges carries them out; ranges
  // nest at most maxRangeDepth deep.
  void walk(std::vector<types::Struct<A>>& list, bool listed) {
    for (types::Struct<A>& s : list) {
      if (types::Tok<A>* tok = s.tok()) {
        token(*tok, listed);
        continue;
      }
      types::Range<A>& range = *s.range();
      const bool attributed = range.attribution.has_value();
      switch (range.kind) {
        case types::RangeKind::Added:
          if (!attributed) walk(range.children, listed);
          break;
        case types::RangeKind::Deleted:
          if (attributed) walk(range.children, listed);
          break;
        case types::RangeKind::Para:
          if (!attributed && keepsAny(range.children)) {
            ++state_.other;
            walk(range.children, false);
          }
          break;
        case types::RangeKind::XmlRange:
          ++state_.other;
          walk(range.children, listed);
          break;
      }
    }
  }

  /// Whether the resolution leaves anything of a list.
  static bool keepsAny(const std::vector<types::Struct<A>>& list) {
    return std::ranges::any_of(list, [](const types::Struct<A>& s) {
      const types::Range<A>* range = s.range();
      if (range == nullptr) return true;
      const bool attributed = range->attribution.has_value();
      switch (range->kind) {
        case types::RangeKind::Added:
        case types::RangeKind::Para:
          return !attributed && keepsAny(range->children);
        case types::RangeKind::Deleted:
          return attributed && keepsAny(range->children);
        case types::RangeKind::XmlRange:
          break;
      }
      return true;
    });
  }

  std::string dashed_;
  Reduce reduce_;
  types::NumState state_;
  bool counting_ = false;  // a walk that only counts the listed tokens
  std::size_t counted_ = 0;
  Out out_;
};

template <class Out = std::vector<IdTok>, class A, class Reduce>
Out builtWitnessText(std::string_view witnessId, std::vector<types::Struct<A>> section, Reduce reduce) {
  return WitnessTextBuilder<A, Reduce, Out>(witnessId, reduce).build(std::move(section));
}

}  // namespace

ReducedImage reduceImage(ParsedImage image) {
  ReducedImage out{std::move(image.trDivisionId), std::move(image.trWitnessId), {}};
  out.trTranscript.reserve(image.trTranscript.size());
  for (auto& section : image.trTranscript) {
    if (auto* content = std::get_if<0>(&section.trContent.content)) {
      out.trTranscript.push_back(
          {std::move(section.trSectionId), types::complete(types::mapAnnotations(reduceParsed, std::move(*content)))});
    } else {
      out.trTranscript.push_back(reducedFragmentary(section));
    }
  }
  return out;
}

std::vector<IdTok> prepareWitnessText(std::string_view witnessId, PreparedStructs section) {
  return builtWitnessText(witnessId, std::move(section), [](PreparedAnnotation&& ann) { return std::move(ann); });
}

std::vector<IdTok> prepareWitnessTextStepwise(std::string_view witnessId, PreparedStructs section) {
  PreparedStructs resolved = types::removeAuthoredChanges(std::move(section));
  // One anchor without identifier at both ends: the numbering names each.
  PreparedStructs framed;
  framed.reserve(resolved.size() + 2);
  framed.emplace_back(types::anchorTok(PreparedAnnotation{}));
  for (auto& s : resolved) framed.push_back(std::move(s));
  framed.emplace_back(types::anchorTok(PreparedAnnotation{}));
  return types::getIdToks(types::countedWithIdPrefix(witnessId, std::move(framed)));
}

// ---------------------------------------------------------------------------
// Fragments

std::vector<StructFragment> witnessFragments(const std::vector<ReducedImage>& images) {
  std::vector<StructFragment> out;
  for (const ReducedImage& image : images) {
    for (const auto& section : image.trTranscript) {
      const auto* readings = section.trContent.fragment();
      if (readings == nullptr) continue;
      for (const auto& rd : *readings) {
        // Every passage is numbered by itself, so identifiers recur between passages.
        out.push_back({image.trWitnessId, types::fmap(
                                              [](const PreparedStructs& passage) {
                                                return types::countedWithIdPrefix("frg", passage);
                                              },
                                              rd)});
      }
    }
  }
  return out;
}

NumberedModel numberModel(std::string_view divisionId, std::vector<ModelSection<input::ParsedStructs>> sections) {
  NumberedModel out;
  out.sections.reserve(sections.size());
  for (std::size_t section = 0; section < sections.size(); ++section) {
    // The numbering splits the nodes in document order, a range before its
    // children, after the section's opening anchor (node 0).
    std::size_t node = 0;
    out.sections.push_back(numberModelSection<types::Contexts>(
        divisionId, std::move(sections[section]), [&out, section, &node](ParseAnnotation&& ann) {
          ++node;
          if (ann.explicitId()) out.givenIds.push_back(*ann.explicitId());
          if (!ann.groups().empty()) out.groups.push_back({section, node, ann.groups()});
          return reduceParsed(std::move(ann));
        }));
  }
  return out;
}

namespace {

/// Visits the tokens that forEachIdTok visits, each with its place among all
/// the nodes of the list in document order, a range before its children.
/// Ranges nest at most maxRangeDepth deep, so the recursion stays shallow.
template <class Visit>
void forEachIdTokAt(const IdStructs& list, Visit&& visit) {
  std::size_t node = 0;
  const auto walk = [&](const auto& self, const IdStructs& nodes, bool listed) -> void {
    for (const IdStruct& s : nodes) {
      const std::size_t at = node++;
      if (const IdTok* tok = s.tok()) {
        if (listed) visit(*tok, at);
      } else {
        self(self, s.range()->children, listed && types::holdsIdToks(s.range()->kind));
      }
    }
  };
  walk(walk, list, true);
}

}  // namespace

GroupFragments groupFragments(std::string_view divisionId, const NumberedModel& model,
                              const std::vector<std::vector<Witness>>& unitWitnesses) {
  using Counts = std::vector<std::pair<std::string_view, std::size_t>>;
  const auto count = [](Counts& labels, std::string_view label) {
    const auto seen = std::ranges::find_if(labels, [label](const auto& left) { return left.first == label; });
    if (seen == labels.end()) {
      labels.emplace_back(label, 1);
    } else {
      ++seen->second;
    }
  };
  GroupFragments out;
  auto grouped = model.groups.begin();
  for (std::size_t section = 0; section < model.sections.size() && grouped != model.groups.end(); ++section) {
    const std::vector<Witness>& whole = unitWitnesses[section];
    // The labels left out in this section, in the order met, with their
    // counts: for a witness transcribed whole, and on words not collated.
    Counts ignored;
    Counts uncollated;
    // A group of a word in a deletion or a paragraph range: that word is
    // neither collated nor written, so its readings have no place.
    const auto passOver = [&](const NumberedModel::Groups& word) {
      for (const input::LabelledGroup& group : word.groups) {
        for (const auto& entry : group) count(uncollated, entry.first);
      }
    };
    forEachIdTokAt(model.sections[section].edContent, [&](const IdTok& tok, std::size_t node) {
      while (grouped != model.groups.end() && std::tie(grouped->section, grouped->node) < std::tie(section, node)) {
        passOver(*grouped++);
      }
      if (grouped == model.groups.end() || grouped->section != section || grouped->node != node) return;
      const NumberedModel::Groups& here = *grouped++;
      if (!tok.isWord()) return;
      const std::string& id = tok.ann.first;
      const types::Contexts& contexts = tok.ann.second;
      const std::string reading = rdgValue(tok);
      for (const input::LabelledGroup& group : here.groups) {
        for (const auto& [label, words] : group) {
          // A witness's own text and a group would give it two readings here.
          // The binding is captured by an initialiser, as clang 14 wants.
          if (std::ranges::any_of(whole, [&label = label](const Witness& w) { return w.witnessId == label; })) {
            count(ignored, label);
            continue;
          }
          PreparedStructs passage;
          passage.reserve(words.size());
          for (const types::W& w : words) passage.emplace_back(types::wordTok(PreparedAnnotation{std::nullopt, contexts}, w));
          out.fragments.push_back(
              {label, {id, reading, id, reading, types::countedWithIdPrefix("stvFrg", std::move(passage))}});
        }
      }
    });
    while (grouped != model.groups.end() && grouped->section == section) passOver(*grouped++);
    const auto tell = [&](const Counts& labels, std::string_view why) {
      for (const auto& [label, n] : labels) {
        std::string notice = "Ignoring " + std::to_string(n) + " labelled group(s) of the model ";
        notice.append(why).append(". DivisionId: ").append(divisionId).append(", Label: ").append(label);
        notice.append(", SectionId: ").append(model.sections[section].edSectionId);
        out.notices.push_back(std::move(notice));
      }
    };
    tell(ignored, "for a witness that transcribes the section whole");
    tell(uncollated, "on words that are neither collated nor written (in a deletion or a paragraph)");
  }
  return out;
}

namespace {

/// The model's tokens at the identifiers that fragments name: in each unit
/// the first token that bears an identifier counts, and in the division the
/// first of all. Only the named identifiers are kept, so that a division of
/// many tokens and few fragments costs one probe per token.
class ModelAnchors {
 public:
  ModelAnchors(const std::vector<ModelSection<IdStructs>>& sections, const std::vector<StructFragment>& fragments) {
    if (fragments.empty()) return;
    for (const StructFragment& fragment : fragments) {
      heads_.try_emplace(fragment.val.stRdFrom, none);
      heads_.try_emplace(fragment.val.stRdTo, none);
    }
    for (std::uint32_t unit = 0; unit < sections.size(); ++unit) {
      types::forEachIdTok(sections[unit].edContent, [this, unit](const IdTok& tok) { add(tok, unit); });
    }
  }

  /// The reading of the division's first token with this identifier.
  [[nodiscard]] std::optional<std::string> find(std::string_view id) const {
    const std::uint32_t head = headOf(id);
    if (head == none) return std::nullopt;
    return rdgValue(*occurrences_[head].tok);
  }

  /// The units, in order, whose own tokens confirm `rd` at both ends.
  template <class R>
  [[nodiscard]] std::vector<std::uint32_t> unitsConfirming(const R& rd) const {
    std::vector<std::uint32_t> units;
    // Both chains run in unit order: a merge finds the units that hold both.
    std::uint32_t f = headOf(rd.stRdFrom), t = headOf(rd.stRdTo);
    while (f != none && t != none) {
      const Occurrence& a = occurrences_[f];
      const Occurrence& b = occurrences_[t];
      if (a.unit < b.unit) {
        f = a.next;
      } else if (b.unit < a.unit) {
        t = b.next;
      } else {
        if (rdgValue(*a.tok) == rd.stRdFromW && rdgValue(*b.tok) == rd.stRdToW) units.push_back(a.unit);
        f = a.next;
        t = b.next;
      }
    }
    return units;
  }

 private:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  /// The first token with an identifier in one unit; the occurrences of one
  /// identifier are chained in unit order.
  struct Occurrence {
    const IdTok* tok;
    std::uint32_t unit;
    std::uint32_t next = none;
    std::uint32_t last = none;  // in the first occurrence only: the chain's end
  };

  [[nodiscard]] std::uint32_t headOf(std::string_view id) const {
    const auto head = heads_.find(id);
    return head == heads_.end() ? none : head->second;
  }

  void add(const IdTok& tok, std::uint32_t unit) {
    const auto head = heads_.find(tok.ann.first);
    if (head == heads_.end()) return;
    const auto index = static_cast<std::uint32_t>(occurrences_.size());
    if (head->second == none) {
      head->second = index;
      occurrences_.push_back({&tok, unit, none, index});
      return;
    }
    const std::uint32_t last = occurrences_[head->second].last;
    if (occurrences_[last].unit == unit) return;
    occurrences_[last].next = index;
    occurrences_[head->second].last = index;
    occurrences_.push_back({&tok, unit});
  }

  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> heads_;
  std::vector<Occurrence> occurrences_;
};

/// The value of an "xml:id" attribute that an element keeps beside its
/// identifier `id`: the edition writes it where the identifier is an "id".
/// The element's own identifier again names nothing else.
const std::string* writtenXmlIdAttribute(const std::string& id, const IdStruct& node) {
  const types::Context* element = node.tok() != nullptr ? node.tok()->context() : &node.range()->context;
  if (element == nullptr || types::idAttributeName(element->contextName) == "xml:id") return nullptr;
  const auto found = element->contextAtts.find("xml:id");
  return found == element->contextAtts.end() || found->second == id ? nullptr : &found->second;
}

/// The identifiers that the edition would write on more than one element,
/// and the units within which an identifier recurs.
struct IdentifierRepeats {
  /// One for every identifier repeated, in the order of its second occurrence.
  utils::Messages notices;
  /// By unit: whether an identifier counted recurs within it. When none does,
  /// no two of the unit's tokens have the same identifier.
  std::vector<bool> inUnit;
};

/// The identifiers that the edition would write on more than one element:
/// on the division, on the section (its unit identifier), on a token or range
/// in it, or as an element's "xml:id" attribute. The numbering makes
/// every identifier of its own once, and its form tells the section and the
/// place, so a repeat always involves an identifier given in the
/// transcription, a boundary anchor or a unit: only these are counted, and
/// every other identifier costs one probe.
IdentifierRepeats repeatedIdentifiers(std::string_view divisionId, const NumberedModel& model) {
  const std::vector<ModelSection<IdStructs>>& sections = model.sections;
  struct Seen {
    std::uint32_t count = 0;
    std::vector<std::uint32_t> sections;
  };
  std::unordered_map<std::string, Seen, TextHash, std::equal_to<>> given;
  given.try_emplace(std::string(divisionId));  // the identifier of the division's own element
  // An identifier given to a node that the edition writes no element for
  // (in a deletion, say) counts as given too: only the nodes it writes are
  // counted, and of those no two have the same identifier of the numbering's own.
  for (const std::string& id : model.givenIds) given.try_emplace(id);
  std::vector<std::string> unitIds;
  unitIds.reserve(sections.size());
  for (const auto& section : sections) {
    unitIds.push_back(std::string(divisionId) + "-" + section.edSectionId);
    given.try_emplace(unitIds.back());
    given.try_emplace(unitIds.back() + "-top");
    given.try_emplace(unitIds.back() + "-bottom");
    forEachEditionAnchor(section.edContent, [&given](const std::string& id, const IdStruct& node) {
      if (const std::string* xmlId = writtenXmlIdAttribute(id, node)) given.try_emplace(*xmlId);
    });
  }
  std::vector<std::string_view> repeated;
  IdentifierRepeats out{{}, std::vector<bool>(sections.size(), false)};
  constexpr std::uint32_t noUnit = std::numeric_limits<std::uint32_t>::max();
  const auto count = [&](std::string_view id, std::uint32_t unit) {
    const auto found = given.find(id);
    if (found == given.end()) return;
    Seen& seen = found->second;
    if (++seen.count == 2) repeated.push_back(found->first);
    if (unit == noUnit) return;
    if (seen.sections.empty() || seen.sections.back() != unit) {
      seen.sections.push_back(unit);
    } else {
      out.inUnit[unit] = true;
    }
  };
  count(divisionId, noUnit);
  for (std::uint32_t unit = 0; unit < sections.size(); ++unit) {
    count(unitIds[unit], unit);
    forEachEditionAnchor(sections[unit].edContent,
                         [&count, unit](const std::string& id, const IdStruct& node) {
                           count(id, unit);
                           if (const std::string* xmlId = writtenXmlIdAttribute(id, node)) count(*xmlId, unit);
                         });
  }
  for (std::string_view id : repeated) {
    std::vector<std::string> names;
    for (std::uint32_t unit : given.find(id)->second.sections) names.push_back(sections[unit].edSectionId);
    std::string notice = "Identifier '";
    notice.append(id).append("' is given more than once in the model, in ");
    notice += names.size() == 1 ? "section " : "sections ";
    notice += utils::commaSeparated(names) + ": the edition would repeat it.";
    out.notices.push_back(std::move(notice));
  }
  return out;
}

std::string unplacedFragmentNotice(const StructFragment& fragment) {
  return "Fragment of '" + fragment.theId + "' from '" + fragment.val.stRdFrom + "' to '" + fragment.val.stRdTo +
         "' fits the model but no single section of it: it is left out of the collation.";
}

}  // namespace

// ---------------------------------------------------------------------------
// The collation input

utils::Result<PreparedCollInput> prepareCollInput(ParsedModel model, std::vector<ParsedImage> images,
                                                  WitnessTexts texts, std::span<const std::string> imageFiles) {
  using Out = utils::Result<PreparedCollInput>;
  // The checks read identifiers only, which the reduction keeps.
  if (auto failure = validateCollInput(model, images, imageFiles)) return Out::failure(std::move(*failure));

  std::vector<ReducedImage> fragmentary;
  fragmentary.reserve(images.size());
  for (auto& image : images) fragmentary.push_back(takeFragmentary(image));

  // The witnesses' texts before the model's numbering, each parsed section
  // freed as its text is made: packed, they take a fraction of the room.
  std::vector<std::vector<Witness>> unitWitnesses(model.edTranscript.size());
  for (std::size_t unit = 0; unit < unitWitnesses.size(); ++unit) {
    // Every image passed the section check: its section of this unit stands at the same place.
    for (ParsedImage& image : images) {
      auto* content = std::get_if<0>(&image.trTranscript[unit].trContent.content);
      if (content == nullptr) continue;
      if (texts == WitnessTexts::Packed) {
        unitWitnesses[unit].push_back(
            {image.trWitnessId, {},
             builtWitnessText<types::PackedTokens>(image.trWitnessId, std::move(*content), reduceParsed)});
      } else {
        unitWitnesses[unit].push_back(
            mkWitness(image.trWitnessId, builtWitnessText(image.trWitnessId, std::move(*content), reduceParsed)));
      }
    }
  }

  // Numbered straight into the structures the units take: a long section's
  // model is never held twice.
  NumberedModel numbered = numberModel(model.edDivisionId, std::move(model.edTranscript));
  std::vector<StructFragment> fragments = witnessFragments(fragmentary);
  PreparedCollInput prepared;
  {
    GroupFragments groups = groupFragments(model.edDivisionId, numbered, unitWitnesses);
    fragments.insert(fragments.end(), std::make_move_iterator(groups.fragments.begin()),
                     std::make_move_iterator(groups.fragments.end()));
    prepared.notices = std::move(groups.notices);
  }
  IdentifierRepeats repeats = repeatedIdentifiers(model.edDivisionId, numbered);
  prepared.notices.insert(prepared.notices.end(), std::make_move_iterator(repeats.notices.begin()),
                          std::make_move_iterator(repeats.notices.end()));
  std::vector<ModelSection<IdStructs>>& sections = numbered.sections;

  // The model's tokens stay where they are until the units take them over.
  const ModelAnchors anchors(sections, fragments);
  std::vector<std::vector<Fragment>> unitFragments(sections.size());
  for (StructFragment& fragment : fragments) {
    const auto& rd = fragment.val;
    if (auto report = anchoredRdFailure(rd, anchors.find(rd.stRdFrom), anchors.find(rd.stRdTo))) {
      return Out::failure("Validation of fragment failed for '" + fragment.theId + "':\n" + *report);
    }
    const std::vector<std::uint32_t> units = anchors.unitsConfirming(rd);
    if (units.empty()) {
      prepared.notices.push_back(unplacedFragmentNotice(fragment));
      continue;
    }
    Fragment flat{fragment.theId, types::fmap([](IdStructs&& passage) { return types::getIdToks(std::move(passage)); },
                                              std::move(fragment.val))};
    for (std::size_t k = 0; k + 1 < units.size(); ++k) unitFragments[units[k]].push_back(flat);
    unitFragments[units.back()].push_back(std::move(flat));
  }

  DeepCollInput& input = prepared.input;
  input.dciDivision = std::move(model.edDivision);
  input.dciDivisionId = std::move(model.edDivisionId);
  input.dciDivisionNr = model.edDivisionNr;
  input.dciCollInputs.reserve(sections.size());
  for (std::size_t unit = 0; unit < sections.size(); ++unit) {
    ModelSection<IdStructs>& section = sections[unit];
    CollInput collInput;
    collInput.ciId = input.dciDivisionId + "-" + section.edSectionId;
    collInput.ciImages = std::move(unitWitnesses[unit]);
    collInput.ciSectionName = std::move(section.edSection);
    collInput.ciModel = std::move(section.edContent);
    collInput.ciFragments = std::move(unitFragments[unit]);
    collInput.ciModelIdsDistinct = !repeats.inUnit[unit];
    input.dciCollInputs.push_back(std::move(collInput));
  }
  return Out::success(std::move(prepared));
}

utils::Outcome<DeepCollInput> withNotices(PreparedCollInput prepared) {
  if (prepared.notices.empty()) return utils::Success<DeepCollInput>{std::move(prepared.input)};
  return utils::Warning<DeepCollInput>{std::move(prepared.notices), std::move(prepared.input)};
}

}  // namespace fendo::logic
