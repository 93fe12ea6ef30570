// The fixture of the tests that draw tiled pictures straight through a
// screen: a 320 x 240 window, its screen in a scene, a texture manager,
// and the back buffer read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "gl_test_support.h"
#include "imaging/pixel_format.h"
#include "render/tiled_texture.h"

namespace zel::testing_support {

class TiledScreenTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override {
    if (!Get3DEngine()) ZEL_NO_GL_HERE();
    fWindow = TDeviceWindow::Create(kWidth, kHeight, false, "tiled picture test");
    ASSERT_NE(fWindow, nullptr);
    fScreen = std::make_unique<T3DScreen>();
    fScreen->AssignDevice(&fWindow->Device());
    ASSERT_TRUE(fScreen->BeginScene());
    fManager = std::make_unique<TTextureManager6>(fScreen.get());
  }
  void TearDown() override {
    fManager.reset();
    fScreen.reset();
    fWindow.reset();
  }

  std::unique_ptr<TMultiTexture6> Texture(TBitmap& picture, bool antialiased = false) {
    auto texture = std::make_unique<TMultiTexture6>(*fManager);
    texture->SetSource(&picture, 0, false, 1, 1, picture.BoundsRect());
    texture->Antialiased = antialiased;
    return texture;
  }
  std::unique_ptr<TDirectBitmap> ReadBack() {
    fScreen->Batcher().Flush();
    auto bitmap = std::make_unique<TDirectBitmap>(kWidth, kHeight, FormatA8R8G8B8());
    EXPECT_TRUE(fScreen->Renderer()->GetBackBuffer()->CopyToBitmap(*bitmap));
    return bitmap;
  }

  std::unique_ptr<TDeviceWindow> fWindow;
  std::unique_ptr<T3DScreen> fScreen;
  std::unique_ptr<TTextureManager6> fManager;
};

}  // namespace zel::testing_support
