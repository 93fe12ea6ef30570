/*
 * Draws pictures, boxes and filled rectangles as quads through the screen's batcher, and brackets
 * each frame. BeginFrame sizes the screen and both render-target pools to the screen bounds, gives
 * the effecter its area, bounds and slide-change state, and sets the canvas. EndFrame flushes the
 * batcher before the effecter ends its frame. Picture textures are built per mip level, frame grid
 * and premultiplication, and kept in a store attached to the picture so later draws find them by
 * key. While the drawer is busy, every drawn quad's projected corners widen the drawn area.
 */
#include "render/drawer_3d.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "imaging/bitmap_store.h"
#include "imaging/pixel_format.h"
#include "render/box_antialiaser.h"
#include "render/draw_device.h"
#include "render/shader_sources.h"
#include "render/soft_edges.h"
#include "render/tiled_texture.h"

namespace zel {

namespace {

// Indexed by TDrawerShader: CreateShaders loads "<name>.frag" for each entry, so this order has to
// follow the enum's.
constexpr const char* kShaderNames[kDrawerShaderCount] = {
    "unsharp",          "yuv_lum",       "yuv_deinterlace_lum", "chromakey", "chroma_deinter", "videomask",
    "color_correction", "gauss_blur_h7", "gauss_blur_v7",       "gauss_mix", "unsharp_quad"};

// A picture that needs more tiles than this (a gigabyte of textures) is
// refused instead of exhausting the device.
constexpr int64_t kMaxTilesPerPicture = 4096;
constexpr int kTileInterior = 254;
bool Finite(const T3DVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const TFloatPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Keeps the colour's RGB and puts alpha in the top byte: WithAlpha(0x80FF0000, 0x40) gives
// 0x40FF0000.
TColor WithAlpha(TColor color, uint32_t alpha) { return (color & 0x00FFFFFFu) | (alpha << 24); }

// The corners of a plane's rectangle (u0, v0) - (u1, v1): top-left,
// top-right, bottom-right, bottom-left.
void PlaneCorners(const T3DVector& position, const T3DVector& axisX, const T3DVector& axisY, const TFloatPoint& anchor,
                  float u0, float v0, float u1, float v1, T3DVector corners[4]) {
  // Each corner is the position plus both axes scaled by the plane coordinate's offset from the
  // anchor, so the anchor itself lands on the position.
  auto at = [&](float u, float v) { return position + axisX * (u - anchor.x) + axisY * (v - anchor.y); };
  corners[0] = at(u0, v0);
  corners[1] = at(u1, v0);
  corners[2] = at(u1, v1);
  corners[3] = at(u0, v1);
}

TScreenPoint ToScreenPoint(const T3DVector& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// Two triangles of a quad through the batcher, on which Begin was called.
void AddQuad(TVertexBuffer& batcher, const T3DVector corners[4], const TColor colors[4],
             std::span<const std::array<TFloatPoint, 4>> coords) {
  // Both triangles share the diagonal from the top-left corner (0) to the bottom-right corner (2).
  static constexpr int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& triangle : kTriangles) {
    const TScreenPoint points[3] = {ToScreenPoint(corners[triangle[0]]), ToScreenPoint(corners[triangle[1]]),
                                    ToScreenPoint(corners[triangle[2]])};
    const TColor vertexColors[3] = {colors[triangle[0]], colors[triangle[1]], colors[triangle[2]]};
    // Sized for the batcher's maximum texture count; coords may hold no more sets than that.
    TTriangleCoords sets[TVertexBuffer::kMaxTextures];
    for (size_t t = 0; t < coords.size(); ++t) {
      // Each texture set contributes its coordinates at the triangle's three corner indices.
      for (int k = 0; k < 3; ++k) sets[t].P[k] = coords[t][static_cast<size_t>(triangle[k])];
    }
    batcher.AddTriangle(points, vertexColors, std::span<const TTriangleCoords>(sets, coords.size()));
  }
}

}  // namespace

bool FinitePlane(const T3DVector& position, const T3DVector& axisX, const T3DVector& axisY, const TFloatPoint& anchor) {
  return Finite(position) && Finite(axisX) && Finite(axisY) && Finite(anchor);
}

const char* DrawerShaderName(TDrawerShader shader) { return kShaderNames[static_cast<int>(shader)]; }

uint8_t OpacityToAlpha(double opacity) {
  // One test covers zero, negative values and NaN.
  if (!(opacity > 0)) return 0;  // also NaN
  // Opacity is a percentage: 100 gives lround(255.0) = 255, 50 gives lround(127.5) = 128, and
  // anything above 100 is clamped to 255.
  return static_cast<uint8_t>(std::clamp<long>(std::lround(opacity * 2.55), 0, 255));
}

bool GradientCorners(int gradientType, TColor first, TColor second, TColor corners[4]) {
  // Types outside 0 to 8 return false and leave the corners untouched.
  if (gradientType < 0 || gradientType > 8) return false;
  if (gradientType == 8) {
    // Type 8 is flat: all four corners take the first colour and the second is not used.
    std::fill(corners, corners + 4, first);
  } else if (gradientType < 4) {
    // Diagonal: the first colour at corner `type` (clockwise from the top
    // left), the second at the opposite corner, their mean at the others.
    const int start = gradientType;
    corners[start] = first;
    corners[(start + 2) % 4] = second;
    // Type 1, for example: the top right (1) gets the first colour, the bottom left (3) the
    // second, and the bottom right (2) and top left (0) their mean.
    corners[(start + 1) % 4] = corners[(start + 3) % 4] = AverageColor(first, second);
  } else {
    // Linear, from the first colour to the second: 4 bottom to top, 5 top
    // to bottom, 6 left to right, 7 right to left (the same directions as
    // the shadow generator's gradients). Corners run clockwise from the
    // top left; each entry is the corner where the first colour's edge
    // begins.
    constexpr int kFirstEdgeStart[4] = {2, 0, 3, 1};
    // Type 4 (bottom to top) starts at 2, so the bottom corners 2 and 3 get the first colour and
    // the top corners 0 and 1 the second; type 6 starts at 3, giving the left corners 3 and 0 the
    // first colour.
    const int start = kFirstEdgeStart[gradientType - 4];
    corners[start] = corners[(start + 1) % 4] = first;
    corners[(start + 2) % 4] = corners[(start + 3) % 4] = second;
  }
  return true;
}

T3DDrawer::T3DDrawer()
    : fScreen(std::make_unique<T3DScreen>()),
      fEffecter(std::make_unique<TCustomD3DEffecter>(fScreen.get(), &fFullTargets)) {}

// The video textures, the sharpen target and the effecter are freed in this order before the
// remaining members go.
T3DDrawer::~T3DDrawer() {
  fVideoTextures.clear();
  fSharpenTarget.reset();
  fEffecter.reset();
}

void T3DDrawer::CreateShaders() {
  for (int i = 0; i < kDrawerShaderCount; ++i) {
    auto& shader = fShaders[static_cast<size_t>(i)];
    // Shaders already made are kept, so a second call only fills in the missing ones.
    if (shader) continue;
    // A shader without source is simply not there.
    const std::string_view source = ShaderSource(std::string(kShaderNames[i]) + ".frag");
    if (source.empty()) continue;
    // The shaders of three-plane video frames share their conversion.
    const auto which = static_cast<TDrawerShader>(i);
    // The range test relies on the enum order from YuvLum to ChromaDeinter.
    const bool planes = which >= TDrawerShader::YuvLum && which <= TDrawerShader::ChromaDeinter;
    const std::string prelude = planes ? std::string(ShaderSource("video_planes.frag")) : std::string();
    shader = std::make_unique<TShader>(fScreen.get(), prelude + std::string(source), false);
  }
}

void T3DDrawer::SizePools() {
  // At least 1 each way, so an empty screen never sizes a pool to zero; the half pool rounds down,
  // e.g. 1919 x 1079 gives 959 x 539.
  const int width = std::max(1, fScreen->Bounds().Width());
  const int height = std::max(1, fScreen->Bounds().Height());
  fFullTargets.SetSize(width, height);
  fHalfTargets.SetSize(std::max(1, width / 2), std::max(1, height / 2));
}

void T3DDrawer::Init(TDrawDevice* device) {
  Log().Write("T3DDrawer.Init");
  // A null device leaves the screen's device as it is; shaders and pools are still prepared.
  if (device) fScreen->AssignDevice(device);
  CreateShaders();
  SizePools();
}

void T3DDrawer::Close() {
  Log().Write("T3DDrawer.Close");
  fScreen->Release();
}

bool T3DDrawer::IsReady() const { return fScreen->IsReady(); }

bool T3DDrawer::BeginFrame() {
  ZEL_ASSERT(HasFrameNotification(), "T3DDrawer.BeginFrame: FrameNotification not Assigned");
  // Sizes, pools and the effecter's area are updated even when the scene did not begin; only the
  // reuse of kept slides and the canvas depend on it.
  const bool ready = fScreen->BeginScene();
  const TRect& bounds = fScreen->Bounds();
  SetScreenSize(bounds.Width(), bounds.Height());
  SizePools();
  fEffecter->SetArea(ScreenRect());
  fEffecter->SetBounds(CanvasRect());
  // Kept slides stand in only when the scene actually began.
  const bool slidesAsLastFrame = TakeSlidesAsLastFrame() && ready;
  fEffecter->BeginFrame(slidesAsLastFrame, TakeChangedSlides());
  if (ready && fScreen->RenderTargetDepth() <= 1) fScreen->SetCanvas(CanvasRect(), {CanvasSize().X, CanvasSize().Y});
  SetViewRect(ScreenRect());
  ApplyViewSize();
  ++fFrameCount;
  DropIdleVideoTextures();
  Notify(nullptr, TFrameStage::FrameBegin);
  return ready;
}

void T3DDrawer::EndFrame() {
  // The batcher is flushed only when ready; the effecter's frame ends in either case.
  if (IsReady()) fScreen->Batcher().Flush();
  fEffecter->EndFrame();
  TDeviceDrawer::EndFrame();
}

// Presenting is suppressed by either flag, but the scene is ended either way.
bool T3DDrawer::Present() { return fScreen->EndScene(!fNoPresent && !fPresentSkipped); }

std::unique_ptr<TYuvFrameReader> T3DDrawer::CreateYuvFrameReader(int depth) {
  if (!IsReady() || !fScreen->Renderer()) return nullptr;
  const TRect& bounds = fScreen->Bounds();
  return fScreen->Renderer()->CreateYuvFrameReader(bounds.Width(), bounds.Height(), depth);
}

void T3DDrawer::SetFadeEndsWanted(bool wanted) { fEffecter->FadeEnds().SetWanted(wanted); }

std::optional<TFadeFrame> T3DDrawer::FadeFrame() {
  if (!IsReady()) return std::nullopt;
  return fEffecter->FadeEnds().Frame(*fScreen);
}

void T3DDrawer::LeaveThread() { fScreen->LeaveThread(); }

TRect T3DDrawer::GetTargetRect() const { return fScreen->GetTargetRect(); }

void T3DDrawer::ResetStates() {
  if (IsReady()) fScreen->Renderer()->SetDefaultStates();
}

void T3DDrawer::Clear(TColor color, bool depth) { fScreen->Clear(color, depth); }

void T3DDrawer::ClearRect(TColor color, const TRect& rect) { fScreen->ClearRect(rect, color); }

void T3DDrawer::SetCanvas(const TRect& rect, TPoint size) {
  TDeviceDrawer::SetCanvas(rect, size);
  if (IsReady() && fScreen->RenderTargetDepth() <= 1)
    fScreen->SetCanvas(CanvasRect(), {CanvasSize().X, CanvasSize().Y});
}

void T3DDrawer::UseShader(TShader* shader) {
  fScreen->Batcher().Flush();
  // The batch is flushed first so triangles already queued draw with the shader that was current
  // for them; the flush happens even when not ready.
  if (IsReady()) fScreen->Renderer()->SetShader(shader ? shader->DeviceShader() : nullptr);
}

void T3DDrawer::SetShaderConstants(std::span<const float> values) {
  // The count is in four-float registers, rounded up: five floats take two.
  if (IsReady()) fScreen->Renderer()->SetShaderConstants(false, 0, values, static_cast<int>((values.size() + 3) / 4));
}

void T3DDrawer::GrowDrawnArea(const T3DVector corners[4]) {
  // The drawn area is tracked only while busy.
  if (!fBusy) return;
  const TScreenPerspective perspective = fScreen->Perspective();
  const TRect canvas = fScreen->HasCanvas() ? CanvasRect() : ScreenRect();
  for (int i = 0; i < 4; ++i) {
    float x, y;
    if (!perspective.Project(static_cast<float>(corners[i].x), static_cast<float>(corners[i].y),
                             static_cast<float>(corners[i].z), x, y)) {
      // Behind the eye: the quad may reach anywhere.
      fDrawnArea = ScreenRect();
      return;
    }
    // Pixel space to screen pixels.
    x = static_cast<float>(canvas.Left) + x / perspective.PixelX;
    y = static_cast<float>(canvas.Top) + y / perspective.PixelY;
    // Each corner becomes a rectangle from floor to ceil plus one: x = 10.3 covers 10 to 12.
    const TRect point{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)),
                      static_cast<int>(std::ceil(x)) + 1, static_cast<int>(std::ceil(y)) + 1};
    // An empty area restarts from this corner; otherwise the two rectangles are united.
    fDrawnArea = fDrawnArea.IsEmpty()
                     ? point
                     : TRect{std::min(fDrawnArea.Left, point.Left), std::min(fDrawnArea.Top, point.Top),
                             std::max(fDrawnArea.Right, point.Right), std::max(fDrawnArea.Bottom, point.Bottom)};
  }
  // The result never reaches past the screen.
  fDrawnArea = fDrawnArea.Intersect(ScreenRect());
}

