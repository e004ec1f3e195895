#include "support/piece_generator.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tolvan::testing_support {

namespace {

constexpr double kPi = 3.141592653589793;

// SplitMix64: a small generator whose sequence is fixed by its definition,
// unlike the distributions of <random>.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += std::uint64_t{0x9E3779B97F4A7C15});
    z = (z ^ (z >> 30)) * std::uint64_t{0xBF58476D1CE4E5B9};
    z = (z ^ (z >> 27)) * std::uint64_t{0x94D049BB133111EB};
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  bool Chance(double share) { return Unit() < share; }
  // Uniform in [low, high] (high - low below 2^32).
  std::int64_t Between(std::int64_t low, std::int64_t high) {
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<std::int64_t>(Next() % span);
  }
  int BetweenInt(int low, int high) {
    return static_cast<int>(Between(low, high));
  }

 private:
  std::uint64_t state_;
};

struct Point {
  int number = -1;
  bool graded = false;
  char code[11] = "          ";
  std::int32_t x = 0;
  std::int32_t y = 0;
  int aux = -1;
  int step_x = 0;  // Growth per size step, graded points only.
  int step_y = 0;
  int rule = -1;
};

struct Line {
  char type = ' ';
  int closure = 1;
  std::vector<Point> points;
};

// Puts `mark` at a blank position of the code, drawn at random; the code
// keeps at least one blank so that corner marking can still write an "N".
void PutMark(Point* point, char mark, Random* random) {
  int blanks = 0;
  for (int i = 0; i < 10; ++i) blanks += point->code[i] == ' ' ? 1 : 0;
  if (blanks < 2) return;
  int pick = random->BetweenInt(0, blanks - 1);
  for (int i = 0; i < 10; ++i) {
    if (point->code[i] != ' ') continue;
    if (pick-- == 0) {
      point->code[i] = mark;
      return;
    }
  }
}

// Formats one record into `text` with the given format and appends it with
// its line end. `blanks` lists the fields that write -1 as blanks, each by
// its last column (1-based) and its value: a value of -1 has the field's last
// two columns, its minus sign and digit, overwritten with blanks.
class RecordWriter {
 public:
  explicit RecordWriter(std::string* text) : text_(text) {}

  struct Blank {
    int last_column;
    int value;
  };

  template <typename... Args>
  void Write(std::initializer_list<Blank> blanks, const char* format,
             Args... args) {
    char line[96];
    const int length = std::snprintf(line, sizeof line, format, args...);
    const int used = std::clamp(length, 0, static_cast<int>(sizeof line) - 1);
    for (const Blank& blank : blanks) {
      const int column = blank.last_column;
      if (blank.value == -1 && column >= 2 && column <= used) {
        line[column - 2] = ' ';
        line[column - 1] = ' ';
      }
    }
    text_->append(line, static_cast<std::size_t>(used));
    text_->push_back('\n');
  }

 private:
  std::string* text_;
};

int ClampInt(int value, int low, int high) {
  return std::min(std::max(value, low), high);
}

double ClampShare(double share) {
  return std::isnan(share) ? 0.0 : std::min(std::max(share, 0.0), 1.0);
}

