// Tests of the XML data bindings: elements of Fendo's namespace, text, markup
// text, numbers, attributes, lists and options, and what is left unread.
#include "utils/XmlBind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace fendo::utils {
namespace {

// Checks that a binding reads exactly the content it describes and refuses anything else with a
// precise message. inR wraps a body in the root element r, bindRoot parses that and runs the
// binding on the document, and runTextCases compares either the value or the complete message.
// Content is consumed from the front, and whatever an element's binding leaves over, attributes
// included, is itself a failure. Number syntax is tested directly through readFloat and then
// through xpFloat inside an element.
const std::string kNs = std::string(fdxNamespace);

// Binds the document element "r" of Fendo's namespace; its own attributes
// (the namespace declaration) are dropped unread, as a reader's root filter does.
template <typename T>
XpResult<T> bindRoot(std::string_view xml, Xp<T> inner, XmlReadOptions options = {.removeWhiteSpace = true}) {
  // By default the reader drops text made only of white space, so such an element reaches the
  // binding empty. The parsed document lives only until this function returns, so a T that pointed
  // into it would dangle.
  const auto parsed = parseXml(xml, options);
  // A parse failure becomes an ordinary binding error with its own prefix, so a malformed test
  // input shows up in the message instead of an absent document being dereferenced.
  if (!parsed.document) return XpError{"not parsed: " + parsed.diagnosticsText()};
  return unpickleDocument(
      xpFdxElem("r", xpFilterAtts([](const XmlAttribute&) { return false; }, std::move(inner))),
      *parsed.document);
}

// The body is pasted in unescaped, so a case must write &amp; for an ampersand. Unprefixed
// elements inherit the default namespace declared here unless they set xmlns themselves.
std::string inR(std::string_view body) { return "<r xmlns=\"" + kNs + "\">" + std::string(body) + "</r>"; }

// One row of a table. Every binding must yield a string so that all rows share this type; bindings
// of other types are first turned into text with xpWrap.
struct TextCase {
  std::string name;
  std::string xml;
  Xp<std::string> binding;
  std::optional<std::string> value;  // absent: the binding refuses
  std::string message = {};         // then its whole message
};

// The ASSERT lines guard the access to value() or error(), which exist only for the matching
// outcome. A failed one leaves this function, so the remaining rows are not run; a mere difference
// in value or message lets the loop go on.
void runTextCases(const std::vector<TextCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = bindRoot(c.xml, c.binding);
    if (c.value) {
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_EQ(r.value(), *c.value);
    } else {
      ASSERT_FALSE(r.ok()) << r.value();
      EXPECT_EQ(r.error().message, c.message);
    }
  }
}

TEST(XmlBind, TextAndMarkupText) {
  // The place in a message is the element whose content was being read. An empty e fails inside e,
  // but a wrong element name is reported for r, because e was never entered.
  const auto elemText = [](std::string local) { return xpFdxElem(std::move(local), xpText()); };
  // Markup text is written anew from the parsed tree, not copied from the source: &gt; comes back
  // as a plain >, and an empty pair of br tags as one closed tag. In attribute values line feeds
  // and double quotes are escaped, since a literal line feed would be read back as a blank.
  runTextCases({
      {"text", inR("<e> a b </e>"), elemText("e"), " a b "},
      {"empty element has no text", inR("<e/>"), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}e: expected character data, but no content is left"},
      {"white space is dropped by the reader", inR("<e>  </e>"), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}e: expected character data, but no content is left"},
      {"text then element", inR("<e>x<b/></e>"), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}e: content left unread: element {urn:fendo:fdx}b"},
      {"element instead of text", inR("<e><b/></e>"), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}e: expected character data, but found element {urn:fendo:fdx}b"},
      {"markup text", inR("<e>Tom &amp; <hi>Jerry</hi> &gt; x<br></br></e>"), xpFdxElem("e", xpXmlText()),
       "Tom &amp; <hi>Jerry</hi> > x<br/>"},
      {"markup text of nothing", inR("<e/>"), xpFdxElem("e", xpXmlText()), ""},
      {"markup attributes", inR("<e><q:x xmlns:q='urn:q' a='1&#10;\"'/></e>"), xpFdxElem("e", xpXmlText()),
       "<q:x xmlns:q=\"urn:q\" a=\"1&#10;&quot;\"/>"},
      {"other prefix, same namespace", "<q:r xmlns:q=\"" + kNs + "\"><q:e>x</q:e></q:r>", elemText("e"), "x"},
      {"no namespace", inR("<e xmlns=''>x</e>"), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}r: expected element {urn:fendo:fdx}e, but found element e"},
      {"other namespace", inR("<e xmlns='urn:other'>x</e>"), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}r: expected element {urn:fendo:fdx}e, but found element {urn:other}e"},
      {"other local name", inR("<E>x</E>"), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}r: expected element {urn:fendo:fdx}e, but found element {urn:fendo:fdx}E"},
      {"text instead of element", inR("x"), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}r: expected element {urn:fendo:fdx}e, but found character data \"x\""},
      {"missing element", inR(""), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}r: expected element {urn:fendo:fdx}e, but no content is left"},
      {"unread attribute", inR("<e a='1'>x</e>"), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}e: attribute left unread: a"},
      {"namespace declaration is an attribute", inR("<e xmlns:z='urn:z'>x</e>"), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}e: attribute left unread: xmlns:z"},
      {"element left over", inR("<e>x</e><f/>"), elemText("e"), std::nullopt,
       "element {urn:fendo:fdx}r: content left unread: element {urn:fendo:fdx}f"},
  });
}

