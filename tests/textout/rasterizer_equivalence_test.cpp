// The scan converter against the contract written out plainly: for every
// sample (a sub-row centre at a whole sub-column) the winding of the edges
// crossing its sub-row at or left of it, counted per pixel. Many random
// outlines: long lines and flattened curves, self-intersecting figures,
// both fill rules, points on exact pixel and sub-pixel boundaries, slopes
// that round to ties, tiny and huge shapes, shapes partly or wholly outside
// the area, areas wide and narrow. Every pixel must match.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "textout/outline.h"
#include "textout/rasterizer.h"
#include "textout/smoother.h"

namespace zel {
namespace {

// A point in 1/16 pixel units.
struct TSubPoint {
  int64_t X, Y;
};
using TFigure = std::vector<TSubPoint>;

// The coverage (0 ... 256) of every pixel of a w x h area, sample by sample.
// An edge from (x0, y0) to (x1, y1) with y0 != y1, read from its upper end
// (ux, uy) to its lower end (lx, ly), crosses sub-rows uy ... uy + height - 1
// (height = ly - uy, at most INT32_MAX as the outline keeps it) and sub-row
// j at nint((j - uy + 0.5) * slope) + ux, slope = (lx - ux) / (ly - uy) in
// doubles, nearest even on a tie, limited to 0 ... w * 16. It winds +1 when
// drawn downwards, -1 upwards. A sample at sub-column c of sub-row j is
// inside when the crossings of sub-row j at or left of c wind to a non-zero
// (even-odd: odd) total.
std::vector<int> ReferenceCoverage(const std::vector<TFigure>& figures, int w, int h, bool evenOdd) {
  struct TEdge {
    int64_t X0, Top, Height;
    double Slope;
    int Direction;
  };
  std::vector<TEdge> edges;
  for (const TFigure& figure : figures) {
    for (size_t i = 0; i < figure.size(); ++i) {
      const TSubPoint a = figure[i], b = figure[(i + 1) % figure.size()];
      if (a.Y == b.Y) continue;
      const bool down = b.Y > a.Y;
      const TSubPoint upper = down ? a : b, lower = down ? b : a;
      edges.push_back({upper.X, upper.Y, std::min<int64_t>(lower.Y - upper.Y, INT32_MAX),
                       static_cast<double>(lower.X - upper.X) / static_cast<double>(lower.Y - upper.Y), down ? 1 : -1});
    }
  }
  const int64_t columns = int64_t{w} * 16;
  std::vector<int> coverage(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  std::vector<int> winds(static_cast<size_t>(columns) + 1);
  for (int64_t j = 0; j < int64_t{h} * 16; ++j) {
    std::fill(winds.begin(), winds.end(), 0);
    for (const TEdge& e : edges) {
      if (j < e.Top || j >= e.Top + e.Height) continue;
      const double x = std::nearbyint((static_cast<double>(j - e.Top) + 0.5) * e.Slope) + static_cast<double>(e.X0);
      winds[static_cast<size_t>(std::clamp(x, 0.0, static_cast<double>(columns)))] += e.Direction;
    }
    int winding = 0;
    for (int64_t c = 0; c < columns; ++c) {
      winding += winds[static_cast<size_t>(c)];
      if (evenOdd ? (winding & 1) != 0 : winding != 0) ++coverage[static_cast<size_t>((j / 16) * w + c / 16)];
    }
  }
  return coverage;
}

// Collects the converter's rows into a whole area.
class TGrid : public TRasterizer::TRowSink {
 public:
  TGrid(int w, int h) : W(w), H(h), Coverage(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {}
  void CoverageRow(int row, const uint16_t* coverage, int lo, int hi) override {
    ASSERT_TRUE(row >= 0 && row < H && lo >= 0 && hi < W && lo <= hi) << row << " " << lo << " " << hi;
    ASSERT_TRUE(std::find(Seen.begin(), Seen.end(), row) == Seen.end()) << "row " << row << " twice";
    Seen.push_back(row);
    for (int x = lo; x <= hi; ++x) Coverage[static_cast<size_t>(row) * static_cast<size_t>(W) + x] = coverage[x];
  }
  int W, H;
  std::vector<int> Coverage;
  std::vector<int> Seen;
};

// The figures through TOutline (whose points in sixteenths are exact in
// doubles) and the converter.
std::vector<int> ConverterCoverage(const std::vector<TFigure>& figures, int w, int h, bool evenOdd,
                                   TRasterizer& rasterizer) {
  TOutline outline;
  outline.SetEvenOdd(evenOdd);
  for (const TFigure& figure : figures) {
    for (size_t i = 0; i < figure.size(); ++i) {
      const double x = static_cast<double>(figure[i].X) / 16, y = static_cast<double>(figure[i].Y) / 16;
      if (i == 0)
        outline.MoveTo(x, y);
      else
        outline.LineTo(x, y);
    }
  }
  TGrid grid(w, h);
  rasterizer.Rasterize(outline, w, h, grid);
  return grid.Coverage;
}

class TRandomOutlines {
 public:
  explicit TRandomOutlines(uint32_t seed) : fRandom(seed) {}

  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(fRandom); }
  int64_t Int64(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(fRandom); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(fRandom); }

  // A coordinate in sixteenths around an area of `pixels`, of one of
  // several kinds: anywhere, on a pixel boundary, on a half or quarter
  // pixel, a little outside, far outside, at the limits. The limits are
  // those of the points TRasterHelper hands on (2^26 pixels either way, just
  // inside): an edge taller than INT32_MAX sub-rows is cut short by the
  // outline, which leaves its figure open, a case the converter does not
  // count as the reference does (it counts samples between crossings only)
  // and that no painted path reaches.
  int64_t Coordinate(int pixels) {
    constexpr int64_t kLimit = (int64_t{1} << 30) - 1;
    const int64_t span = int64_t{pixels} * 16;
    switch (Int(0, 9)) {
      case 0: return Int64(0, pixels) * 16;
      case 1: return Int64(0, pixels * 2) * 8;
      case 2: return Int64(0, pixels * 4) * 4;
      case 3: return Int64(-span / 2 - 16, span + span / 2 + 16);
      case 4: return Int(0, 1) ? Int64(-kLimit, -span) : Int64(span, kLimit);
      case 5: return Int(0, 1) ? -kLimit : kLimit;
      default: return Int64(0, span);
    }
  }

  // A closed figure of a few corners, any of them anywhere: often crossing
  // itself.
  TFigure Polygon(int w, int h) {
    TFigure figure;
    const int corners = Int(3, 9);
    for (int i = 0; i < corners; ++i) figure.push_back({Coordinate(w), Coordinate(h)});
    return figure;
  }

  // A star (every other corner skipped), which winds twice in its middle.
  TFigure Star(int w, int h) {
    TFigure figure;
    const int corners = 2 * Int(2, 4) + 1;
    const double cx = Real(0, w * 16.0), cy = Real(0, h * 16.0), r = Real(4, std::max(w, h) * 16.0);
    for (int i = 0; i < corners; ++i) {
      const double angle = 2 * M_PI * (2 * i % corners) / corners;
      figure.push_back({std::llround(cx + r * std::cos(angle)), std::llround(cy + r * std::sin(angle))});
    }
    return figure;
  }

  // Small steps from a start point, each a few sixteenths either way: the
  // slopes 1, 1/2, 1/3, 2/3 ... of such steps round to ties on many sub-rows.
  TFigure Steps(int w, int h) {
    TFigure figure;
    int64_t x = Int64(0, int64_t{w} * 16), y = Int64(0, int64_t{h} * 16);
    const int steps = Int(3, 40);
    for (int i = 0; i < steps; ++i) {
      figure.push_back({x, y});
      x += Int(-6, 6);
      y += Int(-6, 6);
    }
    return figure;
  }

  // Within one pixel, or a sliver narrower than a sub-column.
  TFigure Tiny(int w, int h) {
    const int64_t x = Int64(0, int64_t{w} * 16), y = Int64(0, int64_t{h} * 16);
    if (Int(0, 1)) return {{x, y}, {x + Int(0, 15), y + Int(0, 15)}, {x + Int(-15, 15), y + Int(1, 15)}};
    const int64_t tall = Int(16, h * 16);
    return {{x, y}, {x + 1, y}, {x + Int(-3, 3), y + tall}};
  }

  // Quadratic and cubic segments through the outline's own flattener, as a
  // glyph's curves reach the converter: many short edges, some upright.
  TFigure Curves(int w, int h) {
    TFigure figure;
    const auto point = [&] { return std::pair<float, float>(Real(-2, w + 2), Real(-2, h + 2)); };
    auto sink = [&](float x, float y) { figure.push_back({TOutline::ToSubPixel(x), TOutline::ToSubPixel(y)}); };
    textout::TOutlineSmoother<decltype(sink)> smoother(sink);
    auto [x, y] = point();
    if (Int(0, 2) == 0) x = std::round(x), y = std::round(y);
    figure.push_back({TOutline::ToSubPixel(x), TOutline::ToSubPixel(y)});
    const int segments = Int(1, 5);
    for (int i = 0; i < segments; ++i) {
      const auto [x1, y1] = point();
      auto [x2, y2] = point();
      // Now and then an upright segment, as glyph stems are.
      if (Int(0, 3) == 0) x2 = x;
      if (Int(0, 1)) {
        smoother.Quadratic(x, y, x1, y1, x2, y2);
      } else {
        const auto [x3, y3] = point();
        smoother.Cubic(x, y, x1, y1, x3, y3, x2, y2);
      }
      x = x2, y = y2;
    }
    return figure;
  }

  // A rectangle with a counter drawn the other way round, as in a glyph.
  TFigure Ring(int w, int h, bool inner, int64_t& left, int64_t& top, int64_t& right, int64_t& bottom) {
    if (!inner) {
      left = Int64(-32, int64_t{w} * 16), top = Int64(-32, int64_t{h} * 16);
      right = left + Int64(8, int64_t{w} * 16), bottom = top + Int64(8, int64_t{h} * 16);
      return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    }
    const int64_t l = left + Int(1, 40), t = top + Int(1, 40), r = std::max(l + 1, right - Int(1, 40)),
                  b = std::max(t + 1, bottom - Int(1, 40));
    return {{l, t}, {l, b}, {r, b}, {r, t}};
  }

  std::vector<TFigure> Outline(int w, int h) {
    std::vector<TFigure> figures;
    const int count = Int(1, 4);
    for (int i = 0; i < count; ++i) {
      switch (Int(0, 6)) {
        case 0: figures.push_back(Polygon(w, h)); break;
        case 1: figures.push_back(Star(w, h)); break;
        case 2: figures.push_back(Steps(w, h)); break;
        case 3: figures.push_back(Tiny(w, h)); break;
        case 4: {
          int64_t l = 0, t = 0, r = 0, b = 0;
          figures.push_back(Ring(w, h, false, l, t, r, b));
          figures.push_back(Ring(w, h, true, l, t, r, b));
          break;
        }
        default: figures.push_back(Curves(w, h));
      }
    }
    return figures;
  }

 private:
  std::mt19937 fRandom;
};

std::string Describe(const std::vector<TFigure>& figures) {
  std::ostringstream out;
  for (const TFigure& figure : figures) {
    out << "figure:";
    for (const TSubPoint& p : figure) out << " (" << p.X << "," << p.Y << ")";
    out << "\n";
  }
  return out.str();
}

void ExpectSameCoverage(const std::vector<TFigure>& figures, int w, int h, bool evenOdd, TRasterizer& rasterizer) {
  const std::vector<int> expected = ReferenceCoverage(figures, w, h, evenOdd);
  const std::vector<int> got = ConverterCoverage(figures, w, h, evenOdd, rasterizer);
  int mismatches = 0;
  std::ostringstream detail;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      if (got[i] != expected[i] && ++mismatches <= 5)
        detail << "pixel " << x << "," << y << ": " << got[i] << ", want " << expected[i] << "\n";
    }
  EXPECT_EQ(mismatches, 0) << w << " x " << h << (evenOdd ? " even-odd\n" : " non-zero\n") << detail.str()
                           << Describe(figures);
}

TEST(RasterizerEquivalence, RandomOutlinesMatchTheSampleByCountReference) {
  TRandomOutlines random(20240612);
  // One converter throughout, as a picture's glyphs share one: nothing may
  // stay behind from one outline to the next.
  TRasterizer rasterizer;
  for (int round = 0; round < 1500; ++round) {
    // Mostly glyph-sized areas; now and then one wide enough for several
    // bands of rows, or one so wide that a band is a single row.
    int w = random.Int(1, 40), h = random.Int(1, 40);
    if (round % 50 == 7) w = random.Int(150, 400), h = random.Int(30, 80);
    if (round % 250 == 11) w = random.Int(8200, 9000), h = random.Int(1, 3);
    const std::vector<TFigure> figures = random.Outline(w, h);
    const bool evenOdd = round % 2 == 1;
    SCOPED_TRACE(round);
    ExpectSameCoverage(figures, w, h, evenOdd, rasterizer);
    if (HasFailure()) break;
  }
}

TEST(RasterizerEquivalence, GlyphLikeOutlinesAtEveryPhase) {
  // An "o" of many short edges and a stem, at all 16 x 16 sub-pixel phases.
  TRasterizer rasterizer;
  for (int phase = 0; phase < 256; ++phase) {
    const int64_t px = phase % 16, py = phase / 16;
    std::vector<TFigure> figures(3);
    for (int k = 0; k < 48; ++k) {
      const double t = 2 * M_PI * k / 48;
      figures[0].push_back({px + 160 + std::llround(120 * std::cos(t)), py + 176 + std::llround(150 * std::sin(t))});
      figures[1].push_back({px + 160 + std::llround(70 * std::cos(-t)), py + 176 + std::llround(100 * std::sin(-t))});
    }
    figures[2] = {{px + 300, py + 16}, {px + 332, py + 16}, {px + 332, py + 340}, {px + 300, py + 340}};
    SCOPED_TRACE(phase);
    ExpectSameCoverage(figures, 23, 24, phase % 2 == 1, rasterizer);
  }
}

TEST(RasterizerEquivalence, EdgesOnSubRowAndColumnBoundaries) {
  // Every corner on a whole sub-pixel, many on pixel boundaries; upright and
  // level edges, 45-degree edges and slopes of 1/3, whose crossings tie.
  TRasterizer rasterizer;
  const std::vector<std::vector<TFigure>> cases = {
      {{{16, 16}, {48, 16}, {48, 48}, {16, 48}}},
      {{{16, 16}, {64, 64}, {16, 64}}},
      {{{0, 0}, {48, 16}, {96, 0}, {96, 48}, {0, 48}}},
      {{{8, 8}, {9, 8}, {9, 40}, {8, 40}}},
      {{{20, 4}, {23, 13}, {17, 31}, {26, 58}, {3, 58}}},
      {{{0, 0}, {80, 0}, {80, 80}, {0, 80}}, {{16, 16}, {16, 64}, {64, 64}, {64, 16}}, {{32, 32}, {48, 32}, {40, 48}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameCoverage(cases[i], 7, 6, false, rasterizer);
    ExpectSameCoverage(cases[i], 7, 6, true, rasterizer);
  }
}

}  // namespace
}  // namespace zel
