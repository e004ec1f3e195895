// The table of whole-run cases (tests/fixtures/e2e/cases.txt) and the one
// way to run a case and check its outcome, shared by the end-to-end tests
// (the library linked in) and the host program (a library loaded by name,
// under Wine for the Windows DLLs). Without GoogleTest.
//
// Table: one case a line, '#' starts a comment, fields separated by blanks,
// file names relative to the table's folder:
//
//   NAME INPUT RESULT OUTPUT REPORT [OPTION...]
//
// NAME names the case. INPUT is a grade file; one that does not exist
// stands for none (the input path then names no file). RESULT is the
// expected result code. OUTPUT is the expected output file, or "-" when the
// output path must be left as it was. REPORT is the file of the expected
// run report, or "-" for an empty report; in it "{IN}" and "{OUT}" stand for
// the input and output paths the run was given. Options:
//   existing     the output path holds kOldOutput before the run
//   read-only    as "existing", and that file is read-only
//   in-place     the output path is the input path
#ifndef TOLVAN_TESTS_SUPPORT_RUN_CASES_H_
#define TOLVAN_TESTS_SUPPORT_RUN_CASES_H_

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvan::testing_support {

struct RunCase {
  int line = 0;  // In the table.
  std::string name;
  std::string input;
  int result = 0;
  std::string output;  // A file name or "-".
  std::string report;  // A file name or "-".
  bool existing = false;
  bool read_only = false;
  bool in_place = false;
};

// Names a case in test failure messages.
inline void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Reads the table at `path`. Returns false, with the reason in `error`,
// when it cannot be read or a line is not a case.
bool ReadCaseTable(const std::filesystem::path& path,
                   std::vector<RunCase>* cases, std::string* error);

// The reason `c` cannot run here (a read-only file does not hold back the
// superuser), or "" when it can.
std::string CaseSkipReason(const RunCase& c);

// The entry point under test: QRVGradeMain, linked or looked up by name.
using GradeMain =
    std::function<int(const char* input, const char* output, int write_report)>;

struct CaseRunOptions {
  // Give the run absolute paths rather than the names "in.grd" and
  // "out.grd" in its current directory (as the host application does).
  bool absolute_paths = false;
  // Put kOldOutput at the output path also when the case does not ask for
  // it (never for "in-place").
  bool old_output = false;
};

// Runs `c` in `folder`, which must be empty, with the report requested and
// `folder` as the current directory: the input copied in as "in.grd", the
// output path "out.grd" (or "in.grd" for "in-place"). Checks the result
// code, the output (or that the output path is as it was), the report in
// the current directory, that written text has the platform's line ends
// (texts are compared with the CR of CR LF dropped, so one set of expected
// files serves every platform), and that nothing else is left in `folder`.
// `table_folder` is the folder of the table. Returns the faults found.
std::vector<std::string> RunTableCase(const RunCase& c,
                                      const std::filesystem::path& table_folder,
                                      const std::filesystem::path& folder,
                                      const GradeMain& grade_main,
                                      const CaseRunOptions& options = {});

// `text` with every `from` replaced by `to`, left to right.
std::string Replaced(std::string text, const std::string& from,
                     const std::string& to);

}  // namespace tolvan::testing_support

#endif  // TOLVAN_TESTS_SUPPORT_RUN_CASES_H_
