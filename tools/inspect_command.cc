// tolvan inspect FILE: what a piece holds and what conversion would change.
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "command.h"
#include "command_line.h"
#include "format/layout.h"
#include "json_text.h"
#include "messages.h"
#include "model/grade_file.h"
#include "model/point_list.h"
#include "model/result.h"
#include "outcome.h"
#include "output/plan.h"
#include "piece_facts.h"
#include "plugin/run.h"
#include "standard_streams.h"
#include "survey.h"

namespace tolvan::cli {
namespace {

constexpr char kFooter[] =
    "Reads FILE ('-' for standard input), runs the normalisation in memory "
    "and writes nothing. The description is of the piece as read; the "
    "'conversion' part counts what the normalisation changes and how many "
    "ungraded points the converted file writes as graded (promoted). --json "
    "prints one object, described by docs/tolvan.schema.json.\n"
    "\n"
    "Exit codes:\n"
    "  0  the file was read and described\n"
    "  2  bad command line\n"
    "  3  the file cannot be opened\n"
    "  5  a record of the file cannot be read\n"
    "  6  growth records out of sequence, or a line with the INTER mark (the "
    "description then shows the piece only up to that line)";

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The outcome as the schema's enum: what `tolvan convert` would do.
const char* OutcomeWord(int result) {
  return result == kConverted            ? "needs_conversion"
         : result == kNoConversionNeeded ? "fine"
                                         : "failed";
}

Json DescribePiece(const QRVGradeFile& doc, bool with_points) {
  Json header;
  PutText(header, "text1", Trimmed(doc.header_text1));
  PutText(header, "text2", Trimmed(doc.header_text2));
  PutText(header, "text3", Trimmed(doc.header_text3));
  header["mirrored"] = doc.mirrored != 0;
  header["number1"] = doc.header_number1;
  header["number2"] = doc.header_number2;
  header["number3"] = doc.header_number3;

  Json sizes;
  sizes["kind"] = doc.alphanumeric != 0 ? "alphanumeric" : "numeric";
  sizes["count"] = doc.size_count;
  Json names = Json::array();
  Json names_bytes = Json::array();
  bool all_utf8 = true;
  for (int i = 0; i < doc.size_count && i < kMaxSizes; ++i) {
    const std::string name = Trimmed(doc.size_names[i]);
    names.push_back(name);
    names_bytes.push_back(Base64(name));
    all_utf8 = all_utf8 && IsValidUtf8(name);
  }
  sizes["names"] = names;
  if (!all_utf8) sizes["names_bytes"] = names_bytes;
  sizes["step"] = doc.size_step;
  PutText(sizes, "digitizer", Trimmed(doc.digitizer));
  PutText(sizes, "label", Trimmed(doc.size_label));

  Json lines = Json::array();
  int points = 0;
  int graded = 0;
  for (const auto& line : doc.lines) {
    int line_graded = 0;
    Json detail = Json::array();
    for (const auto& point : line->points) {
      if (point->IsGraded()) ++line_graded;
      if (!with_points) continue;
      Json entry;
      entry["number"] = point->number;
      entry["rule"] = point->IsGraded()
                          ? Json(static_cast<const QRVGPoint&>(*point).rule)
                          : Json(nullptr);
      PutText(entry, "attribute", Trimmed(point->attribute));
      entry["x"] = point->x;
      entry["y"] = point->y;
      detail.push_back(entry);
    }
    Json entry;
    PutText(entry, "type", std::string(1, line->line_type));
    entry["closure"] = ClosureWord(line->closure);
    entry["points"] = line->Count();
    entry["graded"] = line_graded;
    if (with_points) entry["point_list"] = detail;
    lines.push_back(entry);
    points += line->Count();
    graded += line_graded;
  }

  Json piece;
  piece["header"] = header;
  piece["sizes"] = sizes;
  piece["lines"] = lines;
  piece["totals"] = {{"lines", static_cast<int>(doc.lines.size())},
                     {"points", points},
                     {"graded", graded}};
  return piece;
}

// What the converted file would make of the normalised document.
Json DescribeOutput(const QRVGradeFile& doc) {
  const OutputPlan plan(doc);
  int promoted = 0;
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    for (std::size_t i = 0; i < doc.lines[l]->points.size(); ++i) {
      if (plan.Role(l, i) == OutputRole::kPromoted) ++promoted;
    }
  }
  return {{"points_promoted", promoted}, {"rule_numbers", plan.RuleCount()}};
}

Json DescribeConversion(const RunOutcome& run, const Json& output) {
  const NormaliseStats& stats = run.normalise.stats;
  Json conversion;
  conversion["needed"] = run.normalise.changed;
  conversion["size_added"] = stats.size_added;
  conversion["points_removed"] = stats.points_removed;
  conversion["lines_rotated"] = stats.lines_rotated;
  conversion["end_marks_cleared"] = stats.end_marks_cleared;
  conversion["lines_closed"] = stats.lines_closed;
  conversion["corners_marked"] = stats.corners_marked;
  conversion["points_promoted"] = output.value("points_promoted", 0);
  conversion["rule_numbers"] = output.value("rule_numbers", 0);
  // Whether the converted file can be written (a value may not fit its
  // columns); null when nothing would be written.
  conversion["writable"] = run.normalise.changed && !run.inter
                               ? Json(run.result == kConverted)
                               : Json(nullptr);
  return conversion;
}

// The record that could not be read: its section and line as the report
// counts them, its line of the file, and why.
Json DescribeUnreadableRecord(const RunFailure& failure,
                              const FileSurvey* survey) {
  Json record;
  record["section"] = failure.section;
  record["line"] = failure.line;
  Json file_line(nullptr);
  Json reason(nullptr);
  if (survey != nullptr) {
    const std::size_t at = survey->RecordLineOf(failure.section, failure.line);
    if (at != 0 && at <= survey->lines().size()) {
      file_line = survey->lines()[at - 1].file_line;
    }
    if (const std::string why = survey->WhyUnreadable(failure); !why.empty()) {
      reason = why;
    }
  }
  record["file_line"] = file_line;
  record["reason"] = reason;
  return record;
}

Json DescribeInterMark(const FileSurvey* survey) {
  Json mark;
  const std::optional<InterMarkPlace> place =
      survey != nullptr ? survey->FirstInterMark() : std::nullopt;
  mark["line"] = place ? Json(place->file_line) : Json(nullptr);
  mark["section"] = place ? Json(place->section) : Json(nullptr);
  return mark;
}

// `ignored` says which lines are never read; empty when none are.
void PrintText(const Json& report, const std::string& ignored) {
  const std::string source = report["source"].get<std::string>();
  fmt::print("{}\n",
             IsStandardStream(source) ? InputName(source) : Escaped(source));
  fmt::print("  outcome: {} (convert gives result {})\n",
             Escaped(report["message"].get<std::string>()),
             report["result"].get<int>());
  for (const auto& line : report["report"]) {
    fmt::print("  report: {}\n", Escaped(line.get<std::string>()));
  }
  if (const Json& mark = report["inter_mark"];
      mark.is_object() && mark["section"] == 2) {
    fmt::print(
        "  inter mark: line {} ended section 2 (the point records); the lines "
        "after it were read as the size table\n",
        mark["line"].get<std::int64_t>());
  }
  if (!ignored.empty()) fmt::print("  ignored: {}\n", ignored);
  if (!report.contains("piece")) return;

  const Json& piece = report["piece"];
  const Json& header = piece["header"];
  const auto text = [](const Json& value) {
    return Escaped(value.get<std::string>());
  };
  fmt::print("  header: \"{}\" \"{}\" \"{}\", {}, numbers {} {} {}\n",
             text(header["text1"]), text(header["text2"]),
             text(header["text3"]),
             header["mirrored"].get<bool>() ? "mirrored" : "not mirrored",
             header["number1"].get<int>(), header["number2"].get<int>(),
             header["number3"].get<int>());
  const Json& sizes = piece["sizes"];
  std::string names;
  for (const auto& name : sizes["names"]) {
    names += (names.empty() ? "" : " ") + text(name);
  }
  fmt::print("  sizes: {} {}: {}; step {}; digitizer \"{}\"; label \"{}\"\n",
             sizes["count"].get<int>(), sizes["kind"].get<std::string>(),
             names.empty() ? "(none)" : names, sizes["step"].get<int>(),
             text(sizes["digitizer"]), text(sizes["label"]));
  const Json& totals = piece["totals"];
  fmt::print("  lines: {}, points: {}, graded points: {}\n",
             totals["lines"].get<int>(), totals["points"].get<int>(),
             totals["graded"].get<int>());
  if (!piece["lines"].empty()) {
    fmt::print("    {:>4}  {:<4}  {:<7}  {:>6}  {:>6}\n", "line", "type",
               "closure", "points", "graded");
    int index = 0;
    for (const auto& line : piece["lines"]) {
      const std::string type = line["type"].get<std::string>();
      fmt::print("    {:>4}  {:<4}  {:<7}  {:>6}  {:>6}\n", ++index,
                 type == " " ? "-" : Escaped(type),
                 line["closure"].get<std::string>(), line["points"].get<int>(),
                 line["graded"].get<int>());
      if (!line.contains("point_list")) continue;
      for (const auto& point : line["point_list"]) {
        fmt::print(
            "          point {:>5}  rule {:>5}  x {:>10}  y {:>10}  {}\n",
            point["number"].get<int>(),
            point["rule"].is_null() ? "-"
                                    : std::to_string(point["rule"].get<int>()),
            point["x"].get<int>(), point["y"].get<int>(),
            text(point["attribute"]));
      }
    }
  }

  const Json& c = report["conversion"];
  fmt::print("  conversion: {}\n",
             c["needed"].get<bool>() ? "needed" : "not needed");
  fmt::print("    size 2 added:          {}\n",
             c["size_added"].get<bool>() ? "yes" : "no");
  fmt::print("    points removed:        {}\n", c["points_removed"].get<int>());
  fmt::print("    lines rotated:         {}\n", c["lines_rotated"].get<int>());
  fmt::print("    end marks cleared:     {}\n",
             c["end_marks_cleared"].get<int>());
  fmt::print("    lines closed:          {}\n", c["lines_closed"].get<int>());
  fmt::print("    corners marked:        {}\n", c["corners_marked"].get<int>());
  fmt::print("    points promoted:       {}\n",
             c["points_promoted"].get<int>());
  fmt::print("    rule numbers:          {}\n",
             c["rule_numbers"].get<std::int64_t>());
  if (!c["writable"].is_null()) {
    fmt::print("    writable:              {}\n",
               c["writable"].get<bool>() ? "yes" : "no");
  }
}

class InspectCommand : public Command {
 public:
  void Configure(CLI::App& app) override {
    app.add_option("FILE", file_,
                   "The grade file to inspect; '-' for standard input")
        ->required();
    app.add_flag("--json", json_, "Print the description as one JSON object");
    AddVerbosityFlags(app, &verbosity_,
                      "Say nothing but errors on standard "
                      "error (the description is still printed)",
                      "Also list every point of every line");
    app.footer(kFooter);
  }

