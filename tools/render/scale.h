// The step of a picture's scale bar and grid: a length of 1, 2 or 5 times a
// power of ten, in file units, or, when the length of a file unit is known
// (`render --units`), in millimetres or inches.
#ifndef TOLVAN_TOOLS_RENDER_SCALE_H_
#define TOLVAN_TOOLS_RENDER_SCALE_H_

#include <string>

#include "interchange/units.h"

namespace tolvan::render {

struct ScaleStep {
  double units = 1;  // The step in file units.
  std::string text;  // "500 file units", "1 file unit", "50 mm", "0.5 in".
};

// The longest step of at most `limit` file units, and at least one file unit
// without `unit` (a step never names a fraction of a unit it cannot show).
// With `unit`, the step is a real length in the unit's system (millimetres
// for mm and cm, inches for in), as short as a thousandth of one.
ScaleStep ChooseScaleStep(double limit, const interchange::FileUnit* unit);

}  // namespace tolvan::render

#endif  // TOLVAN_TOOLS_RENDER_SCALE_H_
