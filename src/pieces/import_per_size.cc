// One DXF per size (ImportOptions::sizes names them, in order): the same
// pieces in every file, vertices corresponding by index, every vertex
// graded. One DXF of a piece without grading is this kind with one size.
#include <algorithm>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "pieces/importer.h"

namespace tolvan::interchange::importing {

// Gathers, for each wanted piece, its block from every size's file and hands the set to
// SampleCurves and then FromSizes, which fill the OutPiece. CheckPerSizeOptions runs first and
// fixes the sample index, IndexPiecesByName then maps names to blocks, and the walk follows the
// sample file's blocks. One position k stands for the same size in the files, the name maps, the
// gathered blocks and options_.sizes. The maps hold pointers into the files' block vectors, so
// those must not grow or be reordered meanwhile. PieceOfOneSize joins the same two last steps with
// lists of one, once OneSizeName has settled the name.
bool Importer::ImportPerSize(std::vector<DxfFile>* files) {
  std::size_t sample = 0;
  std::vector<std::map<std::string, const PieceBlock*>> by_name;
  // The order matters: the first check sets `sample` and proves there are as many sizes as files,
  // and the second uses both. A failure in the first skips the second.
  if (!CheckPerSizeOptions(*files, &sample) ||
      !IndexPiecesByName(*files, sample, &by_name)) {
    return false;
  }
  std::vector<const DxfFile*> file_list;
  for (const DxfFile& file : *files) file_list.push_back(&file);
  const DxfFile& base = (*files)[sample];
  // Pieces come out in the order of the sample file's blocks, whatever order the other files have.
  for (const PieceBlock& block : base.blocks) {
    if (!Wanted(block.name)) continue;
    std::vector<const PieceBlock*> blocks;
    for (std::size_t k = 0; k < files->size(); ++k) {
      // Names match without regard to ASCII case, so "Front" here finds "FRONT" in another file;
      // the piece keeps the sample file's spelling.
      const auto found = by_name[k].find(UpperAscii(block.name));
      if (found == by_name[k].end()) {
        return Fail(ImportFailure::kBadInput, (*files)[k].source->name, 0,
                    "the piece " + QuoteForMessage(block.name) +
                        " of the sample size's file is not in this file");
      }
      blocks.push_back(found->second);
      // The index is the one the piece gets when it is pushed below: pieces_ does not grow before
      // then, so the notes of all its sizes carry the same number.
      TakeNotes(*found->second, static_cast<int>(pieces_.size()));
    }
    OutPiece piece;
    Building(&piece, static_cast<int>(pieces_.size()));
    piece.name = block.name;
    piece.style = base.style_name.value;
    piece.name_line = block.name_line;
    piece.style_line = base.style_name.line;
    piece.file = base.source->name;
    piece.source =
        std::to_string(files->size()) + " DXFs, one per size" + Flavour(block);
    piece.kind = PieceSource::kPerSize;
    piece.flavour = FlavourName(block);
    piece.dxf_unit = base.unit.name;
    for (std::size_t k = 0; k < files->size(); ++k) {
      piece.dxfs.push_back((*files)[k].source->name);
      piece.blocks.push_back(blocks[k]->block->name);
    }
    std::vector<std::string> names;
    for (const std::string& size : options_.sizes) {
      names.push_back("size " + QuoteForMessage(size));
    }
    // A line read from an ARC, CIRCLE, ELLIPSE or SPLINE has no vertices yet. They are sampled
    // with all sizes at hand, before FromSizes needs vertices that correspond by index.
    if (!SampleCurves(file_list, blocks, names) ||
        !FromSizes(file_list, blocks, options_.sizes, sample, &piece)) {
      return false;
    }
    pieces_.push_back(std::move(piece));
    Building(nullptr, -1);
  }
  return true;
}

// The options one DXF per size needs: no RUL, a size name a file and the
// sample size among them; and each file's Size: texts must agree.
bool Importer::CheckPerSizeOptions(const std::vector<DxfFile>& files,
                                   std::size_t* sample) {
  const std::vector<std::string>& sizes = options_.sizes;
  if (input_.rul) {
    return Fail(ImportFailure::kUsage, input_.rul->name, 0,
                "a RUL goes with one DXF; one DXF per size needs none");
  }
  // Everything below that uses sizes[k] for files[k] rests on this. Three files with --sizes S,M
  // stop here, with 3 and 2 in the message.
  if (sizes.size() != files.size()) {
    return Fail(ImportFailure::kUsage, "", 0,
                std::to_string(files.size()) +
                    " DXFs, one per size, need "
                    "--sizes with as many names (it has " +
                    std::to_string(sizes.size()) + ")");
  }
  if (options_.sample_size.empty()) {
    return Fail(ImportFailure::kUsage, "", 0,
                "one DXF per size needs --sample-size: the size whose "
                "geometry is the base");
  }
  *sample = static_cast<std::size_t>(
      std::find(sizes.begin(), sizes.end(), options_.sample_size) -
      sizes.begin());
  // A search that finds nothing gives the end position. With sizes S,M,L, the sample M gives 1,
  // while XL gives 3, the number of sizes, and is refused.
  if (*sample == sizes.size()) {
    return Fail(ImportFailure::kUsage, "", 0,
                "--sample-size " + QuoteForMessage(options_.sample_size) +
                    " is none of --sizes");
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    for (const PieceBlock& block : files[k].blocks) {
      // A block without a Size: text takes its file's size by position. Unlike piece names, sizes
      // are compared exactly, case included.
      if (block.sized && block.size != sizes[k]) {
        return Fail(ImportFailure::kBadInput, files[k].source->name,
                    block.size_line,
                    "the piece " + QuoteForMessage(block.name) + " is size " +
                        QuoteForMessage(block.size) + ", --sizes says " +
                        QuoteForMessage(sizes[k]) + SizeNamesHint(files));
      }
    }
  }
  return true;
}

// When no name of --sizes is any file's Size: text, --sizes was likely
// meant to rename the sizes: the hint that --size-names does that.
std::string Importer::SizeNamesHint(std::span<const DxfFile> files) const {
  for (const DxfFile& file : files) {
    for (const PieceBlock& block : file.blocks) {
      // One match in any file is enough to withhold the hint. With files of sizes 38, 40 and 42,
      // --sizes S,M,L gets it, but --sizes 38,40,44 does not, since those names were clearly meant
      // as the files' sizes.
      if (block.sized && std::find(options_.sizes.begin(), options_.sizes.end(),
                                   block.size) != options_.sizes.end()) {
        return "";
      }
    }
  }
  return " (no name of --sizes is a Size: text of the files: --sizes names "
         "the sizes the files hold, in their order; to name them otherwise "
         "in the grade file, add --size-names FROM=TO,...)";
}

// The pieces of each file by name (in upper case), each name once a file;
// every piece wanted must be in the sample size's file.
bool Importer::IndexPiecesByName(
    const std::vector<DxfFile>& files, std::size_t sample,
    std::vector<std::map<std::string, const PieceBlock*>>* by_name) {
  by_name->assign(files.size(), {});
  for (std::size_t k = 0; k < files.size(); ++k) {
    for (const PieceBlock& block : files[k].blocks) {
      const auto [known, added] =
          (*by_name)[k].try_emplace(UpperAscii(block.name), &block);
      // The first block stays in the map, so the message can name both. This applies to unwanted
      // pieces too, as Wanted is not asked here.
      if (!added) {
        return Fail(ImportFailure::kBadInput, files[k].source->name,
                    block.block->line.number,
                    "blocks " + QuoteForMessage(known->second->block->name) +
                        " and " + QuoteForMessage(block.block->name) +
                        " are both the piece " + QuoteForMessage(block.name));
      }
    }
  }
  // A second pass, because the sample file may come after others and must be indexed first.
  // ImportPerSize walks only the sample file's blocks, so without this a wanted piece found only
  // in another file would be left out without a word.
  for (const DxfFile& file : files) {
    for (const PieceBlock& block : file.blocks) {
      const bool in_base =
          (*by_name)[sample].count(UpperAscii(block.name)) != 0;
      if (!in_base && Wanted(block.name)) {
        return Fail(ImportFailure::kBadInput, file.source->name,
                    block.block->line.number,
                    "the piece " + QuoteForMessage(block.name) +
                        " is not in the sample size's file " +
                        files[sample].source->name);
      }
    }
  }
  return true;
}

// A piece block of one DXF without grading: one size.
bool Importer::PieceOfOneSize(const DxfFile& file, const Group& group,
                              OutPiece* piece) {
  // The group must have a piece block; the pointer is not checked here.
  const PieceBlock& block = *group.piece;
  const std::string& name = file.source->name;
  // This comes before the size is named, so even a block with its own Size: text is refused: only
  // --sizes agrees to losing the grading.
  if (block.grade_texts && options_.sizes.empty()) {
    return Fail(ImportFailure::kUsage, name, block.block->line.number,
                "the piece " + QuoteForMessage(group.name) +
                    " has grade points (# n texts) but no RUL was given; "
                    "give its RUL, or --sizes NAME to import its one "
                    "size without grading");
  }
  std::string size;
  if (!OneSizeName(file, group, &size)) return false;
  // Reached only with exactly one name in --sizes, since the checks above refuse the other cases.
  // The note waits until the name is settled.
  if (block.grade_texts) {
    Drop({name, block.block->line.number,
          "the grade point texts (# n) of " + QuoteForMessage(group.name) +
              ": imported as one size without grading (no RUL)",
          "grade_texts_without_rul", "BLOCK"});
  }
  piece->source = "one size of piece block " +
                  QuoteForMessage(block.block->name) + Flavour(block);
  piece->kind = PieceSource::kOneSize;
  piece->flavour = FlavourName(block);
  piece->blocks = {block.block->name};
  if (!SampleCurves({&file}, {&block}, {"size " + QuoteForMessage(size)})) {
    return false;
  }
  return FromSizes({&file}, {&block}, {size}, 0, piece);
}

// The name of a piece's one size: --sizes NAME, else its Size: text.
bool Importer::OneSizeName(const DxfFile& file, const Group& group,
                           std::string* size) {
  const PieceBlock& block = *group.piece;
  const std::string& name = file.source->name;
  if (options_.sizes.size() == 1) {
    *size = options_.sizes.front();
    // The option does not override the block: a Size: text of M with --sizes L fails, while a
    // block without one becomes L.
    if (block.sized && block.size != *size) {
      return Fail(ImportFailure::kBadInput, name, block.size_line,
                  "the piece is size " + QuoteForMessage(block.size) +
                      ", --sizes says " + QuoteForMessage(*size) +
                      SizeNamesHint(std::span(&file, 1)));
    }
    return true;
  }
  if (options_.sizes.empty() && block.sized) {
    *size = block.size;
    return true;
  }
  if (options_.sizes.empty()) {
    return Fail(ImportFailure::kUsage, name, block.block->line.number,
                "the piece " + QuoteForMessage(group.name) +
                    " has no grading (no RUL, no size blocks) and no "
                    "Size: text: give --sizes NAME for its one size");
  }
  // Only two or more names come this far.
  return Fail(ImportFailure::kUsage, name, 0,
              "--sizes names " + std::to_string(options_.sizes.size()) +
                  " sizes for one DXF; give one DXF per size");
}

}  // namespace tolvan::interchange::importing