TMultiTexture6* T3DDrawer::TextureFor(TImage& picture, const TImageDrawParams& params) {
  std::lock_guard guard(fLock);
  // The texture manager is made on first use.
  if (!fTextures) fTextures = std::make_unique<TTextureManager6>(fScreen.get());
  int level = std::max(0, params.level);
  while (level > 0 && ((picture.Width() >> level) < 1 || (picture.Height() >> level) < 1)) --level;
  const int columns = std::max(1, params.columns);
  const int rows = std::max(1, params.rows);
  // One texture per level, grid and premultiplication, all in one store per picture.
  const std::string key = TextureKey(level, columns, rows, params.premultiplied != 0);

  TTextureStore2* store = nullptr;
  for (auto& object : picture.Attached()) {
    auto* candidate = dynamic_cast<TTextureStore2*>(object.get());
    // Only stores registered with this drawer's fStores count; with several, the last one found is
    // used.
    if (candidate && candidate->Registry() == &fStores) store = candidate;
  }
  if (store) {
    if (TMultiTexture6* found = store->Find(key)) return found;
  }

  // Refused before decoding: a picture that needs more tiles than the
  // limit would take the device's memory (and the decoder's time) for
  // nothing.
  const int64_t tiles = (static_cast<int64_t>(picture.Width() >> level) / kTileInterior + 1) *
                        (static_cast<int64_t>(picture.Height() >> level) / kTileInterior + 1);
  if (tiles > kMaxTilesPerPicture) {
    Log().WriteInt("T3DDrawer: picture refused, tiles needed: ", tiles);
    return nullptr;
  }
  TBitmap* bitmap = nullptr;
  try {
    // Decoding may throw; the error is logged and the picture gets no texture.
    bitmap = picture.GetMipLevel(level, FormatA8R8G8B8());
  } catch (const std::exception& error) {
    Log().Write(std::string("T3DDrawer: picture not decoded: ") + error.what());
    return nullptr;
  }
  if (!bitmap || bitmap->Width() <= 0 || bitmap->Height() <= 0) return nullptr;
  // A frame grid with more columns or rows than the bitmap has pixels is refused.
  if (columns > bitmap->Width() || rows > bitmap->Height()) {
    Log().Write("T3DDrawer: picture refused, more frames than pixels");
    return nullptr;
  }
  // The store is attached only once a bitmap is decoded, so a refused picture is not given an
  // empty store.
  if (!store) {
    auto made = std::make_unique<TTextureStore2>(&fStores);
    store = made.get();
    picture.Attached().push_back(std::move(made));
  }
  auto texture = std::make_unique<TMultiTexture6>(*fTextures);
  texture->SetSource(bitmap, level, params.premultiplied != 0, columns, rows, bitmap->BoundsRect());
  texture->SetAlphaOnly(picture.Format() == FormatA8());
  // The store owns the texture; the returned pointer lasts as long as the store, which
  // ReleaseImage frees.
  return &store->Add(key, std::move(texture));
}

