// The export's sound apart from any show: each frame's share of samples
// adds up exactly at any frame rate, a source that gives the wrong count is
// kept to the share, and the WAV file of the sound alone.
#include "player/export_sound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "player/wav_sound_file.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

TEST(ExportSoundFrames, EveryFrameBoundaryIsRoundedFromTheFrameCount) {
  EXPECT_EQ(ExportSoundFrames(1, 30), 1470);
  // 44100 / 29 = 1520.69: rounding each frame's share would give 1521 x 29
  // = 44109 after a second, 9 samples late.
  EXPECT_EQ(ExportSoundFrames(1, 29), 1521);
  EXPECT_EQ(ExportSoundFrames(2, 29), 3041);
  EXPECT_EQ(ExportSoundFrames(29, 29), 44100);
  EXPECT_EQ(ExportSoundFrames(3, 8), 16538);                      // 16537.5: halves up
  EXPECT_EQ(ExportSoundFrames(36'000'000, 1000), 1'587'600'000);  // ten hours, still exact
}

// Records what it is asked and gives `extra` samples more (fewer when
// negative), each the frame's number from 1.
class TRecordingSound : public TExportSound {
 public:
  explicit TRecordingSound(int extra) : fExtra(extra) {}
  void SoundUntil(uint64_t clockMs, bool showStill, int64_t sampleFrames, std::vector<int16_t>& out) override {
    clocks.push_back(clockMs);
    still.push_back(showStill);
    asked += sampleFrames;
    out.insert(out.end(), static_cast<size_t>(sampleFrames + fExtra) * 2, static_cast<int16_t>(clocks.size()));
  }
  std::vector<uint64_t> clocks;
  std::vector<bool> still;
  int64_t asked = 0;

 private:
  int fExtra;
};

TEST(ExportSoundTrack, EachFrameGetsExactlyItsShareAndTheSourceHearsWhen) {
  for (const int extra : {0, 7, -10}) {
    auto owned = std::make_unique<TRecordingSound>(extra);
    TRecordingSound& sound = *owned;
    TExportSoundTrack track(std::move(owned), 29);
    size_t total = 0;
    for (uint64_t k = 0; k < 58; ++k) {
      const auto samples = track.NextFrame(1000 + k, k % 2 == 1);
      total += samples.size() / 2;
      // What the source gave, cut or padded with silence at the end.
      EXPECT_EQ(samples[0], static_cast<int16_t>(k + 1));
      EXPECT_EQ(samples.back(), extra < 0 ? 0 : static_cast<int16_t>(k + 1));
    }
    EXPECT_EQ(total, 88200u) << extra;
    EXPECT_EQ(sound.asked, 88200) << extra;
    EXPECT_EQ(track.SampleFrames(), 88200);
    EXPECT_EQ(sound.clocks.back(), 1057u);
    EXPECT_EQ(sound.still[1], true);
    EXPECT_EQ(sound.still[2], false);
  }
  // Without a source: silence of the same length.
  TExportSoundTrack silent(nullptr, 7);
  const auto samples = silent.NextFrame(0, false);
  EXPECT_EQ(samples.size(), 2u * 6300);
  EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; }));
}

TEST(WavSoundFile, TheFileSaysWhatItHoldsAndAppearsOnlyWhenComplete) {
  const fs::path path = fs::temp_directory_path() / ("zel_wav_sound_" + std::to_string(getpid()) + ".wav");
  std::string error;
  {
    TWavSoundFile unfinished;
    ASSERT_TRUE(unfinished.Open(path.string(), error)) << error;
    ASSERT_TRUE(unfinished.Write(std::vector<int16_t>{1, 2}, error)) << error;
  }
  EXPECT_FALSE(fs::exists(path.string() + ".part"));
  TWavSoundFile wav;
  ASSERT_TRUE(wav.Open(path.string(), error)) << error;
  EXPECT_TRUE(fs::exists(path.string() + ".part"));
  ASSERT_TRUE(wav.Write(std::vector<int16_t>{1, -1, 0x1234, -32768}, error)) << error;
  ASSERT_TRUE(wav.Write(std::vector<int16_t>{32767, 2}, error)) << error;
  ASSERT_TRUE(wav.Finish(error)) << error;
  EXPECT_FALSE(fs::exists(path.string() + ".part"));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove(path);
  // RIFF sizes, PCM stereo 44.1 kHz 16-bit, then the samples little-endian.
  EXPECT_EQ(bytes, std::string("RIFF\x30\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0"
                               "data\x0C\0\0\0\x01\0\xFF\xFF\x34\x12\0\x80\xFF\x7F\x02\0",
                               56));
  EXPECT_FALSE(wav.Open("/proc/zel-no-such-folder/show.wav", error));
  EXPECT_EQ(error, "cannot write /proc/zel-no-such-folder/show.wav.part: No such file or directory");
}

}  // namespace
}  // namespace zel
