// Matching the messages that docs/messages.md quotes: a quoted message and a
// message form of the program both write their variable parts ⟨so⟩, and a
// quoted message must be put together from whole forms.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "GuideSupport.h"

namespace fendo::guide {

inline constexpr std::string_view kOpen = "⟨";
inline constexpr std::string_view kClose = "⟩";
// What a variable part of a quoted message becomes before it is matched: no
// fixed text of a form holds it, so only a variable part of a form takes it.
inline constexpr char kQuotedHole = '\x01';

/// A text cut at its variable parts: the fixed pieces, with an empty entry
/// for each ⟨…⟩ where it stands. A fixed piece is never empty.
struct Pattern {
  std::vector<std::optional<std::string>> parts;  // nullopt: a variable part
};

inline Pattern patternOf(std::string_view text) {
  Pattern pattern;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t open = text.find(kOpen, from);
    const std::size_t end = open == std::string_view::npos ? text.size() : open;
    if (end > from) pattern.parts.emplace_back(std::string(text.substr(from, end - from)));
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(kClose, open);
    if (close == std::string_view::npos) break;
    pattern.parts.emplace_back(std::nullopt);
    from = close + kClose.size();
  }
  return pattern;
}

/// The fixed pieces of a text with variable parts.
inline std::vector<std::string> fixedPieces(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& part : patternOf(text).parts) {
    if (part) out.push_back(*part);
  }
  return out;
}

/// A quoted text with every ⟨…⟩ turned into kQuotedHole.
inline std::string withQuotedHoles(std::string_view text) {
  std::string out;
  for (const auto& part : patternOf(text).parts) {
    if (part) {
      out += *part;
    } else {
      out += kQuotedHole;
    }
  }
  return out;
}

/// What a variable part of a form stands for in the text it is matched with.
enum class Variable {
  // Any text within one line: what a run printed, or a quoted message that
  // a run checks.
  AnyText,
  // One ⟨…⟩ of the page and nothing else: a quoted message that no run
  // checks may not fill in a variable part with words of its own.
  Placeholder,
};

/// Whether `text` from `at` on is `pattern` from part `k` on.
inline bool matchesFrom(const Pattern& pattern, std::size_t k, std::string_view text,
                        std::size_t at, Variable variable) {
  if (k == pattern.parts.size()) return at == text.size();
  if (const auto& fixed = pattern.parts[k]) {
    return text.substr(at).starts_with(*fixed) &&
           matchesFrom(pattern, k + 1, text, at + fixed->size(), variable);
  }
  if (variable == Variable::Placeholder) {
    return at < text.size() && text[at] == kQuotedHole &&
           matchesFrom(pattern, k + 1, text, at + 1, variable);
  }
  const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
  for (std::size_t end = at; end <= lineEnd; ++end) {
    if (matchesFrom(pattern, k + 1, text, end, variable)) return true;
  }
  return false;
}

/// Whether the whole of `text` is one form.
inline bool isWholeForm(const Pattern& form, std::string_view text,
                        Variable variable = Variable::AnyText) {
  return matchesFrom(form, 0, text, 0, variable);
}

/// The lines of a message as a page or a run gives them: without trailing
/// blanks and without a last empty line.
inline std::vector<std::string> messageLines(std::string_view text) {
  std::vector<std::string> lines = linesOf(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

/// Whether the lines are whole forms one after another, a line of nothing
/// but a quoted variable part standing for a message of its own. Gives the
/// first line from which no form reaches the end, or nullopt when they are.
inline std::optional<std::size_t> unmatchedLine(const std::vector<std::string>& lines,
                                                const std::vector<Pattern>& forms,
                                                Variable variable = Variable::AnyText) {
  // reached[i]: the lines before i are whole forms.
  std::vector<bool> reached(lines.size() + 1, false);
  reached[0] = true;
  std::size_t furthest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!reached[i]) continue;
    furthest = i;
    if (lines[i] == std::string(1, kQuotedHole)) reached[i + 1] = true;
    std::string joined;
    for (std::size_t j = i; j < lines.size(); ++j) {
      if (j > i) joined += '\n';
      joined += lines[j];
      for (const Pattern& form : forms) {
        if (isWholeForm(form, joined, variable)) {
          reached[j + 1] = true;
          break;
        }
      }
    }
  }
  if (reached[lines.size()]) return std::nullopt;
  return furthest;
}

/// The printed lines that the quoted lines (⟨…⟩ as written on the page)
/// stand for, found among `printed`: each variable part stands for any text
/// within its line, and a line of nothing but one for one or more lines,
/// which are given as one line of kQuotedHole (what they say is not the
/// quoted message's). nullopt when the quoted lines are not printed.
inline std::optional<std::vector<std::string>> findQuoted(const std::vector<std::string>& quoted,
                                                          const std::vector<std::string>& printed) {
  std::vector<Pattern> lines;
  for (const std::string& line : quoted) lines.push_back(patternOf(line));
  const auto wholeLineVariable = [](const Pattern& line) {
    return line.parts.size() == 1 && !line.parts.front();
  };
  std::vector<std::string> found;
  const auto from = [&](auto&& self, std::size_t k, std::size_t at) -> bool {
    if (k == lines.size()) return true;
    if (wholeLineVariable(lines[k])) {  // a message of its own: one or more lines
      found.emplace_back(1, kQuotedHole);
      for (std::size_t end = at + 1; end <= printed.size(); ++end) {
        if (self(self, k + 1, end)) return true;
      }
      found.pop_back();
      return false;
    }
    if (at == printed.size() || !isWholeForm(lines[k], printed[at])) return false;
    found.push_back(printed[at]);
    if (self(self, k + 1, at + 1)) return true;
    found.pop_back();
    return false;
  };
  for (std::size_t start = 0; start < printed.size(); ++start) {
    if (from(from, 0, start)) return found;
  }
  return std::nullopt;
}

}  // namespace fendo::guide
