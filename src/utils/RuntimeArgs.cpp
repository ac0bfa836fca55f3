// Fendo's command line: option table, hand-written parser and help text.
#include "utils/RuntimeArgs.h"

#include <deque>

#include "utils/InternalError.h"
#include "utils/Show.h"
#include "utils/Text.h"
#include "utils/Utils.h"

namespace fendo::utils {

namespace {

// Turns the words of a command line into typed options, or into a text that says why they cannot
// be used. One static table drives it: getRuntimeOptions matches words against its rows and calls
// the matched row's yield function to build the option, and usageInfo lays out the same rows for
// the help text and for ambiguity messages. Parsing gathers problems instead of stopping at the
// first. processRuntimeArgs then turns any problem into a failure, while showHelpText and
// showVersion look only at the options that were recognised.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

/// A command-line argument as text: bytes that are no valid UTF-8 become U+FFFD.
std::string toText(std::string_view argument) {
  std::string out;
  out.reserve(argument.size());
  // The loop has no step of its own: decodeUtf8 moves `pos` past what it read. The text can
  // outgrow the reserved size, since U+FFFD takes three bytes where one bad byte stood.
  for (std::size_t pos = 0; pos < argument.size();) encodeUtf8(out, decodeUtf8(argument, pos));
  return out;
}

}  // namespace

LogLevel readLogLevelArg(std::string_view argument) {
  if (const auto level = parseLogLevel(argument)) return *level;
  throw InternalError("Invalid log level: '" + std::string(argument) +
                      "'\nRun with `--help` for usage info.");
}

// The argument is kept as written and turned into a level only here, so parsing a bad --log-level
// does not throw; the InternalError comes when the level is first asked for.
LogLevel OptLogLevel::level() const { return readLogLevelArg(argument); }

// Two arguments that parse to the same level are equal however they are spelled. If just one
// parses, the comparison of a filled with an empty optional gives false; if neither does, the raw
// texts decide.
bool OptLogLevel::operator==(const OptLogLevel& other) const {
  const auto mine = parseLogLevel(argument);
  const auto theirs = parseLogLevel(other.argument);
  if (mine || theirs) return mine == theirs;
  return argument == other.argument;
}

// std::visit needs a lambda for each alternative of FendoOption, all with one return type. That is
// why the first two name std::string: a bare literal would make them return const char*.
std::string showOption(const FendoOption& option) {
  return std::visit(
      Overloaded{
          [](const OptVersion&) -> std::string { return "OptVersion"; },
          [](const OptHelp&) -> std::string { return "OptHelp"; },
          [](const OptConfigFile& o) { return "OptConfigFile " + showText(o.path); },
          [](const OptDevMode& o) { return "OptDevMode " + show(o.on); },
          [](const OptCollateX& o) { return "OptCollateX " + showText(o.algorithm); },
          [](const OptDivIds& o) { return "OptDivIds " + show(o.ids); },
          [](const OptWitIds& o) { return "OptWitIds " + show(o.ids); },
          [](const OptModel& o) { return "OptModel " + showText(o.witId); },
          [](const OptMilestones& o) { return "OptMilestones " + show(o.tags); },
          [](const OptNormalise& o) { return "OptNormalise " + show(o.on); },
          [](const OptNormStats& o) { return "OptNormStats " + show(o.on); },
          [](const OptCorrect& o) { return "OptCorrect " + show(o.on); },
          [](const OptCollate& o) { return "OptCollate " + show(o.on); },
          [](const OptStandoff& o) { return "OptStandoff " + show(o.on); },
          [](const OptPairings& o) { return "OptPairings " + show(o.on); },
          [](const OptOutPath& o) { return "OptOutPath " + showText(o.path); },
          [](const OptLogPath& o) { return "OptLogPath " + showText(o.path); },
          [](const OptLogLevel& o) {
            // Parsed without throwing, so that an invalid level can still be shown, as its raw
            // text. A valid one is shown by its level name, which gives options that compare equal
            // the same text.
            const auto level = parseLogLevel(o.argument);
            return "OptLogLevel " +
                   (level ? std::string(logLevelName(*level)) : showText(o.argument));
          },
      },
      option);
}

// The first --config-file wins, unlike the options that applyRuntimeArgs applies, where a later
// one overrides an earlier one.
std::optional<std::string> findConfigFile(const std::vector<FendoOption>& options) {
  for (const FendoOption& option : options) {
    if (const auto* config = std::get_if<OptConfigFile>(&option)) return config->path;
  }
  return std::nullopt;
}

// Splits at each comma and neither trims nor drops empty items, so n commas give n + 1 items:
// "a,,b" becomes "a", "", "b", and an empty argument becomes a list of one empty string, not an
// empty list.
std::vector<std::string> fromCsl(std::string_view argument) {
  const std::string text = toText(argument);
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) {
      items.push_back(text.substr(start));
      return items;
    }
    items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

// Built once, on the first call, and never changed after. Callers may therefore keep pointers to
// its rows, as the parser's candidate lists and helpText do. The row order is also the order of
// the help text.
const std::vector<OptionDescriptor>& fendoOptions() {
  using A = std::string_view;
  static const std::vector<OptionDescriptor> table = [] {
    // The level names come from allLogLevels, so the help follows that list without an edit here.
    // The text is moved into the table's last row and must not be used after that.
    std::string levels = "Specify log level (";
    for (std::size_t i = 0; i < allLogLevels.size(); ++i) {
      if (i > 0) levels += ", ";
      levels += logLevelName(allLogLevels[i]);
    }
    levels += ")";
    // A row without an argument name is a switch: the parser refuses a value for it and calls
    // yield with an empty view. Since yield is a plain function pointer, the lambdas passed here
    // cannot capture anything.
    const auto sw = [](std::string name, FendoOption (*yield)(A), std::string help) {
      return OptionDescriptor{"", {std::move(name)}, std::nullopt, yield, std::move(help)};
    };
    // Unless refusesEmpty is set, an empty argument is accepted: "--wit=" yields a list holding
    // one empty identifier.
    const auto arg = [](std::string name, std::string argName, FendoOption (*yield)(A),
                        std::string help, bool refusesEmpty = false) {
      return OptionDescriptor{"", {std::move(name)}, std::move(argName), yield, std::move(help),
                              refusesEmpty};
    };
    // File paths are copied byte for byte, because a file name need not be valid UTF-8 and
    // replacing bytes would name another file. Identifiers, tags and the algorithm go through
    // toText, directly or by way of fromCsl.
    return std::vector<OptionDescriptor>{
        {"h", {"help"}, std::nullopt, [](A) -> FendoOption { return OptHelp{}; },
         "Print help text"},
        {"v", {"version"}, std::nullopt, [](A) -> FendoOption { return OptVersion{}; },
         "Print current version"},
        arg("config-file", "FILE",
            [](A a) -> FendoOption { return OptConfigFile{std::string(a)}; },
            "Specify config file"),
        sw("dev", [](A) -> FendoOption { return OptDevMode{true}; },
           "Run in development mode (admit warnings)"),
        sw("prod", [](A) -> FendoOption { return OptDevMode{false}; },
           "Run in production mode (fail on warnings; default)"),
        arg("collatex", "Algorithm", [](A a) -> FendoOption { return OptCollateX{toText(a)}; },
            "Use CollateX with specified algorithm"),
        arg("div", "divIds", [](A a) -> FendoOption { return OptDivIds{fromCsl(a)}; },
            "Process given divisions (by divId) only"),
        arg("wit", "witIds", [](A a) -> FendoOption { return OptWitIds{fromCsl(a)}; },
            "Process given witnesses only"),
        arg("model", "witId", [](A a) -> FendoOption { return OptModel{toText(a)}; },
            "Use the given witness as model"),
        arg("milestones", "tags", [](A a) -> FendoOption { return OptMilestones{fromCsl(a)}; },
            "Process given tags from witness files"),
        sw("norm", [](A) -> FendoOption { return OptNormalise{true}; }, "Do normalise (default)"),
        sw("no-norm", [](A) -> FendoOption { return OptNormalise{false}; }, "Do not normalise"),
        sw("stats", [](A) -> FendoOption { return OptNormStats{true}; },
           "Do create normalisation statistics"),
        sw("no-stats", [](A) -> FendoOption { return OptNormStats{false}; },
           "Do not create normalisation statistics"),
        sw("corr", [](A) -> FendoOption { return OptCorrect{true}; }, "Do apply correction"),
        sw("no-corr", [](A) -> FendoOption { return OptCorrect{false}; },
           "Do not apply correction"),
        sw("collat", [](A) -> FendoOption { return OptCollate{true}; }, "Do collate (default)"),
        sw("no-collat", [](A) -> FendoOption { return OptCollate{false}; },
           "Do not collate (calculate no variants)"),
        sw("standoff", [](A) -> FendoOption { return OptStandoff{true}; },
           "Do include standoff (default)"),
        sw("no-standoff", [](A) -> FendoOption { return OptStandoff{false}; },
           "Do not include standoff"),
        // Pairwise comparison is on by default, so the mark belongs here.
        sw("pairwise", [](A) -> FendoOption { return OptPairings{true}; },
           "Do compare witnesses pairwise (default)"),
        sw("no-pairwise", [](A) -> FendoOption { return OptPairings{false}; },
           "Do not compare witnesses pairwise"),
        // An empty path names no file: --out-path would fail only at the
        // division's end, after its log and statistics were written, and
        // --log-path at the division's first line.
        arg("out-path", "FILE", [](A a) -> FendoOption { return OptOutPath{std::string(a)}; },
            "Specify output path", true),
        arg("log-path", "FILE", [](A a) -> FendoOption { return OptLogPath{std::string(a)}; },
            "Specify log file", true),
        arg("log-level", "LogLevel",
            [](A a) -> FendoOption { return OptLogLevel{std::string(a)}; }, std::move(levels)),
    };
  }();
  return table;
}

// Works in two passes: first it collects all rows as text, then it measures the two name columns
// and pads them, as the widths are known only once every row exists. An option with the long name
// "model" and the argument name "witId" shows as "--model=witId".
std::string usageInfo(std::string_view heading, std::span<const OptionDescriptor* const> rows) {
  struct Row {
    std::string shortCol, longCol, help;
  };
  std::vector<Row> table;
  for (const OptionDescriptor* option : rows) {
    std::string shortCol;
    for (const char letter : option->shortNames) {
      if (!shortCol.empty()) shortCol += ", ";
      shortCol += '-';
      shortCol += letter;
      if (option->argName) shortCol += " " + *option->argName;
    }
    std::string longCol;
    for (const std::string& name : option->longNames) {
      if (!longCol.empty()) longCol += ", ";
      longCol += "--" + name;
      if (option->argName) longCol += "=" + *option->argName;
    }
    // One row per help line; a final line feed opens no further line.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < option->help.size();) {
      // Without a further line feed, find gives npos and min cuts it to the text's size. For "a\n"
      // the first line ends at 1, start becomes 2, which is the size, and the loop stops with one
      // line.
      const std::size_t end = std::min(option->help.find('\n', start), option->help.size());
      lines.push_back(option->help.substr(start, end - start));
      start = end + 1;
    }
    // An option without help text still needs one row, or its names would vanish from the table.
    if (lines.empty()) lines.emplace_back();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Only the first help line carries the names; the following ones get blank columns, so that
      // their text lines up under the first.
      table.push_back(i == 0 ? Row{shortCol, longCol, lines[i]} : Row{"", "", lines[i]});
    }
  }
  std::size_t shortWidth = 0;
  std::size_t longWidth = 0;
  for (const Row& row : table) {
    // Widths are counted in code points, not bytes, so that a name with multi-byte characters does
    // not shift the help column.
    shortWidth = std::max(shortWidth, codePointCount(row.shortCol));
    longWidth = std::max(longWidth, codePointCount(row.longCol));
  }
  // An empty heading still writes its line feed, which leaves a blank line above the rows.
  std::string out(heading);
  out += '\n';
  for (const Row& row : table) {
    out += "  ";
    out += row.shortCol;
    // The subtraction cannot wrap below zero, since shortWidth is the maximum over these same
    // rows.
    out.append(shortWidth - codePointCount(row.shortCol), ' ');
    out += "  ";
    out += row.longCol;
    out.append(longWidth - codePointCount(row.longCol), ' ');
    out += "  ";
    out += row.help;
    out += '\n';
  }
  return out;
}

