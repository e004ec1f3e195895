// tolvan import IN.dxf [IN.rul] -o OUT.grd --units LEN: graded pattern
// pieces from DXF (with a RUL, as a nest of sizes, or one DXF per size) to
// grade files. The mapping is pieces/piece_import.h; this reads the
// files, writes the grade files and says what was dropped.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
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
#include "interchange/dxf_reader.h"
#include "interchange/rul_reader.h"
#include "interchange/text.h"
#include "output/replace_file.h"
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
    "--strict makes that a failure. See docs/import.md.\n"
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

// The whole file, or nullopt with the operating system's reason.
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::string* reason) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    *reason = SystemReason(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    bytes.append(buffer, got);
    if (bytes.size() >= interchange::kMaxInputBytes) {
      *reason = "larger than 1 GiB";
      return std::nullopt;
    }
  }
  if (std::ferror(file.get()) != 0) {
    *reason = SystemReason(errno);
    return std::nullopt;
  }
  return bytes;
}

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
    arguments.Flag("--exact", &exact_,
                   "Refuse values that do not fall on the unit grid instead of "
                   "rounding them");
    arguments.Flag("--strict", &strict_,
                   "Fail when anything of the input is dropped");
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
    if (const int code = ReadInputs(&inputs); code != kExitOk) return code;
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
    return kExitOk;
  }

 private:
  // The DXFs read, the RUL if one was given, and the import's view of them.
  struct Inputs {
    std::vector<interchange::DxfDocument> documents;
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
  int ReadInputs(Inputs* inputs) {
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
    inputs->documents.resize(dxf_paths.size());
    for (std::size_t i = 0; i < dxf_paths.size(); ++i) {
      const std::optional<std::string> bytes = ReadInput(dxf_paths[i]);
      if (!bytes) return kExitInputNotOpened;
      interchange::InterchangeError error;
      if (!interchange::ReadDxf(*bytes, &inputs->documents[i], &error)) {
        return BadInput(dxf_paths[i], error);
      }
      inputs->import.dxfs.push_back(
          {InputName(dxf_paths[i]), &inputs->documents[i]});
    }
    if (!rul_path) return kExitOk;
    const std::optional<std::string> bytes = ReadInput(*rul_path);
    if (!bytes) return kExitInputNotOpened;
    interchange::InterchangeError error;
    if (!interchange::ReadRul(*bytes, &inputs->table, &error)) {
      return BadInput(*rul_path, error);
    }
    inputs->import.rul =
        interchange::RulSource{InputName(*rul_path), &inputs->table};
    return kExitOk;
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
    if (folder && !fs::is_directory(output_)) {
      std::error_code error;
      fs::create_directories(output_, error);
      if (error) {
        messages_.Error("cannot create the folder " + Escaped(output_) + ": " +
                        error.message());
        return kExitOutputNotWritten;
      }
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

  // The bytes of the input `path` ('-': standard input).
  std::optional<std::string> ReadInput(const std::string& path) {
    std::string reason;
    std::string opened;
    std::optional<std::string> bytes;
    if (standard_input_.PathFor(path, &opened, &reason)) {
      bytes = ReadWholeFile(opened, &reason);
    }
    if (!bytes) {
      messages_.Error(Escaped(InputName(path)) + ": cannot be read: " + reason);
    }
    return bytes;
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
    }
    if (report.largest_error_at.empty()) {
      out << "every value on the unit grid (exact)\n";
    } else {
      out << "largest rounding error: " << report.largest_error << " units, at "
          << Escaped(report.largest_error_at) << "\n";
    }
    if (!report.dropped.empty()) {
      out << "items dropped: " << report.dropped.size()
          << " (listed on standard error)\n";
    }
    // After a grade file on standard output or a descriptor, the summary
    // would follow its bytes there: it goes to standard error then.
    if (output_ == kStandardStream || OwnDescriptorOf(output_) >= 0) {
      std::istringstream lines(out.str());
      for (std::string line; std::getline(lines, line);) messages_.Info(line);
    } else {
      WriteStandardOutput(out.str());
    }
  }

  // Errors, warnings and the dropped items are said even with -q: what was
  // dropped is part of what the import made.
  const Messages messages_{"import"};
  OutputGuard guard_;
  StandardInput standard_input_;
  std::vector<std::string> inputs_;
  std::string output_;
  std::string units_;
  std::string dxf_units_;
  std::string sizes_;
  std::string sample_size_;
  std::string piece_;
  std::vector<std::string> layers_;
  std::vector<std::string> size_names_;
  bool exact_ = false;
  bool strict_ = false;
  bool quiet_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeImportCommand() {
  return std::make_unique<ImportCommand>();
}

}  // namespace tolvan::cli
