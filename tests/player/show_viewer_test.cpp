// The show viewer between a window that is only pretended and an engine
// that draws nothing: where the window goes, the requests it hands to the
// engine, and what it makes of the engine's messages.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "draw/null_drawer.h"
#include "imaging/bitmap.h"
#include "imaging/color.h"
#include "imaging/pixel_format.h"
#include "ini/ini_document.h"
#include "log_capture.h"
#include "package/file_accessor.h"
#include "player/engine_data.h"
#include "player/engine_messages.h"
#include "player/show_viewer.h"
#include "show/show_project_support.h"

namespace zel {
namespace {

using show_testing::ParseProject;
using testing_support::TLogCapture;

// The fake host reports these as the border the window frame adds around a client area, so every
// expected outer rectangle is the client size plus 8 across and 30 down: a 1024 x 768 client gives
// a 1032 x 798 window.
constexpr int32_t kFrameWidth = 8, kFrameHeight = 30;

// A main window that exists only in memory. The engine's thread reaches it
// too (first frame, window geometry), hence the lock.
class TFakeHost : public TShowWindowHost {
 public:
  // The tests give the monitors as left, top, right, bottom rectangles, with the first entry in
  // the list acting as the primary monitor.
  explicit TFakeHost(std::vector<TRect> monitors) : fMonitors(std::move(monitors)) {}

  // No platform window stands behind this host, so it reports none.
  TPlatformWindow* NativeWindow() override { return nullptr; }
  // Each check is counted so a test can see how often the viewer asked before showing the window.
  bool WindowVisible() override {
    std::lock_guard guard(fLock);
    ++fVisibilityQueries;
    return fVisible;
  }
  // Every call is counted; the first-frame tests expect exactly one call, however many frames
  // arrive.
  void ShowWindow() override {
    std::lock_guard guard(fLock);
    ++fShown;
    fVisible = true;
  }
  // Only constants are written here, so no lock is taken.
  void FrameExtents(int32_t& width, int32_t& height) override {
    width = kFrameWidth;
    height = kFrameHeight;
  }
  std::vector<TRect> Monitors() override {
    std::lock_guard guard(fLock);
    return fMonitors;
  }
  // The hook runs before fLock is taken, so anything it calls that reaches back into this host
  // does not block on the non-recursive mutex.
  void PlaceWindow(const TWindowGeometry& geometry) override {
    if (onPlace) onPlace();
    std::lock_guard guard(fLock);
    fPlaced.push_back(geometry);
  }

  // Changes visibility without counting a call to ShowWindow.
  void SetVisible(bool visible) {
    std::lock_guard guard(fLock);
    fVisible = visible;
  }
  int Shown() {
    std::lock_guard guard(fLock);
    return fShown;
  }
  bool Visible() {
    std::lock_guard guard(fLock);
    return fVisible;
  }
  int VisibilityQueries() {
    std::lock_guard guard(fLock);
    return fVisibilityQueries;
  }
  // A copy is returned so the caller can iterate while the engine's thread keeps appending.
  std::vector<TWindowGeometry> Placed() {
    std::lock_guard guard(fLock);
    return fPlaced;
  }
  // An empty history fails the test but still yields a default geometry, so the caller never reads
  // back() of an empty vector.
  TWindowGeometry LastPlaced() {
    std::lock_guard guard(fLock);
    EXPECT_FALSE(fPlaced.empty());
    return fPlaced.empty() ? TWindowGeometry{} : fPlaced.back();
  }

  // Called on each placement, outside the lock.
  std::function<void()> onPlace;