void T3DDrawer::PrepareImage(TImage& picture, const TImageDrawParams& params) {
  std::lock_guard guard(fLock);
  TMultiTexture6* texture = TextureFor(picture, params);
  if (texture && IsReady()) texture->PreLoad();
}

void T3DDrawer::ReleaseImage(TImage& picture) {
  std::lock_guard guard(fLock);
  // Only this drawer's stores are taken off; whatever else is attached stays.
  std::erase_if(picture.Attached(), [this](const std::unique_ptr<TObj>& object) {
    auto* store = dynamic_cast<TTextureStore2*>(object.get());
    return store && store->Registry() == &fStores;
  });
}

bool T3DDrawer::ApplyImageState(TMultiTexture6& texture, const TImageDrawParams& params) {
  texture.Opacity = OpacityToAlpha(params.opacity);
  texture.Nearest = params.smooth == 0;
  // A non-finite mip bias becomes 0.
  texture.LodBias = std::isfinite(params.mipBias) ? params.mipBias : 0.0f;
  texture.Antialiased = params.antialiased != 0;
  // Colour correction above 0 switches tinting on as well.
  texture.Tint = params.tint != 0 || params.colorCorrection > 0;
  texture.TintColor = params.tintColor;
  // False when the opacity rounds to zero alpha, e.g. 0.1 gives lround(0.255) = 0, and the caller
  // then draws nothing.
  return texture.Opacity > 0;
}

