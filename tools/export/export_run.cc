#include "export/export_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "files/output_guard.h"
#include "files/standard_streams.h"
#include "files/temporaries.h"
#include "interchange/text.h"
#include "model/result.h"
#include "output/file_identity.h"
#include "output/replace_file.h"
#include "pieces/line_roles.h"
#include "pieces/piece_mapping.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using interchange::ExportOptions;
using interchange::FileUnit;
using interchange::GradedPiece;
using interchange::Grading;
using interchange::RulFlavour;
using interchange::RulPairLayout;

const std::map<std::string, RulFlavour> kFlavours = {
    {"astm", RulFlavour::kAstm}, {"aama", RulFlavour::kAama}};
const std::map<std::string, Grading> kGradings = {
    {"rul", Grading::kRul}, {"nest", Grading::kNest}, {"both", Grading::kBoth}};
const std::map<std::string, RulPairLayout> kRulLayouts = {
    {"line", RulPairLayout::kOnePerLine},
    {"rule-line", RulPairLayout::kOnRuleLine},
    {"next-line", RulPairLayout::kNextLine}};

template <typename Value>
std::vector<std::string> Keys(const std::map<std::string, Value>& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

// The creation time: SOURCE_DATE_EPOCH when it is set (the reproducible
// builds' convention: a whole number of seconds since 1970, UTC), else now.
std::int64_t CreationSeconds() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr) return static_cast<std::int64_t>(std::time(nullptr));
  const std::string_view digits(epoch);
  const bool whole =
      !digits.empty() && digits.size() <= 18 &&
      digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (!whole) {
    throw UsageError("SOURCE_DATE_EPOCH " +
                     interchange::QuoteForMessage(digits) +
                     " is not a whole number of seconds since 1970-01-01 "
                     "00:00 UTC (unset it, or give --no-date)");
  }
  return std::stoll(std::string(digits));
}

// The name a path's stem gives a piece or a table.
std::string Stem(const std::string& path) {
  return fs::path(path).stem().string();
}

// One file of an export: its path and what writes its bytes to a sink (false
// with the writer's reason when it refuses a value or the sink a block).
struct Output {
  std::string path;
  std::function<bool(interchange::BlockSink, std::string*)> write;
};

// Why writing the outputs failed: the writer refused a value (`refused`,
// with its reason), or a file could not be written (the path and the OS's
// reason).
struct WriteFailure {
  bool refused = false;
  std::string message;
};

// The folder that the file `path` leads to is in (links followed, also one
// that leads to a file not yet there).
std::string FolderOfTarget(const std::string& path) {
  const FileLocation where = LocateFile(path);
  std::error_code ec;
  const fs::path target = where.kind == FileLocation::Kind::kMissing
                              ? fs::path(where.resolved)
                              : fs::canonical(path, ec);
  if (ec || target.empty()) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
  }
  return target.parent_path().string();
}

// An advisory lock of a folder (flock on the folder itself, so that no file
// is made for it), held while an export moves its pair into that folder:
// two exports to one pair move theirs one after the other. Taken as far as
// the system allows; a folder that cannot be opened (no read permission) or
// locked (a file system without locks) is moved into without it.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);  // Releases the lock.
  }

 private:
  int fd_;
};

// The handled signals held back for as long as it lives (see
// HoldEndingSignals).
class SignalsHeldBack {
 public:
  SignalsHeldBack() { HoldEndingSignals(); }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;
  ~SignalsHeldBack() { ReleaseEndingSignals(); }
};

