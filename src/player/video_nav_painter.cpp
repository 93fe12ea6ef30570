/*
 * Paints the video bar into a new picture, each step blended over the one before: the background
 * nine-patch, the play, extra and sound button cells, both track lines, both handles and, when
 * glyphs are given, the time text. All drawing ends in StretchPicture, which clips a piece of a
 * source, resamples it bilinearly into a temporary picture the size of the target rectangle and
 * blends that over the target. DrawNinePatch makes three such stretches and DrawCell one, from the
 * strip of the button's look. The exit button is painted apart, into a square picture as high as
 * the bar.
 */
#include "player/video_nav_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zel {

namespace {

// Bilinear sample at (fx, fy), measured in source pixels from the piece's corner. Half a pixel is
// taken off so whole numbers fall between pixel centres. With a piece 4 wide, fx 2.0 gives sx 1.5,
// so columns 1 and 2 are mixed half and half.
uint32_t Sample(const TNavPicture& source, const TRect& piece, double fx, double fy) {
  // Centres of source pixels lie at half steps; edges clamp.
  const double sx = std::clamp(fx - 0.5, 0.0, piece.Width() - 1.0),
               sy = std::clamp(fy - 0.5, 0.0, piece.Height() - 1.0);
  // sx and sy are clamped to zero or more, so truncation here is the floor.
  const int32_t x0 = static_cast<int32_t>(sx), y0 = static_cast<int32_t>(sy);
  // At the last row or column the neighbour is the pixel itself, so its weight changes nothing.
  const int32_t x1 = std::min(x0 + 1, piece.Width() - 1), y1 = std::min(y0 + 1, piece.Height() - 1);
  const double ax = sx - x0, ay = sy - y0;
  const uint32_t p[4] = {source.At(piece.Left + x0, piece.Top + y0), source.At(piece.Left + x1, piece.Top + y0),
                         source.At(piece.Left + x0, piece.Top + y1), source.At(piece.Left + x1, piece.Top + y1)};
  uint32_t result = 0;
  // Each of the four 8-bit channels is mixed alone, whatever their order in the word.
  for (int shift = 0; shift < 32; shift += 8) {
    auto c = [&](int i) { return static_cast<double>((p[i] >> shift) & 0xFF); };
    const double v = (c(0) * (1 - ax) + c(1) * ax) * (1 - ay) + (c(2) * (1 - ax) + c(3) * ax) * ay;
    result |= static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << shift;
  }
  return result;
}

// The cells lie side by side in the strip at the button size, so Backward (4) with buttons 32 wide
// starts at x 128.
TRect Cell(const TVideoNavSkin& skin, TVideoNavCell cell) {
  const TSize size = skin.metrics.button;
  return TRect::FromSize(static_cast<int32_t>(cell) * size.Width, 0, size.Width, size.Height);
}

// The look picks one of the strips; an empty strip falls back to strips[0].
void DrawCell(TNavPicture& target, const TVideoNavSkin& skin, TNavLook look, TVideoNavCell cell, const TRect& rect) {
  const TNavPicture& strip = skin.strips[static_cast<size_t>(look)];
  // A look without its strip is shown with the normal one.
  StretchPicture(target, strip.Empty() ? skin.strips[0] : strip, Cell(skin, cell), rect);
}

// The glyphs of the text, in order; characters without a glyph are left out.
std::vector<const TNavPicture*> GlyphsOf(TStringView text, const TVideoNavGlyphs& glyphs) {
  // Digits map to glyphs 0 to 9, ':' to 10 and the three characters " / " to 11. So "1:05 / 3:20"
  // gives nine glyphs, and a lone space gives none.
  std::vector<const TNavPicture*> row;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= u'0' && text[i] <= u'9') {
      row.push_back(&glyphs[static_cast<size_t>(text[i] - u'0')]);
    } else if (text[i] == u':') {
      row.push_back(&glyphs[10]);
    } else if (text.substr(i).starts_with(u" / ")) {
      row.push_back(&glyphs[11]);
      // Skips the space and slash after the first space; the loop's own step passes the last
      // space.
      i += 2;
    }
  }
  return row;
}

// The glyph's width scaled to the new height and rounded: a 20 by 30 glyph at height 15 is 10
// wide. A glyph with no height takes no room.
int32_t ScaledWidth(const TNavPicture& glyph, int32_t height) {
  return glyph.height > 0 ? static_cast<int32_t>(std::lround(static_cast<double>(glyph.width) * height / glyph.height))
                          : 0;
}

}  // namespace

// Two passes: the first sums the widths so the row can be centred, the second draws left to right.
void DrawTimeDisplay(TNavPicture& target, const TVideoNavLayout& layout, TStringView text,
                     const TVideoNavGlyphs& glyphs) {
  const std::vector<const TNavPicture*> row = GlyphsOf(text, glyphs);
  const int32_t height = layout.digitH;
  int32_t width = 0;
  for (const TNavPicture* glyph : row) width += ScaledWidth(*glyph, height);
  // With displayLeft 100, displayRight 300 and a row 80 wide, drawing starts at x 160.
  int32_t x = (layout.displayLeft + layout.displayRight - width) / 2;
  const int32_t y = (layout.height - height) / 2;
  for (const TNavPicture* glyph : row) {
    const int32_t w = ScaledWidth(*glyph, height);
    StretchPicture(target, *glyph, glyph->Bounds(), TRect::FromSize(x, y, w, height));
    x += w;
  }
}

