// The tool under what a hostile user, a full disk or the system can do to
// it, each run as a real process from a real shell: outputs that meet
// through links, standard streams closed, limits (ulimit) and signals.
// Every case checks that no input or old output lost a byte, that no
// temporary file stayed behind and that the exit code tells the truth.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/piece_generator.h"
#include "support/test_support.h"
#include "tool_process.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using cli_testing::TemporariesUnder;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::FixturePath;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

std::string E2e(const std::string& name) { return FixturePath("e2e/" + name); }

struct ShellResult {
  int exit_code = -1;  // -1 when a signal ended the shell.
  std::string out;     // The script's standard output and error.
  std::string err;
};

// Runs `script` with bash in `cwd`, "$T" naming the tool: the script sets up
// links, limits and redirections as a user's shell would, and its exit code
// is its last command's.
ShellResult Shell(const std::string& cwd, const std::string& script) {
  TempDir io;
  const std::string out = io.Path("out");
  const std::string err = io.Path("err");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("T", TOLVAN_TOOL_PATH, 1);
    const std::string line =
        "exec >'" + out + "' 2>'" + err + "' </dev/null\n" + script;
    execl("/bin/bash", "bash", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ShellResult result;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = fs::exists(out) ? ReadFileBytes(out) : "";
  result.err = fs::exists(err) ? ReadFileBytes(err) : "";
  return result;
}

class SafetyTest : public ::testing::Test {
 protected:
  SafetyTest() {
    fs::copy_file(E2e("road.grd"), dir_.path() / "road.grd");
    fs::create_directories(dir_.path() / "src");
    fs::copy_file(E2e("road.grd"), dir_.path() / "src/road.grd");
  }

  ShellResult Run(const std::string& script) const {
    return Shell(dir_.path().string(), script);
  }
  bool Exists(const std::string& name) const {
    return fs::exists(fs::symlink_status(dir_.path() / name));
  }
  std::string File(const std::string& name) const {
    return ReadFileBytes(dir_.Path(name));
  }
  // A generated piece of closed lines (the export needs one) at `name`.
  std::string WritePiece(const std::string& name, int points, int sizes,
                         std::uint64_t seed = 1) const {
    testing_support::PieceOptions piece;
    piece.lines = 3;
    piece.total_points = points;
    piece.sizes = sizes;
    piece.closures = {2};
    piece.seed = seed;
    return dir_.Write(name, testing_support::GeneratePiece(piece));
  }
  // The inputs are as they were and no temporary file is left anywhere.
  void ExpectInputsKeptAndNoTemporary() const {
    EXPECT_EQ(File("road.grd"), ReadFileBytes(E2e("road.grd")));
    EXPECT_EQ(File("src/road.grd"), ReadFileBytes(E2e("road.grd")));
    EXPECT_THAT(TemporariesUnder(dir_.path().string()), ::testing::IsEmpty());
  }

  TempDir dir_;
};

// --- two outputs of one run that are one file ------------------------------

struct SharedOutputCase {
  const char* name;
  const char* script;  // Sets up the links, then runs the tool last.
  // A file that must not exist afterwards (the link's target), or "".
  const char* absent;
};

class SharedOutputTest
    : public SafetyTest,
      public ::testing::WithParamInterface<SharedOutputCase> {};

TEST_P(SharedOutputTest, IsRefusedNamingBothBeforeAnythingIsWritten) {
  const SharedOutputCase& c = GetParam();
  const ShellResult run = Run(c.script);
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_THAT(run.err, HasSubstr("lead to one file"));
  EXPECT_EQ(run.out, "");
  if (*c.absent != '\0') {
    EXPECT_FALSE(Exists(c.absent)) << c.absent;
  }
  ExpectInputsKeptAndNoTemporary();
}

// clang-format off
const SharedOutputCase kSharedOutputCases[] = {
    {"ExportDxfLinkedToItsRul",
     "ln -s y.rul y.dxf\n\"$T\" export road.grd -o y.dxf --units 0.1mm",
     "y.rul"},
    {"ExportRulLinkedToItsDxf",
     "ln -s y.dxf y.rul\n\"$T\" export road.grd -o y.dxf --units 0.1mm",
     "y.dxf"},
    {"ExportPairHardLinked",
     "echo old > y.dxf; ln y.dxf y.rul\n"
     "\"$T\" export road.grd -o y.dxf --units 0.1mm", ""},
    {"ConvertReportLinkedToOut",
     "mkdir out; ln -s out/new.grd QRVGRADE.REP\n"
     "\"$T\" convert --report road.grd out/new.grd", "out/new.grd"},
    {"ConvertReportLinkedToOutThroughDotDot",
     "mkdir out sub; ln -s sub/../out/new.grd QRVGRADE.REP\n"
     "\"$T\" convert --report road.grd out/new.grd", "out/new.grd"},
    {"ConvertToStandardOutputThatIsTheReport",
     "\"$T\" convert --report road.grd - >QRVGRADE.REP", ""},
    {"BatchLogLinkedToAnOutput",
     "ln -s dest/road.grd run.jsonl\n\"$T\" batch src dest --log run.jsonl",
     "dest"},
    {"BatchLogLinkedToAnExportedRul",
     "ln -s dest/road.rul run.jsonl\n"
     "\"$T\" batch src dest --export dxf --units 0.1mm --log run.jsonl",
     "dest"},
    {"RenderSvgLinkedToItsPng",
     "ln -s pic.png pic.svg\n\"$T\" render road.grd -o pic.svg --png",
     "pic.png"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, SharedOutputTest,
                         ::testing::ValuesIn(kSharedOutputCases),
                         [](const auto& param_info) {
                           return std::string(param_info.param.name);
                         });

// --- standard streams closed by whoever started the tool --------------------

struct ClosedStreamCase {
  const char* name;
  const char* script;
  int exit_code;
  const char* message;  // On standard error ("" when it is closed).
  const char* written;  // A file that must hold a whole output, or "".
};

class ClosedStreamTest
    : public SafetyTest,
      public ::testing::WithParamInterface<ClosedStreamCase> {};

TEST_P(ClosedStreamTest, NoFileBecomesAStreamAndTheExitCodeTells) {
  const ClosedStreamCase& c = GetParam();
  const ShellResult run = Run(c.script);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  EXPECT_THAT(run.err, HasSubstr(c.message));
  const std::string written = c.written;
  if (written == "out.grd") {
    EXPECT_EQ(File("out.grd"), ReadFileBytes(E2e("road.out.grd")));
  } else if (written == "run.jsonl") {
    // The log holds its records and nothing of the summary.
    EXPECT_THAT(File("run.jsonl"), HasSubstr("\"road.grd\""));
    EXPECT_THAT(File("run.jsonl"), Not(HasSubstr("converted road.grd")));
    EXPECT_EQ(File("dest/road.grd"), ReadFileBytes(E2e("road.out.grd")));
  }
  if (written != "out.grd") {
    EXPECT_FALSE(Exists("out.grd"));
  }
  EXPECT_FALSE(Exists("run.jsonl.partial"));
  ExpectInputsKeptAndNoTemporary();
}

// clang-format off
const ClosedStreamCase kClosedStreamCases[] = {
    {"BatchSummaryIntoAClosedStandardOutput",
     "\"$T\" batch src dest --log run.jsonl >&-", 4,
     "cannot write to standard output: it is closed", "run.jsonl"},
    {"InspectIntoAClosedStandardOutput",
     "\"$T\" inspect road.grd >&-", 4,
     "cannot write to standard output: it is closed", ""},
    {"CheckIntoAClosedStandardOutput",
     "\"$T\" check road.grd >&-", 4,
     "cannot write to standard output: it is closed", ""},
    {"ConvertToADescriptorPathOfAClosedStandardOutput",
     "\"$T\" convert road.grd /dev/stdout >&-", 4,
     "standard output is closed", ""},
    {"ConvertToStandardOutputThatIsClosed",
     "\"$T\" convert road.grd - >&-", 4,
     "cannot write the converted file to standard output: it is closed", ""},
    {"ConvertFromAClosedStandardInput",
     "\"$T\" convert - out.grd <&-", 3, "standard input is closed", ""},
    {"QuietConvertWithStandardOutputClosedSaysNothingAndSucceeds",
     "\"$T\" convert -q road.grd out.grd >&-", 0, "", "out.grd"},
    {"ConvertWithStandardErrorClosed",
     "\"$T\" convert road.grd out.grd 2>&-", 0, "", "out.grd"},
    {"AFailureWithStandardErrorClosedKeepsItsCode",
     "\"$T\" convert road.grd no/such/out.grd 2>&-", 4, "", ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, ClosedStreamTest,
                         ::testing::ValuesIn(kClosedStreamCases),
                         [](const auto& param_info) {
                           return std::string(param_info.param.name);
                         });

// --- the file-size limit (ulimit -f) ----------------------------------------

// Runs the tool with no file allowed to grow (its messages through a pipe,
// which the limit does not touch); the exit code is the tool's.
// limited_into FILE ... does the same with standard output into FILE.
constexpr char kNoFileMayGrow[] =
    "limited() { (ulimit -f 0; exec \"$T\" \"$@\") 2>&1 | cat >&2; "
    "return ${PIPESTATUS[0]}; }\n"
    "limited_into() { (ulimit -f 0; exec \"$T\" \"${@:2}\" >\"$1\") 2>&1 | "
    "cat >&2; return ${PIPESTATUS[0]}; }\n";

struct FileSizeCase {
  const char* name;
  const char* script;  // After kNoFileMayGrow.
  const char* kept;    // An old output that must keep its bytes, or "".
  int exit_code = 4;   // Batch: 1 when a file failed, 4 for its own files.
};

class FileSizeLimitTest : public SafetyTest,
                          public ::testing::WithParamInterface<FileSizeCase> {};

TEST_P(FileSizeLimitTest, IsAFailedWriteWithItsReasonAndNoTemporary) {
  const FileSizeCase& c = GetParam();
  const ShellResult run = Run(std::string(kNoFileMayGrow) + c.script);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  EXPECT_THAT(run.err, HasSubstr("File too large"));
  if (*c.kept != '\0') {
    EXPECT_EQ(File(c.kept), "OLD\n") << c.kept;
  }
  ExpectInputsKeptAndNoTemporary();
}

// clang-format off
const FileSizeCase kFileSizeCases[] = {
    {"Convert", "echo OLD > o.grd; limited convert road.grd o.grd", "o.grd"},
    {"ConvertToStandardOutput", "limited_into o.grd convert road.grd -", ""},
    {"Export",
     "echo OLD > y.rul; "
     "limited export road.grd -o y.dxf --units 0.1mm --sample-size 10",
     "y.rul"},
    {"BatchIntoANewFolder", "limited batch src dest", ""},
    {"BatchOverAnEarlierRun",
     "\"$T\" batch -q src dest >/dev/null 2>&1 && echo OLD > dest/road.grd && "
     "limited batch src dest", "dest/road.grd", 1},
    {"BatchLog",
     "mkdir dest && \"$T\" batch -q src dest >/dev/null 2>&1; echo OLD > "
     "run.jsonl; limited batch -q src dest --log run.jsonl", "run.jsonl"},
    {"Render", "echo OLD > p.svg; limited render road.grd -o p.svg", "p.svg"},
    {"InspectIntoAFile", "limited_into i.txt inspect road.grd", ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, FileSizeLimitTest,
                         ::testing::ValuesIn(kFileSizeCases),
                         [](const auto& param_info) {
                           return std::string(param_info.param.name);
                         });

// --- threads that cannot be started (ulimit -u) -----------------------------

// Run as a user of its own (ulimit -u counts every process of the user, and
// other tests run programs as nobody), so that the limit on processes counts
// only the tool's threads; root is not held to it.
TEST_F(SafetyTest, ThreadsThatCannotStartFailTheRunOrLeaveTheWorkToOthers) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run the tool as another user";
  for (int i = 0; i < 6; ++i) {
    fs::copy_file(E2e("road.grd"),
                  dir_.path() / "src" / ("road" + std::to_string(i) + ".grd"));
  }
  fs::permissions(dir_.path(), fs::perms::all);
  fs::permissions(dir_.path() / "src", fs::perms::all);
  // A copy of the tool that the other user can reach, wherever the build
  // folder is (a clone in root's home is not open to others).
  fs::copy_file(TOLVAN_TOOL_PATH, dir_.path() / "tolvan");
  fs::permissions(dir_.path() / "tolvan",
                  fs::perms::owner_all | fs::perms::group_read |
                      fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec);
  struct Case {
    int processes;  // ulimit -u
    int exit_code;
  };
  // (A leak check at the end would need a thread of its own.) One thread
  // only: the group commit cannot start (exit 7, with the
  // reason); three: it starts, the workers do not, and this thread converts
  // every file.
  const std::string user = std::to_string(61000 + getpid() % 4000);
  for (const Case c : {Case{1, 7}, Case{2, 7}, Case{3, 0}, Case{4, 0}}) {
    SCOPED_TRACE(c.processes);
    fs::remove_all(dir_.path() / "dest");
    const ShellResult run =
        Run("setpriv --reuid=" + user + " --regid=" + user +
            " --clear-groups bash -c "
            "'ulimit -u " +
            std::to_string(c.processes) +
            "; ASAN_OPTIONS=detect_leaks=0 exec ./tolvan batch -q src dest "
            "--jobs 8 --log run.jsonl'");
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("terminate")));
    if (c.exit_code == 7) {
      EXPECT_THAT(run.err,
                  HasSubstr("cannot start a thread of the group commit: "
                            "Resource temporarily unavailable"));
      EXPECT_FALSE(Exists("run.jsonl"));
    } else {
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(File("dest/road" + std::to_string(i) + ".grd"),
                  ReadFileBytes(E2e("road.out.grd")));
      }
    }
    ExpectInputsKeptAndNoTemporary();
  }
}

