// Dense identifiers for texts: an open-addressing table over borrowed texts,
// for look-ups in inner loops where a node-based map would allocate per text.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace fendo::utils {

/// A hash of a text, read eight bytes at a time.
[[nodiscard]] std::uint64_t hashText(std::string_view text) noexcept;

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
  [[nodiscard]] std::uint32_t find(std::string_view text) const noexcept;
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

}  // namespace fendo::utils