// Takes one word at a time from the front of `rest` and sorts it: "--" ends the options, "--name"
// and "-x" are looked up in the table, and anything else, a lone "-" included, is a non-option.
// Errors are recorded and parsing goes on, so one run reports them all.
ParsedArgs getRuntimeOptions(std::span<const std::string> args) {
  const std::vector<OptionDescriptor>& table = fendoOptions();
  ParsedArgs result;
  std::vector<std::string> unrecognized;
  // What is left of a group of short options goes back to the front.
  std::deque<std::string> rest(args.begin(), args.end());
  // Serves both the main loop and options whose argument is the next word. Such a word is taken
  // whatever it looks like: in "--model --help", "--help" becomes the witness and no help is asked
  // for.
  const auto takeNext = [&]() -> std::optional<std::string> {
    if (rest.empty()) return std::nullopt;
    std::string next = std::move(rest.front());
    rest.pop_front();
    return next;
  };
  const auto ambiguity = [](const std::string& optStr,
                            const std::vector<const OptionDescriptor*>& candidates) {
    return usageInfo("option `" + optStr + "' is ambiguous; could be one of:", candidates);
  };
  const auto takeArgument = [&result](const OptionDescriptor& option, const std::string& optStr,
                                      std::string_view argument) {
    if (argument.empty() && option.refusesEmpty) {
      result.errors.push_back("option `" + optStr + "' requires a non-empty argument " +
                              *option.argName + "\n");
    } else {
      result.options.push_back(option.yield(argument));
    }
  };

  while (auto next = takeNext()) {
    // The word has been moved out of `rest`, so views into it stay valid while `rest` changes.
    const std::string& arg = *next;
    if (arg == "--") {
      for (std::string& other : rest) result.nonOptions.push_back(toText(other));
      break;
    }
    if (arg.size() > 2 && arg.starts_with("--")) {
      const std::string_view body = std::string_view(arg).substr(2);
      // Only the first "=" splits, so a value may contain more of them. A missing "=" leaves the
      // value empty as an optional, which differs from "--model=", whose value is present but has
      // no characters.
      const std::size_t eq = body.find('=');
      const std::string_view name = body.substr(0, eq);
      const std::optional<std::string_view> value =
          eq == std::string_view::npos ? std::nullopt : std::optional(body.substr(eq + 1));
      const std::string optStr = "--" + toText(name);
      // A full name wins over longer names that begin with it.
      std::vector<const OptionDescriptor*> candidates;
      // The second pass accepts any beginning of a name, but runs only if no full name matched.
      // "--collat" thus means itself although "collatex" begins with it too, while "--coll" fits
      // both and is reported as ambiguous.
      for (const bool exact : {true, false}) {
        for (const OptionDescriptor& option : table) {
          for (const std::string& longName : option.longNames) {
            if (exact ? longName == name : longName.starts_with(name)) {
              candidates.push_back(&option);
              // Leaves the loop over this option's names, so that an option with several fitting
              // names counts as one candidate and does not seem ambiguous with itself.
              break;
            }
          }
        }
        if (!candidates.empty()) break;
      }
      if (candidates.empty()) {
        unrecognized.push_back(toText(arg));
      } else if (candidates.size() > 1) {
        result.errors.push_back(ambiguity(optStr, candidates));
      } else if (const OptionDescriptor& option = *candidates.front(); !option.argName) {
        if (value) {
          result.errors.push_back("option `" + optStr + "' doesn't allow an argument\n");
        } else {
          result.options.push_back(option.yield({}));
        }
      } else if (value) {
        takeArgument(option, optStr, *value);
      } else if (auto argument = takeNext()) {
        takeArgument(option, optStr, *argument);
      } else {
        result.errors.push_back("option `" + optStr + "' requires an argument " +
                                *option.argName + "\n");
      }
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::size_t end = 1;
      // Moves `end` past the whole character, so a multi-byte letter is looked up and reported as
      // one and not byte by byte.
      const char32_t letter = decodeUtf8(arg, end);
      const std::string optStr = "-" + fromCodePoint(letter);
      std::vector<const OptionDescriptor*> candidates;
      for (const OptionDescriptor& option : table) {
        for (const char name : option.shortNames) {
          if (static_cast<unsigned char>(name) == letter) {
            candidates.push_back(&option);
            break;
          }
        }
      }
      // The rest of a group becomes a word of its own: "-hv" is read as "-h", and "-v" goes back
      // to the front of `rest` for the next round. An unknown letter does not stop this, so "-xh"
      // reports "-x" and still yields help.
      std::string remainder = end < arg.size() ? "-" + arg.substr(end) : std::string();
      if (candidates.empty()) {
        unrecognized.push_back(optStr);
      } else if (candidates.size() > 1) {
        result.errors.push_back(ambiguity(optStr, candidates));
      } else if (const OptionDescriptor& option = *candidates.front(); !option.argName) {
        result.options.push_back(option.yield({}));
      } else if (!remainder.empty()) {
        // "-fVALUE": the rest of the word is the argument.
        takeArgument(option, optStr, std::string_view(arg).substr(end));
        // The rest of the word was used up as the argument; left in place, it would be pushed back
        // and read again as options.
        remainder.clear();
      } else if (auto argument = takeNext()) {
        takeArgument(option, optStr, *argument);
      } else {
        result.errors.push_back("option `" + optStr + "' requires an argument " +
                                *option.argName + "\n");
      }
      if (!remainder.empty()) rest.push_front(std::move(remainder));
      continue;
    }
    result.nonOptions.push_back(toText(arg));
  }
  // Added after the loop, so unknown options are listed behind all other errors, wherever they
  // stood on the command line.
  for (const std::string& option : unrecognized) {
    result.errors.push_back("unrecognized option `" + option + "'\n");
  }
  return result;
}

