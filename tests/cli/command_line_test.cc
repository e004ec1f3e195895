// The tool's command line in its own words: the parser's errors translated,
// the words no argument took, help without the parser's markings, and the
// table of every subcommand's options.
#include "cli/command_line.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/command.h"

namespace tolvan::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What a parse of `args` says is wrong, on a command line with a few typical
// options; empty when it parsed.
std::string ErrorFor(std::vector<std::string> args) {
  Arguments arguments("test", "tolvan test");
  int jobs = 0;
  bool all = false;
  bool flag = false;
  std::string log;
  std::string in;
  arguments.Positional("IN", &in, "").Required();
  arguments.Option("-j,--jobs", &jobs, "").ValueName("N").InRange(1, 1024);
  const Argument& all_option = arguments.Flag("--all", &all, "");
  arguments.Flag("--glob", &flag, "").Excludes(all_option);
  arguments.Flag("--report", &flag, "");
  arguments.Option("--log", &log, "").ValueName("FILE");
  const Arguments::Parsed parsed = arguments.Parse(args);
  EXPECT_NE(parsed.kind, Arguments::Parsed::Kind::kHelp);
  return parsed.message;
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
    Arguments arguments(info.summary, std::string("tolvan ") + info.name);
    info.make()->Configure(arguments);
    helps.push_back(arguments.Help());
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
  Arguments arguments("Convert one grade file", "tolvan convert",
                      /*with_help=*/false);
  std::string in;
  std::string out;
  int jobs = 0;
  Verbosity verbosity = Verbosity::kNormal;
  arguments.Positional("IN", &in, "The input").Required();
  arguments.Positional("OUT", &out, "The output");
  arguments.Option("-j,--jobs", &jobs, "Files at once")
      .ValueName("N")
      .InRange(1, 9);
  arguments.VerbosityFlags(&verbosity, "Say less", "Say more");
  arguments.Footer("Exit codes:\n  0  fine");
  EXPECT_EQ(arguments.Help(),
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
    Arguments arguments("", "tolvan test");
    Verbosity verbosity = Verbosity::kNormal;
    arguments.VerbosityFlags(&verbosity, "", "");
    EXPECT_EQ(arguments.Parse({word}).kind, Arguments::Parsed::Kind::kRun);
    EXPECT_EQ(verbosity, level);
  }
  Arguments arguments("", "tolvan test");
  Verbosity verbosity = Verbosity::kNormal;
  arguments.VerbosityFlags(&verbosity, "", "");
  const Arguments::Parsed both = arguments.Parse({"-v", "-q"});
  EXPECT_EQ(both.kind, Arguments::Parsed::Kind::kBad);
  EXPECT_EQ(both.message, "--quiet and --verbose cannot be given together");
}

TEST(ArgumentsTest, ParseTellsHelpWordsLeftOverAndTheGivenOnes) {
  Arguments arguments("test", "tolvan test");
  std::string in;
  std::vector<std::string> layers;
  const Argument& in_argument = arguments.Positional("IN", &in, "");
  const Argument& layer =
      arguments.Option("--layer", &layers, "").OneWordEach();
  EXPECT_EQ(arguments.Find("--layer"), &layer);
  EXPECT_EQ(arguments.Find("IN"), &in_argument);
  EXPECT_EQ(arguments.Find("--missing"), nullptr);
  EXPECT_EQ(arguments.Parse({"--layer", "G=7", "a.grd", "--layer", "I=8"}).kind,
            Arguments::Parsed::Kind::kRun);
  EXPECT_EQ(in, "a.grd");
  EXPECT_EQ(layers, (std::vector<std::string>{"G=7", "I=8"}));
  EXPECT_TRUE(layer.given());
  EXPECT_EQ(layer.name(), "--layer");
  EXPECT_EQ(in_argument.name(), "IN");

  Arguments again("test", "tolvan test");
  const Argument& unused = again.Positional("IN", &in, "");
  EXPECT_EQ(again.Parse({"--help"}).kind, Arguments::Parsed::Kind::kHelp);
  EXPECT_FALSE(unused.given());
  const Arguments::Parsed extra = again.Parse({"a", "b"});
  EXPECT_EQ(extra.kind, Arguments::Parsed::Kind::kBad);
  EXPECT_EQ(extra.message, "unexpected argument 'b'");
}

