/*
 * Places the navigation bar in screen coordinates and maps screen pointer events into the bar's
 * picture pixels. TNavPanel::Pointer first feeds a move to the fader, then hands the scaled event
 * to the bar. Last it records whether the pointer is over the bar, which keeps the fader from
 * hiding the bar and lets the result report that the panel took the event.
 */
#include "player/nav_panel.h"

#include <algorithm>
#include <cmath>

#include "player/nav_actions.h"
#include "player/third_slide.h"

namespace zel {

namespace {

// Floor division, so that a pointer left of or above the bar stays outside.
int32_t FloorDiv(int64_t a, int64_t b) { return static_cast<int32_t>(a >= 0 ? a / b : -((-a + b - 1) / b)); }

}  // namespace

TRect NavBarRect(const TNavPanelOptions& options, const TRect& area, TSize picture) {
  // Example: an area 600 high at a view scale of 10 gives a bar 60 high; a 200×40 picture then
  // makes it round(200 × 60 / 40) = 300 wide.
  const int32_t height = std::max(1, static_cast<int32_t>(std::lround(area.Height() * options.viewScale / 100)));
  const int32_t width =
      picture.Height > 0
          ? std::max(1, static_cast<int32_t>(std::lround(static_cast<double>(picture.Width) * height / picture.Height)))
          : 0;
  const TPoint at = PlaceItem(PlacementFor(options.placeCode, options.offset), area, width, height);
  return TRect::FromSize(at.X, at.Y, width, height);
}

TRect NavVideoBarRect(const TRect& area, TSize picture) {
  // Halving in integers centres the bar; an odd difference puts the extra pixel on the right.
  const int32_t left = area.Left + (area.Width() - picture.Width) / 2;
  return TRect::FromSize(left, area.Bottom - picture.Height, picture.Width, picture.Height);
}

TNavPanel::TNavPanel(const TNavPanelOptions& options, const TRect& area, std::unique_ptr<TNavBar> bar)
    : fOptions(options), fArea(area), fBar(std::move(bar)), fFader(options) {}

TRect TNavPanel::BarRect() const {
  return NavBarRect(fOptions, fArea, {fBar->Picture().width, fBar->Picture().height});
}

TZelActionInfo TNavPanel::Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton) {
  if (event == TNavPointerEvent::Move) fFader.Moved(x, y);
  const TRect rect = BarRect();
  const TNavPicture& picture = fBar->Picture();
  std::optional<TString> fired;
  if (!rect.IsEmpty()) {
    // Screen offsets are scaled by the picture size over the rectangle size. The 64-bit product
    // avoids overflow, and floor division keeps a pointer one screen pixel left of the bar at a
    // negative picture x. Example: a rectangle 300 wide over a picture 200 wide maps Left + 150 to
    // 100.
    const int32_t px = FloorDiv(int64_t{x - rect.Left} * picture.width, rect.Width());
    const int32_t py = FloorDiv(int64_t{y - rect.Top} * picture.height, rect.Height());
    fired = fBar->Pointer(event, px, py, leftButton);
  }
  // fOver is judged on the screen rectangle, independently of whether a button fired.
  fOver = x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
  fFader.SetOverPanel(fOver);
  return NavEventResult(fired, fOver);
}

}  // namespace zel
