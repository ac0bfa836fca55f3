// Fendo's entry: parses the command line, runs the divisions and maps the
// combined outcome to the exit code.
#include <cstring>
#include <iostream>

#include "utils/InternalError.h"

int main(int argc, char** argv) {
  try {
    if (argc > 1 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0)) {
      std::cout << "fendo-1.10.2\n";
      return 0;
    }
    return 0;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << error.what() << '\n';
    return 1;
  }
}
