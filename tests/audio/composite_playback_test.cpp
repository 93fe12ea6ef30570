// A composite description played where a sound file name is expected:
// through the channel layer's hooks, a channel and the lockstep WAV device,
// it must come out as the offline render gives it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "audio/channel.h"
#include "audio/channel_killer.h"
#include "audio/composite_sound.h"
#include "audio/lockstep_playback.h"
#include "audio/music_system.h"
#include "composite_members.h"

namespace zel {
namespace {

using testing::TStereoFrame;

// The 44-byte header is skipped and the remaining bytes are copied raw into frames as left then
// right int16. A trailing partial frame is dropped, and a file no longer than the header gives no
// frames.
std::vector<TStereoFrame> ReadFrames(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<TStereoFrame> frames(bytes.size() > 44 ? (bytes.size() - 44) / 4 : 0);
  if (!frames.empty()) std::memcpy(frames.data(), bytes.data() + 44, frames.size() * 4);
  return frames;
}

class CompositePlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp saves the hooks that were installed, so TearDown can put them back and each test
    // starts from empty hooks.
    fPreviousHooks = gCompositeSoundHooks.Install({});
    RegisterCompositeSound();
    // The process id keeps the output file's path separate per process.
    fPath = std::filesystem::temp_directory_path() / ("zel_composite_play_" + std::to_string(::getpid()) + ".wav");
  }

  void TearDown() override {
    gCompositeSoundHooks.Install(fPreviousHooks);
    std::filesystem::remove(fPath);
  }

  // The channel killer is shut down once, after the suite's last test.
  static void TearDownTestSuite() { ShutdownChannelKiller(); }

  std::vector<TStereoFrame> Play(const TString& description, uint64_t ms) {
    {
      TLockstepPlayback playback(Utf8ToString(fPath.string()));
      const TCompositeStreamOwner owner = fFiles.Owner();
      playback.MusicSystem().SetStreamOpener(owner.Opener);
      playback.MusicSystem().SetStreamCloser(owner.Closer);
      TChannelMusic* channel = playback.Open(description);
      EXPECT_NE(channel, nullptr);
      if (!channel) return {};
      // The description this test uses has a Duration of 600 ms.
      EXPECT_EQ(channel->GetLength(), 600.0);
      channel->Play(0);
      playback.LimitLength(ms);
      playback.AdvanceTo(ms);
      playback.Finish();
    }
    return ReadFrames(fPath);
  }

  // A single c.wav item from time 0, whose Duration is both the composite's and the item's.
  TString OneItem(int32_t ms) {
    TCompositeParams params;
    params.Duration = ms;
    TCompositeItem& item = params.AddItem();
    item.FileName = u"c.wav";
    item.Duration = ms;
    return WriteCompositeDescription(params);
  }

  testing::TMemberFiles fFiles;
  TCompositeSoundHooks fPreviousHooks;
  std::filesystem::path fPath;
};

TEST_F(CompositePlayback, AChannelOnADescriptionPlaysWhatTheOfflineRenderGives) {
  // tc.wav is one second of time-coded frames. Item 0 plays it from 100 ms in for 400 ms, and
  // c.wav sounds from 300 ms, so the two overlap between 300 and 400 ms.
  fFiles.Files[u"tc.wav"] = testing::TimeCodeWav(44100);
  fFiles.Files[u"c.wav"] = testing::ConstantWav(300, 3000);
  TCompositeParams params;
  params.Duration = 600;
  TCompositeItem& first = params.AddItem();
  first.FileName = u"tc.wav";
  first.Duration = 400;
  first.BeginTime = 100;
  TCompositeItem& second = params.AddItem();
  second.FileName = u"c.wav";
  second.TimeLine = 300;
  second.Duration = 300;
  const TString description = WriteCompositeDescription(params);

  std::vector<int16_t> samples;
  ASSERT_TRUE(RenderComposite(description, fFiles.Owner(), 0, 600, samples));
  const auto expected = testing::Frames(samples);
  const auto played = Play(description, 600);
  ASSERT_EQ(played.size(), expected.size());
  EXPECT_EQ(played, expected);
  // Every member stream the channel opened was closed again.
  EXPECT_EQ(fFiles.Opens, fFiles.Closes);
}

