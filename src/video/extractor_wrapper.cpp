/*
 * Holds one video extractor for a file and lends out its frames. SetFile opens the stream, builds
 * the frame source and the extractor, and records the status when either step fails. AddImages
 * gives the extractor two images to decode into, and Prepare asks for a position. GetFrame takes
 * the nearest decoded entry and holds it, counting borrowers, until as many Release calls give it
 * back.
 */
#include "video/extractor_wrapper.h"

#include "core/log.h"

namespace zel {

namespace {

std::optional<TPoolEntry> TakenEntry(TZelVideoExtractor& extractor, double speed, double ms) {
  std::optional<TTakenFrame> taken = extractor.TakeNearest(speed, ms);
  if (!taken) return std::nullopt;
  return std::move(taken->Entry);
}

}  // namespace

TExtractorWrapper::TExtractorWrapper(TVideoStreamOpener opener, bool loop, TFrameSourceMaker maker)
    : fOpener(std::move(opener)), fMaker(std::move(maker)), fLoop(loop) {}

TExtractorWrapper::~TExtractorWrapper() { StopExtractor(); }

TFrameSourceMaker TExtractorWrapper::DefaultSourceMaker() {
  return
      [](TStringView name, std::unique_ptr<TStream> stream) { return CreateWinVideoSource(name, std::move(stream)); };
}

void TExtractorWrapper::StopExtractor() {
  if (!fExtractor) return;
  // A held entry is handed back before the extractor is stopped and dropped.
  if (fHeld) fExtractor->GiveBack(std::move(*fHeld));
  fHeld.reset();
  fHoldCount = 0;
  fExtractor->Stop();
  fExtractor.Reset();
  fImagesAdded = false;
  fFirstRequestDone = false;
}

void TExtractorWrapper::SetFile(const TString& name, bool fromDisk) {
  // The same name from the same origin keeps the current extractor; a change of origin alone
  // reopens the file.
  if (fHasName && name == fName && fromDisk == fFromDisk) return;
  fName = name;
  fFromDisk = fromDisk;
  fHasName = true;
  StopExtractor();
  std::unique_ptr<TStream> stream;
  try {
    // An opener that throws is logged and treated like one that returns no stream, giving Missing.
    stream = fOpener ? fOpener(name, fromDisk) : nullptr;
  } catch (const std::exception& error) {
    Log().Write("Video file " + StringToUtf8(name) + " cannot be opened: " + error.what());
  }
  if (!stream) {
    fStatus = TExtractorStatus::Missing;
    return;
  }
  std::unique_ptr<TFrameSource> source = fMaker(name, std::move(stream));
  if (!source) {
    fStatus = TExtractorStatus::Undecodable;
    return;
  }
  fExtractor = MakeRef<TZelVideoExtractor>(std::move(source), fLoop);
  fStatus = TExtractorStatus::Ready;
}

void TExtractorWrapper::AddImages(const TVideoImageMaker& maker) {
  if (!fExtractor || fImagesAdded || !maker) return;
  fImagesAdded = true;
  const TVideoParams params = fExtractor->Params();
  for (int image = 0; image < 2; ++image) fExtractor->AddImage(maker(params.Width, params.Height, params.IsRGB));
}

void TExtractorWrapper::Prepare(double ms, bool wait, uint32_t waitMs) {
  // Only the first non-waiting request goes through; after it, only waiting requests reach the
  // extractor.
  if (!fExtractor || (fFirstRequestDone && !wait)) return;
  fFirstRequestDone = true;
  fExtractor->Request(ms, wait, waitMs);
}

TRef<TYUVImage> TExtractorWrapper::GetFrame(double ms, double speed, uint32_t waitMs) {
  if (!fExtractor) return nullptr;
  if (!fHeld) {
    fHeld = TakenEntry(*fExtractor, speed, ms);
    // A stale entry, or one with a negative frame, is returned and the take is retried once after
    // a waiting request.
    if (fHeld && (fHeld->Image->Stale() || fHeld->Frame < 0)) {
      fExtractor->GiveBack(std::move(*fHeld));
      fExtractor->Request(ms, true, waitMs);
      fHeld = TakenEntry(*fExtractor, speed, ms);
    }
    // A frame that could not be decoded leaves the image without content:
    // nothing is shown rather than a stale picture.
    if (fHeld && fHeld->Image->Stale()) {
      fExtractor->GiveBack(std::move(*fHeld));
      fHeld.reset();
    }
  }
  if (!fHeld) return nullptr;
  // Each successful call adds a borrower, so the entry stays held until Release has been called as
  // many times.
  ++fHoldCount;
  return fHeld->Image;
}

void TExtractorWrapper::Release() {
  // Extra Release calls are ignored, and only the last borrower gives the entry back.
  if (fHoldCount <= 0 || --fHoldCount > 0) return;
  if (fHeld && fExtractor) fExtractor->GiveBack(std::move(*fHeld));
  fHeld.reset();
}

double TExtractorWrapper::DurationMs() const {
  if (!fExtractor) return 0;
  const TVideoParams params = fExtractor->Params();
  // Frame count over frame rate: 300 frames at 25 fps give 12000 ms; a rate of zero or less gives
  // 0.
  return params.FrameRate > 0 ? params.FrameCount / params.FrameRate * 1000.0 : 0;
}

std::pair<double, double> TExtractorWrapper::FrameWindow(int32_t index) const {
  return fExtractor ? fExtractor->Window(index) : std::pair<double, double>{0, 0};
}

}  // namespace zel