void T3DDrawer::DrawImage(TImage& picture, const T3DVector& position, const TImageDrawParams& params,
                          const T3DVector& axisX, const T3DVector& axisY, const TFloatPoint& anchor) {
  if (!IsReady() || !FinitePlane(position, axisX, axisY, anchor)) return;
  // The drawer's offset moves the plane in x and y only.
  const T3DVector at = position + T3DVector{Offset().x, Offset().y, 0};
  // A ready texture attached to the picture is drawn instead of building one; the first one found
  // is used.
  for (auto& object : picture.Attached()) {
    if (auto* ready = dynamic_cast<TCustomTexture*>(object.get())) {
      DrawReadyTexture(*ready, at, params, axisX, axisY, anchor);
      return;
    }
  }
  TMultiTexture6* texture = TextureFor(picture, params);
  if (!texture || !ApplyImageState(*texture, params)) return;

  // The texture holds the picture at 1 / 2^level of its size.
  const double scale = std::ldexp(1.0, texture->Level());
  const float inverse = static_cast<float>(1.0 / scale);
  const TFloatPoint levelAnchor{anchor.x * inverse, anchor.y * inverse};
  const T3DVector levelX = axisX * scale, levelY = axisY * scale;
  TFloatRect source{params.source.left * inverse, params.source.top * inverse, params.source.right * inverse,
                    params.source.bottom * inverse};
  // An empty source rectangle stands for the whole texture view.
  if (source.IsEmpty()) {
    TBitmap* view = texture->SourceView();
    source = {0, 0, static_cast<float>(view->Width()), static_cast<float>(view->Height())};
  }
  T3DVector corners[4];
  PlaneCorners(at, levelX, levelY, levelAnchor, source.left, source.top, source.right, source.bottom, corners);
  GrowDrawnArea(corners);

  TShader* correction = Shader(TDrawerShader::ColorCorrection);
  // The correction shader is used only when asked for, present, and the shader level is at least
  // 1.
  const bool corrected = params.colorCorrection > 0 && correction && fShaderLevel >= 1;
  if (corrected) {
    UseShader(correction);
    const float constants[4] = {params.colorCorrection, 0, 0, 0};
    SetShaderConstants(constants);
  }
  texture->Draw(at, levelAnchor, source, levelX, levelY);
  // The default shader is restored once the picture is drawn.
  if (corrected) UseShader(nullptr);
}

