// The encoder that works on a thread of its own: frames reach the wrapped
// encoder complete and in order, its failures come back to the caller, and
// a real clip made through it reads back.
#include "video/threaded_video_encoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "imaging/bitmap.h"
#include "imaging/color.h"
#include "imaging/pixel_format.h"
#include "video/clip_reader.h"

namespace zel {
namespace {

// Keeps the first pixel of every frame; fails at a chosen frame.
class TRecordingEncoder : public TVideoEncoder {
 public:
  TRecordingEncoder(std::vector<TColor>& seen, int failAt, bool& finished)
      : fSeen(seen), fFailAt(failAt), fFinished(finished) {}
  bool Open(const TVideoSettings&, std::string&) override { return true; }
  bool AddFrame(const TBitmap& frame, std::string& error) override {
    if (static_cast<int>(fSeen.size()) == fFailAt) {
      error = "the disk is full";
      return false;
    }
    fSeen.push_back(frame.PixelColor(0, 0) & 0xFFFFFF);
    return true;
  }
  bool AddYuvFrame(std::span<const uint8_t> planes, std::string&) override {
    // YUV frames as 0xB0 and their first luma byte.
    fSeen.push_back(0xB0000000u | (planes.empty() ? 0u : planes[0]));
    return true;
  }
  bool RepeatFrame(std::string&) override {
    fSeen.push_back(0xC0000000u);
    return true;
  }
  bool AddAudio(std::span<const int16_t> sound, std::string&) override {
    // Where the sound came between the frames, and its first sample.
    fSeen.push_back(0xA0000000u | static_cast<uint16_t>(sound.empty() ? 0 : sound[0]));
    return true;
  }
  bool Finish(std::string&) override { return fFinished = true; }
  int64_t FramesAdded() const override { return static_cast<int64_t>(fSeen.size()); }

