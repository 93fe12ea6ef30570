/*
 * Implements the draw device and the device window. The device takes its bounds and origin from
 * the window when it is made, stores bound changes and passes them to its renderer under the
 * device lock, and when destroyed detaches the renderer and frees the listeners it owns.
 * TDeviceWindow::Create makes a platform window with the engine's device window surface and then a
 * device on it. The window's destructor frees the device before the window.
 */
#include "render/draw_device.h"

#include <algorithm>

#include "core/log.h"
#include "render/engine_3d.h"
#include "render/renderer_3d.h"

namespace zel {

// Without a window the bounds and origin stay at their defaults, and WindowRect then falls back on
// them.
TDrawDevice::TDrawDevice(TPlatformWindow* window) : fWindow(window) {
  if (fWindow) {
    const TWindowSize size = fWindow->ClientSize();
    fBounds = {0, 0, size.width, size.height};
    const TWindowPoint position = fWindow->Position();
    fOrigin = {position.x, position.y};
  }
}

TDrawDevice::~TDrawDevice() {
  std::lock_guard guard(DeviceLock());
  if (fRenderer) fRenderer->DetachDevice();
  fRenderer = nullptr;
  // A listener's destructor may look for others (the store tells the
  // renderer, the messenger tells the screen), so each one is taken out of
  // the list before it is freed.
  while (!fListeners.empty()) {
    TObj* listener = fListeners.front();
    fListeners.erase(fListeners.begin());
    if (auto* shared = dynamic_cast<TRefObj*>(listener)) {
      shared->_Release();
    } else {
      delete listener;
    }
  }
}

TRect TDrawDevice::WindowRect() const {
  if (fWindow) {
    const TWindowPoint position = fWindow->Position();
    const TWindowSize size = fWindow->ClientSize();
    return TRect::FromSize(position.x, position.y, size.width, size.height);
  }
  // The fallback moves the bounds by the origin: bounds (0, 0, 800, 600) with origin (100, 50)
  // give (100, 50, 900, 650).
  return {fBounds.Left + fOrigin.X, fBounds.Top + fOrigin.Y, fBounds.Right + fOrigin.X, fBounds.Bottom + fOrigin.Y};
}

void TDrawDevice::SetBounds(const TRect& bounds, TPoint origin, bool fullScreen) {
  // A call that changes nothing returns before the lock is taken, so the renderer is not asked to
  // update.
  if (bounds == fBounds && origin == fOrigin && fullScreen == fFullScreen) return;
  fBounds = bounds;
  fOrigin = origin;
  fFullScreen = fullScreen;
  // The fields are stored before the lock is taken; only the renderer's update runs under it.
  std::lock_guard guard(DeviceLock());
  if (fRenderer) fRenderer->UpdateBounds();
}

void TDrawDevice::AddListener(TObj* listener) {
  if (listener) fListeners.push_back(listener);
}

bool TDrawDevice::RemoveListener(TObj* listener) {
  // Only the first matching entry is taken out.
  auto it = std::find(fListeners.begin(), fListeners.end(), listener);
  if (it == fListeners.end()) return false;
  fListeners.erase(it);
  return true;
}

std::unique_ptr<TDeviceWindow> TDeviceWindow::Create(int width, int height, bool visible, const char* title) {
  T3DEngine* engine = Get3DEngine();
  // Without an engine there is no device window surface to ask for, so no window is made.
  if (!engine) return nullptr;
  std::string error;
  std::unique_ptr<TPlatformWindow> window =
      CreatePlatformWindow({title, width, height, visible, engine->DeviceWindowSurface()}, error);
  if (!window) {
    Log().Write("Cannot make a device window: " + error);
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<TDeviceWindow>(new TDeviceWindow(std::move(window)));
}

TDeviceWindow::TDeviceWindow(std::unique_ptr<TPlatformWindow> window)
    : fWindow(std::move(window)), fDevice(std::make_unique<TDrawDevice>(fWindow.get())) {}

TDeviceWindow::~TDeviceWindow() {
  // The device and what hangs on it (the GL context) go before the window.
  fDevice.reset();
  fWindow.reset();
}

}  // namespace zel
