/*
 * A button: an image whose three faces (normal, hover and pressed) are pictures asked of the slide
 * host by names built from the theme, look, width and colour shift. UpdateFaces runs on every
 * transform update and before pictures are prepared. It sizes the button from the theme's face
 * height and from its caption, which is the first child when that child is a text, and it requests
 * new faces only when the theme's producer or the width changed. Drawing shows the face of the
 * current click look and keeps the other looks on the device.
 */
#include "show/button_object.h"

#include <algorithm>
#include <cmath>

#include "imaging/bitmap_store.h"
#include "imaging/button_producer.h"
#include "ini/ini_document.h"
#include "show/key_point.h"
#include "show/text_object.h"
#include "show/zel_slide_host.h"

namespace zel {

namespace {

// The widest face the render device takes as one texture row.
constexpr int32_t kMaxFaceWidth = 16384;

// Each look's numeric value is its index into the face names and faces and the State of its
// request.
constexpr std::array<TClickLook, 3> kLooks = {TClickLook::Normal, TClickLook::Hover, TClickLook::Pressed};

// Rounds to the nearest integer, gives 0 for NaN or infinity, and clamps to the int32 range, so
// huge products cannot overflow.
int32_t RoundToInt(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::clamp(std::round(value), -2147483647.0, 2147483647.0));
}

}  // namespace

// The face width is the largest of the face height, the minimum width (a percentage of the height)
// and the caption's width plus the offset. For example, height 40, minimum 150, offset 100, aspect
// 3 and scale 100 give 60 by the minimum and 40 × 3 + 40 = 160 by the caption, so 160; with scale
// 80, 8 is first taken from the height, giving 32 × 3 + 40 = 136.
int32_t ButtonFaceWidth(int32_t faceHeight, double minWidth, double captionOffset, double captionAspect,
                        double captionScaleX) {
  const double h = faceHeight;
  const double c = 100 - captionScaleX;
  const int32_t byMinimum = RoundToInt(h * minWidth / 100);
  const int32_t byCaption = RoundToInt((h - RoundToInt(c * h / 100)) * captionAspect + h * captionOffset / 100);
  const int32_t width = std::max(faceHeight, std::max(byMinimum, byCaption));
  // Never below 1 nor above one texture row, even for a zero or negative face height.
  return std::clamp(width, 1, kMaxFaceWidth);
}

TZelButton::TZelButton(TZelObject* parent, TStringView guid) : TZelImage(parent, guid) {}

TZelButton::~TZelButton() = default;

void TZelButton::ReadKindKeys(const TIniIdentList& keys) {
  TZelImage::ReadKindKeys(keys);
  fTheme = keys.ReadString(u"Theme", u"");
  fButtonOpacity = static_cast<float>(keys.ReadFloat(u"BtnOpacity", 100));
  fCaptionOpacity = static_cast<float>(keys.ReadFloat(u"TxtOpacity", 100));
  fHue = keys.ReadInteger(u"Hue", 0);
  fSaturation = keys.ReadInteger(u"Saturation", 0);
  fLightness = keys.ReadInteger(u"Lightness", 0);
  // A negative minimum width, as by default, makes UpdateFaces take the theme producer's minimum,
  // or 0 without a producer.
  fMinWidth = keys.ReadFloat(u"BtnMinWidth", -1);
  fCaptionOffset = keys.ReadFloat(u"BtnOffsetX", 100);
  // UpdateFaces never computes -1 as a width (its widths are at least 1), so the next update
  // always requests faces again.
  fRequestedWidth = -1;  // the faces' names may have changed
}

void TZelButton::ReadFromProject(const TCommonIniSection& source) {
  TZelImage::ReadFromProject(source);
  // The caption is attached only here, after the project read has made the children.
  AttachCaption();
}

TButtonProducer* TZelButton::Producer() const {
  TZelSlideHost* host = Host();
  return host ? host->ButtonProducer(fTheme) : nullptr;
}

void TZelButton::AttachCaption() {
  const auto children = Children();
  // Only a first child that is a text serves as caption; any other first child leaves the button
  // without one.
  fCaption = children.empty() ? nullptr : dynamic_cast<TZelText*>(children.front());
  if (!fCaption) return;
  const TButtonProducer* producer = Producer();
  // The producer's caption colour is passed without its top byte; with no theme producer the
  // caption gets no colour.
  fCaption->SetCaptionOf(this, producer ? std::optional<uint32_t>(producer->CaptionColor() & 0xFFFFFFu) : std::nullopt);
}

