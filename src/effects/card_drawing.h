// What the turning and swapping transitions share: the ease they move
// with, the limit that keeps every corner in front of the eye, and a slide
// drawn as a flat card whose four corners were placed in space.
#pragma once

#include <array>

#include "core/geometry.h"
#include "effects/eff_tiles.h"

namespace zel {

// 2x^2 below 0.5, 1 - 2(1 - x)^2 from there: slow at both ends.
double EaseInOut(double x);

// The eye sits one view height H in front of the screen plane, so a depth
// of -H or less would put a corner at or behind it; depths are kept at
// -0.9 H or more.
float LimitedDepth(float z, float viewHeight);

// A card's corners in space, in the order top-left, top-right,
// bottom-right, bottom-left of the slide rectangle it shows, each with the
// grey level (0 .. 255) the slide is shaded with there.
struct TCard {
  TRect source;
  std::array<TEffPoint3D, 4> corners;
  std::array<float, 4> brightness{255, 255, 255, 255};
};

// The part of the card over a sub-rectangle of its source, its corners
// and brightness interpolated from the card's.
TCard CardPart(const TCard& card, const TRect& part);

// Every cell of the grid that meets the target gets the card's share of
// the target as two mapped triangles (positions and brightness
// interpolated from the corners), textured with full modulation.
void DrawCard(TEffController& controller, const TRect& target, const TCard& card);

// Every cell covered with untextured triangles of transparent black, so
// each cell's batch starts the frame with an empty card.
void CoverCells(TEffController& controller);

}  // namespace zel
