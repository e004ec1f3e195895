// Text rules shared by the DXF and RUL readers and writers: the printable
// ASCII that both formats are written in, the line end they are written
// with, the lines they are read in, and the errors they report.
#ifndef TOLVAN_INTERCHANGE_TEXT_H_
#define TOLVAN_INTERCHANGE_TEXT_H_

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tolvan::interchange {

// The line end of every DXF and RUL file written: CR LF. Pattern systems
// come from DOS and Windows and write CR LF; every reader we know, ours
// included, takes LF or CR LF, while a few Windows-only receivers take CR LF
// only.
inline constexpr std::string_view kLineEnd = "\r\n";

// An error found in a file being read, or a value a writer refused. `line`
// is the 1-based line of the file where the problem is (0 when it belongs to
// no line, e.g. a value refused by a writer).
struct InterchangeError {
  int line = 0;
  std::string message;

  // "line 12: message", or the message alone when `line` is 0.
  std::string ToString() const;
};

// The 1-based line of the file where an item was read (for DXF its "0"
// group; for RUL the line itself); 0 for an item not read from a file. It says
// where a value came from and is not part of the value: two SourceLines always
// compare equal, so documents compare by content alone.
struct SourceLine {
  int number = 0;
  friend bool operator==(const SourceLine&, const SourceLine&) { return true; }
};

// True when every byte of `text` is printable ASCII, 0x20 to 0x7E.
bool IsPrintableAscii(std::string_view text);

// True when every byte of `bytes` is printable ASCII or belongs to a CR LF
// line end: what the writers write.
bool IsPrintableAsciiWithCrLf(std::string_view bytes);

// `text` with every byte outside 0x20-0x7E replaced by '_' (a multi-byte
// UTF-8 character becomes one '_' per byte), and whether anything changed.
struct MappedText {
  std::string text;
  bool changed = false;
};
MappedText MapToPrintableAscii(std::string_view text);

// A text of a grade file, which says nothing of its encoding, in printable
// ASCII: read as UTF-8 when it is valid UTF-8, else as Latin-1; a Latin
// letter with a diacritic (U+00C0-U+017F) becomes its base letter ("Kä" ->
// "Ka"), and every other character outside printable ASCII one '_' (one
// for a character, however many bytes it takes).
MappedText TranscribeToAscii(std::string_view text);

// The length of the valid UTF-8 sequence at the start of `text` (overlong
// forms and surrogates are not valid), with its code point; 0 when there
// is none.
std::size_t Utf8Sequence(std::string_view text, char32_t* code);

// True when `text` is a whole sequence of valid UTF-8 (Utf8Sequence's).
bool IsValidUtf8(std::string_view text);

// `text` quoted for a message: in single quotes, a byte outside printable
// ASCII as \xNN, and cut after 40 characters with "..." so that a hostile
// input cannot fill a message.
std::string QuoteForMessage(std::string_view text);

// Blanks are spaces and tabs. Inline: the readers ask of nearly every byte.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}
inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return TrimTrailingBlanks(text);
}

// ASCII case-insensitive equality (DXF names and RUL keys), and the key
// under which such names are equal: the name in upper case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
std::string UpperAscii(std::string_view text);

// Where a LineSplitter reads bytes that are not all in memory (a file read
// as a stream).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes into `buffer`: the number read, 0 at the end,
  // or -1 with the reason in `why` when the bytes cannot be read.
  virtual long Read(char* buffer, std::size_t size, std::string* why) = 0;
};

// The limits of what the readers read: a line of at most kMaxLineBytes
// bytes (its line end not counted), and at most kMaxLines lines, so that a
// line number fits an int. A file of any size within them is read with
// memory bounded by its longest line (and what the reader keeps of it).
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
inline constexpr int kMaxLines = 2147483647;

// Splits bytes into lines. A line ends at LF; a CR right before the LF (or
// at the very end), and the blanks before that, are not part of the line.
// The bytes after the last LF are a last line when there are any, so "a\nb"
// and "a\nb\n" both have two lines. Lines are numbered from 1.
// The number of lines a LineSplitter gives for `bytes`.
int CountLines(std::string_view bytes);

class LineSplitter {
 public:
  // Lines of `bytes`, which must outlive the splitter and its lines.
  explicit LineSplitter(std::string_view bytes) : bytes_(bytes) {}
  // Lines read from `source` in chunks: a line given stays valid until the
  // next call of Next. `source` must outlive the splitter.
  explicit LineSplitter(ByteSource* source) : source_(source) {}

  // Stores the next line in `line` and returns true, or returns false at the
  // end of the bytes, or on an error (failed(), error()): a line longer than
  // kMaxLineBytes, more than kMaxLines lines, or bytes the source cannot
  // read.
  bool Next(std::string_view* line) {
    // Inline, what nearly every line of a stream is: held whole in the
    // buffer, of an ordinary length. NextLine does all the rest, and the
    // same for these.
    if (source_ != nullptr && !failed_ && line_number_ < kMaxLines) {
      const char* data = buffer_.data();
      // Most lines of a DXF are a few bytes long: looked through byte by
      // byte first, which is quicker than a call for them, then the rest.
      const char* const from = data + scan_;
      const std::size_t held = end_ - scan_;
      const std::size_t near = held < kShortLine ? held : kShortLine;
      const char* found = nullptr;
      for (std::size_t i = 0; i < near; ++i) {
        if (from[i] == '\n') {
          found = from + i;
          break;
        }
      }
      if (found == nullptr && held > near) {
        found = static_cast<const char*>(
            std::memchr(from + near, '\n', held - near));
      }
      if (found != nullptr) {
        const auto at = static_cast<std::size_t>(found - data);
        std::string_view text(data + start_, at - start_);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (text.size() <= kMaxLineBytes) {
          start_ = scan_ = at + 1;
          while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
            text.remove_suffix(1);
          }
          *line = text;
          ++line_number_;
          return true;
        }
      }
    }
    return NextLine(line);
  }
  // The number of the line Next last returned (0 before the first).
  int line_number() const { return line_number_; }
  bool failed() const { return failed_; }
  const InterchangeError& error() const { return error_; }
  // True when the error is the source's (the bytes could not be read), not
  // a limit.
  bool source_failed() const { return source_failed_; }

 private:
  bool Fail(int line, std::string message);
  // Next, every case.
  bool NextLine(std::string_view* line);
  // The bytes Next looks through one by one before it searches.
  static constexpr std::size_t kShortLine = 16;
  // Gives the line `text` (a CR and blanks at its end dropped).
  bool Give(std::string_view text, std::string_view* line);
  // Stream mode: reads more of the source into buffer_. False on an error.
  bool Fill();

  std::string_view bytes_;
  std::size_t pos_ = 0;
  ByteSource* source_ = nullptr;
  std::string buffer_;
  std::size_t start_ = 0;  // The next line begins here in buffer_ ...
  std::size_t scan_ = 0;   // ... and holds no LF before here.
  std::size_t end_ = 0;    // The bytes read end here.
  bool at_end_ = false;    // The source gave its last byte.
  int line_number_ = 0;
  bool failed_ = false;
  bool source_failed_ = false;
  InterchangeError error_;
};

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_TEXT_H_
