// Dense identifiers for texts: an open-addressing table over borrowed texts,
// for look-ups in inner loops where a node-based map would allocate per text;
// and a set of bare text hashes, for telling cheaply that texts do not repeat.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace fendo::utils {

namespace detail {

/// `bytes` (at most eight) bytes from `at` as one number.
[[nodiscard]] inline std::uint64_t loadBytes(const char* at, std::size_t bytes) noexcept {
  std::uint64_t chunk = 0;
  std::memcpy(&chunk, at, bytes);
  return chunk;
}

[[nodiscard]] inline std::uint64_t mixIn(std::uint64_t h, std::uint64_t chunk) noexcept {
  h = (h ^ chunk) * 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 31);
}

}  // namespace detail

// Both below are inline: they run once for every word and identifier of a
// text, and most of those are short.

/// A hash of a text, read eight bytes at a time.
[[nodiscard]] inline std::uint64_t hashText(std::string_view text) noexcept {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) h = detail::mixIn(h, detail::loadBytes(p, 8));
  // The last bytes in at most two fixed-size loads, which may overlap.
  if (n >= 4) {
    h = detail::mixIn(h, detail::loadBytes(p, 4) | (detail::loadBytes(p + n - 4, 4) << 32));
  } else if (n > 0) {
    const auto byte = [p](std::size_t k) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(p[k]));
    };
    h = detail::mixIn(h, byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16));
  }
  h *= 0x94d049bb133111ebULL;
  return h ^ (h >> 29);
}

/// Whether two texts are equal: texts of up to sixteen bytes by two
/// overlapping loads each instead of a call to memcmp.
[[nodiscard]] inline bool sameText(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  using detail::loadBytes;
  if (n >= 8 && n <= 16) {
    return loadBytes(p, 8) == loadBytes(q, 8) && loadBytes(p + n - 8, 8) == loadBytes(q + n - 8, 8);
  }
  if (n >= 4 && n < 8) {
    return loadBytes(p, 4) == loadBytes(q, 4) && loadBytes(p + n - 4, 4) == loadBytes(q + n - 4, 4);
  }
  if (n < 4) {
    for (std::size_t k = 0; k < n; ++k) {
      if (p[k] != q[k]) return false;
    }
    return true;
  }
  return std::memcmp(p, q, n) == 0;
}

/// Numbers distinct texts 0, 1, 2, ... in the order in which they are first
/// met. The table borrows the texts, which must outlive it.
class TextIds {
 public:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  /// A table sized for about `expected` distinct texts; it grows as needed.
  explicit TextIds(std::size_t expected = 0);

  /// The identifier of the text, made when the text is new; whether it was.
  std::pair<std::uint32_t, bool> intern(std::string_view text);
  /// The identifier of the text, or `none`.
  [[nodiscard]] std::uint32_t find(std::string_view text) const noexcept {
    const std::uint64_t h = hashText(text);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = h & mask;; k = (k + 1) & mask) {
      const Slot& slot = slots_[k];
      if (slot.id == none) return none;
      if (slot.tag == tag && sameText(slot.text, text)) return slot.id;
    }
  }
  /// How many distinct texts the table holds.
  [[nodiscard]] std::uint32_t size() const noexcept { return count_; }

 private:
  struct Slot {
    std::string_view text;
    std::uint32_t id = none;
    std::uint32_t tag = 0;  // the hash's upper half: most mismatches are told without the text
  };

  void grow();

  std::vector<Slot> slots_;
  std::uint32_t count_ = 0;
};

/// An open-addressing index of items numbered elsewhere, by a 64-bit hash
/// that the caller makes: a slot holds the hash's upper half (its tag, which
/// also places it, so growing needs no item) and the item's number, so that
/// most mismatches are told without the item. At most half full.
class TagIndex {
 public:
  static constexpr std::uint32_t none = TextIds::none;

  /// An index sized for about `expected` items; it grows as needed.
  explicit TagIndex(std::size_t expected = 0);

