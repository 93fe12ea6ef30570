/*
 * Draws a viewport's other children through the masks among its children. Each draw collects the
 * picture masks and video masks again and takes one layer from each drawable mask whose opacity is
 * above zero. It then hands the layers and the remaining children to the drawer. Video frames
 * taken for layers are given back on every exit once taking has begun.
 */
#include "show/viewport_object.h"

#include "core/log.h"
#include "ini/ini_document.h"
#include "show/picture_object.h"
#include "show/video_object.h"

namespace zel {

namespace {

// What the drawer draws through the masks: the viewport's other children.
class TViewportContent : public TDrawItem {
 public:
  // Only a reference to the vector is kept, so the vector must outlive the item; Draw builds both
  // on its own stack.
  explicit TViewportContent(const std::vector<TZelObject*>& children) : fChildren(children) {}
  void Draw(TDeviceDrawer& drawer) override {
    for (TZelObject* child : fChildren) drawer.Draw(*child);
  }

 private:
  const std::vector<TZelObject*>& fChildren;
};

}  // namespace

void TZelViewPort::ReadKindKeys(const TIniIdentList& keys) {
  const TObjectSize current = Size();
  // A missing "Size" key keeps the current size.
  const TIniPoint size = keys.ReadPoint(u"Size", {current.Width, current.Height});
  SetSize({size.x, size.y});
}

void TZelViewPort::CollectMasks() {
  fMasks.clear();
  fVideoMasks.clear();
  for (TZelObject* child : Children()) {
    if (auto* mask = dynamic_cast<TZelMask*>(child)) fMasks.push_back(mask);
    if (auto* video = dynamic_cast<TZelVideoMask*>(child)) fVideoMasks.push_back(video);
  }
}

std::vector<TMaskLayer> TZelViewPort::TakeLayers(float opacity) {
  std::vector<TMaskLayer> layers;
  for (const TZelMask* mask : fMasks) {
    if (!mask->Drawable() || mask->Opacity() <= 0) continue;
    TMaskLayer layer;
    // Example: viewport opacity 80 and mask opacity 50 give a layer at 80 x 50 / 100 = 40 percent.
    if (mask->MaskLayer(opacity * mask->Opacity() / 100.0f, layer)) layers.push_back(layer);
  }
  for (TZelVideoMask* mask : fVideoMasks) {
    if (!mask->Drawable() || mask->Opacity() <= 0) continue;
    TMaskLayer layer;
    if (mask->TakeMaskLayer(opacity * mask->Opacity() / 100.0f, layer)) layers.push_back(layer);
  }
  return layers;
}

void TZelViewPort::ReleaseVideoFrames() {
  for (TZelVideoMask* mask : fVideoMasks) mask->ReleaseMaskFrame();
}

void TZelViewPort::Draw(TDeviceDrawer& drawer) {
  CollectMasks();
  // Both happen before the opacity check, so they run even when nothing is drawn.
  ResetChangeTracking(false);
  const float opacity = EffectiveOpacity();
  if (!Drawable() || opacity <= 0) return;
  // The frames go back to their sources also when drawing fails.
  struct TRelease {
    TZelViewPort& viewport;
    ~TRelease() { viewport.ReleaseVideoFrames(); }
  } release{*this};
  const std::vector<TMaskLayer> layers = TakeLayers(opacity);
  // Without any mask layer the content is not drawn at all.
  if (layers.empty()) return;
  std::vector<TZelObject*> content;
  for (TZelObject* child : Children()) {
    // The masks are left out of the content that is drawn through them.
    if (!dynamic_cast<TZelMask*>(child) && !dynamic_cast<TZelVideoMask*>(child)) content.push_back(child);
  }
  TViewportContent item(content);
  drawer.DrawMask(layers, item, nullptr);
}

}  // namespace zel
