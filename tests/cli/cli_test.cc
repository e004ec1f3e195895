// The command-line tool, run as a user runs it: the built executable with
// arguments, its exit code, standard output and standard error, and the
// files it leaves behind. POSIX only (the tool is run through /bin/sh).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files/file_walk.h"
#include "support/test_support.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::FixturePath;
using testing_support::kOldOutput;
using testing_support::LeftUntouched;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string E2e(const std::string& name) { return FixturePath("e2e/" + name); }

// Every regular file under `root`, by relative path, with its bytes.
std::map<std::string, std::string> TreeContents(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      tree[entry.path().lexically_relative(root).generic_string()] =
          ReadFileBytes(entry.path().string());
    }
  }
  return tree;
}

// Each test gets a working folder (the tool's current directory) and, beside
// it, a folder for the captured output streams.
class CliTest : public ::testing::Test {
 protected:
  CliTest() {
    fs::create_directories(work_);
    fs::create_directories(io_);
  }

  // Runs the tool with `args`, standard input from `input` (a file of the
  // working folder; /dev/null when empty) and `redirect_out` (a shell
  // redirection of standard output, default: a capture file).
  ToolRun Run(const std::vector<std::string>& args,
              const std::string& input = "",
              const std::string& redirect_out = "") const {
    std::string command = "cd " + ShellQuote(work_.string()) + " && exec " +
                          ShellQuote(TOLVAN_TOOL_PATH);
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    const std::string out = (io_ / "stdout").string();
    const std::string err = (io_ / "stderr").string();
    command += " <" + (input.empty() ? "/dev/null" : ShellQuote(input));
    command += redirect_out.empty() ? " >" + ShellQuote(out) : redirect_out;
    command += " 2>" + ShellQuote(err);
    WriteFileBytes(out, "");
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFileBytes(out);
    run.err = ReadFileBytes(err);
    return run;
  }

  // Copies fixture `name` into the working folder as `as` (default: same).
  std::string Copy(const std::string& name, std::string as = "") const {
    if (as.empty()) as = name;
    const fs::path to = work_ / as;
    fs::create_directories(to.parent_path());
    fs::copy_file(E2e(name), to, fs::copy_options::overwrite_existing);
    return as;
  }
  std::string Work(const std::string& name) const {
    return (work_ / name).string();
  }

  // Runs the tool with `args` in the working folder on a terminal of
  // `columns` columns, with TERM and NO_COLOR as given (null: unset), and
  // gives what the terminal showed (standard output and error together).
  ToolRun RunInTerminal(const std::vector<std::string>& args, const char* term,
                        const char* no_colour,
                        unsigned short columns = 80) const {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
      if (chdir(work_.c_str()) != 0) _exit(127);
      if (term != nullptr) {
        setenv("TERM", term, 1);
      } else {
        unsetenv("TERM");
      }
      if (no_colour != nullptr) {
        setenv("NO_COLOR", no_colour, 1);
      } else {
        unsetenv("NO_COLOR");
      }
      unsetenv("COLUMNS");
      std::vector<char*> argv = {const_cast<char*>(TOLVAN_TOOL_PATH)};
      for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
      }
      argv.push_back(nullptr);
      execv(TOLVAN_TOOL_PATH, argv.data());
      _exit(127);
    }
    ToolRun run;
    if (child < 0) return run;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
      run.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  TempDir dir_;
  const fs::path work_ = dir_.path() / "work";
  const fs::path io_ = dir_.path() / "io";
};

// --- Help, version, usage errors -------------------------------------------

