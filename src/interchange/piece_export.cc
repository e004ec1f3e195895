/*
 * Turns a pattern piece's grade file into DXF text and, when wanted, a RUL table.
 * DescribeConversion runs the conversion with an observer attached, and DescribePiece turns the
 * document the observer sees into a GradedPiece: lines of vertices with a position for each vertex
 * in each size. MapPiece has Mapper choose sample size, boundary and layers and build the document
 * objects, still in exact lengths. WritePieceDocuments then makes the bytes from those objects in
 * a separate step. Failures come back as false with a message, while a text that had to be changed
 * gives a warning and the export goes on.
 */
#include "interchange/piece_export.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "format/layout.h"
#include "interchange/dxf_writer.h"
#include "interchange/piece_mapping.h"
#include "interchange/text.h"
#include "model/points.h"
#include "model/result.h"
#include "model/run_state.h"
#include "output/sink.h"

namespace tolvan::interchange {
namespace {

std::string Unpadded(const char* field) {
  return std::string(TrimBlanks(field != nullptr ? field : ""));
}

// "line 2 (type 'A'), point 5 (number 12)", 1-based, for messages.
std::string PointName(const QRVPointList& line, std::size_t line_index,
                      std::size_t point_index, int number) {
  std::string name = "line " + std::to_string(line_index + 1) + " (type '" +
                     std::string(1, line.line_type) + "'), point " +
                     std::to_string(point_index + 1);
  if (number >= 0) name += " (number " + std::to_string(number) + ")";
  return name;
}

}  // namespace

// Fills `piece` from the document, taking numbers, rules and positions from `plan`, which must be
// made from the same document, since both are addressed by the same line and point indexes. On
// false, `piece` holds only what was gathered so far.
bool DescribePiece(const QRVGradeFile& doc, const OutputPlan& plan,
                   GradedPiece* piece, std::string* error) {
  *piece = GradedPiece();
  if (doc.size_count < 1) {
    *error = "the piece has no size";
    return false;
  }
  // The test for less than 1 comes before the cast, because a negative count would turn into a
  // huge unsigned one.
  if (static_cast<std::size_t>(doc.size_count) > kMaxRulSizes) {
    *error = "the piece has " + std::to_string(doc.size_count) +
             " sizes; an export holds at most " + std::to_string(kMaxRulSizes);
    return false;
  }
  const auto sizes = static_cast<std::size_t>(doc.size_count);
  piece->piece_name = Unpadded(doc.header_text1);
  piece->style_name = Unpadded(doc.header_text2);
  for (std::size_t s = 0; s < sizes; ++s) {
    piece->size_names.push_back(Unpadded(doc.size_names[s]));
  }
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const QRVPointList& line = *doc.lines[l];
    const std::size_t count = line.points.size();
    // Because empty lines are skipped, an index into piece->lines can be lower than the line's
    // index in `doc`; `plan` and the messages here use the index in `doc`.
    if (count == 0) continue;  // No record describes it.
    GradedLine graded;
    graded.type = line.line_type;
    graded.closed = line.closure == kClosureClosed;
    // One flat array, vertex by vertex with the sizes side by side: with 3 sizes, vertex index 2
    // in size index 1 is at 2 * 3 + 1 = 7.
    graded.positions.resize(count * sizes);
    for (std::size_t i = 0; i < count; ++i) {
      const QRVPoint& point = *line.points[i];
      // The growth needs at least one entry more than there are sizes: with 5 sizes a count of 5
      // is refused and 6 passes. The cast holds only for a graded point, so IsGraded must be
      // tested first.
      if (point.IsGraded() &&
          static_cast<const QRVGPoint&>(point).growth.Count() <=
              doc.size_count) {
        *error = PointName(line, l, i, plan.Number(l, i)) +
                 " has no growth for every size";
        return false;
      }
      GradedVertex vertex;
      vertex.x = point.x;
      vertex.y = point.y;
      vertex.corner = AttributeHasAny(point, "N");
      vertex.rule = plan.Rule(l, i);
      graded.vertices.push_back(vertex);
      for (std::size_t s = 0; s < sizes; ++s) {
        if (!plan.Position(l, i, static_cast<int>(s + 1),
                           &graded.positions[i * sizes + s],
                           UngradedRule::kDisplay)) {
          *error = PointName(line, l, i, plan.Number(l, i)) +
                   ": its position in size " + std::to_string(s + 1) + " ('" +
                   piece->size_names[s] + "') does not fit 32 bits";
          return false;
        }
      }
    }
    // An explicit closing copy: the last point repeats the first in its
    // base position and in every size.
    if (!graded.closed && count >= 2) {
      const GradedVertex& first = graded.vertices.front();
      const GradedVertex& last = graded.vertices.back();
      // With 5 points and 3 sizes there are 15 positions, and entries 0 to 2 are compared with 12
      // to 14. When all agree, the line becomes closed with 4 vertices and 12 positions, so that
      // vertices and positions stay in step. One differing size is enough to leave it open.
      const bool copy =
          first.x == last.x && first.y == last.y &&
          std::equal(
              graded.positions.begin(),
              graded.positions.begin() + static_cast<std::ptrdiff_t>(sizes),
              graded.positions.end() - static_cast<std::ptrdiff_t>(sizes));
      if (copy) {
        graded.closed = true;
        graded.vertices.pop_back();
        graded.positions.resize((count - 1) * sizes);
      }
    }
    piece->lines.push_back(std::move(graded));
  }
  piece->rule_count = static_cast<int>(std::min<std::int64_t>(
      plan.RuleCount(), std::numeric_limits<int>::max()));
  // The plan's base size counts from 1, the piece's from 0. Without one it stays unset, and
  // ChooseSampleSize then asks for an option.
  if (const std::optional<int> base = plan.BaseSize(doc.size_count)) {
    piece->base_size = static_cast<std::size_t>(*base - 1);
  }
  return true;
}

