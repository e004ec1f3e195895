// A stand-in for the host application: loads a TOLVAN library by file name
// at run time, looks both exports up by name, prints the version banner and,
// given a manifest, converts each listed case and checks its outcome.
//
//   tolvan_host LIBRARY [--banner EXPECTED] [--cases MANIFEST] [--work DIR]
//
// Manifest: one case a line, '#' starts a comment, fields separated by
// blanks, paths relative to the manifest's folder:
//
//   INPUT RESULT OUTPUT [REPORT [OPTION...]]
//
// INPUT is a grade file; "-" or a file that does not exist stands for none
// (the input path then names no file). RESULT is the expected result code.
// OUTPUT is the expected output file, or "-" when the output path must be
// left as it was. REPORT is the expected content of the run report, or "-"
// for an empty report; when it is left out, the report's content is not
// checked. Options:
//   existing     the output path holds an older file before the run
//   read-only    as "existing", and that file is read-only
//   in-place     the output path is the input path
//
// Each case runs in a fresh folder that is also the current directory, with
// the input copied in as "in.grd", the output path "out.grd" (or "in.grd"
// for in-place) and the report requested. Besides the result code and the
// texts, the host checks that the report lands in the current directory,
// that the run leaves no other file behind, and that written text uses the
// platform's line ends (CR LF on Windows, LF elsewhere). Texts are compared
// with the CR before each LF dropped, so one set of expected files serves
// every platform.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tolvan/tolvan.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

using GradeMainFn = int(TOLVAN_CALL*)(const char*, const char*, int);
using GradeVersionFn = int(TOLVAN_CALL*)(char*);

constexpr char kReportName[] = "QRVGRADE.REP";
constexpr char kInputName[] = "in.grd";
constexpr char kOutputName[] = "out.grd";
constexpr char kOldOutput[] = "OLD OUTPUT, NOT A GRADE FILE\n";

// ---- Platform: the loaded library and the process id. ----

#if defined(_WIN32)

constexpr bool kCrLfLineEnds = true;

class Library {
 public:
  explicit Library(const std::string& path)
      : handle_(LoadLibraryA(path.c_str())) {
    if (handle_ == nullptr) {
      error_ = "LoadLibraryA failed, error " + std::to_string(GetLastError());
    }
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (handle_ != nullptr) FreeLibrary(handle_);
  }

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  template <typename Fn>
  Fn Find(const char* name) const {
    const FARPROC proc = GetProcAddress(handle_, name);
    // Through the generic function pointer type, which GCC accepts without
    // a cast-function-type warning.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
  }

 private:
  HMODULE handle_;
  std::string error_;
};

unsigned long ProcessId() { return GetCurrentProcessId(); }

// Windows refuses to open a read-only file for writing, whoever asks.
bool ReadOnlyFilesAreWritable() { return false; }

#else

constexpr bool kCrLfLineEnds = false;

class Library {
 public:
  explicit Library(const std::string& path)
      : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
      const char* message = dlerror();
      error_ = message != nullptr ? message : "dlopen failed";
    }
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (handle_ != nullptr) dlclose(handle_);
  }

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  template <typename Fn>
  Fn Find(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }

 private:
  void* handle_;
  std::string error_;
};

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

// Permission bits do not hold back the superuser.
bool ReadOnlyFilesAreWritable() { return geteuid() == 0; }

#endif

// ---- Files and texts. ----

std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// The text with the CR before each LF dropped.
std::string WithoutCrBeforeLf(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  return plain;
}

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
        return "\"" +
               text.substr(start,
                           end == std::string::npos ? end : end - start) +
               "\"";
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

// ---- Cases. ----

struct Case {
  int line = 0;       // In the manifest.
  std::string input;  // Manifest field: a path or "-".
  int result = 0;
  std::string output;  // A path or "-".
  std::string report;  // A path, "-", or empty for "not checked".
  bool existing = false;
  bool read_only = false;
  bool in_place = false;
  std::string name() const { return input == "-" ? "(no input)" : input; }
};

