/*
 * Builds and keeps the renderer for the draw device and runs each frame on it. AssignDevice hangs
 * a messenger on the device's listeners and creates a renderer through the 3D engine. BeginScene
 * rebuilds that renderer whenever the bounds, window or full-screen state drift or the
 * device-killed flag was raised, then puts the back buffer at the bottom of the render-target
 * stack. PushRenderTarget and PopRenderTarget flush the batcher and re-aim the renderer through
 * ApplyTop, so queued triangles reach the target they were drawn for. Registered resources drop
 * their device objects on device or full-screen changes, and on destruction they are only told the
 * screen is gone.
 */
#include "render/screen.h"

#include <algorithm>

#include "core/log.h"
#include "render/custom_texture.h"
#include "render/draw_device.h"
#include "render/engine_3d.h"
#include "render/projection.h"
#include "render/shader.h"
#include "render/vertex_buffer.h"

namespace zel {

// Runs when the device goes first: the screen forgets both pointers, so it never calls
// RemoveListener on the dead device or deletes this messenger a second time.
TDeviceKilledMessenger::~TDeviceKilledMessenger() {
  if (fScreen) {
    fScreen->fDevice = nullptr;
    fScreen->fMessenger = nullptr;
  }
}

T3DScreen::T3DScreen() { fBatcher = std::make_unique<TVertexBuffer>(this); }

// Detach comes before delete so the messenger's destructor leaves this screen's fields alone while
// it is being torn down.
T3DScreen::~T3DScreen() {
  if (fMessenger) {
    if (fDevice) fDevice->RemoveListener(fMessenger);
    fMessenger->Detach();
    delete fMessenger;
    fMessenger = nullptr;
  }
  fBatcher.reset();
  fTargets.clear();
  fRenderer.reset();
  // The resources belong to their owners; they only lose their screen.
  auto resources = std::move(fResources);
  // A moved-from vector is only valid, not surely empty, so it is cleared; walking the moved-out
  // copy lets ScreenGone call Unregister without breaking the loop.
  fResources.clear();
  for (TScreenResource* resource : resources) resource->ScreenGone();
}

// Duplicates are not checked: a resource registered twice is listed twice, and each Unregister
// call removes one occurrence.
void T3DScreen::Register(TScreenResource* resource) { fResources.push_back(resource); }

void T3DScreen::Unregister(TScreenResource* resource) {
  auto it = std::find(fResources.begin(), fResources.end(), resource);
  if (it != fResources.end()) fResources.erase(it);
}

// Windowed devices use their own bounds; a full-screen one takes the monitor rectangle of the
// adapter under its window, falling back to the device bounds when there is no engine or the mode
// query fails.
TRect T3DScreen::BoundsFor(TDrawDevice& device) const {
  if (!device.FullScreen()) return device.Bounds();
  T3DEngine* engine = Get3DEngine();
  TAdapterMode mode;
  if (engine && engine->GetAdapterMode(engine->FindAdapter(device.WindowRect()), mode)) return mode.Monitor;
  return device.Bounds();
}

bool T3DScreen::IsReady() const {
  // The kill flag is checked as well because the renderer object outlives the loss until the next
  // frame boundary releases it.
  return fRenderer && !fRendererKilled.load(std::memory_order_acquire) && fRenderer->IsOperational();
}

void T3DScreen::AssignDevice(TDrawDevice* device) {
  ZEL_ASSERT(device != nullptr, "DrawDevice=nil");
  const TRect bounds = BoundsFor(*device);
  Log().WriteRect("T3DScreen.AssignDevice, bounds= ", bounds.Left, bounds.Top, bounds.Right, bounds.Bottom);
  // Nothing to do when device, full-screen state and bounds all match; any difference rebuilds the
  // renderer below.
  if (device == fDevice && device->FullScreen() == fFullScreen && bounds == fBounds) {
    Log().Write("T3DScreen.AssignDevice, Exit By Same FullScreen Or Same Windowed");
    return;
  }
  // The messenger is created once and moved from the old device's listeners to the new one.
  if (device != fDevice) {
    if (!fMessenger) {
      fMessenger = new TDeviceKilledMessenger(this);
    } else if (fDevice) {
      fDevice->RemoveListener(fMessenger);
    }
    device->AddListener(fMessenger);
  }
  // Resources lose their device objects on a new device or when either the old or the new state is
  // full screen. For example, the same windowed device resized from 800x600 to 1024x768 keeps them
  // and only gets a new renderer.
  if (device != fDevice || fFullScreen || device->FullScreen()) ReleaseResources();
  fBounds = bounds;
  fDevice = device;
  fFullScreen = device->FullScreen();
  fWindow = device->Window();
  CreateRenderer();
}

void T3DScreen::CreateRenderer() {
  // Release runs first, so any early return below leaves no renderer and IsReady false; BeginScene
  // then retries each frame because fRenderer is empty.
  Release();
  if (!fDevice) {
    Log().Write("No window to draw");
    return;
  }
  T3DEngine* engine = Get3DEngine();
  if (!engine || !engine->IsReady()) {
    Log().Write("Can't init");
    return;
  }
  const int adapter = engine->FindAdapter(fDevice->WindowRect());
  TAdapterMode mode;
  if (!engine->GetAdapterMode(adapter, mode)) {
    Log().Write("Can't GetDisplayMode");
    return;
  }
  fAdapter = adapter;
  // The flag is cleared before creation so a stale loss does not kill the new renderer; the
  // callback only stores the flag because it may come on any thread.
  fRendererKilled.store(false, std::memory_order_release);
  fRenderer = engine->CreateRenderer(*fDevice, mode);
  if (fRenderer) fRenderer->OnDeviceKilled = [this] { fRendererKilled.store(true, std::memory_order_release); };
}

void T3DScreen::Release() {
  fRenderer.reset();
  // Clearing fReady makes the next ready frame call CreateDevice on the shaders again, and the
  // emptied stack makes BeginScene push a fresh back-buffer entry.
  fReady = false;
  fTargets.clear();
  fOffset = {};
  if (OnRelease) OnRelease();
}

void T3DScreen::ReleaseResources() {
  // Iterates a copy so ReleaseDevice may register or unregister resources without invalidating the
  // loop.
  const auto resources = fResources;
  for (TScreenResource* resource : resources) resource->ReleaseDevice();
}

bool T3DScreen::BeginScene() {
  // A renderer whose device was lost is made anew at once, so the frame
  // after the loss draws again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // exchange both reads and clears the flag, so one loss releases the renderer once.
    if (fRendererKilled.exchange(false, std::memory_order_acq_rel)) Release();
    if (fDevice) {
      const TRect bounds = BoundsFor(*fDevice);
      if (!fRenderer || bounds != fBounds || fDevice->Window() != fWindow || fDevice->FullScreen() != fFullScreen) {
        Log().WriteRect("T3DScreen.BeginScene, R= ", bounds.Left, bounds.Top, bounds.Right, bounds.Bottom);
        // Same rule as AssignDevice: only a full-screen change on either side releases the
        // resources.
        if (fFullScreen || fDevice->FullScreen()) ReleaseResources();
        fBounds = bounds;
        fWindow = fDevice->Window();
        fFullScreen = fDevice->FullScreen();
        CreateRenderer();
      }
    }
    const bool ready = IsReady();
    // Only on the move from not ready to ready: shaders make their device objects here, while the
    // header has other resources make theirs on demand.
    if (ready && !fReady) {
      for (TScreenResource* resource : fResources) {
        if (auto* shader = dynamic_cast<TShader*>(resource)) shader->CreateDevice();
      }
    }
    fReady = ready;
    if (!ready) return false;
    fRenderer->SetCullNone(true);
    fBatcher->SetCapacity(32, 2);
    // An empty stack means the renderer is new or was released: the back buffer goes in as the
    // bottom entry, and offset, projection and viewport are reset to the full bounds.
    if (fTargets.empty()) {
      fTargets.push_back(std::make_unique<TRenderTargetWrapper>(TPoint{}, fRenderer->GetBackBuffer(), nullptr,
                                                                T3DSize{fBounds.Width(), fBounds.Height()}, true));
      fOffset = {};
      fRenderer->SetRenderTarget(nullptr);
      SetProjection({0, 0}, {fBounds.Width(), fBounds.Height()});
      fRenderer->SetViewport({0, 0, fBounds.Width(), fBounds.Height()}, 0.0f, 1.0f);
    }
    if (fRenderer->BeginScene()) return true;
    // A failure without a loss ends the frame; a loss during BeginScene gives the loop its second
    // and last pass to rebuild the renderer.
    if (!fRendererKilled.load(std::memory_order_acquire)) return false;
  }
  return false;
}

