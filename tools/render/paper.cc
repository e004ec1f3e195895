/*
 * Turns the text of a paper size or a print length into points. ParsePaper tries a roll first,
 * then the table of named papers, then a width and height, and returns the first form that fits,
 * while ParsePrintLength takes a single length. Both trim and lowercase their input, then split it
 * with Number, which eats the leading figure, and PointsPer, which judges the unit left behind. A
 * failure gives nullopt and a message in `error`, which must not be null and is left alone on
 * success.
 */
#include "render/paper.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tolvan::render {
namespace {

// The name keeps the spelling shown to the user; ParsePaper lowercases it for each comparison, so
// "LETTER" comes back as "Letter".
struct NamedPaper {
  const char* name;
  double width_mm;
  double height_mm;
};

// ISO 216 and the North American sizes, portrait.
constexpr std::array<NamedPaper, 12> kPapers = {{{"A0", 841, 1189},
                                                 {"A1", 594, 841},
                                                 {"A2", 420, 594},
                                                 {"A3", 297, 420},
                                                 {"A4", 210, 297},
                                                 {"A5", 148, 210},
                                                 {"B4", 250, 353},
                                                 {"B5", 176, 250},
                                                 {"Letter", 215.9, 279.4},
                                                 {"Legal", 215.9, 355.6},
                                                 {"Tabloid", 279.4, 431.8},
                                                 {"Ledger", 431.8, 279.4}}};

constexpr double kMaxSideMm = 20000;  // 20 m: longer than any roll print.

std::string Lower(std::string_view text) {
  std::string lower;
  for (const char c : text) {
    // The cast matters: std::tolower is undefined for a negative char, which a non-ASCII byte can
    // be.
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

// `text` in double quotes, for a message. Built by appends: GCC 12 at -O3
// warns falsely (-Wrestrict) on "\"" + std::string(...).
std::string InQuotes(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text[0]))) {
    text.remove_prefix(1);
  }
  while (!text.empty() &&
         std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// A positive decimal number at the start of `text`, consumed.
std::optional<double> Number(std::string_view* text) {
  double value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  // from_chars also reads "inf", "nan" and a minus sign. The first two stop here; the sign passes,
  // so callers check the range themselves. On failure `text` stays unconsumed.
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  text->remove_prefix(static_cast<std::size_t>(ptr - text->data()));
  return value;
}

// Points per unit of a unit text: "", "mm", "cm", "in"; 0 for another.
double PointsPer(std::string_view unit) {
  // Units are compared in lower case, so callers pass text that went through Lower.
  unit = Trimmed(unit);
  if (unit.empty() || unit == "mm") return kPointsPerMm;
  if (unit == "cm") return 10 * kPointsPerMm;
  if (unit == "in") return kPointsPerInch;
  return 0;
}

std::string Mm(double points) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", points / kPointsPerMm);
  return text;
}

}  // namespace

// Repeats the A4 row of kPapers; the two must agree for the default to equal a parsed "a4".
Paper DefaultPaper() { return {"A4", 210 * kPointsPerMm, 297 * kPointsPerMm}; }

std::optional<Paper> ParsePaper(std::string_view text, std::string* error) {
  // `rest` and the views cut from it point into this string, so it has to outlive them. Messages
  // quote `text` as it was typed.
  const std::string lower = Lower(Trimmed(text));
  std::string_view rest = lower;
  const auto fail = [&](const std::string& why) -> std::optional<Paper> {
    *error = InQuotes(text) + ": " + why;
    return std::nullopt;
  };
  // Reads one side in points. The unit comes separately because a width may borrow the height's;
  // zero, negative, unknown-unit and overlong sides all give nullopt.
  const auto side = [&](std::string_view* part,
                        std::string_view unit) -> std::optional<double> {
    const std::optional<double> value = Number(part);
    const double per = PointsPer(unit);
    if (!value || *value <= 0 || per == 0) return std::nullopt;
    const double points = *value * per;
    if (points > kMaxSideMm * kPointsPerMm) return std::nullopt;
    return points;
  };
  if (rest.substr(0, 5) == "roll:") {
    rest.remove_prefix(5);
    std::string_view number = Trimmed(rest);
    // A copy gives up its number to expose the unit: for "roll:36 in", `after` becomes " in" while
    // `number` still holds "36 in" for side().
    std::string_view after = number;
    if (!Number(&after)) return fail("a roll needs its width, as roll:914");
    const std::optional<double> width = side(&number, after);
    if (!width) {
      return fail("the roll's width must be a positive length in mm, cm or in");
    }
    // Height 0 marks a roll, whose length is open; no other form can return it.
    return Paper{"roll " + Mm(*width) + " mm wide", *width, 0};
  }
  bool landscape = false;
  if (rest.size() > 10 && rest.substr(rest.size() - 10) == "-landscape") {
    landscape = true;
    rest.remove_suffix(10);
  }
  for (const NamedPaper& paper : kPapers) {
    if (Lower(paper.name) == rest) {
      double width = paper.width_mm * kPointsPerMm;
      double height = paper.height_mm * kPointsPerMm;
      if (landscape) std::swap(width, height);
      return Paper{std::string(paper.name) + (landscape ? " landscape" : ""),
                   width, height};
    }
  }
  const std::size_t x = rest.find('x');
  // Only named papers can be turned, so "420x297-landscape" is refused here.
  if (landscape || x == std::string_view::npos) {
    return fail(
        "not a paper: give a0 to a5, b4, b5, letter, legal, tabloid or "
        "ledger (with -landscape to turn it), WxH in mm (or with cm or in) "
        "or roll:W");
  }
  std::string_view w_text = Trimmed(rest.substr(0, x));
  std::string_view h_text = Trimmed(rest.substr(x + 1));
  // With "16.5x11.7in", `h_unit` ends as "in" and `w_unit` as empty, so both sides are read in
  // inches.
  std::string_view h_unit = h_text;
  if (!Number(&h_unit)) return fail("WxH needs two numbers, as 420x297");
  std::string_view w_unit = w_text;
  if (!Number(&w_unit)) return fail("WxH needs two numbers, as 420x297");
  // One unit after the height serves both; a unit after the width must be
  // the same.
  if (!Trimmed(w_unit).empty() && Trimmed(w_unit) != Trimmed(h_unit)) {
    return fail("the width and the height must be in one unit");
  }
  const std::optional<double> width = side(&w_text, h_unit);
  const std::optional<double> height = side(&h_text, h_unit);
  if (!width || !height) {
    return fail(
        "the sides must be positive lengths in mm, cm or in, at most 20 m");
  }
  return Paper{Mm(*width) + " x " + Mm(*height) + " mm", *width, *height};
}

std::optional<double> ParsePrintLength(std::string_view text,
                                       std::string* error) {
  std::string lower = Lower(Trimmed(text));
  std::string_view rest = lower;
  const std::optional<double> value = Number(&rest);
  const double per = PointsPer(rest);
  if (!value || per == 0) {
    *error = InQuotes(text) +
             " is not a length: give millimetres, or a number with mm, cm "
             "or in";
    return std::nullopt;
  }
  const double points = *value * per;
  // Zero is allowed here, unlike for a paper's side.
  if (points < 0 || points > 1000 * kPointsPerMm) {
    *error = InQuotes(text) + " must be from 0 to 1000 mm";
    return std::nullopt;
  }
  return points;
}

}  // namespace tolvan::render
