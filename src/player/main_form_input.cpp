// The main window's input: the window events routed, keys, mouse buttons
// and the wheel looked up in the show's input mapping, and the actions that
// navigate the show.
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/log.h"
#include "platform/window.h"
#include "player/main_form.h"
#include "player/slide_navigation.h"
#include "show/zel_source.h"

namespace zel {

namespace {

// Maps a window mouse event to the viewer's kind: a double-click counts as a press, and a move, or
// any value the switch does not list, comes out as a move.
TMouseData::TKind DataKind(TMouseEvent type) {
  switch (type) {
    case TMouseEvent::Press:
    case TMouseEvent::DoubleClick: return TMouseData::TKind::Press;
    case TMouseEvent::Release: return TMouseData::TKind::Release;
    case TMouseEvent::Move: break;
  }
  return TMouseData::TKind::Move;
}

}  // namespace

// --- Events -------------------------------------------------------------------------

bool TMainForm::OnWindowEvent(TVxMessage& message) {
  // An event without its payload is reported as not handled (false), as are key releases and
  // wake-ups further down.
  if (!message.Event) return false;
  const TWindowEvent& event = *message.Event;
  switch (event.kind) {
    // Quit goes through CloseRequest, so it does nothing while a program or the start-up window is
    // running (fBusy > 0) or while the window is already closing.
    case TWindowEventKind::Quit: CloseRequest(); return true;
    case TWindowEventKind::Close:
      // A kiosk's window is not closed from the desktop (a signal still
      // ends it in order).
      if (fKiosk) {
        Log().Write("Kiosk: the window's close ignored");
      } else {
        CloseRequest();
      }
      return true;
    case TWindowEventKind::KeyDown: KeyDown(event.key); return true;
    case TWindowEventKind::MouseMove: MouseInput(event.mouse); return true;
    case TWindowEventKind::MouseButton:
      // One button event can give several inputs; each is routed in order as if it had come alone.
      for (const TMouseInput& input : MouseInputsOf(event)) MouseInput(input);
      return true;
    case TWindowEventKind::Wheel: Wheel(event.wheel.delta, event.wheel.modifiers); return true;
    case TWindowEventKind::PointerEntered:
    case TWindowEventKind::PointerLeft:
    case TWindowEventKind::FocusGained:
    case TWindowEventKind::FocusLost:
    case TWindowEventKind::Minimized:
    case TWindowEventKind::Restored:
    case TWindowEventKind::Resized:
    case TWindowEventKind::Exposed: OnWindowChange(event.kind); return true;
    case TWindowEventKind::KeyUp:
    case TWindowEventKind::WakeUp: break;
  }
  // Key releases bind nothing.
  return false;
}

void TMainForm::OnWindowChange(TWindowEventKind kind) {
  switch (kind) {
    case TWindowEventKind::PointerEntered: fMouseMonitor.Entered(); break;
    case TWindowEventKind::PointerLeft:
      fMouseMonitor.Left();
      // The viewer is also sent a move to (-1, -1), a point outside the window, so it no longer
      // sees the pointer over any object.
      fViewer->Mouse(TMouseData::TKind::Move, 0, -1, -1);
      break;
    case TWindowEventKind::FocusLost:
    case TWindowEventKind::Minimized: fViewer->SetWindowActive(false); break;
    case TWindowEventKind::FocusGained:
    case TWindowEventKind::Restored: fViewer->SetWindowActive(true); break;
    case TWindowEventKind::Resized:
    case TWindowEventKind::Exposed:
      // The engine draws only what changes: an exposed or resized window
      // needs its frame again.
      fViewer->WindowChanged();
      break;
    default: break;
  }
}

// --- Keys, mouse and wheel --------------------------------------------------------------

void TMainForm::KeyDown(const TKeyInput& key) {
  // Keys are dropped while busy, while closing, and before an input mapping is loaded.
  if (fBusy > 0 || fClosing || !fMapping) return;
  // In the start-up child, a fresh Return (not auto-repeat) leaves through CloseDialog with exit
  // code 1, which StartupWindowConfirms in the parent reads as a yes.
  if (fStartupChild && key.virtualKey == virtual_key::kReturn && !key.repeat) {
    RunAction({TActionKind::CloseDialog, 0, {}});
    return;
  }
  TZelEngine* engine = fViewer->Engine();
  if (engine && engine->DialogOpen()) {
    if (key.virtualKey == virtual_key::kEscape) {
      fViewer->CloseDialog();
      return;
    }
    // The dialog has every other key but F1.
    if (key.virtualKey != virtual_key::kF1) return;
  }
  // A bound key runs only its action; the wait check below applies just to unbound keys.
  if (const TKeyMap* binding = fMapping->LookUpKey(key.modifiers, key.virtualKey, key.type, key.repeat)) {
    RunAction(binding->Action());
    return;
  }
  // An unbound key can still release a barrier wait, if the mapping counts it among the keys that
  // end waits.
  if (engine && engine->Waiting() && fMapping->EndsWait(key.virtualKey, key.repeat)) engine->ContinueFromBarrier();
}

void TMainForm::MouseInput(const TMouseInput& mouse) {
  if (fBusy > 0 || fClosing || !fMapping) return;
  // For the first kMouseDeafMs after the form was created, the mouse is ignored altogether, moves
  // included.
  if (Clock().Milliseconds() - fCreatedAt < kMouseDeafMs) return;
  if (mouse.type == TMouseEvent::Move) fMouseMonitor.Moved(mouse.x, mouse.y);
  const TZelActionInfo action = fMapping->LookUpMouse(mouse.modifiers, mouse.x, mouse.y, mouse.type, mouse.button);
  // While the pointer is hidden, objects get nothing: only a mapped action runs. Help is the
  // exception and takes the normal route below.
  if (fMouseMonitor.Hidden() && action.kind != TActionKind::Help) {
    if (!action.Empty()) RunAction(action);
    return;
  }
  // Objects under the pointer see the event first; the mapped action is
  // carried out when none takes it.
  if (mouse.type == TMouseEvent::DoubleClick) {
    if (!action.Empty()) RunAction(action);
  } else if (action.Empty()) {
    fViewer->Mouse(DataKind(mouse.type), mouse.modifiers, mouse.x, mouse.y, static_cast<uint8_t>(mouse.button));
  } else {
    fViewer->MouseWithAction(DataKind(mouse.type), mouse.modifiers, mouse.x, mouse.y, action,
                             static_cast<uint8_t>(mouse.button));
  }
}

void TMainForm::Wheel(int32_t delta, uint32_t modifiers) {
  // The wheel does nothing unless wheel navigation is on and a show is loaded; the same start-up
  // deaf time applies.
  if (fBusy > 0 || fClosing || !fWheelNavigation || !fSource) return;
  if (Clock().Milliseconds() - fCreatedAt < kMouseDeafMs) return;
  using namespace input_modifier;
  // Only Ctrl on its own, with no Windows, Shift or Alt, turns the wheel into slide steps.
  if ((modifiers & (kWindows | kShift | kAlt | kCtrl)) == kCtrl) {
    // Toward the user is the next slide.
    if (delta < 0) NextSlide();
    if (delta > 0) PreviousSlide();
    return;
  }
  // Partial deltas build up until they make a whole notch. Division truncates toward zero, so the
  // remainder keeps the wheel's sign. Each whole notch seeks kWheelStepMs, and a positive delta
  // seeks backward, which matches Ctrl, where a positive delta means the previous slide.
  fWheelRemainder += delta;
  const int32_t notches = fWheelRemainder / kWheelNotch;
  fWheelRemainder -= notches * kWheelNotch;
  if (notches != 0) SeekBy(-static_cast<int64_t>(notches) * kWheelStepMs);
}

// --- Navigation ------------------------------------------------------------------------------

void TMainForm::NextSlide() {
  TZelEngine* engine = fViewer->Engine();
  // While the engine waits at a barrier, "next" only releases the wait and does not seek.
  if (engine && engine->Waiting()) {
    engine->ContinueFromBarrier();
    return;
  }
  if (!fSource) return;
  // The target also depends on the paused state, and it is rounded to the nearest millisecond
  // before seeking.
  fViewer->Seek(std::llround(NextSlideTarget(*fSource, fViewer->Position(), fViewer->Paused())));
}

void TMainForm::PreviousSlide() {
  if (fSource) fViewer->Seek(std::llround(PreviousSlideTarget(*fSource, fViewer->Position())));
}

void TMainForm::GoToSlide(const TZelActionInfo& action) {
  // Without slides there is no index to go to, so nothing happens.
  if (!fSource || fSource->SlideCount() <= 0) return;
  fViewer->Seek(std::llround(GoToSlideTarget(*fSource, SlideIndexForAction(*fSource, action))));
}

void TMainForm::TogglePause() {
  TZelEngine* engine = fViewer->Engine();
  // As with NextSlide, a barrier wait is released first, and the paused state is left as it is.
  if (engine && engine->Waiting()) {
    engine->ContinueFromBarrier();
    return;
  }
  fViewer->SetPaused(!fViewer->Paused());
}

void TMainForm::OnPointerObject(TPointerObject object) {
  SetCursorShape(object == TPointerObject::Action ? TCursorShape::Hand : TCursorShape::Arrow);
  // Over the navigation panel, the mouse monitor keeps the pointer from being hidden.
  fMouseMonitor.SetKeepVisible(object == TPointerObject::NavPanel);
}

void TMainForm::SeekBy(int64_t delta) {
  // The result is clamped to [0, length], and a negative length counts as 0. For example, position
  // 2000 with delta -5000 seeks to 0.
  const int64_t length = std::max<int64_t>(0, fViewer->Length());
  fViewer->Seek(std::clamp<int64_t>(fViewer->Position() + delta, 0, length));
}

}  // namespace zel