// --- the export's pair -------------------------------------------------------

// A signal that comes while the export moves its pair into place is held
// back until both moved: the pair is the old one or the new one, never the
// new RUL beside the old DXF. The signal is sent the moment the new RUL is
// at its name, in the middle of the move.
TEST_F(SafetyTest, ASignalDuringTheMoveOfThePairLeavesNoMixedPair) {
  const std::string input = WritePiece("large.grd", 2000, 8);
  const std::string dxf = dir_.Path("y.dxf");
  const std::string rul = dir_.Path("y.rul");
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    testing_support::WriteFileBytes(dxf, "OLD DXF\n");
    testing_support::WriteFileBytes(rul, "OLD RUL\n");
    // The signal comes right after the first of the two moves (whichever
    // file moves first), as from a user at the worst moment.
    for (const std::string first : {".rul", ".dxf"}) {
      SCOPED_TRACE(first);
      cli_testing::ToolOptions options;
      options.cwd = dir_.path().string();
      options.environment = {
          std::string("LD_PRELOAD=") + TOLVAN_FAIL_RENAME_PATH,
          "TOLVAN_SIGNAL_AFTER_RENAME=" + std::to_string(signal),
          "TOLVAN_SIGNAL_AFTER_RENAME_SUFFIX=" + first};
      const cli_testing::ToolResult result =
          cli_testing::RunTool({"export", "-q", input, "-o", dxf, "--units",
                                "0.1mm", "--sample-size", "#1"},
                               options);
      // Held back until both files moved, the signal then ends the export.
      EXPECT_EQ(result.signal, signal) << result.exit_code << " " << result.err;
      EXPECT_NE(ReadFileBytes(rul), "OLD RUL\n");
      EXPECT_NE(ReadFileBytes(dxf), "OLD DXF\n") << "a mixed pair";
      ExpectInputsKeptAndNoTemporary();
    }
  }
}

