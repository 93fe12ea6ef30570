/*
 * Implements picture and mask objects: keys become a picture name, border framing and animation
 * settings, and the picture itself is loaded lazily when the object is next updated, prepared or
 * drawn. Each change of picture, border or animation keys reruns the same chain: ResolveAnimation
 * settles the animation in force, possibly from the file's own tile tag, then UpdateFraming
 * recomputes the shown rectangle and, where the kind takes its size from the picture, the object's
 * size. SetTime picks the current frame, and UpdateTransform loads the picture, picks a resolution
 * level and records whether picture, level or frame changed. Drawing reads these results through
 * DrawParams and PicturePlane, which use the animation cell instead of the framed source when
 * animated.
 */
#include "show/picture_object.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/log.h"
#include "imaging/bitmap_store.h"
#include "ini/ini_document.h"
#include "show/border_keys.h"
#include "show/key_point.h"
#include "show/zel_slide.h"
#include "show/zel_slide_host.h"

namespace zel {

namespace {

// The order must match TPictureFiltering's values, since the index read from these names is cast
// straight to the enum.
const std::array<TString, 3> kFilteringNames = {u"Nearest", u"Bilinear", u"Default"};

// The most frame durations a picture object reads.
constexpr size_t kMaxIntervals = 4096;

std::vector<int32_t> ReadIntervals(const TIniIdentList& keys) {
  // Pre-sized because ReadIntegers fills the vector it is given; the resize below trims it to what
  // was read.
  std::vector<int32_t> intervals(kMaxIntervals);
  int32_t count = keys.ReadIntegers(u"AnimInterval", intervals);
  // A bad item ends the list: the ones before it still count.
  if (count < 0) count = ~count;
  intervals.resize(std::min<size_t>(static_cast<size_t>(count), kMaxIntervals));
  // At least one interval is kept, so IntervalOf's size() - 1 never runs on an empty list.
  if (intervals.empty()) intervals.push_back(100);
  return intervals;
}

// "100,50,..." as the picture decoder records an animated file's frames.
std::vector<int32_t> ParseDurations(const TString& text) {
  // Characters other than digits and commas are skipped and empty items add nothing: "100, 50,,20"
  // gives {100, 50, 20}.
  std::vector<int32_t> durations;
  int32_t value = 0;
  bool any = false;
  for (const char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      // The cap keeps value * 10 within int32_t.
      value = std::min(value * 10 + (c - u'0'), 100000000);
      any = true;
    } else if (c == u',') {
      if (any) durations.push_back(value);
      value = 0;
      any = false;
    }
  }
  if (any) durations.push_back(value);
  return durations;
}

// Channels go in blue, green, red order with a zero fourth byte.
TRgbQuadColor QuadColor(const TKeyPointColor& color) { return {color.blue, color.green, color.red, 0}; }

}  // namespace

TZelImage::TZelImage(TZelObject* parent, TStringView guid) : TZelObject(parent, guid) {}

TZelImage::~TZelImage() = default;

void TZelImage::ReadKindKeys(const TIniIdentList& keys) {
  fAntialiased = keys.ReadBool(u"Antialiased", AntialiasedByDefault());
  fFiltering = static_cast<TPictureFiltering>(keys.ReadIndexFolded(u"Filtering", kFilteringNames, 2));
  fMipLodBias = static_cast<float>(keys.ReadFloat(u"MipLodBias", 0));
  fEffectBuffer = keys.ReadInteger(u"ReplaceWithEffectBuffer", 0);
  fImageIndex = keys.ReadInteger(u"ImageIndex", kImageIndexNotSet);
  SetImageName(keys.ReadString(u"ImageName", u""));

  SetBorderParams(ReadBorderParams(keys));

  TImageAnimationParams animation;
  animation.columns = keys.ReadInteger(u"AnimColumns", 1);
  animation.rows = keys.ReadInteger(u"AnimRows", 1);
  // A default of 0 leaves the frame count to be resolved from the picture file in
  // ResolveAnimation.
  animation.count = keys.ReadInteger(u"AnimCount", 0);
  animation.intervals = ReadIntervals(keys);
  animation.repeatCount = keys.ReadInteger(u"AnimRepCount", 0);
  animation.startOffset = static_cast<float>(keys.ReadFloat(u"AnimOffset", 0));
  SetAnimationKeys(animation);
}

void TZelImage::SetImageName(TString name) {
  // A repeated name is ignored only when no load is pending.
  if (name == fImageName && !fPictureStale) return;
  fImageName = std::move(name);
  fPictureStale = true;
}

void TZelImage::SetBorderParams(const TBorderParams& border) {
  fBorder = border;
  UpdateFraming();
}

void TZelImage::SetAnimationKeys(const TImageAnimationParams& animation) {
  fAnimationKeys = animation;
  ResolveAnimation();
  UpdateFraming();
}