// The piece is clipped to the source, and the clipped part fills the whole rectangle. Nothing is
// drawn when either one is empty.
void StretchPicture(TNavPicture& target, const TNavPicture& source, const TRect& piece, const TRect& rect) {
  const TRect from = piece.Intersect(source.Bounds());
  if (from.IsEmpty() || rect.IsEmpty()) return;
  TNavPicture scaled(rect.Width(), rect.Height());
  const double kx = static_cast<double>(from.Width()) / rect.Width(),
               ky = static_cast<double>(from.Height()) / rect.Height();
  // Each target pixel's centre is mapped back into the piece. With the piece 10 wide and the
  // rectangle 5 wide, kx is 2 and x 0 samples at 1.0, mixing source pixels 0 and 1.
  for (int32_t y = 0; y < scaled.height; ++y)
    for (int32_t x = 0; x < scaled.width; ++x) scaled.At(x, y) = Sample(source, from, (x + 0.5) * kx, (y + 0.5) * ky);
  BlendPicture(target, scaled, rect.Left, rect.Top);
}

// The caps are clamped so that they fit in the source and never overlap. The whole source height
// is stretched to the rectangle's height.
void DrawNinePatch(TNavPicture& target, const TNavPicture& source, int32_t capLeft, int32_t capRight,
                   const TRect& rect) {
  if (source.Empty() || rect.IsEmpty()) return;
  capLeft = std::clamp(capLeft, 0, source.width);
  capRight = std::clamp(capRight, 0, source.width - capLeft);
  int32_t left = capLeft, right = capRight;
  // When the rectangle is narrower than both caps, each side gets half of it, cut from the outer
  // edge of its cap. With a source 30 wide, caps of 10 and a rectangle 12 wide, columns 0 to 6 and
  // 24 to 30 are drawn, and the middle is 0 wide and skipped.
  if (rect.Width() < capLeft + capRight) {
    left = rect.Width() / 2;
    right = rect.Width() - left;
  }
  const int32_t h = source.height;
  StretchPicture(target, source, {0, 0, left, h}, {rect.Left, rect.Top, rect.Left + left, rect.Bottom});
  StretchPicture(target, source, {source.width - right, 0, source.width, h},
                 {rect.Right - right, rect.Top, rect.Right, rect.Bottom});
  // The middle always takes its source between the full caps. When the caps span the whole source,
  // this piece is empty and is skipped.
  StretchPicture(target, source, {capLeft, 0, source.width - capRight, h},
                 {rect.Left + left, rect.Top, rect.Right - right, rect.Bottom});
}

// A disabled layout gives an empty picture. The background goes first because every later step
// blends over it.
TNavPicture PaintVideoNavBar(const TVideoNavSkin& skin, const TVideoNavBar& bar, const TVideoNavGlyphs* glyphs) {
  const TVideoNavLayout& l = bar.Layout();
  if (l.disabled) return {};
  TNavPicture picture(l.width, l.height);
  DrawNinePatch(picture, skin.background, skin.backLeft, skin.backRight, picture.Bounds());
  // Buttons are centred vertically in the bar.
  const int32_t by = (l.height - l.buttonH) / 2;
  // A paused bar shows the Play cell and a playing one the Pause cell.
  DrawCell(picture, skin, bar.PlayLook(), bar.Paused() ? TVideoNavCell::Play : TVideoNavCell::Pause,
           TRect::FromSize(l.playLeft, by, l.buttonW, l.buttonH));
  for (size_t i = 0; i < bar.Buttons().size(); ++i) {
    // The cell follows the button's name, whichever place it was chosen in.
    const TVideoNavCell cell = bar.Buttons()[i] == u"backward" ? TVideoNavCell::Backward : TVideoNavCell::Forward;
    // Extra buttons take the layout's places from 1 on.
    DrawCell(picture, skin, bar.ButtonLook(static_cast<int32_t>(i)), cell,
             TRect::FromSize(l.ButtonLeft(static_cast<int32_t>(i) + 1), by, l.buttonW, l.buttonH));
  }
  // A volume of zero shows the SoundOff cell.
  DrawCell(picture, skin, bar.SoundLook(), bar.Volume() == 0 ? TVideoNavCell::SoundOff : TVideoNavCell::SoundOn,
           TRect::FromSize(l.soundLeft, by, l.buttonW, l.buttonH));
  const int32_t ty = (l.height - l.trackH) / 2, hy = (l.height - l.handleH) / 2;
  DrawNinePatch(picture, skin.line, skin.lineLeft, skin.lineRight, {l.x0, ty, l.x1, ty + l.trackH});
  DrawNinePatch(picture, skin.line, skin.lineLeft, skin.lineRight, {l.xv0, ty, l.xv1, ty + l.trackH});
  // Each handle is centred on its position, with half its width taken by integer division.
  const int32_t timeHandle = l.TimeHandle(bar.Time(), bar.Length()), volumeHandle = l.VolumeHandle(bar.Volume());
  for (int32_t centre : {timeHandle, volumeHandle})
    StretchPicture(picture, skin.handle, skin.handle.Bounds(),
                   TRect::FromSize(centre - l.handleW / 2, hy, l.handleW, l.handleH));
  if (glyphs) DrawTimeDisplay(picture, l, bar.TimeText(), *glyphs);
  return picture;
}

// Empty when the layout is disabled or the bar has no exit. The picture is a square with the bar's
// height as its side.
TNavPicture PaintVideoNavExit(const TVideoNavSkin& skin, const TVideoNavBar& bar) {
  const TVideoNavLayout& l = bar.Layout();
  if (l.disabled || !bar.HasExit()) return {};
  TNavPicture picture(l.height, l.height);
  DrawCell(picture, skin, bar.ExitLook(), TVideoNavCell::Exit, l.ExitCell());
  return picture;
}

}  // namespace zel
