// The command-line tool, run as a user runs it: the built executable with
// arguments, its exit code, standard output and standard error, and the
// files it leaves behind. POSIX only (the tool is run through /bin/sh).
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

  ToolRun Run(const std::vector<std::string>& args) const {
    std::string command = "cd " + ShellQuote(work_.string()) + " && exec " +
                          ShellQuote(TOLVAN_TOOL_PATH);
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    const std::string out = (io_ / "stdout").string();
    const std::string err = (io_ / "stderr").string();
    command += " </dev/null >" + ShellQuote(out) + " 2>" + ShellQuote(err);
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

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* says;  // Part of the error message.
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageErrorTest : public CliTest,
                       public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, ExitsTwoWithAClearMessageAndWritesNothing) {
  Copy("road.grd");
  const UsageCase& c = GetParam();
  const ToolRun run = Run(c.args);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.err, HasSubstr(c.says));
  EXPECT_THAT(run.err, HasSubstr("--help"));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFileBytes(Work("road.grd")), ReadFileBytes(E2e("road.grd")));
  EXPECT_EQ(TreeContents(work_).size(), 1u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(CommandLines, UsageErrorTest, ::testing::Values(
    UsageCase{"NoArguments", {}, "Usage"},
    UsageCase{"UnknownSubcommand", {"frobnicate"}, "unknown subcommand 'frobnicate'"},
    UsageCase{"UnknownOption", {"convert", "--bogus", "road.grd", "o.grd"}, "--bogus"},
    UsageCase{"ConvertWithoutArguments", {"convert"}, "IN is required"},
    UsageCase{"ConvertWithoutOutput", {"convert", "road.grd"}, "OUT is required"},
    UsageCase{"ConvertTooManyArguments", {"convert", "road.grd", "a.grd", "b.grd"}, "b.grd"},
    UsageCase{"ConvertOverTheInput", {"convert", "road.grd", "road.grd"}, "--in-place"},
    UsageCase{"ConvertOverTheInputSpeltOtherwise", {"convert", "road.grd", "./road.grd"}, "--in-place"},
    UsageCase{"InPlaceWithAnotherOutput", {"convert", "--in-place", "road.grd", "o.grd"}, "--in-place"},
    UsageCase{"InPlaceToStandardOutput", {"convert", "--in-place", "road.grd", "-"}, "--in-place"},
    UsageCase{"CheckWithoutFiles", {"check"}, "FILE is required"},
    UsageCase{"InspectWithoutFile", {"inspect"}, "FILE is required"},
    UsageCase{"BatchWithoutDest", {"batch", "."}, "DEST is required"},
    UsageCase{"BatchJobsZero", {"batch", "--jobs", "0", ".", "out"}, "--jobs"},
    UsageCase{"BatchJobsNotANumber", {"batch", "--jobs", "many", ".", "out"}, "--jobs"},
    UsageCase{"BatchAllAndGlob", {"batch", "--all", "--glob", "*.x", ".", "out"}, "--all"},
    UsageCase{"BatchIntoItsSource", {"batch", ".", "."}, "DEST is SRC"},
    UsageCase{"BatchFromAFile", {"batch", "road.grd", "out"}, "not a folder"},
    UsageCase{"BatchLogOverAnInput", {"batch", "--log", "road.grd", ".", "out"}, "log file"}),
    [](const ::testing::TestParamInfo<UsageCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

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
              {"numbers_run_out.grd: bad: cannot be written: a value does not fit its columns"}},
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
  EXPECT_EQ(TreeContents(work_ / "out1"), want);
  EXPECT_EQ(TreeContents(work_ / "out4"), want);
  for (const ToolRun* run : {&one, &four}) {
    EXPECT_THAT(run->out, HasSubstr("4 files"));
    EXPECT_THAT(run->out, HasSubstr("2 converted, 1 failed"));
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
  EXPECT_EQ(TreeContents(work_ / "out").size(), 2u);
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
  const auto tree = TreeContents(work_ / "glob");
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
  EXPECT_EQ(records[0]["messages"],
            nlohmann::json::array({"CONVERSION NOT NEEDED."}));
  EXPECT_EQ(records[2]["result"], 5);
}

TEST_F(BatchTest, LogAsCsvByExtension) {
  Copy("long_point_record.grd", "src/long, with comma.grd");
  Copy("road.grd", "src/road.grd");
  const ToolRun run = Run({"batch", "--log", "log.CSV", "src", "out"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(ReadFileBytes(Work("log.CSV")),
            "path,source,destination,outcome,result,detail,messages\n"
            "\"long, with comma.grd\",\"src/long, with comma.grd\","
            "\"out/long, with comma.grd\",failed,5,"
            "\"cannot be read: section 2 (point records), line 2 (line 3 of "
            "the file): it is 86 characters long; a line holds at most 80\","
            "UNABLE TO READ SECTION 2 - LINE 2.\n"
            "road.grd,src/road.grd,out/road.grd,converted,1,converted,\n");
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

}  // namespace
}  // namespace tolvan::cli