// Writes every output whole, or none of them, through `guard`: each is
// written as it comes, flushed to a temporary file beside its path and
// forced to the disk first; then, holding the lock of the last output's
// folder and with the handled signals held back, they are moved into place
// in order, one right after the other. False with the reason in `failure`
// when a step fails; a failure after the first move names the files
// already replaced.
bool WriteInOrder(OutputGuard* guard, const std::vector<Output>& outputs,
                  WriteFailure* failure) {
  std::vector<ReplaceFile> files(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    ReplaceFile& file = files[i];
    std::string why;
    std::string refusal;
    bool wrote = false;  // Some bytes went to the file (or its buffer).
    if (!guard->Open(outputs[i].path, &file, &why)) {
      // `why` says it.
    } else if (!outputs[i].write(
                   [&file, &wrote](std::string_view bytes) {
                     wrote = wrote || !bytes.empty();
                     return file.Write(bytes);
                   },
                   &refusal)) {
      if (file.error().step == IoStep::kNone) {
        *failure = {true, refusal};
        return false;
      }
      why = DescribeIoError(file.error());
    } else if (std::fflush(file.stream()) != 0) {
      why = DescribeIoError(
          IoError{IoStep::kWrite, errno, static_cast<unsigned long>(errno)});
    } else if (!file.direct() && fsync(fileno(file.stream())) != 0 &&
               errno != EINVAL) {
      // Commit syncs again, which costs nothing once the bytes are there.
      why = DescribeIoError(
          IoError{IoStep::kSync, errno, static_cast<unsigned long>(errno)});
    } else {
      continue;
    }
    // A pipe or a device is written in place: what reached it stays there.
    *failure = {false, Escaped(outputs[i].path) + ": " + why +
                           (file.direct() && wrote
                                ? "; part of it may have reached it, and is no "
                                  "whole file"
                                : "; nothing was written")};
    return false;
  }
  const FolderLock lock(FolderOfTarget(outputs.back().path));
  const SignalsHeldBack held;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (files[i].Commit()) continue;
    std::string& error = failure->message;
    error = Escaped(outputs[i].path) + ": " +
            DescribeIoError(files[i].error()) + "; it is left as it was";
    if (i == 0) {
      error += ", and nothing was written";
    } else {
      error += ", but ";
      for (std::size_t k = 0; k < i; ++k) {
        error += (k > 0 ? " and " : "") + Escaped(outputs[k].path);
      }
      error +=
          " was already replaced by the new export, which does not "
          "belong to it";
    }
    return false;
  }
  return true;
}

// Sets the code and message of a failed export.
void Fail(ExportOutcome* outcome, int code, std::string message) {
  outcome->exit_code = code;
  outcome->message = std::move(message);
}

// Describes one piece as the converted file holds it, for RunExport: its
// part of `outcome` (changes, fields not carried) filled in and the piece
// added to `pieces`. False with the code and message in `outcome`. `who`
// names the piece in a style's messages.
bool DescribeInput(const ExportPiece& input, const std::string& who,
                   const std::string& dxf_path,
                   interchange::DescribedRun* described,
                   std::vector<interchange::StylePiece>* pieces,
                   ExportOutcome* outcome) {
  interchange::DescribedRun& piece = *described;
  piece = interchange::DescribeConversion(input.path.c_str());
  const RunOutcome& run = piece.run;
  outcome->result = run.result;
  outcome->failure = run.failure.kind;
  if (!piece.convertible) {
    std::string why = DescribeResult(run, input.path);
    if (run.loaded && run.result == kOutputNotWritten) {
      why = "the converted file " + why + ", so there is nothing to export";
    }
    Fail(outcome,
         ExitCodeForResult(run.result) == kExitOk
             ? kExitFailedInLibrary
             : ExitCodeForResult(run.result),
         who + why);
    return false;
  }
  outcome->refused = true;  // Until the files are due.
  if (!piece.described) {
    Fail(outcome, kExitOutputNotWritten,
         "cannot be exported: " + who + piece.error);
    return false;
  }
  // A piece of one size is exported as one size, without the copy the
  // conversion gives it as a second.
  if (piece.size_added) interchange::KeepFirstSize(&piece.piece);
  outcome->as_converted = outcome->as_converted || piece.as_converted;
  if (piece.as_converted) {
    std::string changes = DescribeChanges(run.normalise.stats);
    if (piece.size_added) {
      changes += "; the size added is not exported: the piece has one";
    }
    if (!outcome->changes.empty()) outcome->changes += "; ";
    outcome->changes += who + changes;
  }
  std::string not_carried;
  for (const std::string& field : piece.piece.not_carried) {
    not_carried += (not_carried.empty() ? "" : ", ") + field;
  }
  if (!not_carried.empty()) {
    if (!outcome->not_carried.empty()) outcome->not_carried += "; ";
    outcome->not_carried += who + not_carried;
  }
  interchange::StylePiece described_piece;
  described_piece.piece = &piece.piece;
  described_piece.name = InputName(input.name);
  described_piece.fallback_name =
      Stem(input.name == "-" ? dxf_path : input.name);
  pieces->push_back(std::move(described_piece));
  return true;
}

}  // namespace

