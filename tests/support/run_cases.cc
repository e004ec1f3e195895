#include "support/run_cases.h"

#include <exception>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "support/files.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace tolvan::testing_support {
namespace {

namespace fs = std::filesystem;

constexpr char kReportName[] = "QRVGRADE.REP";
constexpr char kInputName[] = "in.grd";
constexpr char kOutputName[] = "out.grd";

#if defined(_WIN32)
constexpr bool kCrLfLineEnds = true;
#else
constexpr bool kCrLfLineEnds = false;
#endif

// Empty when every line end of `text` is the platform's, else what is wrong.
std::string LineEndFault(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    const bool after_cr = i > 0 && text[i - 1] == '\r';
    if (after_cr != kCrLfLineEnds) {
      return std::string("line end at byte ") + std::to_string(i) +
             (kCrLfLineEnds ? " is a bare LF, expected CR LF"
                            : " is CR LF, expected LF");
    }
  }
  return {};
}

// A first difference of two texts, for the failure message.
std::string FirstDifference(const std::string& got, const std::string& want) {
  std::size_t line = 1;
  std::size_t start = 0;
  for (std::size_t i = 0;; ++i) {
    const bool got_end = i >= got.size();
    const bool want_end = i >= want.size();
    if (got_end && want_end) return "texts are equal";
    if (got_end || want_end || got[i] != want[i]) {
      auto line_of = [start](const std::string& text) {
        if (start >= text.size()) return std::string("<end of file>");
        const std::size_t end = text.find('\n', start);
        // Appended rather than joined with +, which GCC 12 at -O3 takes for
        // an overlapping copy (-Wrestrict).
        std::string quoted = "\"";
        quoted.append(text, start,
                      end == std::string::npos ? end : end - start);
        quoted += '"';
        return quoted;
      };
      return "line " + std::to_string(line) + ": got " + line_of(got) +
             ", expected " + line_of(want);
    }
    if (got[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
}

// Makes a file writable again so that its folder can be removed.
void MakeWritable(const fs::path& path) {
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
}

}  // namespace

bool ReadCaseTable(const fs::path& path, std::vector<RunCase>* cases,
                   std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the case table " + path.string();
    return false;
  }
  std::set<std::string> names;
  std::string text;
  for (int line_number = 1; std::getline(in, text); ++line_number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::size_t hash = text.find('#');
    if (hash != std::string::npos) text.erase(hash);
    std::istringstream fields(text);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.empty()) continue;
    const std::string where =
        path.string() + ":" + std::to_string(line_number) + ": ";
    if (words.size() < 5) {
      *error = where + "expected NAME INPUT RESULT OUTPUT REPORT [OPTION...]";
      return false;
    }
    RunCase c;
    c.line = line_number;
    c.name = words[0];
    c.input = words[1];
    try {
      std::size_t used = 0;
      c.result = std::stoi(words[2], &used);
      if (used != words[2].size()) throw std::invalid_argument(words[2]);
    } catch (const std::exception&) {
      *error = where + "result \"" + words[2] + "\" is not a number";
      return false;
    }
    c.output = words[3];
    c.report = words[4];
    for (std::size_t i = 5; i < words.size(); ++i) {
      if (words[i] == "existing") {
        c.existing = true;
      } else if (words[i] == "read-only") {
        c.existing = c.read_only = true;
      } else if (words[i] == "in-place") {
        c.in_place = true;
      } else {
        *error = where + "unknown option \"" + words[i] + "\"";
        return false;
      }
    }
    if (c.in_place && c.existing) {
      *error = where + "in-place takes no other output option";
      return false;
    }
    if (!names.insert(c.name).second) {
      *error = where + "a second case named " + c.name;
      return false;
    }
    cases->push_back(c);
  }
  if (cases->empty()) {
    *error = "no cases in " + path.string();
    return false;
  }
  return true;
}

std::string CaseSkipReason(const RunCase& c) {
#if !defined(_WIN32)
  // Windows refuses to open a read-only file for writing, whoever asks;
  // permission bits do not hold back the superuser.
  if (c.read_only && geteuid() == 0) return "read-only files are writable here";
#else
  (void)c;
#endif
  return "";
}

