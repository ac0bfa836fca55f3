// Fuzzes the standoff file reader in its YAML and JSON form.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "types/StandoffFile.h"
#include "utils/Show.h"

using namespace fendo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::scratch().write("notes.yaml", fuzz::asText(data, size));
  const auto list = types::readStandoff(path);
  if (list) (void)utils::show(list.value().val.apps);
  return 0;
}