namespace {

// Sees the run and describes the piece once: as normalised when the file
// needs conversion, else as loaded, from a copy of the document taken
// before the passes changed it.
class PieceCollector : public RunObserver {
 public:
  void Loaded(const QRVGradeFile& doc) override {
    loaded_ = std::make_unique<QRVGradeFile>(doc.input_path.c_str(), &run_);
    CopyDocument(doc, loaded_.get());
  }
  // Needs Loaded to have run first, since the unchanged case reads the copy. The plan and the
  // document must go together: the changed document with kConverted and `outcome.highest`, the
  // copy with kAsLoaded.
  void Normalised(const QRVGradeFile& doc,
                  const NormaliseOutcome& outcome) override {
    changed_ = outcome.changed;
    if (changed_) {
      const OutputPlan plan(doc, PlanMode::kConverted, outcome.highest);
      described_ = DescribePiece(doc, plan, &piece_, &error_);
    } else {
      const OutputPlan plan(*loaded_, PlanMode::kAsLoaded);
      described_ = DescribePiece(*loaded_, plan, &piece_, &error_);
    }
    loaded_.reset();
  }

  // Moves the piece the converted file describes into `run`.
  void Take(DescribedRun* run) {
    run->as_converted = changed_;
    run->described = described_;
    run->piece = std::move(piece_);
    run->error = std::move(error_);
  }

 private:
  RunState run_;  // The copy's run: never used for a report.
  std::unique_ptr<QRVGradeFile> loaded_;
  GradedPiece piece_;
  std::string error_;
  bool described_ = false;
  bool changed_ = false;
};

}  // namespace

// Runs a full conversion only to watch it: the collector picks up the piece along the way. The
// request points to `sink` and `collector`, so both must live until RunConversion returns.
DescribedRun DescribeConversion(const char* input_path) {
  DescribedRun described;
  PieceCollector collector;
  CountingSink sink;  // The converted file itself is not wanted.
  RunRequest request;
  request.input_path = input_path;
  request.sink = &sink;
  request.observer = &collector;
  described.run = RunConversion(request);
  const RunOutcome& run = described.run;
  // The piece is handed over only for these two results; otherwise the caller gets the run's
  // outcome and nothing from the collector. A convertible file may still have no usable piece:
  // then `described` is false and `error` says why.
  described.convertible =
      run.loaded && !run.inter &&
      (run.result == kConverted || run.result == kNoConversionNeeded);
  if (described.convertible) collector.Take(&described);
  return described;
}

