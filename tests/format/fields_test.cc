// The word-at-a-time field conversions (format/fields.h) and the in-place
// reads of the record readers (PeekLine, TakeLine), each against the plain
// code it stands in for: the scalar decimal conversion, printf's "%<n>d",
// ReadRecordLine, and the record readers reading through the line buffer.
#include "format/fields.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/layout.h"
#include "format/record_file.h"
#include "format/records.h"
#include "record_file_fixture.h"

namespace tolvan {
namespace {

// A random index below `n`.
std::size_t Below(std::mt19937_64& random, std::size_t n) {
  return static_cast<std::size_t>(random() % n);
}

// The scalar conversion of a field's characters: what every reader gives.
std::int64_t Scalar(const std::string& field) {
  return ParseDecimal(std::string(field).c_str());
}

// The word routines read eight bytes from a narrow field's first column.
bool ParseField(const std::string& field, std::int64_t* value) {
  if (field.size() == 10) return fields::ParseTen(field.data(), value);
  std::string padded = field;
  padded.resize(8, '#');  // What follows the field in its line.
  return fields::ParseNarrow(padded.data(), static_cast<int>(field.size()),
                             value);
}

TEST(FieldWordsTest, ReadEveryRightAlignedValueOfAFieldExactly) {
  for (const int width : {1, 2, 4, 5, 6, 8, 10}) {
    SCOPED_TRACE(width);
    const std::int64_t limit = width == 10 ? 100000000 : [width] {
      std::int64_t p = 1;
      for (int i = 0; i < width; ++i) p *= 10;
      return p;
    }();
    // Every value for the narrow fields, a stride through the wide ones, and
    // the ends of each range.
    const std::int64_t step = limit > 200000 ? 977 : 1;
    for (std::int64_t v = -(limit / 10) + 1; v < limit; v += step) {
      char text[32];
      std::snprintf(text, sizeof text, "%*" PRId64, width, v);
      std::int64_t value = 0;
      ASSERT_TRUE(ParseField(text, &value)) << "[" << text << "]";
      ASSERT_EQ(value, v) << "[" << text << "]";
    }
  }
}

TEST(FieldWordsTest, AcceptOnlyWhatTheScalarConversionReadsTheSame) {
  std::mt19937_64 random(15);
  // Digits and blanks mostly, and every kind of character that ends or
  // breaks a number.
  const std::string alphabet =
      std::string("          0123456789--+\t\v/:x") + '\0' + "\x80\xff";
  int accepted = 0;
  for (int i = 0; i < 400000; ++i) {
    const int widths[] = {1, 4, 5, 6, 8, 10};
    const int width = widths[random() % 6];
    std::string field(static_cast<std::size_t>(width), ' ');
    // A right-aligned number with a few characters changed, or noise.
    if (random() % 2 == 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%*" PRId64, width,
                    static_cast<std::int64_t>(random() % 2000000) - 1000000);
      field.assign(text + std::strlen(text) - static_cast<std::size_t>(width));
      for (int k = static_cast<int>(random() % 3); k > 0; --k) {
        field[Below(random, field.size())] =
            alphabet[Below(random, alphabet.size())];
      }
    } else {
      for (char& c : field) c = alphabet[Below(random, alphabet.size())];
    }
    // The scalar conversion stops at a NUL: so does the field's copy.
    const std::string copy(field.c_str());
    std::int64_t value = 0;
    if (ParseField(field, &value)) {
      ++accepted;
      ASSERT_EQ(value, Scalar(copy)) << "[" << copy << "] of " << width;
    }
  }
  EXPECT_GT(accepted, 100000);
}

TEST(FieldWordsTest, FormatLikePrintf) {
  std::vector<std::int64_t> values = {0,        1,         -1,       9,
                                      -9,       10,        99999999, -99999999,
                                      10000000, -10000000, 1234567,  -1234567};
  std::mt19937_64 random(3);
  for (int i = 0; i < 200000; ++i) {
    const std::int64_t magnitude =
        static_cast<std::int64_t>(random() % 100000000) >> (random() % 27);
    values.push_back(random() % 2 == 0 ? magnitude : -magnitude);
  }
  for (const std::int64_t v : values) {
    char want[32];
    std::snprintf(want, sizeof want, "%10" PRId64, v);
    char got[11] = "##########";
    fields::FormatTen(got, v);
    ASSERT_STREQ(got, want);
    // In a pair, as either coordinate.
    const std::int64_t other = values[static_cast<std::size_t>(v & 15)];
    char other_text[32];
    std::snprintf(other_text, sizeof other_text, "%10" PRId64, other);
    char pair[21] = {};
    fields::FormatTenPair(pair, v, other);
    ASSERT_EQ(std::string(pair), std::string(want) + other_text);
    fields::FormatTenPair(pair, other, v);
    ASSERT_EQ(std::string(pair), std::string(other_text) + want);
    bool minus_before = false;
    char word[9] = {};
    fields::Store8(word, fields::FormatWord(v, &minus_before));
    ASSERT_EQ(std::string(minus_before ? "-" : "") + word,
              std::string(want + (minus_before ? 1 : 2)));
  }
}

// ---------------------------------------------------------------------------
// Reading lines in place.

// Lines around the lengths the readers take in place, with every line end
// and the bytes that change how a line reads: records as they are written,
// some with a character or two changed, and noise.
std::string HostileLines(std::uint64_t seed, int count) {
  std::mt19937_64 random(seed);
  const std::string bytes = std::string("0123456789 -+INTERPM") + '\0' + "\r";
  const auto value = [&random] {
    const std::uint64_t magnitudes[] = {9, 99999, 99999999, 3000000000};
    const std::uint64_t m = magnitudes[random() % 4];
    return static_cast<long long>(random() % (2 * m)) -
           static_cast<long long>(m);
  };
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::size_t lengths[] = {40, 40, 40, 56, 56, 56, 0,  1, 39,
                                   41, 45, 55, 57, 79, 80, 81, 90};
    std::string line(lengths[random() % 17], ' ');
    char record[128];
    if (line.size() == 40 && random() % 3 != 0) {
      std::snprintf(record, sizeof record, "%5lld%5lld%6s    %10lld%10lld",
                    value() % 100000, value() % 100000, "M",
                    value() % 1000000000, value() % 1000000000);
      line.assign(record, std::min<std::size_t>(40, std::strlen(record)));
    } else if (line.size() == 56 && random() % 3 != 0) {
      std::snprintf(record, sizeof record,
                    "%5lld%5lld%-10s%10lld%10lld%-5s%c%4lld%-6s",
                    value() % 100000, value() % 100000, "N  S",
                    value() % 1000000000, value() % 1000000000,
                    random() % 2 == 0 ? "PERIM" : "INTER", "  AG"[random() % 4],
                    value() % 10000, random() % 2 == 0 ? "NO" : "OPEN");
      line.assign(record, std::min<std::size_t>(56, std::strlen(record)));
    } else {
      for (char& c : line) c = bytes[Below(random, bytes.size())];
    }
    for (int k = static_cast<int>(random() % 4); k > 1 && !line.empty(); --k) {
      line[Below(random, line.size())] = bytes[Below(random, bytes.size())];
    }
    if (line.size() >= 46 && random() % 8 == 0) {
      line.replace(40, 6, "INTER ");
    }
    if (line.size() >= 40 && random() % 16 == 0) line.replace(0, 40, 40, '0');
    text += line;
    const int end = static_cast<int>(random() % 10);
    text += end < 6 ? "\n" : end < 9 ? "\r\n" : "\r\r\n";
  }
  return text.substr(0, text.size() - Below(random, 3));  // Perhaps cut short.
}

