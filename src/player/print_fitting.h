// Where a picture goes on the printed page: the page turned to landscape
// when the picture is wider than high, the picture scaled to the page's
// height, or to its width when it would be too wide, its aspect kept, and
// centred.
#pragma once

#include "imaging/pdf_writer.h"
#include "player/print_paper.h"

namespace zel {

// The paper portrait, or landscape for a picture wider than high.
TPageSize OrientedPage(TPaper paper, int pictureWidth, int pictureHeight);

// The picture's box on the page, in points from its lower-left corner.
// The picture has a positive size.
TPdfBox FitOnPage(int pictureWidth, int pictureHeight, TPageSize page);

}  // namespace zel