TEST(XmlBind, WhiteSpaceOnlyTextWhenKept) {
  // Empty options keep the two blanks, so an input that has no text under the default of bindRoot
  // binds here.
  const auto r = bindRoot(inR("<e>  </e>"), xpFdxElem("e", xpText()), {});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), "  ");
}

TEST(XmlBind, AttributesFiltersAndConversions) {
  // Attributes are found by name, so their order in the source is free, while the markup text
  // takes all remaining content. An empty from counts as present and yields the empty text before
  // the first bar.
  const auto standoff = xpFdxElem(
      "s", xpWrap([](std::tuple<std::string, std::string, std::string>&& t) {
             return std::get<0>(t) + "|" + std::get<1>(t) + "|" + std::get<2>(t);
           },
                  xpSeq(xpAttr("from"), xpAttr("to"), xpXmlText())));
  // The filter decides which attributes the inner binding gets to see. One that is kept must also
  // be read, hence the failure for xml:lang; one that is dropped no longer counts as left over. A
  // prefixed p:from does not stand in for from.
  runTextCases({
      {"attributes in any order", inR("<s to='t2' from=''>see <hi>this</hi></s>"), standoff,
       "|t2|see <hi>this</hi>"},
      {"missing attribute", inR("<s from='a'>x</s>"), standoff, std::nullopt,
       "element {urn:fendo:fdx}s: attribute to is missing"},
      {"prefixed attribute is another one", inR("<s xmlns:p='urn:p' p:from='a' to='b'/>"), standoff,
       std::nullopt, "element {urn:fendo:fdx}s: attribute from is missing"},
      {"further attribute", inR("<s from='a' to='b' type='c'/>"), standoff, std::nullopt,
       "element {urn:fendo:fdx}s: attribute left unread: type"},
      {"kept attribute fails unread",
       inR("<e xml:lang='de'>x</e>"),
       xpFdxElem("e", xpFilterAtts([](const XmlAttribute& a) { return a.prefix == "xml"; }, xpText())),
       std::nullopt, "element {urn:fendo:fdx}e: attribute left unread: xml:lang"},
      {"dropped attributes are fine", inR("<e a='1' xml:lang='de'>x</e>"),
       xpFdxElem("e", xpFilterAtts([](const XmlAttribute& a) { return a.qualifiedName() == "space"; },
                                   xpText())),
       "x"},
  });
}

