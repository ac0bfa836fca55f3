// The pattern trie and its Aho-Corasick links.
#include "norms/PatternIndex.h"

#include <algorithm>
#include <cstddef>

namespace fendo::norms {

// Answers, for one text, which of many patterns it starts with, ends with or contains. The
// constructor builds a trie whose nodes refer to each other by position in one vector, with the
// root at 0, and for infix tests then adds failure links. A query walks the text once: prefix and
// suffix tests stop at the first missing edge, while infix tests follow failure links and gather
// hits along the output chain. The free function gives the same kind of answer for a single pair
// by direct comparison, without the trie.
bool matchesAs(MatchTest test, std::string_view pattern, std::string_view text) {
  switch (test) {
    case MatchTest::Prefix:
      return text.starts_with(pattern);
    case MatchTest::Suffix:
      return text.ends_with(pattern);
    case MatchTest::Infix:
      break;
  }
  return text.find(pattern) != std::string_view::npos;
}

PatternIndex::PatternIndex(std::span<const std::string_view> patterns, MatchTest test)
    : test_(test), nodes_(1) {
  for (std::uint32_t id = 0; id < patterns.size(); ++id) {
    const std::string_view pattern = patterns[id];
    std::uint32_t node = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      // A suffix trie holds the patterns read backwards.
      const auto byte = static_cast<unsigned char>(
          test == MatchTest::Suffix ? pattern[pattern.size() - 1 - i] : pattern[i]);
      auto& children = nodes_[node].children;
      const auto at =
          std::lower_bound(children.begin(), children.end(), byte,
                           [](const auto& edge, unsigned char b) { return edge.first < b; });
      if (at != children.end() && at->first == byte) {
        node = at->second;
        continue;
      }
      // The edge goes in before the node vector grows, because growth may reallocate it and leave
      // `children` and `at` dangling.
      const auto fresh = static_cast<std::uint32_t>(nodes_.size());
      children.insert(at, {byte, fresh});
      nodes_.emplace_back();
      node = fresh;
    }
    // An empty pattern skips the inner loop and marks the root. A repeated pattern would overwrite
    // the earlier position, hence the need for distinct ones.
    nodes_[node].pattern = id;
  }
  if (test == MatchTest::Infix) linkFailures();
}

std::uint32_t PatternIndex::child(std::uint32_t node, unsigned char byte) const {
  const auto& children = nodes_[node].children;
  const auto at =
      std::lower_bound(children.begin(), children.end(), byte,
                       [](const auto& edge, unsigned char b) { return edge.first < b; });
  return at != children.end() && at->first == byte ? at->second : none;
}

// With "she" and "he", the node for "sh" fails to "h", so "she" fails to "he" and takes it as its
// next output; reaching "she" then reports both.
void PatternIndex::linkFailures() {
  // Breadth first, so a node's fail target is linked before the node.
  std::vector<std::uint32_t> queue;
  queue.reserve(nodes_.size());
  for (const auto& [byte, next] : nodes_[0].children) {
    nodes_[next].fail = 0;
    queue.push_back(next);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t node = queue[head];
    for (const auto& [byte, next] : nodes_[node].children) {
      std::uint32_t fallback = nodes_[node].fail;
      std::uint32_t target = child(fallback, byte);
      // Each fail target is shallower than its node, so this ends at the root at the latest.
      while (target == none && fallback != 0) {
        fallback = nodes_[fallback].fail;
        target = child(fallback, byte);
      }
      const std::uint32_t fail = target == none ? 0 : target;
      nodes_[next].fail = fail;
      // The root's empty pattern is reported apart, so the chain stops short of it.
      nodes_[next].nextOutput =
          fail != 0 && nodes_[fail].pattern != none ? fail : nodes_[fail].nextOutput;
      queue.push_back(next);
    }
  }
}

void PatternIndex::matches(std::string_view text, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (nodes_[0].pattern != none) out.push_back(nodes_[0].pattern);
  if (test_ != MatchTest::Infix) {
    // Walk down the trie: every pattern on the way is a prefix (suffix) of the text.
    std::uint32_t node = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(
          test_ == MatchTest::Suffix ? text[text.size() - 1 - i] : text[i]);
      node = child(node, byte);
      if (node == none) break;
      if (nodes_[node].pattern != none) out.push_back(nodes_[node].pattern);
    }
  } else {
    std::uint32_t node = 0;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      std::uint32_t next = child(node, byte);
      // With "abc" and "bd" on the text "abd", "ab" has no edge for d, so the walk falls back to
      // "b" and reaches "bd" without rereading the text.
      while (next == none && node != 0) {
        node = nodes_[node].fail;
        next = child(node, byte);
      }
      node = next == none ? 0 : next;
      // At the root the next output is none, so the empty pattern is not added again.
      for (std::uint32_t hit = node != 0 && nodes_[node].pattern != none ? node
                                                                         : nodes_[node].nextOutput;
           hit != none; hit = nodes_[hit].nextOutput) {
        out.push_back(nodes_[hit].pattern);
      }
    }
  }
  // Hits arrive in text order, and an infix pattern may occur repeatedly: "a" in "aba" is pushed
  // twice.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace fendo::norms
