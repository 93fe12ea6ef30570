// The music system: making it on a device, making channels (or not) from
// files, volumes, the composite hook and freeing everything in order.
#include "audio/music_system.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "audio/decoder_factory.h"
#include "audio/fake_wave_out.h"
#include "audio/mpeg_frames.h"
#include "log_capture.h"

namespace zel {
namespace {

using testing::MusicSystemFixture;
using testing::PatternSample;
using testing::Sample16;
using testing::TBytes;
using testing::TFakeDevice;

// The killer's thread ends with the test program.
class KillerEnvironment : public ::testing::Environment {
 public:
  // Runs once, after every test has finished, so tests that free channels through the killer, such
  // as the one waiting for its queue to empty, still find its thread running.
  void TearDown() override { ShutdownChannelKiller(); }
};
// gtest takes ownership of the new environment; the global's value is never read, and registering
// during static initialisation is what makes gtest call TearDown.
[[maybe_unused]] ::testing::Environment* const gKillerEnvironment =
    ::testing::AddGlobalTestEnvironment(new KillerEnvironment);

// Installs a device factory for the life of a scope.
class FactoryOverride {
 public:
  // Install hands back the factory it replaces; keeping it lets the destructor put it back, so
  // each block in a test can use its own factory without the next block or test seeing it.
  explicit FactoryOverride(TWaveOutDeviceFactory factory)
      : fPrevious(gWaveOutDeviceFactory.Install(std::move(factory))) {}
  ~FactoryOverride() { gWaveOutDeviceFactory.Install(fPrevious); }

