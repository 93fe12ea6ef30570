#include "textout/raster_helper.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/pixel_format.h"
#include "textout/smoother.h"

namespace zel {

namespace {

// Points are kept within +-2^26 so that the sub-pixel units and the
// flattener's arithmetic stay in range.
constexpr float kCoordLimit = 67108864.0f;
// Glyphs larger than this many pixels either way are not kept.
constexpr float kMaxGlyphSide = 1024;

// Receives the rows of a glyph scan-converted in its own frame.
class TGlyphRecorder : public TRasterizer::TRowSink {
 public:
  explicit TGlyphRecorder(TRasterHelper::TGlyphRows& rows) : fRows(rows) {}
  void CoverageRow(int row, const uint16_t* coverage, int lo, int hi) override {
    std::copy(coverage + lo, coverage + hi + 1, RowBuffer(row, lo, hi));
  }
  // The row's coverage goes straight to the end of the rows'.
  uint16_t* RowBuffer(int row, int lo, int hi) override {
    const size_t offset = fRows.Count, count = static_cast<size_t>(hi - lo + 1);
    if (offset + count > fRows.Capacity) {
      fRows.Capacity = std::max(2 * fRows.Capacity, offset + count + 1024);
      auto more = std::make_unique_for_overwrite<uint16_t[]>(fRows.Capacity);
      std::copy_n(fRows.Coverage.get(), offset, more.get());
      fRows.Coverage = std::move(more);
    }
    fRows.Rows.push_back({row, lo, hi, static_cast<uint32_t>(offset)});
    fRows.Count = offset + count;
    return fRows.Coverage.get() + offset;
  }

 private:
  TRasterHelper::TGlyphRows& fRows;
};

// The extent of a path's points scaled and moved by the phase: the hull of
// every curve, so a frame around it holds the whole glyph.
bool GlyphExtent(const TPath& path, float scale, float px, float py, float extent[4]) {
  extent[0] = extent[1] = INFINITY;
  extent[2] = extent[3] = -INFINITY;
  for (const TPathPoint& p : path.Points) {
    if (p.Command == pcEndFigure) continue;
    const float x = p.X * scale + px, y = p.Y * scale + py;
    // Points out of range are limited where they land, not in a frame.
    if (!(std::fabs(x) < kCoordLimit && std::fabs(y) < kCoordLimit)) return false;
    extent[0] = std::min(extent[0], x), extent[1] = std::min(extent[1], y);
    extent[2] = std::max(extent[2], x), extent[3] = std::max(extent[3], y);
  }
  return extent[0] <= extent[2] && extent[2] - extent[0] <= kMaxGlyphSide && extent[3] - extent[1] <= kMaxGlyphSide;
}

void FillPixels(uint32_t* pixels, int count, TColor colour) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i four = _mm_set1_epi32(static_cast<int32_t>(colour));
  for (; x + 4 <= count; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x), four);
#endif
  for (; x < count; ++x) pixels[x] = colour;
}

float Clamped(float v) {
  if (!(v == v)) return 0;
  return std::clamp(v, -kCoordLimit, kCoordLimit);
}

}  // namespace

TMatrix3 TMatrix3::Translation(float dx, float dy) {
  TMatrix3 m;
  m.M[2][0] = dx;
  m.M[2][1] = dy;
  return m;
}

TMatrix3 TMatrix3::Scaling(float sx, float sy) {
  TMatrix3 m;
  m.M[0][0] = sx;
  m.M[1][1] = sy;
  return m;
}

TMatrix3 TMatrix3::Then(const TMatrix3& other) const {
  TMatrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      float sum = 0;
      for (int n = 0; n < 3; ++n) sum += M[i][n] * other.M[n][k];
      r.M[i][k] = sum;
    }
  return r;
}

void TMatrix3::Apply(float& x, float& y) const {
  const float nx = x * M[0][0] + y * M[1][0] + M[2][0];
  const float ny = x * M[0][1] + y * M[1][1] + M[2][1];
  x = nx;
  y = ny;
}

TRasterHelper::TRasterHelper() : fOutline(std::make_unique<TOutline>()), fRasterizer(std::make_unique<TRasterizer>()) {
  fPolyline.reserve(64);
}

TRasterHelper::~TRasterHelper() {
  if (fBitmap) ReportAssertion("No Previous Call of TRasterHelper.BeginPaint", __FILE__, __LINE__);
}

void TRasterHelper::BeginPaint(int width, int height) { BeginPaint(width, height, NoAlpha(FillColor)); }

