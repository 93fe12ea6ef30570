// The drawer's video path: the textures of video images and the three ways
// a frame is drawn.
#include <array>

#include "render/drawer_3d.h"

namespace zel {

namespace {

// A video image not drawn for this many frames loses its textures.
constexpr int64_t kVideoTextureIdleFrames = 120;

// Studio-range BT.601: crv, cgv, cgu, cbu and the luma scale.
constexpr float kYuvConstants[5] = {1.596f, 0.813f, 0.391f, 2.018f, 1.1643835f};

// The offsets that pick a field: the even lines (0, 0) or the odd (1, -1).
std::array<float, 2> FieldOffsets(uint8_t mode) {
  ZEL_ASSERT(mode <= 2, "T3DDrawer.DrawVideo: unknown deinterlace mode " + std::to_string(mode));
  if (mode == 2) return {1.0f, -1.0f};
  return {0.0f, 0.0f};
}

TColor VertexColor(const TRgbQuadColor& tint, uint8_t alpha) {
  return (TColor{alpha} << 24) | (TColor{tint.red} << 16) | (TColor{tint.green} << 8) | tint.blue;
}

// The chroma planes have half the luminance's columns and rows.
TFloatRect Halved(const TFloatRect& r) { return {r.left / 2, r.top / 2, r.right / 2, r.bottom / 2}; }

TDrawerShader YuvShader(const TVideoDrawParams& params) {
  const bool keyed = params.chromaKeyThreshold > 0 || params.colorizeDegree > 0;
  const bool field = params.deinterlace != 0;
  if (keyed) return field ? TDrawerShader::ChromaDeinter : TDrawerShader::ChromaKey;
  return field ? TDrawerShader::YuvDeinterlaceLum : TDrawerShader::YuvLum;
}

}  // namespace

bool T3DDrawer::VideoShaders() const { return fShaderLevel >= 1 && Shader(TDrawerShader::YuvLum) != nullptr; }

T3DYUV* T3DDrawer::VideoTextureFor(TYUVImage& frame) {
  TVideoTextureEntry& entry = fVideoTextures[&frame];
  // Planes made for shaders are made again as a picture when the shader
  // level dropped, and the other way round.
  const bool shaders = VideoShaders();
  const bool stale =
      entry.texture && frame.Layout() == TYUVLayout::Yuv && (entry.texture->Path() == TVideoPath::Yuv) != shaders;
  if (!entry.texture || stale)
    entry.texture = std::make_unique<T3DYUV>(fScreen.get(), TRef<TYUVImage>(&frame), shaders);
  entry.lastFrame = fFrameCount;
  return entry.texture.get();
}

const T3DYUV* T3DDrawer::VideoTexture(const TYUVImage& frame) const {
  const auto found = fVideoTextures.find(&frame);
  return found == fVideoTextures.end() ? nullptr : found->second.texture.get();
}

void T3DDrawer::DropIdleVideoTextures() {
  std::erase_if(fVideoTextures,
                [this](const auto& entry) { return fFrameCount - entry.second.lastFrame > kVideoTextureIdleFrames; });
}

void T3DDrawer::DrawVideo(TYUVImage& frame, const T3DVector& position, const TVideoDrawParams& params,
                          const T3DVector& axisX, const T3DVector& axisY, const TFloatPoint& anchor) {
  ZEL_ASSERT(!params.source.IsEmpty(), "T3DDrawer.DrawVideo: empty source rectangle");
  if (!IsReady() || !FinitePlane(position, axisX, axisY, anchor)) return;
  if (frame.Stale() || frame.Width() <= 0 || frame.Height() <= 0) return;
  const uint8_t alpha = OpacityToAlpha(params.opacity);
  if (alpha == 0) return;
  // What was batched with the textures' old content is drawn before the
  // new frame replaces it.
  fScreen->Batcher().Flush();
  T3DYUV* video = VideoTextureFor(frame);
  if (!video->Refresh()) return;
  const TDrawPlane plane{position + T3DVector{Offset().x, Offset().y, 0}, axisX, axisY, anchor};
  const TColor color = VertexColor(params.tintColor, alpha);
  switch (video->Path()) {
    case TVideoPath::Yuv: DrawYuvPlanes(*video, plane, params, color); break;
    case TVideoPath::Mask: DrawMaskPlane(*video, plane, params, color); break;
    case TVideoPath::Picture: DrawPicturePlane(*video, plane, params, color); break;
  }
}

void T3DDrawer::DrawYuvPlanes(T3DYUV& video, const TDrawPlane& plane, const TVideoDrawParams& params, TColor color) {
  const std::array<float, 2> field = FieldOffsets(params.deinterlace);
  TShader* shader = Shader(YuvShader(params));
  if (!shader) return;
  const auto planes = video.Planes();
  const float height = static_cast<float>(planes[0]->DeviceSize().Height);
  const float threshold = params.chromaKeyThreshold > 0 ? params.chromaKeyThreshold : 0.0f;
  std::array<float, 32> constants{};
  for (size_t i = 0; i < 5; ++i) constants[4 * i] = kYuvConstants[i];
  constants[20] = height;
  constants[21] = 1.0f / height;
  constants[24] = field[0];
  constants[25] = field[1];
  constants[26] = threshold;
  constants[27] = threshold > 0 ? 1.0f / threshold : 0.0f;
  constants[28] = params.colorizeDegree > 0 ? params.colorizeDegree : 0.0f;
  constants[29] = params.keyChromaU;
  constants[30] = params.keyChromaV;
  UseShader(shader);
  SetShaderConstants(constants);
  const TFloatRect chroma = Halved(params.source);
  const TFloatRect sources[3] = {params.source, chroma, chroma};
  DrawTexturedQuad(planes, sources, plane, color, params.antialiased != 0);
  UseShader(nullptr);
}

void T3DDrawer::DrawMaskPlane(T3DYUV& video, const TDrawPlane& plane, const TVideoDrawParams& params, TColor color) {
  TShader* shader = fShaderLevel >= 1 ? Shader(TDrawerShader::VideoMask) : nullptr;
  if (shader) {
    UseShader(shader);
    const float constants[4] = {params.invert ? 1.0f : 0.0f, 0, 0, 0};
    SetShaderConstants(constants);
  }
  DrawTexturedQuad(video.Planes(), std::span(&params.source, 1), plane, shader ? color : (color | 0x00FFFFFFu),
                   params.antialiased != 0);
  if (shader) UseShader(nullptr);
}

void T3DDrawer::DrawPicturePlane(T3DYUV& video, const TDrawPlane& plane, const TVideoDrawParams& params, TColor color) {
  // Colourising needs the correction shader; a plain picture is drawn in
  // white, which leaves its colours as they are.
  TShader* correction = fShaderLevel >= 1 ? Shader(TDrawerShader::ColorCorrection) : nullptr;
  const bool colorized = params.colorizeDegree > 0 && correction;
  if (colorized) {
    UseShader(correction);
    const float constants[4] = {params.colorizeDegree, 0, 0, 0};
    SetShaderConstants(constants);
  }
  DrawTexturedQuad(video.Planes(), std::span(&params.source, 1), plane, colorized ? color : (color | 0x00FFFFFFu),
                   params.antialiased != 0);
  if (colorized) UseShader(nullptr);
}

}  // namespace zel
