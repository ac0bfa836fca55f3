// Standoff anchoring: the anchor readings of a text, anchorage of lists and
// the standoff reading, a passage anchored at two tokens of the model.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "types/Class.h"
#include "utils/Show.h"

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

/// A passage as written in an input file: the identifiers of the tokens at
/// which it starts and ends, the readings expected there, and its value.
template <class A>
struct StandoffRd {
  std::string stRdFrom;
  std::string stRdFromW;
  std::string stRdTo;
  std::string stRdToW;
  A stRdValue;

  friend bool operator==(const StandoffRd&, const StandoffRd&) = default;
};

/// The reading with `f` applied to its value; the four anchor texts stay.
template <class A, class F>
[[nodiscard]] auto fmap(F&& f, const StandoffRd<A>& rd) -> StandoffRd<std::invoke_result_t<F, const A&>> {
  return {rd.stRdFrom, rd.stRdFromW, rd.stRdTo, rd.stRdToW, std::invoke(std::forward<F>(f), rd.stRdValue)};
}

/// "StandoffRd {_stRdFrom = ..., _stRdValue = ...}", the value at precedence 0.
template <class A>
void showsPrec(std::string& out, int prec, const StandoffRd<A>& rd) {
  using utils::showsPrec;
  if (prec >= 11) out += '(';
  out += "StandoffRd {_stRdFrom = ";
  showsPrec(out, 0, rd.stRdFrom);
  out += ", _stRdFromW = ";
  showsPrec(out, 0, rd.stRdFromW);
  out += ", _stRdTo = ";
  showsPrec(out, 0, rd.stRdTo);
  out += ", _stRdToW = ";
  showsPrec(out, 0, rd.stRdToW);
  out += ", _stRdValue = ";
  showsPrec(out, 0, rd.stRdValue);
  out += '}';
  if (prec >= 11) out += ')';
}

}  // namespace fendo::types
