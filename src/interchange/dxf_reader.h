// Reading text DXF files into a DxfDocument (dxf_document.h), for files from
// any writer, trusted or not. A file is a sequence of groups, each a line
// with a group code and a line with its value; the reader is tolerant of
// CR LF line ends and of blanks at the ends of lines, and strict about group
// codes and numbers. Every error names its line.
//
// Bounded: the reader is a loop over the groups, without recursion on the
// input, and takes time linear in the input. What it keeps grows with the
// input only, never with a count the input states: at most about 80 bytes
// of document a byte of input (the worst case, measured, is a file of
// 4-byte entities of an unknown kind, each kept as a DxfOther), and while
// the document's vectors grow, up to twice that. The input is read as a
// stream of lines (LineSplitter, text.h): beyond the document, memory is
// bounded by its longest line, and any size of file within the line limits
// of text.h is read.
#ifndef TOLVAN_INTERCHANGE_DXF_READER_H_
#define TOLVAN_INTERCHANGE_DXF_READER_H_

#include <functional>
#include <optional>
#include <string_view>

#include "interchange/dxf_document.h"
#include "interchange/text.h"

namespace tolvan::interchange {

// One group: its code, its value (the value line without the line end and
// without trailing blanks; a number's value also without leading blanks) and
// the line of its code (the value is on the next line).
struct DxfGroup {
  int code = 0;
  std::string_view value;
  int line = 0;
  // A real's value as a number, read once by the tokenizer's check; unset
  // for other groups and for a number that cannot be held exactly.
  std::optional<Decimal> number;
};

// Splits DXF bytes into groups. A code line must hold a group code of DXF
// (a whole number, blanks around it allowed); a value must be as its code
// wants it (CheckDxfGroupValue). Comments (group 999) are passed over.
class DxfTokenizer {
 public:
  // `bytes` must outlive the tokenizer and the groups it gives.
  explicit DxfTokenizer(std::string_view bytes) : lines_(bytes) {}
  // Groups of the bytes of `source`, read as they are needed: a group's
  // value stays valid until the next call of Next.
  explicit DxfTokenizer(ByteSource* source) : lines_(source) {}

  // Stores the next group in `group` and returns true; returns false at the
  // end of the bytes, or on an error, which `error` then holds (a code line
  // without a value line, i.e. an odd number of lines, is one; so are the
  // line limits of text.h, and bytes the source cannot read). An error in
  // the first group says that the input is no DXF and what it begins with.
  bool Next(DxfGroup* group);
  bool failed() const { return failed_; }
  const InterchangeError& error() const { return error_; }
  // True when the error is the source's: its bytes could not be read.
  bool source_failed() const { return lines_.source_failed(); }
  // True once a first group was given.
  bool begun() const { return begun_; }
  // The number of the last line read.
  int line_number() const { return lines_.line_number(); }

 private:
  bool Fail(int line, std::string message);

  LineSplitter lines_;
  bool begun_ = false;
  bool failed_ = false;
  InterchangeError error_;
};

// Reads a DXF file. Sections HEADER (variables), TABLES (the layer table's
// names; other tables are passed over), BLOCKS and ENTITIES are read; other
// sections are passed over (their names kept in skipped_sections), and so is
// everything after EOF.
//
// In blocks and ENTITIES, POLYLINE (with its VERTEX list up to SEQEND),
// POINT, TEXT, LINE and INSERT (with the ATTRIBs up to SEQEND that follow an
// INSERT whose group 66 is 1) are read, and LWPOLYLINE (of later DXF
// versions) as a POLYLINE of its vertices (groups 10, 20 and 42 each, 70 and
// its elevation 38), ARC, CIRCLE, ELLIPSE and SPLINE with their geometry's
// groups (dxf_document.h lists them); every other entity is kept as
// DxfOther with its kind, layer and line. Of each entity the groups listed
// in dxf_document.h are read; other groups are checked (code and value) and
// otherwise passed over.
//
// Returns false, with the line and the cause in `error`, for: a binary DXF;
// a line that is no group code; a value that is not as its code wants it (a
// non-numeric value where a number belongs); a number the reader uses that
// cannot be held exactly; an odd number of lines; a SECTION without a name
// or without ENDSEC; a section found twice; a BLOCK without a name or
// without ENDBLK; a TABLE without ENDTAB; a POLYLINE (or an INSERT with
// attributes) without SEQEND; a VERTEX, SEQEND, ATTRIB, ENDBLK, or a group
// other than 0, where it does not belong; a file without EOF, truncated or
// not; a LWPOLYLINE whose vertex has a group 20 or 42 before its 10; a
// line longer than kMaxLineBytes or more than kMaxLines lines (text.h).
// When the first group is already wrong, the message says that the input
// is not a DXF file and what it begins with.
// `document` is then left in an unspecified state.
bool ReadDxf(std::string_view bytes, DxfDocument* document,
             InterchangeError* error);
// The same for the bytes of `source`, read as a stream. When the source
// cannot be read, the error is its reason (at the line it would have read).
bool ReadDxf(ByteSource* source, DxfDocument* document,
             InterchangeError* error);

// Takes each BLOCK as soon as the reader has it whole (at its ENDBLK), in
// file order, so that a reader of pieces maps one block at a time and lets
// its entities go.
using DxfBlockSink = std::function<void(DxfBlock&& block)>;
// ReadDxf with the blocks handed to `blocks` instead of kept in the
// document, whose `blocks` then stays empty; the rest of the document is
// read as ReadDxf reads it, and so are the errors. A block is handed on
// only once it is read without error, so the sink may have been given some
// blocks of a file that then fails.
bool ReadDxf(std::string_view bytes, DxfDocument* document,
             const DxfBlockSink& blocks, InterchangeError* error);
bool ReadDxf(ByteSource* source, DxfDocument* document,
             const DxfBlockSink& blocks, InterchangeError* error);

}  // namespace tolvan::interchange

#endif  // TOLVAN_INTERCHANGE_DXF_READER_H_
