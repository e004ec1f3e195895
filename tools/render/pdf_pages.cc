// The pages of a print: the first page's panel (title, legend, test
// squares, page map), the blank tiles, and each tile with its marks and
// names.
#include "render/pdf_builder.h"

namespace tolvan::render::pdf_builder {

// The number of lines sets the height of the panel's head, and the text depends on tiled_, so a
// panel measured before tiled_ changes has to be measured again.
std::vector<std::string> PdfBuilder::InfoLines() const {
  std::vector<std::string> lines;
  const std::string note = PictureNote(options_, before_.has_value());
  for (const std::string& line : Wrap(note, 110)) lines.push_back(line);
  lines.push_back(
      "Print at 100 % (actual size, no fit to page): the test squares "
      "must measure 50 mm and 2 in.");
  std::string paper =
      "Paper " + print_.paper.name + ", margin " + MmText(print_.margin);
  if (tiled_) paper += ", tiles overlap by " + MmText(print_.overlap);
  lines.push_back(paper + "; file unit " + options_.unit->ToString() +
                  "; each size is a layer of its own.");
  return lines;
}

// An item without lines still takes one row, as a spacer. DrawLegend counts an item's rows the
// same way, and the two must agree.
std::size_t PdfBuilder::LegendRows() const {
  std::size_t rows = 0;
  for (const Legend::Item& item : legend_->items()) {
    rows += std::max<std::size_t>(item.lines.size(), 1);
  }
  return rows;
}

PdfBuilder::Panel PdfBuilder::MeasurePanel(double max_height) const {
  Panel panel;
  panel.notes = InfoLines();
  // Has to match DrawPanel's spacing: with three notes the head is 34 + 33 + 12 = 79 points, the
  // last note's baseline is 61 below the top, and 18 points stay free above the squares.
  panel.head = 34 + 11 * static_cast<double>(panel.notes.size()) + 12;
  panel.legend_rows = LegendRows();
  // The squares need 144 + 24 = 168 points; a tiled print adds 280 for the map, 448 in all.
  const double column_a = kSquareIn + 24 + (tiled_ ? kMapHeightPt + 40 : 0);
  // The legend may always be as tall as the first column, or 200 points, even when `max_height` is
  // less. A `max_height` of 0 on a tiled print therefore gives 448 points, which is 40 rows.
  const double room =
      std::max(max_height - panel.head, std::max(column_a, 200.0));
  panel.rows_per_column =
      std::max<std::size_t>(static_cast<std::size_t>(room / kLegendRowPt), 8);
  // Rounds up: 41 rows at 40 to a column give (41 + 39) / 40 = 2 columns. An empty legend gives 0,
  // raised to 1 below.
  panel.legend_columns =
      (panel.legend_rows + panel.rows_per_column - 1) / panel.rows_per_column;
  panel.legend_columns = std::max<std::size_t>(panel.legend_columns, 1);
  const std::size_t used = std::min(panel.legend_rows, panel.rows_per_column);
  panel.width = kPanelColumnPt + 20 +
                static_cast<double>(panel.legend_columns) * kLegendColumnPt;
  panel.height =
      panel.head + std::max(column_a, static_cast<double>(used) * kLegendRowPt);
  return panel;
}

// Draws downwards from `top` in page coordinates, where y grows upwards. The helpers called here
// write into the layer opened by Begin and open none themselves, so they belong between Begin and
// End.
void PdfBuilder::DrawPanel(const Panel& panel, double x, double top,
                           Content* c) {
  c->Begin(furniture_);
  c->Grey(0, true);
  c->Text(PictureTitle(doc_), 14, {x, top - 14}, true);
  c->Text(PictureSubtitle(doc_, options_, before_.has_value(),
                          nest_.sizes.size(), stats_->base_size),
          9, {x, top - 28});
  double y = top - 28;
  for (const std::string& line : panel.notes) {
    y -= 11;
    c->Text(line, 8, {x, y});
  }
  const double body = top - panel.head;
  TestSquares(x, body, c);
  // 34 points below the 2 in square, which clears the caption set 10 points under it.
  if (tiled_) PageMap(x, body - kSquareIn - 34, c);
  DrawLegend(panel, x + kPanelColumnPt + 20, body, c);
  c->End();
}

// Drawn in plain page points with no matrix in force, so 50 mm is 141.73 points and 2 in is 144.
// Any scaling here would defeat the measurement.
void PdfBuilder::TestSquares(double x, double top, Content* c) {
  c->Grey(0, false);
  c->Width(0.5);
  c->NoDash();
  // The same 8 mm that kPanelColumnPt allows between the squares.
  const double gap = 8 * kMm;
  c->Rect(x, top - kSquareMm, kSquareMm, kSquareMm);
  c->Rect(x + kSquareMm + gap, top - kSquareIn, kSquareIn, kSquareIn);
  c->Op("S");
  // Centres by measured width, so TextWidth and Text must be given the same size and weight.
  const auto label = [&](const std::string& text, double left, double side) {
    c->Text(text, 10,
            {left + (side - TextWidth(text, 10, true)) / 2, top - side / 2},
            true);
    const std::string caption = "test square " + text;
    c->Text(caption, 7.5,
            {left + (side - TextWidth(caption, 7.5)) / 2, top - side - 10});
  };
  label("50 mm", x, kSquareMm);
  label("2 in", x + kSquareMm + gap, kSquareIn);
}

void PdfBuilder::PageMap(double x, double top, Content* c) {
  const double cells_w = static_cast<double>(columns_) * step_x_;
  const double cells_h = static_cast<double>(rows_) * step_y_;
  // The smaller ratio fits both ways: for cells 1000 by 1000 points in all, the width allows 0.308
  // and the height 0.24, so 0.24 is used. Cells are one step wide and high, which leaves the
  // overlaps out of the map.
  const double f = std::min(kPanelColumnPt / cells_w, kMapHeightPt / cells_h);
  std::string heading = "Page map: " + std::to_string(printed_) + " of " +
                        std::to_string(rows_ * columns_) + " tiles printed";
  if (!left_out_.empty()) heading += ", blank tiles left out";
  c->Grey(0, true);
  c->Text(heading, 8, {x, top}, true);
  const double map_top = top - 8;
  // The sheet's point (xs, ys) in the map.
  const auto map = [&](Point p) {
    // Measured down from the sheet's top edge, as rows count from the top: y = height_ lands on
    // map_top.
    return Point{x + p.x * f, map_top - (height_ - p.y) * f};
  };
  c->N(0.6).Op("G");
  c->Width(0.5);
  // The base lines show the piece; the sizes would only blur it.
  for (const Segment& s : base_segments_) {
    c->Move(map(s.a));
    c->Line(map(s.b));
  }
  c->Op("S");
  for (int r = 0; r < rows_; ++r) {
    for (int col = 0; col < columns_; ++col) {
      const bool blank = Blank(r, col);
      const double left = x + col * step_x_ * f;
      const double cell_top = map_top - r * step_y_ * f;
      // The outline takes the stroking grey and the name the filling grey, so both are set.
      c->Grey(blank ? 0.6 : 0, false);
      c->Grey(blank ? 0.6 : 0, true);
      if (blank) {
        c->Dash(2, 2);
      } else {
        c->NoDash();
      }
      c->Rect(left, cell_top - step_y_ * f, step_x_ * f, step_y_ * f);
      c->Op("S");
      std::string name = TileName(r, col);
      // A fifth of the cell's width within 4 to 9 points: a cell 30 points wide gets 6.
      const double size = std::clamp(step_x_ * f / 5, 4.0, 9.0);
      c->Text(name, size, {left + 2, cell_top - size - 1}, !blank);
      if (blank) {
        c->Text("blank", size * 0.8, {left + 2, cell_top - 2 * size - 1});
      }
    }
  }
  // The last cell may have been blank, and its dashes and grey would carry over into what follows.
  c->NoDash();
  c->Grey(0, true);
  std::string note;
  if (left_out_.empty()) {
    note = "No tile is blank.";
  } else {
    note = "Left out, no line of the piece on them:";
    for (const std::string& name : left_out_) note += " " + name;
  }
  std::vector<std::string> lines = Wrap(note, 90);
  // A long list of names would run far down the page, so past kMapNoteLines lines only the count
  // is given.
  if (lines.size() > kMapNoteLines) {
    lines = {Plural(static_cast<std::int64_t>(left_out_.size()), "blank tile",
                    "blank tiles") +
             " left out, grey and dashed on the map."};
  }
  double y = map_top - cells_h * f - 12;
  for (const std::string& line : lines) {
    c->Text(line, 7.5, {x, y});
    y -= 9;
  }
}

// `row` counts slots through the columns one after another: its quotient by rows_per_column is the
// column, its remainder the place in it.
void PdfBuilder::DrawLegend(const Panel& panel, double x, double top,
                            Content* c) {
  std::size_t row = 0;
  for (const Legend::Item& item : legend_->items()) {
    const std::size_t rows = std::max<std::size_t>(item.lines.size(), 1);
    // An item that would straddle the foot of a column moves to the next. With 40 rows to a
    // column, a two-line item at row 39 would need 41, so `row` becomes 40, the top of the second
    // column.
    if (row % panel.rows_per_column + rows > panel.rows_per_column) {
      row += panel.rows_per_column - row % panel.rows_per_column;
    }
    const double left =
        x + static_cast<double>(row / panel.rows_per_column) * kLegendColumnPt;
    // The half row puts the swatch at the row's middle; the text's baseline is 2.5 points lower,
    // so that it looks centred on it.
    const double y =
        top -
        (static_cast<double>(row % panel.rows_per_column) + 0.5) * kLegendRowPt;
    // Spacers draw nothing but still advance `row` below.
    if (!item.lines.empty() && !item.lines[0].empty()) {
      DrawSwatch(item.swatch, left, y, c);
      for (std::size_t i = 0; i < item.lines.size(); ++i) {
        // Several swatches leave the filling colour white, which would hide the text.
        c->Grey(0, true);
        c->Text(item.lines[i], kLegendTextPt,
                {left + 26, y - 2.5 - static_cast<double>(i) * kLegendRowPt});
      }
    }
    row += rows;
  }
}

// Swatches are centred on a strip 20 points wide, and the legend's text starts at 26. Sizes given
// in the picture's pixels are scaled by kPx to match the drawing.
void PdfBuilder::DrawSwatch(const Swatch& swatch, double x, double y,
                            Content* c) {
  const Point mid = {x + 10, y};
  switch (swatch.kind) {
    case Swatch::Kind::kNone:
      return;
    case Swatch::Kind::kLine:
      c->Colour(swatch.colour, false);
      c->Width(swatch.width * kPx);
      if (swatch.dashed) {
        c->Dash(7 * kPx, 4 * kPx);
      } else {
        c->NoDash();
      }
      c->Move({x, y});
      c->Line({x + 20, y});
      c->Op("S");
      // Dashes stay in force until changed and would show on the outlines of later swatches.
      c->NoDash();
      return;
    case Swatch::Kind::kGraded: {
      const double h = kSquareHalf * kPx;
      c->Grey(0, false);
      c->Grey(1, true);
      c->Width(1.3 * kPx);
      c->Rect(mid.x - h, y - h, 2 * h, 2 * h);
      c->Op("B");
      return;
    }
    case Swatch::Kind::kPromoted: {
      const double h = kDiamondHalf * kPx;
      c->Grey(0, false);
      c->Grey(1, true);
      c->Width(1.3 * kPx);
      c->Move({mid.x, y + h});
      c->Line({mid.x + h, y});
      c->Line({mid.x, y - h});
      c->Line({mid.x - h, y});
      // Lower-case b closes the path before filling and stroking; only three of the diamond's four
      // sides are drawn above.
      c->Op("b");
      return;
    }
    case Swatch::Kind::kCorner:
      c->Grey(0, true);
      c->Circle(mid, kCornerRadius * kPx);
      c->Op("f");
      return;
    // A ring made of a white disc over a black one: radii 3.25 and 1.75 pixels leave a band of 1.5
    // pixels, 1 point on paper.
    case Swatch::Kind::kUngraded:
      c->Grey(0, true);
      c->Circle(mid, 3.25 * kPx);
      c->Op("f");
      c->Grey(1, true);
      c->Circle(mid, 1.75 * kPx);
      c->Op("f");
      return;
  }
}

// Valid only after FindBlankTiles, and only for a tile inside the grid, as the index is not
// checked.
bool PdfBuilder::Blank(int r, int c) const {
  return blank_[static_cast<std::size_t>(r * columns_ + c)] != 0;
}

// Starts with each tile blank and clears those that a segment meets. The segments are gathered
// while the form is drawn, so NestForm has to run first, and the steps and printable size must be
// set.
void PdfBuilder::FindBlankTiles() {
  blank_.assign(static_cast<std::size_t>(rows_ * columns_), 1);
  for (const Segment& s : segments_) {
    const double min_x = std::min(s.a.x, s.b.x);
    const double max_x = std::max(s.a.x, s.b.x);
    const double min_y = std::min(s.a.y, s.b.y);
    const double max_y = std::max(s.a.y, s.b.y);
    // The first column whose right edge reaches min_x. With a printable width of 500 and a step of
    // 490, a vertical segment at x = 495 gives c0 = 0 and c1 = 1: it lies in the overlap and
    // counts for both tiles.
    const int c0 =
        std::max(0, static_cast<int>(std::ceil((min_x - print_w_) / step_x_)));
    const int c1 =
        std::min(columns_ - 1, static_cast<int>(std::floor(max_x / step_x_)));
    // The same in y, turned over because rows count down from height_: r0 is the first row whose
    // bottom is at or below max_y, r1 the last whose top is at or above min_y.
    const int r0 = std::max(
        0, static_cast<int>(std::ceil((height_ - print_h_ - max_y) / step_y_)));
    const int r1 = std::min(
        rows_ - 1, static_cast<int>(std::floor((height_ - min_y) / step_y_)));
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        char& blank = blank_[static_cast<std::size_t>(r * columns_ + c)];
        if (blank == 0) continue;
        const double x0 = c * step_x_;
        const double y0 = TileBottom(r);
        // The ranges come from the segment's bounding box, and a slanted segment can miss tiles
        // that its box covers.
        if (Crosses(s, x0, y0, x0 + print_w_, y0 + print_h_)) blank = 0;
      }
    }
  }
}

