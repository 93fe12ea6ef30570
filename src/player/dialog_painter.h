// Draws a dialog form as the picture its window shows: a light face, labels
// as text, fields as white boxes, buttons as raised boxes with the button
// Enter would press outlined and the focus marked. Text goes through the
// player's own text renderer.
#pragma once

#include <cstdint>
#include <vector>

#include "player/dialog_form.h"

namespace zel {

// The form's client area, 0xAARRGGBB, row after row.
std::vector<uint32_t> PaintDialog(const TDialogForm& form);

}  // namespace zel