std::vector<std::string> RunTableCase(const RunCase& c,
                                      const fs::path& table_folder,
                                      const fs::path& folder,
                                      const GradeMain& grade_main,
                                      const CaseRunOptions& options) {
  std::vector<std::string> faults;
  auto expected_text = [&](const std::string& field,
                           std::string* text) -> bool {
    if (field == "-") {
      text->clear();
      return true;
    }
    const auto bytes = ReadBytes(table_folder / field);
    if (!bytes) {
      faults.push_back("cannot read expected file " +
                       (table_folder / field).string());
      return false;
    }
    *text = WithoutCrBeforeLf(*bytes);
    return true;
  };

  std::string input_bytes;
  const bool has_input = fs::exists(table_folder / c.input);
  if (has_input) {
    const auto bytes = ReadBytes(table_folder / c.input);
    if (!bytes) {
      faults.push_back("cannot read input " +
                       (table_folder / c.input).string());
      return faults;
    }
    input_bytes = *bytes;
    if (!WriteBytes(folder / kInputName, input_bytes)) {
      faults.push_back("cannot copy the input into " + folder.string());
      return faults;
    }
  }
  const std::string output_name = c.in_place ? kInputName : kOutputName;
  // What the output path holds before the run.
  std::optional<std::string> old_output;
  if (c.in_place && has_input) old_output = input_bytes;
  if (c.existing || (options.old_output && !c.in_place)) {
    old_output = kOldOutput;
    if (!WriteBytes(folder / kOutputName, kOldOutput)) {
      faults.push_back("cannot write the old output");
      return faults;
    }
    if (c.read_only) {
      fs::permissions(folder / kOutputName,
                      fs::perms::owner_write | fs::perms::group_write |
                          fs::perms::others_write,
                      fs::perm_options::remove);
    }
  }

  const std::string input_path =
      options.absolute_paths ? (folder / kInputName).string() : kInputName;
  const std::string output_path =
      options.absolute_paths ? (folder / output_name).string() : output_name;
  std::string want_output;
  std::string want_report;
  if (!expected_text(c.output, &want_output) ||
      !expected_text(c.report, &want_report)) {
    return faults;
  }
  want_report =
      Replaced(Replaced(want_report, "{IN}", input_path), "{OUT}", output_path);

  int result = 0;
  {
    const ScopedCurrentDir cwd(folder);
    result = grade_main(input_path.c_str(), output_path.c_str(), 1);
  }
  if (c.read_only) MakeWritable(folder / kOutputName);

  if (result != c.result) {
    faults.push_back("result " + std::to_string(result) + ", expected " +
                     std::to_string(c.result));
  }

  std::set<std::string> allowed = {kReportName};
  if (has_input) allowed.insert(kInputName);
  if (c.output == "-") {
    // Nothing may be written: no output, no temporary file, no stray report.
    if (old_output) allowed.insert(output_name);
    std::istringstream lines(
        UntouchedFaults(folder, allowed, folder / output_name, old_output));
    for (std::string fault; std::getline(lines, fault);) {
      faults.push_back(fault);
    }
  } else {
    allowed.insert(output_name);
    const auto output = ReadBytes(folder / output_name);
    if (!output) {
      faults.push_back("no output file was written");
    } else {
      const std::string fault = LineEndFault(*output);
      if (!fault.empty()) faults.push_back("output: " + fault);
      const std::string plain = WithoutCrBeforeLf(*output);
      if (plain != want_output) {
        faults.push_back("output differs from " + c.output + ": " +
                         FirstDifference(plain, want_output));
      }
    }
    for (const std::string& name : LeftBehind(folder, allowed)) {
      faults.push_back("left behind: " + name);
    }
  }

  const auto report = ReadBytes(folder / kReportName);
  if (!report) {
    faults.push_back(std::string("no ") + kReportName +
                     " in the current directory");
  } else {
    const std::string fault = LineEndFault(*report);
    if (!fault.empty()) faults.push_back("report: " + fault);
    const std::string plain = WithoutCrBeforeLf(*report);
    if (plain != want_report) {
      faults.push_back(
          "report differs from " +
          (c.report == "-" ? std::string("the empty report") : c.report) +
          ": " + FirstDifference(plain, want_report));
    }
  }
  return faults;
}

std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos;
       at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace tolvan::testing_support
