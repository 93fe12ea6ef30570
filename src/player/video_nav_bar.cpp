/*
 * Holds the video bar's state (time, length, volume, pause, the chosen buttons, each part's look
 * and any drag) and turns pointer events and clock ticks into that state, callback calls and
 * redraw bits. Any change of width, scale, buttons or length redoes the layout through
 * FitVideoNav, and a disabled layout makes Pointer, Tick and SetVolume do nothing. Each changed
 * part sets its group's bit, which the owner collects with TakeRedrawn.
 */
#include "player/video_nav_bar.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace zel {

TVideoNavBar::TVideoNavBar(TVideoNavMetrics metrics, TVideoNavCallbacks callbacks, bool hasExit)
    : fMetrics(metrics), fCallbacks(std::move(callbacks)), fHasExit(hasExit) {
  Relayout();
}

// Each name that matches "backward" or "forward" by SameText adds one button in the bar's own
// spelling, in the order of the names, so a repeated name adds a repeated button. The layout is
// redone before the redraw because the button count and the length move the track.
void TVideoNavBar::SetButtons(const std::vector<TString>& names, int64_t length) {
  fButtons.clear();
  for (const TString& name : names)
    for (const char16_t* own : {u"backward", u"forward"})
      if (SameText(name, own)) fButtons.emplace_back(own);
  fButtonLooks.assign(fButtons.size(), TNavLook::Normal);
  fLength = std::max<int64_t>(length, 0);
  Relayout();
  for (TVideoNavGroup group : {TVideoNavGroup::PlayPause, TVideoNavGroup::Buttons, TVideoNavGroup::Track,
                               TVideoNavGroup::Sound, TVideoNavGroup::Volume})
    Redraw(group);
  if (fHasExit) Redraw(TVideoNavGroup::Exit);
}

void TVideoNavBar::SetWidth(int32_t width) {
  fWidth = width;
  Relayout();
}

void TVideoNavBar::SetHeight(int32_t height) {
  // Example: a skin bar 40 pixels high asked to be 60 gives scale 1.5; a skin without a bar height
  // leaves the scale as it was.
  if (fMetrics.bar.Height > 0) SetScale(static_cast<double>(height) / fMetrics.bar.Height);
}

void TVideoNavBar::SetScale(double scale) {
  fScale = scale;
  Relayout();
}

void TVideoNavBar::Relayout() {
  fLayout = FitVideoNav(fMetrics, fScale, fWidth, static_cast<int32_t>(fButtons.size()), fLength);
}

uint32_t TVideoNavBar::TakeRedrawn() { return std::exchange(fRedrawn, 0u); }

void TVideoNavBar::SetVolume(double volume) {
  // While the volume handle is dragged the pointer decides the volume, so a value from outside is
  // dropped.
  if (fVolumeDrag || fLayout.disabled) return;
  ChangeVolume(std::clamp(volume, 0.0, 1.0));
}

// Redraws what the new volume changes: the handle, and the sound button
// when the volume reaches or leaves 0.
void TVideoNavBar::ChangeVolume(double volume) {
  if (fLayout.VolumeHandle(volume) != fLayout.VolumeHandle(fVolume)) Redraw(TVideoNavGroup::Volume);
  if ((volume == 0) != (fVolume == 0)) Redraw(TVideoNavGroup::Sound);
  fVolume = volume;
}

void TVideoNavBar::Tick(int64_t time, bool playing) {
  if (fTimeDrag || fLayout.disabled) return;
  // The track is redrawn when the handle moves a pixel or the whole second changes, as the display
  // shows seconds: 1999 to 2000 ms redraws, 2000 to 2999 with the handle still does not.
  if (fLayout.TimeHandle(time, fLength) != fLayout.TimeHandle(fTime, fLength) || time / 1000 != fTime / 1000)
    Redraw(TVideoNavGroup::Track);
  // playing equal to fPaused means the play state flipped since the last tick.
  if (playing == fPaused) Redraw(TVideoNavGroup::PlayPause);
  fTime = time;
  fPaused = !playing;
}