bool T3DScreen::EndScene(bool present) {
  if (!IsReady()) return false;
  // Flushing first puts the batcher's last triangles into this scene; Present runs only when
  // EndScene succeeded, with fBounds as both source and destination.
  fBatcher->Flush();
  bool ok = fRenderer->EndScene();
  if (present && ok) {
    const TRect rects[1] = {fBounds};
    ok = fRenderer->Present(rects, rects);
  }
  return ok;
}

T3DSize T3DScreen::TopSize() const {
  // The size recorded at push time: the surface itself may be gone.
  if (fTargets.empty() || fTargets.back()->BackBuffer) return {fBounds.Width(), fBounds.Height()};
  return fTargets.back()->Size;
}

void T3DScreen::TextureGone(T3DTexture* texture) {
  if (!texture) return;
  for (auto& target : fTargets) {
    // Back-buffer entries are skipped, and every entry for the texture is cleared; ApplyTop then
    // sees no surface and gives that entry an empty viewport.
    if (!target->BackBuffer && target->Texture == texture) {
      target->Surface = nullptr;
      target->Texture = nullptr;
    }
  }
}

TRect T3DScreen::GetTargetRect() const {
  // Screen pixels count from the bounds' top-left corner, so the back
  // buffer covers (0, 0) to the bounds' size.
  const T3DSize size = TopSize();
  // For a target pushed at (100, 50) with size 256x128 this gives (100, 50) to (356, 178).
  return TRect::FromSize(fOffset.X, fOffset.Y, size.Width, size.Height);
}