bool ParseManifest(const fs::path& manifest, std::vector<Case>* cases,
                   std::string* error) {
  std::ifstream in(manifest);
  if (!in) {
    *error = "cannot read manifest " + manifest.string();
    return false;
  }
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
        manifest.string() + ":" + std::to_string(line_number) + ": ";
    if (words.size() < 3) {
      *error = where + "expected INPUT RESULT OUTPUT [REPORT [OPTION...]]";
      return false;
    }
    Case c;
    c.line = line_number;
    c.input = words[0];
    try {
      std::size_t used = 0;
      c.result = std::stoi(words[1], &used);
      if (used != words[1].size()) throw std::invalid_argument(words[1]);
    } catch (const std::exception&) {
      *error = where + "result \"" + words[1] + "\" is not a number";
      return false;
    }
    c.output = words[2];
    if (words.size() > 3) c.report = words[3];
    for (std::size_t i = 4; i < words.size(); ++i) {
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
    if (c.in_place && (c.existing || c.input == "-")) {
      *error = where + "in-place needs an input and no other output option";
      return false;
    }
    cases->push_back(c);
  }
  return true;
}

// Restores the current directory when a case ends.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const fs::path& dir)
      : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;
  ~ScopedCurrentDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
  }

 private:
  fs::path previous_;
};

// Makes a file writable again so that its folder can be removed.
void MakeWritable(const fs::path& path) {
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
}

