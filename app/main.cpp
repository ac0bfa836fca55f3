// Fendo's entry: answers --help and --version, builds the run parameters,
// runs every division and maps the combined outcome to the exit code.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "logic/DivisionLoop.h"
#include "utils/DescriptorWrite.h"
#include "utils/IO.h"
#include "utils/Memory.h"
#include "utils/Outcome.h"
#include "utils/Parameters.h"
#include "utils/ProcessGuard.h"
#include "utils/RuntimeArgs.h"
#include "utils/Utils.h"

namespace {

using namespace fendo::utils;

int run(const std::vector<std::string>& args) {
  // Help wins over the version; neither reads the configuration.
  if (showHelpText(args)) {
    std::cout << helpText() << '\n';
    return 0;
  }
  if (showVersion(args)) {
    std::cout << "fendo-" << fendoVersion << '\n';
    return 0;
  }
  verifyEncoding();
  const Clock::time_point start = Clock::now();
  printFendoPreamble();

  Outcome<Unit> combined = Success{unit};
  const Result<RunParams> params = processParamsAndRuntimeArgs(args, std::cout);
  if (!params) {
    std::cout << params.error() << '\n';
    combined = Failure{{params.error()}, {}};
  } else {
    combined = fendo::logic::runDivisions(params.value(), std::cout);
  }

  std::cout << std::string(33, '=') << '\n';
  std::cout << inSeconds(start, Clock::now()) << '\n';
  printOutcomeAndErrors(combined);
  return combined.isFailure() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a pipe or an output that took the number of a
  // closed standard stream would receive Fendo's console text.
  if (const int error = fendo::utils::openClosedStandardStreams()) {
    std::cerr << "fendo: cannot open /dev/null for a closed standard stream: " << std::strerror(error) << '\n';
    return 1;
  }
  // A parent's non-blocking pipe is waited on, so no console text is lost.
  const fendo::utils::ConsoleStreams console;
  fendo::utils::installInterruptHandlers();
  // A run parses many sections: each one's tokens reuse the memory of the last.
  fendo::utils::keepFreedMemory();
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int code = run(args);
    // Output that never arrived (a full disk, a closed pipe) fails the run.
    if (!std::cout.flush()) {
      std::cerr << "fendo: " << fendo::utils::standardOutputFailure(std::cout) << '\n';
      return 1;
    }
    return code;
  } catch (const std::exception& error) {
    // InternalError and anything unforeseen end the run the same way.
    std::cout.flush();
    std::cerr << "fendo: " << error.what() << '\n';
    return 1;
  }
}