bool T3DScreen::Clear(TColor color, bool depth) {
  if (!IsReady()) return false;
  fBatcher->Flush();
  // The bounds grown by a pixel, in the current target's own pixels.
  const TRect rect{-1 - fOffset.X, -1 - fOffset.Y, fBounds.Width() + 1 - fOffset.X, fBounds.Height() + 1 - fOffset.Y};
  const T3DSize size = TopSize();
  const TRect clipped = rect.Intersect({0, 0, size.Width, size.Height});
  // Nothing left to clear counts as success, not as a failure.
  if (clipped.IsEmpty()) return true;
  const TRect rects[1] = {clipped};
  return fRenderer->Clear(rects, kClearTarget | (depth ? kClearDepth : 0), 1.0f, color);
}

bool T3DScreen::ClearRect(const TRect& rect, TColor color) {
  if (!IsReady()) return false;
  fBatcher->Flush();
  // Screen pixels become the current target's own pixels by subtracting its offset.
  const TRect local{rect.Left - fOffset.X, rect.Top - fOffset.Y, rect.Right - fOffset.X, rect.Bottom - fOffset.Y};
  const T3DSize size = TopSize();
  const TRect clipped = local.Intersect({0, 0, size.Width, size.Height});
  if (clipped.IsEmpty()) return true;
  const TRect rects[1] = {clipped};
  return fRenderer->Clear(rects, kClearTarget, 1.0f, color);
}

