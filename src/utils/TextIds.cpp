// Dense identifiers for texts.
#include "utils/TextIds.h"

#include <algorithm>
#include <cstring>

#include "utils/InternalError.h"

namespace fendo::utils {

namespace {

/// A power of two at least twice the expected count: tables stay at most half full.
std::size_t tableSize(std::size_t expected) {
  std::size_t size = 16;
  while (size < 2 * expected) size *= 2;
  return size;
}

/// A numbering table twice as large, every used slot placed again by its hash.
template <class Slot, class HashOf>
void doubled(std::vector<Slot>& slots, HashOf hashOf) {
  std::vector<Slot> old(slots.size() * 2);
  old.swap(slots);
  const std::size_t mask = slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.id == TextIds::none) continue;
    std::size_t k = hashOf(slot) & mask;
    while (slots[k].id != TextIds::none) k = (k + 1) & mask;
    slots[k] = slot;
  }
}

}  // namespace

TextIds::TextIds(std::size_t expected) : slots_(tableSize(expected)) {}

std::pair<std::uint32_t, bool> TextIds::intern(std::string_view text) {
  // At most half full, so that probes stay short.
  if (2 * (std::size_t{count_} + 1) > slots_.size()) grow();
  const std::uint64_t h = hashText(text);
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = h & mask;; k = (k + 1) & mask) {
    Slot& slot = slots_[k];
    if (slot.id == none) {
      if (count_ == none) throw InternalError("Too many distinct texts to number");
      slot = {text, count_, tag};
      return {count_++, true};
    }
    if (slot.tag == tag && sameText(slot.text, text)) return {slot.id, false};
  }
}

void TextIds::grow() {
  doubled(slots_, [](const Slot& slot) { return hashText(slot.text); });
}

TagIndex::TagIndex(std::size_t expected) : slots_(tableSize(expected)) {}

void TagIndex::add(std::uint64_t hash, std::uint32_t number) {
  if (count_ == none) throw InternalError("Too many distinct texts to number");
  // At most half full, so that probes stay short.
  if (2 * (std::size_t{count_} + 1) > slots_.size()) {
    doubled(slots_, [](const Slot& slot) { return std::uint64_t{slot.tag}; });
  }
  const std::uint32_t tag = tagOf(hash);
  const std::size_t mask = slots_.size() - 1;
  std::size_t k = tag & mask;
  while (slots_[k].id != none) k = (k + 1) & mask;
  slots_[k] = {number, tag};
  ++count_;
}

TextHashes::TextHashes(std::size_t expected) : slots_(tableSize(expected), 0) {}

void TextHashes::grow() {
  std::vector<std::uint32_t> old(slots_.size() * 2, 0);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint32_t h : old) {
    if (h == 0) continue;
    std::size_t k = h & mask;
    while (slots_[k] != 0) k = (k + 1) & mask;
    slots_[k] = h;
  }
}

}  // namespace fendo::utils
