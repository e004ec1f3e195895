#include "output/interpolate.h"

#include <cstdint>

#include "format/layout.h"

namespace tolvan {
namespace {

// Added to the squared length of the reference segment, so that two
// references at one position give a zero transform instead of a division by
// zero.
constexpr double kLengthBias = 0.00001;

// Truncates `value` toward zero into `*out`. Returns false when the truncated
// value lies outside the 32-bit range.
bool TruncateToInt(double value, std::int64_t* out) {
  // trunc(value) fits exactly when -2^31 - 1 < value < 2^31; both bounds are
  // exact doubles, and a NaN fails both tests.
  constexpr auto kBelow = static_cast<double>(kInt32Min - 1);
  constexpr auto kAbove = static_cast<double>(kInt32Max + 1);
  if (!(value > kBelow && value < kAbove)) return false;
  *out = static_cast<std::int64_t>(value);
  return true;
}

}  // namespace

void AverageGrowth(const QRVGrowth* previousDelta, QRVGrowth* out,
                   const QRVGrowth* nextDelta) {
  const QRVGrowth previous =
      previousDelta != nullptr ? *previousDelta : QRVGrowth{};
  const QRVGrowth next = nextDelta != nullptr ? *nextDelta : QRVGrowth{};
  // The sums are exact in 64 bits; the halves, truncated toward zero, always
  // fit 32 bits again.
  out->dx = static_cast<int>((std::int64_t{previous.dx} + next.dx) / 2);
  out->dy = static_cast<int>((std::int64_t{previous.dy} + next.dy) / 2);
}

bool InterpolateGrowth(const QRVPoint* previous, const QRVGrowth* previousDelta,
                       QRVPoint point, QRVGrowth* out, const QRVPoint* next,
                       const QRVGrowth* nextDelta) {
  if (previous == nullptr) {
    if (next != nullptr) *out = *nextDelta;
    return true;
  }
  if (next == nullptr) {
    *out = *previousDelta;
    return true;
  }
  const QRVGrowth& dp = *previousDelta;
  const QRVGrowth& dq = *nextDelta;
  if (dp.dx == 0 && dp.dy == 0 && dq.dx == 0 && dq.dy == 0) return true;

  // Integer steps, exact in 64 bits. Every value stays below 2^34 in
  // magnitude, so each converts to double exactly.
  const std::int64_t ux = std::int64_t{next->x} - previous->x;
  const std::int64_t uy = std::int64_t{next->y} - previous->y;
  const std::int64_t vx = (std::int64_t{dq.dx} - dp.dx) + ux;
  const std::int64_t vy = (std::int64_t{dq.dy} - dp.dy) + uy;
  const std::int64_t rx = std::int64_t{point.x} - previous->x;
  const std::int64_t ry = std::int64_t{point.y} - previous->y;
  const std::int64_t px = std::int64_t{previous->x} + dp.dx;
  const std::int64_t py = std::int64_t{previous->y} + dp.dy;

  const auto ux_d = static_cast<double>(ux);
  const auto uy_d = static_cast<double>(uy);
  const auto vx_d = static_cast<double>(vx);
  const auto vy_d = static_cast<double>(vy);
  const auto rx_d = static_cast<double>(rx);
  const auto ry_d = static_cast<double>(ry);
  const auto px_d = static_cast<double>(px);
  const auto py_d = static_cast<double>(py);

  // Each operation rounds to double on its own (this unit is built without
  // floating-point contraction), in exactly this grouping.
  const double m = (ux_d * ux_d + uy_d * uy_d) + kLengthBias;
  const double a = (ux_d * vx_d + uy_d * vy_d) / m;
  const double b = (ux_d * vy_d - uy_d * vx_d) / m;
  const double x = (rx_d * a - ry_d * b) + px_d;
  const double y = (ry_d * a + rx_d * b) + py_d;

  std::int64_t position_x = 0;
  std::int64_t position_y = 0;
  if (!TruncateToInt(x, &position_x) || !TruncateToInt(y, &position_y)) {
    return false;
  }
  const std::int64_t offset_x = position_x - point.x;
  const std::int64_t offset_y = position_y - point.y;
  if (!FitsInt32(offset_x) || !FitsInt32(offset_y)) return false;
  out->dx = static_cast<int>(offset_x);
  out->dy = static_cast<int>(offset_y);
  return true;
}

}  // namespace tolvan
