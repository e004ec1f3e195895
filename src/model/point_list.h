// One line of a piece: its points in order, a line type and a closure.
#ifndef TOLVAN_MODEL_POINT_LIST_H_
#define TOLVAN_MODEL_POINT_LIST_H_

#include <memory>
#include <vector>

#include "format/layout.h"
#include "model/points.h"

namespace tolvan {

// A line's closure is one of the closure codes of format/layout.h:
// kClosureNo, kClosureOpen, kClosureClosed.

class QRVPointList {
 public:
  QRVPointList(char line_type_in, int closure_in)
      : line_type(line_type_in), closure(closure_in) {}
  QRVPointList(const QRVPointList&) = delete;
  QRVPointList& operator=(const QRVPointList&) = delete;
  // Destroys the points in list order.
  ~QRVPointList();

  void Append(std::unique_ptr<QRVPoint> point) {
    points.push_back(std::move(point));
  }
  int Count() const { return static_cast<int>(points.size()); }
  bool Empty() const { return points.empty(); }
  QRVPoint& First() const { return *points.front(); }
  QRVPoint& Last() const { return *points.back(); }

  // The line's points in order; the line owns them.
  std::vector<std::unique_ptr<QRVPoint>> points;
  char line_type;
  int closure;
};

}  // namespace tolvan

#endif  // TOLVAN_MODEL_POINT_LIST_H_
