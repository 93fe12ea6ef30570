// Paints the video bar and its exit button from the skin's pictures and
// the bar's state: the background and track lines as nine-patches, the
// button cells of each look, the handles and the time display. The
// display's glyphs are made by the caller (the text producer in the
// player), so that painting needs no fonts.
#pragma once

#include <array>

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

// The display's glyphs: the digits 0 to 9, then ":" and " / ".
using TVideoNavGlyphs = std::array<TNavPicture, 12>;

// The time text in glyphs scaled to the digit height (widths in
// proportion), centred in the display's room and the bar's height.
void DrawTimeDisplay(TNavPicture& target, const TVideoNavLayout& layout, TStringView text,
                     const TVideoNavGlyphs& glyphs);

// Without glyphs the display is left out.
TNavPicture PaintVideoNavBar(const TVideoNavSkin& skin, const TVideoNavBar& bar,
                             const TVideoNavGlyphs* glyphs = nullptr);
TNavPicture PaintVideoNavExit(const TVideoNavSkin& skin, const TVideoNavBar& bar);

}  // namespace zel
