// A show exported with a sound made by the test: the video's AAC track and
// the WAV carry a burst at the frame it was given for, last exactly as long
// as the frames and follow the program's clock one frame at a time, also
// while a waiting slide is held; --no-audio leaves the track out; a failed
// export leaves no file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "gl_required.h"
#include "player/frame_export.h"
#include "player/show_opening.h"
#include "render/engine_3d.h"
#include "show/zel_source.h"
#include "video/sound_reader.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::DecodeSound;

constexpr int kFps = 10;
constexpr int kFrameSamples = 4410;
constexpr double kLevel = 0.5;

// What the export asked of the sound, frame by frame.
struct TSoundLog {
  std::vector<uint64_t> clocks;
  std::vector<bool> still;
  double showLength = 0;  // of the source the sound was made for
  bool finished = false;
};

// Silence but for a 1 kHz tone through frames [from, to) of those written.
class TBurstSound : public TExportSound {
 public:
  TBurstSound(int from, int to, TSoundLog& log) : fFrom(from), fTo(to), fLog(log) {}
  void SoundUntil(uint64_t clockMs, bool showStill, int64_t sampleFrames, std::vector<int16_t>& out) override {
    const auto k = static_cast<int>(fLog.clocks.size());
    fLog.clocks.push_back(clockMs);
    fLog.still.push_back(showStill);
    for (int64_t i = 0; i < sampleFrames; ++i, ++fTone) {
      const bool on = k >= fFrom && k < fTo;
      const double phase = 2 * std::numbers::pi * 1000.0 * static_cast<double>(fTone) / 44100;
      const auto value = on ? static_cast<int16_t>(std::lround(32767 * kLevel * std::cos(phase))) : int16_t{0};
      out.push_back(value);
      out.push_back(value);
    }
    if (k < fFrom) fTone = 0;
  }
  void Finish() override { fLog.finished = true; }

 private:
  int fFrom, fTo;
  TSoundLog& fLog;
  int64_t fTone = 0;
};

class ExportSoundShow : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!Get3DEngine()) ZEL_NO_GL_HERE();
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    fRoot = fs::temp_directory_path() / ("zel_export_sound_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
    WriteShow("");
  }
  void TearDown() override {
    Free3DEngine();
    fs::remove_all(fRoot);
  }

  // Two slides of 1 s, a red and a blue box over the whole design.
  void WriteShow(const std::string& extra) {
    std::ofstream(fRoot / "Show.zel") << "[Main]\nopt_slidescount=2\nopt_scr_width=800\nopt_scr_height=600\n"
                                         "opt_synchpos1=1000\nopt_synchpos2=2000\nopt_repeat=stop\nopt_fx_enable=0\n"
                                      << extra << Slide(1, "255,0,0") << Slide(2, "0,0,255");
  }
  static std::string Slide(int n, const std::string& color) {
    return "[Slide" + std::to_string(n) + "]\nobject B: Box\n  Size=800,600\n  FitMode=None\n  Color1=" + color +
           "\nend\n";
  }
  TExportOptions Options(int burstFrom, int burstTo) {
    TExportOptions options;
    options.fps = kFps;
    options.width = 160;
    options.height = 90;
    options.soundFactory = [this, burstFrom, burstTo](TZelSource& source) {
      ++fFactoryCalls;
      fLog.showLength = source.TotalLength();
      return std::make_unique<TBurstSound>(burstFrom, burstTo, fLog);
    };
    return options;
  }
  int Export(const TExportOptions& options) {
    std::string message;
    const auto show = OpenShowFile(Utf8ToString((fRoot / "Show.zel").string()), true, message);
    EXPECT_NE(show, nullptr) << message;
    return show ? ExportFrames(*show, options, (fRoot / "zelplayer").string()) : -1;
  }
  std::string File(const std::string& name) const { return (fRoot / name).string(); }
  std::vector<std::string> Made() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fRoot)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The samples of a 16-bit stereo WAV file, interleaved.
  static std::vector<int16_t> WavSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] =
          static_cast<int16_t>(static_cast<uint8_t>(bytes[44 + 2 * i]) | static_cast<uint8_t>(bytes[45 + 2 * i]) << 8);
    return samples;
  }
  static int64_t WavOnset(const std::vector<int16_t>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
      if (std::abs(samples[i]) >= 32767 * kLevel / 2) return static_cast<int64_t>(i / 2);
    return -1;
  }

  fs::path fRoot;
  TSoundLog fLog;
  int fFactoryCalls = 0;
};

