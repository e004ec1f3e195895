// The writer byte for byte against a plain writer kept here: the reference
// formats every record with snprintf, field by field, refuses a file when a
// field's text is wider than its columns (or a position leaves 32 bits), and
// asks the plan for every position one size at a time. Both write the same
// normalised document, over generated pieces of many shapes (some large
// enough to take many output blocks), over pieces with values at the limits
// of their columns, and over every file of the fuzz targets' seed folders;
// and every sink gets the same bytes.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "format/layout.h"
#include "format/record_file.h"
#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/points.h"
#include "model/result.h"
#include "normalise/passes.h"
#include "output/plan.h"
#include "output/sink.h"
#include "output/writer.h"
#include "support/doc_builder.h"
#include "support/piece_generator.h"
#include "support/test_support.h"

namespace tolvan {
namespace {

namespace fs = std::filesystem;
using testing_support::AtPath;
using testing_support::GeneratePiece;
using testing_support::LoadedDoc;
using testing_support::PieceOptions;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

// One record line, field by field; `fits` turns false at the first field
// whose text is not exactly as wide as its columns.
class Record {
 public:
  // "%-<width>s" (left) or "%<width>s" of a text without a line feed.
  Record& Text(int width, const char* text, bool left = true) {
    if (std::string_view(text).find('\n') != std::string_view::npos) {
      fits_ = false;
    }
    return Put(width, left ? "%-*s" : "%*s", width, text);
  }
  // "%<width>d" or another number format of `width` columns.
  Record& Int(int width, std::int64_t value, const char* format = "%*" PRId64) {
    return Put(width, format, width, value);
  }
  // "%<width>d", or blanks for -1.
  Record& Blankable(int width, std::int64_t value) {
    return value == -1 ? Text(width, "") : Int(width, value);
  }
  // x or y: "%10ld" of a value within 32 bits.
  Record& Coordinate(std::int64_t value) {
    if (!FitsInt32(value)) fits_ = false;
    return Int(10, value);
  }
  Record& Char(char c) {
    if (c == '\0' || c == '\n') fits_ = false;
    text_ += c;
    return *this;
  }
  Record& Blanks(int count) { return Text(count, ""); }

  bool fits() const { return fits_; }
  const std::string& text() const { return text_; }

 private:
  template <typename... Values>
  Record& Put(int width, const char* format, Values... values) {
    char text[160];
    if (std::snprintf(text, sizeof text, format, values...) != width) {
      fits_ = false;
    }
    text_ += text;
    return *this;
  }

  std::string text_;
  bool fits_ = true;
};

// The converted file of the normalised `doc`, or nothing when a value does
// not fit. Gives out point numbers as the writer does (into the points).
std::optional<std::string> ReferenceFile(QRVGradeFile& doc, int highest) {
  if (doc.size_name_overflow || doc.size_count > kMaxSizes) return {};
  std::string file;
  bool fits = true;
  const auto add = [&file, &fits](const Record& record) {
    fits = fits && record.fits();
    file += record.text();
    file += kLineEnd;
  };
  add(Record()
          .Text(20, doc.header_text1)
          .Text(20, doc.header_text2)
          .Text(20, doc.header_text3)
          .Text(10, doc.mirrored != 0 ? "MIRRORED" : "CLOSED")
          .Int(4, doc.header_number1, "%0*" PRId64)
          .Int(3, doc.header_number2, "%-*" PRId64)
          .Int(2, doc.header_number3, "%-*" PRId64));

  const OutputPlan plan(doc, PlanMode::kConverted, highest);
  if (plan.RuleCount() > 99999) return {};
  for (std::size_t l = 0; l < doc.lines.size() && fits; ++l) {
    const QRVPointList& line = *doc.lines[l];
    if (line.Empty()) continue;
    const char* line_class = line.line_type != ' ' ? "INTER" : "PERIM";
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      QRVPoint& point = *line.points[i];
      if (plan.GivesNewNumber(l, i)) point.number = plan.Number(l, i);
      const bool open_end =
          i + 1 == line.points.size() && line.closure == kClosureOpen;
      add(Record()
              .Blankable(5, point.number)
              .Blankable(5, plan.Rule(l, i))
              .Text(10, point.attribute)
              .Coordinate(point.x)
              .Coordinate(point.y)
              .Text(5, line_class)
              .Char(line.line_type)
              .Blankable(4, point.aux)
              .Text(6, open_end ? "OPEN" : "NO"));
    }
    if (line.closure == kClosureClosed) {
      add(Record()
              .Blankable(5, -1)
              .Blankable(5, -1)
              .Text(10, "")
              .Coordinate(line.First().x)
              .Coordinate(line.First().y)
              .Text(5, line_class)
              .Char(line.line_type)
              .Blankable(4, -1)
              .Text(6, "CLOSED"));
    }
  }