void ExportCommandLine::Configure(Arguments& arguments) {
  arguments
      .Option("--units", &units_,
              "The length of one file unit: 0.1mm, 1mm, 1cm, 0.01in, "
              "0.001in, ... (required: a grade file does not say)")
      .ValueName("LEN")
      .Offers(UsualFileUnits());
  arguments
      .Option("--flavour", &flavour_,
              "astm (default) or aama: text placement, layers 84-87, "
              "version line")
      .OneOf(Keys(kFlavours));
  arguments
      .Option("--grading", &grading_,
              "rul (default: the sample size's block and the RUL), nest "
              "(a block per size, no RUL) or both")
      .OneOf(Keys(kGradings));
  arguments
      .Option("--sample-size", &sample_size_,
              "The size of the block's geometry, a size name or #K for "
              "the K-th size (default: the base size)")
      .ValueName("NAME|#K");
  arguments
      .Option("--rules", &rules_,
              "every (default: a rule on every vertex, so that every "
              "receiver rebuilds every size exactly) or file (only the "
              "points the converted file grades)")
      .OneOf({"every", "file"});
  arguments.Flag("--grade-all", &grade_all_,
                 "A rule on every vertex: the default, as --rules every");
  boundary_option_ =
      &arguments
           .Option("--boundary", &boundary_,
                   "The line type of the boundary: its largest closed line")
           .ValueName("T");
  arguments
      .Option("--layer", &layers_,
              "Put the lines of type T on layer N, e.g. G=7 (repeatable)")
      .ValueName("T=N")
      .OneWordEach();
  arguments.Flag("--no-date", &no_date_, "Write no creation date and time");
  arguments
      .Option("--rul-layout", &rul_layout_,
              "Where a rule's pairs go: line (default: one pair a line), "
              "rule-line or next-line")
      .OneOf(Keys(kRulLayouts));
  arguments.Flag("--dxf-header", &dxf_header_,
                 "Add $ACADVER, $INSUNITS, $MEASUREMENT and a layer table for "
                 "generic CAD");
  for (const char* name : {"--units", "--flavour", "--grading", "--sample-size",
                           "--rules", "--grade-all", "--boundary", "--layer",
                           "--no-date", "--rul-layout", "--dxf-header"}) {
    options_.push_back(arguments.Find(name));
  }
}

std::vector<std::string> ExportCommandLine::Given() const {
  std::vector<std::string> given;
  for (const Argument* option : options_) {
    if (option->given()) given.push_back(option->name());
  }
  return given;
}

ExportSettings ExportCommandLine::Resolve() const {
  if (units_.empty()) {
    throw UsageError(
        "--units LEN is required: a grade file does not say how long its "
        "unit is, and a wrong guess scales the pattern by 10 or 25.4 without "
        "a word (e.g. --units 0.1mm, --units 0.001in)");
  }
  std::string unit_error;
  const std::optional<FileUnit> unit = FileUnit::Parse(units_, &unit_error);
  if (!unit) throw UsageError("--units: " + unit_error);

  ExportOptions options;
  options.flavour = kFlavours.at(flavour_);
  options.grading = kGradings.at(grading_);
  options.rul_layout = kRulLayouts.at(rul_layout_);
  options.sample_size = sample_size_;
  if (grade_all_ && rules_ == "file") {
    throw UsageError(
        "--grade-all asks for a rule on every vertex and --rules file for "
        "only the points the file grades; give one of them");
  }
  options.grade_all = rules_ != "file";
  options.dxf_header = dxf_header_;
  if (boundary_option_ != nullptr && boundary_option_->given()) {
    std::string error;
    options.boundary_type = interchange::ParseBoundaryType(boundary_, &error);
    if (!options.boundary_type) throw UsageError(error);
  }
  for (const std::string& layer : layers_) {
    const std::optional<int> number =
        layer.size() >= 3 && layer[1] == '='
            ? interchange::ParseLayerName(std::string_view(layer).substr(2))
            : std::nullopt;
    if (!number) {
      throw UsageError("--layer " + interchange::QuoteForMessage(layer) +
                       ": write a line type character, '=' and a layer "
                       "number, e.g. G=7");
    }
    options.line_layers.emplace_back(layer.front(), *number);
  }
  if (!no_date_) {
    options.created = interchange::CreationStampUtc(CreationSeconds());
  }
  options.author = "TOLVAN";
  options.product = "tolvan";
  options.version = TOLVAN_TOOL_VERSION;
  return {*unit, std::move(options)};
}

