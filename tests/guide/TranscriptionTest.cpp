// The examples of docs/transcription.md: every block marked "markup" is parsed
// and must give what the page says it becomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GuideSupport.h"
#include "ProcessSupport.h"
#include "input/ParseOptions.h"
#include "input/TranscriptionParser.h"
#include "logic/Prepare.h"
#include "logic/Types.h"
#include "types/TokenOps.h"
#include "types/TokenXml.h"

namespace fendo::guide {
namespace {

using input::ParsedStruct;
using input::ParsedStructs;

// A block holds the markup, then the lines of what it becomes, each after
// an arrow and a blank: one line per token or range (a range's contents
// indented by two blanks), then optionally "model:", "witness:" and
// "edition:" lines.
constexpr std::string_view kArrow = "→";

/// A line of what the markup becomes as the page must show it. The two lines
/// of an error that quote the text keep their trailing blanks, which Fendo
/// writes (the blank before the place of the mistake, or after "failed at:"
/// at the end of the text); every other line is compared without them.
std::string comparable(std::string line) {
  if (line.starts_with("following:") || line.starts_with("failed at:")) return line;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string shown(const std::string& text) {
  return text.empty() ? "\"\"" : text;
}

std::string describeWord(const types::W& word) {
  std::string out = "word " + shown(word.wtranscript);
  if (word.wreading != word.wtranscript) out += "  reading " + shown(word.wreading);
  if (word.wnorm) out += "  normal " + shown(*word.wnorm);
  if (word.wmark) {
    static constexpr std::string_view marks[] = {"sic", "unclear", "corrupt"};
    out += "  mark " + std::string(marks[static_cast<int>(*word.wmark)]);
  }
  return out + "  key " + shown(types::norm(word));
}

std::string describeElement(const types::Context& context, bool empty) {
  std::string out = "<" + context.contextName;
  for (const auto& [name, value] : context.contextAtts) out += " " + name + "=\"" + value + "\"";
  return out + (empty ? "/>" : ">");
}

std::string describeAnnotation(const input::ParseAnnotation& ann) {
  std::string out;
  if (ann.explicitId()) out += "  id " + *ann.explicitId();
  for (const input::LabelledGroup& group : ann.groups()) {
    std::string labels, words;
    for (const auto& [label, groupWords] : group) {
      labels += (labels.empty() ? "" : ",") + label;
      if (words.empty()) {
        for (const types::W& w : groupWords) words += " " + w.wreading;
      }
    }
    out += "  group " + labels + ":" + (words.empty() ? " (none)" : words);
  }
  return out;
}

void describe(std::vector<std::string>& out, const ParsedStructs& structs,
              const std::string& indent) {
  for (const ParsedStruct& s : structs) {
    if (const auto* tok = s.tok()) {
      std::string line;
      if (const types::W* word = tok->word()) {
        line = describeWord(*word);
      } else if (const types::Pc* pc = tok->pc()) {
        line = "punctuation " + pc->text;
      } else if (const types::Todo* todo = tok->todo()) {
        line = todo->comment ? "to-do \"" + *todo->comment + "\"" : "to-do";
      } else if (const types::Context* context = tok->context()) {
        line = "element " + describeElement(*context, true);
      }
      out.push_back(indent + line + describeAnnotation(tok->ann));
      continue;
    }
    const auto& range = *s.range();
    static constexpr std::string_view kinds[] = {"addition", "deletion", "paragraph"};
    std::string line = range.isXml() ? "element " + describeElement(range.context, false)
                                     : std::string(kinds[static_cast<int>(range.kind)]);
    if (range.attribution) line += " by " + *range.attribution;
    out.push_back(indent + line + describeAnnotation(range.ann));
    describe(out, range.children, indent + "  ");
  }
}

/// The keys of the words that a text gives to the collation.
std::string collatedKeys(const ParsedStructs& structs) {
  std::string out;
  for (const auto& tok : types::getIdToks(structs)) {
    if (const types::W* word = tok.word())
      out += (out.empty() ? "" : " ") + shown(types::norm(*word));
  }
  return out.empty() ? "(nothing)" : out;
}

/// The text as the model of section "s" of division "D" holds it in the
/// edition, framed by the section's two anchors.
logic::IdStructs editionContent(const ParsedStructs& structs) {
  std::vector<types::ModelSection<ParsedStructs>> sections;
  sections.push_back(types::mkModelSection(std::string("S"), std::string("s"), structs));
  auto prepared = logic::prepareModelSections("D", std::move(sections));
  return logic::reduceModelSection(std::move(prepared.front())).edContent;
}

/// The TEI of the text as the model of a section, without the anchors.
std::string editionOf(const ParsedStructs& structs) {
  const logic::IdStructs content = editionContent(structs);
  return types::idFendoStructToXml(logic::IdStructs(content.begin() + 1, content.end() - 1));
}

/// The lemma of an apparatus entry over the text from its first word to its
/// last, as an omission of the whole text gets it.
std::string lemmaOf(const ParsedStructs& structs) {
  const logic::EditionTokens edition(editionContent(structs));
  std::optional<std::size_t> first, last;
  for (std::size_t k = 0; k < edition.tokens().size(); ++k) {
    if (edition.tokens()[k].word() == nullptr) continue;
    if (!first) first = k;
    last = k;
  }
  if (!first) return "(no word)";
  return edition.lemmaAt(*first, *last).value_or("(none)");
}

/// What the page says of the markup, and what the parser makes of it, both
/// as the lines after the arrows.
struct Example {
  std::string markup;
  std::vector<std::string> expected;
};

Example splitExample(const Block& block) {
  Example example;
  bool result = false;
  for (const std::string& exact : exactLinesOf(block.text)) {
    if (exact.starts_with(kArrow)) {
      result = true;
      std::string said = exact.substr(kArrow.size());
      if (said.starts_with(' ')) said.erase(0, 1);
      example.expected.push_back(comparable(std::move(said)));
    } else if (!result) {
      std::string line = comparable(exact);
      example.markup += (example.markup.empty() ? "" : "\n") + line;
    }
  }
  return example;
}

std::vector<std::string> actualLines(const Block& block, const Example& example) {
  const auto flag = [&block](std::string_view name) {
    return block.setting(name).value_or("true") == "true";
  };
  auto options = input::mkParseOptions(flag("applyCorrection"), flag("normaliseImages"),
                                       block.setting("runningText"), block.setting("punctuation"));
  std::vector<std::string> out;
  if (!options.ok()) {
    out.push_back("error " + options.error());
    return out;
  }
  const auto parsed = input::parseTranscription(options.value(), example.markup);
  if (!parsed.ok()) {
    const std::vector<std::string> error = exactLinesOf(parsed.error());
    for (std::size_t i = 0; i < error.size(); ++i)
      out.push_back(comparable((i == 0 ? "error " : "") + error[i]));
    return out;
  }
  describe(out, parsed.value(), "");
  const auto wants = [&example](std::string_view prefix) {
    return std::any_of(example.expected.begin(), example.expected.end(),
                       [prefix](const std::string& line) { return line.starts_with(prefix); });
  };
  if (wants("model:")) out.push_back("model: " + collatedKeys(parsed.value()));
  if (wants("witness:"))
    out.push_back("witness: " + collatedKeys(types::removeAuthoredChanges(parsed.value())));
  if (wants("edition:")) out.push_back("edition: " + editionOf(parsed.value()));
  return out;
}

TEST_F(Guide, TranscriptionExamplesBecomeWhatThePageSays) {
  const std::string page = readPage("transcription.md");
  const std::vector<Block> blocks = blocksMarked(page, "markup");
  ASSERT_FALSE(blocks.empty()) << "no examples in docs/transcription.md";
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.where("docs/transcription.md"));
    const Example example = splitExample(block);
    EXPECT_FALSE(example.expected.empty()) << "an example without its result";
    // Both as the page would show them; the lines are comparable already.
    const auto asPage = [](const std::vector<std::string>& lines) {
      std::string text;
      for (const std::string& line : lines) text += std::string(kArrow) + " " + line + "\n";
      return text;
    };
    EXPECT_EQ(asPage(actualLines(block, example)), asPage(example.expected)) << "for the markup\n"
                                                                             << example.markup;
  }
}

// A block marked "lemmas" holds lines "markup → lemma": the lemma that an
// entry of the apparatus over the markup, from its first word to its last,
// gets in the edition.
TEST_F(Guide, LemmasAreSpacedAsThePageSays) {
  constexpr std::string_view kBetween = " → ";
  const std::vector<Block> blocks = blocksMarked(readPage("transcription.md"), "lemmas");
  ASSERT_FALSE(blocks.empty()) << "no lemmas in docs/transcription.md";
  const auto options = input::mkParseOptions(true, true, std::nullopt, std::nullopt);
  ASSERT_TRUE(options.ok());
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.where("docs/transcription.md"));
    for (const std::string& line : linesOf(block.text)) {
      if (line.empty()) continue;
      SCOPED_TRACE(line);
      const std::size_t at = line.find(kBetween);
      ASSERT_NE(at, std::string::npos) << "a line without its lemma";
      const auto parsed = input::parseTranscription(options.value(), line.substr(0, at));
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      EXPECT_EQ(lemmaOf(parsed.value()), line.substr(at + kBetween.size()));
    }
  }
}

