/*
 * Gathers a line's bearings, ink and advance widths, ascent and descent from its glyphs' metrics,
 * and supplies the font engine from the installed factory or FreeType.
 */
#include "textout/vector_text.h"

#include <algorithm>

#include "textout/ft_vectorizer.h"

namespace zel {

void TLineMetricsBuilder::Add(const TGlyphMetrics& g) {
  const int64_t x = g.X;
  // The edges are the pen position and the ends of A, B and C, so negative parts widen the range:
  // X 10, A -2, B 8, C 1 gives 10, 8, 16 and 17, so the ink spans 8 to 17.
  const int64_t extents[] = {x, x + g.A, x + g.A + g.B, x + g.A + g.B + g.C};
  const auto [lo, hi] = std::minmax_element(std::begin(extents), std::end(extents));
  if (!fAny) {
    fPenStart = x;
    fLeft = *lo;
    fRight = *hi;
    fLineAscent = g.Ascent;
    fLineDescent = g.Descent;
    fAny = true;
  } else {
    fLeft = std::min(fLeft, *lo);
    fRight = std::max(fRight, *hi);
    fLineAscent = std::max(fLineAscent, g.Ascent);
    fLineDescent = std::max(fLineDescent, g.Descent);
  }
  // The line ends at the last added glyph's pen position plus its advance.
  fPenEnd = x + g.Advance;
}

TLineMetrics TLineMetricsBuilder::Result() const {
  TLineMetrics m;
  if (!fAny) {
    m.Ascent = fAscent;
    m.Descent = fDescent;
  } else {
    // The sums are kept in 64 bits and narrowed only here.
    m.LeftBearing = static_cast<int32_t>(fLeft - fPenStart);
    m.InkWidth = static_cast<int32_t>(fRight - fLeft);
    m.RightBearing = static_cast<int32_t>(fPenEnd - fRight);
    m.AdvanceWidth = static_cast<int32_t>(fPenEnd - fPenStart);
    m.Ascent = fLineAscent;
    m.Descent = fLineDescent;
  }
  m.Height = m.Ascent + m.Descent;
  return m;
}

std::unique_ptr<TVectorizer> CreateVectorizer() {
  if (const TVectorizerFactory factory = gVectorizerFactory.Get()) return factory();
  return std::make_unique<TFtVectorizer>();
}

}  // namespace zel
