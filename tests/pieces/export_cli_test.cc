// `tolvan export` run as a user runs it: the golden files of both flavours,
// the refusals and their exit codes, standard input, the warnings, and what
// it leaves on disk when it cannot write.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "interchange/interchange_testing.h"
#include "pieces/export_testing.h"
#include "pieces/piece_description.h"
#include "support/piece_generator.h"
#include "support/test_support.h"

namespace tolvan::interchange {
namespace {

namespace fs = std::filesystem;
using export_testing::ExamplePath;
using export_testing::PiecePath;
using export_testing::RunTool;
using export_testing::ToolRun;
using testing_support::kOldOutput;
using testing_support::ReadFileBytes;
using testing_support::Replaced;
using testing_support::TempDir;

// Fixes the creation date that goes into the DXF and the RUL. Without it two runs could differ by
// the clock, and no test could compare files byte for byte.
constexpr char kEpoch[] = "SOURCE_DATE_EPOCH=1700000000";

// Golden files lie in the source tree, not in the test's temporary folder, which is why the update
// mode changes files under version control.
std::string GoldenPath(const std::string& name) {
  return std::string(TOLVAN_PIECES_TEST_DIR) + "/export_golden/" + name;
}

// GoogleTest makes a new fixture object for each test, so each one has its own folder and may
// reuse plain names such as out.dxf without meeting another test's files.
class ExportCliTest : public ::testing::Test {
 protected:
  // Runs the tool in the test's folder with nothing on standard input. A caller's `env` replaces
  // the default list instead of adding to it: a test that sets another variable and still needs
  // the fixed date must pass kEpoch again.
  ToolRun Export(const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {kEpoch}) {
    std::vector<std::string> all = {"export"};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(all, dir_.path().string(), "", env);
  }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  TempDir dir_;
};

// The files the example bodice exports to, byte for byte, in either flavour
// by default (a rule on every vertex), and with only the file's rules
// (--rules file, the bytes the export wrote by default before every vertex
// got a rule: this golden is never rewritten on purpose); only the tool's
// version is put in. TOLVAN_UPDATE_GOLDEN=1 writes them anew (check the
// differences before committing them).
TEST_F(ExportCliTest, GoldenFiles) {
  struct Golden {
    std::string name;
    std::vector<std::string> options;
  };
  for (const Golden& g :
       std::vector<Golden>{{"bodice_astm", {"--flavour", "astm"}},
                           {"bodice_aama", {"--flavour", "aama"}},
                           {"bodice_file_rules", {"--rules", "file"}}}) {
    SCOPED_TRACE(g.name);
    // Each in a folder of its own, so that every RUL is bodice.rul.
    fs::create_directories(Path(g.name));
    const std::string dxf = Path(g.name + "/bodice.dxf");
    // With -q a successful run has to be silent on both streams, which the two checks after the
    // run rely on.
    std::vector<std::string> args = {
        ExamplePath("bodice_front.grd"), "-o", dxf, "--units", "0.1mm", "-q"};
    args.insert(args.end(), g.options.begin(), g.options.end());
    const ToolRun run = Export(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    for (const std::string extension : {".dxf", ".rul"}) {
      // The version is replaced by a placeholder before comparing, so a new release doesn't change
      // the golden files.
      const std::string written =
          Replaced(ReadFileBytes(Path(g.name + "/bodice" + extension)),
                   TOLVAN_VERSION_TEXT, "@VERSION@");
      const std::string golden = GoldenPath(g.name + extension);
      // In update mode the file is written and then compared with itself, so the test passes
      // whatever the export wrote. Only a run without the variable proves anything.
      if (std::getenv("TOLVAN_UPDATE_GOLDEN") != nullptr) {
        testing_support::WriteFileBytes(golden, written);
      }
      EXPECT_EQ(written, ReadFileBytes(golden)) << golden;
    }
  }
}

// Every vertex carries a rule by default; with --rules file the export says
// how far a receiver's interpolation puts the others, unless -q.
TEST_F(ExportCliTest, FileRulesWarnOfAReceiversInterpolation) {
  const std::string bodice = ExamplePath("bodice_front.grd");
  // The RUL names its rule table after the output's stem. Both runs must therefore write a file
  // called bodice, each in its own folder, for their bytes to be equal.
  fs::create_directories(Path("every"));
  fs::create_directories(Path("named"));
  const ToolRun every =
      Export({bodice, "-o", Path("every/bodice.dxf"), "--units", "0.1mm"});
  ASSERT_EQ(every.exit_code, 0) << every.err;
  EXPECT_EQ(every.err, "");
  EXPECT_NE(every.out.find("12 grade points"), std::string::npos) << every.out;
  // --grade-all spells out the default, so both files must match those of the run without it.
  const ToolRun named = Export({bodice, "-o", Path("named/bodice.dxf"),
                                "--units", "0.1mm", "--grade-all"});
  ASSERT_EQ(named.exit_code, 0) << named.err;
  for (const std::string extension : {".dxf", ".rul"}) {
    EXPECT_EQ(ReadFileBytes(Path("named/bodice" + extension)),
              ReadFileBytes(Path("every/bodice" + extension)));
  }
  const ToolRun file = Export(
      {bodice, "-o", Path("file.dxf"), "--units", "0.1mm", "--rules", "file"});
  ASSERT_EQ(file.exit_code, 0) << file.err;
  // Nine rules against twelve above: the difference is the three points that the warning counts.
  EXPECT_NE(file.out.find("9 grade points"), std::string::npos) << file.out;
  EXPECT_NE(file.err.find("warning: " + bodice +
                          ": 3 point(s) carry no rule: a receiver that "
                          "interpolates them linearly along their line "
                          "between the points that do puts them up to 0.75 "
                          "mm from where the converted file has them (line "
                          "1, point 4, size 44)"),
            std::string::npos)
      << file.err;
  // The same export as above, with its warning and its success line both held back by -q. The exit
  // code stays 0, as the interpolation warning is no failure.
  const ToolRun quiet = Export({bodice, "-o", Path("quiet.dxf"), "--units",
                                "0.1mm", "--rules", "file", "-q"});
  ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, "");
}

// A piece of one size is exported as one size: the second size that the
// conversion adds as a copy is left out. A file that holds two sizes (one
// converted earlier) is exported as it stands.
TEST_F(ExportCliTest, APieceOfOneSizeIsExportedAsOneSize) {
  // Conversion gives this piece a second size, 40, as a copy of 38. The test follows the 40:
  // absent from the RUL, the DXF and the sizes one may name, then present once it stands in the
  // input file itself.
  const std::string pocket = ExamplePath("pocket_one_size.grd");
  const ToolRun one =
      Export({pocket, "-o", Path("one.dxf"), "--units", "1mm", "-v"});
  ASSERT_EQ(one.exit_code, 0) << one.err;
  EXPECT_NE(one.out.find("(1 size, sample size 38, 5 grade points)"),
            std::string::npos)
      << one.out;
  // The size list is checked together with the rules: DELTA 1 must hold a single pair before DELTA
  // 2 begins, since a leftover second size would add a pair to every rule.
  const std::string rul = ReadFileBytes(Path("one.rul"));
  EXPECT_NE(rul.find("NUMBER OF SIZES: 1\r\nSIZE LIST: 38\r\nSAMPLE SIZE: "
                     "38\r\n"),
            std::string::npos)
      << rul;
  EXPECT_NE(rul.find("RULE: DELTA 1\r\n0.00,0.00\r\nRULE: DELTA 2"),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes(Path("one.dxf")).find("Size: 40"), std::string::npos);
  // The size the conversion added is no size of the export.
  const ToolRun second = Export({pocket, "-o", Path("second.dxf"), "--units",
                                 "1mm", "--sample-size", "40"});
  EXPECT_EQ(second.exit_code, 2);
  EXPECT_NE(second.err.find("names no size of the piece (sizes: 38 (#1))"),
            std::string::npos)
      << second.err;
  // Converted earlier, the file holds two sizes, and both are exported.
  const ToolRun convert =
      RunTool({"convert", "-q", pocket, Path("two.grd")}, dir_.path().string());
  ASSERT_EQ(convert.exit_code, 0) << convert.err;
  const ToolRun two =
      Export({Path("two.grd"), "-o", Path("two.dxf"), "--units", "1mm"});
  ASSERT_EQ(two.exit_code, 0) << two.err;
  EXPECT_NE(two.out.find("(2 sizes, sample size 38, 5 grade points)"),
            std::string::npos)
      << two.out;
  // Both sizes are listed now, while the sample size stays 38.
  EXPECT_NE(ReadFileBytes(Path("two.rul")).find("SIZE LIST: 38 40\r\n"),
            std::string::npos);
}

// Several grade files are one style: every piece its block in one DXF, one
// RUL, the style texts once; the import reads it back into one grade file
// per piece, each the piece as exported, in every size.
TEST_F(ExportCliTest, AStyleInOneFileAndBack) {
  const std::string bodice = ExamplePath("bodice_front.grd");
  std::string back = ReadFileBytes(bodice);
  // The new name is padded to the twelve characters of the old one, because the grade file has
  // fixed columns and a shorter name would shift everything after it.
  back.replace(0, 12, "BODICE BACK ");
  const std::string back_path = dir_.Write("back.grd", back);
  const ToolRun run = Export({bodice, back_path, "-o", Path("style.dxf"),
                              "--units", "0.1mm", "--style", "SUMMER 27"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Compares the whole line, so nothing else may be printed. The 24 grade points are twelve from
  // each of the two pieces.
  EXPECT_EQ(run.out, Path("style.dxf") + ": exported 2 pieces (" + bodice +
                         ", " + back_path + ") to " + Path("style.dxf") +
                         " and " + Path("style.rul") +
                         " (6 sizes, sample size 38, 24 grade points)\n");
  const std::string dxf = ReadFileBytes(Path("style.dxf"));
  EXPECT_NE(dxf.find("Style Name: SUMMER 27\r\n"), std::string::npos);
  EXPECT_NE(dxf.find("Piece Name: BODICE BACK\r\n"), std::string::npos);
  // The first and the last occurrence being the same place means the text occurs exactly once,
  // though there are two pieces.
  EXPECT_EQ(dxf.find("Style Name:"), dxf.rfind("Style Name:"));
  const std::string rul = ReadFileBytes(Path("style.rul"));
  // DELTA 26 exists and DELTA 27 doesn't, so the one table numbers its rules across both pieces
  // and doesn't start over for the second.
  EXPECT_NE(rul.find("RULE: DELTA 26\r\n"), std::string::npos);
  EXPECT_EQ(rul.find("RULE: DELTA 27"), std::string::npos);

  fs::create_directories(Path("pieces"));
  // The slash at the end makes -o a folder that receives one grade file per piece, named after the
  // piece with its blank turned into an underscore.
  const ToolRun imported =
      RunTool({"import", Path("style.dxf"), Path("style.rul"), "-o",
               Path("pieces") + "/", "--units", "0.1mm", "--strict"},
              dir_.path().string());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  for (const auto& [original, file] :
       std::vector<std::pair<std::string, std::string>>{
           {bodice, "pieces/BODICE_FRONT.grd"},
           {back_path, "pieces/BODICE_BACK.grd"}}) {
    SCOPED_TRACE(file);
    // Both sides are converted before they are compared. The imported file need not have the bytes
    // of the original, only the same lines with the same positions in all sizes.
    const DescribedRun want = DescribeConversion(original.c_str());
    const DescribedRun got = DescribeConversion(Path(file).c_str());
    ASSERT_TRUE(want.described && got.described) << got.error;
    // Stops here on a different number of lines, as the loop below uses one index for both lists.
    ASSERT_EQ(got.piece.lines.size(), want.piece.lines.size());
    for (std::size_t l = 0; l < want.piece.lines.size(); ++l) {
      EXPECT_EQ(got.piece.lines[l].positions, want.piece.lines[l].positions)
          << "line " << l + 1;
    }
  }
}

// What a style refuses, before anything is written.
TEST_F(ExportCliTest, AStyleRefusesPiecesThatDoNotShareItsSizes) {
  const std::string bodice = ExamplePath("bodice_front.grd");
  // Generated pieces of one size table in which no size is at the base.
  std::vector<std::string> generated;
  // Two seeds give two different pieces, while the equal number of sizes lets them share a size
  // table. That way the refusal is about the base size, not the size list.
  for (const std::uint64_t seed : {21u, 22u}) {
    testing_support::PieceOptions options;
    options.seed = seed;
    options.sizes = 8;
    generated.push_back(dir_.Write("g" + std::to_string(seed) + ".grd",
                                   testing_support::GeneratePiece(options)));
  }
  struct Refusal {
    std::string name;
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  // Differing size lists are a fault of the data and give 4. The other two can be put right on the
  // command line, by naming a sample size or dropping an argument, and give 2.
  for (const Refusal& r : std::vector<Refusal>{
           {"other sizes",
            {bodice, ExamplePath("pocket_one_size.grd")},
            4,
            "the pieces of a style share one size list, but " +
                ExamplePath("pocket_one_size.grd") + "'s differs from " +
                bodice + "'s: size 1 is '38' in "},
           {"no common base size", generated, 2,
            "a style has one sample size, but no size is the base size of "
            "every piece (base sizes: " +
                generated[0] + ": none, " + generated[1] +
                ": none); name one with --sample-size"},
           {"standard input twice", {"-", "-"}, 2, "'-' is given twice"},
       }) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> args = r.args;
    args.insert(args.end(), {"-o", Path("out.dxf"), "--units", "1mm"});
    const ToolRun run = Export(args);
    EXPECT_EQ(run.exit_code, r.exit_code) << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    // Both halves of the pair are checked, since a RUL left without its DXF would be just as
    // wrong.
    EXPECT_FALSE(fs::exists(Path("out.dxf")));
    EXPECT_FALSE(fs::exists(Path("out.rul")));
  }
  // With a sample size, the same pieces are one style.
  std::vector<std::string> args = generated;
  // "#2" picks a size by its place in the list, not by name. Naming one settles what the refused
  // run couldn't decide, and the same two files now export.
  args.insert(args.end(),
              {"-o", Path("g.dxf"), "--units", "1mm", "--sample-size", "#2"});
  const ToolRun run = Export(args);
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

// The mirrored flag goes as "Mirror: Y" on the annotation layer, which the
// import reads back into the flag; the fields no item carries are named
// once with -v.
TEST_F(ExportCliTest, TheMirroredFlagAndWhatIsNotCarried) {
  std::string mirrored = ReadFileBytes(ExamplePath("bodice_front.grd"));
  // Makes sure that the ten columns from 60 hold the header's flag before they are overwritten. If
  // the example's layout changed, the test would stop here and not damage some other field.
  ASSERT_EQ(mirrored.substr(60, 10), "CLOSED    ");
  // Two blanks pad the word to the field's ten columns, so the rest of the header stays in place.
  mirrored.replace(60, 10, "MIRRORED  ");
  const std::string in = dir_.Write("mirrored.grd", mirrored);
  const ToolRun run =
      Export({in, "-o", Path("mirrored.dxf"), "--units", "0.1mm", "-v"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(
      run.err.find(in + ": not carried by DXF and RUL: header text 3 "
                        "'FABRIC A', header number 1 (1), the size table's "
                        "kind (numeric), the digitizer name 'TABLE 2', the "
                        "size label 'EU', the size step (2)\n"),
      std::string::npos)
      << run.err;
  const std::string dxf = ReadFileBytes(Path("mirrored.dxf"));
  const std::size_t mirror = dxf.find("\r\nMirror: Y\r\n");
  ASSERT_NE(mirror, std::string::npos);
  // Searches backwards from the mirror text for the TEXT entity it belongs to; a forward search
  // could find some other text.
  const std::size_t text = dxf.rfind("TEXT\r\n", mirror);
  // In DXF, group code 8 gives an entity's layer, here 15. The length 15 is that of the expected
  // piece of text: 6 + 5 + 4 characters with the line ends.
  EXPECT_EQ(dxf.substr(text, 15), "TEXT\r\n  8\r\n15\r\n");
  // The same piece without the flag must not mention it at all, not even as a "no".
  const ToolRun plain = Export({ExamplePath("bodice_front.grd"), "-o",
                                Path("plain.dxf"), "--units", "0.1mm"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(ReadFileBytes(Path("plain.dxf")).find("Mirror:"),
            std::string::npos);
  EXPECT_EQ(plain.err, "");  // Without -v.

  // Both exports go back through the import: the flag has to return when it was set, and must not
  // appear when it wasn't.
  for (const std::string name : {"mirrored", "plain"}) {
    const ToolRun back =
        RunTool({"import", Path(name + ".dxf"), Path(name + ".rul"), "-o",
                 Path(name + "_back.grd"), "--units", "0.1mm", "--strict"},
                dir_.path().string());
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(ReadFileBytes(Path(name + "_back.grd")).substr(60, 10),
              name == "mirrored" ? "MIRRORED  " : "CLOSED    ");
  }
}

// --json: one object for the written pair, valid by the schema, with the
// pieces, sizes, rules, what is not carried and the deviations the warning
// gives; the batch log's records of exports hold the same object.
TEST_F(ExportCliTest, JsonSaysWhatWasWritten) {
  const std::string bodice = ExamplePath("bodice_front.grd");
  // Checks a file against one named definition of the schema. Exit code 77 means that the
  // validator couldn't run for want of its Python package and counts as valid; on such a machine
  // only the checks on single fields below have any weight.
  const auto valid = [&](const std::string& file, const std::string& def) {
    const interchange_testing::ChildRun check = interchange_testing::RunProgram(
        {interchange_testing::kPython, TOLVAN_VALIDATOR_PATH,
         TOLVAN_SCHEMA_PATH, def, file});
    if (check.exit_code == 77) return true;  // No python3-jsonschema.
    EXPECT_EQ(check.exit_code, 0) << check.message;
    return check.exit_code == 0;
  };
  const ToolRun file = Export({bodice, "-o", Path("file.dxf"), "--units",
                               "0.1mm", "--rules", "file", "--json"});
  ASSERT_EQ(file.exit_code, 0) << file.err;
  // The validator reads a file, so the object printed on standard output is stored first.
  dir_.Write("file.json", file.out);
  EXPECT_TRUE(valid(Path("file.json"), "export"));
  const nlohmann::json json = nlohmann::json::parse(file.out);
  EXPECT_EQ(json["rul"], Path("file.rul"));
  EXPECT_EQ(json["units"], "METRIC");
  EXPECT_EQ(json["sizes"].size(), 6u);
  EXPECT_EQ(json["sample_size"], "38");
  EXPECT_EQ(json["rules"], 9);
  ASSERT_EQ(json["pieces"].size(), 1u);
  const nlohmann::json& piece = json["pieces"][0];
  EXPECT_EQ(piece["block"], "BODICE_FRONT");
  EXPECT_EQ(piece["not_carried"][0], "header text 3 'FABRIC A'");
  // One entry per size, six in all, although the warning gives only the worst one.
  ASSERT_EQ(piece["deviations"].size(), 6u);
  double largest = 0;
  for (const nlohmann::json& d : piece["deviations"]) {
    largest = std::max(largest, d["distance"].get<double>());
  }
  // The warning rounds to two decimals, so half a unit of the last one, 0.005, is the most the
  // exact distance may differ from 0.75.
  EXPECT_NEAR(largest, 0.75, 0.005);  // The warning's 0.75 mm.
  // Index 5 is the last of the six sizes, 44, and its point 4 is the one the warning names.
  EXPECT_EQ(piece["deviations"][5]["size"], "44");
  EXPECT_EQ(piece["deviations"][5]["point"], 4);
  // The warning still goes to standard error.
  EXPECT_NE(file.err.find("carry no rule"), std::string::npos);

  // A style's nest: no RUL, two pieces, nothing to interpolate.
  const ToolRun nest =
      Export({bodice, bodice, "-o", Path("nest.dxf"), "--units", "0.1mm",
              "--grading", "nest", "--json", "-q"});
  ASSERT_EQ(nest.exit_code, 0) << nest.err;
  dir_.Write("nest.json", nest.out);
  EXPECT_TRUE(valid(Path("nest.json"), "export"));
  const nlohmann::json style = nlohmann::json::parse(nest.out);
  // The key is there with a null value: a nest carries its sizes as blocks and has no rule table
  // beside it.
  EXPECT_TRUE(style["rul"].is_null());
  ASSERT_EQ(style["pieces"].size(), 2u);
  EXPECT_EQ(style["pieces"][1]["block"], "BODICE_FRONT_2");
  EXPECT_TRUE(style["pieces"][0]["deviations"].empty());

  const fs::path src = dir_.path() / "src";
  fs::create_directories(src);
  fs::copy_file(bodice, src / "front.grd");
  // The folder holds a single file, so the log has two records: that of the run and that of the
  // file.
  const ToolRun batch =
      RunTool({"batch", src.string(), Path("dest"), "--export", "dxf",
               "--units", "0.1mm", "--log", Path("log.jsonl"), "-q"},
              dir_.path().string());
  ASSERT_EQ(batch.exit_code, 0) << batch.err;
  EXPECT_TRUE(valid(Path("log.jsonl"), "batch_log"));
  // The run's record first, then the file's.
  const std::string log = ReadFileBytes(Path("log.jsonl"));
  const std::size_t second = log.find('\n') + 1;
  // Parses all that follows the first line as one object. This works because only one file was
  // exported; a second record would make the parse fail.
  const nlohmann::json record = nlohmann::json::parse(log.substr(second));
  // Twelve, not nine: the batch was given no --rules option and puts a rule on every vertex, as
  // the export does by default.
  EXPECT_EQ(record["export"]["pieces"][0]["rules"], 12);
}

TEST_F(ExportCliTest, RefusalsAndTheirExitCodes) {
  const std::string bodice = ExamplePath("bodice_front.grd");
  const std::string lining = PiecePath("internal_lines.grd");
  struct Refusal {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    std::string message;
  };
  const std::string out = Path("out.dxf");
  // A triangle with a corner far out, at x = 1999999999 units.
  using testing_support::PointLine;
  // At 0.123456789 mm a unit, the far corner lies at 1999999999 x 0.123456789 =
  // 246913577.876543211 mm. That is 18 significant digits, three more than the export allows. The
  // growth positions equal the base, so nothing but the coordinate can be the reason for the
  // refusal.
  const std::string far = dir_.Write(
      "far.grd",
      testing_support::Lines(
          {testing_support::HeaderLine("FAR"),
           PointLine().Number(1).Rule(1).Code("N").At(0, 0).Build(),
           PointLine().Number(2).Rule(2).Code("N").At(1999999999, 0).Build(),
           PointLine().Number(3).Rule(3).Code("N").At(0, 1000).Build(),
           PointLine().Closure("CLOSED").Build(), testing_support::kTerminator,
           testing_support::SizeTableLine(1, 2, false),
           testing_support::SizeNamesLine({"M"}),
           testing_support::GrowthLine(1, 1, "M", 0, 0),
           testing_support::GrowthLine(2, 2, "M", 1999999999, 0),
           testing_support::GrowthLine(3, 3, "M", 0, 1000)}));
  // An input with a hard link to it, and a grade file named like a RUL.
  const std::string in_grd = dir_.Write("in.grd", ReadFileBytes(bodice));
  // A hard link is a second name for the same file, so comparing paths wouldn't reveal it. Writing
  // to linked.dxf would overwrite in.grd.
  const std::string linked = Path("linked.dxf");
  fs::create_hard_link(in_grd, linked);
  // Exporting to in.dxf puts the rule table at in.rul, which here is the input: the file the user
  // didn't name is the one that would be lost.
  const std::string in_rul = dir_.Write("in.rul", ReadFileBytes(bodice));
  // The exit codes tell the kinds apart: 2 for a command line that can't be carried out as given,
  // 3 for an input that can't be opened, 4 for a piece that can't be exported or converted, 6 for
  // a file with an INTER mark. An empty `env` means the run gets no fixed date, which no refusal
  // depends on except the one with the malformed epoch.
  const std::vector<Refusal> refusals = {
      {"no unit", {bodice, "-o", out}, {}, 2, "--units LEN is required"},
      {"a unit of no length",
       {bodice, "-o", out, "--units", "0.1"},
       {},
       2,
       "has no unit"},
      {"standard output",
       {bodice, "-o", "-", "--units", "1mm"},
       {},
       2,
       "an export is two files"},
      {"OUT is the input",
       {bodice, "-o", bodice, "--units", "1mm"},
       {},
       2,
       "is one of the inputs; nothing is ever written over an input"},
      {"OUT is a hard link to the input",
       {in_grd, "-o", linked, "--units", "1mm"},
       {},
       2,
       "OUT '" + linked + "' is one of the inputs"},
      {"the RUL beside OUT is the input",
       {in_rul, "-o", Path("in.dxf"), "--units", "1mm"},
       {},
       2,
       "the RUL beside OUT '" + in_rul + "' is one of the inputs"},
      {"a descriptor for OUT, with a RUL beside it",
       {bodice, "-o", "/dev/stdout", "--units", "1mm"},
       {},
       2,
       "names a descriptor of the tool"},
      {"OUT names the RUL",
       {bodice, "-o", Path("a.rul"), "--units", "1mm"},
       {},
       2,
       "ends in .rul"},
      {"--grade-all with --rules file",
       {bodice, "-o", out, "--units", "1mm", "--grade-all", "--rules", "file"},
       {},
       2,
       "give one of them"},
      {"an unknown flavour",
       {bodice, "-o", out, "--units", "1mm", "--flavour", "dxf"},
       {},
       2,
       "--flavour"},
      {"a boundary type of two characters",
       {bodice, "-o", out, "--units", "1mm", "--boundary", "AB"},
       {},
       2,
       "one character"},
      {"a layer without a number",
       {bodice, "-o", out, "--units", "1mm", "--layer", "G=x"},
       {},
       2,
       "e.g. G=7"},
      {"a layer for points",
       {bodice, "-o", out, "--units", "1mm", "--layer", "G=2"},
       {},
       2,
       "go on layers 4, 5, 6, 7, 8, 11, 13, 14, 15"},
      {"an unknown sample size",
       {bodice, "-o", out, "--units", "1mm", "--sample-size", "39"},
       {},
       2,
       "names no size of the piece (sizes: 34 (#1), 36 (#2)"},
      {"a sample size past the last",
       {bodice, "-o", out, "--units", "1mm", "--sample-size", "#7"},
       {},
       2,
       "has sizes #1 to #6"},
      {"no base size",
       {lining, "-o", out, "--units", "1mm"},
       {},
       2,
       "name one with --sample-size"},
      {"no closed line of the boundary's type",
       {bodice, "-o", out, "--units", "1mm", "--boundary", "G"},
       {},
       2,
       "no closed line of type 'G'"},
      {"a malformed SOURCE_DATE_EPOCH",
       {bodice, "-o", out, "--units", "1mm"},
       {"SOURCE_DATE_EPOCH=soon"},
       2,
       "SOURCE_DATE_EPOCH 'soon' is not a whole number"},
      {"no closed line",
       {ExamplePath("style_line.grd"), "-o", out, "--units", "1mm"},
       {},
       4,
       "no closed line of at least three points"},
      {"digits a reader cannot hold",
       {far, "-o", out, "--units", "0.123456789mm"},
       {},
       4,
       "is 246913577.876543211 mm, which has more than 15 significant "
       "digits"},
      {"an input that does not exist",
       {Path("missing.grd"), "-o", out, "--units", "1mm"},
       {},
       3,
       "No such file or directory"},
      {"an input with an INTER mark",
       {testing_support::FixturePath("e2e/inter_marked.grd"), "-o", out,
        "--units", "1mm"},
       {},
       6,
       "INTER mark"},
      {"a converted file that cannot be written",
       {testing_support::FixturePath("e2e/numbers_run_out.grd"), "-o", out,
        "--units", "1mm"},
       {},
       4,
       "nothing to export"},
  };
  // All cases share one folder and one output name, so a file written by mistake in one case would
  // also make the cases after it fail. The trace names the case to start from.
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const ToolRun run = Export(r.args, r.env);
    EXPECT_EQ(run.exit_code, r.exit_code) << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    // A refusal speaks on standard error only, so a script that reads the output never mistakes it
    // for a result.
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(Path("out.rul")));
  }
  // Nothing else was left in the folder: no temporary file either.
  EXPECT_EQ(
      testing_support::FolderEntries(dir_.path()),
      (std::vector<std::string>{"far.grd", "in.grd", "in.rul", "linked.dxf",
                                "stderr", "stdin", "stdout"}));
  // The inputs are compared with their source after all the runs. For in.grd this covers the
  // export aimed at its hard link as well.
  EXPECT_EQ(ReadFileBytes(in_grd), ReadFileBytes(bodice));
  EXPECT_EQ(ReadFileBytes(in_rul), ReadFileBytes(bodice));
}

// With no name in the header, the piece takes the stem of OUT when it comes from standard input
// and the stem of its own file otherwise. Both are "front" here, which is what lets the two
// exports be compared byte for byte.
TEST_F(ExportCliTest, ReadsStandardInputAndNamesThePieceAfterTheOutput) {
  // A piece without a name, given on standard input.
  std::string piece = ReadFileBytes(PiecePath("one_size.grd"));
  // Blanks the name field, the first 20 columns, without changing the length of the line.
  piece.replace(0, 20, std::string(20, ' '));
  const std::string in = dir_.Write("unnamed.grd", piece);
  // "-" stands for standard input, and the third argument of RunTool is the file that feeds it.
  const ToolRun run =
      RunTool({"export", "-", "-o", Path("front.dxf"), "--units", "1mm"},
              dir_.path().string(), in, {kEpoch});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("standard input: exported as loaded"),
            std::string::npos)
      << run.out;
  const std::string dxf = ReadFileBytes(Path("front.dxf"));
  EXPECT_NE(dxf.find("Piece Name: front\r\n"), std::string::npos);
  EXPECT_NE(dxf.find("  2\r\nfront\r\n"), std::string::npos);  // The block.
  // The same bytes as from the file itself, whose stem names the piece.
  fs::copy_file(in, Path("front.grd"));
  const ToolRun file_run = Export(
      {Path("front.grd"), "-o", Path("again/front.dxf"), "--units", "1mm"});
  EXPECT_NE(file_run.exit_code, 0);  // The folder "again" does not exist.
  fs::create_directories(Path("again"));
  // Repeats the failed command unchanged; the only difference is that the folder exists now. The
  // export doesn't create folders by itself.
  ASSERT_EQ(Export({Path("front.grd"), "-o", Path("again/front.dxf"), "--units",
                    "1mm"})
                .exit_code,
            0);
  EXPECT_EQ(ReadFileBytes(Path("again/front.dxf")), dxf);
  EXPECT_EQ(ReadFileBytes(Path("again/front.rul")),
            ReadFileBytes(Path("front.rul")));
}

TEST_F(ExportCliTest, WarningsNameTheFieldTheyChanged) {
  const ToolRun run = Export(
      {PiecePath("odd_texts.grd"), "-o", Path("odd.dxf"), "--units", "1mm"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string warning =
      "tolvan export: warning: " + PiecePath("odd_texts.grd") + ": ";
  // The doubled backslashes are literal: the message shows a byte outside printable ASCII as \xFC,
  // so the warning itself stays readable on any terminal. Sizes 1 and 4 would both become A_B, and
  // the later one gets its position added, giving A_B_4.
  for (const std::string want :
       {"header text 1 (Piece Name) 'J\\xFCPE\\x09X' has characters "
        "outside printable ASCII; written as 'JuPE_X'",
        "header text 2 (Style Name)",
        "size 1's name 'A B' is exported as 'A_B'",
        "size 2's name 'C,D' is exported as 'C_D'",
        "size 3's name '\\xE9t\\xE9' is exported as 'ete'",
        "size 4's name 'A B' is exported as 'A_B_4' (a blank, a "
        "comma, or a character that DXF names or RUL size lists refuse, and "
        "an earlier size has the same name)"}) {
    EXPECT_NE(run.err.find(warning + want), std::string::npos) << want << "\n"
                                                               << run.err;
  }
  // -q keeps only errors.
  const ToolRun quiet = Export({PiecePath("odd_texts.grd"), "-o",
                                Path("odd.dxf"), "--units", "1mm", "-q"});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, "");
  // Read after the quiet run, which wrote the files again: -q drops the warnings, not the changes
  // they tell of.
  const std::string rul = ReadFileBytes(Path("odd.rul"));
  EXPECT_NE(rul.find("SIZE LIST: A_B C_D ete A_B_4\r\n"), std::string::npos)
      << rul;
  // Checks the files as a whole, so a character that slipped through in a field without a warning
  // is found too.
  EXPECT_TRUE(interchange_testing::IsPrintableWithCrlf(rul));
  EXPECT_TRUE(
      interchange_testing::IsPrintableWithCrlf(ReadFileBytes(Path("odd.dxf"))));
}

// The day comes first in the date, and the time has no seconds: 22:13:20 is written as 22:13.
TEST_F(ExportCliTest, DatesFromTheEpochOrNone) {
  const std::string bodice = ExamplePath("bodice_front.grd");
  ASSERT_EQ(Export({bodice, "-o", Path("a.dxf"), "--units", "1mm"}).exit_code,
            0);
  // 1700000000 is 2023-11-14 22:13:20 UTC.
  EXPECT_NE(ReadFileBytes(Path("a.rul"))
                .find("CREATION DATE: 14-11-2023\r\nCREATION TIME: 22:13\r\n"),
            std::string::npos);
  EXPECT_NE(ReadFileBytes(Path("a.dxf")).find("Creation Date: 14-11-2023"),
            std::string::npos);
  // The epoch is set here too, so the missing date must be the work of --no-date and not of a
  // missing variable.
  ASSERT_EQ(Export({bodice, "-o", Path("b.dxf"), "--units", "1mm", "--no-date"},
                   {"SOURCE_DATE_EPOCH=1700000000"})
                .exit_code,
            0);
  // The bare word covers both the date and the time line of the RUL.
  EXPECT_EQ(ReadFileBytes(Path("b.rul")).find("CREATION"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Path("b.dxf")).find("Creation"), std::string::npos);
}

TEST_F(ExportCliTest, TheInputIsNeverTouched) {
  // A copy is used because the output goes beside the input under the same stem. This is the
  // closest an allowed export comes to its input, and --grading both makes it write all it can.
  const std::string input =
      dir_.Write("bodice.grd", ReadFileBytes(ExamplePath("bodice_front.grd")));
  const std::string before = ReadFileBytes(input);
  ASSERT_EQ(Export({input, "-o", Path("bodice.dxf"), "--units", "1mm",
                    "--grading", "both"})
                .exit_code,
            0);
  EXPECT_EQ(ReadFileBytes(input), before);
}

// The two files belong together, so a new DXF beside an old RUL would pair points with the wrong
// rules. Each half is made impossible to write in turn, and the other must keep its old bytes.
TEST_F(ExportCliTest, NothingIsReplacedWhenEitherFileCannotBeWritten) {
  const std::string bodice = ExamplePath("bodice_front.grd");
  testing_support::WriteFileBytes(Path("kept.dxf"), kOldOutput);
  // The RUL's path is a folder: neither file is written.
  fs::create_directories(Path("kept.rul"));
  // The DXF could be written here; it is held back only because its RUL can't be.
  ToolRun run = Export({bodice, "-o", Path("kept.dxf"), "--units", "1mm"});
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_NE(run.err.find("kept.rul: cannot open it"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("nothing was written"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Path("kept.dxf")), kOldOutput);

  // The DXF's path is a folder: the RUL is not written either.
  testing_support::WriteFileBytes(Path("other.rul"), kOldOutput);
  fs::create_directories(Path("other.dxf"));
  run = Export({bodice, "-o", Path("other.dxf"), "--units", "1mm"});
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_NE(run.err.find("other.dxf: cannot open it"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFileBytes(Path("other.rul")), kOldOutput);
  // kept.rul and other.dxf are the folders made above. No temporary file may stand beside them,
  // even though one of the two outputs could be opened in each run.
  EXPECT_EQ(
      testing_support::FolderEntries(dir_.path()),
      (std::vector<std::string>{"kept.dxf", "kept.rul", "other.dxf",
                                "other.rul", "stderr", "stdin", "stdout"}));
}

// The RUL is moved into place first; when the DXF's move fails after it,
// the message says which file was already replaced.
TEST_F(ExportCliTest, AFailedMoveNamesTheFileAlreadyReplaced) {
  // Unlike a path that can't be opened, a failing move shows up only after both files are
  // complete. The pair can then end up half replaced, and the user has to be told so.
  const std::string bodice = ExamplePath("bodice_front.grd");
  struct Case {
    std::string failing;  // The suffix whose move fails.
    std::string message;
    bool rul_replaced;
  };
  // The order of the moves decides the outcome: when the DXF fails, the RUL is already in place,
  // and when the RUL fails, the DXF's move is never tried.
  const std::vector<Case> cases = {
      {".dxf",
       "x.dxf: cannot move it into place: Input/output error; it is left as "
       "it was, but " +
           Path("x.rul") + " was already replaced by the new export",
       true},
      {".rul",
       "x.rul: cannot move it into place: Input/output error; it is left as "
       "it was, and nothing was written",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    // Both files are put back for every case, because the first case leaves a new RUL behind.
    testing_support::WriteFileBytes(Path("x.dxf"), kOldOutput);
    testing_support::WriteFileBytes(Path("x.rul"), kOldOutput);
    // The preloaded library makes the move fail for the given suffix, which a test can't bring
    // about reliably with real files. AddressSanitizer insists on being loaded first and would
    // stop the tool over the preload, so that check is turned off. kEpoch is repeated because this
    // list replaces the default.
    const ToolRun run =
        Export({bodice, "-o", Path("x.dxf"), "--units", "1mm"},
               {kEpoch, std::string("LD_PRELOAD=") + TOLVAN_FAIL_RENAME_PATH,
                "TOLVAN_FAIL_RENAME_SUFFIX=" + c.failing,
                "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(run.exit_code, 4) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Holds in both cases, as the DXF is moved last and either fails itself or is never reached.
    EXPECT_EQ(ReadFileBytes(Path("x.dxf")), kOldOutput);
    EXPECT_EQ(ReadFileBytes(Path("x.rul")) != kOldOutput, c.rul_replaced);
    // No temporary file is left behind.
    EXPECT_EQ(testing_support::FolderEntries(dir_.path()),
              (std::vector<std::string>{"stderr", "stdin", "stdout", "x.dxf",
                                        "x.rul"}));
  }
}

// A nest is one file, so it may go to a descriptor: the DXF's bytes on
// standard output, the success line on standard error.
TEST_F(ExportCliTest, ANestMayGoToStandardOutputThroughItsDescriptor) {
  const ToolRun run =
      Export({ExamplePath("bodice_front.grd"), "-o", "/dev/stdout", "--units",
              "1mm", "--grading", "nest"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // rfind with position 0 can only match at the very start, so this asks whether the output begins
  // with the DXF's first section and nothing was printed before it.
  EXPECT_EQ(run.out.rfind("  0\r\nSECTION\r\n", 0), 0u);
  // The last ten bytes are the DXF's end mark, so no message follows the data either. Anything
  // extra on this stream would spoil a file made by redirecting it.
  EXPECT_EQ(run.out.substr(run.out.size() - 10), "  0\r\nEOF\r\n");
  EXPECT_NE(run.err.find("exported as converted to /dev/stdout (6 sizes, a "
                         "block per size)"),
            std::string::npos)
      << run.err;
}

TEST_F(ExportCliTest, ANestLeavesAnEarlierRulAloneAndSaysSo) {
  testing_support::WriteFileBytes(Path("nest.rul"), kOldOutput);
  const ToolRun run =
      Export({ExamplePath("bodice_front.grd"), "-o", Path("nest.dxf"),
              "--units", "1mm", "--grading", "nest"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // A warning and not a refusal: the nest itself is complete, but a reader might take the old rule
  // table beside it for its own.
  EXPECT_NE(run.err.find("nest.rul is left as it was; it does not belong to "
                         "this nest"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFileBytes(Path("nest.rul")), kOldOutput);
  // Here the success line is on standard output, unlike the nest sent to /dev/stdout, whose data
  // takes that stream.
  EXPECT_NE(run.out.find("exported as converted to " + Path("nest.dxf") +
                         " (6 sizes, a block per size)\n"),
            std::string::npos)
      << run.out;
}

// `tolvan batch SRC DEST --export dxf`: every piece of a tree exported as
// `tolvan export` exports it, DEST in the same tree, failures counted.
TEST_F(ExportCliTest, BatchExportsAWholeTree) {
  const fs::path src = dir_.path() / "src";
  fs::create_directories(src / "sub");
  // The three files stand for three outcomes: one that is converted, one exported as loaded, and
  // one that can't be exported for lack of a closed line.
  fs::copy_file(ExamplePath("bodice_front.grd"), src / "bodice_front.grd");
  fs::copy_file(PiecePath("as_loaded.grd"), src / "sub" / "as_loaded.grd");
  fs::copy_file(ExamplePath("style_line.grd"), src / "sub" / "style_line.grd");
  const std::string dest = Path("dest");
  // Two jobs run at once, so the order in which files finish isn't fixed. The checks below look
  // for single texts and never for their order.
  const ToolRun run = RunTool(
      {"batch", src.string(), dest, "--export", "dxf", "--units", "0.1mm",
       "--flavour", "aama", "--log", Path("log.jsonl"), "-j", "2"},
      dir_.path().string(), "", {kEpoch});
  // The line without a boundary fails; the others are exported.
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.out.find("3 files in "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(": 2 exported, 1 failed"), std::string::npos);
  EXPECT_NE(run.out.find("cannot be exported as asked"), std::string::npos);
  EXPECT_NE(run.out.find("sub/style_line.grd: cannot be exported: the piece "
                         "has no closed line"),
            std::string::npos);
  // The folder sub comes back under the destination, with both files of each pair.
  for (const std::string file : {"bodice_front.dxf", "bodice_front.rul",
                                 "sub/as_loaded.dxf", "sub/as_loaded.rul"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::path(dest) / file)) << file;
  }
  EXPECT_FALSE(fs::exists(fs::path(dest) / "sub" / "style_line.dxf"));
  const std::string log = ReadFileBytes(Path("log.jsonl"));
  // The result 2 belongs to the piece that needed no conversion; it is logged as exported, with
  // "none" as its failure.
  EXPECT_NE(log.find("\"outcome\":\"exported\",\"result\":2,\"failure\":"
                     "\"none\",\"message\":"
                     "\"exported as loaded (no conversion needed)\""),
            std::string::npos)
      << log;

  // Each file as `tolvan export` writes it.
  const ToolRun single =
      Export({(src / "bodice_front.grd").string(), "-o", Path("single.dxf"),
              "--units", "0.1mm", "--flavour", "aama"});
  ASSERT_EQ(single.exit_code, 0) << single.err;
  // The rule table is named after the output's stem, so "single" is replaced by the batch's name
  // before comparing. Everything else must be the same bytes, which needs the same flavour, unit
  // and date in both runs.
  EXPECT_EQ(ReadFileBytes((fs::path(dest) / "bodice_front.rul").string()),
            Replaced(ReadFileBytes(Path("single.rul")),
                     "GRADE RULE TABLE: "
                     "single",
                     "GRADE RULE TABLE: bodice_front"));
}

// `--style-per-folder`: each folder's grade files one style, named after
// the folder (SRC's own files after SRC), as `tolvan export` of them writes
// it; a folder whose pieces cannot be one style is one failed item.
TEST_F(ExportCliTest, BatchExportsAStylePerFolder) {
  // Three folders make three styles: summer with one piece, shirt with two that agree, and mixed
  // with two whose size lists differ.
  const fs::path src = dir_.path() / "summer";
  fs::create_directories(src / "shirt");
  fs::create_directories(src / "mixed");
  const std::string bodice = ExamplePath("bodice_front.grd");
  std::string back = ReadFileBytes(bodice);
  back.replace(0, 12, "BODICE BACK ");
  // "back" sorts before "front", so this piece comes first in the style, and the single export
  // below must be given its files in that order.
  dir_.Write("summer/shirt/back.grd", back);
  fs::copy_file(bodice, src / "shirt" / "front.grd");
  fs::copy_file(bodice, src / "front.grd");
  fs::copy_file(bodice, src / "mixed" / "front.grd");
  fs::copy_file(ExamplePath("pocket_one_size.grd"), src / "mixed" / "p.grd");
  const std::string dest = Path("dest");
  const ToolRun run =
      RunTool({"batch", src.string(), dest, "--export", "dxf", "--units",
               "0.1mm", "--style-per-folder", "--log", Path("log.jsonl")},
              dir_.path().string(), "", {kEpoch});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  // Styles are counted here, not grade files: five inputs give two exported and one failed.
  EXPECT_NE(run.out.find(": 2 exported, 1 failed"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("mixed/mixed.dxf: cannot be exported: the pieces of "
                         "a style share one size list"),
            std::string::npos)
      << run.out;
  // The folder's good piece isn't exported alone; a style is written whole or not at all.
  EXPECT_FALSE(fs::exists(fs::path(dest) / "mixed" / "mixed.dxf"));
  const std::string log = ReadFileBytes(Path("log.jsonl"));
  EXPECT_NE(log.find("\"path\":\"mixed/mixed.dxf\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"failure\":\"not_exportable\""), std::string::npos);
  // The file lying directly in the source folder becomes a style named after that folder, at the
  // top of the destination.
  EXPECT_TRUE(fs::is_regular_file(fs::path(dest) / "summer.dxf"));

  // The shirt's style as `tolvan export` of its files, in path order.
  const ToolRun style = Export({(src / "shirt" / "back.grd").string(),
                                (src / "shirt" / "front.grd").string(), "-o",
                                Path("shirt.dxf"), "--units", "0.1mm"});
  ASSERT_EQ(style.exit_code, 0) << style.err;
  // No name has to be replaced this time, as both outputs have the stem "shirt".
  EXPECT_EQ(ReadFileBytes((fs::path(dest) / "shirt" / "shirt.dxf").string()),
            ReadFileBytes(Path("shirt.dxf")));
  EXPECT_EQ(ReadFileBytes((fs::path(dest) / "shirt" / "shirt.rul").string()),
            ReadFileBytes(Path("shirt.rul")));

  // Without --export the batch converts, and the option would mean nothing. It is refused as a
  // usage error and not silently ignored.
  const ToolRun alone =
      RunTool({"batch", src.string(), Path("dest2"), "--style-per-folder"},
              dir_.path().string());
  EXPECT_EQ(alone.exit_code, 2);
  EXPECT_NE(alone.err.find("--style-per-folder is an option of the export"),
            std::string::npos)
      << alone.err;
}

TEST_F(ExportCliTest, BatchRefusesBeforeWritingAnything) {
  const fs::path src = dir_.path() / "src";
  fs::create_directories(src);
  fs::copy_file(ExamplePath("bodice_front.grd"), src / "front.grd");
  // The names differ only in the case of the extension, which an output name drops: both files
  // would become front.dxf, and the one written last would replace the other.
  fs::copy_file(ExamplePath("pocket_one_size.grd"), src / "front.GRD");
  struct Refusal {
    std::string name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string dest = Path("dest");
  // All of these are found before the first file is handled, so the exit code is 2 and not the 1
  // of a batch in which some files failed.
  for (const Refusal& r : std::vector<Refusal>{
           {"outputs that collide",
            {"--export", "dxf", "--units", "1mm"},
            "'" + (src / "front.GRD").string() + "' and '" +
                (src / "front.grd").string() + "' would both be exported to '" +
                dest + "/front.dxf'"},
           {"an export option without --export",
            {"--units", "1mm"},
            "--units is an option of the export: give --export dxf"},
           {"--changed-only",
            {"--export", "dxf", "--changed-only"},
            "--changed-only does not go with --export"},
           {"no unit", {"--export", "dxf"}, "--units LEN is required"},
           {"another format",
            {"--export", "svg", "--units", "1mm"},
            "--export"}}) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> args = {"batch", src.string(), dest};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const ToolRun run = RunTool(args, dir_.path().string());
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    // The destination folder itself must not exist, which is stricter than finding it empty. It
    // also means each case starts from the same state.
    EXPECT_FALSE(fs::exists(dest));
  }
}

}  // namespace
}  // namespace tolvan::interchange
