// Markup elements inside transcriptions.
#include "input/MarkupParser.h"

namespace fendo::input {

namespace {

// The whole name is compared, case included, so "ID" or "xml:ID" stays an ordinary attribute.
bool isIdAttributeName(std::string_view name) { return name == "id" || name == "xml:id"; }

}  // namespace

// For id="a" n="1" xml:id="b" the identifier is "a" and the rest is xml:id="b", then n="1".
std::pair<std::optional<std::string>, std::vector<Attribute>> splitIdAttribute(std::vector<Attribute> attributes) {
  std::optional<std::string> id;
  std::vector<Attribute> furtherIds;
  std::vector<Attribute> others;
  for (Attribute& attribute : attributes) {
    if (!isIdAttributeName(attribute.first)) {
      others.push_back(std::move(attribute));
    } else if (!id) {
      // The test above asks whether an identifier is set, not whether it has text, so an empty
      // id="" still takes the place and a later id goes to the rest.
      id = std::move(attribute.second);
    } else {
      furtherIds.push_back(std::move(attribute));
    }
  }
  furtherIds.insert(furtherIds.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
  return {std::move(id), std::move(furtherIds)};
}

MarkupElement mkMarkupElement(std::string name, std::vector<Attribute> attributes) {
  auto [id, rest] = splitIdAttribute(std::move(attributes));
  MarkupElement element{std::move(id), types::Context{std::move(name), {}}};
  // Assigning by key lets a later value replace an earlier one. With id="a" id="b" id="c" the
  // identifier is "a", and the context keeps "c" under "id".
  for (Attribute& attribute : rest) element.context.contextAtts[std::move(attribute.first)] = std::move(attribute.second);
  return element;
}

Reply<Attribute> xmlAttributeTail(ParserState& s, std::string name) {
  Seq seq(s);
  if (!seq.step(spaces(s))) return seq.fail<Attribute>();
  if (!seq.step(equalsSignParser(s))) return seq.fail<Attribute>();
  if (!seq.step(spaces(s))) return seq.fail<Attribute>();
  if (!seq.step(doubleQuoteParser(s))) return seq.fail<Attribute>();
  auto value = attributeValueParser(s);
  if (!seq.step(value)) return seq.fail<Attribute>();
  // The value parser never fails but stops before a character it cannot take, so this step is what
  // rejects a bare "<": in n="x<y" the value ends after x and no quote follows.
  if (!seq.step(doubleQuoteParser(s))) return seq.fail<Attribute>();
  return seq.ok(Attribute{std::move(name), std::move(value.value())});
}

Reply<Attribute> xmlAttributeParser(ParserState& s) {
  Seq seq(s);
  auto name = xmlNameParser(s);
  if (!seq.step(name)) return seq.fail<Attribute>();
  auto attribute = xmlAttributeTail(s, std::move(name.value()));
  if (!seq.step(attribute)) return seq.fail<Attribute>();
  return seq.ok(std::move(attribute.value()));
}

Reply<std::vector<Attribute>> xmlAttributeList(ParserState& s) {
  using List = std::vector<Attribute>;
  Seq seq(s);
  if (!seq.step(spaces(s))) return seq.fail<List>();
  List attributes;
  auto passes = many(
      s,
      [](ParserState& st) {
        // Each pass also takes the white space after its attribute, so the next one starts
        // directly at a name or at the end of the tag.
        Seq pass(st);
        auto attribute = xmlAttributeParser(st);
        if (!pass.step(attribute)) return pass.fail<Attribute>();
        if (!pass.step(spaces(st))) return pass.fail<Attribute>();
        return pass.ok(std::move(attribute.value()));
      },
      [&attributes](Attribute attribute) { attributes.push_back(std::move(attribute)); });
  if (!seq.step(passes)) return seq.fail<List>();
  return seq.ok(std::move(attributes));
}

// White space before the comma is not taken here, so whatever reads the preceding label must leave
// the input at the comma.
Reply<Nothing> commaSeparator(ParserState& s) {
  Seq seq(s);
  if (!seq.step(commaParser(s))) return seq.fail<Nothing>();
  if (!seq.step(spaces(s))) return seq.fail<Nothing>();
  return seq.ok(Nothing{});
}

namespace {

// The attributes after an element name and the closing `close` of the tag.
template <class Close>
Reply<MarkupElement> tagRest(ParserState& s, std::string name, Close&& close) {
  Seq seq(s);
  auto attributes = xmlAttributeList(s);
  if (!seq.step(attributes)) return seq.fail<MarkupElement>();
  if (!seq.step(close(s))) return seq.fail<MarkupElement>();
  // The element is built only once the closing has matched; name and attributes are moved into it,
  // so neither can be used afterwards.
  return seq.ok(mkMarkupElement(std::move(name), std::move(attributes.value())));
}

}  // namespace

Reply<MarkupElement> emptyXmlElementParser(ParserState& s, std::string name) {
  return tagRest(s, std::move(name), [](ParserState& st) { return keyword(st, markupKeywords().emptyElementEnd); });
}

// For callers that have not read the name yet; one that already holds it calls
// emptyXmlElementParser directly.
Reply<MarkupElement> emptyXmlElementTail(ParserState& s) {
  Seq seq(s);
  auto name = xmlNameParser(s);
  if (!seq.step(name)) return seq.fail<MarkupElement>();
  auto element = emptyXmlElementParser(s, std::move(name.value()));
  if (!seq.step(element)) return seq.fail<MarkupElement>();
  return seq.ok(std::move(element.value()));
}

Reply<MarkupElement> xmlStartTagRest(ParserState& s, std::string name) {
  // Only ">" closes the tag here, so the "/" of an empty element such as <lb/> makes this parser
  // fail.
  return tagRest(s, std::move(name), [](ParserState& st) { return literalChar(st, '>'); });
}

// The name is returned without being compared to the open element; that check is left to the
// caller, with endTagMismatchText for the message.
Reply<std::string> xmlEndTagParser(ParserState& s) {
  Seq seq(s);
  if (!seq.step(keyword(s, markupKeywords().endTagOpen))) return seq.fail<std::string>();
  auto name = xmlNameParser(s);
  if (!seq.step(name)) return seq.fail<std::string>();
  if (!seq.step(literalChar(s, '>'))) return seq.fail<std::string>();
  return seq.ok(std::move(name.value()));
}

// Both parameters have the same type, so swapped arguments would compile and reverse the message.
std::string endTagMismatchText(std::string_view found, std::string_view element) {
  std::string text = "</";
  text += found;
  text += ">, expected </";
  text += element;
  text += '>';
  return text;
}

}  // namespace fendo::input