// Tries the panel beside the drawing, then above it, and otherwise cuts the drawing into tiles
// behind a cover page. The form and the legend must exist by now, since the pages refer to the one
// and measure the other.
void PdfBuilder::Pages(PrintLayout* layout) {
  const Paper& paper = print_.paper;
  const double m = print_.margin;
  print_w_ = paper.width - 2 * m;
  // A roll sets no limit on length; the huge number lets the height tests below pass.
  const double page_room = paper.roll() ? 1e12 : paper.height - 2 * m;

  // One page: the drawing beside the panel, or above it.
  Panel panel = MeasurePanel(std::max(height_, 400.0));
  const bool side = width_ + kGap + panel.width <= print_w_ &&
                    std::max(height_, panel.height) <= page_room;
  const bool stacked = !side && std::max(width_, panel.width) <= print_w_ &&
                       height_ + kGap + panel.height <= page_room;
  if (side || stacked) {
    const double used_h =
        side ? std::max(height_, panel.height) : height_ + kGap + panel.height;
    const double page_h = paper.roll() ? used_h + 2 * m : paper.height;
    const double top = page_h - m;
    Content c;
    c.Op("q");
    // Moves the form without scaling it. Its top meets the top margin when the panel is beside it,
    // and lies kGap under the panel when stacked.
    c.N(1)
        .N(0)
        .N(0)
        .N(1)
        .N(m)
        .N(top - (side ? 0 : panel.height + kGap) - height_)
        .Op("cm");
    c.Op("/Nest Do");
    c.Op("Q");
    DrawPanel(panel, side ? m + width_ + kGap : m, top, &c);
    document_.AddPage(c.text(), paper.width, page_h);
    layout->pages = 1;
    layout->page_width = paper.width;
    layout->page_height = page_h;
    return;
  }

  // Tiles, after a first page with the panel and the page map.
  tiled_ = true;
  // On a roll a tile is as high as the drawing, so there is a single row and no overlap in y.
  print_h_ = paper.roll() ? height_ : paper.height - 2 * m;
  const double page_h = paper.roll() ? height_ + 2 * m : paper.height;
  // Tiles advance by the printable width less the overlap, so the overlap has to be smaller than
  // the printable size: the counts below divide by these steps.
  step_x_ = print_w_ - print_.overlap;
  step_y_ = paper.roll() ? print_h_ : print_h_ - print_.overlap;
  // The first tile covers print_w_, each further one adds a step. With 500 printable, a step of
  // 490 and a drawing 1480 wide, 980 / 490 = 2 more make 3 columns. The 1e-9 keeps a rounding
  // error in an exact fit from adding an empty column.
  columns_ = 1 + static_cast<int>(std::ceil(
                     std::max(0.0, width_ - print_w_) / step_x_ - 1e-9));
  rows_ = 1 + static_cast<int>(std::ceil(
                  std::max(0.0, height_ - print_h_) / step_y_ - 1e-9));
  FindBlankTiles();
  // Counted before the cover is drawn, because its page map states both figures.
  for (int r = 0; r < rows_; ++r) {
    for (int col = 0; col < columns_; ++col) {
      if (Blank(r, col)) {
        left_out_.push_back(TileName(r, col));
      } else {
        ++printed_;
      }
    }
  }
  // Measured again now that tiled_ is set, which adds the map's height and the overlap to the
  // notes.
  panel = MeasurePanel(paper.roll() ? 0 : paper.height - 2 * m);
  const double cover_h = paper.roll() ? panel.height + 2 * m : paper.height;
  Content cover;
  DrawPanel(panel, m, cover_h - m, &cover);
  document_.AddPage(cover.text(), paper.width, cover_h);
  // The cover is page 1, so tiles are numbered from 2. Blank tiles take no number, and the final
  // value is the page total.
  int page = 1;
  for (int r = 0; r < rows_; ++r) {
    for (int col = 0; col < columns_; ++col) {
      if (Blank(r, col)) continue;
      ++page;
      document_.AddPage(Tile(r, col, page, page_h), paper.width, page_h);
    }
  }
  layout->tiled = true;
  layout->rows = rows_;
  layout->columns = columns_;
  layout->pages = page;
  layout->left_out = left_out_;
  layout->page_width = paper.width;
  layout->page_height = page_h;
}

