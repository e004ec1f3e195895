// Numeric fields of fixed columns eight columns at a time: reading a
// right-aligned decimal field and formatting one, on 64-bit words instead of
// character by character. They serve the record readers and writers
// (records.cc) and the writer's growth records (src/output/writer.cc), so
// that every conversion of a field is one piece of code.
//
// The readers here accept the usual shape of a field only: blanks, an
// optional minus sign, then digits up to the field's last column (or a field
// of blanks). For any other text they decline, and the caller converts the
// field with the scalar conversion (ParseDecimal's rules); on every text they
// accept, they give exactly its result. The writers give exactly the bytes of
// printf's "%<width>d".
#ifndef TOLVAN_FORMAT_FIELDS_H_
#define TOLVAN_FORMAT_FIELDS_H_

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvan::fields {

// The word routines number the bytes of a word in memory order, which is the
// order of significance only on a little-endian machine; elsewhere every
// caller takes its scalar path.
inline constexpr bool kWordwise = std::endian::native == std::endian::little;

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHighs = 0x8080808080808080u;
inline constexpr std::uint64_t kBlanks = 0x2020202020202020u;
inline constexpr std::uint64_t kZeros = 0x3030303030303030u;
// A blank turned into a minus sign: ' ' ^ '-'.
inline constexpr std::uint64_t kBlankToMinus = ' ' ^ '-';

inline std::uint64_t Load8(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

inline void Store8(char* bytes, std::uint64_t word) {
  std::memcpy(bytes, &word, sizeof word);
}

// 0x80 in every byte of `word` that equals `byte`, 0 in the others. Exact for
// every byte (no false positives from borrows).
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  // A byte of x is zero exactly when the high bit of ((x & 0x7f) + 0x7f) | x
  // is clear; no carry leaves a byte.
  return ~(((x & ~kHighs) + ~kHighs) | x) & kHighs;
}

// --- Reading -----------------------------------------------------------------

// The value of `word`, eight columns that end a field (memory order: the
// field's last column is the last byte), when they hold blanks, an optional
// minus sign and at least one digit through the last byte, or only blanks
// (value 0). Returns false for anything else.
inline bool ParseWord(std::uint64_t word, std::int64_t* value) {
  const std::uint64_t t = word ^ kZeros;  // Digits become 0 to 9.
  // 0x80 in every byte that is not a digit: t >= 10, or a byte >= 0x80.
  const std::uint64_t not_digit = (((t & ~kHighs) + kOnes * 0x76) | t) & kHighs;
  // The non-digits must come first: 0xff in each of them, and that mask of
  // the form 2^(8k) - 1.
  const std::uint64_t head = (not_digit >> 7) * 0xff;
  if ((head & (head + 1)) != 0) return false;
  if (head == ~std::uint64_t{0}) {
    *value = 0;
    return word == kBlanks;
  }
  // Blanks, the last of them perhaps a minus sign.
  const std::uint64_t odd = (word ^ kBlanks) & head;
  const std::uint64_t last = head ^ (head >> 8);  // The last non-digit byte.
  const bool negative = odd != 0;
  if (negative && odd != (last & (kOnes * kBlankToMinus))) return false;
  // Eight digits (the non-digits as zeros) to their value, two, then four,
  // then eight at a time.
  std::uint64_t digits = t & ~head;
  digits = (digits * 10) + (digits >> 8);
  digits = (((digits & 0x000000ff000000ffu) * 0x000f424000000064u) +
            (((digits >> 16) & 0x000000ff000000ffu) * 0x0000271000000001u)) >>
           32;
  const auto magnitude = static_cast<std::int64_t>(digits & 0xffffffffu);
  *value = negative ? -magnitude : magnitude;
  return true;
}

// The value of the field of `width` (1 to 8) columns at `field`, as
// ParseWord reads it. Reads the eight bytes from `field`: the caller
// guarantees that they are readable.
inline bool ParseNarrow(const char* field, int width, std::int64_t* value) {
  const auto shift = static_cast<unsigned>(8 * (8 - width));
  // The field's columns to the top of the word, blanks below them.
  const std::uint64_t word =
      shift == 0 ? Load8(field)
                 : (Load8(field) << shift) | (kBlanks >> (64 - shift));
  return ParseWord(word, value);
}

// The value of a field of ten columns, as ParseWord reads it, when its first
// two columns are blanks. Reads exactly the ten bytes.
inline bool ParseTen(const char* field, std::int64_t* value) {
  return field[0] == ' ' && field[1] == ' ' &&
         ParseWord(Load8(field + 2), value);
}

// --- Writing -----------------------------------------------------------------

// The eight decimal digits of `value` (below 10^8), most significant first
// in memory, as digit values 0 to 9 (not yet characters). Two halves of four
// digits, each split in pairs and the pairs in digits, in parallel lanes.
inline std::uint64_t DigitsOf(std::uint32_t value) {
  const std::uint64_t halves =
      (value / 10000) | (std::uint64_t{value % 10000} << 32);
  const std::uint64_t hundreds =
      ((halves * 5243) >> 19) & 0x0000007f0000007fu;  // n / 100 per lane.
  const std::uint64_t pairs =
      hundreds | ((halves - hundreds * 100) << 16);  // Four lanes of 0..99.
  const std::uint64_t tens =
      ((pairs * 103) >> 10) & 0x000f000f000f000fu;  // n / 10 per lane.
  return tens | ((pairs - tens * 10) << 8);
}

// "%8d" of `value`, |value| below 10^8, as a word of eight columns; when it
// needs all eight for its digits, a negative value's minus sign does not fit
// and `*minus_before` says that it belongs in the column before the word.
// No branches, so that two values in a row are worked out side by side.
inline std::uint64_t FormatWord(std::int64_t value, bool* minus_before) {
  const bool negative = value < 0;
  const auto magnitude = static_cast<std::uint32_t>(negative ? -value : value);
  const std::uint64_t digits = DigitsOf(magnitude);
  // Leading zeros become blanks, but for the last column's digit: the
  // number of zero bytes before the first non-zero one, at most 7.
  const int zeros = std::countr_zero(digits | (std::uint64_t{1} << 56)) >> 3;
  const std::uint64_t head = (std::uint64_t{1} << (8 * zeros)) - 1;
  std::uint64_t word = ((digits | kZeros) & ~head) | (kBlanks & head);
  // The minus sign takes the last blank: none when zeros is 0.
  word ^= ((kBlankToMinus << (8 * zeros)) >> 8) &
          (std::uint64_t{0} - std::uint64_t{negative});
  *minus_before = negative && zeros == 0;
  return word;
}

// The largest magnitude FormatWord takes.
inline constexpr std::int64_t kWordLimit = 100000000;

// "%10d" of `value`, |value| below kWordLimit, over the ten columns at
// `field` (blanks included).
inline void FormatTen(char* field, std::int64_t value) {
  bool minus_before;
  const std::uint64_t word = FormatWord(value, &minus_before);
  field[0] = ' ';
  field[1] = static_cast<char>(minus_before ? '-' : ' ');
  Store8(field + 2, word);
}

// "%10d" of `x` and then of `y`, both of magnitude below kWordLimit, over
// the twenty columns at `field`: FormatTen twice, worked out side by side in
// one vector where the machine has SSE2 (digits of two values in the sixteen
// bytes of a register).
inline void FormatTenPair(char* field, std::int64_t x, std::int64_t y) {
#if defined(__SSE2__)
  if constexpr (kWordwise) {
    const auto ax = static_cast<std::uint32_t>(x < 0 ? -x : x);
    const auto ay = static_cast<std::uint32_t>(y < 0 ? -y : y);
    // Four groups of four digits, a 16-bit lane each: x's high and low
    // half, then y's.
    const __m128i groups = _mm_setr_epi16(
        static_cast<short>(ax / 10000), static_cast<short>(ax % 10000),
        static_cast<short>(ay / 10000), static_cast<short>(ay % 10000), 0, 0, 0,
        0);
    // n / 100 as (n * 5243) >> 19, exact below 10000; then n / 10 as
    // (n * 6554) >> 16, exact below 100.
    const __m128i hundreds =
        _mm_srli_epi16(_mm_mulhi_epu16(groups, _mm_set1_epi16(5243)), 3);
    const __m128i pairs = _mm_unpacklo_epi16(
        hundreds,
        _mm_sub_epi16(groups, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100))));
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    const __m128i ones =
        _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    // Sixteen digits, x's eight and then y's, most significant first.
    const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
    // The leading zeros of each, at most 7, become blanks; the last of them
    // takes a minus sign.
    const auto zero = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128())));
    const int zeros_x = std::countr_zero(~zero | 0x80u);
    const int zeros_y = std::countr_zero((~zero >> 8) | 0x80u);
    const __m128i zeros =
        _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(zeros_x)),
                           _mm_set1_epi8(static_cast<char>(zeros_y)));
    const __m128i column =
        _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i blank = _mm_cmpgt_epi8(zeros, column);
    __m128i text = _mm_or_si128(
        _mm_andnot_si128(blank, _mm_add_epi8(digits, _mm_set1_epi8('0'))),
        _mm_and_si128(blank, _mm_set1_epi8(' ')));
    const __m128i negative =
        _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(x < 0 ? -1 : 0)),
                           _mm_set1_epi8(static_cast<char>(y < 0 ? -1 : 0)));
    const __m128i minus = _mm_and_si128(
        negative,
        _mm_cmpeq_epi8(column, _mm_sub_epi8(zeros, _mm_set1_epi8(1))));
    text = _mm_xor_si128(
        text,
        _mm_and_si128(minus, _mm_set1_epi8(static_cast<char>(' ' ^ '-'))));
    field[0] = ' ';
    field[1] = x < 0 && zeros_x == 0 ? '-' : ' ';
    _mm_storel_epi64(reinterpret_cast<__m128i*>(field + 2), text);
    field[10] = ' ';
    field[11] = y < 0 && zeros_y == 0 ? '-' : ' ';
    _mm_storel_epi64(reinterpret_cast<__m128i*>(field + 12),
                     _mm_unpackhi_epi64(text, text));
    return;
  }
#endif
  FormatTen(field, x);
  FormatTen(field + 10, y);
}

}  // namespace tolvan::fields

#endif  // TOLVAN_FORMAT_FIELDS_H_
