// Viewports: containers whose content is seen only through their masks.
#pragma once

#include <vector>

#include "draw/device_drawer.h"
#include "show/zel_object.h"

namespace zel {

class TZelMask;
class TZelVideoMask;

class TZelViewPort : public TZelObject {
 public:
  using TZelObject::TZelObject;

  // The picture and video mask children found at the last draw.
  const std::vector<TZelMask*>& Masks() const noexcept { return fMasks; }
  const std::vector<TZelVideoMask*>& VideoMasks() const noexcept { return fVideoMasks; }

  // Draws the children other than masks into an off-screen picture and
  // the drawer combines it with the masks; nothing at all while the
  // viewport is not drawable, at opacity 0, or without a mask that is
  // shown at an opacity above 0.
  void Draw(TDeviceDrawer& drawer) override;

 protected:
  void ReadKindKeys(const TIniIdentList& keys) override;

 private:
  void CollectMasks();
  // The layers of the masks shown; video masks hold their frames until
  // ReleaseVideoFrames.
  std::vector<TMaskLayer> TakeLayers(float opacity);
  void ReleaseVideoFrames();

  std::vector<TZelMask*> fMasks;
  std::vector<TZelVideoMask*> fVideoMasks;
};

}  // namespace zel