// The block marked "mistake-log" is the log of the example project of
// docs/files.md whose witness A has "gieng [=ging es" in its section p2,
// line for line and byte for byte.
TEST_F(Guide, MistakeReportIsWhatTheLogHolds) {
  const std::vector<Block> blocks = blocksMarked(readPage("transcription.md"), "mistake-log");
  ASSERT_EQ(blocks.size(), 1U);
  SCOPED_TRACE(blocks.front().where("docs/transcription.md"));
  writeExamples(fencedBlocks(readPage("files.md")));
  std::string witness = testing::readFile(dir_ / "witness-a.yaml");
  const std::size_t at = witness.find("gieng es im");
  ASSERT_NE(at, std::string::npos);
  witness.replace(at, std::string_view("gieng").size(), "gieng [=ging");
  writeFile("witness-a.yaml", witness);
  testing::runFendo({"--config-file", "Configs.yaml", "--dev"}, dir_, dir_);
  const std::vector<std::string> logged =
      exactLinesOf(testing::readFile(dir_ / "output" / "KHM153.log"));
  const std::vector<std::string> shown = exactLinesOf(blocks.front().text);
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(std::search(logged.begin(), logged.end(), shown.begin(), shown.end()), logged.end())
      << "the log reads\n"
      << testing::readFile(dir_ / "output" / "KHM153.log");
}

}  // namespace
}  // namespace fendo::guide