void TRasterHelper::BeginPaint(int width, int height, TColor colour) {
  ZEL_ASSERT(!fBitmap, "Previous TRasterHelper.BeginPaint not Closed");
  ZEL_ASSERT(width > 0 && height > 0, "TRasterHelper.BeginPaint: W or H = 0");
  // Any colour but 0 is written over every pixel: no zeroing first.
  fBitmap = std::make_unique<TDirectBitmap>(width, height, FormatA8R8G8B8(), colour == 0);
  fCache.Clear();
  if (colour != 0) {
    for (int y = 0; y < height; ++y) FillPixels(reinterpret_cast<uint32_t*>(fBitmap->ScanLine(y)), width, colour);
  }
}

std::unique_ptr<TDirectBitmap> TRasterHelper::EndPaint() {
  ZEL_ASSERT(fBitmap, "No Previous Call of TRasterHelper.BeginPaint");
  fCache.Clear();
  return std::move(fBitmap);
}

void TRasterHelper::SetTransform(const TMatrix3& matrix) {
  fMatrix = matrix;
  fTransformKind = TTransformKind::Matrix;
}

void TRasterHelper::ComposeTransform(const TMatrix3& matrix) {
  if (fTransformKind != TTransformKind::Matrix) fMatrix = TMatrix3::Identity();
  fMatrix = fMatrix.Then(matrix);
  fTransformKind = TTransformKind::Matrix;
}

void TRasterHelper::ResetTransform() {
  fTransformKind = TTransformKind::Identity;
  fTransformFunction = nullptr;
}

void TRasterHelper::SetTransformFunction(TPointTransform transform) {
  fTransformFunction = std::move(transform);
  fTransformKind = fTransformFunction ? TTransformKind::Function : TTransformKind::Identity;
}

void TRasterHelper::Transform(float& x, float& y) const {
  if (fTransformKind == TTransformKind::Matrix)
    fMatrix.Apply(x, y);
  else if (fTransformKind == TTransformKind::Function)
    fTransformFunction(x, y);
  x = Clamped(x);
  y = Clamped(y);
}

// Each polyline becomes one figure: its segments offset to one side by half
// the line width going forwards, then to the other side coming back.
void TRasterHelper::FlushPolyline() {
  if (fPolyline.size() >= 2) {
    const double half = LineWidth / 2.0;
    bool first = true;
    const auto offsetSegment = [&](std::pair<float, float> a, std::pair<float, float> b) {
      const double dx = b.first - a.first, dy = b.second - a.second;
      const double length = std::hypot(dx, dy);
      const double nx = length > 0 ? -dy / length * half : 0, ny = length > 0 ? dx / length * half : 0;
      if (first)
        fOutline->MoveTo(a.first + nx, a.second + ny), first = false;
      else
        fOutline->LineTo(a.first + nx, a.second + ny);
      fOutline->LineTo(b.first + nx, b.second + ny);
    };
    for (size_t i = 0; i + 1 < fPolyline.size(); ++i) offsetSegment(fPolyline[i], fPolyline[i + 1]);
    for (size_t i = fPolyline.size() - 1; i > 0; --i) offsetSegment(fPolyline[i], fPolyline[i - 1]);
  }
  fPolyline.clear();
}

void TRasterHelper::AddPoint(float x, float y, bool move) {
  if (StrokeMode) {
    if (move) FlushPolyline();
    fPolyline.emplace_back(x, y);
  } else if (move) {
    fOutline->MoveTo(x, y);
  } else {
    fOutline->LineTo(x, y);
  }
}

// Walks the path into the outline (or the polylines, in stroke mode): each
// point through transform(x, y), then to add(x, y, move), curves flattened.
template <class TTransformPoint, class TAddPoint>
void TRasterHelper::BuildOutline(const TPath& path, TTransformPoint transform, TAddPoint add) {
  const std::vector<TPathPoint>& pts = path.Points;
  float lastX = 0, lastY = 0;
  const auto line = [&](float x, float y) { add(x, y, false); };
  textout::TOutlineSmoother<decltype(line)> smoother(line);
  bool needMove = true;
  size_t i = 0;
  while (i < pts.size()) {
    const int32_t command = pts[i].Command;
    if (needMove && command != pcMoveTo) break;
    float x = pts[i].X, y = pts[i].Y;
    if (command == pcMoveTo || command == pcLineTo) {
      transform(x, y);
      add(x, y, command == pcMoveTo);
      lastX = x, lastY = y;
      needMove = false;
      ++i;
    } else if (command == pcQuadratic) {
      if (i + 2 > pts.size()) break;
      float x1 = pts[i + 1].X, y1 = pts[i + 1].Y;
      transform(x, y);
      transform(x1, y1);
      smoother.Quadratic(lastX, lastY, x, y, x1, y1);
      lastX = x1, lastY = y1;
      i += 2;
    } else if (command == pcCubic) {
      if (i + 3 > pts.size()) break;
      float x1 = pts[i + 1].X, y1 = pts[i + 1].Y, x2 = pts[i + 2].X, y2 = pts[i + 2].Y;
      transform(x, y);
      transform(x1, y1);
      transform(x2, y2);
      smoother.Cubic(lastX, lastY, x, y, x1, y1, x2, y2);
      lastX = x2, lastY = y2;
      i += 3;
    } else if (command == pcEndFigure) {
      needMove = true;
      ++i;
    } else {
      AssertionFailed("Unknown Path Command", __FILE__, __LINE__);
    }
  }
}

