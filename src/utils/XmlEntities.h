// What the entities that a document declares expand to: a reference is let
// through only when its expansion ends and keeps the document's expansion
// within a bound of its size, before the XML reader expands anything.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace fendo::utils {

/// The expansion that the references of one document may cost in all, in
/// bytes: the larger of a fixed allowance and a multiple of its size.
[[nodiscard]] std::uint64_t entityExpansionAllowed(std::size_t documentSize);

/// The references of one document, checked one at a time as the reader meets
/// them. libxml2 2.9 finds an entity loop only at the 40th level and bounds
/// no expansion into empty text, so a few hundred bytes of nested entities
/// kept it busy for minutes; the cost of an entity is known here from the
/// declarations alone.
class EntityBudget {
 public:
  explicit EntityBudget(std::size_t documentSize)
      : allowed_(entityExpansionAllowed(documentSize)), documentSize_(documentSize) {}

  /// Why the document's own reference to `entity` must not be expanded: an
  /// entity in its expansion refers to itself, or the expansion would take
  /// the document's references past what they may cost. Nothing when it may,
  /// and then its cost counts against the rest.
  [[nodiscard]] std::optional<std::string> admit(xmlDoc* doc, const xmlEntity* entity) {
    // The common case, kept inline: the entity of the reference before,
    // within the bound.
    if (entity == last_ && spent_ <= allowed_ && lastBytes_ <= allowed_ - spent_) {
      spent_ += lastBytes_;
      return std::nullopt;
    }
    return admitAnew(doc, entity);
  }

 private:
  std::optional<std::string> admitAnew(xmlDoc* doc, const xmlEntity* entity);

  struct Cost {
    std::uint64_t bytes = 0;
    const xmlEntity* loop = nullptr;  // an entity that refers to itself
  };
  Cost costOf(xmlDoc* doc, const xmlEntity* entity);

  std::uint64_t allowed_;
  std::size_t documentSize_;
  std::uint64_t spent_ = 0;
  // The entity referred to last and its cost: a document that uses entities
  // mostly repeats one.
  const xmlEntity* last_ = nullptr;
  std::uint64_t lastBytes_ = 0;
  // Costs that no later declaration can change: every reference below the
  // entity names a declared one. Declarations are never replaced.
  std::unordered_map<const xmlEntity*, std::uint64_t> known_;
};

}  // namespace fendo::utils
