// Files that writers none of us wrote, imported: DXFs written by ezdxf
// (python3-ezdxf) with their RULs in the ASTM and AAMA layouts, as nests
// and as one DXF per size, and the one-DXF-per-size files of a pattern CAD
// (tests/fixtures/import/valentina). Every grade file must hold what an
// independent reading (import_ezdxf.py, Python's exact fractions) works
// out: every graded point in every size where the source puts it, to the
// unit.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interchange/dxf_reader.h"
#include "interchange/interchange_testing.h"
#include "interchange/rul_reader.h"
#include "pieces/import_dxf.h"
#include "pieces/import_testing.h"
#include "pieces/piece_import.h"
#include "support/test_support.h"

namespace tolvan::interchange {
namespace {

using import_testing::Dump;
using import_testing::Notes;
using import_testing::ReportText;
using interchange_testing::kPython;
using interchange_testing::ReadOrFail;
using interchange_testing::RunProgram;
using ::testing::HasSubstr;
using testing_support::FixturePath;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

// This folder's scripts.
std::string ScriptPath(const std::string& name) {
  return std::string(TOLVAN_PIECES_TEST_DIR) + "/" + name;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  return items;
}

// The import's options from "KEY VALUE" lines.
ImportOptions OptionsFrom(const std::string& text) {
  std::optional<ImportOptions> options;
  std::vector<std::string> sizes;
  std::string sample;
  std::optional<DxfUnit> dxf_unit;
  std::vector<std::pair<int, char>> layers;
  std::optional<double> tolerance;
  for (const std::string& line : LinesOf(text)) {
    const std::string key = line.substr(0, line.find(' '));
    const std::string value = line.substr(line.find(' ') + 1);
    if (key == "units") {
      options = import_testing::Options(value);
    } else if (key == "sizes") {
      sizes = SplitCommas(value);
    } else if (key == "sample") {
      sample = value;
    } else if (key == "dxf-units") {
      dxf_unit = ParseDxfUnit(value);
    } else if (key == "layer") {
      layers.emplace_back(std::stoi(value.substr(2)), value.front());
    } else if (key == "tolerance") {
      tolerance = std::stod(value);
    } else {
      ADD_FAILURE() << "unknown option " << line;
    }
  }
  EXPECT_TRUE(options) << "no units in " << text;
  if (!options) return import_testing::Options();
  options->sizes = sizes;
  options->sample_size = sample;
  options->dxf_unit = dxf_unit;
  options->layer_types = layers;
  if (tolerance) {
    options->tolerance_mm = *tolerance;
    options->tolerance_text = std::to_string(*tolerance) + "mm";
  }
  return *options;
}

// The import of `paths` (DXFs and one RUL, told apart by their ending).
ImportReport ImportFiles(const std::vector<std::string>& paths,
                         const ImportOptions& options) {
  std::vector<DxfDocument> documents;
  documents.reserve(paths.size());
  std::optional<RulTable> table;
  ImportInput input;
  for (const std::string& path : paths) {
    const std::string bytes = ReadFileBytes(path);
    if (path.ends_with(".rul")) {
      table = ReadOrFail(&ReadRul, bytes);
      input.rul = RulSource{path, &*table};
    } else {
      documents.push_back(ReadOrFail(&ReadDxf, bytes));
      input.dxfs.push_back({path, &documents.back()});
    }
  }
  ImportReport report;
  ImportPieces(input, options, &report);
  // The same files, each DXF read in one pass as the tool reads it, import
  // alike.
  std::vector<ImportDxf> read;
  read.reserve(paths.size());
  ImportInput one_pass;
  one_pass.rul = input.rul;
  for (const std::string& path : paths) {
    if (path.ends_with(".rul")) continue;
    InterchangeError error;
    read.emplace_back(path, options);
    EXPECT_TRUE(read.back().Read(ReadFileBytes(path), &error))
        << error.ToString();
    one_pass.dxfs.push_back(read.back().source());
  }
  ImportReport again;
  ImportPieces(one_pass, options, &again);
  EXPECT_EQ(ReportText(again), ReportText(report)) << "read in one pass";
  return report;
}

class RealWritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!interchange_testing::HaveEzdxf()) {
      GTEST_SKIP() << "ezdxf is not installed for " << kPython
                   << " (python3-ezdxf)";
    }
  }
  // Runs import_ezdxf.py with `args` (after the case or mode).
  void Script(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kPython, ScriptPath("import_ezdxf.py")};
    argv.insert(argv.end(), args.begin(), args.end());
    const interchange_testing::ChildRun run = RunProgram(argv);
    ASSERT_TRUE(run.started) << run.message;
    ASSERT_EQ(run.exit_code, 0) << "import_ezdxf.py failed";
  }
  std::string Out(const std::string& name) const {
    return ReadFileBytes(dir_.Path(name));
  }
  TempDir dir_;
};

