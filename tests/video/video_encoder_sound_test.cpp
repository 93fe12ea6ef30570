// The video encoder's sound track: AAC stereo at 44.1 kHz beside the
// frames, as long as they are, with a burst sounding where it was given,
// whatever the sizes of the pieces the sound came in; and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/color.h"
#include "imaging/pixel_format.h"
#include "video/sound_reader.h"
#include "video/threaded_video_encoder.h"
#include "video/video_encoder.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::DecodeSound;

constexpr int kFps = 10;
constexpr int kFrameSamples = kVideoSoundRate / kFps;  // 4,410 a frame at 10 frames a second
constexpr float kBurstLevel = 0.5f;

// Interleaved stereo for frames [0, frames): silent but for a 1 kHz tone of
// kBurstLevel from the first sample of frame burstFrom to the end of
// burstTo - 1.
std::vector<int16_t> ShowSound(int frames, int burstFrom, int burstTo) {
  std::vector<int16_t> sound(static_cast<size_t>(frames) * kFrameSamples * 2, 0);
  for (int i = burstFrom * kFrameSamples; i < burstTo * kFrameSamples; ++i) {
    const double phase = 2 * std::numbers::pi * 1000.0 * (i - burstFrom * kFrameSamples) / kVideoSoundRate;
    // A sine starts at 0: a quarter period in, it has reached the level.
    const auto value = static_cast<int16_t>(std::lround(32767 * kBurstLevel * std::cos(phase)));
    sound[2 * static_cast<size_t>(i)] = value;
    sound[2 * static_cast<size_t>(i) + 1] = static_cast<int16_t>(-value);
  }
  return sound;
}

class VideoEncoderSound : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    fRoot = fs::temp_directory_path() / ("zel_video_sound_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
  }
  void TearDown() override { fs::remove_all(fRoot); }

  TVideoSettings Settings(bool audio = true) const {
    TVideoSettings settings;
    settings.path = (fRoot / "clip.mp4").string();
    settings.width = 32;
    settings.height = 24;
    settings.fps = kFps;
    settings.preset = "ultrafast";
    settings.audio = audio;
    return settings;
  }
  // Frames with their sound after each, the sound cut into pieces of the
  // sizes given in turn (in samples per channel), across frame ends.
  static void Encode(TVideoEncoder& encoder, int frames, const std::vector<int16_t>& sound,
                     const std::vector<size_t>& pieces) {
    TDirectBitmap frame(32, 24, FormatA8R8G8B8());
    frame.Fill(frame.BoundsRect(), MakeColor(0, 128, 255));
    std::string error;
    size_t given = 0, piece = 0;
    for (int k = 0; k < frames; ++k) {
      ASSERT_TRUE(encoder.AddFrame(frame, error)) << error;
      const size_t due = static_cast<size_t>(k + 1) * kFrameSamples * 2;
      while (given < due) {
        const size_t size = std::min(pieces[piece++ % pieces.size()] * 2, due - given);
        ASSERT_TRUE(encoder.AddAudio(std::span(sound).subspan(given, size), error)) << error;
        given += size;
      }
    }
  }

  fs::path fRoot;
};

TEST_F(VideoEncoderSound, TheTrackIsAacStereoAsLongAsTheFrames) {
  const TVideoSettings settings = Settings();
  auto encoder = CreateVideoEncoder();
  std::string error;
  ASSERT_TRUE(encoder->Open(settings, error)) << error;
  // 25 frames of silence in pieces that never match the encoder's frames.
  Encode(*encoder, 25, ShowSound(25, 0, 0), {1, 1023, 1500, 7});
  ASSERT_TRUE(encoder->Finish(error)) << error;

  const auto sound = DecodeSound(settings.path);
  ASSERT_EQ(sound.error, "");
  ASSERT_TRUE(sound.present);
  EXPECT_EQ(sound.codec, "aac");
  EXPECT_EQ(sound.sampleRate, 44100);
  EXPECT_EQ(sound.channels, 2);
  EXPECT_NEAR(sound.videoSeconds, 2.5, 1e-6);
  // Timestamps count samples: the track is exactly as long as was given,
  // and the decoder gives all of it.
  EXPECT_EQ(sound.statedSamples, 25 * kFrameSamples);
  EXPECT_EQ(sound.left.size(), 25u * kFrameSamples);
  EXPECT_NEAR(sound.Seconds(), sound.videoSeconds, 1.0 / kFps);
  EXPECT_LT(sound.Onset(0.01f), 0) << "silence decodes as silence";
}