TEST_F(ExportSoundShow, TheBurstSoundsWithItsFramesInTheVideoAndTheWav) {
  TExportOptions options = Options(7, 10);
  options.videoFile = File("show.mp4");
  options.audioFile = File("show.wav");
  ASSERT_EQ(Export(options), 0);
  EXPECT_EQ(fFactoryCalls, 1);
  EXPECT_EQ(fLog.showLength, 2000);
  EXPECT_TRUE(fLog.finished);
  // One call a frame, each at the end of its frame on the program's clock.
  ASSERT_EQ(fLog.clocks.size(), 20u);
  for (size_t k = 1; k < 20; ++k) EXPECT_EQ(fLog.clocks[k] - fLog.clocks[k - 1], 100u) << k;
  EXPECT_EQ(std::count(fLog.still.begin(), fLog.still.end(), true), 0);

  const auto sound = DecodeSound(options.videoFile);
  ASSERT_EQ(sound.error, "");
  ASSERT_TRUE(sound.present);
  EXPECT_EQ(sound.codec, "aac");
  EXPECT_EQ(sound.sampleRate, 44100);
  EXPECT_EQ(sound.channels, 2);
  EXPECT_NEAR(sound.videoSeconds, 2.0, 1e-6);
  EXPECT_EQ(sound.statedSamples, 20 * kFrameSamples);
  EXPECT_NEAR(sound.Seconds(), sound.videoSeconds, 1.0 / kFps);
  // Within a frame's time, and in fact within AAC's smearing of an onset.
  EXPECT_NEAR(static_cast<double>(sound.Onset(static_cast<float>(kLevel / 2))), 7.0 * kFrameSamples, 256);
  // The WAV holds the same sound exactly.
  const auto wav = WavSamples(options.audioFile);
  EXPECT_EQ(wav.size(), 2u * 20 * kFrameSamples);
  EXPECT_EQ(WavOnset(wav), 7 * kFrameSamples);
  EXPECT_EQ(Made(), (std::vector<std::string>{"Show.zel", "show.mp4", "show.wav"}));
}

TEST_F(ExportSoundShow, AHeldSlideStandsStillWhileTheClockAndTheSoundGoOn) {
  // Each slide waits at its end; the export holds it 500 ms.
  WriteShow("opt_manualshow=1\n");
  TExportOptions options = Options(0, 0);
  options.videoFile = File("show.mp4");
  options.audioFile = File("show.wav");
  options.hold = 500;
  ASSERT_EQ(Export(options), 0);
  const size_t written = fLog.clocks.size();
  const auto held = static_cast<size_t>(std::count(fLog.still.begin(), fLog.still.end(), true));
  // 20 frames of show time, and the frames of the hold on top.
  EXPECT_GE(held, 5u);
  EXPECT_EQ(written, 20u + held - 1) << "the frame that leaves the wait also moves the show";
  for (size_t k = 1; k < written; ++k) EXPECT_EQ(fLog.clocks[k] - fLog.clocks[k - 1], 100u) << k;
  // Sound and video both last as long as all the frames written.
  const auto sound = DecodeSound(options.videoFile);
  ASSERT_EQ(sound.error, "");
  EXPECT_NEAR(sound.videoSeconds, static_cast<double>(written) / kFps, 1e-6);
  EXPECT_EQ(sound.statedSamples, static_cast<int64_t>(written) * kFrameSamples);
  EXPECT_EQ(WavSamples(options.audioFile).size(), 2 * written * kFrameSamples);
}

TEST_F(ExportSoundShow, TheWavAloneHoldsExactlyTheFramesLength) {
  // 1.5 s at 13 frames a second is 20 frames (19.5 rounded): 20 x 44100 / 13
  // = 67846.15 sample frames.
  TExportOptions options = Options(0, 0);
  options.audioFile = File("alone.wav");
  options.fps = 13;
  options.to = 1500;
  ASSERT_EQ(Export(options), 0);
  EXPECT_EQ(fLog.clocks.size(), 20u);
  EXPECT_EQ(WavSamples(options.audioFile).size(), 2u * 67846);
  EXPECT_EQ(Made(), (std::vector<std::string>{"Show.zel", "alone.wav"}));
}

