// The soft-edge grid as numbers: where the outer ring lies, when it is
// left out, its colours and texture coordinates, and its triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "render/screen.h"
#include "render/soft_edges.h"

namespace zel {
namespace {

// The perspective of a 320 x 240 screen.
TScreenPerspective Screen320() {
  TScreenPerspective p;
  p.CenterX = 160;
  p.CenterY = 120;
  p.EyeDistance = 240;
  return p;
}

// A flat quad from (left, top) to (right, bottom) at depth z, textured 1:1.
TSoftEdgeQuad FlatQuad(float left, float top, float right, float bottom, float z = 0) {
  TSoftEdgeQuad quad;
  quad.Corners[0] = {left, top, z};
  quad.Corners[1] = {right, top, z};
  quad.Corners[2] = {right, bottom, z};
  quad.Corners[3] = {left, bottom, z};
  quad.TexSets = 1;
  quad.Tex[0][0] = {0, 0};
  quad.Tex[0][1] = {right - left, 0};
  quad.Tex[0][2] = {right - left, bottom - top};
  quad.Tex[0][3] = {0, bottom - top};
  quad.TexClamp[0] = {-100, -100, 100, 100};
  for (TColor& c : quad.Colors) c = 0xFF336699;
  return quad;
}

TScreenPoint At(const TSoftEdgeGrid& grid, int row, int column) { return grid.Points[SoftGridIndex(row, column)]; }

#define EXPECT_POINT(point, ex, ey)     \
  do {                                  \
    EXPECT_NEAR((point).X, (ex), 1e-3); \
    EXPECT_NEAR((point).Y, (ey), 1e-3); \
  } while (0)

TEST(SoftEdgeGrid, RingLiesOnePixelOutWithMitredCorners) {
  const TSoftEdgeGrid grid = BuildSoftEdgeGrid(Screen320(), FlatQuad(100, 100, 110, 120));
  ASSERT_TRUE(grid.Ring);
  EXPECT_POINT(At(grid, 1, 1), 100, 100);
  EXPECT_POINT(At(grid, 0, 1), 100, 99);  // above the top-left corner
  EXPECT_POINT(At(grid, 1, 0), 99, 100);  // left of it
  EXPECT_POINT(At(grid, 0, 0), 99, 99);   // one pixel from both edges
  EXPECT_POINT(At(grid, 3, 3), 111, 121);
  EXPECT_POINT(At(grid, 2, 3), 111, 120);
  EXPECT_POINT(At(grid, 3, 1), 100, 121);
  for (int i = 0; i < 16; ++i) {
    const int row = i / 4, column = i % 4;
    const bool inner = row >= 1 && row <= 2 && column >= 1 && column <= 2;
    EXPECT_EQ(grid.Colors[i], inner ? 0xFF336699u : 0x00336699u) << i;
  }
}

TEST(SoftEdgeGrid, UnflaggedEdgesKeepTheirOuterVerticesOnTheCorners) {
  TSoftEdgeQuad quad = FlatQuad(100, 100, 110, 120);
  quad.Edges[0] = false;  // left
  const TSoftEdgeGrid grid = BuildSoftEdgeGrid(Screen320(), quad);
  ASSERT_TRUE(grid.Ring);
  EXPECT_POINT(At(grid, 1, 0), 100, 100);
  EXPECT_POINT(At(grid, 2, 0), 100, 120);
  EXPECT_EQ(grid.Colors[SoftGridIndex(1, 0)], 0xFF336699u);
  // The top ring still reaches the corner's column, not past it.
  EXPECT_POINT(At(grid, 0, 0), 100, 99);
  EXPECT_POINT(At(grid, 0, 1), 100, 99);
  EXPECT_POINT(At(grid, 1, 3), 111, 100);
}

TEST(SoftEdgeGrid, NoRingForDegenerateStraightOrHiddenQuads) {
  TSoftEdgeQuad collapsed = FlatQuad(100, 100, 110, 120);
  collapsed.Corners[1] = {100.05, 100.05, 0};  // on top of the first corner
  TSoftEdgeQuad straight = FlatQuad(100, 100, 110, 120);
  straight.Corners[2] = {120, 100.5, 0};  // the top-right corner is nearly a straight line
  TSoftEdgeQuad behind = FlatQuad(100, 100, 110, 120, -300);
  for (const TSoftEdgeQuad* quad : {&collapsed, &straight, &behind}) {
    const TSoftEdgeGrid grid = BuildSoftEdgeGrid(Screen320(), *quad);
    EXPECT_FALSE(grid.Ring);
    for (int i = 0; i < 16; ++i) {
      const int row = std::clamp(i / 4, 1, 2), column = std::clamp(i % 4, 1, 2);
      const TScreenPoint corner = At(grid, row, column);
      EXPECT_EQ(grid.Points[i].X, corner.X) << i;
      EXPECT_EQ(grid.Points[i].Y, corner.Y) << i;
      EXPECT_EQ(AlphaOf(grid.Colors[i]), 255u) << i;
    }
  }
}

TEST(SoftEdgeGrid, OnePixelIsADevicePixelUnderACanvasScale) {
  TScreenPerspective perspective = Screen320();
  perspective.PixelX = 2;
  perspective.PixelY = 0.5f;
  const TSoftEdgeGrid grid = BuildSoftEdgeGrid(perspective, FlatQuad(100, 100, 110, 120));
  ASSERT_TRUE(grid.Ring);
  EXPECT_POINT(At(grid, 1, 0), 98, 100);
  EXPECT_POINT(At(grid, 0, 1), 100, 99.5);
}

TEST(SoftEdgeGrid, DeepQuadsGetTheRingOnePixelOutWhereTheyAreSeen) {
  const TScreenPerspective perspective = Screen320();
  const TSoftEdgeQuad quad = FlatQuad(40, 30, 90, 70, 480);
  const TSoftEdgeGrid grid = BuildSoftEdgeGrid(perspective, quad);
  ASSERT_TRUE(grid.Ring);
  float cx, cy, ox, oy;
  const TScreenPoint corner = At(grid, 1, 1), left = At(grid, 1, 0);
  EXPECT_EQ(left.Z, 480.0f);
  ASSERT_TRUE(perspective.Project(corner.X, corner.Y, corner.Z, cx, cy));
  ASSERT_TRUE(perspective.Project(left.X, left.Y, left.Z, ox, oy));
  EXPECT_NEAR(cx - ox, 1.0, 1e-3);
  EXPECT_NEAR(cy - oy, 0.0, 1e-3);
}

TEST(SoftEdgeGrid, MirroredQuadsStillFadeOutwards) {
  // Corners given right to left: the quad faces away.
  TSoftEdgeQuad quad = FlatQuad(100, 100, 110, 120);
  std::swap(quad.Corners[0], quad.Corners[1]);
  std::swap(quad.Corners[2], quad.Corners[3]);
  const TSoftEdgeGrid grid = BuildSoftEdgeGrid(Screen320(), quad);
  ASSERT_TRUE(grid.Ring);
  EXPECT_POINT(At(grid, 0, 0), 111, 99);
  EXPECT_POINT(At(grid, 3, 3), 99, 121);
}

TEST(SoftEdgeGrid, RingCoordinatesContinueTheQuadAndAreClamped) {
  TSoftEdgeQuad quad = FlatQuad(100, 100, 110, 120);
  TSoftEdgeGrid grid = BuildSoftEdgeGrid(Screen320(), quad);
  const TFloatPoint above = grid.Tex[0][SoftGridIndex(0, 1)];
  EXPECT_NEAR(above.x, 0, 1e-4);
  EXPECT_NEAR(above.y, -1, 1e-4);
  const TFloatPoint beyond = grid.Tex[0][SoftGridIndex(3, 3)];
  EXPECT_NEAR(beyond.x, 11, 1e-4);
  EXPECT_NEAR(beyond.y, 21, 1e-4);
  quad.TexClamp[0] = {0, 0, 10, 20};
  grid = BuildSoftEdgeGrid(Screen320(), quad);
  EXPECT_NEAR(grid.Tex[0][SoftGridIndex(0, 1)].y, 0, 1e-4);
  EXPECT_NEAR(grid.Tex[0][SoftGridIndex(3, 3)].x, 10, 1e-4);
  EXPECT_NEAR(grid.Tex[0][SoftGridIndex(2, 2)].x, 10, 1e-4);
}

TEST(SoftEdgeGrid, EighteenTrianglesReachTheBatcher) {
  T3DScreen screen;
  TVertexBuffer& batcher = screen.Batcher();
  batcher.Begin({}, 0);
  TSoftEdgeQuad quad = FlatQuad(100, 100, 110, 120);
  quad.TexSets = 0;
  DrawSoftEdgeQuad(batcher, Screen320(), quad);
  EXPECT_EQ(batcher.AddedTriangles(), 18);
  // The quad's two went out on their own; the ring's are pending.
  EXPECT_EQ(batcher.TriangleCount(), 16);
  batcher.Flush();
}

// Twice the signed area of a grid triangle, in pixel space.
double TwiceArea(const TSoftEdgeGrid& grid, const int (&t)[3]) {
  const TScreenPoint& a = grid.Points[t[0]];
  const TScreenPoint& b = grid.Points[t[1]];
  const TScreenPoint& c = grid.Points[t[2]];
  return (static_cast<double>(b.X) - a.X) * (static_cast<double>(c.Y) - a.Y) -
         (static_cast<double>(b.Y) - a.Y) * (static_cast<double>(c.X) - a.X);
}

// The grid's triangles that have an area, counted as the drawing walks them.
int TrianglesWithArea(const TSoftEdgeGrid& grid) {
  int count = 0;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const int a = SoftGridIndex(row, column), b = SoftGridIndex(row, column + 1);
      const int c = SoftGridIndex(row + 1, column + 1), d = SoftGridIndex(row + 1, column);
      const int triangles[2][3] = {{a, b, c}, {a, c, d}};
      for (const auto& t : triangles) count += std::abs(TwiceArea(grid, t)) > 1e-9;
    }
  }
  return count;
}

