// zeltool play-show, run as a program on shows the tests write: the show's
// sound as the player makes it in virtual time, checked frame by frame
// against a time code whose every frame carries its own number.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/wav_files.h"
#include "integration/run_program.h"

namespace zel {
namespace {

using namespace zel::testing;
using testing_support::RunProgram;

constexpr int64_t kRate = 44100;
constexpr int64_t kFramesPerMs = 441;  // per 10 ms
int64_t FrameOfMs(double ms) { return static_cast<int64_t>(std::llround(ms * kFramesPerMs / 10)); }
double MsOfFrames(int64_t frames) { return static_cast<double>(frames) * 10 / kFramesPerMs; }
// One millisecond of frames: what "within 1 ms" allows.
constexpr int64_t kOneMs = 45;

struct TRecording {
  std::vector<int16_t> left, right;
  int64_t Frames() const { return static_cast<int64_t>(left.size()); }
  // The number a time code frame carries.
  int64_t Code(int64_t i) const { return (left[i] & 0x7fff) + 32768 * static_cast<int64_t>(right[i]); }
  bool Silent(int64_t i) const { return left[i] == 0 && right[i] == 0; }
  // D such that frame i carries i - D, when the 10 frames from i agree.
  bool OffsetAt(int64_t i, int64_t& d) const {
    d = i - Code(i);
    for (int64_t k = 1; k < 10; ++k)
      if (i + k - Code(i + k) != d) return false;
    return true;
  }
};

class PlayShow : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/zel_play_show_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    fFolder = folder;
    WriteTimeCode("timecode.wav", 60000);
    WriteTone("burst.wav", 2000);
  }
  void TearDown() override { std::filesystem::remove_all(fFolder); }

  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(fFolder + "/" + name, std::ios::binary) << text;
    return fFolder + "/" + name;
  }
  void WriteWav(const std::string& name, const TBytes& data) {
    const TBytes wav = PcmWav(MakeFormat(1, 2, 44100, 16), data);
    Write(name, std::string(wav.begin(), wav.end()));
  }
  void WriteTimeCode(const std::string& name, int milliseconds) {
    TBytes data;
    for (int64_t n = 0; n < FrameOfMs(milliseconds); ++n) {
      Put16(data, static_cast<uint16_t>(n & 0x7fff));
      Put16(data, static_cast<uint16_t>(n >> 15));
    }
    WriteWav(name, data);
  }
  void WriteTone(const std::string& name, int milliseconds) {
    TBytes data;
    for (int64_t n = 0; n < FrameOfMs(milliseconds); ++n) {
      const auto v =
          static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 1000 * static_cast<double>(n) / kRate)));
      Put16(data, static_cast<uint16_t>(v));
      Put16(data, static_cast<uint16_t>(v));
    }
    WriteWav(name, data);
  }

  // Six slides of 5,000 ms; the time code as the main list; the burst as
  // slide 3's comment. extraMain and slideKeys add to the project.
  std::string Show(const std::string& extraMain, const std::string& slide4 = "",
                   const std::string& list = "opt_music_count=1\nopt_music1=timecode.wav\nopt_lengthlist1=60000\n") {
    std::string text = "[main]\nopt_usemusic=1\nopt_repeatmusic=0\nopt_slidescount=6\n" + extraMain + list;
    for (int i = 1; i <= 6; ++i) text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 5000) + "\n";
    for (int i = 1; i <= 6; ++i) {
      text += "[Slide" + std::to_string(i) + "]\n";
      if (i == 3) text += "Sound=burst.wav\nSoundLength=2000\n";
      if (i == 4) text += slide4;
    }
    return Write("show.zel", text);
  }

  // Plays the show under the script; the recording and the clock log
  // (device ms, show ms).
  TRecording Play(const std::string& show, const std::string& script,
                  std::vector<std::pair<int64_t, double>>* clock = nullptr) {
    const std::string out = fFolder + "/out.wav", log = fFolder + "/clock.csv";
    const auto result = RunProgram(std::string(ZELTOOL_PATH) + " play-show " + show + " --out " + out +
                                   " --clock-log " + log + " --script '" + script + "'");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TRecording recording;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
      const auto sample = [&](size_t k) {
        return static_cast<int16_t>(static_cast<uint8_t>(bytes[k]) | (static_cast<uint8_t>(bytes[k + 1]) << 8));
      };
      recording.left.push_back(sample(at));
      recording.right.push_back(sample(at + 2));
    }
    EXPECT_EQ(result.output, std::to_string(recording.Frames()) + "\n");
    if (clock) {
      std::ifstream csv(log);
      std::string line;
      std::getline(csv, line);
      EXPECT_EQ(line, "device_ms,show_ms");
      while (std::getline(csv, line)) {
        std::istringstream fields(line);
        int64_t device = 0;
        double showMs = 0;
        char comma = 0;
        fields >> device >> comma >> showMs;
        clock->emplace_back(device, showMs);
      }
    }
    return recording;
  }

  // The device ms at which the show first reaches showMs.
  static int64_t DeviceMsAt(const std::vector<std::pair<int64_t, double>>& clock, double showMs) {
    for (const auto& [device, show] : clock)
      if (show >= showMs) return device - static_cast<int64_t>(std::llround(show - showMs));
    ADD_FAILURE() << "the show never reached " << showMs;
    return 0;
  }

  std::string fFolder;
};