TEST_F(VideoEncoderSound, ABurstSoundsWhileItsFramesAreShown) {
  const TVideoSettings settings = Settings();
  auto encoder = CreateVideoEncoder();
  std::string error;
  ASSERT_TRUE(encoder->Open(settings, error)) << error;
  // A whole frame's sound per call, as the export gives it.
  Encode(*encoder, 20, ShowSound(20, 12, 15), {kFrameSamples});
  ASSERT_TRUE(encoder->Finish(error)) << error;

  const auto sound = DecodeSound(settings.path);
  ASSERT_EQ(sound.error, "");
  const int64_t onset = sound.Onset(kBurstLevel / 2);
  // The encoder's priming must not move the sound against the frames: 1,024
  // samples of it would, AAC's own smearing of an onset would not.
  EXPECT_NEAR(static_cast<double>(onset), 12.0 * kFrameSamples, kFrameSamples) << onset;
  EXPECT_NEAR(static_cast<double>(onset), 12.0 * kFrameSamples, 256) << onset;
  // It ends with frame 15: past that the track is silent again.
  float after = 0;
  for (size_t i = 16 * kFrameSamples; i < sound.left.size(); ++i) after = std::max(after, std::fabs(sound.left[i]));
  EXPECT_LT(after, 0.05f);
  EXPECT_EQ(sound.statedSamples, 20 * kFrameSamples);
  EXPECT_NEAR(sound.Seconds(), 2.0, 1.0 / kFps);
}

TEST_F(VideoEncoderSound, ThroughTheEncodersThreadTheSoundKeepsItsPlace) {
  const TVideoSettings settings = Settings();
  {
    TThreadedVideoEncoder encoder(CreateVideoEncoder());
    std::string error;
    ASSERT_TRUE(encoder.Open(settings, error)) << error;
    Encode(encoder, 20, ShowSound(20, 5, 8), {333, kFrameSamples});
    ASSERT_TRUE(encoder.Finish(error)) << error;
  }
  const auto sound = DecodeSound(settings.path);
  ASSERT_EQ(sound.error, "");
  EXPECT_NEAR(static_cast<double>(sound.Onset(kBurstLevel / 2)), 5.0 * kFrameSamples, kFrameSamples);
  EXPECT_NEAR(sound.Seconds(), sound.videoSeconds, 1.0 / kFps);
}

TEST_F(VideoEncoderSound, AVideoWithoutSoundHasNoSoundStreamAndTakesNone) {
  const TVideoSettings settings = Settings(false);
  auto encoder = CreateVideoEncoder();
  std::string error;
  ASSERT_TRUE(encoder->Open(settings, error)) << error;
  TDirectBitmap frame(32, 24, FormatA8R8G8B8());
  ASSERT_TRUE(encoder->AddFrame(frame, error)) << error;
  const std::vector<int16_t> pair = {1, 2};
  EXPECT_FALSE(encoder->AddAudio(pair, error));
  EXPECT_EQ(error, "the video was opened without sound");
  ASSERT_TRUE(encoder->Finish(error)) << error;
  const auto sound = DecodeSound(settings.path);
  ASSERT_EQ(sound.error, "");
  EXPECT_FALSE(sound.present);
  EXPECT_NEAR(sound.videoSeconds, 0.1, 1e-6);
}

TEST_F(VideoEncoderSound, BadSoundIsRefusedAndAFailedOpenLeavesNoFile) {
  std::string error;
  for (const char* codec : {"zel-no-such-encoder", "libx264"}) {
    TVideoSettings settings = Settings();
    settings.audioCodec = codec;
    EXPECT_FALSE(CreateVideoEncoder()->Open(settings, error));
    EXPECT_EQ(error, std::string("the audio encoder ") + codec + " is missing from FFmpeg's libraries");
    EXPECT_FALSE(fs::exists(settings.path));
    EXPECT_FALSE(fs::exists(PartialVideoPath(settings.path)));
  }
  auto encoder = CreateVideoEncoder();
  ASSERT_TRUE(encoder->Open(Settings(), error)) << error;
  // A left sample without its right one.
  const std::vector<int16_t> odd = {1, 2, 3};
  EXPECT_FALSE(encoder->AddAudio(odd, error));
  EXPECT_EQ(error, "stereo sound comes in pairs of samples");
}

}  // namespace
}  // namespace zel
