// Growth of a promoted point from its graded neighbours.
#ifndef TOLVAN_OUTPUT_INTERPOLATE_H_
#define TOLVAN_OUTPUT_INTERPOLATE_H_

#include "model/points.h"

namespace tolvan {

// out = the component-wise mean of the two entries, truncated toward zero; a
// null entry counts as (0, 0).
void AverageGrowth(const QRVGrowth* previousDelta, QRVGrowth* out,
                   const QRVGrowth* nextDelta);

// out = the growth that the similarity transform carrying `previous` and
// `next` to their positions in the size gives `point`. Leaves `out` as it was
// when neither neighbour exists, or when both exist and both entries are
// (0, 0). Returns false, leaving `out` as it was, when the transformed
// position or its offset from `point` falls outside the 32-bit range.
[[nodiscard]] bool InterpolateGrowth(const QRVPoint* previous,
                                     const QRVGrowth* previousDelta,
                                     QRVPoint point, QRVGrowth* out,
                                     const QRVPoint* next,
                                     const QRVGrowth* nextDelta);

}  // namespace tolvan

#endif  // TOLVAN_OUTPUT_INTERPOLATE_H_
