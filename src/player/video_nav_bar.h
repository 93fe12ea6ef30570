// The video style's bar: play/pause, the chosen "backward" and "forward"
// buttons, a time track with a time display, a sound button and a volume
// track, and a separate exit button. Its buttons fire on the press; the
// time track seeks and the volume track sets the volume through callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "player/nav_bar.h"
#include "player/video_nav_layout.h"

namespace zel {

struct TVideoNavCallbacks {
  // 0 or more: the chosen button of that number; kPlayPause; kExit.
  std::function<void(int32_t button)> fired;
  std::function<void(int64_t timeMs)> seek;
  std::function<void(double volume)> volumeChanged;
};

// The parts redrawn together.
enum class TVideoNavGroup : uint8_t { PlayPause, Buttons, Track, Sound, Volume, Exit };

class TVideoNavBar {
 public:
  static constexpr int32_t kPlayPause = -1;
  static constexpr int32_t kExit = -2;
  // A drag of the time handle holds a playing show, and lets it play on
  // when the drag ends: explicit states, so that a show paused meanwhile
  // by other means is not set playing by a toggle.
  static constexpr int32_t kHoldForDrag = -3;
  static constexpr int32_t kResumeAfterDrag = -4;

  TVideoNavBar(TVideoNavMetrics metrics, TVideoNavCallbacks callbacks, bool hasExit);

  // Of the names only "backward" and "forward" are the bar's.
  void SetButtons(const std::vector<TString>& names, int64_t length);
  void SetWidth(int32_t width);
  // The scale that makes the bar this high.
  void SetHeight(int32_t height);
  void SetScale(double scale);
  void SetVolume(double volume);
  void Tick(int64_t time, bool playing);
  // In exit mode only the exit button (in the exit picture's pixels) counts.
  void Pointer(TNavPointerEvent event, int32_t x, int32_t y, bool leftButton, bool exitMode);

  const TVideoNavLayout& Layout() const noexcept { return fLayout; }
  const std::vector<TString>& Buttons() const noexcept { return fButtons; }
  int64_t Time() const noexcept { return fTime; }
  int64_t Length() const noexcept { return fLength; }
  double Volume() const noexcept { return fVolume; }
  bool Paused() const noexcept { return fPaused; }
  bool HasExit() const noexcept { return fHasExit; }
  TString TimeText() const { return VideoNavTimeText(fTime, fLength); }
  // Looks: the play/pause button, chosen button i (from 0), sound, exit.
  TNavLook PlayLook() const noexcept { return fPlayLook; }
  TNavLook ButtonLook(int32_t i) const { return fButtonLooks[static_cast<size_t>(i)]; }
  TNavLook SoundLook() const noexcept { return fSoundLook; }
  TNavLook ExitLook() const noexcept { return fExitLook; }
  // The parts redrawn since the last call, one bit per TVideoNavGroup.
  uint32_t TakeRedrawn();

 private:
  void Relayout();
  void Redraw(TVideoNavGroup group) { fRedrawn |= 1u << static_cast<uint32_t>(group); }
  void ResetLooks();
  bool AnyPressed() const;
  void Press(int32_t x, int32_t y, bool exitMode);
  bool PressTrack(int32_t x);
  void PressButton(int32_t x);
  void Move(int32_t x, int32_t y, bool exitMode);
  void Release(int32_t x, int32_t y, bool exitMode);
  void SeekTo(int32_t x);
  void VolumeTo(int32_t x);
  void ChangeVolume(double volume);
  void Fire(int32_t button);

  TVideoNavMetrics fMetrics;
  TVideoNavCallbacks fCallbacks;
  bool fHasExit;
  TVideoNavLayout fLayout;
  int32_t fWidth = 0;
  double fScale = 1;
  std::vector<TString> fButtons;
  int64_t fLength = 0;
  int64_t fTime = 0;
  bool fPaused = false;
  double fVolume = 1;
  double fRememberedVolume = 1;
  TNavLook fPlayLook = TNavLook::Normal, fSoundLook = TNavLook::Normal, fExitLook = TNavLook::Normal;
  std::vector<TNavLook> fButtonLooks;
  bool fTimeDrag = false, fVolumeDrag = false;
  bool fPausedBeforeDrag = false;
  int32_t fGrab = 0;
  uint32_t fRedrawn = 0;
};

}  // namespace zel
