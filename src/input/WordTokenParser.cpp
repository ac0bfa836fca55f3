// What may follow a word in a word token.
#include "input/WordTokenParser.h"

#include <utility>

#include "input/MarkupParser.h"

namespace fendo::input {

namespace {

using types::W;

// Group labels keep the default class whatever the division's alphabets say.
const CharReader& labelReader() {
  // Built on the first call and shared from then on, so the returned reference stays valid between
  // calls.
  static const CharReader reader = CharReader::defaultAlphaNum();
  return reader;
}

// Zero or more words with exactly one separator between neighbours.
Reply<std::vector<W>> groupWordsParser(ParserState& s) {
  // The empty list is chosen only if the first word fails without reading input. A list that
  // breaks off later fails the group instead of passing for an empty one.
  return choice(
      s,
      [](ParserState& st) {
        std::vector<W> words;
        auto list = sepBy1(st, wordOrRemarkWordParser, separatorParser,
                           [&words](W word) { words.push_back(std::move(word)); });
        // The words arrive through the callback, so the list's consumption and error are carried
        // over by hand to a reply of the right type; choice depends on them.
        if (!list.ok()) return failure<std::vector<W>>(list.consumed, list.error);
        return success(std::move(words), list.consumed, list.error);
      },
      [](ParserState& st) { return pure(st, std::vector<W>{}); });
}

// A to-do mark stands for no words; its comment is dropped.
Reply<std::vector<W>> todoInGroupParser(ParserState& s) {
  // The attempt lets tildeGroupBody go on to read words from the same position when no complete
  // to-do mark is there.
  auto mark = attempt(s, todoMarkParser);
  if (!mark.ok()) return failure<std::vector<W>>(mark.consumed, mark.error);
  return success(std::vector<W>{}, mark.consumed, mark.error);
}

}  // namespace

// Gives nothing back by itself when it fails; wordTailParser adds the attempt that returns the
// white space before a missing "[:".
Reply<std::string> explicitIdParser(ParserState& s) {
  Seq seq(s);
  if (!seq.step(spaces(s))) return seq.fail<std::string>();
  if (!seq.step(keyword(s, markupKeywords().identifier))) return seq.fail<std::string>();
  auto name = xmlNameParser(s);
  if (!seq.step(name)) return seq.fail<std::string>();
  if (!seq.step(closingBracketParser(s))) return seq.fail<std::string>();
  return seq.ok(std::move(name.value()));
}

// The characters collect in `label` while the run's reply carries only the outcome, which is
// passed on unchanged.
Reply<std::string> groupLabelParser(ParserState& s) {
  std::string label;
  auto run = charRunParser(s, labelReader(), label);
  if (!run.ok()) return failure<std::string>(run.consumed, run.error);
  return success(std::move(label), run.consumed, run.error);
}

Reply<std::vector<std::string>> tildeLabelsParser(ParserState& s) {
  std::vector<std::string> labels;
  auto list = sepBy1(s, groupLabelParser, commaSeparator,
                     [&labels](std::string label) { labels.push_back(std::move(label)); });
  if (!list.ok()) return failure<std::vector<std::string>>(list.consumed, list.error);
  return success(std::move(labels), list.consumed, list.error);
}

// The labels come from the caller, and the group is filled only once the closing bracket has been
// read, so a failure never yields a partly filled group.
Reply<LabelledGroup> tildeGroupBody(ParserState& s, const std::vector<std::string>& labels) {
  Seq seq(s);
  if (!seq.step(spaces(s))) return seq.fail<LabelledGroup>();
  if (!seq.step(literalChar(s, ':'))) return seq.fail<LabelledGroup>();
  if (!seq.step(spaces(s))) return seq.fail<LabelledGroup>();
  // Both alternatives can yield an empty list, so a to-do mark and a group without words give the
  // same result.
  auto words = choice(s, todoInGroupParser, groupWordsParser);
  if (!seq.step(words)) return seq.fail<LabelledGroup>();
  if (!seq.step(spaces(s))) return seq.fail<LabelledGroup>();
  if (!seq.step(closingBracketParser(s))) return seq.fail<LabelledGroup>();
  LabelledGroup group;
  // Each label gets its own copy of the whole list: labels a and b before words x and y give a: x
  // y and b: x y. A repeated label is assigned the same words again. With no words, the label is
  // still present with an empty list.
  for (const std::string& label : labels) group[label] = words.value();
  return seq.ok(std::move(group));
}

Reply<LabelledGroup> tildeGroupParser(ParserState& s) {
  Seq seq(s);
  if (!seq.step(keyword(s, markupKeywords().group))) return seq.fail<LabelledGroup>();
  auto labels = tildeLabelsParser(s);
  if (!seq.step(labels)) return seq.fail<LabelledGroup>();
  auto group = tildeGroupBody(s, labels.value());
  if (!seq.step(group)) return seq.fail<LabelledGroup>();
  return seq.ok(std::move(group.value()));
}

// The white space before a group may instead precede the next word. The attempt returns it, so
// that `many` in wordTailParser ends the groups there without failing.
Reply<LabelledGroup> spacedTildeGroupParser(ParserState& s) {
  return attempt(s, [](ParserState& st) {
    Seq seq(st);
    if (!seq.step(spaces(st))) return seq.fail<LabelledGroup>();
    auto group = tildeGroupParser(st);
    if (!seq.step(group)) return seq.fail<LabelledGroup>();
    return seq.ok(std::move(group.value()));
  });
}

// The identifier is looked for once, before the groups; one written after a group is not read
// here.
Reply<WordTail> wordTailParser(ParserState& s) {
  Seq seq(s);
  auto id = optional(s, [](ParserState& st) { return attempt(st, explicitIdParser); });
  seq.step(id);
  WordTail tail{std::move(id.value()), {}};
  // Groups are kept apart in the order of the text, so a label used in two groups appears in both
  // entries rather than merged.
  auto groups = many(s, spacedTildeGroupParser,
                     [&tail](LabelledGroup group) { tail.groups.push_back(std::move(group)); });
  // No check is needed, since a group that breaks off reads nothing and only ends the repetition.
  seq.step(groups);
  return seq.ok(std::move(tail));
}

}  // namespace fendo::input
