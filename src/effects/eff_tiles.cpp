/*
 * Keeps the grid of edges and the tile of each cell, made on first request, and implements the
 * multi-tile that lets a transition draw over the whole grid at once. Triangles given to the
 * multi-tile go into a T2DSeparator. It clips each triangle against the x cuts into column slabs,
 * then against the y cuts into cells, and stores the convex pieces per cell in a TEffPolygonList.
 * When the batch ends, each cell holding pieces gets its own tile batch of fan triangles, and the
 * separator is emptied. SetGrid drops every tile and the multi-tile, so references from Tile or
 * MultiTile must not be kept across it.
 */
#include "effects/eff_tiles.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Both cells on either side of an edge round the same float, so neighbouring rectangles meet
// without gap or overlap.
int RoundEdge(float edge) { return static_cast<int>(std::nearbyint(edge)); }

// n edges make n - 1 cells, and zero or one edge make none; e.g. {0, 640, 1280} gives 2.
int EdgeCount(std::size_t edges) { return edges >= 2 ? static_cast<int>(edges) - 1 : 0; }

float Coordinate(const TEffVertex& v, bool alongX) { return alongX ? v.x : v.y; }

// The point where the edge p-q meets the line at the bound, put exactly on
// it; the other coordinate and the alpha follow the edge.
TEffVertex Crossing(const TEffVertex& p, const TEffVertex& q, bool alongX, float bound) {
  const float from = Coordinate(p, alongX), to = Coordinate(q, alongX);
  // Only called for an edge whose ends lie strictly on opposite sides, so to - from is never zero.
  // E.g. p.x 0, q.x 10, bound 4: t is 0.4, and y and alpha move 40% of the way from p toward q.
  const float t = (bound - from) / (to - from);
  TEffVertex v;
  v.alpha = p.alpha + (q.alpha - p.alpha) * t;
  if (alongX) {
    v.x = bound;
    v.y = p.y + (q.y - p.y) * t;
  } else {
    v.x = p.x + (q.x - p.x) * t;
    v.y = bound;
  }
  return v;
}

// Keeps the part of a convex polygon on one side of the line at the bound:
// above it with keepAbove, else below it. A vertex on the line is kept as
// it is, so no piece gets a vertex twice.
void ClipHalf(std::span<const TEffVertex> in, bool alongX, float bound, bool keepAbove, std::vector<TEffVertex>& out) {
  // Each edge p-q is walked once, the last vertex wrapping to the first; out is cleared first so a
  // scratch vector can be reused.
  out.clear();
  const auto side = [&](const TEffVertex& v) {
    const float d = keepAbove ? Coordinate(v, alongX) - bound : bound - Coordinate(v, alongX);
    // d is the signed distance into the kept side: 1 kept, -1 dropped, 0 on the line.
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
  };
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    const TEffVertex& p = in[i];
    const TEffVertex& q = in[(i + 1) % n];
    const int sp = side(p), sq = side(q);
    if (sp >= 0) out.push_back(p);
    // A crossing is added only when the ends lie strictly on opposite sides. E.g. keeping x >= 4
    // of the triangle (0,0), (10,0), (10,10) gives (4,0), (10,0), (10,10), (4,4).
    if (sp * sq < 0) out.push_back(Crossing(p, q, alongX, bound));
  }
}

