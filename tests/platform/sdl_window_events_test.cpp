// SDL's events as window events: each kind the program reads, with its
// keys, modifiers, buttons and wheel units; the events it has no use for
// left out; and the event loop handing out events pushed into SDL's queue
// in the program's terms, passing over the others.
#include "platform/sdl/sdl_window_events.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/event_loop.h"

namespace zel {
namespace {

namespace mod = input_modifier;
namespace vk = virtual_key;

SDL_Event KeyEvent(uint32_t type, SDL_Keycode key, uint16_t keyMod, uint8_t repeat = 0) {
  SDL_Event event{};
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  event.key.keysym.mod = keyMod;
  event.key.repeat = repeat;
  return event;
}

SDL_Event ButtonEvent(uint32_t type, uint8_t button, uint8_t clicks, int32_t x = 12, int32_t y = 34) {
  SDL_Event event{};
  event.button.type = type;
  event.button.button = button;
  event.button.clicks = clicks;
  event.button.x = x;
  event.button.y = y;
  return event;
}

SDL_Event WheelEvent(float preciseY, int32_t y, uint32_t direction = SDL_MOUSEWHEEL_NORMAL) {
  SDL_Event event{};
  event.wheel.type = SDL_MOUSEWHEEL;
  event.wheel.y = y;
  event.wheel.preciseY = preciseY;
  event.wheel.direction = direction;
  return event;
}

SDL_Event WindowChange(uint8_t change, int32_t data1 = 0, int32_t data2 = 0) {
  SDL_Event event{};
  event.window.type = SDL_WINDOWEVENT;
  event.window.event = change;
  event.window.data1 = data1;
  event.window.data2 = data2;
  return event;
}

SDL_Event OfType(uint32_t type) {
  SDL_Event event{};
  event.type = type;
  return event;
}

constexpr TSdlInputState kNothingHeld{};

TEST(SdlWindowEvents, KeysComeWithTheirVirtualKeyAndTheModifiersOfTheEvent) {
  // The state held apart from the event does not count for keys.
  const TSdlInputState ctrlHeldElsewhere{KMOD_LCTRL, SDL_BUTTON_LMASK};
  const auto right = WindowEventFromSdl(KeyEvent(SDL_KEYDOWN, SDLK_RIGHT, KMOD_RSHIFT | KMOD_NUM), ctrlHeldElsewhere);
  ASSERT_TRUE(right.has_value());
  EXPECT_EQ(right->kind, TWindowEventKind::KeyDown);
  EXPECT_EQ(right->key.virtualKey, vk::kRight);
  EXPECT_EQ(right->key.modifiers, mod::kShift);
  EXPECT_EQ(right->key.type, TKeyEvent::Pressed);
  EXPECT_FALSE(right->key.repeat);

  const auto held = WindowEventFromSdl(KeyEvent(SDL_KEYDOWN, SDLK_PAGEDOWN, KMOD_NONE, 1), kNothingHeld);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->key.virtualKey, vk::kPageDown);
  EXPECT_TRUE(held->key.repeat);

  const auto released = WindowEventFromSdl(KeyEvent(SDL_KEYUP, SDLK_p, KMOD_LCTRL | KMOD_LALT), kNothingHeld);
  ASSERT_TRUE(released.has_value());
  EXPECT_EQ(released->kind, TWindowEventKind::KeyUp);
  EXPECT_EQ(released->key.virtualKey, vk::kP);
  EXPECT_EQ(released->key.modifiers, mod::kCtrl | mod::kAlt);
  EXPECT_EQ(released->key.type, TKeyEvent::Released);

  // A key without a virtual-key code is no event of the program's.
  EXPECT_FALSE(WindowEventFromSdl(KeyEvent(SDL_KEYDOWN, SDLK_CALCULATOR, 0), kNothingHeld).has_value());
}

TEST(SdlWindowEvents, ButtonsTakeTheHeldStateAndCountDoubleClicks) {
  const TSdlInputState shiftAndRight{KMOD_LSHIFT, SDL_BUTTON_RMASK};
  const auto press = WindowEventFromSdl(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1), shiftAndRight);
  ASSERT_TRUE(press.has_value());
  EXPECT_EQ(press->kind, TWindowEventKind::MouseButton);
  EXPECT_EQ(press->mouse.type, TMouseEvent::Press);
  EXPECT_EQ(press->mouse.button, TMouseButton::Left);
  EXPECT_EQ(press->mouse.modifiers, mod::kShift | mod::kRightButton | mod::kLeftButton);
  EXPECT_EQ(press->mouse.x, 12);
  EXPECT_EQ(press->mouse.y, 34);
  EXPECT_FALSE(press->doubleClick);
  EXPECT_EQ(MouseInputsOf(*press).size(), 1u);