  int Run() override {
    const Messages messages("inspect", verbosity_);
    std::string path;
    if (std::string why; !standard_input_.PathFor(file_, &path, &why)) {
      messages.Error(why);
      return kExitInputNotOpened;
    }
    // Describes the piece as loaded, and what the converted file would make
    // of the normalised document.
    class Describer : public PieceFacts {
     public:
      explicit Describer(bool with_points) : with_points_(with_points) {}
      void Loaded(const QRVGradeFile& doc) override {
        PieceFacts::Loaded(doc);
        piece = DescribePiece(doc, with_points_);
      }
      void Normalised(const QRVGradeFile& doc,
                      const NormaliseOutcome&) override {
        output = DescribeOutput(doc);
      }
      Json piece;
      Json output;

     private:
      bool with_points_;
    } describer(messages.verbose());
    const DryRun dry = RunDry(path, &describer);  // Nothing is written.
    const RunOutcome& run = dry.outcome;
    const FileSurvey* surveyed = dry.surveyed();

    Json report;
    PutText(report, "source", file_);
    report["result"] = run.result;
    report["outcome"] = OutcomeWord(run.result);
    report["failure"] = FailureName(run.failure.kind);
    ResultContext context;
    context.survey = surveyed;
    report["message"] = run.result == kConverted ? "would be converted"
                                                 : DescribeResult(run, context);
    report["report"] = ReportLines(dry.report);
    report["unreadable"] = run.failure.kind == FailureKind::kRecordUnreadable
                               ? DescribeUnreadableRecord(run.failure, surveyed)
                               : Json(nullptr);
    report["inter_mark"] =
        run.inter ? DescribeInterMark(surveyed) : Json(nullptr);
    if (run.loaded) {
      report["ignored_lines"] = Json(nullptr);
      // After an INTER mark the lines were read out of place.
      if (surveyed != nullptr && !run.inter) {
        const IgnoredLines ignored =
            surveyed->Ignored(describer.size_count(), describer.graded());
        if (ignored.count > 0) {
          report["ignored_lines"] = {{"count", ignored.count},
                                     {"first_line", ignored.first_line}};
        }
      }
      report["piece"] = describer.piece;
      report["conversion"] = DescribeConversion(run, describer.output);
    }
    if (json_) {
      std::cout << Dump(report, 2) << "\n";
    } else {
      PrintText(report, report["ignored_lines"].is_object()
                            ? DescribeIgnoredLines(describer, *surveyed)
                            : "");
    }
    std::cout << std::flush;
    if (!run.loaded || run.inter) return ExitCodeForResult(run.result);
    return kExitOk;
  }

 private:
  std::string file_;
  bool json_ = false;
  Verbosity verbosity_ = Verbosity::kNormal;
  StandardInput standard_input_;
};

}  // namespace

std::unique_ptr<Command> MakeInspectCommand() {
  return std::make_unique<InspectCommand>();
}

}  // namespace tolvan::cli
