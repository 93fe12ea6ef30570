// Writing a video file from 32-bit frames. The interface knows no codec
// library; the one backend (FFmpeg's libraries) lives in video/ffmpeg/ and is
// reached only through CreateVideoEncoder.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zel {

class TBitmap;

// The sound track beside the frames: interleaved 16-bit stereo at this rate.
constexpr int32_t kVideoSoundRate = 44100;
constexpr int32_t kVideoSoundChannels = 2;

struct TVideoSettings {
  std::string path;  // the finished file; the container comes from its extension (mp4 otherwise)
  int32_t width = 0, height = 0;
  int32_t fps = 30;
  int32_t crf = 20;                // constant quality: 0 lossless .. 51 worst
  std::string codec = "libx264";   // the encoder's name in the backend
  std::string preset = "medium";   // the encoder's speed against size
  bool audio = false;              // a sound track beside the frames
  int32_t audioBitRate = 192000;   // bits a second of the sound track
  std::string audioCodec = "aac";  // FFmpeg's native AAC encoder
};

// Each step answers false with one line in error when it fails. The file
// appears under its name only when Finish succeeds: until then it is written
// under a temporary name beside it, which is removed on failure or when the
// encoder is destroyed unfinished.
class TVideoEncoder {
 public:
  virtual ~TVideoEncoder() = default;

  virtual bool Open(const TVideoSettings& settings, std::string& error) = 0;
  // A frame of exactly the opened size in the A8R8G8B8 format (alpha is
  // ignored); the frames follow one another at the opened rate.
  virtual bool AddFrame(const TBitmap& frame, std::string& error) = 0;
  // A frame already in YUV 4:2:0 (BT.709, limited range, as the stream is
  // tagged): the Y plane, then U, then V, each row packed, width x height
  // x 3 / 2 bytes in all. An encoder that takes only bitmaps says so.
  virtual bool AddYuvFrame(std::span<const uint8_t> planes, std::string& error) {
    (void)planes;
    error = "this video encoder takes no YUV frames";
    return false;
  }
  // The frame given last, once more: nothing changed since.
  virtual bool RepeatFrame(std::string& error) {
    error = "this video encoder repeats no frames";
    return false;
  }
  // The two ends of a cross-fade, frames as AddFrame takes them: from
  // (alpha 0) and to (alpha 255). The encoder keeps them converted to the
  // stream's planes until ends are given again; nothing is encoded.
  virtual bool SetFadeEnds(const TBitmap& from, const TBitmap& to, std::string& error) {
    (void)from;
    (void)to;
    error = "this video encoder mixes no fades";
    return false;
  }
  // The next frame: the ends mixed at alpha (0..255), each sample of the
  // stream's planes as MixSamples makes it.
  virtual bool AddFadeFrame(uint8_t alpha, std::string& error) {
    (void)alpha;
    error = "this video encoder mixes no fades";
    return false;
  }
  // The sound that follows what was given before: interleaved stereo 16-bit
  // samples at kVideoSoundRate, in chunks of any size, only when opened with
  // audio. The track lasts exactly as many samples as were given, so the
  // caller gives as many as the frames last.
  virtual bool AddAudio(std::span<const int16_t> interleavedStereo, std::string& error) = 0;
  // Drains the encoder, completes the file and gives it its name.
  virtual bool Finish(std::string& error) = 0;

  virtual int64_t FramesAdded() const = 0;
};

std::unique_ptr<TVideoEncoder> CreateVideoEncoder();

// The temporary name a file is written under until it is complete.
inline std::string PartialVideoPath(const std::string& path) { return path + ".part"; }

}  // namespace zel
