// The drawer's passes through render targets: whole-item blur at half
// resolution, sharpening, and masks.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "imaging/bitmap_store.h"
#include "render/drawer_3d.h"
#include "render/tiled_texture.h"

namespace zel {

namespace {

// Blur values whose magnitude is below this count as none: a positive blur at or above it blurs,
// and a negative one at or below its negative sharpens.
constexpr float kMinimalBlur = 0.00001f;

// The same rectangle as texture source coordinates in a full-size target, whose pixels match the
// screen's one for one.
TFloatRect WholeRect(const TRect& rect) {
  return {static_cast<float>(rect.Left), static_cast<float>(rect.Top), static_cast<float>(rect.Right),
          static_cast<float>(rect.Bottom)};
}

// The rectangle in a half-size target's pixels, e.g. {10, 20, 101, 51} becomes {5, 10, 50.5,
// 25.5}; fractions are kept for the linear filter.
TFloatRect Halved(const TRect& rect) {
  return {rect.Left / 2.0f, rect.Top / 2.0f, rect.Right / 2.0f, rect.Bottom / 2.0f};
}

// Pops the render target pushed last when it goes out of scope.
class TTargetScope {
 public:
  // Build it only after a push that succeeded: the destructor pops with no check, also when
  // drawing inside the scope throws.
  explicit TTargetScope(T3DScreen& screen) : fScreen(screen) {}
  ~TTargetScope() { fScreen.PopRenderTarget(); }
  TTargetScope(const TTargetScope&) = delete;
  TTargetScope& operator=(const TTargetScope&) = delete;