 private:
  // Guards every field below; onPlace is set before loading and is not guarded.
  std::mutex fLock;
  std::vector<TRect> fMonitors;
  bool fVisible = false;
  int fShown = 0;
  int fVisibilityQueries = 0;
  std::vector<TWindowGeometry> fPlaced;
};

// Each call of the factory builds a fresh TNullDrawer, so the engine runs without drawing; tests
// start from these settings and change single fields.
TZelShowViewer::TSettings NullDrawerSettings() {
  TZelShowViewer::TSettings settings;
  settings.drawerFactory = [] { return std::make_unique<TNullDrawer>(); };
  return settings;
}

// A show of three slides of 5 s with the given window lines.
std::string Show(const std::string& windowLines) {
  // The window lines go into [Main] before the synch positions. The loop writes
  // opt_synchpos1=5000, opt_synchpos2=10000 and opt_synchpos3=15000, which the seek test sees as a
  // Length of 15000.
  std::string text = "[Main]\nopt_slidescount=3\n" + windowLines;
  for (int i = 1; i <= 3; ++i) text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 5000) + "\n";
  text += "opt_pausewheninactive=0\n";
  for (int i = 1; i <= 3; ++i) text += "[Slide" + std::to_string(i) + "]\n";
  return text;
}

// A windowed show with a 1024 x 768 client area and a border.
const std::string kBordered1024 = "opt_scr_full=0\nopt_scr_width=1024\nopt_scr_height=768\nopt_withoutborder=0\n";

// Waits (a bounded while) for the condition; true when it came.
bool WaitUntil(const std::function<bool()>& condition) {
  // The condition is polled every millisecond for at most 20 s. On a timeout the caller's
  // ASSERT_TRUE fails instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A null text gives an event without a string value, which is how the action tests send an action
// that has no text.
TZelEventData Message(TViewerMessage code, std::vector<int32_t> values, const char16_t* text = nullptr) {
  return TZelEventData(code, std::move(values), text ? std::make_unique<TStrValue>(text) : nullptr);
}

// A viewer over a fake host that loads the show's text.
class ViewerLoad : public ::testing::Test {
 protected:
  void Load(std::vector<TRect> monitors, const std::string& project,
            TZelShowViewer::TSettings settings = NullDrawerSettings(), double start = 0,
            TZelShowViewer::TCallbacks callbacks = {}) {
    // The old viewer is destroyed before its host is replaced, because the viewer was built over a
    // reference to that host and its engine thread may still reach it.
    fViewer.reset();
    fEngineRanAtFirstPlacement = -1;
    fHost = std::make_unique<TFakeHost>(std::move(monitors));
    fViewer = std::make_unique<TZelShowViewer>(*fHost, std::move(settings));
    fViewer->SetCallbacks(std::move(callbacks));
    // The hook is installed after the viewer exists, since it reads fViewer, and before LoadShow,
    // so it sees the load's first placement. It records only that first placement: 1 if the engine
    // was already running, 0 if not.
    fHost->onPlace = [this] {
      if (fEngineRanAtFirstPlacement < 0) fEngineRanAtFirstPlacement = fViewer->EngineRunning() ? 1 : 0;
    };
    // The parsed project is kept in the fixture because LoadShow takes it by reference and a later
    // reload passes it again.
    fProject = ParseProject(project);
    fViewer->LoadShow(DefaultAccessor(), *fProject, start);
  }
  void TearDown() override {
    // The engine's thread goes before the host, the log and the reports it
    // reaches.
    fViewer.reset();
    // Members are destroyed in reverse order of declaration, which would remove fProject before
    // fViewer. Resetting here stops the viewer first.
    fLog.reset();
  }
  // The callbacks that keep the positions reported.
  TZelShowViewer::TCallbacks KeepingReports() {
    // Called from the engine's thread, hence the lock. The ended flag is dropped, and the other
    // three callbacks stay empty.
    return {[this](int32_t position, bool) {
              std::lock_guard guard(fReportLock);
              fReports.push_back(position);
            },
            nullptr, nullptr, nullptr};
  }
  // A copy is returned under the lock, so waiting loops can read it while reports still arrive.
  std::vector<int32_t> Reports() {
    std::lock_guard guard(fReportLock);
    return fReports;
  }

  // Only tests that count the engine's log lines create this, and they do so before Load so that
  // the lines from loading are captured.
  std::unique_ptr<TLogCapture> fLog;
  std::mutex fReportLock;
  std::vector<int32_t> fReports;
  std::unique_ptr<TFakeHost> fHost;
  std::unique_ptr<TZelShowViewer> fViewer;
  std::unique_ptr<TIniFile> fProject;
  // -1 until the first placement, then 0 if the engine was not yet running at that moment and 1 if
  // it was.
  int fEngineRanAtFirstPlacement = -1;
};

// ---------------------------------------------------------------------------
// Window placement

TEST_F(ViewerLoad, ABorderedWindowKeepsItsClientSizeAndIsCentredBeforeTheEngineRuns) {
  // The monitor is 1280 x 1024. A value of 0 below means the window was placed before the engine
  // ran.
  Load({{0, 0, 1280, 1024}}, Show(kBordered1024));
  ASSERT_TRUE(fViewer->EngineRunning());
  EXPECT_EQ(fEngineRanAtFirstPlacement, 0);
  const auto placed = fHost->Placed();
  ASSERT_FALSE(placed.empty());
  for (const TWindowGeometry& g : placed) {
    EXPECT_TRUE(g.bordered);
    EXPECT_FALSE(g.fullScreen);
    EXPECT_FALSE(g.sizeable);
    EXPECT_EQ(g.clientWidth, 1024);
    EXPECT_EQ(g.clientHeight, 768);
    // Each placement centres the 1032 x 798 window: x = (1280 - 1032) / 2 = 124 and y = (1024 -
    // 798) / 2 = 113.
    EXPECT_EQ(g.window, TRect::FromSize((1280 - 1032) / 2, (1024 - 798) / 2, 1032, 798));
  }
}

TEST_F(ViewerLoad, ASmallMonitorScalesWindowAndFrameDownUniformly) {
  TZelShowViewer::TSettings settings = NullDrawerSettings();
  settings.resize = true;
  Load({{0, 0, 800, 600}}, Show(kBordered1024), settings);
  const TWindowGeometry g = fHost->LastPlaced();
  // f = min((600 - 30) / 768, (800 - 8) / 1024) = 0.7421875.
  EXPECT_EQ(g.clientWidth, 760);
  EXPECT_EQ(g.clientHeight, 570);
  // The cross product checks the 4:3 ratio exactly: 760 * 768 = 570 * 1024 = 583680.
  EXPECT_EQ(g.clientWidth * 768, g.clientHeight * 1024);
  EXPECT_TRUE(g.sizeable);
  // The frame is added back after scaling: 760 + 8 = 768 wide and 570 + 30 = 600 high, which fills
  // the monitor's height at x = (800 - 768) / 2 = 16.
  EXPECT_EQ(g.window, TRect::FromSize((800 - 768) / 2, 0, 768, 600));
}

// With desktopAlign, a full-screen show covers the union of both monitors, {0, 0, 3200, 1080}, and
// its client area is that whole rectangle rather than the show's 1024 x 768.
TEST_F(ViewerLoad, FullScreenOnTheWholeDesktopCoversBothMonitors) {
  TZelShowViewer::TSettings settings = NullDrawerSettings();
  settings.desktopAlign = true;
  Load({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}, Show("opt_scr_full=1\nopt_scr_width=1024\nopt_scr_height=768\n"),
       settings);
  const auto placed = fHost->Placed();
  ASSERT_FALSE(placed.empty());
  for (const TWindowGeometry& g : placed) {
    EXPECT_TRUE(g.fullScreen);
    EXPECT_FALSE(g.bordered);
    EXPECT_EQ(g.window, (TRect{0, 0, 3200, 1080}));
    EXPECT_EQ(g.clientWidth, 3200);
    EXPECT_EQ(g.clientHeight, 1080);
  }
}

// Without desktopAlign, only the first monitor in the list is covered.
TEST_F(ViewerLoad, FullScreenWithoutDesktopAlignCoversThePrimaryMonitorOnly) {
  Load({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}, Show("opt_scr_full=1\nopt_scr_width=1024\nopt_scr_height=768\n"));
  const TWindowGeometry g = fHost->LastPlaced();
  EXPECT_TRUE(g.fullScreen);
  EXPECT_EQ(g.window, (TRect{0, 0, 1920, 1080}));
}

// With display 2, the window is centred on the second monitor, which is 1280 x 1024: x = 1920 +
// 124 = 2044 and y = 113, the same offsets as on the single 1280 x 1024 monitor.
TEST_F(ViewerLoad, DisplayTwoPicksTheSecondMonitor) {
  TZelShowViewer::TSettings settings = NullDrawerSettings();
  settings.display = 2;
  Load({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}, Show(kBordered1024), settings);
  const TWindowGeometry g = fHost->LastPlaced();
  EXPECT_EQ(g.clientWidth, 1024);
  EXPECT_EQ(g.window, TRect::FromSize(1920 + (1280 - 1032) / 2, (1024 - 798) / 2, 1032, 798));
}

// A display past the count (3) and a negative one (-1) both end up centred on the first monitor: x
// = (1920 - 1032) / 2 = 444 and y = (1080 - 798) / 2 = 141. Each turn of the loop loads a fresh
// viewer.
TEST_F(ViewerLoad, AnUnknownDisplayFallsBackToThePrimaryMonitor) {
  for (int32_t display : {3, -1}) {
    TZelShowViewer::TSettings settings = NullDrawerSettings();
    settings.display = display;
    Load({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}, Show(kBordered1024), settings);
    const TWindowGeometry g = fHost->LastPlaced();
    EXPECT_EQ(g.window, TRect::FromSize((1920 - 1032) / 2, (1080 - 798) / 2, 1032, 798)) << display;
  }
}

// The message's values are client width, client height and window style. A borderless 640 x 480
// window equals its client and sits at (320, 272). A bordered 800 x 600 client gets an 808 x 630
// window at (236, 197).
TEST_F(ViewerLoad, AWindowGeometryMessagePlacesTheWindowAgain) {
  Load({{0, 0, 1280, 1024}}, Show(kBordered1024));
  const size_t before = fHost->Placed().size();
  fViewer->HandleEngineMessage(
      Message(TViewerMessage::WindowGeometry, {640, 480, static_cast<int32_t>(TWindowStyle::Borderless)}));
  ASSERT_EQ(fHost->Placed().size(), before + 1);
  TWindowGeometry g = fHost->LastPlaced();
  EXPECT_FALSE(g.bordered);
  EXPECT_EQ(g.window, TRect::FromSize((1280 - 640) / 2, (1024 - 480) / 2, 640, 480));

  fViewer->HandleEngineMessage(
      Message(TViewerMessage::WindowGeometry, {800, 600, static_cast<int32_t>(TWindowStyle::Bordered)}));
  g = fHost->LastPlaced();
  EXPECT_TRUE(g.bordered);
  EXPECT_EQ(g.clientWidth, 800);
  EXPECT_EQ(g.window, TRect::FromSize((1280 - 808) / 2, (1024 - 630) / 2, 808, 630));
}

// ---------------------------------------------------------------------------
// Requests to the engine

TEST_F(ViewerLoad, PausingTwiceInARowPostsOneMessage) {
  // The capture exists before Load, so every engine line is counted. Posted requests are seen only
  // through these lines, because the engine takes them on its own thread.
  fLog = std::make_unique<TLogCapture>();
  TLogCapture& log = *fLog;
  const auto PauseEvents = [&] { return log.Containing("TZelEngine: SetPauseEvent"); };
  const auto SeekEvents = [&] { return log.Containing("TZelEngine: SetPosition Async"); };
  Load({{0, 0, 1280, 1024}}, Show(kBordered1024));
  ASSERT_TRUE(fViewer->EngineRunning());
  // A freshly loaded show starts paused.
  EXPECT_TRUE(fViewer->Paused());

  fViewer->SetPaused(false);
  // The second identical request matches the state the viewer already keeps, so no message is
  // posted for it.
  fViewer->SetPaused(false);
  EXPECT_FALSE(fViewer->Paused());
  // The engine takes its messages in order: once the seek behind them has
  // been taken, so have they.
  fViewer->Seek(1000);
  ASSERT_TRUE(WaitUntil([&] { return SeekEvents() >= 1; }));
  EXPECT_EQ(PauseEvents(), 1);

  fViewer->SetPaused(true);
  fViewer->SetPaused(true);
  EXPECT_TRUE(fViewer->Paused());
  fViewer->Seek(2000);
  ASSERT_TRUE(WaitUntil([&] { return SeekEvents() >= 2; }));
  EXPECT_EQ(PauseEvents(), 2);
  std::vector<std::string> pauses;
  for (const std::string& line : log.Lines())
    if (line.find("TZelEngine: SetPauseEvent") != std::string::npos) pauses.push_back(line);
  ASSERT_EQ(pauses.size(), 2u);
  // The two logged pause requests keep their order: False first, then True.
  EXPECT_NE(pauses[0].find("False"), std::string::npos) << pauses[0];
  EXPECT_NE(pauses[1].find("True"), std::string::npos) << pauses[1];
}

TEST_F(ViewerLoad, ANegativeSeekIsIgnoredAndASeekIsRememberedAsThePosition) {
  fLog = std::make_unique<TLogCapture>();
  // The show starts at 1500 ms, and the callbacks keep every reported position.
  Load({{0, 0, 1280, 1024}}, Show(kBordered1024), NullDrawerSettings(), 1500, KeepingReports());
  const auto reports = [this] { return Reports(); };
  // The paused show reports where it stands once.
  ASSERT_TRUE(WaitUntil([&] { return !reports().empty(); }));
  EXPECT_EQ(reports().front(), 1500);
  EXPECT_EQ(fViewer->Position(), 1500);

  fViewer->Seek(-1);
  // Position keeps its old value at once, without waiting for the engine.
  EXPECT_EQ(fViewer->Position(), 1500);
  fViewer->Seek(2000);
  EXPECT_EQ(fViewer->Position(), 2000);
  // The engine reports the new place; the ignored seek never reached it.
  ASSERT_TRUE(WaitUntil([&] { return reports().back() == 2000; }));
  // Only the seek to 2000 was posted, which shows that the negative seek never reached the engine.
  EXPECT_EQ(fLog->Containing("TZelEngine: SetPosition Async"), 1);
  EXPECT_EQ(fViewer->Position(), 2000);
  EXPECT_EQ(fViewer->Length(), 15000);
  // A report sent before the engine took a later seek does not put the old
  // place back.
  fViewer->Seek(5000);
  // The values follow the layout the message tests use: position second, length third, ended
  // fourth.
  fViewer->HandleEngineMessage(Message(TViewerMessage::Position, {0, 2100, 15000, 0}));
  EXPECT_EQ(fViewer->Position(), 5000);
}

TEST_F(ViewerLoad, TheEnginesFirstFrameShowsTheWindowOnce) {
  // The first frame makes the viewer ask about visibility once and then show the hidden window.
  Load({{0, 0, 1280, 1024}}, Show(kBordered1024));
  ASSERT_TRUE(WaitUntil([&] { return fHost->Shown() > 0; }));
  EXPECT_TRUE(fHost->Visible());
  EXPECT_EQ(fHost->VisibilityQueries(), 1);
  // The show loaded again into the running engine: its first frame finds
  // the window shown.
  fViewer->LoadShow(DefaultAccessor(), *fProject, 5000);
  // After the reload the viewer asks again, finds the window visible and does not call ShowWindow
  // a second time.
  ASSERT_TRUE(WaitUntil([&] { return fHost->VisibilityQueries() >= 2; }));
  EXPECT_EQ(fHost->Shown(), 1);
}

// ---------------------------------------------------------------------------
// The engine's messages

class ViewerMessages : public ::testing::Test {
 protected:
  // fHost is declared first, so it is built before the viewer that holds a reference to it. No
  // show is loaded here, so every message is fed by hand on the test thread.
  ViewerMessages() : fHost({{0, 0, 1280, 1024}}), fViewer(fHost, NullDrawerSettings()) {}

  TFakeHost fHost;
  TZelShowViewer fViewer;
};

TEST_F(ViewerMessages, TheFirstFrameShowsAHiddenWindowOnly) {
  fViewer.HandleEngineMessage(Message(TViewerMessage::FirstFrame, {0, 0, 800, 600}));
  EXPECT_EQ(fHost.Shown(), 1);
  EXPECT_TRUE(fHost.Visible());
  fViewer.HandleEngineMessage(Message(TViewerMessage::FirstFrame, {0, 0, 800, 600}));
  EXPECT_EQ(fHost.Shown(), 1);
  // A first frame shows the window but never places it.
  EXPECT_TRUE(fHost.Placed().empty());
}

TEST_F(ViewerMessages, APositionUpdatesPositionAndLengthAndReachesTheCallback) {
  std::vector<std::pair<int32_t, bool>> calls;
  fViewer.SetCallbacks(
      {[&](int32_t position, bool ended) { calls.emplace_back(position, ended); }, nullptr, nullptr, nullptr});
  // Values {1, 1234, 25000, 0} give position 1234, length 25000 and not ended. A fourth value of 1
  // marks the end.
  fViewer.HandleEngineMessage(Message(TViewerMessage::Position, {1, 1234, 25000, 0}));
  EXPECT_EQ(fViewer.Position(), 1234);
  EXPECT_EQ(fViewer.Length(), 25000);
  fViewer.HandleEngineMessage(Message(TViewerMessage::Position, {1, 25000, 25000, 1}));
  EXPECT_EQ(fViewer.Position(), 25000);
  const std::vector<std::pair<int32_t, bool>> expected = {{1234, false}, {25000, true}};
  EXPECT_EQ(calls, expected);
}

TEST_F(ViewerMessages, AShortPositionMessageCountsAsNotEnded) {
  std::vector<std::pair<int32_t, bool>> calls;
  fViewer.SetCallbacks(
      {[&](int32_t position, bool ended) { calls.emplace_back(position, ended); }, nullptr, nullptr, nullptr});
  // With only two values the length is not set and stays 0, and the callback is told the show has
  // not ended.
  fViewer.HandleEngineMessage(Message(TViewerMessage::Position, {1, 700}));
  EXPECT_EQ(fViewer.Position(), 700);
  EXPECT_EQ(fViewer.Length(), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].second);
}

TEST_F(ViewerMessages, AnActionReachesTheCallbackParsed) {
  std::vector<TZelActionInfo> actions;
  fViewer.SetCallbacks({nullptr, [&](const TZelActionInfo& action) { actions.push_back(action); }, nullptr, nullptr});
  fViewer.HandleEngineMessage(Message(TViewerMessage::Action, {}, u"gotoslide(3)"));
  fViewer.HandleEngineMessage(Message(TViewerMessage::Action, {}, u"NextSlide"));
  // Without a text there is nothing to do.
  fViewer.HandleEngineMessage(Message(TViewerMessage::Action, {}));
  // The navigation panel's seeks and pause states come as kind and number;
  // other kinds without a text are not taken from numbers.
  fViewer.HandleEngineMessage(Message(TViewerMessage::Action, {19, 61000}));
  fViewer.HandleEngineMessage(Message(TViewerMessage::Action, {21, 1}));
  fViewer.HandleEngineMessage(Message(TViewerMessage::Action, {11, 0}));
  // The two texts and the two numeric pairs the test expects give four actions: 19 pairs with Seek
  // at 61000 and 21 with SetPaused at 1, while the text-less message and kind 11 give none.
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0].kind, TActionKind::GoToSlide);
  EXPECT_EQ(actions[0].number, 3);
  EXPECT_EQ(actions[1].kind, TActionKind::NextSlide);
  EXPECT_EQ(actions[2], (TZelActionInfo{TActionKind::Seek, 61000, {}}));
  EXPECT_EQ(actions[3], (TZelActionInfo{TActionKind::SetPaused, 1, {}}));
}