// What a declaration tells shell completion; the parse takes any value that
// Offers() lists or not, and NamesAFile() refuses only the empty name.
TEST(ArgumentsTest, NamesAFileAndOffersDescribeWhatCompletionOffers) {
  Arguments arguments("test", "tolvan test");
  std::vector<std::string> inputs;
  std::string folder;
  std::string any;
  std::string units;
  arguments.Positional("IN", &inputs, "").NamesAFile("dxf  rul");
  arguments.Option("--into", &folder, "").NamesAFile("/");
  arguments.Option("--any", &any, "").NamesAFile();
  arguments.Option("--units", &units, "").Offers({"mm", "in"});
  struct Case {
    const char* name;
    bool names_a_file;
    bool names_a_folder;
    std::vector<std::string> extensions;
    std::vector<std::string> offered;
  };
  const std::vector<OptionDescription> described = arguments.Describe();
  for (const Case& c : std::vector<Case>{
           {"IN", true, false, {"dxf", "rul"}, {}},
           {"--into", true, true, {}, {}},
           {"--any", true, false, {}, {}},
           {"--units", false, false, {}, {"mm", "in"}},
       }) {
    SCOPED_TRACE(c.name);
    const auto option = std::find_if(
        described.begin(), described.end(),
        [&](const OptionDescription& d) { return d.names.back() == c.name; });
    ASSERT_NE(option, described.end());
    EXPECT_EQ(option->names_a_file, c.names_a_file);
    EXPECT_EQ(option->names_a_folder, c.names_a_folder);
    EXPECT_EQ(option->extensions, c.extensions);
    EXPECT_EQ(option->offered, c.offered);
    EXPECT_TRUE(option->values.empty());
  }
  EXPECT_EQ(arguments.Parse({"a.txt", "--units", "7cm", "--into", "x"}).kind,
            Arguments::Parsed::Kind::kRun);
  EXPECT_EQ(units, "7cm");
  EXPECT_EQ(arguments.Parse({"a.dxf", "--into", ""}).message,
            "--into must not be an empty name");
}

