// The line layer under every record kind: a grade file opened for reading or
// writing, one fixed 80-character line buffer, the INTER mark and the section
// terminator.
#ifndef TOLVAN_FORMAT_RECORD_FILE_H_
#define TOLVAN_FORMAT_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "format/layout.h"

namespace tolvan {

inline constexpr int kLineBufferSize = kDataColumns + 1;  // And a NUL.

// An open grade file. The caller owns it (a local object of the loader or the
// writer); it allocates nothing, and CloseRecordFile or its destructor closes
// the stream.
struct QRVRecordFile {
  QRVRecordFile() = default;
  QRVRecordFile(const QRVRecordFile&) = delete;
  QRVRecordFile& operator=(const QRVRecordFile&) = delete;
  // Closes a stream that is still open (failure paths); the result of that
  // close is lost, so the success paths call CloseRecordFile themselves.
  ~QRVRecordFile();

  std::FILE* stream = nullptr;  // Null when closed.
  bool owns_stream = true;      // False for AttachRecordFile streams.
  // When set, WriteRecordLine appends each line (with its line end) here
  // instead of writing to a stream. Not owned.
  std::string* sink = nullptr;
  // Raised to 1 by ReadRecordLine on a line with the INTER mark. Not owned;
  // may be null.
  int* inter_flag = nullptr;
  // Set when a write through WriteRecordLine failed; cleared only by
  // OpenRecordFile and AttachRecordFile.
  bool write_failed = false;
  std::int64_t line_count = 0;  // Lines read or written, failed ones too.
  char line[kLineBufferSize] = {};

  // Whether the last ReadRecordLine met the line feed that ends its line
  // (false at end of file, for a line cut off by the end of the file and for
  // a line of more than 80 characters), whatever its result.
  bool line_ended = false;

  // Read-ahead buffer of the reading side. Bytes read_pos to read_end are
  // not yet consumed; after a read, read_buffer[read_pos - 1] (when read_pos
  // is not 0) is the last byte that read consumed.
  char read_buffer[16384];
  std::size_t read_pos = 0;
  std::size_t read_end = 0;
  bool read_eof = false;    // The stream has no more bytes.
  bool read_error = false;  // A read from the stream failed (not end of file).
};

// Line end that WriteRecordLine writes: the platform's text-mode line end.
#if defined(_WIN32)
inline constexpr char kLineEnd[] = "\r\n";
#else
inline constexpr char kLineEnd[] = "\n";
#endif

// Opens `path` with `mode`: "rt" (read) or "wt" (write, create or truncate).
// Sets the line count to 0 and the line buffer to the empty text. Returns 1
// when the file was opened, else 0 (the stream stays null). The file is
// opened in binary mode on every platform: the record layer handles line
// ends itself. For reading, the first block is read at once, and an input
// whose first read fails (a folder, on systems that open one) is not opened.
// A stream this record file still owns is closed first.
int OpenRecordFile(QRVRecordFile* file, const char* path, const char* mode);
// Uses an already open stream (not owned: CloseRecordFile leaves it open) or,
// with `stream` null, only the file's sink. Always returns 1.
int AttachRecordFile(QRVRecordFile* file, std::FILE* stream);
// Closes the stream if one is open and owned, and detaches it in any case.
// Returns 1 when the close succeeded or no stream was open, 0 when the close
// failed or an error had been recorded on the stream. The stream is gone
// afterwards either way: a closed FILE cannot be closed again.
int CloseRecordFile(QRVRecordFile* file);
// Reads the next line into the line buffer, padded with blanks to column 79.
// Returns 1 for a line ended by a line feed without the INTER mark, else 0.
// A carriage return right before the line feed is part of the line end. The
// INTER mark (HasInterMark: "INTER" in columns 41 to 45, a blank in column
// 46) raises *inter_flag (when set) and fails the read, whatever else the
// line is.
int ReadRecordLine(QRVRecordFile* file);

// The next line as it stands in the read-ahead buffer, for record readers
// that convert their fields in place (records.cc). `text` is null when the
// buffer does not hold a line of the length asked for.
struct PeekedLine {
  const char* text = nullptr;  // Its first character; valid until a read.
  std::size_t consumed = 0;    // Its characters and its line end.
};

// Moves the unread bytes of the read-ahead buffer to its front and reads
// more from the stream. Returns the number of unread bytes.
std::size_t RefillReadAhead(QRVRecordFile* file);

// The longest line that still reads: 80 characters, an optional carriage
// return and the line feed. ReadRecordLine refills the read-ahead buffer
// when fewer bytes are left.
inline constexpr std::size_t kLongestLineBytes = kLineBufferSize + 2;

// The next line when it has exactly `length` characters (at most
// kDataColumns) and its line end, a line feed or a carriage return and a
// line feed: the line that ReadRecordLine would read next, in place. Returns
// no text for any other line (a shorter or longer one, one cut off by the
// end of the file); ReadRecordLine then reads it as usual. Consumes nothing,
// but refills the buffer as ReadRecordLine would.
inline PeekedLine PeekLine(QRVRecordFile* file, std::size_t length) {
  std::size_t unread = file->read_end - file->read_pos;
  if (unread < kLongestLineBytes) unread = RefillReadAhead(file);
  PeekedLine peeked;
  if (unread < length + 1) return peeked;
  const char* start = file->read_buffer + file->read_pos;
  std::size_t consumed;
  if (start[length] == '\n') {
    // A carriage return before the line feed would make the line shorter.
    if (length > 0 && start[length - 1] == '\r') return peeked;
    consumed = length + 1;
  } else if (start[length] == '\r' && unread >= length + 2 &&
             start[length + 1] == '\n') {
    consumed = length + 2;
  } else {
    return peeked;
  }
  // No line feed before: eight characters at a time.
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, start + i, sizeof word);
    word ^= 0x0a0a0a0a0a0a0a0au;
    if (((word - 0x0101010101010101u) & ~word & 0x8080808080808080u) != 0) {
      return peeked;
    }
  }
  for (; i < length; ++i) {
    if (start[i] == '\n') return peeked;
  }
  peeked.text = start;
  peeked.consumed = consumed;
  return peeked;
}

// Reads the line that PeekLine returned, of `length` characters, exactly
// as ReadRecordLine would: into the line buffer, blank-padded, counted, its
// INTER mark raising the flag. Returns ReadRecordLine's result.
inline int TakeLine(QRVRecordFile* file, const PeekedLine& peeked,
                    std::size_t length) {
  ++file->line_count;
  std::memcpy(file->line, peeked.text, length);
  std::memset(file->line + length, ' ', kDataColumns - length);
  file->line[kDataColumns] = '\0';
  file->read_pos += peeked.consumed;
  file->line_ended = true;
  if (HasInterMark(file->line)) {
    if (file->inter_flag != nullptr) *file->inter_flag = 1;
    return 0;
  }
  return 1;
}

// Writes the line buffer up to its NUL and the line end. Returns 0 when a
// write fails (and sets write_failed), else 1.
int WriteRecordLine(QRVRecordFile* file);
// 1 when the line buffer begins with exactly forty '0' characters.
int IsSectionTerminator(const QRVRecordFile* file);
// Copies up to `count` characters until a NUL, then writes a NUL. Returns 1
// when all `count` characters were copied, 0 when a NUL came first.
int CopyField(const char* source, char* destination, unsigned count);

}  // namespace tolvan

#endif  // TOLVAN_FORMAT_RECORD_FILE_H_
