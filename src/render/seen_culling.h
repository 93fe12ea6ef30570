// Whether a quad can reach the current target at all. A picture larger
// than the screen (zoomed, panned, drawn to cover the frame) has tiles that
// lie wholly outside it; the device would clip their triangles away, but
// only after binding their textures and sending their vertices, and each
// bound texture counts against the memory a software device lets one
// batch of work reference, so such tiles are better not sent.
#pragma once

#include "core/geometry.h"
#include "draw/geometry.h"
#include "render/projection.h"

namespace zel {

// Positions are taken to reach the device through the screen's projection,
// as the fixed vertex stage draws them (the player sets no vertex shader of
// its own).
//
// True when every corner is in front of the eye and the corners, where the
// perspective shows them, all lie beyond one side of the area (pixel
// space, seen on the screen plane). A quad that reaches behind the eye is
// never outside: its projection can wrap round.
bool SeenOutside(const TScreenPerspective& perspective, const T3DVector (&corners)[4], const TFloatRect& area);

}  // namespace zel
