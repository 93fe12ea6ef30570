/*
 * Draws the layer that lies over the slides: custom dialogs that fade in and out, the project's
 * logo, the background outside the slide area, and a navigation panel. Dialogs come from a
 * TSlideProducer of its own over the same source, set up for the frame at fit and 100 percent.
 * SetTime advances the running dialog fade and ticks the panel. Draw paints dialogs, logo, the
 * bands outside fRect and the panel, in that order. Each state change sets fChanged so the caller
 * knows a new frame is due, and Draw clears it. Only one fade is tracked at a time, in fFade;
 * while a dialog fades out, opening and closing are ignored.
 */
#include "player/third_slide.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/tick_count.h"
#include "imaging/bitmap.h"
#include "imaging/bitmap_store.h"
#include "imaging/pixel_format.h"
#include "ini/ini_document.h"
#include "player/engine_data.h"
#include "show/zel_dialog.h"
#include "show/zel_source.h"

namespace zel {

namespace {

// An opacity must move by more than this to count as a change.
constexpr double kOpacityStep = 0.001;

int32_t Round(double value) { return static_cast<int32_t>(std::lround(value)); }

}  // namespace

// Gives position and alignment in percent for eight codes running clockwise round the rect from
// the top-left (0). The offset o pulls the item in from the edge. For code 0 and o = 10 the result
// is -90, -90 with alignment -100, -100, so the item's top-left corner sits 5 percent of the rect
// in from the rect's top-left. Any other code, 8 included, centres the item.
TItemPlacement PlacementFor(int32_t code, float o) {
  switch (code) {
    case 0: return {o - 100, o - 100, -100, -100};
    case 1: return {0, o - 100, 0, -100};
    case 2: return {100 - o, o - 100, 100, -100};
    case 3: return {100 - o, 0, 100, 0};
    case 4: return {100 - o, 100 - o, 100, 100};
    case 5: return {0, 100 - o, 0, 100};
    case 6: return {o - 100, 100 - o, -100, 100};
    case 7: return {o - 100, 0, -100, 0};
    default: return {0, 0, 0, 0};
  }
}

int32_t LogoPlacementCode(int32_t logoPosition) {
  // Left, Top, Right, Bottom, (centre), Left-Top, Right-Top, Right-Bottom,
  // Left-Bottom.
  static constexpr int32_t kCodes[9] = {7, 1, 3, 5, 8, 0, 2, 4, 6};
  // A position outside 0..8 centres the logo, just as position 4 does.
  return logoPosition >= 0 && logoPosition < 9 ? kCodes[logoPosition] : 8;
}

// A position of -100..100 runs from one edge of the rect to the other. An alignment of -100, 0 or
// 100 puts the item's left edge, centre or right edge there. For example, with a rect 800 wide at
// Left 0, positionX 0, alignX 0 and width 100: left = 400 - 50 = 350.
TPoint PlaceItem(const TItemPlacement& p, const TRect& rect, int32_t width, int32_t height) {
  const int32_t left =
      Round((p.positionX / 100.0 + 1) * rect.Width() / 2) + rect.Left - Round(width * (p.alignX + 100) / 200.0);
  const int32_t top =
      Round((p.positionY / 100.0 + 1) * rect.Height() / 2) + rect.Top - Round(height * (p.alignY + 100) / 200.0);
  return {left, top};
}

// Frame sides are raised to at least 1, so the horizontal scale and the producer never divide by
// zero.
TThirdSlide::TThirdSlide(TZelSource& source, const TRect& drawingRect, int32_t frameWidth, int32_t frameHeight,
                         TColor background)
    : fSource(source), fDialogMaker(&source, false), fRect(drawingRect), fFrameWidth(std::max(1, frameWidth)),
      fFrameHeight(std::max(1, frameHeight)),
      fHorizontalScale(static_cast<double>(drawingRect.Width()) / std::max(1, frameWidth)), fBackground(background) {
  // The dialog producer works out its own slide area from the frame size. SetFrame can throw for a
  // project whose design height is 0, and the exception then leaves this constructor.
  fDialogMaker.SetFrame(fFrameWidth, fFrameHeight, TFillMode::Fit, 100, 100);
  LoadLogo();
}

TThirdSlide::~TThirdSlide() = default;

// --- Logo ------------------------------------------------------------------------

void TThirdSlide::LoadLogo() {
  const TIniSection& main = fSource.MainSection();
  const TString name = main.ReadString(u"opt_logo_fn", u"");
  // Unless a file name is given and the logo is switched on, fLogo stays empty, and LogoRect and
  // DrawLogo then do nothing.
  if (name.empty() || !main.ReadBool(u"opt_logo", false)) return;
  const int32_t position = main.ReadInteger(u"opt_logo_pos", 0);
  // Opacity and size are percentages clamped to 0..100; the offset may pull either way, from -100
  // to 100.
  fLogoOpacity = static_cast<float>(std::clamp(main.ReadFloat(u"opt_logo_opacity", 100), 0.0, 100.0));
  const float offset = static_cast<float>(std::clamp(main.ReadFloat(u"opt_logo_offset", 0), -100.0, 100.0));
  fLogoSize = static_cast<float>(std::clamp(main.ReadFloat(u"opt_logo_size", 10), 0.0, 100.0));
  fLogoPlacement = PlacementFor(LogoPlacementCode(position), offset);
  // A missing or damaged file gives the accessor's stand-in picture.
  fLogo = fDialogMaker.Host().RequestPicture(name);
  if (!fLogo || fLogo->Width() <= 0 || fLogo->Height() <= 0) {
    fLogo.reset();
    return;
  }
  // Drawn from a copy halved while both sides stay at least twice the size
  // it is shown at.
  const double targetHeight = fRect.Height() * fLogoSize / 100.0;
  const double targetWidth = targetHeight * fLogo->Width() / fLogo->Height();
  int32_t w = fLogo->Width(), h = fLogo->Height();
  // Example: a 1000x500 logo shown 100 high and 200 wide halves to 500x250 (level 1), then to
  // 250x125 (level 2), and stops because 250 is less than 400. The level is passed to DrawImage.
  while (w > 1 && h > 1 && w >= 2 * targetWidth && h >= 2 * targetHeight) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    ++fLogoLevel;
  }
}