void TRasterHelper::BuildOutline(const TPath& path) {
  BuildOutline(
      path, [this](float& x, float& y) { Transform(x, y); },
      [this](float x, float y, bool move) { AddPoint(x, y, move); });
  if (StrokeMode) FlushPolyline();
}

void TRasterHelper::FillPath(const TPath& path, bool evenOdd) {
  ZEL_ASSERT(fBitmap, "No Previous Call of TRasterHelper.BeginPaint");
  fOutline->Reset();
  fPolyline.clear();
  if (StrokeMode && LineWidth < 0.0001f) return;
  fOutline->SetEvenOdd(StrokeMode ? false : evenOdd);
  BuildOutline(path);
  const int width = std::min(fBitmap->Width(), ClipRect.Right);
  const int height = std::min(fBitmap->Height(), ClipRect.Bottom);
  fOutline->Close();
  if (width > 0 && height > 0 && TCoverageCache::Inside(*fOutline, width, height)) {
    int originX = 0, originY = 0;
    TCoverageCache::Origin(*fOutline, originX, originY);
    if (const TCoverageCache::TEntry* entry = fCache.Find(*fOutline, originX, originY)) {
      Replay(*entry, originX, originY);
      return;
    }
    fRecording = fCache.Add(*fOutline, originX, originY);
    fRecordX = originX, fRecordY = originY;
  }
  fRasterizer->Rasterize(*fOutline, width, height, *this);
  fRecording = nullptr;
}

void TRasterHelper::FillGlyph(const TPath& path, float scale, double x, double y, TGlyphCoverageCache& cache) {
  FillGlyph(path, nullptr, scale, x, y, cache);
}

void TRasterHelper::FillGlyph(TPath&& path, float scale, double x, double y, TGlyphCoverageCache& cache) {
  FillGlyph(path, &path, scale, x, y, cache);
}

void TRasterHelper::FillGlyph(const TPath& path, TPath* owned, float scale, double x, double y,
                              TGlyphCoverageCache& cache) {
  ZEL_ASSERT(fBitmap, "No Previous Call of TRasterHelper.BeginPaint");
  const double sx = std::floor(x * 16 + 0.5), sy = std::floor(y * 16 + 0.5);
  constexpr double kLimit = 1 << 30;
  if (StrokeMode || !(std::fabs(sx) < kLimit && std::fabs(sy) < kLimit) || !std::isfinite(scale)) {
    FillGlyphDirectly(path, scale, x, y);
    return;
  }
  const auto subX = static_cast<int64_t>(sx), subY = static_cast<int64_t>(sy);
  const TGlyphCoverageKey key{&path, scale, static_cast<int>(subX & 15), static_cast<int>(subY & 15)};
  const uint64_t hash = TGlyphCoverageCache::Hash(key);
  std::shared_ptr<const TGlyphCoverage> glyph = cache.Find(key, hash);
  if (!glyph) {
    glyph = MakeGlyphCoverage(key, owned);
    if (!glyph) {
      FillGlyphDirectly(path, scale, x, y);
      return;
    }
    cache.Add(glyph, hash);
  }
  Replay(glyph->Coverage, static_cast<int>(subX >> 4) + glyph->OffsetX, static_cast<int>(subY >> 4) + glyph->OffsetY);
}