TEST_F(RealWritersTest, EzdxfFilesImportToTheGradeFilesWorkedOutIndependently) {
  // astm: ASTM's placement and its copies on 84/85, a RUL of one pair a
  // line, shared rules; astm-grain: the grain line mapped to type G, pairs
  // on the line after the RULE; aama: AAMA's placement, inches, pairs on the
  // RULE line, alphanumeric sizes, a closed internal line; aama-mm: the same
  // into millimetres; nest: one block per size; per-size: one DXF per size
  // without units or texts.
  for (const std::string name :
       {"astm", "astm-grain", "aama", "aama-mm", "nest", "per-size"}) {
    SCOPED_TRACE(name);
    const std::string folder = dir_.Path(name);
    std::filesystem::create_directories(folder);
    Script({name, folder});
    if (HasFatalFailure()) return;
    const std::string in = folder + "/";
    std::vector<std::string> inputs;
    for (const std::string& file : LinesOf(Out(name + "/inputs.txt"))) {
      inputs.push_back(in + file);
    }
    const ImportReport report =
        ImportFiles(inputs, OptionsFrom(Out(name + "/options.txt")));
    ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
    ASSERT_EQ(report.pieces.size(), 1u);
    int result = 0;
    EXPECT_EQ(Dump(report.pieces.front().bytes, &result),
              Out(name + "/expected.txt"));
    EXPECT_EQ(result, 1);
    const std::vector<std::string> dropped =
        LinesOf(Out(name + "/dropped.txt"));
    EXPECT_EQ(report.dropped.size(), dropped.size()) << Notes(report.dropped);
    for (const std::string& item : dropped) {
      EXPECT_THAT(Notes(report.dropped), HasSubstr(item));
    }
  }
}

TEST_F(RealWritersTest, EzdxfCurvesImportWithinTheToleranceInEverySize) {
  // Bulged LWPOLYLINEs, ARCs, CIRCLEs, ELLIPSEs and SPLINEs (with and
  // without weights, open and closed), a notch and drill holes in three
  // sizes, as a nest and as one DXF per size: import_curves_ezdxf.py checks
  // every imported chord and vertex against the curves as ezdxf evaluates
  // them, and the vertices' pairing.
  for (const std::string name : {"nest", "per-size"}) {
    SCOPED_TRACE(name);
    const std::string folder = dir_.Path(name);
    std::filesystem::create_directories(folder);
    const std::string script = ScriptPath("import_curves_ezdxf.py");
    interchange_testing::ChildRun run =
        RunProgram({kPython, script, "write", name, folder});
    ASSERT_TRUE(run.started && run.exit_code == 0) << run.message;
    std::vector<std::string> inputs;
    for (const std::string& file : LinesOf(Out(name + "/inputs.txt"))) {
      inputs.push_back(folder + "/" + file);
    }
    const ImportReport report =
        ImportFiles(inputs, OptionsFrom(Out(name + "/options.txt")));
    ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
    ASSERT_EQ(report.pieces.size(), 1u);
    EXPECT_EQ(report.curves, 8);
    int result = 0;
    const std::string dump = Dump(report.pieces.front().bytes, &result);
    EXPECT_EQ(result, 1);
    const std::string dump_path = folder + "/dump.txt";
    {
      std::ofstream out(dump_path);
      out << dump;
    }
    run = RunProgram({kPython, script, "check", folder, dump_path});
    ASSERT_TRUE(run.started) << run.message;
    EXPECT_EQ(run.exit_code, 0) << "the check failed (its lines above)";
    const std::vector<std::string> dropped =
        LinesOf(Out(name + "/dropped.txt"));
    EXPECT_EQ(report.dropped.size(), dropped.size()) << Notes(report.dropped);
    for (const std::string& item : dropped) {
      EXPECT_THAT(Notes(report.dropped), HasSubstr(item));
    }
  }
}

