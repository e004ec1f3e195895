#include "format/record_file.h"

#include <cstring>

namespace tolvan {
namespace {

// Columns 1 to 79 carry data; position 79 of the line buffer holds the NUL.
constexpr std::size_t kColumns = kDataColumns;
// Any run of this many bytes without a line feed is an overlong line.
constexpr std::size_t kLongestLine = kLongestLineBytes;
constexpr std::size_t kLineEndLength = sizeof(kLineEnd) - 1;

// Builds the binary-mode twin of a stream mode: "rt" -> "rb", "wt" -> "wb".
// Returns false for a mode too long to be a stream mode.
bool BinaryMode(const char* mode, char (&binary)[8]) {
  std::size_t n = 0;
  for (const char* c = mode; *c != '\0'; ++c) {
    if (*c == 't' || *c == 'b') continue;
    if (n + 2 >= sizeof binary) return false;
    binary[n++] = *c;
  }
  binary[n++] = 'b';
  binary[n] = '\0';
  return true;
}

void ResetState(QRVRecordFile* file) {
  file->line_count = 0;
  file->line[0] = '\0';
  file->line_ended = false;
  file->write_failed = false;
  file->read_pos = 0;
  file->read_end = 0;
  file->read_eof = false;
  file->read_error = false;
}

}  // namespace

std::size_t RefillReadAhead(QRVRecordFile* file) {
  const std::size_t unread = file->read_end - file->read_pos;
  if (file->read_pos != 0) {
    std::memmove(file->read_buffer, file->read_buffer + file->read_pos, unread);
    file->read_pos = 0;
    file->read_end = unread;
  }
  if (file->stream == nullptr || file->read_eof) return unread;
  const std::size_t wanted = sizeof file->read_buffer - unread;
  const std::size_t got =
      std::fread(file->read_buffer + unread, 1, wanted, file->stream);
  file->read_end = unread + got;
  // fread returns a short count only at the end of the file or on an error.
  if (got < wanted) {
    file->read_eof = true;
    if (std::ferror(file->stream) != 0) file->read_error = true;
  }
  return file->read_end;
}

QRVRecordFile::~QRVRecordFile() {
  if (stream != nullptr && owns_stream) std::fclose(stream);
}

int OpenRecordFile(QRVRecordFile* file, const char* path, const char* mode) {
  if (file->stream != nullptr) (void)CloseRecordFile(file);
  ResetState(file);
  file->owns_stream = true;
  char binary[8];
  if (path == nullptr || mode == nullptr || !BinaryMode(mode, binary)) {
    return 0;
  }
  // Binary on every platform: a text-mode stream on Windows would stop at a
  // 0x1A byte, and the line ends are handled here the same way everywhere.
  file->stream = std::fopen(path, binary);
  if (file->stream == nullptr) return 0;
  if (binary[0] == 'r') {
    // Some systems open a folder for reading and fail its first read. The
    // first block is read here, so that an input that cannot be read at all
    // is an input that cannot be opened.
    (void)RefillReadAhead(file);
    if (file->read_error) {
      std::fclose(file->stream);
      file->stream = nullptr;
      ResetState(file);
      return 0;
    }
  }
  return 1;
}

int AttachRecordFile(QRVRecordFile* file, std::FILE* stream) {
  if (file->stream != nullptr) (void)CloseRecordFile(file);
  ResetState(file);
  file->stream = stream;
  file->owns_stream = false;
  return 1;
}

int CloseRecordFile(QRVRecordFile* file) {
  std::FILE* stream = file->stream;
  if (stream == nullptr) return 1;
  file->stream = nullptr;
  if (!file->owns_stream) return 1;
  // A failed buffered write can leave fclose returning 0 after its flush
  // failed, so the stream's error indicator is checked as well.
  const bool had_error = std::ferror(stream) != 0;
  const bool closed = std::fclose(stream) == 0;
  return closed && !had_error && !file->read_error ? 1 : 0;
}

int ReadRecordLine(QRVRecordFile* file) {
  ++file->line_count;
  std::size_t unread = file->read_end - file->read_pos;
  if (unread < kLongestLine) unread = RefillReadAhead(file);
  const char* start = file->read_buffer + file->read_pos;
  const std::size_t window = unread < kLongestLine ? unread : kLongestLine;
  const auto* feed = static_cast<const char*>(std::memchr(start, '\n', window));

  std::size_t stored;    // Characters of the line, line end excluded.
  std::size_t consumed;  // Bytes taken from the stream.
  bool ended = false;
  if (feed != nullptr) {
    const auto length = static_cast<std::size_t>(feed - start);
    // A carriage return right before the line feed belongs to the line end,
    // so a file written on Windows reads the same everywhere. It is dropped
    // before the length rule: 80 characters and CR LF still read.
    const std::size_t text =
        length > 0 && start[length - 1] == '\r' ? length - 1 : length;
    if (text <= kColumns + 1) {
      stored = text;
      consumed = length + 1;
      ended = true;
    } else {
      // 81 characters: the 81st is read and dropped, and the line feed
      // starts the next line.
      stored = kColumns + 2;
      consumed = kColumns + 2;
    }
  } else if (unread >= kLongestLine) {
    stored = kColumns + 2;
    consumed = kColumns + 2;
  } else {
    // The file ends inside the line, or right here (nothing left).
    stored = unread;
    consumed = unread;
  }

  const std::size_t copied = stored < kColumns ? stored : kColumns;
  std::memcpy(file->line, start, copied);
  std::memset(file->line + copied, ' ', kColumns - copied);
  file->line[kColumns] = '\0';
  file->read_pos += consumed;
  file->line_ended = ended;

  // The INTER mark fails the read whatever else is true of the line.
  if (HasInterMark(file->line)) {
    if (file->inter_flag != nullptr) *file->inter_flag = 1;
    return 0;
  }
  return ended ? 1 : 0;
}

int WriteRecordLine(QRVRecordFile* file) {
  ++file->line_count;
  const void* nul = std::memchr(file->line, '\0', sizeof file->line);
  const std::size_t length =
      nul != nullptr
          ? static_cast<std::size_t>(static_cast<const char*>(nul) - file->line)
          : sizeof file->line;
  // The line and its line end go out in one piece.
  char out[kLineBufferSize + kLineEndLength];
  std::memcpy(out, file->line, length);
  std::memcpy(out + length, kLineEnd, kLineEndLength);
  const std::size_t total = length + kLineEndLength;
  if (file->sink != nullptr) {
    file->sink->append(out, total);
    return 1;
  }
  if (file->stream == nullptr ||
      std::fwrite(out, 1, total, file->stream) != total) {
    file->write_failed = true;
    return 0;
  }
  return 1;
}

int IsSectionTerminator(const QRVRecordFile* file) {
  int zeros = 0;
  while (zeros < kLineBufferSize && file->line[zeros] == '0') ++zeros;
  return zeros == kSectionTerminatorZeros ? 1 : 0;
}

int CopyField(const char* source, char* destination, unsigned count) {
  const void* nul = std::memchr(source, '\0', count);
  const std::size_t copied =
      nul != nullptr
          ? static_cast<std::size_t>(static_cast<const char*>(nul) - source)
          : count;
  std::memcpy(destination, source, copied);
  destination[copied] = '\0';
  return copied == count ? 1 : 0;
}

}  // namespace tolvan