int TrianglesDrawn(const TSoftEdgeQuad& quad, const TScreenPerspective& perspective) {
  T3DScreen screen;
  TVertexBuffer& batcher = screen.Batcher();
  batcher.Begin({}, 0);
  TSoftEdgeQuad plain = quad;
  plain.TexSets = 0;
  DrawSoftEdgeQuad(batcher, perspective, plain);
  const int count = batcher.AddedTriangles();
  batcher.Flush();
  return count;
}

TEST(SoftEdgeGrid, OnlyTrianglesWithAnAreaReachTheBatcher) {
  struct TCase {
    bool Edges[4];  // left, top, right, bottom
    int Expected;   // the quad's 2, 2 per fading side, 2 per corner where two fade
  };
  const TCase cases[] = {
      {{false, false, false, false}, 2},  // a tile inside a picture
      {{true, false, false, false}, 4},   // a tile on the picture's left edge
      {{true, true, false, false}, 8},    // the top-left tile
      {{true, false, true, false}, 6},    // a one-tile-wide column
      {{true, true, true, true}, 18},     // a picture of one tile
  };
  for (const TCase& c : cases) {
    TSoftEdgeQuad quad = FlatQuad(100, 100, 110, 120);
    std::copy(c.Edges, c.Edges + 4, quad.Edges);
    const TSoftEdgeGrid grid = BuildSoftEdgeGrid(Screen320(), quad);
    EXPECT_EQ(TrianglesDrawn(quad, Screen320()), c.Expected) << c.Edges[0] << c.Edges[1] << c.Edges[2] << c.Edges[3];
    EXPECT_EQ(TrianglesWithArea(grid), c.Expected);
  }
}

