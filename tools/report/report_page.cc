#include "report/report_page.h"

#include <array>
#include <cstdio>
#include <map>

#include "cli/json_text.h"
#include "report/html_text.h"
#include "report/log_report.h"
#include "report/page_assets.h"
#include "report/sha256.h"

namespace tolvan::cli {
namespace {

// Rows in the table as the page is parsed; the others follow from a
// template.
constexpr std::size_t kRowsAtOnce = 100;

// The outcomes in the order the counts show them.
constexpr std::array<const char*, 5> kOutcomes = {
    "converted", "exported", "copied", "skipped", "failed"};

// The change columns: the log's key and the column's heading.
struct ChangeColumn {
  const char* key;
  const char* heading;
};
constexpr std::array<ChangeColumn, 7> kChangeColumns = {{
    {"size_added", "size added"},
    {"points_removed", "points removed"},
    {"lines_rotated", "lines rotated"},
    {"end_marks_cleared", "end marks cleared"},
    {"lines_closed", "lines closed"},
    {"corners_marked", "corners marked"},
    {"points_promoted", "points promoted"},
}};

// A text of the record, "" when it is none.
std::string TextOf(const JsonValue& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>()
                                                     : "";
}

std::string CspHash(const char* text) {
  const auto digest = Sha256(text);
  return "'sha256-" +
         Base64(std::string_view(reinterpret_cast<const char*>(digest.data()),
                                 digest.size())) +
         "'";
}

std::string Seconds(const JsonValue& run) {
  const auto found = run.find("seconds");
  if (found == run.end() || !found->is_number()) {
    return "unknown (the log is of a run that had not ended)";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", found->get<double>());
  return text;
}

void RunFacts(const Report& report, std::string* out) {
  const JsonValue& run = report.run;
  const auto fact = [&](const char* term, const std::string& value) {
    *out += "<dt>";
    *out += term;
    *out += "</dt><dd>" + HtmlText(value) + "</dd>\n";
  };
  *out += "<dl class=\"run\">\n";
  fact("source (SRC)", RunPath(run, "source"));
  fact("destination (DEST)", RunPath(run, "destination"));
  fact("started", TextOf(run, "started"));
  fact("took", Seconds(run));
  const auto jobs = run.find("jobs");
  fact("jobs", jobs != run.end() && jobs->is_number_integer()
                   ? std::to_string(jobs->get<long long>())
                   : "unknown");
  fact("tool", "tolvan " + TextOf(run, "version"));
  fact("log", report.log_name);
  *out += "</dl>\n";
}

void Counts(const Report& report, std::string* out) {
  std::map<std::string, std::size_t> counts;
  std::size_t missing = 0;
  std::size_t changed = 0;
  std::size_t outputs_missing = 0;
  for (const ReportFile& file : report.files) {
    ++counts[TextOf(file.record, "outcome")];
    if (file.state == "missing") ++missing;
    if (file.state == "changed since the run") ++changed;
    if (file.state == "output missing") ++outputs_missing;
  }
  const std::size_t total = report.files.size();
  *out +=
      "<section aria-labelledby=\"counts-heading\">\n"
      "<h2 id=\"counts-heading\">Outcomes</h2>\n"
      "<table class=\"counts\">\n<thead><tr><th scope=\"col\">outcome</th>"
      "<th scope=\"col\" class=\"n\">files</th><th scope=\"col\">share</th>"
      "</tr></thead>\n<tbody>\n";
  for (const char* outcome : kOutcomes) {
    const std::size_t count = counts[outcome];
    if (count == 0 && std::string(outcome) == "exported") continue;
    const int width =
        total == 0 ? 0
                   : static_cast<int>(200.0 * static_cast<double>(count) /
                                          static_cast<double>(total) +
                                      0.5);
    *out += "<tr><th scope=\"row\"><span class=\"o o-";
    *out += outcome;
    *out += "\">";
    *out += outcome;
    *out += "</span></th><td class=\"n\">" + std::to_string(count) +
            "</td><td><svg width=\"200\" height=\"12\" role=\"img\" "
            "aria-label=\"" +
            std::to_string(count) + " of " + std::to_string(total) +
            " files\"><rect class=\"bar-" + outcome + "\" width=\"" +
            std::to_string(width) + "\" height=\"12\"/></svg></td></tr>\n";
  }
  *out += "<tr><th scope=\"row\">total</th><td class=\"n\">" +
          std::to_string(total) + "</td><td></td></tr>\n</tbody></table>\n";
  if (missing + changed + outputs_missing > 0) {
    *out += "<p class=\"notes\">Since the run: " + std::to_string(missing) +
            " input" + (missing == 1 ? "" : "s") + " missing, " +
            std::to_string(changed) + " changed, " +
            std::to_string(outputs_missing) + " output" +
            (outputs_missing == 1 ? "" : "s") + " missing.</p>\n";
  }
  *out += "</section>\n";
}

void Controls(std::size_t total, std::string* out) {
  *out +=
      "<div class=\"controls\" role=\"search\">\n"
      "<label for=\"filter-outcome\">Outcome</label>\n"
      "<select id=\"filter-outcome\"><option value=\"\">all</option>";
  for (const char* outcome : kOutcomes) {
    *out += "<option value=\"";
    *out += outcome;
    *out += "\">";
    *out += outcome;
    *out += "</option>";
  }
  *out +=
      "</select>\n<label for=\"filter-text\">Text</label>\n"
      "<input id=\"filter-text\" type=\"search\" placeholder=\"path or "
      "message\" autocomplete=\"off\">\n"
      "<span id=\"shown\" role=\"status\">" +
      std::to_string(total) + " of " + std::to_string(total) +
      " files shown</span>\n</div>\n";
}

void Heading(const char* text, const char* kind, std::string* out) {
  *out += "<th scope=\"col\" aria-sort=\"none\" data-kind=\"";
  *out += kind;
  *out += "\"";
  if (std::string(kind) == "number") *out += " class=\"n\"";
  *out += "><button type=\"button\">";
  *out += text;
  *out += "</button></th>";
}

// A number cell: its value in data-v for sorting (-1 for none).
void NumberCell(const JsonValue& value, std::string* out) {
  if (value.is_boolean()) {
    *out += std::string("<td class=\"n\" data-v=\"") +
            (value.get<bool>() ? "1\">yes" : "0\">no") + "</td>";
  } else if (value.is_number_integer()) {
    const std::string number = std::to_string(value.get<long long>());
    *out += "<td class=\"n\" data-v=\"" + number + "\">" + number + "</td>";
  } else {
    *out += "<td class=\"n\" data-v=\"-1\">&#8212;</td>";
  }
}

void Row(const ReportFile& file, int picture, std::string* out) {
  const JsonValue& record = file.record;
  const std::string outcome = TextOf(record, "outcome");
  // The path's bytes, so that one that is not UTF-8 shows as the tool's
  // messages show it ("caf\xE9.grd").
  const std::string path = RecordPath(record);
  *out += "<tr data-outcome=\"" + HtmlText(outcome) + "\"><td class=\"path\">" +
          HtmlText(path) + "</td><td><span class=\"o o-" + HtmlText(outcome) +
          "\">" + HtmlText(outcome) + "</span></td>";
  const auto result = record.find("result");
  NumberCell(result != record.end() ? *result : Json(nullptr), out);
  *out += "<td class=\"msg\">" + HtmlText(TextOf(record, "message"));
  if (const auto report = record.find("report");
      report != record.end() && report->is_array()) {
    for (const JsonValue& line : *report) {
      if (line.is_string()) {
        *out += "<span class=\"report\">" + HtmlText(line.get<std::string>()) +
                "</span>";
      }
    }
  }
  *out += "</td>";
  const auto changes = record.find("changes");
  for (const ChangeColumn& column : kChangeColumns) {
    if (changes != record.end() && changes->is_object() &&
        changes->contains(column.key)) {
      NumberCell((*changes)[column.key], out);
    } else {
      NumberCell(Json(nullptr), out);
    }
  }
  *out += "<td class=\"state\">" + HtmlText(file.state) + "</td><td>";
  if (picture >= 0) {
    *out += "<button type=\"button\" class=\"thumb\" data-p=\"" +
            std::to_string(picture) + "\" aria-label=\"picture of " +
            HtmlText(path) + "\">picture</button>";
  } else if (!file.no_picture.empty()) {
    *out += "<span class=\"nopic\">" + HtmlText(file.no_picture) + "</span>";
  }
  *out += "</td></tr>\n";
}

}  // namespace

std::string ReportPage(const Report& report) {
  std::string out;
  out.reserve(4096 + report.files.size() * 700);
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
      "'none'; script-src " +
      CspHash(kPageScript) + "; style-src " + CspHash(kPageStyle) +
      "; img-src 'none'; connect-src 'none'; base-uri 'none'; form-action "
      "'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n<meta name=\"referrer\" content=\"no-referrer\">\n"
      "<title>Batch report: " +
      HtmlText(RunPath(report.run, "source")) + "</title>\n<style>" +
      kPageStyle +
      "</style>\n</head>\n<body>\n<header>\n<h1>Batch report</h1>\n";
  RunFacts(report, &out);
  out += "</header>\n<main>\n";
  Counts(report, &out);
  out +=
      "<section aria-labelledby=\"files-heading\">\n"
      "<h2 id=\"files-heading\">Files</h2>\n";
  Controls(report.files.size(), &out);
  out +=
      "<table id=\"files\">\n<caption class=\"notes\">One row per file; "
      "sort by a column with its heading, open a picture with its "
      "button.</caption>\n";
  // Fixed widths: rows added later need no new layout of the others.
  out +=
      "<colgroup><col class=\"c-path\"><col class=\"c-outcome\"><col "
      "class=\"c-number\"><col class=\"c-message\">";
  for (std::size_t i = 0; i < kChangeColumns.size(); ++i) {
    out += "<col class=\"c-number\">";
  }
  out +=
      "<col class=\"c-state\"><col class=\"c-picture\"></colgroup><thead><tr>";
  Heading("path", "text", &out);
  Heading("outcome", "text", &out);
  Heading("result", "number", &out);
  Heading("message", "text", &out);
  for (const ChangeColumn& column : kChangeColumns) {
    Heading(column.heading, "number", &out);
  }
  Heading("since the run", "text", &out);
  out += "<th scope=\"col\">picture</th></tr></thead>\n<tbody>\n";
  Json pictures = Json::array();
  std::size_t picture_bytes = 0;
  std::size_t row = 0;
  for (const ReportFile& file : report.files) {
    // The rows after the first few wait in a template, which the browser
    // parses without laying it out; the script moves them into the table in
    // steps once the page is up.
    if (row++ == kRowsAtOnce) {
      out += "</tbody>\n</table>\n<template id=\"more-rows\">\n";
    }
    int picture = -1;
    if (file.picture) {
      const std::size_t bytes =
          file.picture->at("data").get_ref<const std::string&>().size();
      if (picture_bytes + bytes <= kPictureDataCap) {
        picture_bytes += bytes;
        picture = static_cast<int>(pictures.size());
        pictures.push_back(*file.picture);
      }
    }
    if (file.picture && picture < 0) {
      ReportFile capped = file;
      capped.no_picture =
          "left out: the page holds at most 256 MiB of pictures";
      Row(capped, picture, &out);
    } else {
      Row(file, picture, &out);
    }
  }
  out += report.files.size() > kRowsAtOnce ? "</template>\n"
                                           : "</tbody>\n</table>\n";
  out +=
      "</section>\n</main>\n"
      "<dialog id=\"viewer\" aria-labelledby=\"viewer-title\">\n"
      "<h2 id=\"viewer-title\"></h2>\n<p id=\"viewer-header\" "
      "class=\"notes\"></p>\n<fieldset id=\"viewer-sizes\" "
      "class=\"sizes\"></fieldset>\n<div id=\"viewer-picture\"></div>\n"
      "<p class=\"notes\">The piece as converted in its sizes' colours, its "
      "base positions in black, over the piece as loaded in grey.</p>\n"
      "<button type=\"button\" id=\"viewer-close\">Close</button>\n"
      "</dialog>\n<script type=\"application/json\" id=\"pictures\">";
  out += ScriptJson(pictures);
  out += "</script>\n<script>";
  out += kPageScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace tolvan::cli
