// The music player with its threads, on shows that push it to its edges,
// with a loader that cannot open a file, and on the real sound device
// through SDL's disk driver: readiness, the clock, repositioning, shows and
// lists without length, long lists of short entries, a stalled file, and
// sounds that land on their show time.
#include "audio/music_player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assertion_capture.h"
#include "audio/mixer_device.h"
#include "audio/music_system.h"
#include "audio/play_list.h"
#include "audio/sdl/sdl_wave_out_device.h"
#include "audio/wav_file_device.h"
#include "audio/wave_out.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/tick_count.h"
#include "music_plan_support.h"
#include "package/file_accessor.h"
#include "package/file_source.h"
#include "wav_files.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

double MsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// Polls (in real time) until done() holds or the time is up; done() then.
bool WaitFor(const std::function<bool()>& done, int limitMs) {
  const auto deadline = SteadyClock::now() + Ms(limitMs);
  while (!done() && SteadyClock::now() < deadline) std::this_thread::sleep_for(Ms(1));
  return done();
}

// Runs body on a thread of its own and waits at most limitSeconds for it.
// A body that hangs cannot be taken back: the failure goes to stderr and
// the program ends, rather than holding up the whole run.
void WithinSeconds(int limitSeconds, std::function<void()> body) {
  std::packaged_task<void()> task(std::move(body));
  auto done = task.get_future();
  std::thread worker(std::move(task));
  if (done.wait_for(std::chrono::seconds(limitSeconds)) != std::future_status::ready) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "FAILED: %s.%s did not end within %d s (the player hangs)\n", test->test_suite_name(),
                 test->name(), limitSeconds);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  worker.join();
  done.get();  // what the body raised
}

// A folder of the test's own, gone afterwards.
class TTempFolder {
 public:
  TTempFolder() {
    char name[] = "/tmp/zel_music_threads_XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    fPath = name;
  }
  ~TTempFolder() {
    std::error_code ignored;
    fs::remove_all(fPath, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return fPath; }
  std::string File(const std::string& name) const { return fPath + "/" + name; }

 private:
  std::string fPath;
};

// A 16-bit stereo 44.1 kHz WAV file of frames made by sample(i).
void WriteWav(const std::string& path, int64_t frames, const std::function<int16_t(int64_t)>& sample) {
  testing::TBytes data;
  for (int64_t i = 0; i < frames; ++i) {
    const auto v = static_cast<uint16_t>(sample(i));
    testing::Put16(data, v);
    testing::Put16(data, v);
  }
  const testing::TBytes wav = testing::PcmWav(testing::MakeFormat(1, 2, 44100, 16), data);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
}

// A show whose files are those of a disk folder, opened through its own
// accessor as a plain project's are.
std::unique_ptr<TZelSource> FolderShow(TRef<TMappedFileSource> files, const std::string& folder,
                                       const std::string& text) {
  files->SetFolder(Utf8ToString(folder));
  auto* accessor = new TFileAccessor(files);
  accessor->SetBaseFolder(Utf8ToString(folder));
  return std::make_unique<TZelSource>(accessor, true, music_testing::ParseProject(text).release(), true, u"zelplayer");
}

// "opt_synchposN" for slides ending at the given times.
std::string SlideEnds(const std::vector<int>& ends) {
  std::string text = "opt_slidescount=" + std::to_string(ends.size()) + "\n";
  for (size_t i = 0; i < ends.size(); ++i)
    text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(ends[i]) + "\n";
  return text;
}

// A main list of count entries of the file, each lengthMs long.
std::string MainList(int count, const std::string& file, int lengthMs) {
  std::string text = "opt_music_count=" + std::to_string(count) + "\n";
  for (int i = 1; i <= count; ++i) {
    text += "opt_music" + std::to_string(i) + "=" + file + "\n";
    text += "opt_lengthlist" + std::to_string(i) + "=" + std::to_string(lengthMs) + "\n";
  }
  return text;
}

// ---------------------------------------------------------------------------------
// The player thread without a sound device: its clock is the system
// millisecond counter, here a virtual one that only the test moves.

class MusicPlayerThreads : public ::testing::Test {
 protected:
  void Advance(uint64_t ms) { fClock.Advance(ms); }
  static void WaitReady(TZelMusicPlayer& player) {
    ASSERT_TRUE(WaitFor([&] { return player.Ready(); }, 5000)) << "never ready";
  }
  static void WaitClock(TZelMusicPlayer& player, bool running) {
    ASSERT_TRUE(WaitFor([&] { return player.ClockRunning() == running; }, 5000));
  }

