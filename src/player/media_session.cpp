/*
 * Shows the show's playback to a desktop media-player bus, with slides as tracks, and turns the
 * bus's requests into the window's own actions. The window supplies TControls: view reads the
 * source, position, length and paused state, and run, setPaused and quit act on the window. When
 * an application exists, requests from the bus are posted as events and handled on the interface
 * thread, and a timer republishes the state every kRefreshMs. Without one, requests are handled
 * where they arrive and there is no timer. Every handled request except Quit and Raise ends with a
 * Refresh, so the bus sees its effect.
 */
#include "player/media_session.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/application.h"
#include "core/clock.h"
#include "core/log.h"
#include "ini/ini_document.h"
#include "player/slide_navigation.h"
#include "show/zel_source.h"

namespace zel {

namespace {

// Track ids are this prefix plus the 1-based slide number. SetPosition is obeyed only when it
// names the id last published.
constexpr const char* kSlideTrackPrefix = "/org/zelplayer/slide/";

// A request on its way to the interface thread.
class TPostedRequest : public TObj {
 public:
  explicit TPostedRequest(TMediaRequest request) : Request(std::move(request)) {}
  // Holds its own copy of the request, so the request stays valid after the bus's callback
  // returns.
  TMediaRequest Request;
};

TZelActionInfo Action(TActionKind kind, int32_t number = 0) { return TZelActionInfo{kind, number, {}}; }

}  // namespace

// The title is the screen caption, then the project name, then the file name without folders or
// last extension. For example, "C:\shows\intro.zel" gives "intro", while a name that starts with
// its only dot, such as ".zel", stays whole.
TString MediaTitleOf(const TIniSection& main, const TString& fileName) {
  TString title = main.ReadString(u"opt_scr_caption", u"");
  if (title.empty()) title = main.ReadString(u"projectname", u"");
  if (!title.empty()) return title;
  const size_t slash = fileName.find_last_of(u"/\\");
  TString name = slash == TString::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  if (dot != TString::npos && dot > 0) name.resize(dot);
  return name;
}

TMediaSession::TMediaSession(std::unique_ptr<TSessionBus> bus, TControls controls)
    : fBus(std::move(bus)), fControls(std::move(controls)) {
  TApplication* app = Application();
  if (!app) {
    // No application: no posting and no refresh timer, so the bus calls Handle directly.
    fBus->SetRequestHandler([this](const TMediaRequest& request) { Handle(request); });
    return;
  }
  // The event id is kept so the destructor can unsubscribe the same handler.
  fEventId = app->NewEvent(TEventHandler::Of<&TMediaSession::OnPosted>(this));
  fBus->SetRequestHandler(
      [app, id = fEventId](const TMediaRequest& request) { app->Post(id, std::make_unique<TPostedRequest>(request)); });
  fTimer.SetInterval(kRefreshMs);
  fTimer.SetOnTimer([this](TCustomWinTimer&) { Refresh(); });
  fTimer.SetEnabled(true);
}

TMediaSession::~TMediaSession() {
  fTimer.SetEnabled(false);
  // The bus's thread ends before the handler's target goes.
  fBus->SetRequestHandler(nullptr);
  fBus.reset();
  // The event is unsubscribed only after the bus is gone.
  if (TApplication* app = Application(); app && fEventId) {
    app->Unsubscribe(fEventId, TEventHandler::Of<&TMediaSession::OnPosted>(this));
  }
}

void TMediaSession::OnPosted(TObj*, TEventId, TObj* param) {
  // Posted objects of any other type are ignored.
  if (auto* posted = dynamic_cast<TPostedRequest*>(param)) Handle(posted->Request);
}

void TMediaSession::SetTitle(const TString& title) {
  fTitle = title;
  // A newly opened show is never reported as stopped, and its title is published at once.
  fStopped = false;
  Refresh();
}

void TMediaSession::KeepAwake(bool awake) {
  // The bus is asked only when the wanted state changes.
  if (awake == fAwake) return;
  fAwake = awake;
  fBus->InhibitIdle(awake, "A slide show is playing");
}

// --- The state -------------------------------------------------------------------

int64_t TMediaSession::RoundStart(const TView& view) const {
  if (!view.source || view.source->RepeatMode() != TRepeatMode::Repeat || view.lengthMs <= 0) return 0;
  // In a repeating show the position runs past the length. The current round starts at the
  // position rounded down to a multiple of the length: length 60000 and position 130000 give
  // 120000.
  return view.positionMs / view.lengthMs * static_cast<int64_t>(view.lengthMs);
}

TMediaPlayerState TMediaSession::StateFor(const TView& view) const {
  TMediaPlayerState state;
  if (!view.source) return state;
  const bool repeats = view.source->RepeatMode() == TRepeatMode::Repeat;
  const int32_t count = view.source->SlideCount();
  // A negative index is taken as 0, and it is wrapped into the slide count, so a repeating show's
  // rounds reuse the track numbers.
  int64_t slide = std::max<int64_t>(CurrentSlideIndex(*view.source, view.positionMs), 0);
  if (count > 0) slide %= count;
  // Stopped is reported only while paused after a Stop request; Refresh clears it as soon as the
  // view shows the show playing.
  state.status = !view.paused ? TPlaybackStatus::Playing
                 : fStopped   ? TPlaybackStatus::Stopped
                              : TPlaybackStatus::Paused;
  state.loop = repeats ? TLoopStatus::Playlist : TLoopStatus::None;
  // The position is measured from the start of the round, in microseconds. In the example above,
  // 130000 ms gives 10,000,000.
  state.positionUs = (view.positionMs - RoundStart(view)) * int64_t{1000};
  state.trackId = kSlideTrackPrefix + std::to_string(slide + 1);
  state.title = StringToUtf8(fTitle);
  state.trackNumber = static_cast<int32_t>(slide + 1);
  state.lengthUs = std::max<int64_t>(view.lengthMs, 0) * 1000;
  // "Next" is allowed in a repeating show or before the last slide, and "previous" whenever the
  // position is past 0.
  state.canGoNext = repeats || slide + 1 < count;
  state.canGoPrevious = view.positionMs > 0;
  state.canPlay = state.canPause = true;
  state.canSeek = view.lengthMs > 0;
  return state;
}

void TMediaSession::Refresh() {
  if (!fControls.view) return;
  const TView view = fControls.view();
  const uint64_t now = Clock().Milliseconds();
  if (!view.paused) fStopped = false;
  const TMediaPlayerState state = StateFor(view);
  // Where playing on would have taken the show since the last look.
  const int64_t expected = fLast.positionMs + (fLast.paused ? 0 : static_cast<int64_t>(now - fLastAt));
  const bool jumped = fPublished && std::llabs(view.positionMs - expected) > kJumpMs;
  fBus->PublishPlayer(state);
  if (jumped) fBus->AnnounceSeeked(state.positionUs);
  fState = state;
  fLast = view;
  fLastAt = now;
  fPublished = true;
}

// --- Requests --------------------------------------------------------------------

void TMediaSession::Seek(const TView& view, int64_t targetMs) {
  // A negative target becomes 0. Seeking past the end of a show that does not repeat runs
  // NextSlide instead. Otherwise the target is capped at INT32_MAX, because an action carries an
  // int32 number.
  targetMs = std::max<int64_t>(targetMs, 0);
  const bool repeats = view.source && view.source->RepeatMode() == TRepeatMode::Repeat;
  // Past the end of a show that ends: as far as "next" goes.
  if (!repeats && view.lengthMs > 0 && targetMs > view.lengthMs) {
    fControls.run(Action(TActionKind::NextSlide));
    return;
  }
  fControls.run(Action(TActionKind::Seek, static_cast<int32_t>(std::min<int64_t>(targetMs, INT32_MAX))));
}

void TMediaSession::Handle(const TMediaRequest& request) {
  // Requests are dropped when there is no view or run control, or no show is loaded.
  if (!fControls.view || !fControls.run) return;
  const TView view = fControls.view();
  if (!view.source) return;
  Log().Write(std::string("Media player: ") + MediaCommandName(request.command));
  switch (request.command) {
    case TMediaCommand::Next: fControls.run(Action(TActionKind::NextSlide)); break;
    case TMediaCommand::Previous: fControls.run(Action(TActionKind::PrevSlide)); break;
    case TMediaCommand::PlayPause: fControls.run(Action(TActionKind::Pause)); break;
    case TMediaCommand::Pause:
      // Pause and Play act only when they change the state. They go through setPaused, which the
      // window blocks while it is busy or closing.
      if (!view.paused) fControls.setPaused(true);
      break;
    case TMediaCommand::Play:
      if (view.paused) fControls.setPaused(false);
      break;
    case TMediaCommand::Stop:
      fControls.run(Action(TActionKind::Stop));
      // The flag is set after the Stop action, so the next Refresh reports Stopped rather than
      // Paused.
      fStopped = true;
      break;
    // The offset is relative and in microseconds. Dividing by 1000 truncates toward zero, so
    // offsets under 1 ms have no effect.
    case TMediaCommand::Seek: Seek(view, view.positionMs + request.us / 1000); break;
    case TMediaCommand::SetPosition:
      // Meant for a slide no longer shown, or outside the show: ignored.
      if (request.trackId != fState.trackId || request.us < 0 || request.us / 1000 > view.lengthMs) break;
      // The position is absolute within the current round, so a repeating show stays in its round.
      Seek(view, RoundStart(view) + request.us / 1000);
      break;
    case TMediaCommand::Quit:
      // Quit returns without a Refresh.
      if (fControls.quit) fControls.quit();
      return;
    case TMediaCommand::Raise: return;
  }
  Refresh();
}

}  // namespace zel
