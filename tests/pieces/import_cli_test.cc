// `tolvan import`, run as a user runs it: the built tool as a child process
// (tests/cli/tool_process.h) with its arguments, its exit code, what it says
// on standard output and standard error, and the files it writes or leaves
// alone. POSIX only.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/tool_process.h"
#include "interchange/dxf_writer.h"
#include "pieces/import_testing.h"
#include "support/test_support.h"

namespace tolvan::interchange {
namespace {

namespace fs = std::filesystem;
using import_testing::Astm;
using import_testing::At;
using import_testing::Block;
using import_testing::Drawing;
using import_testing::Dump;
using import_testing::ExportText;
using import_testing::FirstDifference;
using import_testing::Label;
using import_testing::Outline;
using import_testing::WithoutRuleNumbers;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::kOldOutput;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

using ToolRun = cli_testing::ToolResult;

// Rule 1 leaves size 1, the sample, where it is and moves size 2 by 0.05 mm in x. The expected
// texts rest on that number: in units of 0.1mm it is 0.5 units and rounds to 1, in units of 1mm it
// is 0.05 units, which rounds to 0 and which --exact refuses.
constexpr char kRul[] =
    "ASTM\nUNITS: METRIC\nNUMBER OF SIZES: 2\nSIZE LIST: 1 2\n"
    "SAMPLE SIZE: 1\nRULE: DELTA 1\n0,0\n0.05,0\nEND\n";

// The grade point # 1 lies on the triangle's first vertex, (0, 0), which is how that vertex comes
// to be graded by RULE: DELTA 1. Expected messages quote line numbers of the DXF written from this
// (41, 89, 113), so another order or another entity here changes them. `more` goes last, which
// keeps the lines before it where they are.
DxfBlock Piece(const std::string& name, std::vector<DxfEntity> more = {}) {
  std::vector<std::vector<DxfEntity>> entities = {
      {Outline("1", {At("0", "0"), At("10", "0"), At("10", "10")}, true),
       Label("1", At("1", "1"), "Piece Name: " + name)},
      Astm("1", "2", At("0", "0"), 1),
      more};
  return Block(name, entities);
}

std::string DxfText(const DxfDocument& document) {
  std::string bytes;
  InterchangeError error;
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this function
  // returns a string. After a failure the test goes on with whatever is in `bytes`.
  EXPECT_TRUE(WriteDxf(document, 2, &bytes, &error)) << error.ToString();
  return bytes;
}

// An old output at `path`, which a failed run must keep.
void WriteOld(const fs::path& path) {
  // A free function beside the fixture's OldOutput, because the captureless lambdas that arrange a
  // folder have no fixture to call.
  testing_support::WriteFileBytes(path.string(), kOldOutput);
}

// gtest makes a new fixture object for each test, so each has a `dir_` of its own. Tests name
// files relative to that folder in the arguments, and get at the same files through `dir_` to read
// them back.
class ImportCliTest : public ::testing::Test {
 protected:
  // Runs `tolvan import` with `args` in the test's folder.
  ToolRun Run(std::vector<std::string> args) const {
    // `args` is a copy, so the caller's vector stays as it was. The subcommand has to come before
    // its arguments.
    args.insert(args.begin(), "import");
    cli_testing::ToolOptions options;
    // Relative names such as "in.dxf" are found here, and they come back in the tool's messages as
    // they were typed, so the expected texts hold no temporary path.
    options.cwd = dir_.path().string();
    return cli_testing::RunTool(args, options);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    return dir_.Write(name, bytes);
  }
  // An output that must survive a failed run.
  std::string OldOutput(const std::string& name) const {
    return Write(name, kOldOutput);
  }
  TempDir dir_;
};

TEST_F(ImportCliTest, ImportsAPieceAndSaysWhatItDid) {
  Write("in.dxf", DxfText(Drawing({Piece(
                      "FRONT", {MakeLine("5", At("0", "0"), At("0", "1"))})})));
  Write("in.rul", kRul);
  // A run that succeeds replaces the file that was there; the bytes read back further down are the
  // new grade file.
  const std::string out = OldOutput("out.grd");
  const ToolRun run =
      Run({"in.dxf", "in.rul", "-o", "out.grd", "--units", "0.1mm"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The three points are the triangle's corners, one of them graded. The largest error is the 0.05
  // mm of size 2: 0.05 / 0.1 = 0.5 units, written as 1.
  EXPECT_EQ(run.out,
            "FRONT: from piece block 'FRONT' and in.rul (ASTM): 1 line, 3 "
            "points (1 graded), 2 sizes, written to out.grd\n"
            "largest rounding error: 0.5 units, at in.dxf: line 41: x 0.05 "
            "mm in size 2 (RULE: DELTA 1) -> 1\n"
            "items dropped: 1 (listed on standard error)\n");
  // Compared whole, so that a further warning would fail the test.
  EXPECT_EQ(run.err,
            "tolvan import: dropped: in.dxf: line 113: LINE on layer 5 "
            "(grade reference line)\n");
  // Kept for the runs below, which must give the same bytes on standard output, and taken now
  // because the old output is put back before the --strict run.
  const std::string written = ReadFileBytes(out);
  int result = 0;
  // The graded corner: 0,0 in size 1 and, after rounding, 1,0 in size 2.
  EXPECT_THAT(Dump(written, &result), HasSubstr("  1 'N' 0 0 : 0,0 1,0\n"));
  EXPECT_EQ(result, 1);

  // --strict refuses what it would drop, and writes nothing.
  OldOutput("out.grd");
  const ToolRun strict = Run(
      {"in.dxf", "in.rul", "-o", "out.grd", "--units", "0.1mm", "--strict"});
  EXPECT_EQ(strict.exit_code, 6);
  EXPECT_THAT(strict.err, HasSubstr("--strict: 1 of the input's items would "
                                    "be dropped; nothing written"));
  EXPECT_EQ(ReadFileBytes(out), kOldOutput);

  // Standard output takes the grade file, the summary goes to standard error.
  const ToolRun piped =
      Run({"in.dxf", "in.rul", "-o", "-", "--units", "0.1mm", "-q"});
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.out, written);
  EXPECT_EQ(piped.err, run.err);

  // IN '-' reads the DXF from standard input, once; messages call it so.
  cli_testing::ToolOptions from_stdin;
  from_stdin.cwd = dir_.path().string();
  from_stdin.stdin_path = dir_.Path("in.dxf");
  // Run() has no way to set standard input, so this calls RunTool itself and has to put "import"
  // first and set the folder. Without -q the summary stands on standard error too, hence the
  // search for a part of it.
  const ToolRun read = cli_testing::RunTool(
      {"import", "-", "in.rul", "-o", "-", "--units", "0.1mm"}, from_stdin);
  EXPECT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(read.out, written);
  EXPECT_THAT(read.err,
              HasSubstr("tolvan import: dropped: standard input: line 113: "
                        "LINE on layer 5 (grade reference line)\n"));
  // The first '-' would use up the stream and leave nothing for the second, so this is a usage
  // error, exit 2.
  const ToolRun twice = cli_testing::RunTool(
      {"import", "-", "-", "in.rul", "-o", "out.grd", "--units", "0.1mm"},
      from_stdin);
  EXPECT_EQ(twice.exit_code, 2);
  EXPECT_THAT(twice.err,
              HasSubstr("IN '-' (standard input) can be given once"));
}

TEST_F(ImportCliTest, RefusesBadInputsAndLeavesTheOutputAlone) {
  const std::string good = DxfText(Drawing({Piece("FRONT")}));
  Write("good.dxf", good);
  // The empty list leaves out the drawing's texts, and with them the Units: line that would state
  // its unit.
  Write("no_units.dxf", DxfText(Drawing({Piece("FRONT")}, {})));
  Write("truncated.dxf", good.substr(0, good.size() / 2));
  Write("in.rul", kRul);
  // A sound table but for its rule's number: it defines DELTA 2, while the piece's grade point
  // asks for DELTA 1.
  Write("wrong.rul",
        "ASTM\nUNITS: METRIC\nNUMBER OF SIZES: 2\nSIZE LIST: 1 2\n"
        "SAMPLE SIZE: 1\nRULE: DELTA 2\n0,0\n1,0\nEND\n");
  // The target is relative to the link's own folder, so link.grd leads to in.rul. A comparison of
  // names alone would not see that the output is an input.
  fs::create_symlink("in.rul", dir_.path() / "link.grd");
  // One pair for two sizes.
  Write("pairs.rul",
        "ASTM\nUNITS: METRIC\nNUMBER OF SIZES: 2\nSIZE LIST: 1 2\n"
        "SAMPLE SIZE: 1\nRULE: DELTA 1\n0,0\nEND\n");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int exit_code;
    std::string says;
  };
  // The exit codes tell the kinds of failure apart: 2 for a command line that cannot be carried
  // out as given, 3 for an input that cannot be read, 5 for an input whose content is wrong, 6 for
  // a sound input that an option such as --exact refuses.
  const std::vector<Case> cases = {
      {"no --units",
       {"good.dxf", "in.rul", "-o", "out.grd"},
       2,
       "--units is required"},
      {"no unit in the DXF",
       {"no_units.dxf", "in.rul", "-o", "out.grd", "--units", "1mm"},
       2,
       "the file states no unit (no Units: text, no $INSUNITS): give "
       "--dxf-units mm, cm or in"},
      {"a truncated DXF",
       {"truncated.dxf", "in.rul", "-o", "out.grd", "--units", "1mm"},
       5,
       "tolvan import: error: truncated.dxf: line "},
      {"a # n without a RULE",
       {"good.dxf", "wrong.rul", "-o", "out.grd", "--units", "1mm"},
       5,
       "good.dxf: line 89: the grade point # 1 has no RULE: DELTA 1 in "
       "wrong.rul"},
      {"a rule of the wrong pair count",
       {"good.dxf", "pairs.rul", "-o", "out.grd", "--units", "1mm"},
       5,
       "pairs.rul: line 6: RULE: DELTA 1 has 1 pairs; the SIZE LIST has 2 "
       "sizes"},
      {"a missing input",
       {"missing.dxf", "in.rul", "-o", "out.grd", "--units", "1mm"},
       3,
       "tolvan import: error: missing.dxf: cannot be read: No such file or "
       "directory"},
      {"an output that is the input",
       {"good.dxf", "in.rul", "-o", "good.dxf", "--units", "1mm"},
       2,
       "the output 'good.dxf' is one of the inputs"},
      {"an output linked to the input",
       {"good.dxf", "in.rul", "-o", "link.grd", "--units", "1mm"},
       2,
       "the output 'link.grd' is one of the inputs"},
      {"off the grid with --exact",
       {"good.dxf", "in.rul", "-o", "out.grd", "--units", "1mm", "--exact"},
       6,
       "good.dxf: line 41: x 0.05 mm in size 2 (RULE: DELTA 1) is not a "
       "whole number of units of 1mm (--exact; without it, 0 units)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Put there anew for each case, so that one case's damage would not show up as the next one's
    // failure.
    const std::string out = OldOutput("out.grd");
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.says));
    EXPECT_EQ(run.out, "");
    // Holds as well for the cases whose -o names another file: out.grd is no business of theirs.
    EXPECT_EQ(ReadFileBytes(out), kOldOutput);
  }
  // Two of the cases gave an input as the output, good.dxf by its name and in.rul through
  // link.grd. Both must still hold the bytes written at the start.
  EXPECT_EQ(ReadFileBytes(dir_.Path("in.rul")), kRul);
  EXPECT_EQ(ReadFileBytes(dir_.Path("good.dxf")), good);
}

TEST_F(ImportCliTest, SeveralPiecesGoToAFolderOneFileEach) {
  Write("two.dxf", DxfText(Drawing({Piece("FRONT"), Piece("BACK")})));
  Write("in.rul", kRul);
  // Two pieces cannot share one grade file, so -o must be a folder or --piece must choose. No old
  // output is laid down here, and the test is that out.grd does not come into being.
  const ToolRun refused =
      Run({"two.dxf", "in.rul", "-o", "out.grd", "--units", "1mm"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_THAT(refused.err, HasSubstr("the DXF holds 2 pieces (FRONT BACK): "
                                     "give -o DIR/ for one grade file each, "
                                     "or --piece NAME"));
  EXPECT_FALSE(fs::exists(dir_.path() / "out.grd"));

  // The slash at the end makes -o a folder. The test does not create it; the tool does.
  const ToolRun both =
      Run({"two.dxf", "in.rul", "-o", "pieces/", "--units", "1mm", "-q"});
  EXPECT_EQ(both.exit_code, 0) << both.err;
  EXPECT_EQ(both.out, "");
  for (const std::string name : {"FRONT", "BACK"}) {
    EXPECT_THAT(Dump(ReadFileBytes(dir_.Path("pieces/" + name + ".grd"))),
                HasSubstr("header '" + name + "' ''"));
  }

  // The piece is called BACK: --piece finds it whatever the case of the letters, and the header
  // keeps the DXF's spelling.
  const ToolRun one = Run({"two.dxf", "in.rul", "-o", "back.grd", "--units",
                           "1mm", "--piece", "back"});
  EXPECT_EQ(one.exit_code, 0) << one.err;
  EXPECT_THAT(Dump(ReadFileBytes(dir_.Path("back.grd"))),
              HasSubstr("header 'BACK' ''"));

  // Names that collide as file names: nothing is written.
  Write("clash.dxf", DxfText(Drawing({Piece("A+B"), Piece("A_B")})));
  // The '+' becomes '_' in a file name, so A+B and A_B both give A_B.grd and one would overwrite
  // the other.
  const ToolRun clash =
      Run({"clash.dxf", "in.rul", "-o", "clash/", "--units", "1mm"});
  EXPECT_EQ(clash.exit_code, 6);
  EXPECT_THAT(clash.err, HasSubstr("the pieces 'A+B' and 'A_B' would both be "
                                   "written to A_B.grd"));
  // Not even the folder is made, so the names are compared before anything is created.
  EXPECT_FALSE(fs::exists(dir_.path() / "clash"));
}

// IN '-' with standard input closed says so (exit 3), and the descriptor
// that stands in for it is read as no DXF.
TEST_F(ImportCliTest, AClosedStandardInputIsSaidClosed) {
  Write("in.rul", kRul);
  cli_testing::ToolOptions options;
  options.cwd = dir_.path().string();
  // A shell starts the tool here because `<&-` is its way to close descriptor 0 for a command.
  options.program = "/bin/bash";
  // The tool's path travels in a variable and is expanded inside quotes, so a path with spaces
  // needs no escaping in the script.
  options.environment = {std::string("T=") + TOLVAN_TOOL_PATH};
  // `exec` puts the tool in the shell's place, so the exit code and standard error are the tool's
  // own.
  const ToolRun run = cli_testing::RunTool(
      {"-c", "exec \"$T\" import - in.rul -o out.grd --units 1mm <&-"},
      options);
  EXPECT_EQ(run.exit_code, 3) << run.err;
  EXPECT_EQ(run.err,
            "tolvan import: error: standard input: cannot be read: standard "
            "input is closed\n");
  EXPECT_FALSE(fs::exists(dir_.path() / "out.grd"));
}

// --size-names that names no size, maps a size twice or gives two sizes one
// name is a usage error naming it; nothing is written.
TEST_F(ImportCliTest, SizeNamesThatMatchNoSizeOrRepeatAreUsageErrors) {
  Write("in.dxf", DxfText(Drawing({Piece("FRONT")})));
  Write("in.rul", kRul);
  const std::string out = OldOutput("out.grd");
  // The kRul table has the sizes 1 and 2, so '3' names none. The last case repeats the option: the
  // maps of both are taken together and checked as one.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--size-names", "3=L"},
       "--size-names 3=L: no size is named '3' (the sizes: 1, 2)"},
      {{"--size-names", "1=S,1=M"},
       "--size-names maps the size '1' twice (1=S and 1=M)"},
      {{"--size-names", "1=S", "--size-names", "2=S"},
       "--size-names gives two sizes the name 'S' (1=S and 2=S)"},
  };
  for (const auto& [options, message] : cases) {
    std::vector<std::string> args = {"in.dxf",  "in.rul",  "-o",
                                     "out.grd", "--units", "1mm"};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exit_code, 2) << message;
    EXPECT_THAT(run.err, HasSubstr(message));
    EXPECT_EQ(ReadFileBytes(out), kOldOutput);
  }
  // A map of both sizes with names that differ is accepted, and the new names stand in the grade
  // file in the order of the size list.
  const ToolRun mapped = Run({"in.dxf", "in.rul", "-o", "out.grd", "--units",
                              "1mm", "--size-names", "1=S,2=M", "-q"});
  EXPECT_EQ(mapped.exit_code, 0) << mapped.err;
  EXPECT_THAT(Dump(ReadFileBytes(out)), HasSubstr("sizes ALPHANUM 0 S M\n"));
}

