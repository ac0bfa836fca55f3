// Standoff anchoring: the anchor readings of a text and anchorage of lists.
#pragma once

#include <string>
#include <vector>

#include "types/Class.h"

namespace fendo::types {

/// An anchor of a text: a token or range identifier with its reading text.
struct AnchorRd {
  std::string anchorId;
  std::string anchorRd;
};

[[nodiscard]] inline const std::string& getId(const AnchorRd& anchor) noexcept {
  return anchor.anchorId;
}
[[nodiscard]] inline const std::string& txt(const AnchorRd& anchor) noexcept {
  return anchor.anchorRd;
}

/// Anchorage of a list: the anchors of its elements, element after element.
template <class T>
[[nodiscard]] auto anchorage(const std::vector<T>& list) {
  using Anchor = typename decltype(anchorage(std::declval<const T&>()))::value_type;
  std::vector<Anchor> out;
  for (const T& element : list) {
    auto anchors = anchorage(element);
    out.insert(out.end(), std::make_move_iterator(anchors.begin()),
               std::make_move_iterator(anchors.end()));
  }
  return out;
}

}  // namespace fendo::types
