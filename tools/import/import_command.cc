// tolvan import IN.dxf [IN.rul] -o OUT.grd --units LEN: graded pattern
// pieces from DXF (with a RUL, as a nest of sizes, or one DXF per size) to
// grade files. The mapping is pieces/piece_import.h; this reads the
// files, writes the grade files and says what was dropped.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/command_line.h"
#include "cli/messages.h"
#include "cli/outcome.h"
#include "files/output_guard.h"
#include "files/platform.h"
#include "files/standard_output.h"
#include "files/standard_streams.h"
#include "import/import_json.h"
#include "interchange/dxf_reader.h"
#include "interchange/rul_reader.h"
#include "interchange/text.h"
#include "output/replace_file.h"
#include "pieces/import_dxf.h"
#include "pieces/piece_import.h"
#include "pieces/piece_mapping.h"

namespace tolvan::cli {
namespace {

namespace fs = std::filesystem;
using interchange::ImportFailure;

// Exit codes of import beyond the shared ones (outcome.h).
constexpr int kExitBadInput = 5;  // An input is no valid DXF or RUL.
constexpr int kExitRefused = 6;   // The grade file cannot hold the piece.

constexpr char kFooter[] =
    "IN holds one DXF with its pieces' blocks and, for a piece block, its RUL "
    "(a file ending in .rul); a DXF with a nest of size blocks needs none. "
    "Several DXFs hold the same pieces, one size each, named by --sizes in "
    "their order. The DXF's unit comes from its Units: text or $INSUNITS; a "
    "DXF "
    "that states none needs --dxf-units. A DXF with several pieces writes "
    "one grade file per piece into -o DIR/, named after the pieces; --piece "
    "picks one. Nothing is written unless every grade file can be made. What "
    "the grade files cannot hold is listed as dropped on standard error; "
    "--strict makes that a failure. --json prints what was made as one JSON "
    "object (docs/tolvan.schema.json) on standard output, the summary then "
    "on standard error; a failed import prints none. See docs/import.md.\n"
    "\n"
    "Exit codes:\n"
    "  0  the grade files were written\n"
    "  2  bad command line (also: the DXF states no unit and --dxf-units is "
    "missing, an output is an input, several pieces and -o not a folder)\n"
    "  3  an input cannot be opened or read\n"
    "  4  an output cannot be written (the message names those written)\n"
    "  5  an input is no valid DXF or RUL, or DXF and RUL disagree (the "
    "message names the file and line)\n"
    "  6  the grade file cannot hold the piece (sizes, names, values that do "
    "not fit, --exact, --strict)\n"
    "  7  out of memory";

// Splits "a,b,c" into its trimmed items; empty items are refused.
std::vector<std::string> SplitList(const std::string& text,
                                   const std::string& option) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item(
        interchange::TrimBlanks(std::string_view(text).substr(
            start,
            comma == std::string::npos ? std::string::npos : comma - start)));
    if (item.empty()) throw UsageError(option + " has an empty item");
    items.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// "A=B" into A and B, both not empty.
std::pair<std::string, std::string> SplitPair(const std::string& text,
                                              const std::string& option) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
    throw UsageError(option + " " + Quoted(text) + ": write FROM=TO");
  }
  return {text.substr(0, equals), text.substr(equals + 1)};
}

bool EndsWithIgnoringCase(const std::string& text, std::string_view end) {
  return text.size() >= end.size() &&
         interchange::EqualsIgnoringCase(
             std::string_view(text).substr(text.size() - end.size()), end);
}

// An input read as a stream, so that memory is bounded by what the
// readers keep of it rather than by its size: the file at a path, or
// standard input for '-' (read once, as IN '-' is given once).
class InputFile : public interchange::ByteSource {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() override {
    if (owned_) close(fd_);
  }

  // Opens `path`. False with the reason in `why` (the system's, or that
  // standard input is closed).
  bool Open(const std::string& path, std::string* why) {
    if (IsStandardStream(path)) {
      if (StandardStreamWasClosed(STDIN_FILENO)) {
        *why = "standard input is closed";
        return false;
      }
      fd_ = STDIN_FILENO;
      return true;
    }
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      *why = SystemReason(errno);
      return false;
    }
    owned_ = true;
    return true;
  }

  long Read(char* buffer, std::size_t size, std::string* why) override {
    for (;;) {
      const ssize_t got = read(fd_, buffer, size);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *why = SystemReason(errno);
        failed_ = true;
      }
      return static_cast<long>(got);
    }
  }
  // True when a Read failed.
  bool failed() const { return failed_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
  bool failed_ = false;
};

