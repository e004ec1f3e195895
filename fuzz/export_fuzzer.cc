// Fuzz target for the export: the bytes are written as a grade file, which
// is described as a conversion would write it (DescribeConversion), mapped
// onto DXF + RUL with options drawn from the bytes, written and read back by
// our readers. Checked for every input:
// - a described piece has 1 to 100 sizes and a position for every vertex in
//   every size;
// - a mapping either succeeds or says why; what it maps, the writers always
//   write (the mapping never makes a text, name or number they refuse);
// - the export as the tool writes it (PieceExporter, streaming into sinks
//   in blocks) refuses what MapPiece refuses, with the same reason, and
//   otherwise writes the very bytes that the writers make of MapPiece's
//   documents, with the same warnings;
// - the files are printable ASCII with CR LF, and read back: the RUL as the
//   very table written, the DXF as the very document written;
// - the piece block has one "# n" text and one POINT per rule of the RUL,
//   each rule's text naming a rule of the table;
// - the export's text parsers read back what the export writes.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <variant>

#include "fuzz_check.h"
#include "interchange/dxf_reader.h"
#include "interchange/rul_reader.h"
#include "pieces/piece_export.h"
#include "pieces/piece_mapping.h"
#include "support/files.h"

namespace tolvan::interchange {
namespace {

using testing_support::ScopedFolder;

// The folder of this process's inputs, removed when the process ends.
const std::string& InputPath() {
  static std::random_device random;
  static const ScopedFolder folder("tolvan-fuzz-export-" +
                                   std::to_string(random()) +
                                   std::to_string(random()));
  static const std::string path = (folder.path() / "in.grd").string();
  return path;
}

// Options drawn from the input's bytes, so that the corpus reaches them all.
ExportOptions OptionsFor(std::string_view bytes, std::size_t sizes) {
  std::uint64_t hash = 1469598103934665603u;
  for (const char c : bytes) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  }
  ExportOptions options;
  options.flavour = (hash & 1) != 0 ? RulFlavour::kAama : RulFlavour::kAstm;
  options.grading = static_cast<Grading>((hash >> 1) % 3);
  options.grade_all = ((hash >> 3) & 1) != 0;
  options.dxf_header = ((hash >> 4) & 1) != 0;
  if (((hash >> 5) & 1) != 0 && sizes > 0) {
    options.sample_size = "#" + std::to_string((hash >> 8) % sizes + 1);
  }
  if (((hash >> 6) & 1) != 0) options.line_layers = {{'G', 7}, {'I', 14}};
  options.created = CreationStampUtc(static_cast<std::int64_t>(hash >> 40));
  options.fallback_name = "in";
  options.grade_rule_table = "in";
  options.author = "TOLVAN";
  options.product = "tolvan";
  options.version = "fuzz";
  return options;
}

void CheckPiece(const GradedPiece& piece) {
  FUZZ_CHECK(piece.size_count() >= 1 && piece.size_count() <= kMaxRulSizes,
             "%zu sizes", piece.size_count());
  for (const GradedLine& line : piece.lines) {
    FUZZ_CHECK(!line.vertices.empty(), "a line without vertices");
    FUZZ_CHECK(
        line.positions.size() == line.vertices.size() * piece.size_count(),
        "%zu positions for %zu vertices", line.positions.size(),
        line.vertices.size());
  }
}

void CheckFiles(const PieceDocuments& documents, const ExportFiles& files) {
  FUZZ_CHECK(IsPrintableAsciiWithCrLf(files.dxf), "a DXF byte not printable");
  DxfDocument dxf;
  InterchangeError error;
  FUZZ_CHECK(ReadDxf(files.dxf, &dxf, &error), "the DXF does not read: %s",
             error.ToString().c_str());
  FUZZ_CHECK(dxf == documents.dxf, "the DXF reads back otherwise");
  FUZZ_CHECK(files.rul.has_value() == documents.rul.has_value(),
             "a RUL without a table, or none with one");
  if (!files.rul) return;
  FUZZ_CHECK(IsPrintableAsciiWithCrLf(*files.rul), "a RUL byte not printable");
  RulTable rul;
  FUZZ_CHECK(ReadRul(*files.rul, &rul, &error), "the RUL does not read: %s",
             error.ToString().c_str());
  FUZZ_CHECK(rul == *documents.rul, "the RUL reads back otherwise");

  // The piece block: a "# n" text and a POINT per rule, and no other.
  std::set<int> texts;
  std::size_t points = 0;
  for (const DxfEntity& entity : dxf.blocks.at(0).entities) {
    if (std::holds_alternative<DxfPointEntity>(entity.data)) ++points;
    const auto* text = std::get_if<DxfText>(&entity.data);
    if (text == nullptr) continue;
    if (const std::optional<int> rule = ParseGradePointText(text->text)) {
      FUZZ_CHECK(texts.insert(*rule).second, "# %d twice", *rule);
      FUZZ_CHECK(rul.FindRule(*rule) != nullptr, "# %d has no rule", *rule);
    } else {
      FUZZ_CHECK(SplitPieceText(text->text).has_value(), "a text of no key: %s",
                 text->text.c_str());
    }
  }
  FUZZ_CHECK(texts.size() == rul.rules.size() && points == texts.size(),
             "%zu texts and %zu points for %zu rules", texts.size(), points,
             rul.rules.size());
}

// The unit, drawn from the bytes too: one of many digits makes numbers that
// may not fit, so that the checks of every number run.
const char* UnitFor(std::string_view bytes) {
  const std::size_t sum = std::accumulate(
      bytes.begin(), bytes.end(), std::size_t{0},
      [](std::size_t a, char c) { return a + static_cast<unsigned char>(c); });
  static const char* const kUnits[] = {"0.1mm", "0.1mm", "0.1mm", "0.001in",
                                       "0.123456789mm"};
  return kUnits[sum % (sizeof kUnits / sizeof kUnits[0])];
}

// The streaming export, into strings: the same refusal, warnings and bytes
// as MapPiece and WritePieceDocuments.
void CheckStreamed(const GradedPiece& piece, const FileUnit& unit,
                   const ExportOptions& options, bool mapped,
                   const ExportError& map_error,
                   const PieceDocuments& documents, const ExportFiles& files) {
  PieceExporter exporter(piece, unit, options);
  ExportError error;
  const bool planned = exporter.Plan(&error);
  FUZZ_CHECK(planned == mapped, "the exporter %s what MapPiece %s",
             planned ? "plans" : "refuses", mapped ? "maps" : "refuses");
  if (!planned) {
    FUZZ_CHECK(
        error.option == map_error.option && error.message == map_error.message,
        "refused as '%s', MapPiece as '%s'", error.message.c_str(),
        map_error.message.c_str());
    return;
  }
  FUZZ_CHECK(exporter.warnings() == documents.warnings &&
                 exporter.sample_size() == documents.sample_size &&
                 exporter.rules() == documents.rules &&
                 exporter.has_rul() == documents.rul.has_value(),
             "the exporter's summary differs from MapPiece's");
  const auto into = [](std::string* text) {
    return [text](std::string_view block) {
      FUZZ_CHECK(block.size() <= 2 * kBlockBytes, "a block of %zu bytes",
                 block.size());
      text->append(block);
      return true;
    };
  };
  std::string dxf;
  std::string why;
  FUZZ_CHECK(exporter.WriteDxf(into(&dxf), &why), "the DXF refused: %s",
             why.c_str());
  FUZZ_CHECK(dxf == files.dxf, "the streamed DXF differs");
  if (!files.rul) return;
  std::string rul;
  FUZZ_CHECK(exporter.WriteRul(into(&rul), &why), "the RUL refused: %s",
             why.c_str());
  FUZZ_CHECK(rul == *files.rul, "the streamed RUL differs");
}

void RunOne(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The text parsers, on every line of the input.
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    if (const std::optional<int> rule = ParseGradePointText(line)) {
      FUZZ_CHECK(ParseGradePointText(GradePointText(*rule)) == rule,
                 "# %d does not read back", *rule);
    }
    if (const auto text = SplitPieceText(line)) {
      const std::string again = PieceTextLine(text->key, text->value);
      FUZZ_CHECK(SplitPieceText(again)->value == text->value,
                 "a keyed text does not read back");
    }
    (void)ParseLayerName(line);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }

