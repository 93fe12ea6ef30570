// Subcommands that open the render device headless: a self-test that draws
// a fixed scene through every feature of the device and writes what it drew,
// and a report of the adapter and its capabilities.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/streams.h"
#include "core/strings.h"
#include "imaging/image_lib_store.h"
#include "imaging/pixel_format.h"
#include "render/custom_texture.h"
#include "render/draw_device.h"
#include "render/engine_3d.h"
#include "render/generated_texture.h"
#include "render/screen.h"
#include "render/vertex_buffer.h"
#include "tool.h"

namespace zel::tool {

namespace {

// The capability names the engine answers, as gl-info lists them.
constexpr const char* kCapabilityNames[] = {"pixelshaderversion", "maxtexwidth", "maxtexheight",
                                            "maxanisotropy",      "raster",      "vendor"};

bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  const auto w = TryStrToInt(AsciiToString(text.substr(0, x)));
  const auto h = TryStrToInt(AsciiToString(text.substr(x + 1)));
  if (!w || !h || *w < 16 || *h < 16 || *w > 8192 || *h > 8192) return false;
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return true;
}

// Frees the engine (and with it SDL's video) when the command ends.
// A rectangle of the scene, as fractions of the screen.
TRect Place(int width, int height, double left, double top, double right, double bottom) {
  return {static_cast<int>(std::lround(left * width)), static_cast<int>(std::lround(top * height)),
          static_cast<int>(std::lround(right * width)), static_cast<int>(std::lround(bottom * height))};
}

// Two triangles through the screen's batcher; each texture spans the
// rectangle with its whole content.
void DrawQuad(T3DScreen& screen, std::initializer_list<TCustomTexture*> textures, const TRect& rect, TColor color) {
  TVertexBuffer& batcher = screen.Batcher();
  TCustomTexture* const* list = textures.begin();
  batcher.Begin(std::span<TCustomTexture* const>(list, textures.size()));
  const float l = static_cast<float>(rect.Left);
  const float t = static_cast<float>(rect.Top);
  const float r = static_cast<float>(rect.Right);
  const float b = static_cast<float>(rect.Bottom);
  std::vector<TTriangleCoords> first;
  std::vector<TTriangleCoords> second;
  for (TCustomTexture* texture : textures) {
    const float w = static_cast<float>(texture->Size().Width);
    const float h = static_cast<float>(texture->Size().Height);
    first.push_back({{{0, 0}, {w, 0}, {w, h}}});
    second.push_back({{{0, 0}, {w, h}, {0, h}}});
  }
  batcher.AddTriangle({{l, t, 0}, {r, t, 0}, {r, b, 0}}, {color, color, color}, first);
  batcher.AddTriangle({{l, t, 0}, {r, b, 0}, {l, b, 0}}, {color, color, color}, second);
  batcher.Flush();
}

constexpr TColor kWhite = MakeColor(255, 255, 255);

// The self-test's scene, drawn step by step, each step through other
// features of the device. Everything it draws with lives until the frame
// has been read back and shown, and goes in the reverse order of its
// making.
class TSelfTestScene {
 public:
  TSelfTestScene(T3DScreen& screen, int width, int height);
  // False when the device failed a step.
  bool Draw(TBitmap& out);

 private:
  // A rectangle of the scene, as fractions of the screen.
  TRect At(double left, double top, double right, double bottom) const {
    return Place(fWidth, fHeight, left, top, right, bottom);
  }
  bool DrawTextureKinds();
  bool DrawThroughAlphaTarget();
  void DrawMaximumBlend();
  void DrawPremultiplied();
  bool DrawThroughOpaqueTarget();
  void DrawFan();
  bool ReadBackAndShow(TBitmap& out);