TEST(XmlBind, ListsAndOptionsStopOnlyAtTheirOwnLevel) {
  // The list ends without error at the first item that is not an e, and leaves it for the
  // enclosing binding. With e, f, e it takes one item and stops at f, which r then reports; the
  // second e is never reached. Once an e has been entered, a failure inside it fails the whole
  // list.
  const auto items = xpWrap(
      [](std::vector<std::string>&& v) {
        std::string out;
        for (const auto& s : v) out += "[" + s + "]";
        return out;
      },
      xpList(xpFdxElem("e", xpText())));
  // An absent o consumes nothing, so the next binding still finds e. An o that is there but empty
  // is a failure and not an absent option, otherwise bad content would pass unnoticed.
  const auto optional = xpWrap([](std::pair<std::optional<std::string>, std::string>&& p) {
    return p.first.value_or("-") + p.second;
  },
                               xpPair(xpOption(xpFdxElem("o", xpText())), xpFdxElem("e", xpText())));
  // The conversion picks the outcome by type: an int is the value, a string is the reason for
  // refusal. That reason gets the element's place in front, as in the refused row below.
  const auto length = xpWrapOr(
      [](std::string&& s) -> std::variant<int, std::string> {
        if (s.size() < 2) return std::string("too short");
        return static_cast<int>(s.size());
      },
      xpText());
  runTextCases({
      {"empty list", inR(""), items, ""},
      {"list", inR("<e>a</e><e>b</e>"), items, "[a][b]"},
      {"list ends at another element, which is left over", inR("<e>a</e><f/><e>b</e>"), items, std::nullopt,
       "element {urn:fendo:fdx}r: content left unread: element {urn:fendo:fdx}f"},
      {"a failure inside a taken element fails the list", inR("<e>a</e><e><x/></e>"), items, std::nullopt,
       "element {urn:fendo:fdx}e: expected character data, but found element {urn:fendo:fdx}x"},
      {"option present", inR("<o>1</o><e>x</e>"), optional, "1x"},
      {"option absent", inR("<e>x</e>"), optional, "-x"},
      {"a failure inside a taken option fails", inR("<o/><e>x</e>"), optional, std::nullopt,
       "element {urn:fendo:fdx}o: expected character data, but no content is left"},
      {"default", inR(""), xpDefault(std::string("d"), xpFdxElem("e", xpText())), "d"},
      {"conversion", inR("<e>abc</e>"), xpFdxElem("e", xpWrap([](int n) { return std::to_string(n); }, length)),
       "3"},
      {"refused conversion", inR("<e>x</e>"), xpFdxElem("e", xpWrap([](int n) { return std::to_string(n); }, length)),
       std::nullopt, "element {urn:fendo:fdx}e: too short"},
  });
}

// A section holds a name and any number of sections, to any depth.
const Xp<std::string>& nestedBinding() {
  // The binding refers to itself while it is still being constructed, so xpRef must hold only the
  // reference and look through it when the binding runs. Static storage keeps that reference
  // valid. The recursion ends at a section without inner sections, whose list is empty.
  static const Xp<std::string> binding = xpFdxElem(
      "s", xpWrap(
               [](std::pair<std::string, std::vector<std::string>>&& p) {
                 // Inner sections are finished first: c gives c, b gives b(c), and a then gives
                 // a(b(c))(d).
                 std::string out = p.first;
                 for (const auto& sub : p.second) out += "(" + sub + ")";
                 return out;
               },
               xpPair(xpAttr("n"), xpList(xpRef(binding)))));
  return binding;
}

TEST(XmlBind, BindingsReferToThemselves) {
  // In the deep failure the innermost s is entered and lacks its n. Both enclosing lists must pass
  // that on rather than take it for their end.
  runTextCases({
      {"nested", inR("<s n='a'><s n='b'><s n='c'/></s><s n='d'/></s>"), nestedBinding(), "a(b(c))(d)"},
      {"deep failure", inR("<s n='a'><s n='b'><s/></s></s>"), nestedBinding(), std::nullopt,
       "element {urn:fendo:fdx}s: attribute n is missing"},
  });
}

TEST(XmlBind, DocumentElementIsTheOnlyTopContent) {
  // The comment and the processing instruction before the root must not count as content, or the
  // binding would meet them instead of r.
  const auto parsed = parseXml("<!-- c --><?pi x?><r xmlns=\"" + kNs + "\"/>", {});
  ASSERT_TRUE(parsed.document);
  // xpLift reads nothing, so the namespace declaration has to be filtered out or it would be left
  // unread.
  const auto ok = unpickleDocument(
      xpFdxElem("r", xpFilterAtts([](const XmlAttribute&) { return false; }, xpLift(1))), *parsed.document);
  ASSERT_TRUE(ok.ok());
  // No filter is needed here, because the name is refused before any attribute matters. The place
  // is the document itself, as no element has been entered.
  const auto wrong = unpickleDocument(xpFdxElem("model", xpLift(1)), *parsed.document);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message,
            "document: expected element {urn:fendo:fdx}model, but found element {urn:fendo:fdx}r");
}

