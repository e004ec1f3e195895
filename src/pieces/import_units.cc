// Units: the unit a DXF states (its Units: text, its $INSUNITS) or the
// command line gives it, and positions converted exactly to the lengths of
// a system and rounded once to file units.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pieces/importer.h"

namespace tolvan::interchange {
namespace importing {
namespace {

// The $INSUNITS codes of the units patterns are drawn in.
struct InsUnits {
  std::int64_t code;
  std::string_view unit;
};
// A nonzero code outside this table makes ResolveUnit refuse the file. The unit texts must be ones
// ParseDxfUnit accepts, because a text it rejects would leave a listed code looking unknown.
inline constexpr InsUnits kInsUnits[] = {{1, "in"}, {4, "mm"}, {5, "cm"}};
// Zero counts as no statement at all, so the Units: text or --dxf-units decides.
inline constexpr std::int64_t kInsUnitsUnitless = 0;

}  // namespace

// A floating-point factor, so not for positions, which ToSystem scales by exact ratios. For
// centimetres it is 1.0 * 10 / 1 = 10, for inches 25.4 * 1 / 1 = 25.4.
double MillimetresPerUnit(const DxfUnit& unit) {
  const double system = unit.system == LengthSystem::kEnglish ? 25.4 : 1.0;
  return system * static_cast<double>(unit.to_system.numerator) /
         static_cast<double>(unit.to_system.denominator);
}

// Settles file->unit, which ToSystem later needs. What the file states wins over --dxf-units, and
// its two statements must agree when both are there. On false the failure is already in the report
// and file->unit has not been set here.
bool Importer::ResolveUnit(DxfFile* file) {
  const std::string& name = file->source->name;
  std::optional<DxfUnit> stated;
  std::string stated_by;
  int stated_line = 0;
  if (file->units.present()) {
    const std::optional<LengthSystem> system =
        ParseLengthSystem(file->units.value);
    if (!system) {
      return Fail(ImportFailure::kBadInput, name, file->units.line,
                  "Units: " + QuoteForMessage(file->units.value) +
                      " is neither METRIC (millimetres) nor ENGLISH (inches)");
    }
    // METRIC means millimetres exactly, not just the metric system: with $INSUNITS 5 (cm) the
    // names differ below and the file is refused.
    stated = ParseDxfUnit(*system == LengthSystem::kMetric ? "mm" : "in");
    stated_by = "Units: " + file->units.value;
    stated_line = file->units.line;
  }
  const std::optional<std::int64_t> insunits =
      file->source->document->HeaderInteger("$INSUNITS");
  if (insunits && *insunits != kInsUnitsUnitless) {
    std::optional<DxfUnit> unit;
    for (const InsUnits& known : kInsUnits) {
      if (known.code == *insunits) unit = ParseDxfUnit(known.unit);
    }
    // Looked up again for its line number, which the messages quote; 0 stands for no line.
    const DxfHeaderVariable* variable =
        file->source->document->FindHeaderVariable("$INSUNITS");
    const int line = variable != nullptr ? variable->line.number : 0;
    if (!unit) {
      return Fail(ImportFailure::kRefused, name, line,
                  "$INSUNITS " + std::to_string(*insunits) +
                      " is not a unit patterns are drawn in (1 inches, 4 "
                      "millimetres, 5 centimetres)");
    }
    if (stated && stated->name != unit->name) {
      return Fail(ImportFailure::kBadInput, name, line,
                  "$INSUNITS " + std::to_string(*insunits) + " (" + unit->name +
                      ") contradicts " + stated_by + " of line " +
                      std::to_string(stated_line));
    }
    if (!stated) {
      stated = unit;
      stated_by = "$INSUNITS " + std::to_string(*insunits);
      stated_line = line;
    }
  }
  if (stated) {
    // Naming the same unit on the command line passes silently; a different one is a warning, and
    // the file's own unit still holds.
    if (options_.dxf_unit && options_.dxf_unit->name != stated->name) {
      Warn({name, stated_line,
            "the file states its unit (" + stated_by + ", " + stated->name +
                "), which it keeps; --dxf-units " + options_.dxf_unit->name +
                " is for files that state none",
            "dxf_units_ignored"});
    }
    file->unit = *stated;
    return true;
  }
  if (!options_.dxf_unit) {
    return Fail(ImportFailure::kUsage, name, 0,
                "the file states no unit (no Units: text, no $INSUNITS): "
                "give --dxf-units mm, cm or in");
  }
  file->unit = *options_.dxf_unit;
  return true;
}

// Scales in two exact steps, first to the base length of the unit's own system, then across to
// `system`: 2.5 cm becomes 25 mm before any change of system. Nothing is rounded here; a product
// that cannot be held exactly is refused. When y fails, *x may already be written, so the outputs
// count only on true.
bool Importer::ToSystem(const Vertex& vertex, const DxfUnit& unit,
                        LengthSystem system, const std::string& file,
                        Decimal* x, Decimal* y) {
  // Millimetres (or inches) in their own system: nothing to scale.
  const Ratio factor = SystemFactor(unit.system, system);
  if (unit.to_system.numerator == 1 && unit.to_system.denominator == 1 &&
      factor.numerator == 1 && factor.denominator == 1) {
    *x = vertex.x;
    *y = vertex.y;
    return true;
  }
  for (const auto& [value, out] : {std::pair{&vertex.x, x}, {&vertex.y, y}}) {
    std::string reason;
    std::optional<Decimal> scaled = value->Times(unit.to_system, &reason);
    if (scaled) {
      scaled = scaled->Times(SystemFactor(unit.system, system), &reason);
    }
    if (!scaled) {
      return Fail(ImportFailure::kRefused, file, vertex.line,
                  "the coordinate " + value->ToString() + " " + unit.name +
                      " cannot be converted exactly: " + reason);
    }
    *out = *scaled;
  }
  return true;
}

// Both counts are stored together or not at all. y is not tried once x has failed, so the error
// reported is the first one.
bool Importer::Place(const Decimal& x, const Decimal& y, LengthSystem system,
                     const Where& where, std::int64_t* count_x,
                     std::int64_t* count_y, bool written) {
  const std::optional<std::int64_t> cx = Count(x, system, where, "x", written);
  const std::optional<std::int64_t> cy =
      cx ? Count(y, system, where, "y", written) : std::nullopt;
  if (!cy) return false;
  *count_x = *cx;
  *count_y = *cy;
  return true;
}

// Returns the rounded count, or nothing once Fail has recorded why. With `written` false a
// rounding is not recorded, but --exact still refuses it.
std::optional<std::int64_t> Importer::Count(const Decimal& length,
                                            LengthSystem system,
                                            const Where& where,
                                            const char* axis, bool written) {
  std::string reason;
  const std::optional<RoundedCount> count =
      options_.unit.ToCount(length, system, &reason);
  // Nearly every value: nothing more to do, nothing more made.
  if (count && count->exact) return count->value;
  // An empty value that outlives the call, so that the reference below has something to bind to
  // when no piece is being built.
  static const std::optional<RoundingError> no_rounding;
  const std::optional<RoundingError>& piece_rounding =
      building_ != nullptr ? building_->rounding : no_rounding;
  const double error = count ? std::fabs(count->error) : 0.0;
  // Only a new largest error, of the run or of the piece being made, is
  // recorded: most values are passed at once.
  const auto larger = [error](const std::optional<RoundingError>& so_far) {
    // Strictly larger, so among equal errors the first one met stays on record; with none recorded
    // yet, any error qualifies.
    return !so_far || error > so_far->units;
  };
  // The run and the piece keep separate maxima. With 0.4 recorded for the run and 0.1 for the
  // piece, an error of 0.3 goes on past this return and replaces the piece's alone.
  if (count && !options_.exact &&
      (!written || (!larger(report_->rounding) && !larger(piece_rounding)))) {
    return count->value;
  }
  // The value named for a message.
  std::string value = std::string(axis) + " " + length.ToString() +
                      (system == LengthSystem::kMetric ? " mm" : " in");
  if (where.size != nullptr) value += " in size " + *where.size;
  if (where.rule >= 0) {
    value += " (RULE: DELTA " + std::to_string(where.rule) + ")";
  }
  // Has to come before the code below, which reads count->value.
  if (!count) {
    Fail(ImportFailure::kRefused, *where.file, where.line,
         value + " cannot be converted to units of " +
             options_.unit.ToString() + ": " + reason);
    return std::nullopt;
  }
  if (options_.exact) {
    Fail(ImportFailure::kRefused, *where.file, where.line,
         value + " is not a whole number of units of " +
             options_.unit.ToString() + " (--exact; without it, " +
             std::to_string(count->value) + " units)");
    return std::nullopt;
  }
  RoundingError rounding;
  rounding.units = error;
  rounding.value = length.ToString();
  rounding.system = system;
  rounding.axis = axis;
  if (where.size != nullptr) rounding.size = *where.size;
  rounding.rule = where.rule;
  rounding.count = count->value;
  rounding.at = ImportNote{*where.file, where.line,
                           value + " -> " + std::to_string(count->value)};
  // Tested again because passing the early return means a new maximum for the run or the piece,
  // not necessarily both. The three report fields change together, so they describe the same
  // value.
  if (larger(report_->rounding)) {
    report_->largest_error = error;
    report_->largest_error_at = rounding.at.ToString();
    report_->rounding = rounding;
  }
  // Comes after the run's record, which takes a copy, because `rounding` is moved from here.
  if (building_ != nullptr && larger(building_->rounding)) {
    building_->rounding = std::move(rounding);
  }
  return count->value;
}

}  // namespace importing

// Blanks around the text and its case are ignored, but the name returned is always the lower-case
// spelling, which lets ResolveUnit compare units by name. Any other text, "inch" or an empty one
// included, gives nothing.
std::optional<DxfUnit> ParseDxfUnit(std::string_view text) {
  const std::string_view t = TrimBlanks(text);
  if (EqualsIgnoringCase(t, "mm")) {
    return DxfUnit{"mm", LengthSystem::kMetric, {1, 1}};
  }
  if (EqualsIgnoringCase(t, "cm")) {
    // Centimetres are metric with a ratio of 10 to 1, so 3.2 cm counts as 32 mm.
    return DxfUnit{"cm", LengthSystem::kMetric, {10, 1}};
  }
  if (EqualsIgnoringCase(t, "in")) {
    return DxfUnit{"in", LengthSystem::kEnglish, {1, 1}};
  }
  return std::nullopt;
}

}  // namespace tolvan::interchange