// Two exports to one pair at once, again and again: each pair left is one
// export's DXF with that export's RUL.
TEST_F(SafetyTest, ExportsToOnePairAtOnceLeaveAMatchingPair) {
  WritePiece("a.grd", 4000, 8);
  WritePiece("b.grd", 4000, 9, 2);
  // Each export's own pair, made alone.
  std::string pairs[2][2];
  for (int k = 0; k < 2; ++k) {
    const std::string name = k == 0 ? "a" : "b";
    const ShellResult alone =
        Run("mkdir " + name + " && \"$T\" export -q " + name + ".grd -o " +
            name + "/y.dxf --units 0.1mm --sample-size '#1' --no-date");
    ASSERT_EQ(alone.exit_code, 0) << alone.err;
    pairs[k][0] = File(name + "/y.dxf");
    pairs[k][1] = File(name + "/y.rul");
  }
  ASSERT_TRUE(pairs[0][0] != pairs[1][0] && pairs[0][1] != pairs[1][1]);
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(round);
    const ShellResult run =
        Run("for f in a b; do \"$T\" export -q $f.grd -o y.dxf --units 0.1mm "
            "--sample-size '#1' --no-date & done; wait");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string dxf = File("y.dxf");
    const std::string rul = File("y.rul");
    const bool from_a = dxf == pairs[0][0];
    EXPECT_TRUE(from_a || dxf == pairs[1][0]);
    EXPECT_TRUE(rul == pairs[from_a ? 0 : 1][1]) << "a mixed pair";
  }
  ExpectInputsKeptAndNoTemporary();
}