void TVideoNavBar::ResetLooks() {
  fPlayLook = fSoundLook = fExitLook = TNavLook::Normal;
  std::fill(fButtonLooks.begin(), fButtonLooks.end(), TNavLook::Normal);
}

bool TVideoNavBar::AnyPressed() const {
  return fPlayLook == TNavLook::Pressed || fSoundLook == TNavLook::Pressed || fExitLook == TNavLook::Pressed ||
         std::find(fButtonLooks.begin(), fButtonLooks.end(), TNavLook::Pressed) != fButtonLooks.end();
}

void TVideoNavBar::Fire(int32_t button) {
  if (fCallbacks.fired) fCallbacks.fired(button);
}

void TVideoNavBar::Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton, bool exitMode) {
  if (fLayout.disabled) return;
  switch (event) {
    case TNavPointerEvent::Press:
      if (leftButton) Press(x, y, exitMode);
      return;
    case TNavPointerEvent::Move: Move(x, y, exitMode); return;
    case TNavPointerEvent::Release:
      if (leftButton) Release(x, y, exitMode);
      return;
  }
}

void TVideoNavBar::Press(int32_t x, int32_t y, bool exitMode) {
  ResetLooks();
  // In exit mode the exit fires on the press, and nothing else on the bar answers.
  if (exitMode) {
    const TRect cell = fLayout.ExitCell();
    if (fHasExit && x >= cell.Left && x < cell.Right && y >= cell.Top && y < cell.Bottom) {
      fExitLook = TNavLook::Pressed;
      Redraw(TVideoNavGroup::Exit);
      Fire(kExit);
    }
    return;
  }
  // The track comes first; a point in both bands but outside both tracks falls through to the
  // buttons.
  if (fLayout.InTrackBand(y) && PressTrack(x)) return;
  if (fLayout.InButtonBand(y)) PressButton(x);
}

bool TVideoNavBar::PressTrack(int32_t x) {
  if (x >= fLayout.x0 && x <= fLayout.x1) {
    fTimeDrag = true;
    // fGrab is the pointer's offset from the handle centre, kept so the handle does not jump under
    // the pointer while it is dragged.
    fGrab = x - fLayout.TimeHandle(fTime, fLength);
    fPausedBeforeDrag = fPaused;
    // The show holds still while the handle is dragged.
    if (!fPaused) Fire(kHoldForDrag);
    return true;
  }
  if (x >= fLayout.xv0 && x <= fLayout.xv1) {
    fVolumeDrag = true;
    fGrab = x - fLayout.VolumeHandle(fVolume);
    return true;
  }
  return false;
}

void TVideoNavBar::PressButton(int32_t x) {
  const int32_t bw = fLayout.buttonW;
  if (x >= fLayout.playLeft && x < fLayout.playLeft + bw) {
    fPlayLook = TNavLook::Pressed;
    fPaused = !fPaused;
    Redraw(TVideoNavGroup::PlayPause);
    Fire(kPlayPause);
    return;
  }
  if (x >= fLayout.soundLeft && x < fLayout.soundLeft + bw) {
    fSoundLook = TNavLook::Pressed;
    // The sound button mutes by setting the volume to 0 and remembering the old one, and unmutes
    // by restoring it.
    if (fVolume == 0) {
      ChangeVolume(fRememberedVolume);
    } else {
      fRememberedVolume = fVolume;
      ChangeVolume(0);
    }
    Redraw(TVideoNavGroup::Sound);
    if (fCallbacks.volumeChanged) fCallbacks.volumeChanged(fVolume);
    return;
  }
  // Chosen button i (from 1) sits i button widths right of play/pause and fires as number i - 1.
  for (int32_t i = 1; i <= static_cast<int32_t>(fButtons.size()); ++i)
    if (x >= fLayout.ButtonLeft(i) && x < fLayout.ButtonLeft(i) + bw) {
      fButtonLooks[static_cast<size_t>(i - 1)] = TNavLook::Pressed;
      Redraw(TVideoNavGroup::Buttons);
      Fire(i - 1);
      return;
    }
}