class ImportCommand : public Command {
 public:
  void Configure(Arguments& arguments) override {
    arguments
        .Positional("IN", &inputs_,
                    "The DXF and its RUL, or one DXF per size; '-' for a DXF "
                    "on standard input")
        .Required()
        .NamesAFile("dxf rul");
    arguments
        .Option("-o,--output", &output_,
                "The grade file to write, or a folder (DIR/) for one "
                "grade file per piece; '-' for standard output")
        .Required()
        .NamesAFile("grd");
    arguments
        .Option("--units", &units_,
                "The length of one unit of the grade file, e.g. 0.1mm, "
                "1mm, 0.01in (required)")
        .Offers(UsualFileUnits());
    arguments
        .Option("--dxf-units", &dxf_units_,
                "The unit of a DXF that states none: mm, cm or in")
        .Offers({"mm", "cm", "in"});
    arguments.Option("--sizes", &sizes_,
                     "One DXF per size: the sizes' names in the order of the "
                     "DXFs, comma-separated (one name for a single DXF without "
                     "grading)");
    arguments.Option("--sample-size", &sample_size_,
                     "The size whose geometry is the base (one DXF per size; "
                     "for a nest, instead of its Sample Size: text)");
    arguments.Option("--piece", &piece_, "Import this piece only");
    arguments.Option("--layer", &layers_,
                     "T=N: lines on DXF layer N become lines of line type T "
                     "(e.g. G=7 for grain lines); repeatable. Layer 8 gives "
                     "type I unless mapped");
    arguments.Option("--size-names", &size_names_,
                     "FROM=TO,...: size names of the source replaced in the "
                     "grade file (names have at most 6 characters)");
    arguments.Option("--tolerance", &tolerance_,
                     "LEN: the farthest a point of a curve (bulge, ARC, "
                     "CIRCLE, ELLIPSE, SPLINE) may lie from the chords that "
                     "stand for it (default 0.1mm)");
    arguments
        .Option("--align", &align_,
                "Sizes placed apart (a nest, one DXF per size) moved so that "
                "a reference of each size's boundary falls on the sample "
                "size's: none (default: as the files stand), first (its first "
                "vertex), bbox (its bounding box's lower-left corner), "
                "centroid (its area centroid), or point:X,Y (the sample's "
                "boundary vertex nearest X,Y, in the drawing's units, and its "
                "pair in each size)")
        .Offers({"none", "first", "bbox", "centroid"});
    arguments.Flag("--exact", &exact_,
                   "Refuse values that do not fall on the unit grid instead of "
                   "rounding them");
    arguments.Flag("--strict", &strict_,
                   "Fail when anything of the input is dropped");
    arguments.Flag("--json", &json_,
                   "Print what was made as one JSON object (see "
                   "docs/tolvan.schema.json); the summary goes to standard "
                   "error");
    arguments.Flag("-q,--quiet", &quiet_, "Say nothing when all went well");
    arguments.Footer(kFooter);
  }

  int Run() override {
    const interchange::ImportOptions options = Options();
    // No output may land on an input, standard output included.
    for (const std::string& input : inputs_) guard_.AddInput(input);
    guard_.RefuseInput(kStandardStream, "standard output");

    // Read every input first.
    Inputs inputs;
    if (const int code = ReadInputs(options, &inputs); code != kExitOk) {
      return code;
    }
    interchange::ImportReport report;
    const bool imported =
        interchange::ImportPieces(inputs.import, options, &report);
    if (const int code = Reported(report, imported); code != kExitOk) {
      return code;
    }
    std::vector<std::string> paths;
    if (const int code = Destinations(report.pieces, &paths); code != kExitOk) {
      return code;
    }
    if (const int code = WriteAll(report.pieces, paths); code != kExitOk) {
      return code;
    }
    if (!quiet_) PrintSummary(report, paths);
    if (json_) PrintJson(report, options, paths);
    return kExitOk;
  }

 private:
  // The DXFs read, the RUL if one was given, and the import's view of them.
  struct Inputs {
    // Each read in one pass, its blocks read as the import reads them.
    std::vector<interchange::ImportDxf> documents;
    interchange::RulTable table;
    interchange::ImportInput import;
  };

