// The line layer under every record kind: a grade file opened for reading or
// writing, one fixed 80-character line buffer, the INTER mark and the section
// terminator.
#ifndef TOLVAN_FORMAT_RECORD_FILE_H_
#define TOLVAN_FORMAT_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