void T3DDrawer::DrawReadyTexture(TCustomTexture& texture, const T3DVector& position, const TImageDrawParams& params,
                                 const T3DVector& axisX, const T3DVector& axisY, const TFloatPoint& anchor) {
  const uint8_t alpha = OpacityToAlpha(params.opacity);
  // A zero alpha returns before the texture's state is touched.
  if (alpha == 0) return;
  // Ready textures are not shifted by a mip level, so the source rectangle is taken as given.
  TFloatRect source = params.source;
  if (source.IsEmpty()) {
    source = {0, 0, static_cast<float>(texture.Size().Width), static_cast<float>(texture.Size().Height)};
  }
  texture.SetNearest(params.smooth == 0);
  texture.SetOpacity(alpha);
  TCustomTexture* textures[1] = {&texture};
  // White with the picture's alpha, so the vertex colour carries only the opacity.
  DrawTexturedQuad(textures, std::span(&source, 1), {position, axisX, axisY, anchor}, WithAlpha(0x00FFFFFF, alpha),
                   params.antialiased != 0);
}

void T3DDrawer::DrawTexturedQuad(std::span<TCustomTexture* const> textures, std::span<const TFloatRect> sources,
                                 const TDrawPlane& plane, TColor color, bool antialiased) {
  ZEL_ASSERT(!sources.empty() && sources.size() == textures.size() && sources.size() <= kSoftEdgeTexSets,
             "T3DDrawer.DrawTexturedQuad: one source rectangle per texture");
  // The first source rectangle places the quad; the others give texture coordinates only.
  const TFloatRect& placed = sources[0];
  T3DVector corners[4];
  PlaneCorners(plane.position, plane.axisX, plane.axisY, plane.anchor, placed.left, placed.top, placed.right,
               placed.bottom, corners);
  GrowDrawnArea(corners);
  const TColor colors[4] = {color, color, color, color};
  std::array<std::array<TFloatPoint, 4>, kSoftEdgeTexSets> coords;
  for (size_t t = 0; t < sources.size(); ++t) {
    const TFloatRect& r = sources[t];
    // Coordinates follow PlaneCorners' order, clockwise from the top left.
    coords[t] = {{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}};
  }
  TVertexBuffer& batcher = fScreen->Batcher();
  batcher.Begin(textures);
  // Without antialiasing the quad goes in as two triangles; with it, as a soft-edge quad clamped
  // to each source rectangle.
  if (!antialiased) {
    AddQuad(batcher, corners, colors, std::span(coords.data(), sources.size()));
    return;
  }
  TSoftEdgeQuad quad;
  std::copy(corners, corners + 4, quad.Corners);
  quad.TexSets = static_cast<int>(sources.size());
  for (size_t t = 0; t < sources.size(); ++t) {
    std::copy(coords[t].begin(), coords[t].end(), quad.Tex[t]);
    quad.TexClamp[t] = sources[t];
  }
  std::copy(colors, colors + 4, quad.Colors);
  DrawSoftEdgeQuad(batcher, fScreen->Perspective(), quad);
}