  T3DScreen& fScreen;
  T3DRenderer& fRenderer;
  const int fWidth;
  const int fHeight;
  TGeneratedTexture fPicture;
  TGeneratedTexture fGrey;
  TGeneratedTexture fBars;
  TGeneratedTexture fPremultiplied;
  std::optional<TRenderTargetTexture> fTarget;
  std::optional<TRenderTargetTexture> fOpaque;
  std::optional<TVertexBuffer> fFan;
};

TSelfTestScene::TSelfTestScene(T3DScreen& screen, int width, int height)
    : fScreen(screen), fRenderer(*screen.Renderer()), fWidth(width), fHeight(height),
      // Kind 0: a picture with an alpha gradient.
      fPicture(&screen, kTexKindPicture, 64, 64,
               [](int x, int y) {
                 return MakeColor(static_cast<uint32_t>(x * 4), static_cast<uint32_t>(y * 4), 200,
                                  static_cast<uint32_t>(128 + x * 2));
               }),
      // Kind 3: a grey checker board.
      fGrey(&screen, kTexKindLuminance, 64, 64,
            [](int x, int y) { return ((x / 8 + y / 8) % 2) ? MakeColor(230, 230, 230) : MakeColor(40, 40, 40); }),
      // Kind 4: colour bars without alpha.
      fBars(&screen, kTexKindRgb565, 64, 64,
            [](int x, int) {
              static const TColor kBars[4] = {MakeColor(255, 0, 0), MakeColor(0, 255, 0), MakeColor(0, 0, 255),
                                              MakeColor(255, 255, 0)};
              return kBars[(x / 16) % 4];
            }),
      // A premultiplied picture: half-transparent orange.
      fPremultiplied(&screen, kTexKindPicture, 32, 32, [](int, int) { return MakeColor(128, 64, 0, 128); }) {
  fPicture.SetMipFlags(kMipChain);
  fPremultiplied.SetPremultiplied(true);
}

bool TSelfTestScene::Draw(TBitmap& out) {
  if (!DrawTextureKinds()) return false;
  if (!DrawThroughAlphaTarget()) return false;
  DrawMaximumBlend();
  DrawPremultiplied();
  if (!DrawThroughOpaqueTarget()) return false;
  DrawFan();
  return ReadBackAndShow(out);
}

bool TSelfTestScene::DrawTextureKinds() {
  if (!fScreen.Clear(MakeColor(20, 30, 60), false)) return false;
  DrawQuad(fScreen, {&fPicture}, At(0.05, 0.05, 0.30, 0.38), kWhite);
  DrawQuad(fScreen, {&fGrey}, At(0.35, 0.05, 0.60, 0.38), kWhite);
  DrawQuad(fScreen, {&fBars}, At(0.65, 0.05, 0.95, 0.38), kWhite);
  return true;
}

// A render target with alpha, pushed over a corner of the screen: it gets a
// picture and a see-through wash, then is drawn back onto the screen.
bool TSelfTestScene::DrawThroughAlphaTarget() {
  const TRect targetRect = At(0.05, 0.45, 0.45, 0.95);
  TRenderTargetTexture& target = fTarget.emplace(&fScreen);
  target.SetSize(targetRect.Width(), targetRect.Height());
  target.SetPremultiplied(true);
  T3DTexture* device = target.GetTexture();
  if (!device || !fScreen.PushRenderTarget(*device, targetRect.Left, targetRect.Top)) return false;
  fScreen.Clear(MakeColor(0, 0, 0, 0), false);
  DrawQuad(fScreen, {&fPicture}, At(0.07, 0.47, 0.30, 0.80), kWhite);
  DrawQuad(fScreen, {}, At(0.20, 0.60, 0.43, 0.93), MakeColor(255, 0, 128, 96));
  fScreen.PopRenderTarget();
  DrawQuad(fScreen, {&target}, targetRect, kWhite);
  return true;
}

// Blend mode 1 keeps the larger channel of the bars and a plain green.
void TSelfTestScene::DrawMaximumBlend() {
  fScreen.Batcher().Flush();
  fRenderer.SetBlendMode(kBlendMaximum);
  DrawQuad(fScreen, {}, At(0.50, 0.45, 0.95, 0.60), MakeColor(0, 160, 0));
  fRenderer.SetBlendMode(kBlendNormal);
}

void TSelfTestScene::DrawPremultiplied() { DrawQuad(fScreen, {&fPremultiplied}, At(0.50, 0.62, 0.60, 0.95), kWhite); }

// Kind 1: a render target without alpha. It is cleared to a blue whose
// alpha is 0 and gets a half-transparent yellow over its upper half;
// drawn back, it reads as opaque all the same.
bool TSelfTestScene::DrawThroughOpaqueTarget() {
  const TRect opaqueRect = At(0.61, 0.62, 0.73, 0.95);
  TRenderTargetTexture& opaque = fOpaque.emplace(&fScreen);
  opaque.SetKind(kTexKindTargetNoAlpha);
  opaque.SetSize(opaqueRect.Width(), opaqueRect.Height());
  T3DTexture* opaqueDevice = opaque.GetTexture();
  if (!opaqueDevice || opaqueDevice->Kind() != kTexKindTargetNoAlpha ||
      !fScreen.PushRenderTarget(*opaqueDevice, opaqueRect.Left, opaqueRect.Top)) {
    return false;
  }
  fScreen.Clear(MakeColor(0, 0, 200, 0), false);
  DrawQuad(fScreen, {}, {opaqueRect.Left, opaqueRect.Top, opaqueRect.Right, (opaqueRect.Top + opaqueRect.Bottom) / 2},
           MakeColor(255, 255, 0, 128));
  fScreen.PopRenderTarget();
  DrawQuad(fScreen, {&opaque}, opaqueRect, kWhite);
  return true;
}

// A batched fan of textured triangles in one draw.
void TSelfTestScene::DrawFan() {
  TVertexBuffer& fan = fFan.emplace(&fScreen);
  TCustomTexture* fanTextures[1] = {&fBars};
  fan.Begin(fanTextures);
  const float cx = 0.85f * static_cast<float>(fWidth);
  const float cy = 0.78f * static_cast<float>(fHeight);
  const float radius = 0.12f * static_cast<float>(std::min(fWidth, fHeight));
  constexpr int kTriangles = 24;
  for (int i = 0; i < kTriangles; ++i) {
    const float a0 = 6.2831853f * static_cast<float>(i) / kTriangles;
    const float a1 = 6.2831853f * static_cast<float>(i + 1) / kTriangles;
    const TTriangleCoords coords[1] = {{{{32, 32},
                                         {32 + 31 * std::cos(a0), 32 + 31 * std::sin(a0)},
                                         {32 + 31 * std::cos(a1), 32 + 31 * std::sin(a1)}}}};
    fan.AddTriangle({{cx, cy, 0},
                     {cx + radius * std::cos(a0), cy + radius * std::sin(a0), 0},
                     {cx + radius * std::cos(a1), cy + radius * std::sin(a1), 0}},
                    {kWhite, kWhite, kWhite}, coords);
  }
  fan.Flush();
}

bool TSelfTestScene::ReadBackAndShow(TBitmap& out) {
  if (!fScreen.EndScene(false)) return false;
  // Read what was drawn before the frame is shown.
  if (!fRenderer.GetBackBuffer()->CopyToBitmap(out)) return false;
  fScreen.Renderer()->Present({}, {});
  return true;
}

int DrawSelfTest(T3DScreen& screen, int width, int height, TBitmap& out) {
  TSelfTestScene scene(screen, width, height);
  return scene.Draw(out) ? 0 : 1;
}

}  // namespace

