// The tool's command line in its own words: CLI11's errors translated, the
// words no argument took, and help without the parser's markings.
#include "cli/command_line.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/command.h"

namespace tolvan::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The error CLI11 throws for `args` on an app with a few typical options.
std::string ErrorFor(std::vector<std::string> args) {
  CLI::App app("test", "tolvan test");
  int jobs = 0;
  bool all = false;
  bool flag = false;
  std::string log;
  std::string in;
  app.add_option("IN", in)->required();
  app.add_option("-j,--jobs", jobs)->type_name("N")->check(CLI::Range(1, 1024));
  CLI::Option* all_option = app.add_flag("--all", all);
  app.add_flag("--glob", flag)->excludes(all_option);
  app.add_flag("--report", flag);
  app.add_option("--log", log)->type_name("FILE");
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return ParseErrorMessage(e);
  }
  return "";
}

TEST(ParseErrorMessageTest, SaysWhatIsWrongInTheToolsWords) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  for (const Case& c : {
           Case{{"--jobs", "abc", "in"},
                "--jobs must be a whole number from 1 to 1024, not 'abc'"},
           Case{{"-j", "0", "in"},
                "--jobs must be a whole number from 1 to 1024, not '0'"},
           Case{{"--jobs", "1.5", "in"},
                "--jobs must be a whole number from 1 to 1024, not '1.5'"},
           Case{{"--all", "--glob", "in"},
                "--all and --glob cannot be given together"},
           Case{{"in", "--log"}, "--log needs a value"},
           Case{{"--report=x", "in"}, "--report does not take 'x'"},
           Case{{}, "IN is required"},
       }) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorFor(c.args), c.message);
  }
}

TEST(ExtraArgumentMessageTest, TellsOptionsFromArguments) {
  EXPECT_EQ(ExtraArgumentMessage("--bogus"), "unknown option '--bogus'");
  EXPECT_EQ(ExtraArgumentMessage("-x"), "unknown option '-x'");
  EXPECT_EQ(ExtraArgumentMessage("--version"),
            "unknown option '--version'; 'tolvan --version' shows the "
            "versions");
  EXPECT_EQ(ExtraArgumentMessage("c.grd"), "unexpected argument 'c.grd'");
  EXPECT_EQ(ExtraArgumentMessage("-"), "unexpected argument '-'");
  EXPECT_EQ(ExtraArgumentMessage("a\x1b"), "unexpected argument 'a\\x1b'");
}

// Every subcommand's help, as `tolvan help SUBCOMMAND` prints it.
std::vector<std::string> EveryHelp() {
  std::vector<std::string> helps = {ToolHelp()};
  for (const CommandInfo& info : Commands()) {
    CLI::App app(info.summary, std::string("tolvan ") + info.name);
    app.set_help_flag("-h,--help", "Show this help and exit");
    info.make()->Configure(app);
    helps.push_back(SubcommandHelp(app));
  }
  return helps;
}

TEST(HelpTest, HasNoParserArtefactsAndFitsTheTerminal) {
  for (const std::string& help : EveryHelp()) {
    SCOPED_TRACE(help.substr(0, help.find('\n')));
    for (const char* artefact :
         {"TEXT", "REQUIRED", "Excludes", ":INT", " INT ", " INT\n", "in [",
          "POSITIONALS", "OPTIONS:", "SUBCOMMANDS", "Positionals",
          "Needs:", "UINT", "Print this help message"}) {
      EXPECT_THAT(help, Not(HasSubstr(artefact))) << artefact;
    }
    EXPECT_THAT(help, HasSubstr("Usage: tolvan"));
    EXPECT_THAT(help, HasSubstr("Exit codes:"));
    std::size_t start = 0;
    while (start < help.size()) {
      const std::size_t end = help.find('\n', start);
      EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
      start = end + 1;
    }
  }
}

TEST(HelpTest, ShowsArgumentsOptionsAndValueNames) {
  CLI::App app("Convert one grade file", "tolvan convert");
  app.set_help_flag();
  std::string in;
  std::string out;
  std::vector<std::string> files;
  int jobs = 0;
  Verbosity verbosity = Verbosity::kNormal;
  app.add_option("IN", in, "The input")->required();
  app.add_option("OUT", out, "The output");
  app.add_option("-j,--jobs", jobs, "Files at once")
      ->type_name("N")
      ->check(CLI::Range(1, 9));
  AddVerbosityFlags(app, &verbosity, "Say less", "Say more");
  app.footer("Exit codes:\n  0  fine");
  EXPECT_EQ(SubcommandHelp(app),
            "Usage: tolvan convert [OPTIONS] IN [OUT]\n"
            "\n"
            "Convert one grade file\n"
            "\n"
            "Arguments:\n"
            "  IN                    The input\n"
            "  OUT                   The output\n"
            "\n"
            "Options:\n"
            "  -j, --jobs N          Files at once\n"
            "  -q, --quiet           Say less\n"
            "  -v, --verbose         Say more\n"
            "\n"
            "Exit codes:\n"
            "  0  fine\n");
}

TEST(VerbosityFlagsTest, SetTheLevelAndExcludeEachOther) {
  for (const auto& [word, level] :
       {std::pair{"-q", Verbosity::kQuiet},
        std::pair{"--verbose", Verbosity::kVerbose}}) {
    CLI::App app;
    Verbosity verbosity = Verbosity::kNormal;
    AddVerbosityFlags(app, &verbosity, "", "");
    std::vector<std::string> args = {word};
    app.parse(args);
    EXPECT_EQ(verbosity, level);
  }
  CLI::App app;
  Verbosity verbosity = Verbosity::kNormal;
  AddVerbosityFlags(app, &verbosity, "", "");
  std::vector<std::string> both = {"-v", "-q"};
  EXPECT_THROW(app.parse(both), CLI::ExcludesError);
}

}  // namespace
}  // namespace tolvan::cli