  add(Record().Text(40, std::string(40, '0').c_str()));
  add(Record()
          .Text(10, doc.alphanumeric != 0 ? "ALPHANUM" : "NUMERIC")
          .Text(20, doc.digitizer[0] != '\0' ? doc.digitizer : "DIGITIZER")
          .Text(6, doc.size_label, false)
          .Blanks(4)
          .Int(6, doc.size_step)
          .Blanks(4)
          .Int(6, doc.size_count));
  for (int first = 0; first < doc.size_count; first += 10) {
    Record names;
    for (int k = first; k < doc.size_count && k < first + 10; ++k) {
      names.Text(6, doc.size_names[k], false);
    }
    add(names);
  }

  for (int size = 1; size <= doc.size_count && fits; ++size) {
    for (std::size_t l = 0; l < doc.lines.size(); ++l) {
      const QRVPointList& line = *doc.lines[l];
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        if (plan.Role(l, i) == OutputRole::kUngraded) continue;
        OutputPosition position;
        if (!plan.Position(l, i, size, &position)) return {};
        add(Record()
                .Blankable(5, line.points[i]->number)
                .Int(5, plan.Rule(l, i))
                .Text(6, doc.size_names[size - 1], false)
                .Blanks(4)
                .Coordinate(position.x)
                .Coordinate(position.y));
      }
    }
  }
  if (!fits) return {};
  return file;
}

// What became of an input.
enum class Outcome { kNotLoaded, kWritten, kRefused };

// Loads `input` twice, normalises both, and writes one with the writer and
// the other with the reference. Compares nothing when the input does not
// load.
template <typename Input>
Outcome WritesAsTheReference(const Input& input, const std::string& name) {
  LoadedDoc ours(input);
  LoadedDoc theirs(input);
  if (ours.result != kConverted) return Outcome::kNotLoaded;
  const int highest = Normalise(ours.doc).highest;
  EXPECT_EQ(Normalise(theirs.doc).highest, highest) << name;
  std::string written;
  const int result =
      WriteGradeFileTo(ours.doc, PlanMode::kConverted, highest, &written);
  const std::optional<std::string> want = ReferenceFile(theirs.doc, highest);
  if (!want.has_value()) {
    EXPECT_EQ(result, kOutputNotWritten) << name;
    EXPECT_EQ(written, "") << name;
  } else {
    EXPECT_EQ(result, kConverted) << name;
    EXPECT_TRUE(written == *want) << name << ": the texts differ";
  }
  return want.has_value() ? Outcome::kWritten : Outcome::kRefused;
}

// The options of a generated piece: every shape the generator makes, from
// a few points to a few thousand, one size to a hundred, coordinates of up
// to nine digits.
PieceOptions OptionsForSeed(std::uint64_t seed) {
  std::mt19937_64 draw(seed);
  const auto below = [&draw](int n) {
    return static_cast<int>(draw() % static_cast<unsigned>(n));
  };
  PieceOptions options;
  options.seed = seed;
  options.lines = 1 + below(12);
  options.points_per_line = 2 + below(below(4) == 0 ? 600 : 40);
  options.graded_share = 0.2 * below(6);
  options.promoted_share = 0.1 * below(5);
  options.graded_ends = below(3) == 0;
  options.s_mark_share = 0.05 * below(4);
  options.graded_n_share = 0.1 * below(4);
  options.numbered_share = 0.5 * below(3);
  options.aux_share = 0.3;
  options.first_rule = 1 + below(50);
  const int sizes[] = {1, 1, 2, 5, 10, 23, 60, 100};
  options.sizes = sizes[below(8)];
  options.alphanumeric = below(5) == 0;
  options.first_size = below(40) - 5;
  options.size_step = below(5);
  const std::int32_t ranges[] = {1000, 1000000, 100000000};
  options.coordinate_range = ranges[below(3)];
  options.point_spacing = 20 + below(2000);
  options.growth_step = below(1001);
  options.near_duplicates = below(2) == 0;
  options.corners = below(2) == 0;
  options.line_types = " GA";
  return options;
}

TEST(WriterReferenceTest, GeneratedPiecesOfEveryShape) {
  for (std::uint64_t seed = 1; seed <= 160; ++seed) {
    const std::string text = GeneratePiece(OptionsForSeed(seed));
    EXPECT_EQ(WritesAsTheReference(text, "seed " + std::to_string(seed)),
              Outcome::kWritten);
  }
}

// Replaces the ten columns at `column` (1-based) of line `line` of `text`.
void PutTen(std::string* text, std::size_t line, int column,
            std::int64_t value) {
  std::size_t start = 0;
  for (std::size_t k = 0; k < line; ++k) start = text->find('\n', start) + 1;
  char field[16];
  std::snprintf(field, sizeof field, "%10" PRId64, value);
  text->replace(start + static_cast<std::size_t>(column - 1), 10, field);
}

