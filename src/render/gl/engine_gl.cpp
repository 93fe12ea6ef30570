/*
 * Implements the engine on SDL video and OpenGL. A hidden 16x16 window with its own context is
 * made on the interface thread, and its context is used to read the adapter capabilities. Other
 * threads post a request for it and wait for the result with a timeout. Renderers get their device
 * on the interface thread. From any other thread, CreateRenderer returns the renderer at once and
 * posts a TInitData record; handling that record places the window, sets up the panel and the
 * device store, and attaches the store. Window restores are posted the same way. One hidden
 * context answers the capabilities for every display index.
 */
#include "render/gl/engine_gl.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "app/application.h"
#include "app/session_manager.h"
#include "core/log.h"
#include "platform/sdl/sdl_window.h"
#include "render/draw_device.h"
#include "render/gl/dev_store.h"
#include "render/gl/renderer_gl.h"

namespace zel {

namespace {

// Asks the interface thread to make the hidden device.
class THiddenDeviceRequest : public TObj {};

// Lowercases byte by byte through unsigned char, so a non-ASCII byte never reaches tolower as a
// negative value.
std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

std::string GLText(GLenum name) {
  const GLubyte* text = glGetString(name);
  // A null result becomes an empty string.
  return text ? reinterpret_cast<const char*>(text) : "";
}

// The steps of making a renderer's device, in order.

// The rectangle to restore afterwards: a full-screen renderer keeps the
// window's own placement, taken before it first covers the monitor (a later
// full-screen renderer on it finds the monitor's rectangle); a windowed one
// keeps its own rectangle.
TRectangleWrapper& KeepRestoreRect(TDrawDevice& device, SDL_Window* window, const TRect& rect, bool fullScreen) {
  auto* wrapper = device.FindListener<TRectangleWrapper>();
  if (!wrapper) {
    wrapper = new TRectangleWrapper();
    device.AddListener(wrapper);
  }
  // Once Saved is set, the placement is kept until a windowed renderer replaces it with its own
  // rectangle.
  if (fullScreen && !wrapper->Saved) {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    wrapper->Rect = TRect::FromSize(x, y, w, h);
    wrapper->Bordered = (SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) == 0;
    wrapper->Saved = true;
  } else if (!fullScreen) {
    wrapper->Rect = rect;
    wrapper->Saved = false;
  }
  return *wrapper;
}

// Desktop composition counts as always on here, so there is no exclusive
// mode: full screen is a borderless window over the monitor.
constexpr bool kExclusiveAllowed = false;

// Places a full-screen window over the monitor; whether the renderer has
// the screen to itself (a request for one windowed renderer is used up).
bool PlaceWindow(SDL_Window* window, const TRect& rect, bool fullScreen, TRectangleWrapper& wrapper) {
  // With exclusive mode off, every full-screen request becomes a borderless window over rect. A
  // monitor at (1920,0) sized 2560x1440 puts the window at 1920,0 with that size.
  if (fullScreen && !kExclusiveAllowed) {
    Log().WriteRect("Setwndposlocal ", rect.Left, rect.Top, rect.Right, rect.Bottom);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, rect.Left, rect.Top);
    SDL_SetWindowSize(window, rect.Width(), rect.Height());
    SDL_ShowWindow(window);
  }
  // This is always false while kExclusiveAllowed is false. NextWindowed is cleared either way, so
  // a windowed request applies only to the next creation.
  const bool exclusive = fullScreen && kExclusiveAllowed && !wrapper.NextWindowed;
  wrapper.NextWindowed = false;
  return exclusive;
}

// The device's panel; a panel made for another window goes.
TWinPanel& PanelFor(TDrawDevice& device, SDL_Window* window) {
  auto* panel = device.FindListener<TWinPanel>();
  // A panel left from another window is removed and deleted before a new panel is listed for this
  // window.
  if (panel && panel->Window != window) {
    device.RemoveListener(panel);
    delete panel;
    panel = nullptr;
  }
  if (!panel) {
    panel = new TWinPanel();
    panel->Window = window;
    device.AddListener(panel);
  }
  return *panel;
}

void SetDrawingArea(TWinPanel& panel, const TRect& rect, bool fullScreen) {
  Log().WriteRect("T3DEngine9.InternalCreateRenderer: init windowed device: ", rect.Left, rect.Top, rect.Right,
                  rect.Bottom);
  // A full-screen panel starts at the window's origin because the window itself covers the
  // monitor; a windowed panel keeps the device rectangle. An empty rectangle leaves the panel
  // hidden.
  panel.Rect = fullScreen ? TRect{0, 0, rect.Width(), rect.Height()} : rect;
  panel.Shown = !rect.IsEmpty();
}

}  // namespace