TEST_F(CliTest, HelpListsEverySubcommandAndTheExitCodes) {
  const ToolRun run = Run({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  for (const char* name : {"convert", "check", "batch", "inspect"}) {
    EXPECT_THAT(run.out, HasSubstr(name));
  }
  EXPECT_THAT(run.out, HasSubstr("Exit codes"));
}

TEST_F(CliTest, EverySubcommandHasItsOwnHelp) {
  for (const char* name : {"convert", "check", "batch", "inspect"}) {
    SCOPED_TRACE(name);
    const ToolRun run = Run({name, "--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_THAT(run.out, HasSubstr(std::string("tolvan ") + name));
    EXPECT_THAT(run.out, HasSubstr("Exit codes"));
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(CliTest, VersionNamesTheToolAndBothEditions) {
  const ToolRun run = Run({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.out, HasSubstr("tolvan 1.0.0"));
  EXPECT_THAT(run.out, HasSubstr("TOLVAN  8.3.0.251-20071022 (current"));
  EXPECT_THAT(run.out, HasSubstr("TOLVAN  8.0.0.1-20021119"));
  EXPECT_THAT(run.out, HasSubstr("200000"));
}

TEST_F(CliTest, HelpComesInEveryUsualForm) {
  const std::string tool = Run({"--help"}).out;
  EXPECT_EQ(Run({"help"}).out, tool);
  EXPECT_EQ(Run({"-h"}).out, tool);
  const ToolRun convert = Run({"convert", "--help"});
  EXPECT_EQ(convert.exit_code, 0);
  EXPECT_THAT(convert.out,
              HasSubstr("Usage: tolvan convert [OPTIONS] IN [OUT]"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help", "convert"},
        std::vector<std::string>{"--help", "convert"},
        std::vector<std::string>{"convert", "-h", "road.grd"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, convert.out);
    EXPECT_EQ(run.err, "");
  }
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* says;  // Part of the error message.
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageErrorTest : public CliTest,
                       public ::testing::WithParamInterface<UsageCase> {};

// Every line of `err` is a message of the tool's style: "tolvan: " or
// "tolvan SUBCOMMAND: ", lower case after the prefix and the label, no final
// period (a run report's lines, the library's, keep their form).
::testing::AssertionResult InMessageStyle(const std::string& err) {
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(": ");
    const std::string prefix = line.substr(0, colon);
    const bool prefixed =
        colon != std::string::npos &&
        (prefix == "tolvan" || (prefix.rfind("tolvan ", 0) == 0 &&
                                prefix.find(' ', 7) == std::string::npos));
    std::string text = prefixed ? line.substr(colon + 2) : "";
    for (const char* label : {"error: ", "warning: "}) {
      if (text.rfind(label, 0) == 0) text = text.substr(std::strlen(label));
    }
    // A capital may start an argument's name ("IN is required"), not prose.
    const bool capitalised = text.size() > 1 && text[0] >= 'A' &&
                             text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z';
    if (!prefixed || text.empty() || capitalised || line.back() == '.') {
      return ::testing::AssertionFailure() << "not in style: " << line;
    }
  }
  return ::testing::AssertionSuccess();
}

// The same, letting the run report's lines (upper case, the library's)
// stand between the messages.
::testing::AssertionResult InMessageStyleOrReport(const std::string& err) {
  std::istringstream lines(err);
  std::string messages;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("UNABLE TO ", 0) == 0 ||
        line.rfind("CONVERSION NOT NEEDED.", 0) == 0 ||
        line.rfind("GROWTH DELTA'S", 0) == 0) {
      continue;
    }
    messages += line + "\n";
  }
  return InMessageStyle(messages);
}

TEST_P(UsageErrorTest, ExitsTwoWithAClearMessageAndWritesNothing) {
  Copy("road.grd");
  const UsageCase& c = GetParam();
  const ToolRun run = Run(c.args);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.err, HasSubstr(c.says));
  EXPECT_THAT(run.err, HasSubstr("--help"));
  if (!c.args.empty()) {
    EXPECT_TRUE(InMessageStyle(run.err));
  }
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFileBytes(Work("road.grd")), ReadFileBytes(E2e("road.grd")));
  EXPECT_EQ(TreeContents(work_).size(), 1u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(CommandLines, UsageErrorTest, ::testing::Values(
    UsageCase{"NoArguments", {}, "Usage"},
    UsageCase{"UnknownSubcommand", {"frobnicate"}, "tolvan: error: unknown subcommand 'frobnicate'"},
    UsageCase{"MistypedSubcommand", {"convrt", "road.grd", "o.grd"}, "unknown subcommand 'convrt'; did you mean 'convert'?"},
    UsageCase{"UnknownToolOption", {"--bogus"}, "tolvan: error: unknown option '--bogus'"},
    UsageCase{"ShortVersion", {"-V"}, "tolvan: error: unknown option '-V'; 'tolvan --version' shows the versions"},
    UsageCase{"UnknownToolOptionBeforeASubcommand", {"--bogus", "convert", "road.grd", "o.grd"},
              "tolvan: error: unknown option '--bogus'"},
    UsageCase{"VersionAfterASubcommand", {"convert", "--version"}, "tolvan convert: error: unknown option '--version'"},
    UsageCase{"VersionWithAnArgument", {"--version", "extra"}, "tolvan: error: unexpected argument 'extra' after --version"},
    UsageCase{"VersionWithAValue", {"--version=2"}, "tolvan: error: --version takes no value"},
    UsageCase{"HelpOfAnUnknownSubcommand", {"help", "frobnicate"}, "unknown subcommand 'frobnicate'"},
    UsageCase{"HelpWithTwoSubcommands", {"help", "convert", "check"}, "unexpected argument 'check'"},
    UsageCase{"OnlyTheEndOfOptions", {"--"}, "a subcommand is required"},
    UsageCase{"UnknownOption", {"convert", "--bogus", "road.grd", "o.grd"}, "tolvan convert: error: unknown option '--bogus'"},
    UsageCase{"QuietAndVerbose", {"convert", "-q", "-v", "road.grd", "o.grd"},
              "--quiet and --verbose cannot be given together"},
    UsageCase{"FlagWithAValue", {"convert", "--report=x", "road.grd", "o.grd"}, "--report does not take 'x'"},
    UsageCase{"ConvertWithoutArguments", {"convert"}, "IN is required"},
    UsageCase{"ConvertWithOnlyTheEndOfOptions", {"convert", "--"}, "IN is required"},
    UsageCase{"OptionAfterTheEndOfOptions", {"render", "--", "road.grd", "-o", "o.svg"},
              "tolvan render: error: unexpected argument '-o'"},
    UsageCase{"TooManyAfterTheEndOfOptions", {"convert", "--", "road.grd", "o.grd", "x"},
              "unexpected argument 'x'"},
    UsageCase{"ConvertWithoutOutput", {"convert", "road.grd"}, "OUT is required"},
    UsageCase{"ConvertTooManyArguments", {"convert", "road.grd", "a.grd", "b.grd"}, "unexpected argument 'b.grd'"},
    UsageCase{"InPlaceFromStandardInput", {"convert", "--in-place", "-"}, "standard input is no file"},
    UsageCase{"CheckStandardInputTwice", {"check", "-", "road.grd", "-"}, "'-' (standard input) can be checked only once"},
    UsageCase{"ConvertOverTheInput", {"convert", "road.grd", "road.grd"}, "--in-place"},
    UsageCase{"ConvertOverTheInputSpeltOtherwise", {"convert", "road.grd", "./road.grd"}, "--in-place"},
    UsageCase{"InPlaceWithAnotherOutput", {"convert", "--in-place", "road.grd", "o.grd"}, "--in-place"},
    UsageCase{"InPlaceToStandardOutput", {"convert", "--in-place", "road.grd", "-"}, "--in-place"},
    UsageCase{"CheckWithoutFiles", {"check"}, "FILE is required"},
    UsageCase{"ConvertAnEmptyName", {"convert", "", "o.grd"}, "tolvan convert: error: IN must not be an empty name"},
    UsageCase{"ConvertToAnEmptyName", {"convert", "road.grd", ""}, "OUT must not be an empty name"},
    UsageCase{"CheckAnEmptyNameAmongOthers", {"check", "road.grd", ""}, "FILE must not be an empty name"},
    UsageCase{"InspectAnEmptyName", {"inspect", ""}, "FILE must not be an empty name"},
    UsageCase{"RenderToAnEmptyName", {"render", "road.grd", "-o", ""}, "--output must not be an empty name"},
    UsageCase{"ExportAnEmptyName", {"export", "", "-o", "x.dxf", "--units", "1mm"}, "IN must not be an empty name"},
    UsageCase{"ImportToAnEmptyName", {"import", "x.dxf", "-o", "", "--units", "1mm"}, "--output must not be an empty name"},
    UsageCase{"ExportWithoutUnits", {"export", "road.grd", "-o", "x.dxf"},
              "tolvan export: error: --units LEN is required"},
    UsageCase{"ExportQuietAndVerbose", {"export", "-q", "-v", "road.grd", "-o", "x.dxf", "--units", "1mm"},
              "--quiet and --verbose cannot be given together"},
    UsageCase{"InspectWithoutFile", {"inspect"}, "FILE is required"},
    UsageCase{"BatchWithoutDest", {"batch", "."}, "DEST is required"},
    UsageCase{"BatchJobsZero", {"batch", "--jobs", "0", ".", "out"},
              "--jobs must be a whole number from 1 to 1024, not '0'"},
    UsageCase{"BatchJobsNotANumber", {"batch", "--jobs", "many", ".", "out"},
              "--jobs must be a whole number from 1 to 1024, not 'many'"},
    UsageCase{"BatchLogWithoutAFile", {"batch", ".", "out", "--log"}, "--log needs a value"},
    UsageCase{"BatchIntoAnEmptyName", {"batch", ".", ""}, "DEST must not be an empty name"},
    UsageCase{"BatchLogToAnEmptyName", {"batch", ".", "out", "--log", ""}, "--log must not be an empty name"},
    UsageCase{"BatchAllAndGlob", {"batch", "--all", "--glob", "*.x", ".", "out"},
              "--all and --glob cannot be given together"},
    UsageCase{"BatchIntoItsSource", {"batch", ".", "."}, "DEST is SRC"},
    UsageCase{"BatchFromAFile", {"batch", "road.grd", "out"}, "not a folder"},
    UsageCase{"BatchLogOverAnInput", {"batch", "--log", "road.grd", ".", "out"}, "log file"}),
    [](const ::testing::TestParamInfo<UsageCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

// "--" ends the options: a file whose name starts with '-' is then a file.
TEST_F(CliTest, NamesAfterTheEndOfOptionsAreFiles) {
  Copy("road.grd", "-road.grd");
  const ToolRun check = Run({"check", "--", "-road.grd"});
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_EQ(check.out, "-road.grd: needs conversion\n");
  const ToolRun convert = Run({"convert", "-q", "--", "-road.grd", "-out.grd"});
  EXPECT_EQ(convert.exit_code, 0);
  EXPECT_EQ(convert.err, "");
  EXPECT_EQ(ReadFileBytes(Work("-out.grd")),
            ReadFileBytes(E2e("road.out.grd")));
  const ToolRun inspect = Run({"inspect", "--", "-road.grd"});
  EXPECT_EQ(inspect.exit_code, 0);
  EXPECT_THAT(inspect.out, HasSubstr("would be converted"));
}

TEST_F(CliTest, ConvertRefusesAnOutputThatLinksToTheInput) {
  Copy("road.grd");
  fs::create_symlink("road.grd", work_ / "link.grd");
  const ToolRun run = Run({"convert", "road.grd", "link.grd"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.err, HasSubstr("--in-place"));
  EXPECT_EQ(ReadFileBytes(Work("road.grd")), ReadFileBytes(E2e("road.grd")));
}

// --- convert ---------------------------------------------------------------

struct ConvertCase {
  const char* name;
  const char* input;  // A fixture, or a name that does not exist.
  int exit_code;
  const char* expected;  // The output's fixture, or null: left untouched.
  const char* stderr_has;
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

class ConvertTest : public CliTest,
                    public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertTest, ExitsWithItsCodeAndLeavesTheRightOutput) {
  const ConvertCase& c = GetParam();
  if (fs::exists(E2e(c.input))) Copy(c.input);
  WriteFileBytes(Work("out.grd"), kOldOutput);

  const ToolRun run = Run({"convert", c.input, "out.grd"});
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_THAT(run.err, HasSubstr(c.stderr_has));
  if (c.expected != nullptr) {
    EXPECT_EQ(ReadFileBytes(Work("out.grd")), ReadFileBytes(E2e(c.expected)));
    EXPECT_THAT(run.out, HasSubstr("converted"));
  } else {
    EXPECT_TRUE(LeftUntouched(work_, {c.input, "out.grd"}, Work("out.grd")));
  }
  if (c.exit_code != 0) {
    EXPECT_THAT(run.err, HasSubstr(c.input));  // Names the file.
    EXPECT_EQ(run.out, "");
  }
  // No report unless asked for.
  EXPECT_FALSE(fs::exists(work_ / "QRVGRADE.REP"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fixtures, ConvertTest, ::testing::Values(
    ConvertCase{"Converts", "road.grd", 0, "road.out.grd", ""},
    ConvertCase{"NotNeeded", "clean.grd", 0, nullptr, "CONVERSION NOT NEEDED.\n"},
    ConvertCase{"MissingInput", "missing.grd", 3, nullptr, "No such file or directory"},
    ConvertCase{"EmptyInput", "empty.grd", 5, nullptr, "header record"},
    ConvertCase{"PointRecordTooLong", "long_point_record.grd", 5, nullptr,
                "UNABLE TO READ SECTION 2 - LINE 2.\n"},
    ConvertCase{"NumbersRunOut", "numbers_run_out.grd", 4, nullptr,
                "UNABLE TO WRITE FILE [out.grd].\n"},
    ConvertCase{"OutOfSequence", "out_of_sequence.grd", 6, nullptr,
                "GROWTH DELTA'S ARE NOT IN THE EXPECTED SEQUENCE.\n"},
    ConvertCase{"InterMark", "inter_marked_write.grd", 6, nullptr, "INTER mark"}),
    [](const ::testing::TestParamInfo<ConvertCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

TEST_F(CliTest, ConvertSaysWhenTheOutputCannotBeCreated) {
  Copy("road.grd");
  const ToolRun run = Run({"convert", "road.grd", "no/such/folder/out.grd"});
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_THAT(run.err,
              HasSubstr("UNABLE TO OPEN FILE [no/such/folder/out.grd].\n"));
  EXPECT_THAT(run.err,
              HasSubstr("cannot create a temporary file beside "
                        "no/such/folder/out.grd: No such file or directory"));
}

TEST_F(CliTest, ConvertNamesTheSystemsReason) {
  Copy("road.grd");
  fs::create_directories(work_ / "folder");
  const std::string long_name(300, 'n');
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* says;
  };
  // clang-format off
  for (const Case& c : {
           Case{{"convert", "folder", "out.grd"}, 3,
                "tolvan convert: error: folder: cannot open the input: Is a directory (result 3)"},
           Case{{"convert", long_name + ".grd", "out.grd"}, 3,
                ": cannot open the input: File name too long (result 3)"},
           Case{{"convert", "road.grd", "folder"}, 4,
                "tolvan convert: error: road.grd: cannot open folder for writing: Is a directory; nothing was written (result 4)"},
           Case{{"convert", "road.grd", "missing/out.grd"}, 4,
                "cannot create a temporary file beside missing/out.grd: No such file or directory; nothing was written"},
           Case{{"convert", "road.grd", long_name + ".grd"}, 4, "File name too long"},
           Case{{"export", "missing.grd", "-o", "x.dxf", "--units", "1mm"}, 3,
                "tolvan export: error: missing.grd: cannot open the input: No such file or directory"},
           Case{{"export", "road.grd", "-o", "missing/x.dxf", "--units", "1mm", "--sample-size", "#1"}, 4,
                "tolvan export: error: road.grd: missing/x.rul: cannot create a temporary file beside it: No such file or directory; nothing was written"},
       }) {
    // clang-format on
    SCOPED_TRACE(c.says);
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_THAT(run.err, HasSubstr(c.says));
    EXPECT_TRUE(InMessageStyleOrReport(run.err));
  }
}

// A piece that cannot be written names what does not fit and where; the
// report line and the result stay the library's.
TEST_F(CliTest, ConvertNamesWhatDoesNotFit) {
  using testing_support::GrowthLine;
  using testing_support::HeaderLine;
  using testing_support::kTerminator;
  using testing_support::Lines;
  using testing_support::PointLine;
  using testing_support::SizeNamesLine;
  using testing_support::SizeTableLine;
  // Each line of the piece a straight run of its own type, 1000 apart.
  const auto point = [](int number, int rule, std::int64_t x, char type) {
    return PointLine()
        .Number(number)
        .Rule(rule)
        .Code(number < 0 ? "" : "N")
        .At(x, (type - 'A') * 1000)
        .Class("INTER")
        .Type(type);
  };
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* says;
  };
  // clang-format off
  const Case cases[] = {
      // 99999 is in use on the second line; the ungraded first point of the
      // third line (line 6 of the converted file) needs a number.
      {"numbers_past_99999.grd",
       {HeaderLine("NUMBERS"),
        point(1, 1, 0, 'A').Build(), point(2, 2, 1000, 'A').Closure("OPEN").Build(),
        point(3, 3, 0, 'B').Build(), point(99999, 4, 1000, 'B').Closure("OPEN").Build(),
        point(-1, -1, 0, 'C').Build(), point(5, 5, 1000, 'C').Closure("OPEN").Build(),
        kTerminator, SizeTableLine(1), SizeNamesLine({"10"}),
        GrowthLine(1, 1, "10", 0, 0), GrowthLine(2, 2, "10", 1000, 0),
        GrowthLine(3, 3, "10", 0, 1000), GrowthLine(99999, 4, "10", 1000, 1000),
        GrowthLine(5, 5, "10", 1000, 2000)},
       "point numbers run past 99999 (point number 100000 at line 6 of the converted file)"},
      // The one size 999999 gets a second, 1000001, one column too wide.
      {"size_name_past_six.grd",
       {HeaderLine("SIZES"),
        point(1, 1, 0, 'A').Build(), point(2, 2, 1000, 'A').Closure("OPEN").Build(),
        kTerminator, SizeTableLine(1), SizeNamesLine({"999999"}),
        GrowthLine(1, 1, "999999", 0, 0), GrowthLine(2, 2, "999999", 1000, 0)},
       "size name does not fit its 6 columns (size 2)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Work(c.name), Lines(c.lines));
    WriteFileBytes(Work("out.grd"), kOldOutput);
    const ToolRun run = Run({"convert", c.name, "out.grd"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(run.err,
              "UNABLE TO WRITE FILE [out.grd].\ntolvan convert: error: " +
                  std::string(c.name) + ": cannot be written: " + c.says +
                  " (result 4)\n");
    EXPECT_EQ(ReadFileBytes(Work("out.grd")), kOldOutput);
    const ToolRun check = Run({"check", c.name});
    EXPECT_EQ(check.exit_code, 4);
    EXPECT_EQ(check.out, std::string(c.name) +
                             ": bad: cannot be written: " + c.says + "\n");
  }
}

TEST_F(CliTest, ConvertWithReportWritesTheRunReportAndStderr) {
  Copy("long_point_record.grd");
  const ToolRun run =
      Run({"convert", "--report", "long_point_record.grd", "out.grd"});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(ReadFileBytes(Work("QRVGRADE.REP")),
            "UNABLE TO READ SECTION 2 - LINE 2.\n");
  EXPECT_THAT(run.err, HasSubstr("UNABLE TO READ SECTION 2 - LINE 2.\n"));
}

TEST_F(CliTest, ConvertWithReportTruncatesAnOldReport) {
  Copy("road.grd");
  WriteFileBytes(Work("QRVGRADE.REP"), "OLD LINE\n");
  const ToolRun run = Run({"convert", "--report", "road.grd", "out.grd"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(Work("QRVGRADE.REP")), "");
}

TEST_F(CliTest, ConvertInPlaceReplacesTheInput) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", "--in-place", "road.grd"},
        std::vector<std::string>{"convert", "--in-place", "road.grd",
                                 "./road.grd"}}) {
    SCOPED_TRACE(args.size());
    Copy("road.grd");
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(Work("road.grd")),
              ReadFileBytes(E2e("road.out.grd")));
  }
}

TEST_F(CliTest, ConvertInPlaceOfACleanFileLeavesItAsItWas) {
  Copy("clean.grd");
  const ToolRun run = Run({"convert", "--in-place", "clean.grd"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(Work("clean.grd")), ReadFileBytes(E2e("clean.grd")));
}

TEST_F(CliTest, ConvertToStdoutGivesTheBytesOfAFileConversion) {
  for (const char* name :
       {"road.grd", "worked.grd", "worked_average.grd", "worked_g.grd"}) {
    SCOPED_TRACE(name);
    Copy(name);
    const ToolRun to_file = Run({"convert", name, "out.grd"});
    ASSERT_EQ(to_file.exit_code, 0);
    const ToolRun to_stdout = Run({"convert", name, "-"});
    EXPECT_EQ(to_stdout.exit_code, 0);
    EXPECT_EQ(to_stdout.out, ReadFileBytes(Work("out.grd")));
    EXPECT_THAT(to_stdout.err, HasSubstr("standard output"));
    EXPECT_FALSE(fs::exists(work_ / "-"));
  }
}

TEST_F(CliTest, ConvertToStdoutWritesNothingWhenNoConversionIsNeeded) {
  Copy("clean.grd");
  const ToolRun run = Run({"convert", "clean.grd", "-"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, HasSubstr("nothing written to standard output"));
}

TEST_F(CliTest, ConvertToStdoutOfABadFileWritesNothingAndFails) {
  for (const auto& [name, code] :
       std::vector<std::pair<std::string, int>>{{"empty.grd", 5},
                                                {"numbers_run_out.grd", 4},
                                                {"inter_marked_write.grd", 6},
                                                {"missing.grd", 3}}) {
    SCOPED_TRACE(name);
    if (fs::exists(E2e(name))) Copy(name);
    const ToolRun run = Run({"convert", "--report", name, "-"});
    EXPECT_EQ(run.exit_code, code);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(name));
    // The run report holds what stderr shows of it.
    EXPECT_THAT(run.err, HasSubstr(ReadFileBytes(Work("QRVGRADE.REP"))));
  }
}

TEST_F(CliTest, ConvertToAFullStdoutFails) {
  Copy("road.grd");
  const std::string command = "cd " + ShellQuote(work_.string()) + " && " +
                              ShellQuote(TOLVAN_TOOL_PATH) +
                              " convert road.grd - >/dev/full 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
}

// --- check -----------------------------------------------------------------

struct CheckCase {
  const char* name;
  std::vector<std::string> files;
  int exit_code;
  std::vector<std::string> lines;  // Expected standard output, line by line.
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTest : public CliTest,
                  public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTest, TellsEachFileAndExitsWithTheWorst) {
  const CheckCase& c = GetParam();
  for (const std::string& file : c.files) {
    if (fs::exists(E2e(file))) Copy(file);
  }
  const auto before = TreeContents(work_);
  std::vector<std::string> args = {"check"};
  args.insert(args.end(), c.files.begin(), c.files.end());
  const ToolRun run = Run(args);
  EXPECT_EQ(run.exit_code, c.exit_code);
  std::string want;
  for (const std::string& line : c.lines) want += line + "\n";
  EXPECT_EQ(run.out, want);
  EXPECT_EQ(TreeContents(work_), before);  // A dry run.
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, CheckTest, ::testing::Values(
    CheckCase{"AllFine", {"clean.grd", "road.out.grd"}, 0,
              {"clean.grd: fine as it is", "road.out.grd: fine as it is"}},
    CheckCase{"OneNeedsConversion", {"clean.grd", "road.grd"}, 1,
              {"clean.grd: fine as it is", "road.grd: needs conversion"}},
    CheckCase{"BadBeatsNeedsConversion", {"road.grd", "empty.grd"}, 5,
              {"road.grd: needs conversion",
               "empty.grd: bad: cannot be read: the header record (line 1): the file is empty"}},
    CheckCase{"FirstBadFileGivesTheCode", {"missing.grd", "empty.grd"}, 3,
              {"missing.grd: bad: cannot open the input: No such file or directory [UNABLE TO OPEN FILE [missing.grd].]",
               "empty.grd: bad: cannot be read: the header record (line 1): the file is empty"}},
    CheckCase{"UnreadableWithMessageAndLine", {"long_point_record.grd"}, 5,
              {"long_point_record.grd: bad: cannot be read: section 2 (point records), line 2 (line 3 of the file): "
               "it is 86 characters long; a line holds at most 80 [UNABLE TO READ SECTION 2 - LINE 2.]"}},
    CheckCase{"WriteWouldFail", {"numbers_run_out.grd"}, 4,
              {"numbers_run_out.grd: bad: cannot be written: point numbers run past 99999 "
               "(point number 100000 at line 2 of the converted file)"}},
    CheckCase{"InterMarkIsBad", {"clean.grd", "inter_marked.grd"}, 6,
              {"clean.grd: fine as it is",
               "inter_marked.grd: bad: refused: line 3 carries the INTER mark (INTER in columns 41 to 45 and a blank line type): "
               "the point records end there and the lines after it were read as the size table, so the piece was not read whole; "
               "nothing was written (the report's CONVERSION NOT NEEDED. speaks of the lines before line 3 only) [CONVERSION NOT NEEDED.]"}}),
    [](const ::testing::TestParamInfo<CheckCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

TEST_F(CliTest, CheckQuietListsOnlyFilesThatNeedWork) {
  Copy("clean.grd");
  Copy("road.grd");
  const ToolRun run = Run({"check", "-q", "clean.grd", "road.grd"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "road.grd: needs conversion\n");
}

// --- batch -----------------------------------------------------------------

class BatchTest : public CliTest {
 protected:
  // A small tree: two files to convert (one in a subfolder), one that needs
  // no conversion with an upper-case extension, one unreadable, and a file
  // that is no grade file.
  void MakeTree() const {
    Copy("road.grd", "src/road.grd");
    Copy("worked.grd", "src/a/b/worked.grd");
    Copy("clean.grd", "src/a/CLEAN.GRD");
    Copy("empty.grd", "src/a/empty.grd");
    WriteFileBytes(Work("src/notes.txt"), "not a grade file\n");
  }

  // The files batch wrote under the folder `dest`, which it created: its
  // outputs, without the marker of an output folder (which must be there).
  std::map<std::string, std::string> Outputs(const std::string& dest) const {
    std::map<std::string, std::string> tree = TreeContents(work_ / dest);
    EXPECT_EQ(tree.erase(kOutputFolderMarker), 1u) << dest;
    return tree;
  }
};

TEST_F(BatchTest, ConvertsTheTreeTheSameWithOneJobAndWithFour) {
  MakeTree();
  const ToolRun one = Run({"batch", "--jobs", "1", "src", "out1"});
  const ToolRun four = Run({"batch", "-j", "4", "src", "out4"});
  EXPECT_EQ(one.exit_code, 1);  // empty.grd fails.
  EXPECT_EQ(four.exit_code, 1);
  const std::map<std::string, std::string> want = {
      {"road.grd", ReadFileBytes(E2e("road.out.grd"))},
      {"a/b/worked.grd", ReadFileBytes(E2e("worked.out.grd"))},
      {"a/CLEAN.GRD", ReadFileBytes(E2e("clean.grd"))},
  };
  EXPECT_EQ(Outputs("out1"), want);
  EXPECT_EQ(Outputs("out4"), want);
  for (const ToolRun* run : {&one, &four}) {
    EXPECT_THAT(run->out, HasSubstr("4 files"));
    EXPECT_THAT(run->out,
                HasSubstr("2 converted, 1 copied, 0 skipped, 1 failed"));
    EXPECT_THAT(run->out, HasSubstr("copied (no conversion needed)"));
    EXPECT_THAT(run->out, HasSubstr("cannot be read (5)"));
    EXPECT_THAT(run->out, HasSubstr("a/empty.grd: cannot be read"));
    EXPECT_THAT(run->out, Not(HasSubstr("notes.txt")));
    // Not a terminal: one plain progress line per file.
    EXPECT_THAT(run->err, HasSubstr("/4] converted road.grd\n"));
  }
  EXPECT_FALSE(fs::exists(work_ / "QRVGRADE.REP"));
  EXPECT_FALSE(fs::exists(work_ / "src" / "QRVGRADE.REP"));
}

TEST_F(BatchTest, SucceedsWhenEveryFileIsConvertedOrCopied) {
  Copy("road.grd", "src/road.grd");
  Copy("clean.grd", "src/clean.grd");
  const ToolRun run = Run({"batch", "-q", "src", "out"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Outputs("out").size(), 2u);
}

TEST_F(BatchTest, ChangedOnlyDoesNotCopyCleanFiles) {
  MakeTree();
  const ToolRun run = Run({"batch", "--changed-only", "src", "out"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(fs::exists(work_ / "out/a/CLEAN.GRD"));
  EXPECT_TRUE(fs::exists(work_ / "out/road.grd"));
  EXPECT_THAT(run.out, HasSubstr("skipped (no conversion needed)"));
}

TEST_F(BatchTest, AllAndGlobWidenOrNarrowTheFilesTaken) {
  MakeTree();
  const ToolRun all = Run({"batch", "--all", "src", "all"});
  EXPECT_THAT(all.out, HasSubstr("5 files"));
  EXPECT_THAT(all.out, HasSubstr("notes.txt: cannot be read"));
  const ToolRun glob =
      Run({"batch", "--glob", "*.GRD", "--glob", "r?ad.*", "src", "glob"});
  EXPECT_EQ(glob.exit_code, 0);
  const auto tree = Outputs("glob");
  EXPECT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree.count("a/CLEAN.GRD"), 1u);
  EXPECT_EQ(tree.count("road.grd"), 1u);
}

TEST_F(BatchTest, LogAsJsonLinesHasOneRecordPerFileInPathOrder) {
  MakeTree();
  const ToolRun run =
      Run({"batch", "-j", "3", "--log", "log.jsonl", "src", "out"});
  EXPECT_EQ(run.exit_code, 1);
  std::istringstream log(ReadFileBytes(Work("log.jsonl")));
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(log, line);) {
    records.push_back(nlohmann::json::parse(line));
  }
  ASSERT_EQ(records.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"a/CLEAN.GRD", "copied"},
      {"a/b/worked.grd", "converted"},
      {"a/empty.grd", "failed"},
      {"road.grd", "converted"}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i]["path"], want[i].first);
    EXPECT_EQ(records[i]["outcome"], want[i].second);
    EXPECT_EQ(records[i]["destination"],
              (fs::path("out") / want[i].first).string());
  }
  EXPECT_EQ(records[0]["result"], 2);
  EXPECT_EQ(records[0]["report"],
            nlohmann::json::array({"CONVERSION NOT NEEDED."}));
  EXPECT_EQ(records[0]["failure"], "none");
  EXPECT_EQ(records[2]["failure"], "record_unreadable");
  EXPECT_EQ(records[2]["result"], 5);
}

// "--log -": standard output holds the log alone, the same log as a file's,
// and the summary goes to standard error; no "-" file is made.
TEST_F(BatchTest, LogToStandardOutputHoldsTheLogAlone) {
  MakeTree();
  const ToolRun file = Run({"batch", "--log", "log.jsonl", "src", "out"});
  const ToolRun piped = Run({"batch", "--log", "-", "src", "out2"});
  EXPECT_EQ(piped.exit_code, file.exit_code);
  std::string want = ReadFileBytes(Work("log.jsonl"));
  for (std::size_t at; (at = want.find("\"out/")) != std::string::npos;) {
    want.replace(at, 5, "\"out2/");
  }
  EXPECT_EQ(piped.out, want);
  EXPECT_THAT(piped.err, HasSubstr("4 files in "));
  EXPECT_THAT(piped.err, HasSubstr("a/empty.grd: cannot be read"));
  EXPECT_FALSE(fs::exists(work_ / "-"));
  EXPECT_FALSE(fs::exists(work_ / "-.partial"));
  const ToolRun quiet = Run({"batch", "-q", "--log", "-", "src", "out3"});
  EXPECT_EQ(std::count(quiet.out.begin(), quiet.out.end(), '\n'), 4);
  EXPECT_THAT(quiet.err, Not(HasSubstr("4 files in ")));
}

TEST_F(BatchTest, LogAsCsvByExtension) {
  Copy("long_point_record.grd", "src/long, with comma.grd");
  Copy("road.grd", "src/road.grd");
  const ToolRun run = Run({"batch", "--log", "log.CSV", "src", "out"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(ReadFileBytes(Work("log.CSV")),
            "path,source,destination,outcome,result,failure,message,report\n"
            "\"long, with comma.grd\",\"src/long, with comma.grd\","
            "\"out/long, with comma.grd\",failed,5,record_unreadable,"
            "\"cannot be read: section 2 (point records), line 2 (line 3 of "
            "the file): it is 86 characters long; a line holds at most 80\","
            "UNABLE TO READ SECTION 2 - LINE 2.\n"
            "road.grd,src/road.grd,out/road.grd,converted,1,none,converted,\n");
}

TEST_F(BatchTest, DestInsideSrcIsNeverTakenAsInput) {
  MakeTree();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const ToolRun run = Run({"batch", "src", "src/converted"});
    EXPECT_THAT(run.out, HasSubstr("4 files"));
  }
  EXPECT_FALSE(fs::exists(work_ / "src/converted/converted"));
}

TEST_F(BatchTest, NeverWritesOverAnInput) {
  // DEST is a folder above SRC: src/src/road.grd would land on
  // src/road.grd, itself an input.
  Copy("road.grd", "top/src/road.grd");
  Copy("road.grd", "top/src/src/road.grd");
  const ToolRun run = Run({"batch", "top/src", "top"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.out, HasSubstr("refused: the output is an input"));
  EXPECT_EQ(ReadFileBytes(Work("top/src/road.grd")),
            ReadFileBytes(E2e("road.grd")));
  EXPECT_EQ(ReadFileBytes(Work("top/road.grd")),
            ReadFileBytes(E2e("road.out.grd")));
}

TEST_F(BatchTest, MissingSourceNamesTheFolder) {
  const ToolRun run = Run({"batch", "nowhere", "out"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_THAT(run.err, HasSubstr("nowhere"));
  EXPECT_FALSE(fs::exists(work_ / "out"));
}

TEST_F(BatchTest, DestThatIsAFileCannotBeCreated) {
  MakeTree();
  WriteFileBytes(Work("out"), kOldOutput);
  const ToolRun run = Run({"batch", "src", "out"});
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_THAT(run.err, HasSubstr("out"));
  EXPECT_TRUE(LeftUntouched(work_, {"src", "out"}, Work("out")));
}

TEST_F(BatchTest, EmptySourceSaysSoAndSucceeds) {
  fs::create_directories(work_ / "src");
  const ToolRun run = Run({"batch", "src", "out"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.err, HasSubstr("no grade files under src"));
  EXPECT_THAT(run.out, HasSubstr("0 files"));
}

// --- inspect ---------------------------------------------------------------

TEST_F(CliTest, InspectJsonCountsThePieceAndTheChanges) {
  Copy("road.grd");
  const ToolRun run = Run({"inspect", "--json", "road.grd"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["result"], 1);
  EXPECT_EQ(j["piece"]["header"]["text1"], "ROAD");
  EXPECT_EQ(j["piece"]["sizes"]["count"], 1);
  EXPECT_EQ(j["piece"]["sizes"]["names"], nlohmann::json::array({"10"}));
  EXPECT_EQ(j["piece"]["totals"],
            nlohmann::json({{"lines", 1}, {"points", 3}, {"graded", 1}}));
  const nlohmann::json& line = j["piece"]["lines"][0];
  EXPECT_EQ(line["type"], "A");
  EXPECT_EQ(line["closure"], "CLOSED");
  const nlohmann::json& c = j["conversion"];
  EXPECT_EQ(c["needed"], true);
  EXPECT_EQ(c["size_added"], true);
  EXPECT_EQ(c["points_removed"], 0);
  EXPECT_EQ(c["lines_rotated"], 0);
  EXPECT_EQ(c["lines_closed"], 1);
  EXPECT_EQ(c["corners_marked"], 2);  // P2 and P3.
  EXPECT_EQ(c["points_promoted"], 2);
  EXPECT_EQ(c["rule_numbers"], 4);
  EXPECT_EQ(c["writable"], true);
  EXPECT_EQ(ReadFileBytes(Work("road.grd")), ReadFileBytes(E2e("road.grd")));
  EXPECT_EQ(TreeContents(work_).size(), 1u);
}

TEST_F(CliTest, InspectJsonOfACleanFileNeedsNothing) {
  Copy("clean.grd");
  const ToolRun run = Run({"inspect", "--json", "clean.grd"});
  ASSERT_EQ(run.exit_code, 0);
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["result"], 2);
  EXPECT_EQ(j["piece"]["totals"]["graded"], 2);
  EXPECT_EQ(j["conversion"]["needed"], false);
  EXPECT_TRUE(j["conversion"]["writable"].is_null());
}

TEST_F(CliTest, InspectJsonOfAnUnreadableFileGivesItsCode) {
  Copy("long_point_record.grd");
  const ToolRun run = Run({"inspect", "--json", "long_point_record.grd"});
  EXPECT_EQ(run.exit_code, 5);
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["result"], 5);
  EXPECT_EQ(j["outcome"], "failed");
  EXPECT_EQ(j["failure"], "record_unreadable");
  EXPECT_EQ(j["report"],
            nlohmann::json::array({"UNABLE TO READ SECTION 2 - LINE 2."}));
  EXPECT_EQ(j["unreadable"],
            nlohmann::json({{"section", 2},
                            {"line", 2},
                            {"file_line", 3},
                            {"reason",
                             "it is 86 characters long; a line holds at most "
                             "80"}}));
  EXPECT_FALSE(j.contains("piece"));
}

TEST_F(CliTest, InspectJsonStaysValidForHeaderTextThatIsNotUtf8) {
  std::string bytes = ReadFileBytes(E2e("road.grd"));
  bytes[1] = '\xC9';  // "RÉAD" in Latin-1.
  WriteFileBytes(Work("latin1.grd"), bytes);
  const ToolRun run = Run({"inspect", "--json", "latin1.grd"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["piece"]["header"]["text1"],
            "R\xEF\xBF\xBD"
            "AD");
}

TEST_F(CliTest, InspectTextShowsTheSameFacts) {
  Copy("road.grd");
  const ToolRun run = Run({"inspect", "road.grd"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.out, HasSubstr("lines: 1, points: 3, graded points: 1"));
  EXPECT_THAT(run.out, HasSubstr("would be converted"));
  EXPECT_THAT(run.out, HasSubstr("points promoted:       2"));
}

TEST_F(CliTest, InspectOfAMissingFileNamesIt) {
  const ToolRun run = Run({"inspect", "missing.grd"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_THAT(run.out, HasSubstr("missing.grd"));
  EXPECT_THAT(run.out, HasSubstr("No such file or directory"));
}

// --- Standard input, -q and -v, --strict -----------------------------------

TEST_F(CliTest, StandardInputIsAnInputForEverySubcommandThatReadsAPiece) {
  Copy("road.grd");
  const ToolRun convert = Run({"convert", "-", "out.grd"}, "road.grd");
  EXPECT_EQ(convert.exit_code, 0) << convert.err;
  EXPECT_EQ(convert.out,
            "standard input: converted (result 1), written to out.grd\n");
  EXPECT_EQ(ReadFileBytes(Work("out.grd")), ReadFileBytes(E2e("road.out.grd")));

  const ToolRun piped = Run({"convert", "-", "-"}, "road.grd");
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.out, ReadFileBytes(E2e("road.out.grd")));

  EXPECT_EQ(Run({"check", "-"}, "road.grd").out,
            "standard input: needs conversion\n");
  const ToolRun inspect = Run({"inspect", "--json", "-"}, "road.grd");
  EXPECT_EQ(inspect.exit_code, 0);
  const nlohmann::json j = nlohmann::json::parse(inspect.out);
  EXPECT_EQ(j["source"], "-");
  EXPECT_EQ(j["piece"]["header"]["text1"], "ROAD");

  Copy("long_point_record.grd");
  const ToolRun bad = Run({"check", "-"}, "long_point_record.grd");
  EXPECT_EQ(bad.exit_code, 5);
  EXPECT_THAT(bad.out, HasSubstr("standard input: bad: cannot be read: "
                                 "section 2 (point records), line 2 (line 3 "
                                 "of the file): it is 86 characters long"));
}

TEST_F(CliTest, NoOutputLandsOnTheFileBehindAStandardStream) {
  Copy("road.grd");
  const ToolRun in = Run({"convert", "-", "road.grd"}, "road.grd");
  EXPECT_EQ(in.exit_code, 2);
  EXPECT_THAT(in.err, HasSubstr("OUT 'road.grd' is the file behind standard "
                                "input"));
  // Standard output appended to the input.
  const ToolRun out = Run({"convert", "road.grd", "-"}, "",
                          " >>" + ShellQuote(Work("road.grd")));
  EXPECT_EQ(out.exit_code, 2);
  EXPECT_THAT(out.err, HasSubstr("standard output is the input file"));
  EXPECT_EQ(ReadFileBytes(Work("road.grd")), ReadFileBytes(E2e("road.grd")));
}

TEST_F(CliTest, QuietSaysOnlyErrorsAndVerboseSaysWhatChanged) {
  Copy("clean.grd");
  Copy("road.grd");
  for (const char* out : {"out.grd", "-"}) {
    SCOPED_TRACE(out);
    const ToolRun quiet = Run({"convert", "-q", "clean.grd", out});
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");  // Not even CONVERSION NOT NEEDED.
  }
  const ToolRun failed = Run({"convert", "-q", "missing.grd", "out.grd"});
  EXPECT_EQ(failed.exit_code, 3);
  EXPECT_EQ(failed.err,
            "UNABLE TO OPEN FILE [missing.grd].\n"
            "tolvan convert: error: missing.grd: cannot open the input: No "
            "such file or directory (result 3)\n");

  const ToolRun verbose = Run({"convert", "-v", "road.grd", "out.grd"});
  EXPECT_EQ(verbose.exit_code, 0);
  EXPECT_EQ(verbose.err,
            "tolvan convert: road.grd: changed: size 2 added, 1 line closed, "
            "2 corners marked\n");
  const ToolRun check = Run({"check", "--verbose", "road.grd", "clean.grd"});
  EXPECT_EQ(check.out,
            "road.grd: needs conversion\nclean.grd: fine as it is\n");
  EXPECT_THAT(check.err, HasSubstr("tolvan check: road.grd: would change: "
                                   "size 2 added, 1 line closed"));
}

TEST_F(CliTest, CheckWarnsOfAnEmptyPieceAndStrictCountsIt) {
  using testing_support::HeaderLine;
  using testing_support::kTerminator;
  using testing_support::Lines;
  using testing_support::SizeTableLine;
  WriteFileBytes(Work("junk.grd"),
                 Lines({HeaderLine("JUNK"), kTerminator, SizeTableLine(0)}));
  Copy("clean.grd");
  const ToolRun plain = Run({"check", "junk.grd", "clean.grd"});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.out, "junk.grd: fine as it is\nclean.grd: fine as it is\n");
  EXPECT_EQ(plain.err,
            "tolvan check: warning: junk.grd: the piece has no lines, and its "
            "size table no sizes\n");
  const ToolRun strict =
      Run({"check", "--strict", "-q", "junk.grd", "clean.grd"});
  EXPECT_EQ(strict.exit_code, 1);
  EXPECT_EQ(strict.out,
            "junk.grd: not fine: the piece has no lines, and its size table "
            "no sizes\n");
  EXPECT_EQ(strict.err, "");
}

TEST_F(CliTest, RenderWritesSvgToStandardOutputAndPngByName) {
  Copy("road.grd");
  const ToolRun to_stdout = Run({"render", "road.grd", "-o", "-"});
  EXPECT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out.rfind("<?xml", 0), 0u);
  EXPECT_EQ(to_stdout.err,
            "tolvan render: road.grd: drawn as converted to standard output\n");
  // The same picture from standard input.
  EXPECT_EQ(Run({"render", "-", "-o", "-"}, "road.grd").out, to_stdout.out);

  if (std::system("command -v rsvg-convert >/dev/null") == 0) {
    for (const char* name : {"pic.png", "PIC.PNG"}) {
      SCOPED_TRACE(name);
      const ToolRun png = Run({"render", "road.grd", "-o", name});
      EXPECT_EQ(png.exit_code, 0) << png.err;
      EXPECT_EQ(ReadFileBytes(Work(name)).substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"render", "road.grd", "-o", "pic.jpg"},
        std::vector<std::string>{"render", "road.grd", "-o", "x.png", "--png"},
        std::vector<std::string>{"render", "road.grd", "-o", "-", "--png"}}) {
    SCOPED_TRACE(args[3]);
    const ToolRun refused = Run(args);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_TRUE(InMessageStyleOrReport(refused.err)) << refused.err;
  }
  EXPECT_FALSE(fs::exists(work_ / "pic.jpg"));
  EXPECT_FALSE(fs::exists(work_ / "x.png"));
}

// --- Text from files -------------------------------------------------------

TEST_F(CliTest, ControlCharactersFromFilesAreEscapedEverywhere) {
  // A name that would end the line and start a forged one.
  const std::string forged = "a.grd\nb.grd: fine as it is\x1b[2J";
  const ToolRun check = Run({"check", forged});
  EXPECT_EQ(check.exit_code, 3);
  EXPECT_EQ(check.out,
            "a.grd\\x0ab.grd: fine as it is\\x1b[2J: bad: cannot open the "
            "input: No such file or directory [UNABLE TO OPEN FILE "
            "[a.grd\\x0ab.grd: fine as it is\\x1b[2J].]\n");
  const ToolRun convert = Run({"convert", forged, "out.grd"});
  EXPECT_THAT(convert.err, HasSubstr("tolvan convert: error: a.grd\\x0ab.grd: "
                                     "fine as it is\\x1b[2J: cannot open"));

  // Header texts and size names in inspect's text.
  std::string bytes = ReadFileBytes(E2e("road.grd"));
  bytes.replace(0, 4, "R\x1b]0");
  WriteFileBytes(Work("escape.grd"), bytes);
  const ToolRun inspect = Run({"inspect", "escape.grd"});
  EXPECT_EQ(inspect.exit_code, 0);
  EXPECT_THAT(inspect.out, HasSubstr("header: \"R\\x1b]0\""));
  EXPECT_EQ(inspect.out.find('\x1b'), std::string::npos);
  // JSON escapes by itself, and keeps the text.
  const nlohmann::json j =
      nlohmann::json::parse(Run({"inspect", "--json", "escape.grd"}).out);
  EXPECT_EQ(j["piece"]["header"]["text1"], "R\x1b]0");
}

TEST_F(CliTest, JsonKeepsAPathThatIsNotUtf8Losslessly) {
  Copy("road.grd", "caf\xE9.grd");  // Latin-1.
  const ToolRun run = Run({"inspect", "--json", "caf\xE9.grd"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["source"], "caf\xEF\xBF\xBD.grd");
  EXPECT_EQ(j["source_bytes"], "Y2Fm6S5ncmQ=");
}

// --- What the loader left unread, and where an INTER mark stood ------------

TEST_F(CliTest, LinesAfterTheLastRecordAreReportedAsIgnored) {
  WriteFileBytes(Work("tail.grd"),
                 ReadFileBytes(E2e("clean.grd")) + "NOTES\n\n");
  const ToolRun check = Run({"check", "tail.grd"});
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(check.out, "tail.grd: fine as it is\n");
  EXPECT_EQ(check.err,
            "tolvan check: warning: tail.grd: 2 lines from line 11 on come "
            "after the last growth record and are never read\n");
  const ToolRun text = Run({"inspect", "tail.grd"});
  EXPECT_THAT(text.out, HasSubstr("  ignored: 2 lines from line 11 on"));
  const nlohmann::json j =
      nlohmann::json::parse(Run({"inspect", "--json", "tail.grd"}).out);
  EXPECT_EQ(j["ignored_lines"],
            nlohmann::json({{"count", 2}, {"first_line", 11}}));
  // A whole file has none.
  Copy("clean.grd");
  EXPECT_TRUE(nlohmann::json::parse(
                  Run({"inspect", "--json", "clean.grd"}).out)["ignored_lines"]
                  .is_null());
}

TEST_F(CliTest, InspectSaysWhereAnInterMarkEndedThePointRecords) {
  Copy("inter_marked.grd");
  const ToolRun text = Run({"inspect", "inter_marked.grd"});
  EXPECT_EQ(text.exit_code, 6);
  EXPECT_THAT(text.out,
              HasSubstr("  inter mark: line 3 ended section 2 (the point "
                        "records); the lines after it were read as the size "
                        "table\n"));
  EXPECT_THAT(text.out, HasSubstr("CONVERSION NOT NEEDED. speaks of the lines "
                                  "before line 3 only"));
  const nlohmann::json j =
      nlohmann::json::parse(Run({"inspect", "--json", "inter_marked.grd"}).out);
  EXPECT_EQ(j["inter_mark"], nlohmann::json({{"line", 3}, {"section", 2}}));
  EXPECT_EQ(j["failure"], "inter_mark");
  EXPECT_TRUE(j["ignored_lines"].is_null());
}

// --- The documented schema -------------------------------------------------

// Runs docs/tolvan.schema.json's validator (python3-jsonschema) on `files`
// against $defs/`definition`; skips when it is not installed.
void ExpectValid(const std::string& definition,
                 const std::vector<std::string>& files) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  std::string command = "/usr/bin/python3 " +
                        ShellQuote(TOLVAN_VALIDATOR_PATH) + " " +
                        ShellQuote(TOLVAN_SCHEMA_PATH) + " " + definition;
  for (const std::string& file : files) command += " " + ShellQuote(file);
  command += " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, n);
  }
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
}

TEST_F(CliTest, InspectJsonFollowsTheDocumentedSchema) {
  std::vector<std::string> files;
  const auto keep = [&](const ToolRun& run) {
    const std::string file =
        (io_ / ("inspect" + std::to_string(files.size()) + ".json")).string();
    WriteFileBytes(file, run.out);
    files.push_back(file);
  };
  // Every fixture of the whole-run table, whatever its outcome.
  for (const auto& entry : fs::directory_iterator(E2e(""))) {
    if (entry.path().extension() != ".grd") continue;
    const std::string name = entry.path().filename().string();
    Copy(name);
    keep(Run({"inspect", "--json", name}));
    keep(Run({"inspect", "--json", "-v", name}));
  }
  for (const auto& entry : fs::directory_iterator(TOLVAN_EXAMPLES_DIR)) {
    keep(Run({"inspect", "--json", entry.path().string()}));
  }
  keep(Run({"inspect", "--json", "missing.grd"}));
  keep(Run({"inspect", "--json", "-"}, "road.grd"));
  // Texts and a path that are not UTF-8, and lines that are never read.
  std::string bytes = ReadFileBytes(E2e("road.grd"));
  bytes[1] = '\xC9';
  WriteFileBytes(Work("caf\xE9.grd"), bytes + "NOTES\n");
  keep(Run({"inspect", "--json", "caf\xE9.grd"}));
  ASSERT_GT(files.size(), 50u);
  ExpectValid("inspect", files);
}

TEST_F(CliTest, BatchLogFollowsTheDocumentedSchema) {
  Copy("road.grd", "src/road.grd");
  Copy("clean.grd", "src/a/CLEAN.GRD");
  Copy("long_point_record.grd", "src/a/long.grd");
  Copy("inter_marked.grd", "src/inter.grd");
  Copy("road.grd", "src/caf\xE9.grd");
  fs::create_symlink("nowhere.grd", work_ / "src/dangling.grd");
  // DEST above SRC: src/src/road.grd would land on src/road.grd.
  Copy("road.grd", "src/src/road.grd");
  const ToolRun run = Run({"batch", "--log", "log.jsonl", "src", "."});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::string log = ReadFileBytes(Work("log.jsonl"));
  for (const char* failure : {"record_unreadable", "inter_mark",
                              "unreadable_part", "output_is_input"}) {
    EXPECT_THAT(log, HasSubstr(std::string("\"failure\":\"") + failure));
  }
  EXPECT_THAT(log, HasSubstr("\"path_bytes\""));
  // The same files exported.
  const ToolRun exported =
      Run({"batch", "--export", "dxf", "--units", "1mm", "--sample-size", "#1",
           "--log", "export.jsonl", "src", "exported"});
  EXPECT_EQ(exported.exit_code, 1) << exported.err;
  const std::string export_log = ReadFileBytes(Work("export.jsonl"));
  for (const char* outcome :
       {"\"outcome\":\"exported\"", "\"failure\":\"not_exportable\"",
        "\"failure\":\"record_unreadable\""}) {
    EXPECT_THAT(export_log, HasSubstr(outcome));
  }
  ExpectValid("batch_record", {Work("log.jsonl"), Work("export.jsonl")});
}

// --- On a terminal ---------------------------------------------------------

TEST_F(CliTest, ColoursTheLabelOnlyOnATerminalThatTakesColour) {
  struct Case {
    const char* name;
    const char* term;
    const char* no_colour;
    bool coloured;
  };
  for (const Case& c : {Case{"Terminal", "xterm-256color", nullptr, true},
                        Case{"EmptyNoColour", "xterm", "", true},
                        Case{"NoColour", "xterm", "1", false},
                        Case{"Dumb", "dumb", nullptr, false},
                        Case{"NoTerm", nullptr, nullptr, false}}) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunInTerminal({"convert", "missing.grd", "out.grd"},
                                      c.term, c.no_colour);
    EXPECT_EQ(run.exit_code, 3);
    // The terminal turns each line feed into CR LF.
    EXPECT_THAT(
        run.out,
        HasSubstr(c.coloured ? "tolvan convert: \x1b[1;31merror\x1b[0m: "
                               "missing.grd: cannot open the input"
                             : "tolvan convert: error: missing.grd: cannot "
                               "open the input"));
    if (!c.coloured) {
      EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    }
  }
  // Into a pipe, never.
  EXPECT_EQ(Run({"convert", "missing.grd", "out.grd"}).err.find('\x1b'),
            std::string::npos);
}

TEST_F(CliTest, BatchProgressBarFitsTheTerminalAndEndsWithALineFeed) {
  for (int i = 0; i < 5; ++i) {
    Copy("road.grd", "src/road" + std::to_string(i) + ".grd");
  }
  struct Case {
    const char* term;
    unsigned short columns;
    bool erase;
  };
  for (const Case& c : {Case{"xterm", 50, true}, Case{"xterm", 120, true},
                        Case{"dumb", 50, false}}) {
    SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.columns));
    fs::remove_all(work_ / "out");
    const ToolRun run = RunInTerminal({"batch", "-j", "1", "src", "out"},
                                      c.term, nullptr, c.columns);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    // The bar's last drawing, its end, and the summary on a line of its own.
    const std::size_t summary = run.out.find("5 files in ");
    ASSERT_NE(summary, std::string::npos) << run.out;
    const std::size_t last_draw = run.out.rfind('\r', summary - 3);
    ASSERT_NE(last_draw, std::string::npos);
    std::string drawing =
        run.out.substr(last_draw + 1, summary - 2 - (last_draw + 1));
    EXPECT_EQ(run.out.substr(summary - 2, 2), "\r\n");
    const std::size_t erase = drawing.find("\x1b[K");
    EXPECT_EQ(erase != std::string::npos, c.erase);
    if (erase != std::string::npos) drawing.erase(erase);
    drawing.erase(drawing.find_last_not_of(' ') + 1);
    EXPECT_LT(drawing.size(), c.columns);
    EXPECT_THAT(drawing, HasSubstr("5/5 files"));
    if (!c.erase) {
      EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    }
  }
}

TEST_F(CliTest, BatchQuietSaysOnlyWhatFailed) {
  Copy("road.grd", "src/road.grd");
  const ToolRun good = Run({"batch", "-q", "src", "out"});
  EXPECT_EQ(good.exit_code, 0);
  EXPECT_EQ(good.out, "");
  EXPECT_EQ(good.err, "");
  Copy("long_point_record.grd", "src/long.grd");
  const ToolRun bad = Run({"batch", "-q", "src", "out2"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "UNABLE TO READ SECTION 2 - LINE 2.\n"
            "tolvan batch: error: long.grd: cannot be read: section 2 (point "
            "records), line 2 (line 3 of the file): it is 86 characters long; "
            "a line holds at most 80\n");
  const ToolRun verbose = Run({"batch", "-v", "-j", "1", "src", "out3"});
  EXPECT_THAT(verbose.err,
              HasSubstr("] converted road.grd: changed: size 2 added, 1 line "
                        "closed, 2 corners marked\n"));
}

}  // namespace
}  // namespace tolvan::cli