  TVirtualClock fClock{ProgramStartTick() + 4321};
  TClockOverride fUse{fClock};
  // Two slides of 4 s; a synchronised main list; slide 2 has a comment.
  std::unique_ptr<TZelSource> fShow = music_testing::SourceOf(
      "[main]\nopt_usemusic=1\nopt_syncmode=1\nopt_repeat=stop\n" + SlideEnds({4000, 8000}) +
      MainList(2, "main.wav", 3000) + "[Slide1]\n[Slide2]\nSound=comment.wav\nSoundLength=2000\n");
};

TEST_F(MusicPlayerThreads, ReadyAfterTheFirstPassAndTheClockFollowsTheCounterThroughRunAndPause) {
  TZelMusicPlayer player(fShow.get(), nullptr);
  // Made and scheduled, but nothing has looked at the channels yet.
  EXPECT_FALSE(player.Ready());
  EXPECT_GT(player.ChannelCount(), 0);
  ASSERT_TRUE(player.StartPlayer());
  WaitReady(player);
  EXPECT_EQ(player.Position(), 0.0);

  player.Run(true);
  WaitClock(player, true);
  for (int i = 1; i <= 10; ++i) {
    Advance(333);
    EXPECT_EQ(player.Position(), 333.0 * i);
  }
  player.Run(false);
  WaitClock(player, false);
  Advance(5000);
  EXPECT_EQ(player.Position(), 3330.0);
  // Paused, it is ready again once what the position needs is at hand.
  WaitReady(player);
  player.Run(true);
  WaitClock(player, true);
  Advance(1670);
  EXPECT_EQ(player.Position(), 5000.0);
  player.StopPlayer();
  // Stopped, the clock still answers from where it was.
  EXPECT_EQ(player.Position(), 5000.0);
}

TEST_F(MusicPlayerThreads, SetTimeReturnsOnlyAfterThePlayerThreadRepositioned) {
  TZelMusicPlayer player(fShow.get(), nullptr);
  ASSERT_TRUE(player.StartPlayer());
  WaitReady(player);
  // The clock runs but the counter stands still: had set time returned
  // before the player thread handled it, the old position would show.
  for (int i = 0; i < 40; ++i) {
    player.Run(true);
    WaitClock(player, true);
    const double time = 7919.0 * i - 1000.0 * (i % 7) + 0.5 * (i % 3);
    player.SetTime(time, -1);
    ASSERT_EQ(player.Position(), time) << i;
    ASSERT_FALSE(player.ClockRunning()) << i;
    ASSERT_FALSE(player.RequestedRun()) << i;
  }
  WaitReady(player);
  player.StopPlayer();
}

TEST_F(MusicPlayerThreads, UnknownMessagesAreAssertionsAndTheLoopGoesOn) {
  testing_support::TAssertionCapture assertions;
  TZelMusicPlayer player(fShow.get(), nullptr);
  ASSERT_TRUE(player.StartPlayer());
  for (uint32_t code : {0u, 1u, 13u, 99u}) player.Queue().Post(code, nullptr);
  player.SetTime(2000, -1);  // queued behind them
  EXPECT_EQ(player.Position(), 2000.0);
  ASSERT_EQ(assertions.reports.size(), 4u);
  for (const auto& report : assertions.reports) EXPECT_NE(report.find("Unknown EventID"), std::string::npos) << report;
  // The loop still handles messages and passes.
  WaitReady(player);
  player.Run(true);
  WaitClock(player, true);
  Advance(400);
  EXPECT_EQ(player.Position(), 2400.0);
  player.StopPlayer();
  EXPECT_EQ(assertions.reports.size(), 4u);
}

TEST_F(MusicPlayerThreads, APlayerWithoutASourceIsAnAssertion) {
  testing_support::TAssertionCapture assertions;
  EXPECT_THROW(TZelMusicPlayer(nullptr, nullptr), EAssertionFailed);
  ASSERT_EQ(assertions.reports.size(), 1u);
  EXPECT_NE(assertions.Last().find("No ZelSource for ZelMusicPlayer"), std::string::npos) << assertions.Last();
}

// ---------------------------------------------------------------------------------
// Shows at the edges, stepped on the virtual counter; every case runs under
// a time limit, since the fault they guard against is a player that never
// comes back.

class MusicPlayerEdges : public ::testing::Test {
 protected:
  // Runs from from for steps x stepMs of show time, a pass a step; check is
  // called after every pass.
  void Play(TZelMusicPlayer& player, double from, int steps, uint64_t stepMs,
            const std::function<void(int step)>& check = {}) {
    player.SetTime(from, -1);
    player.Run(true);
    for (int i = 1; i <= steps; ++i) {
      fClock.Advance(stepMs);
      player.Step();
      if (check) check(i);
    }
  }