TEST_F(CompositePlayback, MembersOpenThroughTheChannelsOwnOpenerAndCloser) {
  // The hook runs under the channel's lock: the decoder it makes must take
  // the opener and closer the channel holds, never ask the music system
  // for its current ones (its lock comes before the channels' locks).
  fFiles.Files[u"c.wav"] = testing::ConstantWav(1000, 3000);
  int foreignOpens = 0, foreignCloses = 0;
  {
    TLockstepPlayback playback(Utf8ToString(fPath.string()));
    const TCompositeStreamOwner owner = fFiles.Owner();
    playback.MusicSystem().SetStreamOpener(owner.Opener);
    playback.MusicSystem().SetStreamCloser(owner.Closer);
    TChannelMusic* channel = playback.Open(OneItem(1000));
    ASSERT_NE(channel, nullptr);
    // From here on, the music system's opener and closer only count their calls, so any use of
    // them after Open shows up in the counts.
    playback.MusicSystem().SetStreamOpener([&](const TString&) -> std::unique_ptr<TStream> {
      ++foreignOpens;
      return nullptr;
    });
    playback.MusicSystem().SetStreamCloser([&](std::unique_ptr<TStream>) { ++foreignCloses; });
    channel->Play(0);
    playback.LimitLength(600);
    playback.AdvanceTo(200);
    // A new instance, and a new decoder, from under the channel's lock.
    channel->Seek(500);
    playback.AdvanceTo(600);
    playback.Finish();
  }
  EXPECT_EQ(foreignOpens, 0);
  EXPECT_EQ(foreignCloses, 0);
  EXPECT_EQ(fFiles.Opens, fFiles.Closes);
  // At least one open comes from Play and another from the new decoder after the seek.
  EXPECT_GE(fFiles.Opens, 2);
  const auto frames = ReadFrames(fPath);
  ASSERT_GE(frames.size(), 26460u);
  // After the seek's quick fades the member sounds on.
  EXPECT_EQ(frames[24255], (TStereoFrame{3000, 3000}));
}

TEST_F(CompositePlayback, SeekingWhileTheMasterVolumeChangesNeverDeadlocks) {
  fFiles.Files[u"c.wav"] = testing::ConstantWav(1000, 3000);
  auto run = std::async(std::launch::async, [this] {
    TLockstepPlayback playback(Utf8ToString(fPath.string()));
    const TCompositeStreamOwner owner = fFiles.Owner();
    playback.MusicSystem().SetStreamOpener(owner.Opener);
    playback.MusicSystem().SetStreamCloser(owner.Closer);
    TChannelMusic* channel = playback.Open(OneItem(1000));
    if (!channel) return false;
    channel->Play(0);
    std::atomic<bool> stop{false};
    std::thread volume([&] {
      // The volume alternates between 0.5 and 1.0 until it is told to stop, contending with the
      // seeks for the locks.
      for (int i = 0; !stop.load(); ++i) playback.MusicSystem().SetVolume(i % 2 ? 0.5f : 1.0f);
    });
    for (int i = 0; i < 100; ++i) {
      // The seeks cycle through 0 to 450 ms in steps of 50, and every tenth one lets the device
      // advance 10 ms.
      channel->Seek(static_cast<double>(i % 10) * 50);
      if (i % 10 == 0) playback.AdvanceTo(playback.Now() + 10);
    }
    stop = true;
    volume.join();
    playback.Finish();
    return true;
  });
  if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // Two threads wait on each other's lock: nothing can be unwound.
    std::fprintf(stderr, "deadlock: seeking a composite channel while the master volume changes\n");
    std::fflush(stderr);
    // _Exit skips the destructor of the std::async future, which would otherwise block forever
    // waiting on the stuck task.
    std::_Exit(1);
  }
  EXPECT_TRUE(run.get());
}

}  // namespace
}  // namespace zel
