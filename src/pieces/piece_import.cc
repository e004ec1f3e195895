// The run of an import: the options checked, every DXF read, its pieces
// made by the kind of source they come from (importer.h lists the units),
// and every grade file written before any is handed back.
#include "pieces/piece_import.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pieces/importer.h"

namespace tolvan::interchange {
namespace importing {

bool Importer::Run() {
  *report_ = ImportReport{};
  if (input_.dxfs.empty()) {
    return Fail(ImportFailure::kUsage, "", 0, "no DXF to import");
  }
  if (!CheckLayerOptions()) return false;
  if (input_.rul) {
    rules_by_number_.reserve(input_.rul->table->rules.size());
    for (const RulRule& rule : input_.rul->table->rules) {
      rules_by_number_.try_emplace(rule.number, RuleUse{&rule, false});
    }
  }
  std::vector<DxfFile> files(input_.dxfs.size());
  for (std::size_t i = 0; i < input_.dxfs.size(); ++i) {
    if (!ReadFile(input_.dxfs[i], &files[i])) return false;
  }
  if (!CheckPieceIsThere(files)) return false;
  for (const DxfFile& file : files) {
    report_->dropped.insert(report_->dropped.end(), file.dropped.begin(),
                            file.dropped.end());
  }
  const bool per_size = files.size() > 1;
  if (!(per_size ? ImportPerSize(&files) : ImportOneDxf(&files.front()))) {
    return false;
  }
  // The pieces hold what the grade files need: the blocks as read go before
  // the grade files are made, and their memory back to the system.
  files = {};
  NoteUnusedRules();
  ReleaseRules();
  ReleaseFreeMemory();
  return CheckFileNames() && WritePieces();
}

// --layer maps the layers the export's --layer writes to.
bool Importer::CheckLayerOptions() {
  for (const auto& [layer, type] : options_.layer_types) {
    if (!IsLineLayer(layer)) {
      return Fail(ImportFailure::kUsage, "", 0,
                  "--layer maps a line layer (" + LineLayerList() +
                      "), not layer " + LayerName(layer));
    }
    if (type == ' ' || type == '\n' || type == '\0') {
      return Fail(ImportFailure::kUsage, "", 0,
                  "--layer needs a line type that is not blank");
    }
  }
  return true;
}

// --piece names a piece of the first DXF; else the message lists the first
// ten it holds.
bool Importer::CheckPieceIsThere(const std::vector<DxfFile>& files) {
  if (options_.piece.empty() ||
      std::any_of(files.front().blocks.begin(), files.front().blocks.end(),
                  [this](const PieceBlock& b) { return Wanted(b.name); })) {
    return true;
  }
  std::string known;
  std::set<std::string> listed;
  for (const PieceBlock& block : files.front().blocks) {
    if (listed.size() == 10) {
      known += ", ...";
      break;
    }
    if (listed.insert(UpperAscii(block.name)).second) {
      known += (known.empty() ? "" : ", ") + QuoteForMessage(block.name);
    }
  }
  return Fail(ImportFailure::kUsage, "", 0,
              "no piece " + QuoteForMessage(options_.piece) +
                  "; the pieces are " + known);
}

void Importer::NoteUnusedRules() {
  if (!input_.rul) return;
  for (const RulRule& rule : input_.rul->table->rules) {
    if (!rules_by_number_.at(rule.number).used) {
      Drop({input_.rul->name, rule.line.number,
            "RULE: DELTA " + std::to_string(rule.number) +
                ": no grade point carries it",
            "unused_rule", "RULE"});
    }
  }
}

// Once every piece is made, the RUL's deltas are in the pieces: a table
// the caller lets the import release goes before the grade files are made.
void Importer::ReleaseRules() {
  if (!input_.rul || input_.rul->release == nullptr) return;
  rules_by_number_.clear();
  std::vector<RulRule>().swap(input_.rul->release->rules);
}

// File names that collide (without case, as some file systems see them)
// are refused before anything is written.
bool Importer::CheckFileNames() {
  std::map<std::string, const OutPiece*> file_names;
  for (const OutPiece& piece : pieces_) {
    const std::string file_name = FileNameForPiece(piece.name);
    const auto [other, added] =
        file_names.try_emplace(UpperAscii(file_name), &piece);
    if (!added) {
      return Fail(ImportFailure::kRefused, "", 0,
                  "the pieces " + QuoteForMessage(other->second->name) +
                      " and " + QuoteForMessage(piece.name) +
                      " would both be written to " + file_name +
                      "; import them one at a time with --piece and -o FILE");
    }
  }
  return true;
}

// Each name --size-names maps must be a size of a piece imported, mapped
// once, and no two names may map to one.
bool Importer::CheckSizeNames() {
  std::map<std::string, std::string> from_seen;
  std::map<std::string, std::string> to_seen;
  for (const auto& [from, to] : options_.size_names) {
    const std::string item = from + "=" + to;
    if (const auto [seen, added] = from_seen.try_emplace(from, item); !added) {
      return Fail(ImportFailure::kUsage, "", 0,
                  "--size-names maps the size " + QuoteForMessage(from) +
                      " twice (" + seen->second + " and " + item + ")");
    }
    if (const auto [seen, added] = to_seen.try_emplace(to, item); !added) {
      return Fail(ImportFailure::kUsage, "", 0,
                  "--size-names gives two sizes the name " +
                      QuoteForMessage(to) + " (" + seen->second + " and " +
                      item + ")");
    }
    const bool named = std::any_of(
        pieces_.begin(), pieces_.end(), [&from = from](const OutPiece& piece) {
          return std::find(piece.sizes.begin(), piece.sizes.end(), from) !=
                 piece.sizes.end();
        });
    if (!named) {
      std::string sizes;
      for (const OutPiece& piece : pieces_) {
        for (const std::string& size : piece.sizes) {
          if (sizes.find(" " + size + ",") != std::string::npos) continue;
          sizes += " " + size + ",";
        }
      }
      if (!sizes.empty()) sizes.pop_back();
      return Fail(ImportFailure::kUsage, "", 0,
                  "--size-names " + item + ": no size is named " +
                      QuoteForMessage(from) + " (the sizes:" + sizes + ")");
    }
  }
  return true;
}

bool Importer::WritePieces() {
  if (!CheckSizeNames()) return false;
  std::vector<ImportedPiece> written;
  for (OutPiece& piece : pieces_) {
    Building(&piece, static_cast<int>(written.size()));
    if (piece.lines.empty()) {
      return Fail(ImportFailure::kRefused, piece.file, 0,
                  "the piece " + QuoteForMessage(piece.name) +
                      " holds no line that a grade file can hold (see what "
                      "is dropped)");
    }
    LeaveOutClosingVertices(&piece);
    ImportedPiece out;
    if (!Write(&piece, &out)) return false;
    written.push_back(std::move(out));
  }
  Building(nullptr, -1);
  report_->pieces = std::move(written);
  return true;
}

// Size blocks, "<piece>_<size>" with their "Piece Name:" and "Size:", and
// piece blocks, grouped by piece in the order the file first names them.
bool Importer::GroupBlocks(const DxfFile& file, std::vector<Group>* groups) {
  std::map<std::string, std::size_t> group_of;  // By the name in upper case.
  for (const PieceBlock& block : file.blocks) {
    const bool size_block =
        block.named && block.sized &&
        EqualsIgnoringCase(
            block.block->name,
            SizeBlockName(PieceBlockName(block.name), block.size));
    const auto [index, added] =
        group_of.try_emplace(UpperAscii(block.name), groups->size());
    if (added) groups->push_back(Group{block.name, nullptr, {}});
    Group* group = &(*groups)[index->second];
    if (size_block) {
      group->sizes.push_back(&block);
    } else if (group->piece != nullptr) {
      return Fail(ImportFailure::kBadInput, file.source->name,
                  block.block->line.number,
                  "blocks " + QuoteForMessage(group->piece->block->name) +
                      " and " + QuoteForMessage(block.block->name) +
                      " are both the piece " + QuoteForMessage(block.name));
    } else {
      group->piece = &block;
    }
  }
  return true;
}

OutPiece Importer::StartPiece(const DxfFile& file, const Group& group) const {
  OutPiece piece;
  piece.name = group.name;
  piece.style = file.style_name.value;
  piece.name_line = group.piece != nullptr ? group.piece->name_line
                    : group.sizes.empty()  ? 0
                                           : group.sizes.front()->name_line;
  piece.style_line = file.style_name.line;
  piece.file = file.source->name;
  piece.dxfs = {file.source->name};
  piece.dxf_unit = file.unit.name;
  return piece;
}

// One DXF: each piece from its block and the RUL, from its nest of size
// blocks, or from its one block as one size.
bool Importer::ImportOneDxf(DxfFile* file) {
  std::vector<Group> groups;
  if (!GroupBlocks(*file, &groups)) return false;
  // Each wanted group becomes the next piece: its blocks' notes are that
  // piece's.
  std::map<std::string, int> piece_of_group;
  for (const Group& group : groups) {
    if (!Wanted(group.name)) continue;
    const auto index = static_cast<int>(pieces_.size() + piece_of_group.size());
    piece_of_group.emplace(UpperAscii(group.name), index);
  }
  for (const PieceBlock& block : file->blocks) {
    if (Wanted(block.name)) {
      TakeNotes(block, piece_of_group.at(UpperAscii(block.name)));
    }
  }
  bool rul_used = false;
  for (const Group& group : groups) {
    if (!Wanted(group.name)) continue;
    OutPiece piece = StartPiece(*file, group);
    Building(&piece, static_cast<int>(pieces_.size()));
    bool made = false;
    if (group.piece != nullptr && input_.rul) {
      rul_used = true;
      made = PieceFromRul(*file, group, &piece);
    } else if (!group.sizes.empty()) {
      made = PieceFromNest(*file, group, &piece);
    } else {
      made = PieceOfOneSize(*file, group, &piece);
    }
    if (!made) return false;
    pieces_.push_back(std::move(piece));
    Building(nullptr, -1);
  }
  if (input_.rul && !rul_used) {
    return Fail(ImportFailure::kUsage, input_.rul->name, 0,
                "no piece block of " + file->source->name + " is graded by it");
  }
  return true;
}

}  // namespace importing

std::string ImportNote::ToString() const {
  std::string text;
  if (!file.empty()) text = file + ": ";
  if (line != 0) text += "line " + std::to_string(line) + ": ";
  return text + message;
}

bool ImportPieces(const ImportInput& input, const ImportOptions& options,
                  ImportReport* report) {
  return importing::Importer(input, options, report).Run();
}

std::string FileNameForPiece(std::string_view piece_name) {
  std::string name(piece_name);
  for (char& c : name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                      c == '-';
    if (!safe) c = '_';
  }
  if (!name.empty() && name.front() == '.') name.front() = '_';
  return name + ".grd";
}

}  // namespace tolvan::interchange
