/*
 * Turns a graded piece into a DXF drawing and a RUL table of grade rules, and can first obtain
 * that piece from a grade file. PieceMapper::Plan makes the choices (names, sample size, boundary,
 * layers, rule numbers, text places), and EmitDxf and EmitRul then walk the piece and call an
 * output object. DocumentOut answers those calls by checking numbers and building documents,
 * StreamOut by formatting straight into a sink. Plan must succeed before anything is emitted,
 * because the emitters read what it stored. Coordinates stay whole counts of file units until an
 * output object turns them into lengths.
 */
#include "pieces/piece_export.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "format/layout.h"
#include "interchange/dxf_writer.h"
#include "interchange/length_text.h"
#include "interchange/text.h"
#include "model/points.h"
#include "model/result.h"
#include "model/run_state.h"
#include "output/sink.h"
#include "pieces/piece_mapping.h"

namespace tolvan::interchange {
namespace {

// Accepts a null field and returns an empty string for it, so callers need no test of their own.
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

// Starts from an empty piece and fills it as it goes, so after a failure the piece may hold the
// lines done so far; the return value decides whether it can be used.
bool DescribePiece(const QRVGradeFile& doc, const OutputPlan& plan,
                   GradedPiece* piece, std::string* error) {
  *piece = GradedPiece();
  if (doc.size_count < 1) {
    *error = "the piece has no size";
    return false;
  }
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
    if (count == 0) continue;  // No record describes it.
    GradedLine graded;
    graded.type = line.line_type;
    graded.closed = line.closure == kClosureClosed;
    // Sized for all points and sizes before the loop, because plan.Position writes through the
    // address of an entry. Point i in size s goes to i * sizes + s: with 4 sizes, point 2 in size
    // 1 goes to entry 9.
    graded.positions.resize(count * sizes);
    for (std::size_t i = 0; i < count; ++i) {
      const QRVPoint& point = *line.points[i];
      // The growth list must hold more entries than there are sizes, so a point with exactly
      // size_count entries is refused. The cast depends on the IsGraded test to its left.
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
      // A square stored as five points, the fifth equal to the first, passes here and becomes a
      // closed line of four vertices. If the two points differ in just one size, the line stays
      // open with all five, since dropping the last would lose that size's shape.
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
  // The plan's count is wider than an int, so it is capped at the largest int before the cast.
  piece->rule_count = static_cast<int>(std::min<std::int64_t>(
      plan.RuleCount(), std::numeric_limits<int>::max()));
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
  void Normalised(const QRVGradeFile& doc,
                  const NormaliseOutcome& outcome) override {
    // When the passes changed the document, `doc` already holds the converted state and is
    // described directly. Otherwise the copy from Loaded is used, so that call must come first.
    // The copy is freed once the piece has been built, since the piece holds its own data.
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
  // Must stay above loaded_: members are destroyed in reverse order, and the copied document was
  // given a pointer to this state.
  RunState run_;  // The copy's run: never used for a report.
  std::unique_ptr<QRVGradeFile> loaded_;
  GradedPiece piece_;
  std::string error_;
  bool described_ = false;
  bool changed_ = false;
};

}  // namespace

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
  // The collector's result is taken only for a run that loaded and ended in one of these two
  // results; for other runs the caller gets the defaults and the outcome in `run`.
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
  // The shoelace formula, with the modulo joining the last vertex to the first. For (0,0), (4,0),
  // (4,3), (0,3) the terms are 0, 12, 12 and 0, so the result is 24, twice the area of 12. One
  // term of 32-bit coordinates can already reach about 2^63, so a 64-bit sum could overflow. The
  // sign depends only on the direction of drawing and is dropped.
  const std::size_t n = line.vertices.size();
  Int128 sum = 0;
  for (std::size_t v = 0; v < n; ++v) {
    const GradedVertex& a = line.vertices[v];
    const GradedVertex& b = line.vertices[(v + 1) % n];
    sum += Int128{a.x} * b.y - Int128{b.x} * a.y;
  }
  return sum < 0 ? -sum : sum;
}

}  // namespace

// The mapping of one piece: every choice made and every number checked by
// Plan, then the DXF and the RUL emitted, entity by entity and rule by rule,
// into an output that either builds the documents (MapPiece) or writes the
// bytes as they come (PieceExporter).
class PieceMapper {
 public:
  // The piece, the unit and the options are kept by reference, so they must outlive the mapper.
  PieceMapper(const GradedPiece& piece, const FileUnit& unit,
              const ExportOptions& options)
      : piece_(piece),
        unit_(unit),
        options_(options),
        sizes_(piece.size_count()),
        lengths_(unit, MinimumDecimals(unit.system())) {}

