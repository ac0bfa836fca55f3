// The excerpts of docs/edition.md: every block marked "excerpt" is a part of
// what a run of the example in examples/ writes, line for line.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "GuideSupport.h"
#include "ProcessSupport.h"

namespace fendo::guide {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPage = "docs/edition.md";
// The folder of the example run as the page shows it.
constexpr std::string_view kShownFolder = "/home/editor/examples";

/// An XML file as `xmllint --format` shows it (libxml2's indented form), or
/// "" when it does not parse.
std::string indented(const std::string& xml) {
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

/// What changes from run to run: elapsed times and the version.
std::string masked(std::string text) {
  static const std::regex elapsed("Time elapsed: [0-9]+\\.[0-9]+s");
  static const std::regex banner("Fendo +[0-9]+\\.[0-9]+\\.[0-9]+");
  static const std::regex version("version [0-9]+\\.[0-9]+\\.[0-9]+");
  text = std::regex_replace(text, elapsed, "Time elapsed: #s");
  text = std::regex_replace(text, banner, "Fendo #");
  return std::regex_replace(text, version, "version #");
}

/// The lines of a text, masked, without trailing blanks.
std::vector<std::string> maskedLines(const std::string& text) { return linesOf(masked(text)); }

/// Whether `chunks` stand in `lines` in their order, each as consecutive whole lines.
std::string missingChunk(const std::vector<std::vector<std::string>>& chunks,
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

/// An excerpt's lines, split at the lines that stand for what is left out
/// ("…", or "<!-- … -->" in XML).
std::vector<std::vector<std::string>> chunksOf(const Block& block) {
  std::vector<std::vector<std::string>> chunks(1);
  for (const std::string& line : maskedLines(block.text)) {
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

/// The files of a run of the example (with `options`) in a folder `name` of
/// `scratch`, by the names the page gives them: "console", or a path below
/// the example's folder, the folder's path written as the page shows it.
std::map<std::string, std::string> exampleRun(const fs::path& scratch, const std::string& name,
                                              const std::vector<std::string>& options) {
  const fs::path folder = scratch / name;
  fs::copy(fs::path(FENDO_DOCS) / ".." / "examples", folder, fs::copy_options::recursive);
  fs::remove_all(folder / "output");
  std::vector<std::string> args = {"--config-file", "Configs.yaml"};
  args.insert(args.end(), options.begin(), options.end());
  // No revision in the header, wherever the scratch folder lies.
  const testing::ProcessResult result =
      testing::runFendo(args, folder, scratch, {"GIT_CEILING_DIRECTORIES=" + scratch.string()});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::string real = fs::canonical(folder).string();
  const auto shown = [&real](std::string text) {
    for (std::size_t at = text.find(real); at != std::string::npos; at = text.find(real, at)) {
      text.replace(at, real.size(), kShownFolder);
    }
    return text;
  };
  std::map<std::string, std::string> files{{"console", result.out}};
  for (const auto& entry : fs::directory_iterator(folder / "output")) {
    if (!entry.is_regular_file()) continue;
    std::string text = testing::readFile(entry.path());
    if (entry.path().extension() == ".xml") text = indented(text);
    files["output/" + entry.path().filename().string()] = shown(std::move(text));
  }
  return files;
}

TEST_F(Guide, EditionExcerptsAreWhatTheExampleWrites) {
  const std::vector<Block> excerpts = blocksMarked(readPage("edition.md"), "excerpt");
  ASSERT_FALSE(excerpts.empty()) << "no excerpts in " << kPage;
  const std::map<std::string, std::vector<std::string>> runs = {{"dev", {}}, {"prod", {"--prod"}}};
  std::map<std::string, std::map<std::string, std::string>> written;
  for (const auto& [name, options] : runs) written[name] = exampleRun(dir_, name, options);

  std::map<std::string, int> quoted;
  for (const Block& block : excerpts) {
    SCOPED_TRACE(block.where(kPage));
    const std::string runName = block.setting("run").value_or("dev");
    const std::string file = block.setting("of").value_or("");
    ASSERT_TRUE(written.contains(runName)) << "no run " << runName;
    const auto found = written[runName].find(file);
    ASSERT_NE(found, written[runName].end()) << "the run writes no " << file;
    EXPECT_EQ(missingChunk(chunksOf(block), maskedLines(found->second)), "")
        << "is not in " << file << " of the run " << runName;
    ++quoted[file];
  }
  // The page quotes the edition, the log, the statistics and the console.
  for (const char* file : {"console", "output/KHM1.xml", "output/KHM1.log", "output/KHM2-normalisations.md"}) {
    EXPECT_GT(quoted[file], 0) << "no excerpt of " << file;
  }
}

}  // namespace
}  // namespace fendo::guide
