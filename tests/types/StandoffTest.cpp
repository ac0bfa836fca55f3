// Tests of the standoff records: anchoring, mapping and traversal, text forms,
// and the JSON/YAML decoders of standoff files and standoff readings.
#include "types/Standoff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "types/StandoffFile.h"
#include "types/Token.h"
#include "utils/Json.h"
#include "utils/Yaml.h"

namespace fendo::types {
namespace {

using utils::JsonCursor;
using utils::Result;

// The anchors and readings are fixed, from t4 "In" to t6 "earth", so tests using this record
// differ only in the value. The order of the braces is identifier, reading, identifier, reading,
// value.
StandoffRd<std::string> rd(std::string value) {
  return {"t4", "In", "t6", "earth", std::move(value)};
}

TEST(StandoffTest, AnchoredGivesIdentifiersAndReadingsApart) {
  const auto r = rd("v");
  EXPECT_EQ(fromId(r), "t4");
  EXPECT_EQ(toId(r), "t6");
  EXPECT_EQ(fromRd(r), "In");
  EXPECT_EQ(toRd(r), "earth");
  EXPECT_EQ(value(r), "v");
  // These are checked while compiling: a record without readings is Anchored but must not pass as
  // AnchoredRd, which would promise readings it doesn't hold.
  static_assert(AnchoredRd<StandoffRd<int>>);
  static_assert(Anchored<Standoff<int>> && !AnchoredRd<Standoff<int>>);
  static_assert(HasId<AnchorRd> && HasTxt<AnchorRd>);
}

TEST(StandoffTest, UnRdDropsTheExpectedReadings) {
  // Both ends name w1 but with different readings, "a" and "b"; the conversion drops them without
  // comparing them.
  const StandoffRd<std::string> same{"w1", "a", "w1", "b", "x"};
  EXPECT_EQ(unRd(same), (Standoff<std::string>{"w1", "w1", "x"}));
}

TEST(StandoffTest, AnchorageOfListsFlattensInOrderKeepingDuplicates) {
  using T = Tok<int>;
  const T a = wordTok(1, W{"a", "a", std::nullopt, std::nullopt});
  const T b = pcTok(2, Pc{","});
  EXPECT_TRUE(anchorage(std::vector<T>{}).empty());
  EXPECT_EQ(anchorage(std::vector<T>{a, b, a}), (std::vector<T>{a, b, a}));
  // The empty inner list adds nothing and the second a stays, so {a}, {} and {b, a} become a, b,
  // a.
  EXPECT_EQ(anchorage(std::vector<std::vector<T>>{{a}, {}, {b, a}}), (std::vector<T>{a, b, a}));
}

TEST(StandoffTest, MappingAndTraversalKeepTheAnchorTexts) {
  const auto r = rd("b");
  // The mapping may change the value's type; the two identifiers and two readings are copied
  // across unchanged.
  const auto mapped = fmap([](const std::string& v) { return BasicNote{"t", v, std::nullopt}; }, r);
  EXPECT_EQ(mapped, (StandoffRd<BasicNote>{"t4", "In", "t6", "earth", {"t", "b", std::nullopt}}));
  EXPECT_EQ(fmap([](const std::string& v) { return v; }, r), r);
  EXPECT_EQ(replaceVal(7, r), (StandoffRd<int>{"t4", "In", "t6", "earth", 7}));

  // The record holds one value, so the side on which the start text lands tells the folds apart:
  // "b" + "a" from the right, "a" + "b" from the left.
  EXPECT_EQ(foldr([](const std::string& v, std::string z) { return v + z; }, std::string("a"), r), "ba");
  EXPECT_EQ(foldl([](std::string z, const std::string& v) { return z + v; }, std::string("a"), r), "ab");
  // The value is one element even when it is itself an empty list, so the length is 1 and not 0.
  EXPECT_EQ(toList(StandoffRd<std::vector<int>>{"", "", "", "", {}}).size(), 1U);
  EXPECT_EQ(length(Standoff<std::string>{"", "", ""}), 1);
  EXPECT_FALSE(null(r));
  EXPECT_EQ(sum(StandoffRd<double>{"", "", "", "", -0.0}), 0.0);
  // Since -0.0 == 0.0 holds, the check above can't tell the zeros apart. The sign bit can: 0.0 +
  // -0.0 is positive zero, so the sum has to start from 0.0.
  EXPECT_FALSE(std::signbit(sum(StandoffRd<double>{"", "", "", "", -0.0})));
  EXPECT_TRUE(elem(std::string("b"), r));
  EXPECT_EQ(maximum(r), "b");

  // The value "b" has length 1, which becomes the new value between the old anchors.
  const auto ok = traverse([](const std::string& v) { return Result<int>::success(int(v.size())); }, r);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), (StandoffRd<int>{"t4", "In", "t6", "earth", 1}));
  const auto bad = traverse([](const std::string&) { return Result<int>::failure("no"); }, r);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "no");

  // With a callback that gives several values there is one record for each, in the callback's
  // order and with the same anchors. No values give no records.
  const auto two = traverseAll([](const std::string& v) { return std::vector<std::string>{v, v + v}; }, r);
  EXPECT_EQ(two, (std::vector<StandoffRd<std::string>>{rd("b"), rd("bb")}));
  EXPECT_TRUE(traverseAll([](const std::string&) { return std::vector<int>{}; }, r).empty());
}

