/*
 * Renders a TDialogForm into an ARGB pixel buffer the size of its client area, with no window
 * involved. PaintDialog paints the controls in order on a canvas that starts filled with the face
 * colour. Each control is filled, framed and captioned according to its kind, whether it has the
 * focus, and whether it is the active button. Text comes from the vector text producer as an
 * image, and only its alpha is blended in as black ink.
 */
#include "player/dialog_painter.h"

#include <algorithm>
#include <memory>

#include "textout/simple_vector_text.h"
#include "textout/text_producer.h"

namespace zel {

namespace {

constexpr uint32_t kFace = 0xFFF0F0F0;
constexpr uint32_t kFieldFace = 0xFFFFFFFF;
constexpr uint32_t kButtonFace = 0xFFE1E1E1;
constexpr uint32_t kFrame = 0xFF7A7A7A;
constexpr uint32_t kActiveFrame = 0xFF0078D7;
constexpr uint32_t kInk = 0xFF000000;
// The renderer's fonts are 72 points at scale 1; this gives the dialog's
// text about 13 pixels a line.
constexpr float kTextScale = 0.14f;

// Where a line of text sits across its rectangle.
enum class TTextPlace : uint8_t { Left, Centre, FieldEnd };

class TCanvas {
 public:
  explicit TCanvas(TWindowSize size)
      : fWidth(size.width), fHeight(size.height), fPixels(static_cast<size_t>(size.width * size.height), kFace) {}

  void Fill(const TRect& r, uint32_t colour);
  void Frame(const TRect& r, uint32_t colour, int thickness);
  // Text in the rectangle, vertically centred.
  void Text(const TString& text, const TRect& r, TTextPlace place);
  std::vector<uint32_t> Take() { return std::move(fPixels); }

 private:
  void Blend(int x, int y, uint32_t alpha);

  int fWidth;
  int fHeight;
  std::vector<uint32_t> fPixels;
};

void TCanvas::Fill(const TRect& r, uint32_t colour) {
  // Clipping to the canvas keeps rectangles that reach past the dialog inside the buffer; an empty
  // intersection runs no rows, or its negative width is clamped to 0.
  const TRect clip = r.Intersect({0, 0, fWidth, fHeight});
  for (int y = clip.Top; y < clip.Bottom; ++y)
    std::fill_n(fPixels.begin() + y * fWidth + clip.Left, std::max(0, clip.Width()), colour);
}

void TCanvas::Frame(const TRect& r, uint32_t colour, int thickness) {
  Fill({r.Left, r.Top, r.Right, r.Top + thickness}, colour);
  Fill({r.Left, r.Bottom - thickness, r.Right, r.Bottom}, colour);
  Fill({r.Left, r.Top, r.Left + thickness, r.Bottom}, colour);
  Fill({r.Right - thickness, r.Top, r.Right, r.Bottom}, colour);
}

void TCanvas::Blend(int x, int y, uint32_t alpha) {
  // The ink is black: blending scales the face down.
  uint32_t& pixel = fPixels[static_cast<size_t>(y * fWidth + x)];
  // Example: alpha 255 gives black, and alpha 128 turns a channel of 240 into 240*127/255 = 119.
  const uint32_t keep = 255 - alpha;
  const uint32_t r = ((pixel >> 16) & 0xFF) * keep / 255;
  const uint32_t g = ((pixel >> 8) & 0xFF) * keep / 255;
  const uint32_t b = (pixel & 0xFF) * keep / 255;
  pixel = 0xFF000000 | (r << 16) | (g << 8) | b;
}

void TCanvas::Text(const TString& text, const TRect& r, TTextPlace place) {
  if (text.empty()) return;
  TTextProducer producer;
  producer.SetVectorText(std::make_unique<TSimpleVectorText>(TFontParams{}, std::vector<TString>{text}));
  const std::unique_ptr<TImage> image = producer.Produce(kInk, 0x00FFFFFF, kTextScale);
  TBitmap* bitmap = image->Store().GetMipLevel(0);
  // Centred text that is wider than its rectangle starts left of it and is clipped on both sides.
  int left = place == TTextPlace::Centre ? r.Left + (r.Width() - image->Width()) / 2 : r.Left;
  // A field's text longer than the field shows its end, where typing goes
  // (a path's file name).
  if (place == TTextPlace::FieldEnd && image->Width() > r.Width()) left = r.Right - image->Width();
  const int top = r.Top + (r.Height() - image->Height()) / 2;
  // Text is clipped to its own rectangle, not just to the canvas, so long captions never spill
  // into neighbouring controls.
  const TRect clip = r.Intersect({0, 0, fWidth, fHeight});
  for (int y = 0; y < image->Height(); ++y) {
    for (int x = 0; x < image->Width(); ++x) {
      const int cx = left + x, cy = top + y;
      if (cx < clip.Left || cx >= clip.Right || cy < clip.Top || cy >= clip.Bottom) continue;
      const uint32_t alpha = AlphaOf(bitmap->PixelColor(x, y));
      if (alpha != 0) Blend(cx, cy, alpha);
    }
  }
}

TRect Inset(const TRect& r, int by) { return {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by}; }

void PaintControl(TCanvas& canvas, const TDialogForm& form, size_t index) {
  const TDialogControl& control = form.Controls()[index];
  const bool focused = form.Focus() == index;
  switch (control.kind) {
    case TDialogControlKind::Label: canvas.Text(control.text, control.bounds, TTextPlace::Left); break;
    case TDialogControlKind::Edit:
      canvas.Fill(control.bounds, kFieldFace);
      canvas.Frame(control.bounds, focused ? kActiveFrame : kFrame, focused ? 2 : 1);
      // The text sits 5 pixels inside the frame, and a masked field paints the bullets from Shown,
      // never its content.
      canvas.Text(form.Shown(index), Inset(control.bounds, 5), TTextPlace::FieldEnd);
      break;
    case TDialogControlKind::Button: {
      // The button Enter would press gets the thick frame in the active colour, and the focused
      // one also gets an inner 1-pixel frame, so both show when they differ.
      const bool active = form.ActiveButton() == index;
      canvas.Fill(control.bounds, kButtonFace);
      canvas.Frame(control.bounds, active ? kActiveFrame : kFrame, active ? 2 : 1);
      if (focused) canvas.Frame(Inset(control.bounds, 4), kFrame, 1);
      canvas.Text(control.text, Inset(control.bounds, 5), TTextPlace::Centre);
      break;
    }
    case TDialogControlKind::CheckBox: {
      // A square as high as the line, ticked with a smaller square of ink.
      const int side = control.bounds.Height();
      const TRect box{control.bounds.Left, control.bounds.Top, control.bounds.Left + side, control.bounds.Bottom};
      canvas.Fill(box, kFieldFace);
      canvas.Frame(box, focused ? kActiveFrame : kFrame, focused ? 2 : 1);
      // Example: a 13-pixel-high box is inset by 13/4 = 3 on each side, which leaves a 7-pixel
      // square of ink.
      if (control.checked) canvas.Fill(Inset(box, side / 4), kInk);
      // The caption starts half a box width to the right of the box.
      canvas.Text(control.text, {box.Right + side / 2, box.Top, control.bounds.Right, box.Bottom}, TTextPlace::Left);
      break;
    }
  }
}

}  // namespace

std::vector<uint32_t> PaintDialog(const TDialogForm& form) {
  TCanvas canvas(form.ClientSize());
  for (size_t i = 0; i < form.Controls().size(); ++i) PaintControl(canvas, form, i);
  return canvas.Take();
}

}  // namespace zel
