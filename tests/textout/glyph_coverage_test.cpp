// Glyph coverage kept between pictures: a glyph replayed from the cache must
// be exactly the glyph scan-converted where it lands.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "textout/glyph_coverage_cache.h"
#include "textout/raster_helper.h"

namespace zel {
namespace {

// Outlines on the 1/16-pixel grid with small coordinates: every sum the
// transforms make is exact in float, so the glyph frame and a direct fill
// see the same sub-pixel points.
TPath Arrow() {
  TPath path;
  path.MoveTo(0.0625f, -7.5f);
  path.LineTo(5.25f, -3.1875f);
  path.LineTo(2.5f, -3.125f);
  path.LineTo(4.875f, 0.8125f);
  path.LineTo(0.3125f, -2.0f);
  path.EndFigure();
  // A counter inside, drawn the other way round.
  path.MoveTo(1.0f, -5.0f);
  path.LineTo(1.5f, -3.5f);
  path.LineTo(2.0f, -5.25f);
  return path;
}

TPath Wedge() {
  TPath path;
  path.MoveTo(-1.5f, -6.0f);
  path.LineTo(6.4375f, -5.5f);
  path.LineTo(0.0f, 1.25f);
  return path;
}

std::vector<uint32_t> Pixels(const TDirectBitmap& bitmap) {
  std::vector<uint32_t> out;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(bitmap.ScanLine(y));
    out.insert(out.end(), row, row + bitmap.Width());
  }
  return out;
}

struct TPlacement {
  const TPath* path;
  float scale;
  double x, y;
};

// Every placement through the cache, and through FillPath with the same
// scale and translation, in one bitmap each.
void ExpectCachedEqualsDirect(const std::vector<TPlacement>& placements, const TRect& clip,
                              TGlyphCoverageCache& cache) {
  TRasterHelper cached, direct;
  cached.ClipRect = direct.ClipRect = clip;
  cached.BeginPaint(23, 17);
  direct.BeginPaint(23, 17);
  for (const TPlacement& p : placements) {
    cached.FillGlyph(*p.path, p.scale, p.x, p.y, cache);
    direct.SetTransform(TMatrix3::Scaling(p.scale, p.scale)
                            .Then(TMatrix3::Translation(static_cast<float>(p.x), static_cast<float>(p.y))));
    direct.FillPath(*p.path, false);
  }
  const auto a = cached.EndPaint(), b = direct.EndPaint();
  const std::vector<uint32_t> pa = Pixels(*a), pb = Pixels(*b);
  int differing = 0;
  for (size_t i = 0; i < pa.size(); ++i) differing += pa[i] != pb[i];
  EXPECT_EQ(differing, 0);
}

TEST(GlyphCoverage, ReplaysEqualFreshFillsAtEveryPhaseAndBorder) {
  TGlyphCoverageCache cache;
  const TPath arrow = Arrow(), wedge = Wedge();
  // Whole and sixteenth origins, glyphs crossing every border of the
  // bitmap, and the same glyph and phase again elsewhere (from the cache).
  const std::vector<TPlacement> placements = {
      {&arrow, 1, 3, 9},           {&arrow, 1, 12, 9},          {&arrow, 1, 6.3125, 16.5},
      {&arrow, 1, -2.6875, 7.5},   {&arrow, 1, 20.3125, 3.5},   {&wedge, 0.5f, 8.25, 4.0},
      {&wedge, 0.5f, 17.25, 20},   {&wedge, 2, 1.0625, 2.4375}, {&wedge, 2, 14.0625, 9.4375},
      {&arrow, 0.5f, 9.75, 12.125}};
  ExpectCachedEqualsDirect(placements, {0, 0, INT_MAX, INT_MAX}, cache);
  // One entry per outline, scale and phase: (arrow, 1) at phases (0, 0)
  // and (5, 8) (-2.6875 is -3 + 5/16), (wedge, 0.5) at (4, 0), (wedge, 2)
  // at (1, 7) and (arrow, 0.5) at (12, 2); the other six are replays.
  EXPECT_EQ(cache.Count(), 5u);
  // Replayed into a clip rectangle: nothing outside it, the same inside.
  ExpectCachedEqualsDirect(placements, {4, 3, 15, 12}, cache);
  EXPECT_EQ(cache.Count(), 5u);
}

TEST(GlyphCoverage, OutlinesThatDifferAreKeptApart) {
  TGlyphCoverageCache cache;
  TPath moved = Arrow();
  moved.Points[2].X += 0.0625f;  // one point a sixteenth further
  const TPath arrow = Arrow();
  ExpectCachedEqualsDirect({{&arrow, 1, 4, 8}, {&moved, 1, 12, 8}, {&arrow, 1, 4, 16}, {&moved, 1, 12, 16}},
                           {0, 0, INT_MAX, INT_MAX}, cache);
  EXPECT_EQ(cache.Count(), 2u);
}

TEST(GlyphCoverage, HugeOrBrokenGlyphsAreFilledWithoutBeingKept) {
  TGlyphCoverageCache cache;
  const TPath wedge = Wedge();
  // 300 times larger: far beyond the largest glyph kept.
  ExpectCachedEqualsDirect({{&wedge, 300, 1, 2}}, {0, 0, INT_MAX, INT_MAX}, cache);
  // A point beyond the coordinate limit, and one that is not a number.
  TPath far = Wedge(), broken = Wedge();
  far.Points[1].X = 1e30f;
  broken.Points[2].Y = NAN;
  ExpectCachedEqualsDirect({{&far, 1, 2, 9}, {&broken, 1, 12, 9}}, {0, 0, INT_MAX, INT_MAX}, cache);
  EXPECT_EQ(cache.Count(), 0u);
  // Nothing to fill: no entry, no fault.
  const TPath empty;
  ExpectCachedEqualsDirect({{&empty, 1, 2, 3}}, {0, 0, INT_MAX, INT_MAX}, cache);
}

}  // namespace
}  // namespace zel
