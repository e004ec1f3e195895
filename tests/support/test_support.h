// Helpers shared by the tests: temporary folders, whole-file I/O, the check
// that a run left its output alone, and builders of fixed-column grade file
// lines. What needs no GoogleTest is in support/files.h.
#ifndef TOLVAN_TESTS_SUPPORT_TEST_SUPPORT_H_
#define TOLVAN_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/layout.h"
#include "support/files.h"
#include "support/run_cases.h"

namespace tolvan::testing_support {

// A fresh folder, named after the test, the process and a count of the
// folders made before it (so two in one test do not meet), removed with its
// contents.
class TempDir {
 public:
  TempDir();

  const std::filesystem::path& path() const { return folder_.path(); }
  // The path of `name` inside the folder, as a string.
  std::string Path(const std::string& name) const;
  // Writes `bytes` to `name` inside the folder; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  ScopedFolder folder_;
};

// A test whose TempDir is the current directory while it runs.
class InTempDirTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedCurrentDir cwd_{dir_.path()};
};

// The file's bytes; throws std::runtime_error when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// The file's bytes with the CR of every CR LF pair dropped: text written in
// the platform's line ends, compared with LF-only expectations.
std::string ReadTextFile(const std::string& path);
// `text` with every LF turned into the platform's line end, as the writer
// writes it.
std::string WithPlatformLineEnds(const std::string& text);
// Creates or truncates `path`; throws std::runtime_error when that fails.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Folder of the checked-in fixture files (tests/fixtures).
std::string FixturePath(const std::string& name);

// The whole-run cases of tests/fixtures/e2e/cases.txt, the table the host
// program runs too. A table that cannot be read gives no cases, `error`
// (when set) then saying why.
std::vector<RunCase> WholeRunCases(std::string* error = nullptr);

// Succeeds when `output` still holds `old` and `folder` holds nothing but
// the names in `allowed`: a run that must not write changed nothing and left
// no temporary file behind. With `old` nullopt, `output` must not exist.
::testing::AssertionResult LeftUntouched(
    const std::filesystem::path& folder, const std::set<std::string>& allowed,
    const std::filesystem::path& output,
    const std::optional<std::string>& old = std::string(kOldOutput));

// A fixed-column line: text placed at 1-based columns, blanks between. The
// result has no line end and no trailing blanks beyond the last field set.
class Columns {
 public:
  // Puts `text` at column `column` (1-based), overwriting what is there.
  Columns& Put(int column, const std::string& text);
  // Puts `value` right-aligned in `width` columns ending at column
  // `column + width - 1`.
  Columns& PutRight(int column, int width, std::int64_t value);
  // Puts `text` left-aligned in `width` columns, blank-filled.
  Columns& PutLeft(int column, int width, const std::string& text);
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// A point record, columns as in the file format: point number 1-5, rule
// number 6-10, attribute code 11-20, x 21-30, y 31-40, line class 41-45, line
// type 46, auxiliary number 47-50, closure 51-56. Defaults: blank numbers,
// blank code, (0, 0), "PERIM", blank type, "NO".
class PointLine {
 public:
  PointLine();
  PointLine& Number(int value);              // -1 leaves the field blank.
  PointLine& Rule(int value);                // -1 leaves the field blank.
  PointLine& Code(const std::string& code);  // Up to 10 characters.
  PointLine& X(std::int64_t value);
  PointLine& Y(std::int64_t value);
  PointLine& At(std::int64_t x, std::int64_t y) { return X(x).Y(y); }
  PointLine& Class(const std::string& word);  // "INTER" or "PERIM".
  PointLine& Type(char type);
  PointLine& Aux(int value);                    // -1 leaves the field blank.
  PointLine& Closure(const std::string& word);  // "NO", "OPEN", "CLOSED".
  // Overwrites columns from `column` on with raw text.
  PointLine& Raw(int column, const std::string& text);
  std::string Build() const;  // Without line end.

 private:
  int number_ = -1, rule_ = -1, aux_ = -1;
  std::string code_, class_ = point_record::kPerimWord,
                     closure_ = ClosureWord(kClosureNo);
  std::int64_t x_ = 0, y_ = 0;
  char type_ = ' ';
  std::vector<std::pair<int, std::string>> raw_;
};

// Header record: texts 1-20, 21-40, 41-60, flag word 61-70, numbers 71-74
// ("%04d"), 75-77, 78-79.
std::string HeaderLine(
    const std::string& text1 = "PIECE", const std::string& text2 = "",
    const std::string& text3 = "",
    const std::string& flag = header_record::kNotMirroredWord, int number1 = 0,
    int number2 = 0, int number3 = 0);
inline const std::string kTerminator(kSectionTerminatorZeros, '0');
// Size-table header record: "NUMERIC"/"ALPHANUM" 1-10, digitizer 11-30,
// label 31-36, step 41-46, count 51-56.
std::string SizeTableLine(int count, int step = 2, bool numeric = true,
                          const std::string& digitizer = "DIGITIZER",
                          const std::string& label = "");
// Size-name record: each name right-aligned in 6 columns.
std::string SizeNamesLine(const std::vector<std::string>& names);
// Growth record: point number 1-5, rule number 6-10, size name 11-16, x
// 21-30, y 31-40.
std::string GrowthLine(int number, int rule, const std::string& size_name,
                       std::int64_t x, std::int64_t y);

// `line` cut or filled with blanks to `width` characters.
std::string Padded(std::string line, std::size_t width);
// `line` with a NUL byte in `column` (1-based), filled with blanks to reach
// it.
std::string WithNul(std::string line, std::size_t column);

// Joins lines, each followed by "\n".
std::string Lines(const std::vector<std::string>& lines);
// Joins lines, each followed by the platform's line end: the text the
// record layer writes.
std::string FileText(const std::vector<std::string>& lines);

}  // namespace tolvan::testing_support

#endif  // TOLVAN_TESTS_SUPPORT_TEST_SUPPORT_H_
