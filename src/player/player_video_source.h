// The player's video sources: a video object's frames come from an
// extractor wrapper over the clip, opened through the show's file accessor
// (from disk for "LoadFromDisk" clips, else from the show), decoded into
// Y, U and V planes (luminance alone for masks) that the drawer uploads and
// converts on its own thread. A clip that is no
// video but a picture shows that picture as its frame.
#pragma once

#include <cstdint>
#include <mutex>

#include "show/video_frame_source.h"
#include "video/extractor_wrapper.h"

namespace zel {

// How long a live drawing waits for the frame of its time before it draws
// the nearest frame decoded.
constexpr uint32_t kLiveFrameWaitMs = 200;

class TPlayerVideoSource : public TVideoFrameSource {
 public:
  // Files open through the accessor, or the default accessor when none;
  // the maker turns them into frame sources.
  explicit TPlayerVideoSource(TFileAccessor* files, TFrameSourceMaker maker = TExtractorWrapper::DefaultSourceMaker());

  void SetFile(const TString& fileName, bool loadFromDisk) override;
  // Said before the file opens: its images are made for the kind.
  void SetFrameKind(TVideoFrameKind kind) override;
  TVideoSourceInfo Info() const override;
  void Prepare(double videoTime) override;
  // Live, waits kLiveFrameWaitMs at most for the frame of the video time,
  // then takes the nearest one there is; exact, waits until the frame is
  // decoded or cannot be. A clip shown as a picture gives the picture.
  TYUVImage* TakeFrame(double videoTime, TFrameWait wait) override;
  void ReleaseFrame() override;

  TExtractorStatus Status() const;

 private:
  // Objects of one slide share the source; slides are built on the loader
  // thread and drawn on the engine's.
  mutable std::mutex fLock;
  TVideoFrameKind fFrameKind = TVideoFrameKind::Color;
  TVideoStreamOpener fOpener;
  TRef<TExtractorWrapper> fWrapper;
  TString fFileName;
  bool fFromDisk = false;
  bool fHasFile = false;
  // The file as a still picture, when it is no video.
  TRef<TYUVImage> fPicture;
};

// The factory gVideoSourceFactory holds in the player.
TVideoSourceFactory PlayerVideoSourceFactory();
void InstallPlayerVideoSources();

}  // namespace zel