// The table that shell completion is made from: every subcommand, each
// option's names, whether it takes a value and the values it takes.
TEST(DescribeSubcommandsTest, ListsEveryOptionAsDeclared) {
  const std::vector<SubcommandDescription> table = DescribeSubcommands();
  ASSERT_EQ(table.size(), Commands().size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].name, Commands()[i].name);
    EXPECT_EQ(table[i].summary, Commands()[i].summary);
  }
  const auto find = [&](const std::string& command,
                        const std::string& name) -> const OptionDescription* {
    for (const SubcommandDescription& subcommand : table) {
      if (subcommand.name != command) continue;
      for (const OptionDescription& option : subcommand.options) {
        for (const std::string& spelled : option.names) {
          if (spelled == name) return &option;
        }
      }
    }
    return nullptr;
  };
  struct Case {
    const char* command;
    const char* name;
    std::vector<std::string> names;
    bool positional;
    bool takes_value;
    const char* value_name;
    std::vector<std::string> values;
    bool names_a_file;
    bool repeatable;
  };
  for (const Case& c : std::vector<Case>{
           {"convert", "IN", {"IN"}, true, true, "IN", {}, true, false},
           {"convert",
            "-h",
            {"-h", "--help"},
            false,
            false,
            "",
            {},
            false,
            false},
           {"convert",
            "--quiet",
            {"-q", "--quiet"},
            false,
            false,
            "",
            {},
            false,
            false},
           {"check", "FILE", {"FILE"}, true, true, "FILE", {}, true, true},
           {"batch",
            "--jobs",
            {"-j", "--jobs"},
            false,
            true,
            "N",
            {},
            false,
            false},
           {"batch",
            "--glob",
            {"--glob"},
            false,
            true,
            "PATTERN",
            {},
            false,
            true},
           {"batch",
            "--export",
            {"--export"},
            false,
            true,
            "EXPORT",
            {"dxf"},
            false,
            false},
           {"batch", "--log", {"--log"}, false, true, "FILE", {}, true, false},
           {"export",
            "--flavour",
            {"--flavour"},
            false,
            true,
            "FLAVOUR",
            {"aama", "astm"},
            false,
            false},
           {"export",
            "--grading",
            {"--grading"},
            false,
            true,
            "GRADING",
            {"both", "nest", "rul"},
            false,
            false},
           {"export",
            "-o",
            {"-o", "--output"},
            false,
            true,
            "OUT.dxf",
            {},
            true,
            false},
           {"export", "IN", {"IN"}, true, true, "IN", {}, true, true},
           {"export",
            "--rules",
            {"--rules"},
            false,
            true,
            "RULES",
            {"every", "file"},
            false,
            false},
           {"export",
            "--style",
            {"--style"},
            false,
            true,
            "NAME",
            {},
            false,
            false},
           {"export", "--json", {"--json"}, false, false, "", {}, false, false},
           {"batch",
            "--style-per-folder",
            {"--style-per-folder"},
            false,
            false,
            "",
            {},
            false,
            false},
           {"export",
            "--no-date",
            {"--no-date"},
            false,
            false,
            "",
            {},
            false,
            false},
           {"import", "IN", {"IN"}, true, true, "IN", {}, true, true},
           {"render",
            "--extent",
            {"--extent"},
            false,
            true,
            "N",
            {},
            false,
            false},
       }) {
    SCOPED_TRACE(std::string(c.command) + " " + c.name);
    const OptionDescription* option = find(c.command, c.name);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->names, c.names);
    EXPECT_EQ(option->positional, c.positional);
    EXPECT_EQ(option->takes_value, c.takes_value);
    EXPECT_EQ(option->value_name, c.value_name);
    EXPECT_EQ(option->values, c.values);
    EXPECT_EQ(option->names_a_file, c.names_a_file);
    EXPECT_EQ(option->repeatable, c.repeatable);
    EXPECT_FALSE(option->help.empty());
  }
  // What completion offers for the subcommands' files and free values.
  struct Offer {
    const char* command;
    const char* name;
    bool names_a_folder;
    std::vector<std::string> extensions;
    std::vector<std::string> offered;
  };
  const std::vector<std::string> units = UsualFileUnits();
  for (const Offer& c : std::vector<Offer>{
           {"convert", "OUT", false, {"grd"}, {}},
           {"check", "FILE", false, {"grd"}, {}},
           {"inspect", "FILE", false, {"grd"}, {}},
           {"batch", "SRC", true, {}, {}},
           {"batch", "DEST", true, {}, {}},
           {"batch", "--log", false, {"jsonl", "csv"}, {}},
           {"batch", "--html", false, {"html"}, {}},
           {"html", "LOG", false, {"jsonl"}, {}},
           {"html", "-o", false, {"html"}, {}},
           {"render", "IN", false, {"grd"}, {}},
           {"render", "-o", false, {"svg", "png", "pdf"}, {}},
           {"render", "--units", false, {}, units},
           {"export", "IN", false, {"grd"}, {}},
           {"export", "-o", false, {"dxf"}, {}},
           {"export", "--units", false, {}, units},
           {"import", "IN", false, {"dxf", "rul"}, {}},
           {"import", "-o", false, {"grd"}, {}},
           {"import", "--units", false, {}, units},
           {"import", "--dxf-units", false, {}, {"mm", "cm", "in"}},
           {"import",
            "--align",
            false,
            {},
            {"none", "first", "bbox", "centroid"}},
       }) {
    SCOPED_TRACE(std::string(c.command) + " " + c.name);
    const OptionDescription* option = find(c.command, c.name);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(
        std::tie(option->names_a_folder, option->extensions, option->offered),
        std::tie(c.names_a_folder, c.extensions, c.offered));
  }
  // What the help lists, the table lists: every option name of each help.
  for (const SubcommandDescription& subcommand : table) {
    Arguments arguments(subcommand.summary, "tolvan " + subcommand.name);
    for (const CommandInfo& info : Commands()) {
      if (info.name == subcommand.name) info.make()->Configure(arguments);
    }
    const std::string help = arguments.Help();
    for (const OptionDescription& option : subcommand.options) {
      std::string entry = " ";
      for (const std::string& name : option.names) {
        entry += (entry.size() > 1 ? ", " : " ") + name;
      }
      if (option.takes_value && !option.positional) {
        entry += " " + option.value_name;
      }
      EXPECT_THAT(help, HasSubstr(entry)) << subcommand.name;
    }
  }
}

}  // namespace
}  // namespace tolvan::cli
