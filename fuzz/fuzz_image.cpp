// Fuzzes the witness image reader (YAML, or JSON read as YAML) and the
// parsing of every section text it yields.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "input/NestedImage.h"
#include "input/Parse.h"
#include "utils/Show.h"

using namespace fendo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::scratch().write("witness.yaml", fuzz::asText(data, size));
  const auto image = input::readNestedImage(path);
  if (!image) return 0;
  (void)utils::show(image.value());
  const auto parsed = input::parseNestedImage(input::ParseOptions{}, image.value());
  if (parsed) (void)utils::show(parsed.value().image);
  return 0;
}