// Places the tile's lower left corner (x0, y0) on the sheet at the page's margin corner (m, m).
// The outer q and Q hold the clip to the printable area, so the names in the margin are written
// after it is lifted.
std::string PdfBuilder::Tile(int r, int col, int page, double page_h) {
  const double m = print_.margin;
  const double x0 = col * step_x_;
  const double y0 = TileBottom(r);
  // The sheet's point in the page.
  const auto on_page = [&](Point p) {
    return Point{m + p.x - x0, m + p.y - y0};
  };
  Content c;
  c.Op("q");
  c.Rect(m, m, print_w_, print_h_);
  // Makes the rectangle the clip and drops the path without painting it.
  c.Op("W n");
  // Keeps the shift to the form alone; the edges and marks below go through on_page and would
  // otherwise be moved twice.
  c.Op("q");
  c.N(1).N(0).N(0).N(1).N(m - x0).N(m - y0).Op("cm");
  c.Op("/Nest Do");
  c.Op("Q");
  c.Begin(furniture_);
  // Where the neighbours' printable areas end: lay their edges here. Only
  // what reaches into this tile is written.
  const double x1 = x0 + print_w_;
  const double y1 = y0 + print_h_;
  c.N(0.55).Op("G");
  c.Width(kFurnitureLine);
  c.Dash(3, 2);
  for (int k = 0; k + 1 < columns_; ++k) {
    // The left edge of column k + 1 and the right edge of column k: 490 and 500 for a step of 490
    // and a width of 500, with the overlap between them.
    for (const double xs : {(k + 1) * step_x_, k * step_x_ + print_w_}) {
      if (xs < x0 || xs > x1) continue;
      c.Move(on_page({xs, std::max(0.0, y0)}));
      c.Line(on_page({xs, std::min(height_, y1)}));
    }
  }
  for (int k = 0; k + 1 < rows_; ++k) {
    // The bottom of row k and the top of row k + 1, which lies one overlap above it.
    for (const double ys : {TileBottom(k), TileBottom(k) + print_.overlap}) {
      if (ys < y0 || ys > y1) continue;
      c.Move(on_page({std::max(0.0, x0), ys}));
      c.Line(on_page({std::min(width_, x1), ys}));
    }
  }
  c.Op("S");
  c.NoDash();
  c.Grey(0, false);
  for (const Point& mark : AlignmentMarks()) {
    // A mark centred just outside the tile can still reach into it with an arm; the clip cuts off
    // the rest.
    if (mark.x < x0 - kMarkArm || mark.x > x1 + kMarkArm ||
        mark.y < y0 - kMarkArm || mark.y > y1 + kMarkArm) {
      continue;
    }
    const Point p = on_page(mark);
    c.Circle(p, kMarkRadius);
    c.Move({p.x - kMarkArm, p.y});
    c.Line({p.x + kMarkArm, p.y});
    c.Move({p.x, p.y - kMarkArm});
    c.Line({p.x, p.y + kMarkArm});
  }
  c.Op("S");
  c.End();
  c.Op("Q");

  const double w = print_.paper.width;
  c.Begin(furniture_);
  c.Grey(0.55, false);
  c.Width(kFurnitureLine);
  c.Rect(m, m, print_w_, print_h_);
  c.Op("S");
  c.Grey(0, true);
  const std::string name = TileName(r, col);
  c.Text(name, 10, {m, page_h - m + 3}, true);
  c.Text("page " + std::to_string(page) + ", tile " + name + " (row " +
             TileName(r, -1) + ", column " + std::to_string(col + 1) +
             "): " + PictureTitle(doc_),
         7, {m + TextWidth(name, 10, true) + 6, page_h - m + 3});
  // An edge's seam, named by both its tiles, the same on either side:
  // "A1 | A2" between columns, "A1 / B1" between rows.
  const auto seam = [&](int r1, int c1, int r2, int c2) -> std::string {
    // Outside the grid there is no seam, and the empty string keeps the outer edges unnamed. This
    // also has to come before Blank, which would index out of range.
    if (r1 < 0 || c1 < 0 || r2 >= rows_ || c2 >= columns_) return "";
    // Of the seam's two tiles, the one that is not this page's: on A2, the seam "A1 | A2" gives
    // A1.
    const int nr = r1 == r ? r2 : r1;
    const int nc = c1 == col ? c2 : c1;
    return TileName(r1, c1) + (r1 == r2 ? " | " : " / ") + TileName(r2, c2) +
           (Blank(nr, nc) ? " (" + TileName(nr, nc) + " blank)" : "");
  };
  // Puts the upper or left tile first whichever side asks, so that both pages print the same name.
  const auto neighbour = [&](int nr, int nc) -> std::string {
    if (nr < r || (nr == r && nc < col)) return seam(nr, nc, r, col);
    return seam(r, col, nr, nc);
  };
  const double size = 8;
  if (const std::string t = neighbour(r - 1, col); !t.empty()) {
    c.Text(t, size, {w / 2 - TextWidth(t, size) / 2, page_h - m + 3});
  }
  if (const std::string t = neighbour(r + 1, col); !t.empty()) {
    c.Text(t, size, {w / 2 - TextWidth(t, size) / 2, m - size - 2});
  }
  if (const std::string t = neighbour(r, col - 1); !t.empty()) {
    // Vertical text reads upwards and its letters rise to the left of the baseline. Here they
    // point away from the printable area; on the right edge the baseline is moved out by the text
    // size to make room for them.
    c.Text(t, size, {m - 3, page_h / 2 - TextWidth(t, size) / 2}, false, true);
  }
  if (const std::string t = neighbour(r, col + 1); !t.empty()) {
    c.Text(t, size, {w - m + size + 3, page_h / 2 - TextWidth(t, size) / 2},
           false, true);
  }
  c.End();
  // text() returns a reference, so without the move the whole page would be copied.
  return std::move(c.text());
}

// Given on the sheet, not per tile, so the tiles that share an overlap draw a mark at the same
// spot and the marks coincide when the pages are laid together. Two marks to a side show a turned
// page as well as a shifted one.
std::vector<Point> PdfBuilder::AlignmentMarks() const {
  std::vector<Point> marks;
  for (int k = 0; k + 1 < columns_; ++k) {
    // With a step of 490 and an overlap of 10, the first seam's marks are at 490 + 5 = 495.
    const double x = (k + 1) * step_x_ + print_.overlap / 2;
    for (int r = 0; r < rows_; ++r) {
      for (const double f : {1.0 / 3, 2.0 / 3}) {
        marks.push_back({x, TileBottom(r) + f * print_h_});
      }
    }
  }
  for (int k = 0; k + 1 < rows_; ++k) {
    const double y = TileBottom(k) + print_.overlap / 2;
    for (int col = 0; col < columns_; ++col) {
      for (const double f : {1.0 / 3, 2.0 / 3}) {
        marks.push_back({col * step_x_ + f * print_w_, y});
      }
    }
  }
  return marks;
}

}  // namespace tolvan::render::pdf_builder