class PeekLineTest : public RecordFileFixture {};

TEST_F(PeekLineTest, TakesALineExactlyAsReadRecordLineReadsIt) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    const std::string bytes = HostileLines(seed, 2000);
    QRVRecordFile plain;
    QRVRecordFile peeking;
    OpenBytes(&plain, bytes);
    int plain_inter = 0;
    plain.inter_flag = &plain_inter;
    OpenBytes(&peeking, bytes);
    int taken = 0;
    for (int i = 0; i < 2100; ++i) {
      inter_ = 0;
      plain_inter = 0;
      const int want = ReadRecordLine(&plain);
      const std::size_t length = i % 2 == 0 ? 40 : 56;
      const PeekedLine peeked = PeekLine(&peeking, length);
      int got;
      if (peeked.text != nullptr) {
        ++taken;
        got = TakeLine(&peeking, peeked, length);
      } else {
        got = ReadRecordLine(&peeking);
      }
      ASSERT_EQ(got, want) << "line " << i;
      ASSERT_EQ(std::memcmp(peeking.line, plain.line, kLineBufferSize), 0)
          << "line " << i;
      ASSERT_EQ(peeking.line_count, plain.line_count);
      ASSERT_EQ(peeking.line_ended, plain.line_ended);
      ASSERT_EQ(inter_, plain_inter);
    }
    EXPECT_GT(taken, 200);
  }
}

