/*
 * Ties the main window host, a render device on its native window and the show engine together on
 * the interface thread. The engine is made on the first LoadShow. Its callbacks copy each message
 * and post it to the interface thread, where OnPosted hands it to HandleEngineMessage. Window
 * requests become queued engine messages through PostToEngine, which drops them while no engine
 * exists. Window placement always goes through GeometryFor, both before any engine exists
 * (PlannedGeometry) and when the engine asks for a geometry. fSeekOpenNumber links each Seek to
 * the position reports that follow it.
 */
#include "player/show_viewer.h"

#include <utility>

#include "app/application.h"
#include "core/log.h"
#include "draw/device_drawer.h"
#include "ini/ini_document.h"
#include "package/file_accessor.h"
#include "platform/display.h"
#include "player/draw_controller.h"
#include "player/engine_inbox.h"

namespace zel {

namespace {

// A copy of an engine message that can travel to the interface thread.
std::unique_ptr<TZelEventData> CopyOf(const TZelEventData& data) {
  // The text is copied into a new TStrValue, so the posted copy does not share the engine's text
  // object.
  return std::make_unique<TZelEventData>(
      data.Code, data.Values, data.Text ? std::make_unique<TStrValue>(data.Text->Text) : nullptr, data.Frame);
}

// An index past the values reads as 0, so a short message yields zeros rather than failing.
int32_t ValueAt(const TZelEventData& data, size_t index) { return index < data.Values.size() ? data.Values[index] : 0; }

// An action comes as its text, or, for the records the navigation panel
// makes without one (a seek, a pause state), as its kind and number.
TZelActionInfo ActionOf(const TZelEventData& data) {
  // Index 0 holds the kind; seek and pause records carry their number at index 1.
  const auto kind = static_cast<TActionKind>(ValueAt(data, 0));
  if (kind == TActionKind::Seek || kind == TActionKind::SetPaused) return {kind, ValueAt(data, 1), {}};
  return data.Text ? ParseAction(data.Text->Text) : TZelActionInfo{};
}

}  // namespace

// --- TSysDevice ----------------------------------------------------------------

TSysDevice::TSysDevice(TPlatformWindow* window) : TDrawDevice(window) {}

// Later calls find the wrapper added by the first call, so each device gets one wrapper.
TRectangleWrapper& TSysDevice::RectangleWrapper() {
  if (auto* wrapper = FindListener<TRectangleWrapper>()) return *wrapper;
  auto* wrapper = new TRectangleWrapper();
  AddListener(wrapper);
  return *wrapper;
}

// --- TZelShowViewer -------------------------------------------------------------

TZelShowViewer::TZelShowViewer(TShowWindowHost& host, TSettings settings)
    : fHost(host), fSettings(std::move(settings)) {
  // Without an application fEventId stays 0: forwarded messages are then handled directly, and the
  // destructor does not unsubscribe.
  if (TApplication* app = Application()) {
    fEventId = app->NewEvent(TEventHandler::Of<&TZelShowViewer::OnPosted>(this));
  }
}

TZelShowViewer::~TZelShowViewer() {
  // The engine is stopped before it is destroyed, so its thread no longer calls the forwarder,
  // which captures this.
  StopEngine();
  fEngine.reset();
  if (TApplication* app = Application(); app && fEventId) {
    app->Unsubscribe(fEventId, TEventHandler::Of<&TZelShowViewer::OnPosted>(this));
  }
}

void TZelShowViewer::StopEngine() {
  if (fEngine) fEngine->StopEngine();
}

void TZelShowViewer::MakeEngine(const TIniStorage& project) {
  TPlatformWindow* window = fHost.NativeWindow();
  // No factory gives a null drawer; with no native window (tests) no device is made and the draw
  // controller gets null.
  std::unique_ptr<TDeviceDrawer> drawer = fSettings.drawerFactory ? fSettings.drawerFactory() : nullptr;
  if (window) fDevice = std::make_unique<TSysDevice>(window);

  const std::vector<TRect> monitors = fHost.Monitors();
  TZelEngine::TOptions options;
  options.playerFileName = fSettings.playerFileName;
  options.cover = fSettings.cover;
  options.music = fSettings.music;
  // Without monitors the options keep their own screen size.
  if (!monitors.empty()) {
    options.screenWidth = monitors.front().Width();
    options.screenHeight = monitors.front().Height();
  }
  // display is 1-based: display 2 with two monitors picks index 1, while 0 or 3 with two monitors
  // falls back to index 0.
  const bool chosen = fSettings.display >= 1 && fSettings.display <= static_cast<int32_t>(monitors.size());
  options.screenScale = DisplayScale(chosen ? fSettings.display - 1 : 0);
  fEngine =
      std::make_unique<TZelEngine>(std::make_unique<TZelDrawController>(fDevice.get(), std::move(drawer)), options);
  // The engine's callbacks run on its thread: each message is copied and
  // posted to the interface thread. Without an application (tests) they
  // are handled where they come from.
  const auto forward = [this](const TZelEventData& data) {
    TApplication* app = Application();
    // On the interface thread itself the message is handled at once, with no copy.
    if (app && fEventId && !app->IsInterfaceThread()) {
      app->Post(fEventId, CopyOf(data));
    } else {
      HandleEngineMessage(data);
    }
  };
  // The same forwarder serves all three engine callbacks.
  fEngine->SetCallbacks({forward, forward, forward});
  // A setting made before the engine existed is applied now.
  fEngine->SetActionsEnabled(fActionsEnabled);

  // The window is placed before the engine runs.
  const TWindowRequest request =
      WindowRequestFrom(*project.FindSection(u"main"), options.screenWidth, options.screenHeight);
  PlaceWindow(request.width, request.height, request.style);
}

void TZelShowViewer::LoadShow(TFileAccessor& accessor, const TIniStorage& project, double startTime) {
  // Without a main section nothing is done, not even making the engine.
  if (!project.FindSection(u"main")) {
    Log().Write("TZelShowViewer.LoadShow: the project has no main section");
    return;
  }
  if (!fEngine) MakeEngine(project);
  std::unique_ptr<TFileAccessor> engineAccessor =
      &accessor == &DefaultAccessor() ? NewDefaultAccessor() : accessor.Clone();
  auto document = std::make_unique<TIniStorage>();
  project.CloneChildrenInto(document.get());

  // While the engine runs, a new show is queued as an open with a fresh open number, and the start
  // time is truncated to an integer. Otherwise the first open is made directly, with the current
  // pause state, and the thread is started.
  if (EngineRunning()) {
    auto request = std::make_unique<TOpenParams>();
    request->OpenNumber = fEngine->NextOpenNumber();
    request->Accessor = std::move(engineAccessor);
    request->Project = std::move(document);
    request->StartTime = static_cast<int64_t>(startTime);
    PostToEngine(TEngineMessage::Open, std::move(request));
    return;
  }
  fEngine->Open(std::move(engineAccessor), std::move(document), startTime, fPaused);
  if (!fEngine->StartEngine()) Log().Write("TZelShowViewer: the engine thread did not start");
}

void TZelShowViewer::PostToEngine(TEngineMessage code, std::unique_ptr<TObj> payload) {
  if (!fEngine) return;
  PostEngineMessage(fEngine->Queue(), code, std::move(payload));
}

void TZelShowViewer::SetPaused(bool paused) {
  // An unchanged state posts nothing.
  if (paused == fPaused) return;
  fPaused = paused;
  PostToEngine(TEngineMessage::Pause, std::make_unique<TModeData>(paused));
}

void TZelShowViewer::Seek(int64_t time) {
  if (time < 0 || !fEngine) return;
  auto request = std::make_unique<TOpenParams>();
  request->OpenNumber = fEngine->NextOpenNumber();
  request->StartTime = time;
  // Recording the number lets HandleEngineMessage drop position reports from earlier opens.
  // fPosition is set at once, so Position() gives the target before the engine reports.
  fSeekOpenNumber = request->OpenNumber;
  PostToEngine(TEngineMessage::Open, std::move(request));
  fPosition = static_cast<int32_t>(time);
}

void TZelShowViewer::SeekAndSetPaused(int64_t time, bool paused) {
  // Seek goes first, so the pause message is queued after the open.
  Seek(time);
  SetPaused(paused);
}

void TZelShowViewer::PostMouse(TMouseData::TKind kind, uint8_t button, uint32_t buttons, int32_t x, int32_t y,
                               std::optional<TString> action) {
  // Mouse events are dropped until the engine thread has started.
  if (!EngineRunning()) return;
  auto mouse = std::make_unique<TMouseData>();
  mouse->Kind = kind;
  mouse->Button = button;
  mouse->Buttons = buttons;
  mouse->X = x;
  mouse->Y = y;
  mouse->MappedAction = std::move(action);
  PostToEngine(TEngineMessage::Mouse, std::move(mouse));
}

void TZelShowViewer::Mouse(TMouseData::TKind kind, uint32_t buttons, int32_t x, int32_t y, uint8_t button) {
  PostMouse(kind, button, buttons, x, y, std::nullopt);
}

void TZelShowViewer::MouseWithAction(TMouseData::TKind kind, uint32_t buttons, int32_t x, int32_t y,
                                     const TZelActionInfo& action, uint8_t button) {
  const TString text = ActionText(action);
  // An action with empty text is sent as a plain mouse event.
  PostMouse(kind, button, buttons, x, y, text.empty() ? std::nullopt : std::optional<TString>(text));
}

void TZelShowViewer::Help() { PostToEngine(TEngineMessage::OpenHelp, nullptr); }

void TZelShowViewer::CloseDialog() { PostToEngine(TEngineMessage::CloseDialog, nullptr); }

void TZelShowViewer::Print() {
  // The frame comes back later as a GrabbedFrame message, which goes to the print callback.
  if (EngineRunning()) PostToEngine(TEngineMessage::GrabFrame, nullptr);
}

void TZelShowViewer::SetActionsEnabled(bool enabled) {
  // Kept so that an engine made later starts with it.
  fActionsEnabled = enabled;
  if (fEngine) fEngine->SetActionsEnabled(enabled);
}

void TZelShowViewer::SetWindowActive(bool active) {
  if (fDevice) fDevice->SetActive(active);
  // The engine polls the device's activity; a show that stands looks now.
  if (fEngine) fEngine->Wake();
}

void TZelShowViewer::WindowChanged() {
  if (fEngine) fEngine->Controller().DeviceRefresh();
}

void TZelShowViewer::OnPosted(TObj*, TEventId, TObj* param) {
  // Posted objects that are not engine messages are ignored.
  if (auto* data = dynamic_cast<TZelEventData*>(param)) HandleEngineMessage(*data);
}

void TZelShowViewer::HandleEngineMessage(const TZelEventData& data) {
  switch (data.Code) {
    case TViewerMessage::FirstFrame:
      // The window stays hidden until the engine has drawn its first frame.
      if (!fHost.WindowVisible()) fHost.ShowWindow();
      return;
    case TViewerMessage::Position:
      // A report the engine sent before it took the last seek would put
      // the old place back: "previous" right after a seek must see the new
      // one.
      if (ValueAt(data, 0) < fSeekOpenNumber) return;
      fPosition = ValueAt(data, 1);
      fLength = ValueAt(data, 2);
      if (fCallbacks.position) fCallbacks.position(fPosition, ValueAt(data, 3) != 0);
      return;
    case TViewerMessage::Action:
      // Empty actions are not passed on.
      if (const TZelActionInfo action = ActionOf(data); fCallbacks.action && !action.Empty()) fCallbacks.action(action);
      return;
    case TViewerMessage::PointerObject:
      if (fCallbacks.pointerObject) fCallbacks.pointerObject(static_cast<TPointerObject>(ValueAt(data, 0)));
      return;
    case TViewerMessage::GrabbedFrame:
      // The callback gets its own clone of the frame, or null when there is none.
      if (fCallbacks.print) fCallbacks.print(data.Frame ? data.Frame->Clone() : nullptr);
      return;
    case TViewerMessage::WindowGeometry:
      PlaceWindow(ValueAt(data, 0), ValueAt(data, 1), static_cast<TWindowStyle>(ValueAt(data, 2)));
      return;
  }
  // Codes the switch does not handle end up here and are only logged.
  Log().WriteInt("TZelShowViewer: unknown engine message ", CodeNumber(data.Code));
}

TWindowGeometry TZelShowViewer::GeometryFor(int32_t width, int32_t height, TWindowStyle style, int32_t& frameWidth,
                                            int32_t& frameHeight) {
  const std::vector<TRect> monitors = fHost.Monitors();
  TRect area = TRect::FromSize(0, 0, width, height);
  // desktopAlign takes the whole desktop. Otherwise the chosen monitor, or the first one; with no
  // monitors the area is the requested size at the origin.
  if (fSettings.desktopAlign) {
    area = DesktopBounds(monitors);
  } else if (!monitors.empty()) {
    const bool chosen = fSettings.display >= 1 && fSettings.display <= static_cast<int32_t>(monitors.size());
    area = monitors[chosen ? static_cast<size_t>(fSettings.display - 1) : 0];
  }
  frameWidth = frameHeight = 0;
  // Only a bordered window has frame extents; every other style keeps zeros.
  if (style == TWindowStyle::Bordered) fHost.FrameExtents(frameWidth, frameHeight);
  return WindowGeometryFor({width, height, style}, area, frameWidth, frameHeight, fSettings.resize);
}

TWindowGeometry TZelShowViewer::PlannedGeometry(const TIniStorage& project) {
  const std::vector<TRect> monitors = fHost.Monitors();
  // Without monitors a 1920 x 1080 primary screen is assumed.
  const TRect primary = monitors.empty() ? TRect{0, 0, 1920, 1080} : monitors.front();
  const TIniSection* main = project.FindSection(u"main");
  // A project without a main section gets a default geometry.
  if (!main) return {};
  const TWindowRequest request = WindowRequestFrom(*main, primary.Width(), primary.Height());
  int32_t frameWidth = 0, frameHeight = 0;
  return GeometryFor(request.width, request.height, request.style, frameWidth, frameHeight);
}

void TZelShowViewer::PlaceWindow(int32_t width, int32_t height, TWindowStyle style) {
  int32_t frameWidth = 0, frameHeight = 0;
  const TWindowGeometry geometry = GeometryFor(width, height, style, frameWidth, frameHeight);
  fHost.PlaceWindow(geometry);
  if (!fDevice) return;
  const TRect client{0, 0, geometry.clientWidth, geometry.clientHeight};
  // The frame's sides are equal and the caption is on top.
  const TPoint origin{geometry.window.Left + frameWidth / 2, geometry.window.Top + frameHeight - frameWidth / 2};
  fDevice->SetBounds(client, origin, geometry.fullScreen);
  // The wrapper keeps the whole window rectangle, while the device bounds keep the client area.
  fDevice->RectangleWrapper().Rect = geometry.window;
  // Redraws at the new placement.
  if (fEngine) fEngine->Controller().DeviceRefresh();
}

}  // namespace zel