void T3DScreen::SetProjection(TPoint offset, T3DSize targetSize) {
  // Without a canvas, positions are screen pixels; with one they are
  // canvas pixels, and the target's place and size are measured in them.
  const T3DSize space = PixelSpaceSize();
  float kx = 1.0f, ky = 1.0f, originX = 0.0f, originY = 0.0f;
  // With a 1920x1080 canvas on the rectangle (0, 0, 960, 540), kx is 2: a target at screen (100,
  // 50) of 256x128 gets offset (200, 100) and size 512x256 in canvas pixels.
  if (HasCanvas()) {
    kx = static_cast<float>(fCanvasSize.Width) / static_cast<float>(fCanvasRect.Width());
    ky = static_cast<float>(fCanvasSize.Height) / static_cast<float>(fCanvasRect.Height());
    originX = static_cast<float>(fCanvasRect.Left);
    originY = static_cast<float>(fCanvasRect.Top);
  }
  TProjectionSetup setup;
  setup.BoundsWidth = static_cast<float>(space.Width);
  setup.BoundsHeight = static_cast<float>(space.Height);
  setup.OffsetX = (static_cast<float>(offset.X) - originX) * kx;
  setup.OffsetY = (static_cast<float>(offset.Y) - originY) * ky;
  // Sizes are kept at least 1 so the scale below is never zero.
  setup.TargetWidth = static_cast<float>(std::max(1, targetSize.Width)) * kx;
  setup.TargetHeight = static_cast<float>(std::max(1, targetSize.Height)) * ky;
  setup.PixelCenter = fRenderer->PixelCenterOffset();
  const TProjectionMatrices m = MakeProjection(setup);
  fRenderer->SetTransform(kTransformWorld, m.World);
  fRenderer->SetTransform(kTransformView, m.View);
  fRenderer->SetTransform(kTransformProjection, m.Projection);
  // Kept for ProjectionOffset and ProjectionScale, which report the last projection set.
  fProjectionOffset = {setup.OffsetX, setup.OffsetY};
  fProjectionScale = {setup.TargetWidth / setup.BoundsWidth, setup.TargetHeight / setup.BoundsHeight};
}

T3DSize T3DScreen::PixelSpaceSize() const {
  if (HasCanvas()) return fCanvasSize;
  // Clamped to 1 so SetProjection never divides by a zero bounds width or height.
  return {std::max(1, fBounds.Width()), std::max(1, fBounds.Height())};
}

TFloatPoint T3DScreen::ScreenToSpace(TFloatPoint point) const {
  if (!HasCanvas()) return point;
  const float kx = static_cast<float>(fCanvasSize.Width) / static_cast<float>(fCanvasRect.Width());
  const float ky = static_cast<float>(fCanvasSize.Height) / static_cast<float>(fCanvasRect.Height());
  // The same canvas mapping that SetProjection applies to a target's offset.
  return {(point.x - static_cast<float>(fCanvasRect.Left)) * kx, (point.y - static_cast<float>(fCanvasRect.Top)) * ky};
}

