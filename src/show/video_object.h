// Video objects: a video file on a slide, placed and animated like any
// object and framed like a picture, whose show time maps to a time inside
// the video. Its frames come from a source shared per slide instance and
// clip (show/video_frame_source.h); the drawer draws them. Video masks are
// videos used as a viewport's mask.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "draw/device_drawer.h"
#include "show/chroma_key.h"
#include "show/picture_object.h"
#include "show/video_clip.h"
#include "show/video_framing.h"
#include "show/video_source_table.h"
#include "show/video_timing.h"
#include "show/zel_object.h"

namespace zel {

// "DeinterlaceType", in the order of its names.
enum class TDeinterlaceMode : uint8_t { Auto = 0, Wave = 1, BobEven = 2, BobOdd = 3 };

class TZelVideo : public TZelObject {
 public:
  TZelVideo(TZelObject* parent, TStringView guid);
  ~TZelVideo() override;

  // --- What the keys say ----------------------------------------------------
  // The clip shown; empty for an inline video, also when "ClipGUID" named
  // no clip.
  const TString& ClipGuid() const noexcept { return fClipGuid; }
  const std::optional<TVideoClip2>& Clip() const noexcept { return fClip; }
  bool Inline() const noexcept { return !fClip.has_value(); }
  // The object's own timing keys; they count only for an inline video.
  const TVideoTiming& OwnTiming() const noexcept { return fOwnTiming; }
  // The timing in force: the clip's, or the object's own kept inside the
  // video's length once the source reports one.
  const TVideoTiming& Timing() const noexcept { return fTiming; }
  const TString& FileName() const noexcept { return fClip ? fClip->fileName : fFileName; }
  bool LoadFromDisk() const noexcept { return fClip ? fClip->loadFromDisk : fLoadFromDisk; }
  virtual bool Muted() const noexcept { return fClip ? fClip->mute : fMute; }
  bool AntialiasedBorder() const noexcept { return fAntialiasedBorder; }
  const TBorderParams& BorderParams() const noexcept { return fBorder; }
  TDeinterlaceMode Deinterlace() const noexcept { return fDeinterlace; }
  bool WaitForConvert() const noexcept { return fWaitForConvert; }
  // "Chromakey": the key colour's three components as the project gives them.
  const std::array<float, 3>& ChromaKey() const noexcept { return fChromaKey; }
  // "ChromaDelta": 0 means no keying.
  float ChromaDelta() const noexcept { return fChromaDelta; }
  // The drawer's field mode: "Auto" by the file's field order, "Wave" and
  // "BobEven" the even lines, "BobOdd" the odd lines.
  uint8_t FieldMode() const noexcept;
  // kImageIndexNotSet when the key is absent.
  int32_t ImageIndex() const noexcept { return fImageIndex; }

  // --- Its source, framing and time -------------------------------------------
  // The shared source; null when the video layer gave none.
  TVideoFrameSource* Source() const noexcept { return fLease.Source(); }
  // The key the source is shared under.
  const TString& SourceKey() const noexcept { return fSourceKey; }
  // What the source last reported.
  const TVideoSourceInfo& SourceInfo() const noexcept { return fInfo; }
  const TVideoFraming& Framing() const noexcept { return fFraming; }
  double PixelScale() const noexcept { return fFraming.pixelScale; }
  // The time inside the video at the show time last set.
  double VideoTime() const noexcept { return fVideoTime; }
  // The time inside the video at a show time.
  double VideoTimeAt(double showTime) const;

  void SetTime(double t, bool withChildren) override;
  void UpdateTransform(bool withChildren) override;
  // The source is asked for the frame of that show time.
  void Preload(double showTime) override;

  // The drawer's parameters for the frame as it stands now.
  TVideoDrawParams DrawParams() const;

 protected:
  // A video's frames arrive from its decoder whenever they are ready.
  bool ContentAlike() const override { return false; }
  void ReadKindKeys(const TIniIdentList& keys) override;
  // The border, then the source's frame of the video time through the
  // drawer, framed and widened by the pixel scale.
  void DrawSelf(TDeviceDrawer& drawer) override;
  void SetAntialiasedBorder(bool antialiased) noexcept { fAntialiasedBorder = antialiased; }
  virtual TVideoFrameKind FrameKind() const noexcept { return TVideoFrameKind::Color; }
  // Exact with "WaitForConvert" or when the host draws for export; else
  // live, so that a late frame does not hold up the show.
  TFrameWait FrameWait() const noexcept;
  // Where frame pixels lie: the object's plane, its x axis widened by the
  // pixel scale, anchored at the framed source's corner.
  TDrawPlane FramePlane() const;

 private:
  void ReadTimingKeys(const TIniIdentList& keys);
  void ReadClip();
  void AttachSource();
  // Takes up what the source reports: limits and framing.
  void FollowSource();
  void ApplyLimitsAndFraming();

  TString fClipGuid;
  std::optional<TVideoClip2> fClip;
  TVideoTiming fOwnTiming;
  TVideoTiming fTiming;
  bool fMute = false;
  bool fLoadFromDisk = false;
  TString fFileName;
  bool fAntialiasedBorder = true;
  TBorderParams fBorder;
  TDeinterlaceMode fDeinterlace = TDeinterlaceMode::Auto;
  bool fWaitForConvert = false;
  std::array<float, 3> fChromaKey = {0, 0, 0};
  float fChromaDelta = 0;
  int32_t fImageIndex = kImageIndexNotSet;

  TString fSourceKey;
  TVideoSourceLease fLease;
  TVideoSourceInfo fInfo;
  TVideoFraming fFraming;
  double fVideoTime = 0;
  bool fVideoTimeSet = false;
};

// A video used as an alpha mask by its viewport: it plays muted, with hard
// edges, and may invert its alpha.
class TZelVideoMask : public TZelVideo {
 public:
  using TZelVideo::TZelVideo;

  bool Muted() const noexcept override { return true; }
  bool Invert() const noexcept { return fInvert; }

  // The viewport's mask layer of the frame at the video time, held until
  // ReleaseMaskFrame; false without a frame. opacity is the layer's,
  // percent.
  bool TakeMaskLayer(float opacity, TMaskLayer& layer);
  void ReleaseMaskFrame();

 protected:
  void ReadKindKeys(const TIniIdentList& keys) override;
  // A mask is drawn by its viewport only.
  void DrawSelf(TDeviceDrawer& drawer) override { (void)drawer; }
  TVideoFrameKind FrameKind() const noexcept override { return TVideoFrameKind::Luminance; }

 private:
  bool fInvert = false;
  bool fHoldsFrame = false;
};

}  // namespace zel
