// Every file the tool writes, through the one guard: paths that reach the
// tool's own descriptors written in place (appending where they append),
// outputs that lead to an input refused, the PNG through a temporary file,
// the run report, and standard output whose writes fail (a full disk, a
// closed pipe).
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tool_process.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using cli_testing::HoldsTemporary;
using cli_testing::RunTool;
using cli_testing::Stdout;
using cli_testing::ToolOptions;
using cli_testing::ToolResult;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::FixturePath;
using testing_support::kOldOutput;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

std::string E2e(const std::string& name) { return FixturePath("e2e/" + name); }

// The test's folder is the tool's current directory, with road.grd in it.
class OutputsTest : public ::testing::Test {
 protected:
  OutputsTest() { fs::copy_file(E2e("road.grd"), dir_.path() / "road.grd"); }

  ToolResult Run(const std::vector<std::string>& args,
                 ToolOptions options = {}) const {
    options.cwd = dir_.path().string();
    return RunTool(args, options);
  }
  // Runs with standard output appended to the file `name` (">> name").
  ToolResult AppendingTo(const std::string& name,
                         const std::vector<std::string>& args) const {
    ToolOptions options;
    options.stdout_kind = Stdout::kAppend;
    options.stdout_path = dir_.Path(name);
    return Run(args, options);
  }
  std::string File(const std::string& name) const {
    return ReadFileBytes(dir_.Path(name));
  }

  TempDir dir_;
  const std::string converted_ = ReadFileBytes(E2e("road.out.grd"));
};

// --- paths that name one of the tool's descriptors ---------------------------

TEST_F(OutputsTest, DescriptorPathsAppendToTheFileBehindStandardOutput) {
  fs::create_symlink("/dev/stdout", dir_.path() / "link-to-stdout");
  fs::create_symlink("/proc/self/fd/1", dir_.path() / "link-to-fd");
  for (const char* out :
       {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/proc/thread-self/fd/1",
        "link-to-stdout", "link-to-fd"}) {
    SCOPED_TRACE(out);
    WriteFileBytes(dir_.Path("keep.log"), kOldOutput);
    const ToolResult run =
        AppendingTo("keep.log", {"convert", "road.grd", out});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The old bytes kept, the piece's bytes after them, and the outcome
    // line on standard error, never after the piece.
    EXPECT_EQ(File("keep.log"), kOldOutput + converted_);
    EXPECT_THAT(run.err, HasSubstr(std::string("road.grd: converted (result "
                                               "1), written to ") +
                                   out + "\n"));
    EXPECT_FALSE(HoldsTemporary(dir_.path().string()));
  }
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "link-to-stdout"));
}

TEST_F(OutputsTest, DescriptorPathsWriteIntoAPipeAndOverATruncatedFile) {
  ToolOptions piped;
  piped.stdout_kind = Stdout::kPipe;
  const ToolResult run = Run({"convert", "road.grd", "/dev/stdout"}, piped);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, converted_);

  ToolOptions truncated;
  truncated.stdout_kind = Stdout::kTruncate;
  truncated.stdout_path = dir_.Path("out.grd");
  WriteFileBytes(dir_.Path("out.grd"), kOldOutput);
  EXPECT_EQ(Run({"convert", "road.grd", "/dev/fd/1"}, truncated).exit_code, 0);
  EXPECT_EQ(File("out.grd"), converted_);

  // Standard error is a descriptor like any other.
  const ToolResult to_stderr = Run({"convert", "road.grd", "/dev/stderr"});
  EXPECT_EQ(to_stderr.exit_code, 0);
  EXPECT_EQ(to_stderr.out, "");
  EXPECT_THAT(to_stderr.err, HasSubstr(converted_));
}

struct UntouchedCase {
  const char* name;
  const char* input;  // A fixture.
  const char* output;
  int exit_code;
  const char* stderr_has;
};

void PrintTo(const UntouchedCase& c, std::ostream* os) { *os << c.name; }

class DescriptorUntouchedTest
    : public OutputsTest,
      public ::testing::WithParamInterface<UntouchedCase> {};

