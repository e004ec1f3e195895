// A graded point that writes its number into a log when it is destroyed, to
// see which owner destroys the points and in which order.
#ifndef TOLVAN_TESTS_MODEL_LOGGED_POINT_H_
#define TOLVAN_TESTS_MODEL_LOGGED_POINT_H_

#include <memory>
#include <vector>

#include "model/points.h"

namespace tolvan {

class LoggedPoint : public QRVGPoint {
 public:
  LoggedPoint(int number_in, std::vector<int>* log)
      : QRVGPoint(number_in, "", number_in, number_in, -1, number_in + 1),
        log_(log) {}
  LoggedPoint(const LoggedPoint&) = delete;
  LoggedPoint& operator=(const LoggedPoint&) = delete;
  ~LoggedPoint() override { log_->push_back(number); }

  static std::unique_ptr<LoggedPoint> Make(int number_in,
                                           std::vector<int>* log) {
    return std::make_unique<LoggedPoint>(number_in, log);
  }

 private:
  std::vector<int>* log_;
};

}  // namespace tolvan

#endif  // TOLVAN_TESTS_MODEL_LOGGED_POINT_H_
