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
  // and the frame written last once more (Repeat); a video does.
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
