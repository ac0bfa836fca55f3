// Diagnostic one-line text forms in constructor notation: the generic pieces
// (numbers, optionals, pairs, lists) that record text forms build on.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "types/Class.h"

namespace fendo::types {

/// Precedence of a constructor's argument: a form with fields written at this
/// precedence or above is enclosed in parentheses.
inline constexpr int appPrec = 11;

// Each overload appends the form of its value at precedence `prec` to `out`.
// All are declared before any is defined, so that they find each other for
// standard types too.
template <std::integral N>
  requires(!std::same_as<N, bool> && !std::same_as<N, char>)
void showsPrec(std::string& out, int prec, N number);
template <class T>
void showsPrec(std::string& out, int prec, const std::optional<T>& value);
template <class T, class U>
void showsPrec(std::string& out, int prec, const std::pair<T, U>& pair);
template <class T>
void showsPrec(std::string& out, int prec, const std::vector<T>& list);
template <class T>
void showList(std::string& out, const std::vector<T>& list);

template <std::integral N>
  requires(!std::same_as<N, bool> && !std::same_as<N, char>)
void showsPrec(std::string& out, int prec, N number) {
  // A negative number binds like an application of minus (precedence 6).
  const bool paren = number < 0 && prec > 6;
  if (paren) out += '(';
  out += std::to_string(number);
  if (paren) out += ')';
}

/// "Nothing", or "Just " and the value at precedence 11.
template <class T>
void showsPrec(std::string& out, int prec, const std::optional<T>& value) {
  if (!value) {
    out += "Nothing";
    return;
  }
  const bool paren = prec >= appPrec;
  if (paren) out += '(';
  out += "Just ";
  showsPrec(out, appPrec, *value);
  if (paren) out += ')';
}

/// "(first,second)" at every precedence.
template <class T, class U>
void showsPrec(std::string& out, int /*prec*/, const std::pair<T, U>& pair) {
  out += '(';
  showsPrec(out, 0, pair.first);
  out += ',';
  showsPrec(out, 0, pair.second);
  out += ')';
}

/// "[", the elements at precedence 0 separated by ",", "]".
template <class T>
void showList(std::string& out, const std::vector<T>& list) {
  out += '[';
  bool first = true;
  for (const auto& element : list) {
    if (!first) out += ',';
    first = false;
    showsPrec(out, 0, element);
  }
  out += ']';
}

template <class T>
void showsPrec(std::string& out, int /*prec*/, const std::vector<T>& list) {
  showList(out, list);
}

/// The form of a value at precedence 0, as a text of its own.
template <class T>
[[nodiscard]] std::string show(const T& value) {
  std::string out;
  showsPrec(out, 0, value);
  return out;
}

}  // namespace fendo::types