void T3DDrawer::DrawBox(const TBoxDrawParams& params, const T3DVector& position, const T3DVector& axisX,
                        const T3DVector& axisY, const TFloatPoint& anchor) {
  // Zero, negative and NaN opacity draw nothing, as does a plane with a non-finite value.
  if (!IsReady() || !(params.opacity > 0) || !FinitePlane(position, axisX, axisY, anchor)) return;
  TColor colors[4];
  ZEL_ASSERT(GradientCorners(params.gradientType, params.color1, params.color2, colors),
             "T3DDrawer.DrawBox: unknown gradient type");
  if (params.opacity < 100) {
    for (TColor& color : colors) {
      // Each corner's alpha is scaled by the opacity percentage: alpha 200 at opacity 50 gives
      // 100.
      color = WithAlpha(color, static_cast<uint32_t>(std::lround(AlphaOf(color) * params.opacity * 0.01)));
    }
  }
  const T3DVector at = position + T3DVector{Offset().x, Offset().y, 0};
  T3DVector corners[4];
  PlaneCorners(at, axisX, axisY, anchor, 0, 0, params.width, params.height, corners);
  GrowDrawnArea(corners);
  const bool edges[4] = {params.antialias[0] != 0, params.antialias[1] != 0, params.antialias[2] != 0,
                         params.antialias[3] != 0};
  // When any edge is antialiased the antialiaser draws the whole box, given the top-left corner,
  // the full edge vectors and the per-edge flags.
  if (edges[0] || edges[1] || edges[2] || edges[3]) {
    if (!fBoxAntialiaser) fBoxAntialiaser = std::make_unique<TBoxAntialiaser>(fScreen.get());
    fBoxAntialiaser->DrawBox(corners[0], axisX * params.width, axisY * params.height, edges, colors);
    return;
  }
  TVertexBuffer& batcher = fScreen->Batcher();
  // No textures: the quad is drawn with its vertex colours alone.
  batcher.Begin({}, 0);
  AddQuad(batcher, corners, colors, {});
}

