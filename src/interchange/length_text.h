// Lengths written fast: counts of file units turned straight into the texts
// that FileUnit::ToLength(count).ToString(min_decimals) gives, without a
// Decimal in between, for the export's millions of coordinates and deltas;
// and pairs of such texts, formatted once and written as often as needed.
#ifndef TOLVAN_INTERCHANGE_LENGTH_TEXT_H_
#define TOLVAN_INTERCHANGE_LENGTH_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/units.h"

namespace tolvan::interchange {

// Writes counts of one unit as lengths with at least `min_decimals`
// decimals (0 to Decimal::kMaxScale), exactly as the Decimal does.
class LengthText {
 public:
  // The most bytes one text takes: a sign, 39 digits, a point and the
  // decimals.
  static constexpr std::size_t kMaxBytes = 2 + 40 + Decimal::kMaxScale;

  LengthText(const FileUnit& unit, int min_decimals);

  // Appends the text of `count` units to `out`.
  void Append(std::int64_t count, std::string* out) const;

  // SignificantDigits of the length of `count` units.
  int SignificantDigits(std::int64_t count) const;

  // The largest magnitude of a count whose length surely has at most
  // `digits` significant digits (every count up to it does).
  std::int64_t SafeMagnitude(int digits) const;

 private:
  // Writes the text of `count` units ending at `end`; returns its start.
  char* Write(std::int64_t count, char* end) const;

  std::uint64_t mantissa_ = 0;  // The unit's length is mantissa_ / 10^scale_.
  int scale_ = 0;
  int min_decimals_ = 0;
  FileUnit unit_;  // For what does not fit 64 bits.
};

// Pairs of number texts (a point's x and y, a delta's dx and dy) in one
// buffer: formatted once, written as often as a writer needs them.
class NumberPairs {
 public:
  void clear() {
    text_.clear();
    ends_.clear();
  }
  // Adds the pair of `a` and `b` units.
  void Add(const LengthText& lengths, std::int64_t a, std::int64_t b) {
    lengths.Append(a, &text_);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    lengths.Append(b, &text_);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  // Adds a pair of number texts as they are.
  void Add(std::string_view a, std::string_view b) {
    text_ += a;
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    text_ += b;
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  std::size_t size() const { return ends_.size() / 2; }
  std::string_view first(std::size_t i) const { return Item(2 * i); }
  std::string_view second(std::size_t i) const { return Item(2 * i + 1); }

 private:
  std::string_view Item(std::size_t k) const {
    const std::size_t begin = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(text_).substr(begin, ends_[k] - begin);
  }

  std::string text_;
  std::vector<std::uint32_t> ends_;  // Where each text ends.
};

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_LENGTH_TEXT_H_