TEST_F(RealWritersTest, APatternCadsFilesOfOneSizeEachImportToTheUnit) {
  // Valentina's ASTM and AAMA exports of one pattern in three sizes (R12,
  // and ASTM in DXF 2000, with LWPOLYLINEs and $INSUNITS): every vertex of
  // every piece in every size where its file puts it. The R12 files state
  // no unit (millimetres); every file repeats each closed line's first
  // vertex at its end and places each size's piece where its own bounding
  // box lies.
  for (const std::string flavour : {"astm", "aama", "astm2000"}) {
    SCOPED_TRACE(flavour);
    const std::string folder = dir_.Path(flavour);
    std::filesystem::create_directories(folder);
    std::vector<std::string> inputs;
    std::vector<std::string> args = {"expect-sizes", folder, "0.1mm", "38"};
    for (const std::string size : {"36", "38", "40"}) {
      inputs.push_back(FixturePath("import/valentina/" + flavour + "/size_" +
                                   size + ".dxf"));
      args.push_back(size + "=" + inputs.back());
    }
    Script(args);
    if (HasFatalFailure()) return;
    ImportOptions options = import_testing::Options("0.1mm");
    options.sizes = {"36", "38", "40"};
    options.sample_size = "38";
    options.dxf_unit = ParseDxfUnit("mm");
    const ImportReport report = ImportFiles(inputs, options);
    ASSERT_EQ(report.failure, ImportFailure::kNone) << report.error.ToString();
    ASSERT_EQ(report.pieces.size(), 2u);
    for (const ImportedPiece& piece : report.pieces) {
      SCOPED_TRACE(piece.name);
      int result = 0;
      EXPECT_EQ(Dump(piece.bytes, &result),
                Out(flavour + "/expected_" + piece.name + ".txt"));
      EXPECT_EQ(result, 1);
    }
    EXPECT_EQ(std::to_string(report.dropped.size()) + "\n",
              Out(flavour + "/dropped_count.txt"))
        << Notes(report.dropped);
  }
}

TEST_F(RealWritersTest, EzdxfSizesPlacedApartComeBackAlignedByEachReference) {
  // A piece graded in three sizes (its shape differs between them), each
  // size as graded, moved far apart, or moved by its own bounding box, as a
  // nest and as one DXF per size: import_align_ezdxf.py works out what each
  // --align makes of the files (the grading relative to the reference,
  // whatever the placement, which it checks), and what the import must warn
  // of without --align.
  for (const std::string kind : {"nest", "per-size"}) {
    for (const std::string placement : {"graded", "apart", "own-box"}) {
      SCOPED_TRACE(kind + " " + placement);
      const std::string folder = dir_.Path(kind + "-" + placement);
      std::filesystem::create_directories(folder);
      const interchange_testing::ChildRun run =
          RunProgram({kPython, ScriptPath("import_align_ezdxf.py"), kind,
                      placement, folder});
      ASSERT_TRUE(run.started && run.exit_code == 0) << run.message;
      const std::string out = kind + "-" + placement + "/";
      std::vector<std::string> inputs;
      for (const std::string& file : LinesOf(Out(out + "inputs.txt"))) {
        inputs.push_back(folder + "/" + file);
      }
      const std::vector<std::string> modes = LinesOf(Out(out + "modes.txt"));
      const std::string warning = Out(out + "warning.txt");
      for (std::size_t m = 0; m < modes.size(); ++m) {
        SCOPED_TRACE(modes[m]);
        ImportOptions options = OptionsFrom(Out(out + "options.txt"));
        if (modes[m] != "none") {
          std::string error;
          options.align = ParseAlignOption(modes[m], &error);
          ASSERT_TRUE(options.align) << error;
        }
        const ImportReport report = ImportFiles(inputs, options);
        ASSERT_EQ(report.failure, ImportFailure::kNone)
            << report.error.ToString();
        ASSERT_EQ(report.pieces.size(), 1u);
        const ImportedPiece& piece = report.pieces.front();
        int result = 0;
        EXPECT_EQ(Dump(piece.bytes, &result),
                  Out(out + "expected_" + std::to_string(m) + ".txt"));
        EXPECT_EQ(result, 1);
        const std::string warnings = Notes(report.warnings);
        if (modes[m] != "none") {
          // Aligned: the shifts kept, the sample's none; no warning.
          EXPECT_EQ(warnings, "");
          ASSERT_EQ(piece.aligned.shifts.size(), 3u);
          EXPECT_EQ(piece.aligned.sample, "M");
          EXPECT_EQ(piece.aligned.unit, "mm");
          EXPECT_TRUE(piece.aligned.shifts[1].dx.is_zero() &&
                      piece.aligned.shifts[1].dy.is_zero());
          continue;
        }
        EXPECT_TRUE(piece.aligned.shifts.empty());
        if (warning == "apart\n") {
          EXPECT_THAT(warnings,
                      HasSubstr("sizes 'S' and 'L' lie apart from the sample "
                                "size 'M' (the boundaries do not overlap at "
                                "all)"));
        } else if (warning == "corner\n") {
          EXPECT_THAT(warnings, HasSubstr("as if each size were placed by its "
                                          "own bounding box"));
        } else {
          EXPECT_EQ(warnings, "");
        }
        // --align none says the files stand as they are: no warning.
        options.align = AlignOption{};
        const ImportReport kept = ImportFiles(inputs, options);
        ASSERT_EQ(kept.failure, ImportFailure::kNone) << kept.error.ToString();
        EXPECT_EQ(Notes(kept.warnings), "");
        EXPECT_EQ(kept.pieces.front().bytes, piece.bytes);
      }
    }
  }
}

}  // namespace
}  // namespace tolvan::interchange
