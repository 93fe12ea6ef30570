// The encoder that works on a thread of its own: frames, sound and fades
// reach the wrapped encoder complete and in order, its failures come back
// to the caller, and real clips made through it read back.
#include "video/threaded_video_encoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "imaging/bitmap.h"
#include "imaging/color.h"
#include "imaging/pixel_format.h"
#include "video/clip_reader.h"

namespace zel {
namespace {

// Keeps the first pixel of every frame; fails at a chosen frame. Given a
// gate, it takes nothing until the gate opens, so that the caller queues
// all it gives first.
class TRecordingEncoder : public TVideoEncoder {
 public:
  TRecordingEncoder(std::vector<TColor>& seen, int failAt, bool& finished, std::shared_future<void> gate = {})
      : fSeen(seen), fFailAt(failAt), fFinished(finished), fGate(std::move(gate)) {}
  bool Open(const TVideoSettings&, std::string&) override { return true; }
  bool AddFrame(const TBitmap& frame, std::string& error) override {
    WaitAtGate();
    if (static_cast<int>(fSeen.size()) == fFailAt) {
      error = "the disk is full";
      return false;
    }
    fSeen.push_back(frame.PixelColor(0, 0) & 0xFFFFFF);
    return true;
  }
  bool AddYuvFrame(std::span<const uint8_t> planes, std::string&) override {
    WaitAtGate();
    // YUV frames as 0xB0 and their first luma byte.
    fSeen.push_back(0xB0000000u | (planes.empty() ? 0u : planes[0]));
    return true;
  }
  bool RepeatFrame(std::string&) override {
    WaitAtGate();
    fSeen.push_back(0xC0000000u);
    return true;
  }
  // The ends as 0xE0 and the red of each end's first pixel.
  bool SetFadeEnds(const TBitmap& from, const TBitmap& to, std::string&) override {
    WaitAtGate();
    fFadeFrom = static_cast<int>(from.PixelColor(0, 0) >> 16 & 0xFF);
    fFadeTo = static_cast<int>(to.PixelColor(0, 0) >> 16 & 0xFF);
    fSeen.push_back(0xE0000000u | static_cast<uint32_t>(fFadeFrom) << 8 | static_cast<uint32_t>(fFadeTo));
    return true;
  }
  // Fade frames as 0xD0, the reds of the ends they mix, and their alpha.
  bool AddFadeFrame(uint8_t alpha, std::string& error) override {
    WaitAtGate();
    if (fFadeFrom < 0) {
      error = "no fade ends to mix";
      return false;
    }
    fSeen.push_back(0xD0000000u | static_cast<uint32_t>(fFadeFrom) << 16 | static_cast<uint32_t>(fFadeTo) << 8 | alpha);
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
  void WaitAtGate() const {
    if (fGate.valid()) fGate.wait();
  }

  std::vector<TColor>& fSeen;
  int fFailAt;
  bool& fFinished;
  std::shared_future<void> fGate;
  int fFadeFrom = -1, fFadeTo = -1;  // the reds of the ends' first pixels
};

// Takes bitmaps only: fades fail as the interface's defaults make them.
class TBitmapOnlyEncoder : public TVideoEncoder {
 public:
  bool Open(const TVideoSettings&, std::string&) override { return true; }
  bool AddFrame(const TBitmap&, std::string&) override { return true; }
  bool AddAudio(std::span<const int16_t>, std::string&) override { return true; }
  bool Finish(std::string&) override { return true; }
  int64_t FramesAdded() const override { return 0; }
};

// Opens a gate, at the latest when it goes out of scope. Declared after the
// encoder that waits at the gate, it opens before that encoder's thread is
// joined, however a test ends.
class TGateOpener {
 public:
  explicit TGateOpener(std::promise<void>& gate) : fGate(gate) {}
  ~TGateOpener() { Open(); }
  void Open() {
    if (fOpened) return;
    fOpened = true;
    fGate.set_value();
  }

