// Tests of witness images: construction, lenses and prisms, folds, mapping,
// traversal in content order and the text form.
#include "types/Image.h"

#include <gtest/gtest.h>

#include "utils/Result.h"

namespace fendo::types {
namespace {

using Text = std::string;

// Derives four different anchors from one name, "a1" giving "a1", "a1w", "a1-to" and "a1-tow", so
// that swapped or lost fields show up in a comparison.
StandoffRd<Text> reading(Text from, Text value) { return {from, from + "w", from + "-to", from + "-tow", value}; }

// Sections A (fragment p, q), B (complete u) and C (fragment without readings).
Image<Text> sample() {
  return mkImage<Text>("D", "W",
                       {mkImageSection("A", fragment<Text>({reading("a1", "p"), reading("a2", "q")})),
                        mkImageSection("B", complete<Text>("u")), mkImageSection("C", fragment<Text>({}))});
}

TEST(ImageTest, TraversalStepsEveryValueOnceInContentOrder) {
  std::vector<Text> log;
  // The step turns each text into its length, so the traversal also has to rebuild the image with
  // another value type.
  const auto traversed = traverse(
      [&log](const Text& v) {
        log.push_back(v);
        return utils::Result<std::size_t>::success(v.size());
      },
      sample());
  ASSERT_TRUE(traversed.ok());
  EXPECT_EQ(log, (std::vector<Text>{"p", "q", "u"}));
  const Image<std::size_t>& image = traversed.value();
  EXPECT_EQ(image.trDivisionId, "D");
  EXPECT_EQ(image.trWitnessId, "W");
  ASSERT_EQ(image.trTranscript.size(), 3u);
  EXPECT_EQ(image.trTranscript[0].trSectionId, "A");
  // Stops the test here if the section is no longer a fragment, since the next check dereferences
  // the pointer.
  ASSERT_TRUE(image.trTranscript[0].trContent.fragment());
  // "q" has length 1, which replaces the value while the four anchors stay as they were.
  EXPECT_EQ(image.trTranscript[0].trContent.fragment()->at(1),
            (StandoffRd<std::size_t>{"a2", "a2w", "a2-to", "a2-tow", 1}));
  EXPECT_EQ(*image.trTranscript[1].trContent.complete(), 1u);
  // A fragment without readings must remain a fragment; it gives the step nothing to do but keeps
  // its place among the sections.
  EXPECT_EQ(image.trTranscript[2].trContent, fragment<std::size_t>({}));
}

TEST(ImageTest, TraversalStopsAtTheFirstFailure) {
  std::vector<Text> stepped;
  // Two readings are bad, so the test can tell which failure is reported: the message carries the
  // number of steps so far, "m 2" for r2, whereas r3 would give "m 3".
  const auto content = fragment<Text>({reading("r1", "ok"), reading("r2", "bad"), reading("r3", "bad")});
  const auto failed = traverse(
      [&stepped](const Text& v) {
        stepped.push_back(v);
        return v == "bad" ? utils::Result<Text>::failure("m " + std::to_string(stepped.size()))
                          : utils::Result<Text>::success(v);
      },
      content);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "m 2");
  EXPECT_EQ(stepped.size(), 2u);

  // Nothing to step: the result is effect-free, even for a step that always fails.
  const auto never = [](const Text&) { return utils::Result<Text>::failure("never"); };
  const auto empty = traverse(never, mkImage<Text>("D", "W", {}));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), mkImage<Text>("D", "W", {}));
  EXPECT_TRUE(traverse(never, fragment<Text>({})).ok());
  // Complete content holds exactly one value, so here the step does run and its failure comes
  // through.
  EXPECT_FALSE(traverse(never, complete<Text>("x")).ok());
}