namespace {

// Text lines in the column of texts: the block texts, a gap and the style
// texts, with room to spare.
constexpr int kTextLines = 16;

// Text height where the piece has room: 2.5 mm, 0.1 inch.
Decimal DefaultTextHeight(LengthSystem system) {
  return *Decimal::Parse(system == LengthSystem::kMetric ? "2.5" : "0.1");
}

// The area of a closed line at its base positions, twice over and without
// sign: the shape the file draws the piece in, whatever the sample size.
Int128 DoubleArea(const GradedLine& line) {
  // Each edge adds x1 * y2 - x2 * y1, and the modulo joins the last vertex to the first. The
  // square (0,0), (10,0), (10,10), (0,10) gives 0 + 100 + 100 + 0 = 200, twice its area of 100.
  // Walked the other way it gives -200, hence the sign is dropped. Comparing areas does not need
  // the division by two.
  const std::size_t n = line.vertices.size();
  Int128 sum = 0;
  for (std::size_t v = 0; v < n; ++v) {
    const GradedVertex& a = line.vertices[v];
    const GradedVertex& b = line.vertices[(v + 1) % n];
    sum += Int128{a.x} * b.y - Int128{b.x} * a.y;
  }
  return sum < 0 ? -sum : sum;
}

// Builds one PieceDocuments from one piece, in a single call of Run. It keeps references to the
// piece, unit and options, so these must live as long as it does. Later steps read the members
// that earlier steps set.
class Mapper {
 public:
  Mapper(const GradedPiece& piece, const FileUnit& unit,
         const ExportOptions& options, PieceDocuments* out, ExportError* error)
      : piece_(piece),
        unit_(unit),
        options_(options),
        out_(out),
        error_(error),
        sizes_(piece.size_count()) {}

  // The order of the steps counts: ChooseSampleSize searches the exported size names, ChooseLayers
  // and PlaceTexts need the boundary, and AddBlock needs the rules, the layers and the text
  // places. On failure the documents may be partly filled.
  bool Run() {
    *out_ = PieceDocuments();
    if (sizes_ == 0 || sizes_ > kMaxRulSizes) {
      return Fail(false, "the piece has " + std::to_string(sizes_) +
                             " sizes; an export holds 1 to " +
                             std::to_string(kMaxRulSizes));
    }
    MapTexts();
    SizeNames names = ExportSizeNames(piece_.size_names);
    size_names_ = std::move(names.names);
    for (std::string& warning : names.warnings) Warn(std::move(warning));
    if (!ChooseSampleSize() || !ChooseBoundary() || !ChooseLayers()) {
      return false;
    }
    NumberRules();
    if (!PlaceTexts()) return false;
    // Written so that a value other than kNest and kRul turns both on: the graded block in the
    // sample size and one plain block for each size.
    const bool rul = options_.grading != Grading::kNest;
    const bool nest = options_.grading != Grading::kRul;
    const std::string piece_block = PieceBlockName(piece_name_);
    if (rul && !AddBlock(piece_block, sample_, true)) return false;
    if (nest) {
      for (std::size_t s = 0; s < sizes_; ++s) {
        if (!AddBlock(SizeBlockName(piece_block, size_names_[s]), s, false)) {
          return false;
        }
      }
    }
    if (!AddStyleTexts(rul)) return false;
    if (rul && !BuildRul()) return false;
    if (options_.dxf_header) {
      out_->dxf.header = GenericCadHeader(unit_.system());
      // UseLayer records a layer at each use, and the layer table refuses a name given twice.
      // unique removes only equal neighbours, so the sort must come first: 1, 8, 1 becomes 1, 1, 8
      // and then 1, 8.
      std::sort(layers_used_.begin(), layers_used_.end());
      layers_used_.erase(std::unique(layers_used_.begin(), layers_used_.end()),
                         layers_used_.end());
      for (const int layer : layers_used_) {
        out_->dxf.layers.push_back(LayerName(layer));
      }
    }
    out_->sample_size = size_names_[sample_];
    return true;
  }

 private:
  bool Fail(bool option, std::string message) {
    *error_ = {option, std::move(message)};
    return false;
  }
  void Warn(std::string warning) {
    out_->warnings.push_back(std::move(warning));
  }

  // A text of the grade file as the DXF and RUL take it: printable ASCII.
  std::string Ascii(std::string_view text, std::string_view field) {
    MappedText mapped = MapToPrintableAscii(text);
    if (mapped.changed) {
      Warn(std::string(field) + " " + QuoteForMessage(text) +
           " has bytes outside printable ASCII; written as '" + mapped.text +
           "'");
    }
    return std::move(mapped.text);
  }

