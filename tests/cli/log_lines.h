// The lines of a batch log in JSON lines, for tests that compare its file
// records: the run record (its first line) says when and how the run went,
// which differs from run to run.
#ifndef TOLVAN_TESTS_CLI_LOG_LINES_H_
#define TOLVAN_TESTS_CLI_LOG_LINES_H_

#include <string>

namespace tolvan::cli_testing {

inline constexpr char kRunRecordStart[] = "{\"run\":{\"tool\":\"tolvan\"";

// `log` without its run record; "run record missing" when its first line
// is none, so that the comparison fails.
inline std::string FileRecords(const std::string& log) {
  if (log.rfind(kRunRecordStart, 0) != 0) return "run record missing";
  const std::size_t end = log.find('\n');
  return end == std::string::npos ? "" : log.substr(end + 1);
}

}  // namespace tolvan::cli_testing

#endif  // TOLVAN_TESTS_CLI_LOG_LINES_H_