  /// The number of the item that `same(number)` accepts among those indexed
  /// under the hash's tag, or `none`.
  template <class Same>
  [[nodiscard]] std::uint32_t find(std::uint64_t hash, Same&& same) const {
    const std::uint32_t tag = tagOf(hash);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = tag & mask;; k = (k + 1) & mask) {
      const Slot slot = slots_[k];
      if (slot.id == none) return none;
      if (slot.tag == tag && same(slot.id)) return slot.id;
    }
  }
  /// Indexes the item `number`, not indexed yet, under the hash.
  void add(std::uint64_t hash, std::uint32_t number);
  /// The item in the hash's first slot when its tag agrees, else `none`:
  /// the likely item, for hints to memory.
  [[nodiscard]] std::uint32_t first(std::uint64_t hash) const noexcept {
    const Slot slot = slots_[tagOf(hash) & (slots_.size() - 1)];
    return slot.tag == tagOf(hash) ? slot.id : none;
  }
  /// Hints that the hash's first slot will be read soon.
  void prefetch(std::uint64_t hash) const noexcept {
    __builtin_prefetch(&slots_[tagOf(hash) & (slots_.size() - 1)]);
  }
  /// How many items the index holds.
  [[nodiscard]] std::uint32_t size() const noexcept { return count_; }

 private:
  struct Slot {
    std::uint32_t id = none;
    std::uint32_t tag = 0;
  };

  [[nodiscard]] static std::uint32_t tagOf(std::uint64_t hash) noexcept {
    return static_cast<std::uint32_t>(hash >> 32);
  }

  std::vector<Slot> slots_;
  std::uint32_t count_ = 0;
};

/// TextIds that keeps no texts: a TagIndex of the texts' hashes, a third of
/// TextIds' room, and `textOf(number)` gives the text of a number back when
/// a tag matches. For tables over texts that are held in order elsewhere,
/// such as a long section's identifiers.
class LeanTextIds {
 public:
  static constexpr std::uint32_t none = TextIds::none;

  /// A table sized for about `expected` distinct texts; it grows as needed.
  explicit LeanTextIds(std::size_t expected = 0) : index_(expected) {}

  /// The number of the text, made when the text is new; whether it was.
  template <class TextOf>
  std::pair<std::uint32_t, bool> intern(std::string_view text, TextOf&& textOf) {
    const std::uint64_t hash = hashText(text);
    const std::uint32_t found = index_.find(hash, [&](std::uint32_t id) { return sameText(textOf(id), text); });
    if (found != none) return {found, false};
    const std::uint32_t number = index_.size();
    index_.add(hash, number);
    return {number, true};
  }
  /// The number of the text, or `none`.
  template <class TextOf>
  [[nodiscard]] std::uint32_t find(std::string_view text, TextOf&& textOf) const {
    return index_.find(hashText(text), [&](std::uint32_t id) { return sameText(textOf(id), text); });
  }
  /// How many distinct texts the table holds.
  [[nodiscard]] std::uint32_t size() const noexcept { return index_.size(); }

 private:
  TagIndex index_;
};

/// The hashes (hashText, its upper half) of the texts met so far, in an
/// open-addressing table of bare hashes: a cheap first test that texts are
/// distinct. Two texts rarely share a hash, but a hash met again may still
/// be a new text. Half hashes keep the table small enough for the nearest cache.
class TextHashes {
 public:
  /// A set sized for about `expected` texts; it grows as needed.
  explicit TextHashes(std::size_t expected = 0);

  /// Adds the text's hash; whether the hash is new.
  bool insert(std::string_view text) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    // 0 marks an empty slot: a text hashed to 0 counts as hashed to 1, which
    // at worst makes two texts look alike.
    const std::uint32_t h = std::max<std::uint32_t>(static_cast<std::uint32_t>(hashText(text) >> 32), 1);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = h & mask;; k = (k + 1) & mask) {
      if (slots_[k] == h) return false;
      if (slots_[k] == 0) {
        slots_[k] = h;
        ++count_;
        return true;
      }
    }
  }

 private:
  void grow();

  std::vector<std::uint32_t> slots_;  // 0: empty
  std::size_t count_ = 0;
};

}  // namespace fendo::utils
