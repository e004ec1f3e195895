// The part of ReplaceFile both platforms share: the temporary file's name,
// taking its stream, writing, committing and giving up.
#include "output/replace_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "output/replace_file_platform.h"

namespace tolvan {
namespace {

constexpr std::string_view kTemporaryPrefix = ".tolvan-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kHostIdDigits = 16;

bool AllHexDigits(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

namespace replace_file_internal {
namespace {

std::atomic<unsigned> g_temporary_count{0};

// The hooks; set together before any temporary file is made.
std::atomic<int (*)(const char*)> g_creating{nullptr};
std::atomic<void (*)(int, bool)> g_created{nullptr};
std::atomic<void (*)(int)> g_gone{nullptr};

}  // namespace

std::string TemporaryName(const std::string& folder) {
  return folder + std::string(kTemporaryPrefix) + TemporaryHostId() + "-" +
         std::to_string(ProcessId()) + "-" +
         std::to_string(g_temporary_count.fetch_add(1)) +
         std::string(kTemporarySuffix);
}

int TemporaryCreating(const std::string& path) {
  const auto creating = g_creating.load();
  return creating != nullptr ? creating(path.c_str()) : -1;
}

void TemporaryCreated(int token, bool created) {
  if (const auto hook = g_created.load()) hook(token, created);
}

void TemporaryGone(int token) {
  if (token < 0) return;
  if (const auto hook = g_gone.load()) hook(token);
}

IoError ErrnoError(IoStep step) {
  const int code = errno;
  return IoError{step, code, static_cast<unsigned long>(code)};
}

}  // namespace replace_file_internal

using replace_file_internal::ErrnoError;

const std::string& TemporaryHostId() {
  static const std::string id = [] {
    // FNV-1a, 64 bits: stable across builds and platforms.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : replace_file_internal::HostIdentity()) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3u;
    }
    std::string digits(kHostIdDigits, '0');
    for (std::size_t i = kHostIdDigits; i-- > 0; hash >>= 4) {
      digits[i] = "0123456789abcdef"[hash & 0xf];
    }
    return digits;
  }();
  return id;
}

bool ParseTemporaryName(std::string_view file_name, std::string* host,
                        unsigned long* pid) {
  if (file_name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      file_name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
      file_name.substr(file_name.size() - kTemporarySuffix.size()) !=
          kTemporarySuffix) {
    return false;
  }
  std::string_view rest = file_name.substr(
      kTemporaryPrefix.size(),
      file_name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  // HOST-PID-N.
  const std::size_t first = rest.find('-');
  const std::size_t second =
      first == std::string_view::npos ? first : rest.find('-', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view host_part = rest.substr(0, first);
  const std::string_view pid_part = rest.substr(first + 1, second - first - 1);
  const std::string_view count_part = rest.substr(second + 1);
  if (host_part.size() != kHostIdDigits || !AllHexDigits(host_part) ||
      !AllDigits(pid_part) || pid_part.size() > 10 || !AllDigits(count_part)) {
    return false;
  }
  unsigned long value = 0;
  for (const char c : pid_part) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  *host = std::string(host_part);
  *pid = value;
  return true;
}

void SetTemporaryFileHooks(const TemporaryFileHooks& hooks) {
  replace_file_internal::g_creating.store(hooks.creating);
  replace_file_internal::g_created.store(hooks.created);
  replace_file_internal::g_gone.store(hooks.gone);
}

ReplaceFile::~ReplaceFile() { Discard(); }

void ReplaceFile::ForgetTemporary() {
  replace_file_internal::TemporaryGone(temporary_token_);
  temporary_token_ = -1;
  temporary_.clear();
}

bool ReplaceFile::Fail(const IoError& error) {
  error_ = error;
  return false;
}

void ReplaceFile::Discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  folder_ = nullptr;
  staged_ = false;
  synced_ = false;
  placed_ = false;
  // A temporary file without a name is gone with its descriptor.
  if (fd_ >= 0) replace_file_internal::CloseDescriptor(std::exchange(fd_, -1));
  if (!temporary_.empty()) {
    replace_file_internal::RemoveFile(temporary_);
    ForgetTemporary();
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
  if (folder_ != nullptr) return WriteStaged(bytes);
  if (stream_ == nullptr) return Fail(IoError{IoStep::kWrite, EBADF, EBADF});
  if (bytes.empty() ||
      std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size()) {
    return true;
  }
  return Fail(ErrnoError(IoStep::kWrite));
}

void ReplaceFile::CommitStaged(
    std::span<ReplaceFile* const> files,
    std::span<const OutputFolder* const> also_sync) noexcept {
  SyncStaged(files);
  PlaceSynced(files);
  SyncStaged({}, files, also_sync);
}

bool ReplaceFile::Commit() {
  if (folder_ != nullptr) {
    // Opened in batch mode: a group of one.
    if (!Stage()) return false;
    ReplaceFile* const self = this;
    CommitStaged({&self, 1});
    return placed_ && error_.step == IoStep::kNone;
  }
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
    ok = replace_file_internal::MoveOver(temporary_, target_, &error_);
  }
  if (ok && !temporary_.empty()) ForgetTemporary();
  Discard();
  return ok;
}

}  // namespace tolvan
