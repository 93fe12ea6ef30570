// Where the video bar's parts lie: the skin's pixel sizes at a scale, laid
// out along the bar's width, and the arithmetic between pointer positions,
// the show time and the volume. Pure numbers, so the bar's rules can be
// tested without pictures.
#pragma once

#include <cstdint>
#include <optional>

#include "core/geometry.h"
#include "core/strings.h"

namespace zel {

class TIniStorage;

// The skin's sizes as written ("Pixel positions"), plus the track handle's
// picture size.
struct TVideoNavMetrics {
  TSize bar, button, digit, handle;
  int32_t trackHeight = 0, volumeLength = 0;
  int32_t leftSpace = 0, buttonsTrackSpace = 0, trackDigitsSpace = 0, digitsSoundSpace = 0, soundTrackSpace = 0,
          rightSpace = 0;
};

TVideoNavMetrics ReadVideoNavMetrics(const TIniStorage& document, TSize handlePicture);

// A show this long or longer shows hours.
inline constexpr int64_t kNavHoursFrom = 3'600'000;

struct TVideoNavLayout {
  double scale = 1;
  int32_t width = 0, height = 0;     // the bar, W by H
  int32_t buttonW = 0, buttonH = 0;  // bw, bh
  int32_t digitW = 0, digitH = 0;    // dw, dh
  int32_t handleW = 0, handleH = 0;  // hw, hh
  int32_t trackH = 0, volumeL = 0;   // th, vl
  int32_t buttons = 0;               // chosen buttons, n
  int32_t playLeft = 0;              // play/pause
  int32_t x0 = 0, x1 = 0;            // the time track
  int32_t displayLeft = 0, displayRight = 0;
  int32_t soundLeft = 0;
  int32_t xv0 = 0, xv1 = 0;  // the volume track
  bool disabled = false;

  int32_t ButtonLeft(int32_t i) const { return playLeft + i * buttonW; }  // i from 1
  bool InTrackBand(int32_t y) const { return y >= (height - trackH) / 2 && y <= (height + trackH) / 2; }
  bool InButtonBand(int32_t y) const { return y >= (height - buttonH) / 2 && y <= (height + buttonH) / 2; }
  // The exit picture is H by H with the exit cell centred.
  TRect ExitCell() const { return TRect::FromSize((height - buttonW) / 2, (height - buttonH) / 2, buttonW, buttonH); }

  // The handles' centres.
  int32_t TimeHandle(int64_t time, int64_t length) const;
  int32_t VolumeHandle(double volume) const;
  // The time (ms) and the volume (0..1) a pointer x gives, grab offset
  // taken off; the volume is nullopt when the track has no room to move.
  int64_t TimeAt(int32_t x, int32_t grab, int64_t length) const;
  std::optional<double> VolumeAt(int32_t x, int32_t grab) const;
};

// The layout at scale s for a bar of the given width.
TVideoNavLayout LayoutVideoNav(const TVideoNavMetrics& metrics, double scale, int32_t width, int32_t buttons,
                               int64_t length);
// The layout at the scale asked for, halved while the time track is 100
// pixels or shorter. The halving stops when the track stops growing or the
// scale falls below 1/64; a track that is then still too short, or has no
// room for its handle, leaves the bar disabled.
TVideoNavLayout FitVideoNav(const TVideoNavMetrics& metrics, double scale, int32_t width, int32_t buttons,
                            int64_t length);

// "MM:SS / MM:SS", with "HH:" before both from a length of one hour.
TString VideoNavTimeText(int64_t time, int64_t length);

}  // namespace zel