TRect TThirdSlide::LogoRect() const {
  if (!fLogo) return {};
  const int32_t height = Round(fRect.Height() * fLogoSize / 100.0);
  // The width follows the logo's aspect at that height and is then multiplied by fHorizontalScale,
  // the drawing rect's width over the frame's.
  const int32_t width = Round(fLogo->Width() * static_cast<double>(height) / fLogo->Height() * fHorizontalScale);
  const TPoint at = PlaceItem(fLogoPlacement, fRect, width, height);
  return TRect::FromSize(at.X, at.Y, width, height);
}

// --- Dialogs -----------------------------------------------------------------------

void TThirdSlide::OpenDialog(const TString& name) {
  std::unique_ptr<TZelDialog> dialog;
  // A build that throws is logged and adds nothing; a project without the dialog's section gives
  // null with no log line.
  try {
    dialog = fDialogMaker.BuildDialog(name);
  } catch (const std::exception& e) {
    Log().Write("dialog " + QuoteShowText(TStringView(name)) + " not built: " + e.what());
  }
  if (dialog) AddDialog(std::move(dialog));
}

void TThirdSlide::AddDialog(std::unique_ptr<TZelDialog> dialog) {
  // fFade can follow only one dialog, so an open request that arrives while a dialog fades out is
  // dropped.
  if (fFade.dialog && !fFade.opening) return;  // a dialog is fading out
  for (const auto& open : fDialogs) {
    if (open->DialogName() == dialog->DialogName()) {
      // Opening an open dialog closes it.
      StartFade(open.get(), false);
      return;
    }
  }
  // The dialog starts invisible, and AdvanceFade raises it only after it has been drawn once.
  dialog->SetDialogOpacity(0);
  fDialogs.push_back(std::move(dialog));
  StartFade(fDialogs.back().get(), true);
}

void TThirdSlide::CloseDialogAt(int index) {
  if (fDialogs.empty() || (fFade.dialog && !fFade.opening)) return;
  // An index out of range, -1 included, closes the last dialog added, which is the one drawn on
  // top.
  const size_t at =
      index >= 0 && static_cast<size_t>(index) < fDialogs.size() ? static_cast<size_t>(index) : fDialogs.size() - 1;
  StartFade(fDialogs[at].get(), false);
}

void TThirdSlide::CloseDialogsForNavigation() {
  std::vector<TZelDialog*> pausing;
  for (const auto& dialog : fDialogs)
    if (dialog->PausesShow()) pausing.push_back(dialog.get());
  if (pausing.empty()) return;
  // All but the topmost go at once; the first one left fades out.
  const TZelDialog* topmost = pausing.back();
  for (TZelDialog* dialog : pausing)
    if (dialog != topmost) RemoveDialog(dialog);
  // After the removals only the topmost pausing dialog is left. It does not fade if another dialog
  // is already fading out.
  for (const auto& dialog : fDialogs) {
    if (dialog->PausesShow()) {
      if (fFade.dialog && !fFade.opening) return;
      StartFade(dialog.get(), false);
      return;
    }
  }
}