int RunGlSelfTest(TArguments arguments) {
  int width = 320;
  int height = 240;
  std::string outName;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--size" && i + 1 < arguments.size()) {
      if (!ParseSize(arguments[++i], width, height))
        return Fail("gl-selftest", "the size must be WxH, 16 to 8192 each");
    } else if (outName.empty()) {
      outName = arguments[i];
    } else {
      return UsageError("gl-selftest");
    }
  }
  if (outName.empty()) return UsageError("gl-selftest");
  // The self-test always draws without a display.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  try {
    T3DEngineScope engineScope;
    auto window = TDeviceWindow::Create(width, height, false, "zeltool gl-selftest");
    if (!window) return Fail("gl-selftest", "cannot open a device window");
    TDirectBitmap image(width, height, FormatA8R8G8B8());
    int result = 1;
    TAdapterIdentity identity;
    {
      T3DScreen screen;
      screen.AssignDevice(&window->Device());
      if (!screen.BeginScene()) return Fail("gl-selftest", "the device cannot draw");
      Get3DEngine()->GetAdapterIdentity(screen.Adapter(), identity);
      result = DrawSelfTest(screen, width, height, image);
    }
    if (result != 0) return Fail("gl-selftest", "drawing the scene failed");
    std::unique_ptr<TFileStream> out;
    try {
      out = TFileStream::CreateWrite(outName);
    } catch (const EFileError&) {
      return Fail("gl-selftest", "cannot write " + outName);
    }
    SavePng(image, *out);
    std::printf("renderer: %s\nversion: %s\nsize: %dx%d\n", identity.Description.c_str(), identity.Version.c_str(),
                width, height);
    return 0;
  } catch (const std::exception& e) {
    return Fail("gl-selftest", e.what());
  }
}

int RunGlInfo(TArguments arguments) {
  if (!arguments.empty()) return UsageError("gl-info");
  // Without a display the offscreen driver stands in.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  try {
    T3DEngineScope engineScope;
    T3DEngine* engine = Get3DEngine();
    if (!engine) return Fail("gl-info", "no OpenGL 3.3 device can be opened");
    TAdapterIdentity identity;
    if (!engine->GetAdapterIdentity(0, identity)) return Fail("gl-info", "the adapter cannot be asked");
    std::printf("adapter: %s\nvendor: %s\nversion: %s\nshading language: %s\n", identity.Description.c_str(),
                identity.Vendor.c_str(), identity.Version.c_str(), identity.ShadingLanguage.c_str());
    for (const char* name : kCapabilityNames) std::printf("%s: %u\n", name, engine->GetCaps(name, 0));
    std::printf("shaderlevel: %d\n", engine->ShaderLevel(0));
    return 0;
  } catch (const std::exception& e) {
    return Fail("gl-info", e.what());
  }
}

}  // namespace zel::tool
