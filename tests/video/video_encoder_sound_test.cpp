// The video encoder's sound track: AAC stereo at 44.1 kHz, exactly as long
// as the sound given, with a burst where it was given whatever the pieces
// the sound came in; and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "imaging/bitmap.h"
#include "imaging/pixel_format.h"
#include "video/sound_reader.h"
#include "video/video_encoder.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

constexpr int kFrameSamples = kVideoSoundRate / 10;  // at 10 frames a second

class VideoEncoderSound : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    fPath = fs::temp_directory_path() / ("zel_video_sound_" + std::to_string(getpid()) + "_" + name + ".mp4");
  }
  void TearDown() override { fs::remove(fPath); }
  TVideoSettings Settings(bool audio) const {
    TVideoSettings settings;
    settings.path = fPath.string();
    settings.width = 32;
    settings.height = 24;
    settings.fps = 10;
    settings.preset = "ultrafast";
    settings.audio = audio;
    return settings;
  }
  fs::path fPath;
};

TEST_F(VideoEncoderSound, TheTrackIsAsLongAsTheFramesWithTheBurstInPlace) {
  auto encoder = CreateVideoEncoder();
  std::string error;
  ASSERT_TRUE(encoder->Open(Settings(true), error)) << error;
  // 25 frames; a 1 kHz tone at half level through frames 12 to 14, given in
  // pieces that never match the encoder's 1,024 samples.
  std::vector<int16_t> sound(25 * kFrameSamples * 2, 0);
  for (int i = 0; i < 3 * kFrameSamples; ++i) {
    const double phase = 2 * std::numbers::pi * 1000.0 * i / kVideoSoundRate;
    const auto value = static_cast<int16_t>(std::lround(16383 * std::cos(phase)));
    sound[2 * (12 * kFrameSamples + i)] = value;
    sound[2 * (12 * kFrameSamples + i) + 1] = static_cast<int16_t>(-value);
  }
  TDirectBitmap frame(32, 24, FormatA8R8G8B8());
  const size_t pieces[] = {1, 1023, 1500, 7};
  size_t given = 0, piece = 0;
  for (size_t k = 0; k < 25; ++k) {
    ASSERT_TRUE(encoder->AddFrame(frame, error)) << error;
    while (given < (k + 1) * kFrameSamples * 2) {
      const size_t size = std::min(pieces[piece++ % 4] * 2, (k + 1) * kFrameSamples * 2 - given);
      ASSERT_TRUE(encoder->AddAudio(std::span(sound).subspan(given, size), error)) << error;
      given += size;
    }
  }
  ASSERT_TRUE(encoder->Finish(error)) << error;

  const auto track = testing_support::DecodeSound(fPath.string());
  ASSERT_EQ(track.error, "");
  ASSERT_TRUE(track.present);
  EXPECT_EQ(track.codec, "aac");
  EXPECT_EQ(track.sampleRate, 44100);
  EXPECT_EQ(track.channels, 2);
  EXPECT_NEAR(track.videoSeconds, 2.5, 1e-6);
  // Timestamps count samples: the track is exactly as long as was given.
  EXPECT_EQ(track.statedSamples, 25 * kFrameSamples);
  EXPECT_EQ(track.left.size(), 25u * kFrameSamples);
  // The encoder's 1,024 samples of priming must not move the sound against
  // the frames; AAC's own smearing of an onset is far less.
  EXPECT_NEAR(static_cast<double>(track.Onset(0.25f)), 12.0 * kFrameSamples, 256);
  EXPECT_GT(track.Onset(0.01f), 11 * kFrameSamples) << "the silence before it stays silent";
}

TEST_F(VideoEncoderSound, WithoutSoundThereIsNoTrackAndBadSoundIsRefused) {
  std::string error;
  auto encoder = CreateVideoEncoder();
  ASSERT_TRUE(encoder->Open(Settings(false), error)) << error;
  ASSERT_TRUE(encoder->AddFrame(TDirectBitmap(32, 24, FormatA8R8G8B8()), error)) << error;
  EXPECT_FALSE(encoder->AddAudio(std::vector<int16_t>{1, 2}, error));
  EXPECT_EQ(error, "the video was opened without sound");
  ASSERT_TRUE(encoder->Finish(error)) << error;
  const auto none = testing_support::DecodeSound(fPath.string());
  ASSERT_EQ(none.error, "");
  EXPECT_FALSE(none.present);

  TVideoSettings settings = Settings(true);
  settings.audioCodec = "libx264";
  EXPECT_FALSE(CreateVideoEncoder()->Open(settings, error));
  EXPECT_EQ(error, "the audio encoder libx264 is missing from FFmpeg's libraries");
  EXPECT_FALSE(fs::exists(PartialVideoPath(settings.path)));
  encoder = CreateVideoEncoder();
  ASSERT_TRUE(encoder->Open(Settings(true), error)) << error;
  EXPECT_FALSE(encoder->AddAudio(std::vector<int16_t>{1, 2, 3}, error));
  EXPECT_EQ(error, "stereo sound comes in pairs of samples");
}

}  // namespace
}  // namespace zel
