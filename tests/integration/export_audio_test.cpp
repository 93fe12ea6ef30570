// zelplayer's sound in an export on a generated show of two slides: the
// video's AAC track as long as its frames, --no-audio, --export-audio
// beside frames or alone with exactly the frames' length of samples, and
// the failures that must leave nothing under the asked names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "run_program.h"
#include "video/sound_reader.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::DecodeSound;
using testing_support::RunProgram;

// Every run uses a fixed random seed, no display and no leak detection.
const std::string kPlayer = std::string("ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen ZEL_RANDOM_SEED=5 ") +
                            ZELPLAYER_PATH;

class ExportAudio : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    fRoot = fs::temp_directory_path() / ("zel_export_audio_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
    // Each test writes a two-slide show with slide ends at 1000 and 2000 ms and effects off; each
    // slide is one full-screen box.
    std::ofstream(fRoot / "Show.zel")
        << "[Main]\nopt_slidescount=2\nopt_scr_width=800\nopt_scr_height=600\nopt_synchpos1=1000\n"
           "opt_synchpos2=2000\nopt_repeat=stop\nopt_fx_enable=0\n"
        << Slide(1, "255,0,0") << Slide(2, "0,0,255");
  }
  void TearDown() override { fs::remove_all(fRoot); }

  static std::string Slide(int n, const std::string& color) {
    return "[Slide" + std::to_string(n) + "]\nobject B: Box\n  Size=800,600\n  FitMode=None\n  Color1=" + color +
           "\nend\n";
  }
  // Runs the player on this test's Show.zel with the given switches.
  testing_support::TRunResult Run(const std::string& switches) const {
    return RunProgram(kPlayer + " -filename " + (fRoot / "Show.zel").string() + " " + switches);
  }
  std::string File(const std::string& name) const { return (fRoot / name).string(); }
  static std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Reads four bytes from at as little endian. It starts from at+3, so that byte ends highest: 44
  // AC 00 00 gives 44100.
  static uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
  }
  // Everything in the folder but the show.
  std::vector<std::string> Made() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fRoot))
      if (entry.path().filename() != "Show.zel") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path fRoot;
};

TEST_F(ExportAudio, TheVideoHasASoundTrackAsLongAsItsFramesUnlessNoAudio) {
  const auto result = Run("--export-video " + File("show.mp4") + " --fps 10 --frame 160x90");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const auto sound = DecodeSound(File("show.mp4"));
  ASSERT_EQ(sound.error, "");
  ASSERT_TRUE(sound.present);
  EXPECT_EQ(sound.codec, "aac");
  EXPECT_EQ(sound.sampleRate, 44100);
  EXPECT_EQ(sound.channels, 2);
  // 2 s at 44,100 samples a second is 88,200.
  EXPECT_NEAR(sound.videoSeconds, 2.0, 1e-6);
  EXPECT_EQ(sound.statedSamples, 88200);
  EXPECT_NEAR(sound.Seconds(), sound.videoSeconds, 0.1);
  // The player has no show sound of its own here: silence.
  EXPECT_LT(sound.Onset(0.01f), 0);

  // --no-audio leaves the video with no sound track, but the video keeps the same length.
  const auto silent = Run("--export-video " + File("silent.mp4") + " --no-audio --fps 10 --frame 160x90");
  ASSERT_EQ(silent.exitCode, 0) << silent.output;
  const auto none = DecodeSound(File("silent.mp4"));
  ASSERT_EQ(none.error, "");
  EXPECT_FALSE(none.present);
  EXPECT_NEAR(none.videoSeconds, 2.0, 1e-6);
}

TEST_F(ExportAudio, TheWavAloneHoldsExactlyTheFramesLength) {
  // 1.5 s at 13 frames a second is 20 frames (19.5 rounded): 20 x 44100 / 13
  // = 67846.15 sample frames.
  const auto result = Run("--export-audio " + File("show.wav") + " --fps 13 --frame 80x60 --to 1500");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("frames 20 of 20 (100 %)"), std::string::npos) << result.output;
  EXPECT_EQ(Made(), std::vector<std::string>{"show.wav"});
  const std::string bytes = Bytes(File("show.wav"));
  // The file is a 44-byte header, then 4 bytes for each stereo sample frame, 67,846 of them.
  ASSERT_EQ(bytes.size(), 44u + 67846u * 4);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // In the standard WAV header, offset 24 holds the sample rate, 20 the format and channel count,
  // and 40 the data size.
  EXPECT_EQ(Le32(bytes, 24), 44100u);
  EXPECT_EQ(Le32(bytes, 20), 1u | 2u << 16);  // PCM, stereo
  EXPECT_EQ(Le32(bytes, 40), 67846u * 4);
  // A range shorter than half a frame has no frame, and no sound: as with
  // frames, an empty export is no failure.
  const auto empty = Run("--export-audio " + File("empty.wav") + " --fps 10 --from 0 --to 40");
  ASSERT_EQ(empty.exitCode, 0) << empty.output;
  // Header only.
  EXPECT_EQ(Bytes(File("empty.wav")).size(), 44u);
}

TEST_F(ExportAudio, TheWavGoesBesideFramesOrAVideo) {
  const auto frames = Run("--export-frames " + File("frames") + " --export-audio " + File("frames.wav") +
                          " --fps 10 --frame 80x60 --from 500");
  ASSERT_EQ(frames.exitCode, 0) << frames.output;
  // --from 500 to the end at 2000 is 1.5 s at 10 frames a second: 15 frames, each of 44,100 / 10 =
  // 4410 sample frames.
  EXPECT_EQ(std::distance(fs::directory_iterator(File("frames")), fs::directory_iterator()), 15);
  EXPECT_EQ(Bytes(File("frames.wav")).size(), 44u + 15u * 4410 * 4);

  const auto video = Run("--export-video " + File("show.mp4") + " --export-audio " + File("show.wav") +
                         " --fps 30 --frame 80x60");
  ASSERT_EQ(video.exitCode, 0) << video.output;
  // 2 s at 30 frames a second is 60 frames, each of 44,100 / 30 = 1470 sample frames.
  EXPECT_EQ(Bytes(File("show.wav")).size(), 44u + 60u * 1470 * 4);
  EXPECT_EQ(DecodeSound(File("show.mp4")).statedSamples, 88200);
}

TEST_F(ExportAudio, FailuresSayWhyAndLeaveNoFile) {
  const auto unwritable = Run("--export-video " + File("show.mp4") + " --export-audio /proc/zel-no-such-folder/a.wav");
  EXPECT_EQ(unwritable.exitCode, 1);
  // The reported path is the asked name with .part added, and nothing, not even the video, is left
  // in the folder.
  EXPECT_EQ(unwritable.output, "zelplayer: cannot write /proc/zel-no-such-folder/a.wav.part: No such file or directory\n");
  EXPECT_TRUE(Made().empty());
  const struct {
    const char* switches;
    const char* reason;
  } cases[] = {
      {"--no-audio", "zelplayer: --no-audio goes with --export-video FILE\n"},
      {"--export-audio", "zelplayer: --export-audio needs a value\n"},
      {"--export-audio a.wav --export-video a.wav", "zelplayer: --export-audio FILE and --export-video FILE must name two files\n"},
  };
  // Each bad command line ends with exit 1 and exactly its one-line reason.
  for (const auto& c : cases) {
    const auto result = Run(c.switches);
    EXPECT_EQ(result.exitCode, 1) << c.switches;
    EXPECT_EQ(result.output, c.reason) << c.switches;
  }
}

}  // namespace
}  // namespace zel
