// XML data bindings: reading values out of a parsed document by small
// composable descriptions (elements, attributes, text, sequences, lists,
// optional parts), with nothing of an element left unread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "utils/Xml.h"
#include "utils/XmlRead.h"

namespace fendo::utils {

/// One attribute as a binding sees it. Namespace declarations are attributes
/// too: "xmlns:p" has prefix "xmlns" and local name "p", a default declaration
/// the local name "xmlns" and no prefix.
struct XmlAttribute {
  std::string prefix;
  std::string localName;
  std::string nsUri;
  std::string value;

  [[nodiscard]] std::string qualifiedName() const;
};

/// Why a binding failed. `deep` marks a failure inside an element that had
/// already matched: lists and options give up only on shallow failures, so a
/// fault inside a taken element fails the whole document.
struct XpError {
  std::string message;
  bool deep = false;
};

template <typename T>
class [[nodiscard]] XpResult {
 public:
  XpResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  XpResult(XpError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  [[nodiscard]] bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] T& value() { return std::get<0>(v_); }
  [[nodiscard]] const T& value() const { return std::get<0>(v_); }
  [[nodiscard]] const XpError& error() const { return std::get<1>(v_); }
  [[nodiscard]] XpError&& takeError() { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, XpError> v_;
};

/// The read position: inside one element (or the document), with the
/// attributes and content nodes not yet read.
class XpState {
 public:
  /// At the document: its only content is the document element.
  explicit XpState(const XmlDocument& document);
  /// Inside `element`, nothing read yet.
  explicit XpState(const xmlNode* element);

  /// The next unread content node, or null.
  [[nodiscard]] const xmlNode* peek() const { return next_; }
  void advance();
  /// Consumes every content node that is left.
  void consumeAll() { next_ = nullptr; }
  [[nodiscard]] std::vector<XmlAttribute>& unreadAttributes() { return atts_; }

  /// "element {uri}local" or "document", for messages.
  [[nodiscard]] std::string where() const;
  /// A failure here, named with the place it arose.
  [[nodiscard]] XpError fail(std::string_view cause) const;

