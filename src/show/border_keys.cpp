/*
 * Reads a framed object's border, crop and aspect keys into one TBorderParams, each key falling
 * back to its default when absent: the three switches off, width 3.4, colour 0xFFFFFFFF, and empty
 * rectangles. CropRect's extra point is kept as the crop point, while the point read with
 * AspectParams is dropped.
 */
#include "show/border_keys.h"

#include "ini/ini_document.h"

namespace zel {

TBorderParams ReadBorderParams(const TIniIdentList& keys) {
  TBorderParams border;
  border.borderEnabled = keys.ReadBool(u"EnableBorder", false);
  border.cropEnabled = keys.ReadBool(u"EnableCrop", false);
  border.aspectEnabled = keys.ReadBool(u"EnableAspect", false);
  border.borderWidth = static_cast<float>(keys.ReadFloat(u"BorderWidth", 3.4));
  border.borderColor = keys.ReadColorAlpha(u"BorderColor", 0xFFFFFFFF);
  TIniFloatPoint cropPoint;
  // The rectangle's four sides go to cropRect as left, top, right, bottom; the point ReadRect
  // fills beside it becomes cropPoint.
  const TIniRect crop = keys.ReadRect(u"CropRect", {}, cropPoint);
  border.cropRect[0] = crop.left;
  border.cropRect[1] = crop.top;
  border.cropRect[2] = crop.right;
  border.cropRect[3] = crop.bottom;
  border.cropPoint[0] = cropPoint.x;
  border.cropPoint[1] = cropPoint.y;
  TIniFloatPoint unused;
  const TIniRect aspect = keys.ReadRect(u"AspectParams", {}, unused);
  border.aspect[0] = aspect.left;
  border.aspect[1] = aspect.top;
  border.aspect[2] = aspect.right;
  border.aspect[3] = aspect.bottom;
  return border;
}

}  // namespace zel
