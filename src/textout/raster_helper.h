// Paints paths into a 32-bit ARGB bitmap: opens the bitmap, fills paths with
// the fill colour (or a colour function) under a point transform, and hands
// the bitmap over when painting ends.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/obj.h"
#include "imaging/bitmap.h"
#include "imaging/color.h"
#include "textout/coverage_cache.h"
#include "textout/glyph_coverage_cache.h"
#include "textout/outline.h"
#include "textout/path.h"
#include "textout/rasterizer.h"

namespace zel {

// A 2D affine transform in row-vector form: (x, y, 1) times the matrix, so
// x' = x * M[0][0] + y * M[1][0] + M[2][0], y' = x * M[0][1] + y * M[1][1] + M[2][1].
struct TMatrix3 {
  float M[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  static TMatrix3 Identity() { return {}; }
  static TMatrix3 Translation(float dx, float dy);
  static TMatrix3 Scaling(float sx, float sy);
  // This transform, then the other one.
  TMatrix3 Then(const TMatrix3& other) const;
  void Apply(float& x, float& y) const;
};

class TRasterHelper : public TObj, private TRasterizer::TRowSink {
 public:
  // The rows of the glyph being made (see MakeGlyphCoverage), where the
  // memory stays from glyph to glyph: Count values of Coverage in use.
  struct TGlyphRows {
    std::vector<TCoverageCache::TRow> Rows;
    std::unique_ptr<uint16_t[]> Coverage;
    size_t Count = 0, Capacity = 0;
  };

  using TPointTransform = std::function<void(float& x, float& y)>;
  using TColorFunction = std::function<TColor(int x, int y)>;

  TRasterHelper();
  ~TRasterHelper() override;

  void BeginPaint(int width, int height);
  void BeginPaint(int width, int height, TColor colour);
  std::unique_ptr<TDirectBitmap> EndPaint();
  bool Painting() const { return fBitmap != nullptr; }
  TDirectBitmap* Bitmap() const { return fBitmap.get(); }

  void FillPath(const TPath& path, bool evenOdd = false);
  // Fills a glyph outline scaled by `scale` with its origin at (x, y), in
  // pixels, rounded to the 1/16-pixel grid (non-zero rule, the transform
  // unused). The coverage comes from the cache when it holds the outline at
  // that scale and sub-pixel phase, else it is made and kept there. Outlines
  // too large to keep, and stroke mode, are filled as FillPath fills them.
  void FillGlyph(const TPath& path, float scale, double x, double y, TGlyphCoverageCache& cache);
  // The same, the outline taken over (left empty) when its coverage is kept.
  void FillGlyph(TPath&& path, float scale, double x, double y, TGlyphCoverageCache& cache);

  void SetTransform(const TMatrix3& matrix);
  void ComposeTransform(const TMatrix3& matrix);
  void ResetTransform();
  void SetTransformFunction(TPointTransform transform);

  TColor FillColor = 0xFFFFFFFF;
  TColorFunction ColorFunction;
  TRect ClipRect{0, 0, INT_MAX, INT_MAX};
  bool StrokeMode = false;
  float LineWidth = 1;

 private:
  void Transform(float& x, float& y) const;
  void FlushPolyline();
  void AddPoint(float x, float y, bool move);
  // Walks the path into the outline (or the polylines, in stroke mode).
  void BuildOutline(const TPath& path);
  template <class TTransformPoint, class TAddPoint>
  void BuildOutline(const TPath& path, TTransformPoint transform, TAddPoint add);
  void CoverageRow(int row, const uint16_t* coverage, int lo, int hi) override;
  // Blends columns lo ... hi of a row; coverage[0] is column lo's.
  void BlendRow(int row, const uint16_t* coverage, int lo, int hi);
  void BlendSpan(uint32_t* pixels, int row, const uint16_t* coverage, int lo, int from, int hi);
  void Replay(const TCoverageCache::TEntry& entry, int originX, int originY);
  // The glyph scan-converted in its own frame; null when it is too large.
  void FillGlyph(const TPath& path, TPath* owned, float scale, double x, double y, TGlyphCoverageCache& cache);
  std::shared_ptr<const TGlyphCoverage> MakeGlyphCoverage(const TGlyphCoverageKey& key, TPath* owned);
  void FillGlyphDirectly(const TPath& path, float scale, double x, double y);

  std::unique_ptr<TDirectBitmap> fBitmap;
  std::unique_ptr<TOutline> fOutline;
  std::unique_ptr<TRasterizer> fRasterizer;
  enum class TTransformKind { Identity, Matrix, Function } fTransformKind = TTransformKind::Identity;
  TMatrix3 fMatrix;
  TPointTransform fTransformFunction;
  std::vector<std::pair<float, float>> fPolyline;
  // Outlines filled since BeginPaint, and the one being recorded (with its
  // origin) while it is scan-converted.
  TCoverageCache fCache;
  TCoverageCache::TEntry* fRecording = nullptr;
  int fRecordX = 0, fRecordY = 0;
  TGlyphRows fGlyphRows;
};

}  // namespace zel
