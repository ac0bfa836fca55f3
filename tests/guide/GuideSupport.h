// Finding the marked examples of the user's guide: the fenced code blocks of
// its Markdown pages in docs/, read from the source tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"

namespace fendo::guide {

/// A fenced code block of a page. Its info string is split into words: the
/// first names the language, any word marks what the block is for the tests
/// ("markup", "model" ...), and a word name=value gives a setting.
struct Block {
  std::vector<std::string> info;
  std::string text;      // the lines between the fences, each ended by a line feed
  std::size_t line = 0;  // of the opening fence, counted from 1

  [[nodiscard]] const std::string& language() const {
    static const std::string none;
    return info.empty() ? none : info.front();
  }
  [[nodiscard]] bool marked(std::string_view mark) const {
    return std::find(info.begin(), info.end(), mark) != info.end();
  }
  /// The value of a word name=value of the info string.
  [[nodiscard]] std::optional<std::string> setting(std::string_view name) const {
    for (const std::string& word : info) {
      if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
        return word.substr(name.size() + 1);
      }
    }
    return std::nullopt;
  }
  /// Where the block stands, for test traces.
  [[nodiscard]] std::string where(std::string_view page) const {
    return std::string(page) + ":" + std::to_string(line);
  }
};

/// The text of a page of docs/, or "" when it cannot be read.
inline std::string readPage(std::string_view name) {
  return testing::readFile(std::string(FENDO_DOCS) + "/" + std::string(name));
}

/// The blocks opened by a line that begins with three backquotes, in page
/// order. Only such unindented fences count; an unclosed block is dropped.
inline std::vector<Block> fencedBlocks(std::string_view page) {
  std::vector<Block> blocks;
  std::istringstream in{std::string(page)};
  std::string line;
  std::optional<Block> open;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("```")) {
      if (open) {
        blocks.push_back(std::move(*open));
        open.reset();
      } else {
        open = Block{};
        open->line = number;
        std::istringstream words(line.substr(3));
        for (std::string word; words >> word;) open->info.push_back(word);
      }
    } else if (open) {
      open->text += line;
      open->text += '\n';
    }
  }
  return blocks;
}

/// The blocks of a page that carry the mark.
inline std::vector<Block> blocksMarked(std::string_view page, std::string_view mark) {
  std::vector<Block> out;
  for (Block& block : fencedBlocks(page)) {
    if (block.marked(mark)) out.push_back(std::move(block));
  }
  return out;
}

/// The lines of a text, without their line feeds and trailing blanks (an
/// editor may strip those from a page).
inline std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

/// The lines of a text without their line feeds (and carriage returns), their
/// trailing blanks kept: for the lines that a page quotes byte for byte.
inline std::vector<std::string> exactLinesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

/// The fixture of every test of the guide (suite "Guide", or instantiated
/// as "Guide/…" when parameterised): a scratch directory into which a page's
/// examples can be written.
class Guide : public testing::TempDirTest {
 protected:
  /// Writes every block with a setting file=NAME to NAME in the scratch
  /// directory; gives the blocks by their names.
  std::map<std::string, Block> writeExamples(const std::vector<Block>& blocks) {
    std::map<std::string, Block> files;
    for (const Block& block : blocks) {
      if (const auto name = block.setting("file")) {
        EXPECT_TRUE(files.emplace(*name, block).second) << "two examples named " << *name;
        std::filesystem::create_directories((dir_ / *name).parent_path());
        writeFile(*name, block.text);
      }
    }
    return files;
  }
};

}  // namespace fendo::guide
