// The player's video sources: a video object's frames come from an
// extractor wrapper over the clip, opened through the show's file accessor
// (from disk for "LoadFromDisk" clips, else from the show), decoded into
// RGBA images that the drawer uploads on its own thread.
#pragma once

#include <mutex>

#include "show/video_frame_source.h"
#include "video/extractor_wrapper.h"

namespace zel {

class TPlayerVideoSource : public TVideoFrameSource {
 public:
  // Files open through the accessor, or the default accessor when none.
  explicit TPlayerVideoSource(TFileAccessor* files);

  void SetFile(const TString& fileName, bool loadFromDisk) override;
  TVideoSourceInfo Info() const override;
  void Prepare(double videoTime) override;
  // Waits for the exact frame of the video time, so that every drawn (and
  // exported) frame is the one its time asks for.
  TYUVImage* TakeFrame(double videoTime) override;
  void ReleaseFrame() override;

  TExtractorStatus Status() const;

 private:
  // Objects of one slide share the source; slides are built on the loader
  // thread and drawn on the engine's.
  mutable std::mutex fLock;
  TRef<TExtractorWrapper> fWrapper;
};

// The factory gVideoSourceFactory holds in the player.
TVideoSourceFactory PlayerVideoSourceFactory();
void InstallPlayerVideoSources();

}  // namespace zel