TFloatRect T3DScreen::TargetSpace(float margin) const {
  // The margin is added in screen pixels before mapping, so with a canvas it grows by the canvas
  // scale.
  const TRect target = GetTargetRect();
  const TFloatPoint topLeft =
      ScreenToSpace({static_cast<float>(target.Left) - margin, static_cast<float>(target.Top) - margin});
  const TFloatPoint bottomRight =
      ScreenToSpace({static_cast<float>(target.Right) + margin, static_cast<float>(target.Bottom) + margin});
  return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

TScreenPerspective T3DScreen::Perspective() const {
  TScreenPerspective p;
  const T3DSize space = PixelSpaceSize();
  p.CenterX = static_cast<float>(space.Width) / 2;
  p.CenterY = static_cast<float>(space.Height) / 2;
  // PixelX and PixelY are set only with a canvas; without one they keep the structure's defaults.
  p.EyeDistance = static_cast<float>(space.Height);
  if (HasCanvas()) {
    p.PixelX = static_cast<float>(fCanvasSize.Width) / static_cast<float>(fCanvasRect.Width());
    p.PixelY = static_cast<float>(fCanvasSize.Height) / static_cast<float>(fCanvasRect.Height());
  }
  return p;
}

void T3DScreen::SetCanvas(const TRect& rect, T3DSize size) {
  // Rectangle and size are set or cleared together, so HasCanvas never sees half a mapping.
  if (rect.IsEmpty() || size.IsEmpty()) {
    fCanvasRect = {};
    fCanvasSize = {};
  } else {
    fCanvasRect = rect;
    fCanvasSize = size;
  }
  if (IsReady() && !fTargets.empty()) {
    // The flush keeps already queued triangles on the old mapping before the top target is
    // reprojected.
    fBatcher->Flush();
    SetProjection(fOffset, TopSize());
  }
}

void T3DScreen::ApplyTop() {
  // Requires a non-empty stack; every caller pushes or keeps at least the back-buffer entry first.
  const TRenderTargetWrapper& top = *fTargets.back();
  fOffset = top.Offset;
  const T3DSize size = TopSize();
  if (!top.BackBuffer && !top.Surface) {
    // The target's texture went while it was on the stack: what is drawn
    // for it goes nowhere (an empty viewport on the back buffer).
    fRenderer->SetRenderTarget(nullptr);
    fRenderer->SetViewport({0, 0, 0, 0}, 0.0f, 1.0f);
  } else {
    fRenderer->SetRenderTarget(top.BackBuffer ? nullptr : top.Surface);
    fRenderer->SetViewport({0, 0, size.Width, size.Height}, 0.0f, 1.0f);
  }
  SetProjection(fOffset, size);
}

bool T3DScreen::PushRenderTarget(T3DTexture& texture, int x, int y, T3DSize limit) {
  if (!IsReady()) return false;
  T3DSurface* surface = texture.GetSurface(0);
  // Only level 0 is used, and only a device surface can be a render target.
  if (!surface || !surface->IsDeviceSurface()) return false;
  T3DSize size = surface->GetSize();
  // For example, a 2048x2048 pooled target with a limit of 800x600 is drawn as 800x600.
  if (!limit.IsEmpty()) size = {std::min(size.Width, limit.Width), std::min(size.Height, limit.Height)};
  fBatcher->Flush();
  // A push before the first BeginScene still gets the back buffer underneath, so PopRenderTarget
  // always has an entry to return to.
  if (fTargets.empty()) {
    fTargets.push_back(std::make_unique<TRenderTargetWrapper>(TPoint{}, fRenderer->GetBackBuffer(), nullptr,
                                                              T3DSize{fBounds.Width(), fBounds.Height()}, true));
  }
  fTargets.push_back(std::make_unique<TRenderTargetWrapper>(TPoint{x, y}, surface, &texture, size, false));
  ApplyTop();
  return true;
}

bool T3DScreen::PopRenderTarget() {
  // The bottom back-buffer entry is never popped, so false means nothing was pushed.
  if (fTargets.size() <= 1) return false;
  if (IsReady()) fBatcher->Flush();
  fTargets.pop_back();
  // When not ready the entry is still popped, but the renderer is not touched.
  if (IsReady()) ApplyTop();
  return true;
}

bool T3DScreen::SetViewport(const TRect& rect, float minDepth, float maxDepth) {
  if (!IsReady()) return false;
  fBatcher->Flush();
  // Only the renderer's viewport changes, not the projection; the next ApplyTop resets it to the
  // top target.
  return fRenderer->SetViewport(rect, minDepth, maxDepth);
}

}  // namespace zel
