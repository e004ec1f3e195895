// The part of ReplaceFile both platforms share: taking the stream, writing,
// committing and giving up.
#include "output/replace_file.h"

#include <cerrno>
#include <utility>

#include "output/replace_file_platform.h"

namespace tolvan {

ReplaceFile::~ReplaceFile() { Discard(); }

bool ReplaceFile::Fail(const IoError& error) {
  error_ = error;
  return false;
}

void ReplaceFile::Discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    replace_file_internal::RemoveFile(temporary_.path());
    temporary_.Gone();
  }
}

bool ReplaceFile::AdoptTemporary(std::FILE* stream, std::string target) {
  stream_ = stream;
  if (stream_ == nullptr) {
    const IoError error = ErrnoError(IoStep::kCreate);
    Discard();
    return Fail(error);
  }
  target_ = std::move(target);
  direct_ = false;
  return true;
}

bool ReplaceFile::AdoptInPlace(std::FILE* stream, std::string target) {
  stream_ = stream;
  if (stream_ == nullptr) return Fail(ErrnoError(IoStep::kOpen));
  target_ = std::move(target);
  direct_ = true;
  return true;
}

bool ReplaceFile::Write(std::string_view bytes) {
  if (stream_ == nullptr) return Fail(IoError{IoStep::kWrite, EBADF, EBADF});
  if (bytes.empty() ||
      std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size()) {
    return true;
  }
  return Fail(ErrnoError(IoStep::kWrite));
}

bool ReplaceFile::Commit() {
  if (stream_ == nullptr) return Fail(IoError{IoStep::kWrite, EBADF, EBADF});
  // A failed buffered write can leave fclose returning 0 after the failed
  // flush, so the stream's error flag is checked first.
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  if (!ok) {
    Fail(ErrnoError(IoStep::kWrite));
  } else if (!direct_) {
    ok = replace_file_internal::SyncToDisk(stream_, &error_);
  }
  std::FILE* stream = std::exchange(stream_, nullptr);
  if (std::fclose(stream) != 0 && ok) {
    ok = Fail(ErrnoError(IoStep::kClose));
  }
  if (ok && !direct_) {
    ok = replace_file_internal::MoveOver(temporary_.path(), target_, &error_);
  }
  if (ok && !temporary_.empty()) temporary_.Gone();
  Discard();
  return ok;
}

}  // namespace tolvan
