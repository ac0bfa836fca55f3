// Runs of the example in examples/ for the pages of the guide that quote
// what Fendo writes: blocks marked "excerpt" must stand, line for line, in
// the file of a run that they name.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "GuideSupport.h"
#include "ProcessSupport.h"

namespace fendo::guide {

// The folder of the example's runs as the pages show it.
inline constexpr std::string_view kShownFolder = "/home/editor/examples";

/// A run of the example, in the example's folder: its command line, a
/// file of the example removed before it (none when empty) and a text of
/// the example's configuration replaced before it (its first occurrence;
/// none when empty).
struct ExampleCase {
  std::vector<std::string> args;
  std::string removed;
  std::string configured = {};
  std::string configuredAs = {};
};

/// An XML file as `xmllint --format` shows it (libxml2's indented form), or
/// "" when it does not parse.
inline std::string indented(const std::string& xml) {
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "edition.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return "";
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc, &text, &size, "UTF-8", 1);
  std::string out(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
  xmlFree(text);
  xmlFreeDoc(doc);
  return out;
}

/// The lines of a text without what changes from run to run (elapsed times
/// and the version), and without trailing blanks unless they are kept.
inline std::vector<std::string> maskedLines(std::string text, bool keepTrailingBlanks = false) {
  static const std::regex elapsed("Time elapsed: [0-9]+\\.[0-9]+s");
  static const std::regex banner("Fendo +[0-9]+\\.[0-9]+\\.[0-9]+");
  static const std::regex version("version [0-9]+\\.[0-9]+\\.[0-9]+");
  text = std::regex_replace(text, elapsed, "Time elapsed: #s");
  text = std::regex_replace(text, banner, "Fendo #");
  text = std::regex_replace(text, version, "version #");
  if (!keepTrailingBlanks) return linesOf(text);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return lines;
}

/// The files of a run of the example in the folder `name` of `scratch`, by
/// the names the pages give them: "console" (standard output), or a path
/// below the example's folder. The run's folder is written as the pages
/// show it, and an edition as `xmllint --format` shows it.
inline std::map<std::string, std::string> exampleRun(const std::filesystem::path& scratch,
                                                     const std::string& name,
                                                     const ExampleCase& run) {
  namespace fs = std::filesystem;
  const fs::path folder = scratch / name / "examples";
  fs::create_directories(folder.parent_path());
  fs::copy(fs::path(FENDO_DOCS) / ".." / "examples", folder, fs::copy_options::recursive);
  fs::remove_all(folder / "output");
  if (!run.removed.empty()) fs::remove(folder / run.removed);
  if (!run.configured.empty()) {
    std::string configs = testing::readFile(folder / "Configs.yaml");
    const std::size_t at = configs.find(run.configured);
    EXPECT_NE(at, std::string::npos) << "the example's configuration holds no " << run.configured;
    if (at != std::string::npos) configs.replace(at, run.configured.size(), run.configuredAs);
    std::ofstream(folder / "Configs.yaml", std::ios::binary) << configs;
  }
  // runFendo keeps git from finding a repository above the run: no revision in the header.
  const testing::ProcessResult result = testing::runFendo(run.args, folder, scratch);
  const std::string real = fs::canonical(folder).string();
  const auto shown = [&real](std::string text) {
    for (std::size_t at = text.find(real); at != std::string::npos; at = text.find(real, at)) {
      text.replace(at, real.size(), kShownFolder);
    }
    return text;
  };
  std::map<std::string, std::string> files{{"console", shown(result.out)}};
  if (!fs::exists(folder / "output")) return files;
  for (const auto& entry : fs::directory_iterator(folder / "output")) {
    if (!entry.is_regular_file()) continue;
    std::string text = testing::readFile(entry.path());
    if (entry.path().extension() == ".xml") text = indented(text);
    files["output/" + entry.path().filename().string()] = shown(std::move(text));
  }
  return files;
}

/// Whether an excerpt shows its lines' trailing blanks, which the file has:
/// the rows of the Markdown statistics end in one.
inline bool keepsTrailingBlanks(const Block& block) {
  return block.language() == "markdown";
}

/// An excerpt's lines, split at the lines that stand for what is left out
/// ("…", or "<!-- … -->" in XML).
inline std::vector<std::vector<std::string>> excerptChunks(const Block& block) {
  std::vector<std::vector<std::string>> chunks(1);
  for (const std::string& line : maskedLines(block.text, keepsTrailingBlanks(block))) {
    const std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (trimmed == "…" || trimmed == "<!-- … -->") {
      chunks.emplace_back();
    } else {
      chunks.back().push_back(line);
    }
  }
  std::erase_if(chunks, [](const auto& chunk) { return chunk.empty(); });
  return chunks;
}

/// The first chunk that does not stand in `lines` as consecutive whole
/// lines after the chunks before it, or "" when all do.
inline std::string missingChunk(const std::vector<std::vector<std::string>>& chunks,
                                const std::vector<std::string>& lines) {
  auto from = lines.begin();
  for (const std::vector<std::string>& chunk : chunks) {
    const auto found = std::search(from, lines.end(), chunk.begin(), chunk.end());
    if (found == lines.end()) {
      std::string text;
      for (const std::string& line : chunk) text += line + "\n";
      return text;
    }
    from = found + static_cast<std::ptrdiff_t>(chunk.size());
  }
  return "";
}

/// Checks every excerpt of a page against the file of the run it names
/// (`run=`, else `defaultRun`) and `of=`; gives how often each file is quoted.
inline std::map<std::string, int> checkExcerpts(std::string_view page,
                                                const std::vector<Block>& excerpts,
                                                const std::map<std::string, ExampleCase>& runs,
                                                const std::string& defaultRun,
                                                const std::filesystem::path& scratch) {
  std::map<std::string, std::map<std::string, std::string>> written;
  for (const auto& [name, run] : runs) written[name] = exampleRun(scratch, name, run);
  std::map<std::string, int> quoted;
  for (const Block& block : excerpts) {
    SCOPED_TRACE(block.where(page));
    const std::string runName = block.setting("run").value_or(defaultRun);
    const std::string file = block.setting("of").value_or("");
    if (!written.contains(runName)) {
      ADD_FAILURE() << "no run " << runName;
      continue;
    }
    const auto found = written[runName].find(file);
    if (found == written[runName].end()) {
      ADD_FAILURE() << "the run " << runName << " writes no " << file;
      continue;
    }
    const std::string missing =
        missingChunk(excerptChunks(block), maskedLines(found->second, keepsTrailingBlanks(block)));
    if (!missing.empty())
      ADD_FAILURE() << "not in " << file << " of the run " << runName << ":\n" << missing;
    ++quoted[file];
  }
  return quoted;
}

}  // namespace fendo::guide
