// Fuzzes a whole run over a configuration and a command line: the options
// that select divisions (--div) and witnesses (--wit) and override paths,
// the refusals of outputs that would overwrite a file of the run, and the
// divisions run one after another with their logs written to files, inside
// a project of small divisions in the scratch directory. No file that a
// division reads, nor the configuration, may change; a division that is not
// processed or is refused writes no file; and a division whose log goes to a
// file writes none of its lines to the console.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "logic/DivisionLoop.h"
#include "utils/Configs.h"
#include "utils/IO.h"
#include "utils/InternalError.h"
#include "utils/Parameters.h"
#include "utils/RuntimeArgs.h"

using namespace fendo;

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Neither git nor java is found, and the outside tool is not configured:
  // a child process per division would cost more than the division.
  setenv("PATH", "/nonexistent", 1);
  unsetenv("COLLATEX_JAR");
  return 0;
}

namespace {

// More divisions only repeat what the first ones meet; aliases could make
// thousands of them.
constexpr std::size_t kMaxDivisions = 6;

// The project that every configuration names files of: two small divisions,
// their witnesses, the normalisation files and notes.
constexpr std::pair<std::string_view, std::string_view> kProject[] = {
    {"khm1/model.yaml",
     "division: Eins\ndivisionId: KHM1\ntranscript:\n  - section: Anfang\n    sectionId: s1\n"
     "    content: \"Es war einmal ein König.\"\n"},
    {"khm1/witness-1819.yaml",
     "divisionId: KHM1\nwitnessId: A\ntranscript:\n  - sectionId: s1\n"
     "    content: \"Es war einmal ein Koenig.\"\n"},
    {"khm1/witness-1843.json",
     "{\"divisionId\": \"KHM1\", \"witnessId\": \"B\", \"transcript\": [{\"sectionId\": \"s1\", "
     "\"content\": \"Es war einmal ein Kœnig.\"}]}\n"},
    {"khm1/notes.yaml",
     "divisionId: KHM1\nappType: commentary\napps:\n  - from: s1-1-1\n    fromW: Es\n    to: "
     "s1-1-3\n    toW: einmal\n"
     "    app: Der Anfang.\n"},
    {"khm2/model.yaml",
     "division: Zwei\ndivisionId: KHM2\ntranscript:\n  - section: Anfang\n    sectionId: s1\n"
     "    content: \"Vnd seyn daß thun.\"\n"},
    {"khm2/witness-1812.yaml",
     "divisionId: KHM2\nwitnessId: C\ntranscript:\n  - sectionId: s1\n"
     "    content: \"Vnd seyn dass thun.\"\n"},
    {"rules.yaml",
     "alphabet: {}\nassimilation: {}\nanywhere: {th: t}\nprefix: {}\nsuffix: {}\n"
     "wholeWord: {vnd: und, seyn: sein}\nunchanged: []\n"},
    {"references.yaml", "vnd: und\nseyn: sein\ndaß: {default: dass}\n"},
};

/// Whether `path` lies in the project as written: no "..", nothing outside.
bool inProject(const std::string& path, const std::string& project) {
  if (!path.starts_with(project + "/")) return false;
  for (const fs::path& part : fs::path(path)) {
    if (part == "..") return false;
  }
  return true;
}

/// A file's content, or nothing when it cannot be read.
std::optional<std::string> contentOf(const std::string& path) {
  utils::Result<std::string> read = utils::readInputFile(path);
  if (!read) return std::nullopt;
  return std::move(read).value();
}

/// Whether there is a file (of any kind) at `path`.
bool present(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

/// Whether a text of the division, printed in a message, could put a line
/// of its own on the console.
bool breaksLines(const utils::Params& params) {
  // Views of the texts themselves: `value_or` would hand back copies that
  // die before they are read.
  const auto viewOf = [](const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view();
  };
  std::vector<std::string_view> texts = {params.divisionName,
                                         params.divisionIdentifier,
                                         viewOf(params.collateX),
                                         viewOf(params.useImageAsModel),
                                         viewOf(params.customAlphabets.runningText),
                                         viewOf(params.customAlphabets.punctuation)};
  for (const std::string& milestone : params.embedMilestones) texts.push_back(milestone);
  for (const utils::ParamsFile& file : utils::paramsFiles(params)) texts.push_back(*file.path);
  for (const std::string_view text : texts) {
    if (text.find('\n') != std::string_view::npos) return true;
  }
  return false;
}

/// The paths of the files a division writes.
std::vector<std::string> outputsOf(const utils::Params& params) {
  std::vector<std::string> out;
  for (const utils::ParamsFile& file : utils::paramsFiles(params)) {
    if (!file.isInput) out.push_back(*file.path);
  }
  return out;
}

}  // namespace

// Input: the configuration without its repoRoot, which is the project, and
// the arguments after "--config-file <configuration>", cut at NUL bytes, as
// two fields; "{P}" in an argument stands for the project's directory.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = fuzz::splitFields(fuzz::asText(data, size), 2);
  const fuzz::ScratchFiles& files = fuzz::scratch();
  const std::string project = files.emptyDirectory("project");
  for (const auto& [name, text] : kProject) {
    fs::create_directories(fs::path(project) / name.substr(0, name.rfind('/') + 1));
    (void)files.write("project/" + std::string(name), text);
  }
  const std::string config =
      files.write("project/Configs.yaml", "repoRoot: " + project + "\n" + std::string(fields[0]));
  std::vector<std::string> args = {"--config-file", config};
  if (!fields[1].empty()) {
    for (std::string arg : fuzz::splitAll(fields[1], '\0')) {
      for (std::size_t at = arg.find("{P}"); at != std::string::npos; at = arg.find("{P}", at)) {
        arg.replace(at, 3, project);
        at += project.size();
      }
      args.push_back(std::move(arg));
    }
  }