// The index of the first cell, between cuts[i] and cuts[i + 1], that may
// hold part of something starting at low.
int FirstCellFrom(const std::vector<float>& cuts, float low) {
  // E.g. cuts {0, 100, 200}: a low of 150 or exactly 100 gives cell 1, and a low before the first
  // cut gives 0 through the clamp. A low at or past the last cut gives Columns(), so the callers'
  // loops do not run.
  const auto above = std::upper_bound(cuts.begin(), cuts.end(), low);
  return std::max(0, static_cast<int>(above - cuts.begin()) - 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// TEffController

TEffController::TEffController() = default;
TEffController::~TEffController() = default;

void TEffController::SetGrid(std::span<const float> columnEdges, std::span<const float> rowEdges) {
  ZEL_ASSERT(std::is_sorted(columnEdges.begin(), columnEdges.end()) && std::is_sorted(rowEdges.begin(), rowEdges.end()),
             "Grid edges must ascend");
  // Tiles carry rectangles and the multi-tile's separator carries cuts of the old grid, so all are
  // dropped before the new edges are taken.
  FreeTiles();
  fColumnEdges.assign(columnEdges.begin(), columnEdges.end());
  fRowEdges.assign(rowEdges.begin(), rowEdges.end());
  fColumns = EdgeCount(fColumnEdges.size());
  fRows = EdgeCount(fRowEdges.size());
  // With one axis empty both counts become 0, so no slots are made and CellRect rejects every
  // index.
  if (IsGridEmpty()) fColumns = fRows = 0;
  fTiles.resize(static_cast<std::size_t>(fColumns) * static_cast<std::size_t>(fRows));
}

void TEffController::FreeTiles() {
  // The multi-tile hands pieces to the tiles, so it goes first.
  fMultiTile.reset();
  fTiles.clear();
}

TRect TEffController::CellRect(int column, int row) const {
  ZEL_ASSERT(column >= 0 && column < fColumns && row >= 0 && row < fRows, "Tile index out of the grid");
  // Cell (c, r) spans edges c and c + 1 of each axis, so each edge array is one longer than its
  // count.
  return {RoundEdge(fColumnEdges[column]), RoundEdge(fRowEdges[row]), RoundEdge(fColumnEdges[column + 1]),
          RoundEdge(fRowEdges[row + 1])};
}

TRect TEffController::GetBounds() const {
  if (IsGridEmpty()) return {};
  // fColumnEdges[fColumns] is the last edge, because SetGrid keeps every edge it was given.
  return {RoundEdge(fColumnEdges.front()), RoundEdge(fRowEdges.front()), RoundEdge(fColumnEdges[fColumns]),
          RoundEdge(fRowEdges[fRows])};
}

TEffTile& TEffController::Tile(int column, int row) {
  // Computed first so that the index is checked before the slot is looked up.
  const TRect rect = CellRect(column, row);
  // Row-major: with 3 columns, cell (2, 1) is slot 5.
  std::unique_ptr<TEffTile>& slot = fTiles[static_cast<std::size_t>(row) * fColumns + column];
  if (!slot) {
    // The tile is made once and kept until the next SetGrid.
    slot = CreateTile(rect, column, row);
    ZEL_ASSERT(slot != nullptr, "CreateTile made no tile");
  }
  return *slot;
}

TMultiTile& TEffController::MultiTile() {
  // The multi-tile copies the edges when it is made, which is why SetGrid must drop it.
  if (!fMultiTile) fMultiTile = std::make_unique<TMultiTile>(*this);
  return *fMultiTile;
}

// ---------------------------------------------------------------------------
// TEffPolygonList

void TEffPolygonList::Clear() noexcept {
  fVertices.clear();
  fStarts.clear();
}

void TEffPolygonList::Add(std::span<const TEffVertex> polygon) {
  // After a Clear the reserve is a no-op once capacity has grown, so later batches reuse the
  // storage.
  if (fStarts.empty()) {
    // Most cells hold a few small pieces.
    fVertices.reserve(32);
    fStarts.reserve(8);
  }
  // A polygon is recorded by the index of its first vertex; it ends at the next start or at the
  // end of the list.
  fStarts.push_back(static_cast<uint32_t>(fVertices.size()));
  fVertices.insert(fVertices.end(), polygon.begin(), polygon.end());
}

std::span<const TEffVertex> TEffPolygonList::Polygon(std::size_t index) const {
  ZEL_ASSERT(index < fStarts.size(), "Polygon index out of range");
  const std::size_t begin = fStarts[index];
  // E.g. starts {0, 3, 7} with 12 vertices: polygon 1 is vertices 3..6, and polygon 2 is vertices
  // 7..11.
  const std::size_t end = index + 1 < fStarts.size() ? fStarts[index + 1] : fVertices.size();
  return std::span<const TEffVertex>(fVertices).subspan(begin, end - begin);
}

// ---------------------------------------------------------------------------
// T2DSeparator

T2DSeparator::T2DSeparator(std::span<const float> xCuts, std::span<const float> yCuts)
    : fXCuts(xCuts.begin(), xCuts.end()), fYCuts(yCuts.begin(), yCuts.end()) {
  // n cuts on an axis make n - 1 cells, so one cut per axis leaves no cells. Sorting lets
  // FirstCellFrom use upper_bound on the cuts.
  ZEL_ASSERT(!fXCuts.empty() && !fYCuts.empty(), "Separator without cuts");
  std::sort(fXCuts.begin(), fXCuts.end());
  std::sort(fYCuts.begin(), fYCuts.end());
  fCells.resize(static_cast<std::size_t>(Columns()) * static_cast<std::size_t>(Rows()));
}

void T2DSeparator::Clear() noexcept {
  // The lists keep their storage, so the next batch reuses it.
  for (TEffPolygonList& cell : fCells) cell.Clear();
}

const TEffPolygonList& T2DSeparator::Cell(int column, int row) const {
  ZEL_ASSERT(column >= 0 && column < Columns() && row >= 0 && row < Rows(), "Cell index out of the separator");
  // Same row-major order as the controller's slots, so (column, row) names the same cell in both.
  return fCells[static_cast<std::size_t>(row) * Columns() + column];
}

void T2DSeparator::ClipToSlab(std::span<const TEffVertex> polygon, TAxis axis, float lo, float hi,
                              std::vector<TEffVertex>& out) {
  const bool alongX = axis == TAxis::X;
  // The second half-plane is clipped from fHalfClipped, so out is never built from itself.
  ClipHalf(polygon, alongX, lo, true, fHalfClipped);
  // Fewer than three vertices enclose no area; out is emptied so that callers see an empty piece.
  if (fHalfClipped.size() < 3) {
    out.clear();
    return;
  }
  ClipHalf(fHalfClipped, alongX, hi, false, out);
}

void T2DSeparator::AddPolygon(std::span<const TEffVertex> polygon) {
  if (polygon.size() < 3) return;
  // Only the x extent is needed to pick the columns; y is handled per column piece.
  const auto [minX, maxX] = std::minmax_element(polygon.begin(), polygon.end(),
                                                [](const TEffVertex& a, const TEffVertex& b) { return a.x < b.x; });
  // Only columns that overlap the polygon's inside: one that merely
  // touches it along a cut would get a piece without area.
  for (int column = FirstCellFrom(fXCuts, minX->x); column < Columns() && fXCuts[column] < maxX->x; ++column) {
    // Skips a column that ends at or before the polygon's left side.
    if (fXCuts[column + 1] <= minX->x) continue;
    ClipToSlab(polygon, TAxis::X, fXCuts[column], fXCuts[column + 1], fColumnPiece);
    // A piece of fewer than three vertices lies only on a cut and is dropped.
    if (fColumnPiece.size() >= 3) AddColumnPiece(fColumnPiece, column);
  }
}

void T2DSeparator::AddColumnPiece(std::span<const TEffVertex> piece, int column) {
  // The column piece's own y extent, which can be narrower than the whole polygon's.
  const auto [minY, maxY] = std::minmax_element(piece.begin(), piece.end(),
                                                [](const TEffVertex& a, const TEffVertex& b) { return a.y < b.y; });
  for (int row = FirstCellFrom(fYCuts, minY->y); row < Rows() && fYCuts[row] < maxY->y; ++row) {
    if (fYCuts[row + 1] <= minY->y) continue;
    ClipToSlab(piece, TAxis::Y, fYCuts[row], fYCuts[row + 1], fCellPiece);
    // fCellPiece is copied into the cell's list, so the scratch vector is free for the next row.
    if (fCellPiece.size() >= 3) fCells[static_cast<std::size_t>(row) * Columns() + column].Add(fCellPiece);
  }
}

// ---------------------------------------------------------------------------
// TMultiTile

namespace {

TRect GridRect(const TEffController& controller) {
  // Checked first because front() and back() need edges on both axes.
  if (controller.IsGridEmpty()) return {};
  const auto xs = controller.ColumnEdges();
  const auto ys = controller.RowEdges();
  return {RoundEdge(xs.front()), RoundEdge(ys.front()), RoundEdge(xs.back()), RoundEdge(ys.back())};
}

}  // namespace

// The multi-tile is no cell of its own: its index is (-1, -1).
TMultiTile::TMultiTile(TEffController& controller)
    : TEffTile(controller, GridRect(controller), -1, -1), fSeparator(controller.ColumnEdges(), controller.RowEdges()) {}

// Both flags go unused; EndTriangles always begins each cell's batch as textured, without full
// modulation.
void TMultiTile::BeginTriangles(bool /*textured*/, bool /*fullModulation*/) { fSeparator.Clear(); }

// A triangle is a three-vertex convex polygon, so it goes straight to the separator.
void TMultiTile::AddTriangle(const TEffTriangle& vertices) { fSeparator.AddPolygon(vertices); }

void TMultiTile::AddColouredTriangle(const std::array<TEffPoint, 3>&, const TEffColours&) {
  // Only the assertion runs; nothing is collected for this form or the three below.
  ZEL_ASSERT(false, "Not Supported Yet");
}

void TMultiTile::AddMappedTriangle(const std::array<TEffSourcePoint, 3>&, const std::array<TEffPoint, 3>&) {
  ZEL_ASSERT(false, "Not Supported Yet");
}

void TMultiTile::AddColouredTriangle3D(const std::array<TEffPoint3D, 3>&, const TEffColours&) {
  ZEL_ASSERT(false, "Not Supported Yet");
}

void TMultiTile::AddMappedTriangle3D(const std::array<TEffSourcePoint, 3>&, const std::array<TEffPoint3D, 3>&) {
  ZEL_ASSERT(false, "Not Supported Yet");
}

void TMultiTile::EndTriangles() {
  TEffController& controller = Controller();
  // The separator's cells are the controller's: both come from its edges.
  for (int row = 0; row < fSeparator.Rows(); ++row) {
    for (int column = 0; column < fSeparator.Columns(); ++column) {
      const TEffPolygonList& pieces = fSeparator.Cell(column, row);
      // Cells without pieces are skipped, so their tiles are neither made nor given an empty
      // batch.
      if (pieces.IsEmpty()) continue;
      TEffTile& tile = controller.Tile(column, row);
      tile.BeginTriangles(true, false);
      for (std::size_t i = 0; i < pieces.Count(); ++i) {
        const auto piece = pieces.Polygon(i);
        // Pieces are convex, so a fan from vertex 0 covers each one exactly: n vertices give n - 2
        // triangles, e.g. a pentagon gives (0,1,2), (0,2,3), (0,3,4).
        for (std::size_t k = 1; k + 1 < piece.size(); ++k) tile.AddTriangle({piece[0], piece[k], piece[k + 1]});
      }
      tile.EndTriangles();
    }
  }
  // Emptied after drawing so that the next batch does not draw these pieces again.
  fSeparator.Clear();
}

}  // namespace zel
