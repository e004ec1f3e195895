#include "support/test_support.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "format/layout.h"
#include "format/record_file.h"

#if defined(_WIN32)
#include <process.h>
#define TOLVAN_GETPID _getpid
#else
#include <unistd.h>
#define TOLVAN_GETPID getpid
#endif

namespace tolvan::testing_support {

namespace fs = std::filesystem;

namespace {

// The name of the next TempDir: the test's, the process's and a count.
std::string NextTempDirName() {
  static int made = 0;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "tolvan-";
  if (info != nullptr) {
    name += std::string(info->test_suite_name()) + "-" + info->name();
  }
  name += "-" + std::to_string(TOLVAN_GETPID()) + "-" + std::to_string(made++);
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  return name;
}

}  // namespace

TempDir::TempDir() : folder_(NextTempDirName()) {}

std::string TempDir::Path(const std::string& name) const {
  return (path() / name).string();
}

std::string TempDir::Write(const std::string& name,
                           const std::string& bytes) const {
  const std::string path = Path(name);
  WriteFileBytes(path, bytes);
  return path;
}

std::string ReadFileBytes(const std::string& path) {
  std::optional<std::string> bytes = ReadBytes(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  return *std::move(bytes);
}

std::string ReadTextFile(const std::string& path) {
  return WithoutCrBeforeLf(ReadFileBytes(path));
}

std::string WithPlatformLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      out += kLineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  if (!WriteBytes(path, bytes))
    throw std::runtime_error("cannot write " + path);
}

std::string FixturePath(const std::string& name) {
  return (fs::path(TOLVAN_FIXTURE_DIR) / name).string();
}

std::vector<RunCase> WholeRunCases(std::string* error) {
  std::vector<RunCase> cases;
  std::string reason;
  if (!ReadCaseTable(FixturePath("e2e/cases.txt"), &cases, &reason)) {
    cases.clear();
  }
  if (error != nullptr) *error = reason;
  return cases;
}

::testing::AssertionResult LeftUntouched(
    const fs::path& folder, const std::set<std::string>& allowed,
    const fs::path& output, const std::optional<std::string>& old) {
  const std::string faults = UntouchedFaults(folder, allowed, output, old);
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults;
}

Columns& Columns::Put(int column, const std::string& text) {
  const auto start = static_cast<std::size_t>(column - 1);
  if (text_.size() < start + text.size()) {
    text_.resize(start + text.size(), ' ');
  }
  text_.replace(start, text.size(), text);
  return *this;
}

Columns& Columns::PutRight(int column, int width, std::int64_t value) {
  std::string text = std::to_string(value);
  if (text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return Put(column, text);
}

Columns& Columns::PutLeft(int column, int width, const std::string& text) {
  std::string padded = text;
  if (padded.size() < static_cast<std::size_t>(width)) {
    padded.append(static_cast<std::size_t>(width) - padded.size(), ' ');
  }
  return Put(column, padded);
}

PointLine::PointLine() = default;
PointLine& PointLine::Number(int value) {
  number_ = value;
  return *this;
}
PointLine& PointLine::Rule(int value) {
  rule_ = value;
  return *this;
}
PointLine& PointLine::Code(const std::string& code) {
  code_ = code;
  return *this;
}
PointLine& PointLine::X(std::int64_t value) {
  x_ = value;
  return *this;
}
PointLine& PointLine::Y(std::int64_t value) {
  y_ = value;
  return *this;
}
PointLine& PointLine::Class(const std::string& word) {
  class_ = word;
  return *this;
}
PointLine& PointLine::Type(char type) {
  type_ = type;
  return *this;
}
PointLine& PointLine::Aux(int value) {
  aux_ = value;
  return *this;
}
PointLine& PointLine::Closure(const std::string& word) {
  closure_ = word;
  return *this;
}
PointLine& PointLine::Raw(int column, const std::string& text) {
  raw_.emplace_back(column, text);
  return *this;
}

std::string PointLine::Build() const {
  namespace f = point_record;
  Columns line;
  if (number_ != -1) {
    line.PutRight(f::kNumber.column(), f::kNumber.width, number_);
  }
  if (rule_ != -1) line.PutRight(f::kRule.column(), f::kRule.width, rule_);
  line.PutLeft(f::kAttribute.column(), f::kAttribute.width, code_);
  line.PutRight(f::kX.column(), f::kX.width, x_);
  line.PutRight(f::kY.column(), f::kY.width, y_);
  line.PutLeft(f::kLineClass.column(), f::kLineClass.width, class_);
  line.Put(f::kLineType.column(), std::string(1, type_));
  if (aux_ != -1) line.PutRight(f::kAux.column(), f::kAux.width, aux_);
  line.PutLeft(f::kClosure.column(), f::kClosure.width, closure_);
  for (const auto& [column, text] : raw_) line.Put(column, text);
  return line.str();
}

std::string HeaderLine(const std::string& text1, const std::string& text2,
                       const std::string& text3, const std::string& flag,
                       int number1, int number2, int number3) {
  namespace f = header_record;
  char numbers[16];
  std::snprintf(numbers, sizeof numbers, "%04d%-3d%-2d", number1, number2,
                number3);
  Columns line;
  line.PutLeft(f::kText1.column(), f::kText1.width, text1)
      .PutLeft(f::kText2.column(), f::kText2.width, text2)
      .PutLeft(f::kText3.column(), f::kText3.width, text3);
  line.PutLeft(f::kMirrored.column(), f::kMirrored.width, flag)
      .Put(f::kNumber1.column(), numbers);
  return line.str();
}

namespace {

// `text` right-aligned in `width` columns ("%6s").
std::string RightAligned(const std::string& text, int width) {
  std::string padded = text;
  const auto columns = static_cast<std::size_t>(width);
  if (padded.size() < columns) padded.insert(0, columns - padded.size(), ' ');
  return padded;
}

}  // namespace

std::string SizeTableLine(int count, int step, bool numeric,
                          const std::string& digitizer,
                          const std::string& label) {
  namespace f = size_table_record;
  Columns line;
  line.PutLeft(f::kAlphanumeric.column(), f::kAlphanumeric.width,
               numeric ? f::kNumericWord : f::kAlphanumericWord);
  line.PutLeft(f::kDigitizer.column(), f::kDigitizer.width, digitizer);
  line.Put(f::kLabel.column(), RightAligned(label, f::kLabel.width));
  line.PutRight(f::kStep.column(), f::kStep.width, step)
      .PutRight(f::kCount.column(), f::kCount.width, count);
  return line.str();
}

std::string SizeNamesLine(const std::vector<std::string>& names) {
  std::string line;
  for (const std::string& name : names) {
    line += RightAligned(name, size_name_record::kNameWidth);
  }
  return line;
}

std::string GrowthLine(int number, int rule, const std::string& size_name,
                       std::int64_t x, std::int64_t y) {
  namespace f = growth_record;
  Columns line;
  if (number != -1) {
    line.PutRight(f::kNumber.column(), f::kNumber.width, number);
  }
  line.PutRight(f::kRule.column(), f::kRule.width, rule);
  line.Put(f::kSizeName.column(), RightAligned(size_name, f::kSizeName.width));
  line.PutRight(f::kX.column(), f::kX.width, x)
      .PutRight(f::kY.column(), f::kY.width, y);
  return line.str();
}

std::string Padded(std::string line, std::size_t width) {
  line.resize(width, ' ');
  return line;
}

std::string WithNul(std::string line, std::size_t column) {
  if (line.size() < column) line.resize(column, ' ');
  line[column - 1] = '\0';
  return line;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

std::string FileText(const std::vector<std::string>& lines) {
  return WithPlatformLineEnds(Lines(lines));
}

}  // namespace tolvan::testing_support
