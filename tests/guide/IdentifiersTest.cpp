// The worked example of docs/identifiers.md: the identifiers and reading
// texts that the page lists are those that Fendo gives the model's tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

/// The rows of the page's table of what notes and fragments can be
/// anchored at: the example identifier, then the three answers.
std::vector<std::vector<std::string>> anchorTable(const std::string& page) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t heading = page.find("## What a note or fragment can be anchored at");
  if (heading == std::string::npos) return rows;
  std::istringstream in(page.substr(heading));
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("|")) {
      if (inTable) break;
      continue;
    }
    inTable = true;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) {
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    if (cells.size() == 5 && cells[1].starts_with("`")) {
      rows.push_back({cells[1].substr(1, cells[1].size() - 2), cells[2], cells[3], cells[4]});
    }
  }
  return rows;
}

TEST_F(Guide, NotesAndFragmentsAreAnchoredWhereThePageSays) {
  const std::string page = readPage("identifiers.md");
  const std::vector<Block> models = blocksMarked(page, "model");
  const std::vector<Block> lists = blocksMarked(page, "identifiers");
  ASSERT_FALSE(models.empty());
  ASSERT_FALSE(lists.empty());
  std::map<std::string, std::string> readings;  // of the worked example's identifiers
  for (const std::string& anchor : listedAnchors(lists.front()))
    readings[anchor.substr(0, anchor.find(' '))] = anchor.substr(anchor.find(' ') + 1);
  const std::vector<std::vector<std::string>> rows = anchorTable(page);
  ASSERT_FALSE(rows.empty()) << "no table of anchors in docs/identifiers.md";
  writeFile("model.yaml", models.front().text);

  // Runs the division with the witness files and standoff lists given.
  const auto run = [this](const std::string& name, const std::string& images,
                          const std::string& standoff) {
    writeFile(name + "-config.yaml",
              "repoRoot: .\nrelPaths:\n  - {division: D, divisionId: KHM153, process: true,\n"
              "     model: model.yaml, images: [" +
                  images + "], standoff: [" + standoff + "], output: " + name +
                  ".xml, logFile: " + name + ".log}\n");
    testing::runFendo({"--config-file", name + "-config.yaml", "--dev"}, dir_, dir_);
    return testing::readFile(dir_ / (name + ".log"));
  };
  const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  // A note from and to each example: the log names the notes that do not fit.
  std::string notes = "{\"divisionId\": \"KHM153\", \"appType\": \"c\", \"apps\": [";
  for (const auto& row : rows) {
    const std::string& id = row[0];
    notes += (&row == &rows.front() ? "" : ", ") + std::string("{\"from\": ") + quoted(id) +
             ", \"fromW\": " + quoted(readings[id]) + ", \"to\": " + quoted(id) +
             ", \"toW\": " + quoted(readings[id]) + ", \"app\": \"n\"}";
  }
  writeFile("notes.yaml", notes + "]}");
  const std::string notesLog = run("notes", "", "notes.yaml");
  ASSERT_NE(notesLog.find("standoff validation"), std::string::npos) << notesLog;

  // A fragment that starts at the example and ends at the section's end,
  // and one that starts at the first word and ends at the example.
  const auto fragmentFits = [&](const std::string& name, const std::string& from,
                                const std::string& to) {
    writeFile(name + "-witness.yaml",
              "{\"divisionId\": \"KHM153\", \"witnessId\": \"W\", \"transcript\": [{\"sectionId\": "
              "\"p1\", "
              "\"fragments\": [{\"from\": " +
                  quoted(from) + ", \"fromW\": " + quoted(readings[from]) + ", \"to\": " +
                  quoted(to) + ", \"toW\": " + quoted(readings[to]) + ", \"app\": \"Es\"}]}]}");
    return run(name, name + "-witness.yaml", "").find("Info: DONE") != std::string::npos;
  };
  const auto answer = [](bool fits) { return std::string(fits ? "yes" : "no"); };
  int k = 0;
  for (const auto& row : rows) {
    const std::string& id = row[0];
    SCOPED_TRACE("the example " + id);
    ASSERT_TRUE(readings.contains(id)) << "not an identifier of the worked example";
    const bool noteFits = notesLog.find("  from (id)    " + id + "\n") == std::string::npos &&
                          notesLog.find("  from (id)    " + id + " <--") == std::string::npos;
    EXPECT_EQ(answer(noteFits), row[1]) << "a note's from and to";
    const std::string n = std::to_string(k++);
    EXPECT_EQ(answer(fragmentFits("from" + n, id, "KHM153-p1-bottom")), row[2])
        << "a fragment's from";
    EXPECT_EQ(answer(fragmentFits("to" + n, "p1-1-1", id)), row[3]) << "a fragment's to";
  }
}

}  // namespace
}  // namespace fendo::guide
