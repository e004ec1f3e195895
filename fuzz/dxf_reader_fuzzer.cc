// Fuzz target for the DXF tokenizer and reader. Checked on every input:
// - the tokenizer gives its groups on odd, rising lines (a group is two
//   lines), and an error names a line of the input;
// - the reader fails where the tokenizer does, or earlier, and succeeds only
//   when the tokenizer reaches an EOF group without an error;
// - read as a stream in chunks of a few bytes, the input gives the same
//   document or the same error, and so it does with its blocks handed to a
//   sink one by one (the document then holding none);
// - a document read, made writable (names and texts mapped to what the
//   writer takes, entities it does not write left out), is written without
//   a refusal, in printable ASCII with CR LF line ends, and reads back as the
//   same document; written again, it gives the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fuzz_check.h"
#include "interchange/dxf_reader.h"
#include "interchange/dxf_writer.h"
#include "interchange/text.h"

namespace tolvan::interchange {
namespace {

// The input a few bytes a read (1 to 7, by its size), as a file read as a
// stream gives it, so that lines cross the chunks.
class ChunkedSource : public ByteSource {
 public:
  explicit ChunkedSource(std::string_view bytes)
      : bytes_(bytes), chunk_(1 + bytes.size() % 7) {}
  long Read(char* buffer, std::size_t size, std::string*) override {
    const std::size_t n =
        std::min(std::min(size, chunk_), bytes_.size() - pos_);
    bytes_.copy(buffer, n, pos_);
    pos_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

bool IsEof(const DxfGroup& group) {
  return group.code == 0 && EqualsIgnoringCase(TrimBlanks(group.value), "EOF");
}

// A name as the writer takes it: printable, without blanks, not empty.
std::string Name(std::string_view name) {
  std::string mapped = MapToPrintableAscii(name).text;
  for (char& c : mapped) {
    if (IsBlank(c)) c = '_';
  }
  return mapped.empty() ? "_" : mapped;
}

// A text as the writer takes it: printable, no blank at its end.
std::string Text(std::string_view text) {
  return std::string(TrimTrailingBlanks(MapToPrintableAscii(text).text));
}

bool Known(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& known : names) {
    if (EqualsIgnoringCase(known, name)) return true;
  }
  return false;
}

// The entities of `entities` the writer writes, made writable; INSERTs only
// of `blocks`.
std::vector<DxfEntity> WritableEntities(
    std::vector<DxfEntity> entities, const std::vector<std::string>& blocks) {
  std::vector<DxfEntity> kept;
  for (DxfEntity& entity : entities) {
    entity.layer = Name(entity.layer);
    // The writer writes no curves (they are read for the import only).
    if (std::holds_alternative<DxfOther>(entity.data) ||
        std::holds_alternative<DxfArc>(entity.data) ||
        std::holds_alternative<DxfCircle>(entity.data) ||
        std::holds_alternative<DxfEllipse>(entity.data) ||
        std::holds_alternative<DxfSpline>(entity.data)) {
      continue;
    }
    if (auto* polyline = std::get_if<DxfPolyline>(&entity.data)) {
      if (polyline->vertices.empty()) continue;
      polyline->flags &= 1;
      polyline->lightweight = false;  // Written as a POLYLINE.
      for (DxfVertex& vertex : polyline->vertices) vertex.flags = 0;
    } else if (auto* text = std::get_if<DxfText>(&entity.data)) {
      text->text = Text(text->text);
      if (text->height.sign() <= 0) text->height = Decimal::FromInteger(1);
      if (text->horizontal_alignment < 0 || text->horizontal_alignment > 5) {
        text->horizontal_alignment = 0;
      }
      if (text->vertical_alignment < 0 || text->vertical_alignment > 3) {
        text->vertical_alignment = 0;
      }
      if ((text->horizontal_alignment != 0 || text->vertical_alignment != 0) &&
          !text->alignment_point) {
        text->alignment_point = text->position;
      }
    } else if (auto* insert = std::get_if<DxfInsert>(&entity.data)) {
      insert->block = Name(insert->block);
      if (!Known(blocks, insert->block)) continue;
      insert->columns = 1;
      insert->rows = 1;
      insert->attributes.clear();
    }
    kept.push_back(std::move(entity));
  }
  return kept;
}

DxfDocument Writable(DxfDocument document) {
  DxfDocument writable;
  for (DxfHeaderVariable& variable : document.header) {
    variable.name = Name(variable.name);
    if (variable.name[0] != '$') variable.name.insert(0, 1, '$');
    std::vector<DxfValue> values;
    for (DxfValue& value : variable.values) {
      if (value.code == 0 || value.code == 9) continue;
      if (DxfGroupValueType(value.code) == DxfValueType::kString) {
        value.text = Text(value.text);
      }
      values.push_back(std::move(value));
    }
    variable.values = std::move(values);
    writable.header.push_back(std::move(variable));
  }
  for (const std::string& layer : document.layers) {
    const std::string name = Name(layer);
    bool seen = false;
    for (const std::string& kept : writable.layers) seen = seen || kept == name;
    if (!seen) writable.layers.push_back(name);
  }
  std::vector<std::string> blocks;
  for (DxfBlock& block : document.blocks) {
    block.name = Name(block.name);
    if (Known(blocks, block.name)) continue;
    block.layer = Name(block.layer);
    block.flags = 0;
    block.entities = WritableEntities(std::move(block.entities), blocks);
    blocks.push_back(block.name);
    writable.blocks.push_back(std::move(block));
  }
  writable.entities = WritableEntities(std::move(document.entities), blocks);
  return writable;
}

}  // namespace
}  // namespace tolvan::interchange

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace tolvan::interchange;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int lines = CountLines(bytes);

