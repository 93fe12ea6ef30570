// A frame source made by the tests: each picture carries its index in its
// first bytes, the source counts what it is asked, fails the frames it is
// told to, and can be held so that a decode lasts until it is let go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "video/frame_source.h"

namespace zel::testing_support {

// The first row of the image's one (or first) plane, where the index goes.
inline uint8_t* IndexRow(TYUVImage& image) {
  const TYUVPlane plane = image.Layout() == TYUVLayout::Rgba     ? TYUVPlane::Rgba
                          : image.Layout() == TYUVLayout::Grey16 ? TYUVPlane::Grey
                                                                 : TYUVPlane::Y;
  return image.PlaneRows(plane)[0];
}

inline int32_t IndexIn(TYUVImage& image) {
  int32_t index = 0;
  std::memcpy(&index, IndexRow(image), sizeof index);
  return index;
}

class TCountingSource : public TFrameSource {
 public:
  TCountingSource(int32_t frames, double rate, std::set<int32_t> failing = {}) : fFailing(std::move(failing)) {
    fParams.Width = 8;
    fParams.Height = 2;
    fParams.FrameRate = rate;
    fParams.FrameCount = frames;
  }
  bool GetFrame(int32_t index, TYUVImage& image) override {
    asked.fetch_add(1);
    {
      std::lock_guard lock(fLock);
      fAskedFor.insert(index);
    }
    WaitWhileHeld();
    if (fFailing.count(index)) return false;
    std::memcpy(IndexRow(image), &index, sizeof index);
    decodes.fetch_add(1);
    image.Done();
    return true;
  }
  bool GetFrame24(int32_t, TBitmap&) override { return false; }
  int32_t DecodeCount() const override { return decodes.load(); }

  // How often the frame was asked for.
  int32_t AskedFor(int32_t index) {
    std::lock_guard lock(fLock);
    return static_cast<int32_t>(fAskedFor.count(index));
  }

  // Decodes from now on wait (inside GetFrame) until Let.
  void Hold() {
    std::lock_guard lock(fLock);
    fHeld = true;
  }
  void Let() {
    {
      std::lock_guard lock(fLock);
      fHeld = false;
    }
    fGateOpened.notify_all();
  }

  std::atomic<int32_t> asked{0};
  std::atomic<int32_t> decodes{0};

 private:
  void WaitWhileHeld() {
    std::unique_lock lock(fLock);
    fGateOpened.wait(lock, [this] { return !fHeld; });
  }

  std::set<int32_t> fFailing;
  std::mutex fLock;
  std::condition_variable fGateOpened;
  bool fHeld = false;
  std::multiset<int32_t> fAskedFor;
};

}  // namespace zel::testing_support
