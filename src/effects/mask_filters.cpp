/*
 * Builds the geometry of the mask, mosaic and motion transitions as triangles on the tile grid.
 * The masks share TCommonFilter: DrawGeometry turns progress into an outer distance from the
 * centre. DrawMask splits that distance into an opaque core plus soft-edge rings whose alpha
 * follows SoftEdgeCurve; each shape supplies its largest distance and the layout of one ring.
 * MaskChoiceOf maps a catalogue class and variant to a shape, centre and flags, and MakeMask
 * builds the matching filter. The mosaic fades cells in from seeded random starts, and the motions
 * move each cell by an offset taken from direction and progress.
 */
#include "effects/mask_filters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace zel {

namespace {

constexpr float kOpaque = 255;
// Rings closer than this to the previous one are merged into the next.
constexpr float kRingMerge = 2;

int32_t RoundToInt(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Two triangles; one without area covers nothing and is left out (a ring
// of no width, or the corner where an inner edge shrinks to a point).
void AddQuad(TEffTile& tile, const TEffVertex& a, const TEffVertex& b, const TEffVertex& c, const TEffVertex& d) {
  const auto add = [&tile](const TEffVertex& p, const TEffVertex& q, const TEffVertex& r) {
    // Twice the signed area, zero for collinear corners. The quad is split along the a-c diagonal,
    // so its corners must come in order around it.
    const float area2 = (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
    if (area2 != 0) tile.AddTriangle({p, q, r});
  };
  add(a, b, c);
  add(a, c, d);
}

}  // namespace

// ---------------------------------------------------------------------------
// Soft edge

float SoftEdgeCurve(float x) {
  // Two parabolas meeting at the middle, slow near 0 and 255 and steep between them. E.g. 64 gives
  // 32, and 191 gives 255 - 64 x 64 / 128 = 223.
  if (x < 127.5f) return x * x / 128.0f;
  const float rest = 255.0f - x;
  return 255.0f - rest * rest / 128.0f;
}

const std::array<TSoftEdgeSample, kSoftEdgeSamples>& SoftEdgeTable() {
  // Built once, on the first call. Sample i sits at i x 255 / (kSoftEdgeSamples - 1), so the first
  // is at 0 and the last at 255.
  static const std::array<TSoftEdgeSample, kSoftEdgeSamples> table = [] {
    std::array<TSoftEdgeSample, kSoftEdgeSamples> t{};
    for (int i = 0; i < kSoftEdgeSamples; ++i) {
      t[i].x = static_cast<float>(i) * 255.0f / static_cast<float>(kSoftEdgeSamples - 1);
      t[i].s = SoftEdgeCurve(t[i].x);
    }
    return t;
  }();
  return table;
}

// ---------------------------------------------------------------------------
// TCommonFilter

TCommonFilter::TCommonFilter(const TRect& workingRect, float smoothWidth, float centreX, float centreY, bool reverse)
    : fWorkingRect(workingRect), fSmoothWidth(smoothWidth > 0 ? smoothWidth : 0),
      fCentreX(static_cast<float>(workingRect.Left) + centreX * static_cast<float>(workingRect.Width())),
      fCentreY(static_cast<float>(workingRect.Top) + centreY * static_cast<float>(workingRect.Height())),
      fReverse(reverse) {}

void TCommonFilter::DrawGeometry(TEffController& controller, double progress) const {
  if (controller.IsGridEmpty()) return;
  TEffTile& tile = controller.MultiTile();
  const float largest = MaxDistance();
  // E.g. largest 500, progress 0.2: outer is 100, or 400 when reversed, so a reversed mask shrinks
  // back toward the centre.
  float outer = static_cast<float>(progress * largest);
  if (fReverse) outer = largest - outer;
  // One multi-tile batch holds the whole mask, so rings that cross cell edges are split there.
  tile.BeginTriangles(true, false);
  DrawMask(tile, outer);
  tile.EndTriangles();
}

void TCommonFilter::DrawMask(TEffTile& tile, float outer) const {
  // At an outer distance of 0 or below, nothing of the mask is drawn.
  if (outer <= 0) return;
  const float s = fSmoothWidth;
  const float largest = MaxDistance();
  // The soft edge takes the last s pixels up to outer; everything inside it is fully opaque.
  const float core = outer - s;
  // Index -1 marks the core, so the first soft ring is ring 0.
  if (core > 0) DrawRing(tile, -1, kOpaque, kOpaque, core, 0);
  // The inner edge of the next ring and how far its alpha has fallen
  // there; an edge that starts before the centre begins part-way down the
  // curve.
  float inner = core;
  float fallen = 0;
  if (core < 0) {
    // E.g. s 40, outer 10: core is -30, and the curve at 30 x 255 / 40 = 191.25 gives about 223,
    // so the first ring starts at the centre with an alpha of about 32.
    fallen = SoftEdgeCurve(-core * 255.0f / s);
    inner = 0;
  }
  const auto& table = SoftEdgeTable();
  int ring = 0;
  for (int i = 1; i < kSoftEdgeSamples; ++i) {
    // f is sample i's distance from the centre, from core at sample 0 to outer at the last sample.
    const float f = core + table[i].x * s / 255.0f;
    const bool last = i == kSoftEdgeSamples - 1;
    // A ring is drawn only beyond the centre and within the largest distance. Samples closer than
    // kRingMerge to the last edge fold into the next ring, but the last sample always closes the
    // edge at outer. With s 0 every f equals core, so only the last sample draws, giving a ring of
    // no width.
    if (f > 0 && inner < largest && (last || f - inner > kRingMerge)) {
      // The outer edge takes this sample's alpha and the inner edge the previous one, so
      // neighbouring rings meet at equal alpha.
      DrawRing(tile, ring++, kOpaque - table[i].s, kOpaque - fallen, f, inner);
      fallen = table[i].s;
      inner = f;
    }
  }
}

// ---------------------------------------------------------------------------
// Lines

float THLines::ComputeMaxDistance() const {
  // The farther of the left and right edges from the centre, plus the soft edge, so at full
  // progress the core reaches that edge. E.g. rect 0..800 with centre 200 gives 600 + s.
  const TRect& r = WorkingRect();
  return std::max(std::fabs(CentreX() - static_cast<float>(r.Right)),
                  std::fabs(CentreX() - static_cast<float>(r.Left))) +
         SmoothWidth();
}

void THLines::DrawRing(TEffTile& tile, int, float outerAlpha, float innerAlpha, float outerDistance,
                       float innerDistance) const {
  const float top = static_cast<float>(WorkingRect().Top), bottom = static_cast<float>(WorkingRect().Bottom);
  const float x = CentreX();
  // Two full-height bands, left and right of the centre, from the inner to the outer distance; the
  // ring index is not used.
  AddQuad(tile, {x - outerDistance, top, outerAlpha}, {x - innerDistance, top, innerAlpha},
          {x - innerDistance, bottom, innerAlpha}, {x - outerDistance, bottom, outerAlpha});
  AddQuad(tile, {x + innerDistance, top, innerAlpha}, {x + outerDistance, top, outerAlpha},
          {x + outerDistance, bottom, outerAlpha}, {x + innerDistance, bottom, innerAlpha});
}

float TVLines::ComputeMaxDistance() const {
  const TRect& r = WorkingRect();
  // The farther of the top and bottom edges from the centre, plus the soft edge.
  return std::max(std::fabs(CentreY() - static_cast<float>(r.Bottom)),
                  std::fabs(CentreY() - static_cast<float>(r.Top))) +
         SmoothWidth();
}

void TVLines::DrawRing(TEffTile& tile, int, float outerAlpha, float innerAlpha, float outerDistance,
                       float innerDistance) const {
  const float left = static_cast<float>(WorkingRect().Left), right = static_cast<float>(WorkingRect().Right);
  const float y = CentreY();
  // Two full-width bands, above and below the centre.
  AddQuad(tile, {left, y - outerDistance, outerAlpha}, {right, y - outerDistance, outerAlpha},
          {right, y - innerDistance, innerAlpha}, {left, y - innerDistance, innerAlpha});
  AddQuad(tile, {left, y + innerDistance, innerAlpha}, {right, y + innerDistance, innerAlpha},
          {right, y + outerDistance, outerAlpha}, {left, y + outerDistance, outerAlpha});
}

// ---------------------------------------------------------------------------
// Diamond and square

float TRhombFilter::ComputeMaxDistance() const {
  // Half of width plus height in integer division, plus the soft edge; e.g. 801 x 600 gives 700 +
  // s.
  return static_cast<float>((WorkingRect().Width() + WorkingRect().Height()) / 2) + SmoothWidth();
}

void TRhombFilter::DrawRing(TEffTile& tile, int, float outerAlpha, float innerAlpha, float outerDistance,
                            float innerDistance) const {
  const float x = CentreX(), y = CentreY();
  // One quadrilateral per quadrant, between the diamonds' corners on the
  // two axes that bound it.
  static constexpr float kSigns[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  for (const auto& sign : kSigns) {
    // The corners on the axes lie at ±distance, so the diamond is |dx| + |dy| = distance. At inner
    // distance 0 both inner corners are the centre, and AddQuad drops the flat triangle.
    AddQuad(tile, {x + sign[0] * innerDistance, y, innerAlpha}, {x, y + sign[1] * innerDistance, innerAlpha},
            {x, y + sign[1] * outerDistance, outerAlpha}, {x + sign[0] * outerDistance, y, outerAlpha});
  }
}

// The vertical half-size per pixel of horizontal distance: e.g. 800 x 600 gives 0.75, and a
// Width() that is not positive gives 0.
float TSquareFilter::Aspect() const { return Width() > 0 ? Height() / Width() : 0.0f; }

float TSquareFilter::ComputeMaxDistance() const { return Width() / 2 + SmoothWidth(); }

void TSquareFilter::DrawRing(TEffTile& tile, int, float outerAlpha, float innerAlpha, float outerDistance,
                             float innerDistance) const {
  const float x = CentreX(), y = CentreY(), aspect = Aspect();
  // Corners clockwise from the top-left.
  static constexpr float kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  TEffVertex inner[4], outer[4];
  for (int i = 0; i < 4; ++i) {
    // E.g. distance 100 with aspect 0.75 puts the corners ±100 across and ±75 down from the
    // centre.
    inner[i] = {x + kSigns[i][0] * innerDistance, y + kSigns[i][1] * innerDistance * aspect, innerAlpha};
    outer[i] = {x + kSigns[i][0] * outerDistance, y + kSigns[i][1] * outerDistance * aspect, outerAlpha};
  }
  for (int i = 0; i < 4; ++i) {
    const int next = (i + 1) % 4;
    // Side i joins corners i and i + 1 of both squares, the last wrapping to the first, which
    // gives four trapezoids per ring.
    AddQuad(tile, inner[i], inner[next], outer[next], outer[i]);
  }
}

// ---------------------------------------------------------------------------
// Circle

TCircleFilter::TCircleFilter(const TRect& workingRect, float smoothWidth, float centreX, float centreY, bool reverse)
    : TCommonFilter(workingRect, smoothWidth, centreX, centreY, reverse) {
  const float left = static_cast<float>(workingRect.Left), right = static_cast<float>(workingRect.Right);
  const float top = static_cast<float>(workingRect.Top), bottom = static_cast<float>(workingRect.Bottom);
  const float x = CentreX(), y = CentreY();
  // How far the centre lies outside the rect on each axis, 0 when it is within that axis' range;
  // so fEdgeDistance is 0 for a centre inside the rect.
  const float outsideX = std::max({left - x, 0.0f, x - right});
  const float outsideY = std::max({top - y, 0.0f, y - bottom});
  fEdgeDistance = std::hypot(outsideX, outsideY);
  // The farthest corner. E.g. rect 0..800 x 0..600 with centre (-300, 300) gives an edge distance
  // of 300 and a corner distance of hypot(1100, 300), about 1140.
  const float farX = std::max(std::fabs(x - left), std::fabs(x - right));
  const float farY = std::max(std::fabs(y - top), std::fabs(y - bottom));
  fCornerDistance = std::hypot(farX, farY);
  // Seen from outside, the visible arcs are large: finer segments.
  fSegments = fEdgeDistance > 0 ? 256 : 128;
}

// Distances count outward from the edge distance, so ring 0 starts where the circle first touches
// the rect, and the largest distance ends at the farthest corner.
float TCircleFilter::ComputeMaxDistance() const { return fCornerDistance - fEdgeDistance + SmoothWidth(); }

void TCircleFilter::DrawRing(TEffTile& tile, int index, float outerAlpha, float innerAlpha, float outerDistance,
                             float innerDistance) const {
  const int n = fSegments;
  // The edge distance is added to the radii, so a centre outside the rect spends no progress on
  // the empty gap before it.
  const float innerRadius = fEdgeDistance + innerDistance;
  const float outerRadius = fEdgeDistance + outerDistance;
  // innerRadius can only be 0 or less for a centre inside the rect at inner distance 0; the ring
  // is then a fan from the centre.
  const bool fan = innerRadius <= 0;
  const float x = CentreX(), y = CentreY();
  // Vertex m of a circle lies at m x 2 pi / n. The inner circle takes the
  // steps of one parity and the outer the other; the parity flips from
  // ring to ring, so a ring's outer vertices are the next ring's inner
  // ones, computed from the same step and so equal to the bit.
  const int parity = (index + 1) & 1;
  const auto at = [&](int step, float radius, float alpha) {
    const double angle = static_cast<double>(step % n) * 2.0 * std::numbers::pi / n;
    return TEffVertex{x + radius * static_cast<float>(std::cos(angle)),
                      y + radius * static_cast<float>(std::sin(angle)), alpha};
  };
  const TEffVertex centre{x, y, innerAlpha};
  const int pairs = n / 2;
  // Each pair gives two triangles, so a ring has n triangles, or n / 2 in fan mode, where no inner
  // points are needed.
  for (int j = 0; j < pairs; ++j) {
    // The strip's pair j: inner j, outer j, inner j + 1, outer j + 1; the
    // last pair closes on the first.
    const int next = j + 1 == pairs ? 0 : j + 1;
    const TEffVertex outerJ = at(2 * j + parity + 1, outerRadius, outerAlpha);
    const TEffVertex outerNext = at(2 * next + parity + 1, outerRadius, outerAlpha);
    if (fan) {
      // The centre vertex carries the inner alpha, so the fan shades from the centre outward.
      tile.AddTriangle({outerJ, centre, outerNext});
      continue;
    }
    const TEffVertex innerJ = at(2 * j + parity, innerRadius, innerAlpha);
    const TEffVertex innerNext = at(2 * next + parity, innerRadius, innerAlpha);
    tile.AddTriangle({innerJ, outerJ, innerNext});
    tile.AddTriangle({outerJ, innerNext, outerNext});
  }
}

// ---------------------------------------------------------------------------
// Diagonal lines

TDiagLines::TDiagLines(const TRect& workingRect, float smoothWidth, TDiagMode mode, bool mirror, bool reverse)
    : TCommonFilter(workingRect, smoothWidth, 0.5f, 0.5f, reverse), fMode(mode), fMirror(mirror) {
  const int w = workingRect.Width(), h = workingRect.Height();
  int start = 0;
  // start is the horizontal offset of the line's top from the rect's left: 0 from the first
  // corner, (w + h) / 2 from the middle, w + h from the opposite corner.
  if (mode == TDiagMode::FromMiddle) start = (w + h) / 2;
  if (mode == TDiagMode::FromOppositeCorner) start = w + h;
  const float left = static_cast<float>(workingRect.Left);
  // Unmirrored the line falls leftwards: from the start at the top to
  // h pixels further left at the bottom.
  const float atStart = left + static_cast<float>(start), shifted = left + static_cast<float>(start - h);
  // E.g. left 0, 800 x 600, from the middle: start is 700, so unmirrored the line runs from x 700
  // at the top to 100 at the bottom; mirrored, the two swap.
  fLineTop = mirror ? shifted : atStart;
  fLineBottom = mirror ? atStart : shifted;
}

float TDiagLines::ComputeMaxDistance() const {
  const int w = WorkingRect().Width(), h = WorkingRect().Height();
  // Distances are horizontal: (w + h) / 2 when spreading from the middle and w + h from a corner,
  // plus the soft edge.
  const int span = fMode == TDiagMode::FromMiddle ? (w + h) / 2 : w + h;
  return static_cast<float>(span) + SmoothWidth();
}

void TDiagLines::DrawRing(TEffTile& tile, int, float outerAlpha, float innerAlpha, float outerDistance,
                          float innerDistance) const {
  const float top = static_cast<float>(WorkingRect().Top), bottom = static_cast<float>(WorkingRect().Bottom);
  // The band at horizontal distances inner .. outer on one side of the
  // line: +1 to its right, -1 to its left.
  const auto band = [&](float side) {
    const float in = side * innerDistance, out = side * outerDistance;
    AddQuad(tile, {fLineTop + in, top, innerAlpha}, {fLineTop + out, top, outerAlpha},
            {fLineBottom + out, bottom, outerAlpha}, {fLineBottom + in, bottom, innerAlpha});
  };
  // From the middle both sides widen; from the first corner only the right band does, and from the
  // opposite corner only the left.
  if (fMode != TDiagMode::FromOppositeCorner) band(1);
  if (fMode != TDiagMode::FromFirstCorner) band(-1);
}

// ---------------------------------------------------------------------------
// The catalogue's mask classes

TMaskChoice MaskChoiceOf(int32_t effectClass, int32_t variant, int32_t centreXPercent, int32_t centreYPercent) {
  TMaskChoice choice;
  switch (effectClass) {
    // Only class 4 takes its centre from the percentages; e.g. 25 and 50 give (0.25, 0.5).
    case 4:
      choice.shape = TMaskShape::Circle;
      choice.centreX = static_cast<float>(centreXPercent) / 100.0f;
      choice.centreY = static_cast<float>(centreYPercent) / 100.0f;
      choice.reverse = variant == 1;
      break;
    case 5:
      choice.shape = TMaskShape::Rhomb;
      choice.reverse = variant == 1;
      break;
    case 6:
      choice.shape = TMaskShape::Square;
      choice.reverse = variant == 1;
      break;
    case 7:
      // Variants 1 and 2 give THLines and 3 and 4 give TVLines, with 1 and 3 reversed; any other
      // variant returns the empty choice.
      if (variant < 1 || variant > 4) return {};
      choice.shape = variant <= 2 ? TMaskShape::HLines : TMaskShape::VLines;
      choice.reverse = variant == 1 || variant == 3;
      break;
    case 8:
      choice.shape = TMaskShape::DiagLines;
      choice.mode = TDiagMode::FromMiddle;
      choice.reverse = variant == 1 || variant == 3;
      // Variants 1 and 3 run reversed, and any variant above 2 is mirrored.
      choice.mirror = variant > 2;
      break;
    case 9: {
      if (variant < 1 || variant > 4) return {};
      // Left, right, top, bottom edge.
      static constexpr float kCentres[4][2] = {{0, 0}, {1, 0}, {0, 0}, {0, 1}};
      choice.shape = variant <= 2 ? TMaskShape::HLines : TMaskShape::VLines;
      // The centre is put on the chosen edge, so one of the two bands lies outside the rect.
      choice.centreX = kCentres[variant - 1][0];
      choice.centreY = kCentres[variant - 1][1];
      break;
    }
    case 10:
      choice.shape = TMaskShape::DiagLines;
      // Top-left, bottom-right, bottom-left; anything else top-right.
      choice.mode = variant == 1 || variant == 3 ? TDiagMode::FromFirstCorner : TDiagMode::FromOppositeCorner;
      // Variants 1 and 3 spread from the first corner, while 2 and any other value spread from the
      // opposite one; every variant except 1 and 2 is mirrored.
      choice.mirror = variant != 1 && variant != 2;
      break;
    default: return {};
  }
  return choice;
}

std::unique_ptr<TCommonFilter> MakeMask(const TMaskChoice& choice, const TRect& workingRect, float smoothWidth) {
  const float cx = choice.centreX, cy = choice.centreY;
  const bool reverse = choice.reverse;
  // Diagonal lines take no centre.
  switch (choice.shape) {
    case TMaskShape::HLines: return std::make_unique<THLines>(workingRect, smoothWidth, cx, cy, reverse);
    case TMaskShape::VLines: return std::make_unique<TVLines>(workingRect, smoothWidth, cx, cy, reverse);
    case TMaskShape::Rhomb: return std::make_unique<TRhombFilter>(workingRect, smoothWidth, cx, cy, reverse);
    case TMaskShape::Square: return std::make_unique<TSquareFilter>(workingRect, smoothWidth, cx, cy, reverse);
    case TMaskShape::Circle: return std::make_unique<TCircleFilter>(workingRect, smoothWidth, cx, cy, reverse);
    case TMaskShape::DiagLines:
      return std::make_unique<TDiagLines>(workingRect, smoothWidth, choice.mode, choice.mirror, reverse);
    case TMaskShape::None: break;
  }
  // Reached for None and for any shape value outside the cases, so callers must check for null.
  return nullptr;
}

// ---------------------------------------------------------------------------
// Mosaic

float TMosaicRandom::Next() noexcept {
  // The next state depends only on the current one. The result lies in [0, 1) in steps of 2^-23.
  fState = fState * 1664525u + 1013904223u;
  // A float in [1, 2) with the state's low 23 bits as its mantissa.
  return std::bit_cast<float>((fState & 0x7FFFFFu) | 0x3F800000u) - 1.0f;
}

// Across and down are clamped to at least 1 and at most the rect's width and height, so an empty
// rect still gets one cell; a negative spread counts as 0.
TRandomFilter::TRandomFilter(const TRect& workingRect, int32_t across, int32_t down, int32_t seed, float spread)
    : fAcross(std::clamp(across, 1, std::max(1, workingRect.Width()))),
      fDown(std::clamp(down, 1, std::max(1, workingRect.Height()))), fSeed(seed), fSpread(spread > 0 ? spread : 0) {
  // The cells are laid out over the working rect until another target rect is set.
  SetTargetRect(workingRect);
  // Each start is a random level in 0 .. spread x 100; e.g. spread 2.5 gives starts 0 .. 250.
  const int32_t levels = RoundToInt(static_cast<double>(fSpread) * 100.0);
  TMosaicRandom random(seed);
  fStarts.resize(static_cast<std::size_t>(fAcross) * static_cast<std::size_t>(fDown));
  // Filled row by row from the seeded sequence, so the same seed gives the same pattern.
  for (int32_t& start : fStarts) start = RoundToInt(static_cast<double>(random.Next()) * levels);
}

int32_t TRandomFilter::StartValue(int column, int row) const {
  ZEL_ASSERT(column >= 0 && column < fAcross && row >= 0 && row < fDown, "Mosaic cell out of the grid");
  return fStarts[static_cast<std::size_t>(row) * fAcross + column];
}

int32_t TRandomFilter::Level(double progress) const {
  // Runs from -256 at progress 0 to spread x 100 at progress 1, so every cell starts invisible and
  // ends opaque.
  return RoundToInt(progress * (static_cast<double>(fSpread) * 100.0 + 256.0) - 256.0);
}

void TRandomFilter::DrawGeometry(TEffController& controller, double progress) const {
  if (controller.IsGridEmpty()) return;
  // All cells go into one multi-tile batch, so mosaic cells are split along the grid.
  TEffTile& tile = controller.MultiTile();
  const int32_t level = Level(progress);
  const TRect& rect = TargetRect();
  const double width = rect.Width(), height = rect.Height();
  // Edges from the index, not summed, so that neighbours share them exactly.
  const auto columnEdge = [&](int i) { return static_cast<float>(rect.Left + width * i / fAcross); };
  const auto rowEdge = [&](int j) { return static_cast<float>(rect.Top + height * j / fDown); };
  tile.BeginTriangles(true, false);
  for (int row = 0; row < fDown; ++row) {
    const float top = rowEdge(row), bottom = rowEdge(row + 1);
    for (int column = 0; column < fAcross; ++column) {
      const int32_t d = fStarts[static_cast<std::size_t>(row) * fAcross + column] - level;
      // d is start minus level: at 255 or more the cell is not drawn, below 0 it is opaque, and
      // between those it fades in. E.g. spread 2.5 at progress 0.5: the level is round(253 - 256)
      // = -3, so a cell starting at 100 has d 103 and alpha 152.
      if (d >= 255) continue;
      const float alpha = d < 0 ? kOpaque : kOpaque - static_cast<float>(d);
      const float left = columnEdge(column), right = columnEdge(column + 1);
      AddQuad(tile, {left, top, alpha}, {right, top, alpha}, {right, bottom, alpha}, {left, bottom, alpha});
    }
  }
  tile.EndTriangles();
}

// ---------------------------------------------------------------------------
// Motions

TEffPoint IncomingSlideOffset(int32_t direction, float width, float height, double progress) {
  const double w = width, h = height;
  // Direction 1 enters from the left, 2 from the right, 3 from above and 4 from below, each
  // reaching 0 at progress 1; any other direction moves down from 0 by h. E.g. w 800, direction 1,
  // progress 0.25 gives -600.
  switch (direction) {
    case 1: return {static_cast<float>(w * progress - w), 0};
    case 2: return {static_cast<float>(w - w * progress), 0};
    case 3: return {0, static_cast<float>(h * progress - h)};
    case 4: return {0, static_cast<float>(h - h * progress)};
    default: return {0, static_cast<float>(h * progress)};
  }
}

TEffPoint PushOffsetOfOutgoing(int32_t direction, float canvasWidth, float canvasHeight, double progress) {
  const double w = canvasWidth, h = canvasHeight;
  // The outgoing slide moves away by exactly the distance the incoming one still has to cover: 1
  // right, 2 left, 3 down, 4 up. Any other direction leaves it in place.
  switch (direction) {
    case 1: return {static_cast<float>(w * progress), 0};
    case 2: return {static_cast<float>(-w * progress), 0};
    case 3: return {0, static_cast<float>(h * progress)};
    case 4: return {0, static_cast<float>(-h * progress)};
    default: return {0, 0};
  }
}

void TMotionFilter::DrawGeometry(TEffController& controller, double progress) const {
  // GetBounds is virtual, so a controller can narrow the area; each cell is clipped to it.
  const TRect bounds = controller.GetBounds();
  if (controller.IsGridEmpty() || bounds.IsEmpty()) return;
  const TEffPoint offset = IncomingSlideOffset(fDirection, static_cast<float>(bounds.Width()),
                                               static_cast<float>(bounds.Height()), progress);
  for (int row = 0; row < controller.Rows(); ++row) {
    for (int column = 0; column < controller.Columns(); ++column) {
      const TRect part = controller.CellRect(column, row).Intersect(bounds);
      if (part.IsEmpty()) continue;
      const float l = static_cast<float>(part.Left), t = static_cast<float>(part.Top);
      const float r = static_cast<float>(part.Right), b = static_cast<float>(part.Bottom);
      // Source and destination are the same rectangle before the offset, so each cell's part of
      // the work target moves unchanged, at full brightness.
      const TEffSourcePoint source[4] = {{l, t, kOpaque}, {r, t, kOpaque}, {r, b, kOpaque}, {l, b, kOpaque}};
      TEffPoint dest[4];
      for (int i = 0; i < 4; ++i) dest[i] = {source[i].x + offset.x, source[i].y + offset.y};
      // Each cell is drawn on its own tile in its own batch, not through the multi-tile.
      TEffTile& tile = controller.Tile(column, row);
      tile.BeginTriangles(true, false);
      // The quad is split along its top-left to bottom-right diagonal into two mapped triangles.
      tile.AddMappedTriangle({source[0], source[1], source[2]}, {dest[0], dest[1], dest[2]});
      tile.AddMappedTriangle({source[0], source[2], source[3]}, {dest[0], dest[2], dest[3]});
      tile.EndTriangles();
    }
  }
}

}  // namespace zel