  TVirtualClock fClock{ProgramStartTick() + 1000};
  TClockOverride fUse{fClock};
};

TEST_F(MusicPlayerEdges, ShowsWhoseSlidesLastNothingNeitherHangNorPileUpItems) {
  struct TCase {
    const char* what;
    std::vector<int> ends;
  };
  for (const TCase& c : {TCase{"every slide lasts nothing", {0, 0, 0}},
                         TCase{"slides of no length between others", {0, 0, 1500, 1500, 1500, 3000}}}) {
    SCOPED_TRACE(c.what);
    const double showLength = c.ends.back();
    const int slides = static_cast<int>(c.ends.size());
    // What one scheduling window can hold: every round that begins in it
    // and the one under way, each with its slides' comments. A show of no
    // length has a single round.
    const int rounds = showLength > 0 ? static_cast<int>(kHorizonMs / showLength) + 2 : 1;
    const int most = rounds * (1 + slides);
    std::string text = "[main]\nopt_usemusic=1\nopt_syncmode=1\nopt_repeat=repeat\nopt_fullyplaysound=1\n" +
                       SlideEnds(c.ends) + MainList(2, "main.wav", 2000);
    for (int i = 1; i <= slides; ++i) text += "[Slide" + std::to_string(i) + "]\nSound=click.wav\nSoundLength=700\n";
    const auto show = music_testing::SourceOf(text);
    WithinSeconds(5, [&] {
      TZelMusicPlayer player(show.get(), nullptr, TZelMusicPlayer::TMode::Stepped);
      int seen = 0;
      Play(player, 0, 1000, 10, [&](int step) {
        seen = std::max(seen, player.ItemCount());
        ASSERT_LE(player.ItemCount(), most) << "at step " << step;
        ASSERT_EQ(player.Position(), 10.0 * step);
      });
      EXPECT_GE(seen, 1);
      // The single round (4 s of list) and the comments are over.
      if (showLength == 0) {
        EXPECT_EQ(player.ItemCount(), 0);
      }
      // Repositioned anywhere, it comes back at once, ready, and plays out.
      for (double at : {0.0, 1.0, 1499.0, 1500.0, 2999.5, 3000.0, 123456.0}) {
        player.SetTime(at, -1);
        EXPECT_EQ(player.Position(), at);
        EXPECT_TRUE(player.Ready());
        EXPECT_LE(player.ItemCount(), most);
      }
      Play(player, 500, 600, 10, [&](int) { ASSERT_LE(player.ItemCount(), most); });
      if (showLength == 0) {
        EXPECT_EQ(player.ItemCount(), 0);
      }
    });
  }
}

TEST_F(MusicPlayerEdges, AMainListWhoseEntriesLastNothingOpensNothingAndEnds) {
  struct TCase {
    const char* sync;
    int mostItems;  // free running, the one list; synchronised, the rounds a window holds
  };
  for (const TCase& c : {TCase{"0", 1}, TCase{"1", 2}}) {
    SCOPED_TRACE(std::string("opt_syncmode=") + c.sync);
    const auto show =
        music_testing::SourceOf(std::string("[main]\nopt_usemusic=1\nopt_repeatmusic=1\nopt_syncmode=") + c.sync +
                                "\n" + SlideEnds({5000}) + MainList(3, "silent.wav", 0) + "[Slide1]\n");
    WithinSeconds(5, [&] {
      TZelMusicPlayer player(show.get(), nullptr, TZelMusicPlayer::TMode::Stepped);
      EXPECT_EQ(player.MusicSource().MainPlayList().TotalLength(), 0.0);
      Play(player, 0, 2000, 10, [&](int) {
        ASSERT_EQ(player.ChannelCount(), 0) << "nothing to open";
        ASSERT_LE(player.ItemCount(), c.mostItems);
        ASSERT_TRUE(player.Ready());
      });
      EXPECT_EQ(player.Position(), 20000.0);
      if (c.mostItems == 1) {
        EXPECT_EQ(player.ItemCount(), 0) << "the list is over at once";
      }
    });
  }
}

// A host that hands out channels and counts them: a sequence on its own.
class TCountingHost : public TPlayItemHost {
 public:
  int32_t NewItemId() override { return 7; }
  TRef<TZelChannel> NewChannel(int32_t ownerId, TStringView fileName, int32_t filePos, double startTime,
                               double endTime) override {
    ++Made;
    auto channel = MakeRef<TZelChannel>(fOperator, nullptr, ownerId, fileName, filePos, startTime, endTime);
    channel->Load();
    return channel;
  }
  void ReleaseChannel(TRef<TZelChannel>) override {}
  double ClockNow() override { return Now; }
  double ClockAtShowTime(double showTime) override { return showTime; }
  void MakeCurrent(TPlaySequence&) override {}
  void MakeCurrent(TPlayComment&) override {}
  double StartLeadMs() const override { return 30; }

