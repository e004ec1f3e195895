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

std::size_t Utf8Sequence(std::string_view text, char32_t* code) {
  if (text.empty()) return 0;
  const auto c0 = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t min = 0;
  char32_t value = 0;
  if (c0 < 0x80) {
    *code = c0;
    return 1;
  }
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    length = 2, min = 0x80, value = c0 & 0x1Fu;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    length = 3, min = 0x800, value = c0 & 0x0Fu;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    length = 4, min = 0x10000, value = c0 & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (c & 0x3Fu);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *code = value;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(text.substr(i), &code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

namespace {

// The base letters of U+00C0-U+017F, '_' where a character is none (a
// ligature, a sign, a letter of its own such as thorn).
constexpr std::string_view kBaseLetters =
    "AAAAAA_CEEEEIIII"
    "DNOOOOO_OUUUUY__"
    "aaaaaa_ceeeeiiii"
    "dnooooo_ouuuuy_y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi__JjKk_LlLlLlLlLl"
    "NnNnNn___OoOoOo__RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz_";

}  // namespace

MappedText TranscribeToAscii(std::string_view text) {
  const bool utf8 = IsValidUtf8(text);
  MappedText mapped;
  mapped.text.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (utf8) length = Utf8Sequence(text.substr(i), &code);
    i += length;
    if (code >= 0x20 && code <= 0x7E) {
      mapped.text += static_cast<char>(code);
      continue;
    }
    mapped.changed = true;
    mapped.text += code >= 0xC0 && code - 0xC0 < kBaseLetters.size()
                       ? kBaseLetters[code - 0xC0]
                       : '_';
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

bool LineSplitter::NextLine(std::string_view* line) {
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