 private:
  TWaveOutDeviceFactory fPrevious;
};

// TFakeDevice's constructor arguments pick the failure. Going by the test's name, the three blocks
// give no device, a device that is not ready, and a device without a clock. In every case
// CreateMusicSystem returns null.
TEST(CreateMusicSystem, GivesNoneWithoutAReadyDeviceOrClock) {
  // Declared outside the three blocks so that it gathers the log lines of all three failures.
  testing_support::TLogCapture log;
  {
    FactoryOverride use([](const TWaveOutDeviceChoice&) { return std::unique_ptr<TWaveOutDevice>(); });
    EXPECT_EQ(CreateMusicSystem({}), nullptr);
  }
  {
    FactoryOverride use([](const TWaveOutDeviceChoice&) { return std::make_unique<TFakeDevice>(false); });
    EXPECT_EQ(CreateMusicSystem({}), nullptr);
  }
  {
    FactoryOverride use([](const TWaveOutDeviceChoice&) { return std::make_unique<TFakeDevice>(true, true); });
    EXPECT_EQ(CreateMusicSystem({}), nullptr);
  }
  // Each failure is logged once.
  EXPECT_EQ(log.Lines().size(), 3u);
}

TEST(CreateMusicSystem, StartsTheDeviceClockOnce) {
  std::shared_ptr<testing::TDeviceRecord> record;
  // The device is moved into the music system, so the shared record, captured by reference here,
  // is how the test still reads its counters afterwards.
  FactoryOverride use([&](const TWaveOutDeviceChoice&) {
    auto device = std::make_unique<TFakeDevice>();
    record = device->Record;
    return device;
  });
  auto musicSystem = CreateMusicSystem({});
  ASSERT_NE(musicSystem, nullptr);
  EXPECT_TRUE(musicSystem->IsReady());
  // The clock is started while the system is created, not on each read: two GetTime calls return
  // the fake's fixed 1234.5 and TimerStarts stays at 1.
  EXPECT_EQ(record->TimerStarts.load(), 1);
  EXPECT_EQ(musicSystem->GetTime(), 1234.5);
  EXPECT_EQ(musicSystem->GetTime(), 1234.5);
  EXPECT_EQ(record->TimerStarts.load(), 1);
  EXPECT_EQ(musicSystem->GetVolume(), 1.0f);
}

TEST(MusicSystem, NotReadyDeviceGivesNoChannelsAndNoClock) {
  testing_support::TLogCapture log;
  // Built directly rather than through CreateMusicSystem, which would return null for this device.
  TMusicPlayerClass musicSystem(std::make_unique<TFakeDevice>(false));
  int opens = 0;
  musicSystem.SetStreamOpener([&](const TString&) -> std::unique_ptr<TStream> {
    ++opens;
    return testing::StreamOf(testing::PcmWav(testing::MakeFormat(1, 1, 44100, 16), TBytes(100, 0)));
  });
  EXPECT_FALSE(musicSystem.IsReady());
  EXPECT_EQ(musicSystem.CreateChannel(u"a.wav", -1), nullptr);
  // The opener was never called, so CreateChannel gives up on the unready device before touching
  // any file.
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(musicSystem.GetTime(), 0);
  EXPECT_EQ(musicSystem.GetTime(), 0);
  // GetTime returned 0 twice, but the missing clock is logged only once.
  EXPECT_EQ(log.Containing("clock"), 1);
}

using MusicSystemTest = MusicSystemFixture;

TEST_F(MusicSystemTest, UnidentifiableOrMissingFilesGiveNoChannel) {
  AddFile("junk.wav", TBytes(500, 0x41));
  EXPECT_EQ(Open("junk.wav"), nullptr);
  EXPECT_EQ(Open("missing.wav"), nullptr);
  // Both names reach the opener, so opens is 2. Only the junk file yields a stream to close, and
  // neither attempt leaves a device buffer or a channel behind.
  EXPECT_EQ(opens.load(), 2);
  EXPECT_EQ(closes.load(), 1);  // the missing one never opened
  EXPECT_EQ(BufferCount(), 0u);
  EXPECT_EQ(System().ChannelCount(), 0);
}

TEST_F(MusicSystemTest, ChannelVolumeTimesMasterVolumeReachesTheDevice) {
  AddPatternFile("p.wav", 100000);
  System().SetVolume(0.5f);
  TChannelMusic* channel = Open("p.wav");
  ASSERT_NE(channel, nullptr);
  // The channel starts at volume 1 and the master is 0.5, so the buffer gets 1 × 0.5 = 0.5. Then
  // channel 0.5 × master 0.5 = 0.25, and channel 0.5 × master 0.8 = 0.4.
  EXPECT_FLOAT_EQ(Buffer(0).Volume.load(), 0.5f);
  channel->SetVolume(0.5f);
  EXPECT_FLOAT_EQ(Buffer(0).Volume.load(), 0.25f);
  System().SetVolume(0.8f);
  EXPECT_FLOAT_EQ(channel->GetMasterVolume(), 0.8f);
  EXPECT_FLOAT_EQ(System().GetVolume(), 0.8f);
  EXPECT_FLOAT_EQ(Buffer(0).Volume.load(), 0.4f);
  // A new instance starts at the same level.
  channel->Play(10);
  channel->Stop(10);
  channel->Play(10);
  // Play after Stop makes a second device buffer, Buffer(1), and it starts at the product 0.4, not
  // at 1.
  EXPECT_FLOAT_EQ(Buffer(1).Volume.load(), 0.4f);
  EXPECT_FLOAT_EQ(channel->GetVolume(), 0.5f);
}

TEST_F(MusicSystemTest, EightBitFilesPlayInTheirOwnFormatFloatAs16Bits) {
  AddFile("8.wav", testing::PcmWav(testing::MakeFormat(1, 2, 11025, 8), TBytes(44100, 128)));
  // A float ramp, mono at 22050 Hz.
  TBytes floats;
  // Each float's bits go in as one 32-bit word. For example, frame 20000 holds 0.667, which the
  // test expects to come out near 32767 × 0.667 ≈ 21845.
  for (int i = 0; i < 40000; ++i) testing::Put32(floats, std::bit_cast<uint32_t>(static_cast<float>(i) / 30000.0f));
  AddFile("f.wav", testing::PcmWav(testing::MakeFormat(3, 1, 22050, 32), floats));
  ASSERT_NE(Open("8.wav"), nullptr);
  TChannelMusic* floatChannel = Open("f.wav");
  ASSERT_NE(floatChannel, nullptr);
  {
    std::lock_guard lock(fRecord->Lock);
    // Formats lists the buffers' formats in creation order: index 0 is the 8-bit file, kept as it
    // is, and index 1 is the float file turned into 16-bit PCM at its own rate and channel count.
    EXPECT_EQ(fRecord->Formats[0], testing::MakeFormat(1, 2, 11025, 8));
    EXPECT_EQ(fRecord->Formats[1], Pcm16Format(22050, 1));
  }
  // The samples come in the buffer's own rate and layout.
  floatChannel->Play(10);
  const auto fill = Buffer(1).FirstFill();
  for (int64_t frame : {1000, 20000}) {
    EXPECT_NEAR(Sample16(fill, frame), 32767.0 * static_cast<double>(frame) / 30000.0, 10) << frame;
  }
}

TEST_F(MusicSystemTest, MpegInsideWavIsReadFromItsDataChunk) {
  const TBytes data = testing::CbrFrames(1000);
  TWaveFormat format = testing::MakeFormat(85, 2, 44100, 0, 1);
  format.AvgBytesPerSec = 16000;
  const TBytes file = testing::PcmWav(format, data);
  AddFile("m.wav", file);
  int64_t seenOffset = -1;
  int64_t seenSize = -1;
  int64_t seenPosition = -1;
  // SetDecoderMaker returns the maker it replaces. It is restored at the end so that later tests
  // see the default maker.
  auto previous = SetDecoderMaker(TMediaKind::Mpeg, [&](TStream* stream, TStringView, const TMediaInfo& info) {
    seenOffset = info.DataOffset;
    seenSize = stream->GetSize();
    seenPosition = stream->GetPosition();
    return std::unique_ptr<TWavConverter>();
  });
  // The maker gives none, so the built-in MPEG decoder plays it.
  TChannelMusic* channel = Open("m.wav");
  EXPECT_NE(channel, nullptr);
  SetDecoderMaker(TMediaKind::Mpeg, previous);
  // The stream starts at the data: the decoder sees offset 0 and only the data.
  EXPECT_EQ(seenOffset, 0);
  EXPECT_EQ(seenPosition, 0);
  // The data is 1000 bytes of frames, so a size of 1000 means the decoder's stream holds exactly
  // the data chunk and nothing else of the file.
  EXPECT_EQ(seenSize, 1000);
  EXPECT_EQ(opens.load(), 2);
  System().FreeChannel(channel);
  EXPECT_EQ(closes.load(), 2);
}

TEST_F(MusicSystemTest, CompositeNamesUseTheHookAndOpenNoFile) {
  const TBytes file = testing::PcmWav(testing::MakeFormat(1, 1, 44100, 16), testing::PatternData16(100000));
  auto stream = testing::StreamOf(file);
  TMusicPlayer* seenSystem = nullptr;
  TCompositeSoundHooks hooks;
  hooks.Recognise = [](TStringView name, TMediaInfo& info) {
    // substr(0, 4) on a shorter name gives the whole name, which can't equal "mix:", so short
    // names are simply not recognised.
    if (name.substr(0, 4) != u"mix:") return false;
    info.Kind = TMediaKind::Composite;
    info.Format = testing::MakeFormat(1, 1, 44100, 16);
    info.DataOffset = 44;
    // 200000 bytes is the 100000 16-bit mono samples of the pattern data.
    info.DataSize = 200000;
    info.Duration = 3000;
    return true;
  };
  hooks.MakeDecoder = [&](TMusicPlayer& musicSystem, TStringView, const TMediaInfo&, const TStreamOpener&,
                          const TStreamCloser&) {
    seenSystem = &musicSystem;
    return std::make_unique<TWavConverter>(stream.get());
  };
  auto previous = gCompositeSoundHooks.Install(hooks);
  TChannelMusic* channel = Open("mix:two files", 1000);
  gCompositeSoundHooks.Install(previous);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(opens.load(), 0);
  EXPECT_EQ(seenSystem, &System());
  EXPECT_EQ(channel->GetLength(), 3000);
  channel->Play(10);
  const auto fill = Buffer(0).FirstFill();
  // The fill begins 44100 frames in, which is 1000 ms at 44100 Hz, so the 1000 passed to Open acts
  // as a start time.
  EXPECT_EQ(Sample16(fill, 1000), PatternSample(44100 + 1000));
  FreeSystem();
  // The composite's stream belongs to the test, not to a file the system opened, so freeing the
  // system closes nothing.
  EXPECT_EQ(closes.load(), 0);
}

TEST_F(MusicSystemTest, FreeingTheMusicSystemFreesItsChannels) {
  AddPatternFile("a.wav", 100000);
  AddPatternFile("b.wav", 100000);
  TChannelMusic* a = Open("a.wav");
  ASSERT_NE(Open("b.wav"), nullptr);
  a->Play(10);
  Buffer(0).FirstFill();
  a->Stop(10);
  a->Play(10);
  EXPECT_EQ(System().ChannelCount(), 2);
  // Three buffers: a's first instance, a's instance after Stop and Play, and b's. There are still
  // only two channels.
  EXPECT_EQ(BufferCount(), 3u);
  FreeSystem();
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(BufferAlive(i)) << i;
  EXPECT_EQ(closes.load(), opens.load());
  // WaitUntil polls the killer until its queue is empty, so the buffers it frees are gone before
  // the test ends.
  EXPECT_TRUE(WaitUntil([] { return ChannelKiller().WaitingCount() == 0; }));
}

}  // namespace
}  // namespace zel
