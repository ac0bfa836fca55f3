// The messages of docs/messages.md: every block marked "message" quotes texts
// that Fendo prints, their variable parts written ⟨so⟩, and must be made of
// whole message forms of MessageForms.h; a block that names no cause, which
// no run checks, writes nothing but a ⟨placeholder⟩ where a form has a
// variable part. Each fixed part of a form must be what the string literals
// of Fendo's source put together, as the code joins them: the end of a
// literal, whole literals and the start of another, ending where a literal
// ends or at a line break; and the code of one file must put every fixed
// part of the form together from the literals it can reach. The blocks
// marked "excerpt" show what runs of the example print, as edition.md does.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ExampleRun.h"
#include "GuideSupport.h"
#include "MessageForms.h"
#include "MessageMatch.h"
#include "utils/Yaml.h"

namespace fendo::guide {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPage = "docs/messages.md";

/// The escape after a backslash at `i` of a literal's source, decoded;
/// `i` is left on the escape's last character.
void appendEscape(std::string_view source, std::size_t& i, std::string& out) {
  const char c = source[++i];
  switch (c) {
    case 'n':
      out += '\n';
      return;
    case 't':
      out += '\t';
      return;
    case 'r':
      out += '\r';
      return;
    case 'x': {
      unsigned value = 0;
      while (i + 1 < source.size() &&
             std::isxdigit(static_cast<unsigned char>(source[i + 1])) != 0) {
        value =
            value * 16 + static_cast<unsigned>(std::stoi(std::string(1, source[++i]), nullptr, 16));
      }
      out += static_cast<char>(value);
      return;
    }
    case 'u': {
      // \uXXXX: the code point in UTF-8.
      const auto code =
          static_cast<char32_t>(std::stoul(std::string(source.substr(i + 1, 4)), nullptr, 16));
      i += 4;
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
      return;
    }
    default:
      if (c >= '0' && c <= '7') {
        unsigned value = static_cast<unsigned>(c - '0');
        for (int n = 0;
             n < 2 && i + 1 < source.size() && source[i + 1] >= '0' && source[i + 1] <= '7'; ++n) {
          value = value * 8 + static_cast<unsigned>(source[++i] - '0');
        }
        out += static_cast<char>(value);
      } else {
        out += c;  // \\ \" \' \?
      }
  }
}

/// The string and character literals of a C++ source, decoded; comments
/// skipped, digit separators (1'000) not taken for literals.
void collectLiterals(std::string_view source, std::vector<std::string>& out) {
  const auto identifierChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (source.substr(i, 2) == "//") {
      i = std::min(source.find('\n', i), source.size());
    } else if (source.substr(i, 2) == "/*") {
      i = std::min(source.find("*/", i + 2), source.size()) + 1;
    } else if (c == '"' || (c == '\'' && (i == 0 || !identifierChar(source[i - 1])))) {
      std::string literal;
      for (++i; i < source.size() && source[i] != c; ++i) {
        if (source[i] == '\\') {
          appendEscape(source, i, literal);
        } else {
          literal += source[i];
        }
      }
      out.push_back(std::move(literal));
    }
  }
}

/// A text without the blanks that end its lines, as an editor may save a
/// page: a message line that ends in a blank is quoted without it.
std::string withoutTrailingBlanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

/// A source file of the program: its literals (each that ends a line in a
/// blank also without it) and the files from which its code may take text,
/// by position: itself and the modules (header and source) whose headers it
/// or its own header includes. A message put together by the code of one
/// file is made of the literals of these files.
struct Source {
  std::vector<std::string> literals;
  std::vector<std::size_t> reaches;
};