std::string RulPathFor(const std::string& dxf_path) {
  fs::path path(dxf_path);
  path.replace_extension(".rul");
  return path.string();
}

ExportOutcome RunExport(const ExportRequest& request) {
  ExportOutcome outcome;
  const auto fail = [&outcome](int code, std::string message) {
    outcome.exit_code = code;
    outcome.message = std::move(message);
    return outcome;
  };

  // The pieces, in order: one, or a style's.
  std::vector<ExportPiece> inputs = {{request.input, request.input_name}};
  inputs.insert(inputs.end(), request.more_pieces.begin(),
                request.more_pieces.end());
  const bool style = inputs.size() > 1;
  std::vector<interchange::DescribedRun> described(inputs.size());
  std::vector<interchange::StylePiece> pieces;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // In a style, what is said of a piece names it.
    const std::string who = style ? InputName(inputs[i].name) + ": " : "";
    if (!DescribeInput(inputs[i], who, request.dxf_path, &described[i], &pieces,
                       &outcome)) {
      return outcome;
    }
  }
  const GradedPiece* piece = pieces.front().piece;

  ExportOptions options = request.options;
  const std::string rul_path = RulPathFor(request.dxf_path);
  options.grade_rule_table = Stem(rul_path);
  options.fallback_style_name = Stem(request.dxf_path);
  interchange::StyleExporter exporter(pieces, *request.unit, options);
  interchange::ExportError map_error;
  if (!exporter.Plan(&map_error)) {
    outcome.usage = map_error.option;
    return fail(map_error.option ? kExitUsage : kExitOutputNotWritten,
                map_error.option ? map_error.message
                                 : "cannot be exported: " + map_error.message +
                                       "; nothing was written");
  }
  for (std::size_t i = 0; i < exporter.piece_count(); ++i) {
    for (const std::string& warning : exporter.warnings(i)) {
      outcome.warnings.push_back(style ? pieces[i].name + ": " + warning
                                       : warning);
    }
  }

  // Every value is checked: the files are written as they are made.
  std::vector<Output> outputs;
  if (exporter.has_rul()) {
    outputs.push_back({rul_path, [&exporter](interchange::BlockSink sink,
                                             std::string* error) {
                         return exporter.WriteRul(std::move(sink), error);
                       }});
  }
  outputs.push_back({request.dxf_path, [&exporter](interchange::BlockSink sink,
                                                   std::string* error) {
                       return exporter.WriteDxf(std::move(sink), error);
                     }});
  WriteFailure failure;
  if (!WriteInOrder(request.guard, outputs, &failure)) {
    if (failure.refused) {
      return fail(
          kExitOutputNotWritten,
          "cannot be exported: " + failure.message + "; nothing was written");
    }
    outcome.refused = false;
    return fail(kExitOutputNotWritten, failure.message);
  }
  outcome.refused = false;
  if (exporter.has_rul()) outcome.rul_path = rul_path;
  outcome.sizes = piece->size_count();
  outcome.sample_size = exporter.sample_size();
  outcome.pieces = exporter.piece_count();
  outcome.size_names = exporter.size_names();
  outcome.units =
      std::string(interchange::LengthSystemName(request.unit->system()));
  const double unit_length = request.unit->length().ToDouble();
  for (std::size_t i = 0; i < exporter.piece_count(); ++i) {
    ExportedPiece written;
    written.input = pieces[i].name;
    written.name = exporter.piece_name(i);
    written.block = exporter.block_name(i);
    written.rules = exporter.rules(i);
    written.not_carried = pieces[i].piece->not_carried;
    for (const interchange::InterpolationDeviation& d :
         exporter.deviations(i)) {
      written.deviations.push_back({outcome.size_names[d.size],
                                    d.distance * unit_length, d.line + 1,
                                    d.vertex + 1});
    }
    outcome.exported.push_back(std::move(written));
  }
  for (std::size_t i = 0; i < exporter.piece_count(); ++i) {
    outcome.rules += exporter.rules(i);
  }
  return outcome;
}

}  // namespace tolvan::cli