TEST(ImageTest, MappingKeepsIdentifiersAnchorsAndAlternatives) {
  const auto sizes = fmap([](const Text& v) { return v.size() * 10; }, sample());
  // Each of the three texts has one character, hence 1 * 10 three times.
  EXPECT_EQ(toList(sizes), (std::vector<std::size_t>{10, 10, 10}));
  EXPECT_EQ(sizes.trTranscript[0].trContent.fragment()->at(0).stRdFrom, "a1");
  EXPECT_EQ(sizes.trTranscript[2].trContent, fragment<std::size_t>({}));

  const auto replaced = replaceAll(Text("x"), sample());
  EXPECT_EQ(toList(replaced), (std::vector<Text>{"x", "x", "x"}));
  EXPECT_EQ(replaced.trTranscript[0].trContent.fragment()->at(1).stRdToW, "a2-tow");
  EXPECT_TRUE(replaced.trTranscript[1].trContent.isComplete());
  // With no value to replace, the call still changes the type from Image<Text> to Image<int>.
  EXPECT_EQ(replaceAll(7, mkImage<Text>("D", "W", {})), mkImage<int>("D", "W", {}));

  // Turns content holding an optional into an optional holding content.
  const auto sequenced = sequenceA(complete(std::optional<Text>("v")));
  ASSERT_TRUE(sequenced.has_value());
  EXPECT_EQ(*sequenced, complete<Text>("v"));
}

TEST(ImageTest, FoldsVisitTheValuesInContentOrder) {
  const Image<Text> image = sample();
  // The brackets record how the calls nest, which tells a left fold from a right one where plain
  // concatenation would give the same text.
  const auto join = [](const Text& a, const Text& b) { return "(" + a + b + ")"; };
  EXPECT_EQ(toList(image), (std::vector<Text>{"p", "q", "u"}));
  EXPECT_EQ(length(image), 3);
  EXPECT_FALSE(null(image));
  // Without a start value the first text takes that role: p and q are joined first, then u.
  EXPECT_EQ(foldl1(join, image), "((pq)u)");
  EXPECT_EQ(foldr1(join, image), "(p(qu))");
  EXPECT_EQ(foldr(join, Text("z"), image), "(p(q(uz)))");
  EXPECT_EQ(foldl(join, Text("z"), image), "(((zp)q)u)");
  EXPECT_EQ(fold(image), "pqu");
  EXPECT_EQ(foldMap([](const Text& v) { return std::vector<Text>{v, v}; }, image),
            (std::vector<Text>{"p", "p", "q", "q", "u", "u"}));
  EXPECT_TRUE(elem(Text("q"), image));
  EXPECT_FALSE(elem(Text("z"), image));

  // The only value in the last section: no step call.
  const auto last = mkImage<Text>("D", "W", {mkImageSection("A", fragment<Text>({})), mkImageSection("B", complete<Text>("v"))});
  // With a single value there is nothing to combine, so it is returned as it is; the step throws
  // to expose any needless call.
  EXPECT_EQ(foldl1([](const Text&, const Text&) -> Text { throw std::logic_error("called"); }, last), "v");

  const auto numbers = mkImage<int>("D", "W", {mkImageSection("A", complete(3)), mkImageSection("B", complete(4))});
  EXPECT_EQ(sum(numbers), 7);
  EXPECT_EQ(product(numbers), 12);
}