bool TThirdSlide::HoldsShow() const {
  return std::any_of(fDialogs.begin(), fDialogs.end(), [](const auto& d) { return d->PausesShow(); });
}

void TThirdSlide::StartFade(TZelDialog* dialog, bool opening) {
  // The fade replaces any fade already running and starts from the dialog's current opacity. A
  // start of 0 leaves the clock unstarted until AdvanceFade sees the first drawing.
  fFade = {dialog, opening, 0, dialog->DialogOpacity()};
  fChanged = true;
}

void TThirdSlide::RemoveDialog(TZelDialog* dialog) {
  // The fade is cleared before erase frees the dialog, so fFade never points at a freed dialog.
  if (fFade.dialog == dialog) fFade = {};
  fDialogs.erase(
      std::remove_if(fDialogs.begin(), fDialogs.end(), [dialog](const auto& d) { return d.get() == dialog; }),
      fDialogs.end());
  fChanged = true;
}

uint64_t TThirdSlide::ChangingUntil() const {
  // Until it has ended: a fade waits for its dialog's first drawing.
  const uint64_t dialog = fFade.dialog ? TickCount() + kFadeMs : 0;
  return std::max(dialog, fPanel ? fPanel->Fader().ChangingUntil() : 0);
}

uint64_t TThirdSlide::NextChangeAt() const { return fPanel ? fPanel->Fader().NextChangeAt() : kNoChangeDue; }

void TThirdSlide::SetTime(double time) {
  AdvanceFade();
  // Negative show times are ticked as 0.
  if (fPanel && fPanel->Tick(static_cast<int64_t>(std::max(0.0, time)), fPlaying)) fChanged = true;
}

void TThirdSlide::AdvanceFade() {
  TZelDialog* dialog = fFade.dialog;
  if (!dialog || !dialog->DrawnOnce()) return;
  const uint64_t now = TickCount();
  // A start of 0 marks an unstarted fade, so a tick count of 0 is stored as 1.
  if (fFade.start == 0) fFade.start = now == 0 ? 1 : now;
  const double elapsed = static_cast<double>(now - std::min(now, fFade.start));
  // c runs from 0 to 100 over kFadeMs; halfway through the fade it is 50.
  const double c = std::min(100.0, elapsed * 100.0 / kFadeMs);
  // A dialog closed while it was still fading in goes out from the
  // opacity it had reached.
  const double opacity = fFade.opening ? c : std::min<double>(100 - c, fFade.from);
  if (std::fabs(opacity - dialog->DialogOpacity()) > kOpacityStep) {
    dialog->SetDialogOpacity(static_cast<float>(opacity));
    fChanged = true;
  }
  // A closing dialog is removed once it drops below 1 percent, without waiting for c to reach 100.
  if (!fFade.opening && dialog->DialogOpacity() < 1) {
    RemoveDialog(dialog);
    return;
  }
  // An opening fade stops here at full opacity.
  if (c >= 100) fFade = {};
}

// --- Hit testing and drawing ------------------------------------------------------

std::optional<TString> TThirdSlide::HitTest(const TMouseData& mouse, bool& took) {
  took = false;
  // Dialogs are searched from the topmost down. The first dialog hit takes the pointer even when
  // its object has no action, and took tells the caller so.
  for (auto it = fDialogs.rbegin(); it != fDialogs.rend(); ++it) {
    TZelObject* hit = (*it)->HitTest(static_cast<float>(mouse.X), static_cast<float>(mouse.Y));
    if (!hit) continue;
    took = true;
    if (!hit->Action().empty()) return hit->Action();
    return std::nullopt;
  }
  return std::nullopt;
}

void TThirdSlide::FillOutsideSlides(TDeviceDrawer& drawer) const {
  const float w = static_cast<float>(fFrameWidth), h = static_cast<float>(fFrameHeight);
  const float l = static_cast<float>(fRect.Left), t = static_cast<float>(fRect.Top);
  const float r = static_cast<float>(fRect.Right), b = static_cast<float>(fRect.Bottom);
  // The bands are full-width strips above and below the rect, plus side strips between them, so no
  // corner is filled twice.
  if (t > 0) drawer.FillRect({0, 0}, {w, t}, fBackground);
  if (b < h) drawer.FillRect({0, b}, {w, h}, fBackground);
  if (l > 0) drawer.FillRect({0, t}, {l, b}, fBackground);
  if (r < w) drawer.FillRect({r, t}, {w, b}, fBackground);
}

// The drawing order decides the stacking. The background bands cover any part of a dialog that
// lies outside fRect, and the panel lies on top of everything.
void TThirdSlide::Draw(TDeviceDrawer& drawer) {
  for (const auto& dialog : fDialogs) {
    drawer.Draw(*dialog);
    // Marking the dialog as drawn lets AdvanceFade start its fade clock.
    dialog->SetDrawnOnce();
  }
  DrawLogo(drawer);
  FillOutsideSlides(drawer);
  DrawPanel(drawer);
  fChanged = false;
}

