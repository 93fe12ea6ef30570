// The export's sound, apart from any show: the samples each frame carries
// add up exactly at any frame rate, a source that gives the wrong count is
// kept to the frame's share, and the WAV file of the sound alone.
#include "player/export_sound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "player/wav_sound_file.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

TEST(ExportSoundFrames, EveryFrameBoundaryIsRoundedFromTheFrameCount) {
  EXPECT_EQ(ExportSoundFrames(0, 30), 0);
  EXPECT_EQ(ExportSoundFrames(1, 30), 1470);
  EXPECT_EQ(ExportSoundFrames(1, 7), 6300);
  // 44100 / 29 = 1520.69: per frame rounding would give 1521 each, 1521 x 29
  // = 44109 after a second, 9 samples late.
  EXPECT_EQ(ExportSoundFrames(1, 29), 1521);
  EXPECT_EQ(ExportSoundFrames(29, 29), 44100);
  EXPECT_EQ(ExportSoundFrames(2, 29), 3041);  // 3041.38
  // Halves round up: 44100 / 8 x 1 = 5512.5.
  EXPECT_EQ(ExportSoundFrames(1, 8), 5513);
  EXPECT_EQ(ExportSoundFrames(3, 8), 16538);  // 16537.5
  // Ten hours at 1000 frames a second: still exact.
  EXPECT_EQ(ExportSoundFrames(36'000'000, 1000), 1'587'600'000);
}

// Records what it is asked; gives `extra` samples more than asked (fewer
// when negative), each sample the frame's number.
class TRecordingSound : public TExportSound {
 public:
  explicit TRecordingSound(int extra = 0) : fExtra(extra) {}
  void SoundUntil(uint64_t clockMs, bool showStill, int64_t sampleFrames, std::vector<int16_t>& out) override {
    clocks.push_back(clockMs);
    still.push_back(showStill);
    asked.push_back(sampleFrames);
    out.insert(out.end(), static_cast<size_t>(std::max<int64_t>(0, sampleFrames + fExtra)) * 2,
               static_cast<int16_t>(asked.size()));
  }
  void Finish() override { finished = true; }

  std::vector<uint64_t> clocks;
  std::vector<bool> still;
  std::vector<int64_t> asked;
  bool finished = false;

 private:
  int fExtra;
};

TEST(ExportSoundTrack, EachFrameGetsItsExactShareAndTheSourceHearsWhen) {
  auto owned = std::make_unique<TRecordingSound>();
  TRecordingSound& sound = *owned;
  TExportSoundTrack track(std::move(owned), 29);
  size_t total = 0;
  for (int k = 0; k < 58; ++k) {
    const auto samples = track.NextFrame(1000 + static_cast<uint64_t>(k), k % 2 == 1);
    total += samples.size() / 2;
    EXPECT_EQ(track.SampleFrames(), static_cast<int64_t>(total)) << k;
  }
  EXPECT_EQ(total, 88200u);
  EXPECT_EQ(track.Frames(), 58);
  ASSERT_EQ(sound.asked.size(), 58u);
  int64_t asked = 0;
  for (size_t k = 0; k < 58; ++k) {
    EXPECT_EQ(sound.clocks[k], 1000 + k);
    EXPECT_EQ(sound.still[k], k % 2 == 1);
    // Shares of 1520 and 1521 samples, never drifting.
    EXPECT_TRUE(sound.asked[k] == 1520 || sound.asked[k] == 1521) << sound.asked[k];
    asked += sound.asked[k];
  }
  EXPECT_EQ(asked, 88200);
  EXPECT_FALSE(sound.finished);
  track.Finish();
  EXPECT_TRUE(sound.finished);
}

TEST(ExportSoundTrack, TooMuchIsCutAndTooLittlePaddedWithSilence) {
  TExportSoundTrack longer(std::make_unique<TRecordingSound>(7), 30);
  auto samples = longer.NextFrame(0, false);
  ASSERT_EQ(samples.size(), 2u * 1470);
  EXPECT_EQ(samples.back(), 1);
  TExportSoundTrack shorter(std::make_unique<TRecordingSound>(-10), 30);
  samples = shorter.NextFrame(0, false);
  ASSERT_EQ(samples.size(), 2u * 1470);
  EXPECT_EQ(samples[2 * 1459], 1);
  EXPECT_EQ(samples[2 * 1460], 0);
  EXPECT_EQ(samples.back(), 0);
}

TEST(ExportSoundTrack, WithoutASourceTheSoundIsSilence) {
  TExportSoundTrack track(nullptr, 7);
  for (int k = 0; k < 7; ++k) {
    const auto samples = track.NextFrame(0, false);
    EXPECT_EQ(samples.size(), 2u * 6300);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; }));
  }
  track.Finish();
  std::vector<int16_t> out = {5};
  TSilentExportSound().SoundUntil(0, true, 3, out);
  EXPECT_EQ(out, (std::vector<int16_t>{5, 0, 0, 0, 0, 0, 0}));
}