TEST_F(ExportSoundShow, NoAudioLeavesTheTrackOutAndAFailureLeavesNoFile) {
  TExportOptions options = Options(2, 4);
  options.videoFile = File("silent.mp4");
  options.noAudio = true;
  ASSERT_EQ(Export(options), 0);
  EXPECT_EQ(fFactoryCalls, 0) << "nothing keeps the sound: none is made";
  const auto silent = DecodeSound(options.videoFile);
  ASSERT_EQ(silent.error, "");
  EXPECT_FALSE(silent.present);
  EXPECT_NEAR(silent.videoSeconds, 2.0, 1e-6);
  // A WAV that cannot be written: the video begun before it is taken away.
  fs::remove(options.videoFile);
  options.audioFile = "/proc/zel-no-such-folder/show.wav";
  EXPECT_EQ(Export(options), 1);
  EXPECT_EQ(Made(), std::vector<std::string>{"Show.zel"});
}

// A 16-bit stereo 44.1 kHz WAV of a 1 kHz tone at kLevel.
void WriteToneWav(const std::string& path, int milliseconds) {
  const int frames = milliseconds * 441 / 10;
  std::ofstream out(path, std::ios::binary);
  const auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  const auto put16 = [&out](uint16_t v) {
    out.put(static_cast<char>(v));
    out.put(static_cast<char>(v >> 8));
  };
  out << "RIFF";
  put32(36 + frames * 4);
  out << "WAVEfmt ";
  put32(16);
  put16(1), put16(2), put32(44100), put32(44100 * 4), put16(4), put16(16);
  out << "data";
  put32(frames * 4);
  for (int i = 0; i < frames; ++i) {
    const auto v =
        static_cast<int16_t>(std::lround(32767 * kLevel * std::sin(2 * std::numbers::pi * 1000.0 * i / 44100)));
    put16(static_cast<uint16_t>(v)), put16(static_cast<uint16_t>(v));
  }
}

TEST_F(ExportSoundShow, TheShowsOwnCommentSoundsAtItsSlidesFirstFrame) {
  // Slide 2 (from 1,000 ms: frame 10) comments with a burst of 400 ms.
  WriteToneWav(File("burst.wav"), 400);
  std::ofstream(fRoot / "Show.zel") << "[Main]\nopt_slidescount=2\nopt_scr_width=800\nopt_scr_height=600\n"
                                       "opt_synchpos1=1000\nopt_synchpos2=2000\nopt_repeat=stop\nopt_fx_enable=0\n"
                                       "opt_usemusic=1\n"
                                    << Slide(1, "255,0,0") << Slide(2, "0,0,255")
                                    << "Sound=burst.wav\nSoundLength=400\n";
  TExportOptions options = Options(0, 0);
  options.soundFactory = nullptr;  // the show's own sound
  options.videoFile = File("show.mp4");
  options.audioFile = File("show.wav");
  ASSERT_EQ(Export(options), 0);
  const auto sound = DecodeSound(options.videoFile);
  ASSERT_EQ(sound.error, "");
  ASSERT_TRUE(sound.present);
  EXPECT_NEAR(sound.Seconds(), sound.videoSeconds, 1.0 / kFps);
  EXPECT_NEAR(static_cast<double>(sound.Onset(static_cast<float>(kLevel / 2))), 10.0 * kFrameSamples, kFrameSamples);
  const auto wav = WavSamples(options.audioFile);
  EXPECT_EQ(wav.size(), 2u * 20 * kFrameSamples);
  EXPECT_NEAR(static_cast<double>(WavOnset(wav)), 10.0 * kFrameSamples, kFrameSamples);
  // The burst lasts its 400 ms (less the comment's 10 ms early stop) and
  // nothing sounds after it.
  int64_t last = -1;
  for (size_t i = 0; i < wav.size(); ++i)
    if (std::abs(wav[i]) >= 32767 * kLevel / 2) last = static_cast<int64_t>(i / 2);
  EXPECT_NEAR(static_cast<double>(last - WavOnset(wav)), 390 * 44.1, 2 * 441);
}

}  // namespace
}  // namespace zel