  const auto second = WindowEventFromSdl(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2), kNothingHeld);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->doubleClick);
  const std::vector<TMouseInput> inputs = MouseInputsOf(*second);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].type, TMouseEvent::Press);
  EXPECT_EQ(inputs[1].type, TMouseEvent::DoubleClick);
  EXPECT_EQ(inputs[1].button, TMouseButton::Left);
  EXPECT_EQ(inputs[1].modifiers, mod::kLeftButton);

  // The release that ends a double click is one release.
  const auto release = WindowEventFromSdl(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2), {0, SDL_BUTTON_LMASK});
  ASSERT_TRUE(release.has_value());
  EXPECT_FALSE(release->doubleClick);
  EXPECT_EQ(release->mouse.type, TMouseEvent::Release);
  EXPECT_EQ(release->mouse.modifiers, 0u);
  EXPECT_EQ(MouseInputsOf(*release).size(), 1u);
}

TEST(SdlWindowEvents, MovesCarryTheButtonsOfTheEventAndTheHeldKeys) {
  SDL_Event moved{};
  moved.motion.type = SDL_MOUSEMOTION;
  moved.motion.state = SDL_BUTTON_MMASK;
  moved.motion.x = 300;
  moved.motion.y = -2;
  const auto event = WindowEventFromSdl(moved, {KMOD_RCTRL, SDL_BUTTON_LMASK});
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->kind, TWindowEventKind::MouseMove);
  EXPECT_EQ(event->mouse.type, TMouseEvent::Move);
  EXPECT_EQ(event->mouse.modifiers, mod::kCtrl | mod::kMiddleButton);
  EXPECT_EQ(event->mouse.x, 300);
  EXPECT_EQ(event->mouse.y, -2);
  EXPECT_TRUE(MouseInputsOf(*event).empty());
}

TEST(SdlWindowEvents, TheWheelCountsOneHundredTwentyANotchAwayFromTheUser) {
  const auto notch = WindowEventFromSdl(WheelEvent(1.0f, 1), {KMOD_LCTRL, 0});
  ASSERT_TRUE(notch.has_value());
  EXPECT_EQ(notch->kind, TWindowEventKind::Wheel);
  EXPECT_EQ(notch->wheel.delta, 120);
  EXPECT_EQ(notch->wheel.modifiers, mod::kCtrl);
  // A fine wheel moves by parts of a notch.
  EXPECT_EQ(WindowEventFromSdl(WheelEvent(-0.25f, 0), kNothingHeld)->wheel.delta, -30);
  // Without a precise movement, the whole notches count.
  EXPECT_EQ(WindowEventFromSdl(WheelEvent(0.0f, -2), kNothingHeld)->wheel.delta, -240);
  // A system set to scroll the other way still counts away from the user.
  EXPECT_EQ(WindowEventFromSdl(WheelEvent(1.0f, 1, SDL_MOUSEWHEEL_FLIPPED), kNothingHeld)->wheel.delta, -120);
}

TEST(SdlWindowEvents, WindowChangesTheProgramFollows) {
  const std::vector<std::pair<uint8_t, TWindowEventKind>> changes = {
      {SDL_WINDOWEVENT_CLOSE, TWindowEventKind::Close},
      {SDL_WINDOWEVENT_ENTER, TWindowEventKind::PointerEntered},
      {SDL_WINDOWEVENT_LEAVE, TWindowEventKind::PointerLeft},
      {SDL_WINDOWEVENT_FOCUS_GAINED, TWindowEventKind::FocusGained},
      {SDL_WINDOWEVENT_FOCUS_LOST, TWindowEventKind::FocusLost},
      {SDL_WINDOWEVENT_MINIMIZED, TWindowEventKind::Minimized},
      {SDL_WINDOWEVENT_RESTORED, TWindowEventKind::Restored},
      {SDL_WINDOWEVENT_EXPOSED, TWindowEventKind::Exposed},
  };
  for (const auto& [change, kind] : changes) {
    const auto event = WindowEventFromSdl(WindowChange(change), kNothingHeld);
    ASSERT_TRUE(event.has_value()) << int(change);
    EXPECT_EQ(event->kind, kind) << int(change);
  }
  const auto resized = WindowEventFromSdl(WindowChange(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600), kNothingHeld);
  ASSERT_TRUE(resized.has_value());
  EXPECT_EQ(resized->kind, TWindowEventKind::Resized);
  EXPECT_EQ(resized->width, 800);
  EXPECT_EQ(resized->height, 600);
  // SDL's second report of a size the user chose, and moves, are not the
  // program's business.
  EXPECT_FALSE(WindowEventFromSdl(WindowChange(SDL_WINDOWEVENT_RESIZED, 800, 600), kNothingHeld).has_value());
  EXPECT_FALSE(WindowEventFromSdl(WindowChange(SDL_WINDOWEVENT_MOVED, 5, 5), kNothingHeld).has_value());
}

