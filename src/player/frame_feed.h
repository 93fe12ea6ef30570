// The drawn frames of an export on their way to the output, in order.
// Each frame is read back as a bitmap; when asked, a video's frames are
// converted to YUV 4:2:0 on the render device instead and read back
// through a few buffers at once, so that drawing the next frame overlaps
// reading this one. A step that found nothing changed hands the frame
// before it on again, without drawing or reading it. The frames of a fade
// between slides that stand still go to a video as mixes of the fade's
// two ends, read back once (render/fade_ends.h).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/fade_ends.h"

namespace zel {

class TDeviceDrawer;
class TDirectBitmap;
class TFrameOutput;
class TYuvFrameReader;

class TFrameFeed {
 public:
  // Frames under way at once on the device.
  static constexpr int kDepth = 3;

  // video: the output takes YUV planes and repeats its last frame
  // (TFrameOutput::TakesYuv); yuvReadBack: the device converts the frames
  // to YUV and they are read back as planes.
  TFrameFeed(int32_t width, int32_t height, bool video, bool yuvReadBack);
  ~TFrameFeed();

  // At the end of each drawn frame, before it is presented.
  void Capture(TDeviceDrawer& drawer);
  // After a step: whether the frame it drew must be drawn again in full
  // before the step goes on (then captured again); asks once.
  bool TakeRedraw() { return std::exchange(fRedraw, false); }
  // After each step, with what the engine says of it: the frame drawn, or
  // the one before again when nothing changed, goes to the output or on
  // its way there; given tells whether the step gave the show a frame.
  bool Step(bool drawn, bool unchanged, TFrameOutput& output, bool& given, std::string& error);
  // Writes every frame still under way.
  bool Flush(TFrameOutput& output, std::string& error);
  // Frees what the feed holds on the device, before the device goes.
  void Release();
  // Whether the frames of a fade between still slides go out as mixes of
  // the fade's ends (a video read back as bitmaps): the drawer is asked
  // for the ends then.
  bool TakesFades() const { return fVideo && !fYuvReadBack; }

  // How the frames given so far were made.
  struct TCounts {
    int64_t readBack = 0;  // drawn and read back
    int64_t mixed = 0;     // mixed from a fade's ends
    int64_t repeated = 0;  // the frame before them again
  };
  const TCounts& Counts() const { return fCounts; }

 private:
  enum class TItem : uint8_t { Frame, Repeat };
  bool StepBitmap(bool drawn, bool unchanged, TFrameOutput& output, bool& given, std::string& error);
  bool StepFade(TFrameOutput& output, bool& given, std::string& error);
  // Writes the frames in order while more than keep are under way.
  bool Drain(TFrameOutput& output, int keep, std::string& error);

  int32_t fWidth, fHeight;
  bool fVideo, fYuvReadBack;
  bool fTriedReader = false;
  std::unique_ptr<TYuvFrameReader> fReader;
  bool fQueued = false;  // the last capture started a read-back
  bool fAny = false;     // a frame went on its way
  std::deque<TItem> fOrder;
  std::vector<uint8_t> fPlanes;
  std::unique_ptr<TDirectBitmap> fFrame;
  bool fCaptured = false, fHeld = false;
  std::optional<TFadeFrame> fFade;  // the frame captured last is this mix
  uint64_t fEndsGiven = 0;          // the ends the output mixes
  TCounts fCounts;
  bool fRedraw = false;
};

}  // namespace zel