uint32_t VendorIdOf(const std::string& vendor, const std::string& renderer) {
  // The vendor and renderer strings are searched together in lower case. Intel is checked first,
  // then NVIDIA, then AMD, so a text naming two of them takes the first in that order; 0 means
  // unknown.
  const std::string text = Lower(vendor) + " " + Lower(renderer);
  if (text.find("intel") != std::string::npos) return 0x8086;
  if (text.find("nvidia") != std::string::npos) return 0x10DE;
  if (text.find("amd") != std::string::npos || text.find("ati technologies") != std::string::npos ||
      text.find("radeon") != std::string::npos) {
    return 0x1002;
  }
  return 0;
}

std::unique_ptr<T3DEngine> CreatePlatformEngine() { return T3DEngineGL::Open(); }

TInitData::~TInitData() {
  std::lock_guard guard(DeviceLock());
  // The record goes without having been carried out (the application
  // closed its queue): the renderer will never have a device.
  if (Renderer) {
    // The renderer drops its pointer to this record before it hears of the failure.
    Renderer->SetCreationRecord(nullptr);
    Renderer->CreationFailed();
  }
}

// ---------------------------------------------------------------------------

std::unique_ptr<T3DEngineGL> T3DEngineGL::Open() {
  // Each engine initialises SDL video and quits it in its destructor; if initialisation fails, no
  // engine is made.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Log().Write(std::string("SDL video: ") + SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<T3DEngineGL> engine(new T3DEngineGL());
  // Attributes for a robust context are set before any context is made.
  SetAttributes(true);
  if (engine->OnInterfaceThread()) {
    if (!engine->EnsureHiddenDevice()) return nullptr;
  } else {
    // Off the interface thread, the hidden device is requested by posting. fHiddenPending records
    // whether the post went out, and Caps waits on that flag.
    std::lock_guard hidden(engine->fHiddenLock);
    engine->fHiddenPending = engine->Post(std::make_unique<THiddenDeviceRequest>());
  }
  return engine;
}

T3DEngineGL::~T3DEngineGL() {
  // Unsubscribes only when the application that registered the event is still the current one.
  if (fApplication && Application() == fApplication && fEventId) {
    fApplication->Unsubscribe(fEventId, TEventHandler::Of<&T3DEngineGL::OnInterfaceEvent>(this));
  }
  if (fHiddenContext) {
    if (SDL_GL_GetCurrentContext() == fHiddenContext) SDL_GL_MakeCurrent(fHiddenWindow, nullptr);
    SDL_GL_DeleteContext(fHiddenContext);
  }
  if (fHiddenWindow) SDL_DestroyWindow(fHiddenWindow);
  // Pairs with the SDL_InitSubSystem in Open.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool T3DEngineGL::OnInterfaceThread() const {
  TApplication* app = Application();
  // With no application, every thread counts as the interface thread, so the work is done in
  // place.
  return !app || app->IsInterfaceThread();
}

void T3DEngineGL::SetAttributes(bool robust) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // A robust context reports a driver reset instead of failing silently,
  // which is how a lost device shows itself on GL.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, robust ? SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION,
                      robust ? SDL_GL_CONTEXT_RESET_LOSE_CONTEXT : SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
}

SDL_GLContext T3DEngineGL::CreateContext(SDL_Window* window, bool& robust) {
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  // A robust context is tried first. If that fails, a plain one is tried, and the attributes are
  // set back to robust for the next call; robust reports which attempt succeeded.
  SetAttributes(true);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  robust = context != nullptr;
  if (!context) {
    SetAttributes(false);
    context = SDL_GL_CreateContext(window);
    SetAttributes(true);
  }
  if (!context) {
    Log().Write(std::string("SDL_GL_CreateContext: ") + SDL_GetError());
    return nullptr;
  }
  // The thread that draws takes the context for itself.
  if (previous) {
    // SDL_GL_CreateContext makes the new context current, so the thread's previous context, or
    // none, is put back.
    SDL_GL_MakeCurrent(previousWindow, previous);
  } else {
    SDL_GL_MakeCurrent(window, nullptr);
  }
  return context;
}

