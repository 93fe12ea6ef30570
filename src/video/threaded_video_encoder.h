// A video encoder that encodes on a thread of its own, so that the next
// frame can be drawn while the last one is converted and encoded. The
// frames are copied into a few buffers; AddFrame waits only when all of
// them are still queued. Sound is copied too and queued between the frames
// in the order it came, so the encoder sees frames and sound as given. So
// are a cross-fade's ends: a fade frame mixes the ends given before it,
// whatever was given after.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "video/video_encoder.h"

namespace zel {

class TDirectBitmap;

class TThreadedVideoEncoder : public TVideoEncoder {
 public:
  // depth: how many frames may wait for the encoder.
  explicit TThreadedVideoEncoder(std::unique_ptr<TVideoEncoder> encoder, size_t depth = 3);
  ~TThreadedVideoEncoder() override;

  bool Open(const TVideoSettings& settings, std::string& error) override;
  // Fails with the encoder's own error of an earlier frame, if there was one.
  bool AddFrame(const TBitmap& frame, std::string& error) override;
  // Copied into a buffer of its own, as frames are.
  bool AddYuvFrame(std::span<const uint8_t> planes, std::string& error) override;
  bool RepeatFrame(std::string& error) override;
  // Both ends are copied into buffers, as frames are, and take one place in
  // the queue as a frame does, so that no more than depth jobs holding
  // bitmaps wait; yet they are no frame, and FramesAdded leaves them out.
  bool SetFadeEnds(const TBitmap& from, const TBitmap& to, std::string& error) override;
  // Only the alpha is queued. Fails at once when no ends were given.
  bool AddFadeFrame(uint8_t alpha, std::string& error) override;
  bool AddAudio(std::span<const int16_t> interleavedStereo, std::string& error) override;
  bool Finish(std::string& error) override;
  int64_t FramesAdded() const override { return fAdded; }

 private:
  // A frame, YUV planes, the last frame again, a fade's ends, a fade frame,
  // or else a piece of sound.
  enum class TJobKind : uint8_t { Frame, Yuv, Repeat, FadeEnds, Fade, Sound };
  struct TJob {
    TJobKind kind = TJobKind::Sound;
    std::unique_ptr<TDirectBitmap> frame;   // the frame, or the fade's from end
    std::unique_ptr<TDirectBitmap> fadeTo;  // the fade's to end
    std::vector<uint8_t> planes;
    std::vector<int16_t> sound;
    uint8_t alpha = 0;
  };

  // Waits until fewer than depth frames and fade ends are queued; false
  // with the encoder's error.
  bool WaitForRoom(std::unique_lock<std::mutex>& lock, std::string& error);
  // Queues a frame that carries no pixels (a repeat, a fade's alpha) once
  // there is room; false with the encoder's error.
  bool QueuePixelless(TJob job, std::string& error);
  bool CheckFrame(const TBitmap& frame, std::string& error) const;
  // A bitmap buffer that no job occupies, or a new one; under fLock.
  std::unique_ptr<TDirectBitmap> TakeBuffer();
  // Queues a job whose place in the queue is taken already.
  void Push(TJob job);
  bool RunJob(TJob& job, std::string& error);
  void Work();
  // Ends the thread once the queue is empty.
  void Stop();

  std::unique_ptr<TVideoEncoder> fEncoder;
  size_t fDepth;
  TVideoSettings fSettings;
  std::vector<std::unique_ptr<TDirectBitmap>> fFree;  // buffers that no frame occupies
  std::vector<std::vector<uint8_t>> fFreePlanes;      // YUV buffers that no frame occupies
  size_t fQueuedFrames = 0;                           // frames of any kind and fade ends in the queue
  std::deque<TJob> fQueue;                            // frames and sound in order, for the encoder
  std::mutex fLock;
  std::condition_variable fChanged;
  std::thread fThread;
  std::string fError;  // the encoder's first failure
  bool fStopping = false;
  bool fHasFadeEnds = false;  // whether fade ends were queued
  int64_t fAdded = 0;
};

}  // namespace zel