TEST_F(ViewerMessages, WhatThePointerIsOverReachesItsCallback) {
  std::vector<TPointerObject> seen;
  TZelShowViewer::TCallbacks callbacks;
  callbacks.pointerObject = [&](TPointerObject object) { seen.push_back(object); };
  fViewer.SetCallbacks(std::move(callbacks));
  fViewer.HandleEngineMessage(Message(TViewerMessage::PointerObject, {1}));
  fViewer.HandleEngineMessage(Message(TViewerMessage::PointerObject, {2}));
  // The expectations pair the value 1 with Action and 2 with NavPanel.
  EXPECT_EQ(seen, (std::vector<TPointerObject>{TPointerObject::Action, TPointerObject::NavPanel}));
}

TEST_F(ViewerMessages, AGrabbedFrameCallsPrintAndMessagesWithoutCallbacksAreHarmless) {
  int prints = 0;
  fViewer.HandleEngineMessage(Message(TViewerMessage::GrabbedFrame, {}));
  // With no callbacks set, a message still updates the viewer's own state, as the position of 10
  // shows.
  fViewer.HandleEngineMessage(Message(TViewerMessage::Position, {1, 10, 20, 1}));
  fViewer.HandleEngineMessage(Message(TViewerMessage::Action, {}, u"gotoslide(3)"));
  EXPECT_EQ(fViewer.Position(), 10);
  std::unique_ptr<TBitmap> printed;
  fViewer.SetCallbacks({nullptr, nullptr,
                        [&](std::unique_ptr<TBitmap> frame) {
                          ++prints;
                          printed = std::move(frame);
                        },
                        nullptr});
  fViewer.HandleEngineMessage(Message(TViewerMessage::GrabbedFrame, {}));
  EXPECT_EQ(prints, 1);
  // A grabbed-frame message that carries no bitmap still calls print, passing an empty pointer.
  EXPECT_EQ(printed, nullptr);
  // A grabbed frame reaches the print callback as a copy of its own.
  std::shared_ptr<TBitmap> frame = CreateBitmap(4, 3, FormatA8R8G8B8());
  frame->Fill(frame->BoundsRect(), MakeColor(10, 20, 30));
  fViewer.HandleEngineMessage(TZelEventData(TViewerMessage::GrabbedFrame, {}, nullptr, frame));
  EXPECT_EQ(prints, 2);
  ASSERT_NE(printed, nullptr);
  // The callback gets a bitmap of its own, not the one shared with the message, with the same size
  // and pixels.
  EXPECT_NE(printed.get(), frame.get());
  EXPECT_EQ(printed->Width(), 4);
  EXPECT_EQ(printed->PixelColor(3, 2), frame->PixelColor(3, 2));
}

