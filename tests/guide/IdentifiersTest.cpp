// The worked example of docs/identifiers.md: the identifiers and reading
// texts that the page lists are those that Fendo gives the model's tokens.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GuideSupport.h"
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

TEST_F(Guide, IdentifiersOfTheWorkedExampleAreFendos) {
  const std::string page = readPage("identifiers.md");
  const std::vector<Block> models = blocksMarked(page, "model");
  const std::vector<Block> lists = blocksMarked(page, "identifiers");
  ASSERT_EQ(models.size(), 1U) << "one model block in docs/identifiers.md";
  ASSERT_EQ(lists.size(), 1U) << "one identifier list in docs/identifiers.md";
  SCOPED_TRACE(lists.front().where("docs/identifiers.md"));
  EXPECT_EQ(listedAnchors(lists.front()), modelAnchors(models.front()));
}

}  // namespace
}  // namespace fendo::guide