 private:
  std::vector<TColor>& fSeen;
  int fFailAt;
  bool& fFinished;
};

TVideoSettings Small() {
  TVideoSettings settings;
  settings.width = 8;
  settings.height = 6;
  return settings;
}

TEST(ThreadedVideoEncoder, FramesArriveCopiedAndInOrder) {
  std::vector<TColor> seen;
  bool finished = false;
  TThreadedVideoEncoder encoder(std::make_unique<TRecordingEncoder>(seen, -1, finished), 2);
  std::string error;
  ASSERT_TRUE(encoder.Open(Small(), error)) << error;
  // One bitmap, repainted after each call: the encoder must have taken a
  // copy, whatever it has got to.
  TDirectBitmap frame(8, 6, FormatA8R8G8B8());
  for (uint32_t i = 0; i < 20; ++i) {
    frame.Fill(frame.BoundsRect(), MakeColor(i, 255 - i, 7));
    ASSERT_TRUE(encoder.AddFrame(frame, error)) << error;
    frame.Fill(frame.BoundsRect(), MakeColor(0, 0, 0));
  }
  EXPECT_EQ(encoder.FramesAdded(), 20);
  ASSERT_TRUE(encoder.Finish(error)) << error;
  EXPECT_TRUE(finished);
  ASSERT_EQ(seen.size(), 20u);
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(seen[i], MakeColor(i, 255 - i, 7) & 0xFFFFFF) << i;
}

TEST(ThreadedVideoEncoder, YuvFramesAndRepeatsKeepTheirOrderAmongBitmaps) {
  std::vector<TColor> seen;
  bool finished = false;
  TThreadedVideoEncoder encoder(std::make_unique<TRecordingEncoder>(seen, -1, finished), 2);
  std::string error;
  ASSERT_TRUE(encoder.Open(Small(), error)) << error;
  std::vector<uint8_t> planes(8 * 6 * 3 / 2);
  TDirectBitmap frame(8, 6, FormatA8R8G8B8());
  for (uint8_t i = 0; i < 12; ++i) {
    planes.assign(planes.size(), static_cast<uint8_t>(16 + i));
    ASSERT_TRUE(encoder.AddYuvFrame(planes, error)) << error;
    // The caller's planes are reused at once: the queue holds a copy.
    planes.assign(planes.size(), 0);
    ASSERT_TRUE(encoder.RepeatFrame(error)) << error;
  }
  frame.Fill(frame.BoundsRect(), MakeColor(9, 8, 7));
  ASSERT_TRUE(encoder.AddFrame(frame, error)) << error;
  EXPECT_EQ(encoder.FramesAdded(), 25);
  ASSERT_TRUE(encoder.Finish(error)) << error;
  ASSERT_EQ(seen.size(), 25u);
  for (uint32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(seen[2 * i], 0xB0000000u | (16 + i)) << i;
    EXPECT_EQ(seen[2 * i + 1], 0xC0000000u) << i;
  }
  EXPECT_EQ(seen[24], MakeColor(9, 8, 7) & 0xFFFFFF);
}

TEST(ThreadedVideoEncoder, SoundKeepsItsPlaceBetweenTheFrames) {
  std::vector<TColor> seen;
  bool finished = false;
  TThreadedVideoEncoder encoder(std::make_unique<TRecordingEncoder>(seen, -1, finished), 2);
  TVideoSettings settings = Small();
  settings.audio = true;
  std::string error;
  ASSERT_TRUE(encoder.Open(settings, error)) << error;
  TDirectBitmap frame(8, 6, FormatA8R8G8B8());
  std::vector<int16_t> sound(6);
  for (uint32_t i = 0; i < 10; ++i) {
    frame.Fill(frame.BoundsRect(), MakeColor(i, 0, 0));
    ASSERT_TRUE(encoder.AddFrame(frame, error)) << error;
    // The caller's buffer is reused at once: the queue must hold a copy.
    sound.assign(6, static_cast<int16_t>(100 + i));
    ASSERT_TRUE(encoder.AddAudio(sound, error)) << error;
    sound.assign(6, 0);
  }
  ASSERT_TRUE(encoder.Finish(error)) << error;
  ASSERT_EQ(seen.size(), 20u);
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(seen[2 * i], MakeColor(i, 0, 0) & 0xFFFFFF) << i;
    EXPECT_EQ(seen[2 * i + 1], 0xA0000000u | (100 + i)) << i;
  }
  // Sound for a video opened without it is refused before it is queued.
  TThreadedVideoEncoder silent(std::make_unique<TRecordingEncoder>(seen, -1, finished));
  ASSERT_TRUE(silent.Open(Small(), error)) << error;
  EXPECT_FALSE(silent.AddAudio(sound, error));
  EXPECT_EQ(error, "the video was opened without sound");
}

TEST(ThreadedVideoEncoder, TheEncodersFailureComesBack) {
  std::vector<TColor> seen;
  bool finished = false;
  TThreadedVideoEncoder encoder(std::make_unique<TRecordingEncoder>(seen, 3, finished), 2);
  std::string error;
  ASSERT_TRUE(encoder.Open(Small(), error)) << error;
  TDirectBitmap frame(8, 6, FormatA8R8G8B8());
  // The failure of the fourth frame surfaces at a later call at the latest.
  bool refused = false;
  for (int i = 0; i < 10 && !refused; ++i) refused = !encoder.AddFrame(frame, error);
  if (refused) {
    EXPECT_EQ(error, "the disk is full");
  }
  error.clear();
  EXPECT_FALSE(encoder.Finish(error));
  EXPECT_EQ(error, "the disk is full");
  EXPECT_FALSE(finished);
  EXPECT_EQ(seen.size(), 3u);
  // A frame of another size is refused at once.
  TThreadedVideoEncoder other(std::make_unique<TRecordingEncoder>(seen, -1, finished));
  ASSERT_TRUE(other.Open(Small(), error));
  EXPECT_FALSE(other.AddFrame(TDirectBitmap(4, 4, FormatA8R8G8B8()), error));
  EXPECT_NE(error.find("must be a 8x6 A8R8G8B8 bitmap"), std::string::npos) << error;
}

TEST(ThreadedVideoEncoder, ARealClipThroughTheThreadReadsBack) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("zel_threaded_video_" + std::to_string(getpid()));
  fs::create_directories(root);
  TVideoSettings settings;
  settings.path = (root / "clip.mp4").string();
  settings.width = 32;
  settings.height = 32;
  settings.fps = 25;
  settings.preset = "ultrafast";
  {
    TThreadedVideoEncoder encoder(CreateVideoEncoder());
    std::string error;
    ASSERT_TRUE(encoder.Open(settings, error)) << error;
    TDirectBitmap frame(32, 32, FormatA8R8G8B8());
    for (int i = 0; i < 10; ++i) {
      frame.Fill(frame.BoundsRect(), i < 5 ? MakeColor(255, 255, 255) : MakeColor(0, 0, 0));
      ASSERT_TRUE(encoder.AddFrame(frame, error)) << error;
    }
    ASSERT_TRUE(encoder.Finish(error)) << error;
  }
  const auto clip = testing_support::DecodeClip(settings.path);
  ASSERT_EQ(clip.FrameCount(), 10u) << clip.error;
  EXPECT_TRUE(testing_support::ColorNear(clip.Rgb(4, 16, 16), 0xFFFFFF, 8)) << std::hex << clip.Rgb(4, 16, 16);
  EXPECT_TRUE(testing_support::ColorNear(clip.Rgb(5, 16, 16), 0x000000, 8)) << std::hex << clip.Rgb(5, 16, 16);
  fs::remove_all(root);
}

}  // namespace
}  // namespace zel
