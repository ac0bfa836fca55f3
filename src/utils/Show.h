// The text form of values (quoted texts, numbers, lists, pairs, optionals)
// with the parentheses rules of precedences, as diagnostics and tests print it.
#pragma once

#include <concepts>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fendo::utils {

// `showsPrec(out, prec, x)` appends the text form of x at precedence `prec`;
// from precedence 11 on, a form made of several words is parenthesised.
// Records of other modules become showable through a `showsPrec` of their
// own, found by argument-dependent lookup.

/// Integer types other than bool and the character types.
template <typename I>
concept ShownAsNumber = std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char> &&
                        !std::same_as<I, char8_t> && !std::same_as<I, char16_t> &&
                        !std::same_as<I, char32_t> && !std::same_as<I, wchar_t>;

/// A quoted literal (see showText).
void showsPrec(std::string& out, int prec, const std::string& text);
void showsPrec(std::string& out, int prec, bool value);
void showsPrec(std::string& out, int prec, double value);
void showsPrec(std::string& out, int prec, float value);
template <ShownAsNumber I>
void showsPrec(std::string& out, int prec, I value);
template <typename X>
void showsPrec(std::string& out, int prec, const std::vector<X>& list);
template <typename A, typename B>
void showsPrec(std::string& out, int prec, const std::pair<A, B>& pair);
template <typename X>
void showsPrec(std::string& out, int prec, const std::optional<X>& value);
template <typename K, typename V>
void showsPrec(std::string& out, int prec, const std::map<K, V>& map);
template <typename X>
void showsPrec(std::string& out, int prec, const std::set<X>& set);

/// The text form at precedence 0.
template <typename X>
std::string show(const X& value) {
  std::string out;
  showsPrec(out, 0, value);
  return out;
}

// Negative numbers are parenthesised above precedence 6.
template <ShownAsNumber I>
void showsPrec(std::string& out, int prec, I value) {
  const bool parens = prec > 6 && value < 0;
  if (parens) out += '(';
  out += std::to_string(value);
  if (parens) out += ')';
}

/// "[a,b]": the elements at precedence 0, so never in parentheses.
template <typename X>
void showsPrec(std::string& out, int, const std::vector<X>& list) {
  out += '[';
  bool first = true;
  for (const X& element : list) {
    if (!first) out += ',';
    first = false;
    showsPrec(out, 0, element);
  }
  out += ']';
}

template <typename A, typename B>
void showsPrec(std::string& out, int, const std::pair<A, B>& pair) {
  out += '(';
  showsPrec(out, 0, pair.first);
  out += ',';
  showsPrec(out, 0, pair.second);
  out += ')';
}

/// "Nothing" or "Just x".
template <typename X>
void showsPrec(std::string& out, int prec, const std::optional<X>& value) {
  if (!value) {
    out += "Nothing";
    return;
  }
  if (prec > 10) out += '(';
  out += "Just ";
  showsPrec(out, 11, *value);
  if (prec > 10) out += ')';
}

/// "fromList [..]" of an ordered map (as pairs) or set, parenthesised from
/// precedence 11 on.
template <typename Ordered>
void showsFromList(std::string& out, int prec, const Ordered& elements) {
  if (prec > 10) out += '(';
  out += "fromList [";
  bool first = true;
  for (const auto& element : elements) {
    if (!first) out += ',';
    first = false;
    showsPrec(out, 0, element);
  }
  out += ']';
  if (prec > 10) out += ')';
}

template <typename K, typename V>
void showsPrec(std::string& out, int prec, const std::map<K, V>& map) {
  showsFromList(out, prec, map);
}

template <typename X>
void showsPrec(std::string& out, int prec, const std::set<X>& set) {
  showsFromList(out, prec, set);
}

/// Appends a record as "Name {field = value, ...}", parenthesised from
/// precedence 11 on; the record is closed when the form goes out of scope:
///   RecordForm(out, prec, "Witness").field("_witnessId", w.id).field(...);
class RecordForm {
 public:
  RecordForm(std::string& out, int prec, std::string_view name) : out_(out), paren_(prec >= 11) {
    if (paren_) out_ += '(';
    out_ += name;
    out_ += " {";
  }
  template <class V>
  RecordForm& field(std::string_view name, const V& value) {
    if (!first_) out_ += ", ";
    first_ = false;
    out_ += name;
    out_ += " = ";
    showsPrec(out_, 0, value);
    return *this;
  }
  ~RecordForm() {
    out_ += '}';
    if (paren_) out_ += ')';
  }
  RecordForm(const RecordForm&) = delete;
  RecordForm& operator=(const RecordForm&) = delete;

 private:
  std::string& out_;
  bool paren_;
  bool first_ = true;
};

}  // namespace fendo::utils
