/*
 * Holds the drawer logic shared by every device: one process-wide recursive lock taken for each
 * top-level frame, Draw's split between a framed top-level call and a bare nested one, letterbox
 * centring, the canvas size fallback, slide transitions, and borders built from boxes through
 * DrawBox. fNesting counts the Draw calls in progress, so an item that draws other items reuses
 * the frame already begun.
 */
#include "draw/device_drawer.h"

#include <algorithm>
#include <cmath>

namespace zel {

// A function-local static, made on first use; being recursive, the thread holding it may lock it
// again.
std::recursive_mutex& GlobalDrawingLock() {
  static std::recursive_mutex lock;
  return lock;
}

void TDeviceDrawer::DrawItemContent(TDrawItem& item) {
  Notify(&item, TFrameStage::BeforeItem);
  item.Draw(*this);
  Notify(&item, TFrameStage::AfterItem);
}

bool TDeviceDrawer::Draw(TDrawItem& item) {
  // A nested call, from an item drawing another: no frame, lock or Present, and false without
  // drawing when the device is not ready. TLeave lowers the count also when an exception passes.
  if (fNesting > 0) {
    if (!IsReady()) return false;
    ++fNesting;
    struct TLeave {
      int32_t& nesting;
      ~TLeave() { --nesting; }
    } leave{fNesting};
    DrawItemContent(item);
    return true;
  }

  std::lock_guard frameLock(GlobalDrawingLock());
  ++fNesting;
  bool presented = false;
  try {
    BeginFrame();
    // BeginFrame's answer is not used; only IsReady decides whether the item draws, and EndFrame
    // and Present run either way.
    if (IsReady()) DrawItemContent(item);
    EndFrame();
    presented = Present();
  } catch (...) {
    --fNesting;
    item.AfterDraw(*this);
    throw;
  }
  --fNesting;
  item.AfterDraw(*this);
  return presented;
}

void TDeviceDrawer::ApplyViewSize() {
  if (!fViewSizeSet) return;
  const TRect& outer = fClipRect.IsEmpty() ? fScreenRect : fClipRect;
  const int32_t width = fViewSize.X;
  const int32_t height = fViewSize.Y;
  // Rounded half away from zero: a 1440-wide view in a 1921-wide screen gives lround(240.5) = 241.
  const int32_t left =
      outer.Left + static_cast<int32_t>(std::lround((outer.Width() - static_cast<double>(width)) / 2.0));
  const int32_t top =
      outer.Top + static_cast<int32_t>(std::lround((outer.Height() - static_cast<double>(height)) / 2.0));
  const TRect view = TRect::FromSize(left, top, width, height);
  // A zero or negative stored size keeps the previous view rectangle.
  if (view.IsEmpty()) return;
  fViewRect = view;
}

TPoint TDeviceDrawer::CanvasSize() const noexcept {
  // Either dimension not positive falls back to the canvas rectangle's size.
  if (CanvasSizeSet()) return fCanvasSize;
  const TRect rect = CanvasRect();
  return {rect.Width(), rect.Height()};
}

void TDeviceDrawer::DrawTransition(TDrawItem* slideA, TDrawItem* slideB, TDrawTransition& transition) {
  // Without an effect only slideA is drawn, nothing when it is missing.
  if (!transition.IsEffect()) {
    if (slideA) Draw(*slideA);
    return;
  }
  transition.Prepare(*this, slideA);
  const double time = transition.Time();
  // Outside [0, Duration), before the start or after the end, slideB alone is drawn.
  if (time >= 0 && time < transition.Duration()) {
    transition.DrawEffect(*this, slideA, slideB);
  } else if (slideB) {
    Draw(*slideB);
  }
}

void TDeviceDrawer::DrawBorder(const TDrawPlane& plane, bool antialiased, float opacity, uint32_t color,
                               TFloatPoint outerSize, const TBorderWidths& widths) {
  TBoxDrawParams box;
  box.gradientType = 8;
  box.color1 = box.color2 = color;
  box.opacity = opacity;
  for (uint8_t& flag : box.antialias) flag = antialiased ? 1 : 0;
  // The side strips lie between the top and bottom ones, so no pixel is
  // covered twice (a translucent border would show its corners darker).
  const float sideHeight = std::max(0.0f, outerSize.y - widths.top - widths.bottom);
  const struct {
    float x, y, width, height;
  } strips[4] = {
      {0, 0, outerSize.x, widths.top},
      {0, widths.top, widths.left, sideHeight},
      {outerSize.x - widths.right, widths.top, widths.right, sideHeight},
      {0, outerSize.y - widths.bottom, outerSize.x, widths.bottom},
  };
  for (const auto& strip : strips) {
    if (strip.width <= 0 || strip.height <= 0) continue;
    box.width = strip.width;
    box.height = strip.height;
    // Shifting the anchor by the strip's corner places the box's pixel (0, 0) at outer pixel (x,
    // y); e.g. with anchor (0, 0) and top width 5 the left strip gets anchor (0, -5).
    const TFloatPoint anchor{plane.anchor.x - strip.x, plane.anchor.y - strip.y};
    DrawBox(box, plane.position, plane.axisX, plane.axisY, anchor);
  }
}

}  // namespace zel