  double Now = 0;
  int Made = 0;

 private:
  TChannelOperator fOperator{nullptr};
};

TEST_F(MusicPlayerEdges, ARepeatingListOfNoLengthSchedulesNothing) {
  // The show's own lists never repeat without length; a list handed to a
  // sequence that says it does must not be scheduled round after round.
  TPlayList list;
  for (int i = 0; i < 3; ++i) list.Add(u"silent.wav", 0);
  list.SetRepeat(true);
  ASSERT_EQ(list.TotalLength(), 0.0);
  WithinSeconds(5, [&] {
    for (bool freeRunning : {true, false}) {
      TCountingHost host;
      TPlaySequence sequence(host, list, freeRunning, 0, 0);
      for (double t = 0; t <= 10000; t += 10) {
        host.Now = t;
        sequence.Update(true, t);
      }
      EXPECT_EQ(host.Made, 0);
      EXPECT_EQ(sequence.ChannelCount(), 0);
      EXPECT_TRUE(sequence.ItemReady());
    }
  });
}

TEST_F(MusicPlayerEdges, ThousandsOfOneMillisecondEntriesOpenOnlyAFewChannelsAhead) {
  constexpr int kEntries = 3000;
  // At most kMostChannelsAhead ahead of the position, and the one sounding.
  constexpr int kMost = kMostChannelsAhead + 1;
  struct TCase {
    const char* what;
    std::string keys;
    bool ends;  // the list plays once
  };
  for (const TCase& c : {TCase{"free running", "opt_syncmode=0\nopt_repeatmusic=0\n", true},
                         TCase{"synchronised", "opt_syncmode=1\nopt_repeatmusic=0\n", true},
                         TCase{"repeating", "opt_syncmode=0\nopt_repeatmusic=1\n", false}}) {
    SCOPED_TRACE(c.what);
    const auto show = music_testing::SourceOf("[main]\nopt_usemusic=1\nopt_repeat=stop\n" + c.keys +
                                              SlideEnds({20000}) + MainList(kEntries, "tick.wav", 1) + "[Slide1]\n");
    WithinSeconds(5, [&] {
      TZelMusicPlayer player(show.get(), nullptr, TZelMusicPlayer::TMode::Stepped);
      ASSERT_EQ(player.MusicSource().MainPlayList().Count(), kEntries);
      // Paused at the start: the first entries are opened ahead, no more.
      player.SetTime(0, -1);
      EXPECT_GT(player.ChannelCount(), 1);
      EXPECT_LE(player.ChannelCount(), kMost);
      int least = kMost;
      Play(player, 0, 2 * kEntries / 7, 7, [&](int) {
        ASSERT_LE(player.ChannelCount(), kMost) << "at " << player.Position();
        if (player.Position() < kEntries - 10) least = std::min(least, player.ChannelCount());
      });
      EXPECT_GE(least, 1) << "the list ran dry while it still had entries";
      if (c.ends) {
        EXPECT_EQ(player.ItemCount(), 0) << "the list is played to its end";
        EXPECT_EQ(player.ChannelCount(), 0);
      } else {
        EXPECT_GE(player.ChannelCount(), 1);
        // Far into the future in one step: rounds are skipped, not walked.
        fClock.Advance(50'000'000);
        player.Step();
        EXPECT_GE(player.ChannelCount(), 1);
        EXPECT_LE(player.ChannelCount(), kMost);
      }
    });
  }
}

// ---------------------------------------------------------------------------------
// The loader and files that will not open. Real time: the loader gives up
// after kLoaderGiveUpMs of the program's counter.

// The show's folder on a mount that stalls: opening one of its files waits
// until the test lets it go, as a file on an unreachable network share does.
class TStalledFolder : public TMappedFileSource {
 public:
  explicit TStalledFolder(std::string stalledName) : fStalledName(Utf8ToString(stalledName)) {}