// The same record lines twice: as they are, and with one blank added to
// every line of exactly `length` characters before its line end. The blank
// changes nothing a reader sees (the line buffer is blank-padded), but the
// second file's lines are all read through the line buffer.
std::string PaddedLines(const std::string& bytes, std::size_t length) {
  std::string padded;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::size_t text = end - start;
    if (end < bytes.size() && text > 0 && bytes[end - 1] == '\r') --text;
    padded.append(bytes, start, text);
    if (text == length && end < bytes.size()) padded += ' ';
    padded.append(bytes, start + text, end + 1 - start - text);
    start = end + 1;
  }
  return padded;
}

class InPlaceRecordTest : public RecordFileFixture {
 protected:
  // Reads both files record by record with `read`, which returns the
  // reader's result and its outputs as text, and compares everything.
  template <typename Read>
  void Compare(const std::string& bytes, std::size_t length, Read read) {
    QRVRecordFile in_place;
    QRVRecordFile through_buffer;
    OpenBytes(&in_place, bytes);
    int other_inter = 0;
    OpenBytes(&through_buffer, PaddedLines(bytes, length));
    through_buffer.inter_flag = &other_inter;
    for (int i = 0; i < 2100; ++i) {
      inter_ = 0;
      other_inter = 0;
      const std::string want = read(&through_buffer);
      const std::string got = read(&in_place);
      ASSERT_EQ(got, want) << "record " << i;
      ASSERT_EQ(
          std::memcmp(in_place.line, through_buffer.line, kLineBufferSize), 0)
          << "record " << i;
      ASSERT_EQ(in_place.line_count, through_buffer.line_count);
      ASSERT_EQ(in_place.line_ended, through_buffer.line_ended);
      ASSERT_EQ(inter_, other_inter);
    }
  }
};

// The readers that take their records in place, each with its record's
// width; a reader gives its result and its outputs as text.
struct InPlaceReader {
  const char* name;
  std::size_t width;
  std::string (*read)(QRVRecordFile* file);
};

std::string ReadGrowth(QRVRecordFile* file) {
  int number = 1;
  int rule = 2;
  char name[7] = "NAME";
  int x = 3;
  int y = 4;
  const int result = ReadGrowthRecord(file, &number, &rule, name, &x, &y);
  return std::to_string(result) + " " + std::to_string(number) + " " +
         std::to_string(rule) + " [" + name + "] " + std::to_string(x) + " " +
         std::to_string(y);
}

std::string ReadPoint(QRVRecordFile* file) {
  int values[7] = {1, 2, 3, 4, 5, 6, 7};  // number rule x y inter aux closure
  char attribute[11] = "ATTRIBUTE";
  char type = '#';
  const int result =
      ReadPointRecord(file, &values[0], &values[1], attribute, &values[2],
                      &values[3], &values[4], &type, &values[5], &values[6]);
  std::string text = std::to_string(result) + " [" + attribute + "] " +
                     std::to_string(static_cast<int>(type));
  for (const int value : values) text += " " + std::to_string(value);
  return text;
}

TEST_F(InPlaceRecordTest, RecordsReadAsThroughTheLineBuffer) {
  for (const InPlaceReader& reader :
       {InPlaceReader{"growth", growth_record::kWidth, ReadGrowth},
        InPlaceReader{"point", point_record::kWidth, ReadPoint}}) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(std::string(reader.name) + " " + std::to_string(seed));
      Compare(HostileLines(seed, 2000), reader.width, reader.read);
    }
  }
}

}  // namespace
}  // namespace tolvan
