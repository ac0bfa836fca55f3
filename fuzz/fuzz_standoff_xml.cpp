// Fuzzes the standoff file reader in its XML form (Fendo's namespace).
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "types/StandoffFile.h"
#include "utils/Show.h"

using namespace fendo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::scratch().write("notes.xml", fuzz::asText(data, size));
  const auto list = types::readStandoff(path);
  fuzz::scratch().checkSecretUntouched();
  if (list) (void)utils::show(list.value().val.apps);
  return 0;
}
