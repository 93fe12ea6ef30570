#include "player/player_video_source.h"

#include "package/file_accessor.h"
#include "player/video_still_picture.h"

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

TVideoFieldOrder FieldOrder(const TVideoParams& params) {
  if (!params.Interlaced) return TVideoFieldOrder::Progressive;
  return params.BottomFieldFirst ? TVideoFieldOrder::BottomFirst : TVideoFieldOrder::TopFirst;
}

// The drawer converts Y, U and V planes on the GPU: the decoder only
// copies them. Clips decoded to RGB keep it, and masks need the luminance
// alone.
TVideoImageMaker ImageMaker(TVideoFrameKind kind) {
  return [kind](int32_t width, int32_t height, bool rgb) {
    TYUVLayout layout = rgb ? TYUVLayout::Rgba : TYUVLayout::Yuv;
    if (kind == TVideoFrameKind::Luminance) layout = TYUVLayout::Luma;
    return MakeRef<TYUVImage>(width, height, layout);
  };
}

}  // namespace

TPlayerVideoSource::TPlayerVideoSource(TFileAccessor* files, TFrameSourceMaker maker)
    : fOpener(AccessorOpener(files)), fWrapper(MakeRef<TExtractorWrapper>(fOpener, false, std::move(maker))) {}

void TPlayerVideoSource::SetFile(const TString& fileName, bool loadFromDisk) {
  std::lock_guard guard(fLock);
  // Objects read again set the same file: what is open stays, and a
  // picture is not decoded twice.
  if (fHasFile && fileName == fFileName && loadFromDisk == fFromDisk) return;
  fFileName = fileName;
  fFromDisk = loadFromDisk;
  fHasFile = true;
  fPicture.Reset();
  fWrapper->SetFile(fileName, loadFromDisk);
  fWrapper->AddImages(ImageMaker(fFrameKind));
  if (fWrapper->Status() == TExtractorStatus::Ready) return;
  std::unique_ptr<TStream> stream;
  try {
    stream = fOpener(fileName, loadFromDisk);
  } catch (const std::exception&) {
    // The wrapper has logged why the file cannot be opened.
  }
  fPicture = DecodeStillPicture(std::move(stream), fileName);
}

void TPlayerVideoSource::SetFrameKind(TVideoFrameKind kind) {
  std::lock_guard guard(fLock);
  fFrameKind = kind;
}

TVideoSourceInfo TPlayerVideoSource::Info() const {
  std::lock_guard guard(fLock);
  if (fPicture) return {fPicture->Width(), fPicture->Height(), TVideoDisplayAspect::Unknown, 0};
  TZelVideoExtractor* extractor = fWrapper->Extractor();
  if (!extractor) return {};
  const TVideoParams params = extractor->Params();
  return {params.Width, params.Height, SourceAspect(params.Aspect), fWrapper->DurationMs(), FieldOrder(params)};
}

void TPlayerVideoSource::Prepare(double videoTime) {
  std::lock_guard guard(fLock);
  fWrapper->Prepare(videoTime, false);
}

TYUVImage* TPlayerVideoSource::TakeFrame(double videoTime, TFrameWait wait) {
  std::lock_guard guard(fLock);
  if (fPicture) {
    // The image keeps its pixels in memory: content the drawer lost is
    // there to be uploaded again.
    if (fPicture->Stale()) {
      fPicture->SetStale(false);
      fPicture->Done();
    }
    return fPicture.Get();
  }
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
