// The messages of docs/messages.md: every block marked "message" quotes texts
// that Fendo prints, their variable parts written ⟨so⟩, and must be made of
// whole message forms of MessageForms.h. Each fixed part of a form must be
// what the string literals of Fendo's source put together: a piece of one
// literal, or the end of a literal, whole literals and the start of another,
// as the code joins them. The blocks marked "excerpt" show what runs of the
// example print, as edition.md does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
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

/// Every literal of the program's source (src/ and app/), and each that
/// ends a line in a blank also without it.
std::vector<std::string> programLiterals() {
  std::vector<std::string> out;
  const fs::path root = fs::path(FENDO_DOCS).parent_path();
  for (const char* folder : {"src", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".cpp" || extension == ".h")
        collectLiterals(testing::readFile(entry.path()), out);
    }
  }
  const std::size_t read = out.size();
  for (std::size_t i = 0; i < read; ++i) {
    std::string trimmed = withoutTrailingBlanks(out[i]);
    if (!trimmed.empty() && trimmed != out[i]) out.push_back(std::move(trimmed));
  }
  return out;
}

/// The literals and, for the pieces of messages that span several, every
/// start and every end of one. A literal of one letter or digit is no
/// whole literal: any word could be spelt from them.
class Literals {
 public:
  explicit Literals(std::vector<std::string> literals) : all_(std::move(literals)) {
    for (const std::string& literal : all_) {
      joined_ += '\x01';
      joined_ += literal;
      const std::string_view view(literal);
      if (view.size() > 1 ||
          (view.size() == 1 && std::isalnum(static_cast<unsigned char>(view[0])) == 0)) {
        whole_.insert(view);
      }
      for (std::size_t n = 1; n <= view.size(); ++n) {
        starts_.insert(view.substr(0, n));
        ends_.insert(view.substr(view.size() - n));
      }
    }
  }

  /// Whether the code can put `piece` together: it stands in one literal, or
  /// it is the end of one, whole literals, and the start of another.
  [[nodiscard]] bool assemble(std::string_view piece) const {
    if (joined_.find(piece) != std::string::npos) return true;
    // reached[i]: piece[0, i) ends where a literal ends.
    std::vector<bool> reached(piece.size() + 1, false);
    for (std::size_t i = 1; i <= piece.size(); ++i) reached[i] = ends_.contains(piece.substr(0, i));
    for (std::size_t j = 1; j < piece.size(); ++j) {
      if (!reached[j]) continue;
      if (starts_.contains(piece.substr(j))) return true;
      for (std::size_t i = j + 1; i <= piece.size(); ++i) {
        if (whole_.contains(piece.substr(j, i - j))) reached[i] = true;
      }
    }
    return reached[piece.size()];
  }

 private:
  std::vector<std::string> all_;  // the views below point into these
  std::string joined_;
  std::unordered_set<std::string_view> whole_;
  std::unordered_set<std::string_view> starts_;
  std::unordered_set<std::string_view> ends_;
};

TEST_F(Guide, QuotedMessagesAreWholeMessageForms) {
  const std::vector<Block> blocks = blocksMarked(readPage("messages.md"), "message");
  ASSERT_FALSE(blocks.empty()) << "no messages in " << kPage;
  const std::vector<Pattern> forms = messageForms();
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.where(kPage));
    const std::vector<std::string> lines = messageLines(withQuotedHoles(block.text));
    if (const auto line = unmatchedLine(lines, forms)) {
      ADD_FAILURE() << "no message form of MessageForms.h reads, from the line\n" << block.text;
    }
  }
}

TEST_F(Guide, MessageFormsAreFendos) {
  const Literals literals(programLiterals());
  for (const std::string_view form : kMessageForms) {
    SCOPED_TRACE(form);
    for (const std::string& piece : fixedPieces(form)) {
      if (!literals.assemble(piece)) ADD_FAILURE() << "no message of Fendo's reads\n" << piece;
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

// The checks themselves: a reworded message is caught by the literals, and
// a part of a message, or a message with text where the program has a
// variable part, is no whole form.
TEST_F(Guide, MessageCheckCatchesRewording) {
  const Literals literals({"Sections of witness ", " do not match sections of model.\n",
                           "Expected: ", "\n", "t", "h", "e", " "});
  EXPECT_TRUE(literals.assemble("Sections of witness "));
  EXPECT_TRUE(literals.assemble(" do not match sections of model.\nExpected: "));
  EXPECT_TRUE(literals.assemble("witness "));
  EXPECT_FALSE(literals.assemble("Sections of the witness "));
  EXPECT_TRUE(literals.assemble("witness \nExpected: "));
  EXPECT_FALSE(literals.assemble(" do not fit sections of model."));
  EXPECT_EQ(fixedPieces("Sections of witness ⟨id⟩ do not match"),
            (std::vector<std::string>{"Sections of witness ", " do not match"}));

  const std::vector<Pattern> forms = {
      patternOf("Sections of witness ⟨witness⟩ do not match sections of model."),
      patternOf("Expected: ⟨sections⟩")};
  const auto whole = [&forms](std::string_view quoted) {
    return !unmatchedLine(messageLines(withQuotedHoles(quoted)), forms).has_value();
  };
  EXPECT_TRUE(whole("Sections of witness ⟨w⟩ do not match sections of model.\nExpected: ⟨list⟩"));
  EXPECT_TRUE(whole("Sections of witness B do not match sections of model."));
  EXPECT_FALSE(whole("do not match sections of model."));
  EXPECT_FALSE(whole("Sections of ⟨w⟩ do not match sections of model."));
  EXPECT_FALSE(whole("Sections of witness ⟨w⟩ do not match the sections of model."));
  EXPECT_FALSE(whole("Expected: ⟨list⟩\nActually: ⟨list⟩"));
}

}  // namespace
}  // namespace fendo::guide
