// The worked example of docs/identifiers.md: the identifiers and reading
// texts that the page lists are those that Fendo gives the model's tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "GuideSupport.h"
#include "ProcessSupport.h"
#include "input/NestedModel.h"
#include "input/Parse.h"
#include "logic/Prepare.h"
#include "types/TokenOps.h"
#include "utils/Yaml.h"

namespace fendo::guide {
namespace {

// The block marked "identifiers" lists one token or range a line: its
// identifier and its reading text, then any comment.
std::vector<std::string> listedAnchors(const Block& block) {
  std::vector<std::string> out;
  for (const std::string& line : linesOf(block.text)) {
    std::istringstream words(line);
    std::string id, text;
    if (words >> id >> text) out.push_back(id + " " + text);
  }
  return out;
}

/// Every token and range of every section of the model, as the notes and
/// fragments see them: identifier and reading text, in document order.
std::vector<std::string> modelAnchors(const Block& block) {
  const auto read = utils::decodeYamlText(block.text, input::nestedModelTextFromJson);
  if (!read.ok()) return {"read: " + read.error()};
  const auto parsed = input::parseNestedModel(input::ParseOptions{}, read.value());
  if (!parsed.ok()) return {"parse: " + parsed.error()};
  const auto& model = parsed.value();
  std::vector<std::string> out;
  for (auto& section : logic::prepareModelSections(model.edDivisionId, model.edTranscript)) {
    for (const auto& s : logic::reduceModelSection(std::move(section)).edContent) {
      for (const auto& anchor : types::getAnchorRds(s))
        out.push_back(anchor.anchorId + " " + anchor.anchorRd);
    }
  }
  return out;
}

// Each identifier list is that of the model block before it.
TEST_F(Guide, IdentifiersOfTheWorkedExamplesAreFendos) {
  const std::vector<Block> blocks = fencedBlocks(readPage("identifiers.md"));
  const Block* model = nullptr;
  int lists = 0;
  for (const Block& block : blocks) {
    if (block.marked("model")) model = &block;
    if (!block.marked("identifiers")) continue;
    SCOPED_TRACE(block.where("docs/identifiers.md"));
    ASSERT_NE(model, nullptr) << "an identifier list without a model before it";
    EXPECT_EQ(listedAnchors(block), modelAnchors(*model));
    ++lists;
  }
  EXPECT_GT(lists, 0) << "no identifier list in docs/identifiers.md";
}

/// Every element with an identifier, in order: its name, its identifier and
/// the text up to the next tag, without the blanks of an indented listing.
std::vector<std::string> identifiedElements(const std::string& xml) {
  static const std::regex element(R"re(<([A-Za-z:]+) (?:xml:)?id="([^"]*)"[^>]*>([^<]*))re");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element);
       it != std::sregex_iterator(); ++it) {
    std::string text = (*it)[3];
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }),
        text.end());
    out.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + text);
  }
  return out;
}

TEST_F(Guide, EditionExcerptOfTheWorkedExampleIsFendos) {
  const std::string page = readPage("identifiers.md");
  const std::vector<Block> models = blocksMarked(page, "model");
  const std::vector<Block> excerpts = blocksMarked(page, "edition");
  // The edition excerpt is that of the first model, the worked example.
  ASSERT_FALSE(models.empty());
  ASSERT_EQ(excerpts.size(), 1U);
  writeFile("model.yaml", models.front().text);
  writeFile(
      "Configs.yaml",
      "repoRoot: .\nrelPaths:\n  - {division: Die Sterntaler, divisionId: KHM153, process: true,\n"
      "     model: model.yaml, images: [], standoff: [], output: KHM153.xml}\n");
  const auto run = testing::runFendo({"--config-file", "Configs.yaml"}, dir_, dir_);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  // The excerpt is one section of the edition, from its tei:div on.
  const std::vector<std::string> listed = identifiedElements(excerpts.front().text);
  const std::vector<std::string> written =
      identifiedElements(testing::readFile(dir_ / "KHM153.xml"));
  ASSERT_FALSE(listed.empty());
  const auto start = std::find(written.begin(), written.end(), listed.front());
  ASSERT_NE(start, written.end()) << listed.front();
  const std::vector<std::string> section(
      start, start + std::min<std::ptrdiff_t>(written.end() - start,
                                              static_cast<std::ptrdiff_t>(listed.size())));
  EXPECT_EQ(section, listed);
}

}  // namespace
}  // namespace fendo::guide
