// Sizes placed apart (import --align): the sizes of a nest or of one DXF
// per size shifted so that a reference of each size's boundary falls on the
// sample size's, before their positions are rounded to file units. The
// option as the command line gives it, the shifts an import made, and the
// arithmetic of the references on a boundary's vertices.
//
// The boundary is what the import makes the lines of blank type: the lines
// on layer 1, their vertices in order as one outline (one closed polyline
// in the usual drawing). The Importer's step that uses this is
// Importer::AlignSizes (import_align.cc).
#ifndef TOLVAN_PIECES_IMPORT_ALIGN_H_
#define TOLVAN_PIECES_IMPORT_ALIGN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/decimal.h"

namespace tolvan::interchange {

// What falls on the sample size's in every size.
enum class AlignReference {
  kNone,      // Nothing moves: the files' coordinates as they stand.
  kFirst,     // The boundary's first vertex.
  kBox,       // The lower-left corner of the boundary's bounding box.
  kCentroid,  // The area centroid of the boundary.
  kPoint,     // The sample's boundary vertex nearest a given point, and the
              // vertex paired with it in each size.
};

// --align REF.
struct AlignOption {
  AlignReference reference = AlignReference::kNone;
  // kPoint: the point, in the sample DXF's own units.
  Decimal x;
  Decimal y;
};

// Reads "none", "first", "bbox", "centroid" or "point:X,Y" (the words
// without case, blanks around X and Y allowed). nullopt, with the reason in
// `error` (naming the value that is wrong), for any other text.
std::optional<AlignOption> ParseAlignOption(std::string_view text,
                                            std::string* error);

// The option as it is written: "bbox", "point:1,2".
std::string AlignWord(const AlignOption& option);

// "the boundary's bounding box", ... for the summary; "point:X,Y" names the
// point.
std::string AlignReferenceText(const AlignOption& option);

// The shifts of one piece's sizes.
struct SizeAlignment {
  // kNone: the piece was not aligned (and `shifts` is empty).
  AlignOption option;
  // The lengths of the shifts: "mm", or "in" when every DXF of the piece is
  // in inches (the lengths the import works in before rounding).
  std::string unit;
  struct Shift {
    std::string size;  // As the source names it.
    Decimal dx;
    Decimal dy;
  };
  // One a size, in the order of the sizes; the sample size's is (0, 0).
  std::vector<Shift> shifts;
  std::string sample;
};

// The summary's lines for one piece's shifts: "aligned on size 38 by the
// boundary's bounding box, moves in mm: 36 (1, 2), 40 (-1, -2)", sizes of one
// shift named together, those not moved last, in lines of at most about 100
// characters, the first beginning with `lead` (the piece's name), the next
// ones indented. None for a piece not aligned.
std::vector<std::string> AlignmentSummary(const SizeAlignment& alignment,
                                          std::string_view lead = "");

namespace importing {

// A boundary vertex in the lengths the import works in (mm or in).
struct PlanePoint {
  Decimal x;
  Decimal y;
};

// The area centroid of a polygon by the shoelace formula, in long double,
// from its vertices less its first (so that the first is (0, 0) and the
// sums stay small however far from the origin the polygon lies), closed
// back to the first.
struct LocalCentroid {
  long double x = 0;
  long double y = 0;
};
class CentroidSum {
 public:
  // The next vertex, less the first (the first is (0, 0)).
  void Add(long double x, long double y);
  // The centroid less the first vertex; nullopt when the polygon encloses
  // no area (fewer than 3 vertices, or an area that is rounding noise
  // against its extent).
  std::optional<LocalCentroid> Result() const;

 private:
  long double last_x_ = 0;
  long double last_y_ = 0;
  long double twice_area_ = 0;
  long double x_ = 0;
  long double y_ = 0;
  long double extent_ = 0;
  std::size_t count_ = 0;
};

// `value` rounded half away from zero to a billionth, as a Decimal; nullopt
// when it is not finite or too large.
std::optional<Decimal> DecimalOfBillionths(long double value);

}  // namespace importing
}  // namespace tolvan::interchange

#endif  // TOLVAN_PIECES_IMPORT_ALIGN_H_
