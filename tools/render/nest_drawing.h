// The nest's paths and marks: every line in every drawn size in its size's
// colour, the nest as loaded in grey under it (--diff), the base positions
// in black on top, the hollow circles of the points written ungraded, and
// the marks of the graded, promoted and corner points.
#ifndef TOLVAN_TOOLS_RENDER_NEST_DRAWING_H_
#define TOLVAN_TOOLS_RENDER_NEST_DRAWING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/picture.h"
#include "render/svg_render.h"

namespace tolvan::render {

// Hands on the text made so far once it has grown past a block, so that
// the paths of many sizes never sit whole in memory. The drawing calls it
// between whole elements only.
class TextSpill {
 public:
  virtual ~TextSpill() = default;
  virtual void Spill() = 0;
};

class NestDrawing {
 public:
  // Appends to `out`; `spill` (may be null) is called after each path.
  NestDrawing(const Picture& picture, RenderStats* stats, std::string* out,
              TextSpill* spill = nullptr)
      : picture_(picture), stats_(stats), out_(*out), spill_(spill) {}

  // The lines, in the drawing transform: the nest as loaded, the sizes, the
  // base positions and the hollow circles of the points written ungraded.
  void Lines();
  // The marks at the base positions, in pixels.
  void Marks();

 private:
  void BeforeSizes();
  void Sizes();
  void BaseLines();
  std::int64_t NestPaths(const Nest& nest, std::size_t s, double outline_px,
                         bool dashes);
  template <typename SpotOf>
  void LinePath(const QRVPointList& line, std::size_t l, double outline_px,
                bool dashes, SpotOf spot_of);
  void LineStyleAttributes(const LineStyle& style, double outline_px,
                           bool dashes);
  void UngradedMarks();
  bool UngradedDots(const std::vector<Spot>& spots, const std::string& id,
                    const std::string& colour);
  void MarkPath(const char* kind, const std::string& d, const char* style);

  const Picture& picture_;
  RenderStats* stats_;
  std::string& out_;
  TextSpill* spill_;
};

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_NEST_DRAWING_H_