TEST(StandoffTest, TextFormsUseRecordNotation) {
  const Standoff<BasicNote> s{"a", "b", {"gloss", "x", std::nullopt}};
  EXPECT_EQ(utils::show(s),
            "Standoff {_stFrom = \"a\", _stTo = \"b\", _stValue = BasicNote {_noteType = "
            "\"gloss\", _noteText = \"x\", _noteUrl = Nothing}}");
  std::string at11;
  // At precedence 11 a record is wrapped in parentheses, at 10 it is not. The url shows as Just
  // "u" when present and as Nothing when absent.
  showsPrec(at11, 11, BasicNote{"", "", "u"});
  EXPECT_EQ(at11, "(BasicNote {_noteType = \"\", _noteText = \"\", _noteUrl = Just \"u\"})");
  std::string at10;
  showsPrec(at10, 10, Standoff<int>{"", "", 1});
  EXPECT_EQ(at10, "Standoff {_stFrom = \"\", _stTo = \"\", _stValue = 1}");
  // The literal is split before "1" so that the digit is not taken into the hex escape. In the
  // output \252 needs \& before a digit, and \SO needs it before H, as \SOH would name another
  // character.
  EXPECT_EQ(utils::show(StandoffRd<std::string>{"\xC3\xBC" "1", "\x0EH", "q\"\\", "\n", "v"}),
            "StandoffRd {_stRdFrom = \"\\252\\&1\", _stRdFromW = \"\\SO\\&H\", _stRdTo = "
            "\"q\\\"\\\\\", _stRdToW = \"\\n\", _stRdValue = \"v\"}");
  EXPECT_EQ(utils::show(std::vector<Standoff<int>>{}), "[]");
}

// Decodes a YAML or JSON text with `decode`, giving the value's text form
// or the located failure.
template <class Decode>
std::string decodeText(std::string_view text, Decode decode) {
  // The JSON cases go through the YAML parser too. A parse failure gets the prefix "YAML: " so
  // that it can't pass for a decoding failure; success and failure both end as text, so one table
  // can hold either.
  const Result<utils::JsonValue> value = utils::parseYamlText(text);
  if (!value) return "YAML: " + value.error();
  const auto decoded = utils::decodeJson(value.value(), decode);
  if (!decoded) return decoded.error();
  return utils::show(decoded.value().divisionId) + " " + utils::show(decoded.value().appType) +
         " " + utils::show(decoded.value().apps);
}

// The expected text is the shown value or the error message, depending on the case.
struct Case {
  std::string input;
  std::string expected;
};

