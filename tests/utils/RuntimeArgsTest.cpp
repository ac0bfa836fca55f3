// Tests of the option table, the option parser and its error texts, and help.
#include "utils/RuntimeArgs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "utils/InternalError.h"

namespace fendo::utils {

namespace {

using Args = std::vector<std::string>;
using Options = std::vector<FendoOption>;

// An option compares first by its kind and then by what it carries, so the same "x" or "p" under
// two kinds is never equal. Lists compare item by item, in order and with their length; text
// compares with its case.
TEST(RuntimeArgsTest, OptionsCompareByAlternativeThenField) {
  EXPECT_NE(FendoOption(OptDevMode{true}), FendoOption(OptDevMode{false}));
  EXPECT_NE(FendoOption(OptCollateX{"x"}), FendoOption(OptModel{"x"}));
  EXPECT_NE(FendoOption(OptConfigFile{"p"}), FendoOption(OptOutPath{"p"}));
  EXPECT_NE(FendoOption(OptOutPath{"p"}), FendoOption(OptLogPath{"p"}));
  EXPECT_EQ(FendoOption(OptHelp{}), FendoOption(OptHelp{}));
  EXPECT_NE(FendoOption(OptDivIds{{"a", "b"}}), FendoOption(OptDivIds{{"b", "a"}}));
  EXPECT_NE(FendoOption(OptDivIds{{"a"}}), FendoOption(OptDivIds{{"a", "b"}}));
  EXPECT_EQ(FendoOption(OptDivIds{{}}), FendoOption(OptDivIds{{}}));
  EXPECT_NE(FendoOption(OptModel{"W1"}), FendoOption(OptModel{"w1"}));
  // A log level can be given as a value or as text still to be read. The two forms are equal when
  // the text reads as that level, here after its blanks and parentheses are set aside.
  EXPECT_EQ(FendoOption(OptLogLevel{LogLevel::Info}), FendoOption(OptLogLevel{" (Info) "}));
  EXPECT_NE(FendoOption(OptLogLevel{LogLevel::Info}), FendoOption(OptLogLevel{LogLevel::Full}));
  EXPECT_EQ(showOption(OptDivIds{{"a", "b"}}), "OptDivIds [\"a\",\"b\"]");
  EXPECT_EQ(showOption(OptDevMode{false}), "OptDevMode False");
}

// The search passes over options of other kinds and stops at the first config file, so "b.yaml"
// has no effect. An empty path is still an answer and must stay distinct from nullopt, which means
// that no such option was given.
TEST(RuntimeArgsTest, FindConfigFileTakesTheFirst) {
  EXPECT_EQ(findConfigFile({}), std::nullopt);
  EXPECT_EQ(findConfigFile({OptDevMode{true}}), std::nullopt);
  EXPECT_EQ(findConfigFile({OptDevMode{true}, OptConfigFile{"a.yaml"}, OptConfigFile{"b.yaml"}}),
            "a.yaml");
  EXPECT_EQ(findConfigFile({OptConfigFile{""}}), "");
}

// An argument with n commas gives n + 1 items, so even the empty argument gives one empty item.
// Nothing is trimmed, dropped or merged: "a , b" keeps its blanks and "a,a" keeps both items.
TEST(RuntimeArgsTest, FromCslSplitsAtEveryComma) {
  struct Case {
    std::string argument;
    std::vector<std::string> items;
  };
  // In the last case the bytes ED A0 80 are malformed UTF-8, and each of the three turns into its
  // own U+FFFD.
  const Case cases[] = {
      {"", {""}},
      {"abc", {"abc"}},
      {",", {"", ""}},
      {",,", {"", "", ""}},
      {",a", {"", "a"}},
      {"a,", {"a", ""}},
      {"a,,b", {"a", "", "b"}},
      {"a , b", {"a ", " b"}},
      {"a,a", {"a", "a"}},
      {"\xC3\xA4,\xEF\xBC\x8C", {"\xC3\xA4", "\xEF\xBC\x8C"}},  // the full-width comma is no separator
      {"a\xED\xA0\x80", {"a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},  // bytes of a lone surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(fromCsl(c.argument), c.items);
  }
}

// Blanks and paired parentheses around a level name are ignored at any depth, but the name itself
// must match in full and in case. A parenthesis without its partner makes the argument invalid.
TEST(RuntimeArgsTest, ReadsLogLevelArgumentsOrFailsWithUsageHint) {
  EXPECT_EQ(readLogLevelArg("Info"), LogLevel::Info);
  EXPECT_EQ(readLogLevelArg(" Info "), LogLevel::Info);
  EXPECT_EQ(readLogLevelArg("(Info)"), LogLevel::Info);
  EXPECT_EQ(readLogLevelArg("( ( Info ) )"), LogLevel::Info);
  for (const std::string bad : {"info", "INFO", "Information", "", " info ", "(Info", "Info)"}) {
    SCOPED_TRACE(bad);
    try {
      (void)readLogLevelArg(bad);
      // Reached only if the call returns; without this line a bad argument that was accepted would
      // pass the test unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const InternalError& error) {
      // The message quotes the argument as it was given, so " info " keeps its blanks between the
      // quotes.
      EXPECT_EQ(std::string(error.what()),
                "Invalid log level: '" + bad + "'\nRun with `--help` for usage info.");
    }
  }
}

// Options come back in command-line order and none replaces another: "--dev" followed by "--prod"
// yields both, and it is left to the caller to decide which one counts.
TEST(RuntimeArgsTest, ParsesArgumentVectors) {
  struct Case {
    Args args;
    Options options;
  };
  // A long name may be shortened to any prefix that fits one option, and a full name wins over
  // longer ones: "--collat" is exact, while "--collate" can only mean "--collatex" and so takes
  // "x". A value starts after the first equals sign, giving "a=b", or is the next word even if
  // that looks like an option, as in "--model --dev". Only list options split at commas. After
  // "-h", the rest of "-h-dev" is read as "--dev". The level "Loud" is accepted here, since
  // parsing does not check level names.
  const Case cases[] = {
      {{}, {}},
      {{"--dev", "--prod"}, {OptDevMode{true}, OptDevMode{false}}},
      {{"--collat"}, {OptCollate{true}}},
      {{"--collate", "x"}, {OptCollateX{"x"}}},
      {{"--config-file="}, {OptConfigFile{""}}},
      {{"--config-file=a=b"}, {OptConfigFile{"a=b"}}},
      {{"--model", "--dev"}, {OptModel{"--dev"}}},
      {{"--div", "a,,b"}, {OptDivIds{{"a", "", "b"}}}},
      {{"--model", "a,b"}, {OptModel{"a,b"}}},
      {{"--milestones="}, {OptMilestones{{""}}}},
      {{"-hv"}, {OptHelp{}, OptVersion{}}},
      {{"-h-dev"}, {OptHelp{}, OptDevMode{true}}},
      {{"-h-"}, {OptHelp{}}},
      {{"--log-level", "Loud"}, {OptLogLevel{"Loud"}}},
      {{"--log-level=Full"}, {OptLogLevel{LogLevel::Full}}},
      {{"--no-n", "--no-stat", "--no-cor", "--no-coll", "--stan", "--pa", "--no-p"},
       {OptNormalise{false}, OptNormStats{false}, OptCorrect{false}, OptCollate{false},
        OptStandoff{true}, OptPairings{true}, OptPairings{false}}},
      {{"--ou", "o.xml", "--log-p", "l.log", "--w", "A", "--mi", "pb,lb"},
       {OptOutPath{"o.xml"}, OptLogPath{"l.log"}, OptWitIds{{"A"}}, OptMilestones{{"pb", "lb"}}}},
      {{"--h", "--vers"}, {OptHelp{}, OptVersion{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result<Options> result = processRuntimeArgs(c.args);
    // Stops at a failed result and prints its error, so that the value is read only where there is
    // one.
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), c.options);
  }
}

// One problem is enough to fail the whole call, and the text then lists them all: first the words
// that are no options, then errors of known or ambiguous options in command-line order, and last
// the unrecognised options, wherever they stood. A section with nothing to report is left out with
// its heading.
TEST(RuntimeArgsTest, ReportsEveryProblemInFixedOrder) {
  const std::string header = "Runtime args could not be processed completely:\n";
  struct Case {
    Args args;
    std::string failure;
  };
  // In "-xh" only "x" is reported, because the valid "h" after it is no problem. A single "-" and
  // an empty word both count as non-option words, the empty one showing as an empty line.
  // Candidates for an ambiguous name are listed in columns as wide as the widest of them, so the
  // padding differs from case to case.
  const Case cases[] = {
      {{"--foo", "bar", "--log-level"},
       header + "unrecognized non-option args:\nbar\nerrors:\n"
                "option `--log-level' requires an argument LogLevel\n\n"
                "unrecognized option `--foo'\n\n"},
      {{"stray"}, header + "unrecognized non-option args:\nstray\n"},
      {{"--config-file"}, header + "errors:\noption `--config-file' requires an argument FILE\n\n"},
      {{"--dev=yes"}, header + "errors:\noption `--dev' doesn't allow an argument\n\n"},
      {{"--help=x"}, header + "errors:\noption `--help' doesn't allow an argument\n\n"},
      {{"--foo=bar"}, header + "errors:\nunrecognized option `--foo=bar'\n\n"},
      {{"-xh"}, header + "errors:\nunrecognized option `-x'\n\n"},
      // An empty output or log path names no file; it is refused with the
      // other errors, in command-line order, before anything is written.
      {{"--zz", "--out-path=", "--log-p", ""},
       header + "errors:\noption `--out-path' requires a non-empty argument FILE\n\n"
                "option `--log-p' requires a non-empty argument FILE\n\n"
                "unrecognized option `--zz'\n\n"},
      {{"--", "--dev"}, header + "unrecognized non-option args:\n--dev\n"},
      // What follows "-h" is examined as "--", which ends the options.
      {{"-h-", "--dev"}, header + "unrecognized non-option args:\n--dev\n"},
      {{"-", ""}, header + "unrecognized non-option args:\n-\n\n"},
      {{"--col"},
       header + "errors:\noption `--col' is ambiguous; could be one of:\n"
                "    --collatex=Algorithm  Use CollateX with specified algorithm\n"
                "    --collat              Do collate (default)\n\n"},
      {{"--no-c"},
       header + "errors:\noption `--no-c' is ambiguous; could be one of:\n"
                "    --no-corr    Do not apply correction\n"
                "    --no-collat  Do not collate (calculate no variants)\n\n"},
      {{"--co", "--s"},
       header + "errors:\noption `--co' is ambiguous; could be one of:\n"
                "    --config-file=FILE    Specify config file\n"
                "    --collatex=Algorithm  Use CollateX with specified algorithm\n"
                "    --corr                Do apply correction\n"
                "    --collat              Do collate (default)\n\n"
                "option `--s' is ambiguous; could be one of:\n"
                "    --stats     Do create normalisation statistics\n"
                "    --standoff  Do include standoff (default)\n\n"},
      // Ambiguities come before unrecognised options that stand earlier.
      {{"-q", "--p"},
       header + "errors:\noption `--p' is ambiguous; could be one of:\n"
                "    --prod      Run in production mode (fail on warnings; default)\n"
                "    --pairwise  Do compare witnesses pairwise (default)\n\n"
                "unrecognized option `-q'\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result<Options> result = processRuntimeArgs(c.args);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.failure);
  }
}

// Counts how many options each prefix fits, which changes when an option is added to the table or
// renamed.
TEST(RuntimeArgsTest, AmbiguityCountsMatchTheTable) {
  struct Case {
    std::string arg;
    std::size_t lines;
  };
  // In "--=" the name before the equals sign is empty and so is a prefix of every long name, which
  // makes its 25 the number of options in the table.
  const Case cases[] = {{"--co", 4}, {"--no", 7}, {"--s", 2}, {"--l", 2}, {"--d", 2},
                        {"--p", 2},  {"--m", 2},  {"--=", 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const ParsedArgs parsed = getRuntimeOptions(Args{c.arg});
    ASSERT_EQ(parsed.errors.size(), 1u);
    const std::string& error = parsed.errors.front();
    // The error is one heading line and one line for each candidate, each with its line end:
    // "--co" fits 4 options and so has 5.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), static_cast<long>(c.lines + 1));
  }
  // A value after the equals sign changes nothing: the message names only "--", and its candidates
  // start with help, which also shows its short form.
  const ParsedArgs all = getRuntimeOptions(Args{"--=x"});
  EXPECT_TRUE(all.errors.front().starts_with("option `--' is ambiguous; could be one of:\n"
                                             "  -h  --help                Print help text\n"));
}

// Both questions look at the options that could be parsed and pass over errors elsewhere, so help
// is still found beside "--bogus" and "stray". The option itself must be well formed, though:
// "--help=yes" is refused for its value, and "--help" after "--" is a plain word.
TEST(RuntimeArgsTest, HelpAndVersionQuestionsIgnoreParseErrors) {
  struct Case {
    Args args;
    bool help;
    bool version;
  };
  const Case cases[] = {
      {{}, false, false},
      {{"-h"}, true, false},
      {{"--help"}, true, false},
      {{"--h"}, true, false},
      {{"--hel"}, true, false},
      {{"-v"}, false, true},
      {{"--vers"}, false, true},
      {{"help"}, false, false},
      {{"--", "--help"}, false, false},
      {{"--HELP"}, false, false},
      {{"--help=yes"}, false, false},
      {{"--version", "--help"}, true, true},
      {{"-vh"}, true, true},
      {{"--help", "--bogus", "stray"}, true, false},
      {{"--version", "--log-level", "Loud"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(showHelpText(c.args), c.help);
    EXPECT_EQ(showVersion(c.args), c.version);
  }
}

TEST(RuntimeArgsTest, HelpTextMatchesGolden) {
  // Read as binary, so that line ends are compared byte for byte.
  std::ifstream file(std::string(FENDO_TEST_DATA) + "/cli/help.txt", std::ios::binary);
  ASSERT_TRUE(file) << "missing golden help text";
  std::stringstream golden;
  golden << file.rdbuf();
  // A change to any option's name, argument or description changes this text, and the golden file
  // must change with it.
  EXPECT_EQ(helpText(), golden.str());
  EXPECT_EQ(std::count(helpText().begin(), helpText().end(), '\n'), 31);
}

// Each short and long name repeats the argument name. Further description lines are indented to
// the description column, here 2 + 10 + 2 + 19 + 2 = 35 places, and the final line end of a
// description adds no row. An option with no names and no description still gets a row of blanks.
TEST(RuntimeArgsTest, UsageRowsFollowHelpLines) {
  const OptionDescriptor multi{"ab", {"alpha", "beta"}, "X", nullptr, "first\nsecond\n"};
  const OptionDescriptor bare{"", {}, std::nullopt, nullptr, ""};
  const OptionDescriptor* rows[] = {&multi, &bare};
  EXPECT_EQ(usageInfo("H", rows),
            "H\n"
            "  -a X, -b X  --alpha=X, --beta=X  first\n"
            "                                   second\n"
            "                                   \n");
}

}  // namespace
}  // namespace fendo::utils