bool T3DEngineGL::EnsureHiddenDevice() {
  std::lock_guard guard(DeviceLock());
  // A hidden context that already exists returns at once; the hidden window is kept when the
  // context has to be made again.
  if (fHiddenContext) return true;
  if (!fHiddenWindow) {
    fHiddenWindow = SDL_CreateWindow("zelplayer hidden device", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16,
                                     16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!fHiddenWindow) {
      Log().Write(std::string("SDL_CreateWindow: ") + SDL_GetError());
      return false;
    }
  }
  fHiddenContext = CreateContext(fHiddenWindow, fHiddenRobust);
  if (!fHiddenContext) return false;
  // The context is borrowed only to read capabilities; TScopedCurrent puts back whatever the
  // thread had.
  TScopedCurrent current(fHiddenWindow, fHiddenContext);
  if (!current.Ok()) return false;
  auto caps = std::make_unique<TCapsWrapper>();
  caps->VendorName = GLText(GL_VENDOR);
  caps->RendererName = GLText(GL_RENDERER);
  caps->Version = GLText(GL_VERSION);
  caps->ShadingLanguage = GLText(GL_SHADING_LANGUAGE_VERSION);
  caps->Vendor = VendorIdOf(caps->VendorName, caps->RendererName);
  // GLSL 3.30 does everything pixel shaders 3.0 do.
  caps->PixelShaderVersion = epoxy_gl_version() >= 33 ? PixelShaderVersion(3, 0) : PixelShaderVersion(2, 0);
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  // A negative size clamps to 0; width and height share GL's single limit.
  caps->MaxTextureWidth = caps->MaxTextureHeight = static_cast<uint32_t>(std::max(size, 0));
  caps->Raster = kRasterMipLodBias;  // GL_TEXTURE_LOD_BIAS is core
  if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
      epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
    GLfloat anisotropy = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    // The value is truncated to an integer, so 16.0 becomes 16; only values above 1 set the
    // anisotropy raster bit.
    caps->MaxAnisotropy = static_cast<uint32_t>(anisotropy);
    if (caps->MaxAnisotropy > 1) caps->Raster |= kRasterAnisotropy;
  } else {
    caps->MaxAnisotropy = 1;
  }
  // Errors raised by the queries above are drained, so later error checks start clean.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Capabilities are published only after every query has run, so a reader never sees a
  // half-filled set.
  fCaps = std::move(caps);
  return true;
}

const TCapsWrapper* T3DEngineGL::Caps(int adapter) {
  // Any index below the display count is accepted, and index 0 is accepted even when SDL reports
  // no displays; all of them get the same capabilities.
  if (adapter < 0 || adapter >= std::max(1, SDL_GetNumVideoDisplays())) return nullptr;
  if (OnInterfaceThread()) {
    // On the interface thread, the hidden device is made on demand and any waiting thread is
    // released.
    if (!fCaps && EnsureHiddenDevice()) HiddenDeviceDone();
    return fCaps.get();
  }
  // The interface thread sets the capabilities before it clears the flag.
  std::unique_lock hidden(fHiddenLock);
  // Waits at most kHiddenDeviceWaitMs for the interface thread; after a timeout, which is logged,
  // the answer is no capabilities.
  if (fHiddenPending && !fHiddenDone.wait_for(hidden, std::chrono::milliseconds(kHiddenDeviceWaitMs),
                                              [this] { return !fHiddenPending; })) {
    Log().Write("T3DEngine: the hidden device is not made yet");
  }
  return fHiddenPending ? nullptr : fCaps.get();
}

void T3DEngineGL::HiddenDeviceDone() {
  {
    std::lock_guard hidden(fHiddenLock);
    // The flag is cleared under the lock and the waiters are woken afterwards, which matches the
    // predicate in Caps.
    fHiddenPending = false;
  }
  fHiddenDone.notify_all();
}

bool T3DEngineGL::Post(std::unique_ptr<TObj> record) {
  TApplication* app = Application();
  if (!app) return false;
  // The event id is registered once per application; a new application gets a new id.
  if (fApplication != app) {
    fApplication = app;
    fEventId = app->NewEvent(TEventHandler::Of<&T3DEngineGL::OnInterfaceEvent>(this));
  }
  app->Post(fEventId, std::move(record));
  return true;
}