  // Everything but the entities and rules: the names, the sample size, the
  // boundary, the layers, the rule numbers, the texts' places, the
  // warnings. False with the reason in `error`.
  bool Plan(ExportError* error) {
    // The pointer stays in use after Plan returns: CheckLength reports through it while
    // DocumentOut emits, so the caller's error object must live that long.
    error_ = error;
    if (sizes_ == 0 || sizes_ > kMaxRulSizes) {
      return Fail(false, "the piece has " + std::to_string(sizes_) +
                             " sizes; an export holds 1 to " +
                             std::to_string(kMaxRulSizes));
    }
    // The order of the steps matters. Size names must exist before the sample size is matched
    // against them, the boundary must be known before layers are given out, and the text places
    // need the boundary, the sample size and all the names. The steps append to lists, so Plan is
    // meant to run once per mapper.
    MapTexts();
    SizeNames names = ExportSizeNames(piece_.size_names);
    size_names_ = std::move(names.names);
    for (std::string& warning : names.warnings) Warn(std::move(warning));
    if (!ChooseSampleSize() || !ChooseBoundary() || !ChooseLayers()) {
      return false;
    }
    NumberRules();
    if (!PlaceTexts()) return false;
    // kNest leaves out the RUL and the piece block, kRul leaves out the size blocks, and any other
    // grading gets both.
    rul_ = options_.grading != Grading::kNest;
    nest_ = options_.grading != Grading::kRul;
    piece_block_ = PieceBlockName(piece_name_);
    // Grade points are drawn in the piece block alone, in the sample size, so that is the one size
    // in which shared positions are looked for.
    if (rul_) {
      for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
        WarnSharedPositions(l, sample_);
      }
    }
    ListLayers();
    sample_size_ = size_names_[sample_];
    return true;
  }

  // The DXF, into `out`: HEADER (with its variables and the layer table for
  // generic CAD), the piece block, the size blocks, an INSERT of each, the
  // style texts. False at the first value `out` refuses.
  template <typename Out>
  bool EmitDxf(Out& out) {
    // Without the option both lists are empty; StreamOut then writes a HEADER section without
    // variables and no layer table.
    if (options_.dxf_header) {
      out.Begin(GenericCadHeader(unit_.system()), layers_);
    } else {
      out.Begin({}, {});
    }
    // The names are collected while the blocks are written, because the INSERTs belong to the
    // ENTITIES section, which follows all blocks.
    std::vector<std::string> blocks;
    if (rul_) {
      if (!EmitBlock(out, piece_block_, sample_, true)) return false;
      blocks.push_back(piece_block_);
    }
    // One block per size, with the lines and piece texts but no grade points. The name comes from
    // the piece block's name and the size's exported name.
    if (nest_) {
      for (std::size_t s = 0; s < sizes_; ++s) {
        blocks.push_back(SizeBlockName(piece_block_, size_names_[s]));
        if (!EmitBlock(out, blocks.back(), s, false)) return false;
      }
    }
    out.BeginEntities();
    for (const std::string& block : blocks) out.Insert(block);
    return EmitStyleTexts(out) && out.Finish();
  }

