// Token lists written as short texts, and milestones as lines, for the tests
// of witness collation and pairwise comparison.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "logic/Milestones.h"
#include "logic/Types.h"
#include "utils/Show.h"

namespace fendo::logic::testing {

using types::IdAnnotation;

inline IdTok wordTok(std::string id, std::string reading,
                     std::optional<std::string> norm = std::nullopt) {
  return types::wordTok(IdAnnotation{std::move(id), {}},
                        types::W{reading, reading, std::move(norm), std::nullopt});
}
inline IdTok pcTok(std::string id, std::string text) {
  return types::pcTok(IdAnnotation{std::move(id), {}}, types::Pc{std::move(text)});
}
inline IdTok anchorTok(std::string id) {
  return types::anchorTok(IdAnnotation{std::move(id), {}});
}
inline IdTok xmlTok(std::string id, std::string name,
                    std::map<std::string, std::string> atts = {}) {
  return types::xmlTok(IdAnnotation{std::move(id), {}},
                       types::Context{std::move(name), std::move(atts)});
}
inline IdWord idWord(std::string id, std::string reading,
                     std::optional<std::string> norm = std::nullopt) {
  return {std::move(id), types::W{reading, reading, std::move(norm), std::nullopt}};
}

/// The tokens of a text of blank-separated items, identified "<prefix>-<n>"
/// (n from 1): "#" is an anchor, "<pb>" an element pb, "[#]" a to-do mark, an
/// item of punctuation characters only is punctuation, "vnd=und" a word read
/// vnd with the normal form und, anything else a word.
inline std::vector<IdTok> tokens(std::string_view prefix, std::string_view text) {
  std::vector<IdTok> out;
  std::istringstream in{std::string(text)};
  std::string item;
  while (in >> item) {
    std::string id = std::string(prefix) + "-" + std::to_string(out.size() + 1);
    if (item == "#") {
      out.push_back(anchorTok(std::move(id)));
    } else if (item == "[#]") {
      out.push_back(types::todoTok(IdAnnotation{std::move(id), {}}, types::Todo{}));
    } else if (item.size() > 2 && item.front() == '<' && item.back() == '>') {
      out.push_back(xmlTok(std::move(id), item.substr(1, item.size() - 2)));
    } else if (item.find_first_not_of(",.;:!?()\"\xC2\xBB\xE2\x80\x9E\xBA\x9A\xB6\xA2\xAB") ==
               std::string::npos) {
      out.push_back(pcTok(std::move(id), item));
    } else if (const auto eq = item.find('='); eq != std::string::npos && eq > 0) {
      out.push_back(wordTok(std::move(id), item.substr(0, eq), item.substr(eq + 1)));
    } else {
      out.push_back(wordTok(std::move(id), item));
    }
  }
  return out;
}

/// Milestones as "anchor name", with the attributes when there are any.
inline std::vector<std::string> milestoneLines(const std::vector<MilestoneAt>& milestones) {
  std::vector<std::string> out;
  for (const MilestoneAt& m : milestones) {
    EXPECT_EQ(m.stFrom, m.stTo);
    out.push_back(
        m.stFrom + " " + m.stValue.milestoneName +
        (m.stValue.milestoneAtts.empty() ? "" : " " + utils::show(m.stValue.milestoneAtts)));
  }
  return out;
}

}  // namespace fendo::logic::testing
