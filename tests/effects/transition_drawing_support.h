// The fixture of the tests that draw transitions on a real GL drawer: the
// transition catalogue installed for each test and taken away after it.
#pragma once

#include "drawer_test_support.h"
#include "effects/transition_catalogue.h"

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

}  // namespace zel::testing_support
