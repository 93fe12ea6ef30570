#include "player/player_video_source.h"

#include "package/file_accessor.h"

namespace zel {

namespace {

TVideoStreamOpener AccessorOpener(TFileAccessor* files) {
  return [files](const TString& name, bool fromDisk) -> std::unique_ptr<TStream> {
    TFileAccessor& accessor = files ? *files : DefaultAccessor();
    if (fromDisk) return accessor.OpenDiskFile(name);
    return accessor.OpenStream(name);
  };
}

TVideoDisplayAspect SourceAspect(TDisplayAspect aspect) {
  switch (aspect) {
    case TDisplayAspect::Standard: return TVideoDisplayAspect::Standard;
    case TDisplayAspect::Wide: return TVideoDisplayAspect::Wide;
    case TDisplayAspect::Unknown: break;
  }
  return TVideoDisplayAspect::Unknown;
}

// The frames are decoded as RGBA whatever the clip's pixel format.
TRef<TYUVImage> RgbaImage(int32_t width, int32_t height, bool) {
  return MakeRef<TYUVImage>(width, height, TYUVLayout::Rgba);
}

}  // namespace

TPlayerVideoSource::TPlayerVideoSource(TFileAccessor* files, TFrameSourceMaker maker)
    : fWrapper(MakeRef<TExtractorWrapper>(AccessorOpener(files), false, std::move(maker))) {}

void TPlayerVideoSource::SetFile(const TString& fileName, bool loadFromDisk) {
  std::lock_guard guard(fLock);
  fWrapper->SetFile(fileName, loadFromDisk);
  fWrapper->AddImages(RgbaImage);
}

TVideoSourceInfo TPlayerVideoSource::Info() const {
  std::lock_guard guard(fLock);
  TZelVideoExtractor* extractor = fWrapper->Extractor();
  if (!extractor) return {};
  const TVideoParams params = extractor->Params();
  return {params.Width, params.Height, SourceAspect(params.Aspect), fWrapper->DurationMs()};
}

void TPlayerVideoSource::Prepare(double videoTime) {
  std::lock_guard guard(fLock);
  fWrapper->Prepare(videoTime, false);
}

TYUVImage* TPlayerVideoSource::TakeFrame(double videoTime, TFrameWait wait) {
  std::lock_guard guard(fLock);
  const bool exact = wait == TFrameWait::Exact;
  fWrapper->Prepare(videoTime, true, exact ? kInfinite : kLiveFrameWaitMs);
  TZelVideoExtractor* extractor = fWrapper->Extractor();
  const double rate = extractor ? extractor->Params().FrameRate : 0;
  // Live, the wait is spent: an image still without a frame shows nothing.
  return fWrapper->GetFrame(videoTime, rate, exact ? kInfinite : 0).Get();
}

void TPlayerVideoSource::ReleaseFrame() {
  std::lock_guard guard(fLock);
  fWrapper->Release();
}

TExtractorStatus TPlayerVideoSource::Status() const {
  std::lock_guard guard(fLock);
  return fWrapper->Status();
}

TVideoSourceFactory PlayerVideoSourceFactory() {
  return [](const TString&, TFileAccessor* files) -> TRef<TVideoFrameSource> {
    return MakeRef<TPlayerVideoSource>(files);
  };
}

void InstallPlayerVideoSources() { gVideoSourceFactory.Install(PlayerVideoSourceFactory()); }

}  // namespace zel