TEST(StandoffTest, DecodesStandoffFilesWithTheirExactFailures) {
  // Only the start identifier and the note vary; the other three anchor fields match the values in
  // the shared input fragment below.
  const auto entry = [](std::string_view from, std::string_view note) {
    return "StandoffRd {_stRdFrom = \"" + std::string(from) +
           "\", _stRdFromW = \"a\", _stRdTo = \"t\", _stRdToW = \"b\", _stRdValue = " +
           std::string(note) + "}";
  };
  // This leaves the apps array and the outer object open, so each case that uses it must end with
  // "]}".
  const std::string head = R"({"divisionId":"d1","appType":"commentary","apps":[)";
  // The four anchor fields come without braces or a trailing comma, so a case can add further keys
  // starting with a comma.
  const std::string ok = R"("from":"f","fromW":"a","to":"t","toW":"b")";
  // An error names the place by its path from the root $, with array entries numbered from 0. The
  // first failure met is the one reported, so the entry with the numeric "from" is refused there.
  // In the last case two good entries come first, which puts the missing "app" at $.apps[2].
  const Case cases[] = {
      {head + "]}", "\"d1\" \"commentary\" []"},
      {head + "{" + ok + R"(,"type":"gloss","app":"A gloss.","url":"n/4","id":1}]})",
       "\"d1\" \"commentary\" [" +
           entry("f", "BasicNote {_noteType = \"gloss\", _noteText = \"A gloss.\", _noteUrl = Just \"n/4\"}") + "]"},
      // No type, or null: "undefined" whatever the list's type; null url: none.
      {head + "{" + ok + R"(,"app":"x","type":null,"url":null},{)" + ok + R"(,"app":"y","type":"","url":""}]})",
       "\"d1\" \"commentary\" [" +
           entry("f", "BasicNote {_noteType = \"undefined\", _noteText = \"x\", _noteUrl = Nothing}") + "," +
           entry("f", "BasicNote {_noteType = \"\", _noteText = \"y\", _noteUrl = Just \"\"}") + "]"},
      {"[]", "Error in $: parsing StandoffList failed, expected Object, but encountered Array"},
      {"null", "Error in $: parsing StandoffList failed, expected Object, but encountered Null"},
      {R"({"appType":"c","apps":[]})", "Error in $: key \"divisionId\" not found"},
      {R"({"divisionId":7,"appType":"c","apps":[]})",
       "Error in $.divisionId: expected String, but encountered Number"},
      {R"({"divisionId":"d","appType":"c","apps":{}})",
       "Error in $.apps: parsing [] failed, expected Array, but encountered Object"},
      {head + R"("x"]})",
       "Error in $.apps[0]: parsing StandoffRd BasicNote failed, expected Object, but encountered String"},
      {head + R"({"fromW":"a","to":"t","toW":"b"}]})", "Error in $.apps[0]: key \"from\" not found"},
      {head + R"({"from":12,"fromW":"a","to":"t","toW":"b","app":"x"}]})",
       "Error in $.apps[0].from: parsing Text failed, expected String, but encountered Number"},
      {head + "{" + ok + R"(,"app":null}]})",
       "Error in $.apps[0].app: parsing Text failed, expected String, but encountered Null"},
      // "type" is taken before "app".
      {head + "{" + ok + R"(,"type":3}]})",
       "Error in $.apps[0].type: parsing Text failed, expected String, but encountered Number"},
      {head + "{" + ok + R"(,"app":"x","url":[]}]})",
       "Error in $.apps[0].url: parsing Text failed, expected String, but encountered Array"},
      {head + "{" + ok + R"(,"app":"x"},{"from":"f","fromW":"a","to":"t","app":"x"}]})",
       "Error in $.apps[1]: key \"toW\" not found"},
      {"divisionId: d\nappType: c\napps:\n- {from: f, fromW: a, to: t, toW: b, app: x}\n"
       "- {from: f, fromW: a, to: t, toW: b, app: x}\n- {from: f, fromW: a, to: t, toW: b}\n",
       "Error in $.apps[2]: key \"app\" not found"},
  };
  // The trace prints the input when a check fails, as the line number alone would not tell which
  // row it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decodeText(c.input, decodeStandoffNoteList), c.expected);
  }
}

