/*
 * Implements video objects and the video masks used by viewports. Reading the keys runs in a fixed
 * order: the object's own keys, then the shared clip by GUID, then a lease on the source for the
 * slide-and-clip key, then the timing limits and framing from what the source reports. Setting the
 * time and updating the transform re-read the source's info and reframe the object when that info
 * changed. Drawing takes the frame for the last computed video time, draws it and gives it back.
 * Masks instead hold their frame in a mask layer until their viewport releases it.
 */
#include "show/video_object.h"

#include <array>

#include "ini/ini_document.h"
#include "show/border_keys.h"
#include "show/zel_slide.h"
#include "show/zel_slide_host.h"
#include "show/zel_source.h"

namespace zel {

namespace {

// The order must match TDeinterlaceMode's values, because the index read from "DeinterlaceType" is
// cast straight to that enum; the default index 0 is Auto.
const std::array<TString, 4> kDeinterlaceNames = {u"Auto", u"Wave", u"BobEven", u"BobOdd"};

// The channels are put into a quad in blue, green, red order, with the fourth byte 0.
TRgbQuadColor QuadColor(const TKeyPointColor& color) { return {color.blue, color.green, color.red, 0}; }

}  // namespace

TZelVideo::TZelVideo(TZelObject* parent, TStringView guid) : TZelObject(parent, guid) {}

TZelVideo::~TZelVideo() = default;

void TZelVideo::ReadKindKeys(const TIniIdentList& keys) {
  fClipGuid = keys.ReadString(u"ClipGUID", u"");
  fMute = keys.ReadBool(u"Mute", false);
  fLoadFromDisk = keys.ReadBool(u"LoadFromDisk", false);
  fFileName = keys.ReadString(u"FileName", u"");
  ReadTimingKeys(keys);
  fAntialiasedBorder = keys.ReadBool(u"AntialiasedBorder", true);
  fBorder = ReadBorderParams(keys);
  fDeinterlace = static_cast<TDeinterlaceMode>(keys.ReadIndexFolded(u"DeinterlaceType", kDeinterlaceNames, 0));
  fWaitForConvert = keys.ReadBool(u"WaitForConvert", false);
  const TIniVector key = keys.ReadVector(u"Chromakey", {});
  fChromaKey = {key.x, key.y, key.z};
  fChromaDelta = static_cast<float>(keys.ReadFloat(u"ChromaDelta", 0));
  fImageIndex = keys.ReadInteger(u"ImageIndex", kImageIndexNotSet);
  // The order matters. The clip must be resolved before AttachSource builds the sharing key from
  // its GUID, and the source must report its info before the limits and framing use it.
  ReadClip();
  AttachSource();
  ApplyLimitsAndFraming();
}

void TZelVideo::ReadTimingKeys(const TIniIdentList& keys) {
  fOwnTiming.startOnSlide = keys.ReadFloat(u"StartZELTime", 0);
  fOwnTiming.speed = keys.ReadFloat(u"FPSMultiplier", 1);
  fOwnTiming.duration = keys.ReadFloat(u"Duration", 0);
  fOwnTiming.startInVideo = keys.ReadFloat(u"StartVideoTime", 0);
}

void TZelVideo::ReadClip() {
  fClip.reset();
  const TZelSlideHost* host = Host();
  const TZelSource* source = host ? host->Source() : nullptr;
  // Without a host or a source fClip stays empty, so the GUID is cleared below and the object
  // plays as an inline video.
  if (source) fClip = FindVideoClip(source->MainSection(), fClipGuid);
  // A GUID that names no clip makes the object an inline video.
  if (!fClip) fClipGuid.clear();
}

void TZelVideo::AttachSource() {
  const TZelSlide* slide = Slide();
  TZelSlideHost* host = Host();
  // Example: slide index 2 and clip GUID G give the key "2:G", which every object showing G on
  // that slide shares. An inline video keys by its own GUID. Without a slide the index is 0.
  const TString key = VideoSourceKey(slide ? slide->Index() : 0, fClip ? fClip->guid : Guid());
  // A source is acquired again when the key changed or none is held, so an acquisition that gave
  // nothing is retried on the next read.
  if (key != fSourceKey || !fLease.Source()) {
    // The new hold is taken before the old one goes, so that an object
    // read again keeps a source it still shares.
    TVideoSourceLease lease = host ? host->VideoSources().Acquire(key) : TVideoSourceLease();
    fLease = std::move(lease);
    fSourceKey = key;
    fInfo = {};
  }
  // This runs also when the key is unchanged, so a lease that is kept still receives a changed
  // file name.
  if (TVideoFrameSource* source = fLease.Source()) {
    source->SetFrameKind(FrameKind());
    source->SetFile(FileName(), LoadFromDisk());
    fInfo = source->Info();
  }
}

void TZelVideo::FollowSource() {
  const TVideoFrameSource* source = fLease.Source();
  if (!source) return;
  const TVideoSourceInfo info = source->Info();
  // Info that has not changed skips the reframing. Info that has changed, such as a length
  // arriving after the file opens, re-applies the limits and the size.
  if (info == fInfo) return;
  fInfo = info;
  ApplyLimitsAndFraming();
}

void TZelVideo::ApplyLimitsAndFraming() {
  // A clip's timing is used as it was read. Only an inline video's own timing is limited, and a
  // length of 0 (not yet known) leaves it as it is.
  fTiming = fClip ? fClip->timing : LimitedToLength(fOwnTiming, fInfo.length);
  fFraming = FrameVideo(fInfo.width, fInfo.height, fInfo.aspect, fBorder);
  // Without a frame size the size stays as it was: nothing is drawn anyway.
  if (fInfo.width > 0 && fInfo.height > 0) SetSize({fFraming.width, fFraming.height});
}

double TZelVideo::VideoTimeAt(double showTime) const {
  const TZelSlide* slide = Slide();
  const double slideStart = slide ? slide->Start() : 0;
  // Example: a slide starting at 10000 ms with a clip base time of 4000 ms gives a shift of 6000,
  // so the clip is already 6 s in when this slide begins.
  const double clipShift = fClip ? slideStart - fClip->baseTime : 0;
  return zel::VideoTimeAt(fTiming, showTime - slideStart, DeltaTime1(), clipShift);
}

void TZelVideo::SetTime(double t, bool withChildren) {
  TZelObject::SetTime(t, withChildren);
  FollowSource();
  const double videoTime = VideoTimeAt(t);
  // A playing video is drawn again at every new frame time.
  if (!fVideoTimeSet || videoTime != fVideoTime) SetContentChanged(true);
  fVideoTime = videoTime;
  fVideoTimeSet = true;
}

void TZelVideo::UpdateTransform(bool withChildren) {
  // The source is followed first, so a size change from new info reaches the transform update.
  FollowSource();
  TZelObject::UpdateTransform(withChildren);
}

void TZelVideo::Preload(double showTime) {
  if (TVideoFrameSource* source = fLease.Source()) source->Prepare(VideoTimeAt(showTime));
  TZelObject::Preload(showTime);
}

uint8_t TZelVideo::FieldMode() const noexcept {
  switch (fDeinterlace) {
    // Auto passes the file's field order through: Progressive 0, TopFirst 1, BottomFirst 2.
    case TDeinterlaceMode::Auto: return static_cast<uint8_t>(fInfo.fieldOrder);
    case TDeinterlaceMode::Wave:
    case TDeinterlaceMode::BobEven: return 1;
    case TDeinterlaceMode::BobOdd: return 2;
  }
  return 0;
}

TVideoDrawParams TZelVideo::DrawParams() const {
  TVideoDrawParams params;
  params.opacity = EffectiveOpacity();
  params.antialiased = fAntialiasedBorder ? 1 : 0;
  params.deinterlace = FieldMode();
  params.source = fFraming.source;
  const TKeyChroma key = KeyChroma(fChromaKey);
  params.keyChromaU = key.u;
  params.keyChromaV = key.v;
  params.chromaKeyThreshold = KeyTolerance(fChromaDelta);
  params.tintColor = QuadColor(Color());
  params.colorizeDegree = ColorDegree();
  return params;
}

TFrameWait TZelVideo::FrameWait() const noexcept {
  const TZelSlideHost* host = Host();
  // Either the object's own key or the host's exact-frame mode gives Exact (|| binds before ?:).
  return fWaitForConvert || (host && host->ExactVideoFrames()) ? TFrameWait::Exact : TFrameWait::Live;
}

TDrawPlane TZelVideo::FramePlane() const {
  const TFloatPoint corner = CornerOffset();
  // A scale that is not positive falls back to 1, so the division below stays finite.
  const double scale = fFraming.pixelScale > 0 ? fFraming.pixelScale : 1;
  // The plane's x axis is widened by the scale, so the x offsets of the corner and the border are
  // divided by it to stay in object units; y is not scaled.
  const TFloatPoint anchor{fFraming.source.left - static_cast<float>((corner.x + fFraming.border) / scale),
                           fFraming.source.top - corner.y - fFraming.border};
  return {Origin(), XAxis() * scale, YAxis(), anchor};
}

void TZelVideo::DrawSelf(TDeviceDrawer& drawer) {
  TVideoFrameSource* source = fLease.Source();
  // Without a source, a size or a shown area, nothing is drawn, not even the border.
  if (!source || Size().Width <= 0 || Size().Height <= 0 || fFraming.source.IsEmpty()) return;
  const float border = fFraming.border;
  if (fBorder.borderEnabled && border > 0) {
    const TFloatPoint corner = CornerOffset();
    const TDrawPlane plane{Origin(), XAxis(), YAxis(), {-corner.x, -corner.y}};
    drawer.DrawBorder(plane, fAntialiasedBorder, EffectiveOpacity(), fBorder.borderColor,
                      {static_cast<float>(Size().Width), static_cast<float>(Size().Height)},
                      {border, border, border, border});
  }
  // The border is drawn before the frame is taken, so it shows even when the source has no frame
  // yet.
  TYUVImage* frame = source->TakeFrame(fVideoTime, FrameWait());
  if (!frame) return;
  // The frame goes back to the source also when drawing fails.
  struct TRelease {
    TVideoFrameSource& source;
    ~TRelease() { source.ReleaseFrame(); }
  } release{*source};
  const TDrawPlane plane = FramePlane();
  drawer.DrawVideo(*frame, plane.position, DrawParams(), plane.axisX, plane.axisY, plane.anchor);
}

// --- Video masks -------------------------------------------------------------

void TZelVideoMask::ReadKindKeys(const TIniIdentList& keys) {
  TZelVideo::ReadKindKeys(keys);
  // This runs after the base read, which has already set the flag from "AntialiasedBorder", so
  // masks get hard edges whatever the key says.
  SetAntialiasedBorder(false);
  fInvert = keys.ReadBool(u"Invert", false);
}

bool TZelVideoMask::TakeMaskLayer(float opacity, TMaskLayer& layer) {
  TVideoFrameSource* source = Source();
  // fHoldsFrame refuses a second take until ReleaseMaskFrame has given back the first, so a mask
  // holds at most one frame.
  if (!source || fHoldsFrame || Size().Width <= 0 || Size().Height <= 0 || Framing().source.IsEmpty()) return false;
  source->Prepare(VideoTime());
  TYUVImage* frame = source->TakeFrame(VideoTime(), FrameWait());
  if (!frame) return false;
  fHoldsFrame = true;
  layer = {};
  layer.video = frame;
  layer.videoParams = DrawParams();
  // The opacity combined by the viewport replaces the object's own opacity from DrawParams.
  layer.videoParams.opacity = opacity;
  layer.videoParams.invert = fInvert ? 1 : 0;
  layer.plane = FramePlane();
  return true;
}

void TZelVideoMask::ReleaseMaskFrame() {
  if (!fHoldsFrame) return;
  fHoldsFrame = false;
  // The hold flag is cleared even when no source remains to take the frame back.
  if (TVideoFrameSource* source = Source()) source->ReleaseFrame();
}

}  // namespace zel
