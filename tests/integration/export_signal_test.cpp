// zelplayer exports stopped by SIGINT (Ctrl+C), SIGTERM (timeout, service
// managers, container runtimes) or SIGHUP (a closed terminal): the export
// ends at the next frame, leaves nothing under the asked name nor the
// temporary one, and exits 1 within a second.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

extern char** environ;

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::BoxSlide;
using namespace std::chrono_literals;

// A running zelplayer whose stderr (its progress) goes to a file. It starts
// with default handling of the three signals whatever the test's own was
// (a test run under nohup, or in the background, ignores some).
class TRunningPlayer {
 public:
  TRunningPlayer(std::vector<std::string> arguments, const std::string& progress) : fProgress(progress) {
    arguments.insert(arguments.begin(), ZELPLAYER_PATH);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, progress.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    fSpawned = posix_spawn(&fPid, ZELPLAYER_PATH, &actions, &attributes, argv.data(), envp.data()) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TRunningPlayer() {
    if (fSpawned && !fStatus) {
      kill(fPid, SIGKILL);
      waitpid(fPid, nullptr, 0);
    }
  }
  TRunningPlayer(const TRunningPlayer&) = delete;
  TRunningPlayer& operator=(const TRunningPlayer&) = delete;

  bool Spawned() const { return fSpawned; }
  std::string Progress() const {
    std::ifstream in(fProgress);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Waits up to 30 s for the text in its progress.
  bool WaitForProgress(const std::string& text) const {
    for (int i = 0; i < 3000; ++i) {
      if (Progress().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Sends the signal; the wait status and how long the player took to end,
  // or nothing when it had not ended after 10 s.
  struct TEnd {
    int status;
    std::chrono::milliseconds took;
  };
  std::optional<TEnd> SignalAndWait(int signal) {
    const auto sent = std::chrono::steady_clock::now();
    kill(fPid, signal);
    while (std::chrono::steady_clock::now() - sent < 10s) {
      int status = 0;
      if (waitpid(fPid, &status, WNOHANG) == fPid) {
        fStatus = status;
        return TEnd{status,
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)};
      }
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }

 private:
  std::string fProgress;
  pid_t fPid = 0;
  bool fSpawned = false;
  std::optional<int> fStatus;
};

class ExportStoppedBy : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    fRoot = fs::temp_directory_path() /
            ("zel_export_signal_" + std::to_string(getpid()) + "_" + std::to_string(GetParam()));
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
    // Two slides of 1 s, a red and a blue box over the whole design.
    std::ofstream(fRoot / "Show.zel")
        << "[Main]\nopt_slidescount=2\nopt_scr_width=800\nopt_scr_height=600\nopt_synchpos1=1000\n"
           "opt_synchpos2=2000\nopt_repeat=stop\nopt_fx_enable=0\n"
        << BoxSlide(1, "255,0,0") << BoxSlide(2, "0,0,255");
  }
  void TearDown() override { fs::remove_all(fRoot); }

  // An hour of frames: far more than the test waits for.
  std::vector<std::string> LongExport(std::vector<std::string> target) const {
    std::vector<std::string> arguments = {
        "-filename", (fRoot / "Show.zel").string(), "--fps", "10", "--frame", "160x90", "--to", "3600000"};
    arguments.insert(arguments.end(), target.begin(), target.end());
    return arguments;
  }
  std::string Path(const std::string& name) const { return (fRoot / name).string(); }

  // Started, stopped by the test's signal once it reported frames: exit 1
  // within a second, with "interrupted" and the signal's name last.
  void ExpectStopped(TRunningPlayer& player, const char* signalName) {
    ASSERT_TRUE(player.Spawned());
    ASSERT_TRUE(player.WaitForProgress("frames 30 of 36000")) << player.Progress();
    const auto end = player.SignalAndWait(GetParam());
    ASSERT_TRUE(end.has_value()) << "the export went on after " << signalName;
    ASSERT_TRUE(WIFEXITED(end->status)) << "ended by signal " << WTERMSIG(end->status);
    EXPECT_EQ(WEXITSTATUS(end->status), 1);
    EXPECT_LT(end->took, 1000ms);
    EXPECT_NE(player.Progress().find(std::string("zelplayer: interrupted by ") + signalName), std::string::npos)
        << player.Progress();
  }
  static void ExpectNoFiles(const std::string& path) {
    EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(path + ".part")) << path;
  }

  fs::path fRoot;
};

const char* Name(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "?";
}

TEST_P(ExportStoppedBy, AVideoAndItsSoundLeaveNoFiles) {
  const std::string video = Path("show.mp4"), wav = Path("show.wav");
  TRunningPlayer player(LongExport({"--export-video", video, "--export-audio", wav}), Path("progress.txt"));
  ASSERT_TRUE(player.WaitForProgress("frames 30 of 36000"));
  // The files have begun under their temporary names.
  EXPECT_TRUE(fs::exists(video + ".part"));
  EXPECT_TRUE(fs::exists(wav + ".part"));
  ExpectStopped(player, Name(GetParam()));
  ExpectNoFiles(video);
  ExpectNoFiles(wav);
}

TEST_P(ExportStoppedBy, TheSoundAloneLeavesNoFile) {
  const std::string wav = Path("alone.wav");
  TRunningPlayer player(LongExport({"--export-audio", wav}), Path("progress.txt"));
  ExpectStopped(player, Name(GetParam()));
  ExpectNoFiles(wav);
}

TEST_P(ExportStoppedBy, FramesStopAtTheNextFrame) {
  // Frames are whole files each: those written stay, and none is left
  // half written under a temporary name.
  const std::string frames = Path("frames");
  TRunningPlayer player(LongExport({"--export-frames", frames}), Path("progress.txt"));
  ExpectStopped(player, Name(GetParam()));
  const auto count = std::distance(fs::directory_iterator(frames), fs::directory_iterator());
  EXPECT_GE(count, 30);
  for (const auto& entry : fs::directory_iterator(frames)) EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Signals, ExportStoppedBy, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace zel