std::vector<Line> BuildLines(const PieceOptions& options, int total_points,
                             int line_count, Random* random) {
  const std::int32_t range =
      std::min(std::max(options.coordinate_range, std::int32_t{1000}),
               std::int32_t{100000000});
  const int spacing = ClampInt(options.point_spacing, 1, range / 8);
  const double graded_share = ClampShare(options.graded_share);
  const double promoted_share = ClampShare(options.promoted_share);
  const double s_share = ClampShare(options.s_mark_share);
  const double n_share = ClampShare(options.graded_n_share);
  const double numbered_share = ClampShare(options.numbered_share);
  const double aux_share = ClampShare(options.aux_share);
  const double duplicate_share =
      options.near_duplicates ? ClampShare(options.near_duplicate_share) : 0.0;
  const double corner_share =
      options.corners ? ClampShare(options.corner_share) : 0.0;
  const int growth_step = ClampInt(options.growth_step, 0, 1000);
  const std::string types =
      options.line_types.empty() ? std::string(" ") : options.line_types;
  static const char kPromoting[] = "AN12345";

  std::vector<Line> lines(static_cast<std::size_t>(line_count));
  int next_number = 1;
  for (int l = 0; l < line_count; ++l) {
    Line& line = lines[static_cast<std::size_t>(l)];
    const int n = total_points / line_count + (l < total_points % line_count);
    const auto pick = [&](std::size_t count) {
      return options.cycle_line_kinds
                 ? static_cast<std::size_t>(l) % count
                 : static_cast<std::size_t>(
                       random->BetweenInt(0, static_cast<int>(count) - 1));
    };
    line.type = types[pick(types.size())];
    if (line.type == '\0') line.type = ' ';
    line.closure = options.closures.empty()
                       ? 1
                       : options.closures[pick(options.closures.size())];
    line.closure = ClampInt(line.closure, 0, 2);
    if (line.closure == 0 && l + 1 < line_count) line.closure = 1;

    // The line's circle: about `spacing` between neighbours, inside the
    // range with room for corner spikes and near-duplicates.
    const double margin = 3.0 * spacing + 31.0;
    const double radius = std::min(
        std::max(static_cast<double>(spacing), n * spacing / (2 * kPi)),
        range - margin);
    const double reach = range - margin - radius;
    const double cx = (random->Unit() * 2 - 1) * reach;
    const double cy = (random->Unit() * 2 - 1) * reach;
    const double start = random->Unit() * 2 * kPi;
    const double turn = random->Chance(0.5) ? 1.0 : -1.0;
    const double chord = n > 1 ? 2 * radius * std::sin(kPi / n) : 0.0;

    line.points.resize(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      Point& point = line.points[static_cast<std::size_t>(j)];
      const bool end = j == 0 || j == n - 1;
      const bool must_grade = options.graded_ends && end;
      const bool duplicate =
          j > 0 && !must_grade && random->Chance(duplicate_share);
      if (duplicate) {
        const Point& before = line.points[static_cast<std::size_t>(j - 1)];
        point.x = before.x + random->BetweenInt(-30, 30);
        point.y = before.y + random->BetweenInt(-30, 30);
      } else {
        double r = radius;
        if (j > 0 && n >= 3 && random->Chance(corner_share)) r += 2 * chord;
        const double angle = start + turn * 2 * kPi * j / n;
        point.x =
            static_cast<std::int32_t>(std::llround(cx + r * std::cos(angle)));
        point.y =
            static_cast<std::int32_t>(std::llround(cy + r * std::sin(angle)));
      }
      point.graded = must_grade || (!duplicate && random->Chance(graded_share));
      if (point.graded) {
        point.step_x = random->BetweenInt(-growth_step, growth_step);
        point.step_y = random->BetweenInt(-growth_step, growth_step);
        if (random->Chance(n_share)) PutMark(&point, 'N', random);
      } else if (!end && random->Chance(promoted_share)) {
        PutMark(&point, kPromoting[random->BetweenInt(0, 6)], random);
      }
      if (random->Chance(s_share)) PutMark(&point, 'S', random);
      if (random->Chance(numbered_share)) point.number = next_number++;
      if (random->Chance(aux_share)) point.aux = random->BetweenInt(1, 999);
    }
  }
  return lines;
}

}  // namespace

