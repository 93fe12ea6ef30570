// Paints the video bar and its exit button from the skin's pictures and
// the bar's state: the background and track lines as nine-patches, the
// button cells of each look, and the handles. The time display's glyphs
// come from the text producer and are not painted here.
#pragma once

#include "player/video_nav_bar.h"
#include "player/video_nav_skin.h"

namespace zel {

// A picture with left and right caps drawn into a rectangle: the caps at
// their own width (split at the middle when the rectangle is narrower than
// both), the middle stretched, everything blended over the target.
void DrawNinePatch(TNavPicture& target, const TNavPicture& source, int32_t capLeft, int32_t capRight,
                   const TRect& rect);
// The piece of the source stretched over the rectangle with bilinear
// filtering, blended over the target.
void StretchPicture(TNavPicture& target, const TNavPicture& source, const TRect& piece, const TRect& rect);

TNavPicture PaintVideoNavBar(const TVideoNavSkin& skin, const TVideoNavBar& bar);
TNavPicture PaintVideoNavExit(const TVideoNavSkin& skin, const TVideoNavBar& bar);

}  // namespace zel
