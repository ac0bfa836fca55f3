// Finds at once which patterns of a rule class begin, end or occur in a
// text, so that comparing every rule with every other costs one walk per
// text instead of one search per pair.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace fendo::norms {

/// How a pattern must stand in a text: at its start, at its end, or anywhere.
/// The empty pattern matches every text, and every text matches itself.
enum class MatchTest : std::uint8_t { Prefix, Suffix, Infix };

/// Whether `pattern` stands in `text` as `test` asks.
[[nodiscard]] bool matchesAs(MatchTest test, std::string_view pattern, std::string_view text);

/// A trie of the patterns (of their reversals for suffixes), with the links
/// of the Aho-Corasick automaton for occurrences anywhere. Patterns are
/// compared byte by byte, which for UTF-8 is code point by code point.
class PatternIndex {
 public:
  /// The patterns must be distinct; they are named by their positions.
  PatternIndex(std::span<const std::string_view> patterns, MatchTest test);

  /// The positions of the patterns that stand in `text` as the index's test
  /// asks, ascending, each once; `out` is overwritten.
  void matches(std::string_view text, std::vector<std::uint32_t>& out) const;

 private:
  static constexpr std::uint32_t none = UINT32_MAX;

  struct Node {
    std::vector<std::pair<unsigned char, std::uint32_t>> children;  // sorted by byte
    std::uint32_t pattern = none;
    std::uint32_t fail = 0;           // longest proper suffix that is a node
    std::uint32_t nextOutput = none;  // nearest node on the fail chain that ends a pattern
  };

  std::uint32_t child(std::uint32_t node, unsigned char byte) const;
  void linkFailures();

  MatchTest test_;
  std::vector<Node> nodes_;
};

}  // namespace fendo::norms
