// Ties a video object to its clip: opens the file, keeps the extractor
// and its two images, and holds the frame the drawer is showing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "core/obj.h"
#include "core/streams.h"
#include "core/strings.h"
#include "video/frame_source.h"
#include "video/video_extractor.h"

namespace zel {

enum class TExtractorStatus : uint8_t {
  Ready = 0,
  Undecodable = 1,  // the file is there but no frame source came of it
  Missing = 2,      // the file could not be opened
};

// Opens a clip's file by name, from disk or from the show; none when it
// is not there.
using TVideoStreamOpener = std::function<std::unique_ptr<TStream>(const TString& name, bool fromDisk)>;
// Makes a frame source of an opened clip.
using TFrameSourceMaker = std::function<std::unique_ptr<TFrameSource>(TStringView name, std::unique_ptr<TStream>)>;
// The drawer's image of a size, in RGB when asked.
using TVideoImageMaker = std::function<TRef<TYUVImage>(int32_t width, int32_t height, bool rgb)>;

class TExtractorWrapper : public TRefObj {
 public:
  TExtractorWrapper(TVideoStreamOpener opener, bool loop, TFrameSourceMaker maker = DefaultSourceMaker());
  ~TExtractorWrapper() override;

  static TFrameSourceMaker DefaultSourceMaker();

  // A new name opens the file and starts a new extractor on it.
  void SetFile(const TString& name, bool fromDisk);
  TExtractorStatus Status() const { return fStatus; }
  TZelVideoExtractor* Extractor() const { return fExtractor.Get(); }

  // Gives the extractor two images of the clip's size, once.
  void AddImages(const TVideoImageMaker& maker);
  // Asks for the frame of ms: once, or every time when waiting for it (at
  // most waitMs).
  void Prepare(double ms, bool wait, uint32_t waitMs = kInfinite);
  // The frame for ms, else the nearest one decoded, held until released;
  // none without a clip or frame. When no image holds a frame yet, the
  // frame of ms is waited for, at most waitMs.
  TRef<TYUVImage> GetFrame(double ms, double speed, uint32_t waitMs = kInfinite);
  void Release();
  double DurationMs() const;
  std::pair<double, double> FrameWindow(int32_t index) const;

 private:
  void StopExtractor();

  TVideoStreamOpener fOpener;
  TFrameSourceMaker fMaker;
  const bool fLoop;
  TString fName;
  bool fFromDisk = false;
  bool fHasName = false;
  TExtractorStatus fStatus = TExtractorStatus::Missing;
  TRef<TZelVideoExtractor> fExtractor;
  std::optional<TPoolEntry> fHeld;
  int32_t fHoldCount = 0;
  bool fImagesAdded = false;
  bool fFirstRequestDone = false;
};

}  // namespace zel