void TThirdSlide::DrawLogo(TDeviceDrawer& drawer) {
  if (!fLogo || fLogoHidden) return;
  const TRect at = LogoRect();
  TImageDrawParams params;
  params.opacity = fLogoOpacity;
  params.level = fLogoLevel;
  params.antialiased = 1;
  // The axes scale the logo's pixels to the rect's size.
  const T3DVector axisX{static_cast<double>(at.Width()) / fLogo->Width(), 0, 0};
  const T3DVector axisY{0, static_cast<double>(at.Height()) / fLogo->Height(), 0};
  drawer.DrawImage(*fLogo, {static_cast<double>(at.Left), static_cast<double>(at.Top), 0}, params, axisX, axisY,
                   {0, 0});
}

// --- Navigation panel ----------------------------------------------------------------

namespace {

std::unique_ptr<TImage> ImageOf(const TNavPicture& picture) {
  auto bitmap = std::make_unique<TDirectBitmap>(picture.width, picture.height, FormatA8R8G8B8());
  // "A8R8G8B8" lies in memory as the little-endian 0xAARRGGBB.
  for (int32_t y = 0; y < picture.height; ++y)
    std::memcpy(bitmap->ScanLine(y), &picture.pixels[static_cast<size_t>(y) * picture.width],
                static_cast<size_t>(picture.width) * 4);
  return std::make_unique<TImage>(MakeRef<TWrapperBitmapStore>(u"NavPanel", std::move(bitmap)));
}

TNavPointerEvent NavEventOf(TMouseData::TKind kind) {
  switch (kind) {
    case TMouseData::TKind::Press: return TNavPointerEvent::Press;
    case TMouseData::TKind::Release: return TNavPointerEvent::Release;
    case TMouseData::TKind::Move: break;
  }
  return TNavPointerEvent::Move;
}

}  // namespace

void TThirdSlide::SetNavPanel(std::unique_ptr<TShowNavPanel> panel) {
  fPanel = std::move(panel);
  // The cached images belong to the old panel's pictures, so they are dropped.
  fPanelImages.clear();
  fChanged = true;
}

void TThirdSlide::SetPanelHidden(bool hidden) {
  if (fPanelHidden == hidden) return;
  fPanelHidden = hidden;
  fChanged = true;
}

std::vector<TZelActionInfo> TThirdSlide::PanelPointer(const TMouseData& mouse) {
  if (!fPanel) return {};
  // The left button is the one that went down or up, or, on a move, the
  // one held.
  const bool left = mouse.Kind == TMouseData::TKind::Move ? (mouse.Buttons & 16) != 0 : mouse.Button == 1;
  const auto versions = [this] {
    std::vector<uint32_t> all;
    for (const TNavPanelPicture& picture : fPanel->Pictures()) all.push_back(picture.version);
    return all;
  };
  const std::vector<uint32_t> before = versions();
  std::vector<TZelActionInfo> actions = fPanel->Pointer(NavEventOf(mouse.Kind), mouse.X, mouse.Y, left);
  // A button's look that followed the pointer is drawn with the next
  // frame; a pointer that changed nothing costs no frame.
  if (versions() != before) fChanged = true;
  return actions;
}

void TThirdSlide::DrawPanel(TDeviceDrawer& drawer) {
  if (!fPanel || fPanelHidden || fPanel->Opacity() <= 0) return;
  const std::vector<TNavPanelPicture> pictures = fPanel->Pictures();
  // Each picture slot keeps one cached image across frames, and it is rebuilt only when that
  // picture's version changes.
  fPanelImages.resize(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    const TNavPanelPicture& picture = pictures[i];
    // A picture or rect that is empty keeps its slot in the cache but is not drawn.
    if (picture.picture->Empty() || picture.rect.IsEmpty()) continue;
    TPanelImage& image = fPanelImages[i];
    if (!image.image || image.version != picture.version) image = {picture.version, ImageOf(*picture.picture)};
    TImageDrawParams params;
    // Every panel picture is drawn at the panel's single opacity.
    params.opacity = static_cast<float>(fPanel->Opacity());
    const T3DVector axisX{static_cast<double>(picture.rect.Width()) / picture.picture->width, 0, 0};
    const T3DVector axisY{0, static_cast<double>(picture.rect.Height()) / picture.picture->height, 0};
    drawer.DrawImage(*image.image, {static_cast<double>(picture.rect.Left), static_cast<double>(picture.rect.Top), 0},
                     params, axisX, axisY, {0, 0});
  }
}

}  // namespace zel
