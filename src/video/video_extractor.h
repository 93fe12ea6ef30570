// The background extractor of one video object: a small pool of images,
// a worker that decodes the frame the drawer will want next into the pool
// entry it needs least, and the hand-over of the frame nearest a show time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "video/active_monitor.h"
#include "video/frame_source.h"
#include "video/yuv_image.h"

namespace zel {

// Frame indexes that are no frames.
constexpr int32_t kNoFrame = -2;      // an empty entry; no frame wanted
constexpr int32_t kRefillFrame = -3;  // an entry whose image lost its content

struct TPoolEntry {
  TRef<TYUVImage> Image;
  int32_t Requested = -1;  // the index asked for when it was taken
  int32_t Frame = kNoFrame;
};

struct TTakenFrame {
  TPoolEntry Entry;
  bool Exact = false;  // the frame is the one of the time asked
};

class TZelVideoExtractor : public TActiveMonitor {
 public:
  // Starts the worker; the extractor owns the source.
  TZelVideoExtractor(std::unique_ptr<TFrameSource> source, bool loop);
  ~TZelVideoExtractor() override;

  // The clip's description; its frame count shrinks to the frames the
  // clip really has once decoding meets its end.
  TVideoParams Params();
  bool Loop() const { return fLoop; }

  void AddImage(TRef<TYUVImage> image);
  // Asks for the frame of ms; with wait, returns once it was decoded (or
  // could not be, or the extractor stops) or after waitMs. False when the
  // wait timed out with the frame still to come.
  bool Request(double ms, bool wait, uint32_t waitMs = kInfinite);
  // The pooled frame nearest ms, out of the pool until given back; asks
  // for the frame after it, at speed frames a second.
  std::optional<TTakenFrame> TakeNearest(double speed, double ms);
  void GiveBack(TPoolEntry entry);
  int32_t FrameIndexAt(double ms);
  std::pair<double, double> Window(int32_t index);
  // Ends the worker's work and lets the pooled images go.
  void Stop();

  bool Finished() const { return fFinished.load(std::memory_order_acquire); }
  int32_t Wanted();
  int32_t PoolSize();

 protected:
  void Run() override;

 private:
  bool WaitForWork();
  // The entry to decode Wanted into, out of the pool; none when an entry
  // already holds it.
  std::optional<TPoolEntry> EntryToFill();
  void Decoded(TPoolEntry entry, int32_t frame, bool success);
  void ImageLost(TYUVImage& image);
  void MarkStaleForRefill();
  bool Holds(int32_t frame) const;
  void Want(int32_t frame);

  std::unique_ptr<TFrameSource> fSource;
  TVideoParams fParams;
  const bool fLoop;
  std::vector<TPoolEntry> fPool;
  std::vector<TRef<TYUVImage>> fImages;  // every image added, to unhook them
  int32_t fWanted = kNoFrame;
  bool fDecoding = false;
  std::set<int32_t> fFailed;  // frames that could not be decoded
  std::atomic<bool> fFinished{false};
};

}  // namespace zel