  // Only runs whose every file lies in the project go on: a path of the
  // configuration or an option could name any file of the machine.
  if (const auto options = utils::processRuntimeArgs(args)) {
    for (const utils::FendoOption& option : options.value()) {
      const std::string* path = nullptr;
      if (const auto* out = std::get_if<utils::OptOutPath>(&option)) path = &out->path;
      if (const auto* log = std::get_if<utils::OptLogPath>(&option)) path = &log->path;
      if (path != nullptr && !inProject(*path, project)) return 0;
    }
    if (const auto configs = utils::readRunConfigs(config)) {
      if (configs.value().relPaths.size() > kMaxDivisions) return 0;
      for (const utils::Paths& paths : configs.value().relPaths) {
        const utils::Params division = utils::mkParams(configs.value().settings, paths, project);
        for (const utils::ParamsFile& file : utils::paramsFiles(division)) {
          if (!inProject(*file.path, project)) return 0;
        }
      }
    }
  }

  std::ostringstream console;
  try {
    const utils::Result<utils::RunParams> run = utils::processParamsAndRuntimeArgs(args, console);
    if (!run) return 0;
    // What the run reads, and what each division may not write, as it was.
    std::map<std::string, std::optional<std::string>> inputs = {{config, contentOf(config)}};
    for (const utils::Params& division : run.value().configured) {
      for (const utils::ParamsFile& file : utils::paramsFiles(division)) {
        if (file.isInput) inputs.emplace(*file.path, contentOf(*file.path));
      }
    }
    const std::vector<std::optional<logic::Refusal>> refusals = logic::outputClashes(run.value());
    std::vector<std::string> unwritten;  // outputs that no division may create
    // Whether every division that runs logs to a file, and no text of the
    // run can fake a log line on the console.
    bool logsToFiles = true;
    for (const std::string& arg : args) {
      logsToFiles = logsToFiles && arg.find('\n') == std::string::npos;
    }
    for (std::size_t d = 0; d < run.value().divisions.size(); ++d) {
      const utils::Params& division = run.value().divisions[d];
      logsToFiles =
          logsToFiles && !breaksLines(division) && !breaksLines(run.value().configured[d]);
      if (division.processFlag && !refusals[d]) {
        logsToFiles = logsToFiles && division.logFilePath.has_value();
        continue;
      }
      // Not processed: its outputs count as configured.
      for (const std::string& path :
           outputsOf(division.processFlag ? division : run.value().configured[d])) {
        if (!present(path)) unwritten.push_back(path);
      }
    }

    (void)logic::runDivisions(run.value(), console);
    files.checkSecretUntouched();
    for (const auto& [path, before] : inputs) {
      if (contentOf(path) != before) fuzz::broken("the run changed a file that it reads", path);
    }
    for (const std::string& path : unwritten) {
      if (present(path)) {
        fuzz::broken("a division that is not processed or is refused wrote a file", path);
      }
    }
    if (logsToFiles) {
      for (const std::string& line : fuzz::splitAll(console.str(), '\n')) {
        if (line == "Info: ===== Settings =====") {
          fuzz::broken("a division that logs to a file logged on the console", console.str());
        }
      }
    }
  } catch (const utils::InternalError&) {
    // An output that cannot be written ends the run, as it should.
  }
  files.checkSecretUntouched();
  return 0;
}
