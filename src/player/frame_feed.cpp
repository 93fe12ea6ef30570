#include "player/frame_feed.h"

#include "imaging/bitmap.h"
#include "imaging/pixel_format.h"
#include "player/frame_outputs.h"
#include "render/drawer_3d.h"
#include "render/yuv_frame_reader.h"

namespace zel {

TFrameFeed::TFrameFeed(int32_t width, int32_t height, bool video, bool yuvReadBack)
    : fWidth(width), fHeight(height), fVideo(video), fYuvReadBack(video && yuvReadBack) {}

TFrameFeed::~TFrameFeed() = default;

void TFrameFeed::Release() { fReader.reset(); }

void TFrameFeed::Capture(TDeviceDrawer& drawer) {
  if (fYuvReadBack && !fTriedReader) {
    // Decided at the first frame, before any went out: a device that
    // cannot read YUV back gives bitmaps throughout.
    fTriedReader = true;
    if (auto* drawer3d = dynamic_cast<T3DDrawer*>(&drawer)) fReader = drawer3d->CreateYuvFrameReader(kDepth);
  }
  if (fReader) {
    fQueued = fReader->Queue();
    if (fQueued || fAny) return;
    // The device refused the very first read-back: bitmaps it is.
    fReader.reset();
  }
  if (TakesFades()) {
    // A frame that is only the mix of a fade's ends needs no read-back.
    auto* drawer3d = dynamic_cast<T3DDrawer*>(&drawer);
    fFade = drawer3d ? drawer3d->FadeFrame() : std::nullopt;
    if (fFade) return;
    // Its fade was left to the mix, but something was drawn over it.
    fRedraw = drawer3d && drawer3d->FadeFrameIncomplete();
    if (fRedraw) return;
  }
  if (!fFrame) fFrame = std::make_unique<TDirectBitmap>(fWidth, fHeight, FormatA8R8G8B8());
  fCaptured = drawer.CopyScreen(*fFrame);
}

bool TFrameFeed::Step(bool drawn, bool unchanged, TFrameOutput& output, bool& given, std::string& error) {
  given = false;
  if (!fReader) return StepBitmap(drawn, unchanged, output, given, error);
  if (drawn && fQueued) {
    fQueued = false;
    fOrder.push_back(TItem::Frame);
    fAny = given = true;
  } else if (unchanged && fAny) {
    fOrder.push_back(TItem::Repeat);
    given = true;
  }
  return Drain(output, fReader->Depth() - 1, error);
}

bool TFrameFeed::StepBitmap(bool drawn, bool unchanged, TFrameOutput& output, bool& given, std::string& error) {
  if (drawn && fFade) return StepFade(output, given, error);
  if (drawn && fCaptured) {
    fCaptured = false;
    fHeld = true;
    given = true;
    ++fCounts.readBack;
    return output.Write(*fFrame, error);
  }
  if (!unchanged || !fHeld) return true;
  given = true;
  // A video encodes the frame it has again; other outputs take it anew.
  ++fCounts.repeated;
  return fVideo ? output.Repeat(error) : output.Write(*fFrame, error);
}

bool TFrameFeed::StepFade(TFrameOutput& output, bool& given, std::string& error) {
  const TFadeFrame fade = *fFade;
  fFade.reset();
  fHeld = given = true;
  if (fade.Ends != fEndsGiven) {
    if (!output.SetFadeEnds(*fade.From, *fade.To, error)) return false;
    fEndsGiven = fade.Ends;
  }
  ++fCounts.mixed;
  return output.WriteFade(fade.Alpha, error);
}

bool TFrameFeed::Drain(TFrameOutput& output, int keep, std::string& error) {
  while (!fOrder.empty()) {
    if (fOrder.front() == TItem::Repeat) {
      if (!output.Repeat(error)) return false;
      ++fCounts.repeated;
      fOrder.pop_front();
      continue;
    }
    if (fReader->Pending() <= keep) break;
    fPlanes.resize(Yuv420Bytes(fWidth, fHeight));
    if (!fReader->TakeOldest(fPlanes.data())) {
      error = "a frame could not be read back from the render device";
      return false;
    }
    fOrder.pop_front();
    if (!output.WriteYuv(fPlanes, error)) return false;
    ++fCounts.readBack;
  }
  return true;
}

bool TFrameFeed::Flush(TFrameOutput& output, std::string& error) { return !fReader || Drain(output, 0, error); }

}  // namespace zel