std::vector<Source> programSources() {
  const fs::path root = fs::path(FENDO_DOCS).parent_path();
  std::vector<fs::path> paths;
  for (const char* folder : {"src", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".cpp" || extension == ".h") paths.push_back(entry.path());
    }
  }
  std::map<fs::path, std::size_t> positions;
  for (std::size_t i = 0; i < paths.size(); ++i) positions.emplace(paths[i], i);
  const auto module = [&](const fs::path& path, std::vector<std::size_t>& out) {
    for (const char* extension : {".h", ".cpp"}) {
      const auto found = positions.find(fs::path(path).replace_extension(extension));
      if (found != positions.end()) out.push_back(found->second);
    }
  };
  const auto includes = [&](const fs::path& path, std::vector<std::size_t>& out) {
    std::istringstream text(testing::readFile(path));
    for (std::string line; std::getline(text, line);) {
      constexpr std::string_view kInclude = "#include \"";
      if (!line.starts_with(kInclude)) continue;
      const std::string name =
          line.substr(kInclude.size(), line.find('"', kInclude.size()) - kInclude.size());
      module(root / "src" / name, out);
    }
  };
  std::vector<Source> sources(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Source& source = sources[i];
    collectLiterals(testing::readFile(paths[i]), source.literals);
    const std::size_t read = source.literals.size();
    for (std::size_t k = 0; k < read; ++k) {
      std::string trimmed = withoutTrailingBlanks(source.literals[k]);
      if (!trimmed.empty() && trimmed != source.literals[k])
        source.literals.push_back(std::move(trimmed));
    }
    module(paths[i], source.reaches);
    for (const fs::path& own : {paths[i], fs::path(paths[i]).replace_extension(".h")}) {
      if (positions.contains(own)) includes(own, source.reaches);
    }
  }
  return sources;
}

/// The literals of the program, and what the code of one file can put
/// together of them for a fixed piece of a message: the end of one literal,
/// whole literals, and the start of another. A piece ends where a literal
/// ends, or where a literal goes on with a line break (a form may be a line
/// of it): text that a literal goes on with on its line would be printed
/// too. A literal of one letter or digit is no whole literal: any word
/// could be spelt from them. Literals without a letter (quotes, colons,
/// blanks, line breaks) join the words of a message wherever they stand.
class Literals {
 public:
  /// The files, by position, whose code can put a text together.
  using Files = std::bitset<512>;

  explicit Literals(const std::vector<Source>& sources) {
    if (sources.size() > Files().size())
      throw std::length_error("more source files than Files holds");
    // takers[g]: the files whose code may take text from file g.
    std::vector<Files> takers(sources.size());
    for (std::size_t f = 0; f < sources.size(); ++f) {
      for (const std::size_t g : sources[f].reaches) takers[g].set(f);
    }
    const Files everyFile = Files().set();
    for (std::size_t g = 0; g < sources.size(); ++g) {
      for (const std::string& literal : sources[g].literals) {
        const bool joins = std::none_of(literal.begin(), literal.end(), [](char c) {
          return std::isalpha(static_cast<unsigned char>(c)) != 0 || (c & 0x80) != 0;
        });
        add(literal, joins ? everyFile : takers[g]);
      }
    }
  }

  /// The files whose code can put `piece` together.
  [[nodiscard]] Files assemble(std::string_view piece) const {
    // reached[i]: where piece[0, i) can end where a literal ends.
    std::vector<Files> reached(piece.size() + 1);
    for (std::size_t i = 1; i <= piece.size(); ++i) reached[i] = find(ends_, piece.substr(0, i));
    Files found = find(lineEnds_, piece);
    for (std::size_t j = 1; j < piece.size(); ++j) {
      if (reached[j].none()) continue;
      found |= reached[j] & find(heads_, piece.substr(j));
      for (std::size_t i = j + 1; i <= piece.size(); ++i) {
        reached[i] |= reached[j] & find(whole_, piece.substr(j, i - j));
      }
    }
    return found | reached[piece.size()];
  }

  /// The files whose code can put every fixed piece of `form` together, and
  /// the first piece that no file's code can, if any.
  [[nodiscard]] std::pair<Files, std::optional<std::string>> assembleForm(
      std::string_view form) const {
    Files all;
    all.set();
    for (const std::string& piece : fixedPieces(form)) {
      const Files some = assemble(piece);
      if (some.none()) return {Files(), piece};
      all &= some;
    }
    return {all, std::nullopt};
  }

 private:
  using Index = std::unordered_map<std::string, Files>;

