/*
 * Prepares text and numbers for PDF content streams. Text goes through WinAnsi first, which
 * decodes it to code points and maps each to one byte. PdfString and HelveticaWidth expect that
 * result and not the original text, since they work byte by byte and would take a UTF-8 sequence
 * for several characters. AppendPdfNumber stands apart and adds to the end of the string it is
 * given.
 */
#include "render/pdf_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tolvan::render {
namespace {

// Helvetica's advance widths, in thousandths of an em, for ASCII 32 to 126
// (the font's metrics; the other characters are taken as 556).
constexpr std::array<short, 95> kHelvetica = {
    278, 278, 355, 556, 556,  889, 667, 191, 333, 333, 389, 584, 278, 333,
    278, 278, 556, 556, 556,  556, 556, 556, 556, 556, 556, 556, 278, 278,
    584, 584, 584, 556, 1015, 667, 667, 722, 722, 667, 611, 778, 722, 278,
    500, 667, 556, 833, 722,  778, 667, 778, 722, 667, 611, 722, 667, 944,
    667, 667, 611, 278, 278,  278, 469, 556, 333, 556, 556, 500, 556, 556,
    278, 556, 556, 222, 222,  500, 222, 833, 556, 556, 556, 556, 333, 500,
    278, 556, 500, 722, 500,  500, 500, 334, 260, 334, 584};

// Code points of `text` when it is valid UTF-8; empty otherwise.
bool DecodeUtf8(std::string_view text, std::vector<std::uint32_t>* out) {
  // The high bits of the lead byte give the length and its low bits the start of the code; each
  // further byte adds six bits. E2 82 AC goes through 0x2 and 0x82 to 0x20AC, the euro sign.
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::uint32_t code = 0;
    std::size_t length = 0;
    if (byte < 0x80) {
      code = byte;
      length = 1;
    } else if ((byte & 0xE0) == 0xC0) {
      code = byte & 0x1F;
      length = 2;
    } else if ((byte & 0xF0) == 0xE0) {
      code = byte & 0x0F;
      length = 3;
    } else if ((byte & 0xF8) == 0xF0) {
      code = byte & 0x07;
      length = 4;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text must fail here, before the loop reads its further
    // bytes.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode.
    if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
        (length == 4 && code < 0x10000) || (code >= 0xD800 && code < 0xE000) ||
        code > 0x10FFFF) {
      return false;
    }
    out->push_back(code);
    i += length;
  }
  return true;
}

// The WinAnsiEncoding byte of a code point; '?' for none.
char WinAnsiByte(std::uint32_t code) {
  // In these ranges the byte equals the code point. 0x7F and the controls 0x80 to 0x9F match
  // nothing further down either and end as '?'.
  if ((code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF)) {
    return static_cast<char>(code);
  }
  // The characters WinAnsiEncoding puts at 0x80 to 0x9F.
  static constexpr std::array<std::uint32_t, 32> kHigh = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (std::size_t k = 0; k < kHigh.size(); ++k) {
    // Zero marks a byte without a character. Without the first test a NUL in the text would match
    // slot 1 and come out as 0x81.
    if (kHigh[k] != 0 && kHigh[k] == code) return static_cast<char>(0x80 + k);
  }
  return '?';
}

}  // namespace

std::string WinAnsi(std::string_view text) {
  std::vector<std::uint32_t> codes;
  if (!DecodeUtf8(text, &codes)) {
    // A failed decode can leave the codes it read before the bad byte. The whole text is then read
    // again, one character per byte, so one bad byte changes how all of it is read.
    codes.clear();
    // The cast keeps a byte such as 0xE9 from being sign-extended where char is signed.
    for (const char c : text) codes.push_back(static_cast<unsigned char>(c));
  }
  std::string out;
  out.reserve(codes.size());
  for (const std::uint32_t code : codes) out += WinAnsiByte(code);
  return out;
}

std::string PdfString(std::string_view win_ansi) {
  std::string out = "(";
  for (const char c : win_ansi) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte > 0x7E) {
      // Always three octal digits, so that a digit following in the text is not taken into the
      // escape; 0x80 gives 2, 0, 0. The final 0 terminates the array for the append below.
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                            static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7)), 0};
      out += octal;
    } else {
      out += c;
    }
  }
  out += ')';
  return out;
}

// Adds up advance widths, without kerning: "Hi" is 722 + 222 = 944 thousandths, so 9.44 points at
// size 10 and 9.912 in bold.
double HelveticaWidth(std::string_view win_ansi, double size, bool bold) {
  double thousandths = 0;
  for (const char c : win_ansi) {
    const auto byte = static_cast<unsigned char>(c);
    thousandths += byte >= 32 && byte < 127 ? kHelvetica[byte - 32] : 556;
  }
  return thousandths * size / 1000 * (bold ? 1.05 : 1.0);
}

void AppendPdfNumber(double value, std::string* out) {
  // Rounding comes before the zero test so that -0.0004, which rounds to -0, is caught by it.
  double rounded = std::round(value * 1000) / 1000;
  if (rounded == 0) rounded = 0;  // No "-0".
  char text[32];
  // Fixed notation, because PDF numbers have no exponent form. A value too long for the 32
  // characters is written as 0.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, rounded,
                                       std::chars_format::fixed, 3);
  if (ec != std::errc()) {
    *out += '0';
    return;
  }
  std::string_view digits(text, static_cast<std::size_t>(end - text));
  while (digits.back() == '0') digits.remove_suffix(1);
  // Trimming zeros stops at the point, so "100.000" becomes "100." and then "100", with its whole
  // part intact.
  if (digits.back() == '.') digits.remove_suffix(1);
  *out += digits;
}

}  // namespace tolvan::render