// Positions and offsets at the edges of their columns and of 32 bits: the
// writer's word path and its digit path, and the refusals of both.
TEST(WriterReferenceTest, ValuesAtTheLimitsOfTheirColumns) {
  const std::int64_t edges[] = {99999999,   100000000,  -99999999,  -100000000,
                                999999999,  -999999999, 2147483647, -2147483647,
                                1999999999, -1000000000};
  std::mt19937_64 draw(5);
  int outcomes[3] = {};
  for (int piece = 0; piece < 120; ++piece) {
    PieceOptions options = OptionsForSeed(1000 + static_cast<unsigned>(piece));
    options.lines = 2;
    options.points_per_line = 8;
    options.sizes = 3;
    testing_support::PieceStats stats;
    std::string text = GeneratePiece(options, &stats);
    const auto lines =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // A few x or y columns of point records (lines 2 on) and growth records
    // (the last lines) set to an edge value.
    for (int k = 0; k < 3; ++k) {
      const bool growth = k > 0 && stats.growth_records > 0;
      const auto below = [&draw](int n) {
        return static_cast<std::size_t>(draw() % static_cast<unsigned>(n));
      };
      const std::size_t line = growth ? lines - 1 - below(stats.growth_records)
                                      : 1 + below(stats.point_records);
      PutTen(&text, line, draw() % 2 == 0 ? 21 : 31, edges[draw() % 10]);
    }
    ++outcomes[static_cast<int>(
        WritesAsTheReference(text, "piece " + std::to_string(piece)))];
  }
  // Some do not load (a position beyond 32 bits, an offset that does not
  // fit), some are refused, the others written.
  EXPECT_GT(outcomes[static_cast<int>(Outcome::kWritten)], 10);
  EXPECT_GT(outcomes[static_cast<int>(Outcome::kRefused)], 10);
}

// The seed folders of the fuzz targets (fuzz/seed_folders.txt): every
// fixture and example, the line layer's edge cases and the inputs that once
// found a fault.
std::vector<fs::path> SeedFiles() {
  const fs::path root = TOLVAN_SOURCE_DIR;
  std::ifstream list(root / "fuzz" / "seed_folders.txt");
  std::vector<fs::path> files;
  std::string folder;
  while (std::getline(list, folder)) {
    if (folder.empty() || folder[0] == '#') continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  return files;
}

TEST(WriterReferenceTest, EveryFileOfTheFuzzSeeds) {
  const std::vector<fs::path> files = SeedFiles();
  ASSERT_GT(files.size(), 30u);
  int loaded = 0;
  for (const fs::path& file : files) {
    if (WritesAsTheReference(AtPath{file.string()}, file.string()) !=
        Outcome::kNotLoaded) {
      ++loaded;
    }
  }
  EXPECT_GT(loaded, 15);
}

// Every sink gets the file's bytes: in blocks, as the writer makes them, for
// a file of many blocks.
TEST(WriterReferenceTest, EverySinkGetsTheSameBytesInBlocks) {
  PieceOptions options;
  options.lines = 6;
  options.points_per_line = 400;
  options.sizes = 40;
  const std::string text = GeneratePiece(options);

  LoadedDoc reference(text);
  const int highest = Normalise(reference.doc).highest;
  const std::optional<std::string> want = ReferenceFile(reference.doc, highest);
  ASSERT_TRUE(want.has_value());
  ASSERT_GT(want->size(), std::size_t{1} << 20);

  // Counts the blocks and keeps their bytes.
  class Blocks : public OutputSink {
   public:
    const char* name() const override { return "blocks"; }
    bool Open() override { return true; }
    bool Write(std::string_view bytes) override {
      ++count;
      text.append(bytes);
      return true;
    }
    bool Finish() override { return true; }
    void Discard() override {}
    int count = 0;
    std::string text;
  };
  const TempDir dir;
  const std::string file_path = dir.Path("out.grd");
  Blocks blocks;
  std::string in_memory;
  StringSink string_sink(&in_memory, nullptr);
  CountingSink counting;
  FileSink file_sink(file_path);
  for (OutputSink* sink : std::initializer_list<OutputSink*>{
           &blocks, &string_sink, &counting, &file_sink}) {
    LoadedDoc loaded(text);
    ASSERT_EQ(Normalise(loaded.doc).highest, highest);
    EXPECT_EQ(WriteGradeFile(loaded.doc, PlanMode::kConverted, highest, sink),
              kConverted);
  }
  EXPECT_GT(blocks.count, 15);
  EXPECT_TRUE(blocks.text == *want);
  EXPECT_TRUE(in_memory == *want);
  EXPECT_EQ(counting.bytes(), want->size());
  EXPECT_TRUE(ReadFileBytes(file_path) == *want);
}

}  // namespace
}  // namespace tolvan
