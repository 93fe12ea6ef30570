/*
 * Ties a drawer to the render device and turns device events into state bits the engine polls. A
 * messenger registered with the device clears the controller's device pointer if the device is
 * destroyed first; otherwise the controller removes and deletes it. MarkLost and DeviceRefresh set
 * atomic flags from any thread and wake the engine. State reads and clears each flag in one
 * exchange, and adds Redraw for a window whose bounds changed.
 */
#include "player/draw_controller.h"

#include "core/log.h"
#include "render/draw_device.h"
#include "render/drawer_3d.h"
#include "render/screen.h"

namespace zel {

TDeviceKilledMessenger2::~TDeviceKilledMessenger2() {
  if (fController) fController->DeviceGone();
}

TZelDrawController::TZelDrawController(TDrawDevice* device, std::unique_ptr<TDeviceDrawer> drawer)
    : fDevice(device), fDrawer(std::move(drawer)) {
  if (fDevice) {
    fMessenger = new TDeviceKilledMessenger2(this);
    fDevice->AddListener(fMessenger);
  }
}

TZelDrawController::~TZelDrawController() {
  fDrawer.reset();
  // The messenger is detached before it is deleted, so its destructor does not call DeviceGone on
  // a controller that is being destroyed; nothing is deleted unless the device still held it.
  if (fDevice && fMessenger && fDevice->RemoveListener(fMessenger)) {
    fMessenger->Detach();
    delete fMessenger;
  }
}

TDeviceDrawer& TZelDrawController::Drawer() {
  if (!fDrawer) {
    auto drawer = std::make_unique<T3DDrawer>();
    drawer->Init(fDevice);
    // When the screen releases its renderer, the controller marks the device lost and wakes the
    // engine.
    drawer->Screen().OnRelease = [this] { MarkLost(); };
    fDrawer = std::move(drawer);
  }
  return *fDrawer;
}

void TZelDrawController::MarkLost() {
  Log().Write("TZelDrawController.RndLost");
  fLost.store(true);
  fLostUntilReady.store(true);
  if (fWake) fWake();
}

void TZelDrawController::DeviceRefresh() {
  Log().Write("TZelDrawController.DeviceRefresh: DrawDevice Refresh!");
  fRefreshed.store(true);
  if (fWake) fWake();
}

bool TZelDrawController::WindowMoved() {
  auto* drawer = dynamic_cast<T3DDrawer*>(fDrawer.get());
  if (!drawer || !fDevice || !drawer->Screen().IsReady()) return false;
  const std::pair<TRect, TRect> now{drawer->Screen().Bounds(), fDevice->Bounds()};
  // Equal bounds clear the remembered pair, so a later mismatch counts as new even if it repeats
  // an earlier one.
  if (now.first == now.second) {
    fMovedSeen.reset();
    return false;
  }
  if (fMovedSeen == now) return false;
  fMovedSeen = now;
  return true;
}

uint32_t TZelDrawController::State() {
  uint32_t state = 0;
  if (fDrawer && fDrawer->IsReady()) {
    state |= static_cast<uint32_t>(TDrawState::Ready);
    if (fLostUntilReady.exchange(false)) Log().Write("TZelDrawController.GetState: Inited, not Reinited");
  }
  if (fLost.exchange(false)) state |= static_cast<uint32_t>(TDrawState::Lost);
  if (fRefreshed.exchange(false) || WindowMoved()) state |= static_cast<uint32_t>(TDrawState::Redraw);
  if (!fDevice || fDevice->IsActive()) state |= static_cast<uint32_t>(TDrawState::Active);
  return state;
}

}  // namespace zel
