// The causes of the messages of docs/messages.md: a message block marked
// cause=NAME is what Fendo prints when the case NAME below is run, a small
// change to the example project of docs/files.md. The block's lines must
// stand in what the run prints on the console or in the division's log, as
// the page quotes them, each ⟨…⟩ standing for what varies, and the printed
// lines must be whole message forms of MessageForms.h.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "GuideSupport.h"
#include "MessageForms.h"
#include "MessageMatch.h"
#include "ProcessSupport.h"

namespace fendo::guide {
namespace {

namespace fs = std::filesystem;

// Small defects, each applied to a new copy of the example project, drive real runs of the
// program, and the captured text is held against the documentation. Each group function builds its
// causes on demand; the parameterised test hands them to checkCauses, which gets the console and
// log lines of each run through runCause and looks there for the quoted blocks. The two tests at
// the end reuse the same groups: one keeps console and log apart to place context lines, the other
// looks for causes that the page names and no group holds. Cause names must be unique, since they
// also name the scratch folders.
constexpr std::string_view kPage = "docs/messages.md";
// Relative to the project folder of a run. A cause that sends the log elsewhere, as
// log-folder-missing does with logs/, is judged by its console lines, because runCause reads the
// log at this path alone.
constexpr std::string_view kLog = "output/KHM153.log";

/// A change to one file of the example project.
struct Edit {
  enum class How { Replace, Append, MakeFolder, MakeFifo };
  // Decides which of the text fields count: the two Make kinds use neither from nor to, and Append
  // uses to alone.
  How how;
  // Relative to the project folder. For the Make kinds it is the path to be created, for Replace a
  // file that must already be there.
  std::string file;
  // It must occur in the file, or applyEdits reports the edit and the run is not started. That is
  // how a change to the example project shows up here instead of leaving a cause without its
  // defect.
  std::string from;  // Replace: the text replaced (its first occurrence)
  std::string to;    // Replace, Append: the new text
};

Edit replace(std::string file, std::string from, std::string to) {
  return {Edit::How::Replace, std::move(file), std::move(from), std::move(to)};
}
Edit append(std::string file, std::string text) {
  return {Edit::How::Append, std::move(file), {}, std::move(text)};
}
Edit makeFolder(std::string folder) {
  return {Edit::How::MakeFolder, std::move(folder), {}, {}};
}
Edit makeFifo(std::string fifo) {
  return {Edit::How::MakeFifo, std::move(fifo), {}, {}};
}

/// A cause: the changes, the command line after the program's name (by
/// default the configuration of the example in development mode), the
/// environment beyond the tests' own, and how the process starts: its
/// limit of open files, and whether its standard output is a pipe whose
/// reader has left, with SIGPIPE ignored.
struct Cause {
  // The link between a table entry and the page: blocksByCause uses the same text as its key, and
  // runCause names the project and capture folders after it.
  std::string name;
  // Applied in the order given. The default initialisers here and below let an entry stop early,
  // so {"plain-run"} is a complete cause with no edits.
  std::vector<Edit> edits = {};
  // When not empty it replaces the default command line as a whole, so an entry that still wants
  // the example's configuration has to name it, usually through dev().
  std::vector<std::string> args = {};
  // Entries have the form NAME=value, or a bare NAME as in collatex-jar-unset.
  std::vector<std::string> environment = {};
  rlim_t openFiles = 0;
  bool readerGone = false;
};

// Serves twice: as the command line of a cause without arguments, and as the beginning of what
// dev() builds.
const std::vector<std::string> kDev = {"--config-file", "Configs.yaml", "--dev"};

// Puts the extra arguments behind the default ones, working on a copy so that kDev stays as it is.
// For example, dev({"--no-norm"}) gives --config-file Configs.yaml --dev --no-norm.
std::vector<std::string> dev(std::vector<std::string> more) {
  std::vector<std::string> args = kDev;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

/// The start of relPaths with a division KHM154 before the example's, its
/// `process` switch, model and edition as given.
std::string secondDivision(std::string_view process, std::string_view model,
                           std::string_view output) {
  // Meant to replace the line "relPaths:\n" of the configuration. It brings that key back and ends
  // in a line break, so the example's own entry follows as the next item of the same list.
  return "relPaths:\n  - {division: Zwei, divisionId: KHM154, process: " + std::string(process) +
         ", model: " + std::string(model) +
         ",\n     images: [], standoff: [], output: " + std::string(output) + "}\n";
}

// A second division, for the options that name one file for all.
const std::string kSecondDivision = secondDivision("true", "model.yaml", "output/KHM154.xml");
// The text put in place of "model: model.yaml" when a cause needs the XML model read. Without that
// switch an edit to model.xml would not touch a file the configuration names as its model.
const std::string kXmlModel = "model: model.xml";

/// Four FIFOs, each the log of a division and of its mirror at the other
/// end of eight divisions before the example's, so that all four are held
/// open at once in the fourth division.
std::vector<Edit> nestedFifoLogs() {
  std::vector<Edit> edits;
  std::string divisions = "relPaths:\n";
  for (int d = 1; d <= 8; ++d) {
    // The numbers run up and then down again: d = 1 to 8 gives f1, f2, f3, f4, f4, f3, f2, f1.
    // Division 4 and division 5 share the innermost FIFO, division 1 and division 8 the outermost.
    const std::string fifo = "f" + std::to_string(d <= 4 ? d : 9 - d) + ".fifo";
    // Only the first half creates FIFOs. The second half repeats their names, and mkfifo fails on
    // a path that exists.
    if (d <= 4) edits.push_back(makeFifo(fifo));
    // Each division gets an edition path of its own, D1.xml to D8.xml, so that the log FIFOs are
    // the only output files they share.
    divisions += "  - {division: D, divisionId: D" + std::to_string(d) +
                 ", process: true, model: model.yaml, images: [], standoff: [],\n"
                 "     output: output/D" + std::to_string(d) + ".xml, logFile: " + fifo + "}\n";
  }
  // Comes after the FIFOs in the list, though the order does not matter here: all edits are done
  // before the process starts.
  edits.push_back(replace("Configs.yaml", "relPaths:\n", divisions));
  return edits;
}
// Begins with the embedMilestones line because it is put in that line's place and must keep it.
// The dash "—" stands in neither alphabet, which is what character-in-no-alphabet relies on.
const std::string kAlphabets =
    "  embedMilestones: [pb]\n  customAlphabets:\n"
    "    runningText: \"abcdefghijklmnopqrstuvwxyzäöüßABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ\"\n"
    "    punctuation: \".,;:!?\"\n";

/// Applies the edits in the project folder; gives what went wrong, or "".
std::string applyEdits(const fs::path& dir, const std::vector<Edit>& edits) {
  // Each edit reads and writes the file on disk, so a later edit of the same file sees the earlier
  // ones. The entity causes depend on this: they first put a DOCTYPE into model.xml and then
  // change its content.
  for (const Edit& edit : edits) {
    const fs::path path = dir / edit.file;
    switch (edit.how) {
      case Edit::How::Replace: {
        std::string text = testing::readFile(path);
        const std::size_t at = text.find(edit.from);
        // Stops at the first edit that does not fit and leaves the earlier ones applied; the
        // caller then gives up the run, so a half-edited project is never started.
        if (at == std::string::npos) return edit.file + " holds no \"" + edit.from + "\"";
        text.replace(at, edit.from.size(), edit.to);
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the next edit or the process reads it. Binary mode keeps line endings and UTF-8
        // bytes as they are.
        std::ofstream(path, std::ios::binary) << text;
        break;
      }
      case Edit::How::Append:
        // Append mode creates a file that is not there yet. Empty.yaml of division-none-configured
        // and x.txt of xml-external-entity come into being this way.
        std::ofstream(path, std::ios::binary | std::ios::app) << edit.to;
        break;
      case Edit::How::MakeFolder:
        fs::create_directories(path);
        break;
      case Edit::How::MakeFifo:
        if (::mkfifo(path.c_str(), 0600) != 0) return edit.file + ": no FIFO made";
        break;
    }
  }
  return "";
}

/// The message blocks of the page by the cause they name.
std::map<std::string, std::vector<Block>> blocksByCause() {
  std::map<std::string, std::vector<Block>> out;
  // The loop takes the blocks by reference from the temporary list, which lives until the loop
  // ends, so each one can be moved out instead of copied.
  for (Block& block : blocksMarked(readPage("messages.md"), "message")) {
    // Blocks without a cause setting are left out and so are not checked against a run. Several
    // blocks may name one cause; they are collected in page order under its name.
    if (const auto cause = block.setting("cause")) out[*cause].push_back(std::move(block));
  }
  return out;
}

/// What a cause's run prints, each line as the page quotes it, without what
/// stands in front of it: "fendo: " before a message that ends the run, the
/// level of a log line.
struct Printed {
  std::vector<std::string> console;  // standard output and error
  std::vector<std::string> log;      // the division's log
};

/// The cause's run in a fresh copy of the example project in `scratch`.
Printed runCause(const fs::path& scratch, const Cause& cause) {
  // One folder for each cause keeps runs in the same scratch folder apart. A name used twice would
  // find the logs and editions of the earlier run.
  const fs::path project = scratch / cause.name;
  fs::create_directories(project);
  // The project is written from the documentation page itself, so the edits' search texts have to
  // match what files.md shows.
  for (const Block& block : fencedBlocks(readPage("files.md"))) {
    if (const auto name = block.setting("file"))
      std::ofstream(project / *name, std::ios::binary) << block.text;
  }
  // A failed edit gives an empty Printed. The caller goes on with it, so each block naming the
  // cause is reported as not printed as well, after the failure that explains it.
  if (const std::string problem = applyEdits(project, cause.edits); !problem.empty()) {
    ADD_FAILURE() << problem;
    return {};
  }
  // A sibling of the project folder, so that the captured streams do not lie among the project's
  // files.
  const fs::path capture = scratch / (cause.name + "-capture");
  fs::create_directories(capture);
  testing::FendoStreams streams{.openFiles = cause.openFiles};
  int pipe[2] = {-1, -1};
  if (cause.readerGone) {
    // Close-on-exec keeps the pipe's own descriptors from passing through exec into the program.
    // The reading end is closed before the start, so the first write to standard output finds no
    // reader; as SIGPIPE is ignored, that write fails with EPIPE instead of killing the process.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe";
      return {};
    }
    ::close(pipe[0]);
    streams.output = pipe[1];
    streams.ignoreSigpipe = true;
  }
  const testing::ProcessResult result = testing::runFendo(
      cause.args.empty() ? kDev : cause.args, project, capture, cause.environment, streams);
  // The writing end is needed here until the process has been given it as its output, so it is
  // closed only after the run.
  if (cause.readerGone) ::close(pipe[1]);
  // Standard output comes first, then standard error. The order in which lines of the two streams
  // were printed relative to each other is not kept.
  Printed printed{messageLines(result.out + result.err), {}};
  for (std::string& line : printed.console) {
    // Seven is the length of "fendo: " with its space. Lines that do not begin with it stay as
    // they are.
    if (line.starts_with("fendo: ")) line.erase(0, 7);
  }
  for (std::string line : messageLines(testing::readFile(project / kLog))) {
    // The page quotes messages without their level, so "Warn: x" becomes "x". A line that begins
    // with none of the five is kept whole, which leaves continuation lines of a longer message
    // untouched.
    for (const std::string_view level : {"Fail: ", "Step: ", "Warn: ", "Info: ", "Full: "}) {
      if (line.starts_with(level)) line.erase(0, level.size());
    }
    printed.log.push_back(std::move(line));
  }
  return printed;
}

/// The console's lines, then the log's.
std::vector<std::string> printedLines(const fs::path& scratch, const Cause& cause) {
  // Joining the two lists lets a block match wherever the message went. A test that must tell
  // console from log calls runCause instead.
  Printed printed = runCause(scratch, cause);
  std::vector<std::string> lines = std::move(printed.console);
  lines.insert(lines.end(), printed.log.begin(), printed.log.end());
  return lines;
}

/// Runs every cause in `scratch` and checks each block that names it.
void checkCauses(const fs::path& scratch, const std::vector<Cause>& causes) {
  // The page and the forms are read once for the whole group, not for each cause.
  const std::map<std::string, std::vector<Block>> blocks = blocksByCause();
  const std::vector<Pattern> forms = messageForms();
  for (const Cause& cause : causes) {
    SCOPED_TRACE("cause " + cause.name);
    const auto named = blocks.find(cause.name);
    if (named == blocks.end()) {
      // A cause that no block names is a failure too, and its run is skipped. The other direction,
      // a named cause missing from the tables, is left to EveryCauseOnTheMessagesPageIsRun.
      ADD_FAILURE() << "no message block of " << kPage << " names the cause";
      continue;
    }
    // The process runs once for a cause, however many blocks name it; all of them are compared
    // with the same lines.
    const std::vector<std::string> printed = printedLines(scratch, cause);
    for (const Block& block : named->second) {
      SCOPED_TRACE(block.where(kPage));
      // On success this holds the printed lines that answered the quotation, not the quoted text.
      // The check against the forms therefore sees the real values where the page has ⟨…⟩.
      const auto found = findQuoted(messageLines(block.text), printed);
      if (!found) {
        std::string text;
        for (const std::string& line : printed) text += line + "\n";
        ADD_FAILURE() << "not printed; the console and the log read:\n" << text;
      } else if (const auto line = unmatchedLine(*found, forms)) {
        // Reports the first line that fits no form; the index refers to the lines found, not to
        // everything printed.
        ADD_FAILURE() << "printed, but no message form of MessageForms.h reads\n"
                      << (*found)[*line];
      }
    }
  }
}

// Faults in the configuration or the command line. Where one file would serve two divisions,
// KHM154 is added in front of the example's entry. The skipped cases give it process: false and
// let its model or its edition be output/KHM153.xml, the path the example's division writes.
// "--no" is ambiguous because --no-norm, --no-pairwise and --no-standoff all begin with it.
std::vector<Cause> startingARun() {
  return {
      {"config-not-found", {}, {"--config-file", "missing.yaml"}},
      {"config-key-missing",
       {replace("Configs.yaml", "    standoff: [notes.yaml, notes.xml]\n", "")}},
      {"config-switch-text", {replace("Configs.yaml", "process: true", "process: yEs")}},
      {"config-log-level", {replace("Configs.yaml", "logLevel: Info", "logLevel: info")}},
      {"option-unknown", {}, dev({"--frobnicate"})},
      {"option-ambiguous", {}, dev({"--no"})},
      {"option-argument", {}, dev({"--div"})},
      {"option-no-argument", {}, dev({"--dev=yes"})},
      {"option-empty-path", {}, dev({"--out-path="})},
      {"option-non-option", {}, dev({"Configs.yaml"})},
      {"option-log-level", {}, dev({"--log-level=loud"})},
      {"out-path-divisions",
       {replace("Configs.yaml", "relPaths:\n", kSecondDivision)},
       dev({"--out-path=x.xml"})},
      {"log-path-divisions",
       {replace("Configs.yaml", "relPaths:\n", kSecondDivision)},
       dev({"--log-path=x.log"})},
      {"both-paths-divisions",
       {replace("Configs.yaml", "relPaths:\n", kSecondDivision)},
       dev({"--out-path=x.xml", "--log-path=x.log"})},
      {"division-unknown", {}, dev({"--div=KHM9"})},
      {"divisions-unknown", {}, dev({"--div=KHM9,khm153"})},
      {"division-none-configured",
       {append("Empty.yaml", "repoRoot: .\nrelPaths: []\n")},
       {"--config-file", "Empty.yaml", "--dev", "--div=KHM153"}},
      {"witness-files-none", {}, dev({"--wit=Witness"})},
      {"output-names-config",
       {replace("Configs.yaml", "output: output/KHM153.xml", "output: Configs.yaml")}},
      {"output-names-input",
       {replace("Configs.yaml", "output: output/KHM153.xml", "output: notes.xml")}},
      {"output-names-skipped-input",
       {replace("Configs.yaml", "relPaths:\n",
                secondDivision("false", "output/KHM153.xml", "output/KHM154.xml"))}},
      {"output-names-skipped-output",
       {replace("Configs.yaml", "relPaths:\n",
                secondDivision("false", "model.yaml", "output/KHM153.xml"))}},
      {.name = "fifos-beyond-limit", .edits = nestedFifoLogs(), .openFiles = 16},
  };
}

// The three path causes differ in what the path meets: witness-c.yaml is absent, then a folder of
// that name, then witness-b.json is used as if it were a folder. "N" is a boolean in YAML 1.1,
// hence no usable text. In yaml-alias-key the space in "*list : b" is needed, since a colon
// directly behind the name could be read as part of it.
std::vector<Cause> readingYamlFiles() {
  return {
      {"witness-not-found", {replace("Configs.yaml", "witness-a.yaml", "witness-c.yaml")}},
      {"witness-not-regular",
       {replace("Configs.yaml", "witness-a.yaml", "witness-c.yaml"), makeFolder("witness-c.yaml")}},
      {"witness-path-through-file",
       {replace("Configs.yaml", "witness-a.yaml", "witness-b.json/witness-a.yaml")}},
      {"yaml-syntax", {replace("witness-a.yaml", "witnessId: A", "witnessId: [A")}},
      {"yaml-duplicate-key",
       {replace("witness-a.yaml", "witnessId: A\n", "witnessId: A\nwitnessId: B\n")}},
      {"yaml-key-not-found", {replace("witness-a.yaml", "witnessId: A\n", "")}},
      {"yaml-boolean", {replace("witness-a.yaml", "witnessId: A", "witnessId: N")}},
      {"yaml-two-documents", {append("witness-a.yaml", "---\nx: 1\n")}},
      {"yaml-key-not-text", {append("witness-a.yaml", "[a]: b\n")}},
      {"yaml-unknown-alias", {append("witness-a.yaml", "x: *nothing\n")}},
      {"yaml-alias-key", {append("references.yaml", "x: &list [1]\n*list : b\n")}},
      {"yaml-number", {replace("model.yaml", "divisionNr: 153", "divisionNr: 15,3")}},
  };
}

// Entity causes declare their entities in a DOCTYPE put before the root and then use one in the
// title. In xml-entity-loop a leads to b and b back to a. In xml-entity-expansion a holds 10
// characters and each further entity repeats the one before ten times: b gives 100, c 1000, d
// 10,000, e 100,000 and f 1,000,000, all from one short &f; in the text.
std::vector<Cause> readingXmlFiles() {
  // Pairs the edit of model.xml with the switch of the configuration to it. Causes about notes.xml
  // need no such switch, as the example's standoff list already names that file.
  const auto xmlModel = [](std::string from, std::string to) {
    return std::vector<Edit>{replace("Configs.yaml", "model: model.yaml", kXmlModel),
                             replace("model.xml", std::move(from), std::move(to))};
  };
  return {
      {"xml-not-found", {replace("Configs.yaml", "model: model.yaml", "model: missing.xml")}},
      {"xml-tag-mismatch", {replace("notes.xml", "</fdx:appType>", "</fdx:apptype>")}},
      {"xml-expected-element", xmlModel("  <fdx:divisionNr>153</fdx:divisionNr>\n", "")},
      {"xml-root-namespace",
       xmlModel("<fdx:model xmlns:fdx=\"urn:fendo:fdx\">", "<fdx:model xmlns:fdx=\"urn:fendo\">")},
      {"xml-empty-text",
       xmlModel("<fdx:sectionId>p1</fdx:sectionId>", "<fdx:sectionId></fdx:sectionId>")},
      {"xml-attribute-missing", {replace("notes.xml", " to=\"title-1-2\"", "")}},
      {"xml-attribute-unread",
       {replace("notes.xml", " toW=\"Sterntaler\"", " toW=\"Sterntaler\" type=\"a\"")}},
      {"xml-external-entity",
       {replace("Configs.yaml", "model: model.yaml", kXmlModel),
        replace("model.xml", "<fdx:model ",
                "<!DOCTYPE fdx:model [<!ENTITY x SYSTEM \"x.txt\">]>\n<fdx:model "),
        replace("model.xml", "<fdx:content>Die Sterntaler", "<fdx:content>Die &x; Sterntaler"),
        append("x.txt", "text")}},
      {"xml-entity-loop",
       {replace("Configs.yaml", "model: model.yaml", kXmlModel),
        replace("model.xml", "<fdx:model ",
                "<!DOCTYPE fdx:model [<!ENTITY a \"&b;\"><!ENTITY b \"x&a;\">]>\n<fdx:model "),
        replace("model.xml", "<fdx:content>Die Sterntaler", "<fdx:content>Die &a; Sterntaler")}},
      {"xml-entity-expansion",
       {replace("Configs.yaml", "model: model.yaml", kXmlModel),
        replace("model.xml", "<fdx:model ",
                "<!DOCTYPE fdx:model [<!ENTITY a \"aaaaaaaaaa\">"
                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>\n"
                "<fdx:model "),
        replace("model.xml", "<fdx:content>Die Sterntaler", "<fdx:content>Die &f; Sterntaler")}},
      {"xml-prefix", xmlModel("<fdx:content>Die Sterntaler</fdx:content>",
                              "<fdx:content>Die <tei:hi>Sterntaler</tei:hi></fdx:content>")},
      {"xml-number",
       xmlModel("<fdx:divisionNr>153</fdx:divisionNr>", "<fdx:divisionNr>15,3</fdx:divisionNr>")},
      {"model-extension", {replace("Configs.yaml", "model: model.yaml", "model: model.json")}},
      {"standoff-extension", {replace("Configs.yaml", "notes.xml]", "notes.txt]")}},
  };
}

// Markup faults go into one text at a time, so the message belongs to a known file: parse-model
// spoils the title of the model, parse-witness leaves a bracket open in witness A. In
// fragments-ignored the section has both its full content and a list of fragments.
std::vector<Cause> parsingATranscription() {
  return {
      {"parse-model",
       {replace("model.yaml", "content: Die Sterntaler", "content: Bruder > Schwester")}},
      {"parse-witness", {replace("witness-a.yaml", "gieng es im", "gieng [=ging es im")}},
      {"character-in-no-alphabet",
       {replace("Configs.yaml", "  embedMilestones: [pb]\n", kAlphabets),
        replace("model.yaml", "darin zu wohnen.", "darin zu wohnen — so.")}},
      {"fragments-ignored",
       {replace(
           "witness-b.json", R"({"sectionId": "title", "content": "Die Sterntaler"})",
           R"({"sectionId": "title", "content": "Die Sterntaler", "fragments": [)"
           R"({"from": "title-1-1", "fromW": "Die", "to": "title-1-1", "toW": "Die", "app": "Die"}]})")}},
      {"alphabets-overlap",
       {replace("Configs.yaml", "  embedMilestones: [pb]\n",
                "  embedMilestones: [pb]\n  customAlphabets: {runningText: \"abc'\"}\n")}},
  };
}

// Most causes add one entry to rules.yaml or references.yaml, in the place for patterns,
// exceptions, whole words or unchanged words, because each place has its own message. Invisible
// and combining characters are written as escapes to be seen in this source. The null character
// must be left to YAML as "\\0": a real one in the literal would end the std::string there.
std::vector<Cause> normalisation() {
  return {
      {"references-unreadable", {append("references.yaml", "ja: no\n")}},
      {"references-case", {append("references.yaml", "Daß: dass\n")}},
      {"rules-unreadable", {replace("rules.yaml", "  daß: dass\n", "  daß: dass\n  nn: n\n")}},
      {"rules-empty-pattern", {replace("rules.yaml", "anywhere:\n", "anywhere:\n  \"\": x\n")}},
      {"rules-empty-exception",
       {replace("rules.yaml", "except: [theater]", "except: [theater, \"\"]")}},
      {"rules-capital-pattern", {replace("rules.yaml", "prefix: {}", "prefix: {Vor: vor}")}},
      {"rules-capital-exception",
       {replace("rules.yaml", "except: [theater]", "except: [Theater]")}},
      {"rules-capital-whole-word",
       {replace("rules.yaml", "  gieng: ging\n", "  gieng: ging\n  Seyn: sein\n")}},
      {"rules-capital-unchanged",
       {replace("rules.yaml", "unchanged: [gott]", "unchanged: [Gott]")}},
      {"rules-unheld-pattern", {replace("rules.yaml", "prefix: {}", "prefix: {ge-: ge}")}},
      {"rules-unheld-exception",
       {replace("rules.yaml", "except: [theater]", "except: [theater, the-ater]")}},
      {"rules-unheld-whole-word",
       {replace("rules.yaml", "  gieng: ging\n", "  gieng: ging\n  sea-faring: seafaring\n")}},
      {"rules-unheld-unchanged",
       {replace("rules.yaml", "unchanged: [gott]", "unchanged: [gott, sea-faring]")}},
      {"rules-unheld-mark-pattern",
       {replace("rules.yaml", "prefix: {}", "prefix: {\"\u0301ge\": ge}")}},
      {"rules-unheld-mark-exception",
       {replace("rules.yaml", "except: [theater]", "except: [theater, \"the\u2009ater\"]")}},
      {"rules-unheld-mark",
       {replace("rules.yaml", "  gieng: ging\n",
                "  gieng: ging\n  \"sea\u2009faring\": seafaring\n")}},
      {"rules-unheld-mark-unchanged",
       {replace("rules.yaml", "unchanged: [gott]", "unchanged: [gott, \"sea\u00a0faring\"]")}},
      {"rules-unheld-hidden-pattern",
       {replace("rules.yaml", "prefix: {}", "prefix: {\"\u202ege\": ge}")}},
      {"rules-unheld-hidden-exception",
       {replace("rules.yaml", "except: [theater]", "except: [theater, \"the\u200bater\"]")}},
      // The YAML escape: a raw U+2028 would end the line for the YAML reader.
      {"rules-unheld-hidden",
       {replace("rules.yaml", "  gieng: ging\n",
                "  gieng: ging\n  \"sea\\u2028faring\": seafaring\n")}},
      {"rules-unheld-hidden-unchanged",
       {replace("rules.yaml", "unchanged: [gott]", "unchanged: [gott, \"go\\0tt\"]")}},
      {"rules-unheld-decomposed-pattern",
       {replace("rules.yaml", "prefix: {}", "prefix: {\"ve\u0301r\": ver}")}},
      {"rules-unheld-decomposed-exception",
       {replace("rules.yaml", "except: [theater]", "except: [theater, \"the\u0301ater\"]")}},
      {"rules-unheld-decomposed",
       {replace("rules.yaml", "  gieng: ging\n", "  gieng: ging\n  \"cafe\u0301\": cafe\n")}},
      {"rules-unheld-decomposed-unchanged",
       {replace("rules.yaml", "unchanged: [gott]", "unchanged: [gott, \"cafe\u0301\"]")}},
      {"rules-create-pattern", {replace("rules.yaml", "prefix: {}", "prefix: {ge: get}")}},
      {"rules-create-capital", {replace("rules.yaml", "alphabet: {}", "alphabet: {a: B, B: c}")}},
      {"rules-create-unheld",
       {replace("rules.yaml", "anywhere:\n", "anywhere:\n  x: \"a-b\"\n  \"-\": c\n")}},
      {"rules-shadowing", {replace("rules.yaml", "prefix: {}", "prefix: {thu: tu}")}},
      {"rules-redundancy", {replace("rules.yaml", "  daß: dass\n", "  daß: dass\n  ß: ss\n")}},
      {"model-against-rules", {replace("model.yaml", "so arm, dass es", "so arm, daß es")}},
      {"model-written-normal-form",
       {replace("model.yaml", "so arm, dass es", "so arm, daß[=dass] es")}},
      {"violating", {replace("references.yaml", "{default: ging}", "{default: gehen}")}},
      {"missed", {append("references.yaml", "mutter: muter\n")}},
      {"uncovered", {replace("references.yaml", "daß: dass\n", "")}},
      {"overruling", {replace("witness-a.yaml", "daß es kein", "daß[=das] es kein")}},
      {"statistics-folder-missing",
       {replace("Configs.yaml", "normStats: output/KHM153-norms.md",
                "normStats: stats/KHM153-norms.md")}},
      {"statistics-is-folder", {makeFolder("output/KHM153-norms.md")}},
  };
}

// Where two places must agree, only one is changed: division-mismatch alters witness A,
// division-configured-mismatch the configuration. In identifier-repeats a later word of the model
// is labelled p1-1-1, the position notes.yaml already gives for "Es", so the identifier occurs
// twice. Causes that move a fragment change the position and the word together when the word is
// not meant to be at fault.
std::vector<Cause> preparingTheCollation() {
  return {
      {"sections-repeat", {replace("model.yaml", "sectionId: p2", "sectionId: p1")}},
      {"division-mismatch",
       {replace("witness-a.yaml", "divisionId: KHM153", "divisionId: KHM154")}},
      {"division-configured-mismatch",
       {replace("Configs.yaml", "divisionId: KHM153", "divisionId: KHM154")}},
      {"witnesses-repeat",
       {replace("witness-b.json", R"("witnessId": "B")", R"("witnessId": "A")")}},
      {"sections-differ", {replace("witness-a.yaml", "sectionId: p2", "sectionId: p3")}},
      {"fragment-not-found",
       {replace("witness-b.json", R"("from": "p2-1-10")", R"("from": "p2-1-99")")}},
      {"fragment-reading",
       {replace("witness-b.json", R"("fromW": "ging")", R"("fromW": "gehen")")}},
      {"fragment-sections",
       {replace("witness-b.json", R"("from": "p2-1-10", "fromW": "ging")",
                R"("from": "p1-1-1", "fromW": "Es")")}},
      {"identifier-repeats", {replace("model.yaml", "dem war Vater", "dem war Vater[:p1-1-1]")}},
      {"labelled-group-ignored",
       {replace("model.yaml", "Es war einmal ein", "Es war einmal[~A: eynmal] ein")}},
      {"labelled-group-uncollated",
       {replace("model.yaml", "Es war einmal ein", "Es war [- einmal[~G: eynmal]] ein")}},
      {"model-witness-missing", {}, dev({"--model", "C"})},
      {"model-witness-fragmentary", {}, dev({"--model", "B"})},
      {"fragment-at-top-anchor",
       {replace("witness-b.json", R"("from": "p2-1-10", "fromW": "ging")",
                R"("from": "KHM153-p2-top", "fromW": "<anchor>")")}},
  };
}

// In note-backwards the two ends are exchanged with their words, p1-1-3 "einmal" before p1-1-1
// "Es", so that each word still fits its position and only the order is wrong. note-not-written
// needs both edits: the model first gets a deletion, and then the note is anchored to it.
std::vector<Cause> standoffNotes() {
  return {
      {"note-misfit", {replace("notes.yaml", "fromW: Es", "fromW: Ex")}},
      {"note-not-written",
       {replace("model.yaml", "darin zu wohnen.", "darin [- sehr] zu wohnen."),
        replace("notes.yaml", "  - from: p1-1-1\n    fromW: Es",
                "  - from: p1-1\n    fromW: '[Deleted]'")}},
      {"note-backwards",
       {replace("notes.yaml", "  - from: p1-1-1\n    fromW: Es\n    to: p1-1-3\n    toW: einmal",
                "  - from: p1-1-3\n    fromW: einmal\n    to: p1-1-1\n    toW: Es")}},
      {"note-plain-text", {replace("notes.yaml", "apps:\n", "apps:\n  - just a note\n")}},
  };
}

std::vector<Cause> theOutsideTool() {
  const std::vector<std::string> collateX = dev({"--collatex", "dekker"});
  return {
      {"collatex-jar-unset", {}, collateX, {"COLLATEX_JAR"}},
      {"collatex-no-graph", {}, collateX, {"COLLATEX_STANDIN_MODE=no-graph"}},
      {"collatex-graph-malformed", {}, collateX, {"COLLATEX_STANDIN_MODE=malformed"}},
      {"collatex-graphless", {}, collateX, {"COLLATEX_STANDIN_MODE=graphless"}},
      {"collatex-exit-status", {}, collateX, {"COLLATEX_STANDIN_MODE=exit=3"}},
      {"collatex-signal", {}, collateX, {"COLLATEX_STANDIN_MODE=signal"}},
      {"collatex-edge-type", {}, collateX, {"COLLATEX_STANDIN_MODE=bad-type"}},
      {"collatex-path", {}, collateX, {"COLLATEX_STANDIN_MODE=gap"}},
      {"collatex-algorithm", {}, dev({"--collatex", "smith"})},
      {"collatex-no-words",
       {replace("model.yaml", "content: Die Sterntaler", "content: \"\"")},
       collateX},
      // Witness B gives its second paragraph in fragments.
      {"collatex-fragments-ignored", {}, collateX},
  };
}

// Markup causes put their tag into the model's title, where it reaches the writing of the edition.
// The file causes work on paths: a folder stands where the edition should go, the path given ends
// in a slash, or the log is sent to another folder.
std::vector<Cause> writing() {
  // Replaces the whole title line value, so the markup given must include the title's words as
  // well.
  const auto title = [](std::string markup) {
    return std::vector<Edit>{
        replace("model.yaml", "content: Die Sterntaler", "content: " + std::move(markup))};
  };
  return {
      {"element-name", title("Die <a:b:c>Sterntaler</a:b:c>")},
      {"element-prefix", title("Die <foo:b>Sterntaler</foo:b>")},
      {"namespace-declaration", title("Die <hi xmlns:x=\"urn:x\">Sterntaler</hi>")},
      {"duplicate-attribute", title("Die <pb xml:id=\"b\" id=\"a\"/>Sterntaler")},
      {"edition-is-folder", {makeFolder("output/KHM153.xml")}},
      {"edition-names-folder", {}, dev({"--out-path=output/"})},
      {"log-folder-missing", {replace("Configs.yaml", "logFile: output/", "logFile: logs/")}},
      {.name = "standard-output-gone", .readerGone = true},
  };
}

// Runs that print notices worth quoting although little or nothing is wrong. fail-on-warning makes
// the same edit as yaml-boolean but runs with --prod in place of --dev.
std::vector<Cause> linesThatAreNotProblems() {
  return {
      {"plain-run"},
      {"skip-normalisation", {}, dev({"--no-norm"})},
      {"skip-references", {replace("Configs.yaml", "    normTable: references.yaml\n", "")}},
      {"skip-rules", {replace("Configs.yaml", "    normRules: rules.yaml\n", "")}},
      {"skip-pairwise", {}, dev({"--no-pairwise"})},
      {"skip-standoff", {}, dev({"--no-standoff"})},
      {"witness-as-model", {}, dev({"--model", "A"})},
      {"fail-on-warning",
       {replace("witness-a.yaml", "witnessId: A", "witnessId: N")},
       {"--config-file", "Configs.yaml", "--prod"}},
  };
}

using CauseGroup = std::vector<Cause> (*)();

/// A group of causes under the name its test carries.
struct NamedGroup {
  const char* name;
  // A function rather than a finished list, so the causes are built when a test asks for them and
  // not while the program's global objects are set up.
  CauseGroup causes;
  bool needsStandIn = false;  // its causes run the stand-in for CollateX
};

// Without it the test list would show the parameter as raw bytes.
void PrintTo(const NamedGroup& group, std::ostream* out) {
  *out << group.name;
}

// The one register of groups: the parameterised test and both tests at the end go through it, so a
// new group function takes effect once it is entered here. The names become part of test names and
// must be unique and made of letters, digits or underscores.
const std::vector<NamedGroup> kGroups = {
    {"StartingARun", startingARun},
    {"ReadingYamlFiles", readingYamlFiles},
    {"ReadingXmlFiles", readingXmlFiles},
    {"ParsingATranscription", parsingATranscription},
    {"Normalisation", normalisation},
    {"PreparingTheCollation", preparingTheCollation},
    {"StandoffNotes", standoffNotes},
    {"TheOutsideTool", theOutsideTool, true},
    {"Writing", writing},
    {"LinesThatAreNotProblems", linesThatAreNotProblems},
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test besides the one that the fixture Guide already has.
class GroupOfCauses : public Guide, public ::testing::WithParamInterface<NamedGroup> {};

TEST_P(GroupOfCauses, MessagesAreWhatTheirCausesPrint) {
  if (GetParam().needsStandIn) {
    // An empty string means that no problem was found. The assertion ends the test before any
    // cause runs, giving one clear reason instead of a failure for each block.
    ASSERT_EQ(testing::standInProblem(), "");
  }
  checkCauses(dir_, GetParam().causes());
}

// The last argument turns a group's name into the test's suffix, as in
// Guide/GroupOfCauses.MessagesAreWhatTheirCausesPrint/Writing; without it the tests would be
// numbered.
INSTANTIATE_TEST_SUITE_P(Guide, GroupOfCauses, ::testing::ValuesIn(kGroups),
                         [](const auto& info) { return std::string(info.param.name); });

// The context lines that the page names as standing only in the log: a
// run of a cause that prints one has it in the log, followed by the
// message, and on the console the message without it.
TEST_F(Guide, ContextLinesStandOnlyInTheLog) {
  const std::string page = readPage("messages.md");
  // Searched for in the raw page, so these words have to stand on one line there.
  constexpr std::string_view kClaim = "stand only in the log:";
  const std::size_t from = page.find(kClaim);
  ASSERT_NE(from, std::string::npos);
  // The sentence, its lines joined as Markdown joins them.
  std::string claim = page.substr(from, page.find("Where a block", from) - from);
  // A context line broken across two lines of the page would otherwise not be found between its
  // backticks further down.
  std::replace(claim.begin(), claim.end(), '\n', ' ');
  struct Case {
    std::string_view context;
    std::string_view cause;
  };
  // Each context is paired with a cause whose run prints it. The contexts are written as the page
  // quotes them, including the ⟨…⟩ for varying numbers.
  const Case cases[] = {
      {"ERROR processing parse options", "alphabets-overlap"},
      {"ERROR parsing model", "parse-model"},
      {"ERROR parsing image", "parse-witness"},
      {"ERROR writing norm statistics", "statistics-folder-missing"},
      {"ERROR preparing collation input", "sections-repeat"},
      {"ERROR running CollateX", "collatex-jar-unset"},
      {"create edition failed with ⟨n⟩ errors and ⟨m⟩ warnings:", "fragment-at-top-anchor"},
  };
  std::map<std::string, Cause> causes;
  for (const NamedGroup& group : kGroups) {
    // The key is copied from the name before the cause is moved into the map.
    for (Cause& cause : group.causes()) causes.emplace(cause.name, std::move(cause));
  }
  std::size_t named = 0;
  // Steps from one opening backtick to the next: the inner search finds the closing one, the outer
  // goes on behind it. Seven quoted names have fourteen backticks and give a count of seven.
  for (std::size_t at = claim.find('`'); at != std::string::npos;
       at = claim.find('`', claim.find('`', at + 1) + 1)) {
    ++named;
  }
  // Together with the search for each context in the loop below, the equal count shows that the
  // page names these lines and no further ones.
  EXPECT_EQ(named, std::size(cases)) << "the page names other lines:\n" << claim;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    EXPECT_NE(claim.find("`" + std::string(c.context) + "`"), std::string::npos)
        << "not named in\n" << claim;
    // Guards the at() below, which throws for an unknown name; a renamed cause is reported here
    // instead.
    ASSERT_TRUE(causes.contains(std::string(c.cause)));
    const Printed printed = runCause(dir_, causes.at(std::string(c.cause)));
    // Turned into a pattern so that "failed with ⟨n⟩ errors" matches a line with real numbers;
    // plain contexts go the same way.
    const Pattern context = patternOf(c.context);
    const auto isContext = [&](const std::string& line) { return isWholeForm(context, line); };
    const auto inLog = std::find_if(printed.log.begin(), printed.log.end(), isContext);
    // This and the next assertion must stop the test, since the line behind the context is read
    // below: the context has to be in the log and must not be its last line.
    ASSERT_NE(inLog, printed.log.end()) << "not in the log";
    ASSERT_NE(inLog + 1, printed.log.end());
    // The log line that follows must stand on the console word for word. This works because
    // runCause has taken the level off one and "fendo: " off the other.
    EXPECT_NE(std::find(printed.console.begin(), printed.console.end(), *(inLog + 1)),
              printed.console.end())
        << "the message is not on the console: " << *(inLog + 1);
    EXPECT_EQ(std::find_if(printed.console.begin(), printed.console.end(), isContext),
              printed.console.end())
        << "on the console too";
  }
}

// A cause that the page names and no table holds would go unchecked.
TEST_F(Guide, EveryCauseOnTheMessagesPageIsRun) {
  std::set<std::string> run;
  for (const NamedGroup& group : kGroups) {
    // Only the names are collected and nothing is run, so this test is quick. insert gives false
    // for a name already present, in the same group or in another.
    for (const Cause& cause : group.causes())
      EXPECT_TRUE(run.insert(cause.name).second) << "two causes " << cause.name;
  }
  // Goes from the page to the tables. The first block of the cause is enough to show where the
  // name stands.
  for (const auto& [cause, blocks] : blocksByCause()) {
    EXPECT_TRUE(run.contains(cause))
        << blocks.front().where(kPage) << " names the cause " << cause << ", which no test runs";
  }
}

}  // namespace
}  // namespace fendo::guide
