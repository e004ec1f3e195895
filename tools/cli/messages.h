// How the tool speaks on standard error: one style for every subcommand.
//
//   tolvan SUBCOMMAND: error: WHAT
//   tolvan SUBCOMMAND: warning: WHAT
//   tolvan SUBCOMMAND: WHAT
//
// WHAT starts in lower case and ends without a period. Text that comes from
// a file or from the command line (paths, header texts, size names) goes
// through Escaped() first, so that it cannot move the cursor, change the
// colours or start a line of its own. The system's reason for a failed call
// is SystemReason(errno), in the system's own words. The run report's lines
// ("UNABLE TO READ SECTION 2 - LINE 2.") are the library's words, and may
// name a file: they are echoed one message a line, escaped, through
// EscapedReport and Messages::Report.
#ifndef TOLVAN_TOOLS_MESSAGES_H_
#define TOLVAN_TOOLS_MESSAGES_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tolvan::cli {

// `text` fit for a terminal or a line-oriented reader: every byte below 0x20
// (tab and line feed included), DEL, the C1 control characters (U+0080 to
// U+009F) and every byte that is not part of valid UTF-8 become "\xNN", one
// escape per byte. Everything else, backslashes included, stays as it is.
std::string Escaped(std::string_view text);

// True when `text` is valid UTF-8 (overlong forms, surrogates and code
// points above U+10FFFF are not).
bool IsValidUtf8(std::string_view text);

// The run report's messages (RunRequest::message_list), one line each:
// every message without its line end, escaped, then "\n", so that a file
// name in it with a line feed or an escape sequence stays inside its
// message's line.
std::string EscapedReport(const std::vector<std::string>& messages);

// The messages without their line ends, each whole: for JSON, which
// escapes them itself.
std::vector<std::string> WholeMessages(
    const std::vector<std::string>& messages);

// The system's reason for the errno value `code`, as strerror words it
// ("No such file or directory"). Thread-safe. Code 0: "the system gave no
// reason".
std::string SystemReason(int code);

// "'TEXT'" with TEXT escaped: how a message quotes what the user typed.
std::string Quoted(std::string_view text);

// How much a subcommand says: -q only errors, -v also per-file detail.
enum class Verbosity { kQuiet, kNormal, kVerbose };

// Whether messages on standard error are coloured: only on a terminal whose
// TERM is set and is not "dumb", and only when NO_COLOR is unset or empty.
bool ColourOnStderr();

// One subcommand's messages on standard error, in the style above. Each
// message goes out as one write, after standard output was flushed, so that
// both streams interleave in the order things happened.
class Messages {
 public:
  // `command` is the subcommand's name, or empty for the tool itself.
  explicit Messages(std::string_view command,
                    Verbosity verbosity = Verbosity::kNormal);
  Messages(std::string_view command, Verbosity verbosity, std::ostream& out,
           bool colour);

  // "tolvan SUBCOMMAND: " (or "tolvan: ").
  const std::string& prefix() const { return prefix_; }
  Verbosity verbosity() const { return verbosity_; }
  bool quiet() const { return verbosity_ == Verbosity::kQuiet; }
  bool verbose() const { return verbosity_ == Verbosity::kVerbose; }

  // Always shown.
  void Error(std::string_view text) const;
  // Not shown with -q.
  void Warning(std::string_view text) const;
  // Not shown with -q: what went well, or what the tool did.
  void Info(std::string_view text) const;
  // Shown only with -v.
  void Detail(std::string_view text) const;
  // Always shown, without a label: what to do after an error ("run 'tolvan
  // convert --help' for usage").
  void Hint(std::string_view text) const;
  // The run report's lines, each ending in "\n", as EscapedReport gives
  // them. The report of a failed run is shown always, else not with -q.
  void Report(std::string_view report, bool failed) const;

 private:
  void Put(std::string_view label, const char* colour,
           std::string_view text) const;
  // Flushes standard output, so that what was written there comes first.
  static void FlushFirst();

  std::string prefix_;
  Verbosity verbosity_;
  std::ostream& out_;
  bool colour_;
};

}  // namespace tolvan::cli

#endif  // TOLVAN_TOOLS_MESSAGES_H_