void TVideoNavBar::Move(int32_t x, int32_t y, bool exitMode) {
  // While a button is pressed, moves change nothing, so the pressed look stays until Release.
  if (AnyPressed()) return;
  ResetLooks();
  if (fTimeDrag) {
    if (x >= fLayout.x0 && x <= fLayout.x1) SeekTo(x);
  } else if (fVolumeDrag) {
    if (x >= fLayout.xv0 && x <= fLayout.xv1) VolumeTo(x);
  } else if (exitMode) {
    const TRect cell = fLayout.ExitCell();
    if (fHasExit && x >= cell.Left && x < cell.Right && y >= cell.Top && y < cell.Bottom) fExitLook = TNavLook::Hover;
  } else if (fLayout.InButtonBand(y)) {
    const int32_t bw = fLayout.buttonW;
    if (x >= fLayout.playLeft && x < fLayout.playLeft + bw) fPlayLook = TNavLook::Hover;
    if (x >= fLayout.soundLeft && x < fLayout.soundLeft + bw) fSoundLook = TNavLook::Hover;
    for (int32_t i = 1; i <= static_cast<int32_t>(fButtons.size()); ++i)
      if (x >= fLayout.ButtonLeft(i) && x < fLayout.ButtonLeft(i) + bw)
        fButtonLooks[static_cast<size_t>(i - 1)] = TNavLook::Hover;
  }
}

void TVideoNavBar::Release(int32_t x, int32_t y, bool exitMode) {
  const bool timeDrag = std::exchange(fTimeDrag, false), volumeDrag = std::exchange(fVolumeDrag, false);
  const bool inBand = fLayout.InTrackBand(y) && !exitMode;
  // A release ends the drags; each track answers only a release in the
  // band or the end of its own drag.
  if ((inBand && !volumeDrag) || timeDrag)
    if (x >= fLayout.x0 && x <= fLayout.x1) SeekTo(x);
  if ((inBand && !timeDrag) || volumeDrag)
    if (x >= fLayout.xv0 && x <= fLayout.xv1) VolumeTo(x);
  if (timeDrag) {
    // The show gets back the pause state from before the drag; kResumeAfterDrag fires only when it
    // was playing then.
    fPaused = fPausedBeforeDrag;
    if (!fPausedBeforeDrag) Fire(kResumeAfterDrag);
  }
  fGrab = 0;
  ResetLooks();
}

// The grab offset only counts when the press was on the handle; a press
// elsewhere on the track puts the handle's centre under the pointer.
void TVideoNavBar::SeekTo(int32_t x) {
  // Example: a handle 10 pixels wide pressed 3 pixels right of its centre keeps grab 3; pressed 20
  // pixels away it uses 0.
  const int32_t grab = std::abs(fGrab) > fLayout.handleW / 2 ? 0 : fGrab;
  const int64_t time = fLayout.TimeAt(x, grab, fLength);
  if (fLayout.TimeHandle(time, fLength) != fLayout.TimeHandle(fTime, fLength) || time / 1000 != fTime / 1000)
    Redraw(TVideoNavGroup::Track);
  fTime = time;
  if (fCallbacks.seek) fCallbacks.seek(time);
}

void TVideoNavBar::VolumeTo(int32_t x) {
  const int32_t grab = std::abs(fGrab) > fLayout.handleW / 2 ? 0 : fGrab;
  const auto volume = fLayout.VolumeAt(x, grab);
  // A volume track with no room for its handle gives no volume, and nothing is reported.
  if (!volume) return;
  ChangeVolume(*volume);
  if (fCallbacks.volumeChanged) fCallbacks.volumeChanged(fVolume);
}

}  // namespace zel