TEST(ImageTest, EmptyImagesFoldToTheirStartValuesOrStop) {
  // There are two ways to be empty: no sections at all, or a section whose fragment has no
  // readings. Both must behave alike, because the folds look at values and not at sections.
  for (const auto& image : {mkImage<int>("D", "W", {}),
                            mkImage<int>("D", "W", {mkImageSection("A", fragment<int>({}))})}) {
    EXPECT_TRUE(null(image));
    EXPECT_EQ(length(image), 0);
    EXPECT_TRUE(toList(image).empty());
    EXPECT_EQ(foldr(std::plus<>(), 5, image), 5);
    EXPECT_EQ(sum(image), 0);
    EXPECT_EQ(product(image), 1);
    EXPECT_FALSE(elem(1, image));
    // Runs an operation that has to end in an InternalError with exactly this message. A normal
    // return is recorded as a failure, and the remaining checks still run.
    const auto stopsWith = [&](auto operation, std::string_view message) {
      try {
        (void)operation();
        ADD_FAILURE() << message;
      } catch (const utils::InternalError& error) {
        EXPECT_EQ(error.what(), message);
      }
    };
    stopsWith([&] { return foldr1(std::plus<>(), image); }, "foldr1: empty structure");
    stopsWith([&] { return foldl1(std::plus<>(), image); }, "foldl1: empty structure");
    stopsWith([&] { return maximum(image); }, "maximum: empty structure");
    stopsWith([&] { return minimum(image); }, "minimum: empty structure");
  }
}

struct Tagged {
  int key;
  char tag;
  // All comparisons ignore the tag, so values with equal keys are ties and the tag reveals which
  // of them was kept.
  bool operator==(const Tagged& other) const { return key == other.key; }
  bool operator<=(const Tagged& other) const { return key <= other.key; }
  bool operator>=(const Tagged& other) const { return key >= other.key; }
};

TEST(ImageTest, ExtremesKeepTheFirstOfEqualValues) {
  // The highest key 9 occurs at b and c, the lowest key 1 at a and e. The expected tags b and a
  // are the earlier ones of each pair.
  const auto image = mkImage<Tagged>(
      "D", "W", {mkImageSection("A", complete(Tagged{1, 'a'})), mkImageSection("B", complete(Tagged{9, 'b'})),
                 mkImageSection("C", complete(Tagged{9, 'c'})), mkImageSection("E", complete(Tagged{1, 'e'}))});
  EXPECT_EQ(maximum(image).tag, 'b');
  EXPECT_EQ(minimum(image).tag, 'a');
}