TEST(SdlWindowEvents, QuitWakeUpAndTheRest) {
  EXPECT_EQ(WindowEventFromSdl(OfType(SDL_QUIT), kNothingHeld)->kind, TWindowEventKind::Quit);
  EXPECT_EQ(WindowEventFromSdl(OfType(SdlWakeEventType()), kNothingHeld)->kind, TWindowEventKind::WakeUp);
  EXPECT_FALSE(WindowEventFromSdl(OfType(SDL_TEXTINPUT), kNothingHeld).has_value());
  EXPECT_FALSE(WindowEventFromSdl(OfType(SDL_JOYAXISMOTION), kNothingHeld).has_value());
  EXPECT_FALSE(WindowEventFromSdl(OfType(SDL_CLIPBOARDUPDATE), kNothingHeld).has_value());
}

// --- Through the event loop, on SDL's offscreen driver.

class EventLoopWindowEvents : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
};

TEST_F(EventLoopWindowEvents, PushedEventsComeOutAsWindowEventsAndTheOthersArePassedOver) {
  TEventLoop loop;
  SDL_Event text = OfType(SDL_TEXTINPUT);
  Push(text);
  Push(KeyEvent(SDL_KEYDOWN, SDLK_F1, KMOD_LSHIFT));
  Push(WindowChange(SDL_WINDOWEVENT_MOVED, 1, 1));
  Push(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 7, 9));
  Push(OfType(SDL_QUIT));

  TNativeMessage message;
  ASSERT_TRUE(loop.Poll(message));
  EXPECT_EQ(message.Message, kWindowEventMessage);
  ASSERT_NE(message.Event, nullptr);
  EXPECT_EQ(message.Event->kind, TWindowEventKind::KeyDown);
  EXPECT_EQ(message.Event->key.virtualKey, vk::kF1);
  EXPECT_EQ(message.Event->key.modifiers, mod::kShift);

  ASSERT_TRUE(loop.Poll(message));
  ASSERT_NE(message.Event, nullptr);
  EXPECT_EQ(message.Event->kind, TWindowEventKind::MouseButton);
  EXPECT_EQ(message.Event->mouse.type, TMouseEvent::Release);
  EXPECT_EQ(message.Event->mouse.button, TMouseButton::Right);
  EXPECT_EQ(message.Event->mouse.x, 7);
  EXPECT_EQ(message.Event->mouse.y, 9);

  ASSERT_TRUE(loop.Poll(message));
  EXPECT_EQ(message.Message, kWindowEventMessage);
  ASSERT_NE(message.Event, nullptr);
  EXPECT_EQ(message.Event->kind, TWindowEventKind::Quit);

  EXPECT_FALSE(loop.Poll(message));
}

TEST_F(EventLoopWindowEvents, AWakeUpIsNeverHandedOutButThePrivateMessageIs) {
  TEventLoop loop;
  // With video up, a post also wakes SDL's wait with an event of its own.
  loop.PostPrivate(6000, 1, 2);
  TNativeMessage message;
  ASSERT_TRUE(loop.Wait(message, 1000));
  EXPECT_EQ(message.Message, 6000u);
  EXPECT_EQ(message.Event, nullptr);
  // The wake-up left in SDL's queue is taken and kept back.
  EXPECT_FALSE(loop.Poll(message));
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

TEST_F(EventLoopWindowEvents, AWakeUpAheadOfAKeyDoesNotEndAPollBeforeIt) {
  TEventLoop loop;
  // Another thread posted while a key was on its way: the wake-up lies
  // in SDL's queue before the key.
  loop.PostPrivate(6000, 1, 2);
  Push(KeyEvent(SDL_KEYDOWN, SDLK_F1, KMOD_NONE));
  std::vector<uint32_t> taken;
  TNativeMessage message;
  while (loop.Poll(message)) taken.push_back(message.Event ? 1u : message.Message);
  // Both come out of one round of polls, whatever their order.
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<uint32_t>{1u, 6000u}));
}

}  // namespace
}  // namespace zel