// Nothing reaches the descriptor before the whole file is known to fit, and
// nothing at all when there is nothing to write.
TEST_P(DescriptorUntouchedTest, WritesNoByte) {
  const UntouchedCase& c = GetParam();
  fs::copy_file(E2e(c.input), dir_.path() / c.input,
                fs::copy_options::overwrite_existing);
  WriteFileBytes(dir_.Path("keep.log"), kOldOutput);
  const ToolResult run =
      AppendingTo("keep.log", {"convert", c.input, c.output});
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_THAT(run.err, HasSubstr(c.stderr_has));
  EXPECT_EQ(File("keep.log"), kOldOutput);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DescriptorUntouchedTest, ::testing::Values(
    UntouchedCase{"ValueDoesNotFit", "numbers_run_out.grd", "/dev/stdout", 4,
                  "UNABLE TO WRITE FILE [/dev/stdout].\n"},
    UntouchedCase{"NoConversionNeeded", "clean.grd", "/dev/stdout", 0,
                  "/dev/stdout was not written"},
    UntouchedCase{"Unreadable", "long_point_record.grd", "/dev/fd/1", 5,
                  "UNABLE TO READ SECTION 2 - LINE 2.\n"},
    UntouchedCase{"DescriptorNotOpen", "road.grd", "/dev/fd/250", 4,
                  "UNABLE TO OPEN FILE [/dev/fd/250].\n"},
    UntouchedCase{"DescriptorOpenOnlyToRead", "road.grd", "/dev/stdin", 4,
                  "UNABLE TO OPEN FILE [/dev/stdin].\n"}),
    [](const ::testing::TestParamInfo<UntouchedCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

// An output that leads to the input, through a descriptor or standard
// output itself, is refused before anything is written.
TEST_F(OutputsTest, AnOutputThatLeadsToTheInputIsRefused) {
  for (const char* out : {"/dev/stdout", "-"}) {
    SCOPED_TRACE(out);
    const ToolResult run =
        AppendingTo("road.grd", {"convert", "road.grd", out});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("the input file"));
    EXPECT_EQ(File("road.grd"), ReadFileBytes(E2e("road.grd")));
  }
  // --in-place cannot convert a file through a descriptor either.
  const ToolResult in_place = AppendingTo(
      "road.grd", {"convert", "--in-place", "road.grd", "/dev/stdout"});
  EXPECT_EQ(in_place.exit_code, 2);
  EXPECT_EQ(File("road.grd"), ReadFileBytes(E2e("road.grd")));
}

// Standard output is written too: when it is one of the inputs (here
// appended to), every subcommand refuses before writing a byte.
TEST_F(OutputsTest, StandardOutputThatIsAnInputIsRefusedEverywhere) {
  fs::create_directories(dir_.path() / "src");
  fs::copy_file(E2e("road.grd"), dir_.path() / "src/road.grd");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"road.grd", {"inspect", "road.grd"}},
      {"road.grd", {"inspect", "--json", "road.grd"}},
      {"road.grd", {"check", "road.grd"}},
      {"road.grd", {"convert", "-q", "road.grd", "out.grd"}},
      {"road.grd", {"render", "road.grd", "-o", "out.svg"}},
      {"src/road.grd", {"batch", "src", "out"}}};
  for (const auto& [input, args] : cases) {
    SCOPED_TRACE(args[0]);
    const ToolResult run = AppendingTo(input, args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("standard output is one of the inputs"));
    EXPECT_EQ(File(input), ReadFileBytes(E2e("road.grd")));
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "out.grd"));
  EXPECT_FALSE(fs::exists(dir_.path() / "out.svg"));
  EXPECT_FALSE(fs::exists(dir_.path() / "out"));
}

TEST_F(OutputsTest, TheRunReportIsNeverAnInputNorTheOutput) {
  fs::copy_file(E2e("road.grd"), dir_.path() / "QRVGRADE.REP");
  const ToolResult over_input =
      Run({"convert", "--report", "QRVGRADE.REP", "out.grd"});
  EXPECT_EQ(over_input.exit_code, 2);
  EXPECT_THAT(over_input.err, HasSubstr("the run report 'QRVGRADE.REP' is one "
                                        "of the inputs"));
  EXPECT_EQ(File("QRVGRADE.REP"), ReadFileBytes(E2e("road.grd")));
  EXPECT_FALSE(fs::exists(dir_.path() / "out.grd"));

  fs::remove(dir_.path() / "QRVGRADE.REP");
  const ToolResult as_output =
      Run({"convert", "--report", "road.grd", "QRVGRADE.REP"});
  EXPECT_EQ(as_output.exit_code, 2);
  EXPECT_FALSE(fs::exists(dir_.path() / "QRVGRADE.REP"));
}