 private:
  const xmlNode* element_ = nullptr;
  const xmlNode* next_ = nullptr;
  std::vector<XmlAttribute> atts_;
};

/// A binding of a value type: reads it at the read position, advancing it.
template <typename T>
using Xp = std::function<XpResult<T>(XpState&)>;

/// Binds the document element with `binding`.
template <typename T>
XpResult<T> unpickleDocument(const Xp<T>& binding, const XmlDocument& document) {
  XpState state(document);
  return binding(state);
}

// ---------------------------------------------------------------------------
// Elements

namespace detail {
/// Takes the next content node if it is an element that `accepts` matches; a
/// shallow failure naming `expected` otherwise.
XpResult<const xmlNode*> takeElement(XpState& state,
                                     const std::function<bool(const xmlNode*)>& accepts,
                                     std::string_view expected);
/// The failure for content or attributes left unread inside an element.
std::optional<XpError> leftOver(XpState& inside);

template <typename T>
Xp<T> element(std::function<bool(const xmlNode*)> accepts, std::string expected, Xp<T> inner) {
  return [accepts = std::move(accepts), expected = std::move(expected),
          inner = std::move(inner)](XpState& state) -> XpResult<T> {
    auto taken = takeElement(state, accepts, expected);
    if (!taken) return taken.takeError();
    XpState inside(taken.value());
    auto result = inner(inside);
    if (!result) {
      XpError error = result.takeError();
      error.deep = true;
      return error;
    }
    if (auto left = leftOver(inside)) return std::move(*left);
    return result;
  };
}
}  // namespace detail

/// An element with this namespace URI and local name; the prefix is not compared.
template <typename T>
Xp<T> xpElemNs(std::string nsUri, std::string local, Xp<T> inner) {
  std::string expected = nsUri.empty() ? local : "{" + nsUri + "}" + local;
  return detail::element(
      [nsUri = std::move(nsUri), local = std::move(local)](const xmlNode* e) {
        return namespaceUri(e) == nsUri && localName(e) == local;
      },
      std::move(expected), std::move(inner));
}

/// An element of Fendo's own namespace with this local name.
template <typename T>
Xp<T> xpFdxElem(std::string local, Xp<T> inner) {
  return xpElemNs(std::string(fdxNamespace), std::move(local), std::move(inner));
}

/// An element by its qualified name as written ("p:name" or "name").
template <typename T>
Xp<T> xpElem(std::string qname, Xp<T> inner) {
  std::string expected = qname;
  return detail::element([qname = std::move(qname)](const xmlNode* e) { return qualifiedName(e) == qname; },
                         std::move(expected), std::move(inner));
}

// ---------------------------------------------------------------------------
// Content and attributes

/// The next content node, which must be character data, unchanged.
Xp<std::string> xpText();
/// All content left, written back as XML text (see appendXmlContent); never fails.
Xp<std::string> xpXmlText();
/// Character data read as a single-precision number; a text that is no
/// number fails with exactly "Cannot read Float from string '<text>'.".
Xp<float> xpFloat();
/// The attribute with no namespace and this local name.
Xp<std::string> xpAttr(std::string local);
/// The attribute with this namespace URI and local name.
Xp<std::string> xpAttrNs(std::string nsUri, std::string local);

/// Reads `text` by Fendo's number syntax: optional white space, parentheses
/// and minus sign around a decimal, 0x/0o integer, NaN or Infinity; rounded
/// straight to the nearest float. Absent when the text is not one number.
[[nodiscard]] std::optional<float> readFloat(std::string_view text);

// ---------------------------------------------------------------------------
// Combinators

/// A value, reading nothing.
template <typename T>
Xp<T> xpLift(T value) {
  return [value = std::move(value)](XpState&) -> XpResult<T> { return value; };
}

/// Reads with `binding`, which must outlive this one: how a binding refers to
/// itself, as nested sections do.
template <typename T>
Xp<T> xpRef(const Xp<T>& binding) {
  return [&binding](XpState& state) { return binding(state); };
}

/// The parts one after another from the same position.
template <typename... Ts>
Xp<std::tuple<Ts...>> xpSeq(Xp<Ts>... parts) {
  return [parts = std::make_tuple(std::move(parts)...)](
             XpState& state) -> XpResult<std::tuple<Ts...>> {
    std::tuple<std::optional<Ts>...> values;
    std::optional<XpError> error;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      // The fold over && runs the parts left to right and stops at a failure.
      (... && [&] {
        auto r = std::get<I>(parts)(state);
        if (!r) {
          error = r.takeError();
          return false;
        }
        std::get<I>(values).emplace(std::move(r.value()));
        return true;
      }());
    }(std::index_sequence_for<Ts...>{});
    if (error) return std::move(*error);
    return std::apply([](auto&... v) { return std::tuple<Ts...>(std::move(*v)...); }, values);
  };
}

template <typename A, typename B>
Xp<std::pair<A, B>> xpPair(Xp<A> first, Xp<B> second) {
  return [first = std::move(first), second = std::move(second)](
             XpState& state) -> XpResult<std::pair<A, B>> {
    auto a = first(state);
    if (!a) return a.takeError();
    auto b = second(state);
    if (!b) return b.takeError();
    return std::pair<A, B>(std::move(a.value()), std::move(b.value()));
  };
}

/// Converts the bound value.
template <typename F, typename T>
auto xpWrap(F convert, Xp<T> inner) -> Xp<std::invoke_result_t<F&, T&&>> {
  using R = std::invoke_result_t<F&, T&&>;
  return [convert = std::move(convert), inner = std::move(inner)](XpState& state) -> XpResult<R> {
    auto r = inner(state);
    if (!r) return r.takeError();
    return std::invoke(convert, std::move(r.value()));
  };
}

/// Converts the bound value where the conversion may refuse it: `convert`
/// gives std::variant<R, std::string>, the text being the failure's cause.
template <typename F, typename T>
auto xpWrapOr(F convert, Xp<T> inner)
    -> Xp<std::variant_alternative_t<0, std::invoke_result_t<F&, T&&>>> {
  using R = std::variant_alternative_t<0, std::invoke_result_t<F&, T&&>>;
  return [convert = std::move(convert), inner = std::move(inner)](XpState& state) -> XpResult<R> {
    auto r = inner(state);
    if (!r) return r.takeError();
    auto c = std::invoke(convert, std::move(r.value()));
    if (c.index() == 1) return state.fail(std::get<1>(c));
    return std::get<0>(std::move(c));
  };
}

/// Zero or more values, read while `inner` succeeds; a shallow failure ends
/// the list without consuming anything, a deep one fails it.
template <typename T>
Xp<std::vector<T>> xpList(Xp<T> inner) {
  return [inner = std::move(inner)](XpState& state) -> XpResult<std::vector<T>> {
    std::vector<T> out;
    while (true) {
      XpState saved = state;
      auto r = inner(state);
      if (!r) {
        if (r.error().deep) return r.takeError();
        state = std::move(saved);
        return out;
      }
      out.push_back(std::move(r.value()));
    }
  };
}

/// The value when `inner` reads it, else absent (nothing consumed); a deep
/// failure is not absorbed.
template <typename T>
Xp<std::optional<T>> xpOption(Xp<T> inner) {
  return [inner = std::move(inner)](XpState& state) -> XpResult<std::optional<T>> {
    XpState saved = state;
    auto r = inner(state);
    if (!r) {
      if (r.error().deep) return r.takeError();
      state = std::move(saved);
      return std::optional<T>();
    }
    return std::optional<T>(std::move(r.value()));
  };
}

/// Like xpOption, with `fallback` in place of an absent value.
template <typename T>
Xp<T> xpDefault(T fallback, Xp<T> inner) {
  return xpWrap([fallback = std::move(fallback)](std::optional<T>&& v) { return v ? std::move(*v) : fallback; },
                xpOption(std::move(inner)));
}

/// Keeps only the unread attributes that `keep` accepts; the others are
/// dropped unread. Then reads with `inner`.
template <typename T>
Xp<T> xpFilterAtts(std::function<bool(const XmlAttribute&)> keep, Xp<T> inner) {
  return [keep = std::move(keep), inner = std::move(inner)](XpState& state) -> XpResult<T> {
    std::erase_if(state.unreadAttributes(), [&](const XmlAttribute& a) { return !keep(a); });
    return inner(state);
  };
}

}  // namespace fendo::utils
