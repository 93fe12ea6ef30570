/*
 * Draws the roll transition. A TRoller3 built from the shape parameters is placed along its path
 * for the progress. It clips each cell that meets the bounds into polygons, each on either the
 * front or the rolled-over back. DrawGeometry fans these polygons into triangles per cell. It
 * draws every front before any back, and a back shows either the slide or the back colour shaded
 * by brightness.
 */
#include "effects/roll_effect.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "effects/d3d_tiles.h"
#include "effects/slide_rendering.h"
#include "imaging/color.h"
#include "render/d3d_effecter.h"
#include "render/drawer_3d.h"

namespace zel {

namespace {

struct TRollTriangle {
  std::array<TEffSourcePoint, 3> source;
  std::array<TEffPoint3D, 3> dest;
};

struct TCellParts {
  int column = 0, row = 0;
  std::vector<TRollTriangle> front, back;
};

// The cells that meet the bounds, from the start side of the direction on.
std::vector<TCellParts> CellsInRollOrder(const TEffController& controller, const TRect& bounds, TFloatPoint d) {
  std::vector<TCellParts> cells;
  for (int row = 0; row < controller.Rows(); ++row)
    for (int column = 0; column < controller.Columns(); ++column)
      if (!controller.CellRect(column, row).Intersect(bounds).IsEmpty()) cells.push_back({column, row, {}, {}});
  // Projects each cell's centre (doubled) onto the direction vector. stable_sort keeps row-by-row
  // order among ties, such as the cells of one column for a horizontal direction.
  const auto along = [&](const TCellParts& cell) {
    const TRect r = controller.CellRect(cell.column, cell.row);
    return (r.Left + r.Right) * d.x + (r.Top + r.Bottom) * d.y;
  };
  std::stable_sort(cells.begin(), cells.end(),
                   [&](const TCellParts& a, const TCellParts& b) { return along(a) < along(b); });
  return cells;
}

uint8_t Shade(uint8_t channel, float brightness) {
  const int g = std::clamp(static_cast<int>(brightness + 0.5f), 0, 255);
  return static_cast<uint8_t>(channel * g / 256);
}

}  // namespace

TRollEffect2::TRollEffect2(int32_t effectClass, int32_t variant, const TEffectParams& params)
    : fDirection(RollDirectionOf(effectClass, variant)), fUseBackColour(params.rollUseBackColor),
      fBackColour(params.rollBackColor) {
  assert(fDirection != 0);
  fShape.direction = RollDirectionVector(fDirection);
  fShape.radius = RollRadius(params.rollDiameter);
  fShape.span = RollSpan(params.rollVariants);
  fShape.stripWidth = RollStripWidth(params.rollDiameter);
  fShape.threeD = params.roll3D;
  fShape.curving = params.rollCurving;
  // The rolled slide's edges are uncovered as it moves.
  SetEdgeRepeat(true);
  // Variants above 4 run the roll backwards, which also swaps the roles of the two slides in
  // DrawWithController.
  SetReverse(variant > 4);
}

TRoller3 TRollEffect2::RollerAt(const TRect& bounds, double progress) const {
  TRoller3 roller(bounds, fShape);
  // Example: a start of 0 and an end of 100 put the roller at 25 for progress 0.25, or at 75 when
  // reversed.
  double from = roller.StartPosition(), to = roller.EndPosition();
  if (Reverse()) std::swap(from, to);
  roller.SetPosition(from + (to - from) * progress);
  return roller;
}

void TRollEffect2::DrawGeometry(TEffController& controller, double progress) const {
  const TRect bounds = controller.GetBounds();
  if (controller.IsGridEmpty() || bounds.IsEmpty()) return;
  const TRoller3 roller = RollerAt(bounds, progress);
  std::vector<TCellParts> cells = CellsInRollOrder(controller, bounds, fShape.direction);
  for (TCellParts& cell : cells) {
    roller.GenerateStrips(controller.CellRect(cell.column, cell.row).Intersect(bounds),
                          [&](std::span<const TRollPoint> polygon, bool back) {
                            auto& list = back ? cell.back : cell.front;
                            // Fans each polygon from its first point: n points give n - 2
                            // triangles, and fewer than 3 points give none.
                            for (size_t i = 1; i + 1 < polygon.size(); ++i)
                              list.push_back({{polygon[0].source, polygon[i].source, polygon[i + 1].source},
                                              {polygon[0].dest, polygon[i].dest, polygon[i + 1].dest}});
                          });
  }
  // Draws the front parts of all cells before any back part, so the rolled-over backs come after
  // every front.
  for (const bool back : {false, true}) {
    for (const TCellParts& cell : cells) {
      const std::vector<TRollTriangle>& list = back ? cell.back : cell.front;
      if (list.empty()) continue;
      const bool coloured = back && fUseBackColour;
      TEffTile& tile = controller.Tile(cell.column, cell.row);
      // For coloured backs the first flag is false: their vertices carry shaded back colours from
      // the source brightness instead of the slide.
      tile.BeginTriangles(!coloured, true);
      for (const TRollTriangle& t : list) {
        if (!coloured) {
          tile.AddMappedTriangle3D(t.source, t.dest);
          continue;
        }
        TEffColours colours{};
        for (int i = 0; i < 3; ++i) {
          const float g = t.source[i].brightness;
          colours[i] = MakeColor(Shade(fBackColour.red, g), Shade(fBackColour.green, g), Shade(fBackColour.blue, g));
        }
        tile.AddColouredTriangle3D(t.dest, colours);
      }
      tile.EndTriangles();
    }
  }
}

void TRollEffect2::DrawWithController(T3DDrawer& drawer, TCustomD3DEffecter& effecter, TDrawItem* slideA,
                                      TDrawItem* slideB) {
  TWorkTargetsHeld held(effecter);
  // Reversed, the outgoing slide rolls away over the incoming one.
  TDrawItem* direct = Reverse() ? slideB : slideA;
  effecter.DrawSlideDirect(direct, [&] { DrawEffectSlide(drawer, direct); });
  TDrawItem* rolled = Reverse() ? slideA : slideB;
  effecter.RenderSlide(
      EdgeRepeat(), [&] { DrawEffectSlide(drawer, rolled); }, rolled);
  TD3DTriController controller(drawer, effecter);
  DrawGeometry(controller, Progress());
}

}  // namespace zel
