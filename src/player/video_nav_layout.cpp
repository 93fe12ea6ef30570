/*
 * Reads the video bar's skin sizes and turns them, at a scale, into pixel positions along the bar,
 * then maps between those positions, the show time and the volume, and writes the time display.
 * LayoutVideoNav places the parts once, FitVideoNav calls it again at half the scale while the
 * time track is too short, and the handle and pointer functions run the same proportion in
 * opposite directions.
 */
#include "player/video_nav_layout.h"

#include <algorithm>
#include <cmath>

#include "ini/ini_document.h"
#include "player/nav_skin.h"

namespace zel {

namespace {

TSize ReadPair(const TIniStorage& document, TStringView key) {
  const auto numbers = ParseNavNumbers(document.ReadString(u"Pixel positions", key, u""));
  // A missing or malformed entry, or one without exactly two numbers, gives an empty size.
  if (!numbers || numbers->size() != 2) return {};
  return {(*numbers)[0], (*numbers)[1]};
}

int32_t Scaled(int32_t size, double scale) { return static_cast<int32_t>(std::lround(size * scale)); }

TString TwoDigits(int64_t value) {
  const int64_t v = value % 100;
  return (v < 10 ? u"0" : u"") + IntToStr(v);
}

TString Clock(int64_t seconds, bool hours) {
  const int64_t s = std::max<int64_t>(seconds, 0);
  // Example: 3725 seconds give "01:02:05" with hours and "62:05" without.
  if (hours) return TwoDigits(s / 3600) + u":" + TwoDigits(s / 60 % 60) + u":" + TwoDigits(s % 60);
  return TwoDigits(s / 60) + u":" + TwoDigits(s % 60);
}

}  // namespace

TVideoNavMetrics ReadVideoNavMetrics(const TIniStorage& document, TSize handlePicture) {
  TVideoNavMetrics m;
  m.bar = ReadPair(document, u"BarSize");
  m.button = ReadPair(document, u"BtnSize");
  m.digit = ReadPair(document, u"DigitSize");
  m.handle = handlePicture;
  auto read = [&](TStringView key) { return document.ReadInteger(u"Pixel positions", key, 0); };
  m.trackHeight = read(u"TrackHeight");
  m.volumeLength = read(u"VolumeControlLength");
  m.leftSpace = read(u"LeftSpace");
  m.buttonsTrackSpace = read(u"ButtonsTrackSpace");
  m.trackDigitsSpace = read(u"TrackDigitsSpace");
  m.digitsSoundSpace = read(u"DigitsSoundBtnSpace");
  m.soundTrackSpace = read(u"SoundBtnTrackSpace");
  m.rightSpace = read(u"RightSpace");
  return m;
}

TVideoNavLayout LayoutVideoNav(const TVideoNavMetrics& m, double scale, int32_t width, int32_t buttons,
                               int64_t length) {
  TVideoNavLayout l;
  l.scale = scale;
  l.width = width;
  l.height = Scaled(m.bar.Height, scale);
  l.buttonW = Scaled(m.button.Width, scale);
  l.buttonH = Scaled(m.button.Height, scale);
  l.digitW = Scaled(m.digit.Width, scale);
  l.digitH = Scaled(m.digit.Height, scale);
  l.handleW = Scaled(m.handle.Width, scale);
  l.handleH = Scaled(m.handle.Height, scale);
  l.trackH = Scaled(m.trackHeight, scale);
  l.volumeL = Scaled(m.volumeLength, scale);
  l.buttons = buttons;
  // The spaces stay unscaled.
  l.playLeft = m.leftSpace;
  // Left to right: left space, play/pause and the n chosen buttons, the time track, the display up
  // to xd, the sound button and the volume track, then the right space.
  l.x0 = m.leftSpace + (buttons + 1) * l.buttonW + m.buttonsTrackSpace;
  const int32_t xd = width - m.rightSpace - l.volumeL - m.soundTrackSpace - l.buttonW - m.digitsSoundSpace;
  // The display gets 12 digit widths, or 18 when the show is long enough to show hours.
  l.x1 = xd - l.digitW * (length >= kNavHoursFrom ? 18 : 12);
  l.displayLeft = l.x1 + m.trackDigitsSpace;
  l.displayRight = xd;
  l.soundLeft = xd + m.digitsSoundSpace;
  l.xv0 = width - m.rightSpace - l.volumeL;
  l.xv1 = width - m.rightSpace;
  // A bar no screen could show is not painted at all.
  constexpr int32_t kMaxSide = 16384;
  l.disabled = l.x0 + l.handleW >= l.x1 || l.height <= 0 || l.height > kMaxSide || width > kMaxSide;
  return l;
}

TVideoNavLayout FitVideoNav(const TVideoNavMetrics& m, double scale, int32_t width, int32_t buttons, int64_t length) {
  TVideoNavLayout l = LayoutVideoNav(m, scale, width, buttons, length);
  if (l.disabled) return l;
  constexpr double kSmallest = 1.0 / 64;
  // Halving shrinks the scaled parts while the spaces stay, so the track normally grows; from
  // scale 1 at most six halvings are tried.
  while (l.x1 - l.x0 - l.handleW <= 100) {
    const TVideoNavLayout half = LayoutVideoNav(m, l.scale / 2, width, buttons, length);
    if (half.scale < kSmallest || half.x1 - half.x0 - half.handleW <= l.x1 - l.x0 - l.handleW) {
      l.disabled = true;
      return l;
    }
    l = half;
  }
  return l;
}

int32_t TVideoNavLayout::TimeHandle(int64_t time, int64_t length) const {
  const int32_t start = x0 + handleW / 2;
  if (length <= 0 || time < 0) return start;
  // A time past the end goes round to the same place in the show again; a
  // time of exactly a multiple of the length sits at the end.
  if (time > length) time = (time - 1) % length + 1;
  // The 64-bit product keeps long shows from overflowing. Example: length 1000, time 1500 wraps to
  // 500, half way; time 2000 gives 1000, the end.
  return start + static_cast<int32_t>(int64_t{x1 - x0 - handleW} * time / length);
}

int32_t TVideoNavLayout::VolumeHandle(double volume) const {
  const int32_t start = xv0 + handleW / 2;
  const int32_t room = xv1 - xv0 - handleW;
  // A track no longer than its handle keeps the handle where it starts.
  if (room <= 0 || !(volume >= 0 && volume <= 1)) return start;
  return start + static_cast<int32_t>(std::lround(room * volume));
}

int64_t TVideoNavLayout::TimeAt(int32_t x, int32_t grab, int64_t length) const {
  const int32_t room = x1 - x0 - handleW;
  if (room <= 0) return 0;
  // x minus the grab is the wanted handle centre, held between the centres at the two ends.
  // Example: x0 100, x1 600, handle 10 give room 490; x 350 is 245 pixels in, half the length.
  const int32_t c = std::max(std::min(x - grab, x1 - handleW / 2), x0 + handleW / 2);
  return length * (c - x0 - handleW / 2) / room;
}

std::optional<double> TVideoNavLayout::VolumeAt(int32_t x, int32_t grab) const {
  const int32_t room = xv1 - xv0 - handleW;
  if (room <= 0) return std::nullopt;
  const int32_t c = std::max(std::min(x - grab, xv1 - handleW / 2), xv0 + handleW / 2);
  return std::clamp(static_cast<double>(c - xv0 - handleW / 2) / room, 0.0, 1.0);
}

TString VideoNavTimeText(int64_t time, int64_t length) {
  const bool hours = length >= kNavHoursFrom;
  // Both times are cut to whole seconds.
  return Clock(time / 1000, hours) + u" / " + Clock(length / 1000, hours);
}

}  // namespace zel
