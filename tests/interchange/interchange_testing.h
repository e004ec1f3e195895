// Helpers of the interchange tests: numbers and points from texts, texts with
// CR LF line ends, a sample drawing of two pattern pieces, and running the
// real readers (ezdxf, LibreCAD) as child processes.
#ifndef TOLVAN_TESTS_INTERCHANGE_INTERCHANGE_TESTING_H_
#define TOLVAN_TESTS_INTERCHANGE_INTERCHANGE_TESTING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "interchange/decimal.h"
#include "interchange/dxf_document.h"
#include "interchange/text.h"
#include "interchange/units.h"

namespace tolvan::interchange::interchange_testing {

// The number of a text the test knows to be right (fails the test if not).
Decimal D(const std::string& text);
// A point in the plane from number texts.
DxfPoint P(const std::string& x, const std::string& y);
// The file unit of a text the test knows to be right (fails the test if
// not, and gives 1mm then).
FileUnit Unit(const std::string& text);
// `text` with every LF made CR LF.
std::string Crlf(const std::string& text);
// True when every byte is printable ASCII or part of a CR LF line end, and
// every line ends in CR LF.
bool IsPrintableWithCrlf(const std::string& bytes);

// Expects `rounded` to be `value` with the rounding error `error` (exact
// when 0); `why` is the reason it failed, if it did.
void ExpectRounded(const std::optional<RoundedInteger>& rounded,
                   const std::string& why, std::int64_t value, double error);

// What `read` makes of `bytes`, which it must read without an error.
template <typename Model>
Model ReadOrFail(bool (*read)(std::string_view, Model*, InterchangeError*),
                 std::string_view bytes) {
  Model model;
  InterchangeError error;
  EXPECT_TRUE(read(bytes, &model, &error)) << error.ToString();
  return model;
}

// A text a reader must refuse, at `line`, with a message holding `message`.
struct ReadErrorCase {
  std::string name;
  std::string text;
  int line;
  std::string message;
};

template <typename Model>
void ExpectReadErrors(bool (*read)(std::string_view, Model*, InterchangeError*),
                      const std::vector<ReadErrorCase>& cases) {
  for (const ReadErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Model model;
    InterchangeError error;
    EXPECT_FALSE(read(c.text, &model, &error));
    EXPECT_EQ(error.line, c.line) << error.ToString();
    EXPECT_NE(error.message.find(c.message), std::string::npos)
        << error.ToString();
  }
}

// Two pieces as an export writes them: blocks FRONT and BACK (closed
// outlines on layer 1 with every kind of entity the writer writes: grade
// points on layers 2 and 3 with their "# n" texts, an internal line on
// layer 8, a grain line on 7, piece texts), inserted at 0,0 on layer 1, and
// style texts in ENTITIES. Numbers have up to 3 decimals.
DxfDocument SamplePieces();

// One line a block and an entity, in the format of ezdxf_dump.py: the
// document as a receiver sees it. Blocks whose names begin with '$' or '*'
// (layout blocks) are left out.
std::string DumpForComparison(const DxfDocument& document);

// The result of a child process.
struct ChildRun {
  bool started = false;
  int exit_code = -1;
  std::string message;
};
ChildRun RunProgram(const std::vector<std::string>& argv);

// Debian's own python3 (ezdxf is installed for it, not for a pyenv python
// first on PATH), and the folder of this directory's scripts.
inline constexpr const char* kPython = "/usr/bin/python3";
std::string ScriptPath(const std::string& name);
// Whether ezdxf can be imported by kPython.
bool HaveEzdxf();

}  // namespace tolvan::interchange::interchange_testing

#endif  // TOLVAN_TESTS_INTERCHANGE_INTERCHANGE_TESTING_H_
