// The player as the desktop's media player: what the media player object on
// the session bus shows (platform/session_bus.h), kept up to date from the
// viewer, and what its clients ask for carried out on the interface thread
// through the main window's own actions, as keys are.
//
// The show is one track whose position is the show clock (of the current
// round, for a show that repeats); each slide has a track id of its own,
// "/org/zelplayer/slide/N", and its number as xesam:trackNumber, so a client
// sees the slide change. The title is the show's ("opt_scr_caption", else
// "projectname", else the file's name).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/event_list.h"
#include "app/timer.h"
#include "core/obj.h"
#include "core/strings.h"
#include "platform/session_bus.h"
#include "show/action_info.h"

namespace zel {

class TIniSection;
class TZelSource;

// The title a show goes by: its caption, its project name, else the file's
// name without folder and extension.
TString MediaTitleOf(const TIniSection& main, const TString& fileName);

class TMediaSession : public TObj {
 public:
  // The state is read again this often, so a pause (which stops the
  // viewer's reports) is announced too.
  static constexpr uint32_t kRefreshMs = 250;
  // A position this far from where playing would have taken it is a jump,
  // announced as Seeked.
  static constexpr int64_t kJumpMs = 1000;

  // What the viewer shows now.
  struct TView {
    // The show open now; none: nothing to play.
    const TZelSource* source = nullptr;
    int32_t positionMs = 0;
    int32_t lengthMs = 0;
    bool paused = true;
  };
  // What the requests do; the main window's.
  struct TControls {
    std::function<TView()> view;
    // Next, previous, pause (the toggle), stop and seek, as keys run them.
    std::function<void(const TZelActionInfo& action)> run;
    std::function<void(bool paused)> setPaused;
    std::function<void()> quit;
  };

  // With an application, requests are posted to its thread and the state
  // is read every kRefreshMs; without one (tests) requests are carried out
  // where they arrive and Refresh is called by hand.
  TMediaSession(std::unique_ptr<TSessionBus> bus, TControls controls);
  ~TMediaSession() override;

  // The title of the show opened now.
  void SetTitle(const TString& title);
  // Reads the viewer and publishes what changed.
  void Refresh();
  // A client's request, on the interface thread.
  void Handle(const TMediaRequest& request);
  // Keeps the screen awake through the session's inhibitor, or not.
  void KeepAwake(bool awake);

  const TMediaPlayerState& State() const noexcept { return fState; }
  TSessionBus& Bus() { return *fBus; }

 private:
  TMediaPlayerState StateFor(const TView& view) const;
  // The start of the round the position is in (0 for a show that does
  // not repeat).
  int64_t RoundStart(const TView& view) const;
  void Seek(const TView& view, int64_t targetMs);
  void OnPosted(TObj* sender, TEventId id, TObj* param);

  std::unique_ptr<TSessionBus> fBus;
  TControls fControls;
  TString fTitle;
  TMediaPlayerState fState;
  // The last view published, and when.
  TView fLast;
  uint64_t fLastAt = 0;
  bool fPublished = false;
  // Stop was asked and the show has not played since.
  bool fStopped = false;
  bool fAwake = false;
  TEventId fEventId = 0;
  TTimer fTimer;
};

}  // namespace zel