 private:
  T3DScreen& fScreen;
};

// Mask layers go into a premultiplied target, combined by the maximum:
// only premultiplied colours keep a transparent pixel from adding colour.
TImageDrawParams MaskLayerParams(const TMaskLayer& layer) {
  TImageDrawParams params = layer.imageParams;
  params.premultiplied = 1;
  return params;
}

}  // namespace

// The limit is the larger of the screen's bounds and the screen rectangle, divided by the scale,
// plus one pixel: 1920x1080 at half scale gives 961x541. On false nothing was pushed, so the
// caller must not pop.
bool T3DDrawer::PushCleared(TRenderTargetTexture& target, TTargetScale scale) {
  T3DTexture* device = target.GetTexture();
  // Pooled targets are powers of two, larger than what is read back from
  // them: drawing stops a pixel past the screen (or its half), the ring the
  // filters of the passes read, instead of filling the whole texture.
  const int width = std::max(fScreen->Bounds().Width(), ScreenRect().Width());
  const int height = std::max(fScreen->Bounds().Height(), ScreenRect().Height());
  const int divisor = scale == TTargetScale::Half ? 2 : 1;
  const T3DSize limit{width / divisor + 1, height / divisor + 1};
  if (!device || !fScreen->PushRenderTarget(*device, 0, 0, limit)) return false;
  fScreen->Clear(0x00000000, false);
  return true;
}

// The destination corners are turned from screen pixels into the screen's space, and each
// texture's source corners are paired with them in the same order (top-left, top-right,
// bottom-right, bottom-left). All vertices are white, so the textures and any shader alone give
// the colour. Sources must not outnumber the batcher's texture slots.
void T3DDrawer::DrawTargetQuad(std::span<TCustomTexture* const> textures, const TRect& dest,
                               std::span<const TFloatRect> sources) {
  const TFloatPoint a = fScreen->ScreenToSpace({static_cast<float>(dest.Left), static_cast<float>(dest.Top)});
  const TFloatPoint b = fScreen->ScreenToSpace({static_cast<float>(dest.Right), static_cast<float>(dest.Bottom)});
  const TScreenPoint corners[4] = {{a.x, a.y, 0}, {b.x, a.y, 0}, {b.x, b.y, 0}, {a.x, b.y, 0}};
  TVertexBuffer& batcher = fScreen->Batcher();
  batcher.Begin(textures);
  // The quad is split along its top-left to bottom-right diagonal.
  static constexpr int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
  const TColor white[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  for (const auto& triangle : kTriangles) {
    const TScreenPoint points[3] = {corners[triangle[0]], corners[triangle[1]], corners[triangle[2]]};
    TTriangleCoords sets[TVertexBuffer::kMaxTextures];
    for (size_t t = 0; t < sources.size(); ++t) {
      const TFloatRect& s = sources[t];
      const TFloatPoint texCorners[4] = {{s.left, s.top}, {s.right, s.top}, {s.right, s.bottom}, {s.left, s.bottom}};
      for (int k = 0; k < 3; ++k) sets[t].P[k] = texCorners[triangle[k]];
    }
    batcher.AddTriangle(points, white, std::span<const TTriangleCoords>(sets, sources.size()));
  }
  // Flushing here draws the quad while the caller's shader, constants and target are still set;
  // callers reset the shader or pop the target right after.
  batcher.Flush();
}

// A positive blur becomes a blur pass whose radius is blur per mille of the width: blur 10 on a
// 1920-wide canvas gives 19.2. A negative blur sharpens: blur -50 at width 1000 gives amount 500,
// which EndSharpen turns into the constant 5. Anything else, or a drawer that is not ready, draws
// the item as usual.
void T3DDrawer::DrawItemContent(TDrawItem& item) {
  const float blur = item.GetBlur();
  // A blurred object keeps its blur when the whole frame is sharpened: the
  // blur runs on targets of its own inside the sharpening pass.
  const bool blurInsideSharpening = blur >= kMinimalBlur && fSharpenTarget && !fBlurring;
  const bool pass =
      blurInsideSharpening || (!fBusy && (std::fabs(blur) >= kMinimalBlur || (blur < 0 && !fSharpenTarget)));
  if (!pass || !IsReady()) {
    TDeviceDrawer::DrawItemContent(item);
    return;
  }
  // The width is the canvas's when one is set, else the view's.
  const double width = CanvasSizeSet() ? CanvasSize().X : ViewRect().Width();
  if (blur > 0) {
    // The blur path draws through item.Draw, so it sends the item's before and after stages
    // itself.
    Notify(&item, TFrameStage::BeforeItem);
    BlurPass(item, blur / 1000.0 * width);
    Notify(&item, TFrameStage::AfterItem);
    return;
  }
  BeginSharpen();
  // When drawing throws, the target BeginSharpen pushed is popped and released, so later drawing
  // does not land in it; without a target there is nothing to undo.
  try {
    TDeviceDrawer::DrawItemContent(item);
  } catch (...) {
    if (fSharpenTarget) {
      fScreen->PopRenderTarget();
      fSharpenTarget.reset();
      fBusy = false;
    }
    throw;
  }
  EndSharpen(0, static_cast<float>(-(blur / 100.0) * width));
}

// The item is drawn into a full-size target while the drawn area is tracked, then shrunk into a
// half-size target, blurred there and drawn back over the grown drawn area. TIdle restores fBusy
// to its outer value (true inside sharpening) and clears fBlurring on every return.
void T3DDrawer::BlurPass(TDrawItem& item, double radius) {
  struct TIdle {
    bool& busy;
    bool& blurring;
    bool outerBusy;
    ~TIdle() {
      busy = outerBusy;
      blurring = false;
    }
  } idle{fBusy, fBlurring, fBusy};
  fBusy = true;
  fBlurring = true;
  ResetDrawnArea();
  TPooledRenderTarget full = fFullTargets.Acquire(fScreen.get(), true);
  // Without a full target the item is drawn directly, unblurred.
  if (!PushCleared(*full)) {
    item.Draw(*this);
    return;
  }
  {
    TTargetScope scope(*fScreen);
    item.Draw(*this);
  }
  if (fDrawnArea.IsEmpty()) return;
  // The blur spreads beyond what was drawn: three taps a pass at every
  // step, at half resolution, and a pixel for filtering. Cutting the result
  // at the drawn area would leave a hard edge around a blurred item.
  const TBlurPlan plan = PlanBlur(radius);
  // With n double passes the steps are 1, 2, ..., 2^n, which sum to (2 << n) - 1; three taps a
  // side at each step, doubled for half resolution, plus 2. For n = 2: 2 * 3 * 7 + 2 = 44 pixels.
  const int reach = plan.Method == TBlurMethod::Mix ? 2 : 2 * 3 * ((2 << plan.DoublePasses) - 1) + 2;
  fDrawnArea =
      TRect{fDrawnArea.Left - reach, fDrawnArea.Top - reach, fDrawnArea.Right + reach, fDrawnArea.Bottom + reach}
          .Intersect(ScreenRect());
  TPooledRenderTarget half = fHalfTargets.Acquire(fScreen.get(), true);
  if (!PushCleared(*half, TTargetScale::Half)) return;
  {
    TTargetScope scope(*fScreen);
    const TRect& screen = ScreenRect();
    TCustomTexture* textures[1] = {full.get()};
    const TFloatRect source = WholeRect(screen);
    // The whole screen is drawn into the top-left quarter of the half target; the linear filter
    // averages the pixels.
    DrawTargetQuad(textures, {0, 0, screen.Width() / 2, screen.Height() / 2}, std::span(&source, 1));
  }
  BlurHalfImage(plan, *full, *half);
}

// The Mix method blends the sharp full image with the plain shrunk half image through GaussMix,
// weighted by MixAlpha, over the drawn area. Otherwise separable passes go back and forth between
// half and another half target, so each horizontal and vertical pair leaves its result in half:
// with two double passes, steps 1 and 2 at weight 1, then step 4 at the final weight.
void T3DDrawer::BlurHalfImage(const TBlurPlan& plan, TRenderTargetTexture& full, TRenderTargetTexture& half) {
  if (plan.Method == TBlurMethod::Mix) {
    TShader* mix = Shader(TDrawerShader::GaussMix);
    if (!mix) return;
    UseShader(mix);
    const float constants[4] = {static_cast<float>(plan.MixAlpha), 0, 0, 0};
    SetShaderConstants(constants);
    TCustomTexture* textures[2] = {&full, &half};
    // Both textures read the same area, one in full-size and one in half-size pixels.
    const TFloatRect sources[2] = {WholeRect(fDrawnArea), Halved(fDrawnArea)};
    DrawTargetQuad(textures, fDrawnArea, sources);
    UseShader(nullptr);
    return;
  }
  TPooledRenderTarget other = fHalfTargets.Acquire(fScreen.get(), true);
  for (int i = 0; i < plan.DoublePasses; ++i) {
    SeparablePass(TDrawerShader::GaussBlurH7, half, *other, 1.0, 1 << i);
    SeparablePass(TDrawerShader::GaussBlurV7, *other, half, 1.0, 1 << i);
  }
  const int step = 1 << plan.DoublePasses;
  SeparablePass(TDrawerShader::GaussBlurH7, half, *other, plan.FinalWeight, step);
  // The final vertical pass stays at half size and the result is then
  // stretched over the drawn area: linear filtering and the blur are both
  // weighted sums, so the order gives the same picture, and the seven reads
  // a pixel are made on a quarter of the pixels.
  SeparablePass(TDrawerShader::GaussBlurV7, *other, half, plan.FinalWeight, step);
  TCustomTexture* textures[1] = {&half};
  const TFloatRect source = Halved(fDrawnArea);
  DrawTargetQuad(textures, fDrawnArea, std::span(&source, 1));
}

// Constants: four weights from BlurWeights; the distance between taps in texture coordinates,
// along the pass's axis; and the texture coordinates of the centres of the half image's first and
// last texels. For a 1024-wide texture, halfWidth 960 and step 2: the distance is 2/1024 and the x
// range is 0.5/1024 to 959.5/1024.
void T3DDrawer::SeparablePass(TDrawerShader shader, TRenderTargetTexture& from, TRenderTargetTexture& to, double weight,
                              int step) {
  TShader* program = Shader(shader);
  if (!program || !PushCleared(to, TTargetScale::Half)) return;
  const int halfWidth = ScreenRect().Width() / 2, halfHeight = ScreenRect().Height() / 2;
  const T3DSize device = from.DeviceSize();
  // Texel sizes come from the texture's device size, not the half-screen size, since pooled
  // textures are larger.
  const float texelX = 1.0f / static_cast<float>(device.Width), texelY = 1.0f / static_cast<float>(device.Height);
  const bool horizontal = shader == TDrawerShader::GaussBlurH7;
  const auto weights = BlurWeights(weight);
  // clang-format off
  const float constants[12] = {weights[0], weights[1], weights[2], weights[3],
                               static_cast<float>(step) * (horizontal ? texelX : texelY), 0, 0, 0,
                               0.5f * texelX, 0.5f * texelY, (static_cast<float>(halfWidth) - 0.5f) * texelX,
                               (static_cast<float>(halfHeight) - 0.5f) * texelY};
  // clang-format on
  UseShader(program);
  SetShaderConstants(constants);
  TCustomTexture* textures[1] = {&from};
  const TFloatRect source{0, 0, static_cast<float>(halfWidth), static_cast<float>(halfHeight)};
  DrawTargetQuad(textures, {0, 0, halfWidth, halfHeight}, std::span(&source, 1));
  UseShader(nullptr);
  fScreen->PopRenderTarget();
}

// The one-read variant is used only when it is switched on and its device shader exists; otherwise
// the plain one, which may be null.
TShader* T3DDrawer::UnsharpShader() const {
  TShader* quad = fQuadUnsharp ? Shader(TDrawerShader::UnsharpQuad) : nullptr;
  if (quad && quad->DeviceShader()) return quad;
  return Shader(TDrawerShader::Unsharp);
}

// When any condition fails, no target is pushed and EndSharpen later does nothing, so the content
// goes straight to the screen unsharpened.
void T3DDrawer::BeginSharpen() {
  if (fShaderLevel < 2 || fSharpenTarget || !IsReady() || !UnsharpShader()) return;
  fSharpenTarget = fFullTargets.Acquire(fScreen.get(), true);
  if (!PushCleared(*fSharpenTarget)) {
    fSharpenTarget.reset();
    return;
  }
  fBusy = true;
}

// Moving the target out marks sharpening as over while keeping the texture alive until the quad is
// drawn and flushed. Constants: texel size, threshold / 256, and amount / 100.
void T3DDrawer::EndSharpen(float threshold, float amount) {
  if (!fSharpenTarget) return;
  Log().WriteFloat("apply unsharp, amount= ", amount);
  fScreen->PopRenderTarget();
  fBusy = false;
  TPooledRenderTarget target = std::move(fSharpenTarget);
  const T3DSize device = target->DeviceSize();
  // clang-format off
  const float constants[12] = {1.0f / static_cast<float>(device.Width), 1.0f / static_cast<float>(device.Height), 0, 0,
                               threshold / 256.0f, 0, 0, 0, amount / 100.0f, 0, 0, 0};
  // clang-format on
  UseShader(UnsharpShader());
  SetShaderConstants(constants);
  TCustomTexture* textures[1] = {target.get()};
  const TFloatRect source = WholeRect(ScreenRect());
  DrawTargetQuad(textures, ScreenRect(), std::span(&source, 1));
  UseShader(nullptr);
}

// Layers with neither a picture nor a video draw nothing.
void T3DDrawer::DrawMaskLayers(std::span<const TMaskLayer> layers) {
  for (const TMaskLayer& layer : layers) {
    const TDrawPlane& p = layer.plane;
    if (layer.picture) {
      DrawImage(*layer.picture, p.position, MaskLayerParams(layer), p.axisX, p.axisY, p.anchor);
    } else if (layer.video) {
      DrawVideo(*layer.video, p.position, layer.videoParams, p.axisX, p.axisY, p.anchor);
    }
  }
}

// True means the mask is done: also when the picture's state cannot be applied. Example: an empty
// source on a 1920x1080 picture, a 1920x1080 screen, anchor (0, 0) and position minus the offset
// is covers.
bool T3DDrawer::DrawSingleLayerMask(const TMaskLayer& layer, TRenderTargetTexture& content) {
  // The picture alone can mask the item when it lies flat and covers the
  // canvas at screen size pixel for pixel: the item's target is then its
  // partner texture.
  const TDrawPlane& p = layer.plane;
  if (!layer.picture || fScreen->HasCanvas()) return false;
  if (p.position.z != 0 || !(p.axisX == T3DVector{1, 0, 0}) || !(p.axisY == T3DVector{0, 1, 0})) return false;
  const TImageDrawParams params = MaskLayerParams(layer);
  TMultiTexture6* texture = TextureFor(*layer.picture, params);
  if (!texture || texture->Level() != 0) return false;
  const TFloatRect& s = layer.imageParams.source;
  // An empty source means the picture's whole source view.
  const TFloatRect source = s.IsEmpty() ? TFloatRect{0, 0, static_cast<float>(texture->SourceView()->Width()),
                                                     static_cast<float>(texture->SourceView()->Height())}
                                        : s;
  const TRect& screen = ScreenRect();
  const bool covers = source.right - source.left == static_cast<float>(screen.Width()) &&
                      source.bottom - source.top == static_cast<float>(screen.Height()) &&
                      p.position.x + Offset().x + (source.left - p.anchor.x) == 0 &&
                      p.position.y + Offset().y + (source.top - p.anchor.y) == 0;
  if (!covers) return false;
  if (!ApplyImageState(*texture, params)) return true;
  // The batch is flushed before the partner is cleared, since its triangles read the content
  // target; clearing it keeps later draws of the picture from reading that target.
  texture->SetPartner(&content, {0, 0}, screen);
  const T3DVector at = p.position + T3DVector{Offset().x, Offset().y, 0};
  texture->Draw(at, p.anchor, source, p.axisX, p.axisY);
  fScreen->Batcher().Flush();
  texture->SetPartner(nullptr, {0, 0}, {});
  return true;
}

// The grid tiles and the item are drawn into a content target, the mask layers into a mask target
// under maximum blending, and both are then drawn over the screen rectangle together in one quad.
// A single layer may skip the mask target.
void T3DDrawer::DrawMask(std::span<const TMaskLayer> layers, TDrawItem& item, const TMaskGrid* grid) {
  if (!IsReady()) return;
  TPooledRenderTarget content = fFullTargets.Acquire(fScreen.get(), true);
  if (!PushCleared(*content)) return;
  {
    TTargetScope scope(*fScreen);
    if (grid && grid->picture && grid->cellWidth > 0 && grid->cellHeight > 0) {
      const T3DSize space = fScreen->PixelSpaceSize();
      TImageDrawParams cell;
      // Each tile is scaled to its cell: a 32-wide picture in 64-wide cells gets axis x of 2. The
      // max with 1 keeps a zero-sized picture from dividing by zero.
      const T3DVector axisX{grid->cellWidth / std::max(1, grid->picture->Width()), 0, 0};
      const T3DVector axisY{0, grid->cellHeight / std::max(1, grid->picture->Height()), 0};
      for (float y = 0; y < static_cast<float>(space.Height); y += grid->cellHeight) {
        for (float x = 0; x < static_cast<float>(space.Width); x += grid->cellWidth) {
          DrawImage(*grid->picture, {x - Offset().x, y - Offset().y, 0}, cell, axisX, axisY, {0, 0});
        }
      }
    }
    Draw(item);
  }
  if (layers.size() == 1 && DrawSingleLayerMask(layers[0], *content)) return;
  TPooledRenderTarget mask = fFullTargets.Acquire(fScreen.get(), true);
  if (!PushCleared(*mask)) return;
  {
    TTargetScope scope(*fScreen);
    // Flushing before each change of blend mode keeps geometry batched earlier in the blending it
    // was queued under; the catch puts normal blending back before rethrowing.
    fScreen->Batcher().Flush();
    fScreen->Renderer()->SetBlendMode(kBlendMaximum);
    try {
      DrawMaskLayers(layers);
    } catch (...) {
      fScreen->Batcher().Flush();
      fScreen->Renderer()->SetBlendMode(kBlendNormal);
      throw;
    }
    fScreen->Batcher().Flush();
    fScreen->Renderer()->SetBlendMode(kBlendNormal);
  }
  TCustomTexture* textures[2] = {mask.get(), content.get()};
  const TFloatRect sources[2] = {WholeRect(ScreenRect()), WholeRect(ScreenRect())};
  DrawTargetQuad(textures, ScreenRect(), sources);
}

}  // namespace zel