void TZelButton::UpdateFaces() {
  const TButtonProducer* producer = Producer();
  // A theme missing from the host, or one giving no positive face height, falls back to
  // kFacelessButtonHeight.
  const int32_t height = producer && producer->FaceHeight() > 0 ? producer->FaceHeight() : kFacelessButtonHeight;
  double aspect = 0, scaleX = 100;
  if (fCaption) {
    fCaption->BuildText();
    const TTextSize size = fCaption->TextSize();
    // A caption with no height leaves the aspect at 0, so only the offset adds to the width.
    if (size.height > 0) aspect = size.width / size.height;
    const TKeyPoints& points = fCaption->KeyPoints();
    // The caption's horizontal scale comes from its first key point when it has any, else from its
    // current values, so animation does not change the face width.
    scaleX = points.Count() > 0 ? points.KeyPoint(0).Values().ScaleX() : points.Current().ScaleX();
  }
  const double minWidth = fMinWidth >= 0 || !producer ? std::max(fMinWidth, 0.0) : producer->MinWidth();
  const int32_t width = ButtonFaceWidth(height, minWidth, fCaptionOffset, aspect, scaleX);
  SetSize({width, height});
  // Every update of the slide passes here: the faces are asked for again
  // only when the theme or the width changed, also after a request that
  // gave nothing.
  if (producer == fRequestedProducer && width == fRequestedWidth) return;
  fRequestedProducer = producer;
  fRequestedWidth = width;
  // With no producer every face name stays empty and every face becomes null.
  RequestFaces(producer != nullptr, width);
}

void TZelButton::RequestFaces(bool haveTheme, int32_t width) {
  TZelSlideHost* host = Host();
  for (const TClickLook look : kLooks) {
    const size_t i = static_cast<size_t>(look);
    TString name;
    if (haveTheme) {
      TButtonFaceRequest request;
      request.Theme = fTheme;
      request.State = static_cast<int32_t>(look);
      request.Width = width;
      request.Hue = fHue;
      request.Saturation = fSaturation;
      request.Lightness = fLightness;
      name = BuildButtonFaceName(request);
    }
    // An unchanged name keeps its face only when that face exists; a name that earlier gave no
    // picture is asked for again.
    if (name == fFaceNames[i] && fFaces[i]) continue;
    fFaceNames[i] = std::move(name);
    // Without a host, or with an empty name, the look has no face.
    fFaces[i] = host && !fFaceNames[i].empty() ? host->RequestPicture(fFaceNames[i]) : nullptr;
  }
}

void TZelButton::UpdateTransform(bool withChildren) {
  // The faces and size are updated before the image's own transform update runs.
  UpdateFaces();
  TZelImage::UpdateTransform(withChildren);
}

void TZelButton::SetClickLook(TClickLook look) {
  TZelImage::SetClickLook(look);
  // The caption takes the same look as the button, so both hover and press together.
  if (fCaption) fCaption->SetClickLook(look);
}

TImageDrawParams TZelButton::FaceDrawParams(const TImage& face) const {
  // Each face is drawn whole as a single cell from level 0, replacing the image's own source, grid
  // and level.
  TImageDrawParams params = DrawParams();
  params.source = {0, 0, static_cast<float>(face.Width()), static_cast<float>(face.Height())};
  params.level = 0;
  params.columns = params.rows = 1;
  // BtnOpacity is a percentage on top of the object's opacity: 0.8 with BtnOpacity 50 gives 0.4.
  params.opacity = EffectiveOpacity() * fButtonOpacity / 100.0f;
  const TButtonProducer* producer = Producer();
  // Nearest filtering turns smoothing off; without a producer the image's own setting stays.
  if (producer) params.smooth = producer->Filtering() == TButtonFiltering::Nearest ? 0 : 1;
  return params;
}

void TZelButton::DrawSelf(TDeviceDrawer& drawer) {
  TImage* face = Face(ClickLook());
  // The other looks are kept on the device, so that hovering and pressing
  // show their faces at once.
  for (const TClickLook look : kLooks)
    if (TImage* other = Face(look); other && other != face) drawer.PrepareImage(*other, FaceDrawParams(*other));
  // The other looks were prepared above, so they stay ready even when the current look has no
  // face.
  if (!face || Size().Width <= 0 || Size().Height <= 0) return;
  const TFloatPoint corner = CornerOffset();
  const TDrawPlane plane{Origin(), XAxis(), YAxis(), {-corner.x, -corner.y}};
  TShadowSource shadow;
  shadow.pictureName = FaceName(ClickLook());
  shadow.rect = {0, 0, static_cast<float>(face->Width()), static_cast<float>(face->Height())};
  shadow.plane = plane;
  // The shadow follows the button's height: height 40 gives sizeFactor 0.11 and basis 120.
  shadow.sizeFactor = Size().Height / 400.0 * 1.1;
  shadow.basis = 3.0 * Size().Height;
  DrawShadow(drawer, shadow);
  drawer.DrawImage(*face, plane.position, FaceDrawParams(*face), plane.axisX, plane.axisY, plane.anchor);
}

void TZelButton::PreparePictures(TDeviceDrawer& drawer) {
  // Faces are brought up to date first, so that what is prepared matches the current theme and
  // width.
  UpdateFaces();
  for (const TClickLook look : kLooks)
    if (TImage* face = Face(look)) drawer.PrepareImage(*face, FaceDrawParams(*face));
  TZelImage::PreparePictures(drawer);
}

void TZelButton::ReleaseResources(TDeviceDrawer& drawer) {
  // Every face still held is released before the image's own resources.
  for (const TClickLook look : kLooks)
    if (TImage* face = Face(look)) drawer.ReleaseImage(*face);
  TZelImage::ReleaseResources(drawer);
}

}  // namespace zel