void T3DEngineGL::OnInterfaceEvent(TObj*, TEventId, TObj* param) {
  std::lock_guard guard(DeviceLock());
  if (auto* init = dynamic_cast<TInitData*>(param)) {
    T3DRendererGL* renderer = init->Renderer;
    if (!renderer) return;
    // A record is carried out only once. Clearing Renderer makes the record's destructor skip
    // CreationFailed, and the renderer drops its pointer to the record.
    init->Renderer = nullptr;
    renderer->SetCreationRecord(nullptr);
    if (!InternalCreateRenderer(*renderer, init->Mode)) renderer->CreationFailed();
  } else if (auto* release = dynamic_cast<TReleaseData*>(param)) {
    // The window may be gone by now; its id then finds nothing.
    if (SDL_Window* window = SDL_GetWindowFromID(release->WindowId)) {
      RestoreWindow(window, release->Rect, release->Bordered);
    }
  } else if (dynamic_cast<THiddenDeviceRequest*>(param)) {
    EnsureHiddenDevice();
    // HiddenDeviceDone runs even when making the device failed, so threads waiting in Caps get no
    // capabilities instead of waiting out the timeout.
    HiddenDeviceDone();
  }
}

// ---------------------------------------------------------------------------

int T3DEngineGL::FindAdapter(const TRect& rect) {
  // Starts at 0, so a rectangle that overlaps no display gets the first adapter. Only a strictly
  // larger area wins, so ties keep the earlier display: 800x600 on display 0 against 1120x600 on
  // display 1 gives 1.
  int best = 0;
  int64_t bestArea = 0;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds;
    // Displays whose bounds SDL cannot report are skipped.
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    const TRect overlap = rect.Intersect(TRect::FromSize(bounds.x, bounds.y, bounds.w, bounds.h));
    if (overlap.IsEmpty()) continue;
    const int64_t area = static_cast<int64_t>(overlap.Width()) * overlap.Height();
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  return best;
}

uint32_t T3DEngineGL::GetCaps(std::string_view name, int adapter) {
  const TCapsWrapper* caps = Caps(adapter);
  if (!caps) {
    // fLastError lets a caller tell a failure apart from a capability that is 0; an unknown name
    // still reports Ok and answers 0.
    fLastError = kResultFailed;
    return 0;
  }
  fLastError = kResultOk;
  const std::string key = Lower(name);
  if (key == "pixelshaderversion") return caps->PixelShaderVersion;
  if (key == "maxtexwidth") return caps->MaxTextureWidth;
  if (key == "maxtexheight") return caps->MaxTextureHeight;
  if (key == "maxanisotropy") return caps->MaxAnisotropy;
  if (key == "raster") return caps->Raster;
  if (key == "vendor") return caps->Vendor;
  return 0;
}

bool T3DEngineGL::GetAdapterMode(int adapter, TAdapterMode& mode) {
  SDL_DisplayMode display{};
  SDL_Rect bounds;
  if (SDL_GetCurrentDisplayMode(adapter, &display) != 0 || SDL_GetDisplayBounds(adapter, &bounds) != 0) return false;
  mode.Monitor = TRect::FromSize(bounds.x, bounds.y, bounds.w, bounds.h);
  mode.RefreshRate = display.refresh_rate;
  mode.Format = display.format;
  mode.Adapter = adapter;
  return true;
}

bool T3DEngineGL::IsReady() {
  // A locked session counts as not ready, and that is checked before any GL work.
  if (Application() && IsSessionLocked()) return false;
  std::lock_guard guard(DeviceLock());
  if (!fHiddenContext) return true;
  // Only the interface thread checks the reset status; other threads and non-robust contexts count
  // as ready.
  if (!fHiddenRobust || !OnInterfaceThread()) return true;
  TScopedCurrent current(fHiddenWindow, fHiddenContext);
  // Without the query, readiness means only that the context could be made current.
  if (!current.Ok() || !HasResetStatusQuery()) return current.Ok();
  if (glGetGraphicsResetStatus() == GL_NO_ERROR) return true;
  // The driver was reset: the hidden device is made again, which tells
  // whether drawing is possible now.
  SDL_GL_MakeCurrent(fHiddenWindow, nullptr);
  SDL_GL_DeleteContext(fHiddenContext);
  fHiddenContext = nullptr;
  return EnsureHiddenDevice();
}

bool T3DEngineGL::GetAdapterIdentity(int adapter, TAdapterIdentity& identity) {
  const TCapsWrapper* caps = Caps(adapter);
  if (!caps) return false;
  identity.Description = caps->RendererName;
  identity.Vendor = caps->VendorName;
  identity.Version = caps->Version;
  identity.ShadingLanguage = caps->ShadingLanguage;
  return true;
}