TEST(ReadFloat, AcceptsFendosNumberSyntax) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string_view text;
    float value;
  };
  // Values outside the float range become infinity or zero instead of failing, even if the
  // exponent has more digits than a machine integer holds; a zero mantissa stays zero under any
  // exponent. 16777217 is 2^24 + 1, halfway between two floats, and goes to the even one,
  // 16777216; the hexadecimal form agrees. The last number lies just above the midpoint of 1 and
  // the next float: a double would drop the excess, and the tie would then fall to 1.0.
  const Case cases[] = {
      {"7", 7.0F},
      {" 7 ", 7.0F},
      {"\n\t7\r\n", 7.0F},
      {"\u00A07\u2003", 7.0F},
      {"-0.5", -0.5F},
      {"- 0.5", -0.5F},
      {"(3)", 3.0F},
      {"( -2.5 )", -2.5F},
      {" (( 1 )) ", 1.0F},
      {"1e2", 100.0F},
      {"1E+2", 100.0F},
      {"25e-2", 0.25F},
      {"0.1", 0.1F},
      {"007", 7.0F},
      {"0x10", 16.0F},
      {"0XfF", 255.0F},
      {"0o17", 15.0F},
      {"0O777", 511.0F},
      {"Infinity", inf},
      {"-Infinity", -inf},
      {"1e99", inf},
      {"-1e99", -inf},
      {"1e999999999999999999999", inf},
      {"1e-99", 0.0F},
      {"0.000e999999", 0.0F},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"16777217", 16777216.0F},
      {"0x1000001", 16777216.0F},
      {"0xffffffffffffffffffffffff", 0x1p96F},
      {"0xffffffffffffffffffffffffffffffffffff", inf},
      // Rounded once: through a double this would land on 1.0.
      {"1.000000059604644776257986737988403547205962240695953369140625", 0x1.000002p0F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = readFloat(c.text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.value);
  }
  // NaN equals nothing, itself included, so it cannot be a row of the table above.
  const auto nan = readFloat(" NaN ");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
  // 1e-40 lies below the smallest normal float but is still representable as a subnormal, so it
  // must not be flushed to zero.
  const auto tiny = readFloat("1e-40");
  ASSERT_TRUE(tiny.has_value());
  EXPECT_GT(*tiny, 0.0F);
  EXPECT_LT(*tiny, std::numeric_limits<float>::min());
  // -0 and 0 compare equal, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(*readFloat("-0")));
}

TEST(ReadFloat, RefusesEverythingElse) {
  // A point needs digits on both sides, and a plus is accepted only in an exponent. A minus may
  // stand inside parentheses but not before them, and only once. NaN and Infinity must be spelt
  // exactly so, and digits must be ASCII: the two escaped characters are digits of other Unicode
  // ranges.
  for (std::string_view text : {"", "  ", "+1", "1.", ".5", "1,5", "-(1)", "1 2", "1x", "0x", "0o8", "nan",
                                "infinity", "NaNx", "(1", "1)", "--1", "- -1", "(-(1))", "1e", "1e+",
                                "1.e5", "1_000", "\u0661", "\uFF11", "0b1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(readFloat(text).has_value());
  }
}

TEST(XmlBind, FloatBindingAndItsMessage) {
  const auto nr = [](std::string_view body) { return bindRoot(inR(body), xpFdxElem("n", xpFloat())); };
  const auto seven = nr("<n> 7 </n>");
  ASSERT_TRUE(seven.ok());
  EXPECT_EQ(seven.value(), 7.0F);

  // The number's own message stands alone, with no place in front.
  const auto comma = nr("<n> 1,5 </n>");
  ASSERT_FALSE(comma.ok());
  // The text is quoted with its blanks, although they are ignored when a number is read. A refusal
  // by xpWrapOr, by contrast, does carry the element's place.
  EXPECT_EQ(comma.error().message, "Cannot read Float from string ' 1,5 '.");
  EXPECT_TRUE(comma.error().deep);

  // Without any text the number is never tried, so the message is the one for missing character
  // data, place included.
  const auto empty = nr("<n/>");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "element {urn:fendo:fdx}n: expected character data, but no content is left");
}

}  // namespace
}  // namespace fendo::utils