TEST(ImageTest, LensesAndPrismsChangeOneFieldOrAlternative) {
  const Image<Text> image = sample();
  // Setting returns a changed copy; the source image still reads "W" afterwards.
  const Image<Text> renamed = trWitnessId.set(image, Text("V"));
  EXPECT_EQ(renamed.trWitnessId, "V");
  EXPECT_EQ(renamed.trDivisionId, "D");
  EXPECT_EQ(renamed.trTranscript, image.trTranscript);
  EXPECT_EQ(image.trWitnessId, "W");
  EXPECT_EQ(trDivisionId.view(image), "D");
  EXPECT_EQ(trSectionId.over(image.trTranscript[1], [](Text id) { return id + "!"; }).trSectionId, "B!");
  // The function passed in decides the outcome: its failure is handed back in place of an image.
  const auto failed = trTranscript.traverse(
      image, [](const std::vector<ImageSection<Text>>&) { return utils::Result<std::vector<ImageSection<Text>>>::failure("no"); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no");

  const ContentType<Text> frag = fragment<Text>({reading("a", "p")});
  EXPECT_FALSE(completePrism.match(frag).has_value());
  // Shared by the next two calls. Both apply the prism for complete content to a fragment, so
  // neither function may run.
  bool called = false;
  EXPECT_EQ(completePrism.over(frag, [&](Text v) {
    called = true;
    return v;
  }),
            frag);
  const auto untouched = completePrism.traverse(frag, [&](const Text& v) {
    called = true;
    return std::optional<Text>(v);
  });
  // Without a match the content comes back unchanged, wrapped in the effect type that the step
  // would have returned.
  EXPECT_EQ(untouched, std::optional(frag));
  EXPECT_FALSE(called);
  EXPECT_FALSE(fragmentPrism.match(complete<Text>("u")).has_value());
  EXPECT_EQ(fragmentPrism.build(std::vector<StandoffRd<Text>>{}), fragment<Text>({}));
  // A match on an empty fragment yields an empty list, which is different from the missing result
  // for the other alternative.
  EXPECT_EQ(fragmentPrism.match(fragment<Text>({})), std::optional(std::vector<StandoffRd<Text>>{}));
  EXPECT_EQ(completePrism.over(complete<Text>("u"), [](Text v) { return v + v; }), complete<Text>("uu"));
  EXPECT_EQ(getId(mkImageSection<Text>("", complete<Text>("x"))), "");
}

TEST(ImageTest, TextFormNamesConstructorsAndFields) {
  using utils::show;
  const auto one = mkImage<Text>("D", "W", {mkImageSection("S", complete<Text>("v"))});
  EXPECT_EQ(show(one),
            "Image {_trDivisionId = \"D\", _trWitnessId = \"W\", _trTranscript = [ImageSection {_trSectionId = "
            "\"S\", _trContent = Complete \"v\"}]}");
  // Sections are separated by a comma without a blank, while the fields of a record are separated
  // by a comma and a blank.
  EXPECT_EQ(show(mkImage<Text>("D", "W", {mkImageSection("S", complete<Text>("v")), mkImageSection("T", fragment<Text>({}))})),
            "Image {_trDivisionId = \"D\", _trWitnessId = \"W\", _trTranscript = [ImageSection {_trSectionId = "
            "\"S\", _trContent = Complete \"v\"},ImageSection {_trSectionId = \"T\", _trContent = Fragment []}]}");
  EXPECT_EQ(show(mkImage<Text>("D", "W", {})), "Image {_trDivisionId = \"D\", _trWitnessId = \"W\", _trTranscript = []}");
  EXPECT_EQ(show(fragment<Text>({reading("a", "v")})),
            "Fragment [StandoffRd {_stRdFrom = \"a\", _stRdFromW = \"aw\", _stRdTo = \"a-to\", _stRdToW = \"a-tow\", "
            "_stRdValue = \"v\"}]");

  std::string out;
  // An argument position has precedence 11 and needs parentheses around the constructor; at 10
  // they are left out.
  showsPrec(out, 11, complete<Text>("v"));
  EXPECT_EQ(out, "(Complete \"v\")");
  // Emptied between the calls so that each check sees a single rendering.
  out.clear();
  showsPrec(out, 10, complete<Text>("v"));
  EXPECT_EQ(out, "Complete \"v\"");
  out.clear();
  showsPrec(out, 11, one);
  EXPECT_EQ(out.front(), '(');
  EXPECT_EQ(out.substr(out.size() - 2), "})");
  // A record inside Complete is in argument position and gets parentheses, while the same
  // constructor as a field value, here Complete "v", gets none.
  EXPECT_EQ(show(complete(mkImageSection<Text>("S", complete<Text>("v")))),
            "Complete (ImageSection {_trSectionId = \"S\", _trContent = Complete \"v\"})");

  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  // "\&" appears where the next character would otherwise extend the escape: a digit after \233,
  // or H after \SO, which would read as \SOH. A plain letter such as the a in "éa" needs none. The
  // literal "\x0E" "A" is split because A is a hex digit, and the NUL text gives its length
  // because it would otherwise end at once.
  const std::vector<Case> quoted = {
      {"", "\"\""},           {"é7", "\"\\233\\&7\""},  {"éa", "\"\\233a\""},      {"\x0EH", "\"\\SO\\&H\""},
      {"\x0E" "A", "\"\\SOA\""}, {"\t\n", "\"\\t\\n\""}, {std::string_view("\0", 1), "\"\\NUL\""}, {"\x7F", "\"\\DEL\""},
      {"Ϩ", "\"\\1000\""},
  };
  for (const auto& c : quoted) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(show(mkImageSection(Text(c.text), fragment<Text>({}))),
              "ImageSection {_trSectionId = " + std::string(c.quoted) + ", _trContent = Fragment []}");
  }
}

}  // namespace
}  // namespace fendo::types
