// The text readers of witness image files.
#include "input/NestedImage.h"

#include "utils/Yaml.h"

namespace fendo::input {

// Top-level sections count as level 1, so with the limit at 256 the first refused section is at
// level 257.
std::string sectionTooDeepMessage() {
  return "sections nested more than " + std::to_string(kMaxSectionDepth) + " levels deep";
}

NestedImage<std::string> nestedImageTextFromJson(const utils::JsonCursor& cursor) {
  // The same text decoder serves section contents and fragment values.
  return nestedImageFromJson(cursor, utils::decodeText);
}

utils::Result<NestedImage<std::string>> readNestedImage(const std::string& path) {
  return utils::readFromYaml(path, nestedImageTextFromJson);
}

}  // namespace fendo::input
