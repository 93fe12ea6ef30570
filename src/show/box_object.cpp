/*
 * A box object: a filled rectangle whose size, fill mode and two colours with their alphas come
 * from its keys. Drawing turns these into TBoxDrawParams for the device drawer, and draws an
 * optional shadow first through a TObjectShadow that is made on first use and released with the
 * box's other resources. A box with no width or height draws nothing, not even its shadow.
 */
#include "show/box_object.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ini/ini_document.h"

namespace zel {

namespace {

// Listed in the order of TBoxFillMode, since the index read from FillMode is cast straight to that
// enum.
const std::array<TString, 5> kFillModeNames = {u"Solid", u"HGradient", u"VGradient", u"TLBRGradient", u"TRBLGradient"};

// Puts a clamped alpha above the low 24 bits: alpha 300 becomes 255 and alpha -5 becomes 0, while
// any top byte already in rgb is dropped.
uint32_t WithAlpha(uint32_t rgb, int32_t alpha) {
  return static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24 | (rgb & 0xFFFFFF);
}

}  // namespace

// Maps a fill mode to the drawer's gradient code; Solid, and any value outside the enum, falls
// through to 8.
uint8_t GradientTypeOf(TBoxFillMode mode) noexcept {
  switch (mode) {
    case TBoxFillMode::HGradient: return 6;
    case TBoxFillMode::VGradient: return 5;
    case TBoxFillMode::TLBRGradient: return 0;
    case TBoxFillMode::TRBLGradient: return 1;
    case TBoxFillMode::Solid: break;
  }
  return 8;
}

void TZelBox::ReadKindKeys(const TIniIdentList& keys) {
  const TIniPoint size = keys.ReadPoint(u"Size", {0, 0});
  SetSize({size.x, size.y});
  // The fill mode's name must match exactly.
  fFillMode = static_cast<TBoxFillMode>(keys.ReadIndex(u"FillMode", kFillModeNames, 0));
  // Alpha1 and Alpha2 default to 255, so a colour read without its alpha key keeps a top byte of
  // 255.
  fColor1 = WithAlpha(keys.ReadColor(u"Color1", 0), keys.ReadInteger(u"Alpha1", 255));
  fColor2 = WithAlpha(keys.ReadColor(u"Color2", 0), keys.ReadInteger(u"Alpha2", 255));
  fAntialiased = keys.ReadBool(u"Antialiased", false);
}

TBoxDrawParams TZelBox::DrawParams() const {
  TBoxDrawParams params;
  for (uint8_t& flag : params.antialias) flag = fAntialiased ? 1 : 0;
  params.gradientType = GradientTypeOf(fFillMode);
  params.color1 = fColor1;
  // A solid box passes its first colour for both ends, so the second colour never shows.
  params.color2 = fFillMode == TBoxFillMode::Solid ? fColor1 : fColor2;
  params.width = static_cast<float>(Size().Width);
  params.height = static_cast<float>(Size().Height);
  params.opacity = EffectiveOpacity();
  return params;
}

TZelBox::TZelBox(TZelObject* parent, TStringView guid) : TZelObject(parent, guid) {}

TZelBox::~TZelBox() = default;

void TZelBox::DrawShadow(TDeviceDrawer& drawer) {
  if (!Shadow().enabled) return;
  const TFloatPoint corner = CornerOffset();
  const double w = Size().Width, h = Size().Height;
  TShadowSource source;
  source.pictureName = u"N\\A";
  source.rect = {0, 0, static_cast<float>(w), static_cast<float>(h)};
  source.plane = {Origin(), XAxis(), YAxis(), {-corner.x, -corner.y}};
  // The shadow grows with the box's area: a 400 by 400 box has sizeFactor 1.0 and basis 400, and a
  // 100 by 400 box has 0.5 and 200.
  source.sizeFactor = std::sqrt(w * h) / 400.0;
  source.basis = std::sqrt(w * h);
  // The shadow fades as the box does.
  TBoxShadowLook look;
  look.gradientType = GradientTypeOf(fFillMode);
  look.startAlpha = static_cast<uint8_t>(fColor1 >> 24);
  // A solid box's shadow fades from and to the first colour's alpha; a gradient ends on the second
  // colour's.
  look.endAlpha = static_cast<uint8_t>((fFillMode == TBoxFillMode::Solid ? fColor1 : fColor2) >> 24);
  // Made on the first draw with a shadow, so boxes without one never hold a shadow object.
  if (!fShadowPicture) fShadowPicture = std::make_unique<TObjectShadow>();
  fShadowPicture->Draw(drawer, *this, source, EffectiveOpacity(), look);
}

void TZelBox::ReleaseResources(TDeviceDrawer& drawer) {
  if (fShadowPicture) fShadowPicture->Release(drawer);
  TZelObject::ReleaseResources(drawer);
}

void TZelBox::DrawSelf(TDeviceDrawer& drawer) {
  // Skips zero or negative sizes before the shadow, so an empty box leaves no shadow behind.
  if (Size().Width <= 0 || Size().Height <= 0) return;
  DrawShadow(drawer);
  const TFloatPoint corner = CornerOffset();
  drawer.DrawBox(DrawParams(), Origin(), XAxis(), YAxis(), {-corner.x, -corner.y});
}

}  // namespace zel