std::shared_ptr<const TGlyphCoverage> TRasterHelper::MakeGlyphCoverage(const TGlyphCoverageKey& key, TPath* owned) {
  const float px = static_cast<float>(key.PhaseX) / 16, py = static_cast<float>(key.PhaseY) / 16;
  float extent[4];
  if (!GlyphExtent(*key.Path, key.Scale, px, py, extent)) return nullptr;
  auto glyph = std::make_shared<TGlyphCoverage>();
  // The outline is kept with its coverage: taken over when it is the
  // caller's to give (key.Path is then left empty), else copied.
  if (owned)
    glyph->Path = std::move(*owned);
  else
    glyph->Path = *key.Path;
  glyph->Scale = key.Scale;
  glyph->PhaseX = key.PhaseX;
  glyph->PhaseY = key.PhaseY;
  // A pixel of margin on every side: the flattened curves stay inside the
  // hull, and nothing touches the frame's borders, where crossings are held.
  glyph->OffsetX = static_cast<int>(std::floor(extent[0])) - 1;
  glyph->OffsetY = static_cast<int>(std::floor(extent[1])) - 1;
  const int width = static_cast<int>(std::ceil(extent[2])) - glyph->OffsetX + 2;
  const int height = static_cast<int>(std::ceil(extent[3])) - glyph->OffsetY + 2;
  const float left = static_cast<float>(glyph->OffsetX), top = static_cast<float>(glyph->OffsetY);
  const float scale = key.Scale;
  fOutline->Reset();
  fPolyline.clear();
  fOutline->SetEvenOdd(false);
  TOutline& outline = *fOutline;
  BuildOutline(
      glyph->Path,
      [=](float& x, float& y) {
        x = Clamped(x * scale + px - left);
        y = Clamped(y * scale + py - top);
      },
      [&outline](float x, float y, bool move) {
        if (move)
          outline.MoveTo(x, y);
        else
          outline.LineTo(x, y);
      });
  fOutline->Close();
  // Recorded where the memory stays from glyph to glyph, then kept at its size.
  fGlyphRows.Rows.clear();
  fGlyphRows.Count = 0;
  TGlyphRecorder recorder(fGlyphRows);
  fRasterizer->Rasterize(*fOutline, width, height, recorder);
  glyph->Coverage.Rows.assign(fGlyphRows.Rows.begin(), fGlyphRows.Rows.end());
  glyph->Coverage.Coverage.assign(fGlyphRows.Coverage.get(), fGlyphRows.Coverage.get() + fGlyphRows.Count);
  return glyph;
}

void TRasterHelper::FillGlyphDirectly(const TPath& path, float scale, double x, double y) {
  const TTransformKind kind = fTransformKind;
  const TMatrix3 matrix = fMatrix;
  SetTransform(
      TMatrix3::Scaling(scale, scale).Then(TMatrix3::Translation(static_cast<float>(x), static_cast<float>(y))));
  FillPath(path, false);
  fMatrix = matrix;
  fTransformKind = kind;
}

void TRasterHelper::Replay(const TCoverageCache::TEntry& entry, int originX, int originY) {
  // BlendRow for every row, the bitmap's and clip rectangle's limits taken once.
  const int top = std::max(ClipRect.Top, 0), bottom = std::min(fBitmap->Height(), ClipRect.Bottom);
  const int left = std::max(ClipRect.Left, 0), right = std::min(fBitmap->Width() - 1, ClipRect.Right - 1);
  uint8_t* const first = fBitmap->ScanLine(0);
  const size_t stride = fBitmap->Stride();
  for (const TCoverageCache::TRow& r : entry.Rows) {
    const int row = r.Row + originY;
    if (row < top || row >= bottom) continue;
    const int lo = r.Lo + originX;
    BlendSpan(reinterpret_cast<uint32_t*>(first + static_cast<size_t>(row) * stride), row, &entry.Coverage[r.Offset],
              lo, std::max(lo, left), std::min(r.Hi + originX, right));
  }
}

namespace {

// BlendOver with its two commonest cases (an opaque colour, a transparent
// pixel) answered before the call.
inline TColor BlendPixel(TColor pixel, TColor colour) {
  const uint32_t a = AlphaOf(colour);
  if (a == 255 || (a != 0 && AlphaOf(pixel) == 0)) return colour;
  return BlendOver(pixel, colour);
}

}  // namespace

void TRasterHelper::CoverageRow(int row, const uint16_t* coverage, int lo, int hi) {
  if (fRecording) fCache.AddRow(*fRecording, row - fRecordY, coverage + lo, lo - fRecordX, hi - fRecordX);
  BlendRow(row, coverage + lo, lo, hi);
}

void TRasterHelper::BlendRow(int row, const uint16_t* coverage, int lo, int hi) {
  if (row < ClipRect.Top || row < 0 || row >= fBitmap->Height() || row >= ClipRect.Bottom) return;
  // A replayed row may reach beyond this bitmap or the clip rectangle (a
  // glyph kept from elsewhere); scan conversion stops at both.
  BlendSpan(reinterpret_cast<uint32_t*>(fBitmap->ScanLine(row)), row, coverage, lo, std::max({lo, ClipRect.Left, 0}),
            std::min({hi, fBitmap->Width() - 1, ClipRect.Right - 1}));
}

