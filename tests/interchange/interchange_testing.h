// Helpers of the interchange tests: numbers and points from texts, texts with
// CR LF line ends, a sample drawing of two pattern pieces, and running the
// real readers (ezdxf, LibreCAD) as child processes.
#ifndef TOLVAN_TESTS_INTERCHANGE_INTERCHANGE_TESTING_H_
#define TOLVAN_TESTS_INTERCHANGE_INTERCHANGE_TESTING_H_

#include <string>
#include <vector>

#include "interchange/decimal.h"
#include "interchange/dxf_document.h"

namespace tolvan::interchange::interchange_testing {

// The number of a text the test knows to be right (fails the test if not).
Decimal D(const std::string& text);
// A point in the plane from number texts.
DxfPoint P(const std::string& x, const std::string& y);
// `text` with every LF made CR LF.
std::string Crlf(const std::string& text);
// True when every byte is printable ASCII or part of a CR LF line end, and
// every line ends in CR LF.
bool IsPrintableWithCrlf(const std::string& bytes);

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
