// A DXF read for an import in one pass: each BLOCK is read into the piece
// block the import makes of it as soon as the reader has it whole, and its
// entities are then let go, so that what the import holds of a DXF is the
// pieces' positions (exact decimals), never the file's entities or text.
// The import of an ImportDxf gives what the import of the whole document
// (ReadDxf, then ImportPieces) gives: the same grade files, notes and
// failures, in the same order.
#ifndef TOLVAN_PIECES_IMPORT_DXF_H_
#define TOLVAN_PIECES_IMPORT_DXF_H_

#include <memory>
#include <string>
#include <string_view>

#include "interchange/dxf_document.h"
#include "interchange/text.h"
#include "pieces/piece_import.h"

namespace tolvan::interchange {

class ImportDxf {
 public:
  // A DXF to be read for an import with `options` (which must outlive it),
  // named `name` in the import's messages.
  ImportDxf(std::string name, const ImportOptions& options);
  ~ImportDxf();
  ImportDxf(ImportDxf&&) noexcept;
  ImportDxf& operator=(ImportDxf&&) noexcept;

  // Reads the DXF as ReadDxf (dxf_reader.h) reads it, with its errors.
  bool Read(ByteSource* source, InterchangeError* error);
  bool Read(std::string_view bytes, InterchangeError* error);

  // The import's input, which points into this ImportDxf (move it no more
  // once this is taken). An ImportDxf is imported once: the import takes
  // its blocks.
  DxfSource source();
  // The document without its blocks.
  const DxfDocument& document() const { return document_; }

 private:
  std::string name_;
  const ImportOptions* options_;
  DxfDocument document_;
  std::unique_ptr<importing::PreparedBlocks> blocks_;
};

// ImportDxf::Read in the form of ReadDxf, for callers that take a reader.
bool ReadDxfForImport(ByteSource* source, ImportDxf* dxf,
                      InterchangeError* error);

}  // namespace tolvan::interchange

#endif  // TOLVAN_PIECES_IMPORT_DXF_H_