TEST_F(PlayShow, FromTheStartEveryFrameCarriesItsNumberLessAConstantAndTheCommentSoundsOnTime) {
  std::vector<std::pair<int64_t, double>> clock;
  const TRecording r = Play(Show("opt_syncmode=1\nopt_repeat=stop\n"), "run; at 30000 end", &clock);
  ASSERT_GE(r.Frames(), FrameOfMs(29000));
  int64_t d = 0;
  ASSERT_TRUE(r.OffsetAt(FrameOfMs(1000), d));
  // The show starts at device time run: the time code's frame 0 sounds then.
  EXPECT_NEAR(static_cast<double>(d), static_cast<double>(FrameOfMs(DeviceMsAt(clock, 0))), kOneMs);
  for (double ms = 500; ms < 29000; ms += 250) {
    if (ms > 9900 && ms < 12100) continue;  // the comment sounds over it
    int64_t here = 0;
    ASSERT_TRUE(r.OffsetAt(FrameOfMs(ms), here)) << ms;
    EXPECT_EQ(here, d) << "at " << ms << " ms";
  }
  // Slide 3's comment begins at show time 10,000: the time code stops
  // matching within a millisecond of it, and matches again after 2 s.
  int64_t onset = FrameOfMs(9900);
  while (onset < r.Frames() && r.Code(onset) == onset - d) ++onset;
  EXPECT_NEAR(static_cast<double>(onset - d), static_cast<double>(FrameOfMs(10000)), kOneMs);
  int64_t after = 0;
  EXPECT_TRUE(r.OffsetAt(d + FrameOfMs(12050), after));
}

TEST_F(PlayShow, SeekPauseAndResumeKeepTheSoundOnTheShowClock) {
  std::vector<std::pair<int64_t, double>> clock;
  const TRecording r = Play(Show("opt_syncmode=1\nopt_repeat=stop\n"),
                            "seek 11500; run; at 20000 pause; wait 3000; run; at 29000 end", &clock);
  const int64_t start = DeviceMsAt(clock, 11500);
  // The comment sounds from its 1,500 ms: the last 500 ms of it (less the
  // 10 ms it stops early), over the time code from 11,500.
  int64_t end = FrameOfMs(start), ignored = 0;
  while (end < r.Frames() && !r.OffsetAt(end, ignored)) ++end;
  EXPECT_NEAR(MsOfFrames(end - FrameOfMs(start)), 490, 15);
  int64_t before = 0;
  ASSERT_TRUE(r.OffsetAt(FrameOfMs(start + 1000), before));
  EXPECT_NEAR(static_cast<double>(before), static_cast<double>(FrameOfMs(start) - FrameOfMs(11500)), kOneMs);
  // The pause: 3 s of silence (less the fades at its edges) ...
  const int64_t pausedAt = FrameOfMs(start + 8500);
  int64_t silent = 0;
  for (int64_t i = pausedAt; i < pausedAt + FrameOfMs(3100); ++i) silent += r.Silent(i) ? 1 : 0;
  EXPECT_NEAR(MsOfFrames(silent), 3000, 50);
  // ... and afterwards the time code goes on from where it stopped: D has
  // moved by the pause and nothing else.
  int64_t resumed = 0;
  ASSERT_TRUE(r.OffsetAt(FrameOfMs(start + 13000), resumed));
  EXPECT_NEAR(static_cast<double>(resumed - before), static_cast<double>(FrameOfMs(3000)), kOneMs);
}