void TZelImage::ResolveAnimation() {
  fAnimation = fAnimationKeys;
  // Kinds that may not animate get the default 1 x 1 grid, so Animated() is false for them.
  if (!MayAnimate()) {
    fAnimation = {};
    return;
  }
  fAnimation.columns = std::max(1, fAnimation.columns);
  fAnimation.rows = std::max(1, fAnimation.rows);
  // A positive keyed count wins over anything the file carries.
  if (fAnimationKeys.count > 0) return;
  // No count of its own: one frame, unless the file carries its frames.
  fAnimation.count = 1;
  const TTilesTag* tag = fPicture ? fPicture->Store().FindAttached<TTilesTag>() : nullptr;
  // Without a usable tag the count stays 1: with AnimColumns 4 the object still shows one cell,
  // and AnimationFrameAt always gives frame 0.
  if (!tag || tag->Columns < 1 || tag->Rows < 1) return;
  fAnimation.columns = tag->Columns;
  fAnimation.rows = tag->Rows;
  fAnimation.count = tag->Columns * tag->Rows;
  const std::vector<int32_t> durations = ParseDurations(tag->Durations);
  // The file's durations replace the keyed intervals only when some parse.
  if (!durations.empty()) fAnimation.intervals = durations;
  fAnimation.repeatCount = tag->LoopCount;
}

void TZelImage::UpdateFraming() {
  // Without a picture the size stays as it was: nothing is drawn anyway.
  if (!fPicture) {
    fFraming = {};
    return;
  }
  fFraming = FramePicture(fPicture->Width(), fPicture->Height(), fBorder, fAnimation);
  // Only kinds whose SizeFromPicture is true take the framed size; others keep theirs.
  if (SizeFromPicture()) SetSize({fFraming.width, fFraming.height});
}

void TZelImage::LoadPictureIfStale() {
  if (!fPictureStale) return;
  fPictureStale = false;
  TZelSlideHost* host = Host();
  if (!host) return;
  // A nonzero effect buffer number overrides the name: 3 asks for "SlideEffectBuffer3".
  const TString name = fEffectBuffer != 0 ? TString(u"SlideEffectBuffer") + IntToStr(fEffectBuffer) : RequestName();
  if (name.empty()) {
    fPicture.reset();
    fLoadedName.clear();
  } else if (std::unique_ptr<TImage> picture = host->RequestPicture(name)) {
    // The old picture stays until this point: a name that gives nothing
    // keeps what was shown.
    fPicture = std::move(picture);
    fLoadedName = name;
  }
  // Must follow the load, since a zero AnimCount is resolved from the new picture's tile tag, and
  // the framing depends on the animation.
  ResolveAnimation();
  UpdateFraming();
}

void TZelImage::SetTime(double t, bool withChildren) {
  TZelObject::SetTime(t, withChildren);
  if (!fAnimation.Animated()) {
    fFrame = 0;
    return;
  }
  // Measured from the slide's start plus the offset: t 1500, slide start 1000, offset 200 gives
  // elapsed 300.
  const double elapsed = t - AnchorTime(TKeyPointAnchor::SlideBegin) - fAnimation.startOffset;
  fFrame = AnimationFrameAt(fAnimation, elapsed);
}

void TZelImage::UpdateTransform(bool withChildren) {
  // Loads first so the level and the change flags below see the new picture.
  LoadPictureIfStale();
  TZelObject::UpdateTransform(withChildren);
  UpdateLevel();
  // Pictures are compared by pointer, so a reload that yields a new TImage counts as a change.
  fContentChanged = fPicture.get() != fUpdatedPicture || fLevel != fUpdatedLevel || fFrame != fUpdatedFrame;
  fUpdatedPicture = fPicture.get();
  fUpdatedLevel = fLevel;
  fUpdatedFrame = fFrame;
}

void TZelImage::UpdateLevel() {
  // Animated pictures, pictureless objects and kinds without levels always draw from level 0.
  if (!fPicture || fAnimation.Animated() || !UsesPictureLevels()) {
    fLevel = 0;
    return;
  }
  const float w = LargestDrawnWidth(), h = LargestDrawnHeight();
  // With no drawn size known yet, the previous level is kept.
  if (w > 0 && h > 0) fLevel = PictureLevelFor(fPicture->Width(), fPicture->Height(), w, h);
}

TImageDrawParams TZelImage::DrawParams() const {
  TImageDrawParams params;
  const bool animated = fAnimation.Animated();
  // Animated pictures are never antialiased, whatever the key says.
  params.antialiased = fAntialiased && !animated ? 1 : 0;
  params.premultiplied = 0;
  params.opacity = EffectiveOpacity();
  params.smooth = fFiltering == TPictureFiltering::Nearest ? 0 : 1;
  params.source = animated && fPicture ? AnimationFrameRect(fPicture->Width(), fPicture->Height(), fAnimation, fFrame)
                                       : fFraming.source;
  params.level = fLevel;
  params.mipBias = fMipLodBias;
  params.columns = fAnimation.columns;
  params.rows = fAnimation.rows;
  const TKeyPointColor& tint = Color();
  // Tinting is off only when the colour equals a default TKeyPointColor.
  params.tint = tint == TKeyPointColor{} ? 0 : 1;
  params.tintColor = QuadColor(tint);
  params.colorCorrection = ColorDegree();
  return params;
}

