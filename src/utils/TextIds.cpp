// Dense identifiers for texts.
#include "utils/TextIds.h"

#include <cstring>

#include "utils/InternalError.h"

namespace fendo::utils {

namespace {

constexpr std::uint64_t kMix = 0xbf58476d1ce4e5b9ULL;

std::uint64_t mix(std::uint64_t h, std::uint64_t chunk) noexcept {
  h = (h ^ chunk) * kMix;
  return h ^ (h >> 31);
}

}  // namespace

std::uint64_t hashText(std::string_view text) noexcept {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
  const char* p = text.data();
  std::size_t n = text.size();
  const auto load = [](const char* at, std::size_t bytes) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, at, bytes);
    return chunk;
  };
  for (; n >= 8; p += 8, n -= 8) h = mix(h, load(p, 8));
  // The last bytes in at most two fixed-size loads, which may overlap: most
  // texts hashed here are short words and identifiers.
  if (n >= 4) {
    h = mix(h, load(p, 4) | (load(p + n - 4, 4) << 32));
  } else if (n > 0) {
    const auto byte = [p](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])); };
    h = mix(h, byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16));
  }
  h *= 0x94d049bb133111ebULL;
  return h ^ (h >> 29);
}

TextIds::TextIds(std::size_t expected) {
  std::size_t size = 16;
  while (size < 2 * expected) size *= 2;
  slots_.resize(size);
}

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
    if (slot.tag == tag && slot.text == text) return {slot.id, false};
  }
}

std::uint32_t TextIds::find(std::string_view text) const noexcept {
  const std::uint64_t h = hashText(text);
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = h & mask;; k = (k + 1) & mask) {
    const Slot& slot = slots_[k];
    if (slot.id == none) return none;
    if (slot.tag == tag && slot.text == text) return slot.id;
  }
}

void TextIds::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.id == none) continue;
    std::size_t k = hashText(slot.text) & mask;
    while (slots_[k].id != none) k = (k + 1) & mask;
    slots_[k] = slot;
  }
}

}  // namespace fendo::utils