// Columns from ... hi of a row of pixels (from and hi within the bitmap and
// the clip rectangle); coverage[0] is column lo's.
void TRasterHelper::BlendSpan(uint32_t* pixels, int row, const uint16_t* coverage, int lo, int from, int hi) {
  if (ColorFunction) {
    for (int x = from; x <= hi; ++x) {
      const uint32_t c = coverage[x - lo];
      if (c == 0) continue;
      TColor k = ColorFunction(x, row);
      if (c < 256) k = SetAlpha(k, c * AlphaOf(k) / 256);
      pixels[x] = BlendOver(pixels[x], k);
    }
    return;
  }
  const TColor full = FillColor;
  const uint32_t alpha = AlphaOf(full);
  const auto blend = [&](int x) {
    const uint32_t c = coverage[x - lo];
    if (c != 0) pixels[x] = BlendPixel(pixels[x], c < 256 ? SetAlpha(full, c * alpha / 256) : full);
  };
  int x = from;
#if defined(__SSE2__)
  if (alpha == 255) {
    // Eight pixels at a time. With an opaque colour, coverage c gives the
    // colour with alpha a = c * 255 / 256; a pixel stays as it is where a is
    // 0 and takes that colour where a is 255 or the pixel is transparent,
    // which is every pixel of a text picture not yet painted. Only where
    // neither holds is the pixel blended, one by one.
    const __m128i k255 = _mm_set1_epi16(255), zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi32(static_cast<int32_t>(NoAlpha(full)));
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (; x + 8 <= hi + 1; x += 8) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + (x - lo)));
      const __m128i a16 = _mm_srli_epi16(_mm_mullo_epi16(c, k255), 8);
      auto* at = reinterpret_cast<__m128i*>(pixels + x);
      const __m128i a0 = _mm_slli_epi32(_mm_unpacklo_epi16(a16, zero), 24);
      const __m128i a1 = _mm_slli_epi32(_mm_unpackhi_epi16(a16, zero), 24);
      const __m128i p0 = _mm_loadu_si128(at), p1 = _mm_loadu_si128(at + 1);
      const __m128i none0 = _mm_cmpeq_epi32(a0, zero), none1 = _mm_cmpeq_epi32(a1, zero);
      const __m128i keep0 = _mm_or_si128(_mm_or_si128(none0, _mm_cmpeq_epi32(a0, opaque)),
                                         _mm_cmpeq_epi32(_mm_and_si128(p0, opaque), zero));
      const __m128i keep1 = _mm_or_si128(_mm_or_si128(none1, _mm_cmpeq_epi32(a1, opaque)),
                                         _mm_cmpeq_epi32(_mm_and_si128(p1, opaque), zero));
      if (_mm_movemask_epi8(_mm_and_si128(keep0, keep1)) != 0xFFFF) {
        for (int i = 0; i < 8; ++i) blend(x + i);
        continue;
      }
      _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(none0, p0), _mm_andnot_si128(none0, _mm_or_si128(rgb, a0))));
      _mm_storeu_si128(at + 1, _mm_or_si128(_mm_and_si128(none1, p1), _mm_andnot_si128(none1, _mm_or_si128(rgb, a1))));
    }
    if (x + 4 <= hi + 1) {
      // Four more the same way.
      const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage + (x - lo)));
      const __m128i a0 = _mm_slli_epi32(_mm_unpacklo_epi16(_mm_srli_epi16(_mm_mullo_epi16(c, k255), 8), zero), 24);
      auto* at = reinterpret_cast<__m128i*>(pixels + x);
      const __m128i p0 = _mm_loadu_si128(at);
      const __m128i none0 = _mm_cmpeq_epi32(a0, zero);
      const __m128i keep0 = _mm_or_si128(_mm_or_si128(none0, _mm_cmpeq_epi32(a0, opaque)),
                                         _mm_cmpeq_epi32(_mm_and_si128(p0, opaque), zero));
      if (_mm_movemask_epi8(keep0) != 0xFFFF) {
        for (int i = 0; i < 4; ++i) blend(x + i);
      } else {
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(none0, p0), _mm_andnot_si128(none0, _mm_or_si128(rgb, a0))));
      }
      x += 4;
    }
  }
#endif
  for (; x <= hi; ++x) blend(x);
}

}  // namespace zel
