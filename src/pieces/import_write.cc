// The piece as a grade file: a document that holds it as the import built
// it, closed as the conversion closes lines, written through the one
// grade-file writer as it stands (no point promoted or renumbered).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/records.h"
#include "model/run_state.h"
#include "normalise/passes.h"
#include "output/writer.h"
#include "pieces/importer.h"

namespace tolvan::interchange::importing {
namespace {

bool IsNumberName(std::string_view name) {
  std::size_t i = 0;
  if (!name.empty() && (name[0] == '+' || name[0] == '-')) i = 1;
  if (i == name.size()) return false;
  for (; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// A text for a grade file's field of `width` characters: printable ASCII,
// cut to the width, with a warning for either change.
std::string FieldText(std::string_view text, std::size_t width,
                      const std::string& field, const std::string& file,
                      int line, std::vector<ImportNote>* warnings) {
  MappedText mapped = MapToPrintableAscii(text);
  if (mapped.changed) {
    warnings->push_back({file, line,
                         field + " " + QuoteForMessage(text) +
                             ": bytes outside printable ASCII made '_'",
                         "text_not_printable", line != 0 ? "TEXT" : ""});
  }
  if (mapped.text.size() > width) {
    warnings->push_back({file, line,
                         field + " " + QuoteForMessage(mapped.text) +
                             " cut to its " + std::to_string(width) +
                             " columns",
                         "text_cut", line != 0 ? "TEXT" : ""});
    mapped.text.resize(width);
  }
  return mapped.text;
}

// Copies `text`, which fits, into a field of the document.
template <std::size_t N>
void CopyText(const std::string& text, char (&field)[N]) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace

bool Importer::Write(OutPiece* moved, ImportedPiece* out) {
  const OutPiece& piece = *moved;
  out->name = piece.name;
  out->file_name = FileNameForPiece(piece.name);
  out->source = piece.source;
  RunState run;
  QRVGradeFile doc("", &run);
  std::vector<std::string> names;
  if (!SizeTable(piece, &doc, &names) || !CheckGrowthOffsets(piece)) {
    return false;
  }
  Header(piece, &doc);
  if (!AddLines(moved, &doc)) return false;
  // The positions, now in the growth table, go before the file is made.
  ReleaseFreeMemory();
  // A closed line of blank type ends with its closing record; one of
  // another type whose first point is graded ends with a graded copy of
  // that point, as the conversion closes such lines, so that a conversion
  // of the file finds nothing to close.
  CloseExplicitly(doc);
  std::vector<Record> records;
  if (!NumberGradedPoints(piece, &doc, &records)) return false;
  if (WriteGradeFileTo(doc, PlanMode::kAsLoaded, 0, &out->bytes) !=
      kConverted) {
    return Refused(piece, doc, records, names, run.failure().value);
  }
  out->sizes = doc.size_count;
  out->lines = static_cast<int>(doc.lines.size());
  for (const Record& record : records) {
    if (!record.closing) ++out->points;
    if (record.number >= 0) ++out->graded;
  }
  Describe(piece, std::move(names), out);
  return true;
}

// What a script reads of the piece beside its grade file: where it came
// from, its sizes, the rules its points carry, its notches and drill holes,
// its curves and its largest rounding error.
void Importer::Describe(const OutPiece& piece, std::vector<std::string> names,
                        ImportedPiece* out) const {
  static_cast<PieceOrigin&>(*out) = piece;
  out->source_sizes = piece.sizes;
  out->size_names = std::move(names);
  out->sample = piece.sample;
  std::map<int, int> points_of_rule;
  for (const OutLine& line : piece.lines) {
    if (line.vertices.size() == 1 && line.layer == kNotchLayer) {
      ++out->notches;
    }
    if (line.vertices.size() == 1 && line.layer == kDrillHoleLayer) {
      ++out->drill_holes;
    }
    for (const OutVertex& vertex : line.vertices) {
      if (vertex.rule >= 0) ++points_of_rule[vertex.rule];
    }
  }
  out->rules_read = static_cast<int>(points_of_rule.size());
  out->shared_rules = static_cast<int>(
      std::count_if(points_of_rule.begin(), points_of_rule.end(),
                    [](const auto& entry) { return entry.second > 1; }));
}

// The size table: the sizes' names (mapped by --size-names), numeric with a
// step when they are numbers a step apart. CountSizes checked its length.
bool Importer::SizeTable(const OutPiece& piece, QRVGradeFile* doc,
                         std::vector<std::string>* names) {
  for (const std::string& source : piece.sizes) {
    std::string name = source;
    for (const auto& [from, to] : options_.size_names) {
      if (from == source) name = to;
    }
    if (name.size() > static_cast<std::size_t>(kSizeNameLength) ||
        name.empty() || !IsPrintableAscii(name)) {
      return Fail(ImportFailure::kRefused, piece.file, 0,
                  "the size name " + QuoteForMessage(name) +
                      " does not fit the grade file's size table (1 to " +
                      std::to_string(kSizeNameLength) +
                      " printable characters): map it with --size-names " +
                      source + "=NAME");
    }
    names->push_back(name);
  }
  const std::size_t sizes = names->size();
  const bool numeric = std::all_of(names->begin(), names->end(), IsNumberName);
  int step = 0;
  if (numeric && sizes >= 2) {
    const auto value = [names](std::size_t k) {
      return ParseDecimal((*names)[k].c_str());
    };
    const std::int64_t first = value(1) - value(0);
    bool uniform = true;
    for (std::size_t k = 1; k < sizes; ++k) {
      uniform = uniform && value(k) - value(k - 1) == first;
    }
    if (uniform) step = static_cast<int>(first);
  }
  doc->size_count = static_cast<int>(sizes);
  doc->alphanumeric = numeric ? 0 : 1;
  doc->size_step = step;
  for (std::size_t k = 0; k < sizes; ++k) {
    CopyText((*names)[k], doc->size_names[k]);
  }
  return true;
}

// The loader keeps a size's position as its offset from the base, a 32-bit
// number.
bool Importer::CheckGrowthOffsets(const OutPiece& piece) {
  for (const OutLine& line : piece.lines) {
    for (const OutVertex& vertex : line.vertices) {
      for (std::size_t k = 0; vertex.graded && k < piece.sizes.size(); ++k) {
        const std::int64_t dx = vertex.x[k] - vertex.x[piece.sample];
        const std::int64_t dy = vertex.y[k] - vertex.y[piece.sample];
        if (!FitsInt32(dx) || !FitsInt32(dy)) {
          return Fail(ImportFailure::kRefused, piece.file, vertex.line,
                      "the vertex moves " + std::to_string(dx) + ", " +
                          std::to_string(dy) + " units in size " +
                          piece.sizes[k] +
                          ", more than a grade file's 32-bit growth holds");
        }
      }
    }
  }
  return true;
}

// The header: the piece's name and its style's, printable and cut to their
// columns.
void Importer::Header(const OutPiece& piece, QRVGradeFile* doc) {
  std::vector<ImportNote> warnings;
  CopyText(FieldText(piece.name,
                     static_cast<std::size_t>(header_record::kText1.width),
                     "the piece name", piece.file, piece.name_line, &warnings),
           doc->header_text1);
  CopyText(FieldText(piece.style,
                     static_cast<std::size_t>(header_record::kText2.width),
                     "the style name", piece.file, piece.style_line, &warnings),
           doc->header_text2);
  for (ImportNote& warning : warnings) Warn(std::move(warning));
  doc->mirrored = piece.mirrored ? 1 : 0;
}

// Every line of the piece, its points at their sample positions; a graded
// point grows to its position in every size. A position outside 32 bits
// is refused: no point record can hold it. The growth tables are columns of
// one arena, size by size, as the loader keeps them; a graded vertex's
// positions in every size are let go once they are there, so that they are
// never held twice.
bool Importer::AddLines(OutPiece* moved, QRVGradeFile* doc) {
  const OutPiece& piece = *moved;
  const int sizes = static_cast<int>(piece.sizes.size());
  std::size_t graded = 0;
  for (const OutLine& line : piece.lines) {
    graded += static_cast<std::size_t>(
        std::count_if(line.vertices.begin(), line.vertices.end(),
                      [](const OutVertex& vertex) { return vertex.graded; }));
  }
  if (graded > 0) {
    // CountGraded bounds the columns.
    doc->growth_arena = std::make_unique<GrowthStorage>(
        sizes + 1, static_cast<int>(graded), true);
  }
  for (OutLine& source : moved->lines) {
    auto line = std::make_unique<QRVPointList>(
        source.type, source.closed ? kClosureClosed : kClosureOpen);
    for (OutVertex& vertex : source.vertices) {
      const std::int64_t x = At(vertex.x, piece.sample);
      const std::int64_t y = At(vertex.y, piece.sample);
      if (!FitsInt32(x) || !FitsInt32(y)) {
        return Fail(ImportFailure::kRefused, piece.file, vertex.line,
                    "the point record of the vertex at (" + std::to_string(x) +
                        ", " + std::to_string(y) +
                        "): a value does not fit its columns (docs/format.md, "
                        "\"Values that fit\")");
      }
      const char* attribute = vertex.turn ? "N" : "";
      if (!vertex.graded) {
        line->Append(std::make_unique<QRVIPoint>(
            -1, attribute, static_cast<int>(x), static_cast<int>(y), -1));
        continue;
      }
      auto point = std::make_unique<QRVGPoint>(
          -1, attribute, static_cast<int>(x), static_cast<int>(y), -1, -1);
      const auto column = static_cast<int>(doc->graded.size());
      QRVGrowth* entries = doc->growth_arena->Column(column);
      for (int k = 0; k < sizes; ++k) {
        const auto size = static_cast<std::size_t>(k);
        entries[static_cast<std::size_t>(k + 1) * graded] =
            QRVGrowth{static_cast<int>(vertex.x[size] - x),
                      static_cast<int>(vertex.y[size] - y)};
      }
      point->growth.Adopt(doc->growth_arena.get(), column, sizes + 1);
      doc->graded.push_back(point.get());
      line->Append(std::move(point));
    }
    doc->lines.push_back(std::move(line));
  }
  KeepSamplePositions(moved);
  return true;
}

// A graded vertex keeps its sample position alone, for messages (At reads
// it): every position is let go first, then the samples are kept, so that
// they lie together and the memory of the positions can go back to the
// system.
void Importer::KeepSamplePositions(OutPiece* piece) {
  std::vector<std::int64_t> samples;
  for (OutLine& line : piece->lines) {
    for (OutVertex& vertex : line.vertices) {
      if (!vertex.graded) continue;
      samples.push_back(At(vertex.x, piece->sample));
      samples.push_back(At(vertex.y, piece->sample));
      std::vector<std::int64_t>().swap(vertex.x);
      std::vector<std::int64_t>().swap(vertex.y);
    }
  }
  std::size_t next = 0;
  for (OutLine& line : piece->lines) {
    for (OutVertex& vertex : line.vertices) {
      if (!vertex.graded) continue;
      vertex.x.assign(1, samples[next++]);
      vertex.y.assign(1, samples[next++]);
    }
  }
}

// Graded points are numbered 1, 2, 3, ... in record order, closing copies
// included; the writer numbers their rules alike. `records` receives every
// record of section 2 and the vertex it comes from.
bool Importer::NumberGradedPoints(const OutPiece& piece, QRVGradeFile* doc,
                                  std::vector<Record>* records) {
  constexpr int kMaxNumber =
      static_cast<int>(LargestInColumns(point_record::kRule.width));
  int next = 1;
  for (std::size_t l = 0; l < doc->lines.size(); ++l) {
    const QRVPointList& line = *doc->lines[l];
    const std::vector<OutVertex>& vertices = piece.lines[l].vertices;
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      // A closing copy comes from the line's first vertex.
      const OutVertex& vertex = vertices[i < vertices.size() ? i : 0];
      QRVPoint& point = *line.points[i];
      if (point.IsGraded()) {
        if (next > kMaxNumber) {
          return Fail(ImportFailure::kRefused, piece.file, vertex.line,
                      "more than " + std::to_string(kMaxNumber) +
                          " graded points: their numbers do not fit five "
                          "columns");
        }
        point.number = next++;
      }
      records->push_back(Record{&vertex, false, point.number});
    }
    if (line.closure == kClosureClosed) {
      records->push_back(Record{&vertices.front(), true, -1});
    }
  }
  return true;
}

// The refusal of a value that does not fit its columns, naming the record
// that holds it: the writer's misfit says at which line of the file.
bool Importer::Refused(const OutPiece& piece, const QRVGradeFile& doc,
                       const std::vector<Record>& records,
                       const std::vector<std::string>& names,
                       const ValueNotFitting& misfit) {
  const auto refused = [&](const std::string& record, int line) {
    return Fail(ImportFailure::kRefused, piece.file, line,
                record +
                    ": a value does not fit its columns (docs/format.md, "
                    "\"Values that fit\")");
  };
  // The lines of the file: the header, section 2, the terminator and the
  // size-table header, the size names, then the growth records.
  const auto points_end = static_cast<std::int64_t>(1 + records.size());
  const std::int64_t names_end =
      points_end + 2 +
      (doc.size_count + size_name_record::kNamesPerRecord - 1) /
          size_name_record::kNamesPerRecord;
  const std::int64_t at = misfit.line;
  if (at == 1) return refused("the header record", 0);
  if (at > 1 && at <= points_end) {
    const Record& record = records[static_cast<std::size_t>(at - 2)];
    if (record.closing) return refused("a closing record", record.vertex->line);
    return refused("the point record of the vertex at (" +
                       std::to_string(At(record.vertex->x, piece.sample)) +
                       ", " +
                       std::to_string(At(record.vertex->y, piece.sample)) + ")",
                   record.vertex->line);
  }
  if (at == points_end + 2) return refused("the size-table header record", 0);
  if ((at > points_end + 2 && at <= names_end) ||
      (misfit.field != nullptr &&
       std::strcmp(misfit.field, "size name") == 0)) {
    return refused("a size-name record", 0);
  }
  std::vector<const Record*> graded;
  for (const Record& record : records) {
    if (record.number >= 0) graded.push_back(&record);
  }
  if (at > names_end && !graded.empty()) {
    const auto index = static_cast<std::size_t>(at - names_end - 1);
    const Record& record = *graded[index % graded.size()];
    return refused("the growth record of point " +
                       std::to_string(record.number) + " in size " +
                       names[index / graded.size()],
                   record.vertex->line);
  }
  return refused("a record", 0);
}

}  // namespace tolvan::interchange::importing
