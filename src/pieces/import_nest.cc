// A nest: one block per piece and size ("<piece>_<size>", with "Piece
// Name:" and "Size:" texts) in one DXF, no RUL needed. Vertices correspond
// by index across the size blocks and every vertex is graded. A piece block
// beside the nest, without its RUL, must be the sample size's block.
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "pieces/importer.h"

namespace tolvan::interchange::importing {

bool Importer::PieceFromNest(const DxfFile& file, const Group& group,
                             OutPiece* piece) {
  // The sizes in the order of their blocks.
  std::vector<std::string> sizes;
  std::vector<const DxfFile*> files;
  std::map<std::string, const PieceBlock*> block_of_size;
  for (const PieceBlock* block : group.sizes) {
    const auto [first, added] = block_of_size.try_emplace(block->size, block);
    if (!added) {
      return Fail(ImportFailure::kBadInput, file.source->name, block->size_line,
                  "a second block of the size " + QuoteForMessage(block->size) +
                      " in the nest of " + QuoteForMessage(group.name) + ": " +
                      QuoteForMessage(block->block->name) +
                      ", whose Size: text is at this line, and " +
                      QuoteForMessage(first->second->block->name) +
                      ", whose Size: text is at line " +
                      std::to_string(first->second->size_line));
    }
    sizes.push_back(block->size);
    files.push_back(&file);
  }
  std::size_t sample = 0;
  if (!NestSample(file, group, sizes, &sample) ||
      !CheckNumberOfSizes(file, sizes.size(),
                          "the nest of " + QuoteForMessage(group.name) +
                              " has " + std::to_string(sizes.size()) +
                              " size blocks")) {
    return false;
  }
  piece->source = "nest of " + std::to_string(sizes.size()) + " size blocks" +
                  Flavour(*group.sizes[sample]);
  piece->kind = PieceSource::kNest;
  piece->flavour = FlavourName(*group.sizes[sample]);
  // The piece block beside the nest, if any, is sampled with its sizes.
  std::vector<const PieceBlock*> sampled = group.sizes;
  std::vector<std::string> names;
  for (const PieceBlock* block : group.sizes) {
    names.push_back("block " + QuoteForMessage(block->block->name));
    piece->blocks.push_back(block->block->name);
  }
  if (group.piece != nullptr) {
    piece->blocks.push_back(group.piece->block->name);
    sampled.push_back(group.piece);
    files.push_back(&file);
    names.push_back("the piece block " +
                    QuoteForMessage(group.piece->block->name));
  }
  if (!SampleCurves(files, sampled, names)) return false;
  files.resize(group.sizes.size());
  if (!FromSizes(files, group.sizes, sizes, sample, piece)) return false;
  if (group.piece != nullptr) {
    if (!CheckPieceBlockIsSample(file, *group.piece, *group.sizes[sample])) {
      return false;
    }
    piece->source += ", and the piece block as its sample size";
  }
  return true;
}

// The sample size: --sample-size, else the file's Sample Size: text; it must
// have a block in the nest.
bool Importer::NestSample(const DxfFile& file, const Group& group,
                          const std::vector<std::string>& sizes,
                          std::size_t* sample) {
  const std::string& name = file.source->name;
  const std::string sample_name = options_.sample_size.empty()
                                      ? file.sample_size.value
                                      : options_.sample_size;
  if (sample_name.empty()) {
    return Fail(ImportFailure::kUsage, name, 0,
                "the nest of " + QuoteForMessage(group.name) +
                    " names no sample size (no Sample Size: text): give "
                    "--sample-size");
  }
  *sample = static_cast<std::size_t>(
      std::find(sizes.begin(), sizes.end(), sample_name) - sizes.begin());
  if (*sample == sizes.size()) {
    return Fail(ImportFailure::kUsage, name, file.sample_size.line,
                "the sample size " + QuoteForMessage(sample_name) +
                    " has no block in the nest of " +
                    QuoteForMessage(group.name));
  }
  return true;
}

// A piece block without its RUL beside a nest: it must be the sample size.
bool Importer::CheckPieceBlockIsSample(const DxfFile& file,
                                       const PieceBlock& block,
                                       const PieceBlock& sample) {
  if (!Corresponds(file, sample, block)) return false;
  for (std::size_t l = 0; l < block.lines.size(); ++l) {
    const BlockLine& line = block.lines[l];
    for (std::size_t v = 0; v < line.vertices.size(); ++v) {
      const Vertex& a = line.vertices[v];
      const Vertex& b = sample.lines[l].vertices[v];
      if (a.x != b.x || a.y != b.y) {
        return Fail(ImportFailure::kBadInput, file.source->name, a.line,
                    "the piece block " + QuoteForMessage(block.block->name) +
                        " differs from its sample size's block at " +
                        PointText(a.x, a.y) + "; give its RUL to read it");
      }
    }
  }
  return true;
}

}  // namespace tolvan::interchange::importing