// Runs one case in `folder` (fresh and empty). Returns the faults found.
std::vector<std::string> RunCase(const Case& c, const fs::path& base,
                                 const fs::path& folder,
                                 GradeMainFn grade_main) {
  std::vector<std::string> faults;
  auto expected_text = [&](const std::string& field,
                           std::string* text) -> bool {
    if (field == "-") {
      text->clear();
      return true;
    }
    const auto bytes = ReadBytes(base / field);
    if (!bytes) {
      faults.push_back("cannot read expected file " + (base / field).string());
      return false;
    }
    *text = WithoutCrBeforeLf(*bytes);
    return true;
  };

  std::string input_bytes;
  const bool has_input = c.input != "-" && fs::exists(base / c.input);
  if (has_input) {
    const auto bytes = ReadBytes(base / c.input);
    if (!bytes) {
      faults.push_back("cannot read input " + (base / c.input).string());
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
  if (c.existing) {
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

  std::string want_output;
  std::string want_report;
  if (!expected_text(c.output, &want_output) ||
      (!c.report.empty() && !expected_text(c.report, &want_report))) {
    return faults;
  }

  int result = 0;
  {
    ScopedCurrentDir cwd(folder);
    result = grade_main(kInputName, output_name.c_str(), 1);
  }
  if (c.read_only) MakeWritable(folder / kOutputName);

  if (result != c.result) {
    faults.push_back("result " + std::to_string(result) + ", expected " +
                     std::to_string(c.result));
  }

  const auto output = ReadBytes(folder / output_name);
  if (c.output == "-") {
    if (output != old_output) {
      faults.push_back(old_output ? "the output path was changed"
                                  : "an output file was written");
    }
  } else if (!output) {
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

  const auto report = ReadBytes(folder / kReportName);
  if (!report) {
    faults.push_back(std::string("no ") + kReportName +
                     " in the current directory");
  } else {
    const std::string fault = LineEndFault(*report);
    if (!fault.empty()) faults.push_back("report: " + fault);
    const std::string plain = WithoutCrBeforeLf(*report);
    if (!c.report.empty() && plain != want_report) {
      faults.push_back(
          "report differs from " +
          (c.report == "-" ? std::string("the empty report") : c.report) +
          ": " + FirstDifference(plain, want_report));
    }
  }

  // Nothing else may be left: no temporary output, no stray report.
  std::set<std::string> allowed = {kReportName};
  if (has_input) allowed.insert(kInputName);
  if (output || old_output) allowed.insert(output_name);
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (allowed.count(name) == 0) faults.push_back("left behind: " + name);
  }
  return faults;
}

int RunCases(const fs::path& manifest, const fs::path& work_root,
             GradeMainFn grade_main) {
  std::vector<Case> cases;
  std::string error;
  if (!ParseManifest(manifest, &cases, &error)) {
    std::fprintf(stderr, "tolvan_host: %s\n", error.c_str());
    return 2;
  }
  if (cases.empty()) {
    std::fprintf(stderr, "tolvan_host: no cases in %s\n",
                 manifest.string().c_str());
    return 2;
  }
  const fs::path base = fs::absolute(manifest).parent_path();
  const fs::path work =
      fs::absolute(work_root) / ("tolvan_host-" + std::to_string(ProcessId()));
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (c.read_only && ReadOnlyFilesAreWritable()) {
      ++skipped;
      std::printf("skip  line %d: %s (read-only files are writable here)\n",
                  c.line, c.name().c_str());
      continue;
    }
    const fs::path folder = work / ("case" + std::to_string(i + 1));
    std::vector<std::string> faults;
    try {
      fs::remove_all(folder);
      fs::create_directories(folder);
      faults = RunCase(c, base, folder, grade_main);
    } catch (const std::exception& e) {
      faults.push_back(std::string("host error: ") + e.what());
    }
    if (faults.empty()) {
      ++passed;
      std::printf("ok    line %d: %s\n", c.line, c.name().c_str());
    } else {
      ++failed;
      std::printf("FAIL  line %d: %s\n", c.line, c.name().c_str());
      for (const auto& fault : faults)
        std::printf("        %s\n", fault.c_str());
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  return failed == 0 ? 0 : 1;
}

void Usage() {
  std::fprintf(stderr,
               "usage: tolvan_host LIBRARY [--banner EXPECTED] "
               "[--cases MANIFEST] [--work DIR]\n");
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string library_path = argv[1];
  std::optional<std::string> expected_banner;
  std::optional<std::string> manifest;
  fs::path work_root = fs::temp_directory_path();
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      Usage();
      return 2;
    }
    const std::string value = argv[++i];
    if (option == "--banner") {
      expected_banner = value;
    } else if (option == "--cases") {
      manifest = value;
    } else if (option == "--work") {
      work_root = value;
    } else {
      Usage();
      return 2;
    }
  }

  const Library library(library_path);
  if (!library.loaded()) {
    std::fprintf(stderr, "tolvan_host: cannot load %s: %s\n",
                 library_path.c_str(), library.error().c_str());
    return 1;
  }
  const auto grade_version = library.Find<GradeVersionFn>("QRVGradeVersion");
  const auto grade_main = library.Find<GradeMainFn>("QRVGradeMain");
  if (grade_version == nullptr || grade_main == nullptr) {
    std::fprintf(stderr, "tolvan_host: %s lacks %s\n", library_path.c_str(),
                 grade_version == nullptr ? "QRVGradeVersion" : "QRVGradeMain");
    return 1;
  }

  // The banner must end within the documented buffer size, and nothing
  // after its NUL may be touched.
  constexpr unsigned char kFill = 0xAA;
  unsigned char buffer[2 * TOLVAN_VERSION_BUFFER_SIZE];
  std::memset(buffer, kFill, sizeof buffer);
  const int level = grade_version(reinterpret_cast<char*>(buffer));
  const void* nul = std::memchr(buffer, 0, TOLVAN_VERSION_BUFFER_SIZE);
  if (nul == nullptr) {
    std::fprintf(stderr,
                 "tolvan_host: the banner does not end within %d bytes\n",
                 TOLVAN_VERSION_BUFFER_SIZE);
    return 1;
  }
  const std::string banner(reinterpret_cast<const char*>(buffer));
  for (std::size_t i = banner.size() + 1; i < sizeof buffer; ++i) {
    if (buffer[i] != kFill) {
      std::fprintf(stderr,
                   "tolvan_host: byte %s after the banner was written\n",
                   std::to_string(i).c_str());
      return 1;
    }
  }
  std::printf("%s\n", banner.c_str());
  int status = 0;
  if (level != TOLVAN_INTERFACE_LEVEL) {
    std::fprintf(stderr, "tolvan_host: interface level %d, expected %d\n",
                 level, TOLVAN_INTERFACE_LEVEL);
    status = 1;
  }
  if (expected_banner && banner != *expected_banner) {
    std::fprintf(stderr, "tolvan_host: banner \"%s\", expected \"%s\"\n",
                 banner.c_str(), expected_banner->c_str());
    status = 1;
  }
  if (manifest) {
    std::fflush(stdout);
    const int cases_status = RunCases(*manifest, work_root, grade_main);
    if (cases_status != 0) status = cases_status;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvan_host: %s\n", e.what());
    return 2;
  }
}
