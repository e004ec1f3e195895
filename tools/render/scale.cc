#include "render/scale.h"

#include <cmath>
#include <cstddef>
#include <string>

namespace tolvan::render {
namespace {

// A step as 1, 2 or 5 times ten to `exponent`.
struct NiceLength {
  int mantissa = 1;
  int exponent = 0;
  double Value() const { return mantissa * std::pow(10.0, exponent); }
  // Exact decimal text: "200", "5", "0.05".
  std::string Text() const {
    std::string digits = std::to_string(mantissa);
    if (exponent >= 0) {
      return digits + std::string(static_cast<std::size_t>(exponent), '0');
    }
    return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') +
           digits;
  }
};

// The largest nice length of at most `limit`, from 10^`lowest` up; 10^lowest
// when even that is longer.
NiceLength LargestNice(double limit, int lowest) {
  NiceLength best{1, lowest};
  for (int exponent = lowest; exponent <= 15; ++exponent) {
    for (const int mantissa : {1, 2, 5}) {
      const NiceLength candidate{mantissa, exponent};
      // A little slack, so that a limit of exactly 200 takes 200 whatever
      // the rounding of pow.
      if (candidate.Value() <= limit * (1 + 1e-12)) best = candidate;
    }
  }
  return best;
}

}  // namespace

ScaleStep ChooseScaleStep(double limit, const interchange::FileUnit* unit) {
  if (unit == nullptr) {
    const NiceLength step = LargestNice(limit, 0);
    return {step.Value(),
            step.Text() + (step.Text() == "1" ? " file unit" : " file units")};
  }
  const double unit_length = unit->length().ToDouble();
  const NiceLength step = LargestNice(limit * unit_length, -3);
  const char* name =
      unit->system() == interchange::LengthSystem::kMetric ? " mm" : " in";
  return {step.Value() / unit_length, step.Text() + name};
}

}  // namespace tolvan::render
