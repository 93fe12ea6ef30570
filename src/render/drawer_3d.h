// The object drawer on the screen: every item of a frame draws itself by
// calling these operations, which become textured, coloured quads in the
// screen's pixel space. Pictures are drawn from their tiled textures
// (cached on the picture), boxes as plain or soft-edged quads; whole-item
// blur, sharpening and masks go through render targets from two pools (the
// screen's size and half of it).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "draw/device_drawer.h"
#include "render/blur_plan.h"
#include "render/custom_texture.h"
#include "render/d3d_effecter.h"
#include "render/screen.h"
#include "render/shader.h"
#include "render/texture_store.h"
#include "render/video_planes.h"

namespace zel {

class TBoxAntialiaser;
class TMultiTexture6;
class TTextureManager6;

// The drawer's pixel shaders, in their fixed order.
enum class TDrawerShader : int {
  Unsharp = 0,
  YuvLum = 1,
  YuvDeinterlaceLum = 2,
  ChromaKey = 3,
  ChromaDeinter = 4,
  VideoMask = 5,
  ColorCorrection = 6,
  GaussBlurH7 = 7,
  GaussBlurV7 = 8,
  GaussMix = 9,
  // Unsharp reading each texel once; needs fine derivatives, else Unsharp.
  UnsharpQuad = 10,
};
constexpr int kDrawerShaderCount = 11;
// The shader's name, which is also its source's name.
const char* DrawerShaderName(TDrawerShader shader);

// Whether a plane's numbers are all finite: anything else is not drawn.
bool FinitePlane(const T3DVector& position, const T3DVector& axisX, const T3DVector& axisY, const TFloatPoint& anchor);

// The alpha an opacity percent gives: round(opacity x 2.55) within 0..255.
uint8_t OpacityToAlpha(double opacity);
// The four corner colours (top-left, top-right, bottom-right, bottom-left)
// of a box's gradient type, before opacity; false for an unknown type.
bool GradientCorners(int gradientType, TColor first, TColor second, TColor corners[4]);

class T3DDrawer : public TDeviceDrawer {
 public:
  T3DDrawer();
  ~T3DDrawer() override;

  T3DScreen& Screen() { return *fScreen; }

  bool BeginFrame() override;
  void EndFrame() override;
  bool Present() override;
  void LeaveThread() override;
  bool IsReady() const override;
  TRect GetTargetRect() const override;
  void Init(TDrawDevice* device) override;
  void Close() override;
  void PrepareImage(TImage& picture, const TImageDrawParams& params) override;
  void ReleaseImage(TImage& picture) override;
  void ResetStates() override;
  void Clear(TColor color, bool depth) override;
  void ClearRect(TColor color, const TRect& rect) override;
  void DrawImage(TImage& picture, const T3DVector& position, const TImageDrawParams& params, const T3DVector& axisX,
                 const T3DVector& axisY, const TFloatPoint& anchor) override;
  void DrawBox(const TBoxDrawParams& params, const T3DVector& position, const T3DVector& axisX, const T3DVector& axisY,
               const TFloatPoint& anchor) override;
  // The image's planes are uploaded to its textures (again when the
  // decoder filled it anew) and drawn: three planes through the YUV
  // shaders (deinterlaced, keyed and colourised as asked), a luminance
  // plane as a mask, a 32-bit or 16-bit plane as a picture.
  void DrawVideo(TYUVImage& frame, const T3DVector& position, const TVideoDrawParams& params, const T3DVector& axisX,
                 const T3DVector& axisY, const TFloatPoint& anchor) override;
  void FillRect(TFloatPoint corner1, TFloatPoint corner2, uint32_t color) override;
  void DrawMask(std::span<const TMaskLayer> layers, TDrawItem& item, const TMaskGrid* grid) override;
  void BeginSharpen() override;
  void EndSharpen(float threshold, float amount) override;
  bool CopyScreen(TBitmap& bitmap) override;
  std::unique_ptr<TBitmap> Screenshot() override;
  void SetCanvas(const TRect& rect, TPoint size) override;

  // Frames are drawn but not shown (export and tests read them back).
  void SetNoPresent(bool noPresent) { fNoPresent = noPresent; }
  bool NoPresent() const { return fNoPresent; }
  // Frames are drawn and read back but never shown (an export): no swap and
  // no pacing to the display; unlike SetNoPresent, CopyScreen still works.
  void SetPresentSkipped(bool skipped) { fPresentSkipped = skipped; }
  // Reads the frames drawn back as YUV 4:2:0 planes, up to depth at once
  // (render/yuv_frame_reader.h); none when the device cannot or the
  // drawing area's sides are not even.
  std::unique_ptr<TYuvFrameReader> CreateYuvFrameReader(int depth);
  // For an export: cross-fades between kept slides read their two ends
  // back, and a frame that is only their mix says so (render/fade_ends.h).
  void SetFadeEndsWanted(bool wanted);
  // At the frame's end: the frame as the mix of the ends, if it is one.
  std::optional<TFadeFrame> FadeFrame();
  // After FadeFrame: the frame left its mix to the export, but something
  // was drawn over it, so it must be drawn again (TFadeEnds::Incomplete).
  bool FadeFrameIncomplete() const { return fEffecter->FadeEnds().Incomplete(); }
  // The bounding box, in screen pixels, of what was drawn since the last
  // reset (a blur pass resets it).
  const TRect& DrawnArea() const { return fDrawnArea; }
  void ResetDrawnArea() { fDrawnArea = {}; }
  // The shader level of the engine: 2 with pixel shaders; sharpening needs
  // it. Tests lower it to see the fall-backs.
  int ShaderLevel() const { return fShaderLevel; }
  void SetShaderLevel(int level) { fShaderLevel = level; }
  // Sharpening reads each texel once where the device has fine derivatives
  // (the default); off, it takes five filtered reads a pixel everywhere.
  void SetQuadUnsharp(bool on) { fQuadUnsharp = on; }
  // The sharpening shader in use; null without one.
  TShader* UnsharpShader() const;
  TShader* Shader(TDrawerShader shader) const { return fShaders[static_cast<size_t>(shader)].get(); }
  // The textures of the video images drawn lately.
  int VideoTextureCount() const { return static_cast<int>(fVideoTextures.size()); }
  // The drawer's textures of an image; none before it was drawn.
  const T3DYUV* VideoTexture(const TYUVImage& frame) const;

