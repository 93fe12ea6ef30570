/*
 * Builds the key and mouse mapping from the project's "main" options. Key bindings are kept in one
 * chain per key code, newest first, and a lookup takes the first binding whose masked modifiers
 * and event type match. Mouse actions come from three option strings. A move detector, made for
 * screen savers and for opt_exitonmove, turns pointer movement into Exit. In screen-saver mode
 * every key event maps to one fixed Exit binding, ahead of the chains.
 */
#include "player/input_mapping.h"

#include <algorithm>

#include "ini/ini_document.h"

namespace zel {

namespace {

using namespace input_modifier;
using namespace virtual_key;

// Standard bindings require that none of Shift, Alt and Ctrl is held; the
// Windows key does not matter.
constexpr uint32_t kStandardMask = kShift | kAlt | kCtrl;

// The mapping's detector only answers "did it move"; its idle time is
// never asked.
constexpr uint32_t kMappingIdleInterval = 0;

// The keys that continue a show waiting at a slide end when the navigation
// keys are off.
constexpr int32_t kWaitEndingKeys[] = {kPause,          kSpace,          kPageDown,      kRight,
                                       kBrowserForward, kMediaNextTrack, kMediaPlayPause};

// An action with only its kind set, number 0 and the rest empty.
TInputAction Simple(TInputActionKind kind) { return TInputAction{kind, 0, {}}; }

// Codes outside 0 to 255 are dropped when binding and have no chain when looked up.
bool KeyInRange(int32_t key) { return key >= 0 && key < TInputMappingClass::kKeyCount; }

}  // namespace

// Values are matched exactly, so "exit" gives the empty action. "Go to first" gives GoToSlide with
// number 0, which is the first slide.
TInputAction MouseOptionAction(TStringView value) {
  if (value == u"Exit") return Simple(TInputActionKind::Exit);
  if (value == u"Next slide") return Simple(TInputActionKind::NextSlide);
  if (value == u"Prev. slide") return Simple(TInputActionKind::PrevSlide);
  if (value == u"Help") return Simple(TInputActionKind::Help);
  if (value == u"Pause") return Simple(TInputActionKind::Pause);
  if (value == u"Go to first") return Simple(TInputActionKind::GoToSlide);
  return {};
}

TInputMappingClass::TInputMappingClass(const TIniSection& main, bool escapeExits)
    : fScreenSaverBinding(0, 0, TKeyEvent::Pressed, Simple(TInputActionKind::Exit)) {
  fLeftMouse = MouseOptionAction(main.ReadString(u"opt_leftmouse", u""));
  fRightMouse = MouseOptionAction(main.ReadString(u"opt_rightmouse", u""));
  fDoubleClick = MouseOptionAction(main.ReadString(u"opt_dblclick", u""));
  fNavigationKeys = main.ReadBool(u"opt_synchpermitcontrol", true);
  fScreenSaver = main.ReadBool(u"opt_ssaver", false);
  // The detector exists only when one of these options is set; LookUpMouse checks for null.
  if (fScreenSaver || main.ReadBool(u"opt_exitonmove", false)) {
    fMoveDetector = std::make_unique<TMouseMoveDetector>(kMappingIdleInterval);
  }
  // opt_lockf1 removes the F1 help binding. opt_slidescount is the End key's target, and 0 when
  // the option is missing.
  AddStandardBindings(main.ReadInteger(u"opt_slidescount", 0), !main.ReadBool(u"opt_lockf1", false), escapeExits);
}

TInputMappingClass::~TInputMappingClass() {
  // Chains can be long only in theory; unlink them iteratively anyway so
  // that freeing never recurses deeply.
  for (auto& head : fChains) {
    while (head) head = std::move(head->fNext);
  }
}

void TInputMappingClass::AddStandardBindings(int32_t lastSlide, bool helpKey, bool escapeExits) {
  // Mask with value 0: the binding matches only when none of Shift, Alt and Ctrl is held.
  const auto bind = [this](int32_t key, TInputActionKind kind) { AddBinding(key, kStandardMask, 0, Simple(kind)); };
  if (escapeExits) bind(kEscape, TInputActionKind::Exit);
  if (fNavigationKeys) {
    for (const int32_t key : {kSpace, kPause, kMediaPlayPause}) bind(key, TInputActionKind::Pause);
    // Value kCtrl under the mask means Ctrl held and Shift and Alt not, so Ctrl+Shift+P does not
    // pause.
    AddBinding(kP, kStandardMask, kCtrl, Simple(TInputActionKind::Pause));
    bind(kMediaStop, TInputActionKind::Stop);
    for (const int32_t key : {kLeft, kPageUp, kBrowserBack, kMediaPrevTrack}) bind(key, TInputActionKind::PrevSlide);
    for (const int32_t key : {kRight, kPageDown, kBrowserForward, kMediaNextTrack})
      bind(key, TInputActionKind::NextSlide);
    // Slide numbers are 1-based and clamped at the first slide, so 0 is
    // the first slide.
    AddBinding(kHome, kStandardMask, 0, TInputAction{TInputActionKind::GoToSlide, 0, {}});
    // With opt_slidescount missing, lastSlide is 0, and End then goes to the first slide, just
    // like Home.
    AddBinding(kEnd, kStandardMask, 0, TInputAction{TInputActionKind::GoToSlide, lastSlide, {}});
  }
  if (helpKey) bind(kF1, TInputActionKind::Help);
}

void TInputMappingClass::AddBinding(int32_t key, uint32_t mask, uint32_t value, TInputAction action) {
  if (!KeyInRange(key)) return;
  auto binding = std::make_unique<TKeyMap>(mask, value, TKeyEvent::Pressed, std::move(action));
  // The new binding goes to the front of the chain, so the binding added last for a key is tried
  // first in LookUpKey.
  binding->fNext = std::move(fChains[static_cast<size_t>(key)]);
  fChains[static_cast<size_t>(key)] = std::move(binding);
}

const TKeyMap* TInputMappingClass::Chain(int32_t key) const {
  return KeyInRange(key) ? fChains[static_cast<size_t>(key)].get() : nullptr;
}

const TKeyMap* TInputMappingClass::LookUpKey(uint32_t modifiers, int32_t key, TKeyEvent eventType, bool repeat) const {
  // Tested before repeat, so a held-down key ends a screen saver too.
  if (fScreenSaver) return &fScreenSaverBinding;
  if (repeat) return nullptr;
  for (const TKeyMap* binding = Chain(key); binding; binding = binding->Next()) {
    if (binding->Matches(modifiers, eventType)) return binding;
  }
  return nullptr;
}

TInputAction TInputMappingClass::KeyAction(uint32_t modifiers, int32_t key, TKeyEvent eventType, bool repeat) const {
  const TKeyMap* binding = LookUpKey(modifiers, key, eventType, repeat);
  return binding ? binding->Action() : TInputAction{};
}

TInputAction TInputMappingClass::LookUpMouse(uint32_t modifiers, int32_t x, int32_t y, TMouseEvent eventType,
                                             TMouseButton button) {
  // In screen-saver mode, any mouse event with a modifier held exits at once.
  if (fScreenSaver && modifiers != 0) return Simple(TInputActionKind::Exit);
  // Record sees every event, moves included, so a detected movement exits before any button is
  // considered.
  if (fMoveDetector && fMoveDetector->Record(x, y)) return Simple(TInputActionKind::Exit);
  // Clicks act on the button's release, not on its press.
  if (eventType == TMouseEvent::Release && button == TMouseButton::Left) return fLeftMouse;
  if (eventType == TMouseEvent::Release && button == TMouseButton::Right) return fRightMouse;
  if (eventType == TMouseEvent::DoubleClick && button == TMouseButton::Left) return fDoubleClick;
  return {};
}

bool TInputMappingClass::EndsWait(int32_t key, bool repeat) const {
  // With the navigation keys on, these keys are bound to actions that end the wait themselves.
  if (fNavigationKeys || repeat) return false;
  return std::find(std::begin(kWaitEndingKeys), std::end(kWaitEndingKeys), key) != std::end(kWaitEndingKeys);
}

}  // namespace zel