// Several grade files into a folder where one of their paths cannot be
// written, or two of them are one file through a link: refused before the
// first grade file is written, every file there kept as it was.
TEST_F(ImportCliTest, EveryPathIsCheckedBeforeTheFirstGradeFileIsWritten) {
  Write("two.dxf", DxfText(Drawing({Piece("FRONT"), Piece("BACK")})));
  Write("in.rul", kRul);
  // `arrange` puts the output folder into the state the case is about. It is a plain function
  // pointer, so the lambdas below may capture nothing and get the folder as their argument.
  struct Case {
    const char* name;
    void (*arrange)(const fs::path& out);
    int exit_code;
    const char* message;
  };
  // FRONT is written first and BACK second, as in the drawing. Two paths that lead to one file are
  // refused with 6, a path that cannot be written with 4. The cases where BACK is the bad path
  // matter most: a tool that checked each path just before writing it would already have replaced
  // FRONT.grd.
  const Case cases[] = {
      {"a symbolic link to the other",
       [](const fs::path& out) {
         WriteOld(out / "BACK.grd");
         fs::create_symlink("BACK.grd", out / "FRONT.grd");
       },
       6, "lead to one file; nothing written"},
      {"the other a symbolic link to it",
       [](const fs::path& out) {
         WriteOld(out / "FRONT.grd");
         fs::create_symlink("FRONT.grd", out / "BACK.grd");
       },
       6, "lead to one file; nothing written"},
      {"a link through '..' to a file not there yet",
       [](const fs::path& out) {
         // The folder must exist, since the system looks up `sub` before it goes back through
         // `..`.
         fs::create_directories(out / "sub");
         // Leads to BACK.grd, which does not exist yet, so there is no file whose identity could
         // be compared: the clash shows only when the link's path is worked out.
         fs::create_symlink("sub/../BACK.grd", out / "FRONT.grd");
       },
       6, "lead to one file; nothing written"},
      {"hard links of one file",
       [](const fs::path& out) {
         WriteOld(out / "FRONT.grd");
         // Neither name is a link to follow; that they are one file shows in the file's identity,
         // not in its path.
         fs::create_hard_link(out / "FRONT.grd", out / "BACK.grd");
       },
       6, "lead to one file; nothing written"},
      {"the one written last a folder",
       [](const fs::path& out) {
         WriteOld(out / "FRONT.grd");
         fs::create_directories(out / "BACK.grd");
       },
       4, "BACK.grd: "},
      {"the one written first a folder",
       [](const fs::path& out) {
         WriteOld(out / "BACK.grd");
         fs::create_directories(out / "FRONT.grd");
       },
       4, "FRONT.grd: "},
      {"a link into a folder that is missing",
       [](const fs::path& out) {
         WriteOld(out / "FRONT.grd");
         // The link's target cannot be created because its folder is missing, though the output
         // folder itself can be written to.
         fs::create_symlink("missing/BACK.grd", out / "BACK.grd");
       },
       4, "BACK.grd: "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so that the files and links of one do not meet those of the next.
    const std::string folder = "out" + std::to_string(n++);
    const fs::path out = dir_.path() / folder;
    fs::create_directories(out);
    c.arrange(out);
    // What the folder holds, and the bytes of each regular file there.
    const auto contents = [&out] {
      std::vector<std::string> held;
      for (const auto& entry : fs::recursive_directory_iterator(out)) {
        std::string item = entry.path().string();
        // Asked before is_regular_file, which follows links: a link is recorded by its target, and
        // one that leads nowhere is recorded like the rest.
        if (fs::is_symlink(entry.symlink_status())) {
          item += " -> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
          item += ": " + ReadFileBytes(entry.path().string());
        }
        held.push_back(item);
      }
      // Directory iteration has no set order, and the two lists are compared item by item.
      std::sort(held.begin(), held.end());
      return held;
    };
    const std::vector<std::string> before = contents();
    const ToolRun run =
        Run({"two.dxf", "in.rul", "-o", folder + "/", "--units", "1mm"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    // No grade file may be reported as written before the refusal.
    EXPECT_THAT(run.err, Not(HasSubstr("written:")));
    // Besides changed bytes, this finds files added or removed, a temporary file left behind among
    // them.
    EXPECT_EQ(contents(), before);
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers by these macros; Clang is asked through __has_feature below.
#define TOLVAN_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The test stands in an #if of its own because a compiler without __has_feature could not parse
// the call, even after a `defined` in the same condition.
#define TOLVAN_UNDER_SANITIZER 1
#endif
#endif

// The inputs are read as a stream: under an address-space limit far below
// their size, what is no DXF is refused at its first line, and a DXF of
// more than 1 GiB (a comment of 1,100 lines of 1 MiB before the piece)
// imports as the piece alone does.
TEST_F(ImportCliTest, ReadsItsInputsAsAStreamInBoundedMemory) {
#if defined(TOLVAN_UNDER_SANITIZER)
  // Sanitizers reserve far more address space than the limit set below, so the tool would fail at
  // its start whatever it did with its inputs.
  GTEST_SKIP() << "a sanitizer's own memory does not fit address-space limits";
#else
  Write("in.dxf", DxfText(Drawing({Piece("FRONT")})));
  Write("in.rul", kRul);
  // Each round writes the group code 999, a DXF comment, and a line of 1 << 20 = 1048576 bytes,
  // exactly the longest line the tool reads; one byte more would be refused. 1,100 rounds come to
  // more than 1,100 MiB, and the piece follows.
  Write("comment.py",
        "import sys\n"
        "line = b'x' * (1 << 20) + b'\\n'\n"
        "for _ in range(1100):\n"
        "    sys.stdout.buffer.write(b'999\\n' + line)\n"
        "sys.stdout.buffer.write(open('in.dxf', 'rb').read())\n");
  // The measure for the last case: the same piece, without the comment and without a memory limit.
  const ToolRun alone =
      Run({"in.dxf", "in.rul", "-o", "alone.grd", "--units", "1mm", "-q"});
  ASSERT_EQ(alone.exit_code, 0) << alone.err;
  struct Case {
    const char* name;
    const char* script;  // "limited ARGS..." runs the tool under 200 MB.
    int exit_code;
    const char* message;
  };
  // The zeros hold no line end, so a tool that read on to find one would run into the limit, or on
  // /dev/zero never finish. The random file has a short first line, so it is refused for what it
  // begins with and not for its length. `truncate` makes sparse files, which take hardly any disk
  // space.
  const Case cases[] = {
      {"endless zeros", "limited import /dev/zero -o out.grd --units 1mm", 5,
       "/dev/zero: line 1: not a DXF file: the line is longer than 1048576 "
       "bytes, the longest line read"},
      {"2 GB of zeros",
       "truncate -s 2G zeros.dxf; limited import zeros.dxf -o out.grd "
       "--units 1mm",
       5, "zeros.dxf: line 1: not a DXF file: the line is longer than"},
      {"random bytes",
       "printf 'PK\\003\\004 \\n' >random.dxf; truncate -s 600M random.dxf; "
       "limited import random.dxf -o out.grd --units 1mm",
       5,
       "random.dxf: line 1: not a DXF file: it begins with 'PK\\x03\\x04', "
       "where a DXF begins with a group code (0, then SECTION)"},
      {"a DXF of more than 1 GiB",
       "python3 comment.py | limited import - in.rul -o out.grd --units 1mm "
       "-q",
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cli_testing::ToolOptions options;
    options.cwd = dir_.path().string();
    options.program = "/bin/bash";
    options.environment = {std::string("T=") + TOLVAN_TOOL_PATH};
    // `ulimit -v` counts in KiB, so 200000 is about 195 MiB. The parentheses keep the limit to the
    // tool, so the Python script that feeds it runs without one. The last argument, "bash",
    // becomes the script's $0.
    const ToolRun run = cli_testing::RunTool(
        {"-c",
         std::string(
             "limited() { (ulimit -v 200000; exec \"$T\" \"$@\"); }; ") +
             c.script,
         "bash"},
        options);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    // No case before the last may leave an out.grd, and the last one does. The case that succeeds
    // must therefore stay at the end of the table, or the checks after it would find its file.
    if (c.exit_code == 0) {
      EXPECT_EQ(ReadFileBytes(dir_.Path("out.grd")),
                ReadFileBytes(dir_.Path("alone.grd")));
    } else {
      EXPECT_FALSE(fs::exists(dir_.path() / "out.grd"));
    }
  }
#endif
}

TEST_F(ImportCliTest, ExportImportExportGivesTheExportsFilesAgain) {
  // As a user checks the two directions against each other: export a
  // piece, import what was exported (--strict: nothing may be dropped),
  // export the import, each export with the same SOURCE_DATE_EPOCH and into
  // a folder of its own, so that the two are the same bytes but for their
  // rule numbers (the import numbers the rules 1, 2, 3, ... in record
  // order).
  const std::string bodice =
      std::string(TOLVAN_EXAMPLES_DIR) + "/bodice_front.grd";
  cli_testing::ToolOptions options;
  options.cwd = dir_.path().string();
  options.environment = {"SOURCE_DATE_EPOCH=1766563200"};
  struct Case {
    std::vector<std::string> export_flags;
    std::vector<std::string> import_flags;
  };
  // Both exports of a case get the same flags. The import needs a flag just where the export moved
  // something it must find again: with G on layer 7, it has to be told G=7 too.
  for (const Case& c :
       std::vector<Case>{{{}, {}},
                         {{"--flavour", "aama"}, {}},
                         {{"--grading", "both"}, {}},
                         {{"--layer", "G=7", "--rul-layout", "rule-line"},
                          {"--layer", "G=7"}},
                         {{"--dxf-header", "--grade-all"}, {}},
                         {{"--flavour", "aama", "--grading", "both",
                           "--rul-layout", "next-line"},
                          {}}}) {
    std::string name;
    // The flags serve as the case's name in a failure; the first case has none and shows an empty
    // name.
    for (const std::string& flag : c.export_flags) name += flag + " ";
    SCOPED_TRACE(name);
    const auto run = [&](std::vector<std::string> args,
                         const std::vector<std::string>& flags) {
      args.insert(args.end(), flags.begin(), flags.end());
      const ToolRun done = cli_testing::RunTool(args, options);
      EXPECT_EQ(done.exit_code, 0) << done.err;
      // With -q and nothing to warn of, standard error is empty, so a warning in either direction
      // fails the test.
      EXPECT_EQ(done.err, "");
    };
    // The file names are the same in each case. Without this, an export that wrote nothing could
    // pass on the files of the case before.
    fs::remove_all(dir_.path() / "first");
    fs::remove_all(dir_.path() / "second");
    fs::create_directories(dir_.path() / "first");
    fs::create_directories(dir_.path() / "second");
    // The same file name in two folders, so that a name taken up into the output could not make
    // the two exports differ.
    run({"export", bodice, "-o", "first/piece.dxf", "--units", "0.1mm", "-q"},
        c.export_flags);
    run({"import", "first/piece.dxf", "first/piece.rul", "-o", "piece.grd",
         "--units", "0.1mm", "--strict", "-q"},
        c.import_flags);
    // The import needs no conversion: the export writes it as loaded.
    const ToolRun check = cli_testing::RunTool({"check", "piece.grd"}, options);
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    run({"export", "piece.grd", "-o", "second/piece.dxf", "--units", "0.1mm",
         "-q"},
        c.export_flags);
    // The import renumbers the rules, so the numbers are taken out of both exports, and out of the
    // DXF and the RUL together, since the DXF's grade points refer to the RUL's rules.
    const ExportText before =
        WithoutRuleNumbers(ReadFileBytes(dir_.Path("first/piece.dxf")),
                           ReadFileBytes(dir_.Path("first/piece.rul")));
    const ExportText after =
        WithoutRuleNumbers(ReadFileBytes(dir_.Path("second/piece.dxf")),
                           ReadFileBytes(dir_.Path("second/piece.rul")));
    // An empty text means no difference; otherwise the failure shows the place and not two whole
    // files.
    EXPECT_EQ(FirstDifference(after.dxf, before.dxf), "");
    EXPECT_EQ(FirstDifference(after.rul, before.rul), "");
  }
}

TEST_F(ImportCliTest, HelpNamesTheOptionsAndTheExitCodes) {
  // Help that was asked for is no error: it goes to standard output, with exit code 0.
  const ToolRun run = Run({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  for (const char* text : {"--units", "--dxf-units", "--sizes", "--sample-size",
                           "--piece", "--layer", "--size-names", "--exact",
                           "--strict", "Exit codes:", "docs/import.md"}) {
    EXPECT_THAT(run.out, HasSubstr(text));
  }
  // Keeps a placeholder from reaching users in the help text.
  EXPECT_THAT(run.out, Not(HasSubstr("TODO")));
}

}  // namespace
}  // namespace tolvan::interchange