  // The import's options from the command line.
  interchange::ImportOptions Options() const {
    if (units_.empty()) {
      throw UsageError(
          "--units is required: the length of one unit of the grade file, "
          "e.g. 0.1mm (a wrong guess scales the pattern by 10 or 25.4)");
    }
    std::string reason;
    const std::optional<interchange::FileUnit> unit =
        interchange::FileUnit::Parse(units_, &reason);
    if (!unit) throw UsageError("--units: " + reason);
    interchange::ImportOptions options(*unit);
    if (!dxf_units_.empty()) {
      options.dxf_unit = interchange::ParseDxfUnit(dxf_units_);
      if (!options.dxf_unit) {
        throw UsageError("--dxf-units " + Quoted(dxf_units_) +
                         ": write mm, cm or in");
      }
    }
    if (!sizes_.empty()) options.sizes = SplitList(sizes_, "--sizes");
    options.sample_size = sample_size_;
    options.piece = piece_;
    options.exact = exact_;
    if (!tolerance_.empty()) {
      const std::optional<interchange::FileUnit> tolerance =
          interchange::FileUnit::Parse(tolerance_, &reason);
      if (!tolerance) {
        throw UsageError("--tolerance " + Quoted(tolerance_) +
                         ": a positive length such as 0.1mm or 0.004in (" +
                         reason + ")");
      }
      options.tolerance_mm =
          tolerance->length().ToDouble() *
          (tolerance->system() == interchange::LengthSystem::kEnglish ? 25.4
                                                                      : 1.0);
      options.tolerance_text = tolerance_;
    }
    if (!align_.empty()) {
      options.align = interchange::ParseAlignOption(align_, &reason);
      if (!options.align) throw UsageError(reason);
    }
    for (const std::string& layer : layers_) {
      const auto [type, name] = SplitPair(layer, "--layer");
      if (type.size() != 1) {
        throw UsageError("--layer " + Quoted(layer) +
                         ": the line type is one character");
      }
      const std::optional<int> number = interchange::ParseLayerName(name);
      if (!number) {
        throw UsageError("--layer " + Quoted(layer) +
                         ": the layer is a number");
      }
      options.layer_types.emplace_back(*number, type.front());
    }
    for (const std::string& mapping : size_names_) {
      for (const std::string& item : SplitList(mapping, "--size-names")) {
        options.size_names.push_back(SplitPair(item, "--size-names"));
      }
    }
    return options;
  }

  // Reads the DXFs and the RUL (a file ending in .rul) of IN. Returns
  // kExitOk, or the exit code of an input that cannot be read or is no
  // valid DXF or RUL, its message said.
  int ReadInputs(const interchange::ImportOptions& options, Inputs* inputs) {
    std::vector<std::string> dxf_paths;
    std::optional<std::string> rul_path;
    for (const std::string& input : inputs_) {
      if (EndsWithIgnoringCase(input, ".rul")) {
        if (rul_path) {
          throw UsageError("two RUL files, " + *rul_path + " and " + input +
                           ": a DXF has one");
        }
        rul_path = input;
      } else {
        dxf_paths.push_back(input);
      }
    }
    if (dxf_paths.empty()) throw UsageError("no DXF among IN");
    if (std::count_if(inputs_.begin(), inputs_.end(), IsStandardStream) > 1) {
      throw UsageError("IN '-' (standard input) can be given once");
    }
    inputs->documents.reserve(dxf_paths.size());
    for (std::size_t i = 0; i < dxf_paths.size(); ++i) {
      inputs->documents.emplace_back(InputName(dxf_paths[i]), options);
      if (const int code =
              ReadInput(dxf_paths[i], &interchange::ReadDxfForImport,
                        &inputs->documents[i]);
          code != kExitOk) {
        return code;
      }
      inputs->import.dxfs.push_back(inputs->documents[i].source());
    }
    if (!rul_path) return kExitOk;
    if (const int code =
            ReadInput(*rul_path, &interchange::ReadRul, &inputs->table);
        code != kExitOk) {
      return code;
    }
    // Nothing here reads the table after the import: it may let it go.
    inputs->import.rul = interchange::RulSource{InputName(*rul_path),
                                                &inputs->table, &inputs->table};
    return kExitOk;
  }

  // Reads the input `path` ('-': standard input) as a stream with `read`
  // into `out`. Returns kExitOk, or the exit code of an input that cannot
  // be read (3) or is not valid (5), its message said.
  template <typename Out>
  int ReadInput(const std::string& path,
                bool (*read)(interchange::ByteSource*, Out*,
                             interchange::InterchangeError*),
                Out* out) const {
    InputFile file;
    std::string reason;
    if (!file.Open(path, &reason)) {
      messages_.Error(Escaped(InputName(path)) + ": cannot be read: " + reason);
      return kExitInputNotOpened;
    }
    interchange::InterchangeError error;
    if (read(&file, out, &error)) return kExitOk;
    if (file.failed()) {
      messages_.Error(Escaped(InputName(path)) +
                      ": cannot be read: " + error.message);
      return kExitInputNotOpened;
    }
    return BadInput(path, error);
  }