TEST(StandoffTest, DecodesANoteOnItsOwn) {
  // A bare string is taken as the note's text, with type "undefined" and no url, just like an
  // object that has only "app". A number or null is neither, and is refused with a message that
  // covers both forms.
  const Case cases[] = {
      {R"("see above")", "BasicNote {_noteType = \"undefined\", _noteText = \"see above\", _noteUrl = Nothing}"},
      {R"({"app":"x"})", "BasicNote {_noteType = \"undefined\", _noteText = \"x\", _noteUrl = Nothing}"},
      {"3", "Error in $: parseJSON: invalid input format for BasicNote"},
      {"null", "Error in $: parseJSON: invalid input format for BasicNote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto value = utils::parseYamlText(c.input);
    ASSERT_TRUE(value.ok());
    const auto note = utils::decodeJson(value.value(), decodeBasicNote);
    EXPECT_EQ(note ? utils::show(note.value()) : note.error(), c.expected);
  }
}

TEST(StandoffTest, DecodesReadingsOfWitnessFiles) {
  // The value decoder is passed in, here one for plain text, so "app" alone fills the value.
  const auto decode = [](const JsonCursor& c) { return decodeStandoffRds(c, utils::decodeText); };
  // Extra keys such as "type" and "url" are ignored here, and empty strings are accepted. Key
  // names are case-sensitive: "FromW" does not count as "fromW". In the last row entry 1 is
  // reported for its numeric "from", although entry 2 is faulty as well.
  const Case cases[] = {
      {"[]", "[]"},
      {R"([{"from":"","fromW":"","to":"","toW":"","app":"","type":"x","url":"y"}])",
       "[StandoffRd {_stRdFrom = \"\", _stRdFromW = \"\", _stRdTo = \"\", _stRdToW = \"\", _stRdValue = \"\"}]"},
      {R"({"from":"f"})", "Error in $: parsing [] failed, expected Array, but encountered Object"},
      {R"(["s"])", "Error in $[0]: parsing StandoffRd failed, expected Object, but encountered String"},
      {R"([{"app":"x"}])", "Error in $[0]: key \"from\" not found"},
      {R"([{"from":"f","FromW":"a"}])", "Error in $[0]: key \"fromW\" not found"},
      {R"([{"from":"f","fromW":"a","to":"t","toW":"b","app":null}])",
       "Error in $[0].app: parsing Text failed, expected String, but encountered Null"},
      {R"([{"from":"f","fromW":"a","to":"t","toW":"b","app":"x"},{"from":1},{"x":1}])",
       "Error in $[1].from: parsing Text failed, expected String, but encountered Number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto value = utils::parseYamlText(c.input);
    ASSERT_TRUE(value.ok());
    // Either outcome becomes text, so successes and failures share the same comparison.
    const auto rds = utils::decodeJson(value.value(), decode);
    EXPECT_EQ(rds ? utils::show(rds.value()) : rds.error(), c.expected);
  }
  // The generic standoff list takes its entries as readings.
  const auto list = utils::decodeYamlText(
      R"({"divisionId":"d","appType":"a","apps":[{"from":"f","fromW":"a","to":"t","toW":"b","app":"x"}]})",
      [](const JsonCursor& c) { return decodeStandoffRdList(c, utils::decodeText); });
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list.value().apps, (std::vector<StandoffRd<std::string>>{{"f", "a", "t", "b", "x"}}));
}

}  // namespace
}  // namespace fendo::types