  void MapTexts() {
    if (!piece_.piece_name.empty()) {
      piece_name_ = Ascii(piece_.piece_name, "header text 1 (Piece Name)");
    } else {
      piece_name_ = Ascii(TrimBlanks(options_.fallback_name),
                          "the input's file name (Piece Name)");
    }
    if (piece_name_.empty()) piece_name_ = "PIECE";
    style_name_ = Ascii(piece_.style_name, "header text 2 (Style Name)");
    table_name_ = Ascii(TrimBlanks(options_.grade_rule_table),
                        "the RUL file's name (Grade Rule Table)");
  }

  std::string SizeList() const {
    std::string list;
    for (std::size_t s = 0; s < sizes_; ++s) {
      if (!list.empty()) list += ", ";
      list += size_names_[s] + " (#" + std::to_string(s + 1) + ")";
    }
    return list;
  }

  // Without an option the sample is the base size. With one, '#' is looked at first, so a size
  // whose own name begins with '#' can be chosen only by its number.
  bool ChooseSampleSize() {
    const std::string_view wanted = TrimBlanks(options_.sample_size);
    if (wanted.empty()) {
      if (!piece_.base_size) {
        return Fail(true,
                    "no size has every graded point at its base position, so "
                    "the piece has no base size to be the sample size; name "
                    "one with --sample-size NAME or --sample-size #K (sizes: " +
                        SizeList() + ")");
      }
      sample_ = *piece_.base_size;
      return true;
    }
    if (wanted.front() == '#') {
      // With 5 sizes, "#3" gives index 2, while "#0", "#6" and "# 3" are refused. The last test is
      // the one that refuses a blank after the '#'.
      const std::optional<std::int64_t> k = ParseInteger(wanted.substr(1));
      if (!k || *k < 1 || static_cast<std::uint64_t>(*k) > sizes_ ||
          TrimBlanks(wanted.substr(1)) != wanted.substr(1)) {
        return Fail(true, "--sample-size " + QuoteForMessage(wanted) +
                              ": the piece has sizes #1 to #" +
                              std::to_string(sizes_));
      }
      sample_ = static_cast<std::size_t>(*k - 1);
      return true;
    }
    // A name as the file has it, else as the export writes it.
    const std::vector<std::string>* const name_lists[] = {&piece_.size_names,
                                                          &size_names_};
    // The second list is searched only when the first has no match. Several matches in one list
    // end the search with an error, since nothing tells which of them is meant.
    for (const std::vector<std::string>* names : name_lists) {
      std::vector<std::size_t> found;
      for (std::size_t s = 0; s < sizes_; ++s) {
        if ((*names)[s] == wanted) found.push_back(s);
      }
      if (found.size() == 1) {
        sample_ = found.front();
        return true;
      }
      if (found.size() > 1) {
        std::string which;
        for (const std::size_t s : found) {
          if (!which.empty()) which += ", ";
          which += "#" + std::to_string(s + 1);
        }
        return Fail(true, "--sample-size " + QuoteForMessage(wanted) +
                              " names several sizes (" + which +
                              "); choose one with --sample-size #K");
      }
    }
    return Fail(true, "--sample-size " + QuoteForMessage(wanted) +
                          " names no size of the piece (sizes: " + SizeList() +
                          ")");
  }

