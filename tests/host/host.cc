// A stand-in for the host application: loads a TOLVAN library by file name
// at run time, looks both exports up by name, prints the version banner and,
// given the case table, runs each case through the library and checks its
// outcome.
//
//   tolvan_host LIBRARY [--banner EXPECTED] [--cases TABLE] [--work DIR]
//
// The table and what each case checks: tests/support/run_cases.h. The host
// gives every run the names "in.grd" and "out.grd" in a fresh current
// directory, as the host application does.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/run_cases.h"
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
using tolvan::testing_support::CaseSkipReason;
using tolvan::testing_support::ReadCaseTable;
using tolvan::testing_support::RunCase;
using tolvan::testing_support::RunTableCase;

using GradeMainFn = int(TOLVAN_CALL*)(const char*, const char*, int);
using GradeVersionFn = int(TOLVAN_CALL*)(char*);

// ---- Platform: loading a library, finding a function, the process id. ----

#if defined(_WIN32)

using Handle = HMODULE;

Handle OpenLibrary(const std::string& path, std::string* error) {
  const Handle handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    *error = "LoadLibraryA failed, error " + std::to_string(GetLastError());
  }
  return handle;
}

void CloseLibrary(Handle handle) { FreeLibrary(handle); }

// Through the generic function pointer type, which GCC accepts without a
// cast-function-type warning.
void (*FindFunction(Handle handle, const char* name))() {
  return reinterpret_cast<void (*)()>(GetProcAddress(handle, name));
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

#else

using Handle = void*;

Handle OpenLibrary(const std::string& path, std::string* error) {
  const Handle handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = dlerror();
    *error = message != nullptr ? message : "dlopen failed";
  }
  return handle;
}

void CloseLibrary(Handle handle) { dlclose(handle); }

void (*FindFunction(Handle handle, const char* name))() {
  return reinterpret_cast<void (*)()>(dlsym(handle, name));
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

#endif

// A library loaded by file name, as the host application loads it.
class Library {
 public:
  explicit Library(const std::string& path)
      : handle_(OpenLibrary(path, &error_)) {}
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() {
    if (handle_ != nullptr) CloseLibrary(handle_);
  }

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  template <typename Fn>
  Fn Find(const char* name) const {
    return reinterpret_cast<Fn>(FindFunction(handle_, name));
  }

 private:
  std::string error_;
  Handle handle_;
};

// Runs every case of the table at `table`, each in a fresh folder under
// `work_root`. Returns 0 when all pass, 1 when one fails, 2 when the table
// cannot be read.
int RunCases(const fs::path& table, const fs::path& work_root,
             GradeMainFn grade_main) {
  std::vector<RunCase> cases;
  std::string error;
  if (!ReadCaseTable(table, &cases, &error)) {
    std::fprintf(stderr, "tolvan_host: %s\n", error.c_str());
    return 2;
  }
  const fs::path base = fs::absolute(table).parent_path();
  const fs::path work =
      fs::absolute(work_root) / ("tolvan_host-" + std::to_string(ProcessId()));
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RunCase& c = cases[i];
    const std::string skip = CaseSkipReason(c);
    if (!skip.empty()) {
      ++skipped;
      std::printf("skip  line %d: %s (%s)\n", c.line, c.name.c_str(),
                  skip.c_str());
      continue;
    }
    const fs::path folder = work / ("case" + std::to_string(i + 1));
    std::vector<std::string> faults;
    try {
      fs::remove_all(folder);
      fs::create_directories(folder);
      faults = RunTableCase(c, base, folder, grade_main);
    } catch (const std::exception& e) {
      faults.push_back(std::string("host error: ") + e.what());
    }
    if (faults.empty()) {
      ++passed;
      std::printf("ok    line %d: %s\n", c.line, c.name.c_str());
    } else {
      ++failed;
      std::printf("FAIL  line %d: %s\n", c.line, c.name.c_str());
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
               "[--cases TABLE] [--work DIR]\n");
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string library_path = argv[1];
  std::optional<std::string> expected_banner;
  std::optional<std::string> table;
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
      table = value;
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
  if (table) {
    std::fflush(stdout);
    const int cases_status = RunCases(*table, work_root, grade_main);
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