  void add(std::string_view literal, const Files& files) {
    if (literal.size() > 1 ||
        (literal.size() == 1 && std::isalnum(static_cast<unsigned char>(literal[0])) == 0)) {
      whole_[std::string(literal)] |= files;
    }
    for (std::size_t n = 1; n <= literal.size(); ++n) {
      ends_[std::string(literal.substr(literal.size() - n))] |= files;
    }
    for (std::size_t line = literal.find('\n'); line != std::string_view::npos;
         line = literal.find('\n', line + 1)) {
      const std::string_view head = literal.substr(0, line);
      if (!head.empty()) heads_[std::string(head)] |= files;
      for (std::size_t n = 1; n <= head.size(); ++n) {
        lineEnds_[std::string(head.substr(head.size() - n))] |= files;
      }
    }
  }
  static Files find(const Index& index, std::string_view text) {
    const auto found = index.find(std::string(text));
    return found == index.end() ? Files() : found->second;
  }

  Index whole_;     // whole literals
  Index ends_;      // ends of literals
  Index heads_;     // starts of literals that a line break ends
  Index lineEnds_;  // texts of literals that a line break ends
};

TEST_F(Guide, QuotedMessagesAreWholeMessageForms) {
  const std::vector<Block> blocks = blocksMarked(readPage("messages.md"), "message");
  ASSERT_FALSE(blocks.empty()) << "no messages in " << kPage;
  const std::vector<Pattern> forms = messageForms();
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.where(kPage));
    const std::vector<std::string> lines = messageLines(withQuotedHoles(block.text));
    // Words that a block puts into a variable part are checked only where a
    // run of its cause prints them.
    const Variable variable = block.setting("cause") ? Variable::AnyText : Variable::Placeholder;
    if (const auto line = unmatchedLine(lines, forms, variable)) {
      ADD_FAILURE() << "no message form of MessageForms.h reads, from the line\n" << block.text;
    }
  }
}

TEST_F(Guide, MessageFormsAreFendos) {
  const Literals literals(programSources());
  for (const std::string_view form : kMessageForms) {
    SCOPED_TRACE(form);
    const auto [places, unread] = literals.assembleForm(form);
    if (unread) {
      ADD_FAILURE() << "no message of Fendo's reads\n" << *unread;
    } else if (places.none()) {
      ADD_FAILURE() << "the code of no one file puts its pieces together";
    }
  }
}

// A form that the page does not quote has no place in the list.
TEST_F(Guide, EveryMessageFormIsQuoted) {
  std::vector<std::vector<std::string>> quoted;
  for (const Block& block : blocksMarked(readPage("messages.md"), "message"))
    quoted.push_back(messageLines(withQuotedHoles(block.text)));
  for (const std::string_view text : kMessageForms) {
    const Pattern form = patternOf(text);
    bool found = false;
    for (const std::vector<std::string>& lines : quoted) {
      for (std::size_t i = 0; i < lines.size() && !found; ++i) {
        std::string joined;
        for (std::size_t j = i; j < lines.size() && !found; ++j) {
          joined += (j > i ? "\n" : "") + lines[j];
          found = isWholeForm(form, joined);
        }
      }
      if (found) break;
    }
    EXPECT_TRUE(found) << "no message block of " << kPage << " quotes the form\n" << text;
  }
}

// The YAML reader's problems that the page's table names, each with a text
// that gives it.
TEST_F(Guide, YamlProblemsAreThoseThePageNames) {
  const std::string page = readPage("messages.md");
  struct Case {
    std::string_view text;
    std::string_view problem;
  };
  const Case cases[] = {
      {"a: [b\n", "did not find expected ',' or ']'"},
      {"a: b: c\n", "mapping values are not allowed in this context"},
      {"a:\n\t- b\n", "found character that cannot start any token"},
      {"a: b\n\tc: d\n", "found a tab character that violates indentation"},
      {"a: >-\n\tb\n", "found a tab character where an indentation space is expected"},
      {"a: \xfc"
       "b\n",
       "invalid leading UTF-8 octet"},  // Latin-1 ü
      {"a: \xe4"
       "bc\n",
       "invalid trailing UTF-8 octet"},  // Latin-1 ä
      {"a: b\xe4", "incomplete UTF-8 octet sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const auto read = utils::parseYamlText(c.text);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find("yamlProblem = \"" + std::string(c.problem) + "\""),
              std::string::npos)
        << read.error();
    EXPECT_NE(page.find("`" + std::string(c.problem) + "`"), std::string::npos)
        << "not on the page";
  }
}

