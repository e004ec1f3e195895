/*
 * Draws a piece as converted and as loaded into one compact stream of numbers and packs it for the
 * page. DrawPiece lays out both nests, and PutNest writes their lines and positions as varints;
 * PictureJson then compresses that stream and puts it in base64 beside the names and colours. The
 * stream has no separators, so a reader must take the numbers in the order PutNest writes them, as
 * the page script does. Gunzip and Varints undo the compression and the varints.
 */
#include "report/piece_picture.h"

#include <cstring>
#include <utility>
#include <zlib.h>

#include "model/point_list.h"
#include "render/palette.h"
#include "render/picture.h"
#include "render/size_list.h"

namespace tolvan::cli {
namespace {

void PutVarint(std::uint64_t value, std::string* out) {
  // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
  // 0x02, and 0 is a single zero byte.
  while (value >= 0x80) {
    out->push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

std::uint64_t Zigzag(std::int64_t value) {
  // Small steps either way become small numbers: 0, -1, 1, -2 give 0, 1, 2, 3. The right shift
  // yields all ones for a negative value and so flips the bits.
  return (static_cast<std::uint64_t>(value) << 1) ^
         static_cast<std::uint64_t>(value >> 63);
}

// The header texts without their padding blanks.
std::string Trimmed(const char* text) {
  std::string out(text, strnlen(text, 20));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// One nest: its lines' styles by `roles` and every position of every set.
void PutNest(const render::Nest& nest, const interchange::LineRoles& roles,
             std::string* out) {
  const QRVGradeFile& doc = nest.doc;
  PutVarint(nest.sizes.size(), out);
  PutVarint(doc.lines.size(), out);
  for (std::size_t l = 0; l < doc.lines.size(); ++l) {
    const auto& line = doc.lines[l];
    const render::LineStyle& style = render::StyleOf(doc, roles, l);
    // Styles are told apart by address, so StyleOf must return the shared objects and not copies.
    // The script takes the low two bits as the style and 4 as closed: a closed internal line is 5.
    std::uint64_t kind = &style == &render::kOutline    ? 0
                         : &style == &render::kInternal ? 1
                                                        : 2;
    if (line->closure == kClosureClosed) kind += 4;
    PutVarint(kind, out);
    PutVarint(line->points.size(), out);
  }
  std::int64_t last_x = 0;
  std::int64_t last_y = 0;
  const auto put = [&](const render::Spot& spot) {
    if (!spot.placed) {
      PutVarint(0, out);
      return;
    }
    // Positions are steps from the last placed spot, carried across lines and sets. A placed
    // spot's first number is odd, which leaves 0 for an unplaced one: a step of -3 in x is zigzag
    // 5, written as 11.
    PutVarint(1 + 2 * Zigzag(spot.x - last_x), out);
    PutVarint(Zigzag(spot.y - last_y), out);
    last_x = spot.x;
    last_y = spot.y;
  };
  for (std::size_t s = 0; s < nest.sizes.size(); ++s) {
    for (std::size_t l = 0; l < doc.lines.size(); ++l) {
      for (std::size_t i = 0; i < doc.lines[l]->points.size(); ++i) {
        put(nest.positions.At(s, l, i));
      }
    }
  }
  // The points' own positions follow as one more set, so a nest has one set more than it has
  // sizes.
  for (const auto& line : doc.lines) {
    for (const auto& point : line->points) {
      put(render::Spot{point->x, point->y, true});
    }
  }
}

std::vector<std::string> SizeNames(const render::Nest& nest) {
  std::vector<std::string> names;
  for (const int size : nest.sizes) {
    names.push_back(render::SizeDisplayName(nest.doc, size));
  }
  return names;
}

}  // namespace

PiecePicture DrawPiece(const QRVGradeFile& converted, int highest,
                       const QRVGradeFile& loaded) {
  const render::Nest after(converted, PlanMode::kConverted, highest,
                           render::SizesOf(converted, {}));
  const render::Nest before(loaded, PlanMode::kAsLoaded, 0,
                            render::SizesOf(loaded, {}));
  PiecePicture picture;
  picture.header = {Trimmed(converted.header_text1),
                    Trimmed(converted.header_text2),
                    Trimmed(converted.header_text3)};
  picture.sizes = SizeNames(after);
  picture.loaded_sizes = SizeNames(before);
  for (std::size_t s = 0; s < after.sizes.size(); ++s) {
    picture.colours.push_back(render::SizeColour(s, after.sizes.size()));
  }
  for (std::size_t s = 0; s < before.sizes.size(); ++s) {
    picture.loaded_colours.push_back(
        render::SizeColour(s, before.sizes.size()));
  }
  // The number of nests, which the script reads first. It takes nest 0 as the converted piece and
  // nest 1 as the loaded one, so the order of the PutNest calls matters.
  PutVarint(2, &picture.positions);
  // Both nests' lines by the roles the export takes from the converted
  // piece: its boundary is the outline.
  const interchange::LineRoles roles =
      render::RolesOf(converted, after.plan, nullptr);
  PutNest(after, roles, &picture.positions);
  PutNest(before, roles, &picture.positions);
  return picture;
}

std::string Gzip(std::string_view bytes) {
  z_stream stream{};
  // 15 window bits + 16: a gzip header and trailer.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return "";
  }
  // deflateBound gives room enough for the single Z_FINISH call to complete; the string is cut to
  // the real length afterwards.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())),
                  '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return done == Z_STREAM_END ? out : "";
}

std::string Gunzip(std::string_view bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return "";
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[16384];
  int done = Z_OK;
  // The loop ends at the end of the stream or on an error, such as input that stops early; in that
  // case the partial output is given up for an empty string.
  while (done == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    done = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return done == Z_STREAM_END ? out : "";
}

Json PictureJson(const PiecePicture& picture) {
  Json json = Json::object();
  Json header = Json::array();
  for (const std::string& text : picture.header) header.push_back(text);
  json["header"] = std::move(header);
  json["sizes"] = picture.sizes;
  json["colours"] = picture.colours;
  json["loaded_sizes"] = picture.loaded_sizes;
  json["loaded_colours"] = picture.loaded_colours;
  json["data"] = Base64(Gzip(picture.positions));
  return json;
}

std::vector<std::uint64_t> Varints(std::string_view bytes) {
  std::vector<std::uint64_t> numbers;
  std::uint64_t value = 0;
  int shift = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Undoes PutVarint: 0xAC 0x02 gives 44 + (2 << 7) = 300. A last number whose closing byte is
    // absent is dropped.
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    shift += 7;
    if ((byte & 0x80) == 0) {
      numbers.push_back(value);
      value = 0;
      shift = 0;
    }
  }
  return numbers;
}

}  // namespace tolvan::cli