// --- the PNG
// ------------------------------------------------------------------

class PngTest : public OutputsTest {
 protected:
  // A stand-in for rsvg-convert in a folder of its own, first on the search
  // path: `script` is its body.
  ToolOptions WithRasteriser(const std::string& script) const {
    const fs::path bin = dir_.path() / "bin";
    fs::create_directories(bin);
    WriteFileBytes((bin / "rsvg-convert").string(), "#!/bin/sh\n" + script);
    fs::permissions(bin / "rsvg-convert", fs::perms::owner_all);
    ToolOptions options;
    options.environment = {"PATH=" + bin.string() + ":/usr/bin:/bin"};
    return options;
  }
};

TEST_F(PngTest, APngPathThatIsTheInputOrTheSvgIsRefused) {
  fs::copy_file(E2e("road.grd"), dir_.path() / "pic.png");
  const ToolResult over_input =
      Run({"render", "pic.png", "-o", "pic.svg", "--png"});
  EXPECT_EQ(over_input.exit_code, 2);
  EXPECT_THAT(over_input.err, HasSubstr("the PNG 'pic.png' (OUT with .png) is "
                                        "the input file"));
  EXPECT_EQ(File("pic.png"), ReadFileBytes(E2e("road.grd")));
  EXPECT_FALSE(fs::exists(dir_.path() / "pic.svg"));

  const ToolResult over_svg =
      Run({"render", "road.grd", "-o", "x.png", "--png"});
  EXPECT_EQ(over_svg.exit_code, 2);
  EXPECT_THAT(over_svg.err, HasSubstr("OUT 'x.png' is a PNG already"));
  EXPECT_FALSE(fs::exists(dir_.path() / "x.png"));
}

// The rasteriser writes a temporary file beside the PNG, which replaces the
// PNG only when it succeeded; a failed or killed one leaves the old PNG and
// nothing else.
TEST_F(PngTest, AFailedOrKilledRasteriserLeavesTheOldPng) {
  for (const char* script :
       {"printf 'HALF A PNG'; exit 1\n", "printf 'HALF A PNG'; kill -KILL $$\n",
        "exit 3\n"}) {
    SCOPED_TRACE(script);
    WriteFileBytes(dir_.Path("pic.png"), kOldOutput);
    const ToolResult run = Run({"render", "road.grd", "-o", "pic.svg", "--png"},
                               WithRasteriser(script));
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_THAT(run.err,
                HasSubstr("pic.svg was written; cannot write the PNG"));
    EXPECT_EQ(File("pic.png"), kOldOutput);
    EXPECT_FALSE(HoldsTemporary(dir_.path().string()));
  }
}

TEST_F(PngTest, ASuccessfulRasteriserReplacesThePngKeepingItsBits) {
  WriteFileBytes(dir_.Path("pic.png"), kOldOutput);
  fs::permissions(dir_.Path("pic.png"), fs::perms::owner_read |
                                            fs::perms::owner_write |
                                            fs::perms::group_read);
  const ToolResult run = Run({"render", "road.grd", "-o", "pic.svg", "--png"},
                             WithRasteriser("printf 'A WHOLE PNG'\n"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(File("pic.png"), "A WHOLE PNG");
  EXPECT_EQ(
      fs::status(dir_.Path("pic.png")).permissions(),
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(HoldsTemporary(dir_.path().string()));
}

TEST_F(PngTest, APictureToADescriptorSaysItsOutcomeOnStandardError) {
  ToolOptions piped;
  piped.stdout_kind = Stdout::kPipe;
  const ToolResult run =
      Run({"render", "road.grd", "-o", "/dev/stdout"}, piped);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("<?xml", 0), 0u);
  EXPECT_THAT(run.out, Not(HasSubstr("drawn")));
  EXPECT_THAT(run.err, HasSubstr("drawn as converted to /dev/stdout"));
  const ToolResult png =
      Run({"render", "road.grd", "-o", "/dev/stdout", "--png"}, piped);
  EXPECT_EQ(png.exit_code, 2);
  EXPECT_THAT(png.err, HasSubstr("--png writes a file beside OUT"));
}

// --- standard output that cannot be written
// -----------------------------------

struct StdoutCase {
  const char* name;
  std::vector<std::string> args;
  const char* command;  // The subcommand the message names; "" for none.
  // What the one error message says before the system's reason.
  const char* says = "cannot write to standard output";
};

// How many lines of `err` are error messages.
int ErrorLines(const std::string& err) {
  int count = 0;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": error: ") != std::string::npos) ++count;
  }
  return count;
}

