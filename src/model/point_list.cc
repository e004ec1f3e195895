#include "model/point_list.h"

namespace tolvan {

QRVPointList::~QRVPointList() {
  // A vector destroys its elements in unspecified order; points go first to
  // last, as they were read.
  for (auto& point : points) point.reset();
}

}  // namespace tolvan
