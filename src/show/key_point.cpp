/*
 * Key points place an object's animated values at times given as an offset from one of four slide
 * anchors. The anchors are resolved by TSlideAnchorTimes from a slide's start, end and effect
 * lengths, and matched by name with the project's key folding. A key point's values start at
 * opacity and scales of 100 with all else 0, keep the scales above kMinKeyPointScale, and mark the
 * point changed only when a value moves at the fourth decimal.
 */
#include "show/key_point.h"

#include <cmath>

#include "ini/ini_document.h"

namespace zel {

std::span<const TString> KeyPointAnchorNames() {
  // The order of the names is the order of TKeyPointAnchor, since a name's index is cast to the
  // anchor.
  static const TString names[kKeyPointAnchorCount] = {u"SlideBegin", u"PrevEffectEnd", u"NextEffectBegin", u"SlideEnd"};
  return names;
}

const TString& KeyPointAnchorName(TKeyPointAnchor anchor) {
  // The modulo keeps any out-of-range anchor value inside the array.
  return KeyPointAnchorNames()[static_cast<size_t>(anchor) % kKeyPointAnchorCount];
}

std::optional<TKeyPointAnchor> KeyPointAnchorFromName(TStringView name) {
  // The project folds names the same way as its keys.
  const TString folded = IniFold(name);
  const auto names = KeyPointAnchorNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (IniFold(names[i]) == folded) return static_cast<TKeyPointAnchor>(i);
  return std::nullopt;
}

// With start 10, in-effect 2, end 20 and out-effect 3, the anchors are 10, 12, 20 and 23.
double TSlideAnchorTimes::AnchorTime(TKeyPointAnchor anchor) const {
  switch (anchor) {
    case TKeyPointAnchor::SlideBegin: return fStart;
    case TKeyPointAnchor::PrevEffectEnd: return fStart + fInEffect;
    case TKeyPointAnchor::NextEffectBegin: return fEnd;
    case TKeyPointAnchor::SlideEnd: return fEnd + fOutEffect;
  }
  // Reached only by values outside the enum, which fall back to the slide's start.
  return fStart;
}

TKeyPointValues::TKeyPointValues() {
  fValues.fill(0.0f);
  Set(TKeyValue::Opacity, 100.0f);
  Set(TKeyValue::ScaleX, 100.0f);
  Set(TKeyValue::ScaleY, 100.0f);
}

void TKeyPointValues::Set(TKeyValue which, float value) noexcept {
  // The negated test also catches NaN, which becomes the minimum scale.
  if ((which == TKeyValue::ScaleX || which == TKeyValue::ScaleY) && !(value >= kMinKeyPointScale))
    value = kMinKeyPointScale;
  fValues[static_cast<size_t>(which)] = value;
}

namespace {

// Compared in ten-thousandths, the precision the authoring side works in.
bool DiffersAtFourthDecimal(float a, float b) {
  // 1.00004 and 1.00001 both round to 10000 and count as equal; 1.0001 and 1.0 do not.
  return std::round(static_cast<double>(a) * 10000.0) != std::round(static_cast<double>(b) * 10000.0);
}

}  // namespace

bool TKeyPoint::SetValue(TKeyValue which, float value) noexcept {
  const float old = fValues.Get(which);
  fValues.Set(which, value);
  // The old value is compared with the value as stored after clamping, so a scale set below the
  // minimum twice reports no change the second time.
  const bool changed = DiffersAtFourthDecimal(old, fValues.Get(which));
  if (changed) fChanged = true;
  return changed;
}

bool TKeyPoint::SetColor(TKeyPointColor color) noexcept {
  // Colours are compared exactly, with no rounding.
  const bool changed = !(fValues.Color() == color);
  fValues.SetColor(color);
  if (changed) fChanged = true;
  return changed;
}

}  // namespace zel
