/*
 * A thread that keeps the slides around the timing's current time built and hands every new window
 * of them onward. The constructor reads the window settings from the project's main section, gives
 * the producer its frame, and routes the cache's change callback to HandOver. Each loop step
 * updates the cache at the current time and then pauses for 10 ms. HandOver sends the window to
 * the engine queue, or else to the hand-over callback. Terminate sets the flag that OnStart
 * registered as the thread's stop flag, so a slide build in progress raises EAbort.
 */
#include "player/slide_loader.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/thread_event_list.h"
#include "core/exceptions.h"
#include "core/loader_callback.h"
#include "core/log.h"
#include "ini/ini_document.h"
#include "player/engine_inbox.h"
#include "show/zel_source.h"

namespace zel {

namespace {

constexpr auto kStepPause = std::chrono::milliseconds(10);
constexpr int32_t kSmallestFrame = 10;

}  // namespace

// A missing timing is replaced by a new one. fProducer is declared before fCache, so it exists
// when the cache takes it.
TZelSlideLoader::TZelSlideLoader(TZelSource* source, int capacity, bool ownsSource, TRef<TTiming> timing,
                                 TThreadEventList* engineQueue, TSize screen)
    : fSource(source), fOwnsSource(ownsSource), fTiming(timing ? std::move(timing) : MakeRef<TTiming>()),
      fEngineQueue(engineQueue), fProducer(new TSlideProducer(source, false)),
      fCache(std::make_unique<TSlideCache>(fProducer, true, capacity)) {
  // The settings are read first because SetFrame needs the frame size they produce.
  ReadWindowSettings(screen);
  fProducer->SetTiming(fTiming);
  fProducer->SetFrame(fFrameWidth, fFrameHeight, TFillMode::Fit, 100, 100);
  fCache->SetChangeCallback([this](TSlideCache& cache) { HandOver(cache); });
}

TZelSlideLoader::~TZelSlideLoader() {
  Stop();
  // The slides refer to the show: they go first.
  fCache.reset();
  // The source is deleted only when the loader was told it owns it.
  if (fOwnsSource) delete fSource;
}

void TZelSlideLoader::ReadWindowSettings(TSize screen) {
  const TIniSection& main = fSource->MainSection();
  const TString projectName = main.ReadString(u"projectname", u"ZelShow");
  fTitle = projectName;
  fDisplayMode = main.ReadInteger(u"opt_scr_full", 1);
  // There is a border only in window mode (0), and only when "opt_withoutborder" is set to false;
  // its default, true, means borderless.
  fBorder = fDisplayMode == 0 && !main.ReadBool(u"opt_withoutborder", true);
  if (fBorder) fTitle = main.ReadString(u"opt_scr_caption", projectName);
  // Modes 0 and 3 use the design size, 640 x 480 by default; every other mode uses the screen
  // size.
  if (fDisplayMode == 0 || fDisplayMode == 3) {
    fFrameWidth = main.ReadInteger(u"opt_scr_width", 640);
    fFrameHeight = main.ReadInteger(u"opt_scr_height", 480);
  } else {
    fFrameWidth = screen.Width;
    fFrameHeight = screen.Height;
  }
  // Sizes are clamped, so a width of 0 becomes 10.
  fFrameWidth = std::max(fFrameWidth, kSmallestFrame);
  fFrameHeight = std::max(fFrameHeight, kSmallestFrame);
}

TWindowStyle TZelSlideLoader::WindowStyle() const noexcept {
  // Only mode 1 is full screen; mode 3 and the rest are borderless, since fBorder can be true only
  // in mode 0.
  if (fDisplayMode == 1) return TWindowStyle::FullScreen;
  return fBorder ? TWindowStyle::Bordered : TWindowStyle::Borderless;
}

void TZelSlideLoader::SetFrameSize(int32_t width, int32_t height) {
  fFrameWidth = std::max(width, kSmallestFrame);
  fFrameHeight = std::max(height, kSmallestFrame);
  // The current fill mode is kept.
  fProducer->SetFrame(fFrameWidth, fFrameHeight, fCover ? TFillMode::Cover : TFillMode::Fit, 100, 100);
}

void TZelSlideLoader::SetFillMode(bool cover) {
  fCover = cover;
  fProducer->SetFrame(fFrameWidth, fFrameHeight, cover ? TFillMode::Cover : TFillMode::Fit, 100, 100);
}

void TZelSlideLoader::HandOver(TSlideCache& cache) {
  std::unique_ptr<TSlideData> window = cache.Window();
  if (fEngineQueue) {
    // The unique_ptr keeps the window and frees it when HandOver returns. With neither a queue nor
    // a callback the window is dropped.
    SendEngineMessage(*fEngineQueue, TEngineMessage::SlideWindow, window.get());
  } else if (fHandOver) {
    fHandOver(std::move(window));
  }
}

bool TZelSlideLoader::Step() { return fCache->Update(fTiming->CurrentTime()); }

bool TZelSlideLoader::WindowComplete() { return fCache->Complete(fTiming->CurrentTime()); }

// Registers fStopping as this thread's stop flag for the reads that check it; OnStop clears the
// registration.
void TZelSlideLoader::OnStart() { SetThreadStopFlag(&fStopping); }

void TZelSlideLoader::OnStop() { SetThreadStopFlag(nullptr); }

void TZelSlideLoader::Terminate() {
  fStopping.store(true, std::memory_order_release);
  TSlideShowParams::Terminate();
}

void TZelSlideLoader::LoopStep() {
  try {
    // Only EAbort is caught, and returning skips the pause; any other exception leaves the loop
    // step.
    Step();
  } catch (const EAbort&) {
    // Told to stop while building: the slide is dropped.
    return;
  }
  std::this_thread::sleep_for(kStepPause);
}

}  // namespace zel