// --- text from files in the run's report lines ------------------------------

// A file name with a line feed and an escape sequence, in the library's
// report line that names it: escaped like every other text from files, one
// message a line, and one whole message in JSON.
TEST_F(SafetyTest, ReportLinesThatNameAFileAreEscapedAndKeptWhole) {
  const std::string name = "n\n\x1b[2Jfake.grd";
  fs::create_directories(dir_.path() / "bad");
  fs::copy_file(E2e("numbers_run_out.grd"), dir_.path() / "bad" / name);
  struct Case {
    const char* script;
    const char* expected;  // On standard error, whole.
  };
  const Case cases[] = {
      {"\"$T\" convert $'miss\\n\\e[31mX.grd' out.grd",
       "UNABLE TO OPEN FILE [miss\\x0a\\x1b[31mX.grd].\n"},
      {"\"$T\" batch -q bad dest",
       "UNABLE TO WRITE FILE [dest/n\\x0a\\x1b[2Jfake.grd].\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ShellResult run = Run(c.script);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_THAT(run.err, HasSubstr(c.expected));
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  }
  const ShellResult json = Run("\"$T\" inspect --json $'miss\\nY.grd'");
  EXPECT_EQ(json.exit_code, 3);
  // One entry, the message whole (JSON's own escape for the line feed).
  EXPECT_THAT(json.out, HasSubstr("\"report\": [\n    \"UNABLE TO OPEN FILE "
                                  "[miss\\nY.grd].\"\n  ]"));
  const ShellResult text = Run("\"$T\" inspect $'miss\\n\\e[1mY.grd'");
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
  EXPECT_THAT(text.out,
              HasSubstr("UNABLE TO OPEN FILE [miss\\x0a\\x1b[1mY.grd]."));
}

// --- smaller untruths
// ----------------------------------------------------------

// An export into a pipe whose reader leaves after the first bytes does not
// say that nothing was written.
TEST_F(SafetyTest, AnExportIntoAPipeThatClosesSaysPartOfItMayHaveGone) {
  WritePiece("large.grd", 20000, 20);
  const ShellResult run =
      Run("trap '' PIPE\n"
          "\"$T\" export large.grd -o /dev/stdout --units 0.1mm --grading nest "
          "--sample-size '#1' "
          "| head -c 1000 >/dev/null; exit ${PIPESTATUS[0]}");
  EXPECT_EQ(run.exit_code, 4) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Broken pipe"));
  EXPECT_THAT(run.err, HasSubstr("part of it may have reached it"));
  EXPECT_THAT(run.err, Not(HasSubstr("nothing was written")));
}

// OUT that is standard error itself: no message follows the piece's bytes
// there; the exit code tells how it went.
TEST_F(SafetyTest, IntoStandardErrorNoMessageFollowsThePiece) {
  const std::string converted = ReadFileBytes(E2e("road.out.grd"));
  for (const char* script : {"\"$T\" convert -v road.grd /dev/stderr",
                             "\"$T\" convert -v road.grd /dev/fd/3 3>&2",
                             "\"$T\" render -v road.grd -o /dev/stderr"}) {
    SCOPED_TRACE(script);
    const ShellResult run = Run(script);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    if (std::string(script).find("convert") != std::string::npos) {
      EXPECT_EQ(run.err, converted);
    } else {
      EXPECT_THAT(run.err, ::testing::EndsWith("</svg>\n"));
    }
  }
}

// A DEST that cannot be made says why.
TEST_F(SafetyTest, AFolderThatCannotBeCreatedSaysWhy) {
  const ShellResult dangling =
      Run("ln -s nowhere/x dangling; \"$T\" batch -q src dangling");
  EXPECT_EQ(dangling.exit_code, 4);
  EXPECT_THAT(dangling.err,
              HasSubstr("cannot create the folder dangling: it is a symbolic "
                        "link to 'nowhere/x', which does not exist"));
  const ShellResult under_file = Run("touch f; \"$T\" batch -q src f/sub");
  EXPECT_EQ(under_file.exit_code, 4);
  EXPECT_THAT(under_file.err,
              HasSubstr("cannot create the folder f/sub: Not a directory"));
}

// --- memory limits (ulimit -v)
// ------------------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVAN_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOLVAN_UNDER_SANITIZER 1
#endif
#endif

// Every subcommand under a range of address-space limits, from too little
// to enough: each run ends with a documented exit code and its message
// (out of memory: 7), never by a signal or an abort, and keeps its input
// and old outputs.
TEST_F(SafetyTest, UnderMemoryLimitsEveryRunEndsWithItsCode) {
#if defined(TOLVAN_UNDER_SANITIZER)
  GTEST_SKIP() << "a sanitizer's own memory does not fit address-space limits";
#else
  WritePiece("big.grd", 12000, 20);
  for (int i = 0; i < 4; ++i) {
    fs::copy_file(dir_.path() / "big.grd",
                  dir_.path() / "src" / ("big" + std::to_string(i) + ".grd"));
  }
  const std::string commands[] = {
      "inspect -v big.grd",
      "inspect --json big.grd",
      "convert big.grd out.grd",
      "batch -q src dest --jobs 4 --log run.jsonl",
      "render big.grd -o pic.svg",
      "export big.grd -o y.dxf --units 0.1mm --sample-size '#1'",
  };
  for (const std::string& command : commands) {
    for (const int megabytes : {40, 80, 120, 160, 240, 400}) {
      SCOPED_TRACE(command + " under " + std::to_string(megabytes) + " MB");
      const ShellResult run =
          Run("(ulimit -v " + std::to_string(megabytes * 1024) +
              "; exec \"$T\" " + command + " >/dev/null)");
      EXPECT_GE(run.exit_code, 0) << "ended by a signal: " << run.err;
      EXPECT_THAT(run.exit_code, ::testing::AnyOf(0, 1, 4, 7)) << run.err;
      if (run.exit_code == 7) {
        // A thread's stack needs address space too.
        EXPECT_THAT(run.err,
                    ::testing::AnyOf(HasSubstr("out of memory"),
                                     HasSubstr("cannot start a thread")));
      }
      EXPECT_THAT(run.err, Not(HasSubstr("terminate called")));
      ExpectInputsKeptAndNoTemporary();
    }
    fs::remove_all(dir_.path() / "dest");
  }
#endif
}

}  // namespace
}  // namespace tolvan::cli