TEST_F(ViewerMessages, AnUnknownMessageIsLogged) {
  TLogCapture log;
  // 99 is a value outside the named messages; it only produces a log line and leaves the host
  // untouched.
  fViewer.HandleEngineMessage(TZelEventData(TViewerMessage{99}, {}));
  EXPECT_EQ(log.Containing("unknown engine message 99"), 1);
  EXPECT_TRUE(fHost.Placed().empty());
  EXPECT_EQ(fHost.Shown(), 0);
}

// ---------------------------------------------------------------------------
// Before any show

TEST_F(ViewerMessages, RequestsBeforeALoadAreIgnored) {
  // Before any load there is no engine. Seeks leave the position at 0, and the remaining requests
  // touch neither the engine nor the host.
  EXPECT_EQ(fViewer.Engine(), nullptr);
  EXPECT_FALSE(fViewer.EngineRunning());
  fViewer.Seek(3000);
  EXPECT_EQ(fViewer.Position(), 0);
  fViewer.SeekAndSetPaused(4000, true);
  EXPECT_EQ(fViewer.Position(), 0);
  // The pause state is kept for the show to come.
  fViewer.SetPaused(false);
  EXPECT_FALSE(fViewer.Paused());
  fViewer.Help();
  fViewer.CloseDialog();
  fViewer.Print();
  fViewer.Mouse(TMouseData::TKind::Press, 1, 10, 10);
  fViewer.MouseWithAction(TMouseData::TKind::Release, 1, 10, 10, {TActionKind::NextSlide, 0, {}});
  fViewer.SetActionsEnabled(false);
  fViewer.SetWindowActive(false);
  fViewer.StopEngine();
  EXPECT_EQ(fViewer.Engine(), nullptr);
  EXPECT_TRUE(fHost.Placed().empty());
  EXPECT_EQ(fHost.Shown(), 0);
}

TEST_F(ViewerMessages, AProjectWithoutAMainSectionLoadsNothing) {
  TLogCapture log;
  // This project has only a slide section; the viewer logs the missing main section and starts no
  // engine.
  auto project = ParseProject("[Slide1]\n");
  fViewer.LoadShow(DefaultAccessor(), *project, 0);
  EXPECT_EQ(fViewer.Engine(), nullptr);
  EXPECT_TRUE(fHost.Placed().empty());
  EXPECT_EQ(log.Containing("the project has no main section"), 1);
}

}  // namespace
}  // namespace zel