void PrintTo(const StdoutCase& c, std::ostream* os) { *os << c.name; }

class StdoutFailureTest : public OutputsTest,
                          public ::testing::WithParamInterface<StdoutCase> {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "src");
    fs::copy_file(E2e("road.grd"), dir_.path() / "src/road.grd");
  }
};

// Every subcommand's standard output: on a full device, and into a pipe
// that nobody reads while SIGPIPE is ignored, the writes fail; the tool
// says so once and exits 4.
TEST_P(StdoutFailureTest, ExitsFourWithTheReason) {
  const StdoutCase& c = GetParam();
  const std::string prefix =
      std::string("tolvan") + (*c.command ? " " : "") + c.command;
  ToolOptions full;
  full.stdout_kind = Stdout::kFull;
  const ToolResult on_full = Run(c.args, full);
  EXPECT_EQ(on_full.exit_code, 4) << on_full.err;
  EXPECT_THAT(on_full.err, HasSubstr(prefix + ": error: " + c.says +
                                     ": No space left on device\n"));
  EXPECT_EQ(ErrorLines(on_full.err), 1) << on_full.err;
  ToolOptions closed;
  closed.stdout_kind = Stdout::kClosedPipe;
  closed.ignore_sigpipe = true;
  const ToolResult on_pipe = Run(c.args, closed);
  EXPECT_EQ(on_pipe.exit_code, 4) << on_pipe.err;
  EXPECT_THAT(on_pipe.err,
              HasSubstr(prefix + ": error: " + c.says + ": Broken pipe\n"));
  EXPECT_EQ(ErrorLines(on_pipe.err), 1) << on_pipe.err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Subcommands, StdoutFailureTest, ::testing::Values(
    StdoutCase{"Version", {"--version"}, ""},
    StdoutCase{"Help", {"--help"}, ""},
    StdoutCase{"SubcommandHelp", {"convert", "--help"}, "convert"},
    StdoutCase{"Inspect", {"inspect", "road.grd"}, "inspect"},
    StdoutCase{"InspectJson", {"inspect", "--json", "road.grd"}, "inspect"},
    StdoutCase{"Check", {"check", "road.grd"}, "check"},
    StdoutCase{"BatchSummary", {"batch", "src", "out"}, "batch"},
    StdoutCase{"ConvertOutcome", {"convert", "road.grd", "out.grd"}, "convert"},
    StdoutCase{"RenderOutcome", {"render", "road.grd", "-o", "r.svg"}, "render"},
    StdoutCase{"ConvertedFile", {"convert", "road.grd", "-"}, "convert",
               "road.grd: cannot write the converted file to standard output"},
    StdoutCase{"Picture", {"render", "road.grd", "-o", "-"}, "render",
               "cannot write the picture to standard output"}),
    [](const ::testing::TestParamInfo<StdoutCase>& param_info) {
      return std::string(param_info.param.name);
    });
// clang-format on

TEST_F(OutputsTest, NothingToSayOnStandardOutputIsNoFailure) {
  ToolOptions full;
  full.stdout_kind = Stdout::kFull;
  EXPECT_EQ(Run({"convert", "-q", "road.grd", "out.grd"}, full).exit_code, 0);
  EXPECT_EQ(Run({"check", "-q", "out.grd"}, full).exit_code, 0);
}

TEST_F(OutputsTest, AConvertedFileThatCannotReachStandardOutputFails) {
  ToolOptions closed;
  closed.stdout_kind = Stdout::kClosedPipe;
  closed.ignore_sigpipe = true;
  const ToolResult run = Run({"convert", "road.grd", "-"}, closed);
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_THAT(run.err, HasSubstr("cannot write the converted file to standard "
                                 "output: Broken pipe"));
}

}  // namespace
}  // namespace tolvan::cli