  bool ChooseBoundary() {
    // `best_area` starts below 0, so a line of area 0 can still be chosen, and the strict
    // comparison keeps the first of equal areas.
    const auto largest = [this](auto takes) {
      std::optional<std::size_t> best;
      Int128 best_area = -1;
      for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
        const GradedLine& line = piece_.lines[l];
        if (!line.closed || line.vertices.size() < 3 || !takes(line)) continue;
        const Int128 area = DoubleArea(line);
        if (area > best_area) {
          best = l;
          best_area = area;
        }
      }
      return best;
    };
    // A type given by option is never replaced by another. Without the option, lines of type ' '
    // come first, whatever their area, and the largest closed line of any type is taken only when
    // there is none of those.
    if (options_.boundary_type) {
      const char type = *options_.boundary_type;
      const auto chosen =
          largest([type](const GradedLine& line) { return line.type == type; });
      if (!chosen) {
        return Fail(true, "--boundary '" + std::string(1, type) +
                              "': the piece has no closed line of type '" +
                              std::string(1, type) +
                              "' with at least three points" +
                              ClosedLineTypes());
      }
      boundary_ = *chosen;
      return true;
    }
    auto chosen =
        largest([](const GradedLine& line) { return line.type == ' '; });
    if (!chosen) chosen = largest([](const GradedLine&) { return true; });
    if (!chosen) {
      return Fail(false,
                  "the piece has no closed line of at least three points, so "
                  "it has no boundary to export (a line is closed when its "
                  "records end in CLOSED, or when its last point repeats its "
                  "first in every size); --boundary T chooses the boundary "
                  "among the closed lines by line type, and --layer T=N puts "
                  "the other lines on other layers");
    }
    boundary_ = *chosen;
    return true;
  }

  // ", closed lines: types 'A', ' '" or nothing when there is none.
  std::string ClosedLineTypes() const {
    std::string types;
    for (const GradedLine& line : piece_.lines) {
      if (!line.closed || line.vertices.size() < 3) continue;
      const std::string type = "'" + std::string(1, line.type) + "'";
      if (types.find(type) != std::string::npos) continue;
      if (!types.empty()) types += ", ";
      types += type;
    }
    return types.empty() ? std::string(" (it has no such line of any type)")
                         : " (closed lines of types " + types + ")";
  }