 private:
  std::promise<void>& fGate;
  bool fOpened = false;
};

TVideoSettings Small() {
  TVideoSettings settings;
  settings.width = 8;
  settings.height = 6;
  return settings;
}

void FillRed(TDirectBitmap& bitmap, uint32_t red) { bitmap.Fill(bitmap.BoundsRect(), MakeColor(red, 0, 0)); }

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

TEST(ThreadedVideoEncoder, FadesKeepTheirOrderAndMixTheEndsGivenBeforeThem) {
  std::vector<TColor> seen;
  bool finished = false;
  // The wrapped encoder takes nothing until all is queued: the second ends
  // wait in the queue while the fade frames before them are mixed.
  std::promise<void> gate;
  TThreadedVideoEncoder encoder(std::make_unique<TRecordingEncoder>(seen, -1, finished, gate.get_future().share()), 16);
  TGateOpener opener(gate);
  std::string error;
  ASSERT_TRUE(encoder.Open(Small(), error)) << error;
  TDirectBitmap frame(8, 6, FormatA8R8G8B8()), from(8, 6, FormatA8R8G8B8()), to(8, 6, FormatA8R8G8B8());
  std::vector<uint8_t> planes(8 * 6 * 3 / 2, 21);
  FillRed(frame, 1);
  ASSERT_TRUE(encoder.AddFrame(frame, error)) << error;
  FillRed(from, 10);
  FillRed(to, 20);
  ASSERT_TRUE(encoder.SetFadeEnds(from, to, error)) << error;
  // The caller's bitmaps are reused at once: the queue holds copies.
  FillRed(from, 99);
  FillRed(to, 99);
  ASSERT_TRUE(encoder.AddFadeFrame(0, error)) << error;
  ASSERT_TRUE(encoder.AddFadeFrame(100, error)) << error;
  ASSERT_TRUE(encoder.RepeatFrame(error)) << error;
  ASSERT_TRUE(encoder.AddYuvFrame(planes, error)) << error;
  FillRed(from, 30);
  FillRed(to, 40);
  ASSERT_TRUE(encoder.SetFadeEnds(from, to, error)) << error;
  ASSERT_TRUE(encoder.AddFadeFrame(50, error)) << error;
  FillRed(frame, 2);
  ASSERT_TRUE(encoder.AddFrame(frame, error)) << error;
  ASSERT_TRUE(encoder.AddFadeFrame(255, error)) << error;
  // The ends are no frame.
  EXPECT_EQ(encoder.FramesAdded(), 8);
  opener.Open();
  ASSERT_TRUE(encoder.Finish(error)) << error;
  const std::vector<TColor> expected = {MakeColor(1, 0, 0) & 0xFFFFFF,
                                        0xE0000A14u,
                                        0xD00A1400u,
                                        0xD00A1464u,
                                        0xC0000000u,
                                        0xB0000015u,
                                        0xE0001E28u,
                                        0xD01E2832u,
                                        MakeColor(2, 0, 0) & 0xFFFFFF,
                                        0xD01E28FFu};
  EXPECT_EQ(seen, expected);
}

TEST(ThreadedVideoEncoder, FadesWithoutEndsOrWithEndsOfAnotherSizeAreRefused) {
  std::vector<TColor> seen;
  bool finished = false;
  TThreadedVideoEncoder encoder(std::make_unique<TRecordingEncoder>(seen, -1, finished));
  const TDirectBitmap end(8, 6, FormatA8R8G8B8()), small(4, 4, FormatA8R8G8B8());
  std::string error;
  EXPECT_FALSE(encoder.SetFadeEnds(end, end, error));
  EXPECT_EQ(error, "the video encoder is not open");
  ASSERT_TRUE(encoder.Open(Small(), error)) << error;
  // Refused at once, before anything is queued.
  EXPECT_FALSE(encoder.AddFadeFrame(7, error));
  EXPECT_EQ(error, "no fade ends to mix");
  EXPECT_FALSE(encoder.SetFadeEnds(end, small, error));
  EXPECT_NE(error.find("must be a 8x6 A8R8G8B8 bitmap"), std::string::npos) << error;
  EXPECT_FALSE(encoder.SetFadeEnds(small, end, error));
  EXPECT_FALSE(encoder.AddFadeFrame(7, error));
  EXPECT_EQ(error, "no fade ends to mix");
  EXPECT_EQ(encoder.FramesAdded(), 0);
  ASSERT_TRUE(encoder.Finish(error)) << error;
  EXPECT_TRUE(seen.empty());

  // A wrapped encoder that mixes no fades: its refusal comes back.
  TThreadedVideoEncoder plain(std::make_unique<TBitmapOnlyEncoder>());
  ASSERT_TRUE(plain.Open(Small(), error)) << error;
  ASSERT_TRUE(plain.SetFadeEnds(end, end, error)) << error;
  plain.AddFadeFrame(7, error);
  error.clear();
  EXPECT_FALSE(plain.Finish(error));
  EXPECT_EQ(error, "this video encoder mixes no fades");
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

// A real 32 x 32 clip at 25 frames a second, encoded fast.
TVideoSettings RealClip(const std::string& path) {
  TVideoSettings settings;
  settings.path = path;
  settings.width = 32;
  settings.height = 32;
  settings.fps = 25;
  settings.preset = "ultrafast";
  return settings;
}

TEST(ThreadedVideoEncoder, ARealClipThroughTheThreadReadsBack) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("zel_threaded_video_" + std::to_string(getpid()));
  fs::create_directories(root);
  TVideoSettings settings = RealClip((root / "clip.mp4").string());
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

TEST(ThreadedVideoEncoder, ARealFadeThroughTheThreadMixesTheEndsGivenBeforeEachFrame) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("zel_threaded_fade_" + std::to_string(getpid()));
  fs::create_directories(root);
  TVideoSettings settings = RealClip((root / "clip.mp4").string());
  settings.crf = 0;  // lossless: the mixed samples read back exactly
  {
    TThreadedVideoEncoder encoder(CreateVideoEncoder());
    std::string error;
    ASSERT_TRUE(encoder.Open(settings, error)) << error;
    TDirectBitmap white(32, 32, FormatA8R8G8B8()), black(32, 32, FormatA8R8G8B8()), grey(32, 32, FormatA8R8G8B8());
    white.Fill(white.BoundsRect(), MakeColor(255, 255, 255));
    black.Fill(black.BoundsRect(), MakeColor(0, 0, 0));
    grey.Fill(grey.BoundsRect(), MakeColor(100, 100, 100));
    ASSERT_TRUE(encoder.AddFrame(white, error)) << error;
    ASSERT_TRUE(encoder.SetFadeEnds(white, black, error)) << error;
    ASSERT_TRUE(encoder.AddFadeFrame(128, error)) << error;
    ASSERT_TRUE(encoder.SetFadeEnds(black, grey, error)) << error;
    ASSERT_TRUE(encoder.AddFadeFrame(0, error)) << error;
    ASSERT_TRUE(encoder.AddFadeFrame(255, error)) << error;
    ASSERT_TRUE(encoder.AddFrame(black, error)) << error;
    ASSERT_TRUE(encoder.AddFrame(grey, error)) << error;
    ASSERT_TRUE(encoder.Finish(error)) << error;
  }
  const auto clip = testing_support::DecodeClip(settings.path);
  fs::remove_all(root);
  ASSERT_EQ(clip.FrameCount(), 6u) << clip.error;
  // White and black luma are 235 and 16; half way, (235 x 127 + 16 x 128)
  // / 255 = 125.07.
  EXPECT_EQ(clip.Luma(0, 16, 16), 235);
  EXPECT_EQ(clip.Luma(4, 16, 16), 16);
  EXPECT_EQ(clip.Luma(1, 16, 16), 125);
  EXPECT_EQ(clip.luma[2], clip.luma[4]);
  EXPECT_EQ(clip.luma[3], clip.luma[5]);
  EXPECT_EQ(clip.chromaU[3], clip.chromaU[5]);
}

}  // namespace
}  // namespace zel