TEST(SoftEdgeGrid, TiltedAndMirroredQuadsKeepEveryTriangleWithAnArea) {
  // Leaning back in depth, turned, mirrored: no triangle with an area is
  // left out, and none without one is sent.
  TSoftEdgeQuad tilted = FlatQuad(100, 100, 180, 160);
  tilted.Corners[2].z = 120;
  tilted.Corners[3].z = 120;
  tilted.Edges[1] = false;
  TSoftEdgeQuad turned = FlatQuad(0, 0, 0, 0);
  const T3DVector corners[4] = {{150, 80, 0}, {200, 110, 0}, {170, 160, 0}, {120, 130, 0}};
  std::copy(corners, corners + 4, turned.Corners);
  turned.Edges[2] = false;
  TSoftEdgeQuad mirrored = FlatQuad(100, 100, 110, 120);
  std::swap(mirrored.Corners[0], mirrored.Corners[1]);
  std::swap(mirrored.Corners[2], mirrored.Corners[3]);
  mirrored.Edges[3] = false;
  for (const TSoftEdgeQuad* quad : {&tilted, &turned, &mirrored}) {
    const TSoftEdgeGrid grid = BuildSoftEdgeGrid(Screen320(), *quad);
    ASSERT_TRUE(grid.Ring);
    const int withArea = TrianglesWithArea(grid);
    EXPECT_GT(withArea, 2);
    EXPECT_LT(withArea, 18);
    EXPECT_EQ(TrianglesDrawn(*quad, Screen320()), withArea);
  }
}

TEST(SoftEdgeGrid, WithoutARingOnlyTheQuadIsDrawn) {
  // A quad seen edge-on has no ring: every outer vertex is on its corner.
  TSoftEdgeQuad quad = FlatQuad(100, 100, 100.01f, 120);
  EXPECT_FALSE(BuildSoftEdgeGrid(Screen320(), quad).Ring);
  EXPECT_EQ(TrianglesDrawn(quad, Screen320()), 2);
}

}  // namespace
}  // namespace zel