  // The RUL, into `out`: its header, then a rule for every grade point, in
  // line and vertex order, or in rule order when `sorted`.
  template <typename Out>
  bool EmitRul(Out& out, bool sorted) {
    // The header repeats the choices of Plan, so the sample size and unit named in the RUL agree
    // with the drawing's.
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
    out.BeginRul(std::move(table));
    struct Graded {
      int rule;
      std::size_t line;
      std::size_t vertex;
    };
    // The graded vertices are gathered first so that they can be sorted without touching rules_.
    // Vertices with rule -1 have no place in the table.
    std::vector<Graded> order;
    for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
      for (std::size_t v = 0; v < rules_[l].size(); ++v) {
        if (rules_[l][v] >= 0) order.push_back({rules_[l][v], l, v});
      }
    }
    if (sorted) {
      // A stable sort keeps vertices with the same rule number in line and vertex order, so the
      // output is the same from run to run.
      std::stable_sort(
          order.begin(), order.end(),
          [](const Graded& a, const Graded& b) { return a.rule < b.rule; });
    }
    for (const Graded& graded : order) {
      if (!out.Rule(graded.rule, graded.line, graded.vertex)) return false;
    }
    return out.FinishRul();
  }

  // True when every number the files hold surely has at most
  // kMaxExactDigits digits: every position and delta within the bound.
  bool NumbersSurelyFit() const {
    // A quick test on magnitudes that spares checking each number. The largest coordinate is
    // doubled because a delta can span from -largest to +largest: 1000 and -1000 are 2000 apart. A
    // result of false does not mean that a number is too long, only that they must be checked one
    // by one. The values are widened before std::abs, since the smallest 32-bit integer has no
    // positive counterpart in 32 bits.
    const std::int64_t safe = lengths_.SafeMagnitude(kMaxExactDigits);
    std::int64_t largest = 0;
    for (const GradedLine& line : piece_.lines) {
      for (const OutputPosition& p : line.positions) {
        largest = std::max({largest, std::abs(std::int64_t{p.x}),
                            std::abs(std::int64_t{p.y})});
      }
    }
    // Taken kTextLines steps below the top, which is lower than any text line written, so both
    // ends of the column are covered.
    const std::int64_t text_low = text_top_ - kTextLines * text_step_;
    const std::int64_t texts =
        std::max({std::abs(text_x_), std::abs(text_top_), std::abs(text_low)});
    // A delta is a difference of two positions.
    return 2 * largest <= safe && texts <= safe;
  }

  // A count of file units as a length in the DXF and RUL must have few
  // enough digits that a reader holds it exactly. `what` makes the name of
  // the value, only when it is refused.
  template <typename What>
  bool CheckLength(std::int64_t count, const What& what) {
    if (lengths_.SignificantDigits(count) <= kMaxExactDigits) return true;
    return Fail(false, what() + " is " + unit_.ToLength(count).ToString() +
                           " " + UnitWord() + ", which has more than " +
                           std::to_string(kMaxExactDigits) +
                           " significant digits: DXF and RUL readers would "
                           "not read it back exactly (a unit of fewer "
                           "digits helps)");
  }

  const GradedPiece& piece_;
  const FileUnit& unit_;
  const ExportOptions& options_;
  const std::size_t sizes_;
  const LengthText lengths_;  // The DXF's and the RUL's: the same decimals.
  ExportError* error_ = nullptr;
  std::vector<std::string> warnings_;
  // The sample size's name as exported, set as the last step of a successful Plan.
  std::string sample_size_;
  std::size_t grade_points_ = 0;  // In the piece block.
  bool rul_ = false;
  bool nest_ = false;

  std::string piece_name_;
  std::string style_name_;
  std::string table_name_;
  std::string piece_block_;
  std::vector<std::string> size_names_;
  // Index from 0 into the sizes, while messages and the #K form of the option count from 1.
  std::size_t sample_ = 0;
  std::size_t boundary_ = 0;
  std::vector<int> line_layers_;
  std::vector<std::vector<int>> rules_;  // Per line and vertex; -1: none.
  std::vector<std::string> layers_;      // The layers used, in order.
  Decimal text_height_;
  std::int64_t text_x_ = 0;
  std::int64_t text_top_ = 0;
  std::int64_t text_step_ = 0;

 private:
  // Returns false so that a check can fail with a single return statement. `option` marks a
  // failure that the user can cure by changing an option, as opposed to one that lies in the
  // piece.
  bool Fail(bool option, std::string message) {
    *error_ = {option, std::move(message)};
    return false;
  }
  void Warn(std::string warning) { warnings_.push_back(std::move(warning)); }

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
    // The name comes from the header text, else from the fallback name. The test for an empty
    // result is made after the mapping, so it covers a blank fallback as well as a text that maps
    // to nothing. The style and table names may stay empty.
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
    // Gives for example "S (#1), M (#2)", so that a message shows both forms in which a size can
    // be asked for. It needs size_names_ to be filled.
    std::string list;
    for (std::size_t s = 0; s < sizes_; ++s) {
      if (!list.empty()) list += ", ";
      list += size_names_[s] + " (#" + std::to_string(s + 1) + ")";
    }
    return list;
  }

  bool ChooseSampleSize() {
    const std::string_view wanted = TrimBlanks(options_.sample_size);
    // With no size asked for, the base size is the sample. There is no silent fallback to the
    // first size: a piece without a base size is refused, and the message lists the sizes to
    // choose from.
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
    // A leading # is read as a number and never as a name, so "#3" picks index 2. The value is
    // checked to be at least 1 before the cast to unsigned, which would turn a negative number
    // into a huge one. Comparing with the trimmed text refuses blanks after the #, as in "# 3".
    if (wanted.front() == '#') {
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
    for (const std::vector<std::string>* names : name_lists) {
      // The search stops at the first list that has a match. One match is taken; several are
      // refused at once, with their numbers, and the second list is not tried, so an ambiguous
      // name is never settled by chance.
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
    // Starting from -1 lets a line of zero area be chosen when there is nothing better. The strict
    // comparison keeps the first of equal lines: for areas 24, 30 and 30 the second line wins.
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
    // A type asked for by option is binding: if it has no suitable line, the export fails and does
    // not turn to the other types.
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
    // Blank type comes first whatever the sizes, so a small blank line beats a larger line of type
    // 'A'. The other types count only when no blank line qualifies.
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
    // Applies the same test of closure and vertex count as ChooseBoundary, so the types listed are
    // those that the option would accept. A type found in the text already is not listed twice.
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
    // All the option's layers are checked before any is used, so a bad layer is reported even if
    // the piece has no line of that type.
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
      // The boundary skips the option's list, so it keeps its layer even when --layer names its
      // type. For the other lines the loop runs to the end without a break, which lets a later
      // entry for the same type replace an earlier one.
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

  // Vertices keep the file's numbers. With grade_all, ungraded ones are numbered after the file's
  // highest: if rule_count is 5, the first three ungraded vertices get 6, 7 and 8, so they cannot
  // clash with a number of the file. Otherwise they keep a negative rule, which the other methods
  // read as no grade point.
  void NumberRules() {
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

  std::string UnitWord() const {
    return unit_.system() == LengthSystem::kMetric ? "mm" : "in";
  }

  // Text height and places: a column inside the boundary's box in the
  // sample size, small enough that every line fits.
  bool PlaceTexts() {
    // The box is measured in the sample size, the size of the piece block. The extreme starting
    // values are sure to be replaced, since a boundary has at least three vertices. In 64 bits the
    // width of two far apart 32-bit coordinates cannot overflow.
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
    // Length in characters of the longest text line, with its key. All size names are measured and
    // not just the sample's, because every size block writes its own name at the same height.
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
    // The default height is the upper limit, then the box may shrink it. Sixteen lines spaced two
    // heights apart must fit in 80% of the height, and the longest line in 80% of the width, a
    // character being taken as wide as it is high. For a box 6000 wide and 20000 high with 24
    // characters, the limits are 4800 / 24 = 200 and 16000 / 32 = 500, so 200 is used if the
    // default is larger. A flat box would give 0, which is raised to 1.
    std::int64_t text = 1;
    if (const std::optional<RoundedCount> fitting =
            unit_.ToCount(DefaultTextHeight(unit_.system()), unit_.system())) {
      text = std::max<std::int64_t>(fitting->value, 1);
    }
    text = std::min(text, height * 8 / 10 / (2 * kTextLines));
    text = std::min(text, width * 8 / 10 / static_cast<std::int64_t>(longest));
    text = std::max<std::int64_t>(text, 1);
    // The column is centred on the box, where most pieces have room.
    text_step_ = 2 * text;
    // Half the longest line goes to the left of the centre: with width 6000, height 200 and 24
    // characters, 3000 - 2400 = 600 from the left edge. The maximum keeps the column from starting
    // outside the box when even the smallest text is too wide.
    text_x_ =
        std::max(min_x, min_x + width / 2 -
                            text * static_cast<std::int64_t>(longest) / 2);
    text_top_ = min_y + height / 2 + text_step_ * kTextLines / 2 - text;
    // The height is checked here because neither NumbersSurelyFit nor the output objects look at
    // it.
    if (!CheckLength(text, [] { return std::string("the text height"); })) {
      return false;
    }
    text_height_ = unit_.ToLength(text);
    return true;
  }

  // The layers a file of this grading uses: every line's and its copy's,
  // the grade points' when there is a piece block, the texts'.
  void ListLayers() {
    // The boundary layer is in from the start, since blocks, inserts and piece texts use it too.
    std::vector<int> used = {kBoundaryLayer};
    for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
      used.push_back(line_layers_[l]);
      if (const std::optional<int> copy =
              QualityCopyLayer(options_.flavour, line_layers_[l])) {
        used.push_back(*copy);
      }
      // The test of rul_ sits in the loop condition, so without a piece block the vertices are
      // skipped altogether. Counting grade_points_ is a side effect, which is a further reason to
      // call this once.
      for (std::size_t v = 0; v < rules_[l].size() && rul_; ++v) {
        if (rules_[l][v] < 0) continue;
        used.push_back(GradePointLayer(piece_.lines[l].vertices[v].corner));
        ++grade_points_;
      }
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (const int layer : used) layers_.push_back(LayerName(layer));
  }

  // A receiver finds a grade point's vertex by its position: says so when a
  // grade point of line `l` sits on another vertex of the line in `size`.
  void WarnSharedPositions(std::size_t l, std::size_t size) {
    const GradedLine& line = piece_.lines[l];
    std::unordered_map<std::int64_t, std::size_t> first_at;
    // Packs both coordinates into one key, x in the upper 32 bits and y in the lower. The casts to
    // unsigned stop the sign of a negative y from spreading into x: (1, -1) becomes
    // 0x00000001FFFFFFFF.
    const auto key = [](const OutputPosition& p) {
      return static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32) |
          static_cast<std::uint32_t>(p.y));
    };
    std::vector<std::size_t> shared;  // Vertices whose position repeats.
    // The first vertex at a position is stored in the map; later ones at the same place fail to
    // insert and go into `shared`.
    for (std::size_t v = 0; v < line.vertices.size(); ++v) {
      const auto [at, fresh] =
          first_at.emplace(key(piece_.Position(l, v, size)), v);
      if (!fresh) shared.push_back(v);
    }
    std::size_t count = 0;
    std::string first;
    for (const std::size_t v : shared) {
      const std::size_t other = first_at[key(piece_.Position(l, v, size))];
      // Looks at the repeated vertex, then at the first one there, and stops at the first that has
      // a rule, so a pair counts once. If vertices 2 and 5 coincide and only vertex 2 has a rule,
      // number 7, the text reads "# 7 at vertex 2 shares vertex 5's position". Pairs without a
      // rule are passed over, since no grade point is involved.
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
  template <typename Out>
  bool EmitBlock(Out& out, const std::string& name, std::size_t size,
                 bool graded) {
    out.BeginBlock(name);
    const GradeTextPlacement placement = GradeTextPlacementOf(options_.flavour);
    for (std::size_t l = 0; l < piece_.lines.size(); ++l) {
      const GradedLine& line = piece_.lines[l];
      const int layer = line_layers_[l];
      // Line loads the positions that the next calls refer to by vertex index, so it must come
      // before the polylines, grade points and grade texts of this line.
      if (!out.Line(l, size)) return false;
      out.Polyline(LayerName(layer), line.closed);
      // The copy repeats the same loaded vertices on a second layer; whether there is one depends
      // on the flavour and the line's own layer.
      if (const std::optional<int> copy =
              QualityCopyLayer(options_.flavour, layer)) {
        out.Polyline(LayerName(*copy), line.closed);
      }
      if (!graded) continue;
      for (std::size_t v = 0; v < line.vertices.size(); ++v) {
        const int rule = rules_[l][v];
        if (rule < 0) continue;
        const int point_layer = GradePointLayer(line.vertices[v].corner);
        const int text_layer =
            GradeTextLayer(options_.flavour, point_layer, layer);
        // The flavour decides whether a grade text is written before or after its point. Both
        // calls use the same vertex, so just the order of the entities changes.
        if (placement.before_point) {
          out.GradeText(LayerName(text_layer), v, GradePointText(rule));
          out.GradePoint(LayerName(point_layer), v);
        } else {
          out.GradePoint(LayerName(point_layer), v);
          out.GradeText(LayerName(text_layer), v, GradePointText(rule));
        }
      }
    }
    if (!out.Text(0, PieceTextLine(PieceText::kPieceName, piece_name_)) ||
        !out.Text(1, PieceTextLine(PieceText::kSize, size_names_[size])) ||
        !out.Text(2, PieceTextLine(PieceText::kQuantity, kQuantity))) {
      return false;
    }
    out.EndBlock();
    return true;
  }

  template <typename Out>
  bool EmitStyleTexts(Out& out) {
    // Without a RUL the table's name is left blank, so the drawing does not refer to a table that
    // is not written.
    std::vector<std::pair<PieceText, std::string>> texts = {
        {PieceText::kStyleName, style_name_},
        {PieceText::kSampleSize, size_names_[sample_]},
        {PieceText::kUnits, std::string(LengthSystemName(unit_.system()))},
        {PieceText::kGradeRuleTable, rul_ ? table_name_ : std::string()},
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
      if (!out.Text(line++, PieceTextLine(key, value))) return false;
    }
    return true;
  }

 public:
  // Where the column's text line `line` begins.
  std::int64_t TextX() const { return text_x_; }
  std::int64_t TextY(int line) const { return text_top_ - line * text_step_; }
};

namespace {

// The mapping as documents, every number checked as it is converted; with
// `keep` false only the checks, in the order of the files.
class DocumentOut {
 public:
  // `documents` may be null when `keep` is false; each use of it is guarded by keep_, and a new
  // method must keep to that.
  DocumentOut(PieceMapper& mapper, PieceDocuments* documents, bool keep)
      : mapper_(mapper), documents_(documents), keep_(keep) {}

  void Begin(std::vector<DxfHeaderVariable> header,
             std::vector<std::string> layers) {
    if (!keep_) return;
    documents_->dxf.header = std::move(header);
    documents_->dxf.layers = std::move(layers);
  }
  void BeginBlock(const std::string& name) {
    // Entities are added through entities_, which points into the block_ member until
    // BeginEntities redirects it. The block joins the document in EndBlock, when it is complete.
    block_ = DxfBlock();
    block_.name = name;
    block_.layer = LayerName(kBoundaryLayer);
    entities_ = &block_.entities;
  }
  bool Line(std::size_t l, std::size_t size) {
    vertices_.clear();
    const GradedLine& line = mapper_.piece_.lines[l];
    for (std::size_t v = 0; v < line.vertices.size(); ++v) {
      const OutputPosition& p = mapper_.piece_.Position(l, v, size);
      // Builds the name of a value lazily: the text is put together only if CheckLength refuses
      // the number. `axis` is captured by value because the inner function is used after the outer
      // one has returned and its parameter is gone.
      const auto what = [&](const char* axis) {
        return [&, axis] {
          return "line " + std::to_string(l + 1) + ", vertex " +
                 std::to_string(v + 1) + " in size '" +
                 mapper_.size_names_[size] + "': " + axis;
        };
      };
      if (!Point(p.x, p.y, what("x"), what("y"))) return false;
    }
    return true;
  }
  void Polyline(const std::string& layer, bool closed) {
    Add(MakePolyline(layer, vertices_, closed));
  }
  void GradePoint(const std::string& layer, std::size_t v) {
    // Without keep_ nothing is stored in vertices_, so the index must not be used. There is
    // nothing left to check either, as Line has checked the same position.
    if (keep_) Add(MakePoint(layer, vertices_[v]));
  }
  void GradeText(const std::string& layer, std::size_t v, std::string text) {
    if (keep_) Add(MakeText(layer, vertices_[v], mapper_.text_height_, text));
  }
  bool Text(int line, std::string text) {
    const auto what = [](const char* axis) {
      return [axis] { return std::string("a text's place: ") + axis; };
    };
    vertices_.clear();
    if (!Point(mapper_.TextX(), mapper_.TextY(line), what("x"), what("y"))) {
      return false;
    }
    if (keep_) {
      // The list was cleared above, so its last entry is the text's own place.
      Add(MakeText(LayerName(kBoundaryLayer), vertices_.back(),
                   mapper_.text_height_, std::move(text)));
    }
    return true;
  }
  void EndBlock() {
    if (keep_) documents_->dxf.blocks.push_back(std::move(block_));
    block_ = DxfBlock();
  }
  void BeginEntities() {
    // Null in a run that only checks, which is harmless because Add tests keep_ before it uses the
    // pointer.
    entities_ = keep_ ? &documents_->dxf.entities : nullptr;
  }
  void Insert(const std::string& block) {
    Add(MakeInsert(LayerName(kBoundaryLayer), block,
                   PlanePoint(Decimal(), Decimal())));
  }
  bool Finish() { return true; }

  void BeginRul(RulTable header) {
    if (keep_) table_ = std::move(header);
  }
  // Deltas are taken from the same vertex in the sample size, so the sample size's own delta is 0,
  // 0. If x is 100 in the sample and 130 in a larger size, dx is 30. The subtraction is done in 64
  // bits, as two 32-bit coordinates can differ by more than 32 bits hold.
  bool Rule(int number, std::size_t l, std::size_t v) {
    RulRule rule;
    rule.number = number;
    const OutputPosition& sample =
        mapper_.piece_.Position(l, v, mapper_.sample_);
    for (std::size_t s = 0; s < mapper_.sizes_; ++s) {
      const OutputPosition& p = mapper_.piece_.Position(l, v, s);
      const auto what = [&](const char* axis) {
        return [&, axis] {
          return "rule " + std::to_string(number) + "'s delta in size '" +
                 mapper_.size_names_[s] + "': " + axis;
        };
      };
      const std::int64_t dx = std::int64_t{p.x} - sample.x;
      const std::int64_t dy = std::int64_t{p.y} - sample.y;
      if (!mapper_.CheckLength(dx, what("dx")) ||
          !mapper_.CheckLength(dy, what("dy"))) {
        return false;
      }
      if (keep_) {
        rule.deltas.push_back(
            {mapper_.unit_.ToLength(dx), mapper_.unit_.ToLength(dy)});
      }
    }
    if (keep_) table_.rules.push_back(std::move(rule));
    return true;
  }
  bool FinishRul() {
    if (!keep_) return true;
    // MapPiece emits the rules in line and vertex order, so that a refusal names the first bad one
    // in that order; the table is put into number order here.
    std::sort(
        table_.rules.begin(), table_.rules.end(),
        [](const RulRule& a, const RulRule& b) { return a.number < b.number; });
    documents_->rul = std::move(table_);
    return true;
  }

 private:
  template <typename WhatX, typename WhatY>
  bool Point(std::int64_t x, std::int64_t y, const WhatX& what_x,
             const WhatY& what_y) {
    // Both coordinates are checked before either is converted, so vertices_ never receives half a
    // point.
    if (!mapper_.CheckLength(x, what_x) || !mapper_.CheckLength(y, what_y)) {
      return false;
    }
    if (keep_) {
      vertices_.push_back(
          PlanePoint(mapper_.unit_.ToLength(x), mapper_.unit_.ToLength(y)));
    }
    return true;
  }
  void Add(DxfEntity entity) {
    if (keep_) entities_->push_back(std::move(entity));
  }

  PieceMapper& mapper_;
  PieceDocuments* documents_;
  bool keep_;
  DxfBlock block_;
  std::vector<DxfEntity>* entities_ = nullptr;
  std::vector<DxfPoint> vertices_;
  RulTable table_;
};

// The mapping written as it comes: every number formatted straight from its
// count by the mapper's LengthText, the bytes handed to a sink in blocks.
class StreamOut {
 public:
  // The mapper is kept by reference and must outlive this object. No digits are counted here:
  // PieceExporter::Plan has settled beforehand that the numbers fit. Each caller gives one real
  // sink and uses that half alone.
  StreamOut(const PieceMapper& mapper, BlockSink dxf, BlockSink rul)
      : mapper_(mapper),
        dxf_(MinimumDecimals(mapper.unit_.system()), std::move(dxf)),
        rul_(RulWriteOptions{mapper.options_.rul_layout, -1}, std::move(rul)) {}

  void Begin(const std::vector<DxfHeaderVariable>& header,
             const std::vector<std::string>& layers) {
    dxf_.BeginSection("HEADER");
    for (const DxfHeaderVariable& variable : header) {
      dxf_.HeaderVariable(variable);
    }
    dxf_.EndSection();
    // An empty layer list leaves out the TABLES section entirely. BLOCKS is left open for the
    // blocks that follow, and BeginEntities closes it.
    if (!layers.empty()) {
      dxf_.BeginSection("TABLES");
      dxf_.LayerTable(layers);
      dxf_.EndSection();
    }
    dxf_.BeginSection("BLOCKS");
  }
  void BeginBlock(const std::string& name) {
    dxf_.BeginBlock(name, LayerName(kBoundaryLayer),
                    PlanePoint(Decimal(), Decimal()));
  }
  bool Line(std::size_t l, std::size_t size) {
    // Each position is formatted once per line and then reused by the polyline, its layer copy,
    // the grade points and their texts.
    points_.clear();
    const std::size_t count = mapper_.piece_.lines[l].vertices.size();
    for (std::size_t v = 0; v < count; ++v) {
      const OutputPosition& p = mapper_.piece_.Position(l, v, size);
      points_.Add(mapper_.lengths_, p.x, p.y);
    }
    // Lets the mapper stop walking the piece as soon as the writer has failed.
    return dxf_.ok();
  }
  void Polyline(const std::string& layer, bool closed) {
    dxf_.Polyline(layer, points_, closed);
  }
  void GradePoint(const std::string& layer, std::size_t v) {
    dxf_.Point(layer, points_, v);
  }
  void GradeText(const std::string& layer, std::size_t v,
                 const std::string& text) {
    dxf_.Text(layer, points_, v, mapper_.text_height_, text);
  }
  bool Text(int line, const std::string& text) {
    // Kept apart from points_, so writing a text does not disturb the line that is loaded.
    text_place_.clear();
    text_place_.Add(mapper_.lengths_, mapper_.TextX(), mapper_.TextY(line));
    dxf_.Text(LayerName(kBoundaryLayer), text_place_, 0, mapper_.text_height_,
              text);
    return dxf_.ok();
  }
  void EndBlock() { dxf_.EndBlock(); }
  void BeginEntities() {
    dxf_.EndSection();
    dxf_.BeginSection("ENTITIES");
  }
  void Insert(const std::string& block) {
    dxf_.Entity(MakeInsert(LayerName(kBoundaryLayer), block,
                           PlanePoint(Decimal(), Decimal())));
  }
  bool Finish() {
    // Closes ENTITIES, the last section, before the writer is finished.
    dxf_.EndSection();
    InterchangeError why;
    if (!dxf_.Finish(nullptr, &why)) {
      error_ = "the DXF writer refused " + why.ToString();
      return false;
    }
    return true;
  }

  void BeginRul(const RulTable& header) { rul_.Begin(header); }
  bool Rule(int number, std::size_t l, std::size_t v) {
    // The same differences from the sample size as in DocumentOut's Rule, widened to 64 bits
    // before subtracting and formatted straight from the counts.
    deltas_.clear();
    const PieceMapper& m = mapper_;
    const OutputPosition& sample = m.piece_.Position(l, v, m.sample_);
    for (std::size_t s = 0; s < m.sizes_; ++s) {
      const OutputPosition& p = m.piece_.Position(l, v, s);
      deltas_.Add(m.lengths_, std::int64_t{p.x} - sample.x,
                  std::int64_t{p.y} - sample.y);
    }
    rul_.Rule(number, deltas_);
    // No failure is reported at this point; a refusal by the writer comes out in FinishRul.
    return true;
  }
  bool FinishRul() {
    InterchangeError why;
    if (!rul_.Finish(nullptr, &why)) {
      error_ = "the RUL writer refused " + why.ToString();
      return false;
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  const PieceMapper& mapper_;
  DxfWriter dxf_;
  RulWriter rul_;
  NumberPairs points_;
  NumberPairs text_place_;
  NumberPairs deltas_;
  std::string error_;
};

}  // namespace

bool MapPiece(const GradedPiece& piece, const FileUnit& unit,
              const ExportOptions& options, PieceDocuments* documents,
              ExportError* error) {
  *documents = PieceDocuments();
  PieceMapper mapper(piece, unit, options);
  if (!mapper.Plan(error)) return false;
  DocumentOut out(mapper, documents, true);
  // The RUL is emitted after the DXF and only if the grading has one. After a failure `documents`
  // may hold what was built so far, while the warnings and counts are filled in on success alone.
  if (!mapper.EmitDxf(out) || (mapper.rul_ && !mapper.EmitRul(out, false))) {
    return false;
  }
  documents->warnings = std::move(mapper.warnings_);
  documents->sample_size = mapper.sample_size_;
  documents->rules = mapper.grade_points_;
  return true;
}

// The mapper holds references to all three arguments, so they must stay alive as long as the
// exporter is used.
PieceExporter::PieceExporter(const GradedPiece& piece, const FileUnit& unit,
                             const ExportOptions& options)
    : mapper_(std::make_unique<PieceMapper>(piece, unit, options)) {}

// Defined here because destroying the unique_ptr needs the complete PieceMapper, which is known in
// this source file.
PieceExporter::~PieceExporter() = default;

bool PieceExporter::Plan(ExportError* error) {
  if (!mapper_->Plan(error)) return false;
  // Most of the work is skipped when the bound shows that the numbers fit. Otherwise both files
  // are walked with an output that checks and keeps nothing, and a refused number fills the
  // caller's error through the mapper.
  if (!mapper_->NumbersSurelyFit()) {
    // Some number may have too many digits: each is checked, in the order
    // of the files, so that the first one too long is named.
    DocumentOut checks(*mapper_, nullptr, false);
    if (!mapper_->EmitDxf(checks) ||
        (mapper_->rul_ && !mapper_->EmitRul(checks, false))) {
      return false;
    }
  }
  // Set only after the checks, so the write methods refuse to run on a plan that failed or was
  // never made.
  planned_ = true;
  return true;
}

// Filled by Plan; empty before it.
const std::vector<std::string>& PieceExporter::warnings() const {
  return mapper_->warnings_;
}
const std::string& PieceExporter::sample_size() const {
  return mapper_->sample_size_;
}
std::size_t PieceExporter::rules() const { return mapper_->grade_points_; }
bool PieceExporter::has_rul() const { return mapper_->rul_; }

bool PieceExporter::WriteDxf(BlockSink sink, std::string* error) {
  StreamOut out(*mapper_, std::move(sink), {});
  // planned_ is tested first, so nothing is emitted from an unplanned mapper. Bytes are passed on
  // as they are produced, so after a failure the sink may already have part of the file.
  if (!planned_ || !mapper_->EmitDxf(out)) {
    *error = planned_ ? out.error() : "the export is not planned";
    return false;
  }
  return true;
}

bool PieceExporter::WriteRul(BlockSink sink, std::string* error) {
  StreamOut out(*mapper_, {}, std::move(sink));
  // Rules are asked for in number order here, because a stream cannot be sorted afterwards as
  // DocumentOut sorts its table.
  if (!planned_ || !mapper_->rul_ || !mapper_->EmitRul(out, true)) {
    *error = !planned_        ? "the export is not planned"
             : !mapper_->rul_ ? "the grading has no RUL"
                              : out.error();
    return false;
  }
  return true;
}

bool WritePieceDocuments(const PieceDocuments& documents, LengthSystem system,
                         RulPairLayout layout, ExportFiles* files,
                         std::string* error) {
  // Both files are written into a local first, so `files` stays untouched if either writer
  // refuses.
  ExportFiles written;
  InterchangeError why;
  if (!WriteDxf(documents.dxf, MinimumDecimals(system), &written.dxf, &why)) {
    *error = "the DXF writer refused " + why.ToString();
    return false;
  }
  if (documents.rul) {
    RulWriteOptions options;
    options.layout = layout;
    // The optional must hold a string before the writer is given its address; without a RUL it
    // stays empty, which tells the caller that there is no such file.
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
