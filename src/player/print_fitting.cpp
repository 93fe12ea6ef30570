/*
 * Turns the page to match the picture's shape, then scales the picture to fill the page's height,
 * or its width when it would be too wide, and centres it.
 */
#include "player/print_fitting.h"

#include <utility>

namespace zel {

TPageSize OrientedPage(TPaper paper, int pictureWidth, int pictureHeight) {
  TPageSize page = PaperPoints(paper);
  if (pictureWidth > pictureHeight) std::swap(page.width, page.height);
  return page;
}

TPdfBox FitOnPage(int pictureWidth, int pictureHeight, TPageSize page) {
  const double w = pictureWidth, h = pictureHeight;
  TPdfBox box;
  box.width = w * page.height / h;
  box.height = page.height;
  // A 1000x400 picture on landscape A4 (842x595) would be 1487.5 wide at full height, so it
  // becomes 842 wide and 336.8 high, with y = 129.1.
  if (box.width >= page.width) {
    box.width = page.width;
    box.height = h * page.width / w;
  }
  box.x = (page.width - box.width) / 2;
  box.y = (page.height - box.height) / 2;
  return box;
}

}  // namespace zel