  bool ChooseLayers() {
    for (const auto& [type, layer] : options_.line_layers) {
      if (!IsLineLayer(layer)) {
        return Fail(true, "--layer " + std::string(1, type) + "=" +
                              std::to_string(layer) +
                              ": lines other than the boundary go on layers " +
                              LineLayerList());
      }
    }
    line_layers_.resize(piece_.lines.size(), kInternalLineLayer);
    for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
      // The boundary keeps its layer even when an option names its type; other lines of that type
      // still follow the option.
      if (l == boundary_) {
        line_layers_[l] = kBoundaryLayer;
        continue;
      }
      for (const auto& [type, layer] : options_.line_layers) {
        if (type == piece_.lines[l].type) line_layers_[l] = layer;
      }
    }
    return true;
  }

  void NumberRules() {
    // With rule_count 4 and grade_all, the first vertex without a rule gets 5 and the next 6.
    // Without grade_all it keeps its negative number, which AddBlock and BuildRul take as no grade
    // point. `rules_` gets one entry per vertex, so both use the same indexes as the piece.
    int next = piece_.rule_count;
    rules_.resize(piece_.lines.size());
    for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
      for (const GradedVertex& vertex : piece_.lines[l].vertices) {
        int rule = vertex.rule;
        if (rule < 0 && options_.grade_all) rule = ++next;
        rules_[l].push_back(rule);
      }
    }
  }

  // A count of file units as a length in the DXF and RUL: exact, and with
  // few enough digits that a reader holds it exactly.
  bool Length(std::int64_t count, const std::string& what, Decimal* out) {
    *out = unit_.ToLength(count);
    if (SignificantDigits(*out) > kMaxExactDigits) {
      return Fail(false, what + " is " + out->ToString() + " " + UnitWord() +
                             ", which has more than " +
                             std::to_string(kMaxExactDigits) +
                             " significant digits: DXF and RUL readers would "
                             "not read it back exactly (a unit of fewer "
                             "digits helps)");
    }
    return true;
  }
  bool Point(std::int64_t x, std::int64_t y, const std::string& what,
             DxfPoint* out) {
    Decimal dx;
    Decimal dy;
    if (!Length(x, what + ": x", &dx) || !Length(y, what + ": y", &dy)) {
      return false;
    }
    *out = PlanePoint(dx, dy);
    return true;
  }
  std::string UnitWord() const {
    return unit_.system() == LengthSystem::kMetric ? "mm" : "in";
  }

  // Text height and places: a column inside the boundary's box in the
  // sample size, small enough that every line fits.
  bool PlaceTexts() {
    const GradedLine& boundary = piece_.lines[boundary_];
    std::int64_t min_x = std::numeric_limits<std::int64_t>::max();
    std::int64_t min_y = min_x;
    std::int64_t max_x = std::numeric_limits<std::int64_t>::min();
    std::int64_t max_y = max_x;
    for (std::size_t v = 0; v < boundary.vertices.size(); ++v) {
      const OutputPosition& p = piece_.Position(boundary_, v, sample_);
      min_x = std::min<std::int64_t>(min_x, p.x);
      min_y = std::min<std::int64_t>(min_y, p.y);
      max_x = std::max<std::int64_t>(max_x, p.x);
      max_y = std::max<std::int64_t>(max_y, p.y);
    }
    const std::int64_t width = max_x - min_x;
    const std::int64_t height = max_y - min_y;
    std::size_t longest =
        PieceTextLine(PieceText::kPieceName, piece_name_).size();
    longest = std::max(
        longest, PieceTextLine(PieceText::kStyleName, style_name_).size());
    longest = std::max(
        longest, PieceTextLine(PieceText::kGradeRuleTable, table_name_).size());
    for (const std::string& name : size_names_) {
      longest =
          std::max(longest, PieceTextLine(PieceText::kSampleSize, name).size());
    }
    longest = std::max<std::size_t>(longest, 24);
    std::int64_t text = 1;
    if (const std::optional<RoundedCount> fitting =
            unit_.ToCount(DefaultTextHeight(unit_.system()), unit_.system())) {
      text = std::max<std::int64_t>(fitting->value, 1);
    }
    // The column may take 80 % of the box, with each of the 16 lines two heights tall and a
    // character reckoned as wide as the text is high. For a box 4000 wide and 6400 high, 24
    // characters and a default of 250 units: 6400 * 8 / 10 / 32 = 160, then 3200 / 24 = 133, so
    // 133 is used.
    text = std::min(text, height * 8 / 10 / (2 * kTextLines));
    text = std::min(text, width * 8 / 10 / static_cast<std::int64_t>(longest));
    // A very small box divides down to 0, and DxfWriter refuses a text whose height is not
    // positive.
    text = std::max<std::int64_t>(text, 1);
    // The column is centred on the box, where most pieces have room.
    text_step_ = 2 * text;
    // With the same numbers and the box's corner at 0,0, x is 2000 - 133 * 24 / 2 = 404, and the
    // top line is at 3200 + 266 * 16 / 2 - 133 = 5195. A column wider than the box starts at its
    // left edge instead of beyond it.
    text_x_ =
        std::max(min_x, min_x + width / 2 -
                            text * static_cast<std::int64_t>(longest) / 2);
    text_top_ = min_y + height / 2 + text_step_ * kTextLines / 2 - text;
    return Length(text, "the text height", &text_height_);
  }

  bool Text(std::vector<DxfEntity>* entities, int line, std::string text) {
    DxfPoint at;
    if (!Point(text_x_, text_top_ - line * text_step_, "a text's place", &at)) {
      return false;
    }
    entities->push_back(
        MakeText(LayerName(kBoundaryLayer), at, text_height_, std::move(text)));
    return true;
  }

  void UseLayer(int layer) { layers_used_.push_back(layer); }

  // A receiver finds a grade point's vertex by its position: says so when a
  // grade point of line `l` sits on another vertex of the line in `size`.
  void WarnSharedPositions(std::size_t l, std::size_t size) {
    const GradedLine& line = piece_.lines[l];
    std::unordered_map<std::int64_t, std::size_t> first_at;
    const auto key = [](const OutputPosition& p) {
      // x fills the upper 32 bits and y the lower. y goes through an unsigned 32-bit type first:
      // extended with its sign, y = -1 would set all the upper bits and wipe out x.
      return static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32) |
          static_cast<std::uint32_t>(p.y));
    };
    std::vector<std::size_t> shared;  // Vertices whose position repeats.
    for (std::size_t v = 0; v < line.vertices.size(); ++v) {
      const auto [at, fresh] =
          first_at.emplace(key(piece_.Position(l, v, size)), v);
      if (!fresh) shared.push_back(v);
    }
    std::size_t count = 0;
    std::string first;
    for (const std::size_t v : shared) {
      const std::size_t other = first_at[key(piece_.Position(l, v, size))];
      // The repeating vertex is tried first, then the one it repeats, and the break counts the
      // pair once. If vertex 4 has no rule and lies on vertex 1 with rule 7, the text is "# 7 at
      // vertex 1 shares vertex 4's position".
      for (const std::size_t u : {v, other}) {
        if (rules_[l][u] < 0) continue;
        if (count++ == 0) {
          first = "# " + std::to_string(rules_[l][u]) + " at vertex " +
                  std::to_string(u + 1) + " shares vertex " +
                  std::to_string((u == v ? other : v) + 1) + "'s position";
        }
        break;
      }
    }
    if (count == 0) return;
    Warn("line " + std::to_string(l + 1) + ": " + std::to_string(count) +
         " grade point(s) lie on another vertex of the line in the sample "
         "size (" +
         first +
         "); a receiver that finds grade points by position may attach "
         "them to that vertex (the base size as sample size avoids most of "
         "these)");
  }

  // One block: every line in size `size`, the grade points when `graded`,
  // and the piece texts.
  bool AddBlock(const std::string& name, std::size_t size, bool graded) {
    DxfBlock block;
    block.name = name;
    block.layer = LayerName(kBoundaryLayer);
    const GradeTextPlacement placement = GradeTextPlacementOf(options_.flavour);
    for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
      const GradedLine& line = piece_.lines[l];
      const int layer = line_layers_[l];
      std::vector<DxfPoint> vertices(line.vertices.size());
      for (std::size_t v = 0; v < line.vertices.size(); ++v) {
        const OutputPosition& p = piece_.Position(l, v, size);
        if (!Point(p.x, p.y,
                   "line " + std::to_string(l + 1) + ", vertex " +
                       std::to_string(v + 1) + " in size '" +
                       size_names_[size] + "'",
                   &vertices[v])) {
          return false;
        }
      }
      block.entities.push_back(
          MakePolyline(LayerName(layer), vertices, line.closed));
      UseLayer(layer);
      if (const std::optional<int> copy =
              QualityCopyLayer(options_.flavour, layer)) {
        block.entities.push_back(
            MakePolyline(LayerName(*copy), vertices, line.closed));
        UseLayer(*copy);
      }
      // Blocks of single sizes hold lines and texts only; the grade points and the count in
      // `out_->rules` come from the one graded block.
      if (!graded) continue;
      WarnSharedPositions(l, size);
      for (std::size_t v = 0; v < line.vertices.size(); ++v) {
        const int rule = rules_[l][v];
        if (rule < 0) continue;
        const int point_layer = GradePointLayer(line.vertices[v].corner);
        const int text_layer =
            GradeTextLayer(options_.flavour, point_layer, layer);
        DxfEntity point = MakePoint(LayerName(point_layer), vertices[v]);
        DxfEntity text = MakeText(LayerName(text_layer), vertices[v],
                                  text_height_, GradePointText(rule));
        if (placement.before_point) {
          block.entities.push_back(std::move(text));
          block.entities.push_back(std::move(point));
        } else {
          block.entities.push_back(std::move(point));
          block.entities.push_back(std::move(text));
        }
        UseLayer(point_layer);
        ++out_->rules;
      }
    }
    if (!Text(&block.entities, 0,
              PieceTextLine(PieceText::kPieceName, piece_name_)) ||
        !Text(&block.entities, 1,
              PieceTextLine(PieceText::kSize, size_names_[size])) ||
        !Text(&block.entities, 2,
              PieceTextLine(PieceText::kQuantity, kQuantity))) {
      return false;
    }
    UseLayer(kBoundaryLayer);
    // The INSERT goes to the loose entities and the block to the block list. WriteDxf writes the
    // blocks before the entities, so the name is known by the time the INSERT is checked.
    out_->dxf.entities.push_back(MakeInsert(LayerName(kBoundaryLayer), name,
                                            PlanePoint(Decimal(), Decimal())));
    out_->dxf.blocks.push_back(std::move(block));
    return true;
  }

  // These texts stand outside the blocks, directly in ENTITIES. Without a RUL table the grade rule
  // table text gets an empty value, as there is no table to name.
  bool AddStyleTexts(bool rul) {
    std::vector<std::pair<PieceText, std::string>> texts = {
        {PieceText::kStyleName, style_name_},
        {PieceText::kSampleSize, size_names_[sample_]},
        {PieceText::kUnits, std::string(LengthSystemName(unit_.system()))},
        {PieceText::kGradeRuleTable, rul ? table_name_ : std::string()},
        {PieceText::kNumberOfSizes, std::to_string(sizes_)},
        {PieceText::kAuthor, options_.author},
        {PieceText::kProduct, options_.product},
        {PieceText::kVersion, options_.version},
    };
    if (options_.created) {
      texts.emplace_back(PieceText::kCreationDate, options_.created->date);
      texts.emplace_back(PieceText::kCreationTime, options_.created->time);
    }
    int line = 4;
    for (const auto& [key, value] : texts) {
      if (!Text(&out_->dxf.entities, line++, PieceTextLine(key, value))) {
        return false;
      }
    }
    return true;
  }

  bool BuildRul() {
    RulTable table;
    table.version_line = std::string(RulVersionLine(options_.flavour));
    table.author = options_.author;
    table.product = options_.product;
    table.version = options_.version;
    if (options_.created) {
      table.creation_date = options_.created->date;
      table.creation_time = options_.created->time;
    }
    table.units = unit_.system();
    table.grade_rule_table = table_name_;
    table.sizes = size_names_;
    table.sample_size = size_names_[sample_];
    for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
      for (std::size_t v = 0; v < rules_[l].size(); ++v) {
        if (rules_[l][v] < 0) continue;
        RulRule rule;
        rule.number = rules_[l][v];
        // Deltas are taken from the sample size, whose own delta is therefore 0: x at 90, 100 and
        // 115 with the middle one as sample gives -10, 0 and 15. The subtraction is done in 64
        // bits, since two 32-bit positions can lie further apart than 32 bits hold.
        const OutputPosition& sample = piece_.Position(l, v, sample_);
        for (std::size_t s = 0; s < sizes_; ++s) {
          const OutputPosition& p = piece_.Position(l, v, s);
          RulPair pair;
          const std::string what = "rule " + std::to_string(rule.number) +
                                   "'s delta in size '" + size_names_[s] + "'";
          if (!Length(std::int64_t{p.x} - sample.x, what + ": dx", &pair.dx) ||
              !Length(std::int64_t{p.y} - sample.y, what + ": dy", &pair.dy)) {
            return false;
          }
          rule.deltas.push_back(pair);
        }
        table.rules.push_back(std::move(rule));
      }
    }
    // The rules are gathered line by line, and with grade_all new high numbers can stand between
    // the old ones; the table lists them by number.
    std::sort(
        table.rules.begin(), table.rules.end(),
        [](const RulRule& a, const RulRule& b) { return a.number < b.number; });
    out_->rul = std::move(table);
    return true;
  }

  const GradedPiece& piece_;
  const FileUnit& unit_;
  const ExportOptions& options_;
  PieceDocuments* out_;
  ExportError* error_;
  const std::size_t sizes_;

  std::string piece_name_;
  std::string style_name_;
  std::string table_name_;
  std::vector<std::string> size_names_;
  std::size_t sample_ = 0;
  std::size_t boundary_ = 0;
  std::vector<int> line_layers_;
  std::vector<std::vector<int>> rules_;  // Per line and vertex; -1: none.
  std::vector<int> layers_used_;
  Decimal text_height_;
  std::int64_t text_x_ = 0;
  std::int64_t text_top_ = 0;
  std::int64_t text_step_ = 0;
};

}  // namespace

bool MapPiece(const GradedPiece& piece, const FileUnit& unit,
              const ExportOptions& options, PieceDocuments* documents,
              ExportError* error) {
  return Mapper(piece, unit, options, documents, error).Run();
}

bool WritePieceDocuments(const PieceDocuments& documents, LengthSystem system,
                         RulPairLayout layout, ExportFiles* files,
                         std::string* error) {
  // Both texts are built in a local, and `files` is assigned only at the end, so a refusal by
  // either writer leaves the caller's files as they were.
  ExportFiles written;
  InterchangeError why;
  if (!WriteDxf(documents.dxf, MinimumDecimals(system), &written.dxf, &why)) {
    *error = "the DXF writer refused " + why.ToString();
    return false;
  }
  if (documents.rul) {
    RulWriteOptions options;
    options.layout = layout;
    written.rul.emplace();
    if (!WriteRul(*documents.rul, options, &*written.rul, &why)) {
      *error = "the RUL writer refused " + why.ToString();
      return false;
    }
  }
  *files = std::move(written);
  return true;
}

}  // namespace tolvan::interchange