  TTextureManager6* TextureManager() const { return fTextures.get(); }
  TCustomD3DEffecter& Effecter() { return *fEffecter; }
  TRenderTargetManager& FullTargets() { return fFullTargets; }
  TRenderTargetManager& HalfTargets() { return fHalfTargets; }
  // The picture's cached texture for the parameters, made when missing;
  // none when the picture cannot be tiled.
  TMultiTexture6* TextureFor(TImage& picture, const TImageDrawParams& params);
  // The slide an effect is drawing now (set by transitions).
  TDrawItem* EffectSlide() const { return fEffectSlide; }
  void SetEffectSlide(TDrawItem* slide) { fEffectSlide = slide; }

 protected:
  void DrawItemContent(TDrawItem& item) override;

 private:
  void CreateShaders();
  void SizePools();
  bool ApplyImageState(TMultiTexture6& texture, const TImageDrawParams& params);
  void DrawReadyTexture(TCustomTexture& texture, const T3DVector& position, const TImageDrawParams& params,
                        const T3DVector& axisX, const T3DVector& axisY, const TFloatPoint& anchor);
  // Textures drawn together on a plane, each from its own rectangle of
  // content pixels (the first one's rectangle places the quad), in one
  // colour, with soft edges when antialiased.
  void DrawTexturedQuad(std::span<TCustomTexture* const> textures, std::span<const TFloatRect> sources,
                        const TDrawPlane& plane, TColor color, bool antialiased);
  // Grows the drawn area by the projected corners of a quad while a blur
  // pass runs.
  void GrowDrawnArea(const T3DVector corners[4]);
  // The textures of a video image, made at its first frame; textures of
  // images not drawn for a while are freed (drawer_video.cpp).
  T3DYUV* VideoTextureFor(TYUVImage& frame);
  // Three-plane frames are converted by shaders (else on the CPU).
  bool VideoShaders() const;
  void DropIdleVideoTextures();
  void DrawYuvPlanes(T3DYUV& video, const TDrawPlane& plane, const TVideoDrawParams& params, TColor color);
  void DrawMaskPlane(T3DYUV& video, const TDrawPlane& plane, const TVideoDrawParams& params, TColor color);
  void DrawPicturePlane(T3DYUV& video, const TDrawPlane& plane, const TVideoDrawParams& params, TColor color);
  void SetShaderConstants(std::span<const float> values);
  void UseShader(TShader* shader);

  // The passes through render targets (drawer_passes.cpp).
  void BlurPass(TDrawItem& item, double radius);
  void BlurHalfImage(const TBlurPlan& plan, TRenderTargetTexture& full, TRenderTargetTexture& half);
  void SeparablePass(TDrawerShader shader, TRenderTargetTexture& from, TRenderTargetTexture& to, double weight,
                     int step);
  void DrawMaskLayers(std::span<const TMaskLayer> layers);
  bool DrawSingleLayerMask(const TMaskLayer& layer, TRenderTargetTexture& content);
  // Covers a rectangle of screen pixels with the textures, each from its
  // own rectangle of content pixels.
  void DrawTargetQuad(std::span<TCustomTexture* const> textures, const TRect& dest,
                      std::span<const TFloatRect> sources);
  // Pushed at the screen's origin and cleared to transparent black.
  enum class TTargetScale { Full, Half };
  bool PushCleared(TRenderTargetTexture& target, TTargetScale scale = TTargetScale::Full);

  std::unique_ptr<T3DScreen> fScreen;
  TRenderTargetManager fFullTargets;
  TRenderTargetManager fHalfTargets;
  std::unique_ptr<TTextureManager6> fTextures;
  std::unique_ptr<TBoxAntialiaser> fBoxAntialiaser;
  std::unique_ptr<TCustomD3DEffecter> fEffecter;
  TPooledRenderTarget fSharpenTarget;
  TDrawItem* fEffectSlide = nullptr;
  // A blur or sharpening pass is running.
  bool fBusy = false;
  // A blur pass is running: one blur does not nest in another, but may run
  // inside the frame's sharpening pass.
  bool fBlurring = false;
  std::array<std::unique_ptr<TShader>, kDrawerShaderCount> fShaders;
  bool fQuadUnsharp = true;
  struct TVideoTextureEntry {
    std::unique_ptr<T3DYUV> texture;
    int64_t lastFrame = 0;
  };
  // Keyed by image; each entry holds its image, so a key is never reused
  // while it is in the map.
  std::map<const TYUVImage*, TVideoTextureEntry> fVideoTextures;
  int64_t fFrameCount = 0;
  TRect fDrawnArea;
  bool fNoPresent = false;
  bool fPresentSkipped = false;
  int fShaderLevel = 2;
  // Held while picture textures are made, prepared and released.
  std::recursive_mutex fLock;
  // Declared last: the stores it knows of free their textures while the
  // texture manager still exists.
  TTextureStoreRegistry fStores;
};

}  // namespace zel