int T3DEngineGL::ShaderLevel(int adapter) {
  // Makes two capability reads. Without capabilities both answer 0; version word 0 has major
  // version 0, below 2.0, so ShaderLevelFor gives level 0.
  return ShaderLevelFor(GetCaps("vendor", adapter), GetCaps("pixelshaderversion", adapter));
}

void T3DEngineGL::RestoreWindow(SDL_Window* window, const TRect& rect, bool bordered) {
  if (!window) return;
  // Off the interface thread, the change is posted with the window's id, because the window may be
  // destroyed before the record is handled.
  if (!OnInterfaceThread()) {
    auto record = std::make_unique<TReleaseData>();
    record->WindowId = SDL_GetWindowID(window);
    record->Rect = rect;
    record->Bordered = bordered;
    Post(std::move(record));
    return;
  }
  SDL_SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowPosition(window, rect.Left, rect.Top);
  // An empty rectangle moves the window but keeps its size.
  if (!rect.IsEmpty()) SDL_SetWindowSize(window, rect.Width(), rect.Height());
}

std::unique_ptr<T3DRenderer> T3DEngineGL::CreateRenderer(TDrawDevice& device, const TAdapterMode& mode) {
  std::lock_guard guard(DeviceLock());
  // The renderer exists before its device. Off the interface thread it is returned without one,
  // and the posted record later attaches the device or calls CreationFailed.
  auto renderer = std::make_unique<T3DRendererGL>(*this, device, mode);
  if (OnInterfaceThread()) {
    // On the interface thread, a failed creation returns no renderer.
    if (!InternalCreateRenderer(*renderer, mode)) return nullptr;
    return renderer;
  }
  auto record = std::make_unique<TInitData>();
  record->Renderer = renderer.get();
  record->Mode = mode;
  renderer->SetCreationRecord(record.get());
  Post(std::move(record));
  return renderer;
}

bool T3DEngineGL::InternalCreateRenderer(T3DRendererGL& renderer, const TAdapterMode& mode) {
  std::lock_guard guard(DeviceLock());
  TDrawDevice* device = renderer.Device();
  // Only a window of the SDL driver has a surface GL can draw on.
  SDL_Window* window = device ? SdlWindowOf(device->Window()) : nullptr;
  if (!window) return false;
  const bool fullScreen = device->FullScreen();
  // A full-screen renderer covers the mode's monitor; a windowed one uses the device's bounds.
  const TRect rect = fullScreen ? mode.Monitor : device->Bounds();
  // The restore rectangle is kept before PlaceWindow moves the window, so the saved placement is
  // the window's own.
  TRectangleWrapper& wrapper = KeepRestoreRect(*device, window, rect, fullScreen);
  const bool exclusive = PlaceWindow(window, rect, fullScreen, wrapper);
  TWinPanel& panel = PanelFor(*device, window);
  SetDrawingArea(panel, rect, fullScreen);
  // The store, and its context, is shared by every renderer made on the device.
  TDevStore* store = StoreFor(*device, window);
  if (!store) return false;
  // What the renderer needs to know about the adapter.
  renderer.Attach(store, exclusive, fullScreen, mode.RefreshRate, mode);
  if (renderer.OnCreated) renderer.OnCreated();
  return true;
}

TDevStore* T3DEngineGL::StoreFor(TDrawDevice& device, SDL_Window* window) {
  auto* store = device.FindListener<TDevStore>();
  if (store) {
    // An existing store is reused and only follows the device's current window; its context is not
    // made again.
    store->SetWindow(window);
    Log().WriteInt("T3DEngine9.InternalCreateRenderer: create device res= ", kResultOk);
    return store;
  }
  bool robust = false;
  SDL_GLContext context = CreateContext(window, robust);
  // The result category is logged whether or not the context was made, before a failure returns.
  const uint8_t category = context ? kResultOk : kResultFailed;
  Log().WriteInt("T3DEngine9.InternalCreateRenderer: create device res= ", category);
  if (!context) return nullptr;
  store = new TDevStore(window, context, robust);
  // A windowed renderer with composition on is paced by the display.
  store->SwapInterval = 1;
  // The store is listed on the device, where the next creation finds it.
  device.AddListener(store);
  return store;
}

}  // namespace zel