  // Says the import's warnings and what it dropped, then why it failed, if
  // it did (or --strict makes it fail). Returns kExitOk when the grade files
  // are to be written, else the exit code.
  int Reported(const interchange::ImportReport& report, bool imported) const {
    for (const interchange::ImportNote& note : report.warnings) {
      messages_.Warning(Escaped(note.ToString()));
    }
    for (const interchange::ImportNote& note : report.dropped) {
      messages_.Info("dropped: " + Escaped(note.ToString()));
    }
    if (!imported) {
      const std::string message = report.error.ToString();
      switch (report.failure) {
        case ImportFailure::kUsage:
          throw UsageError(message);
        case ImportFailure::kBadInput:
          messages_.Error(Escaped(message));
          return kExitBadInput;
        case ImportFailure::kNone:
        case ImportFailure::kRefused:
          break;
      }
      messages_.Error(Escaped(message));
      return kExitRefused;
    }
    if (strict_ && !report.dropped.empty()) {
      messages_.Error("--strict: " + std::to_string(report.dropped.size()) +
                      " of the input's items would be dropped; nothing "
                      "written");
      return kExitRefused;
    }
    return kExitOk;
  }

  // Where each grade file goes, checked before anything is written: -o, or
  // the piece's file in the folder -o DIR/ (made when missing).
  int Destinations(const std::vector<interchange::ImportedPiece>& pieces,
                   std::vector<std::string>* paths) {
    const bool folder = output_ != kStandardStream &&
                        (output_.back() == '/' || fs::is_directory(output_));
    if (pieces.size() > 1 && !folder) {
      std::string names;
      for (const auto& piece : pieces) names += " " + Escaped(piece.name);
      throw UsageError("the DXF holds " + std::to_string(pieces.size()) +
                       " pieces (" + names.substr(1) +
                       "): give -o DIR/ for one grade file each, or --piece "
                       "NAME");
    }
    for (const auto& piece : pieces) {
      std::string path =
          folder ? (fs::path(output_) / piece.file_name).string() : output_;
      if (path != kStandardStream) guard_.RefuseInput(path, "the output");
      paths->push_back(std::move(path));
    }
    // Two grade files that are one file through a link: the second would
    // replace the first while both were said written.
    if (const auto shared = OutputGuard::FindSharedFile(*paths)) {
      const auto named = [&](std::size_t i) {
        return "the grade file of " + Quoted(Escaped(pieces[i].name)) + ", " +
               Escaped((*paths)[i]);
      };
      messages_.Error(named(shared->first) + ", and " + named(shared->second) +
                      ", lead to one file; nothing written");
      return kExitRefused;
    }
    bool made = false;
    if (folder && !fs::is_directory(output_)) {
      std::error_code error;
      fs::create_directories(output_, error);
      if (error) {
        messages_.Error("cannot create the folder " + Escaped(output_) + ": " +
                        error.message());
        return kExitOutputNotWritten;
      }
      made = true;
    }
    if (const int code = CheckPaths(*paths); code != kExitOk) {
      // The folder made for them goes again when it stayed empty.
      std::error_code ignored;
      if (made) fs::remove(output_, ignored);
      return code;
    }
    return kExitOk;
  }