  void Release() {
    std::lock_guard lock(fLock);
    fReleased = true;
    fChanged.notify_all();
  }
  bool WaitUntilStalled(int limitMs) {
    std::unique_lock lock(fLock);
    return fChanged.wait_for(lock, Ms(limitMs), [this] { return fStalled; });
  }
  bool WaitUntilOpened(int limitMs) {
    std::unique_lock lock(fLock);
    return fChanged.wait_for(lock, Ms(limitMs), [this] { return fOpened; });
  }

 protected:
  std::unique_ptr<TStream> OpenUnmapped(TStringView name) override {
    const bool stalls = SameText(name, fStalledName);
    if (stalls) {
      std::unique_lock lock(fLock);
      fStalled = true;
      fChanged.notify_all();
      fChanged.wait(lock, [this] { return fReleased; });
    }
    auto stream = TMappedFileSource::OpenUnmapped(name);
    if (stalls) {
      std::lock_guard lock(fLock);
      fOpened = true;
      fChanged.notify_all();
    }
    return stream;
  }

 private:
  const TString fStalledName;
  std::mutex fLock;
  std::condition_variable fChanged;
  bool fStalled = false;
  bool fReleased = false;
  bool fOpened = false;
};

class MusicPlayerLoader : public ::testing::Test {
 protected:
  // A show of two slides whose main list is the one file, 10 s long.
  std::unique_ptr<TZelSource> Show(TRef<TMappedFileSource> files, const std::string& file) {
    return FolderShow(std::move(files), fFolder.Path(),
                      "[main]\nopt_usemusic=1\nopt_syncmode=0\nopt_repeatmusic=0\n" + SlideEnds({5000, 10000}) +
                          MainList(1, file, 10000) + "[Slide1]\n[Slide2]\n");
  }
  // The music system on a device that writes a WAV file (never pumped: the
  // show stays paused), and the player on it.
  std::unique_ptr<TZelMusicPlayer> Player(TZelSource& show, TMusicPlayerClass*& system) {
    auto owned = std::make_unique<TMusicPlayerClass>(
        std::make_unique<TWavFileWaveOutDevice>(Utf8ToString(fFolder.File("out.wav"))));
    system = owned.get();
    return std::make_unique<TZelMusicPlayer>(&show, std::move(owned));
  }

