// A video encoder that encodes on a thread of its own, so that the next
// frame can be drawn while the last one is converted and encoded. The
// frames are copied into a few buffers; AddFrame waits only when all of
// them are still queued. Sound is copied too and queued between the frames
// in the order it came, so the encoder sees frames and sound as given.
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
  bool AddAudio(std::span<const int16_t> interleavedStereo, std::string& error) override;
  bool Finish(std::string& error) override;
  int64_t FramesAdded() const override { return fAdded; }

 private:
  // A frame, or else a piece of sound.
  struct TJob {
    std::unique_ptr<TDirectBitmap> frame;
    std::vector<int16_t> sound;
  };

  void Work();
  // Ends the thread once the queue is empty.
  void Stop();

  std::unique_ptr<TVideoEncoder> fEncoder;
  size_t fDepth;
  TVideoSettings fSettings;
  std::vector<std::unique_ptr<TDirectBitmap>> fFree;  // buffers that no frame occupies
  std::deque<TJob> fQueue;                            // frames and sound in order, for the encoder
  std::mutex fLock;
  std::condition_variable fChanged;
  std::thread fThread;
  std::string fError;  // the encoder's first failure
  bool fStopping = false;
  int64_t fAdded = 0;
};

}  // namespace zel