std::string GeneratePiece(const PieceOptions& options, PieceStats* stats) {
  Random random(options.seed);
  const int sizes = ClampInt(options.sizes, 1, 100);
  int line_count = std::max(options.lines, 1);
  int total_points = options.total_points > 0
                         ? options.total_points
                         : line_count * std::max(options.points_per_line, 1);
  total_points = ClampInt(total_points, 1, kMaxGeneratedPoints);
  line_count = std::min(line_count, total_points);

  std::vector<Line> lines =
      BuildLines(options, total_points, line_count, &random);

  PieceStats counts;
  counts.lines = line_count;
  counts.sizes = sizes;
  int graded = 0;
  for (const Line& line : lines) {
    for (const Point& point : line.points) graded += point.graded ? 1 : 0;
  }
  const int first_rule = ClampInt(options.first_rule, 0, 99999 - graded);
  int rule = first_rule;
  for (Line& line : lines) {
    for (Point& point : line.points) {
      if (point.graded) point.rule = rule++;
    }
  }

  std::string text;
  text.reserve(static_cast<std::size_t>(total_points) * 57 +
               static_cast<std::size_t>(graded) *
                   static_cast<std::size_t>(sizes) * 41 +
               4096);
  RecordWriter out(&text);

  // Section 1.
  char seed_text[24];
  std::snprintf(seed_text, sizeof seed_text, "SEED %" PRIu64,
                static_cast<std::uint64_t>(options.seed %
                                           std::uint64_t{100000000000000}));
  out.Write({}, "%-20s%-20s%-20s%-10s%04d%-3d%-2d", "GENERATED PIECE",
            seed_text, "TOLVAN BENCH",
            random.Chance(0.5) ? "MIRRORED" : "CLOSED",
            random.BetweenInt(0, 9999), random.BetweenInt(0, 999),
            random.BetweenInt(0, 99));

  // Section 2.
  static const char* const kClosureWords[] = {"NO", "OPEN", "CLOSED"};
  for (const Line& line : lines) {
    const char* word = line.type == ' ' ? "PERIM" : "INTER";
    const std::size_t n = line.points.size();
    for (std::size_t j = 0; j < n; ++j) {
      const Point& point = line.points[j];
      const int closure = j + 1 == n && line.closure == 1 ? 1 : 0;
      out.Write({{5, point.number}, {10, point.rule}, {50, point.aux}},
                "%5d%5d%-10s%10d%10d%-5s%c%4d%-6s", point.number, point.rule,
                point.code, point.x, point.y, word, line.type, point.aux,
                kClosureWords[closure]);
      ++counts.point_records;
      ++counts.points;
      if (point.graded) {
        ++counts.graded;
      } else if (std::strpbrk(point.code, "AN12345") != nullptr) {
        ++counts.promoting_codes;
      }
    }
    if (line.closure == 2) {
      const Point& first = line.points.front();
      out.Write({{5, -1}, {10, -1}, {50, -1}},
                "%5d%5d%-10s%10d%10d%-5s%c%4d%-6s", -1, -1, "", first.x,
                first.y, word, line.type, -1, "CLOSED");
      ++counts.point_records;
    }
  }

  // Section 3.
  text.append(40, '0');
  text.push_back('\n');
  out.Write({}, "%-10s%-20s%6s    %6d    %6d",
            options.alphanumeric ? "ALPHANUM" : "NUMERIC", "DIGITIZER", "SIZES",
            options.size_step, sizes);
  std::vector<std::string> names(static_cast<std::size_t>(sizes));
  for (int i = 0; i < sizes; ++i) {
    char name[16];
    if (options.alphanumeric) {
      std::snprintf(name, sizeof name, "SZ%d", i + 1);
    } else {
      const std::int64_t value =
          std::clamp<std::int64_t>(std::int64_t{options.first_size} +
                                       std::int64_t{i} * options.size_step,
                                   -99999, 999999);
      std::snprintf(name, sizeof name, "%" PRId64, value);
    }
    names[static_cast<std::size_t>(i)] = name;
  }
  for (int group = 0; group * 10 < sizes; ++group) {
    std::string record;
    for (int k = group * 10; k < std::min(sizes, group * 10 + 10); ++k) {
      char slot[16];
      std::snprintf(slot, sizeof slot, "%6s",
                    names[static_cast<std::size_t>(k)].c_str());
      record += slot;
    }
    text += record;
    text.push_back('\n');
  }

  // Section 4: size-major, graded points in section 2 order.
  const int middle = (sizes + 1) / 2;
  for (int i = 1; i <= sizes; ++i) {
    const char* name = names[static_cast<std::size_t>(i - 1)].c_str();
    Random jitter(options.seed ^ (std::uint64_t{0x5851F42D4C957F2D} *
                                  static_cast<std::uint64_t>(i)));
    for (const Line& line : lines) {
      for (const Point& point : line.points) {
        if (!point.graded) continue;
        const std::int64_t x = std::int64_t{point.x} +
                               std::int64_t{point.step_x} * (i - middle) +
                               jitter.Between(-2, 2);
        const std::int64_t y = std::int64_t{point.y} +
                               std::int64_t{point.step_y} * (i - middle) +
                               jitter.Between(-2, 2);
        out.Write({{5, point.number}}, "%5d%5d%6s    %10d%10d", point.number,
                  point.rule, name, static_cast<int>(x), static_cast<int>(y));
        ++counts.growth_records;
      }
    }
  }

  counts.bytes = static_cast<std::int64_t>(text.size());
  if (stats != nullptr) *stats = counts;
  return text;
}

}  // namespace tolvan::testing_support