namespace fendo::types {
namespace {

// FENDO_TEST_DATA is a macro that must give the test data directory; the fixtures lie in its
// "standoff" folder.
std::string dataPath(std::string_view name) { return std::string(FENDO_TEST_DATA) + "/standoff/" + std::string(name); }

// The temporary directory dir_ and the helper writeFile come from the base class.
class StandoffFileTest : public fendo::testing::TempDirTest {};

// The layout is division id, list type and entries, separated by single spaces; the expected texts
// of the XML table are built to match it.
std::string showNotes(const StandoffRdList<BasicNote>& list) {
  return utils::show(list.divisionId) + " " + utils::show(list.appType) + " " + utils::show(list.apps);
}

TEST_F(StandoffFileTest, ReadsTheFixturesOfBothForms) {
  const auto xml = readStandoff(dataPath("notes.xml"));
  ASSERT_TRUE(xml.ok()) << xml.error();
  // The result carries the path it was read from, exactly as passed in, next to the decoded list.
  EXPECT_EQ(xml.value().theId, dataPath("notes.xml"));
  EXPECT_EQ(xml.value().val.divisionId, "d1");
  // In the XML form a note takes the type of the whole list and has no url. Markup and escapes
  // inside it stay as text, an empty note gives "", and a start anchor may be empty.
  const std::vector<StandoffRd<BasicNote>> xmlApps{
      {"t4", "In", "t6", "earth", {"commentary", "A later gloss on <hi>earth</hi>", std::nullopt}},
      {"t9", "and", "t9", "and", {"commentary", "", std::nullopt}},
      {"", "", "t12", "Gott", {"commentary", "see <hi>this</hi> &amp; more", std::nullopt}}};
  EXPECT_EQ(xml.value().val.apps, xmlApps);

  const auto yaml = readStandoff(dataPath("notes.yaml"));
  ASSERT_TRUE(yaml.ok()) << yaml.error();
  // In the YAML form each note has its own type. Without one it is "undefined" and does not fall
  // back to the list's "commentary".
  const std::vector<StandoffRd<BasicNote>> yamlApps{
      {"t4", "In", "t6", "earth", {"gloss", "A later gloss.", "notes/gloss-4"}},
      {"t9", "and", "t9", "and", {"undefined", "Second note.", std::nullopt}}};
  EXPECT_EQ(yaml.value().val.apps, yamlApps);
  EXPECT_EQ(yaml.value().val.appType, "commentary");

  const auto json = readStandoff(dataPath("notes-json.yaml"));
  ASSERT_TRUE(json.ok()) << json.error();
  // This fixture holds just the second note of the YAML one, so its whole list is compared with
  // that one entry.
  EXPECT_EQ(json.value().val.apps, (std::vector<StandoffRd<BasicNote>>{yamlApps[1]}));
}

TEST_F(StandoffFileTest, RefusesOtherExtensionsWithoutOpeningTheFile) {
  // The extension runs from the last dot of the last path component and is compared
  // case-sensitively. So "dir.xml/notes" has none, "notes." has just ".", and "notes.xml.bak"
  // counts as ".bak". The message speaks of the extension and not of a missing file, which shows
  // that it is checked first.
  const Case cases[] = {
      {"a/notes.XML", "Cannot read standoff from path 'a/notes.XML'.\nFile extension '.XML' is not supported (use .xml or .yaml)."},
      {"notes.yml", "Cannot read standoff from path 'notes.yml'.\nFile extension '.yml' is not supported (use .xml or .yaml)."},
      {"notes.json", "Cannot read standoff from path 'notes.json'.\nFile extension '.json' is not supported (use .xml or .yaml)."},
      {"dir.xml/notes", "Cannot read standoff from path 'dir.xml/notes'.\nFile extension '' is not supported (use .xml or .yaml)."},
      {"notes.xml.bak", "Cannot read standoff from path 'notes.xml.bak'.\nFile extension '.bak' is not supported (use .xml or .yaml)."},
      {"notes.", "Cannot read standoff from path 'notes.'.\nFile extension '.' is not supported (use .xml or .yaml)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto r = readStandoff(c.input);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.expected);
  }
}

TEST_F(StandoffFileTest, PassesReaderMessagesOn) {
  const std::string missing = (dir_ / "no-such-notes.xml").string();
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  // Both streams are captured around the call because the reader must return its message, not
  // print it. They are released before the first ASSERT, which could otherwise leave the test with
  // output still captured.
  const auto r = readStandoff(missing);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Parsed no standoff list\n" + missing + ": error: cannot read file: No such file or directory");

  // The entry has "from" but nothing else, so "fromW", the next key looked for, is the one
  // reported missing.
  const std::string yaml = writeFile("bad.yaml", "divisionId: d\nappType: c\napps:\n- {from: f}\n");
  const auto y = readStandoff(yaml);
  ASSERT_FALSE(y.ok());
  // The file reader adds nothing of its own to a YAML failure: the message equals the one from
  // reading the file directly with the same decoder.
  EXPECT_EQ(y.error(), utils::readFromYaml(yaml, decodeStandoffNoteList).error());
  EXPECT_EQ(y.error(), "DecodingFailure \"Error in $.apps[0]: key \\\"fromW\\\" not found\"");

  const std::string twice = writeFile("twice.yaml", "divisionId: d\nappType: c\nappType: n\napps: []\n");
  const auto t = readStandoff(twice);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(),
            "DuplicateKey {_duplicateKey = \"appType\", _firstKeyMark = YamlMark {yamlIndex = 14, "
            "yamlLine = 1, yamlColumn = 0}, _duplicateKeyMark = YamlMark {yamlIndex = 25, yamlLine = 2, "
            "yamlColumn = 0}}");
}

TEST_F(StandoffFileTest, BindsTheXmlFormStrictly) {
  const std::string ns = R"(xmlns:fdx="urn:fendo:fdx")";
  // The body follows a valid divisionId and appType, so a case built with this can go wrong only
  // through its body or its root attributes. Those attributes must bring their own leading space.
  const auto doc = [&](std::string_view body, std::string_view rootAtts = "") {
    return "<fdx:standoff-list " + ns + std::string(rootAtts) + "><fdx:divisionId>d1</fdx:divisionId>"
           "<fdx:appType>c</fdx:appType>" + std::string(body) + "</fdx:standoff-list>";
  };
  // The leading space lets this follow the element name directly.
  const std::string e = R"( from="f" fromW="a" to="t" toW="b")";
  // The note's type is "c", taken from the appType that doc writes. The value goes through show,
  // so line breaks and quotes in it are escaped just as in the result.
  const auto one = [](std::string_view value) {
    return "\"d1\" \"c\" [StandoffRd {_stRdFrom = \"f\", _stRdFromW = \"a\", _stRdTo = \"t\", _stRdToW = \"b\", "
           "_stRdValue = BasicNote {_noteType = \"c\", _noteText = " + utils::show(std::string(value)) +
           ", _noteUrl = Nothing}}]";
  };
  // This marks rows that must be refused. It can't be mistaken for a shown list, which starts with
  // a quotation mark.
  const std::string fails = "FAILS";
  // A note of nothing but white space becomes empty, but beside other content white space is kept.
  // Comments vanish, and CDATA and character references become ordinary text, with < written as
  // &lt; and > left alone. Attributes come out in double quotes, so an inner one turns into
  // &quot;. Names are bound by namespace, so any prefix will do. The id " d1 " keeps its spaces,
  // but one of only spaces is refused, as are children in the wrong order and missing or extra
  // attributes on a note.
  const Case cases[] = {
      {doc(""), "\"d1\" \"c\" []"},
      {doc("<fdx:standoff" + e + "/>"), one("")},
      {doc("<fdx:standoff" + e + ">  \n </fdx:standoff>"), one("")},
      {doc("<fdx:standoff" + e + ">see <hi>this</hi> &amp; more<br/></fdx:standoff>"), one("see <hi>this</hi> &amp; more<br/>")},
      // A note is mixed content: every text in it stays as written.
      {doc("<fdx:standoff" + e + "><hi>Gott</hi> <hi>Welt</hi></fdx:standoff>"), one("<hi>Gott</hi> <hi>Welt</hi>")},
      {doc("\n  <fdx:standoff" + e + ">\n <a>x</a>\n <b> </b><!-- c --> <c xml:space=\"default\"> <d/></c>\n</fdx:standoff>\n"),
       one("\n <a>x</a>\n <b> </b> <c xml:space=\"default\"> <d/></c>\n")},
      {doc("<fdx:standoff" + e + ">\n  text\n</fdx:standoff>"), one("\n  text\n")},
      {doc("<fdx:standoff" + e + "><![CDATA[<b>]]>&#62;\"</fdx:standoff>"), one("&lt;b>>\"")},
      {doc("<fdx:standoff" + e + R"(><q a='x"y&lt;'/></fdx:standoff>)"), one("<q a=\"x&quot;y&lt;\"/>")},
      // An element is written with its own declarations only, not those of the root it uses.
      {doc("<fdx:standoff" + e + R"(><tei:hi>x</tei:hi><hi xmlns:tei="urn:t"/></fdx:standoff>)", R"( xmlns:tei="urn:other")"),
       one(R"(<tei:hi>x</tei:hi><hi xmlns:tei="urn:t"/>)")},
      // Another prefix, or the default namespace, for Fendo's namespace.
      {R"(<s:standoff-list xmlns:s="urn:fendo:fdx"><s:divisionId>d1</s:divisionId><s:appType>c</s:appType></s:standoff-list>)",
       "\"d1\" \"c\" []"},
      {R"(<standoff-list xmlns="urn:fendo:fdx" other="x"><divisionId> d1 </divisionId><appType>c</appType></standoff-list>)",
       "\" d1 \" \"c\" []"},
      {doc("", R"( xml:lang="en")"), fails},
      {R"(<standoff-list><divisionId>d1</divisionId><appType>c</appType></standoff-list>)", fails},
      {R"(<fdx:standoff-list xmlns:fdx="urn:other"><fdx:divisionId>d1</fdx:divisionId><fdx:appType>c</fdx:appType></fdx:standoff-list>)", fails},
      {"<fdx:standoff-list " + ns + "><fdx:appType>c</fdx:appType><fdx:divisionId>d1</fdx:divisionId></fdx:standoff-list>", fails},
      {"<fdx:standoff-list " + ns + "><fdx:divisionId></fdx:divisionId><fdx:appType>c</fdx:appType></fdx:standoff-list>", fails},
      {"<fdx:standoff-list " + ns + "><fdx:divisionId>  </fdx:divisionId><fdx:appType>c</fdx:appType></fdx:standoff-list>", fails},
      {"<fdx:standoff-list " + ns + "><fdx:divisionId " + ns + ">d1</fdx:divisionId><fdx:appType>c</fdx:appType></fdx:standoff-list>", fails},
      {doc(R"(<fdx:standoff from="f" fromW="a" to="t"/>)"), fails},
      {doc("<fdx:standoff" + e + R"( type="x"/>)"), fails},
      {doc("<fdx:standoff" + e + "/><fdx:note/><fdx:standoff" + e + "/>"), fails},
      {doc("<fdx:standoff" + e + "/>text"), fails},
      {"<fdx:other " + ns + "/>", fails},
      {"<fdx:standoff-list " + ns + "><fdx:divisionId>d1", fails},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The counter gives each case a file of its own, and the ending .xml is what selects the XML
    // reader.
    const auto r = readStandoff(writeFile("case" + std::to_string(n++) + ".xml", c.input));
    if (c.expected == fails) {
      ASSERT_FALSE(r.ok());
      // Only the first line is fixed for refused input; the details after it vary with the fault,
      // so they are printed and not compared.
      EXPECT_TRUE(r.error().starts_with("Parsed no standoff list\n")) << r.error();
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(showNotes(r.value().val), c.expected);
    }
  }
}

}  // namespace
}  // namespace fendo::types