  // Before the first grade file of several is written, each path must take
  // one: its temporary file is made and removed again, so that a later path
  // that cannot be written (a folder, a missing folder behind a link) fails
  // the run before any file is replaced. Paths written in place (a device,
  // a pipe) are not opened ahead, which a reader at a pipe would see.
  int CheckPaths(const std::vector<std::string>& paths) {
    if (paths.size() < 2) return kExitOk;
    for (const std::string& path : paths) {
      struct stat status;
      if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
          !S_ISDIR(status.st_mode)) {
        continue;
      }
      ReplaceFile file;
      if (std::string why; !guard_.Open(path, &file, &why)) {
        messages_.Error("cannot write " + Escaped(path) + ": " + why +
                        "; nothing written");
        return kExitOutputNotWritten;
      }
      file.Discard();
    }
    return kExitOk;
  }

  // Writes every grade file; a failure names those already written.
  int WriteAll(const std::vector<interchange::ImportedPiece>& pieces,
               const std::vector<std::string>& paths) {
    std::vector<std::string> written;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (std::string why; !WriteOutput(paths[i], pieces[i].bytes, &why)) {
        std::string message = "cannot write " + Escaped(paths[i]) + ": " + why;
        if (!written.empty()) {
          message += "; already written:";
          for (const std::string& path : written)
            message += " " + Escaped(path);
        }
        messages_.Error(message);
        return kExitOutputNotWritten;
      }
      written.push_back(paths[i]);
    }
    return kExitOk;
  }

  int BadInput(const std::string& path,
               const interchange::InterchangeError& error) const {
    messages_.Error(Escaped(InputName(path)) + ": " +
                    Escaped(error.ToString()));
    return kExitBadInput;
  }

  // Writes a grade file whole, through the guard (or to standard output).
  bool WriteOutput(const std::string& path, const std::string& bytes,
                   std::string* why) {
    if (path != kStandardStream) return guard_.WriteWhole(path, bytes, why);
    SetStdoutBinary();
    WriteStandardOutput(bytes);
    if (FlushStandardOutput(why)) return true;
    StandardOutputFailureShown();  // The caller says why.
    return false;
  }

  // "1 line", "2 lines".
  static std::string Counted(int count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) +
           (count == 1 ? "" : "s");
  }

  void PrintSummary(const interchange::ImportReport& report,
                    const std::vector<std::string>& paths) const {
    std::ostringstream out;
    for (std::size_t i = 0; i < report.pieces.size(); ++i) {
      const interchange::ImportedPiece& piece = report.pieces[i];
      out << Escaped(piece.name) << ": from " << Escaped(piece.source) << ": "
          << Counted(piece.lines, "line") << ", "
          << Counted(piece.points, "point") << " (" << piece.graded
          << " graded), " << Counted(piece.sizes, "size") << ", written to "
          << (paths[i] == kStandardStream ? "standard output"
                                          : Escaped(paths[i]))
          << "\n";
      for (const std::string& line :
           interchange::AlignmentSummary(piece.aligned, piece.name + ": ")) {
        out << Escaped(line) << "\n";
      }
    }
    if (report.largest_error_at.empty()) {
      out << "every value on the unit grid (exact)\n";
    } else {
      out << "largest rounding error: " << report.largest_error << " units, at "
          << Escaped(report.largest_error_at) << "\n";
    }
    if (report.curves > 0) {
      out << Counted(report.curves, "curve")
          << " made chords within --tolerance "
          << Escaped(tolerance_.empty() ? "0.1mm" : tolerance_) << "\n";
    }
    if (!report.dropped.empty()) {
      out << "items dropped: " << report.dropped.size()
          << " (listed on standard error)\n";
    }
    // After a grade file on standard output or a descriptor, the summary
    // would follow its bytes there, and with --json the object has standard
    // output: it goes to standard error then.
    if (json_ || GradeFileOnAStream()) {
      std::istringstream lines(out.str());
      for (std::string line; std::getline(lines, line);) messages_.Info(line);
    } else {
      WriteStandardOutput(out.str());
    }
  }

  // Whether the grade file goes to standard output or a descriptor.
  bool GradeFileOnAStream() const {
    return output_ == kStandardStream || OwnDescriptorOf(output_) >= 0;
  }

  // The JSON object of what was made: on standard output, or, as export's
  // does, on standard error after a grade file that went to a stream (none
  // after one on standard error itself, whose bytes it would follow).
  void PrintJson(const interchange::ImportReport& report,
                 const interchange::ImportOptions& options,
                 const std::vector<std::string>& paths) const {
    ImportJsonRequest request;
    for (const std::string& input : inputs_) {
      if (EndsWithIgnoringCase(input, ".rul")) {
        request.rul = input;
      } else {
        request.dxfs.push_back(input);
      }
      request.path_of_name.try_emplace(InputName(input), input);
    }
    request.outputs = paths;
    request.unit = &options.unit;
    request.tolerance = options.tolerance_text;
    request.exact = options.exact;
    const std::string text = Dump(ImportJson(report, request), 2) + "\n";
    if (!GradeFileOnAStream()) {
      WriteStandardOutput(text);
    } else if (!OutputGuard::IsStandardError(output_)) {
      std::cerr << text;
    }
  }

  // Errors, warnings and the dropped items are said even with -q: what was
  // dropped is part of what the import made.
  const Messages messages_{"import"};
  OutputGuard guard_;
  std::vector<std::string> inputs_;
  std::string output_;
  std::string units_;
  std::string dxf_units_;
  std::string tolerance_;
  std::string align_;
  std::string sizes_;
  std::string sample_size_;
  std::string piece_;
  std::vector<std::string> layers_;
  std::vector<std::string> size_names_;
  bool exact_ = false;
  bool strict_ = false;
  bool quiet_ = false;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeImportCommand() {
  return std::make_unique<ImportCommand>();
}

}  // namespace tolvan::cli