TEST_F(Guide, MessageExcerptsAreWhatRunsOfTheExamplePrint) {
  const std::vector<Block> excerpts = blocksMarked(readPage("messages.md"), "excerpt");
  ASSERT_FALSE(excerpts.empty()) << "no excerpts in " << kPage;
  const std::map<std::string, ExampleCase> runs = {
      // Without --config-file, from the example's folder: ../Configs.yaml is not there.
      {"no-config-file", {{}, ""}},
      {"missing-witness",
       {{"--config-file", "Configs.yaml", "--div", "KHM2"}, "katze-und-maus/witness-1812.yaml"}},
  };
  const std::map<std::string, int> quoted = checkExcerpts(kPage, excerpts, runs, "", dir_);
  EXPECT_EQ(quoted.size(), 2U) << "the console and the log are quoted";
}

// The checks themselves: a reworded message, or one cut short, is caught by
// the literals, and so is a form put together from the literals of several
// files; a part of a message, or a message with text where the program has
// a variable part, is no whole form, and a block that no run checks may
// write only placeholders there.
TEST_F(Guide, MessageCheckCatchesRewording) {
  // Two files that take no text from each other.
  const Literals literals(std::vector<Source>{
      {{"Sections of witness ", " do not match sections of model.\n", "Expected: ", "\n", "t", "h",
        "e", " ", "Invalid input: no graph parsed"},
       {0}},
      {{"Actually: "}, {1}}});
  struct Piece {
    std::string_view text;
    bool read;
  };
  const Piece pieces[] = {
      {"Sections of witness ", true},
      {" do not match sections of model.\nExpected: ", true},
      {"witness ", true},
      {"witness \nExpected: ", true},
      {" do not match sections of model.", true},  // a line of a literal
      {"Invalid input: no graph parsed", true},
      {"Sections of the witness ", false},
      {" do not fit sections of model.", false},
      {"Invalid input: no graph", false},  // the literal goes on
      {"witness Expected", false},         // the second literal goes on
      {"Sections of", false},
      {"Expected: \nActually: ", false},  // two files
  };
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(piece.text);
    EXPECT_EQ(literals.assemble(piece.text).any(), piece.read);
  }
  EXPECT_TRUE(literals.assembleForm("Expected: ⟨e⟩\nSections of witness ⟨w⟩").first.any());
  EXPECT_TRUE(literals.assembleForm("Expected: ⟨e⟩\nActually: ⟨a⟩").first.none());
  EXPECT_EQ(literals.assembleForm("Expected: ⟨e⟩ no graph").second, " no graph");
  EXPECT_EQ(fixedPieces("Sections of witness ⟨id⟩ do not match"),
            (std::vector<std::string>{"Sections of witness ", " do not match"}));

  const std::vector<Pattern> forms = {
      patternOf("Sections of witness ⟨witness⟩ do not match sections of model."),
      patternOf("Expected: ⟨sections⟩")};
  struct Quoted {
    std::string_view text;
    bool whole;         // in a block whose cause a run checks
    bool placeholders;  // in a block without a cause
  };
  const Quoted quoted[] = {
      {"Sections of witness ⟨w⟩ do not match sections of model.\nExpected: ⟨list⟩", true, true},
      {"Sections of witness B do not match sections of model.", true, false},
      {"Sections of witness ⟨w⟩ of the model do not match sections of model.", true, false},
      {"Expected: ⟨a⟩, ⟨b⟩", true, false},
      {"do not match sections of model.", false, false},
      {"Sections of ⟨w⟩ do not match sections of model.", false, false},
      {"Sections of witness ⟨w⟩ do not match the sections of model.", false, false},
      {"Expected: ⟨list⟩\nActually: ⟨list⟩", false, false},
  };
  for (const Quoted& q : quoted) {
    SCOPED_TRACE(q.text);
    const std::vector<std::string> lines = messageLines(withQuotedHoles(q.text));
    EXPECT_EQ(!unmatchedLine(lines, forms, Variable::AnyText).has_value(), q.whole);
    EXPECT_EQ(!unmatchedLine(lines, forms, Variable::Placeholder).has_value(), q.placeholders);
  }
}

}  // namespace
}  // namespace fendo::guide