TEST_F(PlayShow, ManyPausesLeaveTheSoundWhereTheShowIs) {
  std::string script = "run";
  for (int k = 1; k <= 20; ++k) script += "; at " + std::to_string(k * 1000 + 37 * k % 400) + " pause; wait 113; run";
  script += "; at 29000 end";
  std::vector<std::pair<int64_t, double>> clock;
  const TRecording r = Play(Show("opt_syncmode=1\nopt_repeat=stop\n"), script, &clock);
  // After every pause the time code at a device time matches the show time
  // the clock log gives for it, within a millisecond.
  for (const auto& [device, show] : clock) {
    if (show < 22000 || show > 28000 || device % 500 != 0) continue;
    int64_t d = 0;
    if (!r.OffsetAt(FrameOfMs(device), d)) continue;  // a fade at an edge
    EXPECT_NEAR(MsOfFrames(FrameOfMs(device) - d), show, 1.0) << "device " << device;
  }
}

TEST_F(PlayShow, ARepeatingShowStartsTheMusicAgainWithEveryRound) {
  const TRecording r = Play(Show("opt_syncmode=1\nopt_repeat=repeat\n"), "run; at 65000 end");
  int64_t first = 0, second = 0, third = 0;
  ASSERT_TRUE(r.OffsetAt(FrameOfMs(5000), first));
  ASSERT_TRUE(r.OffsetAt(FrameOfMs(35000), second));
  ASSERT_TRUE(r.OffsetAt(FrameOfMs(62000), third));
  EXPECT_NEAR(static_cast<double>(second - first), static_cast<double>(FrameOfMs(30000)), kOneMs);
  EXPECT_NEAR(static_cast<double>(third - first), static_cast<double>(FrameOfMs(60000)), kOneMs);
}

TEST_F(PlayShow, ASlidesOwnListStopsTheMainMusic) {
  const TRecording r =
      Play(Show("opt_repeat=stop\n",
                "UsePersonal=1\nMusicAction=2\nMusicCount=1\nSubMusic1=burst.wav\nSubMusicLength1=2000\n"),
           "run; at 20000 end");
  int64_t d = 0;
  ASSERT_TRUE(r.OffsetAt(FrameOfMs(1000), d));
  // The last frame of the time code as it was.
  int64_t last = FrameOfMs(14000);
  while (last + 1 < r.Frames() && r.Code(last + 1) == last + 1 - d) ++last;
  EXPECT_NEAR(MsOfFrames(last - d), 15000, 35);
  // After the own list's 2 s nothing sounds: the main music is gone.
  for (int64_t i = d + FrameOfMs(17100); i < d + FrameOfMs(19900); i += 10) ASSERT_TRUE(r.Silent(i)) << i;
}

TEST_F(PlayShow, AnOldFormListWithoutLengthsIsReadyAtOnce) {
  std::vector<std::pair<int64_t, double>> clock;
  const TRecording r =
      Play(Show("opt_repeat=stop\n", "", "opt_music_count=1\nopt_music1=timecode.wav\n"), "run; at 3000 end", &clock);
  EXPECT_LE(DeviceMsAt(clock, 1), 1000);
  int64_t d = 0;
  EXPECT_TRUE(r.OffsetAt(FrameOfMs(2000), d));
}

TEST_F(PlayShow, BadScriptsAndShowsAreRefused) {
  const std::string show = Show("opt_repeat=stop\n");
  for (const std::string script : {"jump 5", "seek", "seek -4", "run now", "at x pause"}) {
    const auto result = RunProgram(std::string(ZELTOOL_PATH) + " play-show " + show + " --out " + fFolder +
                                   "/x.wav --script '" + script + "'");
    EXPECT_NE(result.exitCode, 0) << script;
    EXPECT_NE(result.output.find("--script"), std::string::npos) << result.output;
  }
  // A paused show never reaches a later time.
  const auto paused = RunProgram(std::string(ZELTOOL_PATH) + " play-show " + show + " --out " + fFolder +
                                 "/y.wav --script 'at 1000 end'");
  EXPECT_NE(paused.exitCode, 0);
  EXPECT_NE(paused.output.find("never reaches 1000"), std::string::npos) << paused.output;
  EXPECT_FALSE(std::filesystem::exists(fFolder + "/y.wav"));
}

}  // namespace
}  // namespace zel
