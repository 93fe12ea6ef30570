// The raw-GL peers of the drawer benchmark: frames of blended, textured
// pictures with nothing of ours in between, each scene in its own hidden
// window and context, so that they can be drawn in turn with the drawer.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "raw_gl.h"

namespace zel::bench {

struct TPictureSceneSize {
  int Width = 1920, Height = 1080;  // the frame
  int Pictures = 30;
  int PictureWidth = 2000, PictureHeight = 1500;  // the level drawn
};

// A texture of pseudo-random opaque texels, filtered linearly, clamped.
inline GLuint NoiseTexture(int width, int height, uint32_t seed) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | static_cast<uint32_t>((i + seed) * 2654435761u >> 8);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

// Blended quads at 90 % opacity from a list of (x, y, u, v) vertices.
class TRawQuads {
 public:
  TRawQuads(int width, int height) : fWindow(width, height) {
    if (!fWindow.Ok()) return;
    const char* vertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
out vec2 vTex;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); vTex = aTex; })";
    const char* fragment = R"(#version 330 core
in vec2 vTex;
uniform sampler2D uTex;
out vec4 color;
void main() { color = texture(uTex, vTex) * vec4(1.0, 1.0, 1.0, 0.9); })";
    fWindow.UseProgram(vertex, fragment);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, width, height);
  }
  ~TRawQuads() {
    if (!fWindow.Ok()) return;
    fWindow.MakeCurrent();
    if (!fTextures.empty()) glDeleteTextures(static_cast<GLsizei>(fTextures.size()), fTextures.data());
    glDeleteBuffers(1, &fBuffer);
    glDeleteVertexArrays(1, &fArray);
  }
  TRawQuads(const TRawQuads&) = delete;
  TRawQuads& operator=(const TRawQuads&) = delete;

  bool Ok() const { return fWindow.Ok(); }
  TRawGLWindow& Window() { return fWindow; }
  std::vector<GLuint>& Textures() { return fTextures; }
  void SetVertices(const std::vector<float>& vertices) {
    glGenVertexArrays(1, &fArray);
    glGenBuffers(1, &fBuffer);
    glBindVertexArray(fArray);
    glBindBuffer(GL_ARRAY_BUFFER, fBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
  }
  // Shows the frame and waits for the device to finish it.
  void Finish() {
    SDL_GL_SwapWindow(fWindow.Window());
    glFinish();
  }

 private:
  TRawGLWindow fWindow;
  std::vector<GLuint> fTextures;
  GLuint fArray = 0, fBuffer = 0;
};