TDrawPlane TZelImage::PicturePlane() const {
  const TFloatPoint corner = CornerOffset();
  TFloatPoint anchor;
  if (fAnimation.Animated() && fPicture) {
    const TFloatRect frame = AnimationFrameRect(fPicture->Width(), fPicture->Height(), fAnimation, fFrame);
    anchor = {frame.left - corner.x, frame.top - corner.y};
  } else {
    // Subtracting the border places the picture part at (border, border) inside the object,
    // leaving the border around it.
    anchor = {fFraming.source.left - corner.x - fFraming.border, fFraming.source.top - corner.y - fFraming.border};
  }
  return {Origin(), XAxis(), YAxis(), anchor};
}

void TZelImage::DrawShadow(TDeviceDrawer& drawer, const TShadowSource& source) {
  if (!Shadow().enabled) return;
  if (!fShadowPicture) fShadowPicture = std::make_unique<TObjectShadow>();
  fShadowPicture->Draw(drawer, *this, source, EffectiveOpacity());
}

TShadowSource TZelImage::PictureShadowSource() const {
  TShadowSource source;
  source.pictureName = fLoadedName;
  source.rect = DrawParams().source;
  // An empty source falls back to the whole picture.
  if (source.rect.IsEmpty() && fPicture)
    source.rect = {0, 0, static_cast<float>(fPicture->Width()), static_cast<float>(fPicture->Height())};
  source.level = fLevel;
  source.plane = PicturePlane();
  // Each level halves the picture: level 2 turns an 800 x 600 rect into 200 x 150, so sizeFactor
  // is sqrt(30000) / 400, about 0.433.
  const double scale = std::ldexp(1.0, -fLevel);
  const double w = (source.rect.right - source.rect.left) * scale, h = (source.rect.bottom - source.rect.top) * scale;
  source.sizeFactor = std::sqrt(std::max(0.0, w * h)) / 400.0;
  source.basis = std::sqrt(std::max(0.0, static_cast<double>(Size().Width) * Size().Height));
  return source;
}

void TZelImage::DrawSelf(TDeviceDrawer& drawer) {
  LoadPictureIfStale();
  // Nothing, shadow included, is drawn without a picture or with a zero-sized object.
  if (!fPicture || Size().Width <= 0 || Size().Height <= 0) return;
  DrawShadow(drawer, PictureShadowSource());
  const float opacity = EffectiveOpacity();
  const float border = fFraming.border;
  if (fBorder.borderEnabled && !fAnimation.Animated() && border > 0) {
    const TFloatPoint corner = CornerOffset();
    // The border plane is anchored at the object's corner, and the border covers the whole object
    // size, not the picture part.
    const TDrawPlane plane{Origin(), XAxis(), YAxis(), {-corner.x, -corner.y}};
    drawer.DrawBorder(plane, fAntialiased, opacity, fBorder.borderColor,
                      {static_cast<float>(Size().Width), static_cast<float>(Size().Height)},
                      {border, border, border, border});
  }
  const TDrawPlane plane = PicturePlane();
  drawer.DrawImage(*fPicture, plane.position, DrawParams(), plane.axisX, plane.axisY, plane.anchor);
}

void TZelImage::PreparePictures(TDeviceDrawer& drawer) {
  LoadPictureIfStale();
  if (fPicture) drawer.PrepareImage(*fPicture, DrawParams());
  TZelObject::PreparePictures(drawer);
}

void TZelImage::ReleaseResources(TDeviceDrawer& drawer) {
  if (fPicture) drawer.ReleaseImage(*fPicture);
  if (fShadowPicture) fShadowPicture->Release(drawer);
  TZelObject::ReleaseResources(drawer);
}

// --- Masks -----------------------------------------------------------------

void TZelMask::ReadKindKeys(const TIniIdentList& keys) {
  TZelImage::ReadKindKeys(keys);
  // Masks are forced to be hard-edged after the base has read the key.
  SetAntialiased(false);
}

// An empty image name stays empty, so LoadPictureIfStale drops the picture rather than asking for
// the bare prefix.
TString TZelMask::RequestName() const { return ImageName().empty() ? TString() : TString(u"Mask: ") + ImageName(); }

bool TZelMask::MaskLayer(float opacity, TMaskLayer& layer) const {
  if (!Picture() || Size().Width <= 0 || Size().Height <= 0) return false;
  layer = {};
  layer.picture = Picture();
  layer.imageParams = DrawParams();
  // The layer's opacity replaces the object's own.
  layer.imageParams.opacity = opacity;
  layer.plane = PicturePlane();
  return true;
}

}  // namespace zel
