/*
 * Implements the engine's opening, seeking, message and mouse handling. An open builds a source,
 * then Reopen stops the old loader, clears the slide window and scene, renews the music when
 * needed, builds a new loader and layer, and rebases the clock, barrier and timed action to the
 * start time. Open and seek requests from the queue are parked in fPending together with a pause
 * state, and ProcessRequests applies them in the loop, so a pause that arrives meanwhile lands on
 * the pending state. A mouse event goes first to the navigation panel, then to the layer above the
 * slides, then to the topmost slide, and finally to the event's mapped action; an action text is
 * handled here when it concerns dialogs and is otherwise passed to the viewer.
 */
#include "player/engine.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/log.h"
#include "core/tick_count.h"
#include "ini/ini_document.h"
#include "package/file_accessor.h"
#include "player/nav_options.h"
#include "player/nav_panel_maker.h"
#include "player/slide_loader.h"
#include "player/third_slide.h"
#include "render/draw_device.h"
#include "show/slide_click.h"
#include "show/zel_source.h"

namespace zel {

namespace {

// Press and release become down and up; a move leaves the switch and returns Move.
TClickEvent ClickEventOf(TMouseData::TKind kind) {
  switch (kind) {
    case TMouseData::TKind::Press: return TClickEvent::Down;
    case TMouseData::TKind::Release: return TClickEvent::Up;
    case TMouseData::TKind::Move: break;
  }
  return TClickEvent::Move;
}

// Whole milliseconds, fractions cut off, within 32 bits.
int32_t WholeMs(double time) { return static_cast<int32_t>(std::clamp(std::trunc(time), -2147483648.0, 2147483647.0)); }

// A text shorter than the prefix never matches, and an empty prefix matches any text.
bool StartsWith(const TString& text, TStringView prefix) {
  return text.size() >= prefix.size() && TStringView(text).substr(0, prefix.size()) == prefix;
}

}  // namespace

// An empty text sends a null string value. FirstFrame and Position each go to their own callback
// and every other code goes to the general one; an unset callback drops the message.
void TCustomZelEngine::SendToViewer(TViewerMessage code, std::vector<int32_t> values, TString text,
                                    std::shared_ptr<const TBitmap> frame) {
  const TZelEventData data(code, std::move(values),
                           text.empty() ? nullptr : std::make_unique<TStrValue>(std::move(text)), std::move(frame));
  const auto& callback = code == TViewerMessage::FirstFrame ? fCallbacks.firstFrame
                         : code == TViewerMessage::Position ? fCallbacks.position
                                                            : fCallbacks.message;
  if (callback) callback(data);
}

TOpenParams::TOpenParams() = default;
TOpenParams::~TOpenParams() = default;

// fThirdSlide starts as the null layer, as SetThirdSlide and StopEngine also leave it, so calls on
// it need no null check.
TZelEngine::TZelEngine(std::unique_ptr<TZelDrawController> controller, TOptions options)
    : fController(std::move(controller)), fOptions(std::move(options)), fTiming(MakeRef<TTiming>()),
      fThirdSlide(std::make_unique<TNullThirdSlide>()) {
  // A lost device or a changed window ends the loop's sleep.
  fController->SetWake([this] { Wake(); });
}

TZelEngine::~TZelEngine() { StopEngine(); }

// A null layer is replaced by the null one; fDirty makes the next frame draw with the new layer.
void TZelEngine::SetThirdSlide(std::unique_ptr<TThirdSlideLayer> layer) {
  fThirdSlide = layer ? std::move(layer) : std::make_unique<TNullThirdSlide>();
  fDirty = true;
}

double TZelEngine::CurrentTime() const { return fTiming->CurrentTime(); }

void TZelEngine::Open(std::unique_ptr<TFileAccessor> accessor, std::unique_ptr<TIniStorage> project, double startTime,
                      bool paused) {
  auto request = std::make_unique<TOpenParams>();
  request->Paused = paused;
  request->OpenNumber = NextOpenNumber();
  request->Accessor = std::move(accessor);
  request->Project = std::move(project);
  // The start time is truncated to a whole number for the request: 12.7 opens at 12.
  request->StartTime = static_cast<int64_t>(startTime);
  fPaused = paused;
  OpenShow(std::move(request), false);
}

bool TZelEngine::StartEngine() {
  // The first open drew nothing but may have made the device here.
  fController->LeaveThread();
  return Start();
}

// The thread stops first, so StopLoader serves the queue on this thread. The music is stopped
// before its silent replacement is set, which keeps fMusic from being null.
void TZelEngine::StopEngine() {
  Stop();
  StopLoader();
  fThirdSlide = std::make_unique<TNullThirdSlide>();
  fMusic->Stop();
  fMusic = std::make_unique<TSilentShowMusic>();
  fWindow.clear();
  fRoot.Clear();
}

// The factory's music replaces the current one only when it is non-null and its Start succeeds;
// otherwise the silent music the caller set stays in place.
void TZelEngine::ReplaceMusic() {
  if (!fOptions.music || !fSource) return;
  try {
    std::unique_ptr<TShowMusic> music = fOptions.music(*fSource);
    if (music && music->Start()) fMusic = std::move(music);
  } catch (const std::exception& e) {
    // A show whose music cannot be built plays without it.
    Log().Write(std::string("TZelEngine: the show plays without music: ") + e.what());
  }
}

void TZelEngine::StopLoader() {
  if (!fLoader) return;
  // The loader may be waiting for this thread to take a window: its queue
  // goes on being served while it stops.
  fLoader->Terminate();
  // A loader that never started is not waited for; each WaitFor that times out serves the queue
  // once more, so a loader waiting on this thread can finish.
  if (fLoader->StartSucceeded())
    while (!fLoader->WaitFor(3)) Process();
  fLoader.reset();
}

// --- Requests -------------------------------------------------------------------

void TZelEngine::OpenShow(std::unique_ptr<TOpenParams> request, bool reopen) {
  // The source takes the accessor and the document.
  auto source = std::make_unique<TZelSource>(request->Accessor.release(), true, request->Project.release(), true,
                                             fOptions.playerFileName);
  // The request's number is kept so that position reports name the open they belong to.
  fOpenNumber = request->OpenNumber;
  Reopen(std::move(source), static_cast<double>(request->StartTime), reopen);
}

void TZelEngine::OpenSource(std::unique_ptr<TZelSource> source, double startTime, bool paused) {
  fPaused = paused;
  // No request carries a number here, so a fresh one is taken.
  fOpenNumber = NextOpenNumber();
  Reopen(std::move(source), startTime, false);
}

void TZelEngine::Reopen(std::unique_ptr<TZelSource> source, double startTime, bool reopen) {
  const uint64_t began = TickCount();
  Log().WriteFloat(reopen ? "Reopen from new position>>>>>>>> " : "Open from new position>>>>>>>> ", startTime);
  if (fPaused) SetActive(false);
  StopLoader();
  fWindow.clear();
  fRoot.Clear();
  // A new show gets its own music; a paused one starts its music afresh.
  const bool newMusic = source || fPaused;
  if (newMusic) {
    fMusic->Stop();
    fMusic = std::make_unique<TSilentShowMusic>();
  }
  // A null source reopens the current one; fSource must already be set then, since later lines
  // read it.
  if (source) fSource = std::move(source);
  if (newMusic) ReplaceMusic();
  TSize screen{fOptions.screenWidth, fOptions.screenHeight};
  // The queue is passed only when not stepping; a stepped loader hands its windows over directly
  // through SetHandOver instead.
  fLoader = std::make_unique<TZelSlideLoader>(fSource.get(), 3, false, fTiming, fStepping ? nullptr : &Queue(), screen);
  // Each new container goes through OnNewContainer, which updates its slide to its start time.
  fLoader->Cache().SetNewContainerCallback([this](TDrawContainer& container) { OnNewContainer(container); });
  if (fStepping) fLoader->SetHandOver([this](std::unique_ptr<TSlideData> window) { TakeWindow(*window); });
  // A stepped show (an export) runs in virtual time: its video objects can
  // wait for every exact frame, where a live one must keep its pace.
  fLoader->Producer().Host().SetExactVideoFrames(fStepping);
  // Only a first open, not a reopen, sends the window geometry and makes the drawer on this
  // thread; StartEngine then calls LeaveThread so the engine thread can take the device.
  if (!reopen) {
    SendToViewer(TViewerMessage::WindowGeometry,
                 {fLoader->FrameWidth(), fLoader->FrameHeight(), static_cast<int32_t>(fLoader->WindowStyle())});
    fController->Drawer();
  }
  if (fController->Device()) {
    const TRect bounds = fController->Device()->Bounds();
    // The frame follows the device's bounds, with each side held to at least 10: a 0×600 device
    // gives a 10×600 frame.
    fLoader->SetFrameSize(std::max(10, bounds.Width()), std::max(10, bounds.Height()));
  }
  fLoader->SetFillMode(fOptions.cover);
  // The hider colour becomes an opaque 0xAARRGGBB background: red 0x12, green 0x34 and blue 0x56
  // give 0xFF123456.
  fRoot.SetBackground(0xFF000000u | static_cast<uint32_t>(fSource->HiderColor().red) << 16 |
                      static_cast<uint32_t>(fSource->HiderColor().green) << 8 | fSource->HiderColor().blue);
  fRoot.SetSharpening(static_cast<float>(fSource->UnsharpAmount()), fSource->UnsharpThreshold());
  // The layer takes the loader's drawing rectangle and frame size, so the loader has to be built
  // and sized before this line.
  auto thirdSlide = std::make_unique<TThirdSlide>(*fSource, fLoader->DrawingRect(), fLoader->FrameWidth(),
                                                  fLoader->FrameHeight(), fRoot.Background());
  // Exports have no pointer to drive a panel: they show the slides alone.
  if (!fStepping) thirdSlide->SetNavPanel(MakeNavPanel());
  SetThirdSlide(std::move(thirdSlide));
  // The clock, barrier and timed action are rebased to the start time, and the wait, end and
  // first-frame marks are cleared, as for a fresh show.
  fStoredPosition = startTime;
  fTiming->SetCurrentTime(startTime);
  fTiming->SetNewTime(startTime);
  fLastReported = -3.4e38;
  fBarrier = NextBarrier(startTime);
  fTimedAction = NextTimedAction(startTime);
  fWaiting = false;
  fEndReported = false;
  fFirstFrameSent = false;
  fDirty = true;
  Log().WriteInt("Loader Inited To Time : ", static_cast<int64_t>(TickCount() - began));
}

// A seek deactivates the engine and rebases the same state as Reopen, but keeps the loader, the
// window, the scene and the first-frame mark.
void TZelEngine::Seek(double time) {
  Log().Write("TZelEngine: Process AsyncEvent SetPosition");
  SetActive(false);
  // A stepped engine takes its time from the seek until it is stepped on.
  fStepperSet = false;
  fStoredPosition = time;
  fTiming->SetCurrentTime(time);
  fTiming->SetNewTime(time);
  fLastReported = -3.4e38;
  fBarrier = NextBarrier(time);
  fTimedAction = NextTimedAction(time);
  fWaiting = false;
  fEndReported = false;
}

void TZelEngine::ProcessRequests() {
  if (!fPending) return;
  Log().Write("TZelEngine: Begin ProcessAsyncOpen");
  // OpenShow can serve the queue while it stops the loader; with fProcessing set, a pause handled
  // then is stored in fPendingPause, and the last line applies it.
  std::unique_ptr<TOpenParams> request = std::move(fPending);
  fProcessing = true;
  if (request->IsOpen()) {
    Log().Write("TZelEngine: Process AsyncEvent Open");
    OpenShow(std::move(request), false);
  } else {
    // A request without an open is a seek; its number replaces the open number after the seek.
    Seek(static_cast<double>(request->StartTime));
    fOpenNumber = request->OpenNumber;
  }
  fProcessing = false;
  Log().WriteBool("TZelEngine: Process AsyncEvent Curren Pause Status: ", fPaused);
  Log().WriteBool("TZelEngine: Process AsyncEvent New Pause Status: ", fPendingPause);
  fPaused = fPendingPause;
}

// --- Messages ---------------------------------------------------------------

// The queue's number becomes the engine's code here, once; a number that
// names no message of the engine's is a fault of its sender.
void TZelEngine::HandleMessage(TThreadEventList*, uint32_t code, bool& handled, TObj* payload) {
  // handled is set before the code is looked up, so every code counts as taken by the engine.
  handled = true;
  const std::optional<TEngineMessage> message = EngineMessageOf(code);
  ZEL_ASSERT(message.has_value(), "TZelEngine: unknown message " + std::to_string(code));
  HandleEngineMessage(*message, payload);
}

void TZelEngine::HandleEngineMessage(TEngineMessage message, TObj* payload) {
  // Every message may change what is seen (a click look under the pointer,
  // a dialog, a seek, the pause): the next frame is drawn.
  fDirty = true;
  // Each payload goes through a dynamic_cast, so a payload of the wrong type for its message is
  // ignored.
  switch (message) {
    case TEngineMessage::Mouse:
      if (auto* mouse = dynamic_cast<TMouseData*>(payload)) HandleMouse(*mouse);
      return;
    case TEngineMessage::GrabFrame: SendGrabbedFrame(); return;
    case TEngineMessage::CloseDialog: fThirdSlide->CloseDialog(); return;
    case TEngineMessage::OpenHelp: fThirdSlide->OpenDialog(u"help"); return;
    case TEngineMessage::SlideWindow:
      if (auto* data = dynamic_cast<TSlideData*>(payload)) TakeWindow(*data);
      return;
    case TEngineMessage::Open:
      if (auto* request = dynamic_cast<TOpenParams*>(payload)) TakeRequest(*request);
      return;
    case TEngineMessage::Pause:
      if (auto* mode = dynamic_cast<TModeData*>(payload)) TakePause(mode->Paused);
      return;
  }
}

void TZelEngine::TakeRequest(TOpenParams& request) {
  // The pause carried over is the one already pending, else the current one, so a pause taken
  // after an earlier request survives a later one.
  const bool pause = fPending ? fPendingPause : fPaused;
  if (request.IsOpen()) {
    Log().Write("TZelEngine: OpenShow Async");
    auto pending = std::make_unique<TOpenParams>();
    // The accessor and document are moved out of the message's payload into the pending request.
    pending->Accessor = std::move(request.Accessor);
    pending->Project = std::move(request.Project);
    pending->OpenNumber = request.OpenNumber;
    pending->StartTime = request.StartTime;
    fPending = std::move(pending);
  } else {
    Log().Write("TZelEngine: SetPosition Async");
    // A seek updates only the number and time of any pending request, so a pending open followed
    // by a seek opens at the seek's time.
    if (!fPending) fPending = std::make_unique<TOpenParams>();
    fPending->OpenNumber = request.OpenNumber;
    fPending->StartTime = request.StartTime;
  }
  fPendingPause = pause;
  Log().WriteBool("TZelEngine: Current Pause Status: ", fPaused);
  Log().WriteBool("TZelEngine: Async Pause Status: ", fPendingPause);
}

void TZelEngine::TakePause(bool paused) {
  // While a request waits or is being handled, the pause is only stored, and ProcessRequests
  // applies it after the request.
  if (fPending || fProcessing) {
    Log().WriteBool("TZelEngine: SetPauseEvent Async: ", paused);
    fPendingPause = paused;
    return;
  }
  Log().WriteBool("TZelEngine: Before Pause Status: ", fPaused);
  Log().WriteBool("TZelEngine: SetPauseEvent Direct: ", paused);
  fPaused = paused;
}

void TZelEngine::TakeWindow(const TSlideData& data) {
  // The whole window is replaced; the log lists each slide's start and out end, truncated, so
  // 1500.9 and 4000.2 give 1500-4000.
  fWindow = data.Containers();
  std::string line = ">>>>>>>>>>>>> slide list synched : ";
  for (const auto& container : fWindow) {
    line += "  " + std::to_string(WholeMs(container->Record().start)) + "-" +
            std::to_string(WholeMs(container->Record().outEnd));
  }
  Log().Write(line);
}

void TZelEngine::OnNewContainer(TDrawContainer& container) {
  // Device resources are made on the drawing thread, where the render
  // device lives, when the slide is first prepared or drawn.
  if (TZelSlide* slide = container.Slide()) slide->SetTimeAndUpdate(slide->Start());
}

// --- Mouse and actions --------------------------------------------------------

void TZelEngine::HandleMouse(const TMouseData& mouse) {
  fLastMouse = std::make_unique<TMouseData>(mouse);
  // The panel takes precedence: any action it returns ends the event here, with the pointer
  // reported over the panel.
  const std::vector<TZelActionInfo> panelActions = fThirdSlide->PanelPointer(mouse);
  if (!panelActions.empty()) {
    ReportPointerObject(TPointerObject::NavPanel);
    for (const TZelActionInfo& action : panelActions) CarryOutRecord(action);
    return;
  }
  bool took = false;
  std::optional<TString> action = fThirdSlide->HitTest(mouse, took);
  bool overAction = took && action.has_value();
  // took means the layer consumed the event; only when it did not is the slide under the pointer
  // asked.
  if (!took) {
    if (TZelSlide* slide = SlideUnderPointer()) {
      // Marks and looks left from an earlier visit of this slide go.
      if (slide != fClickSlide) ResetClickState(*slide);
      fClickSlide = slide;
      const TClickInput input{static_cast<float>(mouse.X), static_cast<float>(mouse.Y), ClickEventOf(mouse.Kind),
                              mouse.Button, mouse.Buttons};
      const TClickResult click = ClickOnSlide(*slide, input, fActionsEnabled);
      // The slide's answer replaces the layer's, and only a click that carried out a non-empty
      // action supplies an action text.
      overAction = click.hit && !click.hit->Action().empty();
      if (click.carriedOut && !click.action.Empty()) action = click.actionText;
    }
  }
  ReportPointerObject(overAction ? TPointerObject::Action : TPointerObject::None);
  // Nothing on the slide took the event: the mouse mapping's action.
  if (!action && mouse.MappedAction) action = mouse.MappedAction;
  if (action) CarryOut(*action);
}

void TZelEngine::ReportPointerObject(TPointerObject object) {
  // A message goes out only on a change, so moving across several objects of the same kind sends
  // one.
  if (object == fPointerObject) return;
  fPointerObject = object;
  SendToViewer(TViewerMessage::PointerObject, {static_cast<int32_t>(object)});
}

std::unique_ptr<TShowNavPanel> TZelEngine::MakeNavPanel() {
  const std::optional<TNavPanelOptions> options = ReadNavPanelOptions(fSource->MainSection());
  // Without panel options in the main section, or without an accessor, the show gets no panel.
  if (!options || !fSource->Accessor()) return nullptr;
  TNavPanelSetting setting;
  // windowBottom spreads the panel over the whole frame; otherwise it covers only the drawing
  // rectangle.
  setting.area =
      options->windowBottom ? TRect{0, 0, fLoader->FrameWidth(), fLoader->FrameHeight()} : fLoader->DrawingRect();
  // The length is rounded to the nearest whole number, halves away from zero: 12.5 gives 13.
  setting.length = std::llround(fSource->TotalLength());
  // The stored volume is clamped for the panel: 1.3 reaches it as 1.
  setting.volume = std::clamp(static_cast<double>(fVolume.load()), 0.0, 1.0);
  setting.screenScale = fOptions.screenScale;
  // The music takes the volume at the next loop step.
  setting.volumeChanged = [this](double volume) { fVolume.store(static_cast<float>(volume)); };
  std::unique_ptr<TShowNavPanel> panel = MakeShowNavPanel(*fSource->Accessor(), *options, std::move(setting));
  if (!panel) Log().Write("TZelEngine: the show plays without its navigation panel");
  return panel;
}

TZelSlide* TZelEngine::SlideUnderPointer() const {
  const double t = CurrentTime();
  // A time of exactly 0 is read as 0.1, because a slide counts only after its start; a slide
  // starting at 0 is then found at the show's start.
  const double now = t == 0 ? 0.1 : t;
  // The arriving slide lies above the leaving one.
  for (auto it = fWindow.rbegin(); it != fWindow.rend(); ++it) {
    const TSlideInfo& record = (*it)->Record();
    // Containers whose slide failed to build are skipped, and a slide counts up to and including
    // its out end.
    if ((*it)->Slide() && record.start < now && now <= record.outEnd) return (*it)->Slide();
  }
  return nullptr;
}

void TZelEngine::CarryOut(const TString& action) {
  TString lower = action;
  // Only ASCII A to Z are lowered, and the dialog name is later cut from the original text, so it
  // keeps its case.
  for (char16_t& c : lower) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  if (lower == u"prevslide" || lower == u"nextslide" || StartsWith(lower, u"gotoslide(") ||
      StartsWith(lower, u"runpresentation(")) {
    fThirdSlide->CloseDialogsForNavigation();
  }
  if (lower == u"help") {
    fThirdSlide->OpenDialog(u"help");
    return;
  }
  if (StartsWith(lower, u"opendialog(")) {
    // 11 is the length of "opendialog(", so "OpenDialog(Help)" opens "Help"; a missing closing
    // parenthesis is tolerated.
    TString name = action.substr(11);
    if (!name.empty() && name.back() == u')') name.pop_back();
    fThirdSlide->OpenDialog(name);
    return;
  }
  // closedialog with no dialog open falls through and reaches the viewer like any other action.
  if (lower == u"closedialog" && fThirdSlide->DialogOpen()) {
    fThirdSlide->CloseDialog();
    return;
  }
  // Anything not handled here goes to the viewer as text with the values 0 and 0.
  SendToViewer(TViewerMessage::Action, {0, 0}, action);
}

void TZelEngine::CarryOutRecord(const TZelActionInfo& action) {
  // None and PanelTaken do nothing; seek and pause records reach the viewer as their kind and
  // number without text, and every other kind is turned into text and carried out.
  switch (action.kind) {
    case TActionKind::None:
    case TActionKind::PanelTaken: return;
    case TActionKind::Seek:
    case TActionKind::SetPaused:
      SendToViewer(TViewerMessage::Action, {static_cast<int32_t>(action.kind), action.number});
      return;
    default: CarryOut(ActionText(action));
  }
}

}  // namespace zel