  TTempFolder fFolder;
};

TEST_F(MusicPlayerLoader, AFileThatDoesNotOpenIsGivenUpAfterThreeSecondsAndPlaysSilent) {
  WriteWav(fFolder.File("stalled.wav"), 44100, [](int64_t i) { return static_cast<int16_t>(i % 100 * 100); });
  auto folder = MakeRef<TStalledFolder>("stalled.wav");
  // Whatever happens, the stalled open is let go before the player goes.
  struct TRelease {
    TStalledFolder& folder;
    ~TRelease() { folder.Release(); }
  };
  const auto show = Show(folder, "stalled.wav");
  TMusicPlayerClass* system = nullptr;
  auto player = Player(*show, system);
  TRelease release{*folder};

  const auto began = SteadyClock::now();
  ASSERT_TRUE(player->StartPlayer());
  ASSERT_TRUE(folder->WaitUntilStalled(2000)) << "the loader never opened the file";
  // Not ready while the loader is inside the open ...
  const bool readyEarly = WaitFor([&] { return player->Ready(); }, 2500);
  EXPECT_FALSE(readyEarly) << "ready after " << MsSince(began) << " ms with the file not open";
  // ... until it is given up, 3 s after it was handed to the loader.
  ASSERT_TRUE(WaitFor([&] { return player->Ready(); }, 4000)) << "never ready";
  const double readyAfter = MsSince(began);
  // (The counter the player reads counts whole milliseconds.)
  EXPECT_GE(readyAfter, TZelMusicPlayer::kLoaderGiveUpMs - 2.0);
  // 1.5 s more than the limit: passes of a loaded machine.
  EXPECT_LE(readyAfter, TZelMusicPlayer::kLoaderGiveUpMs + 1500.0);
  EXPECT_EQ(system->ChannelCount(), 0);
  EXPECT_EQ(player->ChannelCount(), 1) << "the channel stays, silent";

  // The mount comes back: what the loader opens so late is freed at once.
  folder->Release();
  ASSERT_TRUE(folder->WaitUntilOpened(2000));
  std::this_thread::sleep_for(Ms(300));
  EXPECT_EQ(system->ChannelCount(), 0) << "the late sound was kept";
  EXPECT_TRUE(player->Ready());
  player->Run(true);
  ASSERT_TRUE(WaitFor([&] { return player->ClockRunning(); }, 2000));
  std::this_thread::sleep_for(Ms(100));
  EXPECT_EQ(system->ChannelCount(), 0);
  EXPECT_TRUE(player->Ready());

  const auto stopping = SteadyClock::now();
  player->StopPlayer();
  EXPECT_LT(MsSince(stopping), 2000.0);
  EXPECT_FALSE(player->HasMusicSystem());
}

TEST_F(MusicPlayerLoader, AFifoNamedAsTheMusicIsAMissingFileAndBlocksNothing) {
  const std::string fifo = fFolder.File("pipe.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto show = Show(MakeRef<TMappedFileSource>(), "pipe.wav");
  TMusicPlayerClass* system = nullptr;
  auto player = Player(*show, system);
  // Should the loader ever wait in an open of the pipe for a writer, this
  // lets it go before the player is stopped.
  struct TUnblock {
    std::string path;
    ~TUnblock() {
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  } unblock{fifo};
  const auto began = SteadyClock::now();
  ASSERT_TRUE(player->StartPlayer());
  ASSERT_TRUE(WaitFor([&] { return player->Ready(); }, 5000));
  EXPECT_LT(MsSince(began), 1500.0) << "the pipe held the loader until it was given up";
  EXPECT_EQ(system->ChannelCount(), 0);
  player->StopPlayer();
}

// ---------------------------------------------------------------------------------
// The sound card through SDL: the disk driver writes what it plays to a raw
// file (16-bit stereo at 44.1 kHz) in real time.

class MusicPlayerSdl : public ::testing::Test {
 protected:
  static constexpr double kFramesPerMs = 44.1;

  void SetUp() override {
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"}) {
      const char* value = std::getenv(name);
      fSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : fSaved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  // A show of slides of kSlideMs in the test's folder; every slide but the
  // first (which begins as the show starts) has a click as its comment.
  static constexpr int kSlides = 9;
  static constexpr int kSlideMs = 1500;
  std::unique_ptr<TZelSource> ClickShow() {
    // 300 ms of a 1 kHz square wave: loud from its first frame.
    WriteWav(fFolder.File("click.wav"), 13230,
             [](int64_t i) { return static_cast<int16_t>(i % 44 < 22 ? 12000 : -12000); });
    std::vector<int> ends;
    std::string slides;
    for (int i = 1; i <= kSlides; ++i) {
      ends.push_back(i * kSlideMs);
      slides += "[Slide" + std::to_string(i) + "]\n" + (i > 1 ? "Sound=click.wav\nSoundLength=300\n" : "");
    }
    return FolderShow(MakeRef<TMappedFileSource>(), fFolder.Path(),
                      "[main]\nopt_usemusic=1\nopt_repeat=stop\n" + SlideEnds(ends) + slides);
  }

  // A sample of the show's position against the frames consumed, and the
  // frames in the file then.
  struct TSample {
    double position;
    int64_t consumed;
    int64_t inFile;
  };

  static void UseDiskDriverInRealTime(const std::string& raw) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    ::unsetenv("SDL_DISKAUDIODELAY");  // paced in real time
  }

  // The show's music; the mixing device its music system makes is kept in
  // device.
  static std::unique_ptr<TShowMusic> MusicKeepingItsDevice(TZelSource& show,
                                                           std::atomic<TMixerWaveOutDevice*>& device) {
    const TWaveOutDeviceFactory previous = gWaveOutDeviceFactory.Install(nullptr);
    gWaveOutDeviceFactory.Install([&](const TWaveOutDeviceChoice& choice) {
      auto made = previous ? previous(choice) : MakeChosenWaveOutDevice(choice);
      device = dynamic_cast<TMixerWaveOutDevice*>(made.get());
      return made;
    });
    std::unique_ptr<TShowMusic> music = MakeShowMusic(show, TWaveOutDeviceChoice{});
    gWaveOutDeviceFactory.Install(previous);
    return music;
  }

  // Plays the show to 200 ms before its end (20 s at most), sampling about
  // every millisecond, and stops it; played is how long that took.
  static void PlaySampling(TShowMusic& music, TMixerWaveOutDevice& device, const std::string& raw, double showEnd,
                           std::vector<TSample>& samples, double& played) {
    ASSERT_TRUE(music.Start());
    music.SetTime(0, showEnd);
    ASSERT_TRUE(WaitFor([&] { return music.Ready(); }, 5000));
    music.Run(true);
    const auto began = SteadyClock::now();
    while (music.Position() < showEnd - 200 && MsSince(began) < 20000) {
      const int64_t consumed = device.ConsumedFrames();
      const double position = music.Position();
      std::error_code ignored;
      const auto bytes = static_cast<int64_t>(fs::file_size(raw, ignored));
      // A sample across a mix says nothing.
      if (device.ConsumedFrames() == consumed) samples.push_back({position, consumed, bytes / 4});
      std::this_thread::sleep_for(Ms(1));
    }
    played = MsSince(began);
    music.Stop();
  }

  static std::vector<int16_t> LeftChannel(const std::string& raw) {
    std::vector<int16_t> left;
    std::ifstream in(raw, std::ios::binary);
    int16_t frame[2];
    while (in.read(reinterpret_cast<char*>(frame), 4)) left.push_back(frame[0]);
    return left;
  }

  // The driver may write silence before the device's first frame: the file
  // is ahead of the frame count by as much, and never behind it once
  // everything written has reached the file.
  static int64_t FileLead(const std::vector<TSample>& samples) {
    int64_t lead = 0;
    for (const auto& sample : samples) lead = std::max(lead, sample.inFile - sample.consumed);
    return lead;
  }

  // Onsets: sound after at least 200 ms of silence, as device frames.
  static std::vector<int64_t> Onsets(const std::vector<int16_t>& left, int64_t lead) {
    std::vector<int64_t> onsets;
    int64_t quiet = 0;
    for (size_t i = 0; i < left.size(); ++i) {
      if (std::abs(left[i]) < 64) {
        ++quiet;
        continue;
      }
      if (quiet >= 200 * 441 / 10) onsets.push_back(static_cast<int64_t>(i) - lead);
      quiet = 0;
    }
    return onsets;
  }

  // The driver writes each block as it is mixed and then waits as long as
  // the block plays: frame f of a block mixed when the show was at p sounds
  // at p + (f - the block's first frame) / 44.1, the lower edge of the
  // saw-tooth that consumed - 44.1 x position draws over the samples. The
  // lowest sample itself falls with every mix the machine's load delays, so
  // the edge is taken as the saw-tooth's middle less half a block.
  static double SoundingEdge(const std::vector<TSample>& samples) {
    std::vector<double> offsets;
    for (const auto& sample : samples)
      if (sample.position > 500)
        offsets.push_back(static_cast<double>(sample.consumed) - kFramesPerMs * sample.position);
    std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
    return offsets[offsets.size() / 2] - TSdlWaveOutDevice::kCallbackFrames / 2.0;
  }

  // Click k + 2 (on slide k + 2) sounds at its slide's start, within 30 ms.
  static void ExpectClicksOnTheirShowTimes(const std::vector<int64_t>& onsets, double edge) {
    double earliest = 1e300, latest = -1e300;
    for (size_t k = 0; k < onsets.size(); ++k) {
      const double showTime = static_cast<double>((k + 1) * kSlideMs);
      const double late = (static_cast<double>(onsets[k]) - edge) / kFramesPerMs - showTime;
      EXPECT_GE(late, 0.0) << "click " << k + 2 << " sounds before its show time";
      EXPECT_LE(late, 30.0) << "click " << k + 2 << " sounds late";
      earliest = std::min(earliest, late);
      latest = std::max(latest, late);
    }
    // The clicks keep one distance to their show times, whatever the mapping.
    EXPECT_LE(latest - earliest, 30.0);
    RecordProperty("late_ms", std::to_string(earliest) + ".." + std::to_string(latest));
  }

  TTempFolder fFolder;
  std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

TEST_F(MusicPlayerSdl, EveryClickSoundsOnItsShowTimeThroughTheDiskDriverInRealTime) {
  const std::string raw = fFolder.File("out.raw");
  UseDiskDriverInRealTime(raw);
  const auto show = ClickShow();

  // The device the music system makes, to read the frames it consumed.
  std::atomic<TMixerWaveOutDevice*> device{nullptr};
  std::unique_ptr<TShowMusic> music = MusicKeepingItsDevice(*show, device);
  auto* player = dynamic_cast<TZelMusicPlayer*>(music.get());
  ASSERT_NE(player, nullptr) << "a show with sound gets the music player";
  if (!player->HasMusicSystem()) GTEST_SKIP() << "SDL's disk audio driver does not open here";
  ASSERT_NE(device.load(), nullptr);

  std::vector<TSample> samples;
  double played = 0;
  const double showEnd = kSlides * kSlideMs;
  ASSERT_NO_FATAL_FAILURE(PlaySampling(*music, *device.load(), raw, showEnd, samples, played));
  music.reset();
  ASSERT_GT(samples.size(), 1000u);
  // Real time: the show's 13 s took about as long.
  EXPECT_NEAR(played, showEnd - 200, 1000);

  const std::vector<int64_t> onsets = Onsets(LeftChannel(raw), FileLead(samples));
  ASSERT_EQ(onsets.size(), static_cast<size_t>(kSlides - 1)) << "one click a slide from the second on";
  ExpectClicksOnTheirShowTimes(onsets, SoundingEdge(samples));
}

TEST_F(MusicPlayerSdl, ADriverThatCannotOpenLeavesThePlayerOnTheSystemCounter) {
  TVirtualClock clock{ProgramStartTick() + 2222};
  TClockOverride use{clock};
  const auto show = ClickShow();
  std::vector<const char*> drivers = {"no_such_driver"};
  // ALSA without a sound card fails to open too.
  if (!fs::exists("/dev/snd")) drivers.push_back("alsa");
  for (const char* driver : drivers) {
    SCOPED_TRACE(driver);
    ::setenv("SDL_AUDIODRIVER", driver, 1);
    std::unique_ptr<TShowMusic> music = MakeShowMusic(*show, TWaveOutDeviceChoice{});
    auto* player = dynamic_cast<TZelMusicPlayer*>(music.get());
    ASSERT_NE(player, nullptr) << "the show still gets its player, silent";
    EXPECT_FALSE(player->HasMusicSystem());
    EXPECT_EQ(music->MasterVolume(), 0.0f);
    ASSERT_TRUE(music->Start());
    music->SetTime(1000, -1);
    ASSERT_TRUE(WaitFor([&] { return music->Ready(); }, 5000));
    music->Run(true);
    ASSERT_TRUE(WaitFor([&] { return player->ClockRunning(); }, 5000));
    clock.Advance(2500);
    EXPECT_EQ(music->Position(), 3500.0);
    music->Run(false);
    ASSERT_TRUE(WaitFor([&] { return !player->ClockRunning(); }, 5000));
    clock.Advance(1000);
    EXPECT_EQ(music->Position(), 3500.0);
    music->Stop();
  }
}

}  // namespace
}  // namespace zel
