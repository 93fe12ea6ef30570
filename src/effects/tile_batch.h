// One batch of triangles on a tile whose end is never skipped: when making
// the triangles throws, what was added is still drawn and the tile is left
// ready for the next batch before the exception goes on to the filter,
// which logs it and shows the incoming slide.
#pragma once

#include "effects/eff_tiles.h"

namespace zel {

template <typename TAdd>
void DrawTileBatch(TEffTile& tile, TAdd&& add) {
  tile.BeginTriangles(true, false);
  try {
    add(tile);
  } catch (...) {
    tile.EndTriangles();
    throw;
  }
  tile.EndTriangles();
}

}  // namespace zel
