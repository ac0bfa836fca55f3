// Fuzzes the model reader in its XML form (Fendo's namespace) and the parsing of
// every section text it yields.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "input/NestedModel.h"
#include "input/Parse.h"
#include "utils/Show.h"

using namespace fendo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::scratch().write("model.xml", fuzz::asText(data, size));
  const auto model = input::readNestedModel(path);
  fuzz::scratch().checkSecretUntouched();
  if (!model) return 0;
  (void)utils::show(model.value());
  const auto parsed = input::parseNestedModel(input::ParseOptions{}, model.value());
  if (parsed) (void)utils::show(parsed.value());
  return 0;
}
