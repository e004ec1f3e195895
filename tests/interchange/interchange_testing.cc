#include "interchange/interchange_testing.h"

#include <optional>
#include <variant>

#include <gtest/gtest.h>

#include "interchange/text.h"
#include "render/child_process.h"

namespace tolvan::interchange::interchange_testing {

Decimal D(const std::string& text) {
  std::string error;
  const std::optional<Decimal> value = Decimal::Parse(text, &error);
  EXPECT_TRUE(value) << text << ": " << error;
  return value.value_or(Decimal());
}

DxfPoint P(const std::string& x, const std::string& y) {
  return PlanePoint(D(x), D(y));
}

FileUnit Unit(const std::string& text) {
  std::string error;
  const std::optional<FileUnit> unit = FileUnit::Parse(text, &error);
  EXPECT_TRUE(unit) << text << ": " << error;
  return unit.value_or(*FileUnit::Parse("1mm", &error));
}

std::string Crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void ExpectRounded(const std::optional<RoundedInteger>& rounded,
                   const std::string& why, std::int64_t value, double error) {
  ASSERT_TRUE(rounded) << why;
  EXPECT_EQ(rounded->value, value);
  EXPECT_NEAR(rounded->error, error, 1e-12);
  EXPECT_EQ(rounded->exact, error == 0.0);
  if (rounded->exact) {
    EXPECT_EQ(rounded->error, 0.0);
  }
}

bool IsPrintableWithCrlf(const std::string& bytes) {
  return IsPrintableAsciiWithCrLf(bytes) &&
         (bytes.empty() || bytes.back() == '\n');
}

namespace {

// A piece: its outline, a grade point at each of two corners and one curve
// point, an internal line, a grain line and its texts, shifted by `dx`.
DxfBlock Piece(const std::string& name, const std::string& dx) {
  const auto at = [&](const std::string& x, const std::string& y) {
    return PlanePoint(*D(x).Plus(D(dx)), D(y));
  };
  DxfBlock block;
  block.name = name;
  block.layer = "1";
  block.entities = {
      MakePolyline("1",
                   {at("0", "0"), at("250", "0"), at("250", "400"),
                    at("125.125", "480.25"), at("0", "400")},
                   true),
      MakeText("1", at("0", "0"), D("2.5"), "# 1"),
      MakePoint("2", at("0", "0")),
      MakePoint("2", at("250", "0")),
      MakeText("2", at("250", "0"), D("2.5"), "# 2"),
      MakePoint("3", at("125.125", "480.25")),
      MakeText("3", at("125.125", "480.25"), D("2.5"), "# 3"),
      MakePolyline("8", {at("50", "100"), at("200", "100.005")}, false),
      MakeLine("7", at("125", "50"), at("125", "350")),
      MakeText("1", at("20", "200"), D("5"), "Piece Name: " + name),
      MakeText("1", at("20", "190"), D("5"), "Size: 38"),
  };
  return block;
}

std::string Number(const Decimal& value) { return value.ToString(); }

std::string Xy(const DxfPoint& point) {
  return Number(point.x) + " " + Number(point.y);
}

std::string DumpEntity(const std::string& owner, const DxfEntity& entity) {
  std::string line =
      "ENTITY " + owner + " " + std::string(entity.kind()) + " " + entity.layer;
  if (const auto* polyline = std::get_if<DxfPolyline>(&entity.data)) {
    line += polyline->closed() ? " closed " : " open ";
    line += std::to_string(polyline->vertices.size());
    for (const DxfVertex& vertex : polyline->vertices) {
      line += " " + Xy(vertex.position);
    }
  } else if (const auto* point = std::get_if<DxfPointEntity>(&entity.data)) {
    line += " " + Xy(point->position);
  } else if (const auto* text = std::get_if<DxfText>(&entity.data)) {
    line += " " + Xy(text->position) + " " + Number(text->height) + " | " +
            text->text;
  } else if (const auto* segment = std::get_if<DxfLine>(&entity.data)) {
    line += " " + Xy(segment->start) + " " + Xy(segment->end);
  } else if (const auto* insert = std::get_if<DxfInsert>(&entity.data)) {
    line += " " + insert->block + " " + Xy(insert->position);
  }
  return line + "\n";
}

}  // namespace

DxfDocument SamplePieces() {
  DxfDocument document;
  document.blocks = {Piece("FRONT", "0"), Piece("BACK", "300.5")};
  document.entities = {
      MakeInsert("1", "FRONT", P("0", "0")),
      MakeInsert("1", "BACK", P("0", "0")),
      MakeText("1", P("0", "-20"), D("5"), "Style Name: S1"),
      MakeText("1", P("0", "-30"), D("5"), "Units: METRIC"),
  };
  return document;
}

std::string DumpForComparison(const DxfDocument& document) {
  std::string dump;
  for (const DxfBlock& block : document.blocks) {
    if (!block.name.empty() && (block.name[0] == '$' || block.name[0] == '*')) {
      continue;
    }
    dump +=
        "BLOCK " + block.name + " " + block.layer + " " + Xy(block.base) + "\n";
    for (const DxfEntity& entity : block.entities) {
      dump += DumpEntity(block.name, entity);
    }
  }
  for (const DxfEntity& entity : document.entities) {
    dump += DumpEntity("*ENTITIES", entity);
  }
  return dump;
}

ChildRun RunProgram(const std::vector<std::string>& argv) {
  const render::ChildResult result = render::RunChild(argv);
  return {result.started, result.exit_code, result.message};
}

std::string ScriptPath(const std::string& name) {
  return std::string(TOLVAN_INTERCHANGE_TEST_DIR) + "/" + name;
}

bool HaveEzdxf() {
  static const bool have =
      RunProgram({kPython, "-c", "import ezdxf"}).exit_code == 0;
  return have;
}

}  // namespace tolvan::interchange::interchange_testing
