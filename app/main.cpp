// Fendo's entry: answers --help and --version, builds the run parameters and
// maps the result to the exit code.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "utils/InternalError.h"
#include "utils/RuntimeArgs.h"
#include "utils/Utils.h"

namespace {

int run(const std::vector<std::string>& args) {
  using namespace fendo::utils;
  if (showHelpText(args)) {
    std::cout << helpText() << '\n';
    return 0;
  }
  if (showVersion(args)) {
    std::cout << "fendo-" << fendoVersion << '\n';
    return 0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int code = run(args);
    std::cout.flush();
    return code;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "fendo: " << error.what() << '\n';
    return 1;
  }
}