// All or nothing: a single non-option word or error discards the recognised options and gives a
// failure that lists every problem.
Result<std::vector<FendoOption>> processRuntimeArgs(std::span<const std::string> args) {
  using R = Result<std::vector<FendoOption>>;
  ParsedArgs parsed = getRuntimeOptions(args);
  if (parsed.nonOptions.empty() && parsed.errors.empty()) {
    return R::success(std::move(parsed.options));
  }
  std::string text = "Runtime args could not be processed completely:\n";
  if (!parsed.nonOptions.empty()) {
    text += "unrecognized non-option args:\n";
    for (const std::string& arg : parsed.nonOptions) text += arg + "\n";
  }
  if (!parsed.errors.empty()) {
    text += "errors:\n";
    // The parser's messages already end in a line feed, so the one added here leaves a blank line
    // after each.
    for (const std::string& error : parsed.errors) text += error + "\n";
  }
  return R::failure(std::move(text));
}

namespace {

// Ignores the errors and non-options of the parse, so "--help" is found even on a command line
// that processRuntimeArgs refuses. It must still be parsed as an option: after "--" it does not
// count.
template <class Alternative>
bool asksFor(std::span<const std::string> args) {
  for (const FendoOption& option : getRuntimeOptions(args).options) {
    if (std::holds_alternative<Alternative>(option)) return true;
  }
  return false;
}

}  // namespace

bool showHelpText(std::span<const std::string> args) { return asksFor<OptHelp>(args); }
bool showVersion(std::span<const std::string> args) { return asksFor<OptVersion>(args); }

// Composed on the first call and kept; each later call returns the same string.
const std::string& helpText() {
  static const std::string text = [] {
    std::string out;
    for (const std::string& line : fendoPreamble()) out += line + "\n";
    std::vector<const OptionDescriptor*> rows;
    for (const OptionDescriptor& option : fendoOptions()) rows.push_back(&option);
    return out + usageInfo("", rows);
  }();
  return text;
}

}  // namespace fendo::utils