  // The tokenizer up to the first EOF group.
  DxfTokenizer tokens(bytes);
  DxfGroup group;
  int previous = -1;
  bool reached_eof = false;
  while (tokens.Next(&group)) {
    FUZZ_CHECK(
        group.line % 2 == 1 && group.line > previous && group.line < lines,
        "group %d on line %d after line %d of %d", group.code, group.line,
        previous, lines);
    previous = group.line;
    if (IsEof(group)) {
      reached_eof = true;
      break;
    }
  }
  if (tokens.failed()) {
    FUZZ_CHECK(tokens.error().line >= 1 && tokens.error().line <= lines &&
                   !tokens.error().message.empty(),
               "tokenizer error on line %d of %d", tokens.error().line, lines);
  }

  DxfDocument document;
  InterchangeError error;
  const bool read = ReadDxf(bytes, &document, &error);
  {
    ChunkedSource source(bytes);
    DxfDocument streamed;
    InterchangeError stream_error;
    const bool stream_read = ReadDxf(&source, &streamed, &stream_error);
    FUZZ_CHECK(stream_read == read &&
                   (read ? streamed == document
                         : stream_error.ToString() == error.ToString()),
               "read as a stream, the input gives another result: %s",
               stream_error.ToString().c_str());
  }
  {
    // Read as a stream with its blocks handed on one by one, the input
    // gives the same document, its blocks in order, or the same error.
    ChunkedSource source(bytes);
    DxfDocument streamed;
    std::vector<DxfBlock> blocks;
    InterchangeError stream_error;
    const bool stream_read = ReadDxf(
        &source, &streamed,
        [&blocks](DxfBlock&& block) { blocks.push_back(std::move(block)); },
        &stream_error);
    FUZZ_CHECK(streamed.blocks.empty(), "blocks kept beside the sink");
    streamed.blocks = std::move(blocks);
    FUZZ_CHECK(stream_read == read &&
                   (read ? streamed == document
                         : stream_error.ToString() == error.ToString()),
               "read with a block sink, the input gives another result: %s",
               stream_error.ToString().c_str());
  }
  if (!read) {
    FUZZ_CHECK(error.line >= 0 && error.line <= lines && !error.message.empty(),
               "reader error on line %d of %d: %s", error.line, lines,
               error.message.c_str());
    if (tokens.failed()) {
      FUZZ_CHECK(error.line <= tokens.error().line,
                 "reader error on line %d after the tokenizer's on line %d",
                 error.line, tokens.error().line);
    }
    return 0;
  }
  FUZZ_CHECK(reached_eof && !tokens.failed(),
             "a file read without the tokenizer reaching EOF");

  const DxfDocument writable = Writable(document);
  const int decimals = static_cast<int>(size % 5);
  std::string written;
  FUZZ_CHECK(WriteDxf(writable, decimals, &written, &error),
             "a writable document refused: %s", error.ToString().c_str());
  FUZZ_CHECK(IsPrintableAsciiWithCrLf(written), "written bytes outside ASCII");
  DxfDocument back;
  FUZZ_CHECK(ReadDxf(written, &back, &error), "written file not read: %s",
             error.ToString().c_str());
  FUZZ_CHECK(back == writable, "written file reads back differently");
  std::string again;
  FUZZ_CHECK(WriteDxf(back, decimals, &again, &error) && again == written,
             "written again, the file differs");
  return 0;
}
