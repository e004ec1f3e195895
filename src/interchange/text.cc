#include "interchange/text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tolvan::interchange {
namespace {

bool IsPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

}  // namespace

std::string InterchangeError::ToString() const {
  if (line == 0) return message;
  return "line " + std::to_string(line) + ": " + message;
}

bool IsPrintableAscii(std::string_view text) {
  for (const char c : text) {
    if (!IsPrintable(c)) return false;
  }
  return true;
}

bool IsPrintableAsciiWithCrLf(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      ++i;
    } else if (!IsPrintable(bytes[i])) {
      return false;
    }
  }
  return true;
}

MappedText MapToPrintableAscii(std::string_view text) {
  MappedText mapped;
  mapped.text.reserve(text.size());
  for (const char c : text) {
    if (IsPrintable(c)) {
      mapped.text += c;
    } else {
      mapped.text += '_';
      mapped.changed = true;
    }
  }
  return mapped;
}

std::string QuoteForMessage(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string quoted = "'";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const char c = text[i];
    if (IsPrintable(c)) {
      quoted += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      quoted += hex;
    }
  }
  if (text.size() > kShown) quoted += "...";
  quoted += '\'';
  return quoted;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return TrimTrailingBlanks(text);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

int CountLines(std::string_view bytes) {
  std::size_t lines = 0;
  for (const char c : bytes) lines += c == '\n' ? 1 : 0;
  if (!bytes.empty() && bytes.back() != '\n') ++lines;
  return static_cast<int>(lines);
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

bool LineSplitter::Fail(int line, std::string message) {
  failed_ = true;
  error_ = {line, std::move(message)};
  return false;
}

bool LineSplitter::Give(std::string_view text, std::string_view* line) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.size() > kMaxLineBytes) {
    return Fail(line_number_ + 1, "the line is longer than " +
                                      std::to_string(kMaxLineBytes) +
                                      " bytes, the longest line read");
  }
  if (line_number_ == kMaxLines) {
    return Fail(line_number_, "the file has more than " +
                                  std::to_string(kMaxLines) +
                                  " lines, the most read");
  }
  *line = TrimTrailingBlanks(text);
  ++line_number_;
  return true;
}

bool LineSplitter::Fill() {
  // What is left of the buffer moves to its front, then the buffer grows
  // until it can hold a line of kMaxLineBytes and its line end.
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  if (start_ > 0) {
    buffer_.erase(0, start_);
    end_ -= start_;
    scan_ -= start_;
    start_ = 0;
  }
  if (buffer_.size() - end_ < kChunk) {
    buffer_.resize(std::min(std::max(buffer_.size() * 2, end_ + kChunk),
                            kMaxLineBytes + kChunk));
  }
  std::string why;
  const long got =
      source_->Read(buffer_.data() + end_, buffer_.size() - end_, &why);
  if (got < 0) {
    source_failed_ = true;
    return Fail(line_number_ + 1, why);
  }
  if (got == 0) at_end_ = true;
  end_ += static_cast<std::size_t>(got);
  return true;
}

bool LineSplitter::Next(std::string_view* line) {
  if (failed_) return false;
  if (source_ == nullptr) {
    if (pos_ >= bytes_.size()) return false;
    const std::size_t end = bytes_.find('\n', pos_);
    const std::string_view text = end == std::string_view::npos
                                      ? bytes_.substr(pos_)
                                      : bytes_.substr(pos_, end - pos_);
    pos_ = end == std::string_view::npos ? bytes_.size() : end + 1;
    return Give(text, line);
  }
  for (;;) {
    const std::string_view held(buffer_.data() + start_, end_ - start_);
    const std::size_t found = held.find('\n', scan_ - start_);
    if (found != std::string_view::npos) {
      start_ += found + 1;
      scan_ = start_;
      return Give(held.substr(0, found), line);
    }
    scan_ = end_;
    if (held.size() > kMaxLineBytes + 1) return Give(held, line);
    if (at_end_) {
      if (held.empty()) return false;
      start_ = scan_ = end_;
      return Give(held, line);
    }
    if (!Fill()) return false;
  }
}

}  // namespace tolvan::interchange