// Six vertices of a quad from (x0, y0) to (x1, y1) (NDC), textured from
// (u0, v0) to (u1, v1).
inline void AddQuad(std::vector<float>& out, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                    float v1) {
  const float quad[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1},
                            {x0, y0, u0, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
  for (const auto& v : quad) out.insert(out.end(), v, v + 4);
}

// One full-screen quad per layer, a texture of the drawn level per picture.
class TRawLayersScene {
 public:
  explicit TRawLayersScene(const TPictureSceneSize& size) : fSize(size), fQuads(size.Width, size.Height) {
    if (!fQuads.Ok()) return;
    for (int t = 0; t < size.Pictures; ++t) {
      fQuads.Textures().push_back(NoiseTexture(size.PictureWidth, size.PictureHeight, 0));
    }
    std::vector<float> vertices;
    AddQuad(vertices, -1, -1, 1, 1, 0, 0, 1, 1);
    fQuads.SetVertices(vertices);
  }
  bool Ok() const { return fQuads.Ok(); }
  void MakeCurrent() { fQuads.Window().MakeCurrent(); }
  // A frame of that many layers; the fraction of a layer left is a quad
  // over that share of the frame.
  void Draw(double layers) {
    glClear(GL_COLOR_BUFFER_BIT);
    const int whole = static_cast<int>(layers);
    for (int i = 0; i < whole; ++i) {
      glBindTexture(GL_TEXTURE_2D, fQuads.Textures()[static_cast<size_t>(i % fSize.Pictures)]);
      glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glViewport(0, 0, static_cast<GLsizei>(fSize.Width * (layers - whole)), fSize.Height);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glViewport(0, 0, fSize.Width, fSize.Height);
    fQuads.Finish();
  }

 private:
  TPictureSceneSize fSize;
  TRawQuads fQuads;
};

// The pictures cut as the drawer cuts them (254 texels inside a one-texel
// border, tiles of 256 x 256), placed as the drawer places them (covering
// the frame's width, picture i moved by (i % 3 - 1, -20 - i % 5)), one
// draw a tile. Each tile has its own texture, or (wholePicture) all of a
// picture's tiles read one texture of the whole picture.
class TRawTilesScene {
 public:
  TRawTilesScene(const TPictureSceneSize& size, bool wholePicture)
      : fSize(size), fWhole(wholePicture), fQuads(size.Width, size.Height) {
    if (!fQuads.Ok()) return;
    std::vector<float> vertices;
    for (int p = 0; p < size.Pictures; ++p) AddPicture(p, vertices);
    fQuads.SetVertices(vertices);
    const size_t textures = fWhole ? static_cast<size_t>(size.Pictures) : fTextureOfTile.size();
    for (size_t t = 0; t < textures; ++t) {
      fQuads.Textures().push_back(fWhole ? NoiseTexture(size.PictureWidth, size.PictureHeight, static_cast<uint32_t>(t))
                                         : NoiseTexture(256, 256, static_cast<uint32_t>(t)));
    }
  }
  bool Ok() const { return fQuads.Ok(); }
  void MakeCurrent() { fQuads.Window().MakeCurrent(); }
  size_t TileCount() const { return fTextureOfTile.size(); }
  void Draw() {
    glClear(GL_COLOR_BUFFER_BIT);
    for (size_t t = 0; t < fTextureOfTile.size(); ++t) {
      glBindTexture(GL_TEXTURE_2D, fQuads.Textures()[fTextureOfTile[t]]);
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(6 * t), 6);
    }
    fQuads.Finish();
  }

 private:
  void AddPicture(int index, std::vector<float>& vertices) {
    constexpr int kInterior = 254;
    const float scale = static_cast<float>(fSize.Width) / static_cast<float>(fSize.PictureWidth);
    const float left = static_cast<float>(index % 3 - 1), top = static_cast<float>(-20 - index % 5);
    auto ndcX = [&](float x) { return x / static_cast<float>(fSize.Width) * 2 - 1; };
    auto ndcY = [&](float y) { return 1 - y / static_cast<float>(fSize.Height) * 2; };
    for (int y = 0; y < fSize.PictureHeight; y += kInterior) {
      for (int x = 0; x < fSize.PictureWidth; x += kInterior) {
        const int w = std::min(kInterior, fSize.PictureWidth - x), h = std::min(kInterior, fSize.PictureHeight - y);
        // Texels of the tile's interior: from (1, 1) in its own texture,
        // from (x, y) in the picture's.
        const float tw = fWhole ? static_cast<float>(fSize.PictureWidth) : 256;
        const float th = fWhole ? static_cast<float>(fSize.PictureHeight) : 256;
        const float u0 = static_cast<float>(fWhole ? x : 1) / tw, v0 = static_cast<float>(fWhole ? y : 1) / th;
        AddQuad(vertices, ndcX(left + scale * static_cast<float>(x)), ndcY(top + scale * static_cast<float>(y)),
                ndcX(left + scale * static_cast<float>(x + w)), ndcY(top + scale * static_cast<float>(y + h)), u0, v0,
                u0 + static_cast<float>(w) / tw, v0 + static_cast<float>(h) / th);
        fTextureOfTile.push_back(fWhole ? static_cast<size_t>(index) : fTextureOfTile.size());
      }
    }
  }

  TPictureSceneSize fSize;
  bool fWhole;
  TRawQuads fQuads;
  std::vector<size_t> fTextureOfTile;
};

}  // namespace zel::bench
