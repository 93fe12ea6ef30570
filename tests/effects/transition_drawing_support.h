// The fixture of the tests that draw transitions on a real GL drawer: the
// transition catalogue installed for each test and taken away after it.
#pragma once

#include "drawer_test_support.h"
#include "effects/transition_catalogue.h"
#include "show/zel_filter.h"

namespace zel::testing_support {

class GLTransitionTest : public GLDrawerTest {
 protected:
  void SetUp() override {
    GLDrawerTest::SetUp();
    InstallTransitions();
  }
  void TearDown() override {
    gTransitionFactory.Install(nullptr);
    GLDrawerTest::TearDown();
  }
};

// Quadrants of four colours over the width and height.
inline void DrawQuadrants(TDeviceDrawer& drawer, const TColor (&colors)[4], float width, float height) {
  const float w = width / 2, h = height / 2;
  drawer.DrawBox(SolidBox(colors[0], w, h), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0});
  drawer.DrawBox(SolidBox(colors[1], w, h), {w, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0});
  drawer.DrawBox(SolidBox(colors[2], w, h), {0, h, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0});
  drawer.DrawBox(SolidBox(colors[3], w, h), {w, h, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0});
}

// A transition of the class and variant lasting 1 s.
inline TSlideEffect OneSecondEffect(int32_t effectClass, int32_t variant = 0) {
  TSlideEffect effect;
  effect.effectClass = effectClass;
  effect.variant = variant;
  effect.duration = 1000;
  return effect;
}

}  // namespace zel::testing_support
