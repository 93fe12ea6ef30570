// A fixture for tests that draw transition frames with zeltool: each frame
// of a red slide A and a blue slide B is drawn into a folder of the test's
// own and kept for probing.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "imaging/image_lib_store.h"
#include "imaging/image_loader.h"
#include "run_program.h"

namespace zel::testing_support {

class TransitionFrames : public testing::Test {
 protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    fRoot = std::filesystem::temp_directory_path() /
            ("zel_" + std::string(test->test_suite_name()) + "_" + std::to_string(getpid()) + "_" + test->name());
    std::filesystem::create_directories(fRoot);
  }
  void TearDown() override { std::filesystem::remove_all(fRoot); }

  // Draws class C variant V at progress P (hard edges unless given) and
  // keeps the frame in fImage.
  void Draw(int effectClass, int variant, double progress, const std::string& params = "") {
    const std::filesystem::path out = fRoot / "frame.png";
    const auto run = RunProgram("ASAN_OPTIONS=detect_leaks=0 " + std::string(ZELTOOL_PATH) + " transition --class " +
                                std::to_string(effectClass) + " --variant " + std::to_string(variant) + " --progress " +
                                std::to_string(progress) + " " + params + " '" + out.string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("ssert"), std::string::npos) << run.output;
    fImage = LoadImageFile(out.string());
    ASSERT_NE(fImage, nullptr);
  }

  std::filesystem::path fRoot;
  std::unique_ptr<TImage> fImage;
};

}  // namespace zel::testing_support
