// A piece block and its RUL: the block holds the sample size; a vertex with
// a "# n" text is graded with RULE n's deltas. Size blocks beside it are
// checked against what the RUL makes of it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pieces/importer.h"

namespace tolvan::interchange::importing {

// Builds one piece from a piece block and the RUL. The names and flavour are recorded first, then
// the curves are sampled, and FromRul does the grading: it matches marks to vertices, places each
// vertex through RuledVertex and ends with CheckSizeBlocks. The RUL, its table and group.piece are
// dereferenced without a test, so the caller must have them set. On false the piece may already be
// partly filled and should not be used.
bool Importer::PieceFromRul(const DxfFile& file, const Group& group,
                            OutPiece* piece) {
  piece->source = "piece block " + QuoteForMessage(group.piece->block->name) +
                  " and " + input_.rul->name;
  // The RUL's version line decides the flavour; the piece block's own is asked for only when that
  // line is not recognised. An empty flavour is left out of the source text.
  const std::optional<RulFlavour> flavour =
      RulFlavourOf(input_.rul->table->version_line);
  piece->flavour = flavour ? (*flavour == RulFlavour::kAstm ? "ASTM" : "AAMA")
                           : FlavourName(*group.piece);
  if (!piece->flavour.empty()) piece->source += " (" + piece->flavour + ")";
  piece->kind = PieceSource::kRul;
  piece->rul = input_.rul->name;
  piece->blocks.push_back(group.piece->block->name);
  for (const PieceBlock* block : group.sizes) {
    piece->blocks.push_back(block->block->name);
  }
  if (!group.sizes.empty()) {
    piece->source += ", checked against " + std::to_string(group.sizes.size()) +
                     " size blocks";
  }
  if (!options_.sizes.empty()) {
    return Fail(ImportFailure::kUsage, file.source->name, 0,
                "--sizes names the sizes of one DXF per size; the sizes "
                "of a piece block come from its RUL");
  }
  NoteAlignDoesNotApply(file.source->name, group.piece->block->line.number,
                        group.name,
                        "its one geometry is graded by the RUL's rules");
  // The size blocks beside the piece block, if any, are sampled with it.
  std::vector<const PieceBlock*> sampled = {group.piece};
  std::vector<std::string> names = {"the piece block " +
                                    QuoteForMessage(group.piece->block->name)};
  // The two vectors grow in step, so names[i] describes sampled[i], with the piece block at index
  // 0. The file pointer is repeated to the same length because the blocks all come from one DXF:
  // two size blocks give three entries in each.
  for (const PieceBlock* block : group.sizes) {
    sampled.push_back(block);
    names.push_back("block " + QuoteForMessage(block->block->name));
  }
  // The blocks go through in one call, before grading: CheckSizeBlocks later compares them vertex
  // by vertex, index against index.
  if (!SampleCurves(std::vector<const DxfFile*>(sampled.size(), &file), sampled,
                    names)) {
    return false;
  }
  return FromRul(file, *group.piece, group.sizes, piece);
}

// The DXF and the RUL must speak of the same sizes.
bool Importer::CheckRulAgrees(const DxfFile& file, const PieceBlock& block) {
  const RulTable& table = *input_.rul->table;
  const std::string& name = file.source->name;
  // A block that states no size passes here; only a stated size that differs from the RUL's sample
  // size is refused.
  if (block.sized && block.size != table.sample_size) {
    return Fail(ImportFailure::kBadInput, name, block.size_line,
                "the piece block is size " + QuoteForMessage(block.size) +
                    ", the RUL's sample size is " +
                    QuoteForMessage(table.sample_size));
  }
  if (file.sample_size.present() &&
      file.sample_size.value != table.sample_size) {
    return Fail(ImportFailure::kBadInput, name, file.sample_size.line,
                "Sample Size: " + QuoteForMessage(file.sample_size.value) +
                    ", the RUL's sample size is " +
                    QuoteForMessage(table.sample_size));
  }
  const std::size_t sizes = table.sizes.size();
  if (!CheckNumberOfSizes(
          file, sizes, "the RUL lists " + std::to_string(sizes) + " sizes")) {
    return false;
  }
  // A differing table name only warns, unlike the size checks above, which stop the import.
  if (file.grade_rule_table.present() &&
      file.grade_rule_table.value != table.grade_rule_table) {
    Warn({name, file.grade_rule_table.line,
          "Grade Rule Table: " + QuoteForMessage(file.grade_rule_table.value) +
              ", the RUL's is " + QuoteForMessage(table.grade_rule_table),
          "grade_rule_table_differs", "TEXT"});
  }
  return true;
}

bool Importer::FromRul(const DxfFile& file, const PieceBlock& block,
                       const std::vector<const PieceBlock*>& size_blocks,
                       OutPiece* piece) {
  const RulTable& table = *input_.rul->table;
  const std::string& name = file.source->name;
  piece->mirrored = block.mirrored;
  if (!CountSizes(table.sizes.size(), block.name, name) ||
      !CheckRulAgrees(file, block)) {
    return false;
  }
  // Both are indexed [line][vertex] like block.lines. A rule number of -1 means no rule; turns is
  // copied to the vertices unchanged.
  std::vector<std::vector<int>> rules;
  std::vector<std::vector<bool>> turns;
  if (!MatchMarks(file, block, &rules, &turns)) return false;

  // A size's position in this list is its index throughout: in a rule's deltas, in a graded
  // vertex's x and y, and as k in the loops below. Reordering one without the others would give
  // sizes each other's shapes.
  piece->sizes = table.sizes;
  piece->sample = *table.SampleIndex();  // The reader checked it.
  // Lengths are added in the files' system, or in millimetres when the DXF
  // and the RUL differ (inches convert to millimetres exactly).
  const LengthSystem system =
      file.unit.system == table.units ? table.units : LengthSystem::kMetric;
  // From here on lengths are in `system`: ToSystem brings in the DXF's vertices and SystemFactor
  // scales the RUL's deltas.
  if (file.unit.system != table.units) {
    Warn({input_.rul->name, 0,
          "the RUL is in " + std::string(LengthSystemName(table.units)) +
              ", the DXF in " +
              std::string(LengthSystemName(file.unit.system)) + " (" +
              file.unit.name + "): both converted to millimetres exactly",
          "systems_differ"});
  }
  // Counts graded vertices, not distinct rules, and 0 is a valid rule number: lines with rules
  // {-1, 3, 3} and {0, -1} give 3.
  std::size_t graded = 0;
  for (const std::vector<int>& line : rules) {
    graded += static_cast<std::size_t>(
        std::count_if(line.begin(), line.end(), [](int r) { return r >= 0; }));
  }
  if (!CountGraded(graded, name)) return false;
  for (std::size_t l = 0; l < block.lines.size(); ++l) {
    const BlockLine& source = block.lines[l];
    OutLine line;
    line.type = source.type;
    line.closed = source.closed;
    line.layer = source.layer;
    for (std::size_t v = 0; v < source.vertices.size(); ++v) {
      OutVertex out;
      out.turn = turns[l][v];
      if (!RuledVertex(file, block, source.vertices[v], rules[l][v], system,
                       &out)) {
        return false;
      }
      line.vertices.push_back(std::move(out));
    }
    // Lines and vertices are appended in the block's order with none skipped, so
    // piece->lines[l].vertices[v] matches block.lines[l].vertices[v]. CheckSizeBlocks relies on
    // this, and so on piece->lines being empty at the start.
    piece->lines.push_back(std::move(line));
  }
  return CheckSizeBlocks(file, block, size_blocks, system, *piece);
}

// A vertex at its sample position; when graded (by RULE `number`, -1 for
// none), at the sample position plus the rule's delta in every size.
bool Importer::RuledVertex(const DxfFile& file, const PieceBlock& block,
                           const Vertex& vertex, int number,
                           LengthSystem system, OutVertex* out) {
  const RulTable& table = *input_.rul->table;
  const std::string& rul_name = input_.rul->name;
  const std::string& name = file.source->name;
  out->line = vertex.line;
  Decimal x;
  Decimal y;
  std::int64_t cx = 0;
  std::int64_t cy = 0;
  // A graded vertex goes through this too: its cx and cy are not used later, but a sample position
  // that cannot be placed fails here. The unrounded x and y are what the deltas are added to.
  if (!ToSystem(vertex, file.unit, system, name, &x, &y) ||
      !Place(x, y, system, Where{&name, vertex.line}, &cx, &cy)) {
    return false;
  }
  if (number < 0) {
    // An ungraded vertex holds a single position that serves for all sizes, while a graded one
    // holds one per size. Test `graded` before indexing x or y by size.
    out->x = {cx};
    out->y = {cy};
    return true;
  }
  const auto found_rule = rules_by_number_.find(number);
  if (found_rule == rules_by_number_.end()) {
    // The mark's own line: the first text of that number.
    int text_line = vertex.line;
    for (const Mark& mark : block.marks) {
      if (mark.rule == number) {
        text_line = mark.line;
        break;
      }
    }
    return Fail(ImportFailure::kBadInput, name, text_line,
                "the grade point # " + std::to_string(number) +
                    " has no RULE: DELTA " + std::to_string(number) + " in " +
                    rul_name);
  }
  const RulRule& rule = *found_rule->second.rule;
  found_rule->second.used = true;
  // The sample size's own delta must be zero, or the graded piece would differ from the drawn one
  // in that size. With sizes 36, 38, 40 and sample 38, deltas[1] has to be (0, 0).
  const RulPair& zero = rule.deltas[*table.SampleIndex()];
  if (!zero.dx.is_zero() || !zero.dy.is_zero()) {
    return Fail(ImportFailure::kBadInput, rul_name, rule.line.number,
                "RULE: DELTA " + std::to_string(number) +
                    " moves the sample size " + table.sample_size + " by " +
                    PointText(zero.dx, zero.dy) +
                    ": deltas are counted from the sample size");
  }
  const std::size_t sizes = table.sizes.size();
  const Ratio factor = SystemFactor(table.units, system);
  out->graded = true;
  out->rule = number;
  out->x.resize(sizes);
  out->y.resize(sizes);
  // A sample position that is a whole count of units, in a system the RUL
  // shares, plus a delta that is one too, is their sum: found in 64 bits.
  std::int64_t sample_x = 0;
  std::int64_t sample_y = 0;
  // Does not depend on the size, so it is settled once per vertex. If either coordinate is not a
  // whole count, every size takes the exact decimal path.
  const bool counted = factor.numerator == 1 && factor.denominator == 1 &&
                       ExactCount(x, system, &sample_x) &&
                       ExactCount(y, system, &sample_y);
  for (std::size_t k = 0; k < sizes; ++k) {
    std::int64_t delta_x = 0;
    std::int64_t delta_y = 0;
    // A sample at 12000 with a delta of -250 gives 11750 here. The builtin returns true on
    // overflow and may already have written x[k] or y[k]; the path below then sets both again.
    if (counted && ExactCount(rule.deltas[k].dx, system, &delta_x) &&
        ExactCount(rule.deltas[k].dy, system, &delta_y) &&
        !__builtin_add_overflow(sample_x, delta_x, &out->x[k]) &&
        !__builtin_add_overflow(sample_y, delta_y, &out->y[k])) {
      continue;
    }
    // The sample position plus the delta, exactly, then rounded once.
    const std::optional<Decimal> dx = rule.deltas[k].dx.Times(factor);
    const std::optional<Decimal> dy = rule.deltas[k].dy.Times(factor);
    // A product that does not fit leaves its sum empty as well, so the one test below covers both
    // the scaling and the addition.
    const std::optional<Decimal> sx = dx ? x.Plus(*dx) : std::nullopt;
    const std::optional<Decimal> sy = dy ? y.Plus(*dy) : std::nullopt;
    if (!sx || !sy) {
      return Fail(ImportFailure::kRefused, rul_name, rule.line.number,
                  "RULE: DELTA " + std::to_string(number) + " in size " +
                      table.sizes[k] +
                      " added to its point gives more digits than a "
                      "number holds");
    }
    // Rounding must wait for the sum: to the nearest unit, 0.4 plus 0.4 gives 1, but rounding each
    // part first would give 0.
    if (!Place(*sx, *sy, system,
               Where{&name, vertex.line, &table.sizes[k], number}, &out->x[k],
               &out->y[k])) {
      return false;
    }
  }
  return true;
}

// The count of units that `length` (in `system`) is, when it is a whole
// count.
bool Importer::ExactCount(const Decimal& length, LengthSystem system,
                          std::int64_t* count) const {
  const std::optional<RoundedCount> rounded =
      options_.unit.ToCount(length, system);
  // False is not an error: RuledVertex then takes the decimal path. The count is left untouched.
  if (!rounded || !rounded->exact) return false;
  *count = rounded->value;
  return true;
}

// Size blocks beside the piece block: each must put every graded vertex
// where the RUL does, to the unit.
bool Importer::CheckSizeBlocks(
    const DxfFile& file, const PieceBlock& block,
    const std::vector<const PieceBlock*>& size_blocks, LengthSystem system,
    const OutPiece& piece) {
  const RulTable& table = *input_.rul->table;
  const std::string& name = file.source->name;
  for (const PieceBlock* other : size_blocks) {
    // A size that is not found yields k equal to the list's length, tested next. A block of the
    // sample size is allowed and is compared with the piece block's own positions.
    const auto k = static_cast<std::size_t>(
        std::find(table.sizes.begin(), table.sizes.end(), other->size) -
        table.sizes.begin());
    if (k == table.sizes.size()) {
      return Fail(ImportFailure::kBadInput, name, other->size_line,
                  "the size block " + QuoteForMessage(other->block->name) +
                      " is size " + QuoteForMessage(other->size) +
                      ", which the RUL's SIZE LIST does not hold");
    }
    // Must pass before the loops, which index the other block's lines and vertices by this block's
    // shape without a bounds check.
    if (!Corresponds(file, block, *other)) return false;
    for (std::size_t l = 0; l < block.lines.size(); ++l) {
      for (std::size_t v = 0; v < block.lines[l].vertices.size(); ++v) {
        const OutVertex& ruled = piece.lines[l].vertices[v];
        // Besides having no rule to check, an ungraded vertex has only one entry in x and y, so
        // ruled.x[k] would be out of range for any k above 0.
        if (!ruled.graded) continue;
        const Vertex& vertex = other->lines[l].vertices[v];
        Decimal x;
        Decimal y;
        std::int64_t cx = 0;
        std::int64_t cy = 0;
        if (!ToSystem(vertex, file.unit, system, name, &x, &y) ||
            !Place(x, y, system, Where{&name, vertex.line, &table.sizes[k]},
                   &cx, &cy, false)) {
          return false;
        }
        // Whole counts are compared with no tolerance: 11750 against 11751 fails, while positions
        // that differ by less and round to the same count pass.
        if (cx != ruled.x[k] || cy != ruled.y[k]) {
          return Fail(ImportFailure::kBadInput, name, vertex.line,
                      "the size block " + QuoteForMessage(other->block->name) +
                          " puts vertex " + std::to_string(v + 1) +
                          " of line " + std::to_string(l + 1) + " at " +
                          PointText(vertex.x, vertex.y) + " " + file.unit.name +
                          ", (" + std::to_string(cx) + ", " +
                          std::to_string(cy) + ") in units of " +
                          options_.unit.ToString() +
                          "; the piece block and the RUL put it at (" +
                          std::to_string(ruled.x[k]) + ", " +
                          std::to_string(ruled.y[k]) + ")");
        }
      }
    }
  }
  return true;
}

}  // namespace tolvan::interchange::importing
