// Temporary files' names and the observer told of them.
#include "output/temporary_file.h"

#include <atomic>
#include <cstdint>

#include "output/replace_file_platform.h"

namespace tolvan {
namespace {

constexpr std::string_view kTemporaryPrefix = ".tolvan-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kHostIdDigits = 16;

std::atomic<unsigned> g_temporary_count{0};

// Installed before any temporary file is made, read by every creation.
std::atomic<TemporaryFileObserver*> g_observer{nullptr};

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

void InstallTemporaryFileObserver(TemporaryFileObserver* observer) {
  g_observer.store(observer);
}

const std::string& TemporaryFileName::Announce(const std::string& folder) {
  path_ = folder + std::string(kTemporaryPrefix) + TemporaryHostId() + "-" +
          std::to_string(replace_file_internal::ProcessId()) + "-" +
          std::to_string(g_temporary_count.fetch_add(1)) +
          std::string(kTemporarySuffix);
  TemporaryFileObserver* const observer = g_observer.load();
  token_ = observer != nullptr ? observer->Creating(path_.c_str()) : -1;
  return path_;
}

void TemporaryFileName::Created(bool created) {
  if (TemporaryFileObserver* const observer = g_observer.load()) {
    observer->Created(token_, created);
  }
  if (!created) {
    token_ = -1;
    path_.clear();
  }
}

void TemporaryFileName::Gone() {
  if (token_ >= 0) {
    if (TemporaryFileObserver* const observer = g_observer.load()) {
      observer->Gone(token_);
    }
  }
  token_ = -1;
  path_.clear();
}

}  // namespace tolvan
