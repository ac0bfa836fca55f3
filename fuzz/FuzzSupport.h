// Helpers shared by the fuzz targets: splitting one input into fields, the
// scratch files through which readers get their input, and turning a broken
// promise of the code under test into a crash that libFuzzer records.
#pragma once

#include <stdlib.h>  // mkdtemp
#include <sys/inotify.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fendo::fuzz {

/// Ends the run as a crash: what the code promised and did not keep. The
/// text goes where the sanitizers report, which stays open when libFuzzer
/// closes the target's standard error.
[[noreturn]] inline void broken(std::string_view what, std::string_view detail = {}) {
  std::string report = "FUZZ CHECK FAILED: ";
  report.append(what).append("\n").append(detail);
  __sanitizer_report_error_summary(report.c_str());
  std::abort();
}

/// The separator of the fields of a target that reads several texts from one
/// input: one byte that no Fendo file format gives a meaning, so a mutation
/// rarely cuts a field by accident.
inline constexpr char kFieldSeparator = '\x1e';

/// The input as text.
[[nodiscard]] inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// The first `count - 1` fields cut at kFieldSeparator and the rest of the
/// input as the last one; missing fields are empty.
[[nodiscard]] inline std::vector<std::string_view> splitFields(std::string_view text, std::size_t count) {
  std::vector<std::string_view> fields;
  fields.reserve(count);
  while (fields.size() + 1 < count) {
    const std::size_t cut = text.find(kFieldSeparator);
    if (cut == std::string_view::npos) break;
    fields.push_back(text.substr(0, cut));
    text.remove_prefix(cut + 1);
  }
  fields.push_back(text);
  fields.resize(count);
  return fields;
}

/// Every piece of `text` between `separator`s, empty pieces included.
[[nodiscard]] inline std::vector<std::string> splitAll(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t cut = text.find(separator);
    pieces.emplace_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return pieces;
    text.remove_prefix(cut + 1);
  }
}

/// The file beside every scratch file that no reader may open. Seeds name it
/// as an external entity, a parameter entity, a DTD and an XInclude.
inline constexpr std::string_view kSecretFile = "secret.txt";

/// Files of one process, in a directory of its own that is removed at exit:
/// the readers are fuzzed through the paths the pipeline gives them.
class ScratchFiles {
 public:
  ScratchFiles() {
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    std::string pattern = (base / "fendo-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    const std::string secret = write(kSecretFile, "<!ENTITY leaked \"SECRET\">SECRET");
    // Every opening of the file is an event, read after each input.
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0 || inotify_add_watch(watch_, secret.c_str(), IN_OPEN | IN_ACCESS) < 0) std::abort();
  }
  ~ScratchFiles() {
    close(watch_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  /// Writes `text` to the file `name` in the directory and gives its path.
  [[nodiscard]] std::string write(std::string_view name, std::string_view text) const {
    std::string path = dir_ + "/" + std::string(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size()) std::abort();
    if (std::fclose(file) != 0) std::abort();
    return path;
  }

  /// The directory `name` in the scratch directory, emptied of what an input
  /// before left there; gives its path.
  [[nodiscard]] std::string emptyDirectory(std::string_view name) const {
    const std::filesystem::path path = std::filesystem::path(dir_) / name;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    if (!std::filesystem::create_directories(path, ignored)) std::abort();
    return path.string();
  }

  /// Crashes when anything opened the secret file since the last call.
  void checkSecretUntouched() const {
    alignas(inotify_event) char events[4096];
    if (read(watch_, events, sizeof events) > 0) broken("a reader opened an outside file");
  }

 private:
  std::string dir_;
  int watch_ = -1;
};

/// The scratch directory of the process.
[[nodiscard]] inline const ScratchFiles& scratch() {
  static const ScratchFiles files;
  return files;
}

}  // namespace fendo::fuzz