  FUZZ_CHECK(testing_support::WriteBytes(InputPath(), bytes),
             "cannot write the input");
  const DescribedRun run = DescribeConversion(InputPath().c_str());
  if (!run.convertible) return;
  if (!run.described) {
    FUZZ_CHECK(!run.error.empty(), "no reason given");
    return;
  }
  CheckPiece(run.piece);
  std::string error_text;
  const std::optional<FileUnit> unit =
      FileUnit::Parse(UnitFor(bytes), &error_text);
  const ExportOptions options = OptionsFor(bytes, run.piece.size_count());
  PieceDocuments documents;
  ExportError error;
  ExportFiles files;
  const bool mapped = MapPiece(run.piece, *unit, options, &documents, &error);
  if (!mapped) {
    FUZZ_CHECK(!error.message.empty(), "a refusal without a reason");
  } else {
    FUZZ_CHECK(WritePieceDocuments(documents, unit->system(),
                                   options.rul_layout, &files, &error_text),
               "the writers refuse the mapping: %s", error_text.c_str());
    CheckFiles(documents, files);
  }
  CheckStreamed(run.piece, *unit, options, mapped, error, documents, files);
}

}  // namespace
}  // namespace tolvan::interchange

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  tolvan::interchange::RunOne(data, size);
  return 0;
}
