// Where the frames of an export go: numbered PNG files in a folder, one
// video file (with the show's sound when asked), or nowhere when only the
// sound is kept. They are opened before the first frame is drawn, so that
// a place that cannot be written fails at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "video/video_encoder.h"

namespace zel {

class TBitmap;

class TFrameOutput {
 public:
  virtual ~TFrameOutput() = default;
  // The frames arrive in order, each an A8R8G8B8 bitmap of the export's size.
  virtual bool Write(const TBitmap& frame, std::string& error) = 0;
  // Whether the output takes frames as YUV 4:2:0 planes too (WriteYuv),
  // the frame written last once more (Repeat) and the frames of fades as
  // mixes (SetFadeEnds, WriteFade); a video does.
  virtual bool TakesYuv() const { return false; }
  // The planes as render/yuv_frame_reader.h lays them out.
  virtual bool WriteYuv(std::span<const uint8_t> /*planes*/, std::string& error) {
    error = "this output takes no YUV frames";
    return false;
  }
  virtual bool Repeat(std::string& error) {
    error = "this output repeats no frames";
    return false;
  }
  // A video takes the frames of a cross-fade as the mix of its two ends
  // too: the ends once (alpha 0 and 255, bitmaps as Write takes them),
  // then each frame as its alpha (render/fade_ends.h).
  virtual bool SetFadeEnds(const TBitmap& /*from*/, const TBitmap& /*to*/, std::string& error) {
    error = "this output takes no fades";
    return false;
  }
  virtual bool WriteFade(uint8_t /*alpha*/, std::string& error) {
    error = "this output takes no fades";
    return false;
  }
  // The sound of the frame written last, interleaved 16-bit stereo at
  // 44.1 kHz; an output without a sound track lets it pass.
  virtual bool WriteSound(std::span<const int16_t> /*interleavedStereo*/, std::string& /*error*/) { return true; }
  // Whether WriteSound keeps what it is given.
  virtual bool KeepsSound() const { return false; }
  // Completes the output; an output destroyed unfinished leaves no partial
  // file under a final name.
  virtual bool Finish(std::string& error) = 0;
};

// frame-000000.png, frame-000001.png, ... in the folder, made if missing.
std::unique_ptr<TFrameOutput> OpenPngFrames(const std::string& directory, std::string& error);
// One video file; the settings' size must be one the encoder takes. With
// settings.audio, the sound given with the frames is its sound track.
std::unique_ptr<TFrameOutput> OpenVideoFrames(const TVideoSettings& settings, std::string& error);
// Frames drawn only to step the show (when only its sound is kept).
std::unique_ptr<TFrameOutput> OpenNoFrames();

}  // namespace zel