void T3DDrawer::FillRect(TFloatPoint corner1, TFloatPoint corner2, uint32_t color) {
  if (!IsReady()) return;
  // The two screen points are turned into space coordinates at z = 0 and taken as opposite
  // corners.
  const TFloatPoint a = fScreen->ScreenToSpace(corner1), b = fScreen->ScreenToSpace(corner2);
  const T3DVector corners[4] = {{a.x, a.y, 0}, {b.x, a.y, 0}, {b.x, b.y, 0}, {a.x, b.y, 0}};
  GrowDrawnArea(corners);
  const TColor colors[4] = {color, color, color, color};
  TVertexBuffer& batcher = fScreen->Batcher();
  batcher.Begin({}, 0);
  AddQuad(batcher, corners, colors, {});
}

bool T3DDrawer::CopyScreen(TBitmap& bitmap) {
  // The batch is flushed first so queued triangles are in the back buffer when it is read.
  if (fNoPresent || !IsReady()) return false;
  fScreen->Batcher().Flush();
  T3DSurface* back = fScreen->Renderer()->GetBackBuffer();
  return back && back->CopyToBitmap(bitmap);
}

std::unique_ptr<TBitmap> T3DDrawer::Screenshot() {
  const TRect& bounds = fScreen->Bounds();
  // Empty bounds give no screenshot; a failed copy also gives none, and the bitmap is dropped.
  if (bounds.IsEmpty()) return nullptr;
  auto bitmap = CreateBitmap(bounds.Width(), bounds.Height(), FormatA8R8G8B8());
  if (!bitmap || !CopyScreen(*bitmap)) return nullptr;
  return bitmap;
}

}  // namespace zel
