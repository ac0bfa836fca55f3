// Markup elements inside transcriptions: attributes with their values, the
// element identifier split off the attributes, empty elements, start and end
// tags.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/Lexer.h"
#include "types/Class.h"

namespace fendo::input {

/// An attribute as written: name and value.
using Attribute = std::pair<std::string, std::string>;

/// What an element's attributes give: the identifier (the first "id" or
/// "xml:id") and the element's context.
struct MarkupElement {
  std::optional<std::string> id;
  types::Context context;
  friend bool operator==(const MarkupElement&, const MarkupElement&) = default;
};

/// The identifier and the remaining attributes: the first attribute named
/// exactly "id" or "xml:id" gives the identifier; further id attributes come
/// first in the rest, then the others, each part in source order.
[[nodiscard]] std::pair<std::optional<std::string>, std::vector<Attribute>> splitIdAttribute(
    std::vector<Attribute> attributes);

/// The element for a name and its attributes in source order; of a repeated
/// attribute name the value written last counts.
[[nodiscard]] MarkupElement mkMarkupElement(std::string name, std::vector<Attribute> attributes);

/// After an attribute's name: white space, "=", white space and the value in
/// double quotes.
[[nodiscard]] Reply<Attribute> xmlAttributeTail(ParserState& s, std::string name);

/// A name, then its tail; fails without consuming input where no name starts.
[[nodiscard]] Reply<Attribute> xmlAttributeParser(ParserState& s);

/// White space, then attributes each followed by white space, in source order.
[[nodiscard]] Reply<std::vector<Attribute>> xmlAttributeList(ParserState& s);

/// "," and the white space after it, between the labels of a labelled group.
[[nodiscard]] Reply<Nothing> commaSeparator(ParserState& s);

/// After "<" and the name: the attributes and "/>".
[[nodiscard]] Reply<MarkupElement> emptyXmlElementParser(ParserState& s, std::string name);

/// After "<": the name, the attributes and "/>".
[[nodiscard]] Reply<MarkupElement> emptyXmlElementTail(ParserState& s);

/// After "<" and the name of an element with content: the attributes and ">".
[[nodiscard]] Reply<MarkupElement> xmlStartTagRest(ParserState& s, std::string name);

/// "</", a name and ">" directly after it; yields the name.
[[nodiscard]] Reply<std::string> xmlEndTagParser(ParserState& s);

/// The message of an end tag that closes another element: "</b>, expected </hi>".
[[nodiscard]] std::string endTagMismatchText(std::string_view found, std::string_view element);

}  // namespace fendo::input
