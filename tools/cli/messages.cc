/*
 * Checks and escapes text, and writes the tool's messages to a stream. Escaped and IsValidUtf8
 * both walk their input with Utf8SequenceLength, so they agree on what is valid. Warning, Info and
 * Detail look at the verbosity first, Error and Hint do not; all five then go through Put, which
 * adds the prefix and the line feed. Report writes lines that are already finished. Put and Report
 * escape nothing, so foreign text must have been through Escaped, Quoted or EscapedReport before
 * it gets there.
 */
#include "cli/messages.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "files/platform.h"
#include "files/standard_output.h"

namespace tolvan::cli {
namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when
// it does not start with one.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  // This reads the first byte unchecked, so `text` must not be empty; both callers loop only while
  // some text is left.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // The range of the second byte.
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 could start only overlong forms, and 0x80 to 0xBF only continue a sequence, so
  // none of them is accepted as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // No overlong forms.
    if (lead == 0xED) high = 0x9F;  // No surrogates.
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // A second byte below 0x90 would give a code point below U+10000, which fits in three bytes.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // Nothing above U+10FFFF.
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid. The check must come before the reads
  // below, which would otherwise run past the end.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void AppendEscape(unsigned char byte, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out += "\\x";
  *out += kHex[byte >> 4];
  *out += kHex[byte & 0xF];
}

// glibc's strerror_r returns the text; the POSIX one fills the buffer. One
// overload for each, so that either compiles.
[[maybe_unused]] const char* ReasonText(const char* result, const char*) {
  return result;
}
[[maybe_unused]] const char* ReasonText(int result, const char* buffer) {
  // After a failure the buffer's content does not count; null makes SystemReason fall back to the
  // number.
  return result == 0 ? buffer : nullptr;
}

constexpr char kRed[] = "\x1b[1;31m";
constexpr char kYellow[] = "\x1b[1;33m";
constexpr char kReset[] = "\x1b[0m";

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = Utf8SequenceLength(text);
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
    const bool control = length == 1
                             ? lead < 0x20 || lead == 0x7F
                             : length == 2 && lead == 0xC2 &&
                                   static_cast<unsigned char>(text[1]) <= 0x9F;
    // An invalid byte is escaped alone, so that what follows is examined afresh: 0xC3 0x41 becomes
    // "\xc3A". A C1 control is a valid sequence and is taken whole: U+0085 becomes "\xc2\x85".
    if (length == 0 || control) {
      for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
        AppendEscape(static_cast<unsigned char>(text[i]), &out);
      }
      text.remove_prefix(length == 0 ? 1 : length);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string SystemReason(int code) {
  if (code == 0) return "the system gave no reason";
  char buffer[256] = {};
  // The return type of strerror_r picks the overload. The text may lie outside `buffer`, so only
  // the returned pointer is used.
  const char* text =
      ReasonText(strerror_r(code, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') {
    return "system error " + std::to_string(code);
  }
  return text;
}

std::string Quoted(std::string_view text) {
  std::string quoted = Escaped(text);
  quoted.insert(quoted.begin(), '\'');
  quoted += '\'';
  return quoted;
}

bool ColourOnStderr() {
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && *no_colour != '\0') return false;
  return StderrIsTerminal() && TerminalIsCapable();
}

Messages::Messages(std::string_view command, Verbosity verbosity)
    : Messages(command, verbosity, std::cerr, ColourOnStderr()) {}

// The stream is held by reference and must outlive this object.
Messages::Messages(std::string_view command, Verbosity verbosity,
                   std::ostream& out, bool colour)
    : prefix_(command.empty() ? "tolvan: "
                              : "tolvan " + std::string(command) + ": "),
      verbosity_(verbosity),
      out_(out),
      colour_(colour) {}

void Messages::Put(std::string_view label, const char* colour,
                   std::string_view text) const {
  std::string line = prefix_;
  // Without a label `colour` is never read, which is why Info, Hint and Detail can pass null.
  if (!label.empty()) {
    if (colour_) line += colour;
    line += label;
    if (colour_) line += kReset;
    line += ": ";
  }
  line += text;
  line += '\n';
  FlushFirst();
  out_ << line << std::flush;
}

void Messages::FlushFirst() {
  // A failure is kept for main(), which reports it at the end.
  std::string reason;
  (void)FlushStandardOutput(&reason);
}

void Messages::Error(std::string_view text) const { Put("error", kRed, text); }

void Messages::Warning(std::string_view text) const {
  if (!quiet()) Put("warning", kYellow, text);
}

void Messages::Info(std::string_view text) const {
  if (!quiet()) Put("", nullptr, text);
}

void Messages::Hint(std::string_view text) const { Put("", nullptr, text); }

void Messages::Detail(std::string_view text) const {
  if (verbose()) Put("", nullptr, text);
}

namespace {
std::string_view WithoutLineEnd(std::string_view message) {
  // The line feed goes first, so that "\r\n" is removed whole. At most one line end is taken:
  // "a\n\n" keeps its first "\n".
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  if (!message.empty() && message.back() == '\r') message.remove_suffix(1);
  return message;
}
}  // namespace

std::string EscapedReport(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& message : messages) {
    // The line end is cut before escaping, which would otherwise turn it into a visible "\x0a".
    text += Escaped(WithoutLineEnd(message));
    text += '\n';
  }
  return text;
}

std::vector<std::string> WholeMessages(
    const std::vector<std::string>& messages) {
  std::vector<std::string> whole;
  whole.reserve(messages.size());
  for (const std::string& message : messages) {
    whole.emplace_back(WithoutLineEnd(message));
  }
  return whole;
}

void Messages::Report(std::string_view report, bool failed) const {
  if (report.empty() || (quiet() && !failed)) return;
  FlushFirst();
  out_ << report << std::flush;
}

}  // namespace tolvan::cli