class WavSoundFile : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    fRoot = fs::temp_directory_path() / ("zel_wav_sound_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
  }
  void TearDown() override { fs::remove_all(fRoot); }
  static std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
  }

  fs::path fRoot;
};

TEST_F(WavSoundFile, TheFileSaysWhatItHoldsAndAppearsWhenComplete) {
  const std::string path = (fRoot / "show.wav").string();
  TWavSoundFile wav;
  std::string error;
  ASSERT_TRUE(wav.Open(path, error)) << error;
  EXPECT_TRUE(fs::exists(path + ".part"));
  EXPECT_FALSE(fs::exists(path));
  const std::vector<int16_t> first = {1, -1, 0x1234, -32768};
  const std::vector<int16_t> second = {32767, 2};
  ASSERT_TRUE(wav.Write(first, error)) << error;
  ASSERT_TRUE(wav.Write(second, error)) << error;
  EXPECT_EQ(wav.SampleFrames(), 3);
  ASSERT_TRUE(wav.Finish(error)) << error;
  EXPECT_FALSE(fs::exists(path + ".part"));

  const std::string bytes = Bytes(path);
  ASSERT_EQ(bytes.size(), 44u + 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(bytes, 4), 36u + 12u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(bytes, 20) & 0xFFFF, 1u);        // PCM
  EXPECT_EQ(Le32(bytes, 20) >> 16, 2u);           // stereo
  EXPECT_EQ(Le32(bytes, 24), 44100u);
  EXPECT_EQ(Le32(bytes, 28), 44100u * 4);
  EXPECT_EQ(Le32(bytes, 32), 4u | 16u << 16);     // 4 bytes a frame, 16 bits
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(Le32(bytes, 40), 12u);
  // Little-endian samples in the order given.
  const std::string data = bytes.substr(44);
  EXPECT_EQ(data, std::string("\x01\x00\xFF\xFF\x34\x12\x00\x80\xFF\x7F\x02\x00", 12));
}

TEST_F(WavSoundFile, AnUnfinishedFileIsTakenAwayAndAnUnwritablePlaceFailsAtOnce) {
  const std::string path = (fRoot / "show.wav").string();
  {
    TWavSoundFile wav;
    std::string error;
    ASSERT_TRUE(wav.Open(path, error)) << error;
    const std::vector<int16_t> samples(100, 3);
    ASSERT_TRUE(wav.Write(samples, error)) << error;
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + ".part"));
  TWavSoundFile wav;
  std::string error;
  EXPECT_FALSE(wav.Open("/proc/zel-no-such-folder/show.wav", error));
  EXPECT_EQ(error, "cannot write /proc/zel-no-such-folder/show.wav.part: No such file or directory");
  EXPECT_FALSE(wav.Write(std::vector<int16_t>{1, 2}, error));
  EXPECT_EQ(error, "the sound file is not open");
}

}  // namespace
}  // namespace zel
